/*
 * Converts text to and from bytes in many encodings, and translates between the numbers and names
 * by which an encoding is known. One static table ties each encoding's two numbers, its names and
 * its iconv converter together, and the lookups search it. Encoding and decoding go through
 * encodeWith and decodeWith, which try the Unicode forms first, then the built-in single-byte
 * tables, then iconv. Strict and lossy calls share these paths: a strict call stops at the first
 * bad character or byte and fills in the failure, while a lossy one puts in a replacement and goes
 * on.
 */
#include "Platform/Foundation/TextEncoding.h"

#include <QHash>
#include <QStringEncoder>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace platform {

namespace {

// One row for each encoding. Searches run from the top and stop at the first match, so row order
// decides when two rows could answer the same number or name.
struct EncodingInfo {
    CFStringEncoding cf;
    StringEncoding ns; // 0 when the string class has no number for it
    const char *iana;  // first name is the one written; the others are accepted
    // Separated by single spaces. These and the iana names must be in lower case, because the
    // lookup lowers the wanted name before it compares.
    const char *aliases;
    // The name handed to iconv_open. A row with null here is converted only if unicodeForm or
    // byteTable knows its number; otherwise it serves for names and numbers alone.
    const char *iconv; // null: converted here
    const char *name;
};

// clang-format off
constexpr EncodingInfo encodingTable[] = {
    {CFStringEncodingUTF8, UTF8StringEncoding, "utf-8", "utf8", nullptr, "Unicode (UTF-8)"},
    {CFStringEncodingUTF16, UnicodeStringEncoding, "utf-16", "utf16 unicode", nullptr, "Unicode (UTF-16)"},
    {CFStringEncodingUTF16BE, UTF16BigEndianStringEncoding, "utf-16be", "", nullptr, "Unicode (UTF-16BE)"},
    {CFStringEncodingUTF16LE, UTF16LittleEndianStringEncoding, "utf-16le", "", nullptr, "Unicode (UTF-16LE)"},
    {CFStringEncodingUTF32, UTF32StringEncoding, "utf-32", "utf32", nullptr, "Unicode (UTF-32)"},
    {CFStringEncodingUTF32BE, UTF32BigEndianStringEncoding, "utf-32be", "", nullptr, "Unicode (UTF-32BE)"},
    {CFStringEncodingUTF32LE, UTF32LittleEndianStringEncoding, "utf-32le", "", nullptr, "Unicode (UTF-32LE)"},
    {CFStringEncodingMacRoman, MacOSRomanStringEncoding, "macintosh", "x-mac-roman mac macroman csmacintosh", nullptr, "Western (Mac OS Roman)"},
    {CFStringEncodingASCII, ASCIIStringEncoding, "us-ascii", "ascii ansi_x3.4-1968 us iso646-us", nullptr, "Western (ASCII)"},
    {CFStringEncodingISOLatin1, ISOLatin1StringEncoding, "iso-8859-1", "latin1 l1 iso_8859-1 iso8859-1 cp819", nullptr, "Western (ISO Latin 1)"},
    {CFStringEncodingWindowsLatin1, WindowsCP1252StringEncoding, "windows-1252", "cp1252", "WINDOWS-1252", "Western (Windows Latin 1)"},
    {CFStringEncodingNextStepLatin, NEXTSTEPStringEncoding, "x-nextstep", "", nullptr, "Western (NextStep)"},
    {CFStringEncodingNonLossyASCII, NonLossyASCIIStringEncoding, "x-nonlossyascii", "", nullptr, "Non-lossy ASCII"},
    {CFStringEncodingMacSymbol, SymbolStringEncoding, "x-mac-symbol", "", nullptr, "Symbol (Mac OS)"},
    {CFStringEncodingMacCentralEurRoman, StringEncoding(0), "x-mac-ce", "x-mac-centraleurroman", "MAC-CENTRALEUROPE", "Central European (Mac OS)"},
    {CFStringEncodingMacCyrillic, StringEncoding(0), "x-mac-cyrillic", "", "MAC-CYRILLIC", "Cyrillic (Mac OS)"},
    {CFStringEncodingMacUkrainian, StringEncoding(0), "x-mac-ukrainian", "", "MAC-UK", "Ukrainian (Mac OS)"},
    {CFStringEncodingMacIcelandic, StringEncoding(0), "x-mac-icelandic", "", "MAC-IS", "Icelandic (Mac OS)"},
    {CFStringEncodingISOLatin2, ISOLatin2StringEncoding, "iso-8859-2", "latin2 l2", "ISO-8859-2", "Central European (ISO Latin 2)"},
    {CFStringEncodingISOLatin3, StringEncoding(0), "iso-8859-3", "latin3 l3", "ISO-8859-3", "Western (ISO Latin 3)"},
    {CFStringEncodingISOLatin4, StringEncoding(0), "iso-8859-4", "latin4 l4", "ISO-8859-4", "Central European (ISO Latin 4)"},
    {CFStringEncodingISOLatinCyrillic, StringEncoding(0), "iso-8859-5", "cyrillic", "ISO-8859-5", "Cyrillic (ISO 8859-5)"},
    {CFStringEncodingISOLatinArabic, StringEncoding(0), "iso-8859-6", "arabic", "ISO-8859-6", "Arabic (ISO 8859-6)"},
    {CFStringEncodingISOLatinGreek, StringEncoding(0), "iso-8859-7", "greek", "ISO-8859-7", "Greek (ISO 8859-7)"},
    {CFStringEncodingISOLatinHebrew, StringEncoding(0), "iso-8859-8", "hebrew", "ISO-8859-8", "Hebrew (ISO 8859-8)"},
    {CFStringEncodingISOLatin5, StringEncoding(0), "iso-8859-9", "latin5 l5", "ISO-8859-9", "Turkish (ISO Latin 5)"},
    {CFStringEncodingISOLatin6, StringEncoding(0), "iso-8859-10", "latin6 l6", "ISO-8859-10", "Nordic (ISO Latin 6)"},
    {CFStringEncodingISOLatinThai, StringEncoding(0), "iso-8859-11", "", "ISO-8859-11", "Thai (ISO 8859-11)"},
    {CFStringEncodingISOLatin7, StringEncoding(0), "iso-8859-13", "latin7 l7", "ISO-8859-13", "Baltic (ISO Latin 7)"},
    {CFStringEncodingISOLatin8, StringEncoding(0), "iso-8859-14", "latin8 l8", "ISO-8859-14", "Celtic (ISO Latin 8)"},
    {CFStringEncodingISOLatin9, StringEncoding(0), "iso-8859-15", "latin9 l9 latin-9", "ISO-8859-15", "Western (ISO Latin 9)"},
    {CFStringEncodingISOLatin10, StringEncoding(0), "iso-8859-16", "latin10 l10", "ISO-8859-16", "Romanian (ISO Latin 10)"},
    {CFStringEncodingWindowsLatin2, WindowsCP1250StringEncoding, "windows-1250", "cp1250", "WINDOWS-1250", "Central European (Windows Latin 2)"},
    {CFStringEncodingWindowsCyrillic, WindowsCP1251StringEncoding, "windows-1251", "cp1251", "WINDOWS-1251", "Cyrillic (Windows)"},
    {CFStringEncodingWindowsGreek, WindowsCP1253StringEncoding, "windows-1253", "cp1253", "WINDOWS-1253", "Greek (Windows)"},
    {CFStringEncodingWindowsLatin5, WindowsCP1254StringEncoding, "windows-1254", "cp1254", "WINDOWS-1254", "Turkish (Windows Latin 5)"},
    {CFStringEncodingWindowsHebrew, StringEncoding(0), "windows-1255", "cp1255", "WINDOWS-1255", "Hebrew (Windows)"},
    {CFStringEncodingWindowsArabic, StringEncoding(0), "windows-1256", "cp1256", "WINDOWS-1256", "Arabic (Windows)"},
    {CFStringEncodingWindowsBalticRim, StringEncoding(0), "windows-1257", "cp1257", "WINDOWS-1257", "Baltic (Windows)"},
    {CFStringEncodingWindowsVietnamese, StringEncoding(0), "windows-1258", "cp1258", "WINDOWS-1258", "Vietnamese (Windows)"},
    {CFStringEncodingDOSLatinUS, StringEncoding(0), "ibm437", "cp437", "CP437", "Latin-US (DOS)"},
    {CFStringEncodingDOSLatin1, StringEncoding(0), "ibm850", "cp850", "CP850", "Western (DOS Latin 1)"},
    {CFStringEncodingDOSLatin2, StringEncoding(0), "ibm852", "cp852", "CP852", "Central European (DOS Latin 2)"},
    {CFStringEncodingDOSCyrillic, StringEncoding(0), "ibm855", "cp855", "CP855", "Cyrillic (DOS)"},
    {CFStringEncodingDOSRussian, StringEncoding(0), "ibm866", "cp866", "CP866", "Russian (DOS)"},
    {CFStringEncodingDOSJapanese, ShiftJISStringEncoding, "cp932", "windows-31j", "CP932", "Japanese (Windows, DOS)"},
    {CFStringEncodingDOSChineseSimplif, StringEncoding(0), "gbk", "cp936", "GBK", "Chinese (GBK)"},
    {CFStringEncodingDOSKorean, StringEncoding(0), "cp949", "ks_c_5601-1987", "CP949", "Korean (Windows, DOS)"},
    {CFStringEncodingDOSChineseTrad, StringEncoding(0), "cp950", "", "CP950", "Traditional Chinese (Windows, DOS)"},
    {CFStringEncodingShiftJIS, StringEncoding(0), "shift_jis", "sjis ms_kanji csshiftjis", "SHIFT_JIS", "Japanese (Shift JIS)"},
    {CFStringEncodingEUC_JP, JapaneseEUCStringEncoding, "euc-jp", "eucjp", "EUC-JP", "Japanese (EUC)"},
    {CFStringEncodingISO_2022_JP, ISO2022JPStringEncoding, "iso-2022-jp", "", "ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {CFStringEncodingISO_2022_KR, StringEncoding(0), "iso-2022-kr", "", "ISO-2022-KR", "Korean (ISO 2022-KR)"},
    {CFStringEncodingEUC_CN, StringEncoding(0), "gb2312", "euc-cn", "EUC-CN", "Simplified Chinese (GB 2312)"},
    {CFStringEncodingGB_18030_2000, StringEncoding(0), "gb18030", "", "GB18030", "Chinese (GB 18030)"},
    {CFStringEncodingEUC_KR, StringEncoding(0), "euc-kr", "euckr", "EUC-KR", "Korean (EUC)"},
    {CFStringEncodingBig5, StringEncoding(0), "big5", "cn-big5", "BIG5", "Traditional Chinese (Big 5)"},
    {CFStringEncodingKOI8_R, StringEncoding(0), "koi8-r", "koi8r", "KOI8-R", "Cyrillic (KOI8-R)"},
    {CFStringEncodingKOI8_U, StringEncoding(0), "koi8-u", "koi8u", "KOI8-U", "Ukrainian (KOI8-U)"},
};
// clang-format on

// Mac OS Roman, bytes 0x80 to 0xFF (0xDB is the euro sign, 0xF0 the private-use logo).
constexpr std::array<char16_t, 128> macRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Answers a pointer into the static table, so it stays valid for the whole run and nobody frees
// it. Null means the encoding has no row, and callers must check for that.
const EncodingInfo *findInfo(CFStringEncoding encoding)
{
    for (const EncodingInfo &info : encodingTable) {
        if (info.cf == encoding)
            return &info;
    }
    return nullptr;
}

// Pads to at least four digits and never cuts: 0x41 gives U+0041 and 0x1F600 gives U+1F600.
QString hexCode(char32_t c)
{
    return QStringLiteral("U+%1").arg(QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0'));
}

// For messages only: an encoding without a row still gets a text, its number in decimal, so that a
// failure message is never left without a name.
QString displayName(CFStringEncoding encoding)
{
    const QString name = TextEncoding::nameOfEncoding(encoding);
    return name.isEmpty() ? QStringLiteral("encoding %1").arg(quint32(encoding)) : name;
}

// Describes the character at a UTF-16 index, which must lie inside the text. Callers that do not
// want the details pass null. For an e with acute accent at index 3 and ASCII, the message names
// the character, U+00E9, the index 3 and "Western (ASCII)".
void setEncodeFailure(EncodingFailure *failure, const QString &text, qsizetype index, CFStringEncoding encoding)
{
    if (!failure)
        return;
    char32_t c = text.at(index).unicode();
    // A whole pair is reported as the one character it stands for, though the index stays that of
    // its first half: D83D DE00 is shown as U+1F600.
    if (QChar::isHighSurrogate(c) && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
    failure->index = index;
    failure->character = c;
    // A lone surrogate or a control character would show as nothing or as garbage in the message,
    // so those appear by their code only.
    const bool printable = !QChar::isSurrogate(c) && QChar::isPrint(c);
    const QString shown = printable ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&c, 1), hexCode(c))
                                    : hexCode(c);
    failure->message = QStringLiteral("The character %1 at index %2 cannot be encoded in %3.")
                           .arg(shown, QString::number(index), displayName(encoding));
}

// The offset carries two meanings. Inside the data it points at the bad byte, which is also stored
// as the failure's character. An offset equal to the size means that the data stopped in the
// middle of a character; the stored character is then 0 and the message says so.
void setDecodeFailure(EncodingFailure *failure, const QByteArray &bytes, qsizetype offset, CFStringEncoding encoding)
{
    if (!failure)
        return;
    failure->index = offset;
    failure->character = offset < bytes.size() ? uchar(bytes.at(offset)) : 0;
    failure->message = offset < bytes.size()
        ? QStringLiteral("The byte 0x%1 at offset %2 is not valid in %3.")
              .arg(QString::number(uchar(bytes.at(offset)), 16).toUpper().rightJustified(2, u'0'),
                   QString::number(offset), displayName(encoding))
        : QStringLiteral("The data ends inside a character of %1.").arg(displayName(encoding));
}

// Unicode forms -------------------------------------------------------------

enum class Unit { UTF8, UTF16, UTF32 };

// How a Unicode encoding lays out its bytes: the unit size, the order of bytes in a unit, and
// whether a mark comes first.
struct UnicodeForm {
    Unit unit;
    bool bigEndian;
    bool byteOrderMark; // written on encoding; honoured (and removed) on decoding
};

// Empty for an encoding that is not a Unicode form, which is how encodeWith and decodeWith know to
// look further. The two forms without a stated order are written in the host's order with a mark,
// so that a reader can tell; the BE and LE forms fix the order and write no mark. For UTF-8 the
// order has no effect.
std::optional<UnicodeForm> unicodeForm(CFStringEncoding encoding)
{
    const bool hostBig = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    switch (encoding) {
    case CFStringEncodingUTF8: return UnicodeForm{Unit::UTF8, true, false};
    case CFStringEncodingUTF16: return UnicodeForm{Unit::UTF16, hostBig, true};
    case CFStringEncodingUTF16BE: return UnicodeForm{Unit::UTF16, true, false};
    case CFStringEncodingUTF16LE: return UnicodeForm{Unit::UTF16, false, false};
    case CFStringEncodingUTF32: return UnicodeForm{Unit::UTF32, hostBig, true};
    case CFStringEncodingUTF32BE: return UnicodeForm{Unit::UTF32, true, false};
    case CFStringEncodingUTF32LE: return UnicodeForm{Unit::UTF32, false, false};
    default: return std::nullopt;
    }
}

// Writes the low bytes of v in the order asked for. For 0xFEFF in two bytes, big-endian shifts by
// 8 and then 0 and writes FE FF; little-endian shifts by 0 and then 8 and writes FF FE.
void appendUnit(QByteArray &out, quint32 v, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.append(char((v >> shift) & 0xFF));
    }
}

// Expects a code point up to 0x10FFFF that is not a surrogate, and does not check it. The lead
// byte holds the top bits and each following byte six more: 0x20AC gives 0xE0 | 2, 0x80 | 2 and
// 0x80 | 0x2C, which is E2 82 AC.
void appendUTF8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Lone surrogates cannot be encoded in any Unicode form.
std::optional<QByteArray> encodeUnicode(const QString &text, UnicodeForm form, CFStringEncoding encoding,
                                        EncodingFailure *failure, const char *substitute)
{
    // Qt's encoder gives the same bytes where nothing fails, many units at a time.
    if (form.unit == Unit::UTF8 && !form.byteOrderMark && TextEncoding::surrogatesArePaired(text))
        return text.toUtf8();
    QByteArray out;
    // Two bytes for each UTF-16 unit, or four for UTF-32, with four more for a mark. This is only
    // a first guess: in UTF-8 one unit can need three bytes, and the array then grows by itself.
    out.reserve(text.size() * (form.unit == Unit::UTF32 ? 4 : 2) + 4);
    if (form.byteOrderMark) {
        if (form.unit == Unit::UTF16)
            appendUnit(out, 0xFEFF, 2, form.bigEndian);
        else
            appendUnit(out, 0xFEFF, 4, form.bigEndian);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            // Steps over the low half here, since the loop's own step covers only one unit.
            // Without it the low half would be met again as a lone surrogate.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A null substitute is what marks a strict call. The index reported is that of the
            // lone surrogate itself.
            if (!substitute) {
                setEncodeFailure(failure, text, i, encoding);
                return std::nullopt;
            }
            // The cast to uchar keeps a substitute above 0x7F from being sign-extended: the byte
            // 0xE9 becomes U+00E9 and not 0xFFFFFFE9.
            c = char32_t(uchar(*substitute));
        }
        switch (form.unit) {
        // Reached only for a text that holds a lone surrogate; other texts have already left
        // through the quick path above.
        case Unit::UTF8:
            appendUTF8(out, c);
            break;
        case Unit::UTF16:
            // Code points from 0x10000 up do not fit one unit and go out as a pair, high half
            // first whatever the byte order: U+1F600 is D83D, then DE00. The byte order applies
            // within each half.
            if (c >= 0x10000) {
                appendUnit(out, QChar::highSurrogate(c), 2, form.bigEndian);
                appendUnit(out, QChar::lowSurrogate(c), 2, form.bigEndian);
            } else {
                appendUnit(out, c, 2, form.bigEndian);
            }
            break;
        case Unit::UTF32:
            appendUnit(out, c, 4, form.bigEndian);
            break;
        }
    }
    return out;
}

