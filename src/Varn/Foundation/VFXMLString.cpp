/*
 * Converts text to and from its escaped XML form. Escaping runs through one template,
 * appendWithReferences, which appends to the caller's string and takes a predicate saying which
 * characters the output encoding can hold. Unescaping runs through resolveReferences, either
 * strict (one bad reference makes the whole answer null) or lenient (unknown references vanish).
 * Both the named references and the single-name lookup read one table that is built on first use.
 * VFXMLString ties the two directions together: it escapes on creation and, when unquoting,
 * resolves everything except the contents of CDATA sections.
 */
#include "Varn/Foundation/VFXMLString.h"

#include "Varn/Foundation/VFXMLIdentifier.h"

#include <QHash>

namespace {

// The values accepted as stringEncoding. Any value not listed here is treated as ASCII by
// VFXMLEncodingCanHold, so an encoding missing from this list costs longer output, not lost
// characters.
constexpr quint32 UTF8Encoding = 0x08000100;
constexpr quint32 UTF16Encoding = 0x0100;
constexpr quint32 UTF16BEEncoding = 0x10000100;
constexpr quint32 UTF16LEEncoding = 0x14000100;
constexpr quint32 UTF32Encoding = 0x0c000100;
constexpr quint32 ISOLatin1Encoding = 0x0201;

// Keys are case-sensitive: "dagger" and "Dagger" are different characters. The function-local
// static is filled once by the lambda and only read afterwards.
const QHash<QString, char32_t> &entityTable()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        // Position is meaning here: entry i names U+00A0 + i, so "copy" at index 9 becomes U+00A9.
        // The assertion below catches a missing or extra name but not two that are swapped.
        static const char *const latin1[] = {
            "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo",
            "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
            "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",
            "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute",
            "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash",
            "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc",
            "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute",
            "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash",
            "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};
        static_assert(std::size(latin1) == 96, "the names of U+00A0 to U+00FF");
        for (char32_t i = 0; i < 96; ++i)
            t.insert(QLatin1String(latin1[i]), 0xA0 + i);
        static const struct {
            const char *name;
            char32_t c;
        } others[] = {{"quot", 0x22},     {"amp", 0x26},     {"lt", 0x3C},      {"gt", 0x3E},      {"apos", 0x27},
                      {"OElig", 0x152},   {"oelig", 0x153},  {"Scaron", 0x160}, {"scaron", 0x161}, {"Yuml", 0x178},
                      {"fnof", 0x192},    {"circ", 0x2C6},   {"tilde", 0x2DC},  {"ensp", 0x2002},  {"emsp", 0x2003},
                      {"thinsp", 0x2009}, {"zwnj", 0x200C},  {"zwj", 0x200D},   {"lrm", 0x200E},   {"rlm", 0x200F},
                      {"ndash", 0x2013},  {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
                      {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"dagger", 0x2020},
                      {"Dagger", 0x2021}, {"bull", 0x2022},  {"hellip", 0x2026}, {"permil", 0x2030},
                      {"prime", 0x2032},  {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
                      {"euro", 0x20AC},   {"trade", 0x2122}, {"larr", 0x2190},  {"uarr", 0x2191},  {"rarr", 0x2192},
                      {"darr", 0x2193}};
        for (const auto &o : others)
            t.insert(QLatin1String(o.name), o.c);
        return t;
    }();
    return table;
}

// Goes through UCS-4 because a code point above U+FFFF needs two UTF-16 units, which a single
// QChar could not carry.
QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The character a reference body ("amp", "#10", "#x2026") stands for, or
// InvalidCodePoint.
char32_t resolveReference(QStringView body)
{
    if (body.startsWith(QLatin1Char('#'))) {
        // Only a lowercase x marks hexadecimal. In "#X41" the digits would be "X41", which fails
        // as decimal, so the reference is invalid.
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x'));
        const QStringView digits = body.mid(hex ? 2 : 1);
        // Eight digits in either base fit in 32 bits, so the conversion below cannot overflow.
        // Leading zeros count towards the limit.
        if (digits.isEmpty() || digits.size() > 8)
            return VFXMLInvalidCodePoint;
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        // toUInt accepts a leading sign, which a character reference may not have, so signs are
        // refused separately.
        if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))
            || !VFXMLIsValidCharacter(value))
            return VFXMLInvalidCodePoint;
        return value;
    }
    return entityTable().value(body.toString(), VFXMLInvalidCodePoint);
}

