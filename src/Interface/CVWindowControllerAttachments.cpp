/*
 * Lets the user pick a file and puts it into the outline as an attachment, along with the editing
 * helpers this rests on. The open panel's completion checks the file and makes the attachment
 * before any row exists, so an unreadable file leaves the outline untouched. Only then is a row
 * added and selected, and the attachment goes into the text editor that came up for it. Without
 * such an editor the attachment becomes the row's topic value, or the row is deleted again.
 */
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}

CVItem *asRow(platform::RefCounted *item)
{
    return dynamic_cast<CVItem *>(item);
}

} // namespace

// ---- The editing seams (the outline view's in-place editing answers them)

platform::TextView *CVWindowController::currentFieldEditor() const
{
    return m_outlineView && m_outlineView->editingColumn() ? m_outlineView->fieldEditor() : nullptr;
}

// Returns true only if an editor is up after the request and has taken the range; false also
// covers a missing row or column.
bool CVWindowController::startEditingRowColumnRange(CVOutlineRow *row, CVTableColumn *column, platform::Range range)
{
    if (!row || !column)
        return false;
    outlineViewEditRowColumn(row, column);
    if (platform::TextView *editor = currentFieldEditor()) {
        editor->setSelectedRange(range);
        return true;
    }
    outlineViewSetFieldEditorSelectedRange(range.location, range.length);
    return false;
}

platform::TextView *CVWindowController::editNoteAndSelectRange(CVItem *, platform::Range range)
{
    // The row is the selected one: the note pane or the inline note edits it.
    return editNoteAndSelectRange(range);
}

bool CVWindowController::outlineViewAddItem()
{
    if (!m_outlineView)
        return false;
    // The view's own command comes first, and its answer is final: the fallback below does not run
    // even when that answer is false.
    if (platform::Responder *responder = platform::Responder::fromObject(m_outlineView);
        responder && responder->respondsToAction(QStringLiteral("addItem:")))
        return responder->tryToPerformWith(QStringLiteral("addItem:"), nullptr);
    // Until the view's own command is there: a new row after the last
    // selected one (at the end of the top level without a selection).
    CVOutline *o = outline();
    if (!o)
        return false;
    QList<CVItem *> selected;
    for (platform::RefCounted *item : m_outlineView->selectedItems())
        if (CVItem *row = asRow(item))
            selected.append(row);
    // Sorted so that last() is the lowest selected row, whatever order the view lists them in.
    selected = o->itemsSortedByPosition(selected);
    CVItem *after = selected.isEmpty() ? nullptr : selected.last();
    CVItem *parent = after ? after->parent() : o->hoistedRootItem();
    // The index counts within the parent: after a row at index 2 the new one goes to 3; without a
    // selection, five top-level rows give 5, the end.
    const int index = after ? int(parent->indexOfChild(after)) + 1 : int(parent->children().size());
    CVItem *row = asRow(outlineViewCreateChildOfItemAtIndexAddingBelow(m_outlineView, parent, index, true));
    if (!row)
        return false;
    // Delivers any notice still queued for the insertion, so that the view knows the row before it
    // is asked to select and edit it.
    outlineViewFlushQueuedNotifications(m_outlineView);
    m_outlineView->setSelectedItem(row);
    if (CVOutlineRow *viewRow = m_outlineView->rowForItem(row))
        if (m_outlineView->outlineColumn())
            startEditingRowColumnRange(viewRow, m_outlineView->outlineColumn(), platform::Range{0, 0});
    // True means the row was added, not that an editor opened; callers ask currentFieldEditor()
    // for that.
    return true;
}

// ---- Attach File

