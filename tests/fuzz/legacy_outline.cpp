// Feeds arbitrary bytes to the reader of the previous version's outlines:
// every input is either read or refused with an exception, and whatever was
// read writes an XML property list that reads back.
#include "Compatibility/CV2ArchiveExtras.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Rich text is written as RTF, which asks the application for its default font.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_legacy_outline";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto outline = platform::make<CVOutline>(nullptr);
    CV2ArchiveExtras extras;
    try {
        CV2OutlineArchive::loadArchiveData(outline.get(), bytes, &extras);
    } catch (const platform::Exception &) {
        return 0;
    }
    const QByteArray written = CV2OutlineArchive::archiveData(outline.get(), &extras);
    if (written.isEmpty())
        return 0; // text that XML cannot carry
    auto copy = platform::make<CVOutline>(nullptr);
    try {
        CV2OutlineArchive::loadArchiveData(copy.get(), written);
    } catch (const platform::Exception &) {
        std::abort(); // what we write must read
    }
    if (copy->columnCount() != outline->columnCount())
        std::abort();
    return 0;
}
