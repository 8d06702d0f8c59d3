#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

// A transparent overlay that moves and fades cells over time: each cell has a
// frame and an optional parameter (its opacity, or whatever the subclass
// makes of it) and may be moved to a new frame and parameter over a duration.
// Frames are in the coordinates of the view it lies over (points), mapped to
// its own pixels by setContentTransform. Once every move is done it reports
// didMove. Clicks pass through it.
class VASwoopView : public QWidget {
    Q_OBJECT
public:
    using Cell = platform::RefCounted;
    enum Motion { LinearMotion = 0, EaseInOutMotion = 1 };

    explicit VASwoopView(QWidget *parent = nullptr);
    ~VASwoopView() override;

    // Seconds, for every swoop view of the process (tests drive it).
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();

    // Where the covered view's point (0, 0) lies in this widget and how many
    // pixels a point is.
    void setContentTransform(const QPointF &origin, double scale);
    // The content rectangle this view covers (in the covered view's points).
    QRectF contentFrame() const { return m_contentFrame; }
    void setContentFrame(const QRectF &frame) { m_contentFrame = frame; }

    void addCellIfAbsent(Cell *cell, const QRectF &frame);
    void addCellIfAbsentParameter(Cell *cell, const QRectF &frame, double parameter);
    void moveCellToFrame(Cell *cell, const QRectF &frame, double duration, int motion);
    void moveCellToParameter(Cell *cell, double parameter, double duration, int motion);
    std::vector<Cell *> cells() const;
    QRectF frameOfCell(Cell *cell) const;
    std::optional<double> parameterOfCell(Cell *cell) const;
    bool isMoving() const;

    // Brings every cell to where the clock says; reports the end once.
    void tick();

protected:
    // Draws one cell; the base draws platform cells with their frame.
    virtual void drawCellWithFrameParameter(QPainter *painter, Cell *cell, const QRectF &frame,
                                            std::optional<double> parameter);
    // Every cell has reached its target: the subclass settles them.
    virtual void cellsFinished(const std::vector<Cell *> &cells);
    virtual void didMove();
    // Marks a content rectangle for redrawing.
    virtual void setNeedsDisplayInContentRect(const QRectF &rect);
    void paintEvent(QPaintEvent *event) override;

private:
    struct Track {
        double from = 0, to = 0, start = 0, duration = 0;
        int motion = LinearMotion;
        bool active = false;
    };
    struct Entry {
        platform::Ref<Cell> cell;
        QRectF frame, fromFrame, toFrame;
        double frameStart = 0, frameDuration = 0;
        int frameMotion = LinearMotion;
        bool frameMoving = false;
        std::optional<double> parameter;
        Track parameterTrack;
    };
    Entry *entry(Cell *cell);
    const Entry *entry(Cell *cell) const;
    void startTimer();
    QRectF pixelRect(const QRectF &content) const;

    std::vector<Entry> m_entries;
    QTimer *m_timer = nullptr;
    QPointF m_origin;
    double m_scale = 1;
    QRectF m_contentFrame;
    bool m_reportedEnd = false;
};
