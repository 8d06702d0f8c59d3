/*
 * Writes a QVariant tree as indented UTF-8 XML, depth first. writeValue() classifies each value
 * with propertyListType() and appends its text to one shared buffer, calling itself for the
 * contents of arrays and dictionaries. A path of keys and indexes follows the descent so that an
 * error can name the place. The first failure returns false through all levels, and write() then
 * drops the partial output.
 */
#include "Platform/Foundation/PropertyListXMLWriter.h"

#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace platform {

namespace {

// Serves one document, since the buffer and the path are never reset.
class Writer {
public:
    explicit Writer(int maxDepth) : m_maxDepth(maxDepth) { }

    bool writeDocument(const QVariant &plist)
    {
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                 "<plist version=\"1.0\">\n";
        // Depth 0 puts the root value at the same indentation as the <plist> tag.
        if (!writeValue(plist, 0))
            return false;
        m_out += "</plist>\n";
        return true;
    }

    QByteArray output() const { return m_out; }
    QString error() const { return m_error; }

private:
    // Joins the path segments into text such as ["items"][2]. It must run before any segment is
    // removed; callers return at once on failure and so leave the path as it is.
    bool fail(const QString &what)
    {
        QString path = QStringLiteral("the top level");
        if (!m_path.isEmpty())
            path = m_path.join(QString());
        m_error = QStringLiteral("cannot write the property list: %1 at %2").arg(what, path);
        return false;
    }

    void indent(int depth) { m_out.append(QByteArray(depth, '\t')); }

