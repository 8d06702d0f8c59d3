/*
 * Converts loosely typed script values to text, booleans, colours, integers and model values, and
 * words them for messages. The coercions test the variant's type before reading it, because
 * QVariant's own conversions accept far more. A refused value comes back as false or nullopt, and
 * cannotMakeInto then builds the message through describe, which relies on coerceToString and so
 * on numberText. No state is kept between calls.
 */
#include "AppleScript/CVScriptValues.h"

#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptRichText.h"
#include "Platform/Foundation/Localization.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>

namespace CVScriptValues {

// Booleans are not numbers here. coerceToString depends on that: true becomes "true" and never
// "1".
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// On false, *string is left as it was.
bool coerceToString(const QVariant &value, QString *string)
{
    if (value.metaType() == QMetaType::fromType<QString>()) {
        *string = value.toString();
        return true;
    }
    if (isNumber(value)) {
        *string = numberText(value);
        return true;
    }
    if (value.metaType() == QMetaType::fromType<bool>()) {
        *string = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    }
    // Rich text gives its characters only; the styles are dropped.
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>()) {
        *string = value.value<platform::AttributedString>().string();
        return true;
    }
    return false;
}

QString describe(const QVariant &value)
{
    if (CVScriptObject::isNull(value) || !value.isValid())
        return QStringLiteral("missing value");
    if (CVScriptObject::isObject(value)) {
        const CVScriptObject object = CVScriptObject::fromVariant(value);
        const auto spec = CVScriptEvaluator::objectSpecifier(object);
        return spec ? spec->toString() : object.className();
    }
    QString text;
    // Text, numbers and booleans show their contents, while lists and records are only named,
    // which keeps messages short however much they hold.
    if (coerceToString(value, &text))
        return text;
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return QStringLiteral("a list");
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return QStringLiteral("a record");
    return value.toString();
}

platform::DecimalNumber decimalFromNumber(const QVariant &number)
{
    switch (number.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // These integers skip the detour through double, which would round large ones:
        // 9007199254740993 would become 9007199254740992.
        return platform::DecimalNumber(qint64(number.toLongLong()));
    default:
        return platform::DecimalNumber::fromDouble(number.toDouble());
    }
}

QString numberText(const QVariant &number)
{
    // Floating values must branch off here, since toLongLong rounds: 2.5 would be printed as 3.
    if (number.metaType().id() == QMetaType::Double || number.metaType().id() == QMetaType::Float)
        return platform::DecimalNumber::fromDouble(number.toDouble()).toString();
    return QString::number(number.toLongLong());
}

std::optional<CVObjectValue> coerceToKind(const QVariant &value, CVObjectValue::Kind kind)
{
    // Only text is converted. A value that is already a number or a date gives nullopt as well, so
    // callers have to deal with those first.
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (kind == CVObjectValue::Kind::Decimal) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok)
            return CVObjectValue(platform::DecimalNumber::fromDouble(d));
    } else if (kind == CVObjectValue::Kind::Date) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (dt.isValid())
            return CVObjectValue(platform::CalendarDate::fromDateTime(dt));
    }
    return std::nullopt;
}

std::optional<QColor> coerceToColor(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>();
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QColor c = QColor::fromString(value.toString());
        // QColor::fromString also accepts names such as "red"; the test for '#' keeps those out.
        if (c.isValid() && value.toString().startsWith(u'#'))
            return c;
        return std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList parts = value.toList();
        if (parts.size() != 3)
            return std::nullopt;
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            if (!isNumber(parts.at(i)))
                return std::nullopt;
            // The range is checked in 64 bits before narrowing, so 70000 is refused and cannot
            // wrap round to another shade.
            const qint64 n = parts.at(i).toLongLong();
            if (n < 0 || n > 65535)
                return std::nullopt;
            rgb[i] = int(n);
        }
        // No alpha is given, so the colour is opaque: {65535, 0, 0} is full red.
        return QColor::fromRgba64(quint16(rgb[0]), quint16(rgb[1]), quint16(rgb[2]));
    }
    return std::nullopt;
}

bool coerceToBool(const QVariant &value, bool *flag)
{
    // Zero is false and other numbers are true.
    if (value.metaType() == QMetaType::fromType<bool>() || isNumber(value)) {
        *flag = value.toBool();
        return true;
    }
    // The words must match exactly, so "True" or "maybe" is refused and *flag stays untouched.
    // QVariant's toBool would take either as true.
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QString s = value.toString();
        if (s == QLatin1String("true") || s == QLatin1String("yes")) {
            *flag = true;
            return true;
        }
        if (s == QLatin1String("false") || s == QLatin1String("no")) {
            *flag = false;
            return true;
        }
    }
    return false;
}

// low must not be greater than high, as std::clamp requires. With 1 and 10, the number 3.9 gives 3
// and 12 gives 10.
qint64 clampedInteger(const QVariant &number, qint64 low, qint64 high)
{
    if (number.metaType().id() == QMetaType::Double || number.metaType().id() == QMetaType::Float) {
        const double d = number.toDouble();
        // Written as a negation so that NaN, which fails every comparison, ends up here too.
        // Converting NaN or an out-of-range double to qint64 is undefined.
        if (!(d > double(low)))
            return low;
        // The test is >= because double(high) can round up: for the largest qint64 it is 2^63,
        // which no longer fits the cast below.
        if (d >= double(high))
            return high;
        return qint64(d);
    }
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    return ok ? std::clamp(n, low, high) : low;
}

QString cannotMakeInto(const QVariant &value, CVObjectValue::Kind kind)
{
    // This wording stays for None and for a kind the switch does not list.
    const char *what = "a value";
    switch (kind) {
    case CVObjectValue::Kind::RichText:
        what = "text";
        break;
    case CVObjectValue::Kind::PopUpMember:
        what = "an item of the pop-up list";
        break;
    case CVObjectValue::Kind::Checkbox:
        what = "a checkbox state";
        break;
    case CVObjectValue::Kind::Decimal:
        what = "a number";
        break;
    case CVObjectValue::Kind::Date:
        what = "a date";
        break;
    case CVObjectValue::Kind::None:
        break;
    }
    // Both arguments go into one arg call, which substitutes in a single pass, so a "%2" inside
    // the script's own text is left alone.
    return platform::tr("Can't make '%1' into %2.").arg(describe(value), platform::tr(what));
}

} // namespace CVScriptValues
