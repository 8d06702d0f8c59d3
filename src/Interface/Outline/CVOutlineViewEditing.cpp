// The in-place editing host of the outline view: two field editors made on
// first use, one at a time placed over the cell being edited as a child of the
// view; starting, placing, committing, ending and aborting an edit, and moving
// it to a new row object when rows are rebuilt.
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Attachments/CVAttachmentFieldEditor.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewEditorDelegate.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/AccessibleEvents.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

using platform::Range;
using platform::Ref;

namespace {

// What the view's own undo actions name as their target.
struct UndoToken : platform::RefCounted {};

// Null for a cell of another class, and for no cell at all since the casts of a null pointer give
// null. That null makes an edit fall back to the regular editor even where the column asks for
// dynamic editing.
platform::TextContainer *cellTextContainer(CVOutlineViewCellProtocol *cell)
{
    if (auto *text = dynamic_cast<CVLiveTextFieldCell *>(cell))
        return text->textContainer();
    if (auto *topic = dynamic_cast<CVOutlineCell *>(cell))
        return topic->textContainer();
    return nullptr;
}

// A widget counts as inside itself, which isAncestorOf() alone does not say. Null on either side
// gives false, so callers may pass a missing focus widget or header.
bool isInside(QWidget *widget, QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

// ---- The two editors

platform::TextView *CVOutlineView::fieldEditor() const
{
    // Null between edits, but also while a column that does not use a field editor is being
    // edited, so null does not mean that nothing is being edited.
    return m_currentFieldEditor;
}

// The cast picks the constructor that takes a text container. The live editor starts with none
// because each edit lends it the cell's own, while the regular editor is given a new text storage
// at each edit.
void CVOutlineView::_makeFieldEditor(std::unique_ptr<CVOutlineFieldEditor> &slot, bool live)
{
    if (!m_editorDelegate)
        m_editorDelegate = std::make_unique<CVOutlineViewEditorDelegate>(this);
    slot = live ? std::make_unique<CVOutlineFieldEditor>(static_cast<platform::TextContainer *>(nullptr), this)
                : std::make_unique<CVOutlineFieldEditor>(this);
    CVOutlineFieldEditor *editor = slot.get();
    editor->hide();
    editor->setGeometry(0, 0, 100, 100);
    // Starting values only: rich text, graphics, field editor mode and editability are set again
    // for each edit from its column and row.
    editor->setFieldEditor(true);
    editor->setDrawsBackground(false);
    editor->setRichText(live);
    editor->setImportsGraphics(live);
    editor->setVerticallyResizable(true);
    editor->setEditable(m_flags.canChangeOutlineContent);
    editor->setAllowsUndo(true);
    editor->setDelegate(m_editorDelegate.get());
    editor->installEventFilter(this);
}

// _disconnectFieldEditor() reads the slot directly instead of calling this, so letting go of a
// text never makes an editor.
CVOutlineFieldEditor *CVOutlineView::liveFieldEditor()
{
    if (!m_liveFieldEditorObject)
        _makeFieldEditor(m_liveFieldEditorObject, true);
    return m_liveFieldEditorObject.get();
}

CVOutlineFieldEditor *CVOutlineView::regularFieldEditor()
{
    if (!m_regularFieldEditorObject)
        _makeFieldEditor(m_regularFieldEditorObject, false);
    return m_regularFieldEditorObject.get();
}

// The same object is returned on each call. Undo actions are found again by their target, so the
// token must not be replaced while actions still name it; m_undoToken is what keeps it alive.
const platform::RefCounted *CVOutlineView::_undoTargetObject()
{
    if (!m_undoToken) {
        m_undoToken = platform::make<UndoToken>();
        m_undoTarget = m_undoToken.get();
    }
    return m_undoTarget;
}

// ---- Starting an edit

void CVOutlineView::editRowColumnRangeWithEvent(CVOutlineRow *row, CVTableColumn *column, Range range,
                                                const platform::Event *event)
{
    // A missing row means the first row, and a missing column the first editable one in the row.
    // The edit is passed on as an item path rather than a row, because ending the previous edit
    // can sort or rebuild rows and the row is then looked up afresh.
    if (!row)
        row = firstRow();
    if (row && !column)
        column = firstEditableColumnInRow(row);
    if (!row || !column)
        return;
    // Layout and the selection change can let go of the row, so it is held until its path has been
    // read.
    Ref<CVOutlineRow> held(row);
    layoutCellsIfNecessary();
    // Moving to another column of the row already being edited leaves the selection as it is.
    if (row != m_editingRow.get())
        selectRowExtendSelection(row, false);
    const std::optional<ItemList> path = row->itemPath();
    if (path)
        _editCellForItemAtPathColumnRangeWithEvent(*path, column, range, event);
}

// The NotFound location says that no range was asked for. It travels on unchanged, and is applied
// only when there is no event to place the caret.
void CVOutlineView::editRowColumnWithEvent(CVOutlineRow *row, CVTableColumn *column, const platform::Event *event)
{
    editRowColumnRangeWithEvent(row, column, Range(Range::NotFound, 0), event);
}

// The event is dropped on purpose of the call: the range alone decides the selection in a note.
void CVOutlineView::editNoteRangeWithEvent(CVOutlineRow *row, Range range, const platform::Event *)
{
    editRowColumnRangeWithEvent(row, m_noteTextColumn.get(), range, nullptr);
}

// The order matters: revealing the item and flushing the queued notifications give its row a
// chance to exist before it is looked up. Without a row nothing is edited. A null identifier picks
// the first editable column, and so does one that finds no column, further down in
// editRowColumnRangeWithEvent().
void CVOutlineView::editItemAtPathColumn(const ItemList &path, Item *columnIdentifier)
{
    if (!m_dataSource || path.isEmpty())
        return;
    m_dataSource->outlineViewRevealItem(this, path.last());
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    CVOutlineRow *row = rowForItemAtPathCreateIfNecessary(path, false);
    if (!row)
        return;
    CVTableColumn *column = columnIdentifier ? tableColumnWithIdentifier(columnIdentifier) : firstEditableColumnInRow(row);
    editRowColumnWithEvent(row, column, nullptr);
}

void CVOutlineView::editItem(Item *item)
{
    if (!m_dataSource || !item)
        return;
    const ItemPath path = m_dataSource->outlineViewPathToItem(this, item);
    if (path)
        editItemAtPath(*path);
}

// The steps run in a fixed order: end the old edit, find the row, ready its cells, record row and
// column, choose an editor and give it its text, then place, show and focus it. The checks before
// endEditing() leave a running edit alone; a return after it and before isEditing is set leaves
// nothing being edited.
void CVOutlineView::_editCellForItemAtPathColumnRangeWithEvent(const ItemList &path, CVTableColumn *column,
                                                               Range range, const platform::Event *event)
{
    if (m_flags.showRowStyles)
        setShouldShowRowStyles(false);
    m_flags.isDesiredSelectionXPositionValid = false;
    if (path.isEmpty() || !path.last() || !column || !m_dataSource)
        return;
    // endEditing() calls into the data source, which may change the columns, so the column is held
    // across it.
    Ref<CVTableColumn> heldColumn(column);
    // This must come before the row lookup: ending an edit can sort children and flush
    // notifications, and a row found earlier could be out of the tree by then.
    endEditing();
    Ref<CVOutlineRow> row(rowForItemAtPathCreateIfNecessary(path, true));
    if (!row)
        return;
    const bool selected = isRowSelected(row.get());
    if (CVOutlineViewCellProtocol *note = row->noteCell())
        note->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(this, row->cellHost(), selected, false, false);
    const auto &cells = row->dataCells();
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        (*it)->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(this, row->cellHost(), selected, false,
                                                                             false);
    CVOutlineViewCellProtocol *cell = cellAtRowColumn(row.get(), column);
    // The counterpart is finishedEditingInColumn(), called when the edit ends normally or moves to
    // a new row object.
    row->prepareToEditInColumnCell(column, cell);
    m_editingRow = row;
    if (!m_editingRow)
        return;
    // Parents show summaries in such columns: their cells are not theirs to edit.
    if (!column->shouldShowSummaryValues() && !row->isLeaf()) {
        m_editingRow = nullptr;
        return;
    }
    m_editingColumn = column;
    m_flags.isEditing = true;
    // Cleared first, so that a column without a field editor, which returns just below, is not
    // taken for a dynamic edit.
    m_flags.isEditingDynamically = false;
    // Here the view itself takes the focus and no current editor is set. endEditing() closes such
    // an edit in its last part, not through _textDidEndEditing().
    if (!column->usesFieldEditor()) {
        setNeedsDisplayInRect(editorSelectionFrame());
        if (m_scrollView)
            m_scrollView->scrollRectToVisible(row->dataCellFrameInColumn(column));
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // Both are needed: the column asks for it and the cell has a text container to lend. A dynamic
    // edit then works on the cell's own text and has nothing to commit at the end; a regular one
    // works on a separate storage whose text is pushed to the data source.
    m_flags.isEditingDynamically = column->shouldEditDynamically() && cellTextContainer(cell);
    CVOutlineFieldEditor *editor = m_flags.isEditingDynamically ? liveFieldEditor() : regularFieldEditor();
    platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this);
    // These actions target the storage of the previous regular edit, which is replaced below. Left
    // in place, they would undo changes in a text that is no longer shown.
    if (!m_flags.isEditingDynamically && undo && editor->textStorage())
        undo->removeAllActionsWithTarget(editor->textStorage(), platform::UndoManager::RemovedActions::ChangedNothing);
    editor->setRichText(column->shouldAllowRichText());
    editor->setImportsGraphics(m_flags.isEditingDynamically && column->shouldAllowRichText());
    editor->setFieldEditor(column != m_noteTextColumn.get());
    // The editor opens even when this is false. For example, a row with children in a column that
    // cannot edit non-leaf values gets an editor whose text cannot be changed.
    editor->setEditable(m_flags.canChangeOutlineContent && (column->canEditNonLeafValues() || row->isLeaf()));
    if (m_flags.isEditingDynamically) {
        // The selection goes back to the start before the text is swapped, so that no range of the
        // old text is carried into a shorter one.
        editor->setSelectedRange(Range(0, 0));
        editor->setTextContainer(cellTextContainer(cell));
        // A rich text with content keeps the attributes it has; a plain or an empty one gets its
        // typing attributes from the base style.
        if (!column->shouldAllowRichText() || editor->string().isEmpty())
            _setupFieldEditorForItemColumn(editor);
    } else {
        Ref<VSStyle> style = m_dataSource->outlineViewCreateStyleForItemColumn(this, row->item(), column->identifier());
        VSAttributeMap *map = m_dataSource->outlineViewAttributeMapForColumn(this, column->identifier());
        const platform::AttributedString text = cell ? cell->attributedStringValue() : platform::AttributedString();
        auto storage = platform::make<CVTextStorage>(text, style.get(), map);
        editor->replaceTextStorage(storage.get());
        // Assigned after the swap, so the previous storage lives until the new one is in the
        // editor. Its address also serves _showRefusalRowColumn() to tell one edit from another.
        m_regularEditorStorage = storage;
        _setupFieldEditorForItemColumn(editor);
    }
    layoutCellsIfNecessary();
    // Cleared after the text has been set up, so that changes made by the setup do not count as
    // typing. Until the next line makes the editor current, _textDidEndEditing() ignores it too.
    m_flags.fieldEditorHasChanged = false;
    m_currentFieldEditor = editor;
    editor->setAccessibleName(CVOutlineViewAccessible::editorName(this, row.get(), column));
    _updateFieldEditorFrame();
    editor->show();
    // Puts the editor beneath the view's other child widgets, which stay visible and clickable
    // where they overlap it.
    editor->lower();
    editor->setSelectedRange(Range(0, 0));
    editor->setFocus(Qt::OtherFocusReason);
    CVOutlineViewAccessible::noteButtonsChanged(this);
    needsRulerViewUpdate();
    // The range is applied after one more layout. That layout may end or replace the edit, hence
    // the check that this editor is still the current one.
    if (!event) {
        layoutCellsIfNecessary();
        if (m_currentFieldEditor == editor)
            editor->setSelectedRange(range);
        return;
    }
    // The click that started the edit places the caret.
    const QPointF at = editor->mapFrom(this, widgetPointFromViewPoint(event->location));
    // Control and Meta are taken out so that the replayed press acts as a plain click; Shift and
    // Alt pass through.
    const Qt::KeyboardModifiers modifiers = event->modifiers & ~(Qt::ControlModifier | Qt::MetaModifier);
    QMouseEvent press(QEvent::MouseButtonPress, at, editor->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &press);
    // The press needs its release, or the editor would go on as if the button were held and keep
    // selecting as the mouse moves.
    QMouseEvent release(QEvent::MouseButtonRelease, at, editor->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(editor, &release);
}

// The whole text is selected and stays so on return; the caller sets the selection it wants
// afterwards. An editor whose storage is not a VSStyledTextStorage is left untouched.
void CVOutlineView::_setupFieldEditorForItemColumn(platform::TextView *editor)
{
    auto *storage = dynamic_cast<VSStyledTextStorage *>(editor->textStorage());
    if (!storage)
        return;
    editor->setSelectedRange(Range(0, editor->string().size()));
    editor->setTypingAttributes(
        VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(storage->baseStyle(), storage->attributeMap()));
}

void CVOutlineView::setFieldEditorSelectedRange(Range range)
{
    if (m_currentFieldEditor)
        m_currentFieldEditor->setSelectedRange(range);
}

// ---- Placing the editor

QPointF CVOutlineView::widgetPointFromViewPoint(QPointF viewPoint) const
{
    // View points are unscaled and count from the top of the outline, widget points from the
    // visible corner. With the visible origin at (0, 200) and a scale of 1.5, the view point (10,
    // 220) becomes (15, 30).
    const QPointF origin = visibleRect().topLeft();
    return (viewPoint - origin) * pointScale();
}

// The exact inverse: the division comes first because the origin is already in view units. At
// origin (0, 200) and scale 1.5, (15, 30) gives (10, 20) and then (10, 220).
QPointF CVOutlineView::viewPointFromWidgetPoint(QPointF widgetPoint) const
{
    return widgetPoint / pointScale() + visibleRect().topLeft();
}

// Works out the frame in view coordinates and keeps it in m_editorFrame, from which
// _placeFieldEditorWidget() can place the widget again after a scroll or a change of scale without
// asking the row. Does nothing until editor, row and column are all set.
void CVOutlineView::_updateFieldEditorFrame()
{
    CVOutlineRow *row = editingRow();
    CVTableColumn *column = editingColumn();
    if (!m_currentFieldEditor || !row || !column)
        return;
    double minimumHeight = 0;
    const QRectF frame = row->editorFrameForColumnMinimumHeight(column, &minimumHeight);
    CVOutlineViewCellProtocol *cell = cellAtRowColumn(row, column);
    QRectF editorFrame = frame;
    if (cell) {
        // The returned height is not used: the cell is measured at this width and position before
        // it is asked for its editor frame.
        cell->heightForWidthYPositionInOutlineView(frame.width(), frame.y(), this);
        editorFrame = cell->editorFrameForRect(frame);
    }
    // The cell may move or narrow the editor, but the height stays the one the row gave.
    editorFrame.setHeight(frame.height());
    m_editorFrame = editorFrame;
    const double scale = pointScale();
    // Set before placing, because _placeFieldEditorWidget() reads the minimum height back. Sizes
    // are rounded up: at scale 1.25 the smallest width is 12.5, so 13 pixels. The width is capped
    // at the frame, while the height may grow up to Qt's largest widget size.
    m_currentFieldEditor->setMinimumSize(int(std::ceil(10 * scale)), int(std::ceil(minimumHeight * scale)));
    m_currentFieldEditor->setMaximumSize(int(std::ceil(editorFrame.width() * scale)), 16777215);
    _placeFieldEditorWidget();
    setNeedsDisplayInRect(editorSelectionFrame());
}

void CVOutlineView::_placeFieldEditorWidget()
{
    if (!m_currentFieldEditor)
        return;
    // The corner is rounded to the nearest pixel but the size is rounded up, so that a fraction of
    // a pixel does not cut the text: a width of 101 at scale 1.25 is 126.25 and becomes 127.
    const double scale = pointScale();
    const QPointF topLeft = widgetPointFromViewPoint(m_editorFrame.topLeft());
    const QRect rect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
                     QSize(int(std::ceil(m_editorFrame.width() * scale)),
                           std::max(m_currentFieldEditor->minimumHeight(), int(std::ceil(m_editorFrame.height() * scale)))));
    if (m_currentFieldEditor->geometry() != rect)
        m_currentFieldEditor->setGeometry(rect);
}

// ---- Ending

void CVOutlineView::endEditing()
{
    // An attachment editor ends by storing its value; one that refuses stays.
    if (CVAttachmentFieldEditor *attachmentEditor = focusedAttachmentFieldEditor()) {
        if (attachmentEditor->stopEditing())
            setFocus(Qt::OtherFocusReason);
    }
    // A text view elsewhere in the application keeps the focus. Moving the focus does not end the
    // edit at once, since _fieldEditorEvent() only queues that; the direct call below does, and
    // the queued one then finds no current editor.
    QWidget *focus = QApplication::focusWidget();
    if (auto *text = dynamic_cast<platform::TextView *>(focus)) {
        if (text == m_currentFieldEditor || isInside(text, this) || isInside(text, m_headerView))
            setFocus(Qt::OtherFocusReason);
    }
    // A window that is not active keeps its focus widget without telling it: end it here.
    if (m_currentFieldEditor && m_flags.isEditing)
        _textDidEndEditing(m_currentFieldEditor);
    // Still true for an edit without a field editor. Row and column are held and the state is
    // cleared before _endedEditingRowColumn() calls the data source, so a call back into this
    // method finds nothing left to end.
    if (m_flags.isEditing && (m_editingRow || m_editingColumn)) {
        Ref<CVOutlineRow> row = m_editingRow;
        Ref<CVTableColumn> column = m_editingColumn;
        setNeedsDisplayInSelectionRect();
        m_editingRow = nullptr;
        m_editingColumn = nullptr;
        m_flags.isEditing = false;
        if (row && column)
            _endedEditingRowColumn(row.get(), column.get());
    }
    m_flags.isEditing = false;
}

// Ends the edit without committing. Text in the regular editor is dropped, while a dynamic editor
// only lets go of the cell's own text. isEditing is cleared first so that _textDidEndEditing(), if
// reached meanwhile, returns at once.
void CVOutlineView::abortEditing()
{
    m_flags.isEditing = false;
    m_editingRow = nullptr;
    m_editingColumn = nullptr;
    if (m_flags.isEditingDynamically)
        _disconnectFieldEditor();
    if (platform::TextView *editor = m_currentFieldEditor) {
        // Cleared before the focus moves, so that the editor's focus-out event queues no end of
        // edit.
        m_currentFieldEditor = nullptr;
        const bool hadFocus = editor->hasFocus();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
        editor->hide();
    }
    needsRulerViewUpdate();
    if (window() && window()->isVisible())
        setFocus(Qt::OtherFocusReason);
}

// The state is cleared even when there is neither column nor editor, so a leftover row or flag
// does not survive.
void CVOutlineView::abortEditingIfNecessary()
{
    if (m_editingColumn || m_currentFieldEditor)
        abortEditing();
    m_flags.isEditing = false;
    m_editingRow = nullptr;
}

// Stores what has been typed so far and leaves a regular edit open; an attachment editor is told
// to stop instead. A dynamic edit needs nothing, as its text is the cell's own. Ending the edit
// later without more typing stores nothing a second time, because the push clears
// fieldEditorHasChanged.
void CVOutlineView::pushPartialEditsForSaving()
{
    if (CVAttachmentFieldEditor *attachmentEditor = focusedAttachmentFieldEditor()) {
        attachmentEditor->doCommandBySelector(QStringLiteral("stopEditing:"));
        return;
    }
    if (m_currentFieldEditor && m_flags.isEditing && !m_flags.isEditingDynamically && m_editingRow && m_editingColumn) {
        Ref<CVOutlineRow> row = m_editingRow;
        Ref<CVTableColumn> column = m_editingColumn;
        _pushRegularCellContentsRowColumn(cellAtRowColumn(row.get(), column.get()), row.get(), column.get());
    }
}

void CVOutlineView::textViewEndEditingAfterCurrentDragOperation(platform::TextView *)
{
    endEditing();
}

void CVOutlineView::setAutoExpandedNoteRow(CVOutlineRow *row)
{
    Ref<CVOutlineRow> old = m_autoExpandedNoteRow;
    // Changed before either row is updated, so that both work out their expansion from the new
    // state. Null leaves no row expanded this way.
    m_autoExpandedNoteRow = row;
    if (old)
        old->updateNoteExpansion();
    if (row)
        row->updateNoteExpansion();
}

void CVOutlineView::_textDidChange(platform::TextView *)
{
    // Without this flag _typedValueRowColumn() reports nothing typed, so an edit left untouched
    // does not write to the data source.
    m_flags.fieldEditorHasChanged = true;
}

// Closes an edit that has a field editor: commits or detaches its text, hides the editor, then
// tells the row and the data source. Any editor but the current one is ignored. m_endingEdit stops
// a second entry, since focus changes and data source calls made here can lead back to this
// method.
void CVOutlineView::_textDidEndEditing(platform::TextView *editor)
{
    if (!m_flags.isEditing || !editor || editor != m_currentFieldEditor || m_endingEdit)
        return;
    m_endingEdit = true;
    // Clears the flag on every way out, an exception included; otherwise no later edit could end.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_endingEdit};
    auto *cvEditor = dynamic_cast<CVTextView *>(editor);
    if (editor->importsGraphics() && cvEditor)
        cvEditor->findURLAttachments();
    platform::UndoManager *undo = m_dataSource ? m_dataSource->undoManagerForOutlineView(this) : nullptr;
    const bool dynamic = m_flags.isEditingDynamically;
    // Typing in the regular editor can be undone only while the edit lasts, as its storage goes
    // with it. The actions of a dynamic edit stay, because its text lives on in the cell.
    if (!dynamic && undo && editor->textStorage())
        undo->removeAllActionsWithTarget(editor->textStorage(), platform::UndoManager::RemovedActions::ChangedNothing);
    Ref<CVOutlineRow> row = m_editingRow;
    Ref<CVTableColumn> column = m_editingColumn;
    CVOutlineViewCellProtocol *cell = cellAtRowColumn(row.get(), column.get());
    // What an input method is composing stays as typed: nothing typed is ever dropped.
    if (editor->hasMarkedText())
        editor->unmarkText();
    // Cleared before the push, since the data source may call back and must not find an edit that
    // is closing. m_currentFieldEditor stays set until after it, because the push reads the typed
    // text from there.
    m_flags.isEditing = false;
    m_editingRow = nullptr;
    m_editingColumn = nullptr;
    if (dynamic) {
        if (cvEditor && cvEditor->isContinuousSpellCheckingEnabled() && m_scrollView) {
            // The spelling check can scroll the view, so the position is put back afterwards.
            const QPointF origin = m_scrollView->scrollOrigin();
            cvEditor->checkSpellingLocally();
            m_scrollView->scrollClipViewToPoint(origin);
        }
        _disconnectFieldEditor();
    } else if (row && column) {
        _pushRegularCellContentsRowColumn(cell, row.get(), column.get());
    }
    m_currentFieldEditor = nullptr;
    if (editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    if (!row || !column)
        return;
    // A row that has lost its parent and is not the root has left the tree, so it has no place to
    // redraw.
    if (row->parent() || row->isRootRow())
        setNeedsDisplayInRect(frameForRow(row.get()).adjusted(0, -1, 0, 1));
    needsRulerViewUpdate();
    row->finishedEditingInColumn(column.get());
    _endedEditingRowColumn(row.get(), column.get());

}

void CVOutlineView::_disconnectFieldEditor()
{
    CVOutlineFieldEditor *editor = m_liveFieldEditorObject.get();
    // The cell keeps the spelling marks the editor found: moving the caret
    // and letting go of the text would otherwise drop some of them.
    Ref<platform::LayoutManager> layout(editor ? editor->layoutManager() : nullptr);
    // Unset and empty differ: unset, with checking off, leaves the layout's marks alone, while an
    // empty list is written back. The layout is held because the editor loses it with the
    // container, and the marks go back only after that.
    std::optional<QList<Range>> marks;
    if (layout && m_dataSource && m_dataSource->isContinuousSpellCheckingEnabled())
        marks = ext::misspelledRanges(layout.get());
    if (editor) {
        editor->setSelectedRange(Range(0, 0));
        editor->setTextContainer(nullptr);
    }
    m_flags.isEditingDynamically = false;
    if (marks)
        ext::setMisspelledRanges(layout.get(), *marks);
}

namespace {

// The reason a typed value was refused, under the cell. A window of its own:
// a system tooltip goes at the release of the very key that ended the edit.
void showRefusalTip(QWidget *view, const QString &reason, QPoint cellTop, QPoint cellBottom)
{
    // Tip and timer are found again by name among the view's direct children, so each view has one
    // tip and a new reason replaces the old text.
    auto *tip = view->findChild<QLabel *>(QStringLiteral("refusalTip"), Qt::FindDirectChildrenOnly);
    auto *timer = view->findChild<QTimer *>(QStringLiteral("refusalTipTimer"), Qt::FindDirectChildrenOnly);
    if (!tip || !timer) {
        tip = new QLabel(view, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        tip->setObjectName(QStringLiteral("refusalTip"));
        tip->setAttribute(Qt::WA_ShowWithoutActivating);
        tip->setPalette(QToolTip::palette());
        tip->setFont(QToolTip::font());
        tip->setForegroundRole(QPalette::ToolTipText);
        tip->setBackgroundRole(QPalette::ToolTipBase);
        tip->setAutoFillBackground(true);
        tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip->setMargin(4);
        timer = new QTimer(view);
        timer->setObjectName(QStringLiteral("refusalTipTimer"));
        // Starting a running timer begins it anew, so a new reason gets its full time: 80 ms a
        // character and at least 4 seconds. Up to 50 characters stay for 4 seconds, 100 for 8.
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, tip, &QWidget::hide);
    }
    tip->setText(reason);
    tip->setAccessibleName(reason);
    tip->adjustSize();
    QPoint at = cellBottom + QPoint(0, 2);
    if (const QScreen *screen = view->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a tip wider than the screen starts at its left edge. With a right edge
        // of 1919 and a tip 300 wide, x = 1800 becomes 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - tip->width())));
        // Goes above the cell when there is no room below. With the screen's bottom at 1079, a tip
        // 30 high at y = 1062 would reach 1092, so for a cell top of 1040 it moves to 1008.
        if (at.y() + tip->height() > area.bottom())
            at.setY(cellTop.y() - tip->height() - 2);
    }
    tip->move(at);
    tip->show();
    tip->raise();
    // Long enough to read a sentence or two.
    timer->start(std::max(4000, int(reason.size()) * 80));
    // The tip is a window of its own that never takes the focus: a reader hears
    // its text only when told, from the view that keeps the keys.
    platform::announceMessage(QAccessible::queryAccessibleInterface(view), reason);
}

} // namespace

// True only if the text differs from what the stored value would show; parsed is written only then
// and may still hold a refusal. Texts are compared, not values, so a number shown rounded keeps
// its full precision when its text is left as it was.
bool CVOutlineView::_typedValueRowColumn(CVOutlineViewCellProtocol *cell, CVOutlineRow *row, CVTableColumn *column,
                                         CVParsedValue *parsed)
{
    platform::TextView *editor = m_currentFieldEditor;
    if (!editor || !m_flags.fieldEditorHasChanged || !cell || !row || !column || !m_dataSource)
        return false;
    const CVObjectValue current =
        m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, column->identifier(), row->item(), false);
    QString old;
    if (!current.isNone() && !cell->formatObjectValueForCommit(current, &old))
        return false; // a value the cell cannot show stays as it is
    const QString typed = editor->string();
    // Empty text over no value is no change. Clearing a cell that showed "5" is one, and goes on
    // to be parsed.
    if ((old.isEmpty() && typed.isEmpty()) || old == typed)
        return false;
    *parsed = cell->objectValueFromFieldEditor(editor);
    return true;
}

void CVOutlineView::_showRefusalRowColumn(const QString &reason, CVOutlineRow *row, CVTableColumn *column)
{
    // An edit is told once why what it holds is refused: leaving it (Escape, a click away) after Return said so
    // keeps the old value without the tip again, which would stand where the cell was before the view scrolled
    // back, and be read out a second time.
    const QString typed = m_currentFieldEditor ? m_currentFieldEditor->string() : QString();
    // The address is only compared, to recognise the same edit. Zero, when there is no regular
    // storage, never counts as a repeat.
    const auto edit = quintptr(m_regularEditorStorage.get());
    auto *tip = findChild<QLabel *>(QStringLiteral("refusalTip"), Qt::FindDirectChildrenOnly);
    // _textDidEndEditing() clears isEditing before it pushes, so this holds only for an edit being
    // left. A further Return comes while isEditing is set and shows the tip again. Storage, text
    // and reason must all match.
    if (!m_flags.isEditing && tip && edit && tip->property("refusedEdit").value<quintptr>() == edit
        && tip->property("refusedText").toString() == typed && tip->text() == reason) {
        tip->hide();
        return;
    }
    // The old value stays; the reader says why.
    platform::beep();
    const QRectF frame = column == m_noteTextColumn.get() ? row->noteFrame(this) : row->dataCellFrameInColumn(column);
    m_lastRefusalReason = reason;
    showRefusalTip(this, reason, mapToGlobal(widgetPointFromViewPoint(frame.topLeft()).toPoint()),
                   mapToGlobal(widgetPointFromViewPoint(frame.bottomLeft()).toPoint()));
    // Looked up again because the first refusal in a view has only now made the tip.
    if ((tip = findChild<QLabel *>(QStringLiteral("refusalTip"), Qt::FindDirectChildrenOnly))) {
        tip->setProperty("refusedEdit", QVariant::fromValue(edit));
        tip->setProperty("refusedText", typed);
    }
}

// Tests the typed text while the edit is still open and stores nothing. fieldEditorHasChanged is
// left set, so the same text is judged again when the edit ends. A dynamic edit is never refused
// here.
bool CVOutlineView::_refusesTypedValue()
{
    if (!m_flags.isEditing || m_flags.isEditingDynamically || !m_editingRow || !m_editingColumn)
        return false;
    Ref<CVOutlineRow> row = m_editingRow;
    Ref<CVTableColumn> column = m_editingColumn;
    CVParsedValue parsed;
    if (!_typedValueRowColumn(cellAtRowColumn(row.get(), column.get()), row.get(), column.get(), &parsed) ||
        !parsed.isRefused())
        return false;
    _showRefusalRowColumn(parsed.reason, row.get(), column.get());
    return true;
}

void CVOutlineView::_pushRegularCellContentsRowColumn(CVOutlineViewCellProtocol *cell, CVOutlineRow *row,
                                                      CVTableColumn *column)
{
    CVParsedValue parsed;
    // Parsed before the flag is cleared, because _typedValueRowColumn() reports nothing once
    // fieldEditorHasChanged is false.
    const bool typed = _typedValueRowColumn(cell, row, column, &parsed);
    if (m_currentFieldEditor && cell && row && column && m_dataSource)
        m_flags.fieldEditorHasChanged = false;
    if (!typed)
        return;
    if (parsed.isRefused()) {
        _showRefusalRowColumn(parsed.reason, row, column);
        return;
    }
    // An exception is logged and goes no further, so that _textDidEndEditing() can still hide the
    // editor and finish.
    try {
        m_dataSource->outlineViewSetObjectValueForColumnByItem(this, parsed.value, column->identifier(), row->item());
        // The name is set only while an undo group is open, so that it goes to the group that is
        // taking this change.
        if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this); undo && undo->groupingLevel() > 0)
            undo->setActionName(QCoreApplication::translate("CVOutlineView", "Typing"));
    } catch (const std::exception &error) {
        platform::log(QStringLiteral("Outline view: the value could not be stored: %1").arg(QString::fromUtf8(error.what())));
    }
}

