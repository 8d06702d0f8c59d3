#pragma once

#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/RefCounted.h"

#include <QMetaType>
#include <QString>
#include <QVariant>


class CVTextStorage;
class CVEnumerationMember;

// The object value of one cell: nothing, a rich text (equal only to itself),
// a pop-up member, a checkbox state, a decimal number (numbers and
// durations) or a calendar date.
class CVObjectValue {
public:
    enum class Kind { None, RichText, PopUpMember, Checkbox, Decimal, Date };

    CVObjectValue();
    CVObjectValue(std::nullptr_t);
    CVObjectValue(const CVObjectValue &other);
    CVObjectValue(CVObjectValue &&other) noexcept;
    CVObjectValue &operator=(const CVObjectValue &other);
    CVObjectValue &operator=(CVObjectValue &&other) noexcept;
    ~CVObjectValue();
    CVObjectValue(platform::Ref<CVTextStorage> text);
    CVObjectValue(CVTextStorage *text);
    CVObjectValue(platform::Ref<CVEnumerationMember> member);
    CVObjectValue(CVEnumerationMember *member);
    CVObjectValue(const platform::DecimalNumber &number);
    CVObjectValue(const platform::CalendarDate &date);
    static CVObjectValue checkbox(int state);

    Kind kind() const { return Kind(m_kind & KindMask); }
    bool isNone() const { return kind() == Kind::None; }
    bool isRichText() const { return kind() == Kind::RichText; }
    bool isCheckbox() const { return kind() == Kind::Checkbox; }
    bool isDecimal() const { return kind() == Kind::Decimal; }
    bool isDate() const { return kind() == Kind::Date; }

    CVTextStorage *textStorage() const;
    CVEnumerationMember *member() const;
    // The integer value of a checkbox state; 0 for other kinds.
    int checkboxState() const;
    // The number of a decimal; zero for other kinds.
    platform::DecimalNumber decimalNumber() const;
    // The date of a date value; the reference date for other kinds.
    platform::CalendarDate calendarDate() const;

    // Rich texts and members by identity, states by value.
    bool operator==(const CVObjectValue &other) const;
    bool operator!=(const CVObjectValue &other) const { return !(*this == other); }
    // -1, 0 or 1 the way rows sort them: texts case-insensitively, members by
    // sort value, states numerically; values of different kinds by kind.
    int compare(const CVObjectValue &other) const;

    // Characters of a text, a member's name, a state's digits; "" for none.
    QString stringValue() const;
    // Whether the value counts as empty: none, or a text without characters.
    bool isEmpty() const;

    // The value wrapped as itself (identity kept), for notifications.
    QVariant toVariant() const;
    // Plain Qt types for scripting: QString, int, double; the member's name.
    QVariant toPlainVariant() const;
    // Unwraps toVariant(); an int or bool becomes a checkbox state.
    static CVObjectValue fromVariant(const QVariant &variant);

    // Fixed names for error messages.
    QString typeName() const { return typeNameForKind(kind()); }
    static QString typeNameForKind(Kind kind);

private:
    // Twelve bytes, 4-byte aligned, whatever the kind, so a cell stays small:
    // numbers whose mantissa fits 64 bits and dates whose zone and format are
    // among the process's first few thousand keep their parts inline (zones
    // and formats as numbers into process-wide tables); anything else is boxed.
    struct Boxed;
    static constexpr quint8 KindMask = 0x7f;
    static constexpr quint8 BoxedBit = 0x80;
    bool holdsObject() const;
    const platform::RefCounted *object() const;
    void setObject(const platform::RefCounted *object);
    quint64 bits() const;
    void setBits(quint64 bits);
    const Boxed *boxed() const;
    void retainPayload() const;
    void releasePayload() const;
    void stealFrom(CVObjectValue &other);

    // A pointer (texts, members, boxed values), a date's seconds, a decimal's
    // mantissa or a checkbox state, in two words.
    quint32 m_payload[2] = {0, 0};
    quint8 m_kind = 0; // Kind, and BoxedBit
    // Decimals: exponent, flags. Dates: 12-bit zone and format numbers.
    quint8 m_extra[3] = {0, 0, 0};
};

Q_DECLARE_METATYPE(CVObjectValue)
