/*
 * Lays out, paints and edits the measuring band. _updateGeometryCache() asks the target for its
 * measure range and turns range, ticks, labels and markers into ruler points kept in m_geometry;
 * painting, hit testing and dragging then read that layout. Positions pass between target
 * coordinates and ruler points through _targetToRulerX() and _rulerToTargetX(). Mouse, keys, menu
 * and the public edit calls change m_markers first and then call _changedMarkers(), so a drag
 * stays local until the button is released. m_targetMeasureRange, set by the layout, is what the
 * marker conversions count from, so a layout has to come before them.
 */
#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Interface/Ruler/CVMeasureViewAccessible.h"
#include "Platform/TextView/TextView.h"
#include "Interface/Ruler/CVMeasureViewGeometry.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {
// One hairline widget shared by the rulers. The QPointer turns null when the widget is deleted, so
// a null test tells whether a new one has to be built.
QPointer<QWidget> &markerIndicator()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QPointer<QWidget> &indicator = *new QPointer<QWidget>;
    return indicator;
}

QFont labelFont()
{
    QFont font;
    font.setPixelSize(9); // drawn in points
    return font;
}

QWidget *coordinateView(CVMeasureViewTarget *target, CVMeasureView *ruler)
{
    return target ? target->measureViewTargetCoordinateSystemView(ruler) : nullptr;
}
} // namespace

// ---- Coordinates

// The outline view shows a scrolled part of a space in points; other views are plain widgets.
double CVMeasureView::_targetToRulerX(double x) const
{
    QWidget *view = coordinateView(target(), const_cast<CVMeasureView *>(this));
    if (!view)
        return x;
    // From target units to the view's pixels, through global pixels to the ruler's, then to ruler
    // points. With an outline scrolled to x 100 at scale 2, location 150 is pixel 100; a ruler
    // with the same left edge and scale 2 puts it at 50.
    double px = x;
    if (auto *outline = qobject_cast<CVOutlineView *>(view))
        px = (x - outline->visibleRect().x()) * outline->pointScale();
    else if (auto *text = qobject_cast<platform::TextView *>(view))
        px = x * text->pointScale();
    return mapFromGlobal(view->mapToGlobal(QPointF(px, 0))).x() / pointScale();
}

// The same steps backwards. Without a coordinate view both directions return x unchanged, so a
// round trip still gives the value it began with. The text view's scale is tested because it is a
// divisor here.
double CVMeasureView::_rulerToTargetX(double x) const
{
    QWidget *view = coordinateView(target(), const_cast<CVMeasureView *>(this));
    if (!view)
        return x;
    const double px = view->mapFromGlobal(mapToGlobal(QPointF(x * pointScale(), 0))).x();
    if (auto *outline = qobject_cast<CVOutlineView *>(view))
        return px / outline->pointScale() + outline->visibleRect().x();
    if (auto *text = qobject_cast<platform::TextView *>(view))
        return text->pointScale() > 0 ? px / text->pointScale() : px;
    return px;
}

// The part of the target's axis its view shows, in target coordinates. _updateGeometryCache()
// compares it with the last one: scrolling or zooming an outline moves the ticks even when the
// measure range stays the same.
_CVMeasureRange CVMeasureView::_targetAxisRange() const
{
    QWidget *view = coordinateView(target(), const_cast<CVMeasureView *>(this));
    if (!view)
        return {};
    if (auto *outline = qobject_cast<CVOutlineView *>(view)) {
        const QRectF visible = outline->visibleRect();
        return {visible.x(), visible.width()};
    }
    if (auto *text = qobject_cast<platform::TextView *>(view); text && text->pointScale() > 0)
        return {0, view->width() / text->pointScale()};
    return {0, double(view->width())};
}

// Gives the left edge of the marker's image, not the place it points at; imageOrigin() is the
// distance between them. A tail indent counts back from the range's end: with a range from 20, 400
// wide, location -50 is target x 370.
double CVMeasureView::convertMarkerLocationToMarkerImageLocation(double location, const CVMeasureMarkerType *type)
{
    double x = location + m_targetMeasureRange.start;
    if (type == CVMeasureMarkerType::tailIndentMarkerType())
        x += m_targetMeasureRange.width;
    return _targetToRulerX(x) - type->imageOrigin().x();
}

