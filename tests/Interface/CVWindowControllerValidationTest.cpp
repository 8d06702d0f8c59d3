/*
 * Checks how a window's menu and toolbar actions are enabled, ticked, titled and carried out,
 * using a drawer that only records what it is asked. ValidationTest opens a small outline with
 * that drawer attached. The first test then runs a table of rows, each changing the state,
 * validating a new menu item and comparing the outcome. The second test sends the actions and
 * looks for their effect on the editor state, the outline, the window flags and the drawer's log.
 * The third follows the toolbar through sizing, validation, clicking and display modes. Table rows
 * share one window, so their order matters.
 */
#include "Interface/WindowCommandsSupport.h"

#include "Interface/CVDrawerControllerInterface.h"
#include "Model/CVEditorState.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Toolbar.h"
#include "Varn/AppKit/VAContextControl.h"
#include "Varn/AppKit/VAToolbarItem.h"

#include <QMenu>
#include <QTest>

#include <cmath>
#include <functional>

using namespace windowcommands;

namespace {

// The utility drawer as the window sees it, until the drawer itself is here.
class FakeDrawer : public CVDrawerControllerInterface {
public:
    // The tests write this flag and the next directly. The titles of the two drawer commands must
    // follow them, for instance "Hide Utility Drawer" while sections is true and "Show Utility
    // Drawer" once it is false.
    bool sections = false;
    bool searchField = false;
    // Holds one text entry per request, in the order they arrive, so a test can compare the whole
    // list and also notice a request it did not expect.
    QStringList calls;
    bool sectionsAreVisible() const override { return sections; }
    bool searchFieldIsFirstResponder() const override { return searchField; }
    void toggleBatchFind(QObject *) override { calls << QStringLiteral("toggleBatchFind"); }
    void toggleSections(QObject *) override { calls << QStringLiteral("toggleSections"); }
    void setSearchStringFindScope(const QString &string, int scope) override
    {
        // Both arguments go into a single entry: the string "cat" with scope 1 is logged as
        // "search cat 1", which is the text the toggles test compares against.
        calls << QStringLiteral("search %1 %2").arg(string).arg(scope);
    }
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &,
                                                                               const QString &identifier,
                                                                               bool) override
    {
        // The drawer offers exactly one item. For other identifiers the null answer means the
        // drawer has nothing to insert.
        if (identifier != QLatin1String("SelectSection"))
            return nullptr;
        // The new item is returned as a raw pointer and the drawer keeps no copy of it, so whoever
        // asked for it has to take it over.
        auto *item = new VAToolbarItem(identifier);
        item->setLabel(QStringLiteral("Section"));
        item->setAction(QStringLiteral("toggleSectionsVisibility:"));
        return item;
    }
    bool validateToolbarItem(platform::ToolbarItem &item) override
    {
        // Approves only the drawer's own item. When the inserted SelectSection item turns out
        // enabled at the end of the toolbar test, that answer comes from here.
        return item.itemIdentifier() == QLatin1String("SelectSection");
    }
    void toolbarWillSetDisplayMode(platform::Toolbar &, int mode) override { calls << QStringLiteral("mode %1").arg(mode); }
};

// A focusable view that offers a context menu (the Action pop-up's source).
class ContextView : public QWidget, public VAContextControlDelegate {
public:
    // The strong focus policy lets the view accept keyboard focus. The toolbar test needs that,
    // because the Action item looks for a context menu from the focused view.
    explicit ContextView(QWidget *parent) : QWidget(parent), menu(QStringLiteral("Row")) { setFocusPolicy(Qt::StrongFocus); }
    // Hands out the address of the member, so the menu is valid only as long as this view lives,
    // and a test can compare the pointer to prove that no other menu was used.
    QMenu *menuForContextControl(QWidget *) override { return &menu; }
    QMenu menu;
};

