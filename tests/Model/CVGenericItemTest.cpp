/*
 * Exercises the cells of a row: when they come into being, which values they accept, how checkbox
 * states spread between parents and children, and how cells survive undo. Tests work on rows of a
 * small outline with a checkbox and a number column, plus the outline's own text and status
 * columns. Values are set and read through the row, while CVGenericItem's lookups reveal whether a
 * cell exists, since an ordinary read can create one. Several tests hold raw cell pointers to
 * prove that a cell is not moved or replaced.
 */
#include "Model/CVColumn.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVValue.h"
#include "Platform/Foundation/Exception.h"
#include "QtPrinting.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

using platform::DecimalNumber;
using platform::Ref;

namespace {

class CellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        checkbox = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(checkbox.get());
        outline->addColumn(number.get());
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    // Makes a row and attaches it to the parent. This can leave undo steps, so tests that examine
    // the history clear it after building their rows.
    Ref<CVItem> add(CVItem *parent)
    {
        auto row = outline->newItem();
        parent->addChildItem(row.get());
        return row;
    }
    // The outline's own checkbox column. Unlike the fixture's plain checkbox column, it passes
    // states down to child rows.
    CVColumn *status() { return outline->statusColumn(); }

    // First among the members so that it is destroyed last: the outline was given its address.
    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> checkbox;
    Ref<CVColumn> number;
};

} // namespace

TEST_F(CellTest, CellsAreMadeOnDemandWithTheTypeDefault)
{
    auto row = add(outline->rootItem());
    // An unchecked cast: it relies on newItem() returning a CVGenericItem.
    auto *generic = static_cast<CVGenericItem *>(row.get());
    document.clearUndo();
    // This lookup never makes a cell, so it has to come before the first read below, which does.
    EXPECT_EQ(generic->existingValueForIdentifier(checkbox->identifier()), nullptr);
    EXPECT_EQ(row->valueForColumn(checkbox.get()), CVObjectValue::checkbox(CVItemStateUnchecked));
    const CVObjectValue text = row->valueForOutlineColumn();
    ASSERT_TRUE(text.isRichText());
    EXPECT_EQ(text.textStorage()->length(), 0);
    EXPECT_EQ(row->valueForOutlineColumn(), text); // made once
    // A number cell starts without a value, yet the read still creates it, as the check two lines
    // down shows. A cell that exists is therefore not the same as a cell that holds something.
    EXPECT_TRUE(row->valueForColumn(number.get()).isNone());
    EXPECT_NE(generic->existingValueForIdentifier(checkbox->identifier()), nullptr);
    EXPECT_NE(generic->existingValueForIdentifier(number->identifier()), nullptr);
    EXPECT_FALSE(um()->canUndo()); // reading is not an edit
    bool hasValue = true;
    auto other = add(outline->rootItem());
    // With creation switched off, the flag reports that the new row has no value here; it starts
    // as true so that an untouched flag would fail the test.
    other->valueForColumnCreateHasValue(number.get(), false, &hasValue);
    EXPECT_FALSE(hasValue);
}

TEST_F(CellTest, CellsFollowAColumnWhoseIdentifierTheOutlineChanged)
{
    // A column arriving with a taken identifier is given a fresh one; its
    // cells go under the new identifier, apart from the other column's.
    auto twin = platform::make<CVColumn>(CVNumberColumnType, outline.get(), number->identifier());
    // The key that cells are stored under changes along with the identifier, so a key read before
    // addColumn() must not be kept for use afterwards.
    const quint32 keyBefore = twin->cellKey();
    outline->addColumn(twin.get());
    ASSERT_NE(twin->identifier(), number->identifier());
    EXPECT_NE(twin->cellKey(), keyBefore);
    auto row = add(outline->rootItem());
    row->setValueForColumn(DecimalNumber(qint64(1)), number.get());
    row->setValueForColumn(DecimalNumber(qint64(2)), twin.get());
    auto *generic = static_cast<CVGenericItem *>(row.get());
    EXPECT_EQ(row->valueForColumn(number.get()).decimalNumber(), DecimalNumber(qint64(1)));
    EXPECT_EQ(row->valueForColumn(twin.get()).decimalNumber(), DecimalNumber(qint64(2)));
    CVValue *twinCell = generic->existingValueForIdentifier(twin->identifier());
    ASSERT_NE(twinCell, nullptr);
    // The way back from cell to column must name the twin and not the column whose identifier it
    // arrived with.
    EXPECT_EQ(generic->columnForValue(twinCell), twin.get());
    EXPECT_EQ(generic->existingValueForIdentifier(QStringLiteral("no such column")), nullptr);
}

