#include "Varn/Style/VSIdentifierRegistry.h"

#include "Varn/Style/VSCompactIdentifier.h"

#include <QRandomGenerator>

VSIdentifierRegistry::VSIdentifierRegistry() = default;

VSIdentifierRegistry::~VSIdentifierRegistry()
{
    // Objects still recorded outlive the registry: let them know.
    const auto byCode = m_objectsByCode;
    const auto byString = m_objectsByString;
    m_objectsByCode.clear();
    m_objectsByString.clear();
    m_codes.clear();
    m_strings.clear();
    for (VSIdentifiedObject *object : byCode)
        object->removedFromIdentifierRegistry(this);
    for (VSIdentifiedObject *object : byString)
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
        if (!candidate.isEmpty() && !containsIdentifier(candidate))
            return candidate;
    }
}

QString VSIdentifierRegistry::registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object)
{
    if (!object) {
        if (VSIdentifiedObject *previous = take(identifier))
            previous->removedFromIdentifierRegistry(this);
        return identifier;
    }
    QString recorded = identifierForObject(object);
    if (recorded.isNull()) {
        recorded = (identifier.isEmpty() || containsIdentifier(identifier)) ? createUniqueIdentifier() : identifier;
        insert(recorded, object);
    }
    object->addedToIdentifierRegistryWithIdentifier(this, recorded);
    return recorded;
}

VSIdentifiedObject *VSIdentifierRegistry::objectForIdentifier(const QString &identifier) const
{
    quint64 code = 0;
    if (VSCompactIdentifier::pack(identifier, &code))
        return m_objectsByCode.value(code);
    return m_objectsByString.value(identifier);
}

QString VSIdentifierRegistry::identifierForObject(const VSIdentifiedObject *object) const
{
    if (auto it = m_codes.constFind(object); it != m_codes.constEnd())
        return VSCompactIdentifier::unpack(*it);
    return m_strings.value(object);
}

// The identifier is not recorded yet, nor is the object.
void VSIdentifierRegistry::insert(const QString &identifier, VSIdentifiedObject *object)
{
    quint64 code = 0;
    if (VSCompactIdentifier::pack(identifier, &code)) {
        m_objectsByCode.insert(code, object);
        m_codes.insert(object, code);
    } else {
        m_objectsByString.insert(identifier, object);
        m_strings.insert(object, identifier);
    }
}

VSIdentifiedObject *VSIdentifierRegistry::take(const QString &identifier)
{
    quint64 code = 0;
    VSIdentifiedObject *object = VSCompactIdentifier::pack(identifier, &code) ? m_objectsByCode.take(code)
                                                                             : m_objectsByString.take(identifier);
    if (object) {
        m_codes.remove(object);
        m_strings.remove(object);
    }
    return object;
}
