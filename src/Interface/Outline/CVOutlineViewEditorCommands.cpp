// The outline view as delegate of its field editors: Return, the vertical
// moves that leave a cell, deletes at the edges, the deferred font-panel
// update, and the moves between editable cells.
#include "Interface/Outline/CVOutlineView.h"

#include "Editing/CVKeyboardPreferences.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewRulerTarget.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"

#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>

using platform::Range;
using platform::Ref;

// ---- Commands sent up from the view

bool CVOutlineView::_sendCommand(const QString &action, QObject *sender)
{
    // The responder chain gets the first try, and the branches below run only when nothing in it
    // takes the action. A handler above the view can therefore replace what Tab, the arrows or the
    // end of an edit do here.
    platform::Responder *responder = platform::Responder::responderForWidget(this);
    try {
        if (responder && responder->tryToPerformWith(action, sender))
            return true;
    } catch (const platform::Exception &error) {
        // An action that threw may have run halfway, so it counts as handled and the fallbacks
        // below do not act on top of it.
        platform::Application::shared()->reportException(error);
        return true;
    }
    // The moves between cells and the end of an edit are the view's own,
    // for when no editing command above the view takes them.
    const bool editingText = m_currentFieldEditor && m_flags.isEditing;
    if (action == QLatin1String("stopEditing:") || action == QLatin1String("cancelOperation:")) {
        endEditing();
        return true;
    }
    if (action == QLatin1String("insertTab:")) {
        _moveInDirectionAvoidingColumn(CVMoveRight, nullptr);
        return true;
    }
    if (action == QLatin1String("insertBacktab:")) {
        _moveInDirectionAvoidingColumn(CVMoveLeft, nullptr);
        return true;
    }
    if ((action == QLatin1String("moveLeft:") || action == QLatin1String("moveRight:")) && m_flags.isEditing) {
        _moveInDirectionAvoidingColumn(action == QLatin1String("moveRight:") ? CVMoveRight : CVMoveLeft, nullptr);
        if (editingText && action == QLatin1String("moveLeft:") && m_currentFieldEditor)
            m_currentFieldEditor->setSelectedRange(Range(m_currentFieldEditor->string().size(), 0));
        return true;
    }
    if (action == QLatin1String("edit:") && !m_flags.isEditing && selectedRow()) {
        editRowColumnWithEvent(selectedRow(), nullptr, nullptr);
        return true;
    }
    if (action == QLatin1String("insertNewline:") && editingText) {
        endEditing();
        return true;
    }
    return false;
}

// ---- Field-editor delegate

bool CVOutlineView::textViewDoCommandBySelector(platform::TextView *textView, const QString &selector)
{
    // The data source may claim a selector before the view looks at it; its true ends the
    // handling.
    if (m_flags.dataSourceRespondsToTextViewDoCommandBySelector && m_dataSource &&
        m_dataSource->outlineViewTextViewDoCommandBySelector(this, textView, selector))
        return true;
    if (selector == QLatin1String("insertNewline:") && textView->isEditable()) {
        const QKeyEvent *event = _currentKeyEvent();
        const bool insertsLine = isEditingNote() ? CVKeyboardPreferences::returnInNoteInsertsNewlineWithEvent(event)
                                                 : CVKeyboardPreferences::returnInRowInsertsNewlineWithEvent(event);
        // In a note or in rich text a wanted line break goes in through
        // insertNewlineIgnoringFieldEditor(), since a field editor would take a plain newline as
        // the end of the edit. The refusal test stands before both ways of ending, so a rejected
        // value keeps the editor open. When no break is wanted, _sendCommand() offers Return to
        // the chain and otherwise ends the edit itself.
        if (insertsLine && (isEditingNote() || textView->isRichText()))
            textView->insertNewlineIgnoringFieldEditor();
        else if (_refusesTypedValue())
            return true; // the tip says why, and the edit stays open to be put right
        else if (insertsLine)
            endEditing(); // a number or a date holds no line break: Return stores it
        else
            _sendCommand(QStringLiteral("insertNewline:"), textView);
        return true;
    }
    // A note's editor is no field editor, so the text view does not offer its
    // exits itself: ask it here.
    if ((selector == QLatin1String("moveUp:") || selector == QLatin1String("moveDown:")) && !textView->isFieldEditor() &&
        textView == m_currentFieldEditor) {
        // A true answer means the caret would leave the text, and exit is then where the move to
        // the next cell starts. Otherwise the false below lets the text view move the caret
        // itself.
        QPointF exit;
        if (textView->willExitWithSelectorExitPoint(selector, &exit))
            return _moveVerticallyFromTextView(textView, selector == QLatin1String("moveUp:"), exit);
        return false;
    }
    if (selector == QLatin1String("deleteForward:") && textView->isEditable())
        return _deleteForwardInTextView(textView);
    if (selector == QLatin1String("deleteBackward:") && textView->isEditable())
        return _deleteBackwardInTextView(textView);
    return false;
}