// A refused value must leave nothing behind: no undo step and no notification queue still open.
TEST_F(CellTest, WrongTypeRaisesAndLeavesNoUndoStep)
{
    auto row = add(outline->rootItem());
    document.clearUndo();
    // Caught by hand because the name and the text of the exception are checked too. FAIL() covers
    // the case where nothing is raised.
    try {
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("7"))), number.get());
        FAIL() << "a text in a number column must raise";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInvalidArgumentException"));
        // Compared character by character, including the double space, so any rewording of the
        // message fails here.
        EXPECT_EQ(e.reason(), QStringLiteral("Values is of the wrong type.  Was expecting a NSDecimalNumber, but got a CVTextStorage"));
    }
    // A checkbox state is a value type of its own: state 2 is not accepted as the number 2.
    EXPECT_THROW(row->setValueForColumn(CVObjectValue::checkbox(2), number.get()), platform::Exception);
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
    // If the raise skipped the end of a queuing section, the outline would go on holding back its
    // notifications.
    EXPECT_FALSE(outline->isQueuingNotifications());
    // Through the column's reading the same string is parsed.
    row->setStringForColumn(QStringLiteral("1,234.5"), number.get());
    EXPECT_EQ(row->valueForColumn(number.get()), CVObjectValue(DecimalNumber::fromString(u"1234.5")));
    EXPECT_EQ(row->stringValueForColumn(number.get()), QStringLiteral("1,234.50"));
}

// A value equal to the current one is dropped without an undo step, so what counts as equal
// decides what can be undone.
TEST_F(CellTest, EqualityDecidesWhatIsAChange)
{
    auto row = add(outline->rootItem());
    row->setValueForColumn(CVObjectValue(DecimalNumber(5)), number.get());
    document.clearUndo();
    // 5 and 5.0 are the same number despite the extra digit, so this is no change.
    row->setValueForColumn(CVObjectValue(DecimalNumber::fromString(u"5.0")), number.get());
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
    // Two texts with the same characters are different values.
    auto first = platform::make<CVTextStorage>(QStringLiteral("same"));
    auto second = platform::make<CVTextStorage>(QStringLiteral("same"));
    row->setValueForColumn(CVObjectValue(first), outline->outlineColumn());
    document.clearUndo();
    document.step([&] { row->setValueForColumn(CVObjectValue(second), outline->outlineColumn()); });
    // Texts are compared by identity. Both read "same", but the second replaces the first, and
    // undo must return the first object.
    EXPECT_EQ(row->valueForOutlineColumn().textStorage(), second.get());
    um()->undo();
    EXPECT_EQ(row->valueForOutlineColumn().textStorage(), first.get());
}

TEST_F(CellTest, SettingAnUntouchedCellUndoesToUntouched)
{
    auto row = add(outline->rootItem());
    auto *generic = static_cast<CVGenericItem *>(row.get());
    document.clearUndo();
    document.step([&] { row->setValueForColumn(CVObjectValue(DecimalNumber(3)), number.get()); });
    EXPECT_NE(generic->existingValueForIdentifier(number->identifier()), nullptr);
    um()->undo();
    // Undo removes the cell that the edit created, rather than leaving an empty one.
    EXPECT_EQ(generic->existingValueForIdentifier(number->identifier()), nullptr);
    um()->redo();
    EXPECT_EQ(row->valueForColumn(number.get()), CVObjectValue(DecimalNumber(3)));
}

