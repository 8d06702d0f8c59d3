#pragma once

#include <QLocale>
#include <QString>
#include <QVariantMap>

// The user's date, time and currency formats come from the locale, turned
// into the calendar %-formats and number formats the formatters read.
namespace CVLocaleFormats {

// A locale date or time pattern ("dddd, MMMM d, yyyy") as a calendar format
// ("%A, %B %e, %Y"); quoted text stays literal and "%" is escaped.
QString calendarFormatFromLocalePattern(const QString &pattern);
// "NSDateFormatString", "NSShortDateFormatString", "NSTimeFormatString",
// the currency formats and the standard format lists of the column pane.
QVariantMap registeredDefaults(const QLocale &locale = QLocale());

} // namespace CVLocaleFormats
