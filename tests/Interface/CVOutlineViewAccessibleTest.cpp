// What a screen reader is given of the outline in a real window: rows in
// display order, one text element per text cell, states and geometry.
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>

namespace {

class AccessibleTestDocument : public platform::Document, public CVDocumentInterface {
public:
    AccessibleTestDocument()
    {
        undoManager()->setGroupsByEvent(false);
        m_outline = platform::make<CVOutline>(this);
        m_outline->finishedLoadingIntoDocument();
    }
    ~AccessibleTestDocument() override { undoManager()->removeAllActions(); }
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override { return m_delegate; }
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return platform::Document::fileName(); }

    // One edit as one undo step: the outline's notices reach the window at its end.
    template <class F>
    void step(F &&edit)
    {
        undoManager()->beginUndoGrouping();
        edit();
        undoManager()->endUndoGrouping();
    }

    CVDocumentDelegate *m_delegate = nullptr;
    platform::Ref<CVOutline> m_outline;
};

class OutlineViewAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = platform::make<AccessibleTestDocument>();
        controller = platform::make<CVWindowController>();
        document->m_delegate = controller.get();
        CVOutline *o = document->outline();
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (const auto &[type, title] : {std::pair{CVCheckboxColumnType, "Done"}, std::pair{CVNumberColumnType, "Cost"}}) {
            auto column = platform::make<CVColumn>(type, o, QString());
            column->setTitle(QString::fromLatin1(title));
            o->addColumn(column.get());
        }
        // Plan > (Book flights, Pack), Relax
        plan = addRow(o->rootItem(), QStringLiteral("Plan"));
        flights = addRow(plan, QStringLiteral("Book flights"));
        addRow(plan, QStringLiteral("Pack"));
        addRow(o->rootItem(), QStringLiteral("Relax"));
        plan->setIsExpanded(true);
        document->addWindowController(controller.get());
        controller->window()->resize(700, 400);
        controller->window()->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVItem *addRow(CVItem *parent, const QString &text)
    {
        CVOutline *o = document->outline();
        platform::Ref<CVItem> row = o->newItem();
        parent->addChildItem(row.get());
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), o->outlineColumn());
        return row.get();
    }
    QAccessibleInterface *viewElement() const { return QAccessible::queryAccessibleInterface(controller->outlineView()); }
    QStringList rowNames() const
    {
        QStringList names;
        QAccessibleInterface *tree = viewElement();
        for (int i = 0; i < tree->childCount(); ++i)
            names << tree->child(i)->text(QAccessible::Name);
        return names;
    }

    platform::Ref<AccessibleTestDocument> document;
    platform::Ref<CVWindowController> controller;
    CVItem *plan = nullptr;
    CVItem *flights = nullptr;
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
