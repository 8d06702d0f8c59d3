#pragma once

class QString;

namespace platform {
class FileWrapper;
}

// The system's additions to the platform's file wrapper.
namespace ext {

// The wrapper's HFS type in its quoted form when its attributes carry one
// (fromTypeCode true); otherwise the path extension of its file name when a
// file exists there, else of its preferred file name ("" without one).
QString fileType(const platform::FileWrapper *wrapper, bool *fromTypeCode = nullptr);

// Sets the wrapper's HFS type and creator codes (only those) on the file at
// path and, for a folder, each child's on path/key, in key order. True only
// when every step succeeded; every child is visited even after a failure.
bool recursivelyWriteHFSAttributesToFile(const platform::FileWrapper *wrapper, const QString &path);

// Adds wrapper to the folder under its preferred file name; a child already
// there under that name stays, under the name a clash gives it.
void addFileWrapperMovingAsidePreviousWrapper(platform::FileWrapper *folder, platform::FileWrapper *wrapper);

} // namespace ext
