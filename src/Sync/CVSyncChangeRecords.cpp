/*
 * Builds the attribute changes that go into pushed records, and the identifiers those records go
 * by. The append helpers all go through CVCreateChangeRecord, so the choice between setting and
 * clearing an attribute is made in one place.
 */
#include "Sync/CVSyncChangeRecords.h"

#include "Sync/CVSyncServicesInterface.h"

QVariantMap CVCreateChangeRecord(const QString &name, const QVariant &value)
{
    QVariantMap change;
    change.insert(ISyncChangePropertyNameKey, name);
    if (value.isNull() || !value.isValid()) {
        change.insert(ISyncChangePropertyActionKey, ISyncChangePropertyClear);
    } else {
        change.insert(ISyncChangePropertyActionKey, ISyncChangePropertySet);
        change.insert(ISyncChangePropertyValueKey, value);
    }
    return change;
}

void CVAppendChangeRecord(QVariantList &changes, const QString &name, const QVariant &value)
{
    changes.append(CVCreateChangeRecord(name, value));
}

// A false flag is still a valid value, so it is sent as a set and not as a clear.
void CVAppendBoolChangeRecord(QVariantList &changes, const QString &name, bool flag)
{
    changes.append(CVCreateChangeRecord(name, QVariant(flag)));
}

void CVAppendEntityChangeRecord(QVariantList &changes, const QString &entity)
{
    changes.append(CVCreateChangeRecord(ISyncRecordEntityNameKey, entity));
}

QString CVSyncIdentifiers::createSyncIdentifier(const QString &documentIdentifier, const QString &objectIdentifier)
{
    return documentIdentifier + u':' + objectIdentifier;
}

// Only the first colon splits: "D:r:c" gives "r:c", so a cell keeps its row part.
QString CVSyncIdentifiers::createObjectIdentifierFromSyncIdentifier(const QString &syncIdentifier)
{
    const qsizetype colon = syncIdentifier.indexOf(u':');
    return colon < 0 ? syncIdentifier : syncIdentifier.mid(colon + 1);
}
