/*
 * A string-keyed dictionary that remembers insertion order, with conversions to and from Qt's own
 * map and hash. The entries sit in a list in order, and an index maps each key to its position
 * there. Lookups go through the index and listings through the entries, so every change must keep
 * the two in step.
 */
#include "Platform/Foundation/PropertyListDictionary.h"

#include <QVariantHash>

#include <algorithm>

namespace platform {

namespace {

// So that QVariant::toMap() and value<PropertyListDictionary>() work across the two forms.
const bool convertersRegistered = [] {
    QMetaType::registerConverter<PropertyListDictionary, QVariantMap>(&PropertyListDictionary::toVariantMap);
    QMetaType::registerConverter<QVariantMap, PropertyListDictionary>(&PropertyListDictionary::fromVariantMap);
    return true;
}();

} // namespace

PropertyListDictionary::PropertyListDictionary(std::initializer_list<Entry> entries)
{
    Q_UNUSED(convertersRegistered);
    for (const Entry &e : entries)
        insert(e.first, e.second);
}

PropertyListDictionary PropertyListDictionary::fromVariantMap(const QVariantMap &map)
{
    // QVariantMap iterates in ascending key order, so that becomes the insertion order.
    PropertyListDictionary d;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Gives an empty dictionary for any other type, so a caller that must tell that from a truly empty
// one asks isDictionary() first.
PropertyListDictionary PropertyListDictionary::fromVariant(const QVariant &value)
{
    const int type = value.metaType().id();
    if (type == qMetaTypeId<PropertyListDictionary>())
        return value.value<PropertyListDictionary>();
    if (type == QMetaType::QVariantMap)
        return fromVariantMap(value.toMap());
    if (type == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        // A hash has no dependable order; sorting the keys makes the result the same on each run.
        std::sort(keys.begin(), keys.end());
        PropertyListDictionary d;
        for (const QString &k : keys)
            d.insert(k, hash.value(k));
        return d;
    }
    return {};
}

bool PropertyListDictionary::isDictionary(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == qMetaTypeId<PropertyListDictionary>() || type == QMetaType::QVariantMap
        || type == QMetaType::QVariantHash;
}

// The insertion order is lost here, as the map sorts by key.
QVariantMap PropertyListDictionary::toVariantMap() const
{
    QVariantMap map;
    for (const Entry &e : m_entries)
        map.insert(e.first, e.second);
    return map;
}

QVariant PropertyListDictionary::value(const QString &key, const QVariant &defaultValue) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? defaultValue : m_entries.at(*it).second;
}

QStringList PropertyListDictionary::keys() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        result.append(e.first);
    return result;
}

QVariantList PropertyListDictionary::values() const
{
    QVariantList result;
    result.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        result.append(e.second);
    return result;
}

// Replacing a value leaves the key where it was: inserting b, a and b again lists b, a.
void PropertyListDictionary::insert(const QString &key, const QVariant &value)
{
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        m_entries[*it].second = value;
        return;
    }
    // The size before the append is the new entry's position, so the index has to be updated
    // first.
    m_index.insert(key, m_entries.size());
    m_entries.append({key, value});
}

bool PropertyListDictionary::remove(const QString &key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return false;
    const qsizetype at = *it;
    m_entries.removeAt(at);
    m_index.erase(it);
    // Entries behind the removed one have moved down by one: removing position 1 of three turns
    // index 2 into 1. This makes removal linear in the number of entries.
    for (auto &i : m_index) {
        if (i > at)
            --i;
    }
    return true;
}

void PropertyListDictionary::clear()
{
    m_entries.clear();
    m_index.clear();
}

// Order does not count. Keys are unique, so with equal sizes it is enough to find each entry of
// one side in the other.
bool operator==(const PropertyListDictionary &a, const PropertyListDictionary &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &e : a.m_entries) {
        const auto it = b.m_index.constFind(e.first);
        if (it == b.m_index.cend() || b.m_entries.at(*it).second != e.second)
            return false;
    }
    return true;
}

} // namespace platform
