/*
 * Writes dates as text and reads typed text back into dates, using one calendar format per
 * formatter. That format is given outright or taken from the user's defaults through a tag; either
 * way it is fixed when the formatter is made. Writing takes the user's locale from the innermost
 * live UserLocaleScope, or reads it from the defaults if there is none. Reading tries the format
 * first and then, where allowed, natural language.
 */
#include "Model/CVDateFormatter.h"

#include "Model/CVFormatterFunctions.h"
#include "Model/CVNaturalLanguageDate.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/UserDefaults.h"

const QString CVLongDateFormatString = QStringLiteral("long-date-format");
const QString CVShortDateFormatString = QStringLiteral("short-date-format");
const QString CVLongDateStaticFormatString = QStringLiteral("long-date-format.static");
const QString CVShortDateStaticFormatString = QStringLiteral("short-date-format.static");

// The user's format is read here and kept in m_format, so a tagged formatter does not notice a
// later change by itself; copy() makes one that has the new format.
CVDateFormatter::CVDateFormatter(int tag, bool allowNaturalLanguage) : m_tag(tag), m_allowNaturalLanguage(allowNaturalLanguage)
{
    if (tag == LongDateFormatTag)
        m_format = CVFixDateFormatString(userLongDateFormat());
    else if (tag == ShortDateFormatTag)
        m_format = CVFixDateFormatString(userShortDateFormat());
    else
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("Unrecognized date format tag: %1").arg(tag));
}

CVDateFormatter::CVDateFormatter(PlainFormat, const QString &format, bool allowNaturalLanguage)
    : m_format(format), m_allowNaturalLanguage(allowNaturalLanguage)
{
}

platform::Ref<CVDateFormatter> CVDateFormatter::plainFormatterWithDateFormat(const QString &format, bool allowNaturalLanguage)
{
    return platform::make<CVDateFormatter>(PlainFormat{}, format, allowNaturalLanguage);
}

// The names are matched exactly, including case. A misspelt name is therefore not refused but
// taken as a calendar format.
platform::Ref<CVDateFormatter> CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(const QString &format,
                                                                                            bool allowNaturalLanguage)
{
    if (format == CVLongDateFormatString)
        return platform::make<CVDateFormatter>(LongDateFormatTag, allowNaturalLanguage);
    if (format == CVShortDateFormatString)
        return platform::make<CVDateFormatter>(ShortDateFormatTag, allowNaturalLanguage);
    if (format == CVLongDateStaticFormatString)
        return plainFormatterWithDateFormat(userLongDateFormat(), allowNaturalLanguage);
    if (format == CVShortDateStaticFormatString)
        return plainFormatterWithDateFormat(CVFixDateFormatString(userShortDateFormat()), allowNaturalLanguage);
    return plainFormatterWithDateFormat(CVFixDateFormatString(format), allowNaturalLanguage);
}

QString CVDateFormatter::userLongDateFormat()
{
    const QString format = platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("NSDateFormatString"));
    // A missing setting and an empty one are treated alike, so the result is never an empty
    // format.
    return format.isEmpty() ? QStringLiteral("%A, %B %e, %Y") : format;
}

QString CVDateFormatter::userShortDateFormat()
{
    const QString format = platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("NSShortDateFormatString"));
    return format.isEmpty() ? QStringLiteral("%m/%d/%y") : format;
}

platform::Ref<CVDateFormatter> CVDateFormatter::copy() const
{
    // Passing the tag on, not the format, is what makes the copy read the user's setting again. A
    // plain formatter's format is copied as it stands.
    if (hasDateFormatTag())
        return platform::make<CVDateFormatter>(m_tag, m_allowNaturalLanguage);
    return plainFormatterWithDateFormat(m_format, m_allowNaturalLanguage);
}

namespace {
// Points into the innermost live scope, or is null outside one. It is a plain pointer with no
// locking, hence the main-thread rule for scopes.
const platform::CalendarLocale *scopedUserLocale = nullptr;
} // namespace

struct CVDateFormatter::UserLocaleScope::Kept {
    platform::CalendarLocale locale;
    const platform::CalendarLocale *outer;
};

// The previous pointer is saved in Kept before the body replaces it, which lets scopes nest. Kept
// lives on the heap and the scope cannot be copied, so the address stays valid as long as the
// scope does.
CVDateFormatter::UserLocaleScope::UserLocaleScope()
    : m_kept(std::make_unique<Kept>(
          Kept{platform::CalendarLocale::fromUserDefaults(platform::UserDefaults::standardUserDefaults()), scopedUserLocale}))
{
    scopedUserLocale = &m_kept->locale;
}

CVDateFormatter::UserLocaleScope::~UserLocaleScope()
{
    // Runs before m_kept is destroyed, so the pointer has left this locale by the time it is
    // freed. Scopes must end in the reverse order of their creation, or an outer pointer could
    // outlive its locale.
    scopedUserLocale = m_kept->outer;
}

QString CVDateFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    // A value that is not a date is written as its own string, without using the format.
    if (!value.isDate())
        return value.stringValue();
    if (scopedUserLocale)
        return value.calendarDate().descriptionWithCalendarFormat(m_format, *scopedUserLocale);
    const platform::CalendarLocale locale = platform::CalendarLocale::fromUserDefaults(platform::UserDefaults::standardUserDefaults());
    return value.calendarDate().descriptionWithCalendarFormat(m_format, locale);
}

bool CVDateFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    CVNaturalLanguageDateContext context = CVNaturalLanguageDateContext::current();
    std::optional<platform::CalendarDate> date;
    // The length is tested before trimming, so surrounding spaces count towards the limit. Longer
    // text skips this strict reading.
    if (string.size() <= CVNaturalLanguageDateMaxLength)
        date = platform::CalendarDate::dateWithStringCalendarFormat(QStringView(string).trimmed(), m_format, context.locale, context.zone);
    if (!date && m_allowNaturalLanguage) {
        // The formatter's own format goes ahead of the context's others. The context is a local
        // object, so the added format lasts for this call only.
        context.formats.prepend(m_format);
        date = CVDateWithNaturalLanguageString(string, context);
    }
    // On failure the caller's value is left untouched, and the message is written only if a place
    // for it was given.
    if (!date) {
        if (error)
            *error = platform::tr("Invalid date");
        return false;
    }
    // The date carries this formatter's format whichever of the two readings produced it. A null
    // value pointer is allowed, for callers that only want to know whether the text is a date.
    date->setCalendarFormat(m_format);
    if (value)
        *value = CVObjectValue(*date);
    return true;
}

bool CVDateFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    // The cast gives null for a null pointer or another kind of formatter, and both count as
    // unequal.
    const auto *date = dynamic_cast<const CVDateFormatter *>(other);
    if (!date || date->m_allowNaturalLanguage != m_allowNaturalLanguage)
        return false;
    if (hasDateFormatTag() && date->m_tag != m_tag)
        return false;
    // Formats are compared even when the tags agree: two short-date formatters made before and
    // after the user changed the setting are unequal.
    return date->m_format == m_format;
}
