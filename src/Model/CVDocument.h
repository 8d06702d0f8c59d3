#pragma once

class CVDocumentDelegate;
class CVVariableManager;
class CVAttachmentSet;

namespace platform {
class UndoManager;
}

// What the model needs of the document that owns an outline. The document
// class implements it; tests use a small double.
class CVDocument {
public:
    virtual platform::UndoManager *undoManager() const = 0;
    virtual CVDocumentDelegate *delegate() const = 0;
    virtual CVVariableManager *variableManager() const { return nullptr; }
    virtual CVAttachmentSet *attachmentSet() const { return nullptr; }

protected:
    virtual ~CVDocument() = default;
};
