/*
 * Reads loosely typed property-list values as the C++ types a caller asks for. Each reader looks
 * at the type the variant actually holds, converts the forms it accepts, and otherwise logs the
 * key and returns an empty optional, so a caller can drop one bad value and carry on. The key
 * serves only the log message and never affects the result. Nothing is kept between calls, so the
 * readers can be used in any order.
 */
#include "Compatibility/CV2PropertyListAccess.h"

#include "Platform/Foundation/Log.h"

#include <cmath>
#include <limits>

namespace cv2 {

void logSkipped(const QString &key, const QString &reason)
{
    // The two-argument arg() fills both places in one pass, so a key that itself contains "%2" is
    // logged as it stands.
    platform::log(QStringLiteral("Legacy outline: skipped \"%1\": %2").arg(key, reason));
}

bool isDictionary(const QVariant &value)
{
    return platform::PropertyListDictionary::isDictionary(value);
}

// A list made only of strings may be held as a QStringList, so both types count as arrays here and
// in arrayValue().
bool isArray(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

namespace {
QString typeNameOf(const QVariant &value)
{
    // An invalid variant has no type name to print, so it is tested first.
    if (!value.isValid())
        return QStringLiteral("nothing");
    if (value.typeId() == qMetaTypeId<platform::PropertyListUID>())
        return QStringLiteral("an archived object reference");
    return QString::fromLatin1(value.typeName());
}

void wrongType(const QVariant &value, const QString &key, const char *expected)
{
    logSkipped(key, QStringLiteral("expected %1, found %2").arg(QString::fromLatin1(expected), typeNameOf(value)));
}

std::optional<double> numberFromString(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace

std::optional<QString> stringValue(const QVariant &value, const QString &key)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    wrongType(value, key, "a string");
    return std::nullopt;
}

// Booleans are refused here, although integerValue() takes them as 1 or 0.
std::optional<double> realValue(const QVariant &value, const QString &key)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (std::isfinite(value.toDouble()))
            return value.toDouble();
        // An infinite or NaN value leaves the switch and is logged like a wrong type.
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return value.toDouble();
    case QMetaType::QString:
        if (auto number = numberFromString(value.toString()))
            return number;
        break;
    default:
        break;
    }
    wrongType(value, key, "a number");
    return std::nullopt;
}

std::optional<qint64> integerValue(const QVariant &value, const QString &key)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::UInt:
        return qint64(value.toUInt());
    case QMetaType::ULongLong:
        // Refused whatever its size, so even a small value held in this type is logged and
        // dropped.
        break; // beyond every count a file holds
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::QString: {
        const std::optional<double> number = value.typeId() == QMetaType::Double ? std::optional<double>(value.toDouble())
                                                                                : numberFromString(value.toString());
        // Whole numbers in the range of an int only: anything else is not a count of this format.
        if (number && std::isfinite(*number) && std::abs(*number) <= double(std::numeric_limits<int>::max()))
            return qint64(*number);
        break;
    }
    default:
        break;
    }
    wrongType(value, key, "an integer");
    return std::nullopt;
}

std::optional<bool> boolValue(const QVariant &value, const QString &key)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        // Any nonzero integer is true, so 2 reads as true, whereas the text "2" matches neither
        // word list below and is refused.
        return value.toLongLong() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0")
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        break;
    }
    default:
        break;
    }
    wrongType(value, key, "a boolean");
    return std::nullopt;
}

std::optional<platform::PropertyListDictionary> dictionaryValue(const QVariant &value, const QString &key)
{
    if (isDictionary(value))
        return platform::PropertyListDictionary::fromVariant(value);
    wrongType(value, key, "a dictionary");
    return std::nullopt;
}

std::optional<QVariantList> arrayValue(const QVariant &value, const QString &key)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QStringList) {
        // Each string is wrapped in its own variant, so callers see one list type whichever way
        // the array was held.
        QVariantList list;
        for (const QString &each : value.toStringList())
            list.append(each);
        return list;
    }
    wrongType(value, key, "an array");
    return std::nullopt;
}

} // namespace cv2
