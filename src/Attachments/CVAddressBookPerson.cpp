/*
 * Reads a contact out of vCard bytes and writes one back. Reading goes in stages: continued lines
 * are joined, each line is split into name, parameters and raw value, and the value is then
 * decoded into text or picture bytes for the fields. Text is decoded before it is split or
 * unescaped, since separators and backslashes count as characters of the decoded text. The bytes
 * read are kept beside the fields and returned as they were until the names are set anew; after
 * that the card is written from the fields.
 */
#include "Attachments/CVAddressBookPerson.h"

#include <QList>
#include <QStringDecoder>

using platform::Ref;

namespace {

struct ContentLine {
    QString name;            // upper case, group removed
    QList<QString> params;   // upper case "KEY=VALUE" or bare "VALUE"
    QByteArray value;        // raw, still escaped
};

// Joins folded lines (a line break followed by a blank or a tab continues the line).
QList<QByteArray> unfold(const QByteArray &data)
{
    QList<QByteArray> lines;
    QByteArray current;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            qsizetype next = i + 1;
            if (c == '\r' && next < n && data[next] == '\n')
                ++next;
            // Only the break and one blank after it go: "ab", a break, a blank and "cd" give
            // "abcd". A second blank would stay as part of the value.
            if (next < n && (data[next] == ' ' || data[next] == '\t')) {
                i = next + 1;
                continue;
            }
            lines.append(current);
            current.clear();
            i = next;
            continue;
        }
        current.append(c);
        ++i;
    }
    // The last line counts even when no line break ends it.
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

bool parseLine(const QByteArray &line, ContentLine *out)
{
    // The name and parameters end at the first colon outside quotes.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line without a colon, or with nothing before it, is not a content line; the caller skips
    // it and reads on.
    if (colon <= 0)
        return false;
    const QString head = QString::fromUtf8(line.left(colon));
    QStringList parts = head.split(u';');
    // A group prefix ends at the last dot, so "item1.email" gives EMAIL. Upper case lets the
    // callers compare names exactly.
    QString name = parts.takeFirst().trimmed().toUpper();
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name = name.mid(dot + 1);
    out->name = name;
    out->params.clear();
    for (const QString &part : parts)
        out->params.append(part.trimmed().toUpper());
    out->value = line.mid(colon + 1);
    return true;
}

// Finds the bare form (";BASE64"), the keyed one ("ENCODING=BASE64") and an entry of a comma list.
// The wanted word must be upper case, since parseLine stores the parameters that way.
bool hasParam(const ContentLine &line, const QString &wanted)
{
    for (const QString &param : line.params) {
        if (param == wanted || param.endsWith(u'=' + wanted) || param.contains(u',' + wanted) ||
            param.contains(wanted + u','))
            return true;
    }
    return false;
}

// "=C3=A9" becomes the two bytes C3 and A9. The result is bytes, not text, because one character
// may span several escapes.
QByteArray decodeQuotedPrintable(const QByteArray &value)
{
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size()) {
            bool ok = false;
            const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
            // An equals sign not followed by a hex number falls through and is kept as an ordinary
            // character.
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(value[i]);
    }
    return out;
}

// The transfer encoding is undone first, as the character set applies to the bytes behind it.
QString decodeText(const ContentLine &line)
{
    QByteArray bytes = line.value;
    if (hasParam(line, QStringLiteral("QUOTED-PRINTABLE")))
        bytes = decodeQuotedPrintable(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8);
    for (const QString &param : line.params) {
        if (param.startsWith(QLatin1String("CHARSET="))) {
            QStringDecoder other(param.mid(8).toLatin1().constData());
            // An unknown character set leaves the UTF-8 decoder in place.
            if (other.isValid())
                decoder = std::move(other);
        }
    }
    return decoder.decode(bytes);
}

// The value split at unescaped separators, each part unescaped.
QStringList components(const QString &value, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Splitting and unescaping share one pass, so an escaped separator is never taken for a
        // real one: "a\;b;c" gives "a;b" and "c". A lone backslash at the very end is kept.
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            current.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else if (c == separator) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last part has no separator after it. An empty value therefore gives one empty part, not
    // an empty list.
    parts.append(current);
    return parts;
}

QString unescaped(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(value[i]);
        }
    }
    return out;
}

QString escaped(QString value)
{
    // Backslashes go first; otherwise those added by the later replacements would be doubled.
    // "a;b\c" becomes "a\;b\\c".
    value.replace(u'\\', QLatin1String("\\\\"));
    value.replace(u';', QLatin1String("\\;"));
    value.replace(u',', QLatin1String("\\,"));
    value.replace(u'\n', QLatin1String("\\n"));
    return value;
}

// Accepts a base64 "data:" URI or a value whose parameters name base64. A picture given only as a
// link yields nothing, and nothing is fetched.
QByteArray photoBytes(const ContentLine &line)
{
    const QString text = QString::fromLatin1(line.value).trimmed();
    if (text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const qsizetype comma = text.indexOf(u',');
        if (comma < 0 || !text.left(comma).contains(QLatin1String(";base64"), Qt::CaseInsensitive))
            return {};
        return QByteArray::fromBase64(text.mid(comma + 1).toLatin1());
    }
    if (hasParam(line, QStringLiteral("B")) || hasParam(line, QStringLiteral("BASE64")))
        return QByteArray::fromBase64(line.value);
    return {};
}

} // namespace