// A changed selection drops the remembered x, so the next vertical exit starts from the caret's
// real place.
void CVOutlineView::textViewDidChangeSelection(platform::TextView *)
{
    m_flags.isDesiredSelectionXPositionValid = false;
    if (m_flags.dataSourceRespondsToTextSelectionChanged && m_dataSource)
        m_dataSource->outlineViewTextSelectionChanged(
            this, platform::Notification(QStringLiteral("NSTextViewDidChangeSelectionNotification"), static_cast<const void *>(m_currentFieldEditor)));
}

platform::UndoManager *CVOutlineView::undoManagerForTextView(platform::TextView *)
{
    return m_dataSource ? m_dataSource->undoManagerForOutlineView(this) : nullptr;
}

// Carries an edit over the top or bottom edge of its text into the neighbouring cell or note,
// keeping the caret near the same x. Returns false, with the edit untouched, when there is no row
// to go to or the text view is not the current editor.
bool CVOutlineView::_moveVerticallyFromTextView(platform::TextView *textView, bool up, QPointF exitPoint)
{
    CVOutlineRow *editing = editingRow();
    CVTableColumn *column = editingColumn();
    if (!editing || !column || textView != m_currentFieldEditor)
        return false;
    // The exit point is relative to the text container, so the container's origin and the editor's
    // frame are added to reach view coordinates.
    const QPointF inView = m_editorFrame.topLeft() + textView->textContainerOrigin() + exitPoint;
    // A run of vertical moves keeps the x it began with, so a short line on the way does not pull
    // the caret sideways. The y goes 2 past the edge: an exit at 100 becomes 98 going up and 102
    // going down.
    const double x = m_flags.isDesiredSelectionXPositionValid ? m_desiredSelectionXPosition : inView.x();
    const double y = up ? inView.y() - 2 : inView.y() + 2;
    const bool notesInline = m_flags.shouldDrawNotesInline;
    const bool noteReachable = m_flags.inlineNotesSpanView || column == m_outlineColumn.get();
    const bool summaries = column->shouldShowSummaryValues();
    Ref<CVOutlineRow> target;
    bool targetIsNote = false;
    if (up) {
        // Going up out of a note lands on the note's own row. From a cell it is a row above,
        // entered through its note if that is expanded, drawn inline and reachable from this
        // column.
        if (column == m_noteTextColumn.get()) {
            target = editing;
        } else {
            // Only a column with summary values stops at every visible row; the others pass over
            // parent rows to the nearest leaf.
            target = summaries ? editing->previousVisibleRow() : editing->previousVisibleLeafRow();
            if (!target)
                return false;
            targetIsNote = notesInline && target->noteExpanded() && noteReachable;
        }
    } else {
        // The mirror of the way up: a cell leads into its own note first, and the next row follows
        // only from the note or when no note can be entered.
        if (notesInline && editing->noteExpanded() && column != m_noteTextColumn.get() && noteReachable) {
            target = editing;
            targetIsNote = true;
        } else {
            target = summaries ? editing->nextVisibleRow() : editing->nextVisibleLeafRow();
            if (!target)
                return false;
        }
    }
    // The column is looked up again in the target row by the point. If that hits the note column
    // although the note is not the target, a null column is passed on instead.
    CVTableColumn *targetColumn = targetIsNote ? m_noteTextColumn.get() : columnAtPointInRow(QPointF(x, y), target.get());
    if (targetColumn == m_noteTextColumn.get() && !targetIsNote)
        targetColumn = nullptr;
    editRowColumnRangeWithEvent(target.get(), targetColumn, Range(Range::NotFound, 1), nullptr);
    if (platform::TextView *editor = m_currentFieldEditor; editor && editor->isEditable()) {
        // The frame is now that of the newly opened editor, so the x is converted back with new
        // values: an x of 120, a frame at 100 and a container origin of 5 give 15.
        const double editorX = x - m_editorFrame.x() - editor->textContainerOrigin().x();
        if (up)
            editor->selectLastLineNearXPosition(editorX);
        else
            editor->selectFirstLineNearXPosition(editorX);
        editor->scrollRangeToVisible(editor->selectedRange());
    }
    // This has to follow the selection calls above, because textViewDidChangeSelection() clears
    // the flag when they report a change.
    m_desiredSelectionXPosition = float(x);
    m_flags.isDesiredSelectionXPositionValid = true;
    return true;
}

