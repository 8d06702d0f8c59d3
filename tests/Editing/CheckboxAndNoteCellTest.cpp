/*
 * Checks the checkbox and note cells through the calls an outline view makes: tell the cell about
 * its row, ask whether a point is to be tracked, track the press, draw. The press is passed in as
 * an argument, while the events after it come from a script installed as the current mouse source.
 * Results are read from the cell's state, from the stub view's call counters and from reference
 * images. The stub's fields stand for the selection and the column being edited, so they are set
 * before the calls that depend on them.
 */
#include "Editing/CVCheckboxCell.h"
#include "Editing/CVNoteCell.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Varn/AppKit/VAImage.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"
#include "StubOutlineView.h"

#include <gtest/gtest.h>

using platform::make;
using platform::Ref;

namespace {

// Makes its script the current mouse source for one block. The destructor sets the source to null
// instead of bringing back an earlier one, so scopes must not be nested: the end of the inner one
// would leave the outer one without its script.
struct ScriptScope {
    platform::ScriptedMouseTracking script;
    ScriptScope() { platform::MouseTrackingSource::setCurrent(&script); }
    ~ScriptScope() { platform::MouseTrackingSource::setCurrent(nullptr); }
};

// Sets the location and leaves the event's other fields at their defaults.
platform::Event pressAt(QPointF point)
{
    platform::Event event;
    event.location = point;
    return event;
}

} // namespace

TEST(CheckboxCell, ClicksCycleThroughCheckedAndNoneIsNotClickable)
{
    const QRectF frame(0, 0, 20, 20);
    // The point comes from the cell's own layout, using two throwaway cells, so it stays on the
    // box if the layout changes.
    const QPointF centre = make<CVCheckboxCell>()->imageRectForBounds(make<CVCheckboxCell>()->checkboxRectForFrame(frame)).center();
    struct Case {
        int from;
        int to;
    } cases[] = {{CVCheckboxCell::Mixed, CVCheckboxCell::Checked},
                 {CVCheckboxCell::Checked, CVCheckboxCell::Unchecked},
                 {CVCheckboxCell::Unchecked, CVCheckboxCell::Checked}};
    for (const Case &c : cases) {
        Ref<CVCheckboxCell> cell = make<CVCheckboxCell>();
        cell->setCheckState(c.from);
        ASSERT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(centre, nullptr, frame), CVCellShouldTrackMouse);
        ScriptScope scope;
        // Queued before tracking starts, because tracking takes its later events from the script.
        // The release is at the same point as the press, which makes it a full click.
        scope.script.release(centre);
        EXPECT_EQ(cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(centre), nullptr, frame, nullptr, nullptr),
                  CVCellTrackingActed);
        EXPECT_EQ(cell->checkState(), c.to) << c.from;
    }
    // Released off the box: acted, but the state stays.
    Ref<CVCheckboxCell> cell = make<CVCheckboxCell>();
    // The scopes in the loop have ended by now, so this one does not nest. It lasts to the end of
    // the test.
    ScriptScope scope;
    scope.script.release(QPointF(60, 60));
    EXPECT_EQ(cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(centre), nullptr, frame, nullptr, nullptr),
              CVCellTrackingActed);
    // No state was set on this cell, so the check also relies on a new cell being Unchecked.
    EXPECT_EQ(cell->checkState(), CVCheckboxCell::Unchecked);
    cell->setCheckState(CVCheckboxCell::NoState);
    // The same point was tracked in the loop above; with NoState the click goes to row selection
    // instead.
    EXPECT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(centre, nullptr, frame), CVCellShouldSelectRows);
    cell->setCheckState(CVCheckboxCell::Checked);
    // Half a point inside the frame's corner but off the box: being in the frame is not enough to
    // be tracked.
    EXPECT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(QPointF(19.5, 19.5), nullptr, frame), CVCellShouldSelectRows);
    EXPECT_TRUE(cell->requireFirstLineCenterlineAlignment());
}

