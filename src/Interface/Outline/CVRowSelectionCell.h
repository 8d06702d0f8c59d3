#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Draws the rounded frame of selected rows and columns: outlined, filled
// translucently or solid by its fill alpha, closed (bottom style 0) or as a
// tab open at the bottom (style 1); other styles draw nothing.
class CVRowSelectionCell : public platform::RefCounted {
public:
    explicit CVRowSelectionCell(const QString &text);
    // Refused: the selection cell shows no image.
    static platform::Ref<CVRowSelectionCell> createImageCell();

    float fillAlpha() const { return m_fillAlpha; }
    void setFillAlpha(float alpha) { m_fillAlpha = alpha; }
    float curveRadius() const { return m_curveRadius; }
    void setCurveRadius(float radius) { m_curveRadius = radius; }
    int bottomStyle() const { return m_bottomStyle; }
    void setBottomStyle(int style) { m_bottomStyle = style; }

    void drawWithFrameInViewSelectionColor(QPainter *painter, const QRectF &frame, QWidget *view, const QColor &color) const;
    // With the view's selection colour: strong while it has the focus, grey otherwise.
    void drawWithFrameInView(QPainter *painter, const QRectF &frame, QWidget *view) const;
    static QColor selectedControlColor(const QWidget *view);

private:
    float m_fillAlpha = 0;
    float m_curveRadius = 7;
    int m_bottomStyle = 0;
};
