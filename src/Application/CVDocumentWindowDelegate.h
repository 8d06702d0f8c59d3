#pragma once

#include "Model/CVDocumentDelegate.h"

#include <QString>

class QWidget;

// What the document asks of its window controller beyond the model's
// delegate calls. The document window implements it; tests use a double.
class CVDocumentWindowDelegate : public CVDocumentDelegate {
public:
    virtual void setDocumentEdited(bool) {}
    // The long-operation indicator: started with a title, retitled, and
    // ticked at progress points; it ends when control returns to the loop.
    virtual void startLongOperation(const QString &) {}
    virtual void setLongOperationTitle(const QString &) {}
    virtual void longOperationProgressTick() {}
    virtual void repositionColumns() {}
    virtual void editFirstRow() {}
    virtual void makeOutlineViewFirstResponder() {}
    // What is being typed (a cell's value, a column's title) goes to the outline.
    virtual void commitEditsInProgress() {}
    // Whether an attachment's field editor is the window's first responder.
    virtual bool isEditingAttachmentName() const { return false; }
    virtual void saveWindowFrame() {}
    // An editor-only change (an attachment expanded or collapsed).
    virtual void windowMetadataChanged() {}
    // Where sheets go; null for alert panels.
    virtual QWidget *windowForSheet() const { return nullptr; }
};
