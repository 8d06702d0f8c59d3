#pragma once

#include <QString>
#include <QVariant>

class CVOutline;

namespace platform {
struct PropertyListLimits;
}

// Reads any property list (and strings files) as Key and Value rows.
class CVOutlinePlist {
public:
    static platform::PropertyListLimits limits();

    // Adds the "Value" column, titles the topic column "Key", fills the
    // rows from the file and hides the status column. False, after adding
    // the column, when the file does not read as a dictionary or an array.
    // A list past the import bounds is refused whole; failureReason then says which.
    static bool loadPlistDocument(CVOutline *outline, const QString &path, QString *failureReason = nullptr);
    static bool loadPlistData(CVOutline *outline, const QByteArray &data, QString *failureReason = nullptr);

    // What a person is told for the property-list reader's error, when it
    // is a passed bound; empty otherwise.
    static QString boundPassedReason(const QString &readerError, qsizetype bytes);
};
