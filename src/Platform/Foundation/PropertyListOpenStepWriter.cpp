/*
 * Renders a property-list value as indented OpenStep text. The public function returns a scalar at
 * the top level as bare text and sends containers, data and invalid values through write, which
 * recurses and appends to one shared string. Nested scalars are first turned into text by scalar
 * and then quoted and escaped where their characters require it. There is no error path: every
 * input gives some text.
 */
#include "Platform/Foundation/PropertyListOpenStepWriter.h"

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>

#include <cmath>

namespace platform {

namespace {

bool needsQuotes(const QString &s)
{
    // An empty string written bare would leave nothing between '=' and ';'.
    if (s.isEmpty())
        return true;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'$' || u == u'/' || u == u':' || u == u'.' || u == u'-';
        if (!plain)
            return true;
    }
    return false;
}

// Returns a bare word unchanged. Otherwise it adds the quotes and escapes only quotes, backslashes
// and control characters; letters outside ASCII cause quoting but stand as they are.
QString quoted(const QString &s)
{
    if (!needsQuotes(s))
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            // The four-digit padding matters because the reader takes up to four hex digits.
            // U+0001 followed by 'a' becomes "\U0001a"; unpadded it would be "\U1a" and read back
            // as the single character 0x1A.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\U%1").arg(QString::number(c.unicode(), 16).rightJustified(4, u'0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Gives the unquoted text of a single value. Containers, data and invalid values are dealt with by
// the callers before they get here.
QString scalar(const QVariant &value)
{
    switch (propertyListType(value)) {
    case PropertyListType::String:
        return value.toString();
    case PropertyListType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case PropertyListType::Integer:
        return QString::number(value.toLongLong());
    // Kept apart from the signed case because values above the qint64 range would not survive
    // toLongLong.
    case PropertyListType::UnsignedInteger:
        return QString::number(value.toULongLong());
    case PropertyListType::Real: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QStringLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        // The shortest form that still reads back as the same double, so 0.1 gives "0.1" rather
        // than a long tail of digits.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case PropertyListType::Date: {
        // A plain date counts as midnight UTC; a date with a time is converted to UTC first,
        // because the "+0000" below is fixed text. 14:45:30 at one hour ahead of UTC comes out as
        // 13:45:30. Fractions of a second are dropped.
        const QDateTime dt = value.metaType().id() == QMetaType::QDate
            ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
            : value.toDateTime().toUTC();
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    }
    case PropertyListType::UID:
        return QStringLiteral("<CFKeyedArchiverUID>{value = %1}").arg(value.value<PropertyListUID>().value);
    default:
        return QString();
    }
}

// Writes from the current end of out: the caller has already put the indentation and any key
// there, and adds the separator and line break afterwards.
void write(const QVariant &value, int depth, QString &out)
{
    // The closing bracket lines up with the line that opened the container and the entries stand
    // four spaces further in: at depth 1 that is 4 and 8 spaces.
    const QString pad(4 * depth, u' ');
    const QString inner(4 * (depth + 1), u' ');
    switch (propertyListType(value)) {
    case PropertyListType::Dictionary: {
        const PropertyListDictionary dict = PropertyListDictionary::fromVariant(value);
        if (dict.isEmpty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        for (const auto &entry : dict) {
            out += inner + quoted(entry.first) + QLatin1String(" = ");
            write(entry.second, depth + 1, out);
            out += QLatin1String(";\n");
        }
        out += pad + u'}';
        return;
    }
    case PropertyListType::Array: {
        const QVariantList list = propertyListArray(value);
        if (list.isEmpty()) {
            out += QLatin1String("()");
            return;
        }
        out += QLatin1String("(\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            out += inner;
            write(list.at(i), depth + 1, out);
            // Commas go only between elements; the last one gets just the line break.
            out += i + 1 < list.size() ? QLatin1String(",\n") : QLatin1String("\n");
        }
        out += pad + u')';
        return;
    }
    case PropertyListType::Data: {
        const QByteArray hex = value.toByteArray().toHex();
        out += u'<';
        // Eight hex digits are four bytes, so five bytes 1 to 5 give "<01020304 05>".
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i > 0)
                out += u' ';
            out += QString::fromLatin1(hex.mid(i, 8));
        }
        out += u'>';
        return;
    }
    case PropertyListType::Invalid:
        out += QLatin1String("(null)");
        return;
    default:
        out += quoted(scalar(value));
        return;
    }
}

} // namespace

// A scalar bypasses quoting here: the string "a b" comes out bare, but inside an array it gets
// quotes.
QString PropertyListOpenStepWriter::description(const QVariant &value)
{
    const PropertyListType type = propertyListType(value);
    if (type != PropertyListType::Dictionary && type != PropertyListType::Array && type != PropertyListType::Data
        && type != PropertyListType::Invalid)
        return scalar(value);
    QString out;
    write(value, 0, out);
    return out;
}

} // namespace platform
