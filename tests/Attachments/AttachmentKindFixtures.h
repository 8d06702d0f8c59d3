#pragma once

#include <QByteArray>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include "support/PDFPages.h"

// Bytes of small media files, made here so the tests carry no binaries.
namespace fixtures {

inline QByteArray atom(const char *type, const QByteArray &content)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(content.size() + 8), out.data());
    return out + QByteArray(type, 4) + content;
}

// A QuickTime/MP4 file header of one track of the given picture size
// (0 x 0: sound only); the movie atom after the media data when asked.
inline QByteArray quickTimeMovie(int width, int height, bool movieAtomLast = false, int version = 0)
{
    QByteArray tkhd(version == 1 ? 96 : 84, '\0');
    tkhd[0] = char(version);
    const int at = version == 1 ? 88 : 76;
    qToBigEndian<quint32>(quint32(width) << 16, tkhd.data() + at);
    qToBigEndian<quint32>(quint32(height) << 16, tkhd.data() + at + 4);
    const QByteArray moov = atom("moov", atom("mvhd", QByteArray(100, '\0')) + atom("trak", atom("tkhd", tkhd)));
    const QByteArray ftyp = atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12));
    const QByteArray mdat = atom("mdat", QByteArray(64, '\x11'));
    return movieAtomLast ? ftyp + mdat + moov : ftyp + moov + mdat;
}

inline QByteArray wave()
{
    QByteArray fmt(16, '\0');
    return QByteArray("RIFF\x24\0\0\0WAVE", 12) + QByteArray("fmt \x10\0\0\0", 8) + fmt + QByteArray("data\0\0\0\0", 8);
}

inline QByteArray png(int width, int height, int dotsPerMeter = 0, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    if (dotsPerMeter > 0) {
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF of width x height points, red on its left half and blue
// on its right.
inline QByteArray pdf(double width, double height)
{
    return pdfpages::twoColourPage(width, height);
}

} // namespace fixtures
