#pragma once

#include "Model/CVObjectValue.h"

#include <QString>
#include <QVariantMap>

class CVColumn;
class CVItem;
class ISyncRecordSnapshot;
class ISyncSession;

// A column in synchronised records: its record and the value dictionaries
// of its cells, both ways.
namespace CVColumnSync {
QString createSyncIdentifier(const CVColumn *column, const QString &documentIdentifier);
QString createColumnIdentifierFromSyncIdentifier(const QString &syncIdentifier, const QString &documentIdentifier);
// Pushes the column's record when the qualifier is 2 or it changed since the last run.
void pushSyncRecord(CVColumn *column, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                    const QString &columnIdentifier, const QString &documentIdentifier);
QVariantMap createSyncPropertyListForValue(CVColumn *column, const CVObjectValue &value, bool isParent);
CVObjectValue createValueForSyncPropertyList(CVColumn *column, const QVariantMap &propertyList, CVItem *item);
void finishedSyncing(CVColumn *column);
// "ascending" (-1), "descending" (1), else "none".
QString sortName(int order);
int sortOrderForName(const QString &name);
} // namespace CVColumnSync
