/*
 * Converts locale date and time patterns to %-style calendar formats and gathers them, with
 * currency and number formats, into one map of defaults. The map builder asks the given QLocale
 * for its patterns and sends each through the converter. Neither function keeps state between
 * calls.
 */
#include "Interface/Inspectors/CVLocaleFormats.h"

#include <QStringList>

// Works on runs of one repeated letter, because the length of the run picks the form: "dd MMM
// yyyy" becomes "%d %b %Y".
QString CVLocaleFormats::calendarFormatFromLocalePattern(const QString &pattern)
{
    QString out;
    // The loop header has no increment: each branch moves i past what it consumed, by at least one
    // character, so the scan ends.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Quoted literal; '' is one quote.
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            while (j < pattern.size() && pattern[j] != u'\'') {
                // A bare percent sign would start a conversion in the result, so a quoted one is
                // doubled.
                out += pattern[j] == u'%' ? QStringLiteral("%%") : QString(pattern[j]);
                ++j;
            }
            // Steps over the closing quote. If there is none, j stopped at the end, i lands one
            // beyond it and the loop finishes, with the rest taken as literal text.
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        QString piece;
        switch (c.unicode()) {
        // A lone y counts as the full year like yyyy, while yy gives the two-digit form.
        case 'y': piece = run >= 4 || run == 1 ? QStringLiteral("%Y") : QStringLiteral("%y"); break;
        case 'M': piece = run >= 4 ? QStringLiteral("%B") : run == 3 ? QStringLiteral("%b") : QStringLiteral("%m"); break;
        // The same letter serves for the day of the month (one or two) and the weekday name (three
        // or more).
        case 'd': piece = run >= 4 ? QStringLiteral("%A") : run == 3 ? QStringLiteral("%a") : run == 2 ? QStringLiteral("%d") : QStringLiteral("%e"); break;
        case 'H': piece = QStringLiteral("%H"); break;
        case 'h': piece = QStringLiteral("%I"); break;
        case 'm': piece = QStringLiteral("%M"); break;
        case 's': piece = QStringLiteral("%S"); break;
        // In "AP" the two letters differ, so the run holds only the first. The P is skipped by
        // hand, or the default case would copy it: "h:mm AP" gives "%I:%M %p".
        case 'a': case 'A': piece = QStringLiteral("%p"); if (i + run < pattern.size() && (pattern[i + run] == u'p' || pattern[i + run] == u'P')) ++run; break;
        case 't': piece = QStringLiteral("%Z"); break;
        case 'z': piece = QString(); break; // milliseconds: none in calendar formats
        case '%': piece = QString(run * 2, u'%'); break;
        default: piece = QString(run, c); break;
        }
        out += piece;
        i += run;
    }
    return out;
}

QVariantMap CVLocaleFormats::registeredDefaults(const QLocale &locale)
{
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    // Formatting a sample amount shows on which side the locale puts its symbol. "$1.00" leads to
    // "$#,##0.00", and an amount ending in the euro sign to "#,##0.00 €".
    const QString sample = locale.toCurrencyString(1.0);
    // A locale with no symbol also counts as symbol-first, since any string starts with an empty
    // one; that avoids a trailing space.
    const bool symbolFirst = sample.startsWith(symbol) || sample.startsWith(u'-');
    const QString positive = symbolFirst ? symbol + QStringLiteral("#,##0.00") : QStringLiteral("#,##0.00 ") + symbol;
    return {
        {QStringLiteral("NSDateFormatString"), calendarFormatFromLocalePattern(locale.dateFormat(QLocale::LongFormat))},
        {QStringLiteral("NSShortDateFormatString"),
         calendarFormatFromLocalePattern(locale.dateFormat(QLocale::ShortFormat))},
        {QStringLiteral("NSTimeFormatString"), calendarFormatFromLocalePattern(locale.timeFormat(QLocale::ShortFormat))},
        {QStringLiteral("NSPositiveCurrencyFormatString"), positive},
        {QStringLiteral("NSNegativeCurrencyFormatString"), u'-' + positive},
        {QStringLiteral("CVStandardDateFormats"),
         QStringList{QStringLiteral("long-date-format"), QStringLiteral("short-date-format"), QString(),
                     QStringLiteral("%Y-%m-%d"), QStringLiteral("%d %b %Y"), QStringLiteral("%B %Y"),
                     QStringLiteral("%Y-%m-%d %H:%M")}},
        {QStringLiteral("CVStandardNumberFormats"),
         QStringList{QStringLiteral("#,##0.00"), QStringLiteral("0"), QStringLiteral("#,##0"), QStringLiteral("0.0%"),
                     QString(), QStringLiteral("currency-format")}},
    };
}
