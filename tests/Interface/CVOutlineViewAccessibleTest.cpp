// What a screen reader is given of the outline in a real window: rows in
// display order, one text element per text cell, states and geometry.
#include "OutlineWindowFixture.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"

#include <QAccessible>

namespace {

using outlinewindow::OutlineWindowFixture;

class OutlineViewAccessibleTest : public OutlineWindowFixture {
protected:
    QAccessibleInterface *viewElement() const { return QAccessible::queryAccessibleInterface(controller->outlineView()); }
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
    // The topic and the number column; the checkbox column is not text.
    ASSERT_EQ(row->childCount(), 2);
    QAccessibleInterface *topic = row->child(0);
    EXPECT_EQ(topic->role(), QAccessible::EditableText);
    EXPECT_EQ(topic->parent(), row);
    ASSERT_NE(topic->textInterface(), nullptr);
    EXPECT_EQ(topic->textInterface()->text(0, -1), QStringLiteral("Book flights"));
    EXPECT_EQ(topic->textInterface()->characterCount(), 12);
    EXPECT_EQ(row->child(1)->text(QAccessible::Description), QStringLiteral("Cost"));
    // Asked again, the same elements answer.
    EXPECT_EQ(tree->child(1), row);
    EXPECT_EQ(row->child(0), topic);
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
    QAccessibleInterface *topic = row->child(0);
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
    const QAccessible::Id cell = QAccessible::uniqueId(row->child(0));
    document->step([&] { plan->removeChildItem(flights); });
    document->undoManager()->removeAllActions();
    QApplication::processEvents();
    EXPECT_EQ(rowNames(), (QStringList{"Plan", "Pack", "Relax"}));
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(cell), nullptr);
}

} // namespace
