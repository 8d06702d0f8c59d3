/*
 * Checks the window controller as the bridge between an outline model and the outline view that
 * shows it: what it builds when a document takes it on, and how model changes, editing commands
 * and undo notices travel through it. A recording subclass stands in for the controller, so tests
 * can count editing requests instead of driving a real field editor. Most cases share a fixture
 * that binds this controller to a three-row document and unbinds it before closing the window.
 * Changes usually run inside the document's step call, after which the model, the view and the
 * undo name are compared. The picture and new-document cases build their own document and window,
 * because they need a sample file or a fixed window size.
 */
#include "Editing/CVCheckboxCell.h"
#include "Editing/CVEnumerationCell.h"
#include "Editing/CVEnumerationPrototypeCell.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVNoteCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/CVWindowController.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Editing/CVTextView.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVFormatter.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Model/Summaries/CVTotalSummary.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/PrintInfo.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/AttributedString.h"
#include "XML/CVXMLImporter.h"
#include "WindowCommandsSupport.h"
#include "support/LogCapture.h"
#include "support/ReferenceImage.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using WindowTestDocument = windowcommands::Document;

// Watches the editing requests the controller hands the outline view.
class RecordingWindowController : public CVWindowController {
public:
    // One request to edit a cell. The item is null when the request names no row, or when what it
    // names is not a CVItem.
    struct Edit {
        CVItem *item;
        CVTableColumn *column;
    };
    std::vector<Edit> edits;
    std::vector<std::pair<qsizetype, qsizetype>> selectedRanges;
    // The counters run for the whole test and are never reset by the class, so a second check must
    // expect the running total.
    int aborts = 0;
    int ends = 0;
    int titleEdits = 0;
    // Handed out by documentSynchronizationIdentifier below. It stays null until a test assigns
    // it, and a null one counts as a document that is not synchronised.
    QString synchronizationIdentifier;

protected:
    // Records only and does not call the base class, so no editor opens. The row to edit is the
    // last element of the path; those before it are its ancestors.
    void outlineViewEditItemAtPathColumn(const ItemList &path, CVTableColumn *column) override
    {
        edits.push_back({dynamic_cast<CVItem *>(path.isEmpty() ? nullptr : path.last()), column});
    }
    // Unlike the path version this passes the request on after recording it, so the base class
    // behaviour still takes place.
    void outlineViewEditRowColumn(CVOutlineRow *row, CVTableColumn *column) override
    {
        edits.push_back({row ? dynamic_cast<CVItem *>(row->item()) : nullptr, column});
        CVWindowController::outlineViewEditRowColumn(row, column);
    }
    // Counts and stops there: the base class is not called, so neither this nor the next override
    // really closes an editor.
    void outlineViewAbortEditing() override { ++aborts; }
    void outlineViewEndEditing() override { ++ends; }
    void outlineViewSetFieldEditorSelectedRange(qsizetype location, qsizetype length) override
    {
        // Kept as location and length, not start and end; a bare caret therefore has length 0.
        selectedRanges.push_back({location, length});
    }
    void editTitle() override { ++titleEdits; }
    QString documentSynchronizationIdentifier() const override { return synchronizationIdentifier; }
};

