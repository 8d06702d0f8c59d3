#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class CVOutline;
class ISyncRecordSnapshot;
class ISyncSession;
class VSNamedStyle;

// The outline's part of a push: its named styles, columns and rows, each
// answering the record identifiers the outline record lists.
namespace CVOutlineSync {
QStringList pushNamedStyleSyncRecords(CVOutline *outline, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                      int qualifier, const QString &documentIdentifier);
QStringList pushColumnSyncRecords(CVOutline *outline, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                  int qualifier, const QString &documentIdentifier);
QStringList pushItemSyncRecords(CVOutline *outline, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                const QString &documentIdentifier);
void finishedSyncing(CVOutline *outline, const QDateTime &date);

QString createNamedStyleSyncIdentifier(const VSNamedStyle *style, const QString &documentIdentifier);
void pushNamedStyleSyncRecord(VSNamedStyle *style, ISyncSession *session, int qualifier, const QString &objectIdentifier,
                              const QString &documentIdentifier);
} // namespace CVOutlineSync

// Pushes an ordered relationship: each object's record (new when the
// qualifier is 2 or the snapshot does not relate it to the source), then
// deletes the records the snapshot relates and no object answered.
// Answers the objects' record identifiers in order.
struct CVSyncRelationshipObject {
    QString recordIdentifier;
    std::function<void(int qualifier)> push;
};
QStringList CVSyncPushRelationship(ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                   const QString &sourceIdentifier, const QString &relationship,
                                   const QString &documentIdentifier, const QList<CVSyncRelationshipObject> &objects,
                                   QStringList *deleted = nullptr);
