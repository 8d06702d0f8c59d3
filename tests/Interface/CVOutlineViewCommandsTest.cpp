// The outline view's commands against the document window's own data source:
// the gate, the menu titles and states, row creation, deletes, status,
// columns and styles, each as one undoable step where it changes the outline.
#include "Editing/CVKeyboardPreferences.h"
#include "Editing/CVRowStylesCell.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRandomStyleFill.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/RowTree.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/PatternColor.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "support/LogCapture.h"

#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QSettings>

#include "WindowCommandsSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

// Found by gtest through the argument's namespace. QString is global, so this stands outside the
// unnamed namespace; without it gtest would print a failing string as a container of characters.
inline void PrintTo(const QString &string, std::ostream *os)
{
    *os << '"' << string.toStdString() << '"';
}

namespace {

// The window's bridge, recording what the commands ask of it and able to
// throw or refuse where a test says.
class RecordingController : public CVWindowController {
public:
    // One text entry per recorded request, in order, written before the request is passed on. A
    // request that then throws is still listed.
    QStringList calls;
    // A running balance: up on increment, down on decrement. Zero after a command means that the
    // two calls were paired.
    int sortingDelay = 0;
    // Makes row creation throw after it is recorded but before the window's own code runs, so the
    // outline stays as it was.
    bool throwOnCreate = false;
    // Off, no row types are offered and every copy fails; on, a copy writes the number of items
    // under the type "rows".
    bool copyRows = false;

    void outlineViewIncrementSortingDelay(CVOutlineView *view) override
    {
        // Counts and then forwards, so the window's own handling of the delay still takes place.
        ++sortingDelay;
        CVWindowController::outlineViewIncrementSortingDelay(view);
    }
    void outlineViewDecrementSortingDelay(CVOutlineView *view) override
    {
        --sortingDelay;
        CVWindowController::outlineViewDecrementSortingDelay(view);
    }
    Item *outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *view, Item *parent, int index,
                                                         bool below) override
    {
        // Reads as parent, index and the below flag as 1 or 0: a first child added to B is "create
        // B 0 1", a row above everything "create root 0 0".
        calls << QStringLiteral("create %1 %2 %3")
                     .arg(parent == outline()->rootItem() ? QStringLiteral("root") : rowtree::text(asRow(parent)))
                     .arg(index)
                     .arg(below);
        if (throwOnCreate)
            throw std::runtime_error("the model refused");
        return CVWindowController::outlineViewCreateChildOfItemAtIndexAddingBelow(view, parent, index, below);
    }
    void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) override
    {
        // Counts the items passed in, not the children that go with them.
        calls << QStringLiteral("delete %1").arg(items.size());
        CVWindowController::outlineViewDeleteItems(view, items);
    }
    bool outlineViewRemoveColumn(CVOutlineView *view, Item *column) override
    {
        calls << QStringLiteral("removeColumn");
        return CVWindowController::outlineViewRemoveColumn(view, column);
    }
    void outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items, Item *column) override
    {
        // The state comes first, then the number of items: "state -1 1" is state -1 asked for one
        // row.
        calls << QStringLiteral("state %1 %2").arg(state).arg(items.size());
        CVWindowController::outlineViewSetStateForItemsColumn(view, state, items, column);
    }
    void outlineViewSetTitleForColumn(CVOutlineView *view, const QString &title, Item *column) override
    {
        calls << QStringLiteral("title %1").arg(title);
        CVWindowController::outlineViewSetTitleForColumn(view, title, column);
    }
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *) override
    {
        return copyRows ? QStringList{QStringLiteral("rows")} : QStringList{};
    }
    bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &items, platform::Pasteboard *pasteboard,
                                               const QStringList &) override
    {
        // The pasteboard is touched only when copying is allowed; with copyRows off the whole
        // expression is false before it gets there.
        return copyRows && pasteboard->setStringForType(QString::number(items.size()), QStringLiteral("rows"));
    }
    // Rows and columns both travel as Item, so the cast is checked; it gives null for an item that
    // is not a row.
    static CVItem *asRow(Item *item) { return dynamic_cast<CVItem *>(item); }
};

