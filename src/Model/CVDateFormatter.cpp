#include "Model/CVDateFormatter.h"

#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>

CVDateFormatter::CVDateFormatter(const QString &format) : m_format(format.isEmpty() ? userShortDateFormat() : format) {}

QString CVDateFormatter::userShortDateFormat()
{
    const QString format = platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("NSShortDateFormatString"));
    return format.isEmpty() ? QStringLiteral("%m/%d/%y") : format;
}

QString CVDateFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    if (!value.isDate())
        return value.stringValue();
    return value.calendarDate().descriptionWithCalendarFormat(m_format);
}

bool CVDateFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    const auto date = platform::CalendarDate::dateWithStringCalendarFormat(QStringView(string).trimmed(), m_format);
    if (!date) {
        if (error)
            *error = QCoreApplication::translate("CVDateFormatter", "Invalid date");
        return false;
    }
    if (value)
        *value = CVObjectValue(*date);
    return true;
}

bool CVDateFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    const auto *date = dynamic_cast<const CVDateFormatter *>(other);
    return date && date->m_format == m_format;
}
