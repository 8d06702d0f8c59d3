/*
 * Checks a table column on its own and through the view it belongs to: rounding of its measures,
 * page breaks for printing, and who may edit it. Tests of plain stored values use a bare recording
 * view, while those that need a page width or real rows use FakeOutline, whose source and tree
 * they can change. Several tests keep one column throughout, so the order of the setters matters.
 */
#include "OutlineTestSupport.h"

#include "Editing/CVLiveTextFieldCell.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

// A half goes to the even neighbour: 99.5 and 100.5 both give 100, while 101.5 gives 102. Minimum
// width and position follow the same rule as the width.
TEST(TableColumnTest, WidthsAreWholePointsRoundedHalfToEven)
{
    RecordingOutlineView view;
    auto column = platform::make<CVTableColumn>(&view);
    const std::vector<std::pair<double, float>> cases = {{99.5, 100}, {100.5, 100}, {101.5, 102}, {7.2, 7}, {-0.5, 0}};
    for (auto [given, stored] : cases) {
        column->setWidth(given);
        EXPECT_EQ(column->width(), stored) << given;
        column->setMinimumWidth(given);
        EXPECT_EQ(column->minimumWidth(), stored) << given;
        column->setXPosition(given);
        EXPECT_EQ(column->xPosition(), stored) << given;
    }
    EXPECT_EQ(column->minimumWidth(), 0);
    auto outlineColumn = CVTableColumn::createOutlineColumn(&view);
    EXPECT_EQ(outlineColumn->minimumWidth(), 100);
    EXPECT_TRUE(outlineColumn->isSpringy());
    EXPECT_FALSE(column->isSpringy());
    EXPECT_EQ(column->maximumWidth(), 1000000);
}

// Each call gives the distance from the break before, and the column stores running sums: 499,
// then 499 + 500 = 999, then 999 + 202 = 1201.
TEST(TableColumnTest, PageBreakOffsetsAccumulate)
{
    RecordingOutlineView view;
    auto column = platform::make<CVTableColumn>(&view);
    for (double offset : {499.0, 500.0, 202.0})
        column->addPageBreakAfterOffset(offset);
    EXPECT_EQ(column->pageBreakOffsetCount(), 3u);
    EXPECT_EQ(column->pageBreakOffsetAtIndex(0), 499);
    EXPECT_EQ(column->pageBreakOffsetAtIndex(1), 999);
    EXPECT_EQ(column->pageBreakOffsetAtIndex(2), 1201);
    EXPECT_EQ(column->pageBreakOffsetAtIndex(3), 0) << "at the count";
    // A new print location drops the breaks gathered so far, so they have to be added again after
    // it.
    column->setPrintLocation(5);
    EXPECT_EQ(column->pageBreakOffsetCount(), 0u);
}

TEST(TableColumnTest, SnapToPageBreak)
{
    FakeOutline f(QStringLiteral("A"));
    auto column = platform::make<CVTableColumn>(&f.view);
    column->setPrintLocation(1);
    struct Case {
        float pageWidth;
        double proposed, expected;
    };
    // The snapping point is 498 here: 495 is 3 short and moves up, 504 is 6 past and moves back,
    // 490 is 8 short and is left alone.
    const std::vector<Case> cases = {
        {500, 495, 498}, // right edge lands on the page end
        {500, 490, 490}, // 8 points away: stays
        {500, 504, 498}, // just past the end snaps back
        {500, 3, 3},     // no page boundary before the first page
        {0, 495, 495},   // scaled to fit: no breaks
        {0.5f, 495, 495} // a fraction of a point is no page
    };
    for (const Case &c : cases) {
        // Only the source's page width changes between cases; the column is not told, so it must
        // take the width afresh at each call.
        f.source.pageWidth = c.pageWidth;
        EXPECT_EQ(column->snapToPageBreak(c.proposed), c.expected) << c.pageWidth << " " << c.proposed;
    }
}

TEST(TableColumnTest, FlagsTitlesColoursAndEditability)
{
    FakeOutline f(QStringLiteral("A(A1)"));
    auto column = platform::make<CVTableColumn>(&f.view);
    // A null title is stored as an empty one, so callers never get a null string back.
    column->setTitle(QString());
    EXPECT_TRUE(column->title().isEmpty());
    EXPECT_FALSE(column->title().isNull());

    // The two flags are tied: turning editing off also clears dynamic editing, and turning dynamic
    // editing on makes the column editable again. The row cases further down need it left
    // editable.
    column->setShouldEditDynamically(true);
    column->setEditable(false);
    EXPECT_FALSE(column->shouldEditDynamically());
    EXPECT_FALSE(column->isEditable());
    column->setShouldEditDynamically(true);
    EXPECT_TRUE(column->isEditable());

    // Building the view has already recorded areas, so they are cleared to see only what the
    // colour change asks for.
    f.view.redisplayed.clear();
    column->setBackgroundColor(QColor());
    EXPECT_TRUE(f.view.redisplayed.empty()) << "no colour to no colour redraws nothing";
    EXPECT_EQ(column->defaultLineHeightForCell(dynamic_cast<CVLiveTextFieldCell *>(column->headerCell())), 12)
        << "without a title style";

    CVOutlineRow *parent = f.row(QStringLiteral("A"));
    CVOutlineRow *leaf = f.row(QStringLiteral("A1"));
    struct Case {
        bool summaries, note;
        CVOutlineRow *row;
        bool editable;
    };
    // A row with children is refused only while summaries are hidden, since its value is then not
    // shown; a leaf, or no row at all, is not held back by that. A note column refuses even with
    // summaries on.
    const std::vector<Case> cases = {
        {true, false, nullptr, true}, {false, false, nullptr, true}, {false, false, leaf, true},
        {false, false, parent, false}, {true, false, parent, true},  {true, true, nullptr, false},
    };
    for (const Case &c : cases) {
        column->setShouldShowSummaryValues(c.summaries);
        column->setIsNoteColumn(c.note);
        EXPECT_EQ(column->isEditableInRow(c.row), c.editable);
    }
    // A column cannot be made without a view.
    EXPECT_THROW(platform::make<CVTableColumn>(), platform::Exception);
}
