/*
 * Lays out, hit-tests and draws a row of style chits, follows clicks and drags on them, and runs
 * the delayed name bubble. Drawing and hit testing both step by chit side plus gap, so a change to
 * one must be made to the other. The cell holds only the current selections, which must be set
 * before it is measured, hit or drawn. The bubble's state lives apart in one static record: a
 * pointer move arms a timer, the timer builds the window, and the same timer then drives the fade
 * until clearing resets it.
 */
#include "Editing/CVRowStylesCell.h"

#include "Editing/CVOutlineViewCellHost.h"
#include "Editing/CVThoughtBubbleIndicatorView.h"
#include "Model/CVItem.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/Timer.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QPalette>
#include <QGuiApplication>
#include <QPointer>

#include <cmath>

namespace {

// The one bubble's state. The host is a borrowed pointer, so the indicator must be cleared before
// that host goes away.
struct Indicator {
    CVRowStylesCell::IndicatorState state = CVRowStylesCell::IndicatorState::Idle;
    QRectF frame;
    CVOutlineViewCellHost *host = nullptr;
    QList<CVSelection> selections;
    int index = -1;
    QPointF point{-1, -1};
    // Serves twice: once for the resting delay, then repeating for the fade.
    std::unique_ptr<platform::Timer> timer;
    double fadeElapsed = 0;
    // Turns null by itself when the window is destroyed. The view is the window's child, so its
    // plain pointer counts only while this one is set.
    QPointer<QWidget> window;
    CVThoughtBubbleIndicatorView *view = nullptr;
};

Indicator &indicator()
{
    static Indicator shared;
    return shared;
}

CVRowStylesCell::StyleDragRunner &dragRunner()
{
    static CVRowStylesCell::StyleDragRunner runner;
    return runner;
}

// Null without a host or when the selection's item is not a CVItem; callers must allow for that.
VSStyle *styleOf(CVOutlineViewCellHost *host, const CVSelection &selection)
{
    auto *item = dynamic_cast<CVItem *>(selection.item());
    return host && item ? host->styleForItemDepth(item, selection.depth()) : nullptr;
}

// Runs when the resting delay ends. It works from the stored point and selections, and it
// overwrites the shared cell's selections, so other users of the cell must set theirs again.
void showBubble()
{
    Indicator &ind = indicator();
    CVRowStylesCell *cell = CVRowStylesCell::sharedStylesCell();
    cell->setSelections(ind.selections);
    // Asks for the closest chit, so a pointer resting in a gap still names a neighbour.
    const CVRowStylesCell::Hit hit = cell->calculateHitFromPoint(ind.point, ind.frame, true);
    VSStyle *style = hit.index >= 0 ? styleOf(ind.host, hit.selection) : nullptr;
    if (!style) {
        CVRowStylesCell::clearDragIndicator();
        return;
    }
    // The names depend on the selection, so they are brought up to date before the title is read
    // below.
    if (ind.host)
        ind.host->updateSelectionRelativeStyleNames(hit.selection);
    delete ind.window.data();
    auto *window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("styleNameBubble"));
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    auto *view = new CVThoughtBubbleIndicatorView(window);
    view->setTitle(style->selectionRelativeName());
    window->resize(view->size());
    // Without a compositor translucency shows black: the shape also masks the window.
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    // The 2-point stroke is centred on the outline and so adds 1 point outside it, which keeps the
    // mask from cutting the bubble's edge.
    const QPainterPath shape = stroker.createStroke(view->bubbleOutline()).united(view->bubbleOutline());
    window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    // The arrow tip stands 2 points into the chit's top edge, centred on it.
    QPoint anchor(int(hit.origin.x() + std::floor(CVRowStylesCell::pressedWidth() * 0.5)), int(hit.origin.y() + 2));
    // The anchor is in cell coordinates until the host's widget maps it to the screen; without a
    // widget it is used as it is.
    if (QWidget *host = ind.host ? ind.host->outlineViewWidget() : nullptr)
        anchor = host->mapToGlobal(ind.host->widgetPointForCellPoint(anchor).toPoint());
    // Centres the bubble over the anchor with its bottom edge on it: a view 81 wide starts 40 to
    // the left.
    window->move(anchor.x() - int(std::floor(view->width() * 0.5)), anchor.y() - view->height());
    // Set before the window shows, so it does not flash at full strength ahead of the fade.
    window->setWindowOpacity(0);
    window->show();
    ind.window = window;
    ind.view = view;
    ind.state = CVRowStylesCell::IndicatorState::Shown;
    ind.fadeElapsed = 0;
    ind.timer->start(CVRowStylesCell::FadeTick, true, [] {
        Indicator &i = indicator();
        i.fadeElapsed += CVRowStylesCell::FadeTick;
        // Ten steps of 0.01 add up to slightly less than 0.1 in floating point. The small addition
        // lets the tenth tick reach 1 and stop the timer, where an eleventh would otherwise be
        // needed.
        const double alpha = std::min(1.0, i.fadeElapsed / CVRowStylesCell::FadeDuration + 1e-9);
        if (i.window)
            i.window->setWindowOpacity(std::min(1.0, alpha));
        if (alpha >= 1.0)
            i.timer->stop();
    });
}

} // namespace

