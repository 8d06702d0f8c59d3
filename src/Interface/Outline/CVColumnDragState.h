#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QImage>

#include <memory>

class CVHeaderView;
class CVOutlineView;
class CVTableColumn;
class QPainter;
namespace platform {
class Timer;
}

// A column being moved by its title: translucent pictures of its visible
// title and cells that follow the pointer, and at most one other column
// sliding to its new place over 0.15 s.
class CVColumnDragState {
public:
    static constexpr float SlideDuration = 0.15f;

    CVColumnDragState(CVTableColumn *column, CVOutlineView *view);
    ~CVColumnDragState();
    CVColumnDragState(const CVColumnDragState &) = delete;
    CVColumnDragState &operator=(const CVColumnDragState &) = delete;

    CVTableColumn *draggedColumn() const { return m_draggedColumn.get(); }
    double draggedColumnXPosition() const { return m_xPosition; }
    void setDraggedColumnXPosition(double x) { m_xPosition = x; }

    // Starts a slide, or redirects the one running from where the column is now.
    void beginSlidingColumnFinalXPosition(CVTableColumn *column, double finalX);
    // Puts a sliding column at its final place.
    void stopSlidingColumn();
    CVTableColumn *slidingColumn() const { return m_slideColumn.get(); }
    double slidingColumnFinalXPosition() const { return m_slideFinalXPosition; }

    // Both draw in the view's own coordinates (points for the outline view).
    void drawCachedColumnHeaderInView(QPainter *painter, CVHeaderView *header) const;
    void drawCachedColumnInView(QPainter *painter, CVOutlineView *view) const;

    const QImage &cachedColumnHeaderImage() const { return m_cachedColumnHeaderImage; }
    const QImage &cachedColumnImage() const { return m_cachedColumnImage; }

    void _slideTimer();
    void _stopSliding(bool toFinalPlace);

private:
    void _cacheVisibleHeaderForColumn(CVHeaderView *header);
    void _cacheVisibleColumn(CVOutlineView *view);
    void _redisplay();

    CVOutlineView *m_view;
    platform::Ref<CVTableColumn> m_draggedColumn;
    QImage m_cachedColumnHeaderImage;
    QImage m_cachedColumnImage;
    double m_xPosition = 0;
    platform::Ref<CVTableColumn> m_slideColumn;
    double m_slideStartXPosition = 0;
    double m_slideFinalXPosition = 0;
    double m_slideStartInterval = 0;
    std::unique_ptr<platform::Timer> m_slideTimer;
};
