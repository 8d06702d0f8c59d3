// Compressed documents and theme files come from anywhere.
#include "Platform/Foundation/DataExtensions.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Decompresses the input under a fixed output limit, then compresses the result and decompresses
// it again to compare. A refusal has to come with an error text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool limited = [] {
        platform::setDecompressedSizeLimit(8 * 1024 * 1024);
        return true;
    }();
    (void)limited;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    auto out = platform::decompressedData(input, &error);
    if (out) {
        // Output of exactly 8 MiB is still allowed; one byte more traps.
        if (out->size() > platform::decompressedSizeLimit())
            __builtin_trap();
        // Whatever came out goes back in and out unchanged.
        auto again = platform::decompressedData(platform::compressedDataWithGzipHeaderCompressionLevel(*out, true, 1), &error);
        // The missing result is tested first, since an empty optional must not be dereferenced.
        if (!again || *again != *out)
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