double CVMeasureView::convertMarkerImageLocationToMarkerLocation(double x, const CVMeasureMarkerType *type)
{
    double tx = _rulerToTargetX(x + type->imageOrigin().x());
    if (type == CVMeasureMarkerType::tailIndentMarkerType())
        tx -= m_targetMeasureRange.width;
    return tx - m_targetMeasureRange.start;
}

// A tail indent lies between -length and 0, other markers between 0 and length. In a range 400
// wide a tab at 450 becomes 400 and a tail indent at 30 becomes 0. A negative length is raised to
// 0 first, because std::clamp needs its lower bound not above its upper.
double CVMeasureView::clipMarkerLocation(double location, const CVMeasureMarkerType *type, double rangeLength)
{
    const double length = std::max(rangeLength, 0.0);
    if (type == CVMeasureMarkerType::tailIndentMarkerType())
        return std::clamp(location, -length, 0.0);
    return std::clamp(location, 0.0, length);
}

// ---- Geometry

void CVMeasureView::_invalidateGeometryCache()
{
    if (!m_geometry)
        return;
    m_geometry->empty();
    m_geometry->valid = false;
}

void CVMeasureView::_updateGeometryCache()
{
    Geometry &g = *m_geometry;
    const double s = pointScale();
    const QRectF bounds(0, 0, width() / s, height() / s);
    CVMeasureViewTarget *current = target();
    const _CVMeasureRange range = current ? current->measureViewRange(this) : _CVMeasureRange();
    const _CVMeasureRange axis = _targetAxisRange();
    const bool loaded = _ensureDataLoaded();
    const void *key = current ? static_cast<const void *>(m_targetObject.data()) : nullptr;
    // Fresh data forces a new layout even when the sizes match, since the placed markers are built
    // from m_markers. Otherwise the old layout stands while target, range, bounds and visible axis
    // are as they were.
    if (!loaded && g.valid && g.target == key
        && (!current || (g.measureRange == range && g.bounds == bounds && g.axisRange == axis)))
        return;

    g.empty();
    g.valid = true;
    g.target = key;
    g.measureRange = range;
    g.axisRange = axis;
    g.bounds = bounds;
    // The band hangs below the alignment buttons. If their bottom is at 24 points, y0 is 27: the
    // upper lines are at 27 and 28, the band fills 29 to 42, the lower lines are at 42 and 43, and
    // the major ticks run from 28 to 43.
    const QRect cell = m_alignment[0]->geometry();
    const double y0 = (cell.y() + cell.height()) / s + 3;
    g.tickTop = y0 + 1;
    g.tickBottom = y0 + 16;
    g.controlsRect = QRectF(bounds.x(), bounds.y(), bounds.width(), y0 - bounds.y());
    g.lineRect1 = QRectF(bounds.x(), y0, bounds.width(), 1);
    g.lineRect2 = QRectF(bounds.x(), y0 + 1, bounds.width(), 1);
    g.bandRect = QRectF(bounds.x(), y0 + 2, bounds.width(), 13);
    g.lineRect3 = QRectF(bounds.x(), y0 + 15, bounds.width(), 1);
    g.lineRect4 = QRectF(bounds.x(), y0 + 16, bounds.width(), 1);
    if (current) {
        // Stored before the markers are placed below, because their conversion reads this member
        // and not the local range.
        m_targetMeasureRange = range;
        g.rangeStartX = _targetToRulerX(range.start);
        g.rangeEndX = _targetToRulerX(range.start + range.width);
        // A range that is off the ruler or has no width there gets no ticks, labels or markers, so
        // the placed markers can be fewer than m_markers. The test also keeps the divisor in the
        // next line above zero.
        if (g.rangeStartX <= bounds.right() && g.rangeEndX >= bounds.left() && g.rangeEndX > g.rangeStartX) {
            // Target units per ruler point: a range of 200 drawn 400 points wide gives 0.5.
            g.scale = range.width / (g.rangeEndX - g.rangeStartX);
            // Offsets are ruler points from the range start; labels read them in target units.
            const double visibleStart = std::max(bounds.x(), g.rangeStartX) - g.rangeStartX;
            // Runs to the ruler's right edge and not to the range's end, so the ticks go on past
            // the range. On the left they begin no earlier than the range does.
            const double visibleEnd = bounds.right() - g.rangeStartX;
            const double W = m_unit->pointsPerUnit();
            static const double candidates[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000};
            double interval = 0, units = 0;
            // Takes the first step that puts major ticks more than 48 ruler points apart. With 72
            // points to the unit and a scale of 1, a step of 0.5 gives 36 and is too tight, so 1
            // is taken, giving 72; at a scale of 0.5 the step 0.5 already gives 72. If none is
            // wide enough, the last one stays.
            for (double candidate : candidates) {
                units = candidate;
                interval = W * candidate / g.scale;
                if (interval / 72 > 0.6666667)
                    break;
            }
            // Rounded down to a whole interval, so ticks keep their places counted from the range
            // start when its beginning is out of sight. With 100 points hidden and an interval of
            // 72 the first tick is at 72, left of the visible part.
            const double first = std::floor(visibleStart / interval) * interval;
            const double last = std::floor(visibleEnd / interval) * interval;
            int n = 1;
            const QList<int> &cycle = m_unit->minorTickCycle();
            // Multiplies the cycle's factors while the parts between two major ticks stay at least
            // 9 points wide. An interval of 72 with a cycle of just 2 goes through 2 and 4 to 8
            // parts of 9 points; 16 would be too narrow. n stays 1 when no minor ticks fit.
            if (!cycle.isEmpty() && interval >= 9) {
                int p = 1;
                for (int i = 0;; ++i) {
                    p *= cycle[i % cycle.size()];
                    if (interval < 9 * p || p > 1000)
                        break;
                    n = p;
                }
            }
            // Both ends are multiples of the interval, so the quotient is whole but for
            // floating-point error, which the rounding removes. Places are then computed from k,
            // so no error adds up along the ruler.
            const int count = int(std::llround((last - first) / interval));
            for (int k = 0; k <= count; ++k) {
                const double o = first + k * interval;
                const double x = std::rint(g.rangeStartX + o);
                g.ticks.push_back(QRectF(x, g.tickTop, 1, g.tickBottom - g.tickTop));
                for (int j = 1; j < n; ++j) {
                    const double mx = std::rint(x + j * interval / n);
                    if (mx + 1 < bounds.right())
                        g.ticks.push_back(QRectF(mx, y0 + 11, 1, 5));
                }
                // The tick's number counted from the range start, times the step: with a step of
                // 0.5 the tick three intervals in reads 1.5.
                g.labels.push_back({CVMeasureNumberText(double(std::llround(first / interval) + k) * units), QPointF(x + 3, g.tickTop)});
            }
            for (const CVMeasureMarker &marker : m_markers) {
                const CVMeasureMarkerType *type = marker.type();
                const QSizeF size = type->imageSize();
                const double ix = convertMarkerLocationToMarkerImageLocation(marker.location(), type);
                const double iy = bounds.y() + bounds.height() - 1 - type->imageOrigin().y() - size.height();
                // Added in the order of m_markers, so one index serves both lists in hit testing,
                // dragging and painting. The image is kept by pointer and has to outlive the
                // layout.
                g.markers.push_back({&type->image(), QRectF(QPointF(ix, iy), size)});
            }
        }
    }
    // Reached only after a new layout. When painting itself caused that layout, the repaint asked
    // for here finds the cache valid and returns early, so it does not go on repainting.
    update();
}

