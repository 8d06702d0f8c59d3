// The mouse of the outline view: hit tests, a left press that selects, edits,
// acts in a cell or drags rows, drag selection with auto-scrolling, context
// clicks and the start of a row drag. A press is a small state machine over
// Qt's press, move and release events: a cell whose click depends on what
// the mouse does next is asked once that is known.
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewMouseState.h"

#include "Extensions/Views/CVHover.h"
#include "Editing/CVNoteCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVScrollView.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using platform::Ref;

namespace {

// Half-size of the box a press may move in and still be a click.
constexpr double ClickSlop = 5;

// One runner for the whole program, created on first use. While it is empty, rightMouseDown shows
// the menu itself.
CVOutlineView::MenuRunner &menuRunner()
{
    static CVOutlineView::MenuRunner runner;
    return runner;
}

// While this is empty, _startDragWithOffset starts an ordinary drag session.
CVOutlineView::RowDragRunner &rowDragRunner()
{
    static CVOutlineView::RowDragRunner runner;
    return runner;
}

// Hands a cell that tracks the mouse itself the release that already came.
class ReplayedRelease : public platform::MouseTrackingSource {
public:
    ReplayedRelease(QPointF release, QPointF drag, bool moved) : m_release(release), m_drag(drag), m_moved(moved) {}
    // Never waits for real input. If the mouse moved it gives one drag event first, and after that
    // a release on each call, so a tracking loop ends no matter how often it asks.
    platform::Event nextEventAfterPressInView(QWidget *) override
    {
        platform::Event event;
        if (m_moved && !m_dragGiven) {
            m_dragGiven = true;
            event.type = platform::Event::MouseDragged;
            event.location = m_drag;
            return event;
        }
        event.type = platform::Event::MouseUp;
        event.location = m_release;
        return event;
    }

private:
    QPointF m_release, m_drag;
    bool m_moved;
    bool m_dragGiven = false;
};

// The position is converted to view points here, so code further on does not deal with widget
// coordinates. The click count comes from the caller because Qt reports a double click as an event
// of its own kind, not as a number.
platform::Event cellEvent(CVOutlineView *view, const QMouseEvent *event, platform::Event::Type type, int clickCount)
{
    platform::Event cell;
    cell.type = type;
    cell.location = view->viewPointFromWidgetPoint(event->position());
    cell.clickCount = clickCount;
    cell.modifiers = event->modifiers();
    cell.button = event->button();
    return cell;
}

// The view's own hovers (over a gradient row, below the last row) have no feedback to end.
struct ViewHoverTarget : platform::RefCounted, CVHoverTarget {
    void hoverInvalidated(unsigned) override {}
};

} // namespace

// Chooses by what lies under the point: the whole row with gradient selection, the visible
// rectangle where the row has no column, the row's own hover over a cell, or the empty area below
// the rows. Returns null when there is no root row or no such empty area in sight.
platform::Ref<CVHover> CVOutlineView::createHoverForPoint(const QPointF &point)
{
    // Made once and then reused. The cast below relies on m_hoverTarget being filled with this
    // type and no other.
    if (!m_hoverTarget)
        m_hoverTarget = platform::make<ViewHoverTarget>();
    auto *target = static_cast<ViewHoverTarget *>(m_hoverTarget.get());
    layoutCellsIfNecessary();
    CVOutlineRow *row = rowAtPoint(point);
    if (row && m_flags.drawsGradientSelection)
        return CVHover::create(target, 0, this, row->rowFrameFromColumnToColumn(firstColumn(), lastColumn()));
    if (row) {
        CVTableColumn *column = columnAtPointInRow(point, row);
        if (!column) {
            // Nothing to hover: track the visible rectangle until the pointer leaves it.
            platform::Ref<CVHover> none = CVHover::create(target, 0, this, visibleRect());
            none->setAvoidRedrawOnInvalidate(true);
            return none;
        }
        return row->createHoverForPointColumn(point, column);
    }
    if (!m_rootRow)
        return nullptr;
    const QRectF visible = visibleRect();
    const double top = m_rootRow->yPosition() + m_rootRow->heightForAllComponents();
    if (top >= visible.bottom())
        return nullptr;
    platform::Ref<CVHover> hover =
        CVHover::create(target, 0, this, QRectF(visible.x(), top, visible.width(), visible.bottom() - top));
    hover->setAvoidRedrawOnInvalidate(true);
    return hover;
}

