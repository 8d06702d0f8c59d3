/*
 * Packs a cell's value into a kind byte, eight payload bytes and three extra bytes. The
 * constructors choose between parts kept inline and a pointer to a counted object, and the
 * accessors rebuild the full value from either form. Copying, moving and destroying go by
 * holdsObject(), so the kind and the payload must change together or references are miscounted.
 * Inline dates hold indexes into process-wide tables that grow but do not shrink, which keeps an
 * index good for as long as a value may use it.
 */
#include "Model/CVObjectValue.h"

#include <cstring>
#include <type_traits>

#include "Model/CVEnumerationMember.h"
#include "Model/CVTextStorage.h"

#include <QDateTime>
#include <QHash>

#include <vector>

// Two 32-bit payload words, the kind and three extra bytes make 8 + 1 + 3 = 12. A single 64-bit
// member would raise the alignment to 8 on common platforms and the size to 16.
static_assert(sizeof(CVObjectValue) == 12 && alignof(CVObjectValue) == 4);
// zoneBits() copies a whole zone object into one pointer-sized integer, so a zone of another size
// must stop the build.
static_assert(sizeof(QTimeZone) == sizeof(quintptr));

// A value too large for the inline parts.
struct CVObjectValue::Boxed : platform::RefCounted {
    // The member that is not set here keeps its default, so the owner's kind decides which of the
    // two may be read.
    explicit Boxed(const platform::DecimalNumber &n) : number(n) {}
    explicit Boxed(const platform::CalendarDate &d) : date(d) {}
    platform::DecimalNumber number;
    platform::CalendarDate date;
};

namespace {

// The zones and calendar formats inline dates stand for, for the life of the
// process (main thread only, like the model). Zones are told apart by identity
// (the zone object a date holds is kept exactly); formats by value. Both stop
// growing at a bound, after which dates are boxed.
constexpr size_t MaxInterned = 4096; // 12 bits each

// Each hash is the inverse of its vector: the zone at zones[i] maps to i. Entries are appended and
// not removed or reordered, because inline dates keep these indexes.
struct DateParts {
    std::vector<QTimeZone> zones;
    QHash<quintptr, quint16> zoneIndexes;
    std::vector<QString> formats;
    QHash<QString, quint16> formatIndexes;
};

DateParts &dateParts()
{
    static DateParts *parts = new DateParts; // never destroyed: values may outlive static destruction
    return *parts;
}

// Two zones that compare equal but hold different internals give different bits, and so take
// separate slots.
quintptr zoneBits(const QTimeZone &zone)
{
    quintptr bits;
    std::memcpy(&bits, static_cast<const void *>(&zone), sizeof bits);
    return bits;
}

bool zoneIndex(const QTimeZone &zone, quint16 *index)
{
    DateParts &parts = dateParts();
    const quintptr bits = zoneBits(zone);
    if (auto it = parts.zoneIndexes.constFind(bits); it != parts.zoneIndexes.constEnd()) {
        *index = *it;
        return true;
    }
    // Tested after the lookup, so a zone already in a full table is still found. The last index
    // handed out is 4095, the largest that fits 12 bits.
    if (parts.zones.size() >= MaxInterned)
        return false;
    *index = quint16(parts.zones.size());
    parts.zones.push_back(zone); // keeps the zone object, so its identity stays unique
    parts.zoneIndexes.insert(bits, *index);
    return true;
}

bool formatIndex(const QString &format, quint16 *index)
{
    DateParts &parts = dateParts();
    if (auto it = parts.formatIndexes.constFind(format); it != parts.formatIndexes.constEnd()) {
        // A null and an empty format hash alike; only the first seen is inline.
        if (parts.formats[*it].isNull() != format.isNull())
            return false;
        *index = *it;
        return true;
    }
    if (parts.formats.size() >= MaxInterned)
        return false;
    *index = quint16(parts.formats.size());
    parts.formats.push_back(format);
    parts.formatIndexes.insert(format, *index);
    return true;
}

} // namespace

// The small helpers below are used only in this file: inline, so that copying
// and dropping a value (several times for every cell read) is not a chain of calls.
inline bool CVObjectValue::holdsObject() const
{
    // Texts and members are pointers without BoxedBit; the bit marks decimals and dates that did
    // not fit inline. Checkbox states and none own no reference.
    const Kind k = kind();
    return (m_kind & BoxedBit) || k == Kind::RichText || k == Kind::PopUpMember;
}

inline quint64 CVObjectValue::bits() const
{
    // Copied rather than read through a cast pointer: the payload is aligned to 4 bytes, and a
    // quint64 may need 8.
    quint64 bits;
    std::memcpy(&bits, m_payload, sizeof bits);
    return bits;
}

