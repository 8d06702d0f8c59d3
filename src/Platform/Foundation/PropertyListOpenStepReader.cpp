/*
 * Parses OpenStep property-list text by recursive descent into a QVariant tree. One cursor, m_pos,
 * runs over the text: readValue looks at the first character and hands over to the routine for
 * dictionaries, arrays, hex data or strings, and each routine that succeeds leaves the cursor just
 * past what it read. The first failure is stored with its position and stops the parse as the
 * callers unwind. The two public functions check the input size, run a fresh Reader and turn a
 * stored failure into a null QVariant plus the message.
 */
#include "Platform/Foundation/PropertyListOpenStepReader.h"

namespace platform {

namespace {

// The set decides where an unquoted string ends. The writer's needsQuotes lists the same
// characters, so a change here belongs there too; a character dropped only here would be written
// bare and then rejected on reading.
bool isUnquotedCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
        || c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-';
}

// Answers 0 to 15, or -1 for a character that is no hex digit; callers test the sign, so 0 stays a
// valid digit.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Holds the state of a single parse. It keeps a reference to the text and the limits and a raw
// pointer into the text's buffer, so both must outlive it and the text must not change meanwhile.
class Reader {
public:
    Reader(const QString &text, const PropertyListLimits &limits)
        : m_text(text), m_p(reinterpret_cast<const char16_t *>(text.constData())), m_size(text.size()),
          m_limits(limits)
    {
    }

    // Reads one value and requires the end of the text after it, unless what follows shows that
    // the value was really the first key of a strings file.
    QVariant readTopLevel()
    {
        if (!skipSpace())
            return {};
        if (m_pos >= m_size)
            return fail(QStringLiteral("no property list"));
        // A strings file can only begin with a key, so only a leading string qualifies for the
        // second attempt below.
        const bool maybeStrings = m_p[m_pos] == u'"' || m_p[m_pos] == u'\'' || isUnquotedCharacter(m_p[m_pos]);
        QVariant value = readValue(1);
        if (m_failed)
            return {};
        if (!skipSpace())
            return {};
        // For "a = b;" readValue has taken "a" and stops at '='. The parse then starts over from
        // the beginning as a list of entries, with the object count cleared so that "a" is not
        // counted twice.
        if (maybeStrings && m_pos < m_size && (m_p[m_pos] == u'=' || m_p[m_pos] == u';')) {
            m_pos = 0;
            m_objects = 0;
            return readStringsFile();
        }
        if (m_pos < m_size)
            return fail(QStringLiteral("unexpected '%1' after the property list").arg(QChar(m_p[m_pos])));
        return value;
    }