// Resolves references in `text`; unknown ones are dropped when `dropUnknown`,
// otherwise the whole answer is null.
QString resolveReferences(const QString &text, bool dropUnknown)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    // A single pass: what a reference resolves to is never scanned again, so "&amp;lt;" gives
    // "&lt;" and not "<".
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            result += QStringView(text).mid(i);
            break;
        }
        result += QStringView(text).mid(i, amp - i);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), amp + 1);
        // With no semicolon within 40 units, the ampersand is not taken as the start of a
        // reference. The lenient mode then keeps it as a literal character and goes on right after
        // it, so "a & b" survives unchanged, whereas a terminated but unknown reference is dropped
        // whole.
        if (semicolon < 0 || semicolon - amp > 40) {
            if (!dropUnknown)
                return QString();
            result += QLatin1Char('&');
            i = amp + 1;
            continue;
        }
        const char32_t c = resolveReference(QStringView(text).mid(amp + 1, semicolon - amp - 1));
        if (c == VFXMLInvalidCodePoint) {
            if (!dropUnknown)
                return QString();
        } else {
            result += fromCodePoint(c);
        }
        i = semicolon + 1;
    }
    // Null is the sign of failure, so text that resolves to nothing has to come back empty but not
    // null.
    if (result.isNull())
        result = QLatin1String("");
    return result;
}

} // namespace

bool VFXMLEncodingCanHold(quint32 stringEncoding, char32_t c)
{
    switch (stringEncoding) {
    case UTF8Encoding:
    case UTF16Encoding:
    case UTF16BEEncoding:
    case UTF16LEEncoding:
    case UTF32Encoding:
        return true;
    case ISOLatin1Encoding:
        return c < 0x100;
    default:
        return c < 0x80;
    }
}

namespace {

// The predicate is a template parameter so that the encoding variant can pass its lambda directly
// instead of calling through std::function for each character.
template <typename Holds>
void appendWithReferences(QString &result, const QString &string, unsigned entityMask, const QString &newlineReplacement,
                          const Holds &holds)
{
    const qsizetype start = result.size(); // "]]" counts only within this string
    const QStringView view(string);
    // Runs of characters that need nothing are copied whole.
    qsizetype runStart = 0;
    qsizetype i = 0;
    const char16_t *const units = view.utf16();
    while (i < string.size()) {
        // Printable ASCII other than markup is plain in every encoding: most of
        // an outline's text, stepped over without decoding.
        if (VFXMLIsPlainASCII(units[i])) {
            ++i;
            continue;
        }
        const qsizetype at = i;
        const char32_t c = VFXMLNextCodePoint(string, i);
        // The predicate counts only when the mask asks for character references. Without that bit,
        // a character the encoding cannot hold stays in the run and is copied as it is.
        const bool plain = c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\''
            && VFXMLIsValidCharacter(c)
            && !((entityMask & VFXMLCharacterReferenceEntityMask) && !holds(c));
        if (plain || c == '\t')
            continue;
        // Everything from runStart up to this character is still uncopied. For "a<b" this appends
        // "a" and moves runStart to 2, the switch adds "&lt;", and the copy after the loop adds
        // "b". Flushing first also lets the '>' case see the text just before it in result.
        result += view.mid(runStart, at - runStart);
        runStart = i;
        switch (c) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            // XML forbids a literal "]]>" in character data, so '>' is escaped after "]]" even
            // when the mask does not ask for it.
            if ((entityMask & VFXMLGreaterThanEntityMask) || QStringView(result).sliced(start).endsWith(QLatin1String("]]")))
                result += QLatin1String("&gt;");
            else
                result += QLatin1Char('>');
            break;
        case '"':
            result += (entityMask & VFXMLQuotEntityMask) ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case '\'':
            result += (entityMask & VFXMLAposEntityMask) ? QLatin1String("&apos;") : QLatin1String("'");
            break;
        case '\r':
            // A CR LF pair becomes one replacement, and runStart must also pass the LF or it would
            // be copied again. Any other CR is written as a reference, because an XML parser turns
            // a literal one into LF.
            if (!newlineReplacement.isNull() && i < string.size() && string.at(i) == QLatin1Char('\n')) {
                ++i;
                runStart = i;
                result += newlineReplacement;
            } else {
                result += QLatin1String("&#13;");
            }
            break;
        case '\n':
            if (newlineReplacement.isNull())
                result += QLatin1Char('\n');
            else
                result += newlineReplacement;
            break;
        default:
            // Written in decimal: U+00E9 for an ASCII encoding becomes "&#233;". Characters XML
            // does not allow reach this point too and are left out of the result.
            if (VFXMLIsValidCharacter(c)) // one the encoding cannot hold
                result += QStringLiteral("&#%1;").arg(uint(c));
            break;
        }
    }
    result += view.mid(runStart);
}

} // namespace