inline void CVObjectValue::setBits(quint64 bits)
{
    std::memcpy(m_payload, &bits, sizeof bits);
}

inline const platform::RefCounted *CVObjectValue::object() const
{
    const platform::RefCounted *object;
    std::memcpy(&object, m_payload, sizeof object);
    return object;
}

inline void CVObjectValue::setObject(const platform::RefCounted *object)
{
    // A 32-bit pointer fills half of the payload, so the rest is cleared to keep its bytes
    // defined.
    std::memset(m_payload, 0, sizeof m_payload);
    std::memcpy(m_payload, &object, sizeof object);
}

// The cast is unchecked: call this when BoxedBit is set, since a text or member pointer would be
// misread as a box.
inline const CVObjectValue::Boxed *CVObjectValue::boxed() const
{
    return static_cast<const Boxed *>(object());
}

inline void CVObjectValue::retainPayload() const
{
    if (holdsObject())
        object()->retain();
}

inline void CVObjectValue::releasePayload() const
{
    if (holdsObject())
        object()->release();
}

// Moves the reference without touching its count. The old payload of this value is overwritten and
// not released, so an assignment has to save its pointer first.
inline void CVObjectValue::stealFrom(CVObjectValue &other)
{
    std::memcpy(m_payload, other.m_payload, sizeof m_payload);
    m_kind = other.m_kind;
    std::memcpy(m_extra, other.m_extra, sizeof m_extra);
    other.m_kind = 0; // none: holds nothing
}

CVObjectValue::CVObjectValue() = default;
CVObjectValue::CVObjectValue(std::nullptr_t) {}

CVObjectValue::CVObjectValue(const CVObjectValue &other) : m_kind(other.m_kind)
{
    std::memcpy(m_payload, other.m_payload, sizeof m_payload);
    std::memcpy(m_extra, other.m_extra, sizeof m_extra);
    // Reads the kind and payload just copied, so it has to come last.
    retainPayload();
}

CVObjectValue::CVObjectValue(CVObjectValue &&other) noexcept
{
    stealFrom(other);
}

CVObjectValue &CVObjectValue::operator=(const CVObjectValue &other)
{
    if (this != &other) {
        // The old object is released once the new value is in place and retained.
        const platform::RefCounted *old = holdsObject() ? object() : nullptr;
        std::memcpy(m_payload, other.m_payload, sizeof m_payload);
        m_kind = other.m_kind;
        std::memcpy(m_extra, other.m_extra, sizeof m_extra);
        retainPayload();
        if (old)
            old->release();
    }
    return *this;
}

CVObjectValue &CVObjectValue::operator=(CVObjectValue &&other) noexcept
{
    if (this != &other) {
        // Dropping the last reference may run a destructor; by then this value must no longer
        // point to the object.
        const platform::RefCounted *old = holdsObject() ? object() : nullptr; // released once the new value is in place
        stealFrom(other);
        if (old)
            old->release();
    }
    return *this;
}

CVObjectValue::~CVObjectValue()
{
    releasePayload();
}

CVObjectValue::CVObjectValue(const platform::DecimalNumber &number)
{
    m_kind = quint8(Kind::Decimal);
    platform::DecimalNumber::SmallParts parts;
    if (number.getSmallParts(&parts)) {
        setBits(parts.mantissa);
        // The exponent is signed: -2 is stored as the byte 254 and becomes -2 again through the
        // qint8 cast in decimalNumber().
        m_extra[0] = quint8(parts.exponent);
        m_extra[1] = parts.flags;
    } else {
        setObject(new Boxed(number)); // first reference handed over
        m_kind |= BoxedBit;
    }
}

CVObjectValue::CVObjectValue(const platform::CalendarDate &date)
{
    m_kind = quint8(Kind::Date);
    // An invalid zone would be replaced when the date is made again: box it.
    quint16 zone = 0;
    quint16 format = 0;
    // The tests run left to right, so an invalid zone takes no slot. If the format is refused, the
    // zone keeps the slot it was just given and the date is boxed.
    if (date.timeZone().isValid() && zoneIndex(date.timeZone(), &zone) && formatIndex(date.calendarFormat(), &format)) {
        const double seconds = date.timeIntervalSinceReferenceDate();
        quint64 bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        setBits(bits);
        m_extra[0] = quint8(zone);
        // The middle byte holds the high four bits of both numbers. Zone 0x123 and format 0x456
        // are stored as 0x23, 0x41 and 0x56.
        m_extra[1] = quint8((zone >> 8) | ((format >> 8) << 4));
        m_extra[2] = quint8(format);
    } else {
        setObject(new Boxed(date)); // first reference handed over
        m_kind |= BoxedBit;
    }
}

