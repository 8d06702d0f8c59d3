// Reads arbitrary bytes as the XML element of an attachment; whatever becomes
// an attachment must write itself and read back as the same kind and name.
#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/AttachmentTestDocument.h" // the document double of the model tests
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <cstdio>
#include <cstdlib>

using platform::FileWrapper;
using platform::Ref;

namespace {

// Checks that attachments survive a round trip through XML. Input bytes go through read, and a
// resulting attachment is appended to a fresh document whose bytes go through read again; the two
// attachments must then agree in kind and name. Package serves as both the write and the read
// context, so the one file it holds keeps the same identifier in both directions.
struct Package : CVAttachmentXMLWriteContext, CVAttachmentXMLReadContext {
    Ref<FileWrapper> file = FileWrapper::createRegularFileWithContents("data");
    QString identifierForFileWrapper(const FileWrapper *w) const override
    {
        // Matches by identity, not by contents: another wrapper holding the same "data" gets a
        // null identifier.
        return w == file.get() ? QStringLiteral("a1") : QString();
    }
    Ref<FileWrapper> fileWrapperForIdentifier(const QString &id) const override
    {
        return id == QLatin1String("a1") ? file : Ref<FileWrapper>();
    }
};

Ref<CVTextAttachment> read(const QByteArray &bytes, const Package &package, CVDocumentInterface *document)
{
    try {
        auto xml = platform::make<VFXMLDocument>(bytes, nullptr);
        if (!xml->rootElement())
            return {};
        VFXMLCursor cursor(xml.get());
        return CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(&cursor, &package, document);
    } catch (const platform::Exception &) {
        // A parse or read exception gives the same null as a missing root. The first read treats
        // null as input to skip, the second as a failed round trip.
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogHandler([](const QString &) {});
        return true;
    }();
    (void)quiet;
    // The cap also keeps the size well within int for the cast below.
    if (size > 4096)
        return 0;
    AttachmentTestDocument document;
    Package package;
    Ref<CVTextAttachment> attachment = read(QByteArray(reinterpret_cast<const char *>(data), int(size)), package, &document);
    if (!attachment)
        return 0;
    auto written = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr,
                                                 VFXMLDocument::UTF8StringEncoding);
    attachment->appendXMLContext(written.get(), &package);
    Ref<CVTextAttachment> again = read(written->xmlData(), package, &document);
    // Kind means only whether the attachment is a CVVariableTextAttachment: two plain ones compare
    // false == false and match. A null second attachment makes this false, so the || below stops
    // before dereferencing it.
    const bool sameKind = again && bool(dynamic_cast<CVVariableTextAttachment *>(again.get())) ==
                                       bool(dynamic_cast<CVVariableTextAttachment *>(attachment.get()));
    if (!sameKind || again->name() != attachment->name()) {
        std::fprintf(stderr, "attachment_element: the written element does not read back\n");
        std::abort();
    }
    return 0;
}