    // Turns a string into escaped UTF-8, setting *out only on success. Characters that XML 1.0
    // cannot hold are an error rather than being dropped, so no string is altered silently.
    bool escaped(const QString &s, QByteArray *out)
    {
        QString text;
        text.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s.at(i).unicode();
            if (c == u'&') {
                text += QLatin1String("&amp;");
            } else if (c == u'<') {
                text += QLatin1String("&lt;");
            } else if (c == u'>') {
                text += QLatin1String("&gt;");
            } else if (c == u'\r') {
                text += QLatin1String("&#13;"); // a literal CR would come back as LF
            } else if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
                return fail(QStringLiteral("character U+%1 (at index %2 of a string) cannot be carried by XML")
                                .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'))
                                .arg(i));
            } else if (QChar::isHighSurrogate(c)) {
                // Both halves of a pair must be present, as UTF-8 has no valid form for a lone
                // surrogate.
                if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode()))
                    return fail(QStringLiteral("unpaired surrogate U+%1 at index %2 of a string")
                                    .arg(QString::number(c, 16).toUpper()).arg(i));
                text += QChar(c);
                // Advancing i consumes the low half; otherwise the next round would report it as
                // unpaired.
                text += s.at(++i);
            } else if (QChar::isLowSurrogate(c)) {
                return fail(QStringLiteral("unpaired surrogate U+%1 at index %2 of a string")
                                .arg(QString::number(c, 16).toUpper()).arg(i));
            } else {
                text += QChar(c);
            }
        }
        *out = text.toUtf8();
        return true;
    }

    // The text must already be escaped. The constant true lets callers end a return expression
    // with this call.
    bool simple(const char *element, const QByteArray &text, int depth)
    {
        indent(depth);
        m_out += '<';
        m_out += element;
        m_out += '>';
        m_out += text;
        m_out += "</";
        m_out += element;
        m_out += ">\n";
        return true;
    }

    bool writeValue(const QVariant &value, int depth)
    {
        if (depth > m_maxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(m_maxDepth));
        switch (propertyListType(value)) {
        case PropertyListType::Dictionary:
            return writeDictionary(PropertyListDictionary::fromVariant(value), depth);
        case PropertyListType::Array: {
            const QVariantList list = propertyListArray(value);
            indent(depth);
            if (list.isEmpty()) {
                m_out += "<array/>\n";
                return true;
            }
            m_out += "<array>\n";
            for (qsizetype i = 0; i < list.size(); ++i) {
                // The segment is removed only after the element succeeds, so that sibling elements
                // start from the same path.
                m_path.append(QStringLiteral("[%1]").arg(i));
                if (!writeValue(list.at(i), depth + 1))
                    return false;
                m_path.removeLast();
            }
            indent(depth);
            m_out += "</array>\n";
            return true;
        }
        case PropertyListType::String: {
            QByteArray text;
            // Escaping comes first, and && stops there on failure, before a tag is written.
            return escaped(value.toString(), &text) && simple("string", text, depth);
        }
        case PropertyListType::Data:
            return writeData(value.toByteArray(), depth);
        case PropertyListType::Date: {
            // A plain date has no time or zone and is written as midnight UTC. A date-time is
            // converted to UTC, which can move it to another day or year, so the year is checked
            // afterwards.
            QDateTime dt = value.metaType().id() == QMetaType::QDate
                ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                : value.toDateTime().toUTC();
            if (dt.date().year() < 0 || dt.date().year() > 9999)
                return fail(QStringLiteral("date outside the years 0 to 9999"));
            // The format has no fraction field, so milliseconds are dropped.
            return simple("date", dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1(), depth);
        }
        case PropertyListType::Integer:
            return simple("integer", QByteArray::number(value.toLongLong()), depth);
        case PropertyListType::UnsignedInteger:
            return simple("integer", QByteArray::number(value.toULongLong()), depth);
        case PropertyListType::Real: {
            const double d = value.toDouble();
            QByteArray text;
            // These spellings are ones the XML reader's parseReal() accepts. Finite numbers use
            // the fewest digits that read back as the same double, so 0.1 is written as "0.1".
            if (std::isnan(d))
                text = "nan";
            else if (std::isinf(d))
                text = d > 0 ? "inf" : "-inf";
            else
                text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            return simple("real", text, depth);
        }
        case PropertyListType::Boolean:
            indent(depth);
            m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case PropertyListType::UID: {
            // The keyed archiver's XML spelling of an object reference.
            PropertyListDictionary uid;
            // A UID of 7 becomes a dictionary whose single key CF$UID holds <integer>7</integer>.
            // It is written at the same depth because it stands in for the value itself.
            uid.insert(QStringLiteral("CF$UID"), qint64(value.value<PropertyListUID>().value));
            return writeDictionary(uid, depth);
        }
        case PropertyListType::Invalid:
            break;
        }
        // Invalid dates end up here as well as unsupported types. An empty QVariant has no type
        // name and is reported as "null".
        return fail(QStringLiteral("a value of type %1 has no property-list form")
                        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "null")));
    }

    bool writeDictionary(const PropertyListDictionary &dict, int depth)
    {
        indent(depth);
        if (dict.isEmpty()) {
            m_out += "<dict/>\n";
            return true;
        }
        m_out += "<dict>\n";
        for (const auto &entry : dict) {
            // Added before the key is escaped, so an error in the key itself also names its entry.
            m_path.append(QStringLiteral("[\"%1\"]").arg(entry.first));
            QByteArray key;
            if (!escaped(entry.first, &key))
                return false;
            simple("key", key, depth + 1);
            if (!writeValue(entry.second, depth + 1))
                return false;
            m_path.removeLast();
        }
        indent(depth);
        m_out += "</dict>\n";
        return true;
    }

    // Breaks the base64 into lines of 68 characters: 100 bytes encode to 136 characters, which
    // makes two full lines. The added tabs and line breaks are white space, which the reader's
    // parseData() skips. Empty data gives the two tags with no line between them.
    bool writeData(const QByteArray &data, int depth)
    {
        indent(depth);
        m_out += "<data>\n";
        const QByteArray base64 = data.toBase64();
        constexpr qsizetype lineLength = 68;
        for (qsizetype i = 0; i < base64.size(); i += lineLength) {
            indent(depth);
            m_out += base64.mid(i, lineLength);
            m_out += '\n';
        }
        indent(depth);
        m_out += "</data>\n";
        return true;
    }

    int m_maxDepth;
    QByteArray m_out;
    QStringList m_path;
    QString m_error;
};

} // namespace

// An empty result means failure, since successful output has at least the XML header. *error is
// set only in that case.
QByteArray PropertyListXMLWriter::write(const QVariant &plist, QString *error, int maxDepth)
{
    Writer writer(maxDepth);
    if (!writer.writeDocument(plist)) {
        if (error)
            *error = writer.error();
        return {};
    }
    return writer.output();
}

} // namespace platform