// Applies to all outline views; an empty function brings back the ordinary QMenu::exec.
void CVOutlineView::setMenuRunner(MenuRunner runner)
{
    menuRunner() = std::move(runner);
}

void CVOutlineView::setRowDragRunner(RowDragRunner runner)
{
    rowDragRunner() = std::move(runner);
}

// ---- Hit testing

QRectF CVOutlineView::frameForRow(CVOutlineRow *row)
{
    if (!row)
        return QRectF();
    return row->rowFrameFromComponentToComponentFromColumnToColumn(0, 6, firstColumn(), lastColumn());
}

// The out parameters may be null. They are written only when both a row and a column were found,
// so a caller must initialise them and test the returned cell first.
CVOutlineViewCellProtocol *CVOutlineView::hitCellForPoint(QPointF point, QRectF *cellFrame, CVOutlineRow **resultRow,
                                                          CVTableColumn **resultColumn)
{
    CVOutlineRow *row = rowAtPoint(point);
    if (!row)
        return nullptr;
    CVTableColumn *column = columnAtPointInRow(point, row);
    // A point beside the columns counts as the first column. The frame returned then need not
    // contain the point, which is why mouseDown tests that separately.
    if (!column)
        column = firstColumn();
    if (!column)
        return nullptr;
    CVOutlineViewCellProtocol *cell = nullptr;
    QRectF frame;
    if (column == m_noteTextColumn.get()) {
        cell = row->noteCell();
        frame = row->noteFrame(this);
    } else {
        cell = cellAtRowColumn(row, column);
        frame = row->dataCellFrameInColumn(column);
    }
    if (cellFrame)
        *cellFrame = frame;
    if (resultRow)
        *resultRow = row;
    if (resultColumn)
        *resultColumn = column;
    return cell;
}

// Answers at once instead of waiting for the mouse: _resolvePendingClick has stored 0 for no move,
// 1 for a mainly vertical and 2 for a mainly horizontal one. When no press is being resolved, the
// answer is 0 with a zero offset.
int CVOutlineView::trackMouseDownUntilMouseMovesOffset(const platform::Event &, QSizeF, QPointF *offset)
{
    // The press being resolved already knows whether the mouse moved.
    if (m_mouse && m_mouse->resolvedMove >= 0) {
        if (offset)
            *offset = m_mouse->resolvedOffset;
        return m_mouse->resolvedMove;
    }
    if (offset)
        *offset = QPointF();
    return 0;
}

// ---- Qt's events

void CVOutlineView::mousePressEvent(QMouseEvent *event)
{
    // Created on the first press, so the move and release handlers must test m_mouse before using
    // it.
    if (!m_mouse)
        m_mouse = std::make_unique<MouseState>();
    if (event->button() == Qt::RightButton) {
        rightMouseDown(cellEvent(this, event, platform::Event::RightMouseDown, 1));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Kept in widget coordinates, because _continueMouseTracking measures the distance moved from
    // it in those.
    m_mouse->downWidgetPoint = event->position();
    mouseDown(cellEvent(this, event, platform::Event::MouseDown, 1));
    event->accept();
}

// Qt sends this event in place of the second press, so it has to begin a press of its own, with a
// click count of 2. Other buttons get their ordinary press handling.
void CVOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_mouse)
        m_mouse = std::make_unique<MouseState>();
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_mouse->downWidgetPoint = event->position();
    mouseDown(cellEvent(this, event, platform::Event::MouseDown, 2));
    event->accept();
}

void CVOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    // A move belongs to a press only while the left button is down and the phase is not Idle.
    // Hover is updated only when no button is held at all.
    if (!m_mouse || m_mouse->phase == MouseState::Idle || !(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton)
            CVHoverDriver::shared().updateHoverFromPointInView(this, viewPointFromWidgetPoint(event->position()));
        QWidget::mouseMoveEvent(event);
        return;
    }
    _continueMouseTracking(event->position(), false);
    event->accept();
}

void CVOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // Once a pending press has turned into a drag the phase is already Idle, so a release that
    // still arrives goes to Qt's handler and is not taken for a click.
    if (!m_mouse || m_mouse->phase == MouseState::Idle || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _continueMouseTracking(event->position(), true);
    event->accept();
}

void CVOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    // Right presses already showed their menu.
    event->accept();
}

// Carries a press forward on each move and on the release. Drag selection follows the pointer
// until the release stops the scrolling and flushes; a pending press waits until the pointer
// leaves the slop box or the button comes up. The callers make sure that m_mouse exists and the
// phase is not Idle.
void CVOutlineView::_continueMouseTracking(const QPointF &widgetPoint, bool released)
{
    MouseState &mouse = *m_mouse;
    const QPointF point = viewPointFromWidgetPoint(widgetPoint);
    if (mouse.phase == MouseState::DragSelecting) {
        if (!released) {
            _dragSelectTo(point);
            return;
        }
        if (mouse.autoscroll)
            mouse.autoscroll->stop();
        mouse.phase = MouseState::Idle;
        if (m_dataSource)
            m_dataSource->outlineViewFlushQueuedNotifications(this);
        return;
    }
    // Pending: a click or a drag?
    const QPointF delta = (widgetPoint - mouse.downWidgetPoint) / pointScale();
    // Each axis is tested alone and in view points: at a scale of 2 the pointer has to travel more
    // than 10 widget units along one of them.
    const bool moved = std::abs(delta.x()) > ClickSlop || std::abs(delta.y()) > ClickSlop;
    if (!released && !moved)
        return;
    // Only a move event makes a drag. A release counts as a click even if its own position lies
    // outside the box.
    _resolvePendingClick(moved && !released ? true : false, point);
}

