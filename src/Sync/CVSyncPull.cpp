/*
 * Applies pulled changes to an outline in place. pullOutlineChange runs the whole pull: base
 * style, named styles, columns, then rows, because cell values need their columns to exist. Before
 * the rows are pulled, createItemPullMap records the existing ones by identifier and detaches
 * those that leave their parent, so that pullItemChange can attach them again elsewhere. Changes
 * are looked up in the shared CVSyncChanges and reported there once applied; those that cannot be
 * matched are logged and the pull goes on.
 */
#include "Sync/CVSyncPull.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVFormatter.h"
#include "Model/CVFormatterPropertyList.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVSummary.h"
#include "Sync/CVColumnSync.h"
#include "Sync/CVItemSync.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncChanges.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncStylePropertyList.h"
#include "Sync/CVSyncTextRuns.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "XML/CVXMLFormat.h"

using platform::PropertyListDictionary;
using platform::Ref;

namespace {

const QString IdKey = QStringLiteral("_id");

QString nameOf(const QVariant &attributeChange)
{
    return attributeChange.toMap().value(ISyncChangePropertyNameKey).toString();
}

// A cleared attribute comes out as an invalid variant. Callers that convert it straight away get
// 0, false or an empty string or list, and those that must tell a clear from a set test isValid().
QVariant valueOf(const QVariant &attributeChange)
{
    const QVariantMap map = attributeChange.toMap();
    if (map.value(ISyncChangePropertyActionKey).toString() != ISyncChangePropertySet)
        return {};
    return map.value(ISyncChangePropertyValueKey);
}

// The pulled record comes first because it is newer than the snapshot. A change with an empty
// record falls back to the snapshot, and with neither the map is empty.
QVariantMap recordFor(const QString &identifier, CVSyncChanges *changes, ISyncRecordSnapshot *snapshot)
{
    if (const ISyncChange *change = changes->changeForIdentifier(identifier); change && !change->record.isEmpty())
        return change->record;
    return snapshot ? snapshot->recordsWithIdentifiers({identifier}).value(identifier) : QVariantMap();
}

QStringList identifiersOf(const QVariant &value)
{
    QStringList list;
    for (const QVariant &entry : value.toList())
        list.append(entry.toString());
    return list;
}

// Maps the rows below and including this one, then detaches the children that a pulled change
// takes away from it. The map's references keep detached rows alive until pullItemChange gives
// them a new parent. If the children are a, b and c and the change lists a and c, b is mapped and
// removed, and a later list that names b finds it in the map.
void addChildrenToPullMap(CVItem *item, CVSyncChanges *changes, const QString &ownerIdentifier,
                          const QString &documentIdentifier, CVSyncPull::ItemPullMap &map)
{
    // The root has no parent and stays out of the map, since no row can list it as a child.
    if (item->parent())
        map.insert(ownerIdentifier, Ref<CVItem>(item));
    const ISyncChange *change = changes->changeForIdentifier(ownerIdentifier);
    // Unset means the change says nothing about children, so they all stay; an empty set means
    // that none stay.
    std::optional<QSet<QString>> newChildren;
    if (change && change->type == ISyncChange::Modify) {
        // Searched from the end and stopped at the first match, so the last children entry counts.
        for (auto it = change->changes.crbegin(); it != change->changes.crend(); ++it)
            if (nameOf(*it) == ISyncAttribute_com_varngroup_corvel_item_children) {
                const QStringList list = identifiersOf(valueOf(*it));
                newChildren = QSet<QString>(list.begin(), list.end());
                break;
            }
    } else if (change && change->type == ISyncChange::Delete) {
        newChildren = QSet<QString>();
    }
    const bool deleted = change && change->type == ISyncChange::Delete;
    // Runs backwards so that removing a child does not shift the indexes still to be visited.
    for (qsizetype i = qsizetype(item->children().size()) - 1; i >= 0; --i) {
        const Ref<CVItem> child = item->children().at(i);
        const QString identifier = CVItemSync::createSyncIdentifier(child.get(), documentIdentifier);
        // Goes down before the child is detached, so its whole subtree is mapped even when it
        // leaves the tree.
        addChildrenToPullMap(child.get(), changes, identifier, documentIdentifier, map);
        if (newChildren && !newChildren->contains(identifier)) {
            if (CVSyncLogLevel::level() > 1)
                _CVSyncDebug(QStringLiteral("Item %1 is moving to a new parent; removing from tree").arg(identifier));
            item->removeChildItem(child.get());
        }
    }
    // The caller detaches this row only after the call returns, so a deleted row still has its
    // parent here and the test only leaves out the root. The deletion is reported now because
    // pullItemChange does not walk rows that have left the tree.
    if (deleted && item->parent())
        changes->handledChangeForIdentifier(ownerIdentifier);
}

// Reads only what is needed to construct the column and give it its role; pullColumnChange applies
// the other attributes from the same change afterwards. A change that names no type makes a rich
// text column.
Ref<CVColumn> createColumnFromChange(CVOutline *outline, const QString &identifier, const ISyncChange &change,
                                     bool *isOutline, bool *isNote)
{
    int type = CVRichTextColumnType;
    *isOutline = *isNote = false;
    for (const QVariant &attribute : change.changes) {
        const QString name = nameOf(attribute);
        if (name == ISyncAttribute_com_varngroup_corvel_column_type)
            type = CVColumnTypeFromXMLString(valueOf(attribute).toString());
        else if (name == ISyncAttribute_com_varngroup_corvel_column_is_outline_column)
            *isOutline = valueOf(attribute).toBool();
        else if (name == ISyncAttribute_com_varngroup_corvel_column_is_note_column)
            *isNote = valueOf(attribute).toBool();
    }
    return platform::make<CVColumn>(type, outline, identifier);
}

} // namespace

