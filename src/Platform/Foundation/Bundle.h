#pragma once

#include <QString>

namespace platform {

// Where the application's own files live (templates, help documents, credits,
// menus): share/corvel beside an installed program, the source tree's
// resources folder in a development build, or CORVEL_RESOURCE_DIR when set.
class Bundle {
public:
    static QString resourcePath();
    // The resource's path when the file exists, else empty. The type is the
    // extension without its dot; a name may include a sub-folder ("help/FAQ").
    static QString pathForResourceOfType(const QString &name, const QString &type);
    // Whether the path is the resource folder or inside it, compared by whole
    // path components after resolving links.
    static bool isInsideResourcePath(const QString &path);
    // Whether the path is the folder or inside it, by whole components after resolving links.
    static bool isPathInsideFolder(const QString &path, const QString &folder);
    // Tests point the bundle elsewhere; empty restores the normal search.
    static void setResourcePathOverride(const QString &path);
};

} // namespace platform
