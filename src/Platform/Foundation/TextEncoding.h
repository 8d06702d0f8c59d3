#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// The old platform's two numberings of text encodings: the string class's
// (StringEncoding) and the lower layer's (CFStringEncoding), which documents and
// user defaults store. Conversions take either; the numbers are kept as they were.
enum StringEncoding : quint32 {
    ASCIIStringEncoding = 1,
    NEXTSTEPStringEncoding = 2,
    JapaneseEUCStringEncoding = 3,
    UTF8StringEncoding = 4,
    ISOLatin1StringEncoding = 5,
    SymbolStringEncoding = 6,
    NonLossyASCIIStringEncoding = 7,
    ShiftJISStringEncoding = 8,
    ISOLatin2StringEncoding = 9,
    UnicodeStringEncoding = 10,
    UTF16StringEncoding = UnicodeStringEncoding,
    WindowsCP1251StringEncoding = 11,
    WindowsCP1252StringEncoding = 12,
    WindowsCP1253StringEncoding = 13,
    WindowsCP1254StringEncoding = 14,
    WindowsCP1250StringEncoding = 15,
    ISO2022JPStringEncoding = 21,
    MacOSRomanStringEncoding = 30,
    UTF16BigEndianStringEncoding = 0x90000100,
    UTF16LittleEndianStringEncoding = 0x94000100,
    UTF32StringEncoding = 0x8c000100,
    UTF32BigEndianStringEncoding = 0x98000100,
    UTF32LittleEndianStringEncoding = 0x9c000100,
};

enum CFStringEncoding : quint32 {
    CFStringEncodingMacRoman = 0,
    CFStringEncodingMacJapanese = 1,
    CFStringEncodingMacCyrillic = 7,
    CFStringEncodingMacCentralEurRoman = 29,
    CFStringEncodingMacSymbol = 33,
    CFStringEncodingMacIcelandic = 37,
    CFStringEncodingMacUkrainian = 0x98,
    CFStringEncodingUnicode = 0x0100,
    CFStringEncodingUTF16 = 0x0100,
    CFStringEncodingISOLatin1 = 0x0201,
    CFStringEncodingISOLatin2 = 0x0202,
    CFStringEncodingISOLatin3 = 0x0203,
    CFStringEncodingISOLatin4 = 0x0204,
    CFStringEncodingISOLatinCyrillic = 0x0205,
    CFStringEncodingISOLatinArabic = 0x0206,
    CFStringEncodingISOLatinGreek = 0x0207,
    CFStringEncodingISOLatinHebrew = 0x0208,
    CFStringEncodingISOLatin5 = 0x0209,
    CFStringEncodingISOLatin6 = 0x020A,
    CFStringEncodingISOLatinThai = 0x020B,
    CFStringEncodingISOLatin7 = 0x020D,
    CFStringEncodingISOLatin8 = 0x020E,
    CFStringEncodingISOLatin9 = 0x020F,
    CFStringEncodingISOLatin10 = 0x0210,
    CFStringEncodingDOSLatinUS = 0x0400,
    CFStringEncodingDOSLatin1 = 0x0410,
    CFStringEncodingDOSLatin2 = 0x0412,
    CFStringEncodingDOSCyrillic = 0x0413,
    CFStringEncodingDOSRussian = 0x041B,
    CFStringEncodingDOSJapanese = 0x0420,
    CFStringEncodingDOSChineseSimplif = 0x0421,
    CFStringEncodingDOSKorean = 0x0422,
    CFStringEncodingDOSChineseTrad = 0x0423,
    CFStringEncodingWindowsLatin1 = 0x0500,
    CFStringEncodingWindowsLatin2 = 0x0501,
    CFStringEncodingWindowsCyrillic = 0x0502,
    CFStringEncodingWindowsGreek = 0x0503,
    CFStringEncodingWindowsLatin5 = 0x0504,
    CFStringEncodingWindowsHebrew = 0x0505,
    CFStringEncodingWindowsArabic = 0x0506,
    CFStringEncodingWindowsBalticRim = 0x0507,
    CFStringEncodingWindowsVietnamese = 0x0508,
    CFStringEncodingASCII = 0x0600,
    CFStringEncodingGB_18030_2000 = 0x0632,
    CFStringEncodingISO_2022_JP = 0x0820,
    CFStringEncodingISO_2022_KR = 0x0840,
    CFStringEncodingEUC_JP = 0x0920,
    CFStringEncodingEUC_CN = 0x0930,
    CFStringEncodingEUC_KR = 0x0940,
    CFStringEncodingShiftJIS = 0x0A01,
    CFStringEncodingKOI8_R = 0x0A02,
    CFStringEncodingBig5 = 0x0A03,
    CFStringEncodingKOI8_U = 0x0A08,
    CFStringEncodingNextStepLatin = 0x0B01,
    CFStringEncodingNonLossyASCII = 0x0BFF,
    CFStringEncodingUTF8 = 0x08000100,
    CFStringEncodingUTF16BE = 0x10000100,
    CFStringEncodingUTF16LE = 0x14000100,
    CFStringEncodingUTF32 = 0x0c000100,
    CFStringEncodingUTF32BE = 0x18000100,
    CFStringEncodingUTF32LE = 0x1c000100,
    CFStringEncodingInvalidId = 0xffffffffU,
};

