/*
 * Turns JSON text into script values and script values back into JSON. Decoding runs from
 * decodeArguments into decodeValue, which calls itself for list items and record fields; the first
 * failure ends it, passing nullopt up with the message left in *error. Encoding runs from
 * encodeResult into encodeValue, which has no failure path: what it cannot express becomes null, a
 * class name or plain text. The nesting depth travels as a parameter, so calls share no state.
 */
#include "AppleScript/CVScriptValueCoding.h"

#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptSpecifier.h"
#include "AppleScript/CVScriptText.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

// Every failure writes *error without a null check, so callers must pass a real pointer. A failed
// value discards the arguments already decoded.
std::optional<QVariantMap> CVScriptValueCoding::decodeArguments(const QByteArray &json, QString *error)
{
    // Whitespace alone also counts as no arguments. This has to come before the parser, which
    // reports empty text as an error.
    if (json.trimmed().isEmpty())
        return QVariantMap();
    // The limit is in bytes of raw text, whitespace included: 1048576 bytes pass and one more
    // fails, before any parsing is done.
    if (json.size() > MaximumLength) {
        *error = QStringLiteral("The arguments are too long.");
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A top-level array such as [1] parses without error, so the object test is needed as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("The arguments are not JSON: %1").arg(parseError.errorString())
                     : QStringLiteral("The arguments must be a JSON object.");
        return std::nullopt;
    }
    QVariantMap result;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // The argument object itself is level 0, so its values start at 1. The items of a list
        // given as an argument are then at 2, and a value at level 33 is refused.
        std::optional<QVariant> value = decodeValue(it.value().toVariant(), error, 1);
        if (!value)
            return std::nullopt;
        result.insert(it.key(), *value);
    }
    return result;
}

std::optional<QVariant> CVScriptValueCoding::decodeValue(const QVariant &value, QString *error, int depth)
{
    // This check bounds the recursion, so it comes before any look at the value.
    if (depth > MaximumDepth) {
        *error = QStringLiteral("The arguments are nested too deeply.");
        return std::nullopt;
    }
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return CVScriptObject::null();
    case QMetaType::Double: {
        // A whole number that arrives as a double becomes an integer: 3.0 gives 3, while 2.5 stays
        // a double. Below 9.0e15 (just under 2^53) a double holds each integer exactly, and the
        // cast to qint64 cannot overflow.
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QVariant(qint64(d));
        return QVariant(d);
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QVariant(value.toLongLong());
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &each : value.toList()) {
            std::optional<QVariant> decoded = decodeValue(each, error, depth + 1);
            if (!decoded)
                return std::nullopt;
            out << *decoded;
        }
        return QVariant(out);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // The special shapes match only on their exact set of keys. With one key more, as in
        // {"specifier": "x", "n": 1}, the map falls through to the record case at the end.
        if (map.size() == 1 && map.contains(QStringLiteral("specifier"))) {
            const QVariant text = map.value(QStringLiteral("specifier"));
            std::optional<CVScriptSpecifier> specifier;
            // toString would turn a number such as 5 into the text "5", so the type is tested
            // first. The wrong type leaves specifier empty, and the check below then handles both
            // failures.
            if (text.metaType() == QMetaType::fromType<QString>())
                specifier = CVScriptSpecifier::parse(text.toString(), error);
            else
                *error = QStringLiteral("A specifier must be text.");
            if (!specifier)
                return std::nullopt;
            return specifier->toVariant();
        }
        if (map.size() == 2 && map.contains(QStringLiteral("location")) && map.contains(QStringLiteral("of"))) {
            CVScriptLocation::Position position;
            if (!CVScriptLocation::positionFromString(map.value(QStringLiteral("location")).toString(), &position)) {
                *error = QStringLiteral("A location is before, after, beginning or end.");
                return std::nullopt;
            }
            const QVariant of = map.value(QStringLiteral("of"));
            std::optional<CVScriptSpecifier> specifier;
            if (of.metaType() == QMetaType::fromType<QString>())
                specifier = CVScriptSpecifier::parse(of.toString(), error);
            else
                *error = QStringLiteral("A location's \"of\" must be a specifier's text.");
            if (!specifier)
                return std::nullopt;
            return CVScriptLocation(position, *specifier).toVariant();
        }
        if (map.size() == 1 && map.contains(QStringLiteral("color"))) {
            const QColor color = QColor::fromString(map.value(QStringLiteral("color")).toString());
            if (!color.isValid()) {
                *error = QStringLiteral("A colour is written \"#rrggbb\".");
                return std::nullopt;
            }
            return QVariant(color);
        }
        if (map.size() == 1 && map.contains(QStringLiteral("date"))) {
            // Text without a UTC offset is read as local time.
            const QDateTime date = QDateTime::fromString(map.value(QStringLiteral("date")).toString(), Qt::ISODate);
            if (!date.isValid()) {
                *error = QStringLiteral("A date is written in ISO 8601.");
                return std::nullopt;
            }
            return QVariant(date);
        }
        QVariantMap out;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Fields go through the full decoding, so a record can hold specifiers, dates or
            // further records.
            std::optional<QVariant> decoded = decodeValue(it.value(), error, depth + 1);
            if (!decoded)
                return std::nullopt;
            out.insert(it.key(), *decoded);
        }
        return QVariant(out);
    }
    default:
        // Strings and booleans need no conversion and pass through as they are.
        return value;
    }
}

