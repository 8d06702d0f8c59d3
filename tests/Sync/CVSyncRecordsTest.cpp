// The mapping of outlines onto synchronised records: identifiers, change
// records, cell value dictionaries, rich-text runs, level styles, the push
// of a whole outline and the pull of changes back into it.
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVFormatterPropertyList.h"
#include "XML/CVXMLFormat.h"
#include "Model/CVTextStorage.h"
#include "Sync/CVColumnSync.h"
#include "Sync/CVItemSync.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncChanges.h"
#include "Sync/CVSyncPull.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServices.h"
#include "Sync/CVSyncTextRuns.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Sync/SyncFakes.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using syncfakes::attribute;
using syncfakes::setChange;

namespace {

// Uses the topic in lower case as the row's identifier, so the row "A" is "a" here and "D:a" in
// the records of document D. Topics must therefore differ within an outline. Callers keep a plain
// pointer from the returned reference, which relies on the parent holding on to the row once it
// has been added.
platform::Ref<CVItem> addRow(CVOutline *outline, CVItem *parent, const QString &topic)
{
    platform::Ref<CVItem> row = outline->newItemWithIdentifier(topic.toLower());
    row->setStringForColumn(topic, outline->outlineColumn());
    parent->addChildItem(row.get());
    return row;
}

} // namespace

TEST(SyncRecords, IdentifiersAndChangeRecords)
{
    // A synchronised identifier is the document's identifier, a colon and the local one.
    EXPECT_EQ(CVSyncIdentifiers::createSyncIdentifier(QStringLiteral("D"), QStringLiteral("c1")), QStringLiteral("D:c1"));
    // Cuts at the first colon only, so a local identifier may contain colons itself: "D:c1:x"
    // gives "c1:x". One without any colon comes back whole.
    EXPECT_EQ(CVColumnSync::createColumnIdentifierFromSyncIdentifier(QStringLiteral("D:c1:x"), {}), QStringLiteral("c1:x"));
    EXPECT_EQ(CVItemSync::createItemIdentifierFromChildIdentifier(QStringLiteral("whole"), {}), QStringLiteral("whole"));
    const QVariantMap set = CVCreateChangeRecord(QStringLiteral("width"), 300.0);
    EXPECT_EQ(set.value(ISyncChangePropertyActionKey), ISyncChangePropertySet);
    EXPECT_EQ(set.value(ISyncChangePropertyValueKey).toDouble(), 300.0);
    // An invalid variant stands for "no value" and makes a clear record. Such a record has no
    // value key at all, rather than an empty value under it.
    const QVariantMap clear = CVCreateChangeRecord(QStringLiteral("summary"), QVariant());
    EXPECT_EQ(clear.value(ISyncChangePropertyActionKey), ISyncChangePropertyClear);
    EXPECT_FALSE(clear.contains(ISyncChangePropertyValueKey));
    QVariantList list;
    CVAppendBoolChangeRecord(list, QStringLiteral("prints"), false);
    // False is a real value, so it must travel as a set record and not be taken for an absent one.
    EXPECT_EQ(list.first().toMap().value(ISyncChangePropertyValueKey), QVariant(false));
}

