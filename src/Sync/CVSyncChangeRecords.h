#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Attribute changes of pushed records, and the identifiers of records.
//
// An attribute change sets a value ({action: set, name, value}) or, for a
// null value, clears the attribute ({action: clear, name}).
QVariantMap CVCreateChangeRecord(const QString &name, const QVariant &value);
void CVAppendChangeRecord(QVariantList &changes, const QString &name, const QVariant &value);
void CVAppendBoolChangeRecord(QVariantList &changes, const QString &name, bool flag);
// The entity name as the first attribute change of a record.
void CVAppendEntityChangeRecord(QVariantList &changes, const QString &entity);

// Record identifiers: D for the outline, D ":" id for its columns, rows and
// named styles, a row's record identifier ":" column id for a cell.
namespace CVSyncIdentifiers {
QString createSyncIdentifier(const QString &documentIdentifier, const QString &objectIdentifier);
// What follows the first ":"; an identifier without one is taken whole.
QString createObjectIdentifierFromSyncIdentifier(const QString &syncIdentifier);
} // namespace CVSyncIdentifiers
