/*
 * Walks a tree of rows and pushes a change for each row that is new or modified, along with its
 * cells. The walk is depth first: a row's subtree goes out first, then its cells, then its own
 * record, which lists the identifiers of both. Unmodified rows are walked too, because changes may
 * lie deeper. Removed rows are not deleted here: the walk fills the expected and seen sets, and
 * the caller compares them once it has ended. Cells of removed columns, in contrast, are deleted
 * on the spot. finishedSyncing clears the modified flags afterwards.
 */
#include "Sync/CVItemSync.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Sync/CVColumnSync.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Sync/CVSyncStylePropertyList.h"
#include "Varn/Style/VSStyle.h"
#include "XML/CVXMLFormat.h"

QString CVItemSync::createSyncIdentifier(const CVItem *item, const QString &documentIdentifier)
{
    return CVSyncIdentifiers::createSyncIdentifier(documentIdentifier, item->identifier());
}

QString CVItemSync::createItemIdentifierFromChildIdentifier(const QString &childIdentifier, const QString &)
{
    return CVSyncIdentifiers::createObjectIdentifierFromSyncIdentifier(childIdentifier);
}

QStringList CVItemSync::pushChildrenSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                                int qualifier, const QString &parentIdentifier,
                                                const QString &documentIdentifier, bool returnChildIdentifiers,
                                                QSet<QString> *expected, QSet<QString> *seen)
{
    // Only a modified parent has its former children looked up, so whatever removes or moves a
    // child must have set the flag on the old parent; otherwise the lost row never enters
    // expected. With a qualifier other than 1 nothing is expected, and so no row is reported as
    // gone.
    if (qualifier == 1 && item->modifiedSinceLastSync() && snapshot && expected) {
        for (const QString &identifier : snapshot->targetIdentifiersForRelationshipNameWithSourceIdentifier(
                 ISyncAttribute_com_varngroup_corvel_item_children, parentIdentifier))
            expected->insert(identifier);
    }
    QStringList identifiers;
    for (const platform::Ref<CVItem> &child : item->children()) {
        const QString identifier = createSyncIdentifier(child.get(), documentIdentifier);
        pushSyncRecords(child.get(), session, snapshot, qualifier, identifier, documentIdentifier, expected, seen);
        if (returnChildIdentifiers)
            identifiers.append(identifier);
        // Noted for each child, pushed or not: an unmodified row left out here would look removed
        // as soon as its parent was modified.
        if (seen)
            seen->insert(identifier);
    }
    return identifiers;
}

void CVItemSync::pushSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier,
                                 const QString &itemIdentifier, const QString &documentIdentifier, QSet<QString> *expected,
                                 QSet<QString> *seen)
{
    // An unmodified row that the snapshot does not know is still sent, as an Add. Without a
    // snapshot this holds for each row.
    const bool isNew = qualifier == 2 || !snapshot || snapshot->recordsWithIdentifiers({itemIdentifier}).isEmpty();
    const bool push = isNew || item->modifiedSinceLastSync();
    // Children get the caller's qualifier, not 2, even when this row is new. An existing row moved
    // under a new parent is then still checked against the snapshot, and goes out as a Modify or
    // is skipped.
    const int childQualifier = qualifier;
    const QStringList children = pushChildrenSyncRecords(item, session, snapshot, childQualifier, itemIdentifier,
                                                         documentIdentifier, push, expected, seen);
    // This return has to follow the walk above, or modified rows below an unmodified one would
    // never be reached.
    if (!push)
        return;
    CVOutline *outline = item->outline();
    QVariantList changes;
    CVAppendEntityChangeRecord(changes, ISyncEntity_com_varngroup_corvel_item);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_identifier, itemIdentifier);
    // Without an outline or a status column the row takes state 3. A parent's state is sent only
    // when it is 3 and is null otherwise, the rule that createSyncPropertyListForValue also
    // applies to checkbox cells.
    const int state = outline && outline->statusColumn() ? item->stateInColumn(outline->statusColumn()) : 3;
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_state,
                         !item->hasChildren() || state == 3 ? QVariant(CVXMLStringForItemState(state)) : QVariant());
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_level_styles,
                         _createLevelStyleSyncDictionaries(item));
    CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_children_are_sections,
                             item->childrenAreSections());
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_children, children);
    // A row without a parent gets neither a cells attribute nor cell records. For a new row the
    // qualifier becomes 2, which makes all its cells Adds as well.
    if (item->parent())
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_item_cells,
                             _pushCellSyncRecords(item, session, snapshot, isNew ? 2 : qualifier, itemIdentifier,
                                                  documentIdentifier));
    ISyncChange change;
    change.type = isNew ? ISyncChange::Add : ISyncChange::Modify;
    change.recordIdentifier = itemIdentifier;
    change.changes = changes;
    _CVSyncInfo(QStringLiteral("Item change %1").arg(itemIdentifier));
    session->pushChange(change);
}

