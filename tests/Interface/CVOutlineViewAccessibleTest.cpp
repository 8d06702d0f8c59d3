// What a screen reader is given of the outline in a real window: rows in
// display order, one text element per text cell, states and geometry.
#include "OutlineWindowFixture.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVTableColumn.h"

#include <QAccessible>
#include <QTest>

namespace {

using outlinewindow::OutlineWindowFixture;

class OutlineViewAccessibleTest : public OutlineWindowFixture {
protected:
    QAccessibleInterface *viewElement() const { return QAccessible::queryAccessibleInterface(controller->outlineView()); }
    // A row's cell in a column, as the tree's table gives it (the row's first child is its status checkbox).
    QAccessibleInterface *cell(int row, int column) const { return viewElement()->tableInterface()->cellAt(row, column); }
    QStringList rowNames() const
    {
        QStringList names;
        QAccessibleInterface *tree = viewElement();
        for (int i = 0; i < tree->childCount(); ++i)
            names << tree->child(i)->text(QAccessible::Name);
        return names;
    }
};

TEST_F(OutlineViewAccessibleTest, RowsInDisplayOrderWithTheirTextCells)
{
    QAccessibleInterface *tree = viewElement();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(rowNames(), (QStringList{"Plan", "Book flights", "Pack", "Relax"}));

    QAccessibleInterface *row = tree->child(1);
    EXPECT_EQ(row->role(), QAccessible::Row);
    EXPECT_EQ(row->parent(), tree);
    EXPECT_EQ(tree->indexOfChild(row), 1);
    // The status checkbox, then the topic, the checkbox and the number column.
    ASSERT_EQ(row->childCount(), 4);
    EXPECT_EQ(row->child(0)->role(), QAccessible::CheckBox);
    EXPECT_EQ(row->child(0)->text(QAccessible::Name), QStringLiteral("Status"));
    QAccessibleInterface *topic = row->child(1);
    EXPECT_EQ(cell(1, 0), topic);
    EXPECT_EQ(topic->role(), QAccessible::EditableText);
    EXPECT_EQ(topic->parent(), row);
    ASSERT_NE(topic->textInterface(), nullptr);
    EXPECT_EQ(topic->textInterface()->text(0, -1), QStringLiteral("Book flights"));
    EXPECT_EQ(topic->textInterface()->characterCount(), 12);
    EXPECT_EQ(row->child(3)->text(QAccessible::Description), QStringLiteral("Cost"));
    // Asked again, the same elements answer.
    EXPECT_EQ(tree->child(1), row);
    EXPECT_EQ(row->child(1), topic);
}

TEST_F(OutlineViewAccessibleTest, StatesFollowExpansionAndSelection)
{
    QAccessibleInterface *tree = viewElement();
    QAccessibleInterface *planRow = tree->child(0);
    EXPECT_TRUE(planRow->state().expandable);
    EXPECT_TRUE(planRow->state().expanded);
    EXPECT_FALSE(planRow->state().selected);
    EXPECT_FALSE(tree->child(3)->state().expandable);

    controller->outlineView()->selectRow(controller->outlineView()->rowForItem(flights));
    EXPECT_TRUE(tree->child(1)->state().selected);
    EXPECT_FALSE(planRow->state().selected);

    document->step([&] { plan->setIsExpanded(false); });
    QApplication::processEvents();
    EXPECT_EQ(rowNames(), (QStringList{"Plan", "Relax"}));
    EXPECT_TRUE(planRow->state().collapsed);
}

// Hit tests find the row and then the cell under a point; a character's
// bounds lie inside its cell and lead back to the character.
TEST_F(OutlineViewAccessibleTest, GeometryFromRowToCharacter)
{
    QAccessibleInterface *tree = viewElement();
    QAccessibleInterface *row = tree->child(3);
    const QRect rowRect = row->rect();
    ASSERT_FALSE(rowRect.isEmpty());
    QAccessibleInterface *topic = cell(3, 0);
    const QRect cellRect = topic->rect();
    ASSERT_FALSE(cellRect.isEmpty());
    EXPECT_TRUE(rowRect.intersects(cellRect));
    EXPECT_EQ(tree->childAt(cellRect.center().x(), cellRect.center().y()), row);
    EXPECT_EQ(row->childAt(cellRect.center().x(), cellRect.center().y()), topic);

    const QRect character = topic->textInterface()->characterRect(2);
    ASSERT_FALSE(character.isEmpty());
    EXPECT_TRUE(cellRect.adjusted(-1, -1, 1, 1).contains(character)) << "cell " << cellRect.x() << "," << cellRect.y();
    EXPECT_EQ(topic->textInterface()->offsetAtPoint(character.center()), 2);
    int start = 0, end = 0;
    EXPECT_EQ(topic->textInterface()->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Relax"));
}

TEST_F(OutlineViewAccessibleTest, AnElementGoesWithItsRow)
{
    QAccessibleInterface *row = viewElement()->child(1);
    const QAccessible::Id id = QAccessible::uniqueId(row);
    const QAccessible::Id topic = QAccessible::uniqueId(cell(1, 0));
    document->step([&] { plan->removeChildItem(flights); });
    document->undoManager()->removeAllActions();
    QApplication::processEvents();
    EXPECT_EQ(rowNames(), (QStringList{"Plan", "Pack", "Relax"}));
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(topic), nullptr);
}

// A reader hears where a row sits: its level, its place among its siblings and the row it belongs to.
TEST_F(OutlineViewAccessibleTest, RowsSayTheirLevelAndParent)
{
    QAccessibleInterface *tree = viewElement();
    const struct {
        int index;
        const char *description;
    } rows[] = {{0, "level 1, 1 of 2"}, {1, "level 2, 1 of 2, in Plan"}, {2, "level 2, 2 of 2, in Plan"}, {3, "level 1, 2 of 2"}};
    for (const auto &row : rows)
        EXPECT_EQ(tree->child(row.index)->text(QAccessible::Description), QString::fromLatin1(row.description))
            << row.index;
}

// An arrow key moves the focus with the selection: the row it lands on is the
// focused one and the tree's focus child (the events a reader hears are read
// over AT-SPI in tests/accessibility).
TEST_F(OutlineViewAccessibleTest, ArrowKeysMoveTheFocusToTheNextRow)
{
    CVOutlineView *view = controller->outlineView();
    QAccessibleInterface *tree = viewElement();
    view->setFocus();
    view->selectRow(view->rowForItem(plan));
    QApplication::processEvents();
    EXPECT_TRUE(tree->child(0)->state().focused);
    QTest::keyClick(view, Qt::Key_Down);
    QAccessibleInterface *flightsRow = tree->child(1);
    EXPECT_TRUE(flightsRow->state().focused);
    EXPECT_FALSE(tree->child(0)->state().focused);
    EXPECT_EQ(tree->focusChild(), flightsRow);
}

// Checkbox cells are exposed with their state and toggle through the reader's action.
TEST_F(OutlineViewAccessibleTest, ACheckboxCellTogglesAsOneUndoStep)
{
    QAccessibleInterface *done = cell(3, 1);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->role(), QAccessible::CheckBox);
    EXPECT_EQ(done->text(QAccessible::Name), QStringLiteral("Done"));
    EXPECT_TRUE(done->state().checkable);
    EXPECT_FALSE(done->state().checked);
    QAccessibleActionInterface *actions = done->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    document->undoManager()->beginUndoGrouping();
    actions->doAction(QAccessibleActionInterface::toggleAction());
    document->undoManager()->endUndoGrouping();
    QApplication::processEvents();
    EXPECT_TRUE(done->state().checked);
    EXPECT_EQ(done->text(QAccessible::Value), QStringLiteral("checked"));
    document->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_FALSE(done->state().checked);
}