// Gives each test a fresh document with the top-level rows "one", "two" and "three", already bound
// to a recording controller. GoogleTest makes a new fixture object per test, so counters and
// columns never carry over.
class WindowControllerTest : public ::testing::Test {
protected:
    // Rows are put in before the controller is bound, so binding meets a filled outline and the
    // tests begin with a view that already has content.
    void SetUp() override
    {
        document = platform::make<WindowTestDocument>();
        controller = platform::make<RecordingWindowController>();
        document->m_delegate = controller.get();
        CVOutline *o = outline();
        // Keeps undo registration off until SetUp returns, so the setup rows leave no steps and a
        // later undo name comes from the test's own commands.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (const char *name : {"one", "two", "three"}) {
            platform::Ref<CVItem> row = o->newItem();
            // The local reference ends with each pass of the loop, so from here on the row lives
            // through its parent. Tests reach it again with row(index).
            o->rootItem()->addChildItem(row.get());
            // The text is stored as a CVTextStorage in the outline column, which is the column
            // that holds rich text.
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(name)).get()),
                                   o->outlineColumn());
        }
        // Binding comes last: this is the call that makes the controller load its window and fill
        // the view.
        document->addWindowController(controller.get());
    }
    // Unbinds first and closes second, so the view has let go of the model before its window goes.
    // Some tests have already unbound the controller, in which case the removal here is a repeat.
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        // Asked first so that closing is skipped for a controller that has no window.
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutline *outline() const { return document->outline(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    // Reads the current children without a bounds check. Indexes 0 to 2 are valid at the start,
    // but they shift once a test deletes or moves top-level rows, so hold a reference to a row
    // that must be followed.
    CVItem *row(int index) const { return outline()->rootItem()->children()[size_t(index)].get(); }

    // The view's table columns stand for the model's, in order, with the copied fields.
    void expectColumnsMatchModel(const char *when)
    {
        SCOPED_TRACE(when);
        const QList<CVColumn *> columns = outline()->columns();
        const auto &tableColumns = view()->tableColumns();
        // A failed ASSERT returns from this helper only, and the calling test goes on. It is
        // needed here because the loop indexes the table columns by the model's count.
        ASSERT_EQ(int(tableColumns.size()), int(columns.size()));
        for (int i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(i);
            CVColumn *column = columns[i];
            CVTableColumn *tableColumn = tableColumns[size_t(i)].get();
            // The identifier is the model column's own address, which is why tests can pass a
            // CVColumn wherever the view asks for a column identifier.
            EXPECT_EQ(tableColumn->identifier(), column);
            EXPECT_EQ(tableColumn->title(), column->title());
            if (!column->isOutlineColumn()) // the outline column follows the window's width
                EXPECT_NEAR(tableColumn->width(), column->width(), 1.0); // whole points
            // The summary class decides two flags. With none, parents are editable and summary
            // values may show (true, true); with a total it is (false, true); with the hidden
            // summary it is (false, false).
            EXPECT_EQ(tableColumn->canEditNonLeafValues(), column->summaryClass() == nullptr);
            EXPECT_EQ(tableColumn->shouldShowSummaryValues(), column->summaryClass() != CVHiddenSummary::shared());
            EXPECT_EQ(tableColumn->canBeRemoved(), !column->isNoteColumn() && !column->isOutlineColumn());
            // Of the type codes, only 0 gives a column that is edited dynamically.
            EXPECT_EQ(tableColumn->shouldEditDynamically(), column->typeCode() == 0);
            CVOutlineViewCellProtocol *cell = tableColumn->dataCellPrototype();
            // The outline and note columns are told apart before the type code is read, since
            // their role decides the cell whatever type they carry. Of the rest, 1 gets a check
            // box, 4 a pop-up prototype, and others such as 2 and 5 a live text field.
            if (column->isOutlineColumn()) {
                EXPECT_NE(dynamic_cast<CVOutlineCell *>(cell), nullptr);
                EXPECT_EQ(view()->outlineColumn(), tableColumn);
            } else if (column->isNoteColumn()) {
                EXPECT_NE(dynamic_cast<CVNoteCell *>(cell), nullptr);
            } else if (column->typeCode() == 1) {
                EXPECT_NE(dynamic_cast<CVCheckboxCell *>(cell), nullptr);
            } else if (column->typeCode() == 4) {
                EXPECT_NE(dynamic_cast<CVEnumerationPrototypeCell *>(cell), nullptr);
            } else {
                EXPECT_NE(dynamic_cast<CVLiveTextFieldCell *>(cell), nullptr);
            }
        }
    }

    // Members are destroyed in reverse order, so the controller's reference is dropped before the
    // document's. TearDown has separated the two by then.
    platform::Ref<WindowTestDocument> document;
    platform::Ref<RecordingWindowController> controller;
};

// Follows the binding through its three states: fully bound, bound to a document whose outline is
// being replaced, and unbound.
TEST_F(WindowControllerTest, BindingBuildsTheWindowAndUnbindingLetsGo)
{
    ASSERT_TRUE(controller->isWindowLoaded());
    EXPECT_EQ(controller->window()->centralWidget(), controller->stackView());
    EXPECT_EQ(controller->stackView()->stackedSubviews(), QList<QWidget *>{controller->outlineScrollView()});
    EXPECT_EQ(view()->dataSource(), controller.get());
    ASSERT_NE(view()->noteTextColumn(), nullptr);
    EXPECT_EQ(view()->noteTextColumn()->identifier(), outline()->noteColumn());
    EXPECT_FALSE(controller->flags().outlineInvalid);
    EXPECT_FALSE(controller->flags().hasUnsavedMetadata);
    expectColumnsMatchModel("bound");
    const int window = 1; // its outline view's selection, kept with the window
    // The sum shows who owns the observations: 3 go with the document, 7 with the outline and 1
    // with the window. That makes 11 when bound, 4 while the outline is away and 1 once the
    // document is gone. A new observation must be added to the right term.
    EXPECT_EQ(controller->observationCount(), 3 + 7 + window);

    // The outline is replaced (revert): unbind, then bind to the new one.
    controller->documentOutlineWillChange();
    EXPECT_TRUE(controller->flags().outlineInvalid);
    EXPECT_EQ(view()->dataSource(), nullptr);
    // The table columns go too, because their identifiers point at columns of the outline that is
    // being replaced.
    EXPECT_TRUE(view()->tableColumns().empty());
    EXPECT_EQ(controller->observationCount(), 3 + window);
    controller->documentOutlineDidChange();
    expectColumnsMatchModel("rebound");
    EXPECT_EQ(controller->observationCount(), 3 + 7 + window);

    // Unbinding leaves the window loaded, so the view can still be asked and the window's own
    // observation remains.
    document->removeWindowController(controller.get());
    EXPECT_EQ(view()->dataSource(), nullptr);
    EXPECT_EQ(controller->observationCount(), window);
}

// Runs one column through a chain of changes and compares all columns after each. The cases depend
// on their order: the first creates the column that most later ones alter, and the last removes
// it.
TEST_F(WindowControllerTest, EveryColumnChangeOfTheModelReachesTheTableColumns)
{
    CVOutline *o = outline();
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // Still null while the table below is built. The lambdas capture it by reference, so they see
    // the column once the first case has stored it.
    CVColumn *added = nullptr;
    const std::vector<Case> cases{
        {"add after the outline column",
         [&] { added = dynamic_cast<CVColumn *>(controller->outlineViewCreateNewColumnAfterColumnWithIdentifier(view(), o->outlineColumn())); }},
        {"retitle", [&] { added->setTitle(QStringLiteral("Cost")); }},
        {"type number", [&] { added->setTypeCode(5); }},
        {"width", [&] { added->setWidth(140); }},
        {"summary total", [&] { added->setSummaryClass(CVTotalSummary::shared()); }},
        {"summary hidden", [&] { added->setSummaryClass(CVHiddenSummary::shared()); }},
        {"type checkbox", [&] { added->setTypeCode(1); }},
        {"add a pop-up column at the end", [&] {
             // Type 4 is the pop-up type, so this column checks the enumeration branch of
             // expectColumnsMatchModel while the other one stays a check box.
             auto popup = platform::make<CVColumn>(4, o, QString());
             popup->setTitle(QStringLiteral("Status"));
             o->addColumn(popup.get());
         }},
        {"move to the front", [&] { o->moveColumnToIndex(added, 0); }},
        {"move back", [&] { o->moveColumnToIndex(added, o->columnCount() - 1); }},
        {"remove", [&] { o->removeColumn(added); }},
    };
    for (const Case &c : cases) {
        // The comparison comes straight after the step, with no event loop run between, so the
        // view must be up to date when the step returns.
        document->step(c.change);
        expectColumnsMatchModel(c.name);
    }
}

// A notice may carry an index that no longer fits the view. Here 99 is far past the few columns
// there are, and the controller must log it and leave the columns as they were.
TEST_F(WindowControllerTest, AStaleColumnIndexIsLoggedAndIgnored)
{
    LogCapture log;
    const size_t before = view()->tableColumns().size();
    // These four operations look up an existing table column by its index, so each has to check
    // the range before using it.
    for (const QString &operation : {CVOutlineChangeRemoveColumn, CVOutlineColumnDidChange, CVOutlineChangeColumnType,
                                     QStringLiteral("outlineColumnDidChangeWidth")}) {
        outline()->outlineDidChange({{CVOutlineChangeOperationKey, operation}, {CVOutlineChangeColumnIndexKey, 99}});
    }
    EXPECT_EQ(view()->tableColumns().size(), before);
    EXPECT_TRUE(log.contains(QStringLiteral("column index 99")));
}

// An older file's column of a kind this version does not know (the previous
// version's sample holds one) had no cell, and drawing its rows crashed.
TEST_F(WindowControllerTest, AnUnknownColumnTypeShowsAsTextWithALogLine)
{
    // Must exist before the call that logs, as it can only hold messages written during its
    // lifetime.
    LogCapture log;
    auto column = platform::make<CVColumn>(0, outline(), QString());
    // Sets the type code directly, since 9 is none of the known types. The column is not added to
    // the outline; only the choice of cell is tried.
    column->_setTypeCodeSummaryClassFormatterAlignmentConvertValues(9, nullptr, nullptr, CVTextAlignment::Left, 0);
    const auto cell = controller->dataCellPrototypeForModelColumnInOutlineView(column.get(), view());
    EXPECT_NE(dynamic_cast<CVLiveTextFieldCell *>(cell.get()), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown column type 9")));
}

// Checks the pop-up cell from both sides: the prototype lists the column's members, and the
// formatter of its copies turns members into names and names back into members.
TEST_F(WindowControllerTest, PopUpColumnsNameTheirMembers)
{
    auto column = platform::make<CVColumn>(4, outline(), QString());
    outline()->addColumn(column.get());
    // Added before the cell is requested, so the prototype made below already finds one member to
    // list.
    CVEnumerationMember *member = column->enumeration()->addMemberWithName(QStringLiteral("Open"));
    auto cell = controller->dataCellPrototypeForModelColumnInOutlineView(column.get(), view());
    auto *prototype = dynamic_cast<CVEnumerationPrototypeCell *>(cell.get());
    ASSERT_NE(prototype, nullptr);
    // Fatal on purpose, because the next line takes the first element and the list must not be
    // empty.
    ASSERT_EQ(prototype->enumeratedObjects().size(), 1);
    EXPECT_EQ(prototype->enumeratedObjects().first().get(), member);
    // Every row gets a pop-up list cell, titled by the column's members.
    platform::Ref<platform::Cell> copy = prototype->copy();
    // Copying changes the class: the prototype is a CVEnumerationPrototypeCell, while its copy is
    // the CVEnumerationCell used by a row.
    auto *text = dynamic_cast<CVEnumerationCell *>(copy.get());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->formatter(), nullptr);
    EXPECT_EQ(text->formatter()->stringForObjectValue(CVObjectValue(member)), QStringLiteral("Open"));
    CVObjectValue parsed;
    EXPECT_TRUE(text->formatter()->getObjectValueForString(&parsed, QStringLiteral("Open"), nullptr));
    EXPECT_EQ(parsed.member(), member);
    // A name that no member has is refused; it does not create a member called "Shut".
    EXPECT_FALSE(text->formatter()->getObjectValueForString(&parsed, QStringLiteral("Shut"), nullptr));
}

// Covers adding, removing, moving, renaming and resizing columns through the controller, along
// with the undo name each leaves. The parts share one growing set of columns, so later ones rely
// on those made earlier.
TEST_F(WindowControllerTest, StructureAndColumnMessagesWithTheirUndoNames)
{
    CVOutline *o = outline();
    platform::UndoManager *um = document->undoManager();
    // Takes a snapshot of the titles in model order, so comparing two of them shows both a missing
    // column and a changed order.
    auto titles = [&] {
        QStringList list;
        for (CVColumn *column : o->columns())
            list << column->title();
        return list;
    };
    // Adds a column as one step and returns it. The controller answers with a more general type,
    // so the cast yields null if what came back is not a CVColumn.
    auto addAfter = [&](CVColumn *after) {
        CVColumn *made = nullptr;
        document->step([&] { made = dynamic_cast<CVColumn *>(controller->outlineViewCreateNewColumnAfterColumnWithIdentifier(view(), after)); });
        return made;
    };

    // Titles 1 and 3 taken: the new one is 2.
    CVColumn *first = addAfter(nullptr);
    CVColumn *second = addAfter(nullptr);
    // Frees number 2 by renaming its holder to 3. The next column must then fill the gap and
    // become "Untitled #2", not go one past the highest to 4.
    document->step([&] { second->setTitle(QStringLiteral("Untitled #3")); });
    CVColumn *third = addAfter(nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("Untitled #1"));
    EXPECT_EQ(third->title(), QStringLiteral("Untitled #2"));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Add Column"));

    struct Place {
        const char *name;
        CVColumn *after;
        qsizetype expected; // -1: appended
    };
    // The note column is at index 0, so "after" it means index 1. A null column and the status
    // column have no position among the columns, so for them the new one goes last.
    for (const Place &p : {Place{"after the note column", o->noteColumn(), 1}, Place{"no column", nullptr, -1},
                           Place{"the status column", o->statusColumn(), -1}}) {
        SCOPED_TRACE(p.name);
        CVColumn *made = addAfter(p.after);
        // The count is read after the column was added, so the last index is count minus one.
        EXPECT_EQ(o->indexOfColumn(made), p.expected < 0 ? o->columnCount() - 1 : p.expected);
    }
    expectColumnsMatchModel("after adding");

    // The note column stays, and the answer is still yes; nil is no.
    const QStringList before = titles();
    document->step([&] { EXPECT_TRUE(controller->outlineViewRemoveColumn(view(), o->noteColumn())); });
    EXPECT_EQ(titles(), before);
    // Nothing to remove is the one case here that answers false; the protected note column above
    // answers true though it stays.
    EXPECT_FALSE(controller->outlineViewRemoveColumn(view(), nullptr));

    // A refused move keeps the previous name.
    document->step([&] { controller->outlineViewSetTitleForColumn(view(), QStringLiteral("Renamed"), first); });
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Change Column Title"));
    // Starts as true so that the false expected below can only come from the call.
    bool moved = true;
    // Moving a column to the index it already has is refused, and a refused move must not name an
    // undo step.
    document->step([&] { moved = controller->outlineViewMoveColumnWithIdentifierToIndex(view(), first, unsigned(o->indexOfColumn(first))); });
    EXPECT_FALSE(moved);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Change Column Title"));
    // By now the column stands behind the note column, so index 0 is a real move, and only now
    // does the undo name change.
    document->step([&] { moved = controller->outlineViewMoveColumnWithIdentifierToIndex(view(), first, 0); });
    EXPECT_TRUE(moved);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Move Column"));

    // A width sent by another view is not this window's.
    CVOutlineView other;
    // The sending view is compared with the controller's own. This one is a stranger, so the width
    // of 333 must not reach the model.
    controller->outlineViewSetColumnWidthIdentifierIsUndoable(&other, 333, first, false);
    EXPECT_NE(first->width(), 333.f);
    controller->outlineViewSetColumnWidthIdentifierIsUndoable(view(), 333, first, true);
    EXPECT_FLOAT_EQ(first->width(), 333.f);
    expectColumnsMatchModel("after widths");
}

// Hoists the row "two" and works below it, so that commands given without a parent have to land
// under the hoisted row and not under the root.
TEST_F(WindowControllerTest, RowCommandsNameTheirStepsAndWorkUnderTheHoistedRow)
{
    CVOutline *o = outline();
    platform::UndoManager *um = document->undoManager();
    CVItem *parent = row(1);
    document->step([&] { o->hoistItem(parent); });

    CVItem *made = nullptr;
    // A null parent means the top of what is shown. With "two" hoisted that is "two" itself, so
    // the new row becomes its child at index 0.
    document->step([&] { made = dynamic_cast<CVItem *>(controller->outlineViewCreateChildOfItemAtIndexAddingBelow(view(), nullptr, 0, true)); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), parent);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Add Item"));

    // Split at 0: the new row is edited with the caret at its start.
    CVItem *split = nullptr;
    // Cleared so the count below covers the split alone. The selected ranges are not cleared, so
    // expecting exactly one also shows that adding the row above set none.
    controller->edits.clear();
    // The column is the model's, whereas the edit request recorded from this call carries the
    // matching table column of the view. The last argument asks for a sibling, not a child.
    document->step([&] { split = dynamic_cast<CVItem *>(controller->outlineViewSplitItemColumnAtIndexAddNewItemToChildren(view(), made, o->outlineColumn(), 0, false)); });
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits[0].item, split);
    EXPECT_EQ(controller->edits[0].column, view()->outlineColumn());
    ASSERT_EQ(controller->selectedRanges.size(), 1u);
    EXPECT_EQ(controller->selectedRanges[0], std::make_pair(qsizetype(0), qsizetype(0)));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Split Text"));

    struct Command {
        const char *expectedName;
        std::function<void()> run;
    };
    const CVOutlineViewDatasourceProtocol::ItemList list{split};
    // The five commands act on the same row in turn, each starting where the one before left it:
    // the outdent follows an indent and the move down follows a move up. Changing the order
    // changes what each has to work with.
    for (const Command &c : std::vector<Command>{
             {"Indent", [&] { controller->outlineViewIndentItems(view(), list); }},
             {"Outdent", [&] { controller->outlineViewOutdentItems(view(), list); }},
             {"Move Up", [&] { controller->outlineViewMoveUpItems(view(), list); }},
             {"Move Down", [&] { controller->outlineViewMoveDownItems(view(), list); }},
             {"Group", [&] { controller->outlineViewGroupItems(view(), list); }},
         }) {
        document->step(c.run);
        EXPECT_EQ(um->undoActionName(), QLatin1String(c.expectedName));
    }
}

