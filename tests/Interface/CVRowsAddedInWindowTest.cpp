// Rows added under a parent of many children, in a real document window: the
// window makes the added rows' rows alone (its data source is asked about
// them, not about every sibling) and shows every row in order and in place,
// through Return, Paste, undo and redo.
#include "WindowCommandsSupport.h"
#include "support/OutlineColumns.h"

#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QMainWindow>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int SiblingCount = 2000;

// Counts the children the outline view asks for.
class CountingController : public CVWindowController {
public:
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override
    {
        ++childCalls;
        return CVWindowController::outlineViewChildOfItemAtIndex(view, item, index);
    }
    int childCalls = 0;
};

class RowsAddedInWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = platform::make<windowcommands::Document>();
        controller = platform::make<CountingController>();
        document->m_delegate = controller.get();
        CVOutline *o = document->outline();
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            for (int i = 0; i < SiblingCount; ++i) {
                platform::Ref<CVItem> row = o->newItem();
                o->rootItem()->addChildItem(row.get());
                row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("row %1").arg(i)).get()),
                                       o->outlineColumn());
            }
            o->flushQueuedNotifications();
        }
        document->addWindowController(controller.get());
        controller->window()->resize(700, 400);
        controller->window()->show();
        QApplication::processEvents();
        view()->layoutCells();
    }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutlineView *view() const { return controller->outlineView(); }
    CVItem *root() const { return document->outline()->rootItem(); }
    // The command on the row at `index`, as one undo step; answers the children asked for.
    int run(const char *action, int index)
    {
        view()->endEditing();
        view()->setSelectedItem(root()->children()[size_t(index)].get());
        controller->childCalls = 0;
        document->step([&] {
            platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), view(), nullptr);
        });
        QApplication::processEvents();
        view()->layoutCells();
        return controller->childCalls;
    }
    // The rows shown are the outline's children, in order, each found by its
    // item and its display index, each placed right below the one before.
    void expectShownInOrder()
    {
        CVOutlineRow *top = view()->rootRow();
        const auto &shown = top->loadedChildren();
        ASSERT_EQ(shown.size(), root()->children().size());
        double y = top->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex);
        for (size_t i = 0; i < shown.size(); ++i) {
            ASSERT_EQ(shown[i]->item(), root()->children()[i].get()) << i;
            ASSERT_EQ(view()->rowForItem(root()->children()[i].get()), shown[i].get()) << i;
            ASSERT_EQ(shown[i]->displayIndex(), qint64(i)) << i;
            ASSERT_EQ(view()->rowAtDisplayIndex(qint64(i)), shown[i].get()) << i;
            ASSERT_EQ(shown[i]->yPosition(), y) << i;
            y += shown[i]->heightForAllComponents();
        }
        EXPECT_EQ(top->childMap()->totalHeight(),
                  y - top->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex));
    }

    platform::Ref<windowcommands::Document> document;
    platform::Ref<CountingController> controller;
};

} // namespace

TEST_F(RowsAddedInWindowTest, ReturnAmongManySiblingsMakesOnlyTheNewRow)
{
    CVItem *before = root()->children()[SiblingCount / 2].get();
    const int asked = run("addItem:", SiblingCount / 2);
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount + 1));
    CVItem *added = root()->children()[SiblingCount / 2 + 1].get();
    EXPECT_EQ(root()->children()[SiblingCount / 2].get(), before);
    EXPECT_LT(asked, 50) << "the siblings are not asked for again";
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{added});
    expectShownInOrder();
}

TEST_F(RowsAddedInWindowTest, PastedRowsUndoAndRedoShowEveryRowInPlace)
{
    // Three rows copied from the top, pasted below the last row but one.
    view()->setSelectedItems({root()->children()[0].get(), root()->children()[1].get(), root()->children()[2].get()});
    platform::Application::shared()->sendActionToFrom(QStringLiteral("copy:"), view(), nullptr);
    const int asked = run("paste:", SiblingCount - 2);
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount + 3));
    EXPECT_LT(asked, 100) << "the siblings are not asked for again";
    expectShownInOrder();

    document->undoManager()->undo();
    view()->layoutCells();
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount));
    expectShownInOrder();

    document->undoManager()->redo();
    view()->layoutCells();
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount + 3));
    expectShownInOrder();
}

