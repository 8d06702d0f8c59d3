#pragma once

#include <QAbstractScrollArea>
#include <QPointF>
#include <QSizeF>

class CVOutlineView;
class CVScrollView;

// Told before the scroll view scrolls (the informal delegate of the scroll view).
class CVScrollViewDelegate {
public:
    virtual ~CVScrollViewDelegate();
    virtual void scrollViewWillScrollToPoint(CVScrollView *scrollView, const QPointF &point) = 0;
};

// The scroll view around an outline view: the outline view is its viewport
// and keeps a virtual frame in points; the header and the corner sit in the
// top viewport margin. Tiling places them and the scrollers, then tells the
// document view; mouse moves reach the header first.
class CVScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CVScrollView(QWidget *parent = nullptr);
    ~CVScrollView() override;

    CVOutlineView *documentView() const { return m_documentView; }
    void setDocumentView(CVOutlineView *view);
    CVScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(CVScrollViewDelegate *delegate) { m_delegate = delegate; }

    void tile();
    // The area the document shows, in points.
    virtual QSizeF contentSize() const;
    bool hasHorizontalScroller() const { return m_hasHorizontalScroller; }
    void setHasHorizontalScroller(bool flag);
    QPointF scrollOrigin() const;
    void scrollClipViewToPoint(const QPointF &point);
    void scrollRectToVisible(const QRectF &rect);
    int platformTileCount() const { return m_platformTiles; }

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    virtual void _platformTile();

private:
    void _contentSizeChanged();

    CVOutlineView *m_documentView = nullptr;
    CVScrollViewDelegate *m_delegate = nullptr;
    bool m_hasHorizontalScroller = false;
    bool m_tiling = false;
    int m_platformTiles = 0;
    // Times the horizontal scroller went since the scroll view's own size
    // last changed (see setHasHorizontalScroller).
    int m_horizontalScrollerFlips = 0;
};
