#pragma once

#include <QtGlobal>

namespace platform {

class DecimalNumber;

// Integers that order as DecimalNumber::compare() orders the numbers (NaN
// first, equal numbers give equal keys): worked out once, a sort of many
// numbers compares three integers instead of aligning mantissas every time.
struct DecimalOrderKey {
    quint32 top = 0;  // NaN, negative, zero, positive; then the leading digit's place
    quint64 high = 0; // the mantissa scaled to 38 digits, reversed for negative numbers
    quint64 low = 0;

    int compare(const DecimalOrderKey &other) const
    {
        if (top != other.top)
            return top < other.top ? -1 : 1;
        if (high != other.high)
            return high < other.high ? -1 : 1;
        return low == other.low ? 0 : low < other.low ? -1 : 1;
    }
};

DecimalOrderKey decimalOrderKey(const DecimalNumber &number);

} // namespace platform