void VFXMLAppendStringWithEntityReferencesInCFEncoding(QString &result, const QString &string, unsigned entityMask,
                                                       const QString &newlineReplacement, quint32 stringEncoding)
{
    appendWithReferences(result, string, entityMask, newlineReplacement,
                         [stringEncoding](char32_t c) { return VFXMLEncodingCanHold(stringEncoding, c); });
}

void VFXMLAppendStringWithEntityReferences(QString &result, const QString &string, unsigned entityMask,
                                           const QString &newlineReplacement, const std::function<bool(char32_t)> &holds)
{
    appendWithReferences(result, string, entityMask, newlineReplacement, holds);
}

QString VFXMLCreateStringWithEntityReferencesInCFEncoding(const QString &string, unsigned entityMask,
                                                         const QString &newlineReplacement, quint32 stringEncoding)
{
    QString result;
    result.reserve(string.size() + string.size() / 8);
    VFXMLAppendStringWithEntityReferencesInCFEncoding(result, string, entityMask, newlineReplacement, stringEncoding);
    if (result.isNull())
        result = QLatin1String("");
    return result;
}

// Strict: "a &amp; b" gives "a & b", while a bare ampersand as in "a & b" makes the answer null.
QString VFXMLCreateParsedEntityString(const QString &string)
{
    return resolveReferences(string, false);
}

// Takes the bare name, without '&' and ';'. Numeric forms such as "#10" are not looked at, so they
// answer null like any unknown name.
QString VFStringForEntityName(const QString &entityName)
{
    const char32_t c = entityTable().value(entityName, VFXMLInvalidCodePoint);
    return c == VFXMLInvalidCodePoint ? QString() : fromCodePoint(c);
}

platform::Ref<VFXMLString> VFXMLString::createWithUnquotedString(const QString &string, unsigned entityMask,
                                                                 const QString &newlineReplacement)
{
    // UTF-8 holds every character, so the mask's character reference bit changes nothing here.
    return platform::make<VFXMLString>(
        VFXMLCreateStringWithEntityReferencesInCFEncoding(string, entityMask, newlineReplacement, UTF8Encoding));
}

// Alternates between text, resolved leniently, and CDATA contents, copied untouched:
// "a&lt;<![CDATA[&lt;]]>b" gives "a<&lt;b". Each stretch of text is resolved on its own, so a
// reference cannot reach across a CDATA section.
QString VFXMLString::unquotedString() const
{
    static const QLatin1String cdataStart("<![CDATA["), cdataEnd("]]>");
    QString result;
    qsizetype i = 0;
    while (i < m_quotedString.size()) {
        const qsizetype start = m_quotedString.indexOf(cdataStart, i);
        const qsizetype textEnd = start < 0 ? m_quotedString.size() : start;
        result += resolveReferences(m_quotedString.mid(i, textEnd - i), true);
        if (start < 0)
            break;
        const qsizetype end = m_quotedString.indexOf(cdataEnd, start + cdataStart.size());
        // A section that is never closed runs to the end of the string, and i is then set to the
        // end so that the loop stops.
        const qsizetype contentEnd = end < 0 ? m_quotedString.size() : end;
        result += QStringView(m_quotedString).mid(start + cdataStart.size(), contentEnd - start - cdataStart.size());
        i = end < 0 ? m_quotedString.size() : end + cdataEnd.size();
    }
    return result;
}
