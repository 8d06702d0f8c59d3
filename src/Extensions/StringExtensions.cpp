#include "Extensions/StringExtensions.h"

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
        return c == u'\t' || c.category() == QChar::Separator_Space;
    });
    return hasWhitespace ? QStringLiteral("'%1'").arg(string) : string;
}

} // namespace ext