// Must run before pullItemChange, which finds moved rows only through this map. The map has to
// live until that pull is over, as it may hold the only reference to a detached row.
CVSyncPull::ItemPullMap CVSyncPull::createItemPullMap(CVItem *root, CVSyncChanges *changes,
                                                      const QString &documentIdentifier)
{
    ItemPullMap map;
    addChildrenToPullMap(root, changes, documentIdentifier, documentIdentifier, map);
    return map;
}

// Applies one column's attributes in the order they come. The status sort is answered and not set,
// because it arrives with the outline column's change but belongs to the status column, which
// pullOutlineChange sets.
int CVSyncPull::pullColumnChange(CVColumn *column, const ISyncChange *change, const QString &)
{
    int statusSort = 0;
    // Type, summary and formatter properties start from the column's present ones, so a change
    // that names only the type keeps the summary, and the other way round.
    int type = column->typeCode();
    const CVSummary *summary = column->summaryClass();
    bool retype = false;
    QVariantMap formatterProperties = CVFormatterPropertyList::propertiesOfFormatter(column->formatter());
    std::optional<PropertyListDictionary> style;
    for (const QVariant &attribute : change->changes) {
        const QString name = nameOf(attribute);
        const QVariant value = valueOf(attribute);
        // The two role flags are not applied here: createColumnFromChange reads them for an added
        // column and pullOutlineChange acts on them.
        if (name == IdKey || name == ISyncRecordEntityNameKey || name == ISyncAttribute_com_varngroup_corvel_column_is_outline_column ||
            name == ISyncAttribute_com_varngroup_corvel_column_is_note_column) {
            continue;
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_formatter) {
            formatterProperties = value.toMap();
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_type) {
            type = CVColumnTypeFromXMLString(value.toString());
            retype = true;
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_summary) {
            // A cleared summary gives null without an error; a name that matches no summary is
            // logged and gives null as well.
            summary = value.isValid() ? CVSummary::summaryForXMLName(value.toString()) : nullptr;
            if (value.isValid() && !summary)
                _CVSyncError("Model/Sync/CVColumn-Sync", 212,
                             QStringLiteral("Unable to find summary class for '%1'").arg(value.toString()));
            retype = true;
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_style) {
            style = PropertyListDictionary::fromVariant(value);
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_width) {
            column->setWidth(float(value.toInt()));
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_maximum_width) {
            column->setMaximumWidth(float(value.toInt()));
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_minimum_width) {
            column->setMinimumWidth(float(value.toInt()));
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_prints) {
            column->setPrints(value.toBool());
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_text_export_width) {
            column->setPlainTextExportWidth(value.toInt());
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_title) {
            QString title;
            if (CVOutline *outline = column->outline()) {
                // The title arrives as text runs, but only their plain string is kept.
                const Ref<CVTextStorage> text = CVSyncTextRuns::createTextStorage(
                    value.toMap().value(QStringLiteral("text")), outline->columnTitleStyle(), nullptr, outline->document());
                title = text->string();
            }
            column->setTitle(title);
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_sort) {
            column->setSortOrder(CVColumnSync::sortOrderForName(value.toString()));
        } else if (name == ISyncAttribute_com_varngroup_corvel_column_status_sort) {
            statusSort = CVColumnSync::sortOrderForName(value.toString());
        } else {
            _CVSyncError("Model/Sync/CVColumn-Sync", 257,
                         QStringLiteral("Unrecognized attribute '%1' of column '%2' -- change %3")
                             .arg(name, column->identifier(), change->recordIdentifier));
        }
    }
    // Done after the loop because type and summary may come in either order and are set in one
    // call. The formatter starts as the default for the final type and is replaced if one can be
    // made from the properties. Alignment is kept, and cell values are not converted here, as
    // pulled values arrive through the cell changes.
    if (retype) {
        Ref<CVFormatter> formatter = CVColumnType::defaultFormatterForColumnType(type);
        if (Ref<CVFormatter> made = CVFormatterPropertyList::formatterFromProperties(formatter.get(), formatterProperties))
            formatter = made;
        column->_setTypeCodeSummaryClassFormatterAlignmentConvertValues(type, summary, formatter.get(), column->alignment(),
                                                                        CVColumn::DoNotConvert);
    }
    if (style)
        CVSyncStylePropertyList::applyToStyle(*style, column->style(), true);
    // Comes after the loop so that a pulled width does not stay on the note column, which is held
    // at 18.
    if (column->outline() && column == column->outline()->noteColumn()) {
        column->setMinimumWidth(18);
        column->setMaximumWidth(18);
        column->setWidth(18);
    }
    return statusSort;
}

