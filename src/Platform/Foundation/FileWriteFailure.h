#pragma once

#include <functional>

class QString;

namespace platform {

// The system's error number of the last FileWrapper write that failed
// (ENOSPC, EROFS, EACCES, ...), EIO when it gave none, 0 after a write that
// succeeded. Main thread, read right after the write.
int lastFileWriteErrorNumber();

// For tests (they run as root, where a read-only folder does not stop a
// write): the next write fails as the file system would with that number:
// EROFS, EACCES, EPERM and ENOENT where the first file or folder is made,
// any other (ENOSPC) where the first bytes are written. 0 takes it back.
void setFailNextFileWriteWithErrorForTesting(int errorNumber);

// Asked with the target's path right before a write puts its new file or
// folder there, once every byte is made; false leaves the target as it is
// and fails the write with ECANCELED. Main thread; returns the one it replaces.
using CheckBeforeReplacing = std::function<bool(const QString &target)>;
CheckBeforeReplacing setCheckBeforeReplacing(CheckBeforeReplacing check);

// A link at this path is replaced by the writes there that follow, not
// written through: one another program put in place of a document's file
// leads to a file the user never opened. The link stays until the new file
// takes its place in one rename, so a failed or killed write leaves it as it
// was. Empty writes through links again. Main thread; returns the one it
// replaces.
QString setReplaceLinkAt(const QString &path);

} // namespace platform
