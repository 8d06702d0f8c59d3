#pragma once

class CVColumn;
class CVDocumentInterface;
class CVItem;

// The document's delegate (the window controller): shown what an undo or
// redo is about to change, and asked before automatic sorting.
class CVDocumentDelegate {
public:
    virtual void documentTitleWillUndoOrRedo(CVDocumentInterface *) {}
    // changeType 0: a value is replaced; 1: a text is edited.
    virtual void documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *, CVItem *, CVColumn *, int) {}
    virtual bool documentShouldSort(CVDocumentInterface *) { return true; }

protected:
    virtual ~CVDocumentDelegate() = default;
};
