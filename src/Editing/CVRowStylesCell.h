#pragma once

#include "Model/CVSelection.h"
#include "Platform/AppKit/Cell.h"

#include <QList>
#include <QPointF>
#include <QRectF>

class CVOutlineViewCellHost;
class CVThoughtBubbleIndicatorView;
class VSStyle;
namespace platform {
struct Event;
}

// The strip of style chits at the right end of a topic cell while the style
// shelf shows: one chit per style depth of the row. One shared cell serves
// every row; callers set the selections to show before each use. A pointer
// resting on a chit for 0.75 s shows the style's name in a bubble that fades
// in over 0.1 s (one indicator for the whole process).
class CVRowStylesCell : public platform::Cell {
public:
    static constexpr double Gap = 3;
    static constexpr double RightInset = 7;
    static constexpr double IndicatorDelay = 0.75;
    static constexpr double FadeTick = 0.01;
    static constexpr double FadeDuration = 0.1;

    CVRowStylesCell();
    static CVRowStylesCell *sharedStylesCell();
    // The chit side: the width of "stylewell-chit-shadow".
    static double chitSide();
    static double pressedWidth();
    static double minimumHeight() { return chitSide(); }

    const QList<CVSelection> &selections() const { return m_selections; }
    void setSelections(const QList<CVSelection> &selections) { m_selections = selections; }

    static QSizeF cellSizeForStyleCount(int count);
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    static QRectF stylesRectForBoundsStyleCount(QRectF bounds, int count);

    struct Hit {
        QRectF frame;
        QPointF origin;
        int index = -1; // -1: no chit
        CVSelection selection;
    };
    Hit calculateHitFromPoint(QPointF point, QRectF frame, bool closest) const;
    CVSelection selectionForDragLocation(QPointF point, QRectF frame) const;
    // 0 tracks (a chit lies exactly under the point), 1 does not.
    int shouldTrackMouseFromPoint(QPointF point, QRectF frame) const;
    // A click released within the slop selects the style; a drag writes it
    // to the drag pasteboard and drags its chit. Answers 0 either way.
    int trackMouseInHostCellFrame(const platform::Event &event, CVOutlineViewCellHost *host, QRectF frame);
    // The platform's standard tracking is refused.
    bool trackMouseInRectOfViewUntilMouseUp(const platform::Event &event, QRectF rect, QWidget *view,
                                            bool untilMouseUp) override;

    void drawStripInHost(QPainter *painter, QRectF frame, CVOutlineViewCellHost *host, bool firstResponder) const;

    // The name bubble.
    enum class IndicatorState { Idle, Armed, Shown };
    static void updateDragIndicator(QPointF point, QRectF frame, CVOutlineViewCellHost *host,
                                    const QList<CVSelection> &selections, int index);
    static void clearDragIndicator();
    static IndicatorState indicatorState();
    static QWidget *indicatorWindow();
    static CVThoughtBubbleIndicatorView *indicatorView();
    // Where the drag goes (tests look instead of dragging).
    using StyleDragRunner = std::function<void(VSStyle *style, const QImage &image, QPointF origin)>;
    static void setStyleDragRunner(StyleDragRunner runner);

protected:
    ~CVRowStylesCell() override;

private:
    QList<CVSelection> m_selections;
};
