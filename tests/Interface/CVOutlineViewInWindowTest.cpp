// The outline view as a user meets it in a real document window: what keys
// select and redraw, what survives a removed column or a hidden shelf, and
// what an expansion or a deletion leaves measured.
#include "OutlineWindowFixture.h"

#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItemStyleAttributes.h"
#include "Editing/CVEnumerationCell.h"
#include "Platform/AppKit/Application.h"
#include "Editing/CVTextView.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Interface/CVLongOperationIndicator.h"
#include "Interface/CVLongOperationIndicatorView.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "support/ReferenceImage.h"

#include <QAccessible>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QDir>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

namespace {

using outlinewindow::OutlineWindowFixture;
using outlinewindow::PaintRecorder;

class OutlineViewInWindowTest : public OutlineWindowFixture {
protected:
    CVOutlineRow *row(CVItem *item) const { return view()->rowForItem(item); }
    // A row's band in the view's pixels, as it is on screen now.
    QRect pixelsOfRow(CVItem *item) const
    {
        const QRectF frame = view()->rectForRow(row(item));
        const QRectF visible = view()->visibleRect();
        const double scale = view()->pointScale();
        return QRectF((frame.x() - visible.x()) * scale, (frame.y() - visible.y()) * scale, frame.width() * scale,
                      frame.height() * scale)
            .toAlignedRect()
            .intersected(view()->rect());
    }
    // Top-level rows enough for several screens, the last one returned.
    CVItem *addManyRows(int count)
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        CVItem *last = nullptr;
        for (int i = 0; i < count; ++i)
            last = addRow(document->outline()->rootItem(), QStringLiteral("Row %1").arg(i));
        QApplication::processEvents();
        return last;
    }
    // Thousands of rows below a few collapsed parents.
    void addParentsOfAHundredChildren(int parents)
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (int p = 0; p < parents; ++p) {
            CVItem *parent = addRow(document->outline()->rootItem(), QStringLiteral("Parent %1").arg(p));
            for (int c = 0; c < 100; ++c)
                addRow(parent, QStringLiteral("Child %1").arg(c));
        }
        document->outline()->flushQueuedNotifications();
    }
    // Several screens of rows with plan selected, once the scroll view can scroll: its scroll bar.
    QScrollBar *scrollableWithPlanSelected()
    {
        addManyRows(300);
        view()->selectRow(row(plan));
        view()->layoutCellsIfNecessary();
        QApplication::processEvents();
        QScrollBar *bar = view()->enclosingScrollView()->verticalScrollBar();
        for (int i = 0; i < 20 && bar->maximum() == 0; ++i)
            QTest::qWait(10); // the scroll view tiles on a later pass
        return bar;
    }
    // Measures every row once the window has settled (a refit it had pending
    // measures everything again, so it goes first).
    void measureEverything() const
    {
        for (int round = 0; round < 10; ++round) {
            const int passes = view()->layoutPassCount();
            QTest::qWait(20);
            for (int i = 0; i < 1000 && (i == 0 || !view()->isIdleMeasuringDone()); ++i)
                view()->runIdleMeasuringSlice(1);
            if (round > 0 && view()->layoutPassCount() == passes + 1)
                break;
        }
        ASSERT_TRUE(view()->isIdleMeasuringDone());
    }
};

