#pragma once

#include "Importing/CVImportLimits.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CVOutline;

namespace platform {
class FileWrapper;
}

// Reads an outline of the classic Acta program (version 3): text topics
// with their row font, size and face and the TextEdit style runs inside
// them, and picture topics, whose QuickDraw picture becomes an image
// attachment of the outline's document on white; a picture that does not
// read leaves its row an empty topic, logged, and the import goes on. A
// resource fork, which a Linux file system does not keep, is not looked for.
//
// Outside input: every read is checked against the end of the file; a
// record cut short ends the import with the rows read so far and the
// damaged-file report, which the application shows as an alert. A file
// past the import bounds is refused (NO) with the reason. Records whose
// level skips levels join the deepest row there is.
class CVOutlineActa {
public:
    static constexpr qint64 MaxFileBytes = CVImportLimits::MaxFileBytes;
    static constexpr int MaxDepth = CVImportLimits::MaxDepth;
    static constexpr qsizetype MaxRows = CVImportLimits::MaxRows;

    // Shown when a file is cut short (title, message); the model has no
    // windows, so the application installs the alert. Logs by default.
    using DamagedFileReporter = std::function<void(const QString &title, const QString &message)>;
    static void setDamagedFileReporter(DamagedFileReporter reporter);
    static QString damagedFileTitle();
    static QString damagedFileMessage();

    // Starts queuing the outline's notifications and reads the wrapper's
    // contents; NO for an empty file or another version.
    // A refused file past a bound sets failureReason to what a person is told.
    static bool loadActaDocument(CVOutline *outline, platform::FileWrapper *wrapper, QString *failureReason = nullptr);
    static bool _loadActaDocument(CVOutline *outline, const QByteArray &data, QString *failureReason);
    static bool _loadActaDocument(CVOutline *outline, const QByteArray &data)
    {
        return _loadActaDocument(outline, data, nullptr);
    }

    // The family name of a classic Font Manager family number; empty when unknown.
    static QString familyNameForFontNumber(int number);
};
