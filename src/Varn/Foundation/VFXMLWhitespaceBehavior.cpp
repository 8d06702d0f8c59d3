/*
 * Keeps explicit choices in a hash by element name and works out the one that applies from that
 * entry, the parent's result or the default.
 */
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

// Auto is stored as Ignore, so effectiveBehavior has a real answer even for a root with no entry.
VFXMLWhitespaceBehavior::VFXMLWhitespaceBehavior(Type defaultBehavior)
    : m_defaultBehavior(defaultBehavior == Auto ? Ignore : defaultBehavior)
{
}

void VFXMLWhitespaceBehavior::setBehaviorForElementName(Type behavior, const QString &elementName)
{
    if (behavior == Auto)
        m_behaviors.remove(elementName);
    else
        m_behaviors.insert(elementName, behavior);
}

VFXMLWhitespaceBehavior::Type VFXMLWhitespaceBehavior::behaviorForElementName(const QString &elementName) const
{
    return m_behaviors.value(elementName, Auto);
}

VFXMLWhitespaceBehavior::Type VFXMLWhitespaceBehavior::effectiveBehavior(const QString &elementName,
                                                                         Type parentBehavior) const
{
    const Type own = behaviorForElementName(elementName);
    if (own != Auto)
        return own;
    // The parent's behaviour is expected already resolved; Auto here means there is no parent.
    return parentBehavior == Auto ? m_defaultBehavior : parentBehavior;
}