// A row's status checkbox is the one the topic cell draws, and toggles as a click on it does.
TEST_F(OutlineViewAccessibleTest, TheStatusCheckboxTogglesAsOneUndoStep)
{
    QAccessibleInterface *status = viewElement()->child(3)->child(0);
    ASSERT_EQ(status->role(), QAccessible::CheckBox);
    EXPECT_FALSE(status->rect().isEmpty());
    EXPECT_TRUE(viewElement()->child(3)->rect().contains(status->rect().center()));
    EXPECT_EQ(viewElement()->child(3)->childAt(status->rect().center().x(), status->rect().center().y()), status);
    const bool before = status->state().checked;
    document->undoManager()->beginUndoGrouping();
    status->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    document->undoManager()->endUndoGrouping();
    QApplication::processEvents();
    EXPECT_NE(status->state().checked, before);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Toggle Status"));
    document->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(status->state().checked, before);
}

// A text cell that claims to be editable is: the reader's edit reaches the
// model and undoes in one step.
TEST_F(OutlineViewAccessibleTest, EditingATextCellChangesTheModelInOneUndoStep)
{
    QAccessibleInterface *topic = cell(3, 0);
    ASSERT_TRUE(topic->state().editable);
    QAccessibleEditableTextInterface *editable = topic->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    document->undoManager()->beginUndoGrouping();
    editable->replaceText(0, 5, QStringLiteral("Rest"));
    document->undoManager()->endUndoGrouping();
    QApplication::processEvents();
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    EXPECT_EQ(relax->valueForColumn(document->outline()->outlineColumn()).stringValue(), QStringLiteral("Rest"));
    EXPECT_EQ(topic->textInterface()->text(0, -1), QStringLiteral("Rest"));
    document->undoManager()->undo();
    QApplication::processEvents();
    EXPECT_EQ(relax->valueForColumn(document->outline()->outlineColumn()).stringValue(), QStringLiteral("Relax"));
}

