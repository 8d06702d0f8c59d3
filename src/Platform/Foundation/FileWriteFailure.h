#pragma once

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

} // namespace platform
