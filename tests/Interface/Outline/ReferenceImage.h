/*
 * Checks a rendered image against a stored PNG pixel by pixel and returns an empty string on a
 * match, or else a message that a test can print. In update mode it overwrites the PNG and returns
 * the empty string without comparing.
 */
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>

// Compares a rendering with its committed reference (tests/Interface/Outline/
// references). CORVEL_UPDATE_REFERENCES=1 writes the rendering instead.
inline QString compareWithReference(const QImage &image, const QString &name, int tolerance = 8)
{
    const QString dir = qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Interface/Outline/references");
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("CORVEL_UPDATE_REFERENCES")) {
        QDir().mkpath(dir);
        image.save(path);
        return QString();
    }
    QImage reference(path);
    if (reference.isNull())
        return QStringLiteral("no reference %1").arg(path);
    // Both sides get the same pixel format, since a loaded PNG may use another one than the
    // rendering.
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    if (reference.size() != actual.size())
        return QStringLiteral("size differs from %1").arg(path);
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), b = reference.pixel(x, y);
            // The limit holds per channel and is inclusive: with 8, a red difference of 8 passes
            // and 9 counts the pixel once.
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance
                || std::abs(qBlue(a) - qBlue(b)) > tolerance || std::abs(qAlpha(a) - qAlpha(b)) > tolerance)
                ++differing;
        }
    return differing ? QStringLiteral("%1 pixels differ from %2").arg(differing).arg(path) : QString();
}
