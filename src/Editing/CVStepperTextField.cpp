/*
 * Joins a number field to a stepper and a label without owning either. Values set in code or typed
 * go through the base field first and are then copied to the stepper; a stepper click comes back
 * through takeDoubleValueFrom, which also sends the field's action. The formatter, when there is
 * one, converts between text and number in both directions and supplies the stepper's increment
 * and limits. Both controls are held by guarded pointers, so either may be absent or destroyed
 * first.
 */
#include "Editing/CVStepperTextField.h"

#include "Model/CVFormatter.h"
#include "Model/CVSteppingFormatter.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Log.h"

#include <QAbstractButton>
#include <QLabel>

#include <cmath>

namespace {

// The action given to the stepper; it names the field's takeDoubleValueFrom method.
const QString TakeDoubleValueFrom = QStringLiteral("takeDoubleValueFrom:");

// A label's text shows the state; other controls follow it.
void applyEnabledStateToLabel(QWidget *label, bool enabled)
{
    if (!label)
        return;
    if (auto *field = qobject_cast<platform::TextField *>(label)) {
        field->changeColorAsIfEnabledStateWas(enabled);
    } else if (auto *text = qobject_cast<QLabel *>(label)) {
        // The label widget itself stays enabled, so Qt paints it from the active or inactive
        // group. The chosen colour therefore goes into each group.
        QPalette palette = text->palette();
        const QColor color = QPalette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::WindowText, color);
        text->setPalette(palette);
    } else {
        label->setEnabled(enabled);
    }
}

} // namespace

CVStepperTextField::CVStepperTextField(QWidget *parent) : platform::TextField(parent) {}

CVStepperTextField::~CVStepperTextField() = default;

void CVStepperTextField::awakeFromNib()
{
    applyEnabledStateToLabel(m_labelControl, isEnabled());
    if (m_stepper)
        m_stepper->setEnabled(isEnabled());
}

void CVStepperTextField::setStepper(platform::Stepper *stepper)
{
    // Disconnects the former stepper, which would otherwise go on changing this field.
    if (m_stepper) {
        m_stepper->setTarget(nullptr);
        m_stepper->setAction(QString());
    }
    m_stepper = stepper;
    if (!stepper)
        return;
    // The new stepper takes the field's value and state, not the other way round.
    stepper->setDoubleValue(doubleValue());
    stepper->setEnabled(isEnabled());
    stepper->setTarget(this);
    stepper->setAction(TakeDoubleValueFrom);
    _synchronizeFormatterAndStepper();
    // Once more within the formatter's limits, so the stepper's own default range does not clip the value.
    moveStepper();
}

// Null detaches the label. A label that already has a buddy keeps it, so an association made
// elsewhere is not taken over.
void CVStepperTextField::setLabelControl(QWidget *control)
{
    if (control == m_labelControl)
        return;
    m_labelControl = control;
    applyEnabledStateToLabel(control, isEnabled());
    // A screen reader names the field after the label it reads beside it.
    if (auto *label = qobject_cast<QLabel *>(control); label && !label->buddy())
        label->setBuddy(this);
}

// Reads the text of a button, a label or a line edit; another kind of control, or none, gives an
// empty string.
QString CVStepperTextField::label() const
{
    QWidget *control = m_labelControl;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *text = qobject_cast<QLabel *>(control))
        return text->text();
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    return QString();
}

void CVStepperTextField::setLabel(const QString &label)
{
    QWidget *control = m_labelControl;
    if (!control) {
        platform::log(QStringLiteral("%1 %2 - ignoring attempt to set a label because we don't have a label field.")
                          .arg(QStringLiteral("CVStepperTextField"), QStringLiteral("setLabel:")));
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(label);
    else if (auto *text = qobject_cast<QLabel *>(control))
        text->setText(label);
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setText(label);
}

// Null is allowed: text conversion goes back to the base field and the stepper's increment to 1.
void CVStepperTextField::setFormatter(CVFormatter *formatter)
{
    m_formatter = formatter;
    _synchronizeFormatterAndStepper();
}

void CVStepperTextField::_synchronizeFormatterAndStepper()
{
    if (!m_stepper)
        return;
    const auto *stepping = dynamic_cast<const CVSteppingFormatter *>(m_formatter.get());
    // A formatter that cannot step counts as answering nothing. The increment then falls back to
    // 1, while a limit it does not answer leaves the stepper's present one in place.
    const unsigned answers = stepping ? stepping->steppingCapabilities() : 0;
    m_stepper->setIncrement(answers & CVSteppingFormatter::AnswersPreferredIncrement ? stepping->preferredIncrement()
                                                                                     : 1.0);
    if (answers & CVSteppingFormatter::AnswersMinValue)
        m_stepper->setMinValue(stepping->minValue());
    if (answers & CVSteppingFormatter::AnswersMaxValue)
        m_stepper->setMaxValue(stepping->maxValue());
}

void CVStepperTextField::moveStepper()
{
    if (m_stepper)
        m_stepper->setDoubleValue(doubleValue());
}

// As in the other setters below, the base call comes first because moveStepper reads the value
// back from the field.
void CVStepperTextField::setObjectValue(const QVariant &value)
{
    platform::TextField::setObjectValue(value);
    moveStepper();
}

void CVStepperTextField::setStringValue(const QString &string)
{
    platform::TextField::setStringValue(string);
    moveStepper();
}

void CVStepperTextField::setDoubleValue(double value)
{
    platform::TextField::setDoubleValue(value);
    moveStepper();
}

void CVStepperTextField::setFloatValue(float value)
{
    platform::TextField::setFloatValue(value);
    moveStepper();
}

void CVStepperTextField::setIntValue(int value)
{
    platform::TextField::setIntValue(value);
    moveStepper();
}

void CVStepperTextField::setEnabled(bool enabled)
{
    platform::TextField::setEnabled(enabled);
    if (m_stepper)
        m_stepper->setEnabled(enabled);
    applyEnabledStateToLabel(m_labelControl, enabled);
}

// The value is taken before the action goes out, so a receiver that reads the field sees the new
// number. The plain setters above send no action themselves.
void CVStepperTextField::takeDoubleValueFrom(QObject *sender)
{
    platform::TextField::takeDoubleValueFrom(sender);
    sendAction();
}

// The stepper catches up once the base class has finished with the typed text, not at each
// keystroke.
void CVStepperTextField::textDidEndEditing()
{
    platform::TextField::textDidEndEditing();
    moveStepper();
}

// Counterpart of doubleFromString: both must use the same formatter, or text the field wrote might
// not read back.
QString CVStepperTextField::stringForDouble(double value) const
{
    if (!m_formatter)
        return platform::TextField::stringForDouble(value);
    return m_formatter->stringForObjectValue(CVObjectValue(platform::DecimalNumber::fromDouble(value)));
}

std::optional<double> CVStepperTextField::doubleFromString(const QString &string) const
{
    if (!m_formatter)
        return platform::TextField::doubleFromString(string);
    CVObjectValue value;
    // Text the formatter refuses, and text it accepts as something other than a decimal, both
    // count as no number.
    if (!m_formatter->getObjectValueForString(&value, string, nullptr) || !value.isDecimal())
        return std::nullopt;
    const double number = value.decimalNumber().doubleValue();
    // Keeps infinity and NaN from being passed on as a value.
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}