// Settles a pending press: it either starts a row drag or lets the cell track the press with a
// replayed release, and then acts on the cell's answer. The phase becomes Idle first, so events
// arriving while a cell or drag is at work cannot settle the same press twice.
void CVOutlineView::_resolvePendingClick(bool moved, QPointF point)
{
    MouseState &mouse = *m_mouse;
    mouse.phase = MouseState::Idle;
    // Copied, because code run below may lead to another press, which overwrites mouse.down.
    const platform::Event down = mouse.down;
    const QPointF offset = down.location - point;
    // Only a cell that asked to track the mouse receives it. With any other decision a move drags
    // the rows, and a click without a move changes nothing here.
    if (mouse.dragOnly || mouse.decision != CVCellShouldTrackMouse) {
        if (moved)
            _startDragWithOffset(down, offset);
        else if (!mouse.dragOnly && m_dataSource)
            m_dataSource->outlineViewFlushQueuedNotifications(this);
        return;
    }
    // Taken over into locals, which keep the three alive while the cell acts and leave the shared
    // state empty for the next press.
    Ref<CVOutlineRow> row = mouse.row;
    Ref<CVTableColumn> column = mouse.column;
    Ref<CVOutlineViewCellProtocol> cell = mouse.cell;
    mouse.row = nullptr;
    mouse.column = nullptr;
    mouse.cell = nullptr;
    if (!row || !column || !cell)
        return;
    // Must be set before the cell tracks, because trackMouseDownUntilMouseMovesOffset reads it. An
    // offset of (3, -8) gives 1 for vertical; equal distances count as vertical too.
    mouse.resolvedMove = moved ? (std::abs(offset.y()) >= std::abs(offset.x()) ? 1 : 2) : 0;
    mouse.resolvedOffset = offset;
    ReplayedRelease replay(point, point, moved);
    platform::MouseTrackingSource *previous = platform::MouseTrackingSource::current();
    platform::MouseTrackingSource::setCurrent(&replay);
    QPointF dragOffset = offset;
    CVCellTrackingResult result = CVCellTrackingNothing;
    // The tracking source is global and replay lives on this stack frame, so an exception must not
    // leave it installed, nor leave resolvedMove set.
    try {
        result = cell->trackMouseInViewCellFrameDragOffsetColumn(down, this, mouse.cellFrame, &dragOffset, column.get());
    } catch (...) {
        platform::MouseTrackingSource::setCurrent(previous == &replay ? nullptr : previous);
        mouse.resolvedMove = -1;
        throw;
    }
    platform::MouseTrackingSource::setCurrent(previous == &replay ? nullptr : previous);
    mouse.resolvedMove = -1;
    Item *item = row->item();
    switch (result) {
    case CVCellTrackingActed: {
        // The tag tells which part of the outline column's cell was hit. In other columns, and on
        // the title, the click changes the cell's value; for a note column it expands or collapses
        // the note instead.
        const int tag = cell->tag();
        if (column != m_outlineColumn || tag == CVOutlineCell::TitleArea) {
            if (dynamic_cast<CVNoteCell *>(column->dataCellPrototype())) {
                if (m_dataSource)
                    m_dataSource->outlineViewSetNoteExpandedForItem(
                        this, !m_dataSource->outlineViewIsNoteExpanded(this, item), item);
            } else {
                if (m_flags.showRowStyles)
                    setShouldShowRowStyles(false);
                CVOutlineViewCellProtocol *acting = cell.get();
                // In the outline column the value sits in the title cell, not in the composite
                // cell that did the tracking.
                if (auto *topic = dynamic_cast<CVOutlineCell *>(acting); topic && topic->titleCell())
                    acting = topic->titleCell();
                if (m_dataSource) {
                    const CVObjectValue value = CVObjectValue::fromVariant(acting->objectValue());
                    m_dataSource->outlineViewSetObjectValueForColumnByItem(this, value, column->identifier(), item);
                }
                _endedEditingRowColumn(row.get(), column.get());
            }
        } else if (tag == CVOutlineCell::HandleArea) {
            endEditing();
            // A double click runs the double action if one is set. Otherwise a click on the handle
            // selects the row and, if it can expand, switches its state, with Alt asking for the
            // recursive form.
            if (down.clickCount == 2 && !m_doubleAction.isEmpty()) {
                platform::Application::shared()->sendActionToFrom(m_doubleAction,
                                                                  platform::Responder::fromObject(m_nonretainedTarget),
                                                                  this);
            } else if (row->isExpandable()) {
                selectRowWithModifiers(row.get(), down.modifiers);
                _setIsExpandedForItemsUpdateRecursively(!row->isExpanded(), {item},
                                                        down.modifiers.testFlag(Qt::AltModifier));
            } else {
                selectRowWithModifiers(row.get(), down.modifiers);
            }
        } else if (tag == CVOutlineCell::CheckboxArea) {
            if (m_flags.showRowStyles)
                setShouldShowRowStyles(false);
            // Where the content may not be changed, a click on the checkbox selects the row like
            // any other click.
            if (m_flags.canChangeOutlineContent && m_dataSource) {
                m_dataSource->outlineViewToggleCheckBoxStateForItemsColumn(
                    this, {item}, m_dataSource->statusColumnIdentifierForOutlineView(this));
                if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this))
                    undo->setActionName(QCoreApplication::translate("CVOutlineView", "Toggle Status"));
            } else {
                mouseMultiSelectFromRowWithEvent(row.get(), down);
            }
        } else {
            platform::log(QStringLiteral(
                "Presumably this shouldn't happen.  (Take object value from NoArea, LeftMarginArea, HeadingArea)"));
            platform::log(QStringLiteral("[hitCell tag]: %1").arg(tag));
        }
        break;
    }
    case CVCellTrackingEditOrSelect: {
        endEditing();
        const bool editable = m_flags.canChangeOutlineContent && column->isEditableInRow(row.get());
        // The first match wins: a single click only selects unless editing on the first click is
        // on; a double click runs the double action if the cell cannot be edited; then the cell is
        // opened if content may be changed or at least selected; failing that, the row is
        // selected.
        if (!m_flags.shouldEditOnFirstMouse && down.clickCount == 1) {
            mouseMultiSelectFromRowWithEvent(row.get(), down);
        } else if (down.clickCount == 2 && !m_doubleAction.isEmpty() && !editable) {
            platform::Application::shared()->sendActionToFrom(m_doubleAction,
                                                              platform::Responder::fromObject(m_nonretainedTarget), this);
        } else if (m_flags.canChangeOutlineContent || m_flags.canSelectOutlineContent) {
            editRowColumnWithEvent(row.get(), column.get(), &down);
        } else {
            selectRow(row.get());
        }
        break;
    }
    case CVCellTrackingDragBegan:
        _startDragWithOffset(down, dragOffset);
        return;
    case CVCellTrackingNothing:
        break;
    }
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
}

