/*
 * Reads and writes one key of a defaults object, keeping no copy of the value, so each read asks
 * the defaults again. The shared preferences are made on first request and found by key
 * afterwards.
 */
#include "Varn/Foundation/VFPreference.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QHash>

#include <memory>

VFPreference *VFPreference::preferenceForKey(const QString &key)
{
    // The table and its preferences are never deleted, so pointers handed out stay good even while
    // statics are destroyed at exit.
    static QHash<QString, VFPreference *> *preferences = new QHash<QString, VFPreference *>;
    // For a new key, operator[] adds a null entry, which is filled through the reference without a
    // second lookup.
    VFPreference *&found = (*preferences)[key];
    if (!found)
        found = new VFPreference(key, platform::UserDefaults::standardUserDefaults());
    return found;
}

VFPreference::VFPreference(const QString &key, platform::UserDefaults &defaults) : m_key(key), m_defaults(&defaults) {}

QVariant VFPreference::objectValue() const { return m_defaults->objectForKey(m_key); }

void VFPreference::setObjectValue(const QVariant &value) { m_defaults->setObjectForKey(value, m_key); }

bool VFPreference::boolValue() const { return m_defaults->boolForKey(m_key); }

qint64 VFPreference::integerValue() const { return m_defaults->integerForKey(m_key); }

double VFPreference::doubleValue() const { return m_defaults->doubleForKey(m_key); }

QString VFPreference::stringValue() const { return m_defaults->stringForKey(m_key); }

QStringList VFPreference::stringArrayValue() const { return m_defaults->stringArrayForKey(m_key); }

QByteArray VFPreference::dataValue() const { return objectValue().toByteArray(); }

QVariant VFPreference::defaultObjectValue() const { return m_defaults->registeredValue(m_key); }

bool VFPreference::hasNonDefaultValue() const { return m_defaults->hasUserValue(m_key); }

void VFPreference::restoreDefaultValue() { m_defaults->removeObjectForKey(m_key); }
