// The window title and the section title above the outline.
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Text/LayoutManager.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}
} // namespace

// Builds the title in steps, each wrapping the last: template mark, then read-only mark or
// diamond, then section. An editable template "Plan" with edited content and unsaved metadata
// becomes "◆ Plan [TEMPLATE]"; in title mode 1 with the row "Tasks" hoisted, " :: Tasks" follows.
QString CVWindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    QString title = displayName;
    CVOutline *o = outline();
    if (documentIsTemplate())
        title += QStringLiteral(" [%1]").arg(tr("TEMPLATE"));
    // The read-only mark and the diamond exclude each other. Without an outline the diamond is
    // still possible.
    if (o && !o->isEditable()) {
        title += QStringLiteral(" (%1)").arg(tr("Read Only"));
    } else if (m_flags.hasUnsavedMetadata) {
        // The filled diamond means that content is edited too, the hollow one that only metadata
        // is unsaved. Whether there is a diamond at all depends on the metadata flag. Both parts
        // go in with one arg call, so a document name that contains "%1" is not expanded itself.
        const QChar diamond = documentHasUnsavedContentChanges() ? QChar(0x25C6) : QChar(0x25C7);
        title = QStringLiteral("%1 %2").arg(diamond, title);
    }
    // In mode 1 the title view shows only during editing, so the window title names the hoisted
    // section instead.
    if (CVEditorState *state = editorState(); state && o && state->titleDisplayMode() == 1 && o->isHoisted())
        title += QStringLiteral(" :: %1").arg(_currentSectionTitleForDisplay());
    return title;
}

bool CVWindowController::documentHasUnsavedContentChanges() const
{
    return document() && document()->isDocumentEdited();
}

void CVWindowController::synchronizeWindowTitleWithDocumentName()
{
    platform::Document *doc = document();
    if (doc && !documentSynchronizationIdentifier().isEmpty()) {
        // Qt puts its modified mark in place of "[*]" while the window is flagged as modified, and
        // otherwise removes the placeholder.
        if (isWindowLoaded())
            const_cast<QMainWindow *>(const_cast<CVWindowController *>(this)->window())
                ->setWindowTitle(doc->displayName() + QStringLiteral("[*]"));
    } else {
        VAToolbarWindowController::synchronizeWindowTitleWithDocumentName();
    }
    if (!doc)
        return;
    // Needs no loaded check, because the methods behind it test for their views themselves.
    synchronizeSectionTitle();
    const QString fileName = doc->fileName();
    // The window frame is saved under the file name. Comparing first keeps an ordinary title
    // update from queueing a save of the open documents.
    if (!fileName.isEmpty() && isWindowLoaded() && windowFrameAutosaveName() != fileName) {
        setWindowFrameAutosaveName(fileName);
        queueSaveOpenDocuments();
    }
}

void CVWindowController::synchronizeSectionTitle()
{
    _synchronizeTitleTextView();
}

bool CVWindowController::shouldDisplayTitle() const
{
    CVEditorState *state = editorState();
    CVOutline *o = outline();
    if (!state || !o)
        return false;
    // Mode 0 shows the title while hoisted or editing, mode 1 only while editing, and mode 2 at
    // all times. sectionTitleDidEndEditing repeats the first two cases, so a change here has to be
    // made there as well.
    switch (state->titleDisplayMode()) {
    case 0:
        return o->isHoisted() || m_flags.isEditingTitle;
    case 1:
        return m_flags.isEditingTitle;
    case 2:
        return true;
    default:
        return false;
    }
}

QString CVWindowController::_currentSectionTitleForDisplay() const
{
    CVOutline *o = outline();
    CVItem *hoisted = o && o->isHoisted() ? o->hoistedRootItem() : nullptr;
    QString title = hoisted ? hoisted->stringValueForOutlineColumn() : QString();
    // Up to 33 UTF-16 units pass whole. From 34 on, 30 units and three dots remain, so a title of
    // 34 comes out as 33, or as 32 when the cut would split a pair.
    if (title.size() >= 34) {
        qsizetype cut = 30;
        // Never half a surrogate pair.
        if (title.at(cut - 1).isHighSurrogate())
            --cut;
        title = QStringLiteral("%1...").arg(title.left(cut));
    }
    return title;
}