CVRowStylesCell::CVRowStylesCell() = default;
CVRowStylesCell::~CVRowStylesCell() = default;

CVRowStylesCell *CVRowStylesCell::sharedStylesCell()
{
    static platform::Ref<CVRowStylesCell> shared = platform::make<CVRowStylesCell>();
    return shared.get();
}

// Measured once and kept for the process; 14 stands in when the image is not found.
double CVRowStylesCell::chitSide()
{
    static const double side = [] {
        VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("stylewell-chit-shadow"));
        return image ? image->size().width() : 14.0;
    }();
    return side;
}

double CVRowStylesCell::pressedWidth()
{
    static const double width = [] {
        VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("stylewell-chit-pressed"));
        return image ? image->size().width() : 20.0;
    }();
    return width;
}

QSizeF CVRowStylesCell::cellSizeForStyleCount(int count)
{
    // Without this, no chits would give a width of minus one gap.
    if (count <= 0)
        return QSizeF(0, 0);
    // Gaps lie only between chits: three chits of side 14 take 42 + 6 = 48.
    return QSizeF(chitSide() * count + Gap * (count - 1), chitSide());
}

QSizeF CVRowStylesCell::cellSizeForBounds(QRectF) const
{
    return cellSizeForStyleCount(int(m_selections.size()));
}

// Right-aligned and centred vertically on a whole coordinate. With bounds at (0, 10) sized 200 by
// 20 and three chits of side 14, x is 200 - 48 - 7 = 145 and y is 10 + 3 = 13.
QRectF CVRowStylesCell::stylesRectForBoundsStyleCount(QRectF bounds, int count)
{
    const QSizeF size = cellSizeForStyleCount(count);
    return QRectF(QPointF(bounds.right() - size.width() - RightInset,
                          std::rint(bounds.y() + (bounds.height() - size.height()) * 0.5)),
                  size);
}

