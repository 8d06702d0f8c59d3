#pragma once

#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QWidget>

// The name bubble over a style chit: the title in a rounded, translucent
// white bubble whose arrow points down at the chit. Its size follows the title.
class CVThoughtBubbleIndicatorView : public QWidget {
public:
    explicit CVThoughtBubbleIndicatorView(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    const QString &title() const { return m_title; }
    // In points: {text width + 4 + 2 R, arrow height + 4 + 2 R}.
    QSizeF bubbleSize() const { return m_bubbleSize; }
    double capRadius() const { return m_capRadius; }
    double arrowHeight() const { return m_arrowHeight; }
    static QFont titleFont();

    // The outline in the view's coordinates (y down): caps above, the arrow's tip at the bottom.
    QPainterPath bubbleOutline() const;
    // Draws into any painter, y growing downwards, the bubble in {0, 0, size}.
    void drawBubble(QPainter *painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QSizeF m_stringSize;
    QSizeF m_bubbleSize;
    double m_capRadius = 0;
    double m_arrowHeight = 0;
};