TEST_F(RowsAddedInWindowTest, RowsDeletedAtSeveralPlacesLeaveEveryOtherRowInPlace)
{
    // The first, one in the middle and the last, with the index by item made
    // beforehand, so that it must follow the rows that stay.
    CVItem *first = root()->children()[0].get();
    CVItem *middle = root()->children()[SiblingCount / 2].get();
    CVItem *last = root()->children()[SiblingCount - 1].get();
    ASSERT_NE(view()->rowForItem(last), nullptr);
    view()->endEditing();
    view()->setSelectedItems({first, middle, last});
    document->step([&] { platform::Application::shared()->sendActionToFrom(QStringLiteral("delete:"), view(), nullptr); });
    QApplication::processEvents();
    view()->layoutCells();
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount - 3));
    expectShownInOrder();

    document->undoManager()->undo();
    view()->layoutCells();
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount));
    expectShownInOrder();

    // Redone, the rows go again through the same pass.
    document->undoManager()->redo();
    view()->layoutCells();
    ASSERT_EQ(root()->children().size(), size_t(SiblingCount - 3));
    expectShownInOrder();
}

TEST_F(RowsAddedInWindowTest, ReturnLaysOutTheNewRowNotItsSiblings)
{
    // The first Return pays the editor's first use (the columns sized once).
    run("addItem:", SiblingCount / 2);
    document->undoManager()->undo();
    view()->layoutCells();
    const quint64 before = CVOutlineRow::layoutLookCount();
    run("addItem:", SiblingCount / 2);
    EXPECT_LT(CVOutlineRow::layoutLookCount() - before, 50u) << "the layout pass looks at what changed";
    expectShownInOrder();
}

