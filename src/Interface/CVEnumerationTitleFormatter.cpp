/*
 * Converts both ways between an enumeration member and its name, looking typed text up in the one
 * enumeration given at construction.
 */
#include "Interface/CVEnumerationTitleFormatter.h"

#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVObjectValue.h"

_CVEnumerationTitleFormatter::_CVEnumerationTitleFormatter(CVEnumeration *enumeration)
    : m_enumeration(enumeration)
{
}

_CVEnumerationTitleFormatter::~_CVEnumerationTitleFormatter() = default;

QString _CVEnumerationTitleFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    if (CVEnumerationMember *member = value.member())
        return member->name();
    return QString();
}

bool _CVEnumerationTitleFormatter::getObjectValueForString(CVObjectValue *value, const QString &string,
                                                           QString *error) const
{
    CVEnumerationMember *member = m_enumeration ? m_enumeration->memberForString(string) : nullptr;
    // Empty text that matches no member is accepted and yields an empty value, while other
    // unmatched text fails and leaves the caller's value untouched.
    if (!member && !string.isEmpty()) {
        if (error)
            *error = QStringLiteral("No pop-up item named \"%1\"").arg(string);
        return false;
    }
    if (value)
        *value = member ? CVObjectValue(member) : CVObjectValue();
    return true;
}

bool _CVEnumerationTitleFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    auto *same = dynamic_cast<const _CVEnumerationTitleFormatter *>(other);
    // Equality means sharing the same enumeration object, or both having none; separate
    // enumerations with equal contents do not count.
    return same && same->m_enumeration.get() == m_enumeration.get();
}
