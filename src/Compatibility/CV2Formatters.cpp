/*
 * Translates formatters between the dictionaries of the previous file format and the model's
 * formatter objects. On reading, the "Class" string is compared with a fixed table and the
 * matching reader builds a date, number or duration formatter, replacing missing or unusable
 * entries with defaults. On writing, the formatter's dynamic type picks the dictionary form, using
 * class names the table also accepts, so what is written can be read back.
 */
#include "Compatibility/CV2Formatters.h"

#include "Compatibility/CV2PropertyListAccess.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

using platform::PropertyListDictionary;

namespace {
const QString ClassKey = QStringLiteral("Class");
const QString FormatKey = QStringLiteral("Format");

CV2Formatter readDate(const PropertyListDictionary &dict)
{
    // Stays empty when the key is missing or its value is not usable as a string, and both cases
    // then take the short date format below.
    QString format;
    if (dict.contains(FormatKey)) {
        if (auto text = cv2::stringValue(dict.value(FormatKey), FormatKey))
            format = *text;
    }
    bool natural = false;
    if (dict.contains(QStringLiteral("AllowNaturalLanguage")))
        natural = cv2::boolValue(dict.value(QStringLiteral("AllowNaturalLanguage")), QStringLiteral("AllowNaturalLanguage")).value_or(false);
    // An empty format is the user's short date format, which is what a formatter without one showed.
    if (format.isEmpty())
        format = CVDateFormatter::userShortDateFormat();
    return {CVDateFormatter::plainFormatterWithDateFormat(CVFixDateFormatString(format), natural)};
}

CV2Formatter readNumber(const PropertyListDictionary &dict)
{
    // Starts from the default formatter, so a dictionary without a usable format still gives a
    // working one.
    auto formatter = CVNumberFormatter::defaultFormatterWithDefaults(platform::UserDefaults::standardUserDefaults());
    if (dict.contains(FormatKey)) {
        if (auto text = cv2::stringValue(dict.value(FormatKey), FormatKey))
            formatter->setFormat(CVFixNumberFormatString(*text));
    }
    return {formatter};
}

// Builds a time span formatter and wraps it in the duration formatter that columns use. The
// presence of "hoursPerDay" decides whether any other setting is looked at.
CV2Formatter readTimeSpan(const PropertyListDictionary &dict)
{
    auto formatter = platform::make<VFTimeSpanFormatter>();
    // Without hours per day the rest is ignored too: the previous version did the same.
    if (!dict.contains(QStringLiteral("hoursPerDay")))
        return {platform::make<CVDurationFormatter>(formatter.get())};
    // Gives 0 for a missing, unreadable, negative or over-large number; the upper bound also keeps
    // the conversion to int from overflowing. So 8 stays 8, while -1 and 200000 both become 0.
    const auto hours = [&](const char *key) -> int {
        const QString name = QString::fromLatin1(key);
        if (!dict.contains(name))
            return 0;
        const std::optional<qint64> value = cv2::integerValue(dict.value(name), name);
        return value && *value > 0 && *value <= 100000 ? int(*value) : 0;
    };
    formatter->setHoursPerDay(hours("hoursPerDay"));
    formatter->setHoursPerWeek(hours("hoursPerWeek"));
    formatter->setHoursPerMonth(hours("hoursPerMonth"));
    bool verbose = false;
    if (dict.contains(QStringLiteral("verbose"))) {
        if (auto flag = cv2::boolValue(dict.value(QStringLiteral("verbose")), QStringLiteral("verbose")))
            verbose = *flag;
    }
    formatter->setUseVerboseFormat(verbose);
    return {platform::make<CVDurationFormatter>(formatter.get())};
}

struct Reader {
    const char *className;
    CV2Formatter (*read)(const PropertyListDictionary &);
};

// The only classes read; every other name gives no formatter.
constexpr Reader Readers[] = {
    {"NSDateFormatter", &readDate},
    {"CVDateFormatter", &readDate},
    {"NSNumberFormatter", &readNumber},
    {"CVNumberFormatter", &readNumber},
    {"VFTimeSpanFormatter", &readTimeSpan},
};
} // namespace

// Answers an empty result instead of raising, so a bad formatter costs a column its formatter but
// not the whole file. The class name must match a table entry exactly, including case.
CV2Formatter cv2_formatterFromPropertyList(const QVariant &propertyList)
{
    const auto dict = cv2::dictionaryValue(propertyList, QStringLiteral("Formatter"));
    if (!dict || !dict->contains(ClassKey))
        return {};
    const auto className = cv2::stringValue(dict->value(ClassKey), ClassKey);
    if (!className)
        return {};
    for (const Reader &reader : Readers) {
        if (*className == QLatin1String(reader.className))
            return reader.read(*dict);
    }
    cv2::logSkipped(QStringLiteral("Formatter"), QStringLiteral("no reader for class '%1'").arg(*className));
    return {};
}

// A null formatter fails every cast and so ends in the null variant, which callers test with
// isValid() before writing a key.
QVariant cv2_propertyListForFormatter(const CVFormatter *formatter)
{
    if (auto *date = dynamic_cast<const CVDateFormatter *>(formatter)) {
        return PropertyListDictionary{{ClassKey, QStringLiteral("CVDateFormatter")},
                                      {QStringLiteral("AllowNaturalLanguage"), date->allowsNaturalLanguage()},
                                      {FormatKey, date->dateFormat()}}
            .toVariant();
    }
    if (auto *number = dynamic_cast<const CVNumberFormatter *>(formatter)) {
        const QString format = number->format();
        // Only the part before the first semicolon is written, so "0.00;-0.00" is stored as
        // "0.00". A format without a semicolon is stored whole.
        const qsizetype separator = format.indexOf(u';');
        return PropertyListDictionary{{ClassKey, QStringLiteral("NSNumberFormatter")},
                                      {FormatKey, separator < 0 ? format : format.left(separator)}}
            .toVariant();
    }
    if (auto *duration = dynamic_cast<const CVDurationFormatter *>(formatter)) {
        const VFTimeSpanFormatter *timeSpan = duration->timeSpanFormatter();
        // "hoursPerDay" must be written whatever its value, because readTimeSpan() ignores the
        // other three settings when it is missing.
        return PropertyListDictionary{{ClassKey, QStringLiteral("VFTimeSpanFormatter")},
                                      {QStringLiteral("hoursPerDay"), qint64(timeSpan->hoursPerDay())},
                                      {QStringLiteral("hoursPerWeek"), qint64(timeSpan->hoursPerWeek())},
                                      {QStringLiteral("hoursPerMonth"), qint64(timeSpan->hoursPerMonth())},
                                      {QStringLiteral("verbose"), timeSpan->shouldUseVerboseFormat()}}
            .toVariant();
    }
    return QVariant();
}