platform::CalendarDate CVObjectValue::calendarDate() const
{
    if (kind() != Kind::Date)
        return platform::CalendarDate();
    if (m_kind & BoxedBit)
        return boxed()->date;
    const DateParts &parts = dateParts();
    const quint64 payload = bits();
    double seconds;
    std::memcpy(&seconds, &payload, sizeof seconds);
    // Undoes the packing: 0x23 | 0x1 << 8 gives zone 0x123, and 0x56 | 0x4 << 8 gives format
    // 0x456. The shift binds tighter than the or.
    const size_t zone = m_extra[0] | size_t(m_extra[1] & 0x0f) << 8;
    const size_t format = m_extra[2] | size_t(m_extra[1] >> 4) << 8;
    platform::CalendarDate date = platform::CalendarDate::dateWithTimeIntervalSinceReferenceDate(seconds, parts.zones[zone]);
    date.setCalendarFormat(parts.formats[format]);
    return date;
}

platform::DecimalNumber CVObjectValue::decimalNumber() const
{
    if (kind() != Kind::Decimal)
        return platform::DecimalNumber();
    if (m_kind & BoxedBit)
        return boxed()->number;
    return platform::DecimalNumber::fromSmallParts({bits(), qint8(m_extra[0]), m_extra[1]});
}

CVObjectValue::CVObjectValue(platform::Ref<CVTextStorage> text)
{
    // A null text leaves the kind at None, so a rich text value has an object to read. leak()
    // hands over the reference that the destructor later releases.
    if (text) {
        m_kind = quint8(Kind::RichText);
        setObject(static_cast<const platform::RefCounted *>(text.leak()));
    }
}

CVObjectValue::CVObjectValue(CVTextStorage *text) : CVObjectValue(platform::Ref<CVTextStorage>(text)) {}

CVObjectValue::CVObjectValue(platform::Ref<CVEnumerationMember> member)
{
    if (member) {
        m_kind = quint8(Kind::PopUpMember);
        setObject(static_cast<const platform::RefCounted *>(member.leak()));
    }
}

CVObjectValue::CVObjectValue(CVEnumerationMember *member) : CVObjectValue(platform::Ref<CVEnumerationMember>(member)) {}

CVObjectValue CVObjectValue::checkbox(int state)
{
    CVObjectValue value;
    value.m_kind = quint8(Kind::Checkbox);
    // Going through quint32 keeps a negative state to the low word: -1 is stored as 0xffffffff and
    // checkboxState() turns it back into -1.
    value.setBits(quint32(state));
    return value;
}

CVTextStorage *CVObjectValue::textStorage() const
{
    return kind() == Kind::RichText ? static_cast<CVTextStorage *>(const_cast<platform::RefCounted *>(object())) : nullptr;
}

CVEnumerationMember *CVObjectValue::member() const
{
    return kind() == Kind::PopUpMember ? static_cast<CVEnumerationMember *>(const_cast<platform::RefCounted *>(object()))
                                       : nullptr;
}

int CVObjectValue::checkboxState() const
{
    return kind() == Kind::Checkbox ? int(quint32(bits())) : 0;
}

bool CVObjectValue::operator==(const CVObjectValue &other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::None:
        return true;
    case Kind::RichText:
    case Kind::PopUpMember:
        return object() == other.object(); // by identity
    case Kind::Checkbox:
        return checkboxState() == other.checkboxState();
    // Decimals and dates are compared as rebuilt values, not as bytes, so an inline and a boxed
    // value can be equal.
    case Kind::Decimal:
        return decimalNumber() == other.decimalNumber();
    case Kind::Date:
        return calendarDate() == other.calendarDate(); // by instant
    }
    return false;
}

namespace {
int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

// Different kinds sort in the order of the Kind enumerators, which puts None first; reordering the
// enum would change how rows sort. A result of 0 does not imply ==: two separate texts "abc" and
// "ABC" compare as 0 but are unequal by identity.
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

// A checkbox state of 0 and a decimal zero are values, so neither counts as empty.
bool CVObjectValue::isEmpty() const
{
    return isNone() || (isRichText() && textStorage()->length() == 0);
}

QVariant CVObjectValue::toVariant() const
{
    // None becomes an invalid QVariant, which fromVariant() turns back into None through its last
    // return.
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

// Goes by the exact type held, without trying conversions. Integers become checkbox states and a
// double becomes a decimal, so a whole number meant as a decimal must arrive as a double. A
// QString matches no test and gives None, which means the text from toPlainVariant() does not come
// back.
CVObjectValue CVObjectValue::fromVariant(const QVariant &variant)
{
    if (variant.metaType() == QMetaType::fromType<CVObjectValue>())
        return variant.value<CVObjectValue>();
    // A true bool becomes state 2, not 1.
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