// Decodes one code point; answers the number of bytes used, 0 when the bytes
// at 'at' are not valid.
int decodeUTF8(const uchar *p, qsizetype size, qsizetype at, char32_t *c)
{
    // The caller makes sure that 'at' is below the size; this first byte is read without a check.
    const uchar b = p[at];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    int length;
    char32_t value;
    // The smallest value that needs this length. A smaller one is an overlong form, which UTF-8
    // forbids.
    char32_t minimum;
    if ((b & 0xE0) == 0xC0) {
        length = 2, value = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, value = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, value = b & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot begin a character.
        return 0;
    }
    // Must come before the loop, which reads up to length - 1 bytes further on. A character cut
    // off by the end of the data is reported like any other bad sequence.
    if (size - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[at + i] & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 and then
        // to 0x20AC.
        value = (value << 6) | (p[at + i] & 0x3F);
    }
    // Turns away what the bit patterns alone let through: C0 80 gives 0, below the minimum of
    // 0x80; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000, beyond the last code
    // point.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

// Takes a valid code point; one from 0x10000 up becomes two units in the string.
void appendCodePoint(QString &out, char32_t c)
{
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

std::optional<QString> decodeUnicode(const QByteArray &bytes, UnicodeForm form, CFStringEncoding encoding,
                                     EncodingFailure *failure, bool lossy)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    bool bigEndian = form.bigEndian;
    QString out;
    // Enough in UTF-8, where no character takes more UTF-16 units than it has bytes. In the other
    // forms two bytes give at most one unit.
    out.reserve(form.unit == Unit::UTF8 ? size : size / 2);
    if (form.unit == Unit::UTF8) {
        // UTF-8 data may begin with a mark although encoding writes none. It is dropped here
        // whatever the form's flag says, so it does not turn up as a character in the text.
        if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            at = 3;
        while (at < size) {
            // A run of ASCII goes across at once: most of a text is, and a
            // character at a time was most of opening a large list.
            qsizetype run = at;
            while (run < size && p[run] < 0x80)
                ++run;
            if (run > at) {
                out.append(QLatin1StringView(reinterpret_cast<const char *>(p + at), run - at));
                at = run;
                continue;
            }
            char32_t c;
            const int used = decodeUTF8(p, size, at, &c);
            if (used == 0) {
                if (!lossy) {
                    setDecodeFailure(failure, bytes, at, encoding);
                    return std::nullopt;
                }
                out.append(QChar(QChar::ReplacementCharacter));
                // Only one byte is given up, so a good character right after a bad byte is still
                // found. The price is one replacement for each bad byte: a text that ends in E2 82
                // gets two.
                ++at;
                continue;
            }
            appendCodePoint(out, c);
            at += used;
        }
        return out;
    }
    const int unit = form.unit == Unit::UTF16 ? 2 : 4;
    // Puts one unit together from its bytes. It takes bigEndian by reference, so the search for a
    // mark below can change the order and read the same bytes again. The caller makes sure that a
    // whole unit is left.
    auto read = [&](qsizetype i) {
        quint32 v = 0;
        for (int k = 0; k < unit; ++k)
            v |= quint32(p[i + k]) << (bigEndian ? 8 * (unit - 1 - k) : 8 * k);
        return v;
    };
    // Only the forms without a stated order look for a mark. FE FF read big-endian is 0xFEFF, so
    // that order stays; FF FE matches only on the second, little-endian try. In the BE and LE
    // forms a leading mark is kept as the character U+FEFF.
    if (form.byteOrderMark && size >= unit) {
        // With the mark the data says its order; without one, big-endian.
        bigEndian = true;
        if (read(0) == 0xFEFF) {
            at = unit;
        } else {
            bigEndian = false;
            if (read(0) == 0xFEFF)
                at = unit;
            else
                bigEndian = true;
        }
    } else if (form.byteOrderMark) {
        bigEndian = true;
    }
    while (at < size) {
        // Bytes too few for a unit can stand only at the end. The size is passed as the offset, so
        // that the message speaks of data that ends inside a character. A lossy call puts one
        // replacement for the whole rest.
        if (size - at < unit) {
            if (!lossy) {
                setDecodeFailure(failure, bytes, size, encoding);
                return std::nullopt;
            }
            out.append(QChar(QChar::ReplacementCharacter));
            break;
        }
        quint32 v = read(at);
        qsizetype used = unit;
        bool valid = true;
        if (unit == 2 && QChar::isHighSurrogate(v)) {
            // The check for four bytes must come first, because read does not check its range.
            // When the next unit is no low surrogate, used stays at 2 and that unit is decoded in
            // its own right on the next round.
            if (size - at >= 4 && QChar::isLowSurrogate(read(at + 2))) {
                v = QChar::surrogateToUcs4(char16_t(v), char16_t(read(at + 2)));
                used = 4;
            } else {
                valid = false;
            }
        } else if (QChar::isSurrogate(v) || v > 0x10FFFF) {
            valid = false;
        }
        if (!valid) {
            if (!lossy) {
                setDecodeFailure(failure, bytes, at, encoding);
                return std::nullopt;
            }
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            appendCodePoint(out, v);
        }
        at += used;
    }
    return out;
}

// Single-byte tables --------------------------------------------------------

enum class Table { ASCII, Latin1, MacRoman };

// The single-byte encodings converted here without iconv; empty for the others.
std::optional<Table> byteTable(CFStringEncoding encoding)
{
    switch (encoding) {
    case CFStringEncodingASCII: return Table::ASCII;
    case CFStringEncodingISOLatin1: return Table::Latin1;
    case CFStringEncodingMacRoman: return Table::MacRoman;
    default: return std::nullopt;
    }
}

// The byte for a character, or -1 when the table has none. It cannot be 0 for "none", since 0 is
// the byte of U+0000. The three tables agree below 0x80.
int tableByte(Table table, char32_t c)
{
    if (c < 0x80)
        return int(c);
    if (table == Table::Latin1)
        return c <= 0xFF ? int(c) : -1;
    if (table == Table::MacRoman) {
        // The reverse of macRomanHigh, built at the first use and kept. The position in the table
        // plus 0x80 is the byte: U+20AC stands at position 91, so its byte is 219, or 0xDB.
        static const QHash<char32_t, int> reverse = [] {
            QHash<char32_t, int> h;
            for (int i = 0; i < 128; ++i)
                h.insert(macRomanHigh[size_t(i)], 0x80 + i);
            return h;
        }();
        return reverse.value(c, -1);
    }
    return -1;
}

// The way back from tableByte. Only ASCII has bytes without a character, those from 0x80 up; they
// give the replacement character with valid set to false, so a lossy caller can use the answer as
// it is.
char16_t tableCharacter(Table table, uchar b, bool *valid)
{
    *valid = true;
    if (b < 0x80 || table == Table::Latin1)
        return b;
    if (table == Table::MacRoman)
        return macRomanHigh[b - 0x80];
    *valid = false;
    return QChar::ReplacementCharacter;
}

std::optional<QByteArray> encodeTable(const QString &text, Table table, CFStringEncoding encoding,
                                      EncodingFailure *failure, const char *substitute)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        // A surrogate still here is a lone one and has no byte in these tables. A whole pair has
        // none either, and since it counts as one character it gets one substitute, not two.
        const int b = QChar::isSurrogate(c) ? -1 : tableByte(table, c);
        if (b < 0) {
            if (!substitute) {
                setEncodeFailure(failure, text, i, encoding);
                return std::nullopt;
            }
            out.append(*substitute);
        } else {
            out.append(char(b));
        }
        i += units - 1;
    }
    return out;
}