// Checks the plain answers the view gets when it asks about the rows, mainly those at the edges.
TEST_F(WindowControllerTest, BridgeAnswers)
{
    // A null item stands for the root, which always counts as expanded because its children are
    // the top-level rows.
    EXPECT_TRUE(controller->outlineViewIsItemExpanded(view(), nullptr));
    EXPECT_EQ(controller->outlineViewStyleDepthForItem(view(), row(0)), 1u);
    // No heading is an empty optional, not an empty string; the fixture's rows have no heading
    // style set.
    EXPECT_FALSE(controller->outlineViewHeadingForItem(view(), row(0)).has_value());
    EXPECT_EQ(controller->rootItemForOutlineView(view()), outline()->rootItem());
    EXPECT_EQ(controller->outlineViewNumberOfChildrenOfItem(view(), outline()->rootItem()), 3);
    EXPECT_EQ(controller->outlineViewChildOfItemAtIndex(view(), outline()->rootItem(), 2), row(2));
    // Three children have the indexes 0 to 2, so 3 is the first one outside. The answer is null
    // and the list is not read past its end.
    EXPECT_EQ(controller->outlineViewChildOfItemAtIndex(view(), outline()->rootItem(), 3), nullptr);
    EXPECT_EQ(controller->statusColumnIdentifierForOutlineView(view()), outline()->statusColumn());
    auto path = controller->outlineViewPathToItem(view(), row(1));
    ASSERT_TRUE(path.has_value());
    // The path starts below the root, so a top-level row's path holds just that row.
    EXPECT_EQ(*path, CVOutlineViewDatasourceProtocol::ItemList{row(1)});
}

