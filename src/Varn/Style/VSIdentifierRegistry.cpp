/*
 * Records objects under identifiers that are unique within one registry. Identifiers that pack are
 * held by code, all others by string. For the way back from object to identifier, an object that
 * remembers its registration is asked itself, and the rest are kept in m_codes or m_strings.
 * insert and take keep both directions in step, which requires that an object's answer to
 * remembersIdentifierRegistration does not change while it is recorded.
 */
#include "Varn/Style/VSIdentifierRegistry.h"

#include "Varn/Style/VSCompactIdentifier.h"

#include <QRandomGenerator>

VSIdentifierRegistry::VSIdentifierRegistry() = default;

VSIdentifierRegistry::~VSIdentifierRegistry()
{
    // Objects still recorded outlive the registry: let them know.
    const auto byCode = m_objectsByCode;
    const auto byString = m_objectsByString;
    // The tables are emptied before the first object is told, and copies are walked, so an object
    // that looks up an identifier from its callback finds nothing recorded.
    m_objectsByCode.clear();
    m_objectsByString.clear();
    m_codes.clear();
    m_strings.clear();
    for (VSIdentifiedObject *object : byCode)
        object->removedFromIdentifierRegistry(this);
    for (VSIdentifiedObject *object : byString)
        object->removedFromIdentifierRegistry(this);
}

// Only proposes an identifier; the caller has to record it. The loop ends on nothing but a free,
// non-empty candidate, so m_generator must come up with one sooner or later.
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
            // A letter first, then ten letters or digits: eleven characters in all, which
            // VSCompactIdentifier can pack.
            candidate.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(26)]));
            for (int i = 0; i < 10; ++i)
                candidate.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]));
        }
        if (!candidate.isEmpty() && !containsIdentifier(candidate))
            return candidate;
    }
}

// Returns the identifier in force, which may differ from the one asked for: an object already
// recorded keeps its own, and an empty or taken identifier is replaced by a new one. A null object
// removes the record instead and tells the object that held it.
QString VSIdentifierRegistry::registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object)
{
    if (!object) {
        if (VSIdentifiedObject *previous = take(identifier))
            previous->removedFromIdentifierRegistry(this);
        return identifier;
    }
    QString recorded = identifierForObject(object);
    if (recorded.isNull()) {
        quint64 code = 0;
        const bool packed = VSCompactIdentifier::pack(identifier, &code);
        if (packed && object->remembersIdentifierRegistration()) {
            // Rows of a file being read: one probe of a large table finds the
            // identifier free and takes it (a look-up, then an insertion, missed the cache twice).
            VSIdentifiedObject *&slot = m_objectsByCode[code];
            // The slot is filled before the object is called, since a callback that changes the
            // table could leave the reference dangling. A slot already taken is left alone and
            // sorted out below.
            if (!slot) {
                slot = object;
                object->addedToIdentifierRegistryWithIdentifier(this, identifier);
                return identifier;
            }
        }
        VSIdentifiedObject *holder = identifier.isEmpty() ? nullptr
                                     : packed            ? m_objectsByCode.value(code)
                                                         : m_objectsByString.value(identifier);
        if (holder == object) {
            // Recorded under it already, though the object forgot.
            recorded = identifier;
        } else if (holder || identifier.isEmpty()) {
            recorded = createUniqueIdentifier();
            // The code at hand belongs to the identifier turned down, so false makes insert pack
            // the new one itself.
            insert(recorded, 0, false, object);
        } else {
            recorded = identifier;
            insert(recorded, code, packed, object);
        }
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

// A null string means "not recorded"; registerIdentifierForObject relies on this to tell a new
// object from a known one.
QString VSIdentifierRegistry::identifierForObject(const VSIdentifiedObject *object) const
{
    if (object && object->remembersIdentifierRegistration())
        return object->identifierRecordedByRegistry(this);
    if (auto it = m_codes.constFind(object); it != m_codes.constEnd())
        return VSCompactIdentifier::unpack(*it);
    return m_strings.value(object);
}

// The identifier is not recorded yet, nor is the object. packed says whether
// code holds the identifier packed; when false, it is packed here if it can be.
void VSIdentifierRegistry::insert(const QString &identifier, quint64 code, bool packed, VSIdentifiedObject *object)
{
    if (!packed)
        packed = VSCompactIdentifier::pack(identifier, &code);
    // Objects that remember their registration get no entry for the way back, which saves one
    // entry for each of them.
    const bool mapBack = !object->remembersIdentifierRegistration();
    if (packed) {
        m_objectsByCode.insert(code, object);
        if (mapBack)
            m_codes.insert(object, code);
    } else {
        m_objectsByString.insert(identifier, object);
        if (mapBack)
            m_strings.insert(object, identifier);
    }
}

VSIdentifiedObject *VSIdentifierRegistry::take(const QString &identifier)
{
    quint64 code = 0;
    VSIdentifiedObject *object = VSCompactIdentifier::pack(identifier, &code) ? m_objectsByCode.take(code)
                                                                             : m_objectsByString.take(identifier);
    // An object sits in one of the two maps at most; removing it from both spares asking which.
    if (object && !object->remembersIdentifierRegistration()) {
        m_codes.remove(object);
        m_strings.remove(object);
    }
    return object;
}
