#pragma once

#include "Model/Attachments/CVTextAttachment.h"

class CVTextStorage;
class VSStyle;

// A placeholder for the value of a document variable. It is named after the
// variable's text at its last resolution; renaming it is never undoable.
class CVVariableTextAttachment : public CVTextAttachment {
public:
    // Named at once from the document's variables.
    static platform::Ref<CVVariableTextAttachment> create(const QString &variableIdentifier, CVDocumentInterface *document);
    // A text in baseStyle holding one placeholder for the variable.
    static platform::Ref<CVTextStorage> createTextStorageWithVariableIdentifierDocument(
        const QString &variableIdentifier, CVDocumentInterface *document, VSStyle *baseStyle = nullptr);

    const QString &variableIdentifier() const { return m_variableIdentifier; }

    platform::UndoManager *undoManager() const override { return nullptr; }
    QString attachmentCellClass() const override { return QStringLiteral("CVVariableAttachmentCell"); }
    // The variable's current text, else the name it had at its last resolution.
    QString createPlainTextRepresentation() const override;
    void appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;
    platform::PropertyListDictionary createPropertyListRepresentation() const override;

    bool isVariablePlaceholder() const override { return true; }
    // Mode 0: renames itself to the variable's text and answers nullopt.
    // Mode 1: answers the value in the attributes. Other modes: nullopt.
    std::optional<platform::AttributedString> resolveVariableAttributes(
        int mode, const platform::AttributeDictionary *attributes) override;

protected:
    CVVariableTextAttachment(const QString &variableIdentifier, CVDocumentInterface *document);
    ~CVVariableTextAttachment() override;

private:
    std::optional<platform::AttributedString> currentValue(const platform::AttributeDictionary *attributes) const;

    QString m_variableIdentifier;
};