QRectF CVMeasureView::bandRect()
{
    _updateGeometryCache();
    return m_geometry->bandRect;
}

QList<QRectF> CVMeasureView::markerRects()
{
    _updateGeometryCache();
    QList<QRectF> rects;
    for (const auto &placed : m_geometry->markers)
        rects.append(placed.rect);
    return rects;
}

QList<QRectF> CVMeasureView::tickRects()
{
    _updateGeometryCache();
    return QList<QRectF>(m_geometry->ticks.begin(), m_geometry->ticks.end());
}

QStringList CVMeasureView::labelTexts()
{
    _updateGeometryCache();
    QStringList texts;
    for (const auto &label : m_geometry->labels)
        texts.append(label.text);
    return texts;
}

int CVMeasureView::hitMarkerIndex(QPointF point)
{
    // Backwards, because painting goes forwards: where markers overlap, the one drawn on top is
    // hit. This reads the layout as it stands, so callers bring it up to date first.
    for (int i = int(m_geometry->markers.size()) - 1; i >= 0; --i)
        if (m_geometry->markers[size_t(i)].rect.contains(point))
            return i;
    return -1;
}

// ---- Drawing

void CVMeasureView::paintEvent(QPaintEvent *)
{
    _updateGeometryCache();
    const Geometry &g = *m_geometry;
    QPainter painter(this);
    painter.scale(pointScale(), pointScale());
    const QRectF bounds = g.bounds;
    painter.fillRect(bounds, palette().color(QPalette::Window));
    const auto across = [&bounds](const QRectF &r) { return QRectF(bounds.x(), r.y(), bounds.width(), r.height()); };
    painter.fillRect(across(g.lineRect1), QColor::fromRgbF(0.64f, 0.64f, 0.64f));
    painter.fillRect(across(g.lineRect2), palette().color(QPalette::Light));
    painter.fillRect(across(g.bandRect), QColor::fromRgbF(0.95f, 0.95f, 0.95f));
    painter.fillRect(across(g.lineRect3), QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    painter.fillRect(across(g.lineRect4), QColor::fromRgbF(0.33f, 0.33f, 0.33f));
    const QColor tickColor = QColor::fromRgbF(0.33f, 0.33f, 0.33f);
    for (const QRectF &tick : g.ticks)
        painter.fillRect(tick, tickColor);
    painter.setFont(labelFont());
    painter.setPen(palette().color(QPalette::ButtonText));
    const QFontMetricsF metrics(painter.font());
    // From right to left, so a long label lies over its right-hand neighbour. The stored point is
    // the top of the text while drawText() wants the baseline, hence the ascent.
    for (auto it = g.labels.rbegin(); it != g.labels.rend(); ++it)
        painter.drawText(QPointF(it->point.x(), it->point.y() + metrics.ascent()), it->text);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The marker the keys move is drawn as a dragged one is, in a focus frame.
    const int keyed = hasFocus() && !m_drag && target() ? keyMarkerIndex() : -1;
    for (size_t i = 0; i < g.markers.size(); ++i) {
        const bool selected = (int(i) == m_selectedMarker || int(i) == keyed) && i < size_t(m_markers.size());
        const QImage &image = selected ? m_markers[qsizetype(i)].type()->selectedImage() : *g.markers[i].image;
        painter.drawImage(g.markers[i].rect, image);
    }
    if (keyed >= 0 && size_t(keyed) < g.markers.size()) {
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(1.0 / pointScale());
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(g.markers[size_t(keyed)].rect.adjusted(-1, -1, 1, 1));
    }
}

// ---- Keys: a Tab stop whose Up and Down choose a marker, Left and Right move it
// (with Shift ten steps), Delete removes a tab.

int CVMeasureView::keyMarkerIndex()
{
    // The remembered marker is looked up afresh in the current list: an indent by its kind, a tab
    // by equal value, then by nearness.
    const CVMeasureMarkerList &list = markers();
    if (list.isEmpty())
        return -1;
    if (m_keyMarker) {
        const CVMeasureMarkerType *type = m_keyMarker->type();
        if (!type->addable()) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].type() == type)
                    return i;
        } else if (const int exact = int(list.indexOf(*m_keyMarker)); exact >= 0) {
            return exact;
        } else {
            // Moved or changed elsewhere (an undo, the mouse): the tab nearest where it was.
            int nearest = -1;
            // With the remembered tab at 100 and tabs now at 60 and 130, the one at 130 is chosen.
            // On a tie the earlier one stays.
            for (int i = 0; i < list.size(); ++i)
                if (list[i].type()->addable()
                    && (nearest < 0 || std::abs(list[i].location() - m_keyMarker->location())
                                           < std::abs(list[nearest].location() - m_keyMarker->location())))
                    nearest = i;
            if (nearest >= 0)
                return nearest;
        }
    }
    // Nothing remembered, or no tab left to stand in for it: the first movable marker, else index
    // 0, so a list with markers never gives -1.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].type()->movable())
            return i;
    return 0;
}

