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
    QString identifierForObject(const VSIdentifiedObject *object) const { return m_identifiers.value(object); }
    bool containsIdentifier(const QString &identifier) const { return m_objects.contains(identifier); }
    int count() const { return int(m_objects.size()); }

    // Where fresh identifiers come from; tests install a deterministic source.
    void setIdentifierGenerator(std::function<QString()> generator) { m_generator = std::move(generator); }
    QString createUniqueIdentifier() const;

private:
    ~VSIdentifierRegistry() override;

    QHash<QString, VSIdentifiedObject *> m_objects;
    QHash<const VSIdentifiedObject *, QString> m_identifiers;
    std::function<QString()> m_generator;
};
