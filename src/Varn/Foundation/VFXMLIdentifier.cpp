/*
 * Checks XML names and makes identifiers that pass the check. Strings are read as UTF-16 and
 * decoded one code point at a time, except that a name wholly in ASCII is settled by table
 * lookups. Converting a string to an identifier applies the same character rules as the check, so
 * the result is an NCName and converting it again changes nothing. Random identifiers draw only on
 * characters those rules accept.
 */
#include "Varn/Foundation/VFXMLIdentifier.h"

#include <QRandomGenerator>

namespace {

bool isNameStartChar(char32_t c, bool allowColon)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (allowColon && c == ':');
    // VFXMLInvalidCodePoint lies above the last range, so a lone surrogate is refused here without
    // a test of its own.
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c, bool allowColon)
{
    if (isNameStartChar(c, allowColon))
        return true;
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F)
        || (c >= 0x203F && c <= 0x2040);
}

// What each ASCII character may be in a name (the colon apart): every name
// a document of ours writes is ASCII, and is checked each time an element
// is made.
constexpr quint8 AsciiNameStart = 1;
constexpr quint8 AsciiNameChar = 2;
struct AsciiNameTable {
    quint8 flags[128] = {};
    constexpr AsciiNameTable()
    {
        for (char32_t c = 0; c < 128; ++c) {
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool other = c == '-' || c == '.' || (c >= '0' && c <= '9');
            // 'A' gets 3 (start and further character), '-' gets 2 and a space gets 0.
            flags[c] = quint8((start ? AsciiNameStart | AsciiNameChar : 0) | (other ? AsciiNameChar : 0));
        }
    }
};
constexpr AsciiNameTable asciiNames;

// FNV-1a over UTF-16 units: stable across runs and Qt versions.
quint32 stableHash(const QString &s)
{
    quint32 h = 2166136261u;
    for (QChar c : s) {
        // Identifiers end in this hash, so changing the units, constants or order changes the
        // identifier a given string yields.
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

} // namespace

// The index must be below the string's size. An unpaired high surrogate advances it by one unit
// only, so the unit after it is still read on its own.
char32_t VFXMLNextCodePoint(QStringView string, qsizetype &index)
{
    const char16_t u = string.at(index++).unicode();
    if (QChar::isHighSurrogate(u)) {
        if (index < string.size() && QChar::isLowSurrogate(string.at(index).unicode()))
            return QChar::surrogateToUcs4(u, string.at(index++).unicode());
        return VFXMLInvalidCodePoint;
    }
    return QChar::isLowSurrogate(u) ? VFXMLInvalidCodePoint : char32_t(u);
}

bool VFXMLIsValidCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool VFXMLIsValidName(const QString &name, bool allowColon)
{
    if (name.isEmpty())
        return false;
    // ASCII names, every name a document of ours writes, without decoding.
    const QStringView units(name);
    qsizetype ascii = 0;
    while (ascii < units.size() && units[ascii].unicode() < 0x80) {
        const char16_t c = units[ascii].unicode();
        const quint8 wanted = ascii == 0 ? AsciiNameStart : AsciiNameChar;
        // The table leaves the colon out because whether it is allowed depends on the caller.
        if (!(asciiNames.flags[c] & wanted) && !(allowColon && c == ':'))
            return false;
        ++ascii;
    }
    if (ascii == units.size())
        return true;
    // Decoding starts again from the first unit, since only index 0 is held to the stricter start
    // rule.
    for (qsizetype i = 0; i < name.size();) {
        const bool first = i == 0;
        const char32_t c = VFXMLNextCodePoint(name, i);
        if (first ? !isNameStartChar(c, allowColon) : !isNameChar(c, allowColon))
            return false;
    }
    return true;
}

QString VFXMLIDFromString(const QString &string)
{
    if (VFXMLIsValidName(string, false))
        return string;
    QString result;
    for (qsizetype i = 0; i < string.size();) {
        const bool first = i == 0;
        const char32_t c = VFXMLNextCodePoint(string, i);
        // A character that may follow but not start a name is kept behind the underscore: "1a"
        // becomes "_1a" before the hash, while " a" becomes "__a".
        if (first && !isNameStartChar(c, false))
            result += QLatin1Char('_');
        if (isNameChar(c, false))
            result += QString::fromUcs4(&c, 1);
        else
            result += QLatin1Char('_');
    }
    if (result.isEmpty())
        result = QStringLiteral("_");
    // Base 36 gives only digits and lowercase letters, all valid within a name.
    return result + QLatin1Char('-') + QString::number(stableHash(string), 36);
}

QString VFXMLCreateID()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    QRandomGenerator *random = QRandomGenerator::global();
    QString id;
    id.reserve(11);
    // The bounds equal the letter counts, 52 and 64, so the arrays' terminating null is never
    // drawn.
    id += QLatin1Char(letters[random->bounded(52)]);
    for (int i = 0; i < 10; ++i)
        id += QLatin1Char(chars[random->bounded(64)]);
    return id;
}
