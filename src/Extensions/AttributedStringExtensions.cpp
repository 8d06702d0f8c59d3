#include "Extensions/AttributedStringExtensions.h"

#include "Platform/Text/AttributedString.h"

#include <QCollator>
#include <QLocale>

namespace ext {

namespace {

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

int localizedCaseInsensitiveCompare(const platform::AttributedString &a, const platform::AttributedString &b)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return sign(collator.compare(a.string(), b.string()));
}

} // namespace ext