void CVWindowController::runAttachmentOpenPanel(std::function<void(const QString &, int)> completion)
{
    platform::OpenPanel *panel = platform::PanelFactory::createOpenPanel(isWindowLoaded() ? window() : nullptr);
    panel->setAllowsMultipleSelection(false);
    panel->setCanChooseDirectories(false);
    panel->setCanChooseFiles(true);
    panel->setResolvesAliases(true);
    panel->beginSheetForWindow(isWindowLoaded() ? window() : nullptr, [panel, completion](int code) {
        const QString filename = panel->filename();
        // The name is read first, and deleteLater() leaves the panel alive until control is back
        // in the event loop.
        panel->deleteLater();
        completion(filename, code);
    });
}

void CVWindowController::placeAttachment(QObject *)
{
    // The sheet can outlive the controller; the weak reference then turns the late answer into
    // nothing.
    platform::WeakRef<CVWindowController> self(this);
    runAttachmentOpenPanel([self](const QString &filename, int returnCode) {
        if (CVWindowController *controller = self.get())
            controller->_placeAttachmentOpenPanelDidEnd(filename, returnCode);
    });
}

void CVWindowController::showAttachmentAlert()
{
    platform::Alert alert(localized("Unable to create attachment"),
                          localized("You may not have permission to read the selected file."), localized("OK"));
    alert.runModal(isWindowLoaded() ? window() : nullptr);
}

void CVWindowController::_placeAttachmentOpenPanelDidEnd(const QString &filename, int returnCode)
{
    // Any code but 1 counts as cancelled and ends without an alert or a beep.
    if (returnCode != 1 || filename.isEmpty())
        return;
    // The panel resolves links; a link to nothing or a file gone meanwhile is refused here.
    const QFileInfo info(filename);
    platform::Ref<CVTextAttachment> attachment;
    if (info.exists() && info.isFile() && info.isReadable())
        attachment = CVTextAttachment::createWithPathDocument(info.absoluteFilePath(), cvDocument());
    if (!attachment) {
        showAttachmentAlert();
        return;
    }
    CVOutline *o = outline();
    // The row is added last in this test, once the outline and the view are known to exist.
    if (!o || !m_outlineView || !outlineViewAddItem()) {
        platform::beep();
        return;
    }
    if (auto *editor = dynamic_cast<CVTextView *>(currentFieldEditor()); editor && editor->insertAttachment(attachment)) {
        setUndoActionName(QStringLiteral("Add Attachment"));
        return;
    }
    // No rich-text editor came up: a rich-text topic takes the attachment as
    // its value; any other takes the new row out again.
    CVItem *row = asRow(m_outlineView->selectedItem());
    CVColumn *topic = o->outlineColumn();
    if (row && topic && topic->typeCode() == 0) {
        // The edit is closed before the value is replaced, so none is left open on the old
        // contents.
        outlineViewEndEditing();
        const platform::AttributedString text =
            CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, platform::AttributeDictionary());
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text, nullptr, nullptr).get()), topic);
        outlineViewFlushQueuedNotifications(m_outlineView);
        setUndoActionName(QStringLiteral("Add Attachment"));
        return;
    }
    if (row) {
        outlineViewAbortEditing();
        outlineViewDeleteItems(m_outlineView, ItemList{row});
        outlineViewFlushQueuedNotifications(m_outlineView);
    }
    platform::beep();
}

int CVWindowController::layoutManagerAttachmentCellStyleForCell() const
{
    CVEditorState *state = editorState();
    return state && state->showsAttachmentTags() ? 2 : 1;
}

void CVWindowController::_tearDownTextView(platform::TextView *textView)
{
    platform::TextStorage *storage = textView ? textView->textStorage() : nullptr;
    if (!storage)
        return;
    // A copy, because removeLayoutManager changes the storage's own list during the walk.
    const std::vector<platform::TextStorageLayoutListener *> managers = storage->layoutManagers();
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
        // Index 0 is removed until the list is empty, as the rest move down each time. Listeners
        // of another class skip this but are still detached.
        if (auto *manager = dynamic_cast<platform::LayoutManager *>(*it))
            while (!manager->textContainers().empty())
                manager->removeTextContainerAtIndex(0);
        storage->removeLayoutManager(*it);
    }
}
