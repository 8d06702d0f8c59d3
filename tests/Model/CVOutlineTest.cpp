/*
 * Edits an outline's columns, rows and document-level settings through their public calls and
 * checks the result, the undo history and the announcements made. The fixture gives its tests a
 * fresh outline with an empty undo history; edits that must be undone one by one are wrapped in
 * document.step. Undo tests walk back until nothing is left, compare with the starting state, then
 * redo to the end and compare again. A column or row is first made for the outline and enters it
 * only with a separate add or insert call. The test outside the fixture builds its outline on a
 * null document, where there is no undo manager.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/Summaries/CVStateSummary.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/Exception.h"
#include "QtPrinting.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class OutlineTest : public ::testing::Test {
protected:
    // Clearing comes after construction, so undoCount starts at 0 and undoing until canUndo is
    // false stops at the freshly built outline instead of taking it apart.
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        document.clearUndo(); // building the outline is not an edit
    }
    platform::UndoManager *um() { return document.undoManager(); }
    // Takes a snapshot of the column order as strings. A later edit of the list cannot alter it,
    // so two snapshots show both a changed order and a changed set of columns.
    QStringList columnIds() const
    {
        QStringList ids;
        for (CVColumn *column : outline->columns())
            ids.append(column->identifier());
        return ids;
    }
    // The column belongs to the outline but is not in its column list yet. The caller's reference
    // holds it until the test adds it, and may hold it on after a removal.
    Ref<CVColumn> newColumn(int type = CVRichTextColumnType, const QString &identifier = QString())
    {
        return platform::make<CVColumn>(type, outline.get(), identifier);
    }

    // Declared before the outline because members are destroyed in reverse order: the outline is
    // built with a pointer to this document, so the fixture must let go of the outline first.
    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

TEST_F(OutlineTest, NewOutlineHasNoteTopicAndStatusColumns)
{
    // Ends the test on a wrong count, since columnAtIndex throws for an index beyond the end.
    ASSERT_EQ(outline->columnCount(), 2);
    CVColumn *note = outline->columnAtIndex(0);
    EXPECT_EQ(note, outline->noteColumn());
    EXPECT_TRUE(note->title().isEmpty());
    EXPECT_EQ(note->label(), QStringLiteral("Note"));
    // Minimum and maximum equal the width, which fixes the note column at 18.
    EXPECT_EQ(note->width(), 18);
    EXPECT_EQ(note->minimumWidth(), 18);
    EXPECT_EQ(note->maximumWidth(), 18);
    EXPECT_EQ(note->plainTextExportWidth(), 1);
    CVColumn *topic = outline->columnAtIndex(1);
    EXPECT_EQ(topic, outline->outlineColumn());
    EXPECT_EQ(topic->title(), QStringLiteral("Topic"));
    EXPECT_EQ(topic->width(), 100);
    EXPECT_EQ(topic->plainTextExportWidth(), 72);
    ASSERT_NE(outline->statusColumn(), nullptr);
    // The status column exists from the start but stands outside the column list. It is therefore
    // missing from the count of 2 and has no index, while the lookup by identifier further down
    // still finds it.
    EXPECT_EQ(outline->indexOfColumn(outline->statusColumn()), CVOutline::NotFound);
    EXPECT_EQ(outline->statusColumn()->typeCode(), CVCheckboxColumnType);
    EXPECT_EQ(outline->statusColumn()->summaryClass(), CVStateSummary::shared());
    EXPECT_EQ(outline->statusColumn()->label(), QStringLiteral("Status"));
    // Two listed columns less the note column leave one; the unlisted status column plays no part.
    EXPECT_EQ(outline->columnCountExcludingNoteColumn(), 1);
    EXPECT_EQ(outline->firstColumnExcludingNoteColumn(), topic);
    ASSERT_NE(outline->rootItem(), nullptr);
    EXPECT_TRUE(outline->rootItem()->childrenAreSections());
    EXPECT_EQ(outline->columnForIdentifier(outline->statusColumn()->identifier()), outline->statusColumn());
    // The root's stored flag is set: its first child shows it expanded.
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    EXPECT_TRUE(outline->rootItem()->isExpanded());
    // With two columns the valid indexes are 0 and 1, so 2 is the first that must throw rather
    // than give null.
    EXPECT_THROW(outline->columnAtIndex(2), platform::Exception);
}

TEST_F(OutlineTest, ColumnListEditsUndoAndRedoExactly)
{
    // The list starts as note, topic. Inserting a at 99 gives note, topic, a; inserting b at 1
    // gives note, b, topic, a. Index 3 is then the last place in a list of four.
    const QStringList start = columnIds();
    auto a = newColumn();
    auto b = newColumn(CVNumberColumnType);
    document.step([&] { outline->insertColumnAtIndex(a.get(), 99); }); // beyond the end appends
    EXPECT_EQ(outline->lastColumn(), a.get());
    document.step([&] { outline->insertColumnAtIndex(b.get(), 1); });
    document.step([&] { EXPECT_TRUE(outline->moveColumnToIndex(b.get(), 3)); });
    // Leaves the outline without an outline column, so the next step sets one where there was
    // none, and its undo has to restore that empty state as well.
    document.step([&] { outline->removeColumn(outline->outlineColumn()); });
    document.step([&] { outline->setOutlineColumn(a.get()); });
    document.step([&] { outline->setNoteColumn(b.get()); });
    const QStringList end = columnIds();
    // Kept as pointers, not identifiers: redo must bring back the very same column objects in both
    // roles, not equal copies.
    CVColumn *endOutline = outline->outlineColumn();
    CVColumn *endNote = outline->noteColumn();
    std::vector<QStringList> states;
    while (um()->canUndo()) {
        um()->undo();
        states.push_back(columnIds());
    }
    EXPECT_EQ(columnIds(), start);
    EXPECT_EQ(outline->outlineColumn()->title(), QStringLiteral("Topic"));
    EXPECT_EQ(outline->noteColumn(), outline->columnAtIndex(0));
    while (um()->canRedo())
        um()->redo();
    EXPECT_EQ(columnIds(), end);
    EXPECT_EQ(outline->outlineColumn(), endOutline);
    EXPECT_EQ(outline->noteColumn(), endNote);
}

TEST_F(OutlineTest, MovingToOwnIndexDoesNothing)
{
    NotificationRecorder recorder(outline.get());
    CVColumn *topic = outline->outlineColumn();
    // The topic column already stands at index 1. The false result goes together with no undo step
    // and no announcement, so observers don't redo work for a move that changed nothing.
    EXPECT_FALSE(outline->moveColumnToIndex(topic, 1));
    EXPECT_EQ(um()->undoCount(), 0);
    EXPECT_TRUE(recorder.names.isEmpty());
}

TEST_F(OutlineTest, RemovingTheOutlineColumnAnnouncesBothChanges)
{
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    CVColumn *topic = outline->outlineColumn();
    outline->removeColumn(topic);
    EXPECT_EQ(outline->outlineColumn(), nullptr);
    // The order matters to observers: the loss of the outline column is announced before the
    // removal from the list. The assertion also protects the indexed reads of userInfos below.
    ASSERT_EQ(recorder.operations(), (QStringList{QStringLiteral("changeOutlineColumn"), QStringLiteral("removedOutlineColumn")}));
    // A missing key would read as 0 through toInt, so expecting 1 also proves that the index was
    // put in.
    EXPECT_EQ(recorder.userInfos[0].value(QStringLiteral("oldColumnIndex")).toInt(), 1);
    // The absent key tells observers that no other column took over the role.
    EXPECT_FALSE(recorder.userInfos[0].contains(QStringLiteral("newColumnIndex")));
    EXPECT_EQ(recorder.userInfos[1].value(CVOutlineChangeColumnIndexKey).toInt(), 1);
}

TEST_F(OutlineTest, MovingSortingColumnsMarksRowsOnlyAcrossSortingColumns)
{
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    auto a = newColumn();
    auto b = newColumn();
    auto c = newColumn();
    outline->addColumn(a.get());
    outline->addColumn(b.get());
    outline->addColumn(c.get()); // note, topic, a, b, c
    outline->incrementTemporaryPostponeSortingCount(); // marks stay marks instead of sorting at once
    a->setSortOrder(1);
    // Wipes any mark left by the sort order just set, so that the check after the move sees the
    // effect of the move alone.
    outline->rootItem()->setChildrenNeedSortingRecursivelyChangingChild(false, true, nullptr);
    outline->moveColumnToIndex(a.get(), 4); // across b and c, neither sorts
    EXPECT_FALSE(outline->rootItem()->childrenNeedSorting());
    c->setSortOrder(-1);
    outline->rootItem()->setChildrenNeedSortingRecursivelyChangingChild(false, true, nullptr);
    // Now a and c both sort, and the move changes which of them comes first, so the rows have to
    // be sorted anew. Passing b alone would not matter.
    outline->moveColumnToIndex(a.get(), 2); // across c, which sorts
    EXPECT_TRUE(outline->rootItem()->childrenNeedSorting());
}

TEST_F(OutlineTest, RowsAndColumnsShareOneIdentifierSpaceWithoutConfusion)
{
    auto row = outline->newItemWithIdentifier(QStringLiteral("shared"));
    outline->rootItem()->addChildItem(row.get());
    EXPECT_EQ(row->identifier(), QStringLiteral("shared"));
    // A column asking for a row's identifier gets a fresh one.
    auto column = newColumn(CVRichTextColumnType, QStringLiteral("shared"));
    outline->addColumn(column.get());
    EXPECT_NE(column->identifier(), QStringLiteral("shared"));
    EXPECT_EQ(outline->itemForIdentifier(QStringLiteral("shared")), row.get());
    // Each lookup answers for its own kind only: a row's identifier finds no column, and a
    // column's finds no row.
    EXPECT_EQ(outline->columnForIdentifier(row->identifier()), nullptr);
    EXPECT_EQ(outline->itemForIdentifier(column->identifier()), nullptr);
    // Identifiers that name no column are skipped without leaving a null entry, so three
    // identifiers give a list of one.
    EXPECT_EQ(outline->columnsForIdentifiers({row->identifier(), column->identifier(), QStringLiteral("none")}),
              (QList<CVColumn *>{column.get()}));
    EXPECT_TRUE(outline->columnsForIdentifiers({}).isEmpty());
}

TEST_F(OutlineTest, RemovedNoteColumnKeepsItsIdentifier)
{
    // Holds the note column through its removal, since the test puts the same object back later.
    Ref<CVColumn> note(outline->noteColumn());
    const QString noteId = note->identifier();
    document.step([&] { outline->removeColumn(note.get()); });
    EXPECT_EQ(outline->noteColumn(), note.get());
    // Removal already took the list from two columns to one. The note column, though still known
    // to the outline, must not be subtracted a second time.
    EXPECT_EQ(outline->columnCountExcludingNoteColumn(), 1);
    // Neither a column nor a row may take the identifier meanwhile.
    auto column = newColumn(CVRichTextColumnType, noteId);
    outline->addColumn(column.get());
    EXPECT_NE(column->identifier(), noteId);
    auto row = outline->newItemWithIdentifier(noteId);
    outline->rootItem()->addChildItem(row.get());
    EXPECT_NE(row->identifier(), noteId);
    outline->rootItem()->removeChildItem(row.get());
    outline->removeColumn(column.get());
    document.clearUndo();
    outline->insertColumnAtIndex(note.get(), 0);
    EXPECT_EQ(note->identifier(), noteId);
    EXPECT_EQ(outline->columnForIdentifier(noteId), note.get());
}

TEST_F(OutlineTest, DocumentLevelSettersUndo)
{
    document.step([&] { outline->setStoreCompressed(true); });
    // Running a step does not by itself make an undo entry; the setter has to register something,
    // and this one returns early on an equal value.
    document.step([&] { outline->setStoreCompressed(true); }); // unchanged: no step
    EXPECT_EQ(um()->undoCount(), 1);
    document.step([&] { outline->setShouldPrintColumnHeaders(true); }); // unchanged, still a step
    EXPECT_EQ(um()->undoCount(), 2);
    document.step([&] { outline->setAutogenerateLevelStyles(false); });
    CVPageAdornment adornment = outline->pageAdornment();
    adornment.setHeaderTopMargin(50);
    EXPECT_EQ(outline->pageAdornment().headerTopMargin(), 36); // a copy until handed back
    document.step([&] { outline->setPageAdornment(adornment); });
    EXPECT_EQ(outline->pageAdornment().headerTopMargin(), 50);
    // Four steps are on the stack by now, including the one that set the column headers to the
    // value they had.
    while (um()->canUndo())
        um()->undo();
    EXPECT_FALSE(outline->storeCompressed());
    EXPECT_TRUE(outline->shouldPrintColumnHeaders());
    EXPECT_TRUE(outline->autogenerateLevelStyles());
    EXPECT_EQ(outline->pageAdornment().headerTopMargin(), 36);
    while (um()->canRedo())
        um()->redo();
    EXPECT_TRUE(outline->storeCompressed());
    EXPECT_FALSE(outline->autogenerateLevelStyles());
    EXPECT_EQ(outline->pageAdornment().headerTopMargin(), 50);
}

TEST_F(OutlineTest, DisabledRegistrationRecordsNothing)
{
    um()->disableUndoRegistration();
    auto row = outline->newItem();
    auto column = newColumn(CVCheckboxColumnType);
    outline->rootItem()->addChildItem(row.get());
    outline->addColumn(column.get());
    row->setStateInColumn(2, column.get());
    column->setTitle(QStringLiteral("Done"));
    outline->setStoreCompressed(true);
    um()->enableUndoRegistration();
    // Adding a row and a column, setting a state, a title and a document flag left no undo entry,
    // yet the edits took effect, as the state of 2 shows.
    EXPECT_FALSE(um()->canUndo());
    EXPECT_EQ(row->stateInColumn(column.get()), 2);
}

TEST(CVOutlineWithoutDocument, CanBeEditedAndRegistersNothing)
{
    auto outline = platform::make<CVOutline>(nullptr);
    EXPECT_EQ(outline->undoManager(), nullptr);
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    auto column = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
    outline->addColumn(column.get());
    row->setStringForColumn(QStringLiteral("12.5"), column.get());
    // A number column hands back its formatted text, so 12.5 typed in reads as 12.50.
    EXPECT_EQ(row->stringValueForColumn(column.get()), QStringLiteral("12.50"));
    column->setTypeCode(CVRichTextColumnType);
    // Changing the type to rich text keeps the text as it was displayed: the cell reads 12.50, not
    // the 12.5 once typed.
    EXPECT_EQ(row->stringValueForColumn(column.get()), QStringLiteral("12.50"));
    outline->removeColumn(column.get());
    outline->rootItem()->removeChildItem(row.get());
    EXPECT_FALSE(row->isCurrentlyInOutline());
}

TEST_F(OutlineTest, ColumnLookupsAndMapping)
{
    auto a = newColumn();
    a->setTitle(QStringLiteral("A"));
    outline->addColumn(a.get());
    EXPECT_EQ(outline->columnWithTitle(QStringLiteral("A")), a.get());
    EXPECT_EQ(outline->columnWithTitle(QStringLiteral("B")), nullptr);
    EXPECT_EQ(outline->columnNames(), (QStringList{QString(), QStringLiteral("Topic"), QStringLiteral("A")}));
    EXPECT_TRUE(outline->hasColumnTitles());
    // Columns that are already this outline's own need no translation, which is told apart from an
    // empty mapping by having no value.
    EXPECT_FALSE(outline->mappingFromSourceColumns(outline->columns()).has_value());
    auto other = platform::make<CVOutline>(nullptr);
    // Keys are identifiers in the source outline, values those in this one. The source has only
    // its note and topic columns, hence two entries; column A is not among them.
    const auto mapping = outline->mappingFromSourceColumns(other->columns());
    ASSERT_TRUE(mapping.has_value());
    EXPECT_EQ(mapping->size(), 2);
    EXPECT_EQ(mapping->value(other->outlineColumn()->identifier()), outline->outlineColumn()->identifier());
}