QVariant CVScriptValueCoding::encodeValue(const QVariant &value, int depth)
{
    // Nesting beyond the limit is cut off as null instead of failing, which also ends the
    // recursion for very deep values.
    if (depth > MaximumDepth || !value.isValid() || CVScriptObject::isNull(value))
        return QVariant::fromValue(nullptr);
    // Script objects are sorted out before the type switch, whose default case would only ask the
    // variant for its text. A text object is sent as its resolved value, another object as its
    // specifier, and one without a specifier as its class name.
    if (CVScriptObject::isObject(value)) {
        const CVScriptObject object = CVScriptObject::fromVariant(value);
        if (object.kind() == CVScriptObject::Kind::Text)
            return CVScriptText::resolved(value);
        if (auto specifier = CVScriptEvaluator::objectSpecifier(object))
            return QVariantMap{{QStringLiteral("specifier"), specifier->isApplication() ? QStringLiteral("application")
                                                                                     : specifier->toString()}};
        return QVariantMap{{QStringLiteral("class"), object.className()}};
    }
    switch (value.metaType().id()) {
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &each : value.toList()) {
            CVScriptEvaluator::betweenObjects();
            out << encodeValue(each, depth + 1);
        }
        return out;
    }
    case QMetaType::QStringList:
        // A string list already maps to a JSON array of strings, so its items need no walk.
        return value;
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), encodeValue(it.value(), depth + 1));
        return out;
    }
    case QMetaType::QColor:
        // name() gives the "#rrggbb" form that decodeValue reads back.
        return QVariantMap{{QStringLiteral("color"), value.value<QColor>().name()}};
    case QMetaType::QDateTime:
        return QVariantMap{{QStringLiteral("date"), value.toDateTime().toString(Qt::ISODate)}};
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return value;
    default:
        // A type with no conversion to text comes out as an empty string here.
        return value.toString();
    }
}

QByteArray CVScriptValueCoding::encodeResult(const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(encodeValue(value));
    // QJsonDocument takes only an array or an object at its root, so a bare number or string could
    // not be written without this wrapper.
    QJsonArray wrapper{json};
    // A bare value: strip the array the JSON writer needs around it.
    QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    // Compact output puts no space inside the brackets, so exactly one byte goes at each end: for
    // 5 the text is "[5]", and mid(1, 1) leaves "5".
    return text.mid(1, text.size() - 2);
}
