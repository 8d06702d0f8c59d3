/*
 * Checks columns inside a real outline: their defaults, width rules, string reading, summaries,
 * formatters and, above all, the conversion of cells when a column changes type. A typical test
 * adds a column and rows, clears the undo stack, edits, and then compares the state after undo and
 * redo. Setters report through the outline, where a recorder collects the operations in order.
 * Where a test expects nothing to undo after an edit made outside a step, it first ends the open
 * undo groupings and then asks canUndo.
 */
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Model/CVItem.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVStateSummary.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/Exception.h"
#include "QtPrinting.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

using platform::DecimalNumber;
using platform::Ref;

namespace {

class ColumnTest : public ::testing::Test {
protected:
    // Clearing undo after building the outline keeps its set-up out of what the tests undo.
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    Ref<CVColumn> addColumn(int type)
    {
        auto column = platform::make<CVColumn>(type, outline.get(), QString());
        outline->addColumn(column.get());
        return column;
    }
    Ref<CVItem> addRow()
    {
        auto row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        return row;
    }
    CVObjectValue text(const QString &string) { return CVObjectValue(platform::make<CVTextStorage>(string)); }
    // Each row's cell as text, missing cells as "-".
    QStringList cells(CVColumn *column)
    {
        QStringList list;
        for (const auto &row : outline->rootItem()->children()) {
            bool has = false;
            // Passing false for creation keeps this a pure read, so looking at the cells does not
            // fill in missing ones. A missing cell gives "-", while one that exists without a
            // value gives "nil:".
            const CVObjectValue value = row->valueForColumnCreateHasValue(column, false, &has);
            // Dates are written with a fixed pattern, so the result does not depend on the
            // column's formatter.
            const QString string = value.isDate() ? value.calendarDate().descriptionWithCalendarFormat(QStringLiteral("%Y-%m-%d"))
                                                  : value.stringValue();
            list.append(has ? QStringLiteral("%1:%2").arg(CVObjectValue::typeNameForKind(value.kind()), string)
                            : QStringLiteral("-"));
        }
        return list;
    }

    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

TEST_F(ColumnTest, NewColumnsTakeTheirTypeDefaults)
{
    auto number = addColumn(CVNumberColumnType);
    EXPECT_EQ(number->width(), 100);
    EXPECT_EQ(number->minimumWidth(), 13);
    EXPECT_EQ(number->maximumWidth(), 1000000);
    EXPECT_EQ(number->alignment(), CVTextAlignment::Right);
    EXPECT_TRUE(number->prints());
    EXPECT_EQ(number->plainTextExportWidth(), 40);
    EXPECT_NE(dynamic_cast<CVNumberFormatter *>(number->formatter()), nullptr);
    auto checkbox = addColumn(CVCheckboxColumnType);
    EXPECT_EQ(checkbox->width(), 32);
    EXPECT_FALSE(checkbox->usesFieldEditor());
    EXPECT_EQ(checkbox->formatter(), nullptr);
    auto popUp = addColumn(CVPopUpListColumnType);
    EXPECT_EQ(popUp->minimumWidth(), 20);
    ASSERT_NE(popUp->enumeration(), nullptr);
    EXPECT_EQ(popUp->enumeration()->column(), popUp.get());
    // The column was made with an empty title, so its label falls back to a numbered name.
    EXPECT_EQ(popUp->label(), QStringLiteral("Column #5"));
    EXPECT_FALSE(outline->noteColumn()->usesFieldEditor());
    EXPECT_TRUE(outline->outlineColumn()->usesFieldEditor());
    // Type codes are plain integers. 4 is the pop-up list, and a code that names no type, such as
    // 6, gives a null string and not an error.
    EXPECT_EQ(CVColumnType::humanReadableStringForColumnType(4), QStringLiteral("Pop-up List"));
    EXPECT_TRUE(CVColumnType::humanReadableStringForColumnType(6).isNull());
}

TEST_F(ColumnTest, WidthRules)
{
    auto column = addColumn(CVRichTextColumnType);
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    // The width was 100, below the new minimum, so it is raised to 150. The minimum is announced
    // before the width, which is why the first notification still carries 100 as its width.
    column->setMinimumWidth(150); // raises the width with it
    EXPECT_EQ(column->width(), 150);
    EXPECT_EQ(recorder.operations(), (QStringList{QStringLiteral("outlineColumnDidChangeMinimumWidth"), QStringLiteral("outlineColumnDidChangeWidth")}));
    EXPECT_EQ(recorder.userInfos[0].value(QStringLiteral("newWidth")).toDouble(), 100); // the current width, not the minimum
    // 120 is below both the width and the minimum of 150, yet the setter accepts it and leaves the
    // width alone. Callers cannot assume that the width lies under the maximum.
    column->setMaximumWidth(120); // does not clamp
    EXPECT_EQ(column->width(), 150);
    recorder.clear();
    document.clearUndo();
    // With undo off, the width changes without a notification and without an undo entry.
    column->setWidthIsUndoable(170, false);
    EXPECT_EQ(column->width(), 170);
    EXPECT_TRUE(recorder.names.isEmpty());
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
    // A column outside the list announces nothing.
    outline->statusColumn()->setWidth(40);
    EXPECT_TRUE(recorder.names.isEmpty());
}

TEST_F(ColumnTest, CheckboxReadsStrings)
{
    // States are 0 for unchecked, 1 for indeterminate and 2 for checked. Surrounding spaces and
    // letter case are ignored. The text "2" names no state, even though 2 is the number of the
    // checked state: as digits, only "0" and "1" are read here.
    auto checkbox = addColumn(CVCheckboxColumnType);
    const struct {
        const char *text;
        int state;
    } cases[] = {{"", 0}, {"0", 0}, {"1", 2}, {"no", 0}, {"x", 2}, {" Checked ", 2}, {"indeterminate", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(checkbox->columnValueFromStringInItem(QString::fromUtf8(c.text), nullptr).checkboxState(), c.state) << c.text;
    // Text that names no state is no value.
    for (const char *text : {"0 and more", "has a tab", "2"})
        EXPECT_TRUE(checkbox->columnValueFromStringInItem(QString::fromUtf8(text), nullptr).isNone()) << text;
}

TEST_F(ColumnTest, SettersUndoAndRedoExactly)
{
    auto column = addColumn(CVCheckboxColumnType);
    auto note = platform::make<CVTextStorage>(QStringLiteral("about"));
    // The defaulted comparison takes the note and the summary by address, so undo must bring back
    // the very same objects and not equal ones.
    struct Snapshot {
        QString title;
        float width, minimum, maximum;
        int exportWidth, sortOrder;
        bool prints;
        CVTextStorage *note;
        const CVSummary *summary;
        bool operator==(const Snapshot &) const = default;
    };
    const auto snapshot = [&] {
        return Snapshot{column->title(),       column->width(),     column->minimumWidth(), column->maximumWidth(), column->plainTextExportWidth(),
                        column->sortOrder(),   column->prints(),    column->note(),         column->summaryClass()};
    };
    // Without this, the loop below would go on to undo the adding of the column itself.
    document.clearUndo();
    const Snapshot start = snapshot();
    document.step([&] { column->setTitle(QStringLiteral("Done")); });
    document.step([&] { column->setWidth(60); });
    document.step([&] { column->setMinimumWidth(70); });
    document.step([&] { column->setMaximumWidth(500); });
    document.step([&] { column->setPlainTextExportWidth(9); });
    document.step([&] { column->setSortOrder(-1); });
    document.step([&] { column->setPrints(false); });
    document.step([&] { column->setNote(note.get()); });
    document.step([&] { column->setSummaryClass(CVStateSummary::shared()); });
    const Snapshot end = snapshot();
    while (um()->canUndo())
        um()->undo();
    EXPECT_TRUE(snapshot() == start);
    while (um()->canRedo())
        um()->redo();
    EXPECT_TRUE(snapshot() == end);
    // Setting the minimum to 70 raised the width from 60, and the maximum of 500 left it there.
    // Redo has to reproduce the raised width and not the 60 that was set by hand.
    EXPECT_EQ(column->width(), 70);
}

TEST_F(ColumnTest, InvalidSummaryRaisesBeforeAnyChange)
{
    auto text = addColumn(CVRichTextColumnType);
    document.clearUndo();
    try {
        // The check on the summary comes before any state is touched, so the column has no summary
        // afterwards and nothing can be undone.
        text->setSummaryClass(CVStateSummary::shared());
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("The summary type 'State' is not valid for 'Rich Text' columns"));
    }
    EXPECT_EQ(text->summaryClass(), nullptr);
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
}

TEST_F(ColumnTest, TypeChangeConvertsEveryCellAndUndoRestoresThem)
{
    // One row is made for each input. Expected entries have the form "kind:string" that cells()
    // writes, in row order.
    struct Case {
        int from;
        int to;
        QStringList input; // "" leaves the cell at the type's default
        QStringList expected;
    };
    // Text that the new type cannot read becomes "nil:", as "abc" does for a number. Going to rich
    // text uses the shown form, so 1234.5 becomes "1,234.50", and an empty number becomes an empty
    // text, not a nil. A bare "90" as a duration is 90 hours, 90 x 3600 = 324000 seconds. As a
    // checkbox, 0.4 is unchecked and 7 is checked.
    const Case cases[] = {
        {CVRichTextColumnType, CVCheckboxColumnType, {"yes", "0", "", "no"}, {"NSNumber:2", "NSNumber:0", "NSNumber:0", "NSNumber:0"}},
        {CVCheckboxColumnType, CVRichTextColumnType, {"1", "", "0"}, {"CVTextStorage:2", "CVTextStorage:0", "CVTextStorage:0"}},
        {CVRichTextColumnType, CVPopUpListColumnType, {"a", "b", "a", ""}, {"CVEnumerationMember:a", "CVEnumerationMember:b", "CVEnumerationMember:a", "nil:"}},
        {CVRichTextColumnType, CVNumberColumnType, {"12.5", "abc", "1,000"}, {"NSDecimalNumber:12.5", "nil:", "NSDecimalNumber:1000"}},
        {CVNumberColumnType, CVRichTextColumnType, {"1234.5", "", "-3"}, {"CVTextStorage:1,234.50", "CVTextStorage:", "CVTextStorage:-3.00"}},
        {CVNumberColumnType, CVCheckboxColumnType, {"0.4", "7"}, {"NSNumber:0", "NSNumber:2"}},
        {CVPopUpListColumnType, CVRichTextColumnType, {"x", "y"}, {"CVTextStorage:x", "CVTextStorage:y"}},
        {CVRichTextColumnType, CVDurationColumnType, {"90", "soon"}, {"NSDecimalNumber:324000", "nil:"}},
        {CVRichTextColumnType, CVDateColumnType, {"12/25/26", "someday"}, {"NSCalendarDate:2026-12-25", "nil:"}},
        {CVDateColumnType, CVRichTextColumnType, {"01/02/03"}, {"CVTextStorage:01/02/03"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(QString::number(c.from), QString::number(c.to)).toStdString());
        // Replaces the fixture's outline, which addColumn, addRow and cells all use, so each case
        // starts without the rows of the one before.
        outline = platform::make<CVOutline>(&document);
        auto column = addColumn(c.from);
        for (const QString &input : c.input) {
            auto row = addRow();
            // The member must be in the column's list before the row's string can name it.
            if (c.from == CVPopUpListColumnType && !input.isEmpty())
                column->enumeration()->addMemberWithName(input);
            if (!input.isEmpty())
                row->setStringForColumn(input, column.get());
            // Reading the value creates a cell that was left unset, so that an empty input shows
            // the type's default and not "-".
            row->valueForColumn(column.get());
        }
        document.clearUndo();
        const QStringList before = cells(column.get());
        // Holding a Ref keeps the old formatter alive while the column uses another one. Otherwise
        // the comparison by address after undo could meet a new object at a reused address.
        Ref<CVFormatter> oldFormatter(column->formatter());
        const CVTextAlignment oldAlignment = column->alignment();
        document.step([&] { column->setTypeCode(c.to); });
        EXPECT_EQ(column->typeCode(), c.to);
        EXPECT_EQ(cells(column.get()), c.expected);
        if (c.to == CVPopUpListColumnType) {
            // The inputs "a", "b", "a" and "" make two members: equal strings share one, and the
            // empty string makes none. Members stand in order of first appearance.
            ASSERT_EQ(column->enumeration()->memberCount(), 2);
            EXPECT_EQ(column->enumeration()->memberAtIndex(0)->name(), QStringLiteral("a"));
        }
        const QStringList after = cells(column.get());
        // Undo must restore the formatter and the alignment along with the type and the cells,
        // since the type change replaces them with the defaults of the new type.
        um()->undo();
        EXPECT_EQ(column->typeCode(), c.from);
        EXPECT_EQ(cells(column.get()), before);
        EXPECT_EQ(column->formatter(), oldFormatter.get());
        EXPECT_EQ(column->alignment(), oldAlignment);
        um()->redo();
        EXPECT_EQ(cells(column.get()), after);
        if (c.to == CVPopUpListColumnType) {
            // Redo gives the cells members of the column's own list.
            for (const auto &row : outline->rootItem()->children()) {
                // An empty cell has no member and is passed over. A member left from another
                // enumeration could show the right name and still be wrong, so the owner is
                // compared.
                if (CVEnumerationMember *member = row->valueForColumnCreateHasValue(column.get(), false, nullptr).member())
                    EXPECT_EQ(member->enumeration(), column->enumeration());
            }
        }
        // Drops the undo entries of this case before the next one replaces the outline they refer
        // to.
        document.clearUndo();
    }
}

TEST_F(ColumnTest, TypeChangeDropsAnInvalidSummaryAndAnnouncesBoth)
{
    auto checkbox = addColumn(CVCheckboxColumnType);
    checkbox->setSummaryClass(CVStateSummary::shared());
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    checkbox->setTypeCode(CVRichTextColumnType);
    EXPECT_EQ(checkbox->summaryClass(), nullptr);
    // Both changes are announced, the type first and then the summary lost because of it. An
    // observer of the first operation must not expect the summary's own notice to have come
    // already.
    EXPECT_EQ(recorder.operations(), (QStringList{QStringLiteral("changeColumnType"), QStringLiteral("changeSummaryType")}));
}

TEST_F(ColumnTest, FormatterAndAlignmentChangesKeepValues)
{
    auto number = addColumn(CVNumberColumnType);
    auto row = addRow();
    row->setStringForColumn(QStringLiteral("2.5"), number.get());
    const CVObjectValue value = row->valueForColumn(number.get());
    auto same = platform::make<CVNumberFormatter>();
    document.clearUndo();
    // Equality is by content, so a different object with the same settings is ignored and leaves
    // no undo entry.
    number->setFormatter(same.get()); // equal: nothing happens
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
    // The first character groups thousands and the second is the decimal sign, so the stored 2.5
    // is shown as "2,50". The value itself does not change.
    auto european = platform::make<CVNumberFormatter>(u'.', u',');
    document.step([&] { number->setFormatter(european.get()); });
    EXPECT_EQ(number->formatter(), european.get());
    EXPECT_EQ(row->valueForColumn(number.get()), value);
    EXPECT_EQ(row->stringValueForColumn(number.get()), QStringLiteral("2,50"));
    document.step([&] { number->setAlignment(CVTextAlignment::Center); });
    EXPECT_EQ(number->alignment(), CVTextAlignment::Center);
    // The first undo takes back the centered alignment, the second the formatter.
    um()->undo();
    um()->undo();
    EXPECT_EQ(number->alignment(), CVTextAlignment::Right);
    EXPECT_NE(number->formatter(), european.get());
    // A rich-text column takes no formatter at all.
    outline->outlineColumn()->setFormatter(european.get());
    EXPECT_EQ(outline->outlineColumn()->formatter(), nullptr);
}

TEST_F(ColumnTest, DetachedColumnChangesTypeQuietly)
{
    auto column = platform::make<CVColumn>(CVRichTextColumnType, outline.get(), QString());
    // The recorder listens to every notification of the outline. The column was made for this
    // outline but never added, so its type and formatter change and nothing is posted.
    NotificationRecorder recorder(outline.get());
    column->setTypeCode(CVNumberColumnType);
    EXPECT_EQ(column->typeCode(), CVNumberColumnType);
    EXPECT_NE(column->formatter(), nullptr);
    EXPECT_TRUE(recorder.names.isEmpty());
}

TEST_F(ColumnTest, RemovingAMemberEmptiesItsCells)
{
    auto popUp = addColumn(CVPopUpListColumnType);
    CVEnumerationMember *red = popUp->enumeration()->addMemberWithName(QStringLiteral("red"));
    auto a = addRow();
    auto b = addRow();
    // One cell gets the member itself and the other gets it by name, to show that both hold the
    // same member. The column is told directly that the member will go, and must empty both cells.
    a->setValueForColumn(CVObjectValue(red), popUp.get());
    b->setStringForColumn(QStringLiteral("red"), popUp.get());
    popUp->enumerationWillRemoveMember(red);
    EXPECT_TRUE(a->valueForColumn(popUp.get()).isNone());
    EXPECT_TRUE(b->valueForColumn(popUp.get()).isNone());
}
