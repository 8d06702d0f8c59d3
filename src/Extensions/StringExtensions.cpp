/*
 * Trims trailing line breaks from strings and ranges, quotes strings that hold blanks, and
 * replaces the matches of a VAFindPattern. The range functions return positions and copy no text.
 * The replacement borrows the caller's pattern and changes its direction while it runs.
 */
#include "Extensions/StringExtensions.h"

#include "Varn/Foundation/VAFindPattern.h"

#include <algorithm>

namespace ext {

namespace {

bool isNewline(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

QString stringByRemovingTrailingNewlines(const QString &string)
{
    qsizetype end = string.size();
    while (end > 0 && isNewline(string.at(end - 1)))
        --end;
    if (end == string.size())
        return string;
    return string.left(end);
}

platform::Range rangeOfSubstringWithoutTrailingNewlines(const QString &string, platform::Range range)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, string.size());
    // Comparing the length with what remains, instead of adding it to start first, keeps a huge
    // length from overflowing. With 10 characters, location 4 and length 100, 6 remain, so end is
    // 10; a negative length gives an empty range.
    qsizetype end = range.length > string.size() - start ? string.size() : start + std::max<qsizetype>(range.length, 0);
    while (end > start && isNewline(string.at(end - 1)))
        --end;
    return platform::Range(start, end - start);
}

platform::Range rangeOfStringWithoutTrailingNewlines(const QString &string)
{
    return rangeOfSubstringWithoutTrailingNewlines(string, platform::Range(0, string.size()));
}

QString singleQuotedStringWithWhitespace(const QString &string)
{
    const bool hasWhitespace = std::any_of(string.begin(), string.end(), [](QChar c) {
        // Line breaks are control characters, not space separators, so they do not cause quoting;
        // a no-break space does.
        return c == u'\t' || c.category() == QChar::Separator_Space;
    });
    return hasWhitespace ? QStringLiteral("'%1'").arg(string) : string;
}

std::optional<QString> stringByReplacingAllOfPattern(const QString &string, VAFindPattern &pattern)
{
    const QString replacement = pattern.replacementString();
    const bool backwards = pattern.backwards();
    // The copying below relies on matches that ascend, so the caller's direction is switched off
    // here and put back after the loop.
    pattern.setBackwards(false);
    QString result;
    qsizetype copied = 0; // characters of string taken over so far
    qsizetype start = 0;
    bool matched = false;
    platform::Range found;
    qsizetype lastEmptyMatch = -1;
    while (start <= string.size() &&
           pattern.findInRangeOfStringFoundRange(platform::Range(start, string.size() - start), string, &found)) {
        if (found.location < start || found.end() > string.size() ||
            (found.length == 0 && found.location == lastEmptyMatch))
            break; // a pattern that goes back or stands still would never finish
        if (found.length == 0)
            lastEmptyMatch = found.location;
        matched = true;
        // copied equals start here, and the check above ensures the match begins no earlier, so
        // this length is not negative.
        result += QStringView(string).mid(copied, found.location - copied);
        result += replacement;
        copied = found.end();
        start = found.end();
        if (found.length == 0 && start == string.size())
            break;
    }
    pattern.setBackwards(backwards);
    if (!matched)
        return std::nullopt;
    result += QStringView(string).mid(copied);
    return result;
}

} // namespace ext
