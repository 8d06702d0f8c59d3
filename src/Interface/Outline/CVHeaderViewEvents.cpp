// The header's mouse and keys: selecting columns and cycling their sort
// order, resizing by the right edge, moving by the title, and the column menu.
// Presses become clicks or drags as events arrive; nothing waits in a loop.
#include "Interface/Outline/CVHeaderView.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Outline/CVColumnDragState.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Timer.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double DragSlop = 4; // a press becomes a drag past this many points

// One runner is shared by every header, created empty on the first call. While it is empty, menus
// open with QMenu::exec.
CVHeaderView::MenuRunner &menuRunner()
{
    static CVHeaderView::MenuRunner runner;
    return runner;
}

// Qt's pixels become the header's points, which follow the outline view's scrolling.
platform::Event headerEvent(const CVHeaderView *header, const QMouseEvent *event, platform::Event::Type type,
                            int clickCount)
{
    // For a mouse move Qt reports NoButton in button(), so the drag code must not look at e.button
    // to learn what is held; mouseMoveEvent tests buttons() instead.
    platform::Event e;
    e.type = type;
    e.location = header->pointFromWidget(event->position());
    e.clickCount = clickCount;
    e.modifiers = event->modifiers();
    e.button = event->button();
    return e;
}

} // namespace

void CVHeaderView::setMenuRunner(MenuRunner runner)
{
    menuRunner() = std::move(runner);
}

