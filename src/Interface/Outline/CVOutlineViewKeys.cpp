// Keys of the outline view while no text is edited in a field editor: a few
// keys are decided here, named-style shortcuts first; everything else goes to
// the key bindings and up the responder chain as editing commands.
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Editing/CVCheckboxCell.h"
#include "Editing/CVEnumerationCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextView.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <algorithm>

using platform::Ref;

namespace {

// Key code 0 counts along with Qt's range of dead keys, so an event that carries no key code is
// treated as one. keyDown also requires empty text before it acts on the answer.
bool isDeadKey(const QKeyEvent *event)
{
    return event->key() == 0 || (event->key() >= Qt::Key_Dead_Grave && event->key() <= Qt::Key_Dead_Longsolidusoverlay);
}

// The page keys and Home and End move the selection (Shift extends it), as in a Linux list.
void moveSelectionToEdge(CVOutlineView *view, bool top, bool extend)
{
    CVOutlineRow *target = top ? view->firstRow() : view->lastVisibleRow();
    if (!target) {
        platform::beep();
        return;
    }
    // The range starts at the selected row nearest the edge: with rows 3 to 5 selected, Shift+Home
    // extends from 3 up to the first row and Shift+End from 5 down to the last visible one. With
    // nothing selected, Shift has no effect and the target is selected alone.
    CVOutlineRow *from = top ? view->firstSelectedRow() : view->lastSelectedRow();
    if (extend && from)
        view->selectRangeFromRowToRow(from, target);
    else
        view->selectRow(target);
    view->scrollRowToVisible(target);
}

// Finds the target by geometry, not by counting rows: the y of the selection's outer row is moved
// by the height of the visible rectangle, and the row at that height is taken. Rows of different
// heights therefore still move by about a page.
void moveSelectionByPage(CVOutlineView *view, bool up, bool extend)
{
    CVOutlineRow *from = up ? view->firstSelectedRow() : view->lastSelectedRow();
    // With nothing selected there is no row to start from or extend, so Page Up goes to the first
    // row and Page Down to the last visible one.
    if (!from) {
        moveSelectionToEdge(view, up, false);
        return;
    }
    // Layout on screen measures only rows near the visible rectangle, so a selected row far away
    // may not be measured yet; its y is read just below.
    view->ensureRowMeasured(from);
    const QRectF visible = view->visibleRect();
    const QRectF whole = view->bounds();
    // A page past either end stops at the end: from y 900 with 400 visible and bounds of 0 to
    // 1000, Page Down gives 1300, cut to 999. The inner max keeps the upper limit from dropping
    // below the lower one in a view less than a point high, which std::clamp does not allow.
    const double y = std::clamp(from->yPosition() + (up ? -visible.height() : visible.height()), whole.top(),
                                std::max(whole.top(), whole.bottom() - 1));
    CVOutlineRow *target = view->rowAtPoint(QPointF(visible.x() + 1, y));
    if (!target || target->isRootRow())
        target = up ? view->firstRow() : view->lastVisibleRow();
    // The target equals the starting row when the selection already stands at the end, so the key
    // beeps and the selection stays as it was.
    if (!target || target == from) {
        platform::beep();
        return;
    }
    if (extend)
        view->selectRangeFromRowToRow(from, target);
    else
        view->selectRow(target);
    view->scrollRowToVisible(target);
}

} // namespace

// The event is accepted whatever keyDown did with it, so Qt does not offer the key to the parent
// widget.
void CVOutlineView::keyPressEvent(QKeyEvent *event)
{
    _noteKeyEvent(event);
    keyDown(event);
    event->accept();
}

