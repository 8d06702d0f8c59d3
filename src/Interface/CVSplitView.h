#pragma once

#include <QSplitter>

class CVSplitView;

// What a split view asks of its delegate. Every answer has a default, so a
// delegate answers only what it cares about. Lengths are pixels of the split view.
class CVSplitViewDelegate {
public:
    virtual ~CVSplitViewDelegate();
    virtual void splitViewDoubleClick(CVSplitView *) {}
    virtual void splitViewFinishedResizingSubviews(CVSplitView *) {}
    virtual bool splitViewCanCollapseSubview(CVSplitView *, QWidget *) { return false; }
    virtual double splitViewConstrainMinCoordinate(CVSplitView *, double proposed, int) { return proposed; }
    virtual double splitViewConstrainMaxCoordinate(CVSplitView *, double proposed, int) { return proposed; }
    // Lays the subviews out after a resize; false leaves it to the split view.
    virtual bool splitViewResizeSubviewsWithOldSize(CVSplitView *, QSize) { return false; }
};

// A split view whose divider reports drags and double clicks to its delegate,
// keeps the delegate's limits while dragged, collapses a pane dragged past its
// limit, and draws the platform's pane-splitter divider when asked.
class CVSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit CVSplitView(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    ~CVSplitView() override;

    CVSplitViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(CVSplitViewDelegate *delegate) { m_delegate = delegate; }

    bool drawsPatternRelativeToRect() const { return m_drawsPatternRelativeToRect; }
    void setDrawsPatternRelativeToRect(bool flag);

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    // Gives view the height, taking the difference from (or giving it to) the others.
    void setHeightOfView(int height, QWidget *view);
    bool isSubviewCollapsed(QWidget *view) const;
    int dividerThickness() const { return handleWidth(); }
    int totalDividerThickness() const { return std::max(0, count() - 1) * handleWidth(); }
    // Stacks the subviews top down at their current heights.
    void tile();
    int heightOfView(QWidget *view) const;
    // The subviews' heights before the resize being handled.
    QList<int> sizesBeforeResize() const { return m_sizesBeforeResize; }

    // The divider's drag, as the handle does it (tests drive it directly).
    void dragDividerTo(int index, int position, bool finished);
    void doubleClickDivider();

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CVSplitViewHandle;
    void _reduceHeightAfterView(int height, int index, QList<int> &sizes) const;
    void _addHeightAfterView(int height, int index, QList<int> &sizes) const;

    CVSplitViewDelegate *m_delegate = nullptr; // not retained
    bool m_drawsPatternRelativeToRect = false;
    QList<int> m_sizesBeforeResize;
};