// Strict mode needs the point inside the frame and on a chit. Closest mode ignores the vertical
// position and misses only when there are no selections. A miss keeps index -1 and an empty
// selection.
CVRowStylesCell::Hit CVRowStylesCell::calculateHitFromPoint(QPointF point, QRectF frame, bool closest) const
{
    Hit hit;
    hit.frame = frame;
    if (!closest && !frame.contains(point))
        return hit;
    if (m_selections.isEmpty())
        return hit;
    const double side = chitSide();
    // A point left of the strip counts as its left edge, so closest mode gives the first chit.
    const double d = std::max(0.0, point.x() - frame.x());
    int i = int(std::floor(d / (side + Gap)));
    const double r = d - i * (side + Gap);
    if (r > side) {
        if (!closest)
            return hit;
        // Picks the nearer side of the gap. With side 14 and gap 3, a distance of 32 leaves r = 15
        // and stays on chit 1, while 33 leaves r = 16 and moves to chit 2.
        i += int(std::rint((r - side) / Gap));
    }
    if (i >= m_selections.size()) {
        if (!closest)
            return hit;
        // Past the right end the last chit is the closest.
        i = int(m_selections.size()) - 1;
    }
    hit.origin = QPointF(frame.x() + i * (side + Gap), frame.y());
    hit.index = i;
    hit.selection = m_selections.at(i);
    return hit;
}

CVSelection CVRowStylesCell::selectionForDragLocation(QPointF point, QRectF frame) const
{
    const Hit hit = calculateHitFromPoint(point, frame, true);
    return hit.index >= 0 ? hit.selection : CVSelection();
}

int CVRowStylesCell::shouldTrackMouseFromPoint(QPointF point, QRectF frame) const
{
    return calculateHitFromPoint(point, frame, false).index >= 0 ? 0 : 1;
}

int CVRowStylesCell::trackMouseInHostCellFrame(const platform::Event &event, CVOutlineViewCellHost *host, QRectF frame)
{
    if (!host)
        return 0;
    // The hit keeps its own copy of the selection, so it still holds if the shared cell is given
    // other selections while the mouse is tracked.
    const Hit hit = calculateHitFromPoint(event.location, frame, false);
    if (hit.index < 0)
        return 0;
    auto *item = dynamic_cast<CVItem *>(hit.selection.item());
    // Half the pressed chit's width each way, which is 10 points at the fallback width of 20.
    const double slop = pressedWidth() * 0.5;
    QPointF offset;
    const int moved = host->trackMouseDownUntilMouseMovesOffset(event, QSizeF(slop, slop), &offset);
    VSStyle *style = styleOf(host, hit.selection);
    if (!moved) {
        if (item)
            host->selectStyleForItemDepthExtendSelection(item, hit.selection.depth(), false);
        if (QWidget *view = host->outlineViewWidget())
            view->setFocus();
        return 0;
    }
    // A click needs only the item, but a drag has nothing to write or draw without a style.
    if (!style)
        return 0;
    platform::Pasteboard *pasteboard = platform::Pasteboard::pasteboardWithName(QStringLiteral("Apple CFPasteboard drag"));
    // Written before the runner is called, so the drag finds its data in place; with no runner
    // set, this is all a drag does.
    VSStyle::writeStylesToPasteboardFlatten({platform::Ref<VSStyle>(style)}, pasteboard, false);
    const double width = pressedWidth();
    const QImage image = style->chitWithSize(QSize(int(width), int(width)));
    // The origin is the chit's top left moved down by the image height and then by the mouse
    // offset: a chit at (17, 0), width 20 and offset (12, 0) give (29, 20).
    if (dragRunner())
        dragRunner()(style, image, QPointF(hit.origin.x(), hit.origin.y() + width) + offset);
    return 0;
}

bool CVRowStylesCell::trackMouseInRectOfViewUntilMouseUp(const platform::Event &, QRectF, QWidget *, bool)
{
    VBRejectUnusedImplementation("CVRowStylesCell", "trackMouse:inRect:ofView:untilMouseUp:");
}