// Decides in a fixed order: dead keys, named-style shortcuts, then the switch, whose default hands
// the key to the bindings. Leaving the switch by break reaches the flush of queued notifications
// at the end; an early return skips it, so a new case has to choose between the two on purpose.
void CVOutlineView::keyDown(QKeyEvent *event)
{
    // Sends the command bound to the key and beeps when nobody takes it. A key with neither
    // command nor text stays silent, which keeps a modifier pressed alone from beeping.
    auto interpret = [&] {
        const QString command = platform::TextView::commandForKeyEvent(event);
        if (command.isEmpty() || !_sendCommand(command, this))
            if (!command.isEmpty() || !event->text().isEmpty())
                platform::beep();
    };
    // A dead key that already brings text is handled like an ordinary key further down.
    if (isDeadKey(event) && event->text().isEmpty()) {
        interpret();
        return;
    }
    // Named-style shortcuts go first.
    if (VSStyleContext *context = styleContext()) {
        VSNamedStyleList *list = context->namedStyleList();
        if (list && list->canHandleKeyDown(event)) {
            // Permission is checked only after the list has claimed the key, so other keys still
            // work where styles may not be changed.
            if (!m_flags.canChangeOutlineStyle) {
                platform::beep();
                return;
            }
            // Counted references keep the styles alive while the named style is applied, whatever
            // that does to the selection they came from.
            QList<Ref<VSStyle>> styles;
            for (VSStyle *style : effectiveSelectedStyles())
                styles.append(Ref<VSStyle>(style));
            // If the list claimed the key but applied nothing, the key goes on to the ordinary
            // handling below.
            if (list->applyNamedStyleForEventToStyles(event, styles))
                return;
        }
    }
    // Qt also reports flags such as KeypadModifier. They are masked out here because the exact
    // comparisons below, such as held == Qt::NoModifier, would fail for keys on the number pad.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift does not count, so a capital letter is still a plain key and can reach the letter
    // cases.
    const bool plain = !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool alt = held.testFlag(Qt::AltModifier);
    const QString text = event->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    auto send = [&](const char *action) { _sendCommand(QString::fromLatin1(action)); };
    // Returns false after the beep so that the callers leave at once; true means the action was
    // sent and the flush should follow.
    auto reorganize = [&](const char *action) {
        if (!m_flags.canChangeOutlineContent) {
            platform::beep();
            return false;
        }
        send(action);
        return true;
    };
    // A column is being edited but no text editor is open in it. Left and Right then become
    // moveLeft: and moveRight:, provided a row is selected.
    const bool editingWithoutEditor = m_flags.isEditing && m_editingColumn && !m_currentFieldEditor;
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_E:
        if (held == Qt::MetaModifier) {
            // The old Control-A and Control-E.
            _sendCommand(event->key() == Qt::Key_A ? QStringLiteral("moveToBeginningOfLine:")
                                                   : QStringLiteral("moveToEndOfLine:"),
                         this);
            break;
        }
        if (event->key() == Qt::Key_E && plain) {
            send("edit:");
            break;
        }
        interpret();
        break;
    // In Qt, Key_Enter is the key on the number pad; the main Return key is Key_Return and reaches
    // the bindings through the default case. A data source without the capability bit leaves the
    // key without effect.
    case Qt::Key_Enter:
        if (m_dataSource && (m_dataSource->capabilities() & CVOutlineViewDatasourceProtocol::ToggleEditingNote))
            m_dataSource->toggleEditingNote(this);
        break;
    case Qt::Key_Escape:
        send("edit:");
        break;
    case Qt::Key_Space:
        if (!plain) {
            interpret();
            break;
        }
        _toggleOrPopUpWithEvent(event);
        if (!m_flags.canChangeOutlineContent || !firstSelectedRow())
            return; // beeped: no flush
        break;
    case Qt::Key_G:
    case Qt::Key_U:
    case Qt::Key_D:
    case Qt::Key_L:
    case Qt::Key_R:
        if (!plain) {
            interpret();
            break;
        }
        // Case decides: capital G groups and capital U ungroups, while small d, u, l and r
        // reorganize. The other forms, such as g or D, go to the bindings. With empty text c is a
        // null character and matches none of them.
        if (c == QLatin1Char('G'))
            send("group:");
        else if (c == QLatin1Char('U'))
            send("ungroup:");
        else if (c == QLatin1Char('d')) {
            if (!reorganize("reorganizeDown:"))
                return;
        } else if (c == QLatin1Char('u')) {
            if (!reorganize("reorganizeUp:"))
                return;
        } else if (c == QLatin1Char('l')) {
            if (!reorganize("reorganizeLeft:"))
                return;
        } else if (c == QLatin1Char('r')) {
            if (!reorganize("reorganizeRight:"))
                return;
        } else {
            interpret();
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Of the modifiers only Alt counts here: Ctrl+Left collapses as Left does.
        if (held & Qt::MetaModifier) {
            interpret();
            break;
        }
        const bool left = event->key() == Qt::Key_Left;
        // The first match wins: an edited cell without an editor, then selected columns, then a
        // style selection, which swallows the key, and only then expanding or collapsing rows. Alt
        // chooses the complete form of that last action.
        if (editingWithoutEditor && firstSelectedRow())
            send(left ? "moveLeft:" : "moveRight:");
        else if (selectedColumnCount() > 0)
            send(left ? "selectPreviousColumn:" : "selectNextColumn:");
        else if (hasStyleSelection())
            break;
        else if (left)
            send(alt ? "collapseSelectionOrParentCompletely:" : "collapseSelectionOrParent:");
        else
            send(alt ? "expandSelectionCompletely:" : "expandSelection:");
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The page keys move the selection a page, as a Linux list does; with Ctrl
        // they scroll a page, as the old desktop's bindings sent them.
        const bool up = event->key() == Qt::Key_PageUp;
        if (held == Qt::NoModifier || held == Qt::ShiftModifier)
            moveSelectionByPage(this, up, held == Qt::ShiftModifier);
        else if (held == Qt::ControlModifier)
            _sendCommand(up ? QStringLiteral("scrollPageUp:") : QStringLiteral("scrollPageDown:"), this);
        else
            interpret();
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        // Home and End select the first and last row; Ctrl+Home and Ctrl+End
        // (the text bindings' document moves) keep the old scroll.
        if (held == Qt::NoModifier || held == Qt::ShiftModifier)
            moveSelectionToEdge(this, event->key() == Qt::Key_Home, held == Qt::ShiftModifier);
        else
            interpret();
        break;
    default:
        interpret();
        break;
    }
    // Notifications queued by the actions above go out once the key has been dealt with.
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
}

