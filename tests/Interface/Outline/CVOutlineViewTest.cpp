/*
 * Checks what settings an outline view starts with and how its setters, data source, columns, idle
 * measuring and live resize change them. Some tests read the flags of a bare view; others lay out
 * rows through FakeOutline and look at cells or timers. The timer tests install a hand-driven
 * timer source before the view exists and remove it after the view is gone, so time moves only
 * when the test advances it.
 */
#include "OutlineTestSupport.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class UndoTarget : public platform::RefCounted {};

// A data source with its own undo manager, so a test can see which undo actions survive a change
// of data source.
struct UndoSource : FakeTreeSource {
    using FakeTreeSource::FakeTreeSource;
    platform::Ref<platform::UndoManager> undo = platform::make<platform::UndoManager>();
    platform::UndoManager *undoManagerForOutlineView(CVOutlineView *) override { return undo.get(); }
};

} // namespace

TEST(OutlineViewTest, DefaultsAtCreation)
{
    CVOutlineView view;
    const auto &flags = view.flags();
    EXPECT_TRUE(flags.isStatusVisible && flags.canChangeOutlineContent && flags.canChangeOutlineStructure
                && flags.canChangeOutlineStyle && flags.canSelectOutlineContent && flags.shouldDrawAlternateRowColors
                && flags.shouldDrawOtherBackgroundColors && flags.usesRuler && flags.selectsPastedRows
                && flags.selectsOnRightMouseDown && flags.shouldEditOnFirstMouse);
    EXPECT_FALSE(flags.shouldDrawNotesInline || flags.inlineNotesSpanView || flags.shouldDrawFolded
                 || flags.showRowStyles || flags.drawsGradientSelection || flags.allowOnlyDragOnFirstMouse);
    EXPECT_EQ(view.leftMarginWidth(), 10);
    EXPECT_EQ(view.selectionCell()->curveRadius(), 7);
    EXPECT_EQ(view.rootRow(), nullptr);
    EXPECT_EQ(view.dataSource(), nullptr);
    EXPECT_EQ(view.firstRow(), nullptr);
    EXPECT_EQ(view.lastVisibleRow(), nullptr);
}

TEST(OutlineViewTest, SameDataSourceAgainChangesNothing)
{
    auto outline = platform::make<CVOutline>(nullptr);
    UndoSource source(outline.get());
    source.build(QStringLiteral("A B"));
    CVOutlineView view;
    auto target = platform::make<UndoTarget>();
    // Stands in for the target the view would set itself, so that an action registered on it
    // counts as the view's own.
    view.m_undoTarget = target.get();
    view.setDataSource(&source);
    view.layoutCells();
    CVRootRow *root = view.rootRow();
    source.undo->registerUndo(static_cast<const platform::RefCounted *>(target.get()), [] {});
    platform::UndoManager::endTopLevelGroupings();
    ASSERT_TRUE(source.undo->canUndo());
    // Setting the same source again must do nothing: a real change drops both the rows and the
    // undo actions, as passing null below shows.
    view.setDataSource(&source);
    EXPECT_EQ(view.rootRow(), root) << "rows are not rebuilt";
    EXPECT_TRUE(source.undo->canUndo()) << "no undo action is removed";
    view.setDataSource(nullptr);
    EXPECT_FALSE(source.undo->canUndo());
    EXPECT_EQ(view.rootRow(), nullptr);
}