// A reader hears where a hoisted outline stands, as the title drawn above it says: the outline is named
// for the hoisted row, and the focus, whose row went with the hoist, is the outline again.
void CVWindowController::_synchronizeOutlineAccessibleName()
{
    CVOutline *o = outline();
    if (!m_outlineView || !o)
        return;
    CVItem *hoisted = o->isHoisted() ? o->hoistedRootItem() : nullptr;
    CVColumn *column = o->outlineColumn();
    const QString name =
        hoisted && column
            ? tr("Outline of %1").arg(CVOutlineViewAccessible::spokenText(hoisted->valueForColumnCreateHasValue(column, false, nullptr)))
            : QString();
    // This runs at each title synchronization, so an unchanged name must stop here; otherwise a
    // screen reader would be told about the same focus again and again.
    if (m_outlineView->accessibleName() == name)
        return;
    m_outlineView->setAccessibleName(name);
    // The event is limited to a focused outline with no selected row, the state left behind when
    // the focused row went with the hoist.
    if (QAccessible::isActive() && m_outlineView->hasFocus() && !m_outlineView->firstSelectedRow()) {
        QAccessibleEvent focus(m_outlineView, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void CVWindowController::_synchronizeTitleTextView()
{
    CVOutline *o = outline();
    // Comes before the checks below, because the outline's spoken name has to follow the hoist
    // even where there is no title view.
    _synchronizeOutlineAccessibleName();
    if (!m_sectionTitleTextView || !o)
        return;
    platform::LayoutManager *layout = m_sectionTitleTextView->layoutManager();
    if (!layout)
        return;
    // The view edits the model's own storage: the hoisted row's text in the outline column, or
    // else the outline's title. Type code 0 is text; a hoisted row of another type leaves this
    // null.
    CVTextStorage *title = nullptr;
    if (o->isHoisted()) {
        CVColumn *column = o->outlineColumn();
        if (column && column->typeCode() == 0 && o->hoistedRootItem())
            title = o->hoistedRootItem()->valueForColumnCreateHasValue(column, true, nullptr).textStorage();
    } else {
        title = o->outlineTitle();
    }
    // With no title the view keeps its former storage. It is made read-only before the return
    // below, so that typing cannot reach the text of the row shown earlier.
    m_sectionTitleTextView->setEditable(o->isEditable() && title);
    if (!title || layout->textStorage() == title)
        return;
    // Read before the storage is replaced, while it still belongs to the old text.
    const platform::Range selection = m_sectionTitleTextView->selectedRange();
    m_sectionTitleTextView->replaceTextStorage(title);
    // The shorter text keeps a valid selection.
    const qsizetype length = title->length();
    // Location and length are both clamped. A selection of 5 at 10 becomes 2 at 10 in a text of
    // 12, and 0 at 4 in a text of 4.
    const qsizetype location = std::min(selection.location, length);
    m_sectionTitleTextView->setSelectedRange(platform::Range(location, std::min(selection.length, length - location)));
}

void CVWindowController::editTitle()
{
    _editTitleAndSelectRange(platform::Range(platform::Range::NotFound, 0));
}

void CVWindowController::_editTitleAndSelectRange(platform::Range range)
{
    CVOutline *o = outline();
    if (!o || !m_sectionTitleTextView)
        return;
    if (o->isHoisted() && (!o->outlineColumn() || o->outlineColumn()->typeCode() != 0))
        return; // a checkbox, date or number topic has no title text
    // A second call during editing only brings the text up to date; the range is ignored and the
    // focus stays where it is.
    if (m_flags.isEditingTitle) {
        _synchronizeTitleTextView();
        return;
    }
    // shouldDisplayTitle reads this flag, so it is set before the stack is rebuilt. Selection and
    // focus come last, when the title view can be in place.
    m_flags.isEditingTitle = true;
    m_stackedViewsArray.reset();
    if (m_stackView)
        m_stackView->reloadSubviews();
    m_sectionTitleTextView->setSelectedRange(range);
    makeFirstResponder(m_sectionTitleTextView);
}

void CVWindowController::sectionTitleDidEndEditing()
{
    if (!m_sectionTitleTextView)
        return;
    m_sectionTitleTextView->setSelectedRange(platform::Range(0, 0));
    m_flags.isEditingTitle = false;
    CVEditorState *state = editorState();
    CVOutline *o = outline();
    // These are the cases in which editing alone kept the title visible: mode 1, and mode 0
    // without a hoist. In other cases the title's visibility does not change, and the stack is
    // left alone.
    if (state && o && (state->titleDisplayMode() == 1 || (state->titleDisplayMode() == 0 && !o->isHoisted()))) {
        m_stackedViewsArray.reset();
        if (m_stackView)
            m_stackView->reloadSubviews();
    }
}

void CVWindowController::beepForRefusal()
{
    platform::beep();
}

// Returns true when the command is dealt with, even if it was refused with a beep, and false for
// selectors it does not know.
bool CVWindowController::sectionTitleDoCommandBySelector(const QString &selector)
{
    CVOutline *o = outline();
    if (selector == QLatin1String("insertNewline:")) {
        // The title gives up the keyboard before any row is added; if it will not, the command
        // ends with the outline unchanged.
        if (!makeFirstResponder(m_outlineView)) {
            beepForRefusal();
            return true;
        }
        // A read-only outline only moves the focus.
        if (!o || !o->isHoisted() || !o->isEditable())
            return true;
        CVItem *hoisted = o->hoistedRootItem();
        CVItem *parent = hoisted ? hoisted->parent() : nullptr;
        if (!parent)
            return true;
        ++m_newTitledItemCount;
        QString title = parent->childrenAreSections() ? tr("Untitled Section") : tr("Untitled Item");
        // The first new row has no number and the second is "Untitled Item 2". The count belongs
        // to the window and runs on across parents, for sections and items alike.
        if (m_newTitledItemCount > 1)
            title += QStringLiteral(" %1").arg(m_newTitledItemCount);
        const bool before = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        platform::Ref<CVItem> item = o->newItem();
        const qsizetype index = parent->indexOfChild(hoisted);
        // With the hoisted row at index 3 the new sibling goes to 4. With Shift it takes 3, and
        // the hoisted row moves down to 4.
        parent->insertChildItemAtIndex(item.get(), before ? index : index + 1);
        item->setStringForColumn(title, o->outlineColumn());
        item->setupDefaultStyles(!before);
        // Flushed before the hoist changes, so that observers hear of the new row before it
        // becomes the hoisted one.
        o->flushQueuedNotifications();
        o->unhoist();
        o->hoistItem(item.get());
        editTitle();
        return true;
    }
    if (selector == QLatin1String("cancelOperation:")) {
        // Unlike Return and Tab, Cancel does not beep when the focus will not move; it ends the
        // outline's editing instead.
        if (!makeFirstResponder(m_outlineView) && m_outlineView)
            m_outlineView->endEditing();
        return true;
    }
    if (selector == QLatin1String("insertTab:")) {
        if (!makeFirstResponder(m_outlineView)) {
            beepForRefusal();
            return true;
        }
        // Tab continues into the first editable cell of the first row. Without rows or an editable
        // column, only the focus moves.
        if (CVOutlineRow *row = m_outlineView->firstRow()) {
            if (CVTableColumn *column = m_outlineView->firstEditableColumnInRow(row))
                outlineViewEditRowColumn(row, column);
        }
        return true;
    }
    return false;
}
