/*
 * Lets a press that another widget received drive the slider: the caller feeds points to
 * trackPoint(), which sets the value found by valueAtPoint(), and calls endTracking() when the
 * drag is over.
 */
#include "Attachments/CVAudioGainAdjustmentSlider.h"

#include <QStyle>
#include <QStyleOptionSlider>

CVAudioGainAdjustmentSlider::CVAudioGainAdjustmentSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(-50, 50);
    setValue(0);
    setTracking(true);
    setAttribute(Qt::WA_MacSmallSize);
}

int CVAudioGainAdjustmentSlider::valueAtPoint(QPointF point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    // Measures to the handle's middle, so the handle centres under the pointer. With a groove of
    // 100 at 0 and a handle of 10, x = 50 gives position 45 of 90, the value 0. Positions beyond
    // either end give the minimum or maximum.
    const int position = int(point.x()) - groove.x() - handle.width() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), position, std::max(1, span));
}

bool CVAudioGainAdjustmentSlider::trackPoint(QPointF point)
{
    // Once entered, the pointer may leave again and still move the slider, until endTracking().
    if (!m_entered && !rect().contains(point.toPoint()))
        return false;
    m_entered = true;
    setValue(valueAtPoint(point));
    return true;
}
