#pragma once

#include <QString>

class CVDocumentDelegate;
class CVOutline;
class CVTextAttachment;
class CVVariableManager;
class CVAttachmentSet;

namespace platform {
class UndoManager;
}

// What the model needs of the document that owns an outline. The document
// class implements it; tests use a small double.
class CVDocumentInterface {
public:
    virtual platform::UndoManager *undoManager() const = 0;
    virtual CVDocumentDelegate *delegate() const = 0;
    virtual CVVariableManager *variableManager() const { return nullptr; }
    virtual CVAttachmentSet *attachmentSet() const { return nullptr; }
    virtual CVOutline *outline() const { return nullptr; }
    // The document's file path; empty while untitled.
    virtual QString fileName() const { return QString(); }
    // The attachments made for the document join and leave its (non-owning)
    // set, through which it sends them its callbacks.
    virtual void addAttachment(CVTextAttachment *) {}
    virtual void removeAttachment(CVTextAttachment *) {}
    // Sent by the outline's autosave timer.
    virtual void performAutosave() {}

protected:
    virtual ~CVDocumentInterface() = default;
};
