// Reads outside text as a decimal number and checks that what it writes reads
// back as the same number.
#include "Platform/Foundation/DecimalNumber.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    using platform::DecimalNumber;
    const DecimalNumber n = DecimalNumber::fromString(text);
    const DecimalNumber again = DecimalNumber::fromString(n.toString());
    if (again != n)
        std::abort();
    const DecimalNumber withComma = DecimalNumber::fromString(text, u',');
    DecimalNumber r;
    DecimalNumber::add(r, n, withComma);
    DecimalNumber::multiply(r, n, withComma);
    DecimalNumber::divide(r, n, withComma);
    DecimalNumber::round(r, n, int(size % 64) - 32, DecimalNumber::RoundBankers);
    (void)n.doubleValue();
    (void)n.toInt64();
    return 0;
}
