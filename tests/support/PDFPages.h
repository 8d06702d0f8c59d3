#pragma once

// Small PDF files made here, so the tests carry no binaries.

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>

namespace pdfpages {

// One page of width x height points, red on its left half and blue on its
// right (vector rectangles), so a rendering shows where the page went.
inline QByteArray twoColourPage(double width, double height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, width / 2, height), Qt::red);
        painter.fillRect(QRectF(width / 2, 0, width / 2, height), Qt::blue);
    }
    return bytes;
}

} // namespace pdfpages
