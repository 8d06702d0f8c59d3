#pragma once

#include "Platform/Foundation/Range.h"

#include <QString>

#include <optional>

class VAFindPattern;

// The system's additions to plain strings.
namespace ext {

// The string itself (lets generic code ask any value for its string).
inline const QString &stringValue(const QString &string)
{
    return string;
}

// Without the run of "\r" and "\n" at the end; the same (shared) string when
// there is none; empty when the string holds nothing else.
QString stringByRemovingTrailingNewlines(const QString &string);

// range with its length cut after the last character within it that is
// neither "\r" nor "\n" (length 0 when there is none). range is clipped to
// the string first.
platform::Range rangeOfSubstringWithoutTrailingNewlines(const QString &string, platform::Range range);
platform::Range rangeOfStringWithoutTrailingNewlines(const QString &string);

// The string in single quotes when it holds white space (a space separator
// or a tab), else the string itself.
QString singleQuotedStringWithWhitespace(const QString &string);

// Every match of pattern, searched left to right with each search starting
// after the previous match, replaced by the pattern's replacement string
// taken as it stands (read once, before the first search); no value when
// nothing matched. A backwards pattern is searched forwards all the same.
std::optional<QString> stringByReplacingAllOfPattern(const QString &string, VAFindPattern &pattern);

} // namespace ext