// The rows keep the heading's characters alone; they are those of the styled
// heading, null where there is none, under every scheme and frame.
TEST_F(WindowControllerTest, HeadingStringIsTheStyledHeadingsCharacters)
{
    struct Case {
        const char *type;
        const char *prefix;
        const char *suffix;
        bool lowerCase;
        const char *third; // what the third row shows
    };
    // The style for depth 1 is shared by all top-level rows. Each case writes all four attributes,
    // so nothing from the case before shows through.
    VSStyle *level = outline()->rootItem()->styleForDepth(1);
    // The third row makes the schemes easy to tell apart: 3 with a "." suffix gives "3.", the
    // letter c between brackets gives "(c)", and Roman gives "III". Type None yields no heading at
    // all unless there is a prefix, and then the prefix stands alone.
    for (const Case &c : std::vector<Case>{
             {"None", "", "", false, nullptr},
             {"None", "* ", "", false, "* "},
             {"Numeric", "", ".", false, "3."},
             {"Letters", "(", ")", true, "(c)"},
             {"Roman", "", "", false, "III"},
             {"Legal", "", "", false, "3"},
         }) {
        SCOPED_TRACE(c.type);
        level->setValueForAttribute(QString::fromLatin1(c.type), CVHeadingTypeStyleAttribute);
        level->setValueForAttribute(QString::fromLatin1(c.prefix), CVHeadingPrefixStyleAttribute);
        level->setValueForAttribute(QString::fromLatin1(c.suffix), CVHeadingSuffixStyleAttribute);
        level->setValueForAttribute(c.lowerCase, CVHeadingLowerCaseStyleAttribute);
        for (int i = 0; i < 3; ++i) {
            const std::optional<platform::AttributedString> styled = controller->outlineViewHeadingForItem(view(), row(i));
            const QString characters = controller->outlineViewHeadingStringForItem(view(), row(i));
            // Tests for null and not for empty, because Qt's == treats a null string and an empty
            // one as equal. The next comparison alone would miss a heading that is empty where it
            // should be absent.
            EXPECT_EQ(styled.has_value(), !characters.isNull()) << i;
            EXPECT_EQ(characters, styled ? styled->string() : QString()) << i;
        }
        const QString third = controller->outlineViewHeadingStringForItem(view(), row(2));
        if (c.third)
            EXPECT_EQ(third, QString::fromLatin1(c.third));
        else
            EXPECT_TRUE(third.isNull());
    }
}

