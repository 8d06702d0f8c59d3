/*
 * Gives each attribute a number from one process-wide atomic counter, and compares values in the
 * form that the subclass's normalizedValue() returns.
 */
#include "Varn/Style/VSStyleAttribute.h"

#include <atomic>

namespace {
std::atomic<int> s_nextIndex{0};
}

VSStyleAttribute::VSStyleAttribute(Kind kind, const QString &key, const QString &groupName, const QString &displayName)
    : m_key(key), m_groupName(groupName), m_displayName(displayName), m_kind(kind), m_index(s_nextIndex++)
{
}

VSStyleAttribute::~VSStyleAttribute() = default;

int VSStyleAttribute::registeredIndexCount()
{
    return s_nextIndex.load();
}

bool VSStyleAttribute::valuesEqual(const QVariant &a, const QVariant &b) const
{
    // With an absent value on either side, the two are equal only when both are absent, and
    // normalizedValue() is not called.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return normalizedValue(a) == normalizedValue(b);
}

QString VSStyleAttribute::displayStringForValue(const QVariant &value) const
{
    if (m_localizationDelegate)
        return m_localizationDelegate->stringStyleAttributeDisplayStringForValue(this, value);
    return value.toString();
}
