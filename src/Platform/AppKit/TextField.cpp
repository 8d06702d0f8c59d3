/*
 * Gives a line edit typed values and an action to send. Numbers become text through
 * stringForDouble and are read back through doubleFromString, so a subclass changes the format by
 * overriding that pair. The text is the only store: no separate number is kept, and a value read
 * back is only as exact as its text.
 */
#include "Platform/AppKit/TextField.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Stepper.h"

#include <QPalette>

#include <cmath>

namespace platform {

TextField::TextField(QWidget *parent) : QLineEdit(parent)
{
    // Lets a stepper with this action, and the field as target, write its value here.
    addActionHandler(QStringLiteral("takeDoubleValueFrom:"), [this](QObject *sender) { takeDoubleValueFrom(sender); });
    connect(this, &QLineEdit::editingFinished, this, [this] { textDidEndEditing(); });
}

TextField::~TextField() = default;

bool TextField::sendAction()
{
    if (m_action.isEmpty())
        return false;
    return Application::shared()->sendActionToFrom(m_action, m_target.get(), this);
}

QVariant TextField::objectValue() const
{
    // Text that parses comes back as a double, anything else as the string: "12" gives 12.0, "12a"
    // stays "12a".
    if (const std::optional<double> value = doubleFromString(text()))
        return *value;
    return text();
}

void TextField::setObjectValue(const QVariant &value)
{
    // Strings are tested first because a QVariant can convert them to double too; "007" would
    // otherwise be rewritten as "7".
    if (value.typeId() == QMetaType::QString || !value.canConvert<double>())
        setText(value.toString());
    else
        setText(stringForDouble(value.toDouble()));
}

void TextField::setStringValue(const QString &string)
{
    setText(string);
}

double TextField::doubleValue() const
{
    return doubleFromString(text()).value_or(0);
}

void TextField::setDoubleValue(double value)
{
    setText(stringForDouble(value));
}

void TextField::setFloatValue(float value)
{
    setText(stringForDouble(double(value)));
}

void TextField::setIntValue(int value)
{
    setText(stringForDouble(double(value)));
}

void TextField::setEnabled(bool enabled)
{
    QLineEdit::setEnabled(enabled);
}

void TextField::changeColorAsIfEnabledStateWas(bool enabled)
{
    QPalette palette = this->palette();
    const QColor color = QPalette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    // All three groups get the colour, so the field's real state no longer affects it.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, color);
    setPalette(palette);
}

void TextField::takeDoubleValueFrom(QObject *sender)
{
    if (auto *stepper = qobject_cast<Stepper *>(sender))
        setDoubleValue(stepper->doubleValue());
    else if (auto *field = qobject_cast<TextField *>(sender))
        setDoubleValue(field->doubleValue());
}

void TextField::textDidEndEditing() {}

QString TextField::stringForDouble(double value) const
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 15);
}

std::optional<double> TextField::doubleFromString(const QString &string) const
{
    bool ok = false;
    const double value = string.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace platform
