#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>

class CVColumn;
class CVItem;
class CVOutline;
class CVSyncChanges;
class ISyncRecordSnapshot;
struct ISyncChange;

// Applies the changes pulled for one outline from the outline record down:
// base style, named styles, columns and their order, rows and their order,
// row attributes and cells. Every change applied is reported handled;
// references that resolve to nothing are logged and left unhandled.
namespace CVSyncPull {
using ItemPullMap = QHash<QString, platform::Ref<CVItem>>;

void pullOutlineChange(CVOutline *outline, const ISyncChange *change, CVSyncChanges *changes,
                       ISyncRecordSnapshot *snapshot, const QString &documentIdentifier);
// Every row by record identifier; rows whose parent's new children lack
// them are taken out of that parent (the map keeps them).
ItemPullMap createItemPullMap(CVItem *root, CVSyncChanges *changes, const QString &documentIdentifier);
void pullItemChange(CVItem *item, const ISyncChange *change, CVSyncChanges *changes, ISyncRecordSnapshot *snapshot,
                    ItemPullMap &map, const QString &itemSyncIdentifier, const QString &documentIdentifier);
// Answers the pulled status sort.
int pullColumnChange(CVColumn *column, const ISyncChange *change, const QString &documentIdentifier);
} // namespace CVSyncPull
