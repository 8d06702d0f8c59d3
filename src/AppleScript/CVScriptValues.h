#pragma once

#include "Model/CVObjectValue.h"

#include <QString>
#include <QVariant>

#include <optional>

class QColor;

// The coercions scripts rely on between their values and the model's.
namespace CVScriptValues {

bool isNumber(const QVariant &value);
// Strings, numbers and booleans have a text; other values do not.
bool coerceToString(const QVariant &value, QString *string);
// A short description for messages.
QString describe(const QVariant &value);
platform::DecimalNumber decimalFromNumber(const QVariant &number);
QString numberText(const QVariant &number);
// Text to a number or a date; nothing when it does not read.
std::optional<CVObjectValue> coerceToKind(const QVariant &value, CVObjectValue::Kind kind);
// A colour, "#rrggbb" text, or a list of three 16-bit components.
std::optional<QColor> coerceToColor(const QVariant &value);
bool coerceToBool(const QVariant &value, bool *flag);
// Why a value was refused where a kind of value was wanted, in a script
// writer's words (never the model's class names): "Can't make 'x' into a date."
QString cannotMakeInto(const QVariant &value, CVObjectValue::Kind kind);
// A number as an integer, clamped to the range given (NaN gives the low end).
qint64 clampedInteger(const QVariant &number, qint64 low, qint64 high);

} // namespace CVScriptValues
