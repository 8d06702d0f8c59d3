#include "Platform/AppKit/Stepper.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Timer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double FirstRepeatDelay = 0.5;
constexpr double RepeatInterval = 0.1;
} // namespace

Stepper::Stepper(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Stepper::~Stepper() = default;

void Stepper::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    update();
}

void Stepper::setMinValue(double value)
{
    m_minimum = value;
    setDoubleValue(m_value);
}

void Stepper::setMaxValue(double value)
{
    m_maximum = value;
    setDoubleValue(m_value);
}

void Stepper::step(bool up)
{
    setDoubleValue(m_value + (up ? m_increment : -m_increment));
    if (!m_action.isEmpty())
        Application::shared()->sendActionToFrom(m_action, m_target.get(), this);
}

QSize Stepper::sizeHint() const
{
    return QSize(15, 22);
}

void Stepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSpinBox option;
    option.initFrom(this);
    option.rect = rect();
    option.frame = false;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepNone;
    if (isEnabled() && m_value < m_maximum)
        option.stepEnabled |= QAbstractSpinBox::StepUpEnabled;
    if (isEnabled() && m_value > m_minimum)
        option.stepEnabled |= QAbstractSpinBox::StepDownEnabled;
    if (m_pressed) {
        option.activeSubControls = m_pressed > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, this);
}

void Stepper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = event->position().y() < height() * 0.5 ? 1 : -1;
    step(m_pressed > 0);
    if (m_autorepeat) {
        m_repeat = TimerSource::shared().createTimer();
        m_repeat->start(FirstRepeatDelay, false, [this] {
            step(m_pressed > 0);
            m_repeat->start(RepeatInterval, true, [this] { step(m_pressed > 0); });
        });
    }
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent *event)
{
    stopRepeating();
    QWidget::mouseReleaseEvent(event);
}

void Stepper::stopRepeating()
{
    if (m_repeat)
        m_repeat->stop();
    m_repeat.reset();
    m_pressed = 0;
    update();
}

} // namespace platform
