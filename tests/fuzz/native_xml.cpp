// Feeds arbitrary bytes to the native reader, as they are and gzip-compressed:
// it reads them or refuses them, never crashes; a refused file leaves the
// outline as it was; what it read writes out again and reads back.
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLImporter.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "native_xml: %s\n", what);
        std::abort();
    }
}

void readOnce(const QByteArray &bytes)
{
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    const QByteArray before = CVOutlineXML::xmlRepresentation(outline.get());
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    bool loaded = false;
    try {
        loaded = importer.loadXMLRepresentation(bytes);
    } catch (const platform::Exception &) {
        // Errors of loading itself reach the caller, as documented, and are
        // found before the outline changes.
        outline->cancelQueuedNotifications();
        check(CVOutlineXML::xmlRepresentation(outline.get()) == before, "a file refused while loading changed the outline");
        return;
    }
    outline->cancelQueuedNotifications();
    if (!loaded) {
        check(CVOutlineXML::xmlRepresentation(outline.get()) == before, "a refused file changed the outline");
        return;
    }
    const QByteArray written = CVOutlineXML::xmlRepresentation(outline.get());
    check(!written.isEmpty(), "a read outline could not be written");
    platform::Ref<CVOutline> again = platform::make<CVOutline>(nullptr);
    CVXMLImporter second(again.get(), nullptr, false, false);
    check(second.loadXMLRepresentation(written), "what was written could not be read back");
    again->cancelQueuedNotifications();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int initialized = [] {
        platform::setLogHandler([](const QString &) {});
        platform::setDecompressedSizeLimit(1 << 22);
        return 0;
    }();
    (void)initialized;
    if (size > (1 << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
    readOnce(platform::compressedDataWithGzipHeaderCompressionLevel(bytes, true, 1));
    return 0;
}
