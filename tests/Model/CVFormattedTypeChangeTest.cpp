/*
 * Converts columns between types and swaps their formatters, checking what the cells show
 * afterwards. The fixture provides an empty outline, a helper that adds a column with rows, and
 * shown(), which reads the column's cells as text in row order. The conversion test runs a table
 * of source and target types through change, undo and redo; the other test covers what
 * setFormatter accepts, ignores or replaces.
 */
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/CalendarDate.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class FormattedTypeChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default time zone is shared by the process. Fixing it to UTC keeps the date cells
        // independent of the machine, and TearDown resets it so that later tests do not inherit
        // it.
        platform::CalendarDate::setDefaultTimeZone(QTimeZone::utc());
        outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
    }
    void TearDown() override { platform::CalendarDate::setDefaultTimeZone(QTimeZone()); }
    // Adds one row per text, so results from shown() line up with the texts by position. An empty
    // text leaves its cell unset but still gets a row.
    Ref<CVColumn> addColumn(int type, const QStringList &texts)
    {
        auto column = platform::make<CVColumn>(type, outline.get(), QString());
        outline->addColumn(column.get());
        for (const QString &text : texts) {
            Ref<CVItem> row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            if (!text.isEmpty())
                row->setStringForColumn(text, column.get());
        }
        document.clearUndo();
        return column;
    }
    // Reads without creating cells (the false argument), so looking at a column does not alter the
    // rows under test. The text comes from the column, and so reflects its current type and
    // formatter.
    QStringList shown(CVColumn *column)
    {
        QStringList list;
        for (const auto &row : outline->rootItem()->children())
            list.append(column->stringValueOfColumnValue(row->valueForColumnCreateHasValue(column, false, nullptr)));
        return list;
    }
    platform::UndoManager *um() { return document.undoManager(); }

    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

// Each conversion: the cells as the new type shows them; undo gives back the
// old cells and formatter, redo the converted cells.
TEST_F(FormattedTypeChangeTest, FormattedColumnsConvertThroughTheirFormatters)
{
    struct Case {
        int from;
        QStringList input;
        int to;
        QStringList expected;
    };
    // Expected texts follow the formatter involved. 1234.5 becomes "1,234.50"; "10h" becomes "1d
    // 2h", a day being 8 hours; a bare "3" turned into a duration is read as hours. Text that
    // cannot be read, such as "later" or "never", leaves the cell empty. Parentheses mean a
    // negative number, and a space may separate thousands.
    const Case cases[] = {
        {CVNumberColumnType, {"1234.5", "7", ""}, CVPopUpListColumnType, {"1,234.50", "7.00", ""}},
        {CVDurationColumnType, {"10h", "2d"}, CVRichTextColumnType, {"1d 2h", "2d"}},
        {CVRichTextColumnType, {"1d 2h", "3", "later"}, CVDurationColumnType, {"1d 2h", "3h", ""}},
        {CVDateColumnType, {"12/25/26", ""}, CVPopUpListColumnType, {"12/25/26", ""}},
        {CVPopUpListColumnType, {"2026-12-25", "never"}, CVDateColumnType, {"12/25/26", ""}},
        {CVNumberColumnType, {"(1,234.50)", "1 234"}, CVRichTextColumnType, {"-1,234.50", "1,234.00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(QString::number(c.from), QString::number(c.to)).toStdString());
        Ref<CVColumn> column = platform::make<CVColumn>(c.from, outline.get(), QString());
        outline->addColumn(column.get());
        // The list gets its members before the rows are filled, so the texts have members to refer
        // to.
        if (c.from == CVPopUpListColumnType)
            column->enumeration()->addMembersWithNamesFromArray(c.input);
        for (const QString &text : c.input) {
            Ref<CVItem> row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            if (!text.isEmpty())
                row->setStringForColumn(text, column.get());
        }
        document.clearUndo();
        // Taken as shown rather than from the input, since the two differ: "10h" already reads "1d
        // 2h" before any conversion.
        const QStringList before = shown(column.get());
        // Keeps the old formatter alive through the conversion, so the comparison after undo
        // proves that the same object came back and not an equal one.
        Ref<CVFormatter> oldFormatter(column->formatter());

        document.step([&] { column->setTypeCode(c.to); });
        EXPECT_EQ(shown(column.get()), c.expected);
        if (c.to == CVPopUpListColumnType) {
            // The new list is expected to hold the converted texts in sorted order, with no member
            // for empty cells.
            QStringList names = c.expected;
            names.removeAll(QString());
            names.sort();
            EXPECT_EQ(column->enumeration()->memberNames(), names);
        }
        um()->undo();
        EXPECT_EQ(column->typeCode(), c.from);
        EXPECT_EQ(column->formatter(), oldFormatter.get());
        EXPECT_EQ(shown(column.get()), before);
        um()->redo();
        EXPECT_EQ(shown(column.get()), c.expected);

        document.clearUndo();
        outline->removeColumn(column.get());
        // Rows must go as well as the column: shown() walks every child of the root, so leftovers
        // would add entries to the next case's list.
        while (outline->rootItem()->hasChildren())
            outline->rootItem()->removeChildItem(outline->rootItem()->firstChild());
        document.clearUndo();
    }
}

TEST_F(FormattedTypeChangeTest, FormatterChangesKeepValuesAndRefuseForeignFormatters)
{
    Ref<CVColumn> dates = addColumn(CVDateColumnType, {"12/25/26"});
    ASSERT_NE(dynamic_cast<CVDateFormatter *>(dates->formatter()), nullptr);

    // The same formatter again, or an equal one, is no change.
    dates->setFormatter(dates->formatter());
    // A separate object that equals the column's default date formatter. It must count as no
    // change, so the comparison is by content, not by pointer.
    dates->setFormatter(CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%m/%d/%y"), true).get());
    // Closes any open undo group first, so that a step recorded by mistake would be counted on the
    // next line.
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_EQ(um()->undoCount(), 0);

    // The date itself is untouched; the same value now reads "2026-12-25". The temporary Ref ends
    // with the statement, so the column must keep a reference of its own.
    document.step([&] { dates->setFormatter(CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%Y-%m-%d"), true).get()); });
    EXPECT_EQ(shown(dates.get()), (QStringList{"2026-12-25"}));
    document.step([&] { dates->setFormatter(platform::make<CVNumberFormatter>().get()); });
    auto *fallback = dynamic_cast<CVDateFormatter *>(dates->formatter());
    ASSERT_NE(fallback, nullptr) << "a number formatter on a date column gives the default date formatter";
    // The fallback is the default format, not the "%Y-%m-%d" that was in place. Undo then brings
    // the replaced formatter back.
    EXPECT_EQ(fallback->dateFormat(), QStringLiteral("%m/%d/%y"));
    um()->undo();
    EXPECT_EQ(shown(dates.get()), (QStringList{"2026-12-25"}));

    Ref<CVColumn> durations = addColumn(CVDurationColumnType, {"10h"});
    ASSERT_NE(dynamic_cast<CVDurationFormatter *>(durations->formatter()), nullptr);
    durations->setTypeCode(CVCheckboxColumnType);
    // A checkbox column has no formatter at all, so callers of formatter() must allow for null.
    EXPECT_EQ(durations->formatter(), nullptr);
}