// ---- The left press

void CVOutlineView::mouseDown(const platform::Event &event)
{
    if (!m_mouse)
        m_mouse = std::make_unique<MouseState>();
    MouseState &mouse = *m_mouse;
    // Idle unless a branch below says otherwise, so an early return leaves nothing for later moves
    // and the release to continue.
    mouse.phase = MouseState::Idle;
    // Control-click (Meta here) is a context click.
    if (event.modifiers.testFlag(Qt::MetaModifier)) {
        platform::Event context = event;
        context.type = platform::Event::RightMouseDown;
        // The Meta bit is removed so that the code further on sees an ordinary right press without
        // modifiers of its own.
        context.modifiers &= ~Qt::MetaModifier;
        rightMouseDown(context);
        return;
    }
    // With the flag set, a press in an inactive window may only drag rows; it neither selects nor
    // edits.
    const bool dragOnly = m_flags.allowOnlyDragOnFirstMouse && window() && !window()->isActiveWindow();
    layoutCellsIfNecessary();
    // A click in an empty outline adds its first item, as there is nothing to hit or select.
    if (!firstRow() && !dragOnly) {
        _sendCommand(QStringLiteral("addItem:"));
        if (m_dataSource)
            m_dataSource->outlineViewFlushQueuedNotifications(this);
        return;
    }
    QRectF frame;
    CVOutlineRow *hitRow = nullptr;
    CVTableColumn *hitColumn = nullptr;
    CVOutlineViewCellProtocol *cell = hitCellForPoint(event.location, &frame, &hitRow, &hitColumn);
    // Nothing was hit, as below the last row. Editing ends, the null row tells
    // mouseMultiSelectFromRowWithEvent that the press was in empty space, and a drag from here can
    // still select rows.
    if (!cell) {
        if (!dragOnly) {
            endEditing();
            mouseMultiSelectFromRowWithEvent(nullptr, event);
            mouse.phase = MouseState::DragSelecting;
        }
        return;
    }
    mouse.down = event;
    mouse.dragOnly = dragOnly;
    // The cell is not asked here, and row, column and cell are not stored; _resolvePendingClick
    // tests dragOnly before it would need them.
    if (dragOnly) {
        mouse.decision = CVCellShouldDragRows;
        mouse.phase = MouseState::Pending;
        return;
    }
    // Held from here on, because saving partial edits just below can change the rows.
    Ref<CVOutlineRow> row(hitRow);
    Ref<CVTableColumn> column(hitColumn);
    Ref<CVOutlineViewCellProtocol> heldCell(cell);
    pushPartialEditsForSaving();
    // Selecting is the default, so a press beside the cell's frame selects the row without asking
    // the cell.
    int decision = CVCellShouldSelectRows;
    if (frame.contains(event.location)) {
        row->prepareForTrackMouseColumnCell(column.get(), cell);
        decision = cell->shouldTrackMouseFromPointInViewCellFrame(event.location, this, frame);
    }
    // In a column without summary values, a press on a row that has children selects rows whatever
    // the cell decided.
    const bool summarisedParent = !column->shouldShowSummaryValues() && !row->isLeaf();
    if (summarisedParent || decision == CVCellShouldSelectRows) {
        endEditing();
        mouseMultiSelectFromRowWithEvent(row.get(), event);
        mouse.phase = MouseState::DragSelecting;
        if (m_dataSource)
            m_dataSource->outlineViewFlushQueuedNotifications(this);
        return;
    }
    // What the click means depends on the next move or release, so everything needed then is
    // stored with counted references until _resolvePendingClick takes it.
    mouse.decision = decision;
    mouse.row = row;
    mouse.column = column;
    mouse.cell = heldCell;
    mouse.cellFrame = frame;
    mouse.phase = MouseState::Pending;
}