// Builds parent with children a and none, then a1 under a and belowNone under none, and follows
// which states travel down the status column.
TEST_F(CellTest, CheckingPushesDownExceptIntoRowsWithoutCheckbox)
{
    auto parent = add(outline->rootItem());
    auto a = add(parent.get());
    auto none = add(parent.get());
    auto belowNone = add(none.get());
    auto a1 = add(a.get());
    // Set before the parent is checked: a row without a checkbox keeps that state and also stops
    // the push, so belowNone stays unchecked.
    none->setStateInColumn(CVItemStateNone, status());
    document.clearUndo();
    document.step([&] { parent->setStateInColumn(CVItemStateChecked, status()); });
    EXPECT_EQ(a->stateInColumn(status()), CVItemStateChecked);
    EXPECT_EQ(a1->stateInColumn(status()), CVItemStateChecked);
    EXPECT_EQ(none->stateInColumn(status()), CVItemStateNone);
    EXPECT_EQ(belowNone->stateInColumn(status()), CVItemStateUnchecked);
    // Indeterminate applies to the parent alone; a remains checked from the step before.
    // Unchecked, set next, does reach down to a1.
    parent->setStateInColumn(CVItemStateIndeterminate, status()); // not pushed
    EXPECT_EQ(a->stateInColumn(status()), CVItemStateChecked);
    parent->setStateInColumn(CVItemStateUnchecked, status());
    EXPECT_EQ(a1->stateInColumn(status()), CVItemStateUnchecked);
    // A checkbox column without the state summary pushes nothing.
    parent->setStateInColumn(CVItemStateChecked, checkbox.get());
    EXPECT_EQ(a->stateInColumn(checkbox.get()), CVItemStateUnchecked);
}

TEST_F(CellTest, ToggleTable)
{
    // States 0 and 1 both toggle to 2, and 2 and 3 both to 0, so toggling twice does not always
    // return to the start: 1 goes to 2 and then to 0. An unknown state such as 7 is stored as
    // given and left alone by the toggle.
    const struct {
        int from, to;
    } cases[] = {{0, 2}, {1, 2}, {2, 0}, {3, 0}, {7, 7}};
    for (const auto &c : cases) {
        auto row = add(outline->rootItem());
        row->setStateInColumn(c.from, checkbox.get());
        row->toggleStateInColumn(checkbox.get());
        EXPECT_EQ(row->stateInColumn(checkbox.get()), c.to) << "from " << c.from;
    }
}

TEST_F(CellTest, RecomputeRequestTakesTheChildrensState)
{
    auto parent = add(outline->rootItem());
    auto a = add(parent.get());
    auto b = add(parent.get());
    a->setStateInColumn(CVItemStateChecked, status());
    b->setStateInColumn(CVItemStateUnchecked, status());
    // Recompute is a request, not a state to keep. One child is checked and the other is not, so
    // the parent becomes indeterminate.
    parent->setStateInColumn(CVItemStateRecompute, status());
    EXPECT_EQ(parent->stateInColumn(status()), CVItemStateIndeterminate);
    // Without children there is nothing to compute from: unchecked, never -1.
    a->setStateInColumn(CVItemStateRecompute, status());
    // The row was checked beforehand, so a recompute without children does not fall back on the
    // earlier state.
    EXPECT_EQ(a->stateInColumn(status()), CVItemStateUnchecked);
}

TEST_F(CellTest, RowValueUndoDoesNotReachDelegateUnlessUndoing)
{
    auto row = add(outline->rootItem());
    document.step([&] { row->setValueForColumn(CVObjectValue(DecimalNumber(1)), number.get()); });
    document.step([&] { row->setValueForColumn(CVObjectValue(DecimalNumber(2)), number.get()); });
    // The edits themselves send the delegate no notice; undoing one sends exactly one, naming the
    // row and the column.
    EXPECT_TRUE(document.testDelegate().notices.empty());
    um()->undo();
    ASSERT_EQ(document.testDelegate().notices.size(), 1u);
    EXPECT_EQ(document.testDelegate().notices[0].item, row.get());
    EXPECT_EQ(document.testDelegate().notices[0].column, number.get());
    EXPECT_EQ(document.testDelegate().notices[0].changeType, 0);
}