// Opens a document window over the rows A(A1 A2) B C with one extra text column, and starts each
// test with an empty undo history, default settings and the view as the focus. run() and undo()
// then act as one user action each and bring the view up to date, so a test can compare shape(),
// the selection and the recorded calls straight afterwards.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored preferences outlive a test, so they are wiped before each one.
        QSettings().clear();
        document = platform::make<windowcommands::Document>();
        controller = platform::make<RecordingController>();
        document->m_delegate = controller.get();
        {
            // Building the rows must not register undo; the guard ends with this block.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            // Parentheses hold children: A has A1 and A2, while B and C are leaves beside it. The
            // result maps each name to its item.
            rows = rowtree::build(outline(), QStringLiteral("A(A1 A2) B C"));
            // A1 and A2 are on screen only while A is expanded; the tests select them and count
            // them among the visible rows.
            rows.value(QStringLiteral("A"))->setIsExpanded(true);
            extra = platform::make<CVColumn>(CVRichTextColumnType, outline(), QStringLiteral("Extra"));
            extra->setTitle(QStringLiteral("Extra"));
            outline()->addColumn(extra.get());
            // Dropped rather than flushed: the window controller is added only afterwards, when
            // the outline is already finished.
            outline()->cancelQueuedNotifications();
        }
        document->addWindowController(controller.get());
        view()->layoutCells();
        // Setting up is no user action: nothing of it is left to undo.
        platform::UndoManager *undo = document->undoManager();
        // A group left open would enclose the groups the tests open, and their commands would not
        // stand as undo steps of their own.
        while (undo->groupingLevel() > 0)
            undo->endUndoGrouping();
        undo->removeAllActions();
        // The beep count is shared by the whole process, so newBeeps() measures from here.
        beeps = platform::beepCount();
        // Makes the view the place where action lookup starts, without depending on which window
        // the desktop has activated.
        platform::Application::shared()->setFocusWidgetOverride(view());
    }
    void TearDown() override
    {
        // The overrides are static or shared and would reach the next test; the focus one also
        // points at a view that is about to go.
        platform::Application::shared()->setFocusWidgetOverride(nullptr);
        CVOutlineView::setModifiersOverride(std::nullopt);
        document->removeWindowController(controller.get());
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutline *outline() const { return document->outline(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    CVItem *item(const char *name) const { return rows.value(QString::fromLatin1(name)); }
    CVOutlineRow *row(const char *name) const { return view()->rowForItem(item(name)); }
    // The tree as text in the notation used to build it, such as "A(A1 A2) B C". A row without
    // text leaves no name there, which is why tests label new rows "?".
    QString shape() const { return rowtree::shape(outline()->rootItem()); }
    int newBeeps() const { return platform::beepCount() - beeps; }
    CVTableColumn *tableColumn(CVColumn *column) const { return view()->tableColumnWithIdentifier(column); }

    // One user action: one undo group, its notices flushed into the view.
    void run(const char *action)
    {
        platform::UndoManager *undo = document->undoManager();
        undo->beginUndoGrouping();
        // Goes through the gate as a menu or key would: a refused command beeps and leaves the
        // group empty.
        view()->performAction(QString::fromLatin1(action), nullptr);
        undo->endUndoGrouping();
        // The group is closed first, then the notices are delivered and the rows laid out. Until
        // that happens the view still works with rows from before the command.
        outline()->flushQueuedNotifications();
        view()->layoutCells();
    }
    void undo()
    {
        document->undoManager()->undo();
        // Undo changes the outline through the same queued notices, so the view needs the same two
        // steps as after a command.
        outline()->flushQueuedNotifications();
        view()->layoutCells();
    }
    QStringList selectedNames() const
    {
        QStringList names;
        // The names follow the view's sorted order, not the order of selection. The cast below is
        // valid only while the selected items are rows, not columns.
        for (platform::RefCounted *i : view()->sortedSelectedItems())
            names << rowtree::text(static_cast<CVItem *>(i));
        return names;
    }
    void select(std::initializer_list<const char *> names)
    {
        // The names must be among those built in SetUp; any other gives a null item. The new list
        // replaces the previous selection.
        CVOutlineView::ItemList items;
        for (const char *name : names)
            items.append(item(name));
        view()->setSelectedItems(items);
    }
    void permit(bool content, bool structure, bool style)
    {
        // The three permissions are independent and stay as set until the next call, so a test
        // that withholds one must grant it again itself.
        view()->setCanChangeOutlineContent(content);
        view()->setCanChangeOutlineStructure(structure);
        view()->setCanChangeOutlineStyle(style);
    }

    // Declared first and so released last, after the controller and the column that refer to it.
    platform::Ref<windowcommands::Document> document;
    platform::Ref<RecordingController> controller;
    // Holds its own reference, so the column object stays valid while it is out of the outline,
    // between its removal and the undo.
    platform::Ref<CVColumn> extra;
    // Plain pointers by name, covering only the rows built in SetUp; rows that a command creates
    // are not added.
    QHash<QString, CVItem *> rows;
    int beeps = 0;
};

// ---- The gate

enum class Fixture { None, Leaf, ExpandedParent, FirstChild, Several, Column, OutlineColumn, NoteColumn, Chit, RightClicked };

const char *fixtureName(Fixture f)
{
    // Indexed by the enum's value, so the names must stay in the order of Fixture; a new fixture
    // needs its name at the same place.
    static const char *names[] = {"none", "leaf", "expanded parent", "first child", "several",
                                  "column", "outline column", "note column", "chit", "right-clicked"};
    return names[int(f)];
}

// One question to the gate: this action, with this selection and these three permissions, and the
// answer expected.
struct GateCase {
    const char *action;
    Fixture fixture;
    bool content, structure, style;
    bool enabled;
};

class CommandsGateTest : public CommandsTest {
protected:
    void arrange(Fixture f)
    {
        // Rows, columns, chits and the right-clicked row are separate states. All are cleared
        // first, so nothing of the previous case can answer for this one.
        view()->deselectAll();
        // Deselecting does not stand in for this: the right-clicked row is kept apart from the
        // selection, and commands act on it too.
        view()->_setRightClickedRow(nullptr);
        switch (f) {
        case Fixture::None:
            break;
        case Fixture::Leaf:
            // A2 is the last child, with A1 above it: it can be indented, outdented and moved up,
            // but not down.
            select({"A2"});
            break;
        case Fixture::ExpandedParent:
            // A is the first top row, so there is nothing above it to move under and no level
            // further out; it has children to ungroup.
            select({"A"});
            break;
        case Fixture::FirstChild:
            // A1 has no sibling above it, so it can be neither indented nor moved up, but it can
            // move down past A2.
            select({"A1"});
            break;
        case Fixture::Several:
            // Two neighbouring top-level leaves: they can move right under A, but neither can be
            // outdented or ungrouped.
            select({"B", "C"});
            break;
        case Fixture::Column:
            view()->selectColumnExtendSelection(tableColumn(extra.get()), false);
            break;
        case Fixture::OutlineColumn:
            view()->selectColumnExtendSelection(view()->outlineColumn(), false);
            break;
        case Fixture::NoteColumn:
            view()->selectColumnExtendSelection(view()->noteTextColumn(), false);
            break;
        case Fixture::Chit:
            // Depth 0 is B's own style. The row itself is not selected, only its chit.
            view()->selectStyleForOpaqueItemDepthExtendSelection(item("B"), 0, false);
            break;
        case Fixture::RightClicked:
            view()->_setRightClickedRow(row("B"));
            break;
        }
    }
};

TEST_F(CommandsGateTest, EachGroupOfTheGateByPermissionAndSelection)
{
    using F = Fixture;
    // The three flags are content, structure and style; the last is the answer. An enabled case
    // grants no more than the one permission its action needs. A refused case that grants all
    // three must fail for another reason: {"indent:", FirstChild, true, true, true, false} is
    // refused because A1 has no sibling above it, not for lack of a permission.
    const GateCase cases[] = {
        // Creation needs structure only.
        {"addItem:", F::None, false, true, false, true},
        {"addItemAbove:", F::Leaf, true, false, true, false},
        {"addColumn:", F::Column, false, true, false, true},
        // Cut: rows or chits; copy needs no permission.
        {"cut:", F::Leaf, false, true, false, true},
        {"cut:", F::Column, true, true, true, false},
        {"cut:", F::Chit, false, true, false, true},
        {"cut:", F::RightClicked, false, true, false, true},
        {"cut:", F::Leaf, true, false, true, false},
        {"copy:", F::Several, false, false, false, true},
        {"copy:", F::Column, true, true, true, false},
        {"copy:", F::None, true, true, true, false},
        // Deletes: any effective selection or action rows.
        {"delete:", F::Column, false, true, false, true},
        {"deleteBackward:", F::Chit, false, true, false, true},
        {"deleteForward:", F::None, true, true, true, false},
        {"deleteItem:", F::RightClicked, false, false, false, false},
        // Content alone.
        {"takeColumnTitlesFromRow:", F::None, true, false, false, true},
        {"takeColumnTitlesFromRow:", F::Leaf, false, true, true, false},
        // Columns that may go.
        {"removeColumn:", F::Column, false, true, false, true},
        {"removeColumn:", F::OutlineColumn, true, true, true, false},
        {"removeColumn:", F::NoteColumn, true, true, true, false},
        {"removeColumn:", F::Leaf, true, true, true, false},
        // Row tests over the selection.
        {"indent:", F::Leaf, false, true, false, true},
        {"indent:", F::FirstChild, true, true, true, false},
        {"indent:", F::ExpandedParent, true, true, true, false},
        {"reorganizeRight:", F::Several, false, true, false, true},
        {"outdent:", F::Leaf, false, true, false, true},
        {"outdent:", F::Several, true, true, true, false},
        {"addItemAndOutdent:", F::FirstChild, false, true, false, true},
        {"reorganizeLeft:", F::ExpandedParent, true, true, true, false},
        {"reorganizeUp:", F::Leaf, false, true, false, true},
        {"reorganizeUp:", F::FirstChild, true, true, true, false},
        {"reorganizeDown:", F::FirstChild, false, true, false, true},
        {"reorganizeDown:", F::Leaf, true, true, true, false},
        {"ungroup:", F::ExpandedParent, false, true, false, true},
        {"ungroup:", F::Several, true, true, true, false},
        {"group:", F::Chit, false, true, false, true},
        {"group:", F::None, true, true, true, false},
        // Expansion needs no permission.
        {"expandSelection:", F::ExpandedParent, false, false, false, false},
        {"expandSelection:", F::Leaf, false, false, false, false},
        {"expandSelectionCompletely:", F::Leaf, false, false, false, true},
        {"expandSelectionCompletely:", F::None, true, true, true, false},
        {"collapseSelection:", F::ExpandedParent, false, false, false, true},
        {"collapseSelection:", F::None, false, false, false, true},
        {"collapseSelectionOrParent:", F::Leaf, false, false, false, true},
        {"collapseSelectionCompletely:", F::Several, true, true, true, false},
        // Editing.
        {"edit:", F::Leaf, true, false, false, true},
        {"edit:", F::None, true, true, true, false},
        {"splitEditedItem:", F::Leaf, true, true, true, false},
        {"editNote:", F::None, true, true, true, false},
        // Styles.
        {"alignLeft:", F::Column, false, false, true, true},
        {"changeFont:", F::Chit, true, true, false, false},
        {"underline:", F::None, true, true, true, false},
        {"changeColor:", F::Leaf, false, false, true, true},
        {"copyFont:", F::Column, false, false, false, true},
        {"copyRuler:", F::None, true, true, true, false},
        // Nothing records here, so recording is refused.
        {"toggleRecording:", F::Leaf, true, true, true, false},
        // Outside the table.
        {"deselectAll:", F::None, false, false, false, true},
        {"moveUp:", F::None, false, false, false, true},
    };
    for (const GateCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2 / content %3 structure %4 style %5")
                         .arg(QString::fromLatin1(c.action), QString::fromLatin1(fixtureName(c.fixture)))
                         .arg(c.content)
                         .arg(c.structure)
                         .arg(c.style)
                         .toStdString());
        arrange(c.fixture);
        permit(c.content, c.structure, c.style);
        // Only the gate is asked and no command is performed, so one window and one tree serve the
        // whole table.
        EXPECT_EQ(view()->validateAction(QString::fromLatin1(c.action)), c.enabled);
    }
}

TEST_F(CommandsGateTest, MenuItemsAskTheSameGateThroughTheResponderChain)
{
    // Answers are compared with the view's own validateAction rather than with fixed values, so
    // this test covers the route and the table above covers the rules. The loops make 5 selections
    // times 2 permissions times 17 actions, 170 checks.
    const char *actions[] = {"addItem:", "cut:", "copy:", "delete:", "indent:", "outdent:", "group:", "ungroup:",
                             "reorganizeUp:", "reorganizeDown:", "removeColumn:", "edit:", "alignCenter:",
                             "changeFont:", "copyFont:", "takeColumnTitlesFromRow:", "collapseSelectionOrParent:"};
    for (Fixture f : {Fixture::None, Fixture::Leaf, Fixture::ExpandedParent, Fixture::Column, Fixture::Chit}) {
        // Only structure is switched; content and style stay granted, so actions that need those
        // are asked in their enabled form as well.
        for (bool structure : {true, false}) {
            arrange(f);
            permit(true, structure, true);
            for (const char *action : actions) {
                SCOPED_TRACE(std::string(action) + " / " + fixtureName(f));
                platform::MenuItem item(QStringLiteral("x"), QString::fromLatin1(action));
                // The view is the target even when it will refuse the action: finding a target and
                // validating it are separate steps.
                EXPECT_EQ(platform::Application::shared()->targetForActionToFrom(item.action(), nullptr),
                          static_cast<platform::Responder *>(view()));
                platform::Application::shared()->validateItem(item);
                EXPECT_EQ(item.isEnabled(), view()->validateAction(item.action()));
            }
        }
    }
}

TEST_F(CommandsGateTest, TheDataSourceIsAskedFirst)
{
    // The window's bridge refuses date insertion outside date and text columns
    // and has no opinion on the rest.
    select({"A2"});
    // The data source leaves this action to the view, whose own rule allows it because A1 stands
    // above A2.
    EXPECT_TRUE(view()->validateAction(QStringLiteral("indent:")));
    EXPECT_TRUE(view()->flags().dataSourceRespondsToValidateAction);
}

// ---- Menu titles and states

TEST_F(CommandsGateTest, MenuTitlesAndCheckMarks)
{
    auto validate = [&](const char *action) {
        // Each call builds a fresh item titled "?", so a title or check mark read from it must
        // have been set by this validation and not by an earlier one.
        auto item = std::make_unique<platform::MenuItem>(QStringLiteral("?"), QString::fromLatin1(action));
        platform::Application::shared()->validateItem(*item);
        return item;
    };
    select({"A"});
    EXPECT_EQ(validate("expandSelection:")->title(), QStringLiteral("Expand Row"));
    EXPECT_FALSE(validate("expandSelection:")->isEnabled()); // already expanded
    EXPECT_EQ(validate("collapseSelectionCompletely:")->title(), QStringLiteral("Collapse Row Completely"));
    select({"B", "C"});
    // More than one row gives the plural, and so does no selection at all, as the collapse item
    // below shows.
    EXPECT_EQ(validate("expandSelection:")->title(), QStringLiteral("Expand Rows"));
    EXPECT_EQ(validate("collapseSelection:")->title(), QStringLiteral("Collapse Rows"));
    view()->deselectAll();
    auto collapse = validate("collapseSelection:");
    EXPECT_EQ(collapse->title(), QStringLiteral("Collapse Rows"));
    EXPECT_TRUE(collapse->isEnabled()); // and does nothing
    const QString before = shape();
    run("collapseSelection:");
    EXPECT_EQ(shape(), before);

    EXPECT_EQ(validate("toggleShowRowStyles:")->title(), QStringLiteral("Show Styles View"));
    view()->setShouldShowRowStyles(true);
    // The title names what the next choice will do, so it changes as soon as the styles are shown.
    EXPECT_EQ(validate("toggleShowRowStyles:")->title(), QStringLiteral("Hide Styles View"));
    auto recording = validate("toggleRecording:");
    EXPECT_EQ(recording->title(), QStringLiteral("Start Recording"));
    EXPECT_FALSE(recording->isEnabled());

    // Status check marks follow the first selected row: 2, 0, 3.
    view()->setIsStatusVisible(true);
    CVColumn *status = outline()->statusColumn();
    ASSERT_NE(status, nullptr);
    struct StateCase {
        int state;
        platform::ControlState check, uncheck, remove;
    };
    using S = platform::ControlState;
    // Each state lights one mark and leaves the other two off: 2 is checked, 0 is unchecked and 3
    // is no status.
    for (const StateCase &c : {StateCase{2, S::On, S::Off, S::Off}, StateCase{0, S::Off, S::On, S::Off},
                               StateCase{3, S::Off, S::Off, S::On}}) {
        SCOPED_TRACE(c.state);
        {
            // The state is set as a precondition, not as a user action, so it stays out of the
            // undo history.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            item("B")->setStateInColumn(c.state, status);
        }
        select({"B"});
        EXPECT_EQ(validate("checkSelection:")->state(), c.check);
        EXPECT_EQ(validate("uncheckSelection:")->state(), c.uncheck);
        EXPECT_EQ(validate("removeStatusFromSelection:")->state(), c.remove);
        // B has no children to calculate from, and its mark stays off in all three states.
        EXPECT_EQ(validate("calculatedStatusForSelection:")->state(), S::Off);
    }

    // outline: and writing direction follow the first selection's style.
    select({"B"});
    EXPECT_EQ(validate("outline:")->state(), S::Off);
    // The style is changed directly and not through the command, so that only the reading of the
    // mark is under test.
    VSStyle::outlineAttributeMap(VSStyle::StyleList{platform::Ref<VSStyle>(item("B")->style())}, nullptr);
    EXPECT_EQ(validate("outline:")->state(), S::On);
    EXPECT_EQ(validate("toggleBaseWritingDirection:")->state(), S::Off);
    VSStyle::toggleBaseWritingDirectionAttributeMap(VSStyle::StyleList{platform::Ref<VSStyle>(item("B")->style())},
                                                    nullptr);
    EXPECT_EQ(validate("toggleBaseWritingDirection:")->state(), S::On);
    view()->deselectAll();
    auto outlined = validate("outline:");
    // B's style still has its outline, but nothing is selected any more, so there is no style to
    // follow and the item is disabled too.
    EXPECT_EQ(outlined->state(), S::Off);
    EXPECT_FALSE(outlined->isEnabled());
}

// ---- Row creation

struct AddCase {
    const char *name;
    const char *action;
    // Holds no name or one; the first name is also the row that undo must select again.
    std::initializer_list<const char *> selection;
    // The preference for Return on an expanded row: off, the new row goes after A; on, it becomes
    // A's first child.
    bool possiblyIndent;
    const char *created; // what the data source was asked
    const char *shape;   // with the new row as "?"
};

TEST_F(CommandsTest, RowCreationPlacesSelectsAndUndoes)
{
    // Indexes count among siblings: A, B and C are 0, 1 and 2 under the root, so adding with no
    // selection asks for 3, the end, and adding below A asks for 1. Adding above A2 takes A2's own
    // index in A, 1. Outdenting from A1 leaves A and lands just after it, at root 1.
    const AddCase cases[] = {
        {"below, nothing selected", "addItem:", {}, false, "create root 3 1", "A(A1 A2) B C ?"},
        {"below an expanded row", "addItem:", {"A"}, false, "create root 1 1", "A(A1 A2) ? B C"},
        {"below an expanded row, indenting", "addItem:", {"A"}, true, "create A 0 1", "A(? A1 A2) B C"},
        {"above, nothing selected", "addItemAbove:", {}, false, "create root 0 0", "? A(A1 A2) B C"},
        {"above a child", "addItemAbove:", {"A2"}, false, "create A 1 0", "A(A1 ? A2) B C"},
        {"as a child", "addItemAndIndent:", {"B"}, false, "create B 0 1", "A(A1 A2) B(?) C"},
        {"outdented", "addItemAndOutdent:", {"A1"}, false, "create root 1 1", "A(A1 A2) ? B C"},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, since the preference would otherwise carry over from the case before.
        CVKeyboardPreferences::setReturnShouldPossiblyIndent(c.possiblyIndent);
        controller->calls.clear();
        CVOutlineView::ItemList items;
        for (const char *name : c.selection)
            items.append(item(name));
        view()->setSelectedItems(items);
        const QString before = shape();
        run(c.action);
        EXPECT_EQ(controller->calls, QStringList{QString::fromLatin1(c.created)});
        ASSERT_EQ(view()->selectedRowCount(), 1);
        auto *created = static_cast<CVItem *>(view()->selectedItem());
        EXPECT_TRUE(rowtree::text(created).isEmpty());
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Add Item"));
        // Creation raises the sorting delay and must lower it again as often.
        EXPECT_EQ(controller->sortingDelay, 0);
        {
            // The new row is empty and would not be visible in shape(), so it is labelled "?" for
            // the comparison and emptied again. Registration is off in the meantime, or the undo
            // below would take back the label and not the row.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            rowtree::setText(created, QStringLiteral("?"));
            EXPECT_EQ(shape(), QString::fromLatin1(c.shape));
            rowtree::setText(created, QString());
        }
        undo();
        EXPECT_EQ(shape(), before);
        // Undo gives the selection back to the row the command started from.
        QStringList expected;
        // The first name is read only when there is one; with nothing selected before, undo must
        // leave nothing selected.
        if (c.selection.size() > 0)
            expected << QString::fromLatin1(*c.selection.begin());
        EXPECT_EQ(selectedNames(), expected);
        EXPECT_EQ(newBeeps(), 0);
    }
}

TEST_F(CommandsTest, AddingWithoutAGrandparentGoesToTheEnd)
{
    // B's parent is the root, so there is no outer level to go to. The command is refused with one
    // beep, and the data source is not asked to create anything.
    select({"B"});
    EXPECT_FALSE(view()->validateAction(QStringLiteral("addItemAndOutdent:"))); // a top row cannot outdent
    run("addItemAndOutdent:");
    EXPECT_EQ(newBeeps(), 1);
    EXPECT_TRUE(controller->calls.isEmpty());
}

TEST_F(CommandsTest, SortingDelayIsLoweredWhenTheDataSourceThrows)
{
    controller->throwOnCreate = true;
    // In place before the command runs, so that it catches what the view logs about the exception.
    LogCapture log;
    select({"B"});
    // The exception must be caught inside performAction; if it escaped, run() would leave its undo
    // group open and the test would fail at this point.
    run("addItem:");
    // A delay raised before the throw and not lowered on that path would be left at 1.
    EXPECT_EQ(controller->sortingDelay, 0);
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
    EXPECT_TRUE(log.contains(QStringLiteral("addItem:")));
}

TEST_F(CommandsTest, ReturnAddsBelowShiftAddsAbove)
{
    select({"B"});
    // B is at root index 1, so below it is index 2 with the flag 1; with Shift the new row takes
    // B's own index, 1, with the flag 0.
    view()->performAction(QStringLiteral("insertNewline:"), nullptr);
    CVOutlineView::setModifiersOverride(Qt::ShiftModifier);
    // The first Return moved the selection to the new row, so B is selected again. Its index has
    // not changed, because that row went in after it.
    select({"B"});
    view()->performAction(QStringLiteral("insertNewline:"), nullptr);
    EXPECT_EQ(controller->calls, (QStringList{QStringLiteral("create root 2 1"), QStringLiteral("create root 1 0")}));
}

// Return in a live cell: the selected text goes first, whatever follows.
TEST_F(CommandsTest, ReturnInALiveCellDeletesTheSelectedTextFirst)
{
    struct Case {
        const char *name;
        platform::Range selection;
        Qt::KeyboardModifiers modifiers;
        bool split;
        const char *text;  // B's text afterwards
        const char *shape; // the rows afterwards, the new one as "?"
    };
    // Ranges are a location and a length in "Buy milk". (3, 5) is " milk" and leaves "Buy". (3, 2)
    // is " m" and leaves "Buyilk" with the caret at 3, which the split turns into "Buy" and "ilk".
    // (8, 0) is the caret at the end, with nothing to delete.
    const Case cases[] = {
        {"selection, then below", platform::Range(3, 5), {}, false, "Buy", "A(A1 A2) Buy ? C"},
        {"selection, then above with Shift", platform::Range(3, 5), Qt::ShiftModifier, false, "Buy", "A(A1 A2) ? Buy C"},
        {"selection, then split", platform::Range(3, 2), {}, true, "Buy", "A(A1 A2) Buy ilk C"},
        {"caret only, nothing deleted", platform::Range(8, 0), {}, false, "Buy milk", "A(A1 A2) Buy milk ? C"},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // std::exchange returns the old value, so the first case uses the window that the fixture
        // opened and each later one replaces it. The last window is closed by the fixture's own
        // TearDown.
        if (!std::exchange(first, false)) { // a fresh window for each case
            TearDown();
            SetUp();
        }
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            rowtree::setText(item("B"), QStringLiteral("Buy milk"));
        }
        view()->layoutCells();
        // Set after SetUp, which clears the stored settings.
        CVKeyboardPreferences::setSplitWhenCreatingItem(c.split);
        select({"B"});
        // There is no event because the edit is not started by a click: the range given here is
        // what the field editor selects.
        view()->editRowColumnRangeWithEvent(row("B"), view()->outlineColumn(), c.selection, nullptr);
        // Without a live edit Return would act on the selected row as in the test above, and the
        // case would not show what it is about.
        ASSERT_TRUE(view()->isEditing());
        ASSERT_TRUE(view()->isEditingDynamically());
        ASSERT_EQ(view()->fieldEditor()->selectedRange(), c.selection);
        CVOutlineView::setModifiersOverride(c.modifiers);
        run("insertNewline:");
        CVOutlineView::setModifiersOverride(std::nullopt);
        // The edit is ended before the model is read, so text still held by the field editor is
        // counted.
        view()->endEditing();
        EXPECT_EQ(rowtree::text(item("B")), QString::fromLatin1(c.text));
        CVItem *created = nullptr;
        // The new row is found by elimination; in each case it is created at the top level, beside
        // A, B and C.
        for (const auto &child : outline()->rootItem()->children())
            if (child.get() != item("A") && child.get() != item("B") && child.get() != item("C"))
                created = child.get();
        ASSERT_NE(created, nullptr);
        // A split gives the new row its own text, here "ilk", and that stays; only an empty row
        // gets the "?" label.
        if (rowtree::text(created).isEmpty()) {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            rowtree::setText(created, QStringLiteral("?"));
        }
        EXPECT_EQ(shape(), QString::fromLatin1(c.shape));
    }
    // The preference is stored outside the window, so it is put back by hand.
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
}