// Shared set-up for the three tests: an open window over a small outline, with the recording
// drawer attached and both content and structure unlocked. Rows and tests that need a lock set it
// themselves.
class ValidationTest : public WindowFixture {
public:
    // The order counts. The base fixture comes first, the outline is filled next, and the drawer
    // is attached before open() so that the window has it from the start. The view is touched only
    // after open().
    void SetUp() override
    {
        WindowFixture::SetUp();
        build({{1, "one"}, {2, "one.a"}, {1, "two"}, {1, "three"}});
        controller->setDrawerController(&drawer);
        open();
        view()->setCanChangeOutlineContent(true);
        view()->setCanChangeOutlineStructure(true);
    }
    void TearDown() override
    {
        // The controller was given the address of a member of this fixture, so it is detached
        // before the base class takes the window down.
        controller->setDrawerController(nullptr);
        WindowFixture::TearDown();
    }
    FakeDrawer drawer;
};

// One case of the validation table: the action and tag to put on a menu item, a step that prepares
// the state, and the expected outcome. Expectations that do not matter to a row are switched off
// with -2 or null.
struct Row {
    const char *name;
    const char *action;
    int tag;
    // Runs just before the item is made and receives the fixture, so it can change the editor
    // state, the outline, the view or the drawer.
    std::function<void(ValidationTest &)> setUp;
    bool enabled;
    int state;             // -2: not checked
    const char *title;     // null: not checked
    QVariant represented;  // set by the row's set-up when it needs the fixture
};