TEST(OutlineViewTest, CapabilitiesGateExactlyTheirMessages)
{
    auto outline = platform::make<CVOutline>(nullptr);
    using P = CVOutlineViewDatasourceProtocol;
    // Pairs a capability bit with the flag it must switch on. The flag is a pointer to member, so
    // the loops can read it from each new view.
    struct Case {
        std::uint32_t caps;
        bool CVOutlineView::Flags::*flag;
    };
    const std::vector<Case> cases = {
        {P::TextViewDoCommandBySelector, &CVOutlineView::Flags::dataSourceRespondsToTextViewDoCommandBySelector},
        {P::ValidateAction, &CVOutlineView::Flags::dataSourceRespondsToValidateAction},
        {P::DidEndEditing, &CVOutlineView::Flags::dataSourceRespondsToDidEndEditing},
        {P::TextSelectionChanged, &CVOutlineView::Flags::dataSourceRespondsToTextSelectionChanged},
        {P::ShouldDragItems, &CVOutlineView::Flags::dataSourceRespondsToShouldDragItems},
        {P::WillDisplay, &CVOutlineView::Flags::dataSourceRespondsToWillDisplay},
        {P::DraggingEntered, &CVOutlineView::Flags::dataSourceRespondsToDraggingEntered},
        {P::DraggingExited, &CVOutlineView::Flags::dataSourceRespondsToDraggingExited},
        {P::DraggingPerformed, &CVOutlineView::Flags::dataSourceRespondsToDraggingPerformed},
    };
    // Each source offers one capability of the table, then the whole table is checked: the
    // matching flag must be set and the other eight clear. A bit wired to the wrong flag therefore
    // fails at both flags.
    for (const Case &c : cases) {
        FakeTreeSource source(outline.get());
        // A text-view-only answer (the plain delegate form) counts for nothing.
        source.m_capabilities = c.caps | P::ToggleEditingNote;
        CVOutlineView view;
        view.setDataSource(&source);
        for (const Case &other : cases)
            EXPECT_EQ(view.flags().*other.flag, other.flag == c.flag);
        view.setDataSource(nullptr);
        for (const Case &other : cases)
            EXPECT_FALSE(view.flags().*other.flag);
    }
}

TEST(OutlineViewTest, ConfigurationSetters)
{
    // Lets the test decide whether an attachment editor agrees to stop, which setShouldDrawFolded
    // depends on.
    struct FoldRefusingView : RecordingOutlineView {
        bool stopEditingAnyAttachments() override { return !attachmentEditorRefuses; }
        bool attachmentEditorRefuses = false;
    } view;
    // An alpha of 0.05 comes back as about 0.1, with the red untouched. The tolerance is needed
    // because QColor stores its channels as integers.
    view.setBackgroundColor(QColor::fromRgbF(1, 0, 0, 0.05f));
    EXPECT_NEAR(view.backgroundColor().alphaF(), 0.1, 0.002);
    EXPECT_EQ(view.backgroundColor().redF(), 1.0f);

    // Selecting is switched off by its own setter, yet allowing content changes turns it on again:
    // content that can be changed can also be selected.
    view.setCanSelectOutlineContent(false);
    view.setCanChangeOutlineContent(false);
    EXPECT_FALSE(view.canSelectOutlineContent());
    view.setCanChangeOutlineContent(true);
    EXPECT_TRUE(view.canSelectOutlineContent());

    view.setDrawsGradientSelection(true);
    EXPECT_EQ(view.selectionCell()->curveRadius(), 3);
    view.setDrawsGradientSelection(false);
    EXPECT_EQ(view.selectionCell()->curveRadius(), 7);

    view.attachmentEditorRefuses = true;
    view.setShouldDrawFolded(true);
    EXPECT_FALSE(view.shouldDrawFolded()) << "refused while an attachment editor will not stop";
    view.attachmentEditorRefuses = false;
    view.setShouldDrawFolded(true);
    EXPECT_TRUE(view.shouldDrawFolded());

    // Emptied so that requests from the earlier setters do not count against this one.
    view.redisplayed.clear();
    view.setAlternateColor(QColor());
    EXPECT_TRUE(view.redisplayed.empty());
}

TEST(OutlineViewTest, HeaderDisplayModes)
{
    CVOutlineView view;
    auto outlineColumn = CVTableColumn::createOutlineColumn(&view);
    auto note = platform::make<CVTableColumn>(&view);
    note->setIsNoteColumn(true);
    auto other = platform::make<CVTableColumn>(&view);
    view.setOutlineColumn(outlineColumn.get());
    view.insertColumnAtIndexLoadData(outlineColumn.get(), 0, false);
    view.insertColumnAtIndexLoadData(note.get(), 1, false);
    struct Case {
        int mode;
        bool third, shown;
    };
    // Mode 0 shows the header with two or three columns, mode 1 with neither, mode 2 only with
    // three. The two-column cases come first because the third column, once inserted, stays.
    const std::vector<Case> cases = {{0, false, true}, {1, false, false}, {2, false, false},
                                     {2, true, true},  {1, true, false},  {0, true, true}};
    for (const Case &c : cases) {
        if (c.third && view.tableColumns().size() == 2)
            view.insertColumnAtIndexLoadData(other.get(), 2, false);
        view.setHeaderDisplayMode(c.mode);
        EXPECT_EQ(view.headerView() != nullptr, c.shown) << c.mode << " " << c.third;
    }
}

