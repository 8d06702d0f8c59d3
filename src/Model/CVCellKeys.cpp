/*
 * Hands out numbers for identifiers from one table shared by the process. A number is the
 * identifier's index in a list, and a hash leads back from identifier to number; entries are added
 * but not removed, so a number keeps its meaning.
 */
#include "Model/CVCellKeys.h"

#include <QHash>

#include <vector>

namespace cvcellkeys {
namespace {

struct Table {
    QHash<QString, quint32> keys;
    std::vector<QString> identifiers{QString()}; // key 0 stands for nothing
};

Table &table()
{
    static Table *const shared = new Table; // kept for the process: rows may outlive static destruction
    return *shared;
}

} // namespace

quint32 keyForIdentifier(const QString &identifier)
{
    Table &t = table();
    auto it = t.keys.constFind(identifier);
    if (it != t.keys.constEnd())
        return it.value();
    // The list starts with one entry, so the first identifier gets 1 and the next 2.
    const quint32 key = quint32(t.identifiers.size());
    t.identifiers.push_back(identifier);
    t.keys.insert(identifier, key);
    return key;
}

quint32 existingKeyForIdentifier(const QString &identifier)
{
    const Table &t = table();
    return t.keys.value(identifier, 0);
}

const QString &identifierForKey(quint32 key)
{
    const Table &t = table();
    return key < t.identifiers.size() ? t.identifiers[key] : t.identifiers.front();
}

} // namespace cvcellkeys