// Runs every row of the table against the same window. Locks and hoisting are undone after each
// row, but editor state, selection, column types and sort orders carry over, so moving or removing
// a row can change what later rows see.
TEST_F(ValidationTest, EveryActionValidatesThroughTheResponderChain)
{
    CVEditorState *state = controller->editorState();
    ASSERT_NE(state, nullptr);
    using T = ValidationTest;
    // Top-level rows by index.
    auto selectRows = [](std::vector<std::vector<int>> paths) {
        // The paths are captured by value because the returned function runs later, in the loop,
        // after the call to selectRows has ended. Only the first index of each path is used, so a
        // path must not be empty.
        return [paths](T &t) {
            CVOutlineView::ItemList items;
            for (const auto &path : paths)
                items.append(t.outline()->rootItem()->children()[size_t(path.front())].get());
            t.view()->setSelectedItems(items);
        };
    };
    // Marks a row that relies on what earlier rows left behind. "header mode 0 of 2", for example,
    // expects state 0 because the row before it set the mode to 2.
    auto none = [](T &) {};
    // Set-up steps write the represented object here through a reference, since the columns it
    // refers to are looked up only when the row runs. It has to be declared before the table whose
    // closures capture it.
    QVariant represented;
    const Row rows[] = {
        {"status shown", "toggleStatusCheckboxes:", 0, [](T &t) { t.controller->editorState()->setIsStatusVisible(true); }, true, -2, "Hide Status Checkboxes", {}},
        {"status hidden", "toggleStatusCheckboxes:", 0, [](T &t) { t.controller->editorState()->setIsStatusVisible(false); }, true, -2, "Show Status Checkboxes", {}},
        {"status, structure locked", "toggleStatusCheckboxes:", 0, [](T &t) { t.view()->setCanChangeOutlineStructure(false); }, false, -2, nullptr, {}},
        {"header mode 2 of 2", "setColumnHeaderMode:", 2, [](T &t) { t.controller->editorState()->setColumnHeaderDisplayMode(2); }, true, 1, nullptr, {}},
        {"header mode 0 of 2", "setColumnHeaderMode:", 0, none, true, 0, nullptr, {}},
        {"drawer shown", "toggleSectionsVisibility:", 0, [](T &t) { t.drawer.sections = true; }, true, -2, "Hide Utility Drawer", {}},
        {"drawer hidden", "toggleSectionsVisibility:", 0, [](T &t) { t.drawer.sections = false; }, true, -2, "Show Utility Drawer", {}},
        {"title tag 2, text topic", "takeTitleDisplayModeFrom:", 2, [](T &t) { t.controller->editorState()->setTitleDisplayMode(2); }, true, 1, nullptr, {}},
        {"title tag 0, text topic", "takeTitleDisplayModeFrom:", 0, none, true, 0, nullptr, {}},
        {"title tag 1, checkbox topic, mode 0", "takeTitleDisplayModeFrom:", 1, [](T &t) {
             // The type code stays at 1 for the next two rows, until the tag 2 row sets it back to
             // 0. While it is 1, tag 1 is ticked in mode 0 as well as in mode 1, and tag 0 is
             // disabled.
             t.outline()->outlineColumn()->setTypeCode(1);
             t.controller->editorState()->setTitleDisplayMode(0);
         }, true, 1, nullptr, {}},
        {"title tag 1, checkbox topic, mode 1", "takeTitleDisplayModeFrom:", 1, [](T &t) { t.controller->editorState()->setTitleDisplayMode(1); }, true, 1, nullptr, {}},
        {"title tag 0, checkbox topic", "takeTitleDisplayModeFrom:", 0, none, false, 0, nullptr, {}},
        {"title tag 2, checkbox topic, mode 1", "takeTitleDisplayModeFrom:", 2, [](T &t) { t.outline()->outlineColumn()->setTypeCode(0); }, true, 0, nullptr, {}},
        {"named style, nothing focused", "makeNamedStyleFromSelectedStyle:", 0, none, false, -2, nullptr, {}},
        {"edit note, no row", "toggleEditingNote:", 0, [](T &t) { t.view()->deselectAll(); }, false, -2, nullptr, {}},
        {"edit note, a row", "toggleEditingNote:", 0, selectRows({{0}}), true, -2, nullptr, {}},
        {"batch find shown", "toggleBatchFind:", 0, [](T &t) { t.drawer.searchField = true; }, true, -2, "Hide Batch Find", {}},
        {"batch find hidden", "toggleBatchFind:", 0, [](T &t) { t.drawer.searchField = false; }, true, -2, "Show Batch Find", {}},
        {"full text", "showFullRowText:", 0, [](T &t) { t.controller->editorState()->setFoldedEditingEnabled(false); }, true, 1, nullptr, {}},
        {"fold, off", "foldRowText:", 0, none, true, 0, nullptr, {}},
        {"notes inline", "displayNotesInline:", 0, [](T &t) { t.controller->editorState()->setNotesDisplayedInline(true); }, true, 1, nullptr, {}},
        {"notes in pane", "displayNotesInPane:", 0, none, true, 0, nullptr, {}},
        {"tags shown", "showAttachmentTags:", 0, [](T &t) { t.controller->editorState()->setShowsAttachmentTags(true); }, true, 1, nullptr, {}},
        {"tags hidden item", "hideAttachmentTags:", 0, none, true, 0, nullptr, {}},
        {"tags, structure locked", "showAttachmentTags:", 0, [](T &t) { t.view()->setCanChangeOutlineStructure(false); }, false, -2, nullptr, {}},
        {"hoist one row", "hoist:", 0, selectRows({{0}}), true, -2, nullptr, {}},
        {"hoist two rows", "hoist:", 0, selectRows({{0}, {1}}), false, -2, nullptr, {}},
        {"unhoist, not hoisted", "unhoist:", 0, none, false, -2, nullptr, {}},
        {"unhoist all, hoisted", "unhoistAll:", 0, [](T &t) { t.outline()->hoistItem(t.row({0})); }, true, -2, nullptr, {}},
        {"attach, content locked", "placeAttachment:", 0, [](T &t) { t.view()->setCanChangeOutlineContent(false); }, false, -2, nullptr, {}},
        {"attach", "placeAttachment:", 0, none, true, -2, nullptr, {}},
        {"type of the note column", "changeColumnType:", 0, [&represented](T &t) { represented = QVariant::fromValue(t.outline()->noteColumn()); }, false, -2, nullptr, {}},
        {"type of the topic", "changeColumnType:", 0, [&represented](T &t) { represented = QVariant::fromValue(t.outline()->outlineColumn()); }, true, -2, nullptr, {}},
        {"keep sorted, postponed", "changeColumnSortOrder:", -1, [](T &t) { t.outline()->setUserPostponedSorting(true); }, false, -2, nullptr, {}},
        {"keep sorted", "changeColumnSortOrder:", -1, [](T &t) { t.outline()->setUserPostponedSorting(false); }, true, -2, nullptr, {}},
        {"sort once, a kept-sorted column", "sortSelectionByColumn:", 1, [&represented](T &t) {
             // A column that already has a sort order refuses the one-time sort, so this row
             // expects the item to be disabled.
             t.outline()->outlineColumn()->setSortOrder(-1);
             represented = QVariant::fromValue(t.outline()->outlineColumn());
         }, false, -2, nullptr, {}},
        {"sort once, an unsorted column", "sortSelectionByColumn:", 1, [&represented](T &t) {
             // Clearing the order makes the same column eligible again. It also leaves nothing
             // sorted for the later "postpone, nothing sorted" row, which expects a disabled item.
             t.outline()->outlineColumn()->setSortOrder(0);
             represented = QVariant::fromValue(t.outline()->outlineColumn());
         }, true, -2, nullptr, {}},
        {"sort once item, no selection", "doNothing_sortOnce:", 0, [](T &t) { t.view()->deselectAll(); }, true, -2, "Sort Outline", {}},
        {"sort once item, hoisted", "doNothing_sortOnce:", 0, [](T &t) { t.outline()->hoistItem(t.row({0})); }, true, -2, "Sort Hoisted Outline", {}},
        {"sort once item, one row", "doNothing_sortOnce:", 0, selectRows({{0}}), false, -2, nullptr, {}},
        {"sort once item, two rows", "doNothing_sortOnce:", 0, selectRows({{0}, {1}}), true, -2, "Sort Selected Rows", {}},
        {"postpone, nothing sorted", "togglePostponeSorting:", 0, none, false, -2, nullptr, {}},
        {"clear, a sorted column", "clearSorting:", 0, [](T &t) { t.outline()->columns().last()->setSortOrder(1); }, true, -2, nullptr, {}},
        {"level styles", "toggleAutoLevelStyles:", 0, none, true, 1, nullptr, {}},
        {"ruler hidden", "toggleRulerView:", 0, none, true, 0, nullptr, {}},
    };
    // Each pass goes through set-up, flush, validation, comparison and partial reset. SCOPED_TRACE
    // adds the row's name to a failure, which would otherwise show only the shared line in the
    // loop.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before the set-up runs, so a column chosen by an earlier row cannot reach a row
        // that sets none.
        represented = QVariant();
        r.setUp(*this);
        // Delivers the change notices the outline still has queued, so that validation sees the
        // state the set-up has just made.
        outline()->flushQueuedNotifications();
        // A new item per row starts with the title "Item". If a row expects another title, only
        // validation can have put it there.
        platform::MenuItem item(QStringLiteral("Item"), QString::fromLatin1(r.action));
        item.setTag(r.tag);
        item.setRepresentedObject(represented);
        item.setTarget(controller.get());
        // Actions of the notes pane are the window's too once it is there;
        // until then their rows are asked of the controller directly.
        const bool enabled = controller->respondsToAction(item.action())
                                 ? platform::Application::shared()->validateItem(item)
                                 : controller->validateMenuItem(item);
        EXPECT_EQ(enabled, r.enabled);
        // With -2 the state is left unchecked. That suits commands whose title carries the answer
        // and rows that only ask whether the item is enabled.
        if (r.state != -2)
            EXPECT_EQ(int(item.state()), r.state);
        if (r.title)
            EXPECT_EQ(item.title(), QString::fromUtf8(r.title));
        // Back to the plain state for the next row.
        view()->setCanChangeOutlineContent(true);
        view()->setCanChangeOutlineStructure(true);
        // Hoisting would change later rows: "Sort Outline" becomes "Sort Hoisted Outline", and
        // "unhoist" would be enabled. The check avoids setting an empty hoist list when nothing is
        // hoisted.
        if (outline()->isHoisted())
            outline()->setHoistedItems({});
    }
}

