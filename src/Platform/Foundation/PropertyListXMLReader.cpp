/*
 * Parses an XML property list into a tree of QVariants by recursive descent over the tokens of a
 * QXmlStreamReader. Both read() overloads check the input size first, then run one Reader over the
 * stream. readValue() picks a parser by element name and recurses through dictionaries and arrays;
 * on success it leaves the stream on the value's end element, which the callers rely on to find
 * the next item. A failure sets a flag that stays set, and every level of the recursion returns as
 * soon as it sees it.
 */
#include "Platform/Foundation/PropertyListXMLReader.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// Serves one document: the value counter and the failure state are never reset. The stream and the
// limits are held by reference and must outlive the reader.
class Reader {
public:
    Reader(QXmlStreamReader &xml, const PropertyListLimits &limits) : m_xml(xml), m_limits(limits) { }

    QVariant readDocument()
    {
        m_xml.setNamespaceProcessing(false);
        m_xml.setEntityExpansionLimit(1024);
        // This is the one call that passes true, so a document type is accepted before the root
        // element and nowhere else. If nextElement() has already recorded an error, fail() keeps
        // that more exact message.
        if (!nextElement(true))
            return fail(QStringLiteral("no property list found"));
        QVariant result;
        if (m_xml.name() == QLatin1String("plist")) {
            if (!nextElement())
                return {};
            // For <plist></plist> the next token is the end tag, and readValue() must not be
            // called on it.
            if (m_xml.isEndElement())
                return fail(QStringLiteral("the <plist> element is empty"));
            result = readValue(1);
            // Failure is read from the flag, not from the returned value.
            if (m_failed)
                return {};
            // The stream stands on the value's end element, so the next element token has to be
            // </plist>; a start tag here means a second value.
            if (!nextElement())
                return {};
            if (!m_xml.isEndElement())
                return fail(QStringLiteral("more than one value inside <plist>"));
        } else {
            // The <plist> wrapper is optional: a root such as <dict> is read as the value itself,
            // and any other root name is refused by readValue().
            result = readValue(1);
            if (m_failed)
                return {};
        }
        // Only comments, white space and processing instructions may follow.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return fail(QStringLiteral("content after the property list"));
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                return fail(QStringLiteral("text after the property list"));
        }
        // By now the value has been read whole, so input that merely stops early is tolerated; any
        // other parse error discards the result.
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(m_xml.errorString());
        return result;
    }

    QString error() const { return m_error; }
    bool failed() const { return m_failed; }

