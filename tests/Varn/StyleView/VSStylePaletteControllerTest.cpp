/*
 * Drives a style palette through its table widget and checks the rows it shows, the selection it
 * reports and the renames it accepts. The fixture fills a context's named style list with three
 * styles, has the palette inspect that list and counts the palette's selection notifications.
 * Input goes in through the table's selection model and item texts, and results are read back from
 * the palette, the cells and the styles.
 */
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/StyleView/VSStylePaletteController.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

class PaletteControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        undo = platform::make<platform::UndoManager>();
        undo->setGroupsByEvent(false);
        context = platform::make<VSStyleContext>(undo.get(), nullptr, QStringLiteral("palette"), nullptr);
        for (const char *name : {"Body", "Heading", "Quote"}) {
            auto pattern = platform::make<VSStyle>(context.get());
            // Index -1 adds at the end, so styles[i] matches table row i. Only raw pointers are
            // kept here, which stay valid because the list holds the styles after the returned
            // reference is gone.
            styles.append(list()->createNamedStylePatternIdentifierInsertAtIndex(QString::fromLatin1(name), pattern.get(),
                                                                                QString(), true, -1).get());
        }
        palette.inspectNamedStyleList(list());
        token = platform::NotificationCenter::defaultCenter().addObserver(
            this, VSStylePaletteSelectionDidChangeNotification, static_cast<const void *>(&palette),
            [this](const platform::Notification &) { ++notices; });
    }
    void TearDown() override
    {
        // The observer goes first so that detaching the palette cannot reach the counter. The
        // palette outlives TearDown as a member, so it must let go of the list before the context
        // is invalidated.
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        palette.inspectNamedStyleList(nullptr);
        undo->removeAllActions();
        context->invalidate();
    }
    VSNamedStyleList *list() const { return context->namedStyleList(); }
    void click(int row, QItemSelectionModel::SelectionFlags flags)
    {
        QTableWidget *table = palette.listView();
        table->selectionModel()->select(table->model()->index(row, 0), flags | QItemSelectionModel::Rows);
    }

    platform::Ref<platform::UndoManager> undo;
    platform::Ref<VSStyleContext> context;
    QList<VSNamedStyle *> styles;
    VSStylePaletteController palette;
    platform::NotificationCenter::Token token = 0;
    int notices = 0;
};

TEST_F(PaletteControllerTest, ListsTheStylesAndKeepsTheSelectionOrder)
{
    QTableWidget *table = palette.listView();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Heading"));
    EXPECT_FALSE(table->item(1, 0)->icon().isNull());

    click(2, QItemSelectionModel::ClearAndSelect);
    click(0, QItemSelectionModel::Select);
    // Order follows the clicks, not the rows: row 2 then row 0 gives styles[2], styles[0].
    EXPECT_EQ(palette.selectedStyles(), (QList<VSNamedStyle *>{styles[2], styles[0]}));
    EXPECT_GE(notices, 2);
    click(2, QItemSelectionModel::Deselect);
    EXPECT_EQ(palette.selectedStyles(), QList<VSNamedStyle *>{styles[0]});

    // A style that leaves the list leaves the selection.
    palette.setSelectedStyles({styles[1], styles[0]});
    list()->removeNamedStyle(styles[1]);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(palette.selectedStyles(), QList<VSNamedStyle *>{styles[0]});
}

TEST_F(PaletteControllerTest, RenamingRefusesTakenNames)
{
    QTableWidget *table = palette.listView();
    const int beeps = platform::beepCount();
    // Row 2 already holds this name, so the style keeps its own, the cell text is put back and
    // exactly one beep is added to the count taken above.
    table->item(0, 0)->setText(QStringLiteral("Quote"));
    EXPECT_EQ(styles[0]->name(), QStringLiteral("Body"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Body"));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    table->item(0, 0)->setText(QStringLiteral("Text"));
    EXPECT_EQ(styles[0]->name(), QStringLiteral("Text"));
}

} // namespace