// Matches the row's cells in the snapshot against the outline's columns. With snapshot cells for
// columns A, B and C and an outline that now has A and C, it pushes C, then A, and deletes the
// cell of B, the one left in remaining. Each cell is sent even if its value did not change, as the
// modified flag is kept by row.
QStringList CVItemSync::_pushCellSyncRecords(CVItem *item, ISyncSession *session, ISyncRecordSnapshot *snapshot,
                                             int qualifier, const QString &itemSyncIdentifier,
                                             const QString &documentIdentifier)
{
    CVOutline *outline = item->outline();
    QSet<QString> remaining;
    if (snapshot)
        for (const QString &identifier : snapshot->targetIdentifiersForRelationshipNameWithSourceIdentifier(
                 ISyncAttribute_com_varngroup_corvel_item_cells, itemSyncIdentifier))
            remaining.insert(identifier);
    QStringList identifiers;
    const QList<CVColumn *> columns = outline ? outline->columns() : QList<CVColumn *>();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        CVColumn *column = *it;
        // Built on the row's sync identifier, so one column has a separate record in each row. It
        // must come out the same in each run, because it is looked up among the snapshot's
        // identifiers.
        const QString identifier = CVSyncIdentifiers::createSyncIdentifier(itemSyncIdentifier, column->identifier());
        const bool isNew = qualifier == 2 || !remaining.contains(identifier);
        QVariantList changes;
        CVAppendEntityChangeRecord(changes, ISyncEntity_com_varngroup_corvel_cell);
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_cell_document_identifier, documentIdentifier);
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_cell_item_identifier, item->identifier());
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_cell_column_identifier, column->identifier());
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_cell_value_dictionary,
                             CVColumnSync::createSyncPropertyListForValue(column, item->valueForColumn(column),
                                                                          item->hasChildren()));
        ISyncChange change;
        change.type = isNew ? ISyncChange::Add : ISyncChange::Modify;
        change.recordIdentifier = identifier;
        change.changes = changes;
        _CVSyncInfo(QStringLiteral("Cell change %1").arg(identifier));
        session->pushChange(change);
        identifiers.append(identifier);
        remaining.remove(identifier);
    }
    if (!remaining.isEmpty()) {
        _CVSyncInfo(QStringLiteral("Issuing deletes for cells:"));
        for (const QString &identifier : std::as_const(remaining)) {
            _CVSyncInfo(QStringLiteral("    Deleting '%1'").arg(identifier));
            session->deleteRecordWithIdentifier(identifier);
        }
    }
    return identifiers;
}

// The position in the list is the depth, so an empty dictionary between filled ones has to stay.
// With properties at depths 0 and 2 only, out of four depths, the result has three entries, the
// middle one empty, and depth 3 is dropped.
QVariantList CVItemSync::_createLevelStyleSyncDictionaries(CVItem *item)
{
    QVariantList dictionaries;
    for (int depth = 0; depth < item->currentlyDefinedStyleDepth(); ++depth)
        dictionaries.append(CVSyncStylePropertyList::createPropertyList(item->styleForDepthCreateIfAbsent(depth, false))
                                .toVariant());
    while (!dictionaries.isEmpty() && platform::PropertyListDictionary::fromVariant(dictionaries.last()).isEmpty())
        dictionaries.removeLast();
    return dictionaries;
}

void CVItemSync::_setLevelStylesFromSyncDictionaries(CVItem *item, const QVariantList &dictionaries)
{
    for (int depth = 0; depth < dictionaries.size(); ++depth)
        CVSyncStylePropertyList::applyToStyle(platform::PropertyListDictionary::fromVariant(dictionaries.at(depth)),
                                              item->styleForDepth(depth), true);
    // The writer trims empty styles at the end, so depths past the list mean "no properties" and
    // must lose their local values. One dictionary for an item with three depths sets depth 0 and
    // clears depths 1 and 2.
    for (int depth = int(dictionaries.size()); depth < item->currentlyDefinedStyleDepth(); ++depth)
        if (VSStyle *style = item->styleForDepthCreateIfAbsent(depth, false))
            style->removeLocalValues();
}

// Clears the item and its whole subtree, whether or not a row was pushed, so it must wait until
// the walk is complete.
void CVItemSync::finishedSyncing(CVItem *item)
{
    item->setModifiedSinceLastSync(false);
    for (const platform::Ref<CVItem> &child : item->children())
        finishedSyncing(child.get());
}

// Marks the descendants but not the item passed in. That suits the root, which pushItemSyncRecords
// sends no record for; the root's own flag only decides whether lost top-level rows are looked
// for.
void CVItemSync::setAllItemsNeedSync(CVItem *item)
{
    for (const platform::Ref<CVItem> &child : item->children()) {
        child->setModifiedSinceLastSync(true);
        setAllItemsNeedSync(child.get());
    }
}