// Sends the actions through the application, as a menu would, and reads the effect from the model.
// Starting values are either forced by a first command or read beforehand, so the test does not
// depend on most defaults.
TEST_F(ValidationTest, TheViewTogglesChangeTheEditorStateAndReachTheDrawer)
{
    CVEditorState *state = controller->editorState();
    // Drops whatever opening the window may have logged, so the comparison at the end covers this
    // test alone.
    drawer.calls.clear();
    auto send = [this](const char *action, int tag = 0) {
        platform::MenuItem item(QStringLiteral("Item"), QString::fromLatin1(action));
        item.setTag(tag);
        // Each action runs inside its own document step, and the single undo further down must
        // take back the level-style toggle and nothing else.
        document->step([&] { platform::Application::shared()->sendActionToFrom(item.action(), controller.get(), &item); });
    };
    const bool status = state->isStatusVisible();
    send("toggleStatusCheckboxes:");
    EXPECT_EQ(state->isStatusVisible(), !status);
    send("setColumnHeaderMode:", 1);
    EXPECT_EQ(state->columnHeaderDisplayMode(), 1);
    send("takeTitleDisplayModeFrom:", 2);
    EXPECT_EQ(state->titleDisplayMode(), 2);
    send("foldRowText:");
    EXPECT_TRUE(state->foldedEditingEnabled());
    send("showFullRowText:");
    EXPECT_FALSE(state->foldedEditingEnabled());
    send("hideAttachmentTags:");
    EXPECT_FALSE(state->showsAttachmentTags());
    // The layout answer has to follow the editor state: style 1 while the tags are hidden and 2
    // while they are shown.
    EXPECT_EQ(controller->layoutManagerAttachmentCellStyleForCell(), 1);
    send("showAttachmentTags:");
    EXPECT_TRUE(state->showsAttachmentTags());
    EXPECT_EQ(controller->layoutManagerAttachmentCellStyleForCell(), 2);
    const bool levels = outline()->autogenerateLevelStyles();
    send("toggleAutoLevelStyles:");
    EXPECT_EQ(outline()->autogenerateLevelStyles(), !levels);
    // Level styles belong to the outline and can be undone, so one undo must bring back the value
    // read before the toggle.
    document->undoManager()->undo();
    EXPECT_EQ(outline()->autogenerateLevelStyles(), levels);
    send("toggleRulerView:");
    EXPECT_TRUE(controller->flags().showRuler);
    // Showing the ruler is a view setting, which the window records as unsaved metadata.
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    controller->setSearchStringFindScope(QStringLiteral("cat"), 1);
    // Comparing the complete list proves two things: the search was passed on with both arguments,
    // and none of the actions sent above reached the drawer.
    EXPECT_EQ(drawer.calls, (QStringList{"search cat 1"}));
}

