/*
 * Runs a splitter whose handles turn mouse events into divider moves and whose panes can be given
 * exact heights. A handle converts the pointer to a position in the splitter and passes it to
 * dragDividerTo, which applies the delegate's limits before Qt moves the divider. Height changes
 * work on a copy of the size list, shift the difference to or from neighbouring panes, and write
 * the list back in one go. The delegate may be null, so each use of it is tested first.
 */
#include "Interface/CVSplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>

CVSplitViewDelegate::~CVSplitViewDelegate() = default;

class CVSplitViewHandle : public QSplitterHandle {
public:
    CVSplitViewHandle(Qt::Orientation orientation, CVSplitView *parent) : QSplitterHandle(orientation, parent) {}

protected:
    CVSplitView *split() const { return static_cast<CVSplitView *>(splitter()); }
    // Handle i sits in front of pane i, and Qt keeps handle 0 hidden, so the search starts at 1.
    // The -1 for a handle not found is ignored by dragDividerTo.
    int indexOfHandle() const
    {
        for (int i = 1; i < split()->count(); ++i) {
            if (split()->handle(i) == this)
                return i;
        }
        return -1;
    }
    int positionOf(QMouseEvent *event) const
    {
        // Subtracting the grab point gives the handle's leading edge, so the divider doesn't jump
        // on the first move. Grabbed 4 pixels down, with the pointer at 204 in the splitter, it
        // yields 200.
        const QPoint p = mapToParent(event->position().toPoint()) - m_grab;
        return orientation() == Qt::Vertical ? p.y() : p.x();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_grab = event->position().toPoint();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging)
            split()->dragDividerTo(indexOfHandle(), positionOf(event), false);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        // Only the release passes true, so the delegate hears of the end of a drag once and not on
        // every move.
        split()->dragDividerTo(indexOfHandle(), positionOf(event), true);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double click is no drag.
        m_dragging = false;
        if (event->button() == Qt::LeftButton)
            split()->doubleClickDivider();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect();
        if (split()->drawsPatternRelativeToRect()) {
            painter.fillRect(r, palette().color(QPalette::Window));
            painter.fillRect(QRect(r.x(), r.y(), r.width(), 1), QColor(0xcc, 0xcc, 0xcc));
            painter.fillRect(QRect(r.x(), r.bottom(), r.width(), 1), palette().color(QPalette::Shadow));
            // The grip is centred between the two edge lines, which take one pixel each at top and
            // bottom.
            drawGrip(&painter, r.adjusted(0, 1, 0, -1));
        } else {
            painter.fillRect(r, palette().color(QPalette::Window));
            drawGrip(&painter, r);
        }
    }
    void drawGrip(QPainter *painter, QRect r) const
    {
        const QPoint c = r.center();
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::Mid));
        painter->drawEllipse(QPointF(c), 2.0, 2.0);
    }

private:
    QPoint m_grab;
    bool m_dragging = false;
};

CVSplitView::CVSplitView(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
    setHandleWidth(9);
    // Lets a pane shrink to nothing; otherwise moveSplitter would stop at its minimum size and the
    // collapse in dragDividerTo could not complete.
    setChildrenCollapsible(true);
    setOpaqueResize(true);
}

CVSplitView::~CVSplitView() = default;

QSplitterHandle *CVSplitView::createHandle()
{
    return new CVSplitViewHandle(orientation(), this);
}

void CVSplitView::setDrawsPatternRelativeToRect(bool flag)
{
    m_drawsPatternRelativeToRect = flag;
    for (int i = 1; i < count(); ++i)
        handle(i)->update();
}

int CVSplitView::heightOfView(QWidget *view) const
{
    const int index = indexOf(view);
    return index < 0 ? 0 : sizes().value(index);
}

bool CVSplitView::isSubviewCollapsed(QWidget *view) const
{
    const int index = indexOf(view);
    if (index < 0)
        return false;
    return sizes().value(index) <= 0 || view->isHidden() || view->width() <= 0;
}

// Takes height from the panes below index, nearest first, then from those above, none going under
// zero. Owing 50 with 30 and 100 below leaves 0 and 80. Anything still owed once all are empty is
// dropped.
void CVSplitView::_reduceHeightAfterView(int height, int index, QList<int> &sizes) const
{
    int owed = height;
    auto take = [&](int i) {
        const int given = std::min(sizes[i], owed);
        sizes[i] -= given;
        owed -= given;
    };
    for (int i = index + 1; i < sizes.size() && owed > 0; ++i)
        take(i);
    for (int i = index - 1; i >= 0 && owed > 0; --i)
        take(i);
}

// The freed height goes to one pane: the next one, or the previous one when index is last.
void CVSplitView::_addHeightAfterView(int height, int index, QList<int> &sizes) const
{
    if (index + 1 < sizes.size())
        sizes[index + 1] += height;
    else if (index > 0)
        sizes[index - 1] += height;
}

// Works only for stacked panes. With sizes 300 and 100, asking 150 for the second takes 50 from
// the first, giving 250 and 150.
void CVSplitView::setHeightOfView(int height, QWidget *view)
{
    const int index = indexOf(view);
    if (isVertical() || index < 0)
        return;
    height = std::max(0, height);
    QList<int> list = sizes();
    if (isSubviewCollapsed(view)) {
        list[index] = height;
        _reduceHeightAfterView(height, index, list);
    } else {
        const int current = list[index];
        list[index] = height;
        if (height < current)
            _addHeightAfterView(current - height, index, list);
        else if (height > current)
            _reduceHeightAfterView(height - current, index, list);
    }
    setSizes(list);
    tile();
}

void CVSplitView::tile()
{
    setSizes(sizes());
    update();
}

void CVSplitView::dragDividerTo(int index, int position, bool finished)
{
    if (index <= 0 || index >= count())
        return;
    const int before = index - 1;
    const double min = m_delegate ? m_delegate->splitViewConstrainMinCoordinate(this, 0, before) : 0;
    const int total = isVertical() ? width() : height();
    const double max = m_delegate ? m_delegate->splitViewConstrainMaxCoordinate(this, total, before) : total;
    int target = position;
    QWidget *after = widget(index);
    // Dragged past its limit by more than half of what is left: the pane after collapses.
    const bool collapse = m_delegate && m_delegate->splitViewCanCollapseSubview(this, after)
                          && position > max + (total - max) / 2.0;
    // With a total of 400 and a maximum of 300, a position above 350 collapses the pane; from 301
    // to 350 the divider stays at 300.
    if (collapse)
        target = total - handleWidth();
    else
        target = int(std::clamp<double>(position, std::min(min, max), max));
    moveSplitter(std::max(0, target), index);
    if (finished && m_delegate)
        m_delegate->splitViewFinishedResizingSubviews(this);
}

void CVSplitView::doubleClickDivider()
{
    if (m_delegate)
        m_delegate->splitViewDoubleClick(this);
}

void CVSplitView::resizeEvent(QResizeEvent *event)
{
    // Must be read before the base class lays the panes out again, as the old sizes are gone
    // afterwards.
    m_sizesBeforeResize = sizes();
    QSplitter::resizeEvent(event);
    if (m_delegate)
        m_delegate->splitViewResizeSubviewsWithOldSize(this, event->oldSize());
}