void CVOutlineView::_endedEditingRowColumn(CVOutlineRow *row, CVTableColumn *column)
{
    if (!row || !column || !m_dataSource)
        return;
    // Each call to the data source below may detach or drop the row, so it is held and its parent
    // is asked for again every time.
    Ref<CVOutlineRow> held(row);
    const bool attached = row->parent() != nullptr;
    auto cellFrame = [&] {
        return column == m_noteTextColumn.get() ? row->noteFrame(this) : row->dataCellFrameInColumn(column);
    };
    // Measured before the sort can move the row. Only a row that was in view is followed to its
    // new place; one already scrolled out of sight does not pull the view back.
    const bool wasVisible = attached && cellFrame().intersects(visibleRect());
    if (m_flags.dataSourceRespondsToDidEndEditing)
        m_dataSource->outlineViewDidEndEditingItem(this, row->item());
    if (row->parent())
        m_dataSource->outlineViewSortChildrenOfItemIfNeededRecursively(this, row->parent()->item(), false);
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (wasVisible && row->parent()) {
        layoutCellsIfNecessary();
        if (row->parent() && !cellFrame().intersects(visibleRect()))
            scrollRowToVisible(row);
    }
    CVOutlineViewAccessible::noteButtonsChanged(this);
    // The cell is named by its value again, one changed under the editor (an undo) among them.
    CVOutlineViewAccessible::cellEditEnded(row, column);
}

