#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace corvel::test {

// Compares a rendered image with a committed reference in the source tree
// (`relativePath` below CORVEL_SOURCE_DIR). With CORVEL_UPDATE_REFERENCES=1
// set, or when the reference is missing, writes the image there instead and
// answers false for a missing one, so a new reference is always looked at
// before it counts. A pixel matches when every channel is within
// `channelTolerance`; at most `maxMismatchFraction` of the pixels may differ.
inline bool matchesReferenceImage(const QImage &image, const QString &relativePath, QString *why = nullptr,
                                  int channelTolerance = 24, double maxMismatchFraction = 0.01)
{
    const QString path = QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(relativePath);
    const QImage rendered = image.convertToFormat(QImage::Format_ARGB32);
    const bool exists = QFileInfo::exists(path);
    if (!exists || qEnvironmentVariableIntValue("CORVEL_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        rendered.save(path);
        if (why)
            *why = QStringLiteral("reference written: %1").arg(path);
        return exists;
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (reference.size() != rendered.size()) {
        if (why)
            *why = QStringLiteral("size %1x%2, reference %3x%4")
                       .arg(rendered.width())
                       .arg(rendered.height())
                       .arg(reference.width())
                       .arg(reference.height());
        return false;
    }
    qint64 mismatches = 0;
    for (int y = 0; y < rendered.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(rendered.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < rendered.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            if (d > channelTolerance)
                ++mismatches;
        }
    }
    const double fraction = double(mismatches) / std::max<qint64>(1, qint64(rendered.width()) * rendered.height());
    if (fraction > maxMismatchFraction) {
        const QString failed = QDir(qEnvironmentVariable("CORVEL_BINARY_DIR"))
                                   .filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".failed.png"));
        rendered.save(failed);
        if (why)
            *why = QStringLiteral("%1 pixels differ (%2); rendered image saved as %3").arg(mismatches).arg(fraction).arg(failed);
        return false;
    }
    return true;
}

} // namespace corvel::test