void CVMeasureView::_setKeyMarker(int index)
{
    const CVMeasureMarkerList &list = markers();
    if (index < 0 || index >= list.size())
        return;
    m_keyMarker = list[index];
    update();
    CVMeasureViewAccessible::keyMarkerChanged(this);
}

void CVMeasureView::keyPressEvent(QKeyEvent *event)
{
    // Escape hands the keys back to the text the ruler edits (the way back from Ctrl+Tab there).
    if (auto *text = qobject_cast<platform::TextView *>(targetObject());
        text && event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier) && text->isVisible()
        && !text->isFieldEditor()) {
        text->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Keys leave the markers alone during a drag, when m_markers holds a place the target has not
    // been told of.
    const int index = target() && !m_drag ? keyMarkerIndex() : -1;
    if (index < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const CVMeasureMarker marker = m_markers[index];
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int next = index + (event->key() == Qt::Key_Down ? 1 : -1);
        if (next < 0 || next >= m_markers.size())
            QApplication::beep();
        else
            _setKeyMarker(next);
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!marker.type()->movable()) {
            QApplication::beep();
            return;
        }
        const double steps = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
        const double wanted = marker.location() + (event->key() == Qt::Key_Right ? steps : -steps) * m_unit->stepInPoints();
        // Set before the move, and clipped as moveMarker() clips it, so the reloaded list holds an
        // equal marker for keyMarkerIndex() to find. In a range 400 wide, a tab at 396 moved by 9
        // is remembered at 400, not 405.
        m_keyMarker = CVMeasureMarker(marker.type(), clipMarkerLocation(wanted, marker.type(), targetMeasureRange().width));
        moveMarker(index, wanted);
        update();
        return;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
        if (!marker.type()->addable()) {
            QApplication::beep();
            return;
        }
        // The keys go on with the tab after it, else the one before.
        const int next = index + 1 < m_markers.size() ? index + 1 : index - 1;
        // Copied before the delete, while the index still fits the list. The marker before the
        // last tab may be an indent.
        if (next >= 0)
            m_keyMarker = m_markers[next];
        else
            m_keyMarker.reset();
        deleteMarker(index);
        update();
        return;
    }
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CVMeasureView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // paintEvent() frames the key marker only while the ruler has focus, so both gaining and
    // losing it need a repaint.
    update();
    CVMeasureViewAccessible::keyMarkerChanged(this);
}