// The cell remembers whether its text is empty and updates this when the text is edited, not when
// the text is assigned.
TEST_F(CellTest, TextEditsKeepTheEmptyFlag)
{
    auto row = add(outline->rootItem());
    auto *generic = static_cast<CVGenericItem *>(row.get());
    auto text = platform::make<CVTextStorage>();
    row->setValueForColumn(CVObjectValue(text), outline->outlineColumn());
    CVValue *cell = generic->internalValueForColumn(outline->outlineColumn());
    EXPECT_FALSE(cell->isEmpty()); // counts as filled until it processes an edit
    // Setting an empty string on an already empty text still counts as an edit, and this is what
    // brings the flag up to date.
    text->setString(QString());
    EXPECT_TRUE(cell->isEmpty());
    text->replaceCharactersInRange({0, 0}, QStringLiteral("x"));
    EXPECT_FALSE(cell->isEmpty());
    EXPECT_EQ(generic->columnForValue(cell), outline->outlineColumn());
}

// Other code may hold pointers to cells, so adding columns or discarding a neighbouring cell must
// not move those that remain.
TEST_F(CellTest, CellsKeepTheirPlaceWhileColumnsAreAddedAndCellsComeAndGo)
{
    auto row = add(outline->rootItem());
    auto *generic = static_cast<CVGenericItem *>(row.get());
    CVValue *box = generic->internalValueForColumn(checkbox.get());
    row->setValueForColumn(CVObjectValue(DecimalNumber(7)), number.get());
    CVValue *figure = generic->existingValueForIdentifier(number->identifier());
    // More columns than the row's first block has room for: later cells go elsewhere.
    std::vector<Ref<CVColumn>> more;
    for (int i = 0; i < 5; ++i) {
        more.push_back(platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString()));
        outline->addColumn(more.back().get());
        row->setValueForColumn(CVObjectValue(DecimalNumber(i)), more.back().get());
    }
    // The same addresses as before the five columns came: storage for later cells is added without
    // relocating earlier ones.
    EXPECT_EQ(generic->existingValueForIdentifier(checkbox->identifier()), box);
    EXPECT_EQ(generic->existingValueForIdentifier(number->identifier()), figure);
    EXPECT_EQ(generic->columnForValue(box), checkbox.get());
    EXPECT_EQ(generic->columnForValue(figure), number.get());
    EXPECT_EQ(figure->objectValue(), CVObjectValue(DecimalNumber(7)));
    for (int i = 0; i < 5; ++i) {
        CVValue *cell = generic->existingValueForIdentifier(more[size_t(i)]->identifier());
        ASSERT_NE(cell, nullptr);
        // Cells outside the first block must find their row and column just as those inside it do.
        EXPECT_EQ(cell->item(), row.get());
        EXPECT_EQ(generic->columnForValue(cell), more[size_t(i)].get());
        EXPECT_EQ(cell->objectValue(), CVObjectValue(DecimalNumber(i)));
    }
    // Taken before the removal, so the checks below can show the count falling by one and then
    // returning to the same number.
    const qsizetype cells = generic->cellCount();
    // A discarded cell frees its place for the next one; the others stay put.
    generic->recursivelyRemoveInternalValuesForColumnOnlyIfParent(number.get(), false);
    EXPECT_EQ(generic->existingValueForIdentifier(number->identifier()), nullptr);
    EXPECT_EQ(generic->cellCount(), cells - 1);
    row->setValueForColumn(CVObjectValue(DecimalNumber(8)), number.get());
    EXPECT_EQ(generic->existingValueForIdentifier(checkbox->identifier()), box);
    EXPECT_EQ(generic->cellCount(), cells);
    EXPECT_EQ(row->valueForColumn(number.get()), CVObjectValue(DecimalNumber(8)));
    // Filling the freed place must not overwrite another cell, so the last added column still has
    // its 4.
    EXPECT_EQ(row->valueForColumn(more[4].get()), CVObjectValue(DecimalNumber(4)));
    // A cell of another row, or a detached one, names no column here.
    auto other = add(outline->rootItem());
    CVValue *elsewhere = static_cast<CVGenericItem *>(other.get())->internalValueForColumn(checkbox.get());
    // The column exists in both rows, but the cell belongs to the other one. The lookup depends on
    // whose cell it is, not just on its column.
    EXPECT_EQ(generic->columnForValue(elsewhere), nullptr);
    const CVValue detached;
    EXPECT_EQ(generic->columnForValue(&detached), nullptr);
    EXPECT_EQ(detached.item(), nullptr);
}