// Pulls one row and then everything below it. The change may be null: the walk still goes on,
// because a child or a cell can have a change when its row has none. The row's own children are
// set first, so that rows just added are visited too; state and cells follow after the children.
void CVSyncPull::pullItemChange(CVItem *item, const ISyncChange *change, CVSyncChanges *changes,
                                ISyncRecordSnapshot *snapshot, ItemPullMap &map, const QString &itemSyncIdentifier,
                                const QString &documentIdentifier)
{
    CVOutline *outline = item->outline();
    // An outer empty optional means the change does not name the state, while an invalid variant
    // inside means it clears it.
    std::optional<QVariant> state;
    std::optional<QStringList> cellIdentifiers;
    if (change) {
        for (auto it = change->changes.crbegin(); it != change->changes.crend(); ++it) {
            const QString name = nameOf(*it);
            const QVariant value = valueOf(*it);
            if (name == ISyncRecordEntityNameKey || name == IdKey) {
                continue;
            } else if (name == ISyncAttribute_com_varngroup_corvel_item_state) {
                state = value;
            } else if (name == ISyncAttribute_com_varngroup_corvel_item_children_are_sections) {
                item->setChildrenAreSections(value.toBool());
            } else if (name == ISyncAttribute_com_varngroup_corvel_item_level_styles) {
                CVItemSync::_setLevelStylesFromSyncDictionaries(item, value.toList());
            } else if (name == ISyncAttribute_com_varngroup_corvel_item_cells) {
                cellIdentifiers = identifiersOf(value);
            } else if (name == ISyncAttribute_com_varngroup_corvel_item_children) {
                // These are bare pointers; the references in the map keep the rows alive until
                // _setChildren takes them.
                QList<CVItem *> children;
                QList<Ref<CVItem>> made;
                for (const QString &identifier : identifiersOf(value)) {
                    const ISyncChange *childChange = changes->changeForIdentifier(identifier);
                    // A child may be listed under an identifier the service made, while the map
                    // uses ours. If the listed record holds "_id" = "D:r1", the lookup is for
                    // "D:r1"; without a record or an "_id" the listed identifier is used as it is.
                    QString recordID = recordFor(identifier, changes, snapshot).value(IdKey).toString();
                    if (recordID.isEmpty())
                        recordID = identifier;
                    if (const Ref<CVItem> found = map.value(recordID)) {
                        children.append(found.get());
                    } else if (childChange && childChange->type == ISyncChange::Add) {
                        const Ref<CVItem> row = outline->newItemWithIdentifier(
                            CVItemSync::createItemIdentifierFromChildIdentifier(recordID, documentIdentifier));
                        // Entered in the map so that another list naming this row finds it and
                        // does not make a second one.
                        map.insert(recordID, row);
                        made.append(row);
                        children.append(row.get());
                    } else {
                        // The unknown child is left out of the list, and the others are still set
                        // in their order.
                        _CVSyncError("Model/Sync/CVItem-Sync", 347,
                                     QStringLiteral("Item %1:%2 was supposed to have child with identifier %3, but there is "
                                                    "no existing child with that identifier, nor is there an 'add' change "
                                                    "under that identifier")
                                         .arg(documentIdentifier, item->identifier(), recordID));
                    }
                }
                QList<CVItem *> current;
                for (const Ref<CVItem> &child : item->children())
                    current.append(child.get());
                // Compares both members and order, so a list that matches the tree leaves the
                // children untouched.
                if (current != children)
                    item->_setChildren(children);
            } else if (!item->parent() && (name == ISyncAttribute_com_varngroup_corvel_outline_columns ||
                                           name == ISyncAttribute_com_varngroup_corvel_outline_name ||
                                           name == ISyncAttribute_com_varngroup_corvel_outline_named_styles ||
                                           name == ISyncAttribute_com_varngroup_corvel_outline_baseStyle)) {
                continue;
            } else {
                _CVSyncError("Model/Sync/CVItem-Sync", 360,
                             QStringLiteral("%1: Don't know how to handle attribute '%2' of change '%3'")
                                 .arg(QStringLiteral("-[CVItem(Sync) pullChange:fromChanges:pullSnapshot:itemPullMap:"
                                                     "itemSyncIdentifier:documentIdentifier:]"),
                                      name, change->recordIdentifier));
            }
        }
    }
    // Walks a copy, because pulling a child can attach rows in the tree while this loop runs.
    for (const Ref<CVItem> &child : QList<Ref<CVItem>>(item->children().begin(), item->children().end())) {
        const QString identifier = CVItemSync::createSyncIdentifier(child.get(), documentIdentifier);
        pullItemChange(child.get(), changes->changeForIdentifier(identifier), changes, snapshot, map, identifier,
                       documentIdentifier);
    }
    // A set state is always applied. A cleared one matters only if the row's present state is 3,
    // which then becomes -1; other states are left alone.
    if (state && outline->statusColumn() &&
        (state->isValid() || item->stateInColumn(outline->statusColumn()) == 3))
        item->setStateInColumn(state->isValid() ? CVItemStateForXMLString(state->toString()) : -1,
                               outline->statusColumn());
    if (item->parent()) {
        // When the change does not list the cells, the snapshot's relationship is used, so that a
        // changed cell is still found through an unchanged row. With neither there are no cells to
        // look at.
        const QStringList cells =
            cellIdentifiers ? *cellIdentifiers
                            : (snapshot ? snapshot->targetIdentifiersForRelationshipNameWithSourceIdentifier(
                                              ISyncAttribute_com_varngroup_corvel_item_cells, itemSyncIdentifier)
                                        : QStringList());
        _CVSyncInfo(QStringLiteral("Pulling cell identifiers = %1").arg(cells.join(u", ")));
        for (auto it = cells.crbegin(); it != cells.crend(); ++it) {
            const ISyncChange *cellChange = changes->changeForIdentifier(*it);
            if (!cellChange)
                continue;
            // Relies on the columns having been pulled already, or a cell of a newly added column
            // would find none.
            CVColumn *column = outline->columnForIdentifier(
                cellChange->record.value(ISyncAttribute_com_varngroup_corvel_cell_column_identifier).toString());
            for (const QVariant &attribute : cellChange->changes) {
                if (nameOf(attribute) != ISyncAttribute_com_varngroup_corvel_cell_value_dictionary)
                    continue;
                if (column)
                    item->setValueForColumn(
                        CVColumnSync::createValueForSyncPropertyList(column, valueOf(attribute).toMap(), item), column);
                break;
            }
            changes->handledChangeForIdentifier(*it);
        }
    }
    // The root is passed an empty identifier and so is not reported here; pullOutlineChange
    // reports it under the document's identifier.
    if (change && !itemSyncIdentifier.isEmpty())
        changes->handledChangeForIdentifier(itemSyncIdentifier);
}

