/*
 * Keeps an identifier in one 64-bit word, either packed as a base-37 number or as a pointer to a
 * string it owns. The lowest bit tells them apart: pack sets it, and the address of an allocated
 * QString is even. Copying and destroying therefore touch the heap only for strings that do not
 * pack.
 */
#include "Varn/Style/VSCompactIdentifier.h"

#include <utility>

namespace {

constexpr int MaxPackedLength = 12; // 37^12 * 2 < 2^64

// 1..36 for '0'..'9' and 'a'..'z'; 0 for any other character.
int digitOf(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return 1 + (c - u'0');
    if (c >= u'a' && c <= u'z')
        return 11 + (c - u'a');
    return 0;
}

} // namespace

bool VSCompactIdentifier::pack(QStringView identifier, quint64 *code)
{
    const qsizetype length = identifier.size();
    if (length == 0 || length > MaxPackedLength)
        return false;
    quint64 value = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int digit = digitOf(identifier[i].unicode());
        if (!digit)
            return false;
        // Digits start at 1, so leading zeros count: "0" gives 1 and "00" gives 38. For "r0" the
        // value is 28 * 37 + 1 = 1037, and the code 2075.
        value = value * 37 + quint64(digit);
    }
    *code = (value << 1) | 1;
    return true;
}

QString VSCompactIdentifier::unpack(quint64 code)
{
    char16_t buffer[MaxPackedLength];
    qsizetype start = MaxPackedLength;
    // The last character comes out first, so the buffer fills from its end: 1037 gives '0' (1037 %
    // 37 = 1), then 28 gives 'r'.
    for (quint64 value = code >> 1; value && start > 0; value /= 37) {
        const int digit = int(value % 37);
        buffer[--start] = digit <= 10 ? char16_t(u'0' + (digit - 1)) : char16_t(u'a' + (digit - 11));
    }
    return QString(reinterpret_cast<const QChar *>(buffer + start), MaxPackedLength - start);
}

VSCompactIdentifier::VSCompactIdentifier(const QString &identifier)
{
    if (identifier.isNull())
        return;
    if (!pack(identifier, &m_bits))
        m_bits = quint64(quintptr(new QString(identifier)));
}

VSCompactIdentifier::VSCompactIdentifier(const VSCompactIdentifier &other) : m_bits(other.m_bits)
{
    // Two objects must not share a block, as each deletes its own.
    if (m_bits && !isPacked())
        m_bits = quint64(quintptr(new QString(*other.string())));
}

VSCompactIdentifier &VSCompactIdentifier::operator=(const VSCompactIdentifier &other)
{
    if (this != &other)
        *this = VSCompactIdentifier(other);
    return *this;
}

VSCompactIdentifier &VSCompactIdentifier::operator=(VSCompactIdentifier &&other) noexcept
{
    // The old value moves into other, whose destructor frees it; copy assignment relies on this
    // with its temporary.
    std::swap(m_bits, other.m_bits);
    return *this;
}

VSCompactIdentifier::~VSCompactIdentifier()
{
    if (m_bits && !isPacked())
        delete string();
}

QString VSCompactIdentifier::toString() const
{
    if (!m_bits)
        return QString();
    return isPacked() ? unpack(m_bits) : *string();
}

bool VSCompactIdentifier::operator==(const QString &identifier) const
{
    if (!m_bits)
        return identifier.isEmpty(); // as QString compares a null and an empty string
    // A string that does not pack cannot equal a packed one, so no text is unpacked to compare.
    if (isPacked()) {
        quint64 code = 0;
        return pack(identifier, &code) && code == m_bits;
    }
    return *string() == identifier;
}
