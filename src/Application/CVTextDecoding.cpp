#include "Application/CVTextDecoding.h"

#include "Platform/Foundation/TextEncoding.h"

using platform::CFStringEncoding;
using platform::TextEncoding;

std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue)
{
    const CFStringEncoding preferred = TextEncoding::encodingForDefaultValue(defaultEncodingValue);
    if (preferred != platform::CFStringEncodingInvalidId) {
        if (auto text = TextEncoding::decode(data, preferred))
            return text;
    }
    if (data.size() > 1 && ((uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF) || (uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE))) {
        if (auto text = TextEncoding::decodeUsingByteOrderMark(data, platform::CFStringEncodingUTF16BE))
            return text;
    }
    if (auto text = TextEncoding::decode(data, platform::CFStringEncodingUTF8))
        return text;
    return TextEncoding::decode(data, platform::CFStringEncodingMacRoman);
}