TEST(CheckboxCell, StatesAndAnimationOpacityDrawnAsTheReference)
{
    // Five slots of 20 points: states 0 to 3, then a checked cell part-way through its animation.
    // The image has two pixels to a point, so state 3, drawn from 60 to 80 points, is read back
    // below as pixels 120 to 159.
    const QImage image = reference::render(QSizeF(100, 16), [](QPainter &p) {
        for (int state = 0; state < 4; ++state) {
            Ref<CVCheckboxCell> cell = make<CVCheckboxCell>();
            cell->setCheckState(state);
            cell->drawWithFrameInViewRowColumn(&p, QRectF(state * 20, 0, 20, 16), nullptr, nullptr, nullptr);
        }
        Ref<CVCheckboxCell> fading = make<CVCheckboxCell>();
        fading->setCheckState(CVCheckboxCell::Checked);
        fading->setAnimationParameter(0.3);
        fading->drawWithFrameInViewRowColumn(&p, QRectF(80, 0, 20, 16), nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("checkbox-states")));
    // State 3 draws nothing at all.
    for (int y = 0; y < 32; ++y)
        for (int x = 120; x < 160; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

namespace {

// One row of the table: the inputs in field order, then the name of the image expected for them.
// The rows are filled by position, so the order of the fields must not change without them.
struct NoteCase {
    const char *name;
    bool selected;
    bool single;
    bool inlineNotes;
    bool hasText;
    bool editable;
    bool expanded;
    bool highlighted;
    const char *image; // null: nothing drawn
};

} // namespace

TEST(NoteCell, ImagesFollowSelectionInlineNotesTextAndEditing)
{
    const NoteCase cases[] = {
        {"one of several selected", true, false, true, true, true, false, false, "Note"},
        {"not inline", true, true, false, true, true, false, false, "Note"},
        {"inline, open", true, true, true, true, true, true, false, "Note-Open"},
        {"inline, closed", true, true, true, true, true, false, false, "Note-Closed"},
        {"inline, empty, editable", true, true, true, false, true, false, false, "Note-Add"},
        {"inline, empty, read-only", true, true, true, false, false, false, false, nullptr},
        {"unselected, empty", false, false, true, false, true, false, false, nullptr},
        {"highlighted, closed", true, true, true, true, true, false, true, "Note-Highlighted-Closed"},
    };
    CellTexts texts;
    CVItem *item = reinterpret_cast<CVItem *>(0x10); // an identity only
    // Only has to differ from `item`. Neither address points at an object, so they may be compared
    // but not dereferenced.
    CVItem *other = reinterpret_cast<CVItem *>(0x20);
    const QImage image = reference::render(QSizeF(8 * 20, 16), [&](QPainter &p) {
        int index = 0;
        for (const NoteCase &c : cases) {
            StubOutlineView view;
            view.notesInline = c.inlineNotes;
            view.canChangeContent = c.editable;
            // Three situations in one field: this row's item when it is the single selection, null
            // when several rows are selected, and another item when this row is not selected.
            view.singleSelected = c.single ? item : (c.selected ? nullptr : other);
            StubOutlineRow row(&view);
            row.rowItem = item;
            Ref<CVNoteCell> cell = make<CVNoteCell>();
            cell->bindObjectValue(CVObjectValue(texts.text(c.hasText ? QStringLiteral("note") : QString())), nullptr,
                                  nullptr);
            cell->setDrawExpanded(c.expanded);
            // Gives the cell its row, selection, highlight and editing flag. It comes after the
            // view and row are filled in and before the cell is asked for its image or drawn.
            cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, &row, c.selected,
                                                                                c.highlighted, false);
            VAImage *shown = cell->imageToDrawInView(&view);
            // A missing image on either side becomes an empty string, so the rows that expect
            // nothing go through the same comparison.
            EXPECT_EQ(shown ? shown->name() : QString(), c.image ? QString::fromLatin1(c.image) : QString()) << c.name;
            const QRectF frame(index * 20, 0, 20, 16);
            // Painted before the cell, so the highlighted image is compared on a dark ground
            // instead of white.
            if (c.highlighted)
                p.fillRect(frame, QColor(40, 80, 160));
            cell->drawWithFrameInViewRowColumn(&p, frame, &view, &row, nullptr);
            ++index;
        }
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("note-cases")));
}

TEST(NoteCell, ClicksOpenANoteAtOnceAndAddOrEndEditingAnEmptyOne)
{
    CellTexts texts;
    CVItem *item = reinterpret_cast<CVItem *>(0x10);
    StubOutlineView view;
    view.notesInline = true;
    view.singleSelected = item;
    StubOutlineRow row(&view);
    row.rowItem = item;
    const QRectF frame(0, 0, 12, 12);
    const QPointF inside(6, 6);

    Ref<CVNoteCell> cell = make<CVNoteCell>();
    cell->bindObjectValue(CVObjectValue(texts.text(QStringLiteral("note"))), nullptr, nullptr);
    cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, &row, true, false, false);
    ASSERT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(inside, &view, frame), CVCellShouldTrackMouse);
    {
        ScriptScope scope; // no events needed: the answer comes before the release
        EXPECT_EQ(cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(inside), &view, frame, nullptr, nullptr),
                  CVCellTrackingActed);
        // Proves that the cell answered from the press alone and did not wait for a release.
        EXPECT_EQ(scope.script.eventsTaken(), 0);
    }

    Ref<CVNoteCell> empty = make<CVNoteCell>();
    empty->bindObjectValue(CVObjectValue(texts.text(QString())), nullptr, nullptr);
    empty->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, &row, true, false, false);
    {
        ScriptScope scope;
        // Unlike the note with text, the empty one acts on a release inside the button, so one has
        // to be in the script.
        scope.script.release(inside);
        EXPECT_EQ(empty->trackMouseInViewCellFrameDragOffsetColumn(pressAt(inside), &view, frame, nullptr, nullptr),
                  CVCellTrackingNothing);
        EXPECT_EQ(view.editNoteCalls, 1);
    }
    CVTableColumn *noteColumn = reinterpret_cast<CVTableColumn *>(0x30);
    // Making the note column the one being edited turns the same click from starting an edit into
    // ending it. The pointer is an identity and must not be dereferenced.
    view.noteColumn = view.editing = noteColumn;
    {
        ScriptScope scope;
        scope.script.release(inside);
        empty->trackMouseInViewCellFrameDragOffsetColumn(pressAt(inside), &view, frame, nullptr, nullptr);
        EXPECT_EQ(view.endEditingCalls, 1);
        // The counters run on through the blocks, so 1 is still the call from the block before:
        // this click did not start another edit.
        EXPECT_EQ(view.editNoteCalls, 1);
    }
    {
        ScriptScope scope; // dragged off the button: nothing
        scope.script.drag(QPointF(40, 40));
        empty->trackMouseInViewCellFrameDragOffsetColumn(pressAt(inside), &view, frame, nullptr, nullptr);
        // Still the one call from the previous block; the drag added none.
        EXPECT_EQ(view.endEditingCalls, 1);
    }
    // One of several selected rows: the click selects rows.
    cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, &row, true, false, false);
    // With null here and the selected flag still true below, the row counts as one of several.
    view.singleSelected = nullptr;
    // The cell is told about its row again after the view changes, so its answer is based on the
    // new selection.
    cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, &row, true, false, false);
    EXPECT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(inside, &view, frame), CVCellShouldSelectRows);
}