private:
    // Only the first call records a message, so the text and position nearest the cause survive
    // while the recursion unwinds. The empty QVariant it returns lets callers fail and return in
    // one statement.
    QVariant fail(const QString &what)
    {
        if (!m_failed) {
            m_failed = true;
            m_error = QStringLiteral("XML property list, line %1, column %2: %3")
                          .arg(QString::number(m_xml.lineNumber()), QString::number(m_xml.columnNumber()), what);
        }
        return {};
    }

    // Moves to the next start or end element, skipping comments, white space
    // and processing instructions; false (with an error) on anything else.
    bool nextElement(bool inProlog = false)
    {
        while (true) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().left(20).toString()));
                    return false;
                }
                break;
            case QXmlStreamReader::DTD:
                // A document type that only names an external DTD passes; one that declares
                // entities or notations is refused even in the prolog.
                if (!inProlog || !m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty()) {
                    fail(QStringLiteral("document type declarations with entities are not accepted"));
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("unknown entity &%1;").arg(m_xml.name().toString()));
                return false;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                // The parser's own message is preferred; the fixed text covers a document that
                // ends without a parser error.
                fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("unexpected end of document"));
                return false;
            default: // StartDocument, Comment, ProcessingInstruction, NoToken
                break;
            }
        }
    }

    // Reads the text of a simple element; the reader stands on its start element.
    bool elementText(QString *text)
    {
        // Copied because name() is a view into the reader's storage, which does not stay valid
        // once readNext() is called.
        const QString name = m_xml.name().toString();
        QString result;
        while (true) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                // Text may arrive in several tokens, so it is collected: "ab<!-- x -->cd" gives
                // "abcd". Comments and processing instructions match no branch below and are
                // skipped.
                result += m_xml.text();
                // The byte limit is compared with a count of UTF-16 units here.
                if (result.size() > m_limits.maxBytes) {
                    fail(QStringLiteral("text too long"));
                    return false;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                *text = result;
                return true;
            } else if (token == QXmlStreamReader::StartElement) {
                fail(QStringLiteral("element <%1> inside <%2>").arg(m_xml.name().toString(), name));
                return false;
            } else if (token == QXmlStreamReader::EntityReference) {
                fail(QStringLiteral("unknown entity &%1;").arg(m_xml.name().toString()));
                return false;
            } else if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) {
                fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("unexpected end of document"));
                return false;
            }
        }
    }

    // Counts values over the whole document, containers included. Dictionary keys are not counted,
    // since they are read without readValue(). With a limit of 3 the fourth value fails.
    bool countObject()
    {
        if (++m_objects > m_limits.maxObjects) {
            fail(QStringLiteral("more than %1 values").arg(m_limits.maxObjects));
            return false;
        }
        return true;
    }

    // The reader stands on the value's start element; leaves it on the end element.
    QVariant readValue(int depth)
    {
        if (!countObject())
            return {};
        // The root has depth 1, so a limit of 1 allows a single scalar or an empty container, and
        // a child at depth 2 fails. Checking before the descent also bounds how much call stack
        // the input can use.
        if (depth > m_limits.maxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(m_limits.maxDepth));
        // This is a view that may go stale when elementText() reads on, so what is needed
        // afterwards is saved first, in value or in element.
        const auto name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readDictionary(depth);
        if (name == QLatin1String("array"))
            return readArray(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool value = name == QLatin1String("true");
            QString text;
            if (!elementText(&text))
                return {};
            // White space is tolerated: <true> </true> is true, while <true>x</true> is an error.
            // For <true/> the text is simply empty.
            if (!text.trimmed().isEmpty())
                return fail(QStringLiteral("text inside <%1/>").arg(value ? QLatin1String("true") : QLatin1String("false")));
            return QVariant(value);
        }
        const QString element = name.toString();
        QString text;
        if (element == QLatin1String("string")) {
            if (!elementText(&text))
                return {};
            // Strings are returned untrimmed because their white space is content; dates and
            // numbers are trimmed before parsing.
            return QVariant(text);
        }
        if (element == QLatin1String("data")) {
            if (!elementText(&text))
                return {};
            return parseData(text);
        }
        if (element == QLatin1String("date")) {
            if (!elementText(&text))
                return {};
            return parseDate(text.trimmed());
        }
        if (element == QLatin1String("integer")) {
            if (!elementText(&text))
                return {};
            return parseInteger(text.trimmed());
        }
        if (element == QLatin1String("real")) {
            if (!elementText(&text))
                return {};
            return parseReal(text.trimmed());
        }
        // Reached when a key stands where a value belongs, as in an array; it gets its own message
        // instead of being called unknown.
        if (element == QLatin1String("key"))
            return fail(QStringLiteral("<key> outside a dictionary"));
        return fail(QStringLiteral("unknown element <%1>").arg(element));
    }

    // Reads key and value pairs until the end tag. The end tag is accepted only where a key could
    // start, so <dict><key>a</key></dict> fails with a message that names the key.
    QVariant readDictionary(int depth)
    {
        PropertyListDictionary dict;
        while (true) {
            if (!nextElement())
                return {};
            if (m_xml.isEndElement())
                return dict.toVariant();
            if (m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("<%1> where a <key> was expected").arg(m_xml.name().toString()));
            QString key;
            if (!elementText(&key))
                return {};
            if (!nextElement())
                return {};
            if (m_xml.isEndElement())
                return fail(QStringLiteral("key \"%1\" has no value").arg(key));
            // Leaves the stream on the value's end element, so the next round starts looking for a
            // key right after it.
            QVariant value = readValue(depth + 1);
            if (m_failed)
                return {};
            dict.insert(key, value);
        }
    }

    // An end tag straight after the start tag gives an empty list. One bad element discards the
    // whole array.
    QVariant readArray(int depth)
    {
        QVariantList list;
        while (true) {
            if (!nextElement())
                return {};
            if (m_xml.isEndElement())
                return list;
            QVariant value = readValue(depth + 1);
            if (m_failed)
                return {};
            list.append(value);
        }
    }

    QVariant parseData(const QString &text)
    {
        QByteArray base64;
        base64.reserve(text.size());
        for (QChar c : text) {
            // Base64 in these files is usually wrapped and indented, so white space is dropped
            // before the strict decoding below.
            if (c.isSpace())
                continue;
            // Without this test the cast to char would drop the high byte: U+0141 would become
            // 0x41, the valid base64 letter A.
            if (c.unicode() > 127)
                return fail(QStringLiteral("invalid character in <data>"));
            base64.append(char(c.unicode()));
        }
        // The abort option turns a stray character into an error; the default would skip it and
        // return wrong bytes.
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("invalid base64 in <data>"));
        return QVariant(decoded.decoded);
    }

    // Accepts only the UTC form ending in Z, with an optional fraction of one to nine digits;
    // numeric offsets are refused.
    QVariant parseDate(const QString &text)
    {
        static const QRegularExpression pattern(QStringLiteral(
            "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?Z$"));
        const auto m = pattern.match(text);
        if (m.hasMatch()) {
            const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            int ms = 0;
            // Padding and cutting to three digits gives milliseconds: "5" becomes "500", and
            // "123456" becomes "123", truncated rather than rounded.
            if (m.hasCaptured(7))
                ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
            const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
            // The pattern checks only digit counts, so 2023-02-30 or hour 25 gets this far and is
            // refused here.
            if (date.isValid() && time.isValid())
                return QDateTime(date, time, Qt::UTC);
        }
        return fail(QStringLiteral("invalid date \"%1\"").arg(text.left(40)));
    }

    // Accepts an optional sign, then decimal digits or 0x and hexadecimal digits. The value is
    // built as an unsigned magnitude, with the sign applied last, so the full range from -2^63 to
    // 2^64-1 can be read.
    QVariant parseInteger(const QString &text)
    {
        qsizetype i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            negative = text[i++] == u'-';
        int base = 10;
        if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            base = 16;
            i += 2;
        }
        // Catches empty text, a lone sign and a bare "0x".
        if (i >= text.size())
            return fail(QStringLiteral("invalid integer \"%1\"").arg(text.left(40)));
        quint64 magnitude = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            // Letters get values from 10 up, so this one test also refuses "a" in a decimal
            // number.
            if (digit < 0 || digit >= base)
                return fail(QStringLiteral("invalid integer \"%1\"").arg(text.left(40)));
            // Tests before multiplying, because afterwards the overflow would have wrapped unseen.
            // With 1844674407370955161 so far, a next digit of 5 gives exactly the quint64 maximum
            // and passes; a 6 is refused.
            if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
                return fail(QStringLiteral("integer out of range \"%1\"").arg(text.left(40)));
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        if (negative) {
            // The negative side reaches one further than the positive: a magnitude of 2^63 is
            // still allowed.
            if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                return fail(QStringLiteral("integer out of range \"%1\"").arg(text.left(40)));
            // Subtracting while unsigned avoids signed overflow: 2^63 wraps to itself and converts
            // to the qint64 minimum.
            return QVariant(qint64(0 - magnitude));
        }
        // Stays a quint64 only above the signed range, the same boundary propertyListType() uses
        // to tell UnsignedInteger from Integer.
        if (magnitude > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(magnitude);
        return QVariant(qint64(magnitude));
    }

    // The special words match in any letter case, and the sign of a NaN is dropped.
    QVariant parseReal(const QString &text)
    {
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan") || lower == QLatin1String("+nan") || lower == QLatin1String("-nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity")
            || lower == QLatin1String("+infinity"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
            return QVariant(-std::numeric_limits<double>::infinity());
        // Requires at least one digit: "5." and ".5" pass, while "." and empty text do not.
        static const QRegularExpression pattern(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        if (!pattern.match(text).hasMatch())
            return fail(QStringLiteral("invalid real number \"%1\"").arg(text.left(40)));
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok && !std::isinf(value))
            return fail(QStringLiteral("invalid real number \"%1\"").arg(text.left(40)));
        return QVariant(value);
    }

    QXmlStreamReader &m_xml;
    const PropertyListLimits &m_limits;
    qsizetype m_objects = 0;
    bool m_failed = false;
    QString m_error;
};