// The width is the paper less both margins, divided by the scale: 612 - 72 - 72 = 468, and at
// scale 2 it is 234. Fitting to the page gives 0, meaning no fixed width.
TEST_F(WindowControllerTest, PageWidthFromThePrintInfo)
{
    struct Case {
        const char *name;
        double paper, left, right;
        float scale;
        bool fit;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scales that cannot be divided by sensibly (0, negative, not a number) count as 1 and give
    // 468. With 100 points of paper and 144 of margins the difference is -44, which is held at 0.
    for (const Case &c : {Case{"scale 1", 612, 72, 72, 1, false, 468}, Case{"scale 2", 612, 72, 72, 2, false, 234},
                          Case{"fit to the page width", 612, 72, 72, 1, true, 0},
                          Case{"scale 0 (damaged)", 612, 72, 72, 0, false, 468},
                          Case{"negative scale", 612, 72, 72, -2, false, 468},
                          Case{"scale not a number", 612, 72, 72, nan, false, 468},
                          Case{"margins wider than the paper", 100, 72, 72, 1, false, 0}}) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so the fit setting of one case does not reach the next.
        platform::PrintInfo info;
        info.setPaperSize(QSizeF(c.paper, 792));
        info.setLeftMargin(float(c.left));
        info.setRightMargin(float(c.right));
        info.setValueForKey(double(c.scale), platform::PrintInfo::ScalingFactorKey);
        if (c.fit)
            info.setHorizontalPagination(platform::PrintInfo::FitPagination);
        EXPECT_FLOAT_EQ(CVWindowController::pageWidthForPrintInfo(info), c.expected);
    }
    // The same sum once more, this time through the document's own print settings, which the
    // controller reads when the view asks for its page width.
    document->printInfo().setPaperSize(QSizeF(612, 792));
    document->printInfo().setLeftMargin(72);
    document->printInfo().setRightMargin(72);
    document->printInfo().setScalingFactor(1);
    EXPECT_FLOAT_EQ(controller->outlineViewPageWidth(view()), 468);
}

// Reports that it is not drawing to the screen, which is how the controller recognises printing.
class PrintingOutlineView : public CVOutlineView {
public:
    bool isDrawingToScreen() const override { return false; }
};

TEST_F(WindowControllerTest, AttachmentsDrawInStyleThreeWhenPrinting)
{
    PrintingOutlineView printing;
    // The cell is null because the style asked for here depends on the view alone.
    EXPECT_EQ(controller->outlineViewAttachmentCellStyleForCell(&printing, nullptr), 3);
    EXPECT_NE(controller->outlineViewAttachmentCellStyleForCell(view(), nullptr), 3);
}

// A date command depends on the column being edited. A number column refuses it, rich text allows
// it but leaves the work to the text view, and a date column has the controller set the cell
// itself.
TEST_F(WindowControllerTest, DateInsertionByTheEditedColumnsType)
{
    CVOutline *o = outline();
    auto number = platform::make<CVColumn>(5, o, QString());
    auto date = platform::make<CVColumn>(2, o, QString());
    // Both columns go in before any view row or table column is looked up, so the pointers used in
    // the loop are taken from the finished set of columns.
    document->step([&] {
        o->addColumn(number.get());
        o->addColumn(date.get());
    });
    CVOutlineRow *viewRow = view()->rowForItem(row(0));
    ASSERT_NE(viewRow, nullptr);
    struct Case {
        const char *name;
        CVColumn *column;
        bool allowed;
        bool handledHere;
    };
    for (const Case &c : {Case{"number", number.get(), false, false}, Case{"rich text", o->outlineColumn(), true, false},
                          Case{"date", date.get(), true, true}}) {
        SCOPED_TRACE(c.name);
        CVTableColumn *tableColumn = view()->tableColumnWithIdentifier(c.column);
        // The controller learns the edited row and column from the view, so the state is set there
        // directly and no editor has to be opened.
        view()->setEditingRowColumnForTesting(viewRow, tableColumn);
        controller->edits.clear();
        EXPECT_EQ(controller->outlineViewValidateAction(view(), QStringLiteral("insertShortDate:")), c.allowed);
        // Actions that do not insert a date stay valid in every kind of column.
        EXPECT_TRUE(controller->outlineViewValidateAction(view(), QStringLiteral("copy:")));
        // The result tells the text view whether the command is done. False for rich text means
        // the text view should carry it out itself.
        EXPECT_EQ(controller->outlineViewTextViewDoCommandBySelector(view(), nullptr, QStringLiteral("insertLongDateAndTime:")),
                  c.handledHere);
        EXPECT_EQ(controller->edits.size(), c.handledHere ? 1u : 0u);
    }
    // The date cell became now and is edited again.
    EXPECT_TRUE(row(0)->valueForColumn(date.get()).isDate());
    // Only a lower bound: the edit under way has to be dropped before the new date is shown, but
    // how often that is asked is left open.
    EXPECT_GE(controller->aborts, 1);
}