// Decides little by itself: a press on a title is kept in m_pendingDown, and whichever comes
// first, mouseDragged past the slop or mouseUp, takes it and makes it a drag or a click. The shelf
// has to be asked before setShouldShowRowStyles(false), which would otherwise hide the chits under
// the pointer.
void CVHeaderView::mouseDown(const platform::Event &event)
{
    if (!m_outlineView)
        return;
    if (event.modifiers & Qt::MetaModifier) { // Control-click is a right click
        rightMouseDown(event);
        return;
    }
    if (_mouseDownInStyles(event))
        return; // the shelf's chits take the click
    m_outlineView->setShouldShowRowStyles(false);
    m_outlineView->setFocus(Qt::MouseFocusReason);
    // With Control or Alt held, the second press of a double click goes on as another single
    // click, so quick Alt-clicks keep cycling the sort order instead of opening the title for
    // editing.
    if (event.clickCount > 1 && !(event.modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // With no press pending, the release that follows a double click selects nothing and just
        // runs the clean-up at the end of mouseUp.
        m_pendingDown.reset();
        if (m_outlineView->canChangeOutlineContent())
            editHeaderForTableColumn(tableColumnAtPoint(event.location));
        return;
    }
    if (columnIndexAtPoint(event.location) == NotFound)
        return;
    m_pendingDown = event;
}

void CVHeaderView::mouseDragged(const platform::Event &event)
{
    // Turns a pending press into a resize, a move or a plain selection, then lets the same event
    // take the first step of that drag. _autoscrollStep also calls this with events it makes
    // itself.
    if (m_pendingDown) {
        const QPointF delta = event.location - m_pendingDown->location;
        // The axes are tested separately and the limit itself still counts as a click: a move of
        // (4, 4) leaves the press pending, (5, 0) starts a drag.
        if (std::abs(delta.x()) <= DragSlop && std::abs(delta.y()) <= DragSlop)
            return;
        // The press became a drag.
        const platform::Event down = *std::exchange(m_pendingDown, std::nullopt);
        // The place of the press, not of this event, picks the column, since the pointer may have
        // crossed into the next title while passing the slop.
        CVTableColumn *column = tableColumnAtPoint(down.location);
        if (!column)
            return;
        // Distance from the pointer to the column's left edge, kept through the drag so the title
        // doesn't jump. A column at 100 pressed at 130 gives -30; with the pointer at 150 its left
        // edge goes to 120.
        m_dragOffset = column->xPosition() - down.location.x();
        m_dragCellOriginX = column->xPosition();
        const qsizetype resizing = columnToResizeAtPoint(down.location);
        // Resizing is tried first and doesn't ask whether the structure may change. When
        // _resizeColumnAtIndex refuses, nothing has been set and the press is treated as one on
        // the title.
        if (resizing != NotFound && _resizeColumnAtIndex(resizing)) {
            // resizing from here on
        } else if (!m_outlineView->canChangeOutlineStructure()) {
            // Where columns can't be moved, the drag selects instead. A Control-drag on a selected
            // column leaves it selected, though a Control-click would deselect it. m_dragType
            // stays DragNone, so later moves of this drag do nothing.
            if (!(down.modifiers & Qt::ControlModifier) || !column->isSelected())
                m_outlineView->selectColumnExtendSelection(column, down.modifiers & Qt::ControlModifier);
            return;
        } else {
            // Must be set before _setDragCellOriginXScroll, which takes the column's width from it
            // to limit the position.
            m_draggedTableColumn = platform::Ref<CVTableColumn>(column);
            m_outlineView->prepareToDragColumn(column);
            _moveColumnAtIndex(m_outlineView->indexOfTableColumn(column));
            _setDragCellOriginXScroll(m_dragCellOriginX, false);
        }
    }
    if (m_dragType == DragMoving) {
        _dragToMoveColumn(event);
    } else if (m_dragType == DragResizing) {
        _dragToResizeColumn(event);
        // A ruler spanning the column follows its edge.
        m_outlineView->needsRulerViewUpdate();
    }
}

void CVHeaderView::mouseUp(const platform::Event &event)
{
    if (!m_outlineView)
        return;
    // A press still pending at the release never passed the slop. The column and modifiers come
    // from the press, so letting go of a key before the button changes nothing.
    if (m_pendingDown) {
        // A click.
        const platform::Event down = *std::exchange(m_pendingDown, std::nullopt);
        CVTableColumn *column = tableColumnAtPoint(down.location);
        CVOutlineViewDatasourceProtocol *dataSource = m_outlineView->dataSource();
        if (!column)
            return;
        if ((down.modifiers & Qt::AltModifier) && dataSource) {
            const int order = dataSource->outlineViewSortOrderForColumn(m_outlineView, column->identifier());
            // The order goes 0, -1, 1 and back to 0. The click then goes on to the selection
            // below, so sorting a column also selects it.
            dataSource->outlineViewSetSortOrderForColumn(m_outlineView, order == 0 ? -1 : order == -1 ? 1 : 0,
                                                        column->identifier());
        }
        if ((down.modifiers & Qt::ControlModifier) && column->isSelected())
            m_outlineView->deselectColumn(column);
        else
            m_outlineView->selectColumnExtendSelection(column, down.modifiers & Qt::ControlModifier);
        update();
        return;
    }
    Q_UNUSED(event);
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView->dataSource();
    const auto &all = m_outlineView->tableColumns();
    // The index is checked again because it was stored when the drag began and is used here to
    // reach into the column list.
    if (m_dragType == DragResizing && m_draggedColumnIndex >= 0 && m_draggedColumnIndex < qsizetype(all.size())) {
        CVTableColumn *column = all[size_t(m_draggedColumnIndex)].get();
        if (dataSource) {
            // During the drag _dragToResizeColumn sets the width on the column itself; the final
            // width is handed to the data source here, marked undoable, and the undo action is
            // named after it.
            dataSource->outlineViewSetColumnWidthIdentifierIsUndoable(m_outlineView, column->width(), column->identifier(), true);
            if (platform::UndoManager *undo = dataSource->undoManagerForOutlineView(m_outlineView))
                ext::setActionName2(undo, QCoreApplication::translate("CVHeaderView", "Change Width"));
        }
        m_outlineView->_setHeaderIsResizingColumn(false);
        m_outlineView->setNeedsDisplay(); // the page-break marks go
    } else if (m_dragType == DragMoving) {
        // A slide still running ends at its place before the data source hears of the move.
        if (CVColumnDragState *state = m_outlineView->columnDragState())
            state->stopSlidingColumn();
        CVTableColumn *selected = m_outlineView->selectedColumn();
        // Moving the reference out clears the member and keeps the column alive until
        // stopDraggingColumn has been called with it, even if the data source changes the columns
        // in between.
        platform::Ref<CVTableColumn> dragged = std::move(m_draggedTableColumn);
        if (dataSource && selected)
            dataSource->outlineViewMoveColumnWithIdentifierToIndex(m_outlineView, selected->identifier(),
                                                                   unsigned(m_outlineView->indexOfTableColumn(selected)));
        m_outlineView->stopDraggingColumn(dragged.get());
        m_outlineView->setNeedsDisplay();
    }
    // Reached after a drag and also by a release that ended neither a click nor a drag. The state
    // goes back to DragNone so that a stray move or timer step finds nothing to drag.
    _stopAutoscroll();
    m_dragType = DragNone;
    m_draggedColumnIndex = NotFound;
    update();
}

// Returns false for an index out of range or the note column, before any state is touched, so
// mouseDragged can go on to moving or selecting.
bool CVHeaderView::_resizeColumnAtIndex(qsizetype index)
{
    const auto &all = m_outlineView->tableColumns();
    if (index < 0 || index >= qsizetype(all.size()) || all[size_t(index)]->isNoteColumn())
        return false;
    m_draggedColumnIndex = index;
    m_dragType = DragResizing;
    m_outlineView->_setHeaderIsResizingColumn(true);
    m_outlineView->setNeedsDisplay();
    return true;
}

// Records the start of a move and shifts nothing; the columns change places in _dragToMoveColumn.
void CVHeaderView::_moveColumnAtIndex(qsizetype index)
{
    m_draggedColumnIndex = index;
    m_dragType = DragMoving;
}

void CVHeaderView::_setDragCellOriginXScroll(double x, bool)
{
    // Within the columns' whole width, scrolled out of sight or not.
    const double width = m_draggedTableColumn ? double(m_draggedTableColumn->width()) : 0;
    const double right = m_outlineView->frame().width();
    // In an outline 500 wide, a column 120 wide can have its left edge from 0 to 380, so 420
    // becomes 380. The outer max wins, so a column wider than the outline stays at 0 instead of
    // going negative.
    x = std::max(0.0, std::min(x, right - width));
    m_dragCellOriginX = x;
    m_outlineView->dragColumnToXPosition(x);
    update();
}

void CVHeaderView::_dragToMoveColumn(const platform::Event &event)
{
    if (!m_outlineView->canChangeOutlineStructure() || !m_draggedTableColumn)
        return;
    const double x = event.location.x();
    _setDragCellOriginXScroll(x + m_dragOffset, true);
    // Looked up afresh for every event, since an earlier step of the same drag may have changed
    // the column's index.
    const int c = m_outlineView->indexOfTableColumn(m_draggedTableColumn.get());
    const qsizetype d = columnIndexAtPoint(event.location);
    if (d == NotFound || d == c)
        return;
    CVTableColumn *target = m_outlineView->tableColumns()[size_t(d)].get();
    const double middle = target->xPosition() + target->width() / 2;
    // The columns change places once the pointer passes the target's middle in the direction of
    // the drag. Take a column 50 wide before one at 200 to 300: swapping at 201 would put the wide
    // one at 150 to 250, still under the pointer, and the next event would swap them back. Waiting
    // for 251 avoids that flicker.
    if ((x > middle && c < d) || (x < middle && d < c)) {
        m_outlineView->_moveColumnAtIndexToIndex(unsigned(c), unsigned(d));
        m_draggedColumnIndex = d;
    }
}

void CVHeaderView::_dragToResizeColumn(const platform::Event &event)
{
    const auto &all = m_outlineView->tableColumns();
    if (m_draggedColumnIndex < 0 || m_draggedColumnIndex >= qsizetype(all.size()))
        return;
    CVTableColumn *column = all[size_t(m_draggedColumnIndex)].get();
    // The width runs from the column's left edge to the pointer, rounded to a whole point: a left
    // edge at 100 and a pointer at 260.4 give 160. Holding Alt skips the snap to page breaks.
    double width = std::rint(event.location.x()) - column->xPosition();
    if (!(event.modifiers & Qt::AltModifier))
        width = column->snapToPageBreak(width);
    // Applied after the snap, so that neither a snapped width nor a pointer left of the column,
    // which gives a negative width, can go below the minimum.
    width = std::max(width, double(column->minimumWidth()));
    column->setWidth(width);
    m_outlineView->sizeToFitManualColumnWidthChange(false);
    // The edge being dragged stays in sight.
    _scrollToShowX(event.location.x());
    update();
}

// Scrolls just far enough to bring x to the nearer edge and keeps the vertical position. With 100
// to 500 visible, x at 530 moves the left edge to 130; an x already in sight changes nothing.
void CVHeaderView::_scrollToShowX(double x)
{
    CVScrollView *scroll = m_outlineView ? m_outlineView->enclosingScrollView() : nullptr;
    if (!scroll)
        return;
    const QRectF visible = m_outlineView->visibleRect();
    if (x < visible.left())
        scroll->scrollClipViewToPoint(QPointF(x, visible.top()));
    else if (x > visible.right())
        scroll->scrollClipViewToPoint(QPointF(x - visible.width(), visible.top()));
    else
        return;
    update();
}

bool CVHeaderView::isAutoscrolling() const
{
    return m_autoscrollTimer && m_autoscrollTimer->isActive();
}

// Starts, refreshes or stops the timer that keeps a drag going while the pointer rests outside the
// visible columns. mouseMoveEvent calls it before mouseDragged, so on the event that begins a drag
// m_dragType is still DragNone and scrolling can start with the next move at the earliest.
void CVHeaderView::_autoscrollForDrag(const platform::Event &event, QPointF pixels)
{
    const QRectF visible = m_outlineView ? m_outlineView->visibleRect() : QRectF();
    if (m_dragType == DragNone || (event.location.x() >= visible.left() && event.location.x() <= visible.right())) {
        _stopAutoscroll();
        return;
    }
    // Kept in widget pixels, because the header's points under a resting pointer change with every
    // scroll.
    m_autoscrollPixels = pixels;
    m_autoscrollModifiers = event.modifiers;
    // A running timer is left alone and picks up the new position at its next step; restarting it
    // on every move would keep putting that step off.
    if (isAutoscrolling())
        return;
    m_autoscrollTimer = platform::TimerSource::shared().createTimer();
    m_autoscrollTimer->start(AutoscrollInterval, true, [this] { _autoscrollStep(); });
}

void CVHeaderView::_autoscrollStep()
{
    if (!m_outlineView || m_dragType == DragNone) {
        _stopAutoscroll();
        return;
    }
    // The pointer stays where it was on screen; under it the columns move on.
    platform::Event event;
    event.type = platform::Event::MouseDragged;
    // Converting the same pixel again gives a point further on each time. At one pixel to a point,
    // a pointer at 420 over a view 400 wide scrolls to 20, then reads as 440 and scrolls to 40.
    // The further out the pointer is, the faster the columns go.
    event.location = pointFromWidget(m_autoscrollPixels);
    event.modifiers = m_autoscrollModifiers;
    event.button = Qt::LeftButton;
    event.clickCount = 1;
    _scrollToShowX(event.location.x());
    mouseDragged(event);
}

void CVHeaderView::_stopAutoscroll()
{
    if (m_autoscrollTimer)
        m_autoscrollTimer->stop();
}

void CVHeaderView::rightMouseDown(const platform::Event &event)
{
    if (!m_outlineView)
        return;
    // Focus is taken even when the press lands past the last column and no menu follows.
    m_outlineView->setFocus(Qt::MouseFocusReason);
    if (columnIndexAtPoint(event.location) == NotFound)
        return;
    // The menu is owned here and deleted on return, so a runner must be done with it before it
    // returns.
    std::unique_ptr<QMenu> menu(menuForEvent(event));
    if (!menu)
        return;
    const QPoint global = mapToGlobal(pointToWidget(event.location).toPoint());
    if (menuRunner())
        menuRunner()(menu.get(), global);
    else
        menu->exec(global);
}

// Selects the column under the pointer, then asks the data source for its menu, so the column is
// selected even if no menu comes back. The caller owns the result and must expect null.
QMenu *CVHeaderView::menuForEvent(const platform::Event &event)
{
    if (!m_outlineView || columnIndexAtPoint(event.location) == NotFound)
        return nullptr;
    CVTableColumn *column = tableColumnAtPoint(event.location);
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView->dataSource();
    if (!column || !dataSource)
        return nullptr;
    m_outlineView->selectColumnExtendSelection(column, false);
    update();
    return dataSource->outlineViewMenuForColumn(m_outlineView, column->identifier());
}

void CVHeaderView::moveLeft()
{
    if (!m_outlineView)
        return;
    CVTableColumn *selected = m_outlineView->selectedColumn();
    // With nothing selected, Left starts from the last column; otherwise it goes round from the
    // first column to the last.
    CVTableColumn *before = selected ? m_outlineView->columnBeforeColumnWrap(selected, true) : m_outlineView->lastColumn();
    // Past the note column, as Tab goes round the titles: it has no title to read or show.
    if (before && before->isNoteColumn() && before != selected)
        before = m_outlineView->columnBeforeColumnWrap(before, true);
    if (before) {
        m_outlineView->selectColumnExtendSelection(before, false);
        m_outlineView->scrollColumnToVisible(before);
    }
    // Runs even if the selection stayed where it was.
    update();    CVOutlineViewAccessible::headerKeyColumnChanged(this);
}

void CVHeaderView::moveRight()
{
    if (!m_outlineView)
        return;
    CVTableColumn *selected = m_outlineView->selectedColumn();
    CVTableColumn *after = selected ? m_outlineView->columnAfterColumnWrap(selected, true) : m_outlineView->firstColumn();
    // One step past the note column is enough while there is a single one. The comparison with
    // selected leaves things alone when going round has come back to the column it started from.
    if (after && after->isNoteColumn() && after != selected)
        after = m_outlineView->columnAfterColumnWrap(after, true);
    if (after) {
        m_outlineView->selectColumnExtendSelection(after, false);
        m_outlineView->scrollColumnToVisible(after);
    }
    update();    CVOutlineViewAccessible::headerKeyColumnChanged(this);
}

// ---- Qt's events

void CVHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        rightMouseDown(headerEvent(this, event, platform::Event::RightMouseDown, 1));
    else if (event->button() == Qt::LeftButton)
        mouseDown(headerEvent(this, event, platform::Event::MouseDown, 1));
    event->accept();
}

void CVHeaderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this event in place of the second press, so the count of 2 that opens a title for
    // editing comes from here.
    if (event->button() == Qt::LeftButton)
        mouseDown(headerEvent(this, event, platform::Event::MouseDown, 2));
    event->accept();
}

void CVHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag returns early, so the shelf's bubble and the resize cursor are left as they are while
    // the left button is down.
    if (event->buttons() & Qt::LeftButton) {
        // Whether the pointer is past the columns is judged before the drag scrolls them.
        const platform::Event dragged = headerEvent(this, event, platform::Event::MouseDragged, 1);
        _autoscrollForDrag(dragged, event->position());
        mouseDragged(dragged);
        event->accept();
        return;
    }
    _updateShelfBubble(event->position());
    // The resize bands show the resize cursor; the note column has none.
    const bool band = columnToResizeAtPoint(pointFromWidget(event->position())) != NotFound;
    if (band)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CVHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp(headerEvent(this, event, platform::Event::MouseUp, 1));
    event->accept();
}

namespace {

// The chosen title's menu under it, as a right press on the title shows it.
void popUpKeyColumnMenu(CVHeaderView *header)
{
    // Works on the selected column, unlike rightMouseDown, which selects the one under the
    // pointer; with none selected nothing opens.
    CVOutlineView *view = header->outlineView();
    if (!view)
        return;
    CVTableColumn *column = view->selectedColumn();
    CVOutlineViewDatasourceProtocol *dataSource = view->dataSource();
    if (!column || !dataSource)
        return;
    std::unique_ptr<QMenu> menu(dataSource->outlineViewMenuForColumn(view, column->identifier()));
    if (!menu)
        return;
    const QPoint global =
        header->mapToGlobal(header->pointToWidget(header->headerCellFrameForTableColumn(column).bottomLeft()).toPoint());
    // Returns before the Down key is posted, so a runner gets the menu with no key waiting for it.
    if (menuRunner()) {
        menuRunner()(menu.get(), global);
        return;
    }
    // Opened by keys, its first item has them (and a reader hears it), as in a menu opened from the
    // bar: a Down of its own, since making an item active by hand also opens its submenu.
    QCoreApplication::postEvent(menu.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    // The posted key is delivered by the event loop that exec runs, once the menu is up.
    menu->exec(global);
}

} // namespace

void CVHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    // Right presses and the menu keys (keyPressEvent) already showed their menu.
    event->accept();
}

void CVHeaderView::focusInEvent(QFocusEvent *event)
{
    update(); // the selected titles show the focus
    QWidget::focusInEvent(event);
    // Focus can arrive without a change of column, so the current one is announced here as well as
    // in moveLeft and moveRight.
    CVOutlineViewAccessible::headerKeyColumnChanged(this);
}

void CVHeaderView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CVHeaderView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Down:
        moveDown();
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The menu key and Shift+F10 open the chosen title's menu; on X they reach no
        // menu event here.
        if (event->key() == Qt::Key_F10 && event->modifiers() != Qt::ShiftModifier) {
            // Shift must be the sole modifier. Other F10 presses go to QWidget, which ignores them
            // so that a parent can use them; returning here skips the accept below.
            QWidget::keyPressEvent(event);
            return;
        }
        popUpKeyColumnMenu(this);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