// Idle measuring ticks only while it has rows to measure: once the slices
// rest, nothing wakes the process until a layout pass gives them work again.
TEST(OutlineViewTest, IdleMeasuringStopsTickingOnceItRests)
{
    platform::ManualTimerSource timers;
    // Installed before the outline is built, so the view's timers come from here. The inner block
    // destroys the outline before the shared source is reset.
    platform::TimerSource::setShared(&timers);
    {
        QStringList rows;
        for (int i = 0; i < 200; ++i)
            rows << QStringLiteral("R%1").arg(i);
        FakeOutline f(rows.join(u' '));
        f.view.grab(); // the first paint, which rows out of sight wait for
        timers.advance(5);
        ASSERT_TRUE(f.view.isIdleMeasuringResting());
        EXPECT_TRUE(f.row(QStringLiteral("R199"))->isMeasured());
        EXPECT_EQ(timers.activeTimerCount(), 0) << "a timer still ticks with nothing to measure";

        // A scroll's layout pass sets the slices going again, and they stop again.
        f.view.layoutCells();
        EXPECT_GT(timers.activeTimerCount(), 0);
        timers.advance(5);
        EXPECT_TRUE(f.view.isIdleMeasuringResting());
        EXPECT_EQ(timers.activeTimerCount(), 0);
    }
    platform::TimerSource::setShared(nullptr);
}

// After a column is inserted without loading, rows have no cell for it, and
// the cell at an index would be another column's.
TEST(OutlineViewTest, CellLookupFollowsTheColumnNotTheIndex)
{
    FakeOutline f(QStringLiteral("A B"));
    CVOutlineRow *a = f.row(QStringLiteral("A"));
    CVOutlineViewCellProtocol *topic = f.view.cellAtRowColumn(a, f.column.get());
    ASSERT_TRUE(topic);
    auto inserted = platform::make<CVTableColumn>(&f.view);
    // Row A still holds only its old cells, while the topic column has moved to index 1. A lookup
    // by index would hand the topic cell to the new column; the right answer there is null.
    f.view.insertColumnAtIndexLoadData(inserted.get(), 0, false);
    EXPECT_EQ(f.view.cellAtRowColumn(a, inserted.get()), nullptr);
    EXPECT_EQ(f.view.cellAtRowColumn(a, f.column.get()), topic);
    f.view.reloadColumn(inserted.get());
    EXPECT_NE(f.view.cellAtRowColumn(a, inserted.get()), nullptr);
    EXPECT_EQ(f.view.cellAtRowColumn(a, f.column.get()), topic);
}

TEST(OutlineViewTest, LiveResizeEndsAfterAQuietDelay)
{
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    {
        FakeOutline f(QStringLiteral("A"));
        // With a delay of 0.25, the resize at 0 would end at 0.25, but the second one at 0.2 moves
        // the end to 0.45. So at 0.4 the resize is still live and at 0.5 it is over.
        CVOutlineView::setLiveResizeEndDelay(0.25);
        // As the window system reports the user's drag (a program's resize is
        // no live resize: the window's own test shows both).
        f.view.windowResizedByUser();
        EXPECT_TRUE(f.view.flags().isInLiveResize);
        timers.advance(0.2);
        f.view.windowResizedByUser();
        timers.advance(0.2);
        EXPECT_TRUE(f.view.flags().isInLiveResize) << "each resize restarts the delay";
        timers.advance(0.1);
        EXPECT_FALSE(f.view.flags().isInLiveResize);
    }
    platform::TimerSource::setShared(nullptr);
}
