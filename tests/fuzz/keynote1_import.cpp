// Feeds arbitrary bytes as the "presentation.apxl" of a Keynote package: no
// crash, and a presentation refused leaves the outline without rows.
#include "Importing/CVKeynoteImporter.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

// Wraps the input in a package directory held in memory and lets the importer fill a new outline
// from it. The document is shared by all inputs, while package, outline and importer are made anew
// for each.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv throughout its life, so these are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "fuzz_keynote1_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<platform::FileWrapper> package = platform::FileWrapper::createDirectoryWithFileWrappers();
    package->addRegularFileWithContentsPreferredFilename(bytes, QStringLiteral("presentation.apxl"));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    std::unique_ptr<CVKeynoteImporter> importer = CVKeynoteImporter::createImporterForFileWrapper(package.get(), outline.get());
    if (!importer)
        std::abort(); // the entry is there
    // The import runs as the first operand, so the rows are looked at only after it has failed.
    if (!importer->performImport() && !outline->rootItem()->children().empty())
        std::abort();
    // The importer was given a bare pointer to the outline, so it goes before the outline is
    // invalidated.
    importer.reset();
    document.clearUndo();
    outline->invalidate();
    return 0;
}
