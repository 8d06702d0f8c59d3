/*
 * Ties a window controller to its CVDocument in both directions: the document calls it as its
 * delegate, and it answers the window controller's questions by asking the document. The document
 * is looked up afresh on each call, so with none attached the answers are empty, null or false.
 * Attaching and destruction keep the delegate link in step. The remaining calls act on the outline
 * view or the window, and do nothing while these are absent.
 */
#include "Application/CVDocumentWindowController.h"

#include "Platform/AppKit/Application.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/UndoManager.h"

#include <QMainWindow>

CVDocumentWindowController::CVDocumentWindowController()
{
    m_documentOutlineWillChangeName = CVDocumentOutlineWillChangeNotification;
    m_documentOutlineDidChangeName = CVDocumentOutlineDidChangeNotification;
    m_documentWillSaveName = CVDocumentWillSaveNotification;
    // CVDocument::isOkToSave posts this and reads its flag again straight after, so a save can
    // still be refused while it is being delivered.
    m_documentWantsToSaveName = CVDocumentWantsToSaveNotification;
}

// Clears the link only if it still points here; a controller that has since taken the document
// over keeps its place.
CVDocumentWindowController::~CVDocumentWindowController()
{
    if (CVDocument *doc = cvDocumentObject(); doc && doc->windowDelegate() == this)
        doc->setDelegate(nullptr);
}

// Null both without a document and with one of another class, so callers must check.
CVDocument *CVDocumentWindowController::cvDocumentObject() const
{
    return dynamic_cast<CVDocument *>(document());
}

void CVDocumentWindowController::setDocument(platform::Document *newDocument)
{
    // The old document must be read before the base class replaces it. Setting the same document
    // again skips the detach, and a null one only detaches.
    if (CVDocument *old = cvDocumentObject(); old && old->windowDelegate() == this && old != newDocument)
        old->setDelegate(nullptr);
    // The document's delegate first: binding may already ask it.
    if (auto *doc = dynamic_cast<CVDocument *>(newDocument))
        doc->setDelegate(this);
    CVWindowController::setDocument(newDocument);
}

// The qualified call reaches the window controller's version; unqualified, it would call this
// override again without end. The same holds for the next three methods.
void CVDocumentWindowController::documentTitleWillUndoOrRedo(CVDocumentInterface *document)
{
    CVWindowController::documentTitleWillUndoOrRedo(document);
}

void CVDocumentWindowController::documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *document, CVItem *item,
                                                                              CVColumn *column, int changeType)
{
    CVWindowController::documentItemWillUndoOrRedoInColumnChangeType(document, item, column, changeType);
}

bool CVDocumentWindowController::documentShouldSort(CVDocumentInterface *document)
{
    return CVWindowController::documentShouldSort(document);
}

void CVDocumentWindowController::setDocumentEdited(bool edited)
{
    CVWindowController::setDocumentEdited(edited);
}

QWidget *CVDocumentWindowController::windowForSheet() const
{
    // An unloaded window gives null, the delegate's answer for using alert panels instead of
    // sheets.
    return isWindowLoaded() ? const_cast<CVDocumentWindowController *>(this)->window() : nullptr;
}

QString CVDocumentWindowController::documentSynchronizationIdentifier() const
{
    CVDocument *doc = cvDocumentObject();
    return doc ? doc->synchronizationIdentifier() : QString();
}

void CVDocumentWindowController::preventPendingSaveOperation()
{
    if (CVDocument *doc = cvDocumentObject())
        doc->preventPendingSaveOperation();
}

CVVariableDomain *CVDocumentWindowController::documentVariableDomain() const
{
    CVDocument *doc = cvDocumentObject();
    return doc ? doc->variableDomain() : nullptr;
}

bool CVDocumentWindowController::documentIsAutosaving() const
{
    CVDocument *doc = cvDocumentObject();
    return doc && doc->isAutosaving();
}

bool CVDocumentWindowController::documentIsTemplate() const
{
    CVDocument *doc = cvDocumentObject();
    return doc && doc->fileType() == CVXMLTemplateDocumentType;
}

void CVDocumentWindowController::repositionColumns()
{
    if (CVOutlineView *view = outlineView())
        view->repositionColumns();
}

void CVDocumentWindowController::editFirstRow()
{
    CVOutlineView *view = outlineView();
    if (!view)
        return;
    // An outline without rows (an empty template) gets the row the first
    // keys go into; it is no edit of the user's, so the document stays
    // unedited until something is typed.
    CVDocument *doc = cvDocumentObject();
    CVOutline *outline = doc ? doc->outline() : nullptr;
    if (outline && outline->isEditable() && outline->rootItem() && outline->rootItem()->children().empty()) {
        // Lasts to the end of this block, so adding the row, its styles and the flush all run with
        // undo registration off.
        const platform::UndoManager::DisabledRegistration noUndo(outline->undoManager());
        const platform::Ref<CVItem> first = outline->newItem();
        outline->rootItem()->addChildItem(first.get());
        first->setupDefaultStyles(true);
        // Delivers the queued changes before the layout and row lookup below depend on the new
        // row.
        outline->flushQueuedNotifications();
    }
    // A window just shown has not laid its rows out yet.
    view->layoutCellsIfNecessary();
    // With no row at index 0, as in an empty outline that is not editable, the column stays null
    // too, so one test covers both cases.
    CVOutlineRow *row = view->rowAtDisplayIndex(0);
    CVTableColumn *column = row ? view->firstEditableColumnInRow(row) : nullptr;
    if (!column)
        return;
    // Typing goes into the row at once, without a click first.
    if (QWidget *w = window()) {
        // Done before the editor opens: raise() only changes the stacking, while activateWindow()
        // asks for the keyboard focus.
        w->raise();
        w->activateWindow();
        platform::Application::shared()->expectKeyWindow(w);
    }
    view->editRowColumnWithEvent(row, column, nullptr);
}

bool CVDocumentWindowController::isEditingAttachmentName() const
{
    CVOutlineView *view = outlineView();
    return view && view->focusedAttachmentFieldEditor();
}

void CVDocumentWindowController::saveWindowFrame()
{
    // Without a loaded window there is no frame to save, and without an autosave name nothing to
    // save it under.
    if (isWindowLoaded() && !windowFrameAutosaveName().isEmpty())
        saveFrameUsingName();
}