Ref<CVAddressBookPerson> CVAddressBookPerson::createWithVCardRepresentation(const QByteArray &vCard)
{
    // Checked before unfolding, so an oversized input is not copied line by line first.
    if (vCard.size() > MaxVCardBytes)
        return {};
    const QList<QByteArray> lines = unfold(vCard);
    auto person = Ref<CVAddressBookPerson>::adopt(new CVAddressBookPerson);
    bool begun = false;
    bool ended = false;
    int depth = 0;
    for (const QByteArray &raw : lines) {
        ContentLine line;
        if (raw.trimmed().isEmpty() || !parseLine(raw, &line))
            continue;
        // A picture's value is left to photoBytes, which reads it raw.
        const QString text = line.name == QLatin1String("PHOTO") ? QString() : decodeText(line);
        if (line.name == QLatin1String("BEGIN") && text.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // Only the first card counts; nested ones (agents) are skipped.
            if (begun)
                ++depth;
            begun = true;
            continue;
        }
        if (!begun)
            continue;
        if (line.name == QLatin1String("END") && text.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (depth == 0) {
                ended = true;
                break;
            }
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (line.name == QLatin1String("N")) {
            // The family name comes first in N. Missing components read as empty strings, so a
            // short value is no error.
            const QStringList parts = components(text, u';');
            person->m_lastName = parts.value(0).trimmed();
            person->m_firstName = parts.value(1).trimmed();
        } else if (line.name == QLatin1String("FN")) {
            person->m_formattedName = unescaped(text).trimmed();
        } else if (line.name == QLatin1String("ORG")) {
            // Later ORG components, the units within the organization, are not kept.
            person->m_organization = components(text, u';').value(0).trimmed();
        } else if (line.name == QLatin1String("EMAIL")) {
            const QString email = unescaped(text).trimmed();
            if (!email.isEmpty())
                person->m_emails.append(email);
        } else if (line.name == QLatin1String("URL")) {
            if (person->m_homePage.isEmpty())
                person->m_homePage = unescaped(text).trimmed();
        } else if (line.name == QLatin1String("UID")) {
            person->m_uniqueId = unescaped(text).trimmed();
        } else if (line.name == QLatin1String("PHOTO")) {
            // The first picture that decodes to any bytes wins; a link before it does not block
            // it.
            if (person->m_imageData.isEmpty())
                person->m_imageData = photoBytes(line);
        }
    }
    // A truncated card is refused as a whole, even if some fields were read.
    if (!begun || !ended)
        return {};
    // Keeps the properties this class does not read, such as phone numbers, when the card is
    // handed on.
    person->m_vCard = vCard;
    return person;
}

void CVAddressBookPerson::setNames(const QString &first, const QString &last, const QString &organization)
{
    m_firstName = first;
    m_lastName = last;
    m_organization = organization;
    // The kept card still has the old names, so it must go for vCardRepresentation to write the
    // new ones.
    m_vCard.clear();
}

QByteArray CVAddressBookPerson::vCardRepresentation() const
{
    if (!m_vCard.isEmpty())
        return m_vCard;
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    // N has five components; the three not held here stay empty. Both names are filled in by one
    // arg call, so a "%2" inside a name is not replaced.
    card += QStringLiteral("N:%1;%2;;;\r\n").arg(escaped(m_lastName), escaped(m_firstName));
    QString formatted = m_formattedName;
    // Falls back from the formatted name to first and last name, then to the organization.
    // Trimming removes the blank left when one of the two names is missing.
    if (formatted.isEmpty())
        formatted = QStringList{m_firstName, m_lastName}.join(u' ').trimmed();
    if (formatted.isEmpty())
        formatted = m_organization;
    card += QStringLiteral("FN:%1\r\n").arg(escaped(formatted));
    if (!m_organization.isEmpty())
        card += QStringLiteral("ORG:%1\r\n").arg(escaped(m_organization));
    for (const QString &email : m_emails)
        card += QStringLiteral("EMAIL;TYPE=INTERNET:%1\r\n").arg(escaped(email));
    if (!m_homePage.isEmpty())
        card += QStringLiteral("URL:%1\r\n").arg(escaped(m_homePage));
    if (!m_uniqueId.isEmpty())
        card += QStringLiteral("UID:%1\r\n").arg(escaped(m_uniqueId));
    QByteArray bytes = card.toUtf8();
    if (!m_imageData.isEmpty()) {
        // Folded at 75 octets as the format asks.
        const QByteArray photo = "PHOTO;ENCODING=b:" + m_imageData.toBase64();
        // The first line takes 74 characters, and later ones a blank plus 74, which makes 75.
        // unfold drops that blank again when the card is read.
        for (qsizetype i = 0; i < photo.size(); i += 74)
            bytes += (i ? " " : "") + photo.mid(i, 74) + "\r\n";
    }
    bytes += "END:VCARD\r\n";
    return bytes;
}
