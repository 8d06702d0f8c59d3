/*
 * Animates cells by clock time and paints them at their current place. Each entry holds a cell
 * with two independent tracks, one for its frame and one for its parameter; the move methods
 * record start, target and duration and start a shared timer. Each tick computes the values from
 * the clock, marks the touched areas for repainting and, when no track is active, stops the timer
 * and calls didMove. A cell must be added before it can be moved, since moves of unknown cells are
 * ignored.
 */
#include "Varn/AppKit/VASwoopView.h"

#include "Platform/AppKit/Cell.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

VASwoopView::Clock &swoopClock()
{
    static VASwoopView::Clock c;
    return c;
}

// Maps the clock to a fraction from 0 to 1. A duration of zero or less counts as finished, which
// also avoids dividing by zero. With easing, a quarter of the time gives 0.0625 * 2.5 = 0.15625 of
// the way.
double progress(double start, double duration, int motion, double now)
{
    if (duration <= 0)
        return 1;
    const double t = std::clamp((now - start) / duration, 0.0, 1.0);
    return motion == VASwoopView::EaseInOutMotion ? t * t * (3 - 2 * t) : t;
}

QRectF interpolate(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

} // namespace

VASwoopView::VASwoopView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

VASwoopView::~VASwoopView() = default;

void VASwoopView::setClock(Clock c)
{
    swoopClock() = std::move(c);
}

// Without a set clock, seconds count from the first call that gets past the check, so only
// differences between readings mean anything.
double VASwoopView::now()
{
    if (swoopClock())
        return swoopClock()();
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return double(elapsed.nsecsElapsed()) / 1e9;
}

void VASwoopView::setContentTransform(const QPointF &origin, double scale)
{
    m_origin = origin;
    m_scale = scale > 0 ? scale : 1;
}

// Finds the entry by cell identity. The pointer aims into m_entries, so adding another cell can
// invalidate it.
VASwoopView::Entry *VASwoopView::entry(Cell *cell)
{
    for (Entry &e : m_entries)
        if (e.cell.get() == cell)
            return &e;
    return nullptr;
}

const VASwoopView::Entry *VASwoopView::entry(Cell *cell) const
{
    for (const Entry &e : m_entries)
        if (e.cell.get() == cell)
            return &e;
    return nullptr;
}

void VASwoopView::addCellIfAbsent(Cell *cell, const QRectF &frame)
{
    if (!cell || entry(cell))
        return;
    Entry e;
    e.cell = platform::Ref<Cell>(cell);
    e.frame = e.fromFrame = e.toFrame = frame;
    m_entries.push_back(std::move(e));
    setNeedsDisplayInContentRect(frame);
}

void VASwoopView::addCellIfAbsentParameter(Cell *cell, const QRectF &frame, double parameter)
{
    if (!cell || entry(cell))
        return;
    addCellIfAbsent(cell, frame);
    entry(cell)->parameter = parameter;
}

void VASwoopView::moveCellToFrame(Cell *cell, const QRectF &frame, double duration, int motion)
{
    Entry *e = entry(cell);
    if (!e)
        return;
    // Starting from the current frame lets a new move take over from a running one without a jump.
    e->fromFrame = e->frame;
    e->toFrame = frame;
    e->frameStart = now();
    e->frameDuration = duration;
    e->frameMotion = motion;
    e->frameMoving = true;
    // Cleared so that tick reports the end of this move too.
    m_reportedEnd = false;
    startTimer();
}

void VASwoopView::moveCellToParameter(Cell *cell, double parameter, double duration, int motion)
{
    Entry *e = entry(cell);
    if (!e)
        return;
    // A cell without a parameter starts from 1, the opacity it has been drawn with by the base
    // class.
    e->parameterTrack = Track{e->parameter.value_or(1), parameter, now(), duration, motion, true};
    m_reportedEnd = false;
    startTimer();
}

std::vector<VASwoopView::Cell *> VASwoopView::cells() const
{
    std::vector<Cell *> result;
    for (const Entry &e : m_entries)
        result.push_back(e.cell.get());
    return result;
}

QRectF VASwoopView::frameOfCell(Cell *cell) const
{
    const Entry *e = entry(cell);
    return e ? e->frame : QRectF();
}

std::optional<double> VASwoopView::parameterOfCell(Cell *cell) const
{
    const Entry *e = entry(cell);
    return e ? e->parameter : std::nullopt;
}

bool VASwoopView::isMoving() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry &e) { return e.frameMoving || e.parameterTrack.active; });
}

void VASwoopView::startTimer()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        // About 60 ticks a second; positions come from the clock, so a late tick costs smoothness,
        // not timing.
        m_timer->setInterval(16);
        connect(m_timer, &QTimer::timeout, this, &VASwoopView::tick);
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void VASwoopView::tick()
{
    const double t = now();
    for (Entry &e : m_entries) {
        if (e.frameMoving) {
            const QRectF old = e.frame;
            const double p = progress(e.frameStart, e.frameDuration, e.frameMotion, t);
            e.frame = interpolate(e.fromFrame, e.toFrame, p);
            if (p >= 1) {
                // Lands on the exact target, free of rounding from the interpolation.
                e.frame = e.toFrame;
                e.frameMoving = false;
            }
            // The union covers both the place the cell left and the one it now takes.
            setNeedsDisplayInContentRect(old | e.frame);
        }
        if (e.parameterTrack.active) {
            const Track &track = e.parameterTrack;
            const double p = progress(track.start, track.duration, track.motion, t);
            e.parameter = track.from + (track.to - track.from) * p;
            if (p >= 1) {
                e.parameter = track.to;
                e.parameterTrack.active = false;
            }
            setNeedsDisplayInContentRect(e.frame);
        }
    }
    if (!isMoving() && !m_reportedEnd) {
        // The flag is set and the timer stopped before didMove, so a move started from inside
        // didMove clears the flag and restarts the timer. The call also comes after the loop,
        // where adding cells cannot upset the iteration.
        m_reportedEnd = true;
        if (m_timer)
            m_timer->stop();
        didMove();
    }
}

void VASwoopView::drawCellWithFrameParameter(QPainter *painter, Cell *cell, const QRectF &frame, std::optional<double> parameter)
{
    auto *platformCell = dynamic_cast<platform::Cell *>(cell);
    if (!platformCell)
        return;
    // Save and restore keep one cell's opacity from carrying over to the next.
    painter->save();
    painter->setOpacity(parameter.value_or(1));
    platformCell->drawWithFrameInView(painter, frame, this);
    painter->restore();
}

void VASwoopView::cellsFinished(const std::vector<Cell *> &) {}

void VASwoopView::didMove() {}

QRectF VASwoopView::pixelRect(const QRectF &content) const
{
    // Must match the translate and scale in paintEvent, or the wrong pixels are repainted.
    return QRectF(m_origin + content.topLeft() * m_scale, content.size() * m_scale);
}

void VASwoopView::setNeedsDisplayInContentRect(const QRectF &rect)
{
    // Rounds outward to whole pixels and adds two on each side for drawing that spills over the
    // edge. With origin (10, 10) and scale 2, a 20 by 10 rectangle at (5, 5) becomes 44 by 24 at
    // (18, 18).
    update(pixelRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void VASwoopView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.translate(m_origin);
    painter.scale(m_scale, m_scale);
    // Cells are painted in the order they were added, so later ones lie on top.
    for (const Entry &e : m_entries)
        drawCellWithFrameParameter(&painter, e.cell.get(), e.frame, e.parameter);
}
