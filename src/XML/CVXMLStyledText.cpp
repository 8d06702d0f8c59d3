#include "XML/CVXMLStyledText.h"

#include "Model/Attachments/CVAttachmentCoder.h"
#include "Model/CVTextStorage.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Style/VSStyledTextStorage.h"

namespace CVXMLStyledText {

QString elementName()
{
    return VSStyledTextStorage::NewXMLElementName;
}

QString formerElementName()
{
    return VSStyledTextStorage::OldXMLElementName;
}

void addWhitespaceBehaviors(VFXMLWhitespaceBehavior *behavior)
{
    VSStyledTextStorage::addXMLWhitespaceBehaviors(behavior);
}

namespace {
const QString DirectoryWishKey = QStringLiteral("CVXMLWriteDirectoryContainingAttachments");
const QString InformationWishKey = QStringLiteral("CVXMLWriteAttachmentInformation");
} // namespace

void setAttachmentWishes(VFXMLDocument *document, bool writeDirectoryContainingAttachments, bool writeAttachmentInformation)
{
    document->setUserObjectForKey(writeDirectoryContainingAttachments, DirectoryWishKey);
    document->setUserObjectForKey(writeAttachmentInformation, InformationWishKey);
}

void appendXML(VFXMLDocument *document, const CVTextStorage *text)
{
    if (text) {
        CVAttachmentCoder coder(text->document(), document->userObjectForKey(DirectoryWishKey).toBool(),
                                document->userObjectForKey(InformationWishKey).toBool());
        text->appendXML(document, &coder);
        return;
    }
    platform::make<CVTextStorage>()->appendXML(document, nullptr);
}

bool canReadFromNode(const VFXMLNode &node)
{
    // Asked for every value read: the names compared where they are kept, not copied out.
    if (!node.isElement())
        return false;
    const QString &name = node.element()->name();
    return name == VSStyledTextStorage::NewXMLElementName || name == VSStyledTextStorage::OldXMLElementName;
}

platform::Ref<CVTextStorage> readFromCursor(VFXMLCursor *cursor, VSStyle *baseStyle, bool discardStyles,
                                            VSStyledTextStorageAttachments *attachments, CVDocumentInterface *document)
{
    // The style layer reads the next child of a cursor; stand one before this element, in the
    // same document, so that named styles read earlier resolve.
    // One holder serves every text read in turn (a text inside a text gets its own).
    static const QString holderName = QStringLiteral("holder");
    static thread_local platform::Ref<VFXMLElement> spare;
    platform::Ref<VFXMLElement> holder;
    if (spare && spare->retainCount() == 1)
        holder = spare;
    else
        holder = spare = platform::make<VFXMLElement>(holderName, VFXMLElement::CheckedName());
    holder->appendChild(cursor->currentChild());
    struct Empty {
        VFXMLElement *holder;
        ~Empty() { holder->resetForReuse(holderName); } // the text element is not kept alive by it
    } empty{holder.get()};
    VFXMLCursor inner(cursor->document(), holder.get());
    CVAttachmentCoder coder(document);
    return VSStyledTextStorage::createFromNextChildXML<CVTextStorage>(&inner, baseStyle, nullptr, attachments, &coder,
                                                                      discardStyles);
}

} // namespace CVXMLStyledText
