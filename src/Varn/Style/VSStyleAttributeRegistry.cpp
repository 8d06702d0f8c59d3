/*
 * Keeps attributes in three structures that must agree: the list holds the references, while the
 * key hash and the index array hold plain pointers to the same objects. addStyleAttribute() fills
 * all three after its checks, so a refused attribute leaves no trace in them.
 */
#include "Varn/Style/VSStyleAttributeRegistry.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

VSStyleAttributeRegistry::VSStyleAttributeRegistry() = default;
VSStyleAttributeRegistry::~VSStyleAttributeRegistry() = default;

VSStyleAttributeRegistry *VSStyleAttributeRegistry::sharedRegistry()
{
    // Kept for the life of the process, like the attributes it holds.
    static VSStyleAttributeRegistry *shared = [] {
        auto *registry = new VSStyleAttributeRegistry;
        // The registry is passed in directly, because registerStyleAttribute() calls
        // sharedRegistry() and would re-enter this static while it is still being initialised.
        VSTextStyleAttributes::registerInto(registry);
        return registry;
    }();
    return shared;
}

void VSStyleAttributeRegistry::registerStyleAttribute(VSStyleAttribute *attribute)
{
    sharedRegistry()->addStyleAttribute(attribute);
}

void VSStyleAttributeRegistry::addStyleAttribute(VSStyleAttribute *attribute)
{
    if (!attribute)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("A style attribute is required"));
    if (VSStyleAttribute *existing = m_byKey.value(attribute->key())) {
        if (existing == attribute)
            return;
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("A style attribute with the key \"%1\" is already registered")
                                       .arg(attribute->key()));
    }
    m_attributes.append(platform::Ref<VSStyleAttribute>(attribute));
    m_byKey.insert(attribute->key(), attribute);
    // Indexes are process-wide, so a registry may see gaps: adding index 7 to an empty one makes
    // eight slots, the first seven null, and attributeWithIndex() answers null for those.
    if (m_byIndex.size() <= attribute->index())
        m_byIndex.resize(attribute->index() + 1, nullptr);
    m_byIndex[attribute->index()] = attribute;
}

VSStyleAttribute *VSStyleAttributeRegistry::attributeWithKey(const QString &key) const
{
    return m_byKey.value(key);
}

VSStyleAttribute *VSStyleAttributeRegistry::attributeWithIndex(int index) const
{
    return index >= 0 && index < m_byIndex.size() ? m_byIndex[index] : nullptr;
}