std::optional<QString> decodeTable(const QByteArray &bytes, Table table, CFStringEncoding encoding,
                                   EncodingFailure *failure, bool lossy)
{
    // One byte gives exactly one UTF-16 unit, so the length is known beforehand. The loop fills
    // every unit before the string is returned; a strict failure drops the string half filled.
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool valid;
        out[i] = QChar(tableCharacter(table, uchar(bytes.at(i)), &valid));
        if (!valid && !lossy) {
            setDecodeFailure(failure, bytes, i, encoding);
            return std::nullopt;
        }
    }
    return out;
}

// iconv ---------------------------------------------------------------------

const char *hostUTF16()
{
    // Names the byte order outright, because plain "UTF-16" may make iconv write a mark or look
    // for one, and the code here treats the bytes as bare QChar units.
    return QSysInfo::ByteOrder == QSysInfo::BigEndian ? "UTF-16BE" : "UTF-16LE";
}

// Owns one iconv converter for one direction and closes it at the end of the scope. Check ok()
// before using the handle. Copying is barred, because two owners would close the same handle
// twice.
class Iconv {
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) { }
    ~Iconv()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    // iconv_open reports failure with -1, not with null.
    bool ok() const { return m_cd != iconv_t(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Runs iconv over 'in', growing 'out'. Answers the input offset where the
// conversion stopped on a bad sequence (-1: all converted) and errno's reason.
qsizetype runIconv(iconv_t cd, const char *in, size_t inSize, QByteArray &out, bool flush, int *reason)
{
    // iconv takes a pointer to non-const input but moves only the pointer; the bytes are not
    // written to.
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = inSize;
    // A caller that wants no flush counts as flushed from the start, so the loop then ends as soon
    // as the input is used up. Empty input without a flush never enters it.
    bool flushed = !flush;
    while (inLeft > 0 || !flushed) {
        const qsizetype used = out.size();
        // Adds room on each round: twice the input left, but at least 64 bytes. With 20 bytes left
        // that is 64, with 100 it is 200. The minimum matters for the flush, when no input is left
        // but iconv may still have bytes to write.
        out.resize(used + qsizetype(std::max<size_t>(inLeft * 2, 64)));
        char *outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const bool flushing = inLeft == 0;
        // A call without input makes iconv write what returns a stateful encoding, such as
        // ISO-2022-JP, to its first state. Without it the output could end in a shifted state.
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                  : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Cuts off the room that was not used, so that the size is again the number of bytes
        // written and the next round appends right behind them.
        out.resize(out.size() - qsizetype(outLeft));
        if (r != size_t(-1)) {
            flushed = flushed || flushing;
            continue;
        }
        // A full buffer is no error in the data: inPtr and inLeft already stand behind what was
        // converted, and the next round goes on from there with new room.
        if (errno == E2BIG)
            continue;
        *reason = errno;
        return qsizetype(inPtr - in);
    }
    return -1;
}

// Converts as far as iconv gets, deals with the character it refused, and starts again behind it,
// until the rest goes through. Bytes already written stay in out from one round to the next.
std::optional<QByteArray> encodeIconv(const QString &text, const EncodingInfo &info, EncodingFailure *failure,
                                      const char *substitute)
{
    Iconv cd(info.iconv, hostUTF16());
    if (!cd.ok()) {
        if (failure)
            *failure = {0, 0, QStringLiteral("%1 is not available on this system.").arg(QString::fromLatin1(info.name))};
        return std::nullopt;
    }
    QByteArray out;
    const char *data = reinterpret_cast<const char *>(text.utf16());
    const size_t size = size_t(text.size()) * 2;
    size_t at = 0;
    while (true) {
        int reason = 0;
        const qsizetype stop = runIconv(cd.handle(), data + at, size - at, out, true, &reason);
        if (stop < 0)
            return out;
        // iconv counts bytes and the text counts units of two bytes. With at = 4 and a stop 6
        // bytes further on, the index is (4 + 6) / 2 = 5.
        const qsizetype index = qsizetype(at + size_t(stop)) / 2;
        if (!substitute) {
            setEncodeFailure(failure, text, index, info.cf);
            return std::nullopt;
        }
        out.append(*substitute);
        // Both halves of a pair are skipped together; the low half alone would be refused again
        // and bring a second substitute. From index 5 the next start is byte 14 after a pair and
        // byte 12 otherwise.
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
            && text.at(index + 1).isLowSurrogate();
        at = size_t(index + (pair ? 2 : 1)) * 2;
        if (at >= size) {
            // The refused character was the last one, so no input is left to convert, but the
            // closing flush is still due.
            runIconv(cd.handle(), data + size, 0, out, true, &reason);
            return out;
        }
    }
}

std::optional<QString> decodeIconv(const QByteArray &bytes, const EncodingInfo &info, EncodingFailure *failure,
                                   bool lossy)
{
    // The directions are swapped against encodeIconv: the output is UTF-16 in the host's order,
    // which the last line can take as QChar units.
    Iconv cd(hostUTF16(), info.iconv);
    if (!cd.ok()) {
        if (failure)
            *failure = {0, 0, QStringLiteral("%1 is not available on this system.").arg(QString::fromLatin1(info.name))};
        return std::nullopt;
    }
    QByteArray out;
    QByteArray replacement;
    // The replacement character as bytes in the host's order, ready to be put between converted
    // pieces of the same form.
    appendUnit(replacement, 0xFFFD, 2, QSysInfo::ByteOrder == QSysInfo::BigEndian);
    size_t at = 0;
    const size_t size = size_t(bytes.size());
    while (true) {
        int reason = 0;
        const qsizetype stop = runIconv(cd.handle(), bytes.constData() + at, size - at, out, false, &reason);
        if (stop < 0)
            break;
        const qsizetype offset = qsizetype(at) + stop;
        if (!lossy) {
            // EINVAL means that the input ended inside a character. Passing the size instead of
            // the offset makes the message say that, rather than blame a byte that may be a good
            // beginning.
            setDecodeFailure(failure, bytes, reason == EINVAL ? bytes.size() : offset, info.cf);
            return std::nullopt;
        }
        out += replacement;
        if (reason == EINVAL)
            break;
        // Gives up one byte and tries again from the next. The call below returns the converter to
        // its first state, so that nothing left from the bad sequence affects what follows.
        at = size_t(offset) + 1;
        iconv(cd.handle(), nullptr, nullptr, nullptr, nullptr);
        if (at >= size)
            break;
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
}

// Picks the converter for all encoding calls. A null substitute asks for a strict conversion;
// otherwise it points to the one byte that stands in for what cannot be encoded. An encoding
// without a converter fails even in a lossy call, with index and character 0 in the failure.
std::optional<QByteArray> encodeWith(const QString &text, CFStringEncoding encoding, EncodingFailure *failure,
                                     const char *substitute)
{
    if (const auto form = unicodeForm(encoding))
        return encodeUnicode(text, *form, encoding, failure, substitute);
    if (const auto table = byteTable(encoding))
        return encodeTable(text, *table, encoding, failure, substitute);
    const EncodingInfo *info = findInfo(encoding);
    if (info && info->iconv)
        return encodeIconv(text, *info, failure, substitute);
    if (failure)
        *failure = {0, 0, QStringLiteral("The text encoding %1 is not available.").arg(displayName(encoding))};
    return std::nullopt;
}

// The counterpart of encodeWith, with the same order of choices, so an encoding takes the same
// kind of converter both ways. Even a lossy call answers nothing when there is no converter.
std::optional<QString> decodeWith(const QByteArray &bytes, CFStringEncoding encoding, EncodingFailure *failure,
                                  bool lossy)
{
    if (const auto form = unicodeForm(encoding))
        return decodeUnicode(bytes, *form, encoding, failure, lossy);
    if (const auto table = byteTable(encoding))
        return decodeTable(bytes, *table, encoding, failure, lossy);
    const EncodingInfo *info = findInfo(encoding);
    if (info && info->iconv)
        return decodeIconv(bytes, *info, failure, lossy);
    if (failure)
        *failure = {0, 0, QStringLiteral("The text encoding %1 is not available.").arg(displayName(encoding))};
    return std::nullopt;
}

} // namespace

// A number with the top bit set carries the other kind of number in its low 31 bits: 0x80000A01
// gives 0x0A01, whether or not the table has a row for it. Other numbers are looked up, and 0 is
// refused, since in the table it means that there is none.
CFStringEncoding TextEncoding::convertNSStringEncodingToEncoding(StringEncoding encoding)
{
    if (quint32(encoding) & 0x80000000U)
        return CFStringEncoding(quint32(encoding) & 0x7FFFFFFFU);
    for (const EncodingInfo &info : encodingTable) {
        if (info.ns == encoding && quint32(encoding) != 0)
            return info.cf;
    }
    return CFStringEncodingInvalidId;
}

// Uses the row's own number if it has one without the top bit, and otherwise sets the top bit on
// the encoding: 0x0A01 becomes 0x80000A01, which the method above turns back.
StringEncoding TextEncoding::convertEncodingToNSStringEncoding(CFStringEncoding encoding)
{
    if (encoding == CFStringEncodingInvalidId)
        return StringEncoding(0);
    if (const EncodingInfo *info = findInfo(encoding); info && info->ns != 0 && !(quint32(info->ns) & 0x80000000U))
        return info->ns;
    return StringEncoding(quint32(encoding) | 0x80000000U);
}

QString TextEncoding::convertEncodingToIANACharSetName(CFStringEncoding encoding)
{
    const EncodingInfo *info = findInfo(encoding);
    return info ? QString::fromLatin1(info->iana) : QString();
}

// Ignores case and spaces around the name, so " UTF8 " finds the alias "utf8" and gives UTF-8. An
// empty or unknown name gives the invalid identifier.
CFStringEncoding TextEncoding::convertIANACharSetNameToEncoding(const QString &name)
{
    const QString wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return CFStringEncodingInvalidId;
    for (const EncodingInfo &info : encodingTable) {
        if (wanted == QLatin1String(info.iana))
            return info.cf;
        // Split into whole words, so that a part of an alias does not match: "latin" does not find
        // "latin1".
        const auto aliases = QString::fromLatin1(info.aliases).split(u' ', Qt::SkipEmptyParts);
        if (aliases.contains(wanted))
            return info.cf;
    }
    return CFStringEncodingInvalidId;
}

QString TextEncoding::nameOfEncoding(CFStringEncoding encoding)
{
    const EncodingInfo *info = findInfo(encoding);
    return info ? QString::fromLatin1(info->name) : QString();
}

// For an encoding left to iconv this opens a converter in each direction and closes both again,
// since a system may lack either. An encoding counts only if it can be both read and written.
bool TextEncoding::isEncodingAvailable(CFStringEncoding encoding)
{
    if (unicodeForm(encoding) || byteTable(encoding))
        return true;
    const EncodingInfo *info = findInfo(encoding);
    if (!info || !info->iconv)
        return false;
    Iconv to(info->iconv, hostUTF16());
    Iconv from(hostUTF16(), info->iconv);
    return to.ok() && from.ok();
}

QList<CFStringEncoding> TextEncoding::availableEncodings()
{
    // Worked out once, because the test opens two iconv converters for each row that needs them.
    // The order is that of the table.
    static const QList<CFStringEncoding> available = [] {
        QList<CFStringEncoding> result;
        for (const EncodingInfo &info : encodingTable) {
            if (isEncodingAvailable(info.cf))
                result.append(info.cf);
        }
        return result;
    }();
    return available;
}

// The form in which a setting stores an encoding: its name if the table has one, otherwise its
// number in decimal. The invalid identifier gives an empty string.
QString TextEncoding::defaultValueForEncoding(CFStringEncoding encoding)
{
    const QString name = convertEncodingToIANACharSetName(encoding);
    return name.isEmpty() && encoding != CFStringEncodingInvalidId ? QString::number(quint32(encoding)) : name;
}

// Takes a setting that holds a number, a number written as text, or a name. Numbers of either kind
// go through the same check below; a value of another type gives the invalid identifier.
CFStringEncoding TextEncoding::encodingForDefaultValue(const QVariant &value)
{
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        text = QString::number(value.toLongLong());
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        text = value.toString().trimmed();
        break;
    default:
        return CFStringEncodingInvalidId;
    }
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    if (isNumber) {
        // The range must be checked before the cast to 32 bits, which would turn 4294967296 into 0
        // and so into some other identifier. A number without a row in the table is refused as
        // well.
        if (number < 0 || number > 0xFFFFFFFFLL || !findInfo(CFStringEncoding(quint32(number))))
            return CFStringEncodingInvalidId;
        return CFStringEncoding(quint32(number));
    }
    return convertIANACharSetNameToEncoding(text);
}

std::optional<QByteArray> TextEncoding::encode(const QString &text, CFStringEncoding encoding,
                                               EncodingFailure *failure)
{
    return encodeWith(text, encoding, failure, nullptr);
}

// Tells whether a text can be encoded in a Unicode form without a failure. Each high surrogate
// must have a low one right behind it, and no low one may stand alone; an empty text passes.
bool TextEncoding::surrogatesArePaired(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    for (; p < end; ++p) {
        if (!QChar::isSurrogate(*p))
            continue;
        // The test for the end comes before p[1] is read, so a high surrogate in last place is
        // refused without reading past the view.
        if (!QChar::isHighSurrogate(*p) || p + 1 == end || !QChar::isLowSurrogate(p[1]))
            return false;
        ++p;
    }
    return true;
}

// Appends to out, or leaves it as it was and answers false when the text cannot be encoded. The
// failure is written only in that case.
bool TextEncoding::encodeAppending(QStringView text, CFStringEncoding encoding, QByteArray &out,
                                   EncodingFailure *failure)
{
    if (encoding == CFStringEncodingUTF8 && TextEncoding::surrogatesArePaired(text)) {
        const qsizetype at = out.size();
        QStringEncoder encoder(QStringEncoder::Utf8);
        // requiredSpace is an upper limit, not the exact length. The encoder writes straight into
        // the added room, and the second resize cuts off what it did not use.
        out.resize(at + encoder.requiredSpace(text.size()));
        char *end = encoder.appendToBuffer(out.data() + at, text);
        out.resize(end - out.constData());
        return true;
    }
    // Converts into an array of its own first, so a failure halfway through leaves no partial
    // output in out.
    const std::optional<QByteArray> bytes = encodeWith(text.toString(), encoding, failure, nullptr);
    if (bytes)
        out.append(*bytes);
    return bytes.has_value();
}

std::optional<QString> TextEncoding::decode(const QByteArray &bytes, CFStringEncoding encoding,
                                            EncodingFailure *failure)
{
    return decodeWith(bytes, encoding, failure, false);
}

// Never reports a failure. An empty answer can mean an empty text or an encoding without a
// converter; isEncodingAvailable tells the two apart.
QByteArray TextEncoding::encodeLossy(const QString &text, CFStringEncoding encoding, char substitute)
{
    return encodeWith(text, encoding, nullptr, &substitute).value_or(QByteArray());
}

QString TextEncoding::decodeLossy(const QByteArray &bytes, CFStringEncoding encoding)
{
    return decodeWith(bytes, encoding, nullptr, true).value_or(QString());
}

// A mark in the data wins over the fallback. It is cut off before decoding, because the BE and LE
// forms that a mark can select would keep it as a character. Without a mark the fallback decodes
// the data from its first byte.
std::optional<QString> TextEncoding::decodeUsingByteOrderMark(const QByteArray &bytes, CFStringEncoding fallback,
                                                              EncodingFailure *failure)
{
    qsizetype markLength = 0;
    const CFStringEncoding marked = encodingOfByteOrderMark(bytes, &markLength);
    if (marked == CFStringEncodingInvalidId)
        return decode(bytes, fallback, failure);
    return decode(bytes.sliced(markLength), marked, failure);
}

CFStringEncoding TextEncoding::systemEncoding()
{
    // Settled at the first call from the locale in force at that moment; a later change of locale
    // is not seen.
    static const CFStringEncoding encoding = [] {
        const char *codeset = nl_langinfo(CODESET);
        // The C locale calls itself ASCII; text files here are UTF-8 all the same.
        const CFStringEncoding e = codeset ? convertIANACharSetNameToEncoding(QString::fromLatin1(codeset))
                                           : CFStringEncodingInvalidId;
        // An unknown codeset ends up as UTF-8 too. With glibc the C locale answers
        // "ANSI_X3.4-1968", which the table knows as an alias of ASCII, and so it also becomes
        // UTF-8.
        return e == CFStringEncodingInvalidId || e == CFStringEncodingASCII ? CFStringEncodingUTF8 : e;
    }();
    return encoding;
}

// Compares the start of the data with each mark in turn. markLength may be null; otherwise it gets
// the mark's length, or 0 when there is none, so a caller can skip that many bytes in either case.
CFStringEncoding TextEncoding::encodingOfByteOrderMark(const QByteArray &bytes, qsizetype *markLength)
{
    struct Mark {
        const char *bytes;
        // Stated outright, since two of the marks hold zero bytes and a search for the end of the
        // string would stop at the first of them.
        qsizetype length;
        CFStringEncoding encoding;
    };
    // UTF-32LE's mark begins like UTF-16LE's, so it is tried first.
    static const Mark marks[] = {
        {"\x00\x00\xFE\xFF", 4, CFStringEncodingUTF32BE},
        {"\xFF\xFE\x00\x00", 4, CFStringEncodingUTF32LE},
        {"\xEF\xBB\xBF", 3, CFStringEncodingUTF8},
        {"\xFE\xFF", 2, CFStringEncodingUTF16BE},
        {"\xFF\xFE", 2, CFStringEncodingUTF16LE},
    };
    for (const Mark &m : marks) {
        if (bytes.size() >= m.length && QByteArrayView(bytes).first(m.length) == QByteArrayView(m.bytes, m.length)) {
            if (markLength)
                *markLength = m.length;
            return m.encoding;
        }
    }
    if (markLength)
        *markLength = 0;
    return CFStringEncodingInvalidId;
}

} // namespace platform
