/*
 * Collects entries in the order they are added and finds one by comparing attribute keys one after
 * another.
 */
#include "Varn/Style/VSStyleChange.h"

#include "Varn/Style/VSStyleAttribute.h"

const VSStyleChange::Entry *VSStyleChange::entryForKey(const QString &key) const
{
    for (const Entry &entry : m_entries) {
        // The result points into m_entries, so a later addEntry() may invalidate it.
        if (entry.attribute->key() == key)
            return &entry;
    }
    return nullptr;
}

void VSStyleChange::addEntry(const VSStyleAttribute *attribute, const QVariant &oldValue, const QVariant &newValue)
{
    m_entries.append(Entry{attribute, oldValue, newValue});
}
