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
    static bool loadPlistDocument(CVOutline *outline, const QString &path);
    static bool loadPlistData(CVOutline *outline, const QByteArray &data);
};