// ---- Font panel, colours and ruler

void CVOutlineView::_needsFontPanelUpdate()
{
    // The call is made on first use and kept. While it is scheduled further requests return early,
    // so a burst of them costs one update.
    if (!m_fontPanelCall)
        m_fontPanelCall = std::make_unique<platform::DeferredCall>([this] { _performFontPanelUpdate(); });
    if (m_fontPanelCall->isScheduled())
        return;
    m_flags.needsFontPanelUpdate = true;
    m_fontPanelCall->schedule();
}

void CVOutlineView::_performFontPanelUpdate()
{
    m_flags.needsFontPanelUpdate = false;
    QWidget *win = window();
    if (!win || win->focusWidget() != this)
        return;
    // Fonts are only read: a row's style is not made for it (a selection of
    // every row of a large outline made a style per row here).
    VSStyle *style = styleForReadingSelection(firstEffectiveSelection());
    if (!style)
        return;
    const QFont font = style->fontWithAttributeMap(nullptr);
    bool multiple = false;
    // Each font is compared with the first style's, and the first difference settles it: fonts A,
    // A, B set multiple at the third.
    for (VSStyle *other : effectiveSelectedStylesForReading())
        if (other != style && other->fontWithAttributeMap(nullptr) != font) {
            multiple = true;
            break;
        }
    ++m_fontPanelUpdates;
    platform::FontManager::sharedFontManager()->setSelectedFontIsMultiple(font, multiple);
}

// The cast gives null both without an editor and with one that is no CVTextView, so both cases go
// to the ruler target.
void CVOutlineView::needsRulerViewUpdate()
{
    // The ruler follows the text view it is told about; it hears of the editor here.
    if (auto *editor = dynamic_cast<CVTextView *>(m_currentFieldEditor))
        editor->updateRuler();
    else // it measures the view itself (a column's width, a style's indents)
        CVOutlineViewRulerTarget::targetChanged(this);
}

void CVOutlineView::_setFontFillColorStyles(const QVariant &color, const std::vector<VSStyle *> &styles)
{
    if (!m_dataSource)
        return;
    m_dataSource->outlineViewStartQueuingNotifications(this);
    VSStyle::StyleList list;
    for (VSStyle *style : styles)
        list.append(style);
    VSStyle::changeColorValueAttributeMap(list, color, nullptr);
    if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this))
        undo->setActionName(QCoreApplication::translate("CVOutlineView", "Change Foreground Color"));
}

// ---- Moving between editable cells

void CVOutlineView::_moveInDirectionAvoidingColumn(int direction, CVTableColumn *avoid)
{
    CellLocation location;
    // An open edit is the starting point, otherwise the selected row. Moving right then opens that
    // row instead of stepping, while moving left starts at its first editable column, so that the
    // step lands before it.
    if (m_flags.isEditing && m_editingRow) {
        location = {m_editingRow.get(), m_editingColumn.get()};
    } else {
        CVOutlineRow *selected = selectedRow();
        if (!selected)
            return;
        if (direction == CVMoveRight) {
            editRowColumnWithEvent(selected, nullptr, nullptr);
            return;
        }
        location = {selected, firstEditableColumnInRow(selected)};
    }
    std::optional<CellLocation> next = location;
    // Steps at least once, and again while it lands in the avoided column. With a null avoid it is
    // a single step, since the test needs a column that is set.
    do {
        next = direction == CVMoveRight ? nextVisibleEditableLocation(*next) : previousVisibleEditableLocation(*next);
    } while (next && next->column && next->column == avoid);
    // With nowhere to go, an open edit stays as it is.
    if (!next) {
        platform::beep();
        return;
    }
    Ref<CVOutlineRow> row(next->row);
    editRowColumnRangeWithEvent(row.get(), next->column, Range(Range::NotFound, 1), nullptr);
    if (platform::TextView *editor = m_currentFieldEditor) {
        // The caret enters at the side it comes from: at 0 moving right, after the last character
        // moving left.
        const qsizetype caret = direction == CVMoveRight ? 0 : editor->string().size();
        editor->setSelectedRange(Range(caret, 0));
        editor->scrollRangeToVisible(editor->selectedRange());
    }
}
