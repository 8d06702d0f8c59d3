#pragma once

#include <QString>

class CVDocumentDelegate;
class CVOutline;
class CVTextAttachment;
class CVVariableManager;
class CVAttachmentSet;
class CVDocumentTemporaryFileOwner;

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
    // A file deleted at the next save or at close; the owner (may be null) hears of it.
    virtual void addFileToDeleteOnSaveOrClose(const QString &, CVDocumentTemporaryFileOwner *) {}
    // An owner going away: its files are still deleted, but nobody is told.
    virtual void removeTemporaryFileOwner(CVDocumentTemporaryFileOwner *) {}
    // Marks the document edited by a change that undo does not record.
    virtual void markChangeDone() {}
    // Something only the editor keeps (an attachment's expansion) changed.
    virtual void metadataChanged() {}
    // Sent by the outline's autosave timer.
    virtual void performAutosave() {}

    // Directory entries that reading the document may still search for
    // linked files that moved; the rest are looked for when opened.
    int &aliasSearchEntriesLeft() { return m_aliasSearchEntriesLeft; }

protected:
    virtual ~CVDocumentInterface() = default;

private:
    int m_aliasSearchEntriesLeft = 4000; // one alias search's worth
};
