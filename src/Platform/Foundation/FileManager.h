#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// The few file-manager services the system uses, with the old platform's
// attribute keys (see FileWrapper). HFS type and creator codes live in
// extended attributes ("user.corvel.hfs-type", "user.corvel.hfs-creator");
// they are kept for the files that had them and never used to type a file.
class FileManager {
public:
    // Permissions, type, size, modification date, owner group and HFS codes
    // of the file at the path; an empty map when it does not exist.
    static QVariantMap fileAttributesAtPath(const QString &path, bool traverseLink);
    // Applies the attributes it knows (permissions, HFS codes, group owner,
    // modification date); false with a reason when one cannot be applied.
    // A file system without extended attributes keeps no HFS codes, which is
    // not an error.
    static bool changeFileAttributesAtPath(const QVariantMap &attributes, const QString &path,
                                           QString *error = nullptr);

    // Puts the file or folder at 'replacement' in place of whatever is at
    // 'target' (a file or a folder, or nothing) in one step where the file
    // system can exchange the two; the old one is removed only once the new
    // one stands at 'target'. On failure both stay as they were.
    static bool replaceItemAtPathWithItemAtPath(const QString &target, const QString &replacement,
                                                QString *error = nullptr);

    // The step both of those saves end with: 'replacement' goes to 'target'
    // so that 'target' is at every moment either what it was or the
    // replacement. What stood there ends at 'replacement' (the two were
    // exchanged) or, where the file system cannot exchange, at 'aside'. On
    // failure errno says why and nothing has moved.
    static bool moveIntoPlace(const QString &replacement, const QString &target, const QString &aside);

    // Where the links at `path` lead, through a chain of them, as an absolute
    // path (a path that is no link leads to itself); empty when they loop.
    static QString destinationOfLinks(const QString &path);
    static std::optional<quint32> hfsTypeCodeOfFile(const QString &path);
    static std::optional<quint32> hfsCreatorCodeOfFile(const QString &path);
};

// The quoted four-character form of a type code: 'TEXT' -> "'TEXT'".
QString fileTypeForHFSTypeCode(quint32 code);
// The type code of the file at the path as fileTypeForHFSTypeCode() writes
// it, or the empty-code form "''" when it has none.
QString hfsTypeOfFile(const QString &path);

} // namespace platform