void CVMeasureView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- Mouse editing

void CVMeasureView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !target()) {
        QWidget::mousePressEvent(event);
        return;
    }
    _updateGeometryCache();
    const QPointF p = event->position() / pointScale();
    if (!m_geometry->bandRect.contains(p))
        return;
    int index = hitMarkerIndex(p);
    if (index >= 0) {
        const CVMeasureMarkerType *type = m_markers[index].type();
        if (!type->movable())
            return;
        if (type->addable() && (event->modifiers() & Qt::AltModifier)) {
            const QList<const CVMeasureMarkerType *> kinds = CVMeasureMarkerType::addableTypes();
            // Alt-click turns a tab into the next kind, wrapping from the last to the first. It is
            // applied at once and starts no drag.
            _replaceMarker(index, kinds[(kinds.indexOf(type) + 1) % kinds.size()]);
            return;
        }
    } else {
        const CVMeasureMarkerType *type = CVMeasureMarkerType::leftTabMarkerType();
        const double location = clipMarkerLocation(convertMarkerImageLocationToMarkerLocation(p.x(), type), type,
                                                   m_targetMeasureRange.width);
        // The new tab goes to the end of the list and, below, of the placed markers, so the drag
        // can carry it at once. The target hears of it on release.
        m_markers.append(CVMeasureMarker(type, location));
        const QSizeF size = type->imageSize();
        const QRectF bounds = m_geometry->bounds;
        const QRectF rect(QPointF(convertMarkerLocationToMarkerImageLocation(location, type),
                                  bounds.bottom() - 1 - type->imageOrigin().y() - size.height()),
                          size);
        m_geometry->markers.push_back({&type->image(), rect});
        index = int(m_markers.size()) - 1;
    }
    m_selectedMarker = index;
    m_drag = std::make_unique<Drag>();
    // Moves are measured from this point and rectangle, not from the previous event, so clipping
    // at an end of the range leaves no offset when the mouse comes back.
    m_drag->start = p;
    m_drag->startRect = m_geometry->markers[size_t(index)].rect;
    setCursor(Qt::BlankCursor);
    _showMarkerIndicator(index);
    update();
}

void CVMeasureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag || m_selectedMarker < 0 || m_selectedMarker >= m_markers.size())
        return;
    const QPointF q = event->position() / pointScale();
    const double dx = q.x() - m_drag->start.x();
    double dy = q.y() - m_drag->start.y();
    CVMeasureMarker &marker = m_markers[m_selectedMarker];
    const CVMeasureMarkerType *type = marker.type();
    // A tab leaves the ruler once the mouse is more than half the band's height, 6.5 points, above
    // or below where it was pressed. Indents cannot leave; their vertical offset is dropped below.
    m_drag->offRuler = type->addable() && std::abs(dy) > m_geometry->bandRect.height() / 2;
    if (m_drag->offRuler) {
        unsetCursor();
    } else {
        setCursor(Qt::BlankCursor);
        dy = 0;
    }
    const double location = clipMarkerLocation(
        convertMarkerImageLocationToMarkerLocation(m_drag->startRect.x() + dx, type), type, m_targetMeasureRange.width);
    marker.setLocation(location);
    QRectF &rect = m_geometry->markers[size_t(m_selectedMarker)].rect;
    // Placed from the clipped location and not from the mouse, so the image stops at the ends of
    // the range.
    rect = QRectF(QPointF(convertMarkerLocationToMarkerImageLocation(location, type), m_drag->startRect.y() + dy),
                  m_drag->startRect.size());
    if (m_drag->offRuler)
        _hideMarkerIndicator();
    else
        _showMarkerIndicator(m_selectedMarker);
    update();
}

void CVMeasureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    // Read before the drag is freed. A tab added by this same press and pulled off the ruler is
    // taken out again here.
    const bool off = m_drag->offRuler;
    const int index = m_selectedMarker;
    m_drag.reset();
    unsetCursor();
    _hideMarkerIndicator();
    if (off && index >= 0 && index < m_markers.size())
        m_markers.removeAt(index);
    // Applied also when nothing moved: a click on the band adds its tab.
    _changedMarkers();
    m_selectedMarker = -1;
    update();
}

void CVMeasureView::_replaceMarker(int index, const CVMeasureMarkerType *type)
{
    if (index < 0 || index >= m_markers.size())
        return;
    // Removed and appended instead of changed in place, keeping the location. An index of -1,
    // which the menu's lookup gives when its marker is no longer in the list, changes nothing.
    const double location = m_markers[index].location();
    m_markers.removeAt(index);
    m_markers.append(CVMeasureMarker(type, location));
    _changedMarkers();
}

void CVMeasureView::_removeMarker(int index)
{
    if (index < 0 || index >= m_markers.size())
        return;
    m_markers.removeAt(index);
    _changedMarkers();
}

void CVMeasureView::moveMarker(int index, double location)
{
    // markers() in this test loads the list before m_markers is indexed, so the order of the
    // conditions matters.
    if (!target() || index < 0 || index >= markers().size() || !m_markers[index].type()->movable())
        return;
    const _CVMeasureRange range = targetMeasureRange();
    const CVMeasureMarkerType *type = m_markers[index].type();
    const double clipped = clipMarkerLocation(location, type, range.width);
    // Nothing is sent for a marker that stays put, such as a tab at the end of the range asked to
    // go further right.
    if (clipped == m_markers[index].location())
        return;
    m_markers[index].setLocation(clipped);
    _changedMarkers();
}

