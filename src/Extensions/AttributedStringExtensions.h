#pragma once

#include <QString>

class QCollator;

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
// The same comparison with a collator made once (localizedCaseInsensitiveCollator)
// for callers that compare many texts, such as a sort.
QCollator localizedCaseInsensitiveCollator();
int localizedCaseInsensitiveCompareWithCollator(const QString &a, const QString &b, const QCollator &collator);

} // namespace ext
