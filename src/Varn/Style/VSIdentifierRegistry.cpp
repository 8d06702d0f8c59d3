#include "Varn/Style/VSIdentifierRegistry.h"

#include <QRandomGenerator>

VSIdentifierRegistry::VSIdentifierRegistry() = default;

VSIdentifierRegistry::~VSIdentifierRegistry()
{
    // Objects still recorded outlive the registry: let them know.
    const auto objects = m_objects;
    m_objects.clear();
    m_identifiers.clear();
    for (VSIdentifiedObject *object : objects)
        object->removedFromIdentifierRegistry(this);
}

QString VSIdentifierRegistry::createUniqueIdentifier() const
{
    for (;;) {
        QString candidate;
        if (m_generator) {
            candidate = m_generator();
        } else {
            // Short enough for files, random enough that pasted rows rarely collide.
            static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            candidate.reserve(11);
            candidate.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(26)]));
            for (int i = 0; i < 10; ++i)
                candidate.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]));
        }
        if (!candidate.isEmpty() && !m_objects.contains(candidate))
            return candidate;
    }
}

QString VSIdentifierRegistry::registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object)
{
    if (!object) {
        VSIdentifiedObject *previous = m_objects.take(identifier);
        if (previous) {
            m_identifiers.remove(previous);
            previous->removedFromIdentifierRegistry(this);
        }
        return identifier;
    }
    QString recorded = m_identifiers.value(object);
    if (recorded.isNull()) {
        recorded = (identifier.isEmpty() || m_objects.contains(identifier)) ? createUniqueIdentifier() : identifier;
        m_objects.insert(recorded, object);
        m_identifiers.insert(object, recorded);
    }
    object->addedToIdentifierRegistryWithIdentifier(this, recorded);
    return recorded;
}

VSIdentifiedObject *VSIdentifierRegistry::objectForIdentifier(const QString &identifier) const
{
    return m_objects.value(identifier);
}