// ---- Rows rebuilt under an edit

void CVOutlineView::_updateEditingRow()
{
    if (!m_flags.isEditing || !m_editingRow || !m_editingRow->item() || !m_dataSource)
        return;
    // A row that still has a parent is still in the tree and keeps its edit, unless it is now
    // hidden. Only a detached row is looked up again through its item's path.
    if (m_editingRow->parent()) {
        if (m_editingRow->isHidden())
            abortEditing();
        return;
    }
    const ItemPath path = m_dataSource->outlineViewPathToItem(this, m_editingRow->item());
    if (!path || path->isEmpty()) {
        abortEditing();
        return;
    }
    Ref<CVOutlineRow> newRow(rowForItemAtPathCreateIfNecessary(*path, true));
    const Range selection = m_currentFieldEditor ? m_currentFieldEditor->selectedRange() : Range(0, 0);
    // A dynamic editor holds the text container of the old row's cell, so the edit is aborted and
    // started again on the new cell. The regular editor has its own storage, so below only row and
    // column are exchanged and the typed text survives.
    if (m_flags.isEditingDynamically || !m_currentFieldEditor || !newRow) {
        Ref<CVTableColumn> column = m_editingColumn;
        abortEditing();
        if (newRow && column)
            editRowColumnWithEvent(newRow.get(), column.get(), nullptr);
    } else {
        Ref<CVOutlineRow> oldRow = m_editingRow;
        Ref<CVTableColumn> column = m_editingColumn;
        platform::TextView *editor = m_currentFieldEditor;
        // All three are empty during the exchange, so code called back by either row finds no edit
        // to place or move.
        m_editingColumn = nullptr;
        m_currentFieldEditor = nullptr;
        m_editingRow = nullptr;
        oldRow->finishedEditingInColumn(column.get());
        if (indexOfTableColumn(column.get()) >= 0) {
            newRow->prepareToEditInColumnCell(column.get(), cellAtRowColumn(newRow.get(), column.get()));
            m_currentFieldEditor = editor;
        }
        if (m_autoExpandedNoteRow == oldRow)
            setAutoExpandedNoteRow(newRow.get());
        m_editingRow = newRow;
        m_editingColumn = column;
        if (m_currentFieldEditor)
            m_currentFieldEditor->setAccessibleName(CVOutlineViewAccessible::editorName(this, newRow.get(), column.get()));
        _updateFieldEditorFrame();
    }
    if (platform::TextView *editor = m_currentFieldEditor) {
        // The text may be shorter now, so the range is cut to fit. With a length of 5, (7, 2)
        // becomes (5, 0) and (3, 4) becomes (3, 2).
        const qsizetype length = editor->string().size();
        Range range = selection;
        if (range.location > length)
            range = Range(length, 0);
        else if (range.location + range.length > length)
            range.length = length - range.location;
        editor->setSelectedRange(range);
    }
}