// The layout pass looks only at the children listed as changed: after each
// edit every row shown must still have been laid out.
TEST_F(RowsAddedInWindowTest, EveryShownRowIsLaidOutAfterEachEdit)
{
    // Hoisting is the window's command; the others the view's.
    const auto send = [&](const char *action, std::initializer_list<int> rows) {
        view()->endEditing();
        CVOutlineView::ItemList items;
        for (int index : rows)
            items.push_back(root()->children()[size_t(index)].get());
        view()->setSelectedItems(items);
        const QString name = QString::fromLatin1(action);
        platform::Responder *target = name.contains(QStringLiteral("hoist")) ? static_cast<platform::Responder *>(controller.get())
                                                                              : view();
        document->step([&] { platform::Application::shared()->sendActionToFrom(name, target, nullptr); });
        view()->endEditing();
    };
    CVItem *parent = nullptr;
    const auto at = [&](CVItem *item) { return int(root()->indexOfChild(item)); };
    const auto undo = [&] { document->undoManager()->undo(); };
    const auto redo = [&] { document->undoManager()->redo(); };
    const struct {
        const char *name;
        std::function<void()> edit;
        bool hoisted;
    } steps[] = {
        {"Return", [&] { send("addItem:", {10}); }, false},
        {"indent", [&] {
             parent = root()->children()[19].get();
             send("indent:", {20, 21, 22});
         }, false},
        {"Return among children", [&] {
             view()->endEditing();
             view()->setSelectedItem(parent->children()[1].get());
             document->step([&] { platform::Application::shared()->sendActionToFrom(QStringLiteral("addItem:"), view(), nullptr); });
             view()->endEditing();
         }, false},
        {"collapse", [&] { send("collapseSelection:", {at(parent)}); }, false},
        {"Return after the collapsed row", [&] { send("addItem:", {at(parent)}); }, false},
        {"expand", [&] { send("expandSelection:", {at(parent)}); }, false},
        {"delete", [&] { send("delete:", {5, 30}); }, false},
        {"move down", [&] { send("reorganizeDown:", {3}); }, false},
        {"undo", undo, false},
        {"undo again", undo, false},
        {"redo", redo, false},
        {"hoist", [&] {
             send("hoist:", {at(parent)});
             ASSERT_TRUE(document->outline()->isHoisted());
         }, true},
        {"Return while hoisted", [&] {
             view()->endEditing();
             view()->setSelectedItem(parent->children()[0].get());
             document->step([&] { platform::Application::shared()->sendActionToFrom(QStringLiteral("addItem:"), view(), nullptr); });
             view()->endEditing();
         }, true},
        {"unhoist", [&] { send("unhoist:", {}); }, false},
        {"Return last", [&] { send("addItem:", {int(root()->children().size()) - 1}); }, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        QApplication::processEvents();
        view()->layoutCells();
        std::function<void(CVOutlineRow *)> expectLaidOut = [&](CVOutlineRow *row) {
            if (!row->isExpanded())
                return;
            for (const auto &child : row->loadedChildren()) {
                ASSERT_TRUE(child->isChildrenHeightValid()) << child->displayIndex();
                expectLaidOut(child.get());
            }
        };
        expectLaidOut(view()->rootRow());
        // The top rows are the outline's, in order, each right below the one before.
        if (!step.hoisted) {
            const auto &shown = view()->rootRow()->loadedChildren();
            ASSERT_EQ(shown.size(), root()->children().size());
            for (size_t i = 0; i + 1 < shown.size(); ++i) {
                ASSERT_EQ(shown[i]->item(), root()->children()[i].get()) << i;
                ASSERT_EQ(shown[i + 1]->yPosition(), shown[i]->yPosition() + shown[i]->heightForAllComponents()) << i;
            }
        }
    }
}

// Rows added and removed one at a time, undone and redone, among 2,000 rows of
// two heights: the window changes only those rows (its data source is asked
// about them, not about every sibling), and what it shows is what a window
// opened afresh on the outline shows, row for row, with the selection the
// command leaves.
TEST_F(RowsAddedInWindowTest, OneRowAddedOrRemovedShowsWhatAFreshWindowShows)
{
    CVOutline *o = document->outline();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (int i = 0; i < SiblingCount; i += 7)
            root()->children()[size_t(i)]->setValueForColumn(
                CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("row %1\nits second line").arg(i)).get()),
                o->outlineColumn());
        o->flushQueuedNotifications();
    }
    QApplication::processEvents();
    view()->layoutCells();
    struct Shown {
        CVOutlineRow::Item *item;
        double y, height;
        qint64 displayIndex;
        bool operator==(const Shown &) const = default;
    };
    // Every top row, measured (a row not yet measured carries the view's running estimate),
    // as the view finds it by its item and by its display index.
    const auto shownIn = [&](CVOutlineView *in) {
        for (const auto &row : in->rootRow()->loadedChildren())
            in->ensureRowMeasured(row.get());
        in->layoutCells();
        std::vector<Shown> rows;
        for (const auto &row : in->rootRow()->loadedChildren()) {
            EXPECT_EQ(in->rowForItem(row->item()), row.get()) << rows.size();
            EXPECT_EQ(in->rowAtDisplayIndex(row->displayIndex()), row.get()) << rows.size();
            rows.push_back({row->item(), row->yPosition(), row->heightForAllComponents(), row->displayIndex()});
        }
        return rows;
    };
    const auto undo = [&] { document->undoManager()->undo(); };
    const auto redo = [&] { document->undoManager()->redo(); };
    const auto select = [&](int index) {
        view()->endEditing();
        view()->setSelectedItem(root()->children()[size_t(index)].get());
    };
    const auto send = [&](const char *action) {
        document->step([&] { platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), view(), nullptr); });
        view()->endEditing();
    };
    const int last = SiblingCount - 1;
    const struct {
        const char *name;
        std::function<void()> edit;
        int selected; // the row selected after, among the outline's children now
    } steps[] = {
        {"Return after the last row", [&] { select(last); send("addItem:"); }, last + 1},
        {"its undo", undo, last},
        {"its redo", redo, last + 1},
        {"undone again", undo, last},
        {"Return in the middle", [&] { select(1000); send("addItem:"); }, 1001},
        {"its undo", undo, 1000},
        {"Return after a tall row", [&] { select(700); send("addItem:"); }, 701},
        {"its undo", undo, 700},
        {"Delete of the first row", [&] { select(0); send("delete:"); }, 0},
        {"its undo", undo, 0},
        {"Delete of a row in the middle", [&] { select(500); send("delete:"); }, 500},
        {"its undo", undo, 500},
        {"its redo", redo, 500},
        {"undone again", undo, 500},
        {"Delete of a tall row", [&] { select(1400); send("delete:"); }, 1400},
        {"its undo", undo, 1400},
        {"Delete of the last row", [&] { select(last); send("delete:"); }, last - 1},
        {"its undo", undo, last},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        controller->childCalls = 0;
        step.edit();
        QApplication::processEvents();
        view()->layoutCells();
        EXPECT_LT(controller->childCalls, 50) << "the siblings are not asked for again";
        EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{root()->children()[size_t(step.selected)].get()});
        const std::vector<Shown> shown = shownIn(view());
        ASSERT_EQ(shown.size(), root()->children().size());
        EXPECT_EQ(view()->rootRow()->childMap()->totalCount(), qint64(shown.size()));
        EXPECT_EQ(view()->rootRow()->childMap()->totalHeight(), shown.back().y + shown.back().height - shown.front().y);

        // The same outline in a window opened now.
        platform::Ref<CVWindowController> fresh = platform::make<CVWindowController>();
        document->addWindowController(fresh.get());
        fresh->window()->resize(700, 400);
        fresh->window()->show();
        QApplication::processEvents();
        fresh->outlineView()->layoutCells();
        const std::vector<Shown> expected = shownIn(fresh->outlineView());
        EXPECT_EQ(view()->frame().height(), fresh->outlineView()->frame().height());
        document->removeWindowController(fresh.get());
        fresh->close();
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
            ASSERT_TRUE(shown[i] == expected[i]) << "row " << i << ": y " << shown[i].y << " / " << expected[i].y << ", height "
                                                 << shown[i].height << " / " << expected[i].height;
    }
}
