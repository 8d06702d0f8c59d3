// Parses outside text with an outside %-format (first line: the format, the
// rest: the text) and writes the date back with the same format.
#include "Platform/Foundation/CalendarDate.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    using platform::CalendarDate;
    static const bool once = [] {
        CalendarDate::setDefaultTimeZone(QTimeZone::utc());
        return true;
    }();
    (void)once;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(u'\n');
    const QString format = newline < 0 ? CalendarDate::DefaultCalendarFormat : input.left(newline);
    const QString text = newline < 0 ? input : input.mid(newline + 1);
    const std::optional<CalendarDate> date = CalendarDate::dateWithStringCalendarFormat(text, format);
    if (date) {
        (void)date->description();
        (void)date->descriptionWithCalendarFormat(QStringLiteral("%c %j %w %Z %F"));
        (void)date->dateByAddingYearsMonthsDaysHoursMinutesSeconds(1, -13, 40, 25, 61, -3600);
    }
    return 0;
}
