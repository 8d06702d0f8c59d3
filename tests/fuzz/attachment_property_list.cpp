// Reads arbitrary bytes as a property list and makes an attachment of it, as
// a synchronisation record would; whatever becomes an attachment must write a
// record that reads back as the same kind, name and link.
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/AttachmentTestDocument.h" // the document double of the model tests
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <cstdio>
#include <cstdlib>

using platform::Ref;

namespace {

Ref<CVTextAttachment> make(const platform::PropertyListDictionary &record, CVDocumentInterface *document)
{
    try {
        return CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(record, document);
    } catch (const platform::Exception &) {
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
    if (size > 16384)
        return 0;
    platform::PropertyListLimits limits;
    limits.maxBytes = 1 << 16;
    limits.maxObjects = 2000;
    limits.maxDepth = 32;
    QString error;
    const QVariant plist = platform::PropertyListSerialization::propertyListWithData(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), nullptr, &error, limits);
    if (!platform::PropertyListDictionary::isDictionary(plist))
        return 0;
    AttachmentTestDocument document;
    Ref<CVTextAttachment> attachment = make(platform::PropertyListDictionary::fromVariant(plist), &document);
    if (!attachment)
        return 0;
    Ref<CVTextAttachment> again = make(attachment->createPropertyListRepresentation(), &document);
    const bool sameKind = again && bool(dynamic_cast<CVVariableTextAttachment *>(again.get())) ==
                                       bool(dynamic_cast<CVVariableTextAttachment *>(attachment.get()));
    if (!sameKind || again->name() != attachment->name() || again->externalURL() != attachment->externalURL() ||
        bool(again->fileWrapper()) != bool(attachment->fileWrapper())) {
        std::fprintf(stderr, "attachment_property_list: the written record does not read back\n");
        std::abort();
    }
    return 0;
}