void CVMeasureView::changeMarkerType(int index, const CVMeasureMarkerType *type)
{
    if (!target() || index < 0 || index >= markers().size() || !type || !type->addable()
        || !m_markers[index].type()->addable() || m_markers[index].type() == type)
        return;
    _replaceMarker(index, type);
}

void CVMeasureView::deleteMarker(int index)
{
    if (!target() || index < 0 || index >= markers().size() || !m_markers[index].type()->addable())
        return;
    _removeMarker(index);
}

_CVMeasureRange CVMeasureView::targetMeasureRange()
{
    if (!target())
        return {};
    _updateGeometryCache();
    // A ruler that has not laid out (hidden) asks the target itself.
    return m_geometry->target ? m_targetMeasureRange : m_target->measureViewRange(this);
}

QMenu *CVMeasureView::menuForPoint(QPointF point)
{
    if (!target())
        return nullptr;
    _updateGeometryCache();
    const int index = hitMarkerIndex(point);
    if (index < 0 || !m_markers[index].type()->addable())
        return nullptr;
    auto *menu = new QMenu;
    QFont font = menu->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    const CVMeasureMarkerType *current = m_markers[index].type();
    // The marker is found again by value when the item runs: the list is
    // reloaded after every edit, so an index would not last.
    const CVMeasureMarker marker = m_markers[index];
    const auto indexOfMarker = [this, marker] { return int(m_markers.indexOf(marker)); };
    for (const CVMeasureMarkerType *type : CVMeasureMarkerType::addableTypes()) {
        QAction *item = menu->addAction(QIcon(QPixmap::fromImage(type->image())), type->title());
        item->setFont(font);
        item->setCheckable(true);
        item->setChecked(type == current);
        connect(item, &QAction::triggered, this, [this, type, indexOfMarker] { _replaceMarker(indexOfMarker(), type); });
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(QCoreApplication::translate("CVMeasureView", "Delete"));
    remove->setFont(font);
    connect(remove, &QAction::triggered, this, [this, indexOfMarker] { _removeMarker(indexOfMarker()); });
    return menu;
}

void CVMeasureView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForPoint(QPointF(event->pos()) / pointScale());
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // menuForPoint() leaves the menu to its caller and popup() returns at once, so the menu frees
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- Marker indicator: a hairline from the marker down the window's content

void CVMeasureView::_showMarkerIndicator(int index)
{
    // A ruler that is its own window has no content below it to draw the line over.
    if (index < 0 || size_t(index) >= m_geometry->markers.size() || !window() || window() == this)
        return;
    const CVMeasureMarkerType *type = m_markers[index].type();
    const double x = (m_geometry->markers[size_t(index)].rect.x() + type->imageOrigin().x()) * pointScale();
    const QPoint top = mapToGlobal(QPoint(int(std::lround(x)), height()));
    QWidget *content = window();
    const int bottom = content->mapToGlobal(QPoint(0, content->height())).y();
    QPointer<QWidget> &indicator = markerIndicator();
    if (!indicator) {
        // A window of its own, so it can reach past the ruler and lie over the content. It takes
        // neither focus nor mouse events, which leaves the drag undisturbed.
        indicator = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        indicator->setObjectName(QStringLiteral("measureViewMarkerIndicator"));
        indicator->setAttribute(Qt::WA_ShowWithoutActivating);
        indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette colors = indicator->palette();
        const QColor highlight = palette().color(QPalette::Highlight);
        // Halfway between the highlight colour and white: a channel of 55 becomes 155.
        colors.setColor(QPalette::Window, QColor((highlight.red() + 255) / 2, (highlight.green() + 255) / 2,
                                                 (highlight.blue() + 255) / 2));
        indicator->setPalette(colors);
        indicator->setAutoFillBackground(true);
    }
    indicator->setGeometry(top.x(), std::min(top.y(), bottom), 1, std::max(1, std::abs(bottom - top.y())));
    indicator->show();
}

void CVMeasureView::_hideMarkerIndicator()
{
    // Deleted rather than hidden, so the next drag builds it anew with the palette of its own
    // ruler. Without an indicator this does nothing.
    if (QWidget *indicator = markerIndicator())
        delete indicator;
}
