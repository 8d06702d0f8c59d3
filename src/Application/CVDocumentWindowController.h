#pragma once

#include "Application/CVDocumentWindowDelegate.h"
#include "Interface/CVWindowController.h"

class CVDocument;

// The document window as the application's document sees it: the window
// controller, answering the document's window calls and the questions only
// the application's document can answer (print info, variables, the
// synchronisation identifier, the save veto).
class CVDocumentWindowController : public CVWindowController, public CVDocumentWindowDelegate {
public:
    CVDocumentWindowController();
    ~CVDocumentWindowController() override;

    CVDocument *cvDocumentObject() const;
    void setDocument(platform::Document *document) override;

    // One override answers both the window controller and the delegate.
    void documentTitleWillUndoOrRedo(CVDocumentInterface *document) override;
    void documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *document, CVItem *item, CVColumn *column,
                                                      int changeType) override;
    bool documentShouldSort(CVDocumentInterface *document) override;
    void setDocumentEdited(bool edited) override;
    void makeOutlineViewFirstResponder() override { CVWindowController::makeOutlineViewFirstResponder(); }
    void commitEditsInProgress() override { CVWindowController::commitEditsInProgress(); }
    QWidget *windowForSheet() const override;
    void startLongOperation(const QString &title) override { startingLongOperation(title); }
    void setLongOperationTitle(const QString &title) override { continuingLongOperation(title); }
    void longOperationProgressTick() override { longOperationTick(); }
    void windowMetadataChanged() override { metadataChanged(); }
    void repositionColumns() override;
    void editFirstRow() override;
    bool isEditingAttachmentName() const override;
    void saveWindowFrame() override;

protected:
    QString documentSynchronizationIdentifier() const override;
    void preventPendingSaveOperation() override;
    CVVariableDomain *documentVariableDomain() const override;
    QObject *attachmentReadingContext() const override { return nullptr; }
    bool documentIsAutosaving() const override;
    bool documentIsTemplate() const override;
};