// ---- Drag selection

void CVOutlineView::mouseMultiSelectFromRowWithEvent(CVOutlineRow *row, const platform::Event &event)
{
    if (!m_mouse)
        m_mouse = std::make_unique<MouseState>();
    MouseState &mouse = *m_mouse;
    if (m_flags.showRowStyles)
        setShouldShowRowStyles(false);
    // Starts the drag selection anew: baseItems is the selection each step builds on, anchor the
    // row its ranges start from, and lastHandled the row dealt with last.
    mouse.anchor = nullptr;
    mouse.baseItems.clear();
    mouse.lastHandled = nullptr;
    mouse.hadLastHandled = false;
    // Gradient selection takes one row at a time, so no drag state is set up; _dragSelectTo leaves
    // early for the same reason.
    if (m_flags.drawsGradientSelection) {
        if (row)
            selectRow(row);
        return;
    }
    if (!firstRow())
        return;
    const ItemList before = selectedItems();
    // The selection from before the click stays the base, so a Shift drag can shrink the new range
    // again. A press below the rows extends to the last visible one.
    if (event.modifiers.testFlag(Qt::ShiftModifier) && !before.isEmpty()) {
        mouse.baseItems = before;
        mouse.anchor = selectedRow();
        selectRowWithModifiers(row ? row : lastVisibleRow(), event.modifiers);
    } else {
        // In empty space a plain click clears the selection and a Ctrl click keeps it. The base is
        // read afterwards, so it includes what the click did.
        if (row)
            selectRowWithModifiers(row, event.modifiers);
        else if (!event.modifiers.testFlag(Qt::ControlModifier))
            deselectAll();
        mouse.baseItems = selectedItems();
        mouse.anchor = row;
    }
    // The row may be null, so the flag is needed to tell a press in empty space from no press
    // handled yet.
    mouse.lastHandled = row;
    mouse.hadLastHandled = true;
}

// Each step rebuilds the selection from baseItems plus the range from the anchor to the row under
// the pointer. That is why pulling the pointer back lets rows go again.
void CVOutlineView::_dragSelectTo(const QPointF &point)
{
    MouseState &mouse = *m_mouse;
    mouse.lastPoint = point;
    if (!visibleRect().contains(point)) {
        if (!mouse.autoscroll)
            mouse.autoscroll = platform::TimerSource::shared().createTimer();
        // A pointer held still outside the visible area sends no move events, so a timer keeps the
        // scrolling and selecting going.
        if (!mouse.autoscroll->isActive())
            mouse.autoscroll->start(0.1, true, [this] { _autoscrollTick(); });
    } else if (mouse.autoscroll && mouse.autoscroll->isActive()) {
        mouse.autoscroll->stop();
    }
    if (m_flags.drawsGradientSelection)
        return;
    CVOutlineRow *first = firstRow();
    if (!first)
        return;
    CVOutlineRow *row = rowAtPoint(point);
    // A point above the rows counts as the first row; any other miss is taken as below the last
    // one.
    if (!row && point.y() <= first->yPosition())
        row = first;
    const bool belowAll = !row;
    CVOutlineRow *target = belowAll ? lastVisibleRow() : row;
    // Most moves stay within one row, and rebuilding the selection for them would be wasted work.
    if (mouse.hadLastHandled && target == mouse.lastHandled.get())
        return;
    mouse.lastHandled = target;
    mouse.hadLastHandled = true;
    setNeedsDisplayInSelectionRect();
    if (mouse.anchor) {
        setSelectedItems(mouse.baseItems);
        selectRangeFromRowToRow(mouse.anchor.get(), target);
    } else if (!belowAll) {
        setSelectedItems(mouse.baseItems);
        // Without an anchor the press began in empty space, so the range runs from the last
        // visible row up to the one under the pointer.
        CVOutlineRow *last = lastVisibleRow();
        selectRowExtendSelection(last, true);
        selectRangeFromRowToRow(last, row);
    }
}