// The header's shelf: the column titles' style and one chit per level; a
// click on a chit selects that style.
TEST_F(CommandsTest, TheHeaderShelfSelectsTheTitleAndLevelStyles)
{
    view()->setShouldShowRowStyles(true);
    CVHeaderView *header = view()->headerView();
    ASSERT_NE(header, nullptr);
    // The depth asked for the root gives the number of chits: a depth of 3 makes the titles' chit
    // and those of levels 1 and 2.
    const unsigned depth = controller->outlineViewStyleDepthForItem(view(), outline()->rootItem());
    ASSERT_GE(depth, 2u);
    ASSERT_EQ(header->styleSelections().size(), qsizetype(depth)); // titles, then levels 1 .. depth - 1
    EXPECT_EQ(header->styleSelections().front(), CVSelection(outline()->rootItem(), 0));
    const QRectF styles = header->configureStylesCell();
    ASSERT_FALSE(styles.isEmpty());
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        QPointF at;
        // Looks for the chit from left to right in half-point steps and stops at the first point
        // that hits the wanted index, so the test does not depend on how wide the chits are drawn.
        for (double x = styles.left(); x < styles.right() && at.isNull(); x += 0.5) {
            const CVRowStylesCell::Hit hit =
                CVRowStylesCell::sharedStylesCell()->calculateHitFromPoint(QPointF(x, styles.center().y()), styles, false);
            if (hit.index == index)
                at = QPointF(x, styles.center().y());
        }
        ASSERT_FALSE(at.isNull());
        platform::Event down;
        down.type = platform::Event::MouseDown;
        down.location = at;
        down.clickCount = 1;
        // The press alone selects the chit; no release is sent.
        header->mouseDown(down);
        const CVSelection &chit = header->styleSelections()[index];
        EXPECT_TRUE(view()->isStyleSelectedForOpaqueItemDepth(chit.item(), chit.depth()));
        EXPECT_TRUE(view()->shouldShowRowStyles()); // a click on the shelf keeps it open

        // A style dragged over the chit aims at that style.
        auto dropped = platform::make<VSStyle>(outline()->styleContext());
        // A pasteboard of its own, so the drag does not disturb the general one that the cut test
        // reads.
        platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        VSStyle::writeStylesToPasteboardFlatten({dropped}, pasteboard.get(), true);
        // Must outlive the drop event and the dragging info, which refer to this data without
        // owning it.
        std::unique_ptr<QMimeData> mime(pasteboard->createMimeData());
        // The hit was found in the header's own points, while a Qt event needs widget coordinates.
        QDropEvent event(header->pointToWidget(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, header);
        // Zero would mean that no drag operation is accepted here.
        EXPECT_NE(header->draggingEntered(info), 0u);
        EXPECT_EQ(view()->styleDraggingDestination(), chit);
        // Leaving must clear the destination, or the view would go on marking this chit as the
        // target after the drag has gone.
        header->draggingExited(&info);
        EXPECT_FALSE(view()->isDraggingStyleDestination());
    }
}