// Where a strict conversion stopped. Encoding: the UTF-16 index of the first
// character the encoding cannot hold, and that character. Decoding: the byte
// offset of the first byte sequence that is not valid, and its first byte.
struct EncodingFailure {
    qsizetype index = -1;
    char32_t character = 0;
    QString message; // says what, where and which encoding
};

// Conversions between text and bytes. UTF-8, UTF-16, UTF-32, ASCII, ISO Latin 1 and
// Mac OS Roman are converted here; the others through iconv.
class TextEncoding {
public:
    static CFStringEncoding convertNSStringEncodingToEncoding(StringEncoding encoding);
    // Zero when the encoding has no number in the string class's numbering.
    static StringEncoding convertEncodingToNSStringEncoding(CFStringEncoding encoding);
    static QString convertEncodingToIANACharSetName(CFStringEncoding encoding); // empty when unknown
    static CFStringEncoding convertIANACharSetNameToEncoding(const QString &name); // InvalidId when unknown
    static QString nameOfEncoding(CFStringEncoding encoding); // the user-visible name
    static bool isEncodingAvailable(CFStringEncoding encoding);
    static QList<CFStringEncoding> availableEncodings();

    // The stored form of an encoding in user defaults (its IANA name) and back;
    // a value that names no encoding gives CFStringEncodingInvalidId (-1).
    static QString defaultValueForEncoding(CFStringEncoding encoding);
    static CFStringEncoding encodingForDefaultValue(const QVariant &value);

    // Strict: fails at the first character (byte) that cannot be converted.
    static std::optional<QByteArray> encode(const QString &text, CFStringEncoding encoding,
                                            EncodingFailure *failure = nullptr);
    static std::optional<QString> decode(const QByteArray &bytes, CFStringEncoding encoding,
                                         EncodingFailure *failure = nullptr);
    // Strict, appending to `out` (its room is reused, so a writer going piece by
    // piece touches no fresh memory); `out` is unchanged when it fails.
    static bool encodeAppending(QStringView text, CFStringEncoding encoding, QByteArray &out,
                                EncodingFailure *failure = nullptr);
    // Whether every surrogate in the text is half of a pair: text that any
    // Unicode form can hold.
    static bool surrogatesArePaired(QStringView text);
    // Lossy: what cannot be encoded becomes the substitute byte; what cannot be
    // decoded becomes U+FFFD.
    static QByteArray encodeLossy(const QString &text, CFStringEncoding encoding, char substitute = '?');
    static QString decodeLossy(const QByteArray &bytes, CFStringEncoding encoding);

    static std::optional<QByteArray> encode(const QString &text, StringEncoding encoding,
                                            EncodingFailure *failure = nullptr)
    {
        return encode(text, convertNSStringEncodingToEncoding(encoding), failure);
    }
    static std::optional<QString> decode(const QByteArray &bytes, StringEncoding encoding,
                                         EncodingFailure *failure = nullptr)
    {
        return decode(bytes, convertNSStringEncodingToEncoding(encoding), failure);
    }

    // Text whose bytes may begin with a byte-order mark: the Unicode form the mark
    // names (the mark dropped), otherwise 'fallback'. Strict, as decode().
    static std::optional<QString> decodeUsingByteOrderMark(const QByteArray &bytes, CFStringEncoding fallback,
                                                           EncodingFailure *failure = nullptr);
    // The encoding of the user's locale (UTF-8 when it names none we know): what
    // "the system's default encoding" of plain text files means here.
    static CFStringEncoding systemEncoding();

    // The Unicode encoding a byte-order mark at the start of the data announces
    // (UTF-8, UTF-16BE/LE, UTF-32BE/LE) and the mark's length; InvalidId without one.
    static CFStringEncoding encodingOfByteOrderMark(const QByteArray &bytes, qsizetype *markLength = nullptr);
};

} // namespace platform