// After an undo the changed cell should be edited again, but one undo can send many notices. This
// follows the two ways it happens, at once for rich text and at the next display for other cells,
// and the cases where it must not.
TEST_F(WindowControllerTest, UndoOfACellEditsItOnceAndNeverASummarisedParent)
{
    CVOutline *o = outline();
    auto number = platform::make<CVColumn>(5, o, QString());
    document->step([&] { o->addColumn(number.get()); });

    // Rich text: at once, then the rest of that undo's notices are ignored.
    controller->documentItemWillUndoOrRedoInColumnChangeType(nullptr, row(0), o->outlineColumn(), 1);
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits[0].item, row(0));
    EXPECT_TRUE(controller->ignoresRemainingValueUndoRedoEvents());
    // Arrives while the rest of the undo is being ignored, so the number cell is not queued.
    controller->documentItemWillUndoOrRedoInColumnChangeType(nullptr, row(1), number.get(), 0);
    EXPECT_EQ(controller->cellToEditOnNextDisplay(), nullptr);
    // A display marks the end of that undo: it lifts the ignoring, so the next notice counts
    // again.
    controller->outlineViewWillDisplay(view());
    EXPECT_FALSE(controller->ignoresRemainingValueUndoRedoEvents());

    // A number cell: at the next display, once.
    controller->edits.clear();
    controller->documentItemWillUndoOrRedoInColumnChangeType(nullptr, row(1), number.get(), 0);
    EXPECT_TRUE(controller->edits.empty());
    controller->outlineViewWillDisplay(view());
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits[0].item, row(1));
    // The second display finds the queue empty, so the count stays at 1 and the user is not thrown
    // back into the cell on every redraw.
    controller->outlineViewWillDisplay(view());
    EXPECT_EQ(controller->edits.size(), 1u);

    // A summarised parent: never.
    document->step([&] {
        // Both parts are needed: the column must have a summary and the row a child. Only then
        // does the cell show a computed total that cannot be edited.
        number->setSummaryClass(CVTotalSummary::shared());
        platform::Ref<CVItem> child = o->newItem();
        row(2)->addChildItem(child.get());
    });
    controller->documentItemWillUndoOrRedoInColumnChangeType(nullptr, row(2), number.get(), 0);
    EXPECT_EQ(controller->cellToEditOnNextDisplay(), nullptr);

    // A queued row that left the outline is dropped silently.
    controller->edits.clear();
    // Keeps the row alive after it is deleted, so the pointer passed to the controller and the
    // later checks still refer to a valid object.
    platform::Ref<CVItem> leaving(row(0));
    controller->documentItemWillUndoOrRedoInColumnChangeType(nullptr, leaving.get(), number.get(), 0);
    document->step([&] { o->deleteItems({leaving.get()}); });
    // The row is looked for in the outline only now, at display time. It is gone, so there is no
    // edit, and the queue is emptied all the same.
    controller->outlineViewWillDisplay(view());
    EXPECT_TRUE(controller->edits.empty());
    EXPECT_EQ(controller->cellToEditOnNextDisplay(), nullptr);
}

// Changing a column's type while one of its cells is edited commits the text and resumes the edit
// with the new type. When the change comes from an undo, the edit is discarded instead.
TEST_F(WindowControllerTest, ChangingTheEditedColumnsTypeResumesOrDiscardsTheEdit)
{
    CVOutline *o = outline();
    auto number = platform::make<CVColumn>(0, o, QString());
    document->step([&] { o->addColumn(number.get()); });
    CVOutlineRow *viewRow = view()->rowForItem(row(0));
    CVTableColumn *tableColumn = view()->tableColumnWithIdentifier(number.get());
    view()->setEditingRowColumnForTesting(viewRow, tableColumn);

    controller->edits.clear();
    // The order matters: the edit is ended under the old type 0, the type becomes 5, and the same
    // row is then edited again, which gives one end, no abort and one new request.
    document->step([&] { number->setTypeCode(5); });
    EXPECT_EQ(controller->ends, 1); // committed
    EXPECT_EQ(controller->aborts, 0);
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits[0].item, row(0));
    // The remembered row must be cleared after use, or a later type change would reopen an edit
    // that is long over.
    EXPECT_EQ(controller->rowEditingOnColumnTypeChange(), nullptr);

    // During the undo of the type change the edit is discarded.
    view()->setEditingRowColumnForTesting(viewRow, view()->tableColumnWithIdentifier(number.get()));
    // Takes back the change to type 5. The table column was looked up afresh just before, since
    // the earlier type change may have altered the view's columns.
    document->undoManager()->undo();
    EXPECT_EQ(controller->aborts, 1);
    // Still the 1 from the first change: the undo did not commit anything.
    EXPECT_EQ(controller->ends, 1);
    EXPECT_EQ(number->typeCode(), 0);
}

TEST_F(WindowControllerTest, ASynchronisedDocumentNeverShowsTheEditedMark)
{
    controller->setDocumentEdited(true);
    EXPECT_TRUE(controller->window()->isWindowModified());
    // Marking the document as edited also notes that window settings are waiting to be saved.
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    controller->setDocumentEdited(false);
    EXPECT_FALSE(controller->window()->isWindowModified());
    // From here the document counts as synchronised, so the same call that set the mark above must
    // leave it off.
    controller->synchronizationIdentifier = QStringLiteral("sync-1");
    controller->setDocumentEdited(true);
    EXPECT_FALSE(controller->window()->isWindowModified());
    controller->setDocumentEdited(false);
}