// Works with a null change too, since columns and rows can change while the outline record does
// not. In that case the base style and the named styles are left alone, the column order comes
// from the snapshot and no column is removed.
void CVSyncPull::pullOutlineChange(CVOutline *outline, const ISyncChange *change, CVSyncChanges *changes,
                                   ISyncRecordSnapshot *snapshot, const QString &documentIdentifier)
{
    // Unset means the list was not named in the change, which differs from a list that was cleared
    // and is empty; only a named list of columns leads to removals below.
    std::optional<QStringList> columns, namedStyles;
    if (change) {
        for (auto it = change->changes.crbegin(); it != change->changes.crend(); ++it) {
            const QString name = nameOf(*it);
            if (name == ISyncAttribute_com_varngroup_corvel_outline_baseStyle) {
                CVSyncStylePropertyList::applyToStyle(PropertyListDictionary::fromVariant(valueOf(*it)),
                                                      outline->baseStyle(), false);
            } else if (name == ISyncAttribute_com_varngroup_corvel_outline_columns) {
                columns = identifiersOf(valueOf(*it));
            } else if (name == ISyncAttribute_com_varngroup_corvel_outline_named_styles) {
                namedStyles = identifiersOf(valueOf(*it));
            } else if (name != ISyncAttribute_com_varngroup_corvel_outline_name &&
                       name != ISyncAttribute_com_varngroup_corvel_outline_children && name != ISyncRecordEntityNameKey &&
                       name != IdKey) {
                _CVSyncError("Model/Sync/CVOutline-Sync", 183,
                             QStringLiteral("%1: Don't know how to handle attribute '%2' of change '%3'")
                                 .arg(QStringLiteral("-[CVOutline(Sync) pullChange:fromChanges:pullSnapshot:itemPullMap:"
                                                     "documentIdentifier:]"),
                                      name, change->recordIdentifier));
            }
        }
    }
    if (namedStyles) {
        VSNamedStyleList *list = outline->styleContext() ? outline->styleContext()->namedStyleList() : nullptr;
        // The place in the pulled list is the style's target index. Without a style context there
        // is no list and the loop does not run.
        for (int i = 0; list && i < namedStyles->size(); ++i) {
            const QString identifier = namedStyles->at(i);
            const ISyncChange *styleChange = changes->changeForIdentifier(identifier);
            const QVariantMap record = recordFor(identifier, changes, snapshot);
            const QString styleID = record.value(IdKey).toString();
            QString styleName;
            std::optional<PropertyListDictionary> stylePlist;
            if (styleChange)
                for (const QVariant &attribute : styleChange->changes) {
                    if (nameOf(attribute) == ISyncAttribute_com_varngroup_corvel_named_style_name)
                        styleName = valueOf(attribute).toString();
                    else if (nameOf(attribute) == ISyncAttribute_com_varngroup_corvel_named_style_style)
                        stylePlist = PropertyListDictionary::fromVariant(valueOf(attribute));
                }
            VSNamedStyle *style = list->namedStyleWithIdentifier(styleID);
            // An added style is made at its place, named after its identifier if the change gives
            // no name. An existing one is moved there, and renamed only when the change has a
            // name.
            if (!style && styleChange && styleChange->type == ISyncChange::Add) {
                const Ref<VSNamedStyle> made = list->createNamedStylePatternIdentifierInsertAtIndex(
                    list->uniqueNameForName(styleName.isEmpty() ? styleID : styleName), nullptr, styleID, true, i);
                style = made.get();
            } else if (style) {
                list->moveNamedStyleToIndex(style, i);
                if (!styleName.isEmpty())
                    list->setNameOfNamedStyle(styleName, style);
            } else {
                _CVSyncError("Model/Sync/CVSyncObject", 113,
                             QStringLiteral("Owner %1 was supposed to have target with identifier %2 in relationship %3, "
                                            "but there is no existing target with that identifier, nor is there an 'add' "
                                            "change under that identifier")
                                 .arg(documentIdentifier, styleID, QStringLiteral("named-styles")));
                // Skips the report below, so a change to a style that was not found stays queued
                // and finishedProcessing lists it.
                continue;
            }
            if (style && stylePlist)
                CVSyncStylePropertyList::applyToStyle(*stylePlist, style, false);
            if (styleChange)
                changes->handledChangeForIdentifier(identifier);
        }
    }
    const QStringList columnList =
        columns ? *columns
                : (snapshot ? snapshot->targetIdentifiersForRelationshipNameWithSourceIdentifier(
                                  ISyncAttribute_com_varngroup_corvel_outline_columns, documentIdentifier)
                            : QStringList());
    // Puts the columns in the pulled order from the left. With columns A, B, C and the list C, A,
    // step 0 moves C to the front and step 1 has A at index 1, which leaves B behind at index 2.
    for (int i = 0; i < columnList.size(); ++i) {
        const QString identifier = columnList.at(i);
        const ISyncChange *columnChange = changes->changeForIdentifier(identifier);
        // As for child rows, a service identifier is exchanged for our own "_id" before the column
        // is looked up.
        QString recordID = recordFor(identifier, changes, snapshot).value(IdKey).toString();
        if (recordID.isEmpty())
            recordID = identifier;
        const QString columnIdentifier = CVColumnSync::createColumnIdentifierFromSyncIdentifier(recordID, documentIdentifier);
        if (CVColumn *column = outline->columnForIdentifier(columnIdentifier)) {
            outline->moveColumnToIndex(column, i);
            if (columnChange) {
                const int statusSort = CVSyncPull::pullColumnChange(column, columnChange, documentIdentifier);
                if (column == outline->outlineColumn() && outline->statusColumn())
                    outline->statusColumn()->setSortOrder(statusSort);
            }
        } else if (columnChange && columnChange->type == ISyncChange::Add) {
            // The column is inserted and given its attributes before it takes on its role. If both
            // flags are set, the outline role wins.
            bool isOutline = false, isNote = false;
            const Ref<CVColumn> made = createColumnFromChange(outline, columnIdentifier, *columnChange, &isOutline, &isNote);
            outline->insertColumnAtIndex(made.get(), i);
            const int statusSort = CVSyncPull::pullColumnChange(made.get(), columnChange, documentIdentifier);
            if (isOutline) {
                outline->setOutlineColumn(made.get());
                if (outline->statusColumn())
                    outline->statusColumn()->setSortOrder(statusSort);
            } else if (isNote) {
                outline->setNoteColumn(made.get());
            }
        } else {
            _CVSyncError("Model/Sync/CVOutline-Sync", 255,
                         QStringLiteral("Outline %1 was supposed to have column with identifier %2, but there is no "
                                        "existing column with that identifier, nor is there an 'add' change under that "
                                        "identifier")
                             .arg(documentIdentifier, columnIdentifier));
            continue;
        }
        if (columnChange)
            changes->handledChangeForIdentifier(identifier);
    }
    if (columns) {
        // Everything from the list's length on was not listed: with C, A, B and two listed, only
        // index 2 is visited. Going backwards keeps the lower indexes valid while columns are
        // removed.
        for (qsizetype i = outline->columnCount() - 1; i >= columnList.size(); --i) {
            CVColumn *column = outline->columnAtIndex(i);
            // The outline and note columns are the outline's own: never removed.
            if (column == outline->outlineColumn() || column == outline->noteColumn())
                continue;
            _CVSyncInfo(QStringLiteral("Removing leftover column at index %1").arg(i));
            // Built before the removal, after which the column pointer is not used again. This is
            // also where the change of a deleted column gets reported.
            const QString identifier = CVColumnSync::createSyncIdentifier(column, documentIdentifier);
            outline->removeColumn(column);
            if (changes->changeForIdentifier(identifier))
                changes->handledChangeForIdentifier(identifier);
        }
    }
    // Detaches moved and deleted rows, so it has to come right before the rows are pulled.
    ItemPullMap map = createItemPullMap(outline->rootItem(), changes, documentIdentifier);
    pullItemChange(outline->rootItem(), change, changes, snapshot, map, QString(), documentIdentifier);
    // Reported last, because the change is still read while the root's rows are pulled, and
    // reporting takes it off the queue.
    if (change)
        changes->handledChangeForIdentifier(documentIdentifier);
}
