/*
 * Translates between the numbers RTF uses for character sets and the platform's text encodings.
 * One table serves code pages in both directions by linear search, while font character sets go
 * one way through a switch. A number without an entry yields a marker value instead of a guess, so
 * callers must check for it before decoding.
 */
#include "Platform/Text/RTFCodePages.h"

namespace platform::rtf {

namespace {

struct CodePage {
    int codePage;
    CFStringEncoding encoding;
};

// Each code page and each encoding appears once, so a translation there and back returns the
// starting value. If an encoding were listed twice, the earlier entry would be the one found for
// writing.
constexpr CodePage codePages[] = {
    {1252, CFStringEncodingWindowsLatin1},   {1250, CFStringEncodingWindowsLatin2},
    {1251, CFStringEncodingWindowsCyrillic}, {1253, CFStringEncodingWindowsGreek},
    {1254, CFStringEncodingWindowsLatin5},   {1255, CFStringEncodingWindowsHebrew},
    {1256, CFStringEncodingWindowsArabic},   {1257, CFStringEncodingWindowsBalticRim},
    {1258, CFStringEncodingWindowsVietnamese}, {10000, CFStringEncodingMacRoman},
    {437, CFStringEncodingDOSLatinUS},       {850, CFStringEncodingDOSLatin1},
    {852, CFStringEncodingDOSLatin2},        {855, CFStringEncodingDOSCyrillic},
    {866, CFStringEncodingDOSRussian},       {932, CFStringEncodingDOSJapanese},
    {936, CFStringEncodingDOSChineseSimplif}, {949, CFStringEncodingDOSKorean},
    {950, CFStringEncodingDOSChineseTrad},   {65001, CFStringEncodingUTF8},
};

} // namespace

CFStringEncoding encodingForCodePage(int codePage)
{
    for (const CodePage &entry : codePages) {
        if (entry.codePage == codePage)
            return entry.encoding;
    }
    return CFStringEncodingInvalidId;
}

int codePageForEncoding(CFStringEncoding encoding)
{
    for (const CodePage &entry : codePages) {
        if (entry.encoding == encoding)
            return entry.codePage;
    }
    // No entry has code page 0, so the result cannot be mistaken for a real one.
    return 0;
}

CFStringEncoding encodingForCharset(int charset)
{
    // Results are shared with the table above: character set 128 gives the same encoding as code
    // page 932, and 255 the same as 437.
    switch (charset) {
    case 77: return CFStringEncodingMacRoman;
    case 128: return CFStringEncodingDOSJapanese;
    case 129: return CFStringEncodingDOSKorean;
    case 134: return CFStringEncodingDOSChineseSimplif;
    case 136: return CFStringEncodingDOSChineseTrad;
    case 161: return CFStringEncodingWindowsGreek;
    case 162: return CFStringEncodingWindowsLatin5;
    case 163: return CFStringEncodingWindowsVietnamese;
    case 177: return CFStringEncodingWindowsHebrew;
    case 178: return CFStringEncodingWindowsArabic;
    case 186: return CFStringEncodingWindowsBalticRim;
    case 204: return CFStringEncodingWindowsCyrillic;
    case 238: return CFStringEncodingWindowsLatin2;
    case 255: return CFStringEncodingDOSLatinUS;
    // Character set 0 also ends here, which leaves the choice of encoding to the caller.
    default: return CFStringEncodingInvalidId;
    }
}

} // namespace platform::rtf
