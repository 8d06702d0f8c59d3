// What a document window leaves until after its first screen is drawn, and
// that it still happens then: measuring the rows out of sight, the drawer's
// clear button.
#include "WindowedDocumentFixture.h"

#include "Interface/CVSectionsDrawerController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Varn/AppKit/VASearchField.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>

namespace {

class FirstScreenTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(false);
    }

    bool measured(CVItem *item) const
    {
        CVOutlineRow *row = view->rowForItemCreateIfNecessary(item, false);
        return row && row->isMeasured();
    }

    // A document of `count` rows with its window made (not shown) at 700 x 300.
    void makeWindowWithRows(int count)
    {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("Row %1").arg(i);
        doc = newDocument(rows);
        doc->makeWindowControllers();
        window = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
        ASSERT_NE(window, nullptr);
        view = window->outlineView();
        window->window()->resize(700, 300);
    }

    void waitForIdleMeasuring() const
    {
        QElapsedTimer waited;
        waited.start();
        while (!view->isIdleMeasuringDone() && waited.elapsed() < 20000)
            QTest::qWait(20);
    }
};

TEST_F(FirstScreenTest, RowsOutOfSightAreMeasuredOnceTheShownWindowHasDrawnItsFirstScreen)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowWithRows(200));
    // Shown, but not drawn yet: as a window is until the display server exposes it.
    view->setUpdatesEnabled(false);
    window->window()->show();
    CVItem *outOfSight = doc->outline()->rootItem()->children()[80].get();
    QTest::qWait(600);
    ASSERT_TRUE(window->window()->isVisible());
    EXPECT_FALSE(measured(outOfSight)) << "measured while the first screen waited";
    EXPECT_FALSE(view->isIdleMeasuringDone());

    view->setUpdatesEnabled(true);
    waitForIdleMeasuring();
    EXPECT_TRUE(view->isIdleMeasuringDone());
    EXPECT_TRUE(measured(outOfSight));
    EXPECT_TRUE(measured(doc->outline()->rootItem()->children().back().get()));
}

// A view never shown measures in idle time as before: nothing draws it.
TEST_F(FirstScreenTest, AViewThatIsNotShownStillMeasuresInIdleTime)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowWithRows(60));
    view->layoutCells();
    waitForIdleMeasuring();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_TRUE(view->isIdleMeasuringDone());
    EXPECT_TRUE(measured(doc->outline()->rootItem()->children().back().get()));
}

// The clear button's icon is looked up when the drawer first shows its
// search field; a screen reader still hears its name.
TEST_F(FirstScreenTest, TheDrawersSearchFieldHasItsNamedClearButtonOnceTheDrawerIsOpen)
{
    doc = newDocument();
    ASSERT_NO_FATAL_FAILURE(showWindow(700, 400, true));
    CVSectionsDrawerController *drawer = window->sectionsDrawerController();
    ASSERT_NE(drawer, nullptr);
    ASSERT_FALSE(drawer->isOpen());
    window->toggleSectionsVisibility(nullptr);
    settle();
    ASSERT_TRUE(drawer->isOpen());
    VASearchField *field = drawer->searchField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->isClearButtonEnabled());
    auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));

    // Closed and opened again, it keeps one clear button.
    window->toggleSectionsVisibility(nullptr);
    settle();
    window->toggleSectionsVisibility(nullptr);
    settle();
    EXPECT_EQ(field->findChildren<QAction *>(QStringLiteral("_q_qlineeditclearaction")).size(), 1);
}

} // namespace
