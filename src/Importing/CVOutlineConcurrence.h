#pragma once

#include <QString>
#include <QVariant>

class CVOutline;

namespace platform {
struct PropertyListLimits;
}

// Reads a Concurrence document: a package whose "TextArchive.txtconcur"
// property list holds the outline under "coreOutline".
class CVOutlineConcurrence {
public:
    static const QString ArchiveFileName; // "TextArchive.txtconcur"

    // The bounds on the archive: rows come one per value read.
    static platform::PropertyListLimits limits();

    // Fills the outline from the package at path and hides the status
    // column. False, with the outline left empty, when the archive is
    // missing, damaged or holds no outline.
    // An archive past the import bounds is refused; failureReason then says which.
    static bool loadConcurrenceDocument(CVOutline *outline, const QString &packagePath, QString *failureReason = nullptr);
    static bool loadConcurrenceArchive(CVOutline *outline, const QByteArray &archive, QString *failureReason = nullptr);
};
