/*
 * Links identifiers in the XML to files in the package's folder, in both directions. Writing
 * numbers the folder's files and registers each wrapper's identifier with the document, so it has
 * to run before anything that looks those identifiers up. Reading keeps pairs of identifier and
 * file name, and a look-up goes through the name to the folder, so an entry whose file is absent
 * from the folder still gives null.
 */
#include "Varn/Style/VSStyledTextStorageAttachments.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

const QString VSStyledTextStorageAttachments::XMLElementName = QStringLiteral("attachments");
const QString VSStyledTextStorageAttachments::AttachmentXMLElementName = QStringLiteral("attachment");

void VSStyledTextStorageAttachments::appendXMLForFileWrapper(VFXMLDocument *document,
                                                             const platform::FileWrapper *mainFileWrapper)
{
    document->pushElement(XMLElementName);
    if (mainFileWrapper && mainFileWrapper->isDirectory()) {
        int number = 0;
        for (auto it = mainFileWrapper->fileWrappers().cbegin(); it != mainFileWrapper->fileWrappers().cend(); ++it) {
            // Numbers follow the position in the folder: files b.png and c.png become a1 and a2,
            // and adding a.png makes them a2 and a3 at the next write. An identifier therefore
            // holds only within one document.
            const QString identifier = QStringLiteral("a%1").arg(++number);
            document->setIdentifierForObject(identifier, it.value().get());
            document->pushElement(AttachmentXMLElementName);
            document->setAttributeString(QStringLiteral("id"), identifier);
            document->setAttributeString(QStringLiteral("file"), it.key());
            document->popElement();
        }
    }
    document->popElement();
}

VSStyledTextStorageAttachments::VSStyledTextStorageAttachments(VFXMLCursor *cursor,
                                                               platform::FileWrapper *mainFileWrapper)
    : m_mainFileWrapper(mainFileWrapper)
{
    while (VFXMLElement *element = cursor->nextChildElement()) {
        if (element->name() != AttachmentXMLElementName) {
            VFXMLRejectElement(cursor);
            continue;
        }
        const QString identifier = element->attributeNamed(QStringLiteral("id"));
        const QString file = element->attributeNamed(QStringLiteral("file"));
        // The first entry for an identifier wins: after a1 for x.png, a second a1 for y.png is
        // logged and dropped, so a look-up has one answer.
        if (identifier.isEmpty() || !platform::FileWrapper::isSafeFileName(file) || m_names.contains(identifier)) {
            platform::log(QStringLiteral("Ignoring the attachment entry id=\"%1\" file=\"%2\" at %3")
                              .arg(identifier, file, cursor->currentPath()));
            continue;
        }
        m_names.insert(identifier, file);
    }
}

VSStyledTextStorageAttachments::~VSStyledTextStorageAttachments() = default;

platform::Ref<platform::FileWrapper> VSStyledTextStorageAttachments::fileWrapperForId(const QString &identifier) const
{
    const QString name = attachmentNameForId(identifier);
    if (name.isNull() || !m_mainFileWrapper || !m_mainFileWrapper->isDirectory())
        return {};
    return m_mainFileWrapper->fileWrappers().value(name);
}
