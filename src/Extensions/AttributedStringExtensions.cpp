/*
 * Reduces attributed strings to their characters and compares those, either by plain case folding
 * or through a collator for the default locale.
 */
#include "Extensions/AttributedStringExtensions.h"

#include "Platform/Text/AttributedString.h"

#include <QCollator>
#include <QLocale>

namespace ext {

namespace {

// Comparisons may return any integer, so 7 becomes 1 - 0 = 1 and -3 becomes 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

const QString &stringValue(const platform::AttributedString &string)
{
    return string.string();
}

int caseInsensitiveCompare(const platform::AttributedString &a, const platform::AttributedString &b)
{
    return sign(QString::compare(a.string(), b.string(), Qt::CaseInsensitive));
}

QCollator localizedCaseInsensitiveCollator()
{
    // The braces matter: with parentheses this line would declare a function.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int localizedCaseInsensitiveCompareWithCollator(const QString &a, const QString &b, const QCollator &collator)
{
    return sign(collator.compare(a, b));
}

int localizedCaseInsensitiveCompare(const platform::AttributedString &a, const platform::AttributedString &b)
{
    return localizedCaseInsensitiveCompareWithCollator(a.string(), b.string(), localizedCaseInsensitiveCollator());
}

} // namespace ext
