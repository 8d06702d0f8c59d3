#pragma once

#include <QString>

namespace platform {
class FileWrapper;
}

// The application's naming rules for every file wrapper of the process, so
// that packages can be written on any file system: "/" in a preferred name
// becomes "_"; a child added to a folder has each "~" of its last component
// and each character outside ASCII (per code point) replaced by "_".
class CVFileWrapperNaming {
public:
    // Installs the rules through the file wrapper's two hooks.
    static void performPosing();
    static QString cleanedPreferredFilename(const QString &name);
    static QString cleanedChildFilename(const QString &name);
};
