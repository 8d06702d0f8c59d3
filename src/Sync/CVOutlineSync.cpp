/*
 * Pushes an outline's named styles, columns and rows to a sync session and deletes the records of
 * those that are gone. Styles and columns share CVSyncPushRelationship, which compares the current
 * objects with the snapshot's list and deletes what is left over. Rows can move between parents,
 * so their deletions are worked out only after the whole tree has been walked. Columns must be
 * pushed before rows, because a deleted column marks the rows as modified and the row pass acts on
 * that. finishedSyncing comes last, since it clears the flags that both passes read.
 */
#include "Sync/CVOutlineSync.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Sync/CVColumnSync.h"
#include "Sync/CVItemSync.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Sync/CVSyncStylePropertyList.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"

#include <QSet>

// Each object brings its own push callback, which gets 2 when its record is new and the given
// qualifier otherwise. With snapshot targets a and b, objects b and c and qualifier 1, b is pushed
// with 1, c with 2, a is deleted, and the result is b, c in the order of objects.
QStringList CVSyncPushRelationship(ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                   const QString &sourceIdentifier, const QString &relationship, const QString &,
                                   const QList<CVSyncRelationshipObject> &objects, QStringList *deleted)
{
    // Without a snapshot this list is empty, so each object counts as new and nothing is deleted.
    QStringList remaining = snapshot ? snapshot->targetIdentifiersForRelationshipNameWithSourceIdentifier(relationship,
                                                                                                          sourceIdentifier)
                                     : QStringList();
    QStringList identifiers;
    for (const CVSyncRelationshipObject &object : objects) {
        const bool isNew = qualifier == 2 || !remaining.contains(object.recordIdentifier);
        identifiers.append(object.recordIdentifier);
        object.push(isNew ? 2 : qualifier);
        remaining.removeAll(object.recordIdentifier);
    }
    if (!remaining.isEmpty()) {
        _CVSyncInfo(QStringLiteral("  Deleting from %1 -> %2").arg(sourceIdentifier, relationship));
        for (const QString &identifier : std::as_const(remaining)) {
            _CVSyncInfo(QStringLiteral("    Deleting '%1'").arg(identifier));
            session->deleteRecordWithIdentifier(identifier);
        }
        // Written only when something was deleted, so the caller's list should start out empty.
        if (deleted)
            *deleted = remaining;
    }
    return identifiers;
}

QString CVOutlineSync::createNamedStyleSyncIdentifier(const VSNamedStyle *style, const QString &documentIdentifier)
{
    return CVSyncIdentifiers::createSyncIdentifier(documentIdentifier, style->identifier());
}

// Unlike columns and rows, a style has no modified check here: each call pushes the full record,
// and the qualifier only chooses between Add and Modify.
void CVOutlineSync::pushNamedStyleSyncRecord(VSNamedStyle *style, ISyncSession *session, int qualifier,
                                             const QString &objectIdentifier, const QString &documentIdentifier)
{
    QVariantList changes;
    CVAppendEntityChangeRecord(changes, ISyncEntity_com_varngroup_corvel_named_style);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_named_style_document_identifier, documentIdentifier);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_named_style_identifier, style->identifier());
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_named_style_name, style->name());
    const platform::PropertyListDictionary plist = CVSyncStylePropertyList::createPropertyList(style);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_named_style_style,
                         plist.isEmpty() ? QVariant() : plist.toVariant());
    ISyncChange change;
    change.type = qualifier == 2 ? ISyncChange::Add : ISyncChange::Modify;
    change.recordIdentifier = objectIdentifier;
    change.changes = changes;
    _CVSyncInfo(QStringLiteral("Named style change %1").arg(objectIdentifier));
    session->pushChange(change);
}

QStringList CVOutlineSync::pushNamedStyleSyncRecords(CVOutline *outline, ISyncSession *session,
                                                     ISyncRecordSnapshot *snapshot, int qualifier,
                                                     const QString &documentIdentifier)
{
    QList<CVSyncRelationshipObject> objects;
    // Without a style context or list no objects are gathered, so the call below deletes the named
    // styles that the snapshot still lists for this document.
    VSNamedStyleList *list = outline->styleContext() ? outline->styleContext()->namedStyleList() : nullptr;
    if (list) {
        for (const platform::Ref<VSNamedStyle> &style : list->namedStyles()) {
            const QString identifier = createNamedStyleSyncIdentifier(style.get(), documentIdentifier);
            VSNamedStyle *named = style.get();
            // The callback keeps a raw pointer and takes no reference. That is enough because
            // CVSyncPushRelationship runs it before this method returns, while the style list
            // still holds the style.
            objects.append({identifier, [=](int q) {
                                pushNamedStyleSyncRecord(named, session, q, identifier, documentIdentifier);
                            }});
        }
    }
    return CVSyncPushRelationship(session, snapshot, qualifier, documentIdentifier,
                                  ISyncAttribute_com_varngroup_corvel_outline_named_styles, documentIdentifier, objects);
}

QStringList CVOutlineSync::pushColumnSyncRecords(CVOutline *outline, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                                 int qualifier, const QString &documentIdentifier)
{
    QList<CVSyncRelationshipObject> objects;
    for (CVColumn *column : outline->columns()) {
        const QString identifier = CVColumnSync::createSyncIdentifier(column, documentIdentifier);
        objects.append({identifier, [=](int q) {
                            CVColumnSync::pushSyncRecord(column, session, snapshot, q, identifier, documentIdentifier);
                        }});
    }
    QStringList deleted;
    const QStringList identifiers =
        CVSyncPushRelationship(session, snapshot, qualifier, documentIdentifier,
                               ISyncAttribute_com_varngroup_corvel_outline_columns, documentIdentifier, objects, &deleted);
    if (!deleted.isEmpty()) {
        // Every row sends its cell list again, which deletes the removed columns' cells.
        _CVSyncInfo(QStringLiteral("Issuing deletes for columns:"));
        // A marked row goes through _pushCellSyncRecords, where the cell of a removed column
        // matches no current column and is left over for deletion.
        CVItemSync::setAllItemsNeedSync(outline->rootItem());
    }
    return identifiers;
}

QStringList CVOutlineSync::pushItemSyncRecords(CVOutline *outline, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                               int qualifier, const QString &documentIdentifier)
{
    QSet<QString> expected, seen;
    // Top-level rows hang off the document's own record, so the document identifier also serves as
    // their parent identifier.
    const QStringList children = CVItemSync::pushChildrenSyncRecords(outline->rootItem(), session, snapshot, qualifier,
                                                                     documentIdentifier, documentIdentifier, true,
                                                                     &expected, &seen);
    // Both sets must be complete before this. A row moved from parent P to Q is expected because
    // of P and seen under Q, in either order of the walk; a row removed from P is only expected,
    // and is deleted.
    const QSet<QString> gone = expected - seen;
    if (!gone.isEmpty()) {
        // A row that moved to another parent is seen there and survives.
        _CVSyncInfo(QStringLiteral("Issuing deletes for items:"));
        for (const QString &identifier : gone) {
            _CVSyncInfo(QStringLiteral("    Deleting '%1'").arg(identifier));
            session->deleteRecordWithIdentifier(identifier);
        }
    }
    return children;
}

// Run this only after the column and row pushes: a flag cleared earlier would make them skip a
// change. The date passed in is not used.
void CVOutlineSync::finishedSyncing(CVOutline *outline, const QDateTime &)
{
    for (CVColumn *column : outline->columns())
        CVColumnSync::finishedSyncing(column);
    CVItemSync::finishedSyncing(outline->rootItem());
}
