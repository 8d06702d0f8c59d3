/*
 * Draws test pictures off screen and judges them pixel by pixel against stored PNG files. What
 * render returns goes into matches, whose gtest assertion result carries the reason for a failure.
 * Both sides are compared as Format_ARGB32_Premultiplied, so a scan line can be read as an array
 * of QRgb. The reference and output folders are found through CORVEL_SOURCE_DIR and
 * CORVEL_BINARY_DIR, which have to be set in the environment of the test run.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

// Cells drawn into images at two pixels per point and compared with the
// committed references in tests/Editing/references. With
// CORVEL_UPDATE_REFERENCES set, a reference is (re)written instead; a
// mismatch leaves the drawn image in the build folder for looking at.
namespace reference {

inline QImage render(QSizeF points, const std::function<void(QPainter &)> &draw)
{
    // The int conversion cuts fractions off: a width of 10.3 points gives 20 pixels, not 21.
    QImage image(int(points.width() * 2), int(points.height() * 2), QImage::Format_ARGB32_Premultiplied);
    // 144 dots per inch, twice 72, given per metre: 144 / 0.0254 rounds to 5669.
    image.setDotsPerMeterX(qRound(144 / 0.0254));
    image.setDotsPerMeterY(qRound(144 / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    draw(painter);
    painter.end();
    return image;
}

inline ::testing::AssertionResult matches(const QImage &actual, const QString &name, int tolerance = 40,
                                          double allowedFraction = 0.003)
{
    const QString dir = qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Editing/references");
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("CORVEL_UPDATE_REFERENCES")) {
        QDir().mkpath(dir);
        actual.save(path);
        return ::testing::AssertionSuccess() << "wrote " << path.toStdString();
    }
    // A file that cannot be read gives a null image, which stays null through the conversion and
    // is caught below.
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString seen = qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/cell-") + name + QStringLiteral(".png");
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reference " << path.toStdString();
    // The loop below indexes both images by the size of the drawn one, so unequal sizes have to
    // end here.
    if (expected.size() != actual.size()) {
        actual.save(seen);
        return ::testing::AssertionFailure() << name.toStdString() << ": size differs";
    }
    qint64 different = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const QRgb *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // One channel out of tolerance is enough, and a pixel counts once: a difference of 40
            // passes, 41 counts.
            if (std::abs(qRed(a[x]) - qRed(e[x])) > tolerance || std::abs(qGreen(a[x]) - qGreen(e[x])) > tolerance
                || std::abs(qBlue(a[x]) - qBlue(e[x])) > tolerance || std::abs(qAlpha(a[x]) - qAlpha(e[x])) > tolerance)
                ++different;
        }
    }
    const double fraction = double(different) / (double(actual.width()) * actual.height());
    // With the defaults, a 200 by 100 image may have 60 differing pixels of its 20000; the 61st
    // fails it.
    if (fraction > allowedFraction) {
        actual.save(seen);
        return ::testing::AssertionFailure() << name.toStdString() << ": " << different << " pixels differ; see "
                                             << seen.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace reference