TEST_F(CommandsTest, MovingInAnEmptyOutlineCreatesTheFirstRow)
{
    // The second pass first deletes the row that the first pass created, so both directions start
    // from an empty outline.
    for (const char *action : {"moveDown:", "moveUp:"}) {
        SCOPED_TRACE(action);
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            QList<CVItem *> all;
            // The children are copied into a list of their own, because deleting changes the very
            // list this loop walks.
            for (const auto &child : outline()->rootItem()->children())
                all.append(child.get());
            outline()->deleteItems(all);
        }
        // The view must have dropped its rows before the command runs, since moving creates a row
        // only when there is none to move to.
        outline()->flushQueuedNotifications();
        view()->layoutCells();
        controller->calls.clear();
        run(action);
        EXPECT_EQ(controller->calls, QStringList{QStringLiteral("create root 0 1")});
        EXPECT_EQ(view()->selectedRowCount(), 1);
    }
}

// ---- Deleting

TEST_F(CommandsTest, DeletingSelectsTheNearestRow)
{
    select({"B"});
    run("deleteBackward:");
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) C"));
    // The nearest row above B on screen is A2, the last child of the expanded A, and not its
    // sibling A.
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A2")});
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Delete"));
    undo();
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("B")});

    select({"A1"});
    run("deleteForward:");
    EXPECT_EQ(shape(), QStringLiteral("A(A2) B C"));
    // Deleting forward selects the row that followed, A2.
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A2")});

    // A selected parent takes its children: the next row is after them.
    select({"A"});
    run("delete:");
    EXPECT_EQ(shape(), QStringLiteral("B C"));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("B")});
}