TEST_F(WindowControllerTest, RowNoticesUpdateTheView)
{
    // A new child under a row reaches the view without a reload.
    CVOutlineRow *parentRow = view()->rowForItem(row(0));
    ASSERT_NE(parentRow, nullptr);
    // The child is added and its parent expanded in a single step, so the view receives both
    // notices together.
    document->step([&] {
        platform::Ref<CVItem> child = outline()->newItem();
        row(0)->addChildItem(child.get());
        row(0)->setIsExpanded(true);
    });
    EXPECT_NE(view()->rowForItemAtPathCreateIfNecessary({row(0), row(0)->children()[0].get()}, true), nullptr);
}

// The outline is the bound document's, through every change of document, and
// none while a document is being freed (it is no longer one of ours by then).
TEST_F(WindowControllerTest, TheOutlineIsTheBoundDocumentsAndNoneFromADocumentBeingFreed)
{
    // Notes what outline() answers at the moment the document is taken away. The starting value is
    // deliberately not null, so the null expected at the end proves that setDocument(nullptr)
    // really ran.
    struct Watching : CVWindowController {
        CVOutline *outlineWhenUnbound = reinterpret_cast<CVOutline *>(1);
        void setDocument(platform::Document *newDocument) override
        {
            // Read before the base class is called, while the old document is still set;
            // afterwards null would prove nothing.
            if (!newDocument)
                outlineWhenUnbound = outline();
            CVWindowController::setDocument(newDocument);
        }
    };
    EXPECT_EQ(controller->outline(), outline());
    // Rows are known by their class, anything else is no row.
    platform::Ref<CVItem> child = outline()->newItem();
    document->step([&] { row(1)->addChildItem(child.get()); });
    EXPECT_EQ(controller->outlineViewParentOfItem(view(), child.get()), row(1));
    EXPECT_EQ(controller->outlineViewParentOfItem(view(), row(1)), outline()->rootItem());
    // A column is passed where a row belongs. It is no CVItem, so the answer is null and the
    // pointer is not taken for a row.
    EXPECT_EQ(controller->outlineViewParentOfItem(view(), outline()->outlineColumn()), nullptr);
    auto other = platform::make<WindowTestDocument>();
    document->removeWindowController(controller.get());
    EXPECT_EQ(controller->outline(), nullptr);
    other->addWindowController(controller.get());
    EXPECT_EQ(controller->outline(), other->outline());
    other->removeWindowController(controller.get());
    // Bound again so that TearDown finds the controller with the document it expects.
    document->addWindowController(controller.get());
    EXPECT_EQ(controller->outline(), outline());

    auto watching = platform::make<Watching>();
    {
        // The document's last reference goes at the closing brace without the controller being
        // removed first, so the unbinding comes from its destruction. The controller is declared
        // outside and lives on to be asked.
        auto freed = platform::make<WindowTestDocument>();
        freed->addWindowController(watching.get());
        EXPECT_EQ(watching->outline(), freed->outline());
    }
    EXPECT_EQ(watching->outlineWhenUnbound, nullptr);
    EXPECT_EQ(watching->document(), nullptr);
    EXPECT_EQ(watching->outline(), nullptr);
}

// Loads a sample document, checks its column order and compares the drawn rows with a stored
// picture. Without the fixture it must unbind and close by itself at the end.
TEST(WindowControllerPicture, TheSampleOutlineInItsWindow)
{
    auto document = platform::make<WindowTestDocument>(platform::FileWrapper::createWithPath(
        QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(QStringLiteral("tests/Interface/fixtures/sample.cv3"))).get());
    // Stops here if the sample could not be read, before a window is built on an empty document.
    ASSERT_TRUE(document->loaded);
    auto controller = platform::make<RecordingWindowController>();
    document->m_delegate = controller.get();
    document->addWindowController(controller.get());
    QMainWindow *window = controller->window();
    // Set before show, so the window is laid out as a visible one without appearing on the screen.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // A fixed size, because column widths follow the window and the reference picture holds for
    // this size alone.
    window->resize(760, 240);
    window->show();
    CVOutlineView *view = controller->outlineView();
    // Six kinds of column besides the note column, in the file's order.
    QStringList titles;
    for (const auto &column : view->tableColumns())
        titles << column->title();
    EXPECT_EQ(titles, (QStringList{QString(), QStringLiteral("Task"), QStringLiteral("Done"), QStringLiteral("Due"),
                                   QStringLiteral("Effort"), QStringLiteral("Status"), QStringLiteral("Cost")}));
    // Brings the cells to their final places first, as drawRect is called directly and not from a
    // paint event.
    view->layoutCells();
    QImage image(QSize(720, 150), QImage::Format_ARGB32);
    // A colour that stands out, so an area the view fails to paint stays visible in the
    // comparison.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    view->drawRect(&painter, QRectF(0, 0, 720, 150));
    // The painter must be finished before the image is read, because it may still hold drawing
    // back while active.
    painter.end();
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Interface/references/sample-window.png"), &why))
        << qPrintable(why);
    document->removeWindowController(controller.get());
    controller->close();
}