// Each key that moves the selection repaints the row it moved to, as a click does.
TEST_F(OutlineViewInWindowTest, KeyboardSelectionIsRepaintedWhereItLands)
{
    struct Case {
        const char *name;
        CVItem *from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CVItem *lands;
    };
    CVItem *pack = plan->children()[1].get();
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    const Case cases[] = {
        {"down", plan, Qt::Key_Down, Qt::NoModifier, flights},
        {"up", relax, Qt::Key_Up, Qt::NoModifier, pack},
        {"shift-down", flights, Qt::Key_Down, Qt::ShiftModifier, pack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view()->selectRow(row(c.from));
        QApplication::processEvents();
        PaintRecorder recorder(view());
        QTest::keyClick(view(), c.key, c.modifiers);
        QApplication::processEvents();
        ASSERT_TRUE(view()->isItemSelected(c.lands));
        const QRect band = pixelsOfRow(c.lands).adjusted(1, 1, -1, -1);
        ASSERT_FALSE(band.isEmpty());
        EXPECT_EQ(recorder.painted.intersected(band), QRegion(band)) << "the newly selected row is repainted whole";
    }
}

TEST_F(OutlineViewInWindowTest, CtrlPageKeysScrollTheOutlineWithoutABeep)
{
    QScrollBar *bar = scrollableWithPlanSelected();
    ASSERT_GT(bar->maximum(), 0) << "view height " << view()->bounds().height();
    const int beeps = platform::beepCount();
    QTest::keyClick(view(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(view(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(platform::beepCount(), beeps);
    EXPECT_TRUE(view()->isItemSelected(plan)) << "Ctrl+paging scrolls; the selection stays";
}

// The page keys move the selection a page and show it; Page Up comes back.
TEST_F(OutlineViewInWindowTest, PageKeysMoveTheSelectionAPage)
{
    ASSERT_GT(scrollableWithPlanSelected()->maximum(), 0);
    const qint64 start = row(plan)->displayIndex();
    QTest::keyClick(view(), Qt::Key_PageDown);
    ASSERT_EQ(view()->selectedRowCount(), 1);
    CVOutlineRow *paged = view()->firstSelectedRow();
    EXPECT_GT(paged->displayIndex(), start + 3) << "a page is more than a few rows";
    EXPECT_TRUE(view()->visibleRect().intersects(paged->dataSelectionFrame())) << "the new row shows";
    QTest::keyClick(view(), Qt::Key_PageUp);
    EXPECT_TRUE(view()->isItemSelected(plan));
    QTest::keyClick(view(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view()->lastSelectedRow(), view()->lastVisibleRow());
    EXPECT_TRUE(view()->isItemSelected(plan)) << "Shift extends from where it was";
    QTest::keyClick(view(), Qt::Key_Home);
    EXPECT_EQ(view()->selectedRowCount(), 1);
    EXPECT_EQ(view()->firstSelectedRow(), view()->firstRow());
}

// Add Column, select it, Undo: the column that went is no longer selected.
TEST_F(OutlineViewInWindowTest, ARemovedColumnLeavesTheSelection)
{
    CVOutline *o = document->outline();
    auto extra = platform::make<CVColumn>(CVNumberColumnType, o, QString());
    extra->setTitle(QStringLiteral("Extra"));
    document->step([&] { o->addColumn(extra.get()); });
    QApplication::processEvents();
    CVTableColumn *added = nullptr;
    for (const auto &column : view()->tableColumns())
        if (column->title() == QLatin1String("Extra"))
            added = column.get();
    ASSERT_NE(added, nullptr);
    view()->selectColumnExtendSelection(added, false);
    ASSERT_EQ(view()->selectedColumnCount(), 1);

    document->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(view()->selectedColumnCount(), 0);
    EXPECT_EQ(view()->selectedColumn(), nullptr);
    EXPECT_TRUE(view()->effectiveSelectedStyles().empty()) << "style commands find nothing to act on";
}

// The layout pass drops rows a collapse hid before anything asks the selection.
TEST_F(OutlineViewInWindowTest, TheLayoutPassCleansTheSelection)
{
    view()->selectRow(row(flights));
    document->step([&] { plan->setIsExpanded(false); });
    view()->dataSource()->outlineViewFlushQueuedNotifications(view());
    view()->layoutCells();
    EXPECT_FALSE(view()->isItemSelected(flights));
    EXPECT_TRUE(view()->selectedItems().isEmpty());
}

TEST_F(OutlineViewInWindowTest, ASelectionChangeUpdatesTheFontPanel)
{
    view()->setFocus();
    view()->selectRow(row(plan));
    QApplication::processEvents();
    const int before = view()->fontPanelUpdateCount();
    QTest::keyClick(view(), Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_TRUE(view()->isItemSelected(flights));
    EXPECT_GT(view()->fontPanelUpdateCount(), before);
}

TEST_F(OutlineViewInWindowTest, HidingTheRowStylesShelfDropsItsStyleSelection)
{
    view()->setShouldShowRowStyles(true);
    view()->selectStyleForItemDepthExtendSelection(plan, 0, false);
    ASSERT_TRUE(view()->hasStyleSelection());
    view()->setShouldShowRowStyles(false);
    EXPECT_FALSE(view()->hasStyleSelection());
    EXPECT_TRUE(view()->effectiveSelectedStyles().empty());
}

// Expanding a row or deleting one measures what changed; a row measured far
// below keeps its height instead of waiting for idle measuring again.
TEST_F(OutlineViewInWindowTest, ExpandingAndDeletingKeepOtherRowsMeasured)
{
    CVItem *last = addManyRows(300);
    document->step([&] { plan->setIsExpanded(false); });
    QApplication::processEvents();
    measureEverything();
    CVOutlineRow *far = row(last);
    view()->ensureRowMeasured(far);
    ASSERT_TRUE(far->isDataAndNoteHeightValid());

    struct Case {
        const char *name;
        CVItem *selected;
        Qt::Key key;
    };
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    for (const Case &c : {Case{"expand", plan, Qt::Key_Right}, Case{"delete", relax, Qt::Key_Backspace}}) {
        SCOPED_TRACE(c.name);
        view()->selectRow(row(c.selected));
        QTest::keyClick(view(), c.key);
        QApplication::processEvents();
        EXPECT_TRUE(far->isDataAndNoteHeightValid()) << "a row far below keeps its measured height";
    }
    EXPECT_TRUE(plan->isExpanded());
    EXPECT_EQ(document->outline()->rootItem()->children()[1].get()->valueForColumn(document->outline()->outlineColumn())
                  .stringValue(),
              QStringLiteral("Row 0"))
        << "Relax was deleted";
}

// Part of a cell's text dragged out of its editor and dropped below the rows
// as a move: the text becomes a row and leaves the cell, and the edit ends
// once the drag is over.
TEST_F(OutlineViewInWindowTest, MovingTextFromTheEditedCellOntoTheOutlineTakesItFromTheCell)
{
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    view()->editItem(relax);
    auto *editor = dynamic_cast<CVTextView *>(view()->fieldEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->string(), QStringLiteral("Relax"));
    QApplication::processEvents();

    bool editingDuringDrop = false;
    bool performed = false;
    CVTextView::setDragRunner([&](CVTextView *, QDrag *drag) {
        CVOutlineRow *lastRow = view()->lastVisibleRow();
        const QPointF below(view()->outlineColumn()->xPosition() + 40, lastRow->maxYPosition() + 30);
        const QPointF pixels = (below - view()->visibleRect().topLeft()) * view()->pointScale();
        QDropEvent event(pixels, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, view());
        if (view()->draggingEntered(info) == 0)
            return Qt::IgnoreAction;
        performed = view()->performDragOperation(info);
        editingDuringDrop = view()->isEditing();
        return performed ? Qt::MoveAction : Qt::IgnoreAction;
    });
    struct ClearRunner {
        ~ClearRunner() { CVTextView::setDragRunner({}); }
    } clearRunner;

    // "Rel" selected, pressed inside and dragged away as a user does.
    const int y = editor->height() / 2;
    bool pressedInside = false;
    for (int x = 2; x < editor->width() && !pressedInside; x += 2) {
        editor->setSelectedRange(platform::Range(0, 3));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), editor->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        pressedInside = editor->selectedRange() == platform::Range(0, 3);
        if (pressedInside) {
            const QPointF away(x + 40, y + 40);
            QMouseEvent move(QEvent::MouseMove, away, editor->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(editor, &move);
        } else {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), editor->mapToGlobal(QPointF(x, y)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(editor, &release);
        }
    }
    ASSERT_TRUE(pressedInside);
    ASSERT_TRUE(performed);
    EXPECT_TRUE(editingDuringDrop) << "the edit goes on while the drag is not over";
    EXPECT_FALSE(view()->isEditing()) << "and ends once it is";
    CVColumn *topic = document->outline()->outlineColumn();
    EXPECT_EQ(relax->stringValueForColumn(topic), QStringLiteral("ax"));
    QStringList rows;
    document->outline()->rootItem()->iterateDescendents([&](CVItem *item) {
        rows.append(item->stringValueForColumn(topic));
        return false;
    });
    EXPECT_EQ(rows.count(QStringLiteral("Rel")), 1) << rows.join(u'|').toStdString();
}

// Copy Ruler puts the selected row's paragraph settings on the ruler
// pasteboard as a ruler, and Paste Ruler applies a ruler found there to the
// selection's styles (one undo step), whoever put it there.
TEST_F(OutlineViewInWindowTest, CopyAndPasteRulerCarryTheParagraphSettingsAsARuler)
{
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    plan->style()->setValueForAttribute(QStringLiteral("center"), VSParagraphAlignmentStyleAttribute);
    plan->style()->setValueForAttribute(18.0, VSParagraphHeadIndentStyleAttribute);
    platform::Pasteboard *ruler = platform::Pasteboard::pasteboardWithName(platform::RulerPboard);
    view()->selectRow(row(plan));
    view()->copyRuler(nullptr);
    EXPECT_EQ(ruler->types(), QStringList{platform::RulerPboardType});
    const std::optional<platform::ParagraphStyle> copied = ext::paragraphStyleForType(*ruler, platform::RulerPboardType);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->alignment(), platform::CenterTextAlignment);
    EXPECT_EQ(copied->headIndent(), 18.0);

    view()->selectRow(row(relax));
    ASSERT_TRUE(view()->validateAction(QStringLiteral("pasteRuler:")));
    document->step([&] { view()->pasteRuler(nullptr); });
    EXPECT_EQ(relax->style()->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("center"));
    EXPECT_EQ(relax->style()->valueForAttribute(VSParagraphHeadIndentStyleAttribute).toDouble(), 18.0);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Paste Ruler"));
    document->undoManager()->undo();
    EXPECT_FALSE(relax->style()->definesAttributeLocally(VSParagraphAlignmentStyleAttribute));

    // A ruler written by another view reads the same way.
    platform::ParagraphStyle right;
    right.setAlignment(platform::RightTextAlignment);
    right.setFirstLineHeadIndent(9);
    ruler->declareTypesOwner({platform::RulerPboardType}, nullptr);
    ASSERT_TRUE(ext::setParagraphStyleForType(*ruler, right, platform::RulerPboardType));
    document->step([&] { view()->pasteRuler(nullptr); });
    EXPECT_EQ(relax->style()->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("right"));
    EXPECT_EQ(relax->style()->valueForAttribute(VSParagraphFirstLineHeadIndentStyleAttribute).toDouble(), 9.0);
}

// Expand All and Select All over thousands of rows show the long-operation
// indicator over the window while they work; it goes when the event loop
// runs again.
TEST_F(OutlineViewInWindowTest, ExpandAllAndSelectAllShowTheLongOperationIndicator)
{
    addParentsOfAHundredChildren(30);
    QApplication::processEvents();
    // Every look at the clock finds time gone by, as in a long operation.
    class BusyClock : public platform::Clock {
    public:
        double seconds() const override { return m_seconds += 0.05; }
        mutable double m_seconds = 0;
    } clock;
    platform::Clock::setShared(&clock);
    struct RestoreClock {
        ~RestoreClock() { platform::Clock::setShared(nullptr); }
    } restoreClock;
    CVLongOperationIndicator &indicator = CVLongOperationIndicator::shared();
    struct Case {
        const char *title;
        std::function<void()> command;
    };
    const std::vector<Case> cases = {
        {"Expanding", [&] { view()->expandAll(nullptr); }},
        {"Selecting", [&] { view()->selectAll(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        document->step(c.command);
        EXPECT_TRUE(indicator.isShown()) << "shown while the command ran";
        ASSERT_NE(indicator.view(), nullptr);
        EXPECT_EQ(indicator.view()->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(indicator.documentWindow(), view()->window());
        QApplication::processEvents();
        EXPECT_FALSE(indicator.isArmed()) << "over once the loop runs";
    }
    EXPECT_TRUE(document->outline()->rootItem()->children().back()->isExpanded());
    EXPECT_GE(view()->selectedRowCount(), 3000);
}

// While the indicator shows over a long Select All, the outline beneath is
// not drawn again at every progress point: painting the panel flushes the
// window, and at a million rows that was thousands of full draws of the
// outline inside the command. The panel is painted when its turn or shade
// changes; with the clock standing still, once.
TEST_F(OutlineViewInWindowTest, ALongSelectAllDrawsTheOutlineOnceNotAtEveryProgressPoint)
{
    addParentsOfAHundredChildren(40);
    view()->expandAll(nullptr);
    QApplication::processEvents();
    // The operation is past its first half second when Select All joins it,
    // and the clock stands still meanwhile: the spinner keeps its turn.
    platform::ManualClock clock;
    platform::Clock::setShared(&clock);
    struct RestoreClock {
        ~RestoreClock() { platform::Clock::setShared(nullptr); }
    } restoreClock;
    class PaintCounter : public QObject {
    public:
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
        int paints = 0;
    } outlinePaints;
    view()->installEventFilter(&outlinePaints);
    document->step([&] {
        CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Working"), 1, view()->window());
        clock.advance(0.6);
        view()->selectAll(nullptr);
    });
    view()->removeEventFilter(&outlinePaints);
    CVLongOperationIndicator &indicator = CVLongOperationIndicator::shared();
    EXPECT_TRUE(indicator.isShown());
    EXPECT_GE(view()->selectedRowCount(), 4000);
    EXPECT_LE(outlinePaints.paints, 2) << "drawn at each of about 16 progress points";
    QApplication::processEvents();
    EXPECT_FALSE(indicator.isArmed());
}

} // namespace

namespace {

// The pointer leaving the outline ends its hover: no handle or pop-up arrow
// stays drawn for a row the pointer left.
TEST_F(OutlineViewInWindowTest, LeavingTheViewEndsItsHover)
{
    CVOutlineRow *planRow = row(plan);
    view()->ensureRowMeasured(planRow);
    const QRectF cell = planRow->dataCellFrameInColumn(view()->outlineColumn());
    QTest::mouseMove(view(), view()->widgetPointForCellPoint(cell.center()).toPoint());
    QApplication::processEvents();
    ASSERT_NE(CVHoverDriver::shared().currentHover(), nullptr);
    EXPECT_EQ(CVHoverDriver::shared().currentHover()->view(), view());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view(), &leave);
    EXPECT_EQ(CVHoverDriver::shared().currentHover(), nullptr);
}

// The titles' style background fills the strip, and a selected column's
// title is highlighted as its tab is drawn.
TEST_F(OutlineViewInWindowTest, HeaderShowsTheTitleStyleBackgroundAndTheSelectedColumn)
{
    CVHeaderView *header = view()->headerView();
    ASSERT_NE(header, nullptr);
    CVTableColumn *done = nullptr;
    for (const auto &column : view()->tableColumns())
        if (column->title() == QLatin1String("Done"))
            done = column.get();
    ASSERT_NE(done, nullptr);
    VSStyle *titles = done->columnTitleStyle();
    ASSERT_NE(titles, nullptr);
    const QColor tint(255, 240, 200);
    document->step([&] { VSStyle::setValueForAttributeStyles(tint, VSBackgroundColorStyleAttribute, {platform::Ref<VSStyle>(titles)}); });
    view()->selectColumnExtendSelection(done, false);
    // Drawn as in the key window with the outline focused, whatever ran before.
    QApplication::setActiveWindow(controller->window());
    view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view()->hasFocus());
    view()->layoutCells();
    const double height = header->headerHeight();
    QImage image(QSize(560, int(std::ceil(height))), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        header->drawRect(&painter, QRectF(0, 0, 560, height));
    }
    // Away from titles, tabs and lines, the strip shows the tint.
    const QRectF cost = header->headerCellFrameForTableColumn(view()->tableColumns().back().get());
    EXPECT_EQ(image.pixelColor(int(cost.center().x()), 2), tint);
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Interface/references/header-title-background-selected.png"), &why))
        << qPrintable(why);
}

// A title wraps between its words only: one word wider than its column is cut
// at the column's edge (its full text a tool tip away), the header stays one line.
TEST_F(OutlineViewInWindowTest, ANarrowColumnsTitleIsCutNotBrokenIntoLetters)
{
    CVHeaderView *header = view()->headerView();
    ASSERT_NE(header, nullptr);
    CVTableColumn *done = nullptr;
    for (const auto &column : view()->tableColumns())
        if (column->title() == QLatin1String("Done"))
            done = column.get();
    ASSERT_NE(done, nullptr);
    done->setWidth(200);
    header->sizeToFit();
    const double oneLine = header->headerHeight();
    done->setWidth(12);
    header->sizeToFit();
    EXPECT_EQ(header->headerHeight(), oneLine);
}

} // namespace

namespace {

// The sample document in a real window: a checkbox column, a pop-up list
// column ("Status"), dates, durations and numbers.
class SampleWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = platform::make<outlinewindow::WindowFixtureDocument>(platform::FileWrapper::createWithPath(
            QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(QStringLiteral("tests/Interface/fixtures/sample.cv3"))).get());
        ASSERT_TRUE(document->loaded);
        controller = platform::make<CVWindowController>();
        document->m_delegate = controller.get();
        document->addWindowController(controller.get());
        controller->window()->resize(900, 400);
        controller->window()->show();
        QApplication::processEvents();
        view()->layoutCellsIfNecessary();
    }
    void TearDown() override
    {
        if (!controller)
            return;
        document->removeWindowController(controller.get());
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutlineView *view() const { return controller->outlineView(); }
    CVTableColumn *column(const QString &title) const
    {
        for (const auto &column : view()->tableColumns())
            if (column->title() == title)
                return column.get();
        return nullptr;
    }
    platform::Ref<outlinewindow::WindowFixtureDocument> document;
    platform::Ref<CVWindowController> controller;
};

// A click on a pop-up cell opens its choices over the cell, where the pointer is.
TEST_F(SampleWindowTest, PopUpChoicesOpenAtTheClickedCell)
{
    CVTableColumn *status = column(QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    CVOutlineRow *first = view()->rowAtDisplayIndex(0);
    ASSERT_NE(first, nullptr);
    view()->ensureRowMeasured(first);
    const QRectF cell = first->dataCellFrameInColumn(status);
    const QPoint click = view()->widgetPointForCellPoint(cell.center()).toPoint();
    QPoint shownAt;
    int shown = 0;
    const auto previous = CVEnumerationCell::setMenuRunner([&](QMenu *, QPoint at, QAction *) -> QAction * {
        ++shown;
        shownAt = at;
        return nullptr;
    });
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, click);
    CVEnumerationCell::setMenuRunner(previous);
    ASSERT_EQ(shown, 1);
    const QRect cellOnScreen(view()->mapToGlobal(view()->widgetPointForCellPoint(cell.topLeft()).toPoint()),
                             view()->mapToGlobal(view()->widgetPointForCellPoint(cell.bottomRight()).toPoint()));
    EXPECT_TRUE(cellOnScreen.adjusted(-4, -4, 4, 4).contains(shownAt))
        << "shown at " << shownAt.x() << "," << shownAt.y() << ", cell at " << cellOnScreen.x() << "," << cellOnScreen.y();
}

// A pop-up cell is exposed with its choice, and a reader's action chooses
// another member (one undo step).
TEST_F(SampleWindowTest, APopUpCellChoosesThroughTheReader)
{
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view());
    QAccessibleInterface *row = tree->child(0);
    QAccessibleInterface *status = nullptr;
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->role() == QAccessible::ComboBox)
            status = row->child(i);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Description), QStringLiteral("Status"));
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Closed"));
    QAccessibleActionInterface *actions = status->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Open")));
    document->undoManager()->beginUndoGrouping();
    actions->doAction(QStringLiteral("Open"));
    document->undoManager()->endUndoGrouping();
    QApplication::processEvents();
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Open"));
    document->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Closed"));
}

} // namespace

namespace {

// What the view reads of a row's style to lay it out (its handle, its
// children's indentation) leaves a promised style promised, and answers what
// the made style would: laying out every row after Expand All made a style
// per row, each relinking the row's texts, seconds for a large outline.
TEST_F(OutlineViewInWindowTest, LayoutReadsOfRowStylesMakeNoStyles)
{
    CVItem *day = nullptr;
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        CVItem *trip = addRow(document->outline()->rootItem(), QStringLiteral("Trip"));
        day = addRow(trip, QStringLiteral("Day"));
        addRow(day, QStringLiteral("Stop"));
        trip->styleForDepth(1)->setValueForAttribute(2, CVItemHandleDrawingModeAttribute);
        trip->styleForDepth(1)->setValueForAttribute(40.0, CVItemChildIndentationStyleAttribute);
        trip->setIsExpanded(true);
        document->outline()->flushQueuedNotifications();
    }
    // Not drawn yet: drawing a row's text reads its style's line height, which makes it.
    ASSERT_EQ(day->madeStyleForDepth(0), nullptr) << "promised before";
    CVOutlineRow *dayRow = view()->rowForItem(day);
    ASSERT_NE(dayRow, nullptr);

    EXPECT_EQ(view()->handleDrawingModeForRow(dayRow), 2);
    EXPECT_FLOAT_EQ(view()->childIndentationForRow(dayRow), 40.0f);
    EXPECT_EQ(day->madeStyleForDepth(0), nullptr);
}

} // namespace
