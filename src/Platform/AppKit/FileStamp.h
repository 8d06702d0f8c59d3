#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The digest of a file's bytes (a package's: every name, file and link in it)
// that a Document keeps of the file it last read or wrote: the same in every
// process. None when it cannot be read.
std::optional<quint64> digestOfContents(const QString &path);

// Whether the file at path is in the state a Document::fileOnDiskStamp noted:
// the same stamp, and the same bytes where the note keeps their digest.
bool fileIsAsStamped(const QString &path, const QByteArray &stamp);

} // namespace platform
