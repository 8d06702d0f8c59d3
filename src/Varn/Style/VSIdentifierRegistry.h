#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>

#include <functional>

class VSIdentifierRegistry;

// An object that can be recorded in an identifier registry (rows, columns).
class VSIdentifiedObject {
public:
    virtual ~VSIdentifiedObject() = default;
    // The identifier the registry recorded, which may differ from the one asked for.
    virtual void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *registry, const QString &identifier) = 0;
    virtual void removedFromIdentifierRegistry(VSIdentifierRegistry *registry) = 0;
    // An object that remembers the identifier a registry recorded it under
    // (told above) answers true, and the registry keeps no map back from it
    // to its identifier: rows are many, and that map cost a hash entry each.
    virtual bool remembersIdentifierRegistration() const { return false; }
    // Asked only of such objects: the identifier registry recorded, or a null string.
    virtual QString identifierRecordedByRegistry(const VSIdentifierRegistry *registry) const
    {
        Q_UNUSED(registry);
        return QString();
    }
};

// Identifiers of the objects of one document: an identifier names at most one
// object. Registering under a null, empty or taken identifier records the
// object under a fresh one; the object is told which. Objects are not
// retained: they deregister before they go away.
class VSIdentifierRegistry : public platform::RefCounted {
public:
    VSIdentifierRegistry();

    // Records the object (answers the identifier recorded), or, for a null
    // object, frees the identifier (answers it). An object already recorded
    // under another identifier keeps that one: it is told it again.
    QString registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object);
    VSIdentifiedObject *objectForIdentifier(const QString &identifier) const;
    // The object only when it is of the asked type: a row's identifier asked
    // for as a column answers nothing rather than the row.
    template <class T>
    T *objectForIdentifierOfType(const QString &identifier) const
    {
        return dynamic_cast<T *>(objectForIdentifier(identifier));
    }
    QString identifierForObject(const VSIdentifiedObject *object) const;
    bool containsIdentifier(const QString &identifier) const { return objectForIdentifier(identifier) != nullptr; }
    int count() const { return int(m_objectsByCode.size() + m_objectsByString.size()); }
    // Room for that many more objects under packed identifiers, when known
    // ahead: a table grown step by step moves every entry again at each step.
    void reserve(qsizetype moreObjects) { m_objectsByCode.reserve(m_objectsByCode.size() + moreObjects); }

    // Where fresh identifiers come from; tests install a deterministic source.
    void setIdentifierGenerator(std::function<QString()> generator) { m_generator = std::move(generator); }
    QString createUniqueIdentifier() const;

private:
    ~VSIdentifierRegistry() override;

    void insert(const QString &identifier, quint64 code, bool packed, VSIdentifiedObject *object);
    VSIdentifiedObject *take(const QString &identifier);

    // Identifiers the system makes are kept packed into a word
    // (VSCompactIdentifier), 16 bytes an entry instead of 32; others as strings.
    // The maps back from objects hold only objects that do not remember
    // their identifier themselves.
    QHash<quint64, VSIdentifiedObject *> m_objectsByCode;
    QHash<QString, VSIdentifiedObject *> m_objectsByString;
    QHash<const VSIdentifiedObject *, quint64> m_codes;
    QHash<const VSIdentifiedObject *, QString> m_strings;
    std::function<QString()> m_generator;
};
