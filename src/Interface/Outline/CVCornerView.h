#pragma once

#include <QWidget>

class CVOutlineView;

// The square above the vertical scroller beside the header: the outline's
// background with the header's baseline along its bottom.
class CVCornerView : public QWidget {
    Q_OBJECT
public:
    explicit CVCornerView(QWidget *parent = nullptr);
    CVOutlineView *outlineView() const { return m_outlineView; }
    void setOutlineView(CVOutlineView *view);
    bool isFlipped() const { return true; }
    void drawRect(QPainter *painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CVOutlineView *m_outlineView = nullptr;
};