// While a column is being edited, Space acts on that column's cell in the first selected row;
// otherwise it toggles the status of the selected items. A null event is allowed and stands for a
// plain Space.
void CVOutlineView::_toggleOrPopUpWithEvent(QKeyEvent *event)
{
    if (!m_flags.canChangeOutlineContent || !m_dataSource) {
        platform::beep();
        return;
    }
    if (m_flags.showRowStyles)
        setShouldShowRowStyles(false);
    CVOutlineRow *row = firstSelectedRow();
    if (!row || !row->item()) {
        platform::beep();
        return;
    }
    // Keeps the row alive across the calls into the data source, which may remove it.
    Ref<CVOutlineRow> held(row);
    if (m_flags.isEditing && m_editingColumn) {
        CVTableColumn *column = m_editingColumn.get();
        CVOutlineViewCellProtocol *cell = cellAtRowColumn(row, column);
        // The outline column's cell is a composite, and the checkbox or enumeration cell to test
        // for is the title cell inside it.
        if (auto *topic = dynamic_cast<CVOutlineCell *>(cell))
            cell = topic->titleCell();
        if (dynamic_cast<CVCheckboxCell *>(cell)) {
            m_dataSource->outlineViewToggleCheckBoxStateForItemsColumn(this, {row->item()}, column->identifier());
        } else if (dynamic_cast<CVEnumerationCell *>(cell)) {
            // The cell tracks platform events, so the key press is rebuilt as one. It is placed at
            // the cell's top left corner because a key has no pointer position.
            platform::Event key;
            key.type = platform::Event::KeyDown;
            key.key = event ? event->key() : Qt::Key_Space;
            key.text = event ? event->text() : QStringLiteral(" ");
            key.modifiers = event ? event->modifiers() : Qt::NoModifier;
            const QRectF frame = row->dataCellFrameInColumn(column);
            key.location = frame.topLeft();
            Ref<CVOutlineViewCellProtocol> heldCell(cell);
            // The value is written back only if the cell reports that it acted. This branch then
            // returns, so the action name set at the end is not used for it.
            if (cell->trackMouseInViewCellFrameDragOffsetColumn(key, this, frame, nullptr, column) == CVCellTrackingActed)
                m_dataSource->outlineViewSetObjectValueForColumnByItem(this, CVObjectValue::fromVariant(cell->objectValue()),
                                                                       column->identifier(), row->item());
            return;
        } else {
            return;
        }
    } else {
        if (!m_flags.isStatusVisible) {
            platform::beep();
            return;
        }
        // The data source reduces the selection to its bottom items, and the toggle is applied to
        // those instead of to the selection as it stands.
        const ItemList bottom = m_dataSource->outlineViewBottomItemsFromArray(this, selectedItems());
        m_dataSource->outlineViewToggleCheckBoxStateForItemsColumn(this, bottom,
                                                                   m_dataSource->statusColumnIdentifierForOutlineView(this));
    }
    // Reached only after one of the two toggles, so the name belongs to a change just made.
    // Without an undo manager the toggle still stands.
    if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this))
        undo->setActionName(QCoreApplication::translate("CVOutlineView", "Toggle Status"));
}

// ---- First responder

void CVOutlineView::focusInEvent(QFocusEvent *event)
{
    // Qt's own handling comes first, then the responder hook with its redraw and notification;
    // accessibility hears of the focus last.
    QWidget::focusInEvent(event);
    becomeFirstResponder();
    CVOutlineViewAccessible::viewFocused(this);
}

void CVOutlineView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    resignFirstResponder();
}

void CVOutlineView::becomeFirstResponder()
{
    _needsFontPanelUpdate();
    needsRulerViewUpdate();
    setNeedsDisplayInSelectionRect();
    // A view that is itself part of an inspector stays quiet, so that moving the focus into an
    // inspector does not count as a change of what is inspected.
    if (!VAInspectorRegistry::isInsideInspector(this))
        platform::NotificationCenter::defaultCenter().postNotificationName(VAInspectorSelectionDidChangeNotification,
                                                                           static_cast<const void *>(this));
}

// Posts the same notification as gaining the focus does, so an observer cannot tell the two apart
// by its name and has to look up the current state.
void CVOutlineView::resignFirstResponder()
{
    setNeedsDisplayInSelectionRect();
    if (!VAInspectorRegistry::isInsideInspector(this))
        platform::NotificationCenter::defaultCenter().postNotificationName(VAInspectorSelectionDidChangeNotification,
                                                                           static_cast<const void *>(this));
}