// The caret and the selection a reader places in a text cell are the field
// editor's: placing them edits the cell, and the cell reports them back.
TEST_F(OutlineViewAccessibleTest, TheReadersCaretAndSelectionAreTheFieldEditors)
{
    CVOutlineView *view = controller->outlineView();
    CVItem *relax = document->outline()->rootItem()->children()[1].get();
    QAccessibleInterface *topic = cell(3, 0);
    QAccessibleTextInterface *text = topic->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->text(0, -1), QStringLiteral("Relax"));

    text->setCursorPosition(3);
    QApplication::processEvents();
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(view->editingRow(), view->rowForItem(relax));
    ASSERT_NE(view->fieldEditor(), nullptr);
    EXPECT_EQ(view->fieldEditor()->selectedRange(), platform::Range(3, 0));
    EXPECT_EQ(text->cursorPosition(), 3);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_TRUE(topic->state().focused);
    // Only the edited text has the focus: the row's status checkbox beside it
    // in the same column is not announced as focused too.
    EXPECT_FALSE(topic->parent()->child(0)->state().focused);

    struct Case {
        const char *name;
        int start, end;
        platform::Range expected;
    };
    for (const Case &c : {Case{"forward", 1, 4, platform::Range(1, 3)}, Case{"backward", 4, 1, platform::Range(1, 3)},
                          Case{"past the end", 2, 99, platform::Range(2, 3)}}) {
        SCOPED_TRACE(c.name);
        text->setSelection(0, c.start, c.end);
        EXPECT_EQ(view->fieldEditor()->selectedRange(), c.expected);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(start, int(c.expected.location));
        EXPECT_EQ(end, int(c.expected.location + c.expected.length));
        EXPECT_EQ(text->selectionCount(), 1);
    }
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(text->cursorPosition(), 5);

    // Another row's cell is not edited: no caret there until one is placed.
    QAccessibleTextInterface *plan = cell(0, 0)->textInterface();
    EXPECT_EQ(plan->cursorPosition(), 0);
    EXPECT_EQ(plan->selectionCount(), 0);
    plan->setSelection(0, 0, 2);
    QApplication::processEvents();
    EXPECT_EQ(view->editingRow(), view->rowForItem(this->plan));
    EXPECT_EQ(view->fieldEditor()->selectedRange(), platform::Range(0, 2));
    EXPECT_EQ(relax->valueForColumn(document->outline()->outlineColumn()).stringValue(), QStringLiteral("Relax"));
}

// The header offers its titles as column headers.
TEST_F(OutlineViewAccessibleTest, ColumnTitlesAreColumnHeaders)
{
    CVHeaderView *header = controller->outlineView()->headerView();
    ASSERT_NE(header, nullptr);
    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(strip, nullptr);
    QStringList titles;
    for (int i = 0; i < strip->childCount(); ++i) {
        QAccessibleInterface *title = strip->child(i);
        EXPECT_EQ(title->role(), QAccessible::ColumnHeader);
        EXPECT_FALSE(title->rect().isEmpty());
        titles << title->text(QAccessible::Name);
    }
    // The titles of the columns a row has cells for: the note column has none, so no title.
    QStringList expected;
    for (const auto &column : controller->outlineView()->tableColumns())
        if (!column->isNoteColumn())
            expected << column->title();
    EXPECT_EQ(titles, expected);
    EXPECT_FALSE(titles.contains(QString()));
    EXPECT_TRUE(titles.contains(QStringLiteral("Done")));
}

} // namespace
