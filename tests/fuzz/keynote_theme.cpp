// Feeds arbitrary bytes as the XML of a user's Keynote theme (the first byte
// picks Keynote 1 or Keynote 2), reads its master slides and exports a small
// outline on it: no crash, and an export either fails or holds a
// presentation that parses again.
#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Builds one theme bundle on disk at start, then for each input replaces only its presentation
// file, loads the theme and exports three rows on it. This pointer hands the temporary folder from
// the initializer to the per-input function, so the initializer must have run first. The bundle's
// other files stay the same from input to input, which is why failing to find the theme counts as
// an error and a failed export does not.
QTemporaryDir *folder;

// Opening for writing truncates, so an existing file is replaced. A file that cannot be opened
// aborts the run, since later checks rely on the bundle being complete.
void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(data);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_keynote_theme";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    platform::setDecompressedSizeLimit(16 * 1024 * 1024);
    // Destroyed, and so removed, as the fuzzer ends the process by exit().
    static QTemporaryDir themes;
    folder = &themes;
    // The per-input function builds this same path again, so the two names must stay equal. The
    // size in the name agrees with the width and height in the metadata below.
    const QString bundle = folder->filePath("1_Fuzz_800x600.kth");
    QDir().mkpath(bundle);
    write(bundle + "/themeMetaData",
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>width</key><integer>800</integer>"
          "<key>height</key><integer>600</integer></dict></plist>");
    write(bundle + "/English.name", "Fuzz");
    // One tiny image is encoded in memory once, and the same bytes serve as preview and thumbnail.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    write(bundle + "/preview.tiff", tiff);
    write(bundle + "/thumb.tiff", tiff);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static AttachmentTestDocument document;
    // Only the lowest bit counts: a first byte of 4 picks Keynote 1 and 5 picks Keynote 2.
    const bool keynote1 = (data[0] & 1) == 0;
    const QByteArray xml(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QString bundle = folder->filePath("1_Fuzz_800x600.kth");
    // Both names are removed because the bundle outlives an input; otherwise a file of the other
    // kind from an earlier input would lie beside the new one.
    QFile::remove(bundle + "/presentation.apxl");
    QFile::remove(bundle + "/index.apxl.gz");
    // The bytes are written as they are, also under the .gz name, so an input for Keynote 2 has to
    // bring its own compression.
    write(bundle + (keynote1 ? "/presentation.apxl" : "/index.apxl.gz"), xml);

    const platform::Ref<CVKeynoteThemeLocation> location =
        CVKeynoteThemeLocation::createWithIdentifier(folder->path(), "fuzz", folder->path());
    if (!location)
        std::abort(); // the bundle's small files are fine
    // This is a bare pointer reached through the location, which is held until the function
    // returns.
    CVKeynoteThemeFile *theme = location->themes().first()->themeAtIndex(0);
    (void)theme->masterSlides();

    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    platform::Ref<CVItem> row = outline->newItem();
    row->setStringForColumn("Title\nline", outline->outlineColumn());
    row->setStringForColumn("note", outline->noteColumn());
    outline->rootItem()->addChildItem(row.get());
    platform::Ref<CVItem> child = outline->newItem();
    child->setStringForColumn("child", outline->outlineColumn());
    row->addChildItem(child.get());
    // A row with no text set, beside one with a title, a note and a child.
    outline->rootItem()->addChildItem(outline->newItem().get());

    platform::Ref<CVKeynoteExporter> exporter = CVKeynoteExporter::create(outline.get(), theme);
    // No exporter and no wrapper both end up as null here and count as a permitted failure.
    if (platform::Ref<platform::FileWrapper> wrapper = exporter ? exporter->exportToFileWrapper() : nullptr) {
        const QString name = keynote1 ? "presentation.apxl" : "index.apxl.gz";
        QByteArray written = wrapper->fileWrappers().value(name)->regularFileContents();
        if (!keynote1)
            written = platform::decompressedData(written);
        try {
            platform::make<VFXMLDocument>(written, nullptr);
        } catch (const platform::Exception &) {
            std::abort(); // what is written reads back
        }
    }
    // The exporter was made from the bare outline pointer, so it is released before the outline is
    // invalidated.
    exporter = nullptr;
    document.clearUndo();
    outline->invalidate();
    return 0;
}
