#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

class CVItem;
class ISyncRecordSnapshot;
class ISyncSession;

// A row in synchronised records: its record, its children's and its cells'.
namespace CVItemSync {
QString createSyncIdentifier(const CVItem *item, const QString &documentIdentifier);
QString createItemIdentifierFromChildIdentifier(const QString &childIdentifier, const QString &documentIdentifier);

// Pushes the children (and their subtrees); answers their record
// identifiers when asked (an empty list otherwise).
QStringList pushChildrenSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                    const QString &parentIdentifier, const QString &documentIdentifier,
                                    bool returnChildIdentifiers, QSet<QString> *expectedChildrenIdentifiers,
                                    QSet<QString> *seenChildrenIdentifiers);
void pushSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                     const QString &itemIdentifier, const QString &documentIdentifier,
                     QSet<QString> *expectedChildrenIdentifiers, QSet<QString> *seenChildrenIdentifiers);
// The cell records, last column first; answers their identifiers in that order.
QStringList _pushCellSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                 const QString &itemSyncIdentifier, const QString &documentIdentifier);

// Style property lists by depth, trailing empty ones left out.
QVariantList _createLevelStyleSyncDictionaries(CVItem *item);
void _setLevelStylesFromSyncDictionaries(CVItem *item, const QVariantList &dictionaries);

void finishedSyncing(CVItem *item);
void setAllItemsNeedSync(CVItem *item);
} // namespace CVItemSync
