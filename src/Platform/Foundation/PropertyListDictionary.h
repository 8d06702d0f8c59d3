#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <utility>

namespace platform {

// A property-list dictionary that keeps its keys in the order they were first
// inserted (for a file: the order in which they stand there). QVariantMap sorts
// its keys, which would reorder rows made from a dictionary's entries.
// Equality ignores order, as dictionaries do.
class PropertyListDictionary {
public:
    using Entry = std::pair<QString, QVariant>;
    using const_iterator = QList<Entry>::const_iterator;

    PropertyListDictionary() = default;
    PropertyListDictionary(std::initializer_list<Entry> entries);

    // Sorted by key, since a QVariantMap has no other order.
    static PropertyListDictionary fromVariantMap(const QVariantMap &map);
    // Accepts a PropertyListDictionary, a QVariantMap or a QVariantHash; an
    // empty dictionary for anything else.
    static PropertyListDictionary fromVariant(const QVariant &value);
    static bool isDictionary(const QVariant &value);
    QVariantMap toVariantMap() const;
    QVariant toVariant() const { return QVariant::fromValue(*this); }

    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString &key) const { return m_index.contains(key); }
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    QStringList keys() const;
    QVariantList values() const;
    const Entry &at(qsizetype i) const { return m_entries.at(i); }

    // A new key goes to the end; an existing key keeps its place and takes the value.
    void insert(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    void clear();

    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    friend bool operator==(const PropertyListDictionary &a, const PropertyListDictionary &b);
    friend bool operator!=(const PropertyListDictionary &a, const PropertyListDictionary &b) { return !(a == b); }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// The keyed archiver's object reference; only binary property lists carry it.
struct PropertyListUID {
    quint64 value = 0;
    friend bool operator==(PropertyListUID a, PropertyListUID b) { return a.value == b.value; }
    friend bool operator!=(PropertyListUID a, PropertyListUID b) { return a.value != b.value; }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PropertyListDictionary)
Q_DECLARE_METATYPE(platform::PropertyListUID)