// Follows one text cell through discard, undo and redo. Its text stays in use elsewhere and is
// edited meanwhile, so the cell has to keep up while it is out of its row.
TEST_F(CellTest, ADiscardedTextCellComesBackByUndoAndHearsItsTextThroughout)
{
    auto row = add(outline->rootItem());
    auto *generic = static_cast<CVGenericItem *>(row.get());
    CVColumn *topic = outline->outlineColumn();
    auto text = platform::make<CVTextStorage>(QStringLiteral("abc"));
    row->setValueForColumn(CVObjectValue(text), topic);
    // Turned on here so that the check after undo can tell a restored cell from one newly made in
    // its place.
    generic->internalValueForColumn(topic)->setSortOnChange(true);
    document.clearUndo();

    document.step([&] { generic->recursivelyRemoveInternalValuesForColumnOnlyIfParent(topic, false); });
    EXPECT_EQ(generic->existingValueForIdentifier(topic->identifier()), nullptr);
    text->setString(QString()); // heard by the discarded cell, which reports to no row
    EXPECT_EQ(document.testDelegate().notices.size(), 0u);

    um()->undo();
    CVValue *cell = generic->existingValueForIdentifier(topic->identifier());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->objectValue(), CVObjectValue(text)); // the very text
    EXPECT_TRUE(cell->isEmpty());                         // as its edit left it while discarded
    EXPECT_TRUE(cell->sortOnChange());
    EXPECT_EQ(cell->item(), row.get());
    // The text's link to the document follows its cell: set while the cell is in the row, null
    // after redo discards the cell, as checked below.
    EXPECT_EQ(text->document(), &document);

    um()->redo();
    EXPECT_EQ(generic->existingValueForIdentifier(topic->identifier()), nullptr);
    EXPECT_EQ(text->document(), nullptr);
    um()->undo();
    // Looked up again after the discard and undo instead of relying on the earlier pointer.
    cell = generic->existingValueForIdentifier(topic->identifier());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isEmpty());
    // The returned cell must still hear its text: this edit turns the flag from empty to filled.
    text->replaceCharactersInRange({0, 0}, QStringLiteral("x"));
    EXPECT_FALSE(cell->isEmpty());
    // Setting a value and undoing reaches the cell through its row.
    document.step([&] { row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>()), topic); });
    EXPECT_NE(row->valueForColumn(topic), CVObjectValue(text));
    um()->undo();
    EXPECT_EQ(row->valueForColumn(topic), CVObjectValue(text));
    // Once undone, the original text reports to the same cell again, so replacing the value did
    // not replace the cell.
    EXPECT_EQ(text->cellDelegate(), cell);

    // A row goes with its cells; their texts may outlive them.
    auto loose = outline->newItem();
    auto kept = platform::make<CVTextStorage>(QStringLiteral("kept"));
    loose->setValueForColumn(CVObjectValue(kept), topic);
    EXPECT_NE(kept->cellDelegate(), nullptr);
    // Must come before the row is let go: a recorded step could still refer to it and keep it and
    // its cells alive.
    document.clearUndo();
    loose = nullptr;
    // The text outlives its cell through `kept`, so the cell must clear the link as it goes;
    // otherwise the next edit would call into a destroyed object.
    EXPECT_EQ(kept->cellDelegate(), nullptr);
    EXPECT_EQ(kept->document(), nullptr);
}
