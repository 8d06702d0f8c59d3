/*
 * Turns columns and their cell values into sync data and back. pushSyncRecord gathers a column's
 * attributes into one change and pushes it to the session, while the two value functions translate
 * between a cell's value and a small dictionary whose key depends on the column type. Both
 * directions branch on the same type codes and share the key constants, so a change to one side
 * needs the matching change in the other. The column's modified flag links the runs: it lets
 * unchanged columns be skipped, and finishedSyncing clears it, so that call belongs after the
 * pushes.
 */
#include "Sync/CVColumnSync.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVFormatterPropertyList.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVSummary.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Sync/CVSyncStylePropertyList.h"
#include "Sync/CVSyncTextRuns.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Exception.h"
#include "XML/CVXMLFormat.h"

#include <QDateTime>

namespace {

// These keys are part of the synced data, so records already sent carry them and a renamed key
// would no longer be found on reading. TextKey also holds the runs of a column's title.
const QString TextKey = QStringLiteral("text");
const QString StateKey = QStringLiteral("state");
const QString DateKey = QStringLiteral("date");
const QString DurationKey = QStringLiteral("duration");
const QString EnumKey = QStringLiteral("enum");
const QString NumberKey = QStringLiteral("number");

// Gives a null variant for an empty list, so a style without properties is handed on as no value
// and not as an empty dictionary.
QVariant plistOrNull(const platform::PropertyListDictionary &list)
{
    return list.isEmpty() ? QVariant() : list.toVariant();
}

QVariant formatterProperties(const CVColumn *column)
{
    const QVariantMap properties = CVFormatterPropertyList::propertiesOfFormatter(column->formatter());
    return properties.isEmpty() ? QVariant() : QVariant(properties);
}

} // namespace

QString CVColumnSync::createSyncIdentifier(const CVColumn *column, const QString &documentIdentifier)
{
    return CVSyncIdentifiers::createSyncIdentifier(documentIdentifier, column->identifier());
}

// Only the sync identifier decides the result; the document identifier is accepted but not used.
QString CVColumnSync::createColumnIdentifierFromSyncIdentifier(const QString &syncIdentifier, const QString &)
{
    return CVSyncIdentifiers::createObjectIdentifierFromSyncIdentifier(syncIdentifier);
}

QString CVColumnSync::sortName(int order)
{
    if (order == -1)
        return QStringLiteral("ascending");
    if (order == 1)
        return QStringLiteral("descending");
    return QStringLiteral("none");
}

// Reverses sortName. A name other than the two it knows, an empty one included, gives 0.
int CVColumnSync::sortOrderForName(const QString &name)
{
    if (name == QLatin1String("ascending"))
        return -1;
    if (name == QLatin1String("descending"))
        return 1;
    return 0;
}

void CVColumnSync::pushSyncRecord(CVColumn *column, ISyncSession *session, ISyncRecordSnapshot *, int qualifier,
                                  const QString &columnIdentifier, const QString &)
{
    // The flag covers the column as a whole, so a changed width sends the title, style and the
    // rest again. A column the snapshot lacks must arrive with qualifier 2, or it would be skipped
    // while unmodified; CVSyncPushRelationship sees to that.
    if (qualifier != 2 && !column->modifiedSinceLastSync())
        return;
    CVOutline *outline = column->outline();
    QVariantList changes;
    CVAppendEntityChangeRecord(changes, ISyncEntity_com_varngroup_corvel_column);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_identifier, columnIdentifier);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_type, CVXMLStringForColumnType(column->typeCode()));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_summary,
                         column->summaryClass() ? QVariant(column->summaryClass()->xmlName()) : QVariant());
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_formatter, formatterProperties(column));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_style,
                         plistOrNull(CVSyncStylePropertyList::createPropertyList(column->_style())));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_width, double(column->width()));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_minimum_width, double(column->minimumWidth()));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_maximum_width, double(column->maximumWidth()));
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_text_export_width, column->plainTextExportWidth());
    if (outline && column == outline->outlineColumn()) {
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_is_outline_column, true);
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_is_note_column, false);
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_prints, column->prints());
        // The status column's sort order travels in the outline column's record, and reads "none"
        // when the outline has no status column.
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_status_sort,
                             sortName(outline->statusColumn() ? outline->statusColumn()->sortOrder() : 0));
    } else if (outline && column == outline->noteColumn()) {
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_is_outline_column, false);
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_is_note_column, true);
        CVAppendBoolChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_prints, false);
    }
    // An empty title, or a column with no outline to supply the title style, goes out as an empty
    // map, not as a null value like an empty formatter or style.
    QVariantMap title;
    if (!column->title().isEmpty() && outline) {
        const platform::Ref<CVTextStorage> text = platform::make<CVTextStorage>(column->title(), outline->columnTitleStyle());
        title.insert(TextKey, CVSyncTextRuns::createSyncPropertyLists(text.get()));
    }
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_title, title);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_column_sort, sortName(column->sortOrder()));

    ISyncChange change;
    change.type = qualifier == 2 ? ISyncChange::Add : ISyncChange::Modify;
    change.recordIdentifier = columnIdentifier;
    change.changes = changes;
    _CVSyncInfo(QStringLiteral("Column change %1").arg(columnIdentifier));
    session->pushChange(change);
}