// A tick that comes after the drag has ended only stops the timer. Otherwise it scrolls first and
// lays out next, so that the rows brought into view have their positions when _dragSelectTo looks
// for one.
void CVOutlineView::_autoscrollTick()
{
    if (!m_mouse || m_mouse->phase != MouseState::DragSelecting) {
        if (m_mouse && m_mouse->autoscroll)
            m_mouse->autoscroll->stop();
        return;
    }
    const QPointF point = m_mouse->lastPoint;
    if (m_scrollView)
        m_scrollView->scrollRectToVisible(QRectF(point, QSizeF(1, 1)));
    layoutCellsIfNecessary();
    _dragSelectTo(point);
}

// ---- Context clicks

void CVOutlineView::_selectRowForEvent(const platform::Event &event)
{
    CVOutlineRow *row = rowAtPoint(event.location);
    // A press on a selected row keeps the whole selection, so the menu applies to all of it; a
    // press on another row selects that one alone.
    if (row && !isRowSelected(row))
        selectRow(row);
}

// A selected column takes precedence over selected items. Without a data source there is no menu.
QMenu *CVOutlineView::menu()
{
    if (!m_dataSource)
        return nullptr;
    if (CVTableColumn *column = selectedColumn())
        return m_dataSource->outlineViewMenuForColumn(this, column->identifier());
    return m_dataSource->outlineViewMenuForItems(this, selectedItems());
}

// The cell's own menu comes first; only without one is the row selected and the general menu used.
// Returns null if right presses do not select, or if an attachment being edited will not stop.
QMenu *CVOutlineView::menuForEvent(const platform::Event &event)
{
    if (!m_flags.selectsOnRightMouseDown)
        return nullptr;
    QRectF frame;
    if (CVOutlineViewCellProtocol *cell = hitCellForPoint(event.location, &frame, nullptr, nullptr))
        if (QMenu *menu = cell->menuForEventInRectOfView(event, frame, this))
            return menu;
    if (!stopEditingAnyAttachments())
        return nullptr;
    _selectRowForEvent(event);
    return menu();
}

void CVOutlineView::rightMouseDown(const platform::Event &event)
{
    if (m_flags.showRowStyles)
        setShouldShowRowStyles(false);
    const QPoint global = mapToGlobal(widgetPointFromViewPoint(event.location).toPoint());
    auto run = [&](QMenu *menu) {
        if (!menu)
            return;
        if (menuRunner())
            menuRunner()(menu, global);
        else
            menu->exec(global);
    };
    layoutCellsIfNecessary();
    // Two ways to treat the row: it is selected before the menu opens, or it is only marked as
    // right-clicked while the menu is up, and the selection stays as it was.
    if (m_flags.selectsOnRightMouseDown) {
        if (!stopEditingAnyAttachments())
            return;
        _selectRowForEvent(event);
        run(menuForEvent(event));
    } else {
        CVOutlineRow *row = rowAtPoint(event.location);
        if (!row)
            return;
        if (!isRowSelected(row)) {
            _setRightClickedRow(row);
            setNeedsDisplayInRow(row);
        }
        run(menu());
        // Held by a counted reference while it is redrawn and the mark is taken off, because an
        // action chosen from the menu may have removed the row.
        if (Ref<CVOutlineRow> clicked = m_rightClickedRow) {
            setNeedsDisplayInRow(clicked.get());
            _setRightClickedRow(nullptr);
        }
    }
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
}

// ---- Starting a row drag

