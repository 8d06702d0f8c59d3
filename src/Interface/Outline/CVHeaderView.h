#pragma once

#include <QWidget>

class CVOutlineView;
class QMouseEvent;

// The column header strip above the rows. Drawing and title editing come
// later; the outline view and its scroll view already place and ask it.
class CVHeaderView : public QWidget {
    Q_OBJECT
public:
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

private:
    CVOutlineView *m_outlineView = nullptr;
    double m_height = 20;
};
