#pragma once

#include <QString>

namespace platform {
class AttributedString;
}

// The system's additions to attributed strings.
namespace ext {

// The plain characters.
const QString &stringValue(const platform::AttributedString &string);

// Compare the characters only, attributes ignored; answer -1, 0 or 1.
int caseInsensitiveCompare(const platform::AttributedString &a, const platform::AttributedString &b);
int localizedCaseInsensitiveCompare(const platform::AttributedString &a, const platform::AttributedString &b);

} // namespace ext
