/*
 * Draws a two-arrow control and changes a bounded double by mouse, keyboard or assistive
 * technology. Every change of value passes through setDoubleValue, which clamps, repaints and
 * tells accessibility clients, but sends no action. The action is sent separately by step, by the
 * paging and Home/End keys and by the accessible interface, so an owner can set the value without
 * hearing its own change back. A press sets m_pressed, which gives the direction of repeated steps
 * and the sunken arrow, until stopRepeating clears it.
 */
#include "Platform/AppKit/Stepper.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Timer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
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

class StepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepperAccessible(Stepper *stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}
    Stepper *stepper() const { return static_cast<Stepper *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is an untyped pointer and the class has two bases, so the cast must pick the
        // value interface's part of the object; a plain this would point at the wrong one.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return stepper()->doubleValue(); }
    void setCurrentValue(const QVariant &value) override
    {
        // As steps would take it there: the owner hears of the change by its action.
        const double target = value.toDouble();
        if (target == stepper()->doubleValue() || !stepper()->isEnabled())
            return;
        stepper()->setDoubleValue(target);
        if (!stepper()->action().isEmpty())
            Application::shared()->sendActionToFrom(stepper()->action(), stepper()->target(), stepper());
    }
    QVariant maximumValue() const override { return stepper()->maxValue(); }
    QVariant minimumValue() const override { return stepper()->minValue(); }
    QVariant minimumStepSize() const override { return stepper()->increment(); }
};

QAccessibleInterface *stepperAccessible(const QString &, QObject *object)
{
    auto *stepper = qobject_cast<Stepper *>(object);
    // Null for other objects lets Qt go on to its other factories.
    return stepper ? new StepperAccessible(stepper) : nullptr;
}
} // namespace

Stepper::Stepper(QWidget *parent) : QWidget(parent)
{
    // A static initialiser runs once, so the factory is installed with the first stepper and not
    // again for later ones.
    static const bool readable = [] {
        QAccessible::installFactory(stepperAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Stepper::~Stepper() = default;

void Stepper::setDoubleValue(double value)
{
    // NaN and infinities leave the value as it was.
    if (!std::isfinite(value))
        return;
    const double before = m_value;
    // std::clamp needs its low bound not above its high one, which can fail while the bounds are
    // set one after the other. With a maximum of 59, setMinValue(100) clamps between 100 and 100,
    // so the minimum wins and the value becomes 100.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    update();
    if (m_value != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, m_value);
        QAccessible::updateAccessibility(&changed);
    }
}

void Stepper::setMinValue(double value)
{
    m_minimum = value;
    // Setting the value to itself pulls it inside the new bound; no action is sent if it moves.
    setDoubleValue(m_value);
}

void Stepper::setMaxValue(double value)
{
    m_maximum = value;
    setDoubleValue(m_value);
}

void Stepper::step(bool up)
{
    // The action follows even when the value cannot move: at 59 with a maximum of 59, a step up
    // leaves 59 and still sends.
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
    // An arrow is drawn as available only while there is room to move its way, so at the minimum
    // the down arrow is greyed.
    if (isEnabled() && m_value < m_maximum)
        option.stepEnabled |= QAbstractSpinBox::StepUpEnabled;
    if (isEnabled() && m_value > m_minimum)
        option.stepEnabled |= QAbstractSpinBox::StepDownEnabled;
    if (m_pressed) {
        option.activeSubControls = m_pressed > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void Stepper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The upper half counts as up: at the hinted height of 22, y = 10 steps up and y = 11 steps
    // down.
    m_pressed = event->position().y() < height() * 0.5 ? 1 : -1;
    step(m_pressed > 0);
    if (m_autorepeat) {
        m_repeat = TimerSource::shared().createTimer();
        // The first wait is a single shot whose callback steps and restarts the same timer as a
        // repeating one. An arrow held for 0.75 s thus steps at about 0, 0.5, 0.6 and 0.7 s, four
        // times.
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

void Stepper::keyPressEvent(QKeyEvent *event)
{
    // Keys with modifiers go to the base class, so shortcuts are not taken for steps. The keypad
    // flag is let through because arrow keys can carry it.
    if (!isEnabled() || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double before = m_value;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        step(event->key() == Qt::Key_Up);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Ten increments in one move, clamped as usual: with the default range, Page Up from 55
        // asks for 65 and gives 59.
        setDoubleValue(m_value + (event->key() == Qt::Key_PageUp ? 10 : -10) * m_increment);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        setDoubleValue(event->key() == Qt::Key_Home ? m_minimum : m_maximum);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Up and Down have already sent the action in step, so sending here too would double it. The
    // other keys send only if the value moved: End at the maximum sends nothing.
    if (m_value != before && event->key() != Qt::Key_Up && event->key() != Qt::Key_Down && !m_action.isEmpty())
        Application::shared()->sendActionToFrom(m_action, m_target.get(), this);
}

void Stepper::stopRepeating()
{
    // There is no timer when autorepeat is off or no press came first, yet the arrow must still be
    // released.
    if (m_repeat)
        m_repeat->stop();
    m_repeat.reset();
    m_pressed = 0;
    update();
}

} // namespace platform