void CVOutlineView::_startDragWithOffset(const platform::Event &event, QPointF)
{
    if (m_flags.showRowStyles)
        setShouldShowRowStyles(false);
    if (!m_dataSource)
        return;
    // Looked up at the place of the press, not where the pointer is now, so the drag carries the
    // row that was grabbed.
    Ref<CVOutlineRow> row(rowAtPoint(event.location));
    if (!row)
        return;
    const bool rowSelected = isRowSelected(row.get());
    // Grabbing a selected row drags the whole selection; grabbing another drags that row alone and
    // leaves the selection untouched.
    ItemList items = rowSelected ? selectedItems() : ItemList{row->item()};
    // Reduced to the top items, since their children go along with them. The data source may then
    // narrow the list, and an empty one calls the drag off before editing ends or the pasteboard
    // is touched.
    items = m_dataSource->outlineViewTopItemsFromArray(this, items);
    if (m_flags.dataSourceRespondsToShouldDragItems)
        items = m_dataSource->outlineViewShouldDragItems(this, items);
    if (items.isEmpty())
        return;
    endEditing();
    Ref<platform::Pasteboard> pasteboard(platform::Pasteboard::pasteboardWithName(platform::DragPboard));
    const QStringList types = m_dataSource->outlineViewWritableItemPasteboardTypes(this);
    // The types are declared before the data is written for them. The owner is null because the
    // data follows at once and none is promised for later.
    pasteboard->declareTypesOwner(types, nullptr);
    m_dataSource->outlineViewCopyItemsToPasteboardTypes(this, items, pasteboard.get(), types);
    QImage image;
    QPoint hotSpot;
    if (items.size() == 1) {
        QRectF rowFrame;
        image = dragImageForRowRowFrame(row.get(), &rowFrame);
        // The pointer's distance from the row's corner, so the picture stays under the pointer
        // just where it was grabbed.
        hotSpot = (widgetPointFromViewPoint(event.location) - widgetPointFromViewPoint(rowFrame.topLeft())).toPoint();
    } else {
        // The translated text carries %d, which QString::arg does not know, so the number is put
        // in by hand.
        const QString text = QCoreApplication::translate("CVOutlineView", "%d rows").replace(QStringLiteral("%d"),
                                                                                              QString::number(items.size()));
        QFont font;
        const QFontMetricsF metrics(font);
        // Leaves 6 on the left and right and 3 above and below, which matches the position where
        // the text is drawn.
        const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 12, std::ceil(metrics.height()) + 6);
        image = QImage(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF bounds(QPointF(0, 0), size);
        // The same selection cell draws the label twice: an opaque white base, then the selection look.
        auto label = platform::make<CVRowSelectionCell>(QString());
        label->setCurveRadius(m_selectionCell->curveRadius());
        label->setBottomStyle(0);
        label->setFillAlpha(0.8f);
        label->drawWithFrameInViewSelectionColor(&painter, bounds, this, QColor(Qt::white));
        label->setFillAlpha(_isOrContainsFirstResponder() ? 0.2f : 0.6f);
        label->drawWithFrameInViewSelectionColor(&painter, bounds, this, QColor(56, 117, 215));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(6, 3 + metrics.ascent()), text);
        painter.end();
        // Centred across, with the pointer a quarter of the height above the label: for a label of
        // 100 by 20 the hot spot is (50, -5), so the label hangs below the pointer.
        hotSpot = QPoint(int(std::rint(size.width() * 0.5)), -int(std::rint(size.height() * 0.25)));
    }
    // Records the selection itself, not the list reduced for the pasteboard, and does so before
    // the drag runs so that it is there during the drag.
    m_draggingItems = rowSelected ? selectedItems() : ItemList{row->item()};
    if (rowDragRunner())
        rowDragRunner()(this, image, items);
    else
        platform::DragSession::dragPasteboard(this, pasteboard.get(), _rowDraggingSource(), QPixmap::fromImage(image), hotSpot);
    if (!rowSelected && row->parent())
        setNeedsDisplayInRow(row.get());
}