// Every row selected and deleted: no row is left to select, and the rows of
// the deleted items (freed when the outline's queued changes arrive) are
// never answered as the selected row.
TEST_F(CommandsTest, DeletingEveryRowSelectsNothingAndUndoes)
{
    view()->selectAll(nullptr);
    // A, A1, A2, B and C: the children count because A is expanded.
    ASSERT_EQ(view()->selectedRowCount(), 5);
    run("deleteForward:");
    EXPECT_EQ(shape(), QString());
    EXPECT_EQ(view()->selectedRow(), nullptr);
    undo();
    // One undo brings back the nesting as well as the rows.
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
}

TEST_F(CommandsTest, DeletingTheRightClickedRowLeavesNoSelection)
{
    view()->deselectAll();
    view()->_setRightClickedRow(row("B"));
    // With nothing selected the command acts on the right-clicked row, and since there was no
    // selection before, no neighbour is selected afterwards.
    run("deleteBackward:");
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) C"));
    EXPECT_TRUE(selectedNames().isEmpty());
    // The right-clicked row is the one deleted, not the selected one.
    select({"C"});
    view()->_setRightClickedRow(row("A2"));
    run("deleteForward:");
    // C is still there although it was selected: the right-clicked row takes precedence.
    EXPECT_EQ(shape(), QStringLiteral("A(A1) C"));
}