// Lengthens one title, measures the header, compares it with a stored picture, then shortens the
// title to see the header shrink again.
TEST(WindowControllerPicture, ColumnTitlesWiderThanTheirColumnsWrapAndTheHeaderGrows)
{
    auto document = platform::make<WindowTestDocument>(platform::FileWrapper::createWithPath(
        QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(QStringLiteral("tests/Interface/fixtures/sample.cv3"))).get());
    ASSERT_TRUE(document->loaded);
    auto controller = platform::make<RecordingWindowController>();
    document->m_delegate = controller.get();
    document->addWindowController(controller.get());
    QMainWindow *window = controller->window();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(760, 240);
    window->show();
    CVOutlineView *view = controller->outlineView();
    view->layoutCells();
    CVHeaderView *header = view->headerView();
    ASSERT_NE(header, nullptr);
    // Measured with the sample's short titles, this is the height that the wrapped one is compared
    // with.
    const double oneLine = header->headerHeight();
    // A title longer than its column takes more lines, broken between its words;
    // a single word wider than its column is cut at the edge instead.
    const auto &columns = view->tableColumns();
    // The iterator is used again at the end, so the test must not add or remove columns in
    // between; changing a title leaves it valid.
    const auto cost = std::find_if(columns.begin(), columns.end(),
                                   [](const auto &c) { return c->title() == QStringLiteral("Cost"); });
    ASSERT_NE(cost, columns.end());
    (*cost)->setTitle(QStringLiteral("Cost with taxes and fees"));
    view->layoutCells();
    const double height = header->headerHeight();
    // Asks for over 8 points more, so a rounding difference is not mistaken for a second line.
    EXPECT_GT(height, oneLine + 8);
    for (qsizetype i = 0; i < qsizetype(columns.size()); ++i) {
        const QRectF title = header->titleFrameForColumn(i);
        // Skips columns without a header cell, those with almost no room and titles without a
        // space. A single word is cut and not wrapped, so its needed height says nothing here.
        if (CVOutlineViewCellProtocol *cell = columns[size_t(i)]->headerCell();
            cell && title.width() >= 1 && columns[size_t(i)]->title().contains(u' '))
            EXPECT_LE(cell->heightForWidth(title.width()), title.height() + 0.5) << columns[size_t(i)]->title().toStdString();
    }
    // The scroll view makes room for it above the rows.
    EXPECT_EQ(header->height(), int(std::ceil(height * view->pointScale())));
    // Rounded up, so that the last partial row of a fractional height still fits into the picture.
    QImage image(QSize(720, int(std::ceil(height))), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&image);
        header->drawRect(&painter, QRectF(0, 0, 720, height));
    }
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Interface/references/sample-header-wrapped.png"), &why))
        << qPrintable(why);
    // A short title again: back to one line.
    (*cost)->setTitle(QStringLiteral("Cost"));
    view->layoutCells();
    EXPECT_LT(header->headerHeight(), height);
    document->removeWindowController(controller.get());
    controller->close();
}

} // namespace

namespace {

// Each entry pairs a change to the editor state with a test that the view shows the same value.
// Such settings belong to the window, so each change must also flag unsaved metadata.
TEST_F(WindowControllerTest, EditorStateChangesReachTheView)
{
    CVEditorState *state = outline()->editorState();
    struct Case {
        const char *name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // Every change flips the current value (the header mode goes from 0 to 1, or back to 0), so it
    // is a real change whatever the default is.
    const std::vector<Case> cases{
        {"status check boxes", [&] { state->setIsStatusVisible(!state->isStatusVisible()); },
         [&] { return view()->isStatusVisible() == state->isStatusVisible(); }},
        {"header display mode", [&] { state->setColumnHeaderDisplayMode(state->columnHeaderDisplayMode() == 0 ? 1 : 0); },
         [&] { return view()->headerDisplayMode() == state->columnHeaderDisplayMode(); }},
        {"folded editing", [&] { state->setFoldedEditingEnabled(!state->foldedEditingEnabled()); },
         [&] { return view()->shouldDrawFolded() == state->foldedEditingEnabled(); }},
        {"notes inline", [&] { state->setNotesDisplayedInline(!state->notesDisplayedInline()); },
         [&] { return view()->shouldDrawNotesInline() == state->notesDisplayedInline(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each change; otherwise the flag left by the previous case would satisfy
        // the check.
        controller->clearMetadataChanges();
        document->step(c.change);
        EXPECT_TRUE(c.shown());
        EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    }
}

// A title still being typed is committed by taking the keyboard focus away from its text view, so
// the focus is what this test watches.
TEST_F(WindowControllerTest, ASaveDuringASectionTitleEditCommitsItFirst)
{
    QMainWindow *window = controller->window();
    window->show();
    // Qt gives keyboard focus only within the active window, so it is activated before the text
    // view asks for focus.
    QApplication::setActiveWindow(window);
    // Nothing being edited: nothing done.
    controller->_handleDocumentShouldSaveNotification();
    controller->sectionTitleTextView()->setParent(window);
    controller->sectionTitleTextView()->show();
    controller->sectionTitleTextView()->setFocus();
    // Without this check the last expectation would pass on a platform that never gave the focus
    // in the first place.
    if (QApplication::focusWidget() != controller->sectionTitleTextView())
        FAIL() << "no keyboard focus on this platform";
    controller->_handleDocumentShouldSaveNotification();
    EXPECT_NE(QApplication::focusWidget(), controller->sectionTitleTextView());
}

} // namespace

namespace {

// A new document has only its outline column (the note is drawn apart): the
// topics take every point the window gives, and follow it as it is resized.
TEST(WindowControllerNewDocument, TheOutlineColumnFillsTheWindow)
{
    auto document = platform::make<WindowTestDocument>();
    auto controller = platform::make<RecordingWindowController>();
    document->m_delegate = controller.get();
    document->addWindowController(controller.get());
    QMainWindow *window = controller->window();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(900, 500);
    window->show();
    // Resize events are delivered through the event loop, so the column has its new width only
    // after they are processed.
    QCoreApplication::processEvents();
    CVOutlineView *view = controller->outlineView();
    ASSERT_NE(view->outlineColumn(), nullptr);
    EXPECT_TRUE(view->isTrackingScrollviewWidth());
    // Adds up what the outline column cannot have: one point for each table column, one more, and
    // the widths of the other columns. With two table columns that is 3 plus the width of the
    // other one.
    const auto others = [&] {
        double sum = double(view->tableColumns().size()) + 1;
        for (const auto &column : view->tableColumns())
            if (column.get() != view->outlineColumn())
                sum += column->width();
        return sum;
    };
    // Grows the window and then makes it smaller than at the start, so the column has to follow in
    // both directions.
    for (int width : {900, 1200, 640}) {
        SCOPED_TRACE(width);
        window->resize(width, 500);
        QCoreApplication::processEvents();
        const double content = controller->outlineScrollView()->contentSize().width();
        // Guards the next check, which could hold for a scroll view that was never laid out and
        // has hardly any width.
        EXPECT_GT(content, width / 2.0);
        // One point of tolerance leaves room for widths being rounded to whole points.
        EXPECT_NEAR(view->outlineColumn()->width(), content - others(), 1.0);
    }
    document->removeWindowController(controller.get());
    controller->close();
}

} // namespace
