/*
 * Stands in for a document variable by its identifier and looks the text up in the document's
 * variable manager when it is wanted. The lookups go through currentValue, which needs both a
 * document and a manager. The factory resolves a new placeholder at once in mode 0, so its stored
 * name can serve as plain text when no value is to be had. The XML and the property list carry the
 * identifier, so a value is looked up again wherever they are read.
 */
#include "Model/Attachments/CVVariableTextAttachment.h"

#include "Model/CVDocumentInterface.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Style/VSStyle.h"

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Ref;

Ref<CVVariableTextAttachment> CVVariableTextAttachment::create(const QString &variableIdentifier, CVDocumentInterface *document)
{
    Ref<CVVariableTextAttachment> attachment =
        Ref<CVVariableTextAttachment>::adopt(new CVVariableTextAttachment(variableIdentifier, document));
    // Without this call the placeholder would have no resolved name for
    // createPlainTextRepresentation to fall back on.
    attachment->resolveVariableAttributes(0, nullptr);
    return attachment;
}

Ref<CVTextStorage> CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(
    const QString &variableIdentifier, CVDocumentInterface *document, VSStyle *baseStyle)
{
    Ref<CVVariableTextAttachment> placeholder = create(variableIdentifier, document);
    const AttributeDictionary attributes = CVTextStorage::createTextAttributesFromStyleAttributeMap(baseStyle, nullptr);
    return platform::make<CVTextStorage>(
        AttributedString::attributedStringWithAttachment(Ref<platform::TextAttachment>(placeholder.get()), attributes),
        baseStyle, nullptr);
}

CVVariableTextAttachment::CVVariableTextAttachment(const QString &variableIdentifier, CVDocumentInterface *document)
    : CVTextAttachment({}, QUrl(), document), m_variableIdentifier(variableIdentifier)
{
}

CVVariableTextAttachment::~CVVariableTextAttachment() = default;

// Answers nullopt without a document or a variable manager; otherwise the manager's own answer is
// passed on.
std::optional<AttributedString> CVVariableTextAttachment::currentValue(const AttributeDictionary *attributes) const
{
    CVVariableManager *manager = document() ? document()->variableManager() : nullptr;
    if (!manager)
        return std::nullopt;
    return manager->attributedStringForVariableIdentifierAttributes(m_variableIdentifier, attributes);
}

std::optional<AttributedString> CVVariableTextAttachment::resolveVariableAttributes(int mode,
                                                                                   const AttributeDictionary *attributes)
{
    if (mode == 0) {
        const std::optional<AttributedString> value = currentValue(attributes);
        // A failed lookup clears the name instead of keeping the last one: a placeholder named "3"
        // gets a null name when resolved again without a manager.
        setName(value ? value->string() : QString());
        return std::nullopt;
    }
    if (mode == 1)
        return currentValue(attributes);
    return std::nullopt;
}

QString CVVariableTextAttachment::createPlainTextRepresentation() const
{
    if (const std::optional<AttributedString> value = currentValue(nullptr))
        return value->string();
    return storedName();
}

void CVVariableTextAttachment::appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *) const
{
    if (document)
        document->setAttributeString(QStringLiteral("variable"), m_variableIdentifier);
}

Ref<CVTextAttachment> CVVariableTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    // The copy is resolved against the given document, so its name can differ from this one's.
    return create(m_variableIdentifier, document);
}

platform::PropertyListDictionary CVVariableTextAttachment::createPropertyListRepresentation() const
{
    platform::PropertyListDictionary dictionary = CVTextAttachment::createPropertyListRepresentation();
    dictionary.insert(QStringLiteral("variable"), m_variableIdentifier);
    return dictionary;
}
