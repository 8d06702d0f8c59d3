#include "Model/CVObjectValue.h"

#include <cstring>
#include <type_traits>

#include "Model/CVEnumerationMember.h"
#include "Model/CVTextStorage.h"

#include <QDateTime>

CVObjectValue::CVObjectValue() = default;
CVObjectValue::CVObjectValue(std::nullptr_t) {}
CVObjectValue::CVObjectValue(const CVObjectValue &other) = default;
CVObjectValue::CVObjectValue(CVObjectValue &&other) noexcept = default;
CVObjectValue &CVObjectValue::operator=(const CVObjectValue &other) = default;
CVObjectValue &CVObjectValue::operator=(CVObjectValue &&other) noexcept = default;
CVObjectValue::~CVObjectValue() = default;

static_assert(std::is_trivially_copyable_v<platform::DecimalNumber>);

CVObjectValue::Decimal::Decimal(const platform::DecimalNumber &number)
{
    std::memcpy(bytes, &number, sizeof number);
}

platform::DecimalNumber CVObjectValue::Decimal::number() const
{
    platform::DecimalNumber number;
    std::memcpy(&number, bytes, sizeof number);
    return number;
}

bool CVObjectValue::Decimal::operator==(const Decimal &other) const
{
    return number() == other.number();
}

CVObjectValue::CVObjectValue(const platform::DecimalNumber &number) : m_value(Decimal(number)) {}
CVObjectValue::CVObjectValue(const platform::CalendarDate &date) : m_value(date) {}

platform::CalendarDate CVObjectValue::calendarDate() const
{
    const auto *date = std::get_if<platform::CalendarDate>(&m_value);
    return date ? *date : platform::CalendarDate();
}

platform::DecimalNumber CVObjectValue::decimalNumber() const
{
    const auto *number = std::get_if<Decimal>(&m_value);
    return number ? number->number() : platform::DecimalNumber();
}

CVObjectValue::CVObjectValue(platform::Ref<CVTextStorage> text)
{
    if (text)
        m_value = std::move(text);
}

CVObjectValue::CVObjectValue(CVTextStorage *text) : CVObjectValue(platform::Ref<CVTextStorage>(text)) {}

CVObjectValue::CVObjectValue(platform::Ref<CVEnumerationMember> member)
{
    if (member)
        m_value = std::move(member);
}

CVObjectValue::CVObjectValue(CVEnumerationMember *member) : CVObjectValue(platform::Ref<CVEnumerationMember>(member)) {}

CVObjectValue CVObjectValue::checkbox(int state)
{
    CVObjectValue value;
    value.m_value = State{state};
    return value;
}

CVTextStorage *CVObjectValue::textStorage() const
{
    const auto *text = std::get_if<platform::Ref<CVTextStorage>>(&m_value);
    return text ? text->get() : nullptr;
}

CVEnumerationMember *CVObjectValue::member() const
{
    const auto *member = std::get_if<platform::Ref<CVEnumerationMember>>(&m_value);
    return member ? member->get() : nullptr;
}

int CVObjectValue::checkboxState() const
{
    const auto *state = std::get_if<State>(&m_value);
    return state ? state->value : 0;
}

bool CVObjectValue::operator==(const CVObjectValue &other) const
{
    return m_value == other.m_value; // Ref compares identity
}

namespace {
int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

int CVObjectValue::compare(const CVObjectValue &other) const
{
    if (kind() != other.kind())
        return kind() < other.kind() ? -1 : 1;
    switch (kind()) {
    case Kind::None:
        return 0;
    case Kind::RichText:
        return sign(QString::compare(textStorage()->string(), other.textStorage()->string(), Qt::CaseInsensitive));
    case Kind::PopUpMember:
        return member()->compareBySortValue(other.member());
    case Kind::Checkbox:
        return sign(checkboxState() - other.checkboxState());
    case Kind::Decimal:
        return sign(decimalNumber().compare(other.decimalNumber()));
    case Kind::Date:
        return sign(calendarDate().compare(other.calendarDate()));
    }
    return 0;
}

QString CVObjectValue::stringValue() const
{
    switch (kind()) {
    case Kind::None:
        return QString();
    case Kind::RichText:
        return textStorage()->stringValue(); // attachments as their plain text
    case Kind::PopUpMember:
        return member()->name();
    case Kind::Checkbox:
        return QString::number(checkboxState());
    case Kind::Decimal:
        return decimalNumber().stringValue();
    case Kind::Date:
        return calendarDate().description();
    }
    return QString();
}

bool CVObjectValue::isEmpty() const
{
    return isNone() || (isRichText() && textStorage()->length() == 0);
}

QVariant CVObjectValue::toVariant() const
{
    return isNone() ? QVariant() : QVariant::fromValue(*this);
}

QVariant CVObjectValue::toPlainVariant() const
{
    switch (kind()) {
    case Kind::None:
        return QVariant();
    case Kind::Checkbox:
        return checkboxState();
    case Kind::Decimal:
        return decimalNumber().doubleValue();
    case Kind::Date:
        return calendarDate().toDateTime();
    default:
        return stringValue();
    }
}

CVObjectValue CVObjectValue::fromVariant(const QVariant &variant)
{
    if (variant.metaType() == QMetaType::fromType<CVObjectValue>())
        return variant.value<CVObjectValue>();
    if (variant.metaType() == QMetaType::fromType<bool>())
        return checkbox(variant.toBool() ? 2 : 0);
    if (variant.metaType() == QMetaType::fromType<int>() || variant.metaType() == QMetaType::fromType<qlonglong>())
        return checkbox(variant.toInt());
    if (variant.metaType() == QMetaType::fromType<QDateTime>())
        return CVObjectValue(platform::CalendarDate::fromDateTime(variant.toDateTime()));
    if (variant.metaType() == QMetaType::fromType<double>())
        return CVObjectValue(platform::DecimalNumber::fromDouble(variant.toDouble()));
    return CVObjectValue();
}

QString CVObjectValue::typeNameForKind(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return QStringLiteral("nil");
    case Kind::RichText:
        return QStringLiteral("CVTextStorage");
    case Kind::PopUpMember:
        return QStringLiteral("CVEnumerationMember");
    case Kind::Checkbox:
        return QStringLiteral("NSNumber");
    case Kind::Decimal:
        return QStringLiteral("NSDecimalNumber");
    case Kind::Date:
        return QStringLiteral("NSCalendarDate");
    }
    return QString();
}