// Writes *error only on failure, so a caller's string is left untouched on success. The error
// pointer may be null.
QVariant readWith(QXmlStreamReader &xml, QString *error, const PropertyListLimits &limits)
{
    Reader reader(xml, limits);
    QVariant result = reader.readDocument();
    if (reader.failed()) {
        if (error)
            *error = reader.error();
        return {};
    }
    return result;
}

} // namespace

// The size is checked before any parsing. The stream reader works out the encoding from the bytes.
QVariant PropertyListXMLReader::read(const QByteArray &data, QString *error, const PropertyListLimits &limits)
{
    if (data.size() > limits.maxBytes) {
        if (error)
            *error = QStringLiteral("XML property list: larger than %1 bytes").arg(limits.maxBytes);
        return {};
    }
    QXmlStreamReader xml(data);
    return readWith(xml, error, limits);
}

// The text is already decoded, so the same limit counts UTF-16 units here instead of bytes.
QVariant PropertyListXMLReader::read(const QString &text, QString *error, const PropertyListLimits &limits)
{
    if (text.size() > limits.maxBytes) {
        if (error)
            *error = QStringLiteral("XML property list: larger than %1 characters").arg(limits.maxBytes);
        return {};
    }
    QXmlStreamReader xml(text);
    return readWith(xml, error, limits);
}

} // namespace platform
