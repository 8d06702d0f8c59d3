// Reads arbitrary bytes as a desktop entry's Exec line: a command line comes
// out whole or not at all, and the item opened is never the program.
#include "Attachments/CVLaunchServices.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const QString exec = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    PXApplicationInfo info;
    info.name = QStringLiteral("Name");
    info.icon = QStringLiteral("icon");
    info.path = QStringLiteral("/usr/share/applications/x.desktop");
    // The same line for two items: the program must not change with the item.
    const std::optional<QStringList> a = PXCommandLineForExecLine(exec, QUrl::fromLocalFile(QStringLiteral("/tmp/a")), info);
    const std::optional<QStringList> b = PXCommandLineForExecLine(exec, QUrl::fromLocalFile(QStringLiteral("/var/b c")), info);
    if (a.has_value() != b.has_value() || (a && (a->isEmpty() || a->first().isEmpty() || a->first() != b->first()))) {
        std::fprintf(stderr, "desktop_exec: a command line without a program, or one whose program is the item\n");
        std::abort();
    }
    (void)PXCommandLineForExecLine(exec, QUrl(QStringLiteral("https://a/b")), info);
    return 0;
}
