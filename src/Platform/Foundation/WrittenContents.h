#pragma once

#include <QtGlobal>

#include <optional>

struct stat;

namespace platform {

// A file written as it is made is digested on its way out, so noting the
// bytes on disk after a save need not read the whole file back (its blocks
// go straight to the disk, so that read is a read of the disk).
void noteWrittenContents(const struct stat &file, quint64 digest);

// The digest noted for `file` if it is that very file: the same device, inode,
// size and modification time. Taken once: asked later, the same time and size
// could hide another program's write.
std::optional<quint64> takeWrittenContentsDigest(const struct stat &file);

} // namespace platform
