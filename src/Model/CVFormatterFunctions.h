#pragma once

#include "Platform/Foundation/DecimalNumber.h"

#include <QString>

#include <optional>

namespace platform {
class UserDefaults;
}

// Stored date formats are used as they stand on this platform.
QString CVFixDateFormatString(const QString &format);
// A one-part number format F becomes "F;F;-F" (positive; zero; negative);
// empty formats and formats with parts stay as they are.
QString CVFixNumberFormatString(const QString &format);
// The shortest form of a three-part format: F for "F;F;-F", else the format.
QString CVMinimalNumberFormat(const QString &format);
// The first number in the text, read with the user's separators
// ("NSThousandsSeparator", "NSDecimalSeparator"); a "-" before it makes it
// negative. Nothing when the text holds no digits.
std::optional<platform::DecimalNumber> CVLocalizedNumberFromString(const QString &text,
                                                                   const platform::UserDefaults &defaults);