    // Starts at depth 1, as a braced dictionary at the top level does, so both forms allow the
    // same nesting. Text without entries gives an empty dictionary.
    QVariant readStringsFile()
    {
        PropertyListDictionary dict;
        if (!readEntries(&dict, false, 1))
            return {};
        return dict.toVariant();
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    QVariant fail(const QString &what) { return failAt(m_pos, what); }

    QVariant failAt(qsizetype pos, const QString &what)
    {
        if (!m_failed) {
            m_failed = true;
            int line = 1;
            qsizetype lineStart = 0;
            for (qsizetype i = 0; i < pos && i < m_size; ++i) {
                if (m_p[i] == u'\n') {
                    ++line;
                    lineStart = i + 1;
                }
            }
            m_error = QStringLiteral("property list, line %1, column %2: %3")
                          .arg(QString::number(line), QString::number(pos - lineStart + 1), what);
        }
        return {};
    }

    // Skips white space and comments; false when a comment is not closed.
    bool skipSpace()
    {
        // Comments are recognised only between tokens. Inside an unquoted string a slash is an
        // ordinary character, so "a//b" is one string.
        while (m_pos < m_size) {
            const char16_t c = m_p[m_pos];
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xFEFF
                || c == 0x2028 || c == 0x2029) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_size && m_p[m_pos + 1] == u'/') {
                while (m_pos < m_size && m_p[m_pos] != u'\n' && m_p[m_pos] != u'\r')
                    ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_size && m_p[m_pos + 1] == u'*') {
                const qsizetype start = m_pos;
                m_pos += 2;
                while (m_pos + 1 < m_size && !(m_p[m_pos] == u'*' && m_p[m_pos + 1] == u'/'))
                    ++m_pos;
                // The closing pair needs two characters, so fewer than two left means it was not
                // found. The error points at the start of the comment, not at the end of the text.
                if (m_pos + 1 >= m_size) {
                    failAt(start, QStringLiteral("comment not closed"));
                    return false;
                }
                m_pos += 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Counts dictionary keys as well as values, so "{a = 1;}" costs three: the dictionary, the key
    // and the number.
    bool countObject()
    {
        if (++m_objects > m_limits.maxObjects) {
            fail(QStringLiteral("more than %1 values").arg(m_limits.maxObjects));
            return false;
        }
        return true;
    }

    // The depth is that of the value itself, scalars included: with maxDepth 2, "(a)" is accepted,
    // while in "((a))" the "a" stands at depth 3 and fails. The check also bounds the recursion,
    // since the nested readers come back through here.
    QVariant readValue(int depth)
    {
        if (!countObject())
            return {};
        if (depth > m_limits.maxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(m_limits.maxDepth));
        if (!skipSpace())
            return {};
        if (m_pos >= m_size)
            return fail(QStringLiteral("unexpected end of text"));
        const char16_t c = m_p[m_pos];
        if (c == u'{') {
            // readEntries expects the cursor past the '{', whereas readArray and readData step
            // over their own opening character.
            ++m_pos;
            PropertyListDictionary dict;
            if (!readEntries(&dict, true, depth))
                return {};
            return dict.toVariant();
        }
        if (c == u'(')
            return readArray(depth);
        if (c == u'<')
            return readData();
        if (c == u'"' || c == u'\'' || isUnquotedCharacter(c)) {
            QString s;
            if (!readString(&s))
                return {};
            return QVariant(s);
        }
        return fail(QStringLiteral("unexpected '%1'").arg(QChar(c)));
    }

    // Entries "key = value;" up to '}' (braced) or the end of the text.
    bool readEntries(PropertyListDictionary *dict, bool braced, int depth)
    {
        // For the braced form this is the '{' just consumed, kept for the error message. Without
        // braces it names no real position and is not used.
        const qsizetype open = m_pos - 1;
        while (true) {
            if (!skipSpace())
                return false;
            if (m_pos >= m_size) {
                if (braced) {
                    failAt(open, QStringLiteral("dictionary not closed"));
                    return false;
                }
                // Without braces the end of the text is the normal end of the list.
                return true;
            }
            if (braced && m_p[m_pos] == u'}') {
                ++m_pos;
                return true;
            }
            const qsizetype keyPos = m_pos;
            QString key;
            // readString relies on this check: started on any other character it would return an
            // empty string without advancing.
            if (m_p[m_pos] != u'"' && m_p[m_pos] != u'\'' && !isUnquotedCharacter(m_p[m_pos])) {
                fail(QStringLiteral("unexpected '%1' where a key was expected").arg(QChar(m_p[m_pos])));
                return false;
            }
            if (!countObject() || !readString(&key) || !skipSpace())
                return false;
            if (m_pos < m_size && m_p[m_pos] == u';') {
                // "key"; alone stands for "key" = "key";
                ++m_pos;
                dict->insert(key, key);
                continue;
            }
            if (m_pos >= m_size || m_p[m_pos] != u'=') {
                // At the end of the text the error points back at the key, which is more use than
                // the last position. Otherwise it points at the character that stands in place of
                // '='. Long keys are cut to 40 characters in the message.
                if (m_pos >= m_size)
                    failAt(keyPos, QStringLiteral("key \"%1\" has no value").arg(key.left(40)));
                else
                    fail(QStringLiteral("expected '=' after key \"%1\"").arg(key.left(40)));
                return false;
            }
            ++m_pos;
            QVariant value = readValue(depth + 1);
            // Failure is read from m_failed, not from the value, and must be checked before the
            // entry is stored.
            if (m_failed || !skipSpace())
                return false;
            dict->insert(key, value);
            if (m_pos < m_size && m_p[m_pos] == u';') {
                ++m_pos;
                continue;
            }
            // The last entry may go without its ';'.
            if (m_pos >= m_size ? !braced : (braced && m_p[m_pos] == u'}'))
                continue;
            // At the end of the text only the braced form gets this far, so open is a real
            // position here.
            if (m_pos >= m_size)
                failAt(open, QStringLiteral("dictionary not closed"));
            else
                fail(QStringLiteral("expected ';' after the value of \"%1\"").arg(key.left(40)));
            return false;
        }
    }

    // Entered with the cursor on '('. A comma may precede the ')', so "(a, )" has one element, but
    // an element may not be left out: in "(a,,b)" the second comma reaches readValue and fails.
    QVariant readArray(int depth)
    {
        const qsizetype open = m_pos;
        ++m_pos;
        QVariantList list;
        while (true) {
            if (!skipSpace())
                return {};
            if (m_pos >= m_size)
                return failAt(open, QStringLiteral("array not closed"));
            if (m_p[m_pos] == u')') {
                ++m_pos;
                return list;
            }
            QVariant v = readValue(depth + 1);
            if (m_failed || !skipSpace())
                return {};
            list.append(v);
            if (m_pos >= m_size)
                return failAt(open, QStringLiteral("array not closed"));
            if (m_p[m_pos] == u',')
                ++m_pos;
            else if (m_p[m_pos] != u')')
                return fail(QStringLiteral("expected ',' or ')' in array, found '%1'").arg(QChar(m_p[m_pos])));
        }
    }

    // Entered with the cursor on '<'. White space and comments are skipped before each digit, even
    // between the two halves of a byte.
    QVariant readData()
    {
        const qsizetype open = m_pos;
        ++m_pos;
        QByteArray bytes;
        // The first digit of a pair waits here, and -1 means none is waiting. For "<41>" the 4 is
        // stored, then the 1 gives (4 << 4) | 1 = 65. In "<413>" the 3 is still waiting at '>',
        // which is the odd-count error.
        int high = -1;
        while (true) {
            if (!skipSpace())
                return {};
            if (m_pos >= m_size)
                return failAt(open, QStringLiteral("data not closed"));
            const char16_t c = m_p[m_pos];
            if (c == u'>') {
                if (high >= 0)
                    return fail(QStringLiteral("odd number of hex digits in data"));
                ++m_pos;
                return QVariant(bytes);
            }
            const int v = hexValue(c);
            if (v < 0)
                return fail(QStringLiteral("invalid character '%1' in data").arg(QChar(c)));
            ++m_pos;
            if (high < 0) {
                high = v;
            } else {
                bytes.append(char((high << 4) | v));
                high = -1;
            }
        }
    }

    // The caller must have seen a quote or an unquoted character at the cursor. The output is set
    // only on success.
    bool readString(QString *out)
    {
        const char16_t quote = m_p[m_pos];
        if (quote != u'"' && quote != u'\'') {
            const qsizetype start = m_pos;
            while (m_pos < m_size && isUnquotedCharacter(m_p[m_pos]))
                ++m_pos;
            *out = m_text.mid(start, m_pos - start);
            return true;
        }
        const qsizetype open = m_pos;
        ++m_pos;
        QString s;
        while (true) {
            // Plain text up to the next closing quote or backslash is copied in one piece. The
            // other kind of quote and raw line breaks count as plain text.
            qsizetype run = m_pos;
            while (run < m_size && m_p[run] != quote && m_p[run] != u'\\')
                ++run;
            s.append(QStringView(m_p + m_pos, run - m_pos));
            m_pos = run;
            if (m_pos >= m_size) {
                failAt(open, QStringLiteral("quoted string not closed"));
                return false;
            }
            if (m_p[m_pos] == quote) {
                ++m_pos;
                *out = s;
                return true;
            }
            // Backslash escape.
            ++m_pos;
            if (m_pos >= m_size) {
                failAt(open, QStringLiteral("quoted string not closed"));
                return false;
            }
            const char16_t e = m_p[m_pos++];
            switch (e) {
            case u'a': s.append(QChar(0x07)); break;
            case u'b': s.append(QChar(0x08)); break;
            case u'f': s.append(QChar(0x0C)); break;
            case u'n': s.append(QChar(0x0A)); break;
            case u'r': s.append(QChar(0x0D)); break;
            case u't': s.append(QChar(0x09)); break;
            case u'v': s.append(QChar(0x0B)); break;
            case u'U':
            case u'u': {
                int value = 0;
                int digits = 0;
                // Takes up to four hex digits, so the value fits one UTF-16 unit and a fifth digit
                // is ordinary text: "\U41" gives 'A', and "\U00419" gives "A9". A character beyond
                // U+FFFF needs two escapes, one for each surrogate.
                while (digits < 4 && m_pos < m_size && hexValue(m_p[m_pos]) >= 0) {
                    value = value * 16 + hexValue(m_p[m_pos++]);
                    ++digits;
                }
                if (digits == 0) {
                    // The cursor is already past the backslash and the letter, so two back is the
                    // backslash.
                    failAt(m_pos - 2, QStringLiteral("\\U without hex digits"));
                    return false;
                }
                s.append(QChar(char16_t(value)));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    // Up to three octal digits; bytes above 127 are taken as Latin-1.
                    int value = e - u'0';
                    // One digit is already in value, so at most two more follow: "\101" gives 1,
                    // then 8, then 65, which is 'A'.
                    for (int i = 0; i < 2 && m_pos < m_size && m_p[m_pos] >= u'0' && m_p[m_pos] <= u'7'; ++i)
                        value = value * 8 + (m_p[m_pos++] - u'0');
                    // Three digits can reach 511, so the mask keeps the low byte: "\777" becomes
                    // 255.
                    s.append(QChar(char16_t(value & 0xFF)));
                } else {
                    // Any other escaped character stands for itself, which covers the backslash
                    // and both quotes.
                    s.append(QChar(e));
                }
                break;
            }
        }
    }

    const QString &m_text;
    const char16_t *m_p;
    qsizetype m_size;
    const PropertyListLimits &m_limits;
    qsizetype m_pos = 0;
    qsizetype m_objects = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace

// The limit is compared with the number of UTF-16 units in the text, not with bytes. On success
// the error string is left as it was, so it should be empty beforehand if the caller tests it.
QVariant PropertyListOpenStepReader::read(const QString &text, QString *error, const PropertyListLimits &limits)
{
    if (text.size() > limits.maxBytes) {
        if (error)
            *error = QStringLiteral("property list: larger than %1 characters").arg(limits.maxBytes);
        return {};
    }
    Reader reader(text, limits);
    QVariant result = reader.readTopLevel();
    if (reader.failed()) {
        if (error)
            *error = reader.error();
        return {};
    }
    return result;
}

// Goes straight to the entry list without trying a single value first. Empty text therefore gives
// an empty dictionary here, while read reports that there is no property list.
QVariant PropertyListOpenStepReader::readStringsFile(const QString &text, QString *error,
                                                     const PropertyListLimits &limits)
{
    if (text.size() > limits.maxBytes) {
        if (error)
            *error = QStringLiteral("strings file: larger than %1 characters").arg(limits.maxBytes);
        return {};
    }
    Reader reader(text, limits);
    QVariant result = reader.readStringsFile();
    if (reader.failed()) {
        if (error)
            *error = reader.error();
        return {};
    }
    return result;
}

} // namespace platform
