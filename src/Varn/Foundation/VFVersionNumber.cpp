/*
 * Parses dotted version strings into unsigned components and orders them. The constructor stores
 * components only when the whole string is accepted, so an empty list is the mark of an invalid
 * number that isValid() tests. Both comparison operators rest on compareToVersionNumber(), which
 * keeps equality and order consistent.
 */
#include "Varn/Foundation/VFVersionNumber.h"

#include <QStringList>

namespace {
constexpr int MaximumComponents = 32;
constexpr int MaximumDigits = 9; // fits an unsigned without overflow
} // namespace

VFVersionNumber::VFVersionNumber(const QString &versionString) : m_originalVersionString(versionString)
{
    QString text = versionString.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > MaximumComponents)
        return;
    QList<unsigned> components;
    for (const QString &part : parts) {
        // Empty parts refuse strings such as "1..2" and "3.". The length limit of 17 leaves room
        // for nine significant digits after eight leading zeros.
        if (part.isEmpty() || part.size() > MaximumDigits + 8)
            return;
        unsigned value = 0;
        int significant = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return;
            // Leading zeros do not count as significant, so "0000000012" passes with two digits.
            // The limit keeps value at 999999999 or less.
            if (significant > 0 || c != QLatin1Char('0'))
                ++significant;
            if (significant > MaximumDigits)
                return;
            value = value * 10 + unsigned(c.unicode() - '0');
        }
        components.append(value);
    }
    // Assigned only now, so a bad later part never leaves a half-read version.
    m_components = components;
}

QString VFVersionNumber::cleanVersionString() const
{
    QStringList parts;
    for (unsigned c : m_components)
        parts.append(QString::number(c));
    return parts.join(QLatin1Char('.'));
}

unsigned VFVersionNumber::componentAtIndex(int index) const
{
    return (index >= 0 && index < m_components.size()) ? m_components[index] : 0;
}

int VFVersionNumber::compareToVersionNumber(const VFVersionNumber &other) const
{
    // An invalid number against a valid one gives 0 - 1 = -1; two invalid ones are equal, whatever
    // their original strings.
    if (!isValid() || !other.isValid())
        return int(isValid()) - int(other.isValid());
    // The shorter version is padded with zeros: "3" against "3.0.1" differs at the third
    // component, 0 < 1, and gives -1.
    const int count = std::max(componentCount(), other.componentCount());
    for (int i = 0; i < count; ++i) {
        const unsigned a = componentAtIndex(i), b = other.componentAtIndex(i);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::strong_ordering VFVersionNumber::operator<=>(const VFVersionNumber &other) const
{
    const int c = compareToVersionNumber(other);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}
