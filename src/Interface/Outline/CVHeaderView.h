#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QRectF>
#include <QWidget>

#include <vector>

class CVOutlineView;
class CVTableColumn;
class QMouseEvent;
class QPainter;
struct CVSortImageSet;

// The strip of column titles above the rows, in the scroll view's top
// margin. It holds no model state: titles, widths and sort orders come from
// the outline view's columns and data source. Coordinates are the outline
// view's x and the header's own y.
class CVHeaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype NotFound = 0x7fffffff;

    explicit CVHeaderView(QWidget *parent = nullptr);
    CVOutlineView *outlineView() const { return m_outlineView; }
    void setOutlineView(CVOutlineView *view);
    double headerHeight() const { return m_height; }
    void setHeaderHeight(double height) { m_height = height; }
    // Keeps the height, follows the view's width.
    virtual void sizeToFit();
    virtual void reloadData() { update(); }
    // The scroll view offers mouse moves here first; true consumes them.
    virtual bool scrollViewMouseMoved(QWidget *scrollView, QMouseEvent *event);
    virtual bool scrollViewMouseExited(QWidget *scrollView, QEvent *event);

    // ---- Geometry
    QRectF headerBounds() const { return QRectF(0, 0, width(), m_height); }
    QRectF headerCellFrameForTableColumn(const CVTableColumn *column) const;
    QRectF cellFrameAtIndex(qsizetype index) const;
    QRectF titleFrameForColumn(qsizetype index) const;
    // The first column whose right edge is at or right of the point; NotFound past the last.
    qsizetype columnIndexAtPoint(QPointF point) const;
    // The column whose header spans the point's x, else the last one.
    CVTableColumn *tableColumnAtPoint(QPointF point) const;
    // The column (not the note) whose 4-point band around its right edge holds the point's x.
    qsizetype columnToResizeAtPoint(QPointF point) const;
    // Measures (painter null) or draws the column's sort indicators at the
    // right of rect; answers what is left for the title.
    QRectF processSortIndicators(const CVTableColumn *column, QPainter *painter, QRectF rect) const;

    // ---- State
    bool isMouseHovering() const { return m_mouseHovering; }
    void setMouseHovering(bool flag);
    virtual bool isDrawingToScreen() const;

    // Draws the part rect of the header (tests render through this).
    void drawRect(QPainter *painter, QRectF rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    const std::vector<platform::Ref<CVTableColumn>> &columns() const;
    QRectF processSortIndicator(const CVSortImageSet &set, QPainter *painter, QRectF rect, int order) const;

    CVOutlineView *m_outlineView = nullptr;
    double m_height = 20;
    bool m_mouseHovering = false;
};