TEST(SyncRecords, CellValueDictionariesBothWays)
{
    syncfakes::Document d;
    CVOutline *outline = d.outline();
    CVItem *parent = addRow(outline, outline->rootItem(), QStringLiteral("Parent")).get();
    CVItem *child = addRow(outline, parent, QStringLiteral("Child")).get();
    // The reference held here ends with the call, so the returned pointer is valid only because
    // the outline keeps the column. The column therefore has to be added before the lambda
    // returns.
    const auto column = [&](int type) {
        const platform::Ref<CVColumn> made = platform::make<CVColumn>(type, outline, QString());
        outline->addColumn(made.get());
        return made.get();
    };
    CVColumn *number = column(CVNumberColumnType);
    CVColumn *checkbox = column(CVCheckboxColumnType);
    CVColumn *duration = column(CVDurationColumnType);

    child->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(u"12.5")), number);
    // The decimal travels as the string "12.5" and not as a floating-point number, so no digits
    // are lost on the way out or back.
    const QVariantMap numberList = CVColumnSync::createSyncPropertyListForValue(number, child->valueForColumn(number), false);
    EXPECT_EQ(numberList, (QVariantMap{{QStringLiteral("number"), QStringLiteral("12.5")}}));
    EXPECT_EQ(CVColumnSync::createValueForSyncPropertyList(number, numberList, child).decimalNumber().stringValue(),
              QStringLiteral("12.5"));
    // Text that is no number gives an empty cell, not a zero.
    EXPECT_TRUE(CVColumnSync::createValueForSyncPropertyList(number, {{QStringLiteral("number"), QStringLiteral("x")}}, child).isNone());
    // An empty cell is an empty dictionary; compare the checkbox at the end, which has a default
    // state to send.
    EXPECT_TRUE(CVColumnSync::createSyncPropertyListForValue(duration, CVObjectValue(), false).isEmpty());

    // A summarised parent's state travels as nothing and comes back as "compute again" (-1).
    child->setStateInColumn(2, checkbox);
    EXPECT_EQ(CVColumnSync::createSyncPropertyListForValue(checkbox, child->valueForColumn(checkbox), false),
              (QVariantMap{{QStringLiteral("state"), QStringLiteral("checked")}}));
    // The last argument says that the value is a summary. The parent's state follows from its
    // children, so sending it would only repeat what the other side can work out.
    EXPECT_TRUE(CVColumnSync::createSyncPropertyListForValue(checkbox, parent->valueForColumn(checkbox), true).isEmpty());
    EXPECT_EQ(CVColumnSync::createValueForSyncPropertyList(checkbox, {}, parent).checkboxState(), -1);
    // A checkbox cell without a value still sends a state, unlike the empty duration above.
    EXPECT_EQ(CVColumnSync::createSyncPropertyListForValue(checkbox, CVObjectValue(), false).value(QStringLiteral("state")),
              QVariant(QStringLiteral("unchecked")));
}

