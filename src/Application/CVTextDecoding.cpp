#include "Application/CVTextDecoding.h"

#include "Platform/Foundation/TextEncoding.h"

using platform::CFStringEncoding;
using platform::TextEncoding;

namespace {

bool isWideUnicodeForm(CFStringEncoding encoding)
{
    switch (encoding) {
    case platform::CFStringEncodingUTF16:
    case platform::CFStringEncodingUTF16BE:
    case platform::CFStringEncodingUTF16LE:
    case platform::CFStringEncodingUTF32:
    case platform::CFStringEncodingUTF32BE:
    case platform::CFStringEncodingUTF32LE:
        return true;
    default:
        return false;
    }
}

bool hasNonASCIIByte(const QByteArray &data)
{
    for (const char c : data)
        if (uchar(c) >= 0x80)
            return true;
    return false;
}

} // namespace

std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue)
{
    // A byte-order mark names its Unicode form beyond doubt; no default outranks it.
    if (TextEncoding::encodingOfByteOrderMark(data) != platform::CFStringEncodingInvalidId) {
        if (auto text = TextEncoding::decodeUsingByteOrderMark(data, platform::CFStringEncodingUTF8))
            return text;
    }
    const CFStringEncoding preferred = TextEncoding::encodingForDefaultValue(defaultEncodingValue);
    // An 8-bit default decodes any bytes, UTF-8 into mojibake among them;
    // bytes beyond ASCII that are valid UTF-8 are almost never anything else.
    if (preferred != platform::CFStringEncodingInvalidId && !isWideUnicodeForm(preferred) && hasNonASCIIByte(data)) {
        if (auto text = TextEncoding::decode(data, platform::CFStringEncodingUTF8))
            return text;
    }
    if (preferred != platform::CFStringEncodingInvalidId) {
        if (auto text = TextEncoding::decode(data, preferred))
            return text;
    }
    if (auto text = TextEncoding::decode(data, platform::CFStringEncodingUTF8))
        return text;
    return TextEncoding::decode(data, platform::CFStringEncodingMacRoman);
}