// A key is left out when the cell holds nothing to send, so an empty dictionary stands for an
// empty value. isParent matters to checkbox columns only.
QVariantMap CVColumnSync::createSyncPropertyListForValue(CVColumn *column, const CVObjectValue &value, bool isParent)
{
    QVariantMap list;
    switch (column->typeCode()) {
    case CVRichTextColumnType:
        if (CVTextStorage *text = value.textStorage(); text && text->length() > 0)
            list.insert(TextKey, CVSyncTextRuns::createSyncPropertyLists(text));
        break;
    case CVCheckboxColumnType: {
        // A value of none counts as state 0, so a row without children always writes its state. A
        // parent writes it only for state 3: a parent in state 1 yields an empty dictionary, which
        // reads back as checkbox(-1), not as 1.
        const int state = value.isNone() ? 0 : value.checkboxState();
        if (!isParent || state == 3)
            list.insert(StateKey, CVXMLStringForItemState(state));
        break;
    }
    case CVDateColumnType:
        if (value.isDate())
            list.insert(DateKey, value.calendarDate().toDateTime());
        break;
    case CVDurationColumnType:
        // The number travels as a string, not as a double, and the reader parses that text again.
        if (!value.isNone())
            list.insert(DurationKey, value.decimalNumber().stringValue());
        break;
    case CVPopUpListColumnType:
        // The member is written by its string, so reading it back needs a column enumeration that
        // finds a member for the same string.
        if (value.member())
            list.insert(EnumKey, value.stringValue());
        break;
    case CVNumberColumnType:
        if (!value.isNone())
            list.insert(NumberKey, value.decimalNumber().stringValue());
        break;
    default:
        break;
    }
    return list;
}

// The receiving column's type picks the key, so a dictionary written for another type finds no
// match: a "number" entry read into a date column gives an empty value. The item may be null; it
// only supplies the style and the document for rich text.
CVObjectValue CVColumnSync::createValueForSyncPropertyList(CVColumn *column, const QVariantMap &list, CVItem *item)
{
    switch (column->typeCode()) {
    case CVRichTextColumnType: {
        const platform::Ref<VSStyle> style = item ? item->createStyleForValueInColumn(column) : nullptr;
        return CVObjectValue(CVSyncTextRuns::createTextStorage(list.value(TextKey), style.get(), nullptr,
                                                               item && item->outline() ? item->outline()->document() : nullptr));
    }
    case CVCheckboxColumnType:
        // The -1 keeps a missing state apart from state 0, which the writer does send.
        return list.contains(StateKey) ? CVObjectValue::checkbox(CVItemStateForXMLString(list.value(StateKey).toString()))
                                       : CVObjectValue::checkbox(-1);
    case CVDateColumnType: {
        // A missing key and a value that does not convert both end as an invalid QDateTime, so one
        // check covers them.
        const QDateTime date = list.value(DateKey).toDateTime();
        return date.isValid() ? CVObjectValue(platform::CalendarDate::fromDateTime(date)) : CVObjectValue();
    }
    case CVDurationColumnType:
    case CVNumberColumnType: {
        const QString key = column->typeCode() == CVNumberColumnType ? NumberKey : DurationKey;
        if (!list.contains(key))
            return {};
        const platform::DecimalNumber number = platform::DecimalNumber::fromString(list.value(key).toString());
        // NaN is turned into an empty value here, so it does not reach the cell as a number.
        return number.isNaN() ? CVObjectValue() : CVObjectValue(number);
    }
    case CVPopUpListColumnType: {
        CVEnumeration *enumeration = column->enumeration();
        CVEnumerationMember *member = enumeration ? enumeration->memberForString(list.value(EnumKey).toString()) : nullptr;
        return member ? CVObjectValue(member) : CVObjectValue();
    }
    default:
        return {};
    }
}

// Once the flag is cleared, pushSyncRecord skips the column unless the qualifier is 2 or the flag
// is set again. Calling this before the push would lose the pending change.
void CVColumnSync::finishedSyncing(CVColumn *column)
{
    column->setModifiedSinceLastSync(false);
}
