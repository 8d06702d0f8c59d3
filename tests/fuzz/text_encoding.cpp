// Decodes arbitrary bytes in several encodings, strictly and lossily; text a
// strict decoder accepts must encode back.
#include "Platform/Foundation/TextEncoding.h"

#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the encoding, so an empty input has nothing to run.
    if (size == 0)
        return 0;
    static const CFStringEncoding encodings[] = {
        CFStringEncodingUTF8, CFStringEncodingUTF16, CFStringEncodingUTF16LE, CFStringEncodingUTF32,
        CFStringEncodingMacRoman, CFStringEncodingASCII, CFStringEncodingWindowsLatin1, CFStringEncodingShiftJIS,
        CFStringEncodingISO_2022_JP, CFStringEncodingEUC_KR,
    };
    // The remainder keeps the index within the ten entries: a first byte of 23 gives index 3,
    // UTF-32.
    const CFStringEncoding encoding = encodings[data[0] % (sizeof encodings / sizeof encodings[0])];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString lossy = TextEncoding::decodeLossy(bytes, encoding);
    const auto strict = TextEncoding::decode(bytes, encoding);
    // Where the strict decoder accepts the bytes, the lossy one must give the same text.
    if (strict && *strict != lossy)
        std::abort();
    // Only success is required, not the same bytes. ISO-2022-JP is exempt from this check.
    if (strict && encoding != CFStringEncodingISO_2022_JP && !TextEncoding::encode(*strict, encoding))
        std::abort();
    // The results of these last two calls are ignored; they are run only to show that they do not
    // crash.
    TextEncoding::encodeLossy(lossy, encoding);
    TextEncoding::encodingOfByteOrderMark(bytes);
    return 0;
}
