/*
 * Text helpers for format strings and typed numbers, keeping no state between calls. The two
 * number-format functions undo each other for a non-empty one-part format: one spells out the zero
 * and negative parts, the other folds them back. The number reader makes one pass from left to
 * right, gathers a plain "-digits.digits" string and leaves the conversion to DecimalNumber.
 */
#include "Model/CVFormatterFunctions.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QStringList>

QString CVFixDateFormatString(const QString &format)
{
    return format;
}

QString CVFixNumberFormatString(const QString &format)
{
    if (format.isEmpty() || format.contains(u';'))
        return format;
    return QStringLiteral("%1;%2;-%3").arg(format, format, format);
}

QString CVMinimalNumberFormat(const QString &format)
{
    // "0.0;0.0;-0.0" folds to "0.0"; "0.0;0;-0.0" has a zero part of its own and stays whole.
    const QStringList parts = format.split(u';');
    if (parts.size() == 3 && parts.at(1) == parts.at(0) && parts.at(2) == QStringLiteral("-") + parts.at(0))
        return parts.at(0);
    return format;
}

std::optional<platform::DecimalNumber> CVLocalizedNumberFromString(const QString &text,
                                                                   const platform::UserDefaults &defaults)
{
    QString thousands = defaults.stringForKey(QStringLiteral("NSThousandsSeparator"));
    QString decimal = defaults.stringForKey(QStringLiteral("NSDecimalSeparator"));
    if (thousands.isEmpty())
        thousands = QStringLiteral(",");
    if (decimal.isEmpty())
        decimal = QStringLiteral(".");
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    auto inFirstSet = [&](QChar c) { return isDigit(c) || decimal.contains(c); };
    const qsizetype n = text.size();
    qsizetype i = 0;
    QString collected;
    while (i < n && !(inFirstSet(text.at(i)) || text.at(i) == u'-'))
        ++i;
    if (i < n && text.at(i) == u'-') {
        collected.append(u'-');
        ++i;
    }
    // Text between the sign and the number is dropped, a second "-" included: "-$5" collects "-5".
    while (i < n && !inFirstSet(text.at(i)))
        ++i;
    // A separator is skipped only straight after digits: "1,234" collects "1", then "234", and the
    // next round finds no digit and stops.
    while (true) {
        const qsizetype start = i;
        while (i < n && isDigit(text.at(i)))
            ++i;
        if (i == start)
            break;
        collected.append(QStringView(text).mid(start, i - start));
        if (QStringView(text).mid(i).startsWith(thousands))
            i += thousands.size();
    }
    if (QStringView(text).mid(i).startsWith(decimal)) {
        i += decimal.size();
        // Collected as "." whatever the user's separator is.
        collected.append(u'.');
        const qsizetype start = i;
        while (i < n && isDigit(text.at(i)))
            ++i;
        collected.append(QStringView(text).mid(start, i - start));
    }
    const platform::DecimalNumber number = platform::DecimalNumber::fromString(collected);
    if (number.isNaN())
        return std::nullopt;
    return number;
}