// ---- Events of the editors

bool CVOutlineView::_fieldEditorEvent(QObject *watched, QEvent *event)
{
    // Returns true only for a key claimed by a named style; other events are just observed and go
    // on to the editor.
    auto *editor = dynamic_cast<platform::TextView *>(watched);
    if (!editor || (editor != m_liveFieldEditorObject.get() && editor != m_regularFieldEditorObject.get()))
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A named style's key outranks a menu item with the same key while a rich text is edited.
        if (VSStyleContext *context = editor->isRichText() && editor->isEditable() ? styleContext() : nullptr)
            if (VSNamedStyleList *list = context->namedStyleList();
                list && list->canHandleKeyDown(static_cast<QKeyEvent *>(event))) {
                // Accepting a ShortcutOverride makes Qt deliver the key to the editor as a normal
                // key press instead of triggering the shortcut.
                event->accept();
                return true;
            }
        break;
    case QEvent::KeyPress:
        _noteKeyEvent(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::FocusOut: {
        // Losing focus to another widget of the application ends the edit; a
        // window going inactive, a popup menu or the menu bar taking the keys
        // (Alt+letter) does not: the bar hands them back to the editor, and
        // its command acts on the row being edited, as when chosen by mouse.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason && editor == m_currentFieldEditor)
            QMetaObject::invokeMethod(this, [this, editor] {
                // Checked again because the call runs later: the focus may be back, the edit may
                // be over, or a new edit may have taken the same editor and given it the focus.
                if (editor == m_currentFieldEditor && !editor->hasFocus())
                    _textDidEndEditing(editor);
            }, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}

void CVOutlineView::_noteKeyEvent(const QKeyEvent *event)
{
    // A copy is kept, as Qt's event is valid only while it is being delivered. The deferred call
    // drops it again, so _currentKeyEvent() gives null once that has run.
    m_keyEvent = std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(), event->text());
    if (!m_keyEventClear)
        m_keyEventClear = std::make_unique<platform::DeferredCall>([this] { m_keyEvent.reset(); });
    m_keyEventClear->schedule();
}

const QKeyEvent *CVOutlineView::_currentKeyEvent() const
{
    return m_keyEvent.get();
}