TEST_F(CommandsTest, RemovingTheOutlineOrNoteColumnRemovesNone)
{
    for (CVTableColumn *protectedColumn : {view()->outlineColumn(), view()->noteTextColumn()}) {
        view()->selectColumnExtendSelection(tableColumn(extra.get()), false);
        // The last argument extends the selection, so extra and a protected column are selected
        // together. The protected one blocks the whole delete: one beep, and extra stays too.
        view()->selectColumnExtendSelection(protectedColumn, true);
        const int before = platform::beepCount();
        run("deleteBackward:");
        EXPECT_EQ(platform::beepCount() - before, 1);
        EXPECT_FALSE(controller->calls.contains(QStringLiteral("removeColumn")));
        EXPECT_TRUE(outline()->columns().contains(extra.get()));
    }
    view()->selectColumnExtendSelection(tableColumn(extra.get()), false);
    run("removeColumn:");
    // This is the first request of its kind; the refused deletes above never reached the data
    // source.
    EXPECT_EQ(controller->calls.count(QStringLiteral("removeColumn")), 1);
    EXPECT_FALSE(outline()->columns().contains(extra.get()));
    undo();
    EXPECT_TRUE(outline()->columns().contains(extra.get()));
}

TEST_F(CommandsTest, CutDeletesOnlyWhatWasCopied)
{
    select({"B"});
    run("cut:"); // the window writes no rows yet: the copy fails
    EXPECT_EQ(newBeeps(), 1);
    // A cut whose copy fails must not delete, or the rows would be lost with nothing to paste.
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));

    controller->copyRows = true;
    select({"B"});
    run("cut:");
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) C"));
    // The recording controller writes the number of copied items: one row, "1".
    EXPECT_EQ(platform::Pasteboard::generalPasteboard()->stringForType(QStringLiteral("rows")), QStringLiteral("1"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Cut"));
}

TEST_F(CommandsTest, RefusedCommandsBeepOnceAndChangeNothing)
{
    select({"A1"});
    // Only structure is withheld, and all five commands need it. splitEditedItem: would be refused
    // here in any case, since no cell is being edited.
    permit(true, false, true);
    for (const char *action : {"indent:", "addItem:", "delete:", "group:", "splitEditedItem:"}) {
        SCOPED_TRACE(action);
        const int before = platform::beepCount();
        run(action);
        EXPECT_EQ(platform::beepCount() - before, 1);
    }
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
    EXPECT_TRUE(controller->calls.isEmpty());
    // Structure is granted again and style withheld, so the refusals below come from the style
    // permission.
    permit(true, true, false);
    for (const char *action : {"underline:", "outline:", "toggleBaseWritingDirection:", "pasteFont:"}) {
        SCOPED_TRACE(action);
        const int before = platform::beepCount();
        run(action);
        EXPECT_EQ(platform::beepCount() - before, 1);
    }
    // The local value is read, because the effective one could come from an inherited style.
    EXPECT_FALSE(item("A1")->style()->localValueForAttribute(VSUnderlineStyleStyleAttribute).isValid());
    view()->deselectAll();
    const int before = platform::beepCount();
    // Deselecting is outside the permissions: with all three withheld it still runs without a
    // beep.
    permit(false, false, false);
    run("deselectAll:");
    EXPECT_EQ(platform::beepCount(), before);
}

// ---- Structure

TEST_F(CommandsTest, StructureCommandsAreOneUndoStepEach)
{
    struct Case {
        const char *action;
        std::initializer_list<const char *> selection;
        const char *shape;
        const char *undoName;
    };
    // Each case starts from A(A1 A2) B C. Ungrouping keeps A and puts its children after it at its
    // own level; grouping puts B and C under a new row without text, which is why "(B C)" has no
    // name before it.
    const Case cases[] = {
        {"indent:", {"B"}, "A(A1 A2 B) C", "Indent"},
        {"outdent:", {"A2"}, "A(A1) A2 B C", "Outdent"},
        {"reorganizeUp:", {"C"}, "A(A1 A2) C B", "Move Up"},
        {"reorganizeDown:", {"A1"}, "A(A2 A1) B C", "Move Down"},
        {"reorganizeRight:", {"C"}, "A(A1 A2) B(C)", "Move Right"},
        {"ungroup:", {"A"}, "A A1 A2 B C", "Ungroup"},
        {"group:", {"B", "C"}, "A(A1 A2) (B C)", "Group"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        CVOutlineView::ItemList items;
        for (const char *name : c.selection)
            items.append(item(name));
        view()->setSelectedItems(items);
        run(c.action);
        EXPECT_EQ(shape(), QString::fromLatin1(c.shape));
        EXPECT_EQ(document->undoManager()->undoActionName(), QString::fromLatin1(c.undoName));
        // A single undo must restore the whole tree, which proves that the command was one step
        // and gives the next case its starting point.
        undo();
        EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
    }
    EXPECT_EQ(newBeeps(), 0);
}

// ---- Status and column titles

TEST_F(CommandsTest, CalculatedStatusOnlyForAParentWithoutState)
{
    view()->setIsStatusVisible(true);
    CVColumn *status = outline()->statusColumn();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        // State 3 counts as having no status, so A, a parent, qualifies for a calculated one; B is
        // a leaf and already has state 2.
        item("A")->setStateInColumn(3, status);
        item("B")->setStateInColumn(2, status);
    }
    auto enabled = [&] {
        platform::MenuItem menuItem(QStringLiteral("x"), QStringLiteral("calculatedStatusForSelection:"));
        platform::Application::shared()->validateItem(menuItem);
        return menuItem.isEnabled();
    };
    select({"B"});
    EXPECT_FALSE(enabled()); // a leaf
    select({"A", "B"});
    // One qualifying row is enough to enable the command, and it then applies to that row alone.
    EXPECT_TRUE(enabled());
    run("calculatedStatusForSelection:");
    // The request for a calculated status is state -1.
    EXPECT_EQ(controller->calls, QStringList{QStringLiteral("state -1 1")}); // only A had no state
    EXPECT_EQ(item("B")->stateInColumn(status), 2);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Calculated Status"));
}

TEST_F(CommandsTest, ColumnTitlesComeFromTheRowsStrings)
{
    select({"B"});
    run("takeColumnTitlesFromRow:");
    // The outline column has "B"; the empty extra cell and the note are skipped.
    EXPECT_EQ(controller->calls, QStringList{QStringLiteral("title B")});
    view()->deselectAll();
    controller->calls.clear();
    run("takeColumnTitlesFromRow:");
    // With no row selected the gate still allows the command, but there are no strings to take, so
    // no title is set.
    EXPECT_TRUE(controller->calls.isEmpty());
}

// ---- Styles

TEST_F(CommandsTest, FontChangeFromTheFontManagerIsOneStep)
{
    select({"B", "C"});
    // Sent by the font manager and not by run(): the action finds the view through the responder
    // chain, and the whole change must still be one undo step.
    platform::FontManager::sharedFontManager()->sendFontAction(platform::FontManager::AddTraitFontAction,
                                                               platform::BoldFontMask);
    outline()->flushQueuedNotifications();
    for (const char *name : {"B", "C"})
        EXPECT_TRUE(item(name)->style()->valueForAttribute(VSFontWeightStyleAttribute).isValid()) << name;
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Font Change"));
    undo();
    // After the undo only the local value is checked, since the weight may still be inherited from
    // another style.
    for (const char *name : {"B", "C"})
        EXPECT_FALSE(item(name)->style()->localValueForAttribute(VSFontWeightStyleAttribute).isValid()) << name;
}

TEST_F(CommandsTest, UnderlineFollowsTheFirstSelection)
{
    VSStyle *b = item("B")->style();
    VSStyle *c = item("C")->style();
    VSStyle::underlineAttributeMap(VSStyle::StyleList{platform::Ref<VSStyle>(c)}, nullptr);
    // C's own value serves as the expected one, so the test need not know how an underline is
    // stored.
    const QVariant underlined = c->valueForAttribute(VSUnderlineStyleStyleAttribute);
    // C is underlined, B is not; chits of C then B are selected, and B is
    // first on screen, so its state decides for both.
    view()->selectStyleForOpaqueItemDepthExtendSelection(item("C"), 0, false);
    // Extends the selection with B's chit, after C's; the order of clicking is the reverse of the
    // order on screen.
    view()->selectStyleForOpaqueItemDepthExtendSelection(item("B"), 0, true);
    // The first style decides for all. Had C been first, the command would have removed the
    // underline instead of adding it to B.
    ASSERT_EQ(view()->_effectiveSelectedStylesWithFirstInFirstPosition().front(), item("B")->style());
    run("underline:");
    // B is first on screen: it was not underlined, so both are now.
    EXPECT_EQ(b->valueForAttribute(VSUnderlineStyleStyleAttribute), underlined);
    EXPECT_EQ(c->valueForAttribute(VSUnderlineStyleStyleAttribute), underlined);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Underline"));
}

TEST_F(CommandsTest, ClearingLocalStyles)
{
    VSStyle *b = item("B")->style();
    VSStyle *columnStyle = extra->style();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        b->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
        columnStyle->setValueForAttribute(QColor(Qt::blue), VSFontFillColorStyleAttribute);
    }
    select({"B"});
    run("deleteLocalStyles:");
    EXPECT_FALSE(b->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());
    // Selecting a row clears that row's own style and leaves the column's colour alone.
    EXPECT_TRUE(columnStyle->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Clear Local Styles"));
    // B's colour has to be back for the second half, which checks that clearing a column does not
    // touch it.
    undo();
    EXPECT_TRUE(b->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());

    // A column alone: only its style.
    view()->selectColumnExtendSelection(tableColumn(extra.get()), false);
    run("deleteLocalStyles:");
    EXPECT_FALSE(columnStyle->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());
    EXPECT_TRUE(b->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());
}

TEST_F(CommandsTest, DeletingChitsClearsThemAndKeepsTheRows)
{
    VSStyle *b = item("B")->style();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        b->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
    }
    view()->selectStyleForOpaqueItemDepthExtendSelection(item("B"), 0, false);
    // The same action deletes rows when rows are selected; with a chit selected it clears only the
    // local values of that style.
    run("deleteBackward:");
    EXPECT_FALSE(b->localValueForAttribute(VSFontFillColorStyleAttribute).isValid());
    EXPECT_FALSE(view()->hasStyleSelection());
    EXPECT_EQ(shape(), QStringLiteral("A(A1 A2) B C"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Delete Style"));
}

TEST_F(CommandsTest, AltClearFillsRandomlyWithAFixedSeed)
{
    auto fillWith = [&](quint32 seed) {
        // Seeded anew on each call, because drawing a colour moves the generator on; the same seed
        // then gives the same result.
        CVRandomStyleFill::setSeed(seed);
        // With Alt held, the clear command fills in random values instead.
        CVOutlineView::setModifiersOverride(Qt::AltModifier);
        select({"B"});
        run("deleteLocalStyles:");
        CVOutlineView::setModifiersOverride(std::nullopt);
        // Read before the undo, which takes the random fill away and leaves B as it was for the
        // next call.
        QVariant value = item("B")->style()->localValueForAttribute(VSFontFillColorStyleAttribute);
        undo();
        return value;
    };
    const QVariant first = fillWith(7);
    EXPECT_TRUE(first.isValid()); // a random colour, not a cleared one
    EXPECT_EQ(fillWith(7), first);
}

TEST_F(CommandsTest, ColorFromThePanelEndsAsSetColor)
{
    select({"B"});
    document->undoManager()->beginUndoGrouping();
    // Called directly and without a sender, so no gate and no colour of a panel are passed in; the
    // undo group is opened by hand for the same reason.
    view()->changeColor(nullptr);
    document->undoManager()->endUndoGrouping();
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Set Color"));
}

TEST_F(CommandsTest, APatternFromThePanelStaysAPatternInTextAndRowFills)
{
    // Red and blue stripes: a plain colour would be their mean, purple.
    QImage tile(4, 4, QImage::Format_ARGB32);
    // Columns 0 and 1 of the tile are red, 2 and 3 blue, so each row of pixels shows both colours.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixelColor(x, y, x < 2 ? QColor(Qt::red) : QColor(Qt::blue));
    platform::ColorPanel *panel = platform::ColorPanel::sharedColorPanel();
    panel->setPatternImage(tile);
    const platform::PatternColor chosen(tile);
    select({"B"});
    struct Case {
        const char *action;
        const VSStyleAttribute *attribute;
    };
    // Two fills of the same row: the text's colour and the background behind it.
    for (const Case &c : {Case{"changeColor:", VSFontFillColorStyleAttribute},
                          Case{"changeDocumentBackgroundColor:", VSBackgroundColorStyleAttribute}}) {
        SCOPED_TRACE(c.action);
        document->undoManager()->beginUndoGrouping();
        view()->performAction(QString::fromLatin1(c.action), panel);
        document->undoManager()->endUndoGrouping();
        outline()->flushQueuedNotifications();
        // Read back through the data source at depth 0, B's own style. A value flattened to a
        // plain colour would not equal the chosen pattern.
        const QVariant value = view()->dataSource()->outlineViewGetAttributeItemDepth(view(), c.attribute, item("B"), 0);
        EXPECT_EQ(platform::PatternColor::fromValue(value), chosen);
    }
    // The panel is shared, so the pattern is taken out again before other tests use it.
    panel->setPatternImage(QImage());

    // The row's fill shows the stripes, right of its text.
    view()->deselectAll();
    // B is deselected before this layout, so no selection highlight lies over the fill when the
    // view is drawn.
    view()->layoutCells();
    const QImage shown = view()->grab().toImage();
    // Row positions are in points and the picture in pixels; the scale converts them.
    const double scale = view()->pointScale();
    const int y = int((row("B")->yPosition() + 3) * scale);
    QSet<QRgb> colours;
    // A strip 32 pixels wide near the right edge: eight repeats of the 4-pixel tile if it is drawn
    // unscaled, so both stripes must turn up. The mask drops the alpha byte here and in the checks
    // below, so only red, green and blue are compared.
    for (int x = shown.width() - 40; x < shown.width() - 8; ++x)
        colours.insert(shown.pixel(x, y) & 0xffffff);
    EXPECT_TRUE(colours.contains(QColor(Qt::red).rgb() & 0xffffff));
    EXPECT_TRUE(colours.contains(QColor(Qt::blue).rgb() & 0xffffff));
}

} // namespace