// Follows one toolbar from its default items to an item supplied by the drawer. Validation is
// asked for explicitly after each change, because the test reads the items straight away.
TEST_F(ValidationTest, TheToolbarAndItsActionPopUp)
{
    platform::Toolbar *toolbar = controller->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // The toolbar's items find their targets down the main window's chain.
    QMainWindow *window = controller->window();
    window->show();
    window->activateWindow();
    // Focus and the responder chain depend on an active window, so the test stops here if the
    // window system does not grant activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    view()->setFocus();
    platform::Application::shared()->setMainWindow(window);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("Corvel3 Toolbar"));
    EXPECT_EQ(controller->toolbarConfigurationName(), QStringLiteral("Corvel3"));
    EXPECT_EQ(controller->toolbarSelectableItemIdentifiers(*toolbar), QStringList{"ToggleShowRowStates"});
    QStringList identifiers;
    for (platform::ToolbarItem *item : toolbar->items())
        identifiers << item->itemIdentifier();
    // The drawer's SelectSection item is not in the default set, which is why it can be inserted
    // as something new at the end.
    EXPECT_EQ(identifiers, (QStringList{"ActionButton", "Hoist", "Unhoist", "ToggleShowRowStates", "ToggleRuler",
                                        "ToggleSections"}));

    // Looks the item up on each use instead of keeping a pointer, because changing the display
    // mode rebuilds it.
    auto action = [&] { return toolbar->itemWithIdentifier(QStringLiteral("ActionButton")); };
    // The width is the height times the factor, rounded up. At a height of 32, 2.1 gives 67.2 and
    // so 68, while 2.35 gives 75.2 and so 76. A failed ASSERT inside leaves only this lambda, not
    // the test.
    auto expectWidth = [&](double factor) {
        QWidget *button = action()->view();
        ASSERT_NE(dynamic_cast<VAContextPopUpButton *>(button), nullptr);
        EXPECT_EQ(button->width(), int(std::ceil(factor * button->height())));
        EXPECT_EQ(action()->minSize(), button->size());
    };
    expectWidth(2.1);
    toolbar->setSizeMode(platform::Toolbar::SizeModeSmall);
    expectWidth(2.35);
    toolbar->setSizeMode(platform::Toolbar::SizeModeRegular);
    expectWidth(2.1);

    // Validation: hoisting by the selection, the ruler's image by its state,
    // the row-states item checked with the status column.
    select({row({0})});
    toolbar->validateVisibleItems();
    EXPECT_TRUE(toolbar->itemWithIdentifier(QStringLiteral("Hoist"))->isEnabled());
    EXPECT_FALSE(toolbar->itemWithIdentifier(QStringLiteral("Unhoist"))->isEnabled());
    auto *ruler = dynamic_cast<VAToolbarItem *>(toolbar->itemWithIdentifier(QStringLiteral("ToggleRuler")));
    ASSERT_NE(ruler, nullptr);
    // The image shows what a click would do: ShowRuler while the ruler is hidden, HideRuler after
    // it has been toggled on.
    EXPECT_EQ(ruler->imageName(), QStringLiteral("ShowRuler"));
    controller->toggleRulerView(nullptr);
    toolbar->validateVisibleItems();
    EXPECT_EQ(ruler->imageName(), QStringLiteral("HideRuler"));
    platform::ToolbarItem *states = toolbar->itemWithIdentifier(QStringLiteral("ToggleShowRowStates"));
    EXPECT_EQ(states->state() == platform::ControlState::On, controller->editorState()->isStatusVisible());

    // Clicking Hoist hoists.
    document->step([&] { toolbar->itemWithIdentifier(QStringLiteral("Hoist"))->performClick(); });
    EXPECT_EQ(outline()->hoistedRootItem(), row({0}));
    // The Unhoist item takes its new enabled state from validation, so the click alone is not
    // enough before checking it.
    toolbar->validateVisibleItems();
    EXPECT_TRUE(toolbar->itemWithIdentifier(QStringLiteral("Unhoist"))->isEnabled());

    // Label-only: the Action item is rebuilt and enabled only with a context menu to offer.
    toolbar->setDisplayMode(platform::Toolbar::DisplayModeLabelOnly);
    // The controller passes the new display mode on to the drawer, which logs it as "mode 3".
    // contains() is used because other entries may be in the log.
    EXPECT_TRUE(drawer.calls.contains(QStringLiteral("mode 3")));
    toolbar->validateVisibleItems();
    // The outline has the focus at this point and offers no context menu here, so the item has
    // nothing to show.
    EXPECT_FALSE(action()->isEnabled());
    // The window is the parent and deletes the view, so the test never does.
    auto *context = new ContextView(controller->window());
    context->show();
    context->setFocus();
    toolbar->validateVisibleItems();
    EXPECT_TRUE(action()->isEnabled());
    ASSERT_NE(action()->menuFormRepresentation(), nullptr);
    EXPECT_EQ(action()->menuFormRepresentation()->text(), QStringLiteral("Action"));
    // Compares addresses: the label-only item must offer the focused view's own menu, not a copy.
    EXPECT_EQ(action()->menuFormRepresentation()->menu(), &context->menu);

    // The drawer's own item, made and validated by it.
    toolbar->insertItemWithItemIdentifierAtIndex(QStringLiteral("SelectSection"), 0);
    toolbar->validateVisibleItems();
    EXPECT_TRUE(toolbar->itemWithIdentifier(QStringLiteral("SelectSection"))->isEnabled());
}

} // namespace
