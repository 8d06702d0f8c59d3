// Feeds arbitrary bytes to the property-list and Concurrence loaders: no
// crash, a refused file makes no rows, and whatever is read is bounded.
#include "Importing/CVOutlineConcurrence.h"
#include "Importing/CVOutlinePlist.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

// Runs each input through two loaders in turn, the property-list one and then the Concurrence one,
// each filling a new outline. The outlines share one document that lives as long as the process,
// so every pass ends by clearing what it left there.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt reads this variable while the application object is built, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_foreign_plist_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int concurrence = 0; concurrence < 2; ++concurrence) {
        platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
        const bool read = concurrence ? CVOutlineConcurrence::loadConcurrenceArchive(outline.get(), bytes)
                                      : CVOutlinePlist::loadPlistData(outline.get(), bytes);
        if (!read && !outline->rootItem()->children().empty())
            std::abort();
        // Checked after a refusal too. The bound allows one level over the limit: with a maxDepth
        // of 50, a depth of 51 passes and 52 aborts.
        if (outline->rootItem()->maximumDepth(0) > CVOutlinePlist::limits().maxDepth + 1)
            std::abort();
        document.clearUndo();
        outline->invalidate();
    }
    return 0;
}