TEST(SyncRecords, RichTextRunsKeepTheirStylesAndTheBaseStyleElsewhere)
{
    syncfakes::Document d;
    CVOutline *outline = d.outline();
    CVItem *row = addRow(outline, outline->rootItem(), QStringLiteral("plain bold")).get();
    CVTextStorage *text = row->valueForColumn(outline->outlineColumn()).textStorage();
    // The bold word starts at 6 and is 4 long, so the text falls into the runs "plain " and
    // "bold".
    text->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, platform::Range(6, 4));
    text->setValueForAttributeRange(QColor(255, 0, 0), VSFontFillColorStyleAttribute, platform::Range(6, 4));

    const QVariant runs = CVSyncTextRuns::createSyncPropertyLists(text);
    ASSERT_EQ(runs.toList().size(), 2);
    const platform::PropertyListDictionary first = platform::PropertyListDictionary::fromVariant(runs.toList()[0]);
    const platform::PropertyListDictionary second = platform::PropertyListDictionary::fromVariant(runs.toList()[1]);
    EXPECT_EQ(first.value(QStringLiteral("string")).toString(), QStringLiteral("plain "));
    // Only what differs from the base style is sent, so a run that adds nothing to it has no style
    // entry.
    EXPECT_FALSE(first.contains(QStringLiteral("style")));
    EXPECT_EQ(second.value(QStringLiteral("string")).toString(), QStringLiteral("bold"));
    EXPECT_TRUE(second.contains(QStringLiteral("style")));
    EXPECT_FALSE(CVSyncTextRuns::createSyncPropertyLists(d.test.text().get()).isValid());

    // The runs hold only their differences, so rebuilding the text needs the base style of the
    // cell it belongs to.
    const platform::Ref<VSStyle> base = row->createStyleForValueInColumn(outline->outlineColumn());
    const platform::Ref<CVTextStorage> back = CVSyncTextRuns::createTextStorage(runs, base.get(), nullptr, &d.test);
    EXPECT_EQ(back->string(), QStringLiteral("plain bold"));
    // 7 is the "o" of "bold", inside the styled run; 1 lies in "plain ", which must show the base
    // style's own weight.
    EXPECT_EQ(back->styleAtIndex(7)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_EQ(back->styleAtIndex(7)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(back->styleAtIndex(1)->valueForAttribute(VSFontWeightStyleAttribute),
              base->valueForAttribute(VSFontWeightStyleAttribute));

    // Runs of the wrong kind and attachments that do not read are left out.
    syncfakes::LogCatcher log;
    // Three entries, of which one is usable: a bare string, an attachment with no contents, and a
    // proper run. The first two are skipped without stopping the rest, and only the attachment
    // leaves a line in the log.
    const QVariantList odd{QStringLiteral("not a run"),
                           platform::PropertyListDictionary{{QStringLiteral("attachment"), QVariantMap()}}.toVariant(),
                           platform::PropertyListDictionary{{QStringLiteral("string"), QStringLiteral("ok")}}.toVariant()};
    EXPECT_EQ(CVSyncTextRuns::createTextStorage(odd, base.get(), nullptr, &d.test)->string(), QStringLiteral("ok"));
    EXPECT_EQ(log.lines.filter(QStringLiteral("VSStyledTextStorage-Sync:473 - Unable to unarchive attachment")).size(), 1);
}

TEST(SyncRecords, LevelStylesDropTrailingEmptyDepthsAndClearDepthsBeyondTheList)
{
    syncfakes::Document d;
    CVOutline *outline = d.outline();
    outline->setAutogenerateLevelStyles(false); // as during a run
    CVItem *row = addRow(outline, outline->rootItem(), QStringLiteral("Row")).get();
    row->styleForDepth(0)->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    row->styleForDepth(1)->setValueForAttribute(true, VSFontItalicStyleAttribute);
    // Asking for the style is enough to create it, so depth 2 now exists but sets nothing. It is
    // the empty tail that must not be sent, which leaves depths 0 and 1.
    row->styleForDepth(2);
    const QVariantList pushed = CVItemSync::_createLevelStyleSyncDictionaries(row);
    ASSERT_EQ(pushed.size(), 2);

    CVItem *other = addRow(outline, outline->rootItem(), QStringLiteral("Other")).get();
    // Gives depths 0 to 3 the sizes 20 to 23, so that there are values at every depth the pull has
    // to replace or clear.
    for (int depth = 0; depth < 4; ++depth)
        other->styleForDepth(depth)->setValueForAttribute(20.0 + depth, VSFontSizeStyleAttribute);
    CVItemSync::_setLevelStylesFromSyncDictionaries(other, pushed);
    EXPECT_EQ(other->styleForDepth(0)->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 14.0);
    EXPECT_TRUE(other->styleForDepth(1)->localValueForAttribute(VSFontItalicStyleAttribute).toBool());
    // The pushed list ends at depth 1. Depths 2 and 3 must lose their sizes 22 and 23, since
    // leaving a depth out of the list means that it has no style of its own.
    EXPECT_FALSE(other->styleForDepth(2)->hasLocallyDefinedAttributeKeys());
    EXPECT_FALSE(other->styleForDepth(3)->hasLocallyDefinedAttributeKeys());
}

TEST(SyncPush, ANewOutlineSendsEveryRecordInOrder)
{
    syncfakes::Host host;
    syncfakes::Document *document = host.make(QStringLiteral("/tmp/D.cv3"));
    CVOutline *outline = document->outline();
    addRow(outline, outline->rootItem(), QStringLiteral("Row"));
    const QString D = QStringLiteral("D");
    const auto proxy = platform::make<CVSynchronizedDocumentProxy>(&host, QStringLiteral("/tmp/D.cv3"), D);
    // The proxy finds the open document by its path; the pushed records are built from this
    // document's outline.
    ASSERT_EQ(proxy->attachedDocument(), document);
    syncfakes::Session session;
    proxy->pushSyncRecordsToSessionSnapshotQualifier(&session, session.snapshot.get(), 1);

    const QString note = CVSyncIdentifiers::createSyncIdentifier(D, outline->noteColumn()->identifier());
    const QString topic = CVSyncIdentifiers::createSyncIdentifier(D, outline->outlineColumn()->identifier());
    const QString row = QStringLiteral("D:row");
    // The note column comes first in the outline, and the expected order below depends on it.
    ASSERT_EQ(outline->columns().first(), outline->noteColumn());
    // Records go out before the ones that list them: columns first, then the cells of a row, the
    // row, and the outline last. Columns follow the outline's order, note before topic, whereas
    // the cells of the row start with the outline column.
    EXPECT_EQ(session.pushedSummary(),
              (QStringList{QStringLiteral("add ") + note, QStringLiteral("add ") + topic,
                           QStringLiteral("add ") + row + u':' + outline->outlineColumn()->identifier(),
                           QStringLiteral("add ") + row + u':' + outline->noteColumn()->identifier(),
                           QStringLiteral("add ") + row, QStringLiteral("add D")}));
    // The last record is the outline and the first is the note column, as the order checked above
    // guarantees.
    const ISyncChange &record = session.pushed.back();
    EXPECT_EQ(attribute(record, ISyncAttribute_com_varngroup_corvel_outline_children).toStringList(), QStringList{row});
    EXPECT_EQ(attribute(record, ISyncAttribute_com_varngroup_corvel_outline_columns).toStringList(), (QStringList{note, topic}));
    EXPECT_EQ(attribute(record, ISyncAttribute_com_varngroup_corvel_outline_name).toString(), proxy->displayName());
    EXPECT_EQ(attribute(record, ISyncRecordEntityNameKey).toString(), ISyncEntity_com_varngroup_corvel_outline);
    const ISyncChange &noteRecord = session.pushed.front();
    EXPECT_EQ(attribute(noteRecord, ISyncAttribute_com_varngroup_corvel_column_is_note_column), QVariant(true));
    // A false setting is sent as well, not left out as if it were a default.
    EXPECT_EQ(attribute(noteRecord, ISyncAttribute_com_varngroup_corvel_column_prints), QVariant(false));

    // Once finished, an unchanged outline sends nothing with "changed"; a new name sends the outline record alone.
    proxy->finishedSyncing(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(document->saves, 1);
    syncfakes::Session next;
    proxy->pushSyncRecordsToSessionSnapshotQualifier(&next, next.snapshot.get(), 1);
    EXPECT_TRUE(next.pushed.empty());
    // The same session can be used again because the push before it added nothing, so its summary
    // holds the rename alone.
    proxy->setDisplayName(QStringLiteral("Renamed"));
    proxy->pushSyncRecordsToSessionSnapshotQualifier(&next, next.snapshot.get(), 1);
    ASSERT_EQ(next.pushedSummary(), QStringList{QStringLiteral("modify D")});
    EXPECT_EQ(next.pushed[0].changes.size(), 3); // entity, "_id" and "name"
}

TEST(SyncPush, RefusedPushesAndDifferingModesEndTheRun)
{
    QTemporaryDir dir;
    syncfakes::Host host;
    CVSyncServices::Configuration configuration;
    // Documents and state go into the temporary directory, so the run touches no real
    // synchronisation data and leaves nothing behind.
    configuration.syncedDocumentsDirectory = dir.filePath(QStringLiteral("outlines"));
    configuration.syncStatePath = dir.filePath(QStringLiteral("state.plist"));
    configuration.host = &host;
    auto services = CVSyncServices::createSupportedForTesting(configuration);
    ASSERT_TRUE(services);
    // The service needs at least one document, or there would be nothing to push and no push that
    // could fail.
    ASSERT_TRUE(services->createSynchronizedDocumentWithTemplate(QString()));
    const QStringList entities{ISyncEntity_com_varngroup_corvel_outline, ISyncEntity_com_varngroup_corvel_item};

    syncfakes::Session differing;
    // The item entity gets another push mode than the outline entity. One run pushes all entities
    // in the same way, so it can't go ahead.
    differing.pushModes.insert(ISyncEntity_com_varngroup_corvel_item, 2);
    // Caught by hand, as the reason is compared too: another exception thrown on the way would not
    // do.
    try {
        services->_synchronizeWithSessionEntityNamesMode(&differing, entities, CVSyncServices::Fast);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Unable to synchronize with differing push modes on different entities"));
    }

    syncfakes::Session refusing;
    refusing.raiseOnPush = true;
    EXPECT_THROW(services->_synchronizeWithSessionEntityNamesMode(&refusing, entities, CVSyncServices::Slow),
                 platform::Exception);
    // "push all" is the only event, so the failed push ended the run before anything was
    // committed.
    EXPECT_EQ(refusing.events, QStringList{QStringLiteral("push all")});

    // The same qualifier for every entity proceeds to the end.
    syncfakes::Session same;
    services->_synchronizeWithSessionEntityNamesMode(&same, entities, CVSyncServices::Fast);
    EXPECT_EQ(same.events, QStringList{QStringLiteral("committed")});
    // The date is set by a run that went through, which makes it the mark of a finished
    // synchronisation.
    EXPECT_TRUE(services->documentProxies()->first()->lastSynchronizedDate().isValid());
}

// Feeds a handful of pulled changes into an outline and checks which were applied, which were
// accepted and which were left over.
TEST(SyncPull, RowsMoveBetweenParentsAndColumnsTakeTheirChanges)
{
    syncfakes::Document d;
    CVOutline *outline = d.outline();
    CVItem *a = addRow(outline, outline->rootItem(), QStringLiteral("A")).get();
    CVItem *b = addRow(outline, outline->rootItem(), QStringLiteral("B")).get();
    CVItem *c = addRow(outline, a, QStringLiteral("C")).get();
    const QString D = QStringLiteral("D");
    syncfakes::Session session;
    // C moves from A to B; the topic column becomes 300 wide; the note column is always 18.
    const QString topic = QStringLiteral("D:") + outline->outlineColumn()->identifier();
    const QString note = QStringLiteral("D:") + outline->noteColumn()->identifier();
    // The change that takes C away from A comes before the one that gives it to B, so in between C
    // is listed under neither parent. "D:elsewhere" names nothing in this outline.
    session.pulled = {
        {ISyncChange::Modify, QStringLiteral("D:a"), {setChange(QStringLiteral("children"), QVariantList())}, {}},
        {ISyncChange::Modify, QStringLiteral("D:b"), {setChange(QStringLiteral("children"), QVariantList{QStringLiteral("D:c")})}, {}},
        {ISyncChange::Modify, topic, {setChange(QStringLiteral("width"), 300)}, {{QStringLiteral("_id"), topic}}},
        {ISyncChange::Modify, note, {setChange(QStringLiteral("width"), 300)}, {{QStringLiteral("_id"), note}}},
        {ISyncChange::Modify, QStringLiteral("D:elsewhere"), {}, {}},
    };
    // The snapshot tells the pull which columns the outline record refers to, which is how it gets
    // to the column changes.
    session.snapshot->targets[D][QStringLiteral("columns")] = QStringList{note, topic};
    const auto changes = platform::make<CVSyncChanges>(&session, session.snapshot.get(), QStringList(), nullptr);
    syncfakes::LogCatcher log;
    CVSyncPull::pullOutlineChange(outline, nullptr, changes.get(), session.snapshot.get(), D);
    ASSERT_TRUE(a->children().empty());
    ASSERT_EQ(b->children().size(), 1u);
    // The very same row object has to arrive under B; a new row with the same identifier would
    // have lost its contents.
    EXPECT_EQ(b->firstChild(), c);
    EXPECT_EQ(outline->outlineColumn()->width(), 300);
    // The same width of 300 was pulled for both columns, but the note column keeps its fixed 18.
    EXPECT_EQ(outline->noteColumn()->width(), 18);
    // Reports whatever was pulled and not handled, so it comes after the pull, and the log catcher
    // must already be in place.
    changes->finishedProcessing();
    EXPECT_EQ(changes->remainingIdentifiers(), QStringList{QStringLiteral("D:elsewhere")});
    EXPECT_EQ(log.lines.filter(QStringLiteral("CVSyncChanges:109 - Didn't handle these pulled changes: D:elsewhere")).size(), 1);
    // The change to B was applied, so it is also confirmed to the session; a leftover one stays
    // among the remaining identifiers.
    EXPECT_TRUE(session.accepted.contains(QStringLiteral("D:b")));
}

TEST(SyncPull, RecordsTheServiceNamedAreFoundUnderTheirIdAndTakeIt)
{
    syncfakes::Session session;
    // The record's own name was given by the service, while the "_id" attribute holds the
    // identifier used on this side.
    session.pulled = {{ISyncChange::Modify, QStringLiteral("com.apple.syncservices:77"), {}, {{QStringLiteral("_id"), QStringLiteral("D:x")}}}};
    const auto changes = platform::make<CVSyncChanges>(&session, session.snapshot.get(), QStringList(), nullptr);
    ASSERT_TRUE(changes->changeForIdentifier(QStringLiteral("D:x")));
    // Handling the change under "D:x" accepts the record under the service's name and passes the
    // new identifier along, so that later runs can use it directly.
    changes->handledChangeForIdentifier(QStringLiteral("D:x"));
    EXPECT_EQ(session.accepted, QStringList{QStringLiteral("com.apple.syncservices:77 -> D:x")});
    EXPECT_TRUE(changes->remainingIdentifiers().isEmpty());

    // An added outline that no proxy can be made for stops the run.
    syncfakes::Session adding;
    adding.pulled = {{ISyncChange::Add, QStringLiteral("N"), {}, {{ISyncRecordEntityNameKey, ISyncEntity_com_varngroup_corvel_outline}}}};
    // The callback is asked for a proxy for the new outline while the changes are being collected,
    // so a null result throws from the constructor and no half-filled object remains.
    EXPECT_THROW(platform::make<CVSyncChanges>(&adding, adding.snapshot.get(), QStringList(),
                                               [](const QString &, bool) -> CVSynchronizedDocumentProxy * { return nullptr; }),
                 platform::Exception);
}

TEST(SyncColumns, FormattersTravelAsTheirPropertyDictionaries)
{
    syncfakes::Document d;
    CVOutline *outline = d.outline();
    const platform::Ref<CVColumn> duration = platform::make<CVColumn>(CVDurationColumnType, outline, QStringLiteral("dur"));
    outline->addColumn(duration.get());
    // These settings must differ from the defaults, which is asserted further down; otherwise a
    // formatter that ignored the dictionary would pass as well.
    const QVariantMap spans{{QStringLiteral("shouldUseVerboseFormat"), true},
                            {QStringLiteral("hoursPerDay"), 6},
                            {QStringLiteral("hoursPerWeek"), 30},
                            {QStringLiteral("hoursPerMonth"), 120}};
    duration->setFormatter(CVFormatterPropertyList::formatterFromProperties(duration->formatter(), spans).get());

    // Pushed: the record carries the duration formatter's own settings, not just number formats.
    syncfakes::Session session;
    CVColumnSync::pushSyncRecord(duration.get(), &session, session.snapshot.get(), 2, QStringLiteral("D:dur"), QStringLiteral("D"));
    ASSERT_EQ(session.pushed.size(), 1u);
    EXPECT_EQ(attribute(session.pushed[0], ISyncAttribute_com_varngroup_corvel_column_formatter).toMap(), spans);

    // Pulled with a retype: the new type's formatter is made from the pulled dictionary; without one,
    // from the column's current settings, of which a formatter of another kind takes nothing.
    const QVariantMap defaultSpans =
        CVFormatterPropertyList::propertiesOfFormatter(CVColumnType::defaultFormatterForColumnType(CVDurationColumnType).get());
    ASSERT_NE(defaultSpans, spans);
    // The cases run in order on one column, so each starts from the type and formatter left by the
    // one before. The column goes from duration to date, back to duration, then to number, and to
    // duration again.
    const struct {
        int type;
        QVariant formatter;
        QVariantMap expected;
    } cases[] = {
        {CVDateColumnType,
         QVariantMap{{QStringLiteral("format"), QStringLiteral("%d.%m.%Y")}, {QStringLiteral("allowsNaturalLanguage"), false}},
         {{QStringLiteral("format"), QStringLiteral("%d.%m.%Y")}, {QStringLiteral("allowsNaturalLanguage"), false}}},
        {CVNumberColumnType, QVariantMap{{QStringLiteral("format"), QStringLiteral("0.00")}}, {{QStringLiteral("format"), QStringLiteral("0.00")}}},
        {CVDurationColumnType, QVariant(), defaultSpans},
    };
    for (const auto &each : cases) {
        QVariantList changes{setChange(QStringLiteral("type"), CVXMLStringForColumnType(each.type))};
        // A case without a formatter leaves the change out altogether. In the last one the column
        // still holds the number format "0.00", which means nothing to a duration, so the defaults
        // appear. The earlier spans must not come back either.
        if (each.formatter.isValid())
            changes.append(setChange(QStringLiteral("formatter"), each.formatter));
        const ISyncChange change{ISyncChange::Modify, QStringLiteral("D:dur"), changes, {}};
        // The type and the formatter arrive in one change, and the dictionary has to be read by
        // the formatter of the new type, not by that of the old one.
        CVSyncPull::pullColumnChange(duration.get(), &change, QStringLiteral("D"));
        EXPECT_EQ(duration->typeCode(), each.type);
        EXPECT_EQ(CVFormatterPropertyList::propertiesOfFormatter(duration->formatter()), each.expected) << each.type;
        if (each.type == CVDateColumnType) {
            // Back to duration from a date: nothing of the date's carries over.
            const ISyncChange back{ISyncChange::Modify, QStringLiteral("D:dur"),
                                   {setChange(QStringLiteral("type"), CVXMLStringForColumnType(CVDurationColumnType)),
                                    setChange(QStringLiteral("formatter"), spans)},
                                   {}};
            // The dictionary is the one first pushed, so the column must end with exactly those
            // settings and without the date's format or language option.
            CVSyncPull::pullColumnChange(duration.get(), &back, QStringLiteral("D"));
            EXPECT_EQ(CVFormatterPropertyList::propertiesOfFormatter(duration->formatter()), spans);
        }
    }
}
