/*
 * Sorts bytes into classes through a table built at compile time, and turns single UTF-8 sequences
 * or references into UTF-16. The two take functions share a contract: on success they move the
 * input past what they read and the output past what they wrote, and on failure they leave both as
 * they were. They do not check the room in the output, so the caller must provide for up to two
 * units each time.
 */
#pragma once

// What the XML readers that scan UTF-8 bytes themselves share: the classes of
// bytes they pass without a second look, and the checks of a character and
// of a reference that the stream reader would make.

#include "Varn/Foundation/VFXMLIdentifier.h"

#include <QChar>

#include <array>
#include <cstring>

namespace VFXMLByteScan {

// Each class is one bit, so a byte can belong to several: a letter is NameStart, NameByte,
// PlainText and PlainValue at once.
enum ByteClass : uchar { NameStart = 1, NameByte = 2, Space = 4, PlainText = 8, PlainValue = 16 };

constexpr std::array<uchar, 256> byteClasses()
{
    std::array<uchar, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        uchar c = 0;
        const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
        if (letter)
            c |= NameStart | NameByte;
        // These may continue a name but not start one. Neither ":" nor bytes from 0x80 up get a
        // name class, so callers must deal with them separately.
        if ((b >= '0' && b <= '9') || b == '-' || b == '.')
            c |= NameByte;
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r')
            c |= Space;
        // "]" is left out because XML forbids "]]>" in text, and the carriage return because XML
        // turns line ends into line feeds; both need a closer look.
        if ((b >= 0x20 && b < 0x80 && b != '<' && b != '&' && b != ']') || b == '\t' || b == '\n')
            c |= PlainText;
        // Tabs and line ends are left out because XML normalises them in attribute values. Both
        // quotes are left out, whichever one delimits the value.
        if (b >= 0x20 && b < 0x80 && b != '<' && b != '&' && b != '"' && b != '\'')
            c |= PlainValue;
        classes[size_t(b)] = c;
    }
    return classes;
}

inline constexpr std::array<uchar, 256> kByteClasses = byteClasses();

Q_ALWAYS_INLINE bool hasClass(uchar b, ByteClass c)
{
    return kByteClasses[b] & c;
}

// One UTF-8 sequence of a character XML allows, as UTF-16; false for
// anything else (overlong forms, surrogates, U+FFFE and U+FFFF, cut short).
Q_ALWAYS_INLINE bool takeUTF8(const uchar *&p, const uchar *end, char16_t *&out)
{
    // The first byte is read unchecked, so p must be before end. ASCII bytes match no branch and
    // give false; the caller handles them itself.
    const uchar b0 = p[0];
    // 0xC0 and 0xC1 could only begin overlong forms, so the range starts at 0xC2. The bytes C3 A9
    // give (3 << 6) | 0x29 = 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (end - p < 2 || (p[1] & 0xC0) != 0x80)
            return false;
        *out++ = char16_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        return true;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return false;
        const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
            return false;
        *out++ = char16_t(c);
        p += 3;
        return true;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
            return false;
        const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
            | char32_t(p[3] & 0x3F);
        // The lead byte alone does not settle the range: F4 90 80 80 decodes to 0x110000, just
        // past the last code point.
        if (c < 0x10000 || c > 0x10FFFF)
            return false;
        *out++ = QChar::highSurrogate(c);
        *out++ = QChar::lowSurrogate(c);
        p += 4;
        return true;
    }
    return false;
}

inline bool startsWith(const uchar *p, const uchar *end, const char *text)
{
    const size_t n = std::strlen(text);
    // The length is compared first so that memcmp never reads past end.
    return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

// A character reference or one of the five predefined entities, at '&'.
Q_ALWAYS_INLINE bool takeReference(const uchar *&p, const uchar *end, char16_t *&out)
{
    const uchar *q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        char32_t c = 0;
        int digits = 0;
        if (q < end && *q == 'x') {
            for (++q; q < end; ++q, ++digits) {
                const uchar b = *q;
                const int v = b >= '0' && b <= '9' ? b - '0' : b >= 'a' && b <= 'f' ? b - 'a' + 10 : b >= 'A' && b <= 'F' ? b - 'A' + 10 : -1;
                if (v < 0)
                    break;
                // Stopping at six hex digits keeps c from overflowing. Leading zeros count, so a
                // seventh digit is refused even when the value is small.
                if (digits == 6)
                    return false;
                c = c * 16 + char32_t(v);
            }
        } else {
            for (; q < end && *q >= '0' && *q <= '9'; ++q, ++digits) {
                // Seven decimal digits are enough for the highest code point, 1114111.
                if (digits == 7)
                    return false;
                c = c * 10 + char32_t(*q - '0');
            }
        }
        if (digits == 0 || q >= end || *q != ';' || !VFXMLIsValidCharacter(c))
            return false;
        if (c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        p = q + 1;
        return true;
    }
    // The names include the semicolon, so "&amp" without one is no match.
    static constexpr struct {
        const char *name;
        char16_t c;
    } predefined[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto &entity : predefined) {
        if (startsWith(q, end, entity.name)) {
            *out++ = entity.c;
            p = q + std::strlen(entity.name);
            return true;
        }
    }
    return false;
}

} // namespace VFXMLByteScan
