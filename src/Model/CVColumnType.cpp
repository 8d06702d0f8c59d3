/*
 * Maps a column's type code to the kind of value it holds and to its default formatter, alignment,
 * widths and cell value. The static functions work from a bare code, and the instance methods
 * apply the same rules to the code the object was made with. That code is not checked on
 * construction, so each mapping has its own answer for codes it does not know.
 * valueClassForColumnType() is the base for both acceptsValue() and the reading of numbers from
 * text.
 */
#include "Model/CVColumnType.h"

#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNaturalLanguageDate.h"
#include "Model/CVFormatter.h"
#include "Model/CVItemState.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>

CVColumnType::CVColumnType(int type) : m_type(type) {}

CVObjectValue::Kind CVColumnType::valueClassForColumnType(int type)
{
    switch (type) {
    case CVRichTextColumnType:
        return CVObjectValue::Kind::RichText;
    case CVCheckboxColumnType:
        return CVObjectValue::Kind::Checkbox;
    case CVPopUpListColumnType:
        return CVObjectValue::Kind::PopUpMember;
    // Durations and numbers share one kind, so acceptsValue() cannot tell them apart: a decimal
    // taken from a number column passes for a duration column.
    case CVDurationColumnType:
    case CVNumberColumnType:
        return CVObjectValue::Kind::Decimal;
    case CVDateColumnType:
        return CVObjectValue::Kind::Date;
    default:
        return CVObjectValue::Kind::None;
    }
}

// None is accepted whatever the type, as an empty cell. A type whose kind is None, such as code 6,
// accepts nothing else.
bool CVColumnType::acceptsValue(const CVObjectValue &value) const
{
    return value.isNone() || (valueClass() != CVObjectValue::Kind::None && value.kind() == valueClass());
}

CVTextAlignment CVColumnType::defaultAlignmentForColumnType(int type)
{
    return type == CVNumberColumnType ? CVTextAlignment::Right : CVTextAlignment::Natural;
}

platform::Ref<CVFormatter> CVColumnType::defaultFormatterForColumnType(int type)
{
    if (type == CVNumberColumnType)
        return platform::make<CVNumberFormatter>();
    // The user's short format is read once, here, and kept in a plain formatter, so later changes
    // of the setting do not reach it. The true lets typed dates be in natural language as well.
    if (type == CVDateColumnType)
        return CVDateFormatter::plainFormatterWithDateFormat(CVFixDateFormatString(CVDateFormatter::userShortDateFormat()), true);
    if (type == CVDurationColumnType)
        return platform::make<CVDurationFormatter>();
    return nullptr;
}

// Only number, duration and date types are read from text; the rest end at the final return with
// none. The result is also none for text that cannot be read, so callers cannot tell the two cases
// apart.
CVObjectValue CVColumnType::valueFromStringForColumnType(int type, const QString &string)
{
    if (valueClassForColumnType(type) == CVObjectValue::Kind::Decimal) {
        const auto number = CVLocalizedNumberFromString(string, platform::UserDefaults::standardUserDefaults());
        // NaN counts as a failed reading, so it does not get into a cell as a value.
        return number && !number->isNaN() ? CVObjectValue(*number) : CVObjectValue();
    }
    if (type == CVDateColumnType) {
        const auto date = CVDateWithNaturalLanguageString(string, CVNaturalLanguageDateContext::current());
        return date ? CVObjectValue(*date) : CVObjectValue();
    }
    return CVObjectValue();
}

QString CVColumnType::humanReadableStringForColumnType(int type)
{
    switch (type) {
    case CVRichTextColumnType:
        return QCoreApplication::translate("CVColumnType", "Rich Text");
    case CVCheckboxColumnType:
        return QCoreApplication::translate("CVColumnType", "Checkbox");
    case CVDateColumnType:
        return QCoreApplication::translate("CVColumnType", "Date");
    case CVDurationColumnType:
        return QCoreApplication::translate("CVColumnType", "Duration");
    case CVPopUpListColumnType:
        return QCoreApplication::translate("CVColumnType", "Pop-up List");
    case CVNumberColumnType:
        return QCoreApplication::translate("CVColumnType", "Number");
    default:
        return QString();
    }
}

platform::Ref<CVFormatter> CVColumnType::defaultFormatter() const
{
    return defaultFormatterForColumnType(m_type);
}

float CVColumnType::defaultWidth() const
{
    return m_type == CVCheckboxColumnType ? 32.0f : 100.0f;
}

float CVColumnType::defaultMinimumWidth() const
{
    return m_type == CVPopUpListColumnType ? 20.0f : 13.0f;
}

// Decided by exclusion, so code 6 and unknown codes answer true.
bool CVColumnType::usesFieldEditor() const
{
    return m_type != CVCheckboxColumnType && m_type != CVPopUpListColumnType;
}

CVObjectValue CVColumnType::createDefaultValueInOutline(CVOutline *, VSStyle *baseStyle) const
{
    switch (m_type) {
    case CVRichTextColumnType:
        // Each call makes a new text object, so cells given a default do not share one text.
        return CVObjectValue(platform::make<CVTextStorage>(QString(), baseStyle));
    case CVCheckboxColumnType:
        return CVObjectValue::checkbox(CVItemStateUnchecked);
    // The remaining types start with no value, unlike a checkbox, which starts with a definite
    // unchecked state.
    default:
        return CVObjectValue();
    }
}
