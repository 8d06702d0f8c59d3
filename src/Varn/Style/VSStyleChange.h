#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class VSStyle;
class VSStyleAttribute;

// What one change did to one style: for each attribute the change touched
// there, the style's effective value before and after (what valueForAttribute
// answers, so the attribute's default when nothing defines it).
class VSStyleChange {
public:
    struct Entry {
        const VSStyleAttribute *attribute = nullptr;
        QVariant oldValue;
        QVariant newValue;
    };

    explicit VSStyleChange(VSStyle *instigator) : m_instigator(instigator) {}

    VSStyle *instigator() const { return m_instigator; }
    // The entry for a key, or null when the change did not touch it.
    const Entry *entryForKey(const QString &key) const;
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    void addEntry(const VSStyleAttribute *attribute, const QVariant &oldValue, const QVariant &newValue);

private:
    VSStyle *m_instigator;
    QList<Entry> m_entries;
};