void CVRowStylesCell::drawStripInHost(QPainter *painter, QRectF frame, CVOutlineViewCellHost *host,
                                      bool firstResponder) const
{
    if (!host)
        return;
    double x = std::rint(frame.x());
    const double bottom = std::rint(frame.y() + frame.height());
    const QSize chitSize = VSStyle::bestMultipleChitSize();
    VAImage *shadow = VAImage::imageNamedInBundle(QStringLiteral("stylewell-chit-shadow"));
    const CVSelection destination = host->styleDraggingDestination();
    const QPalette palette = QGuiApplication::palette();
    for (const CVSelection &selection : m_selections) {
        VSStyle *style = styleOf(host, selection);
        const QImage chit = style ? style->chitWithSize(chitSize) : QImage();
        // Image sizes are in pixels, so the ratio turns them into points: 24 pixels at ratio 2
        // draw 12 wide.
        const double w = chit.isNull() ? chitSize.width() : chit.width() / chit.devicePixelRatio();
        const double h = chit.isNull() ? chitSize.height() : chit.height() / chit.devicePixelRatio();
        auto *item = dynamic_cast<CVItem *>(selection.item());
        // While a style is dragged over the host, only the drop target gets the ring; otherwise
        // the selected styles do.
        bool ring = destination.item() ? destination == selection
                                       : (item && host->isStyleSelectedForItemDepth(item, selection.depth()));
        const QRectF box(x + 1, bottom - 1 - h, w, h);
        // Drawn first, since the white fill and the chit then cover the inner half of the 4-point
        // stroke and leave 2 points showing around the box.
        if (ring) {
            const QColor colour = palette.color(firstResponder ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            QPainterPath path;
            path.addRoundedRect(box, 2, 2);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->strokePath(path, QPen(colour, 4));
            painter->restore();
        }
        if (shadow)
            shadow->drawFlippedInRectFromRect(painter, QRectF(x, bottom - shadow->size().height(), shadow->size().width(),
                                                             shadow->size().height()));
        // Shows through a chit's transparent parts, and is the whole box when the style has no
        // chit.
        painter->fillRect(box, Qt::white);
        if (!chit.isNull())
            painter->drawImage(box, chit);
        x += chitSide() + Gap;
    }
}

// The name bubble -----------------------------------------------------------------

void CVRowStylesCell::updateDragIndicator(QPointF point, QRectF frame, CVOutlineViewCellHost *host,
                                          const QList<CVSelection> &selections, int index)
{
    // Leaving the frame cancels the bubble. A repeat of the same point leaves a running delay or a
    // shown bubble alone, while a move to another point hides it and starts the delay again.
    Indicator &ind = indicator();
    if (!frame.contains(point)) {
        clearDragIndicator();
        return;
    }
    if (point == ind.point)
        return;
    // Has to come before the new values are stored, because it resets those same fields.
    clearDragIndicator();
    ind.frame = frame;
    ind.point = point;
    ind.host = host;
    ind.selections = selections;
    ind.index = index;
    if (!ind.timer)
        ind.timer = platform::TimerSource::shared().createTimer();
    ind.state = IndicatorState::Armed;
    ind.timer->start(IndicatorDelay, false, [] { showBubble(); });
}

// Works in any state and may be called repeatedly. Resetting the point lets the same position arm
// the indicator again afterwards.
void CVRowStylesCell::clearDragIndicator()
{
    Indicator &ind = indicator();
    ind.point = QPointF(-1, -1);
    ind.host = nullptr;
    ind.selections.clear();
    ind.index = -1;
    if (ind.timer) {
        ind.timer->stop();
        ind.timer.reset(); // the next arming takes a timer of the current source
    }
    // Takes the child view with it, so the view pointer is dropped too.
    delete ind.window.data();
    ind.window = nullptr;
    ind.view = nullptr;
    ind.state = IndicatorState::Idle;
}

CVRowStylesCell::IndicatorState CVRowStylesCell::indicatorState()
{
    return indicator().state;
}

QWidget *CVRowStylesCell::indicatorWindow()
{
    return indicator().window;
}

CVThoughtBubbleIndicatorView *CVRowStylesCell::indicatorView()
{
    return indicator().window ? indicator().view : nullptr;
}

void CVRowStylesCell::setStyleDragRunner(StyleDragRunner runner)
{
    dragRunner() = std::move(runner);
}
