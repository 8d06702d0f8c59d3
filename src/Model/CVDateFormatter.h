#pragma once

#include "Model/CVFormatter.h"

#include <memory>

// Named date formats, as documents and scripts store them.
extern const QString CVLongDateFormatString;        // "long-date-format"
extern const QString CVShortDateFormatString;       // "short-date-format"
extern const QString CVLongDateStaticFormatString;  // "long-date-format.static"
extern const QString CVShortDateStaticFormatString; // "short-date-format.static"

// The date formatter of date columns. A tagged formatter follows the user's
// long (tag 0) or short (tag 1) date format and can be rebuilt when the user
// changes it; a plain one keeps the format it was given. Either may read
// typed dates in natural language besides its format.
class CVDateFormatter : public CVFormatter {
public:
    enum Tag { NoDateFormatTag = -1, LongDateFormatTag = 0, ShortDateFormatTag = 1 };
    struct PlainFormat {};

    // Raises NSInternalInconsistencyException for a tag other than 0 and 1.
    CVDateFormatter(int tag, bool allowNaturalLanguage);
    CVDateFormatter(PlainFormat, const QString &format, bool allowNaturalLanguage);

    // A named format gives a tagged formatter or (".static") a plain one with
    // the user's format as it now stands; any other text is a format itself.
    static platform::Ref<CVDateFormatter> formatterWithDateFormatAllowNaturalLanguage(const QString &format,
                                                                                      bool allowNaturalLanguage);
    static platform::Ref<CVDateFormatter> plainFormatterWithDateFormat(const QString &format, bool allowNaturalLanguage);
    // The user's formats ("NSDateFormatString", "NSShortDateFormatString").
    static QString userLongDateFormat();
    static QString userShortDateFormat();

    int dateFormatTag() const { return m_tag; }
    bool hasDateFormatTag() const { return m_tag != NoDateFormatTag; }
    const QString &dateFormat() const { return m_format; }
    bool allowsNaturalLanguage() const { return m_allowNaturalLanguage; }
    // A tagged copy reads the user's format anew.
    platform::Ref<CVDateFormatter> copy() const;

    QString stringForObjectValue(const CVObjectValue &value) const override;
    // While one lives (main thread), dates are written with the user's
    // calendar names and formats as they stood when it was made: a walk
    // writing a million dates reads the settings once, not eight times each.
    class UserLocaleScope {
    public:
        UserLocaleScope();
        ~UserLocaleScope();
        UserLocaleScope(const UserLocaleScope &) = delete;
        UserLocaleScope &operator=(const UserLocaleScope &) = delete;

    private:
        struct Kept;
        std::unique_ptr<Kept> m_kept;
    };
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    QString m_format;
    int m_tag = NoDateFormatTag;
    bool m_allowNaturalLanguage = false;
};
