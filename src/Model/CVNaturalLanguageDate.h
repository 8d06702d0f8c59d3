#pragma once

#include "Platform/Foundation/CalendarDate.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// What reading a typed date needs besides the text: the moment "today" is
// measured from, the zone dates are made in, the names of days and months,
// and the formats to try before the words.
struct CVNaturalLanguageDateContext {
    QDateTime now;
    QTimeZone zone;
    platform::CalendarLocale locale;
    QStringList formats;

    // Now by the shared clock, the default zone, the user's names and the
    // user's short and long date formats (each also with the time format).
    static CVNaturalLanguageDateContext current();
};

// Longer entries are refused before any parsing.
inline constexpr int CVNaturalLanguageDateMaxLength = 200;

// A date typed by a user: one of the context's formats, an ISO date
// ("2026-12-25", optionally with "T" or a space and hh:mm[:ss]), "today",
// "tomorrow", "yesterday" (each at the start of the day), "now", or a weekday
// name (the next such day, today counting). Nothing for any other text.
std::optional<platform::CalendarDate> CVDateWithNaturalLanguageString(const QString &text,
                                                                      const CVNaturalLanguageDateContext &context);
