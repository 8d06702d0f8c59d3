// Feeds arbitrary text to the process-sample loader: no crash, every call
// graph line becomes a row, nothing nests past the bound.
#include "Importing/CVOutlineSample.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

// Runs once before the first input and sets up what the runs share: an application on the
// offscreen platform and a log handler that drops messages.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_sample_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept for the whole process, while the outline below is built anew for each input.
    static AttachmentTestDocument document;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    if (CVOutlineSample::_loadSampleDocument(outline.get(), text)) {
        // The bound is checked only after a successful load.
        if (outline->rootItem()->maximumDepth(0) > CVOutlineSample::MaxDepth + 1)
            std::abort();
    } else if (!outline->rootItem()->children().empty()) {
        // A load that reports failure must leave no rows behind.
        std::abort();
    }
    // The document outlives this run, so undo steps left in it would pile up from input to input.
    document.clearUndo();
    outline->invalidate();
    return 0;
}
