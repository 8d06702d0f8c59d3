// Editing cells of a real document window as a person does it: keys and
// clicks sent to the window, through the real document, window controller
// and outline view.
#include "Application/CVDocumentWindowController.h"
#include "WindowedDocumentFixture.h"

#include "Editing/CVKeyboardPreferences.h"
#include "Editing/CVOutlineRangeCell.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Varn/AppKit/VASearchField.h"
#include "Model/CVTextStorage.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTableView>
#include <QTest>

namespace {

using platform::Ref;

// Sets up a real window on three rows, "one" to "three", with typed columns added and a due date
// set on row 0. The document, view and window members come from the base fixtures; the helpers
// here send input and read cells back from the model.
class CellEditingTest : public doctest::TypedColumnsFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        doc = newDocument({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        addTypedColumns();
        {
            // Set with undo registration off, so the date leaves no step behind that a test's
            // undo() could take back.
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            row(0)->setValueForColumn(due->columnValueFromStringInItem(QStringLiteral("1/15/27"), row(0)), due);
        }
        doc->outline()->flushQueuedNotifications();
        // A fatal assertion inside showWindow returns only from that helper. The wrapper makes
        // SetUp stop too, instead of going on without a window.
        ASSERT_NO_FATAL_FAILURE(showWindow(900, 500, true));
    }
    void TearDown() override
    {
        // The preference is set through a static call and outlives the fixture, so it is put back
        // after each test, whether the test changed it or not.
        CVKeyboardPreferences::setReturnInRowInsertsNewline(false);
        TypedColumnsFixture::TearDown();
    }

    CVTableColumn *tableColumn(CVColumn *column) const { return view->tableColumnWithIdentifier(column); }
    // Keys go to the window as the system gives them: shortcuts first, then
    // the focused editor.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->window()->windowHandle(), Qt::Key(key), modifiers);
        settle();
    }
    // Each key is an event of its own; the step it made closes with it.
    void closeUndoGroups()
    {
        // Groups can nest, so the loop ends them one by one until the level is 0. Left open
        // between two actions, a group would take in the second as well, and one undo() would
        // revert both.
        while (doc->undoManager()->groupingLevel() > 0)
            doc->undoManager()->endUndoGrouping();
    }
    QString text(int index, CVColumn *column) const { return row(index)->valueForColumn(column).stringValue(); }
    // True only if the model returns a value and also reports that it has one. The call must stay
    // left of the &&, because it fills in the flag that is read on the right.
    bool hasValue(int index, CVColumn *column) const
    {
        bool has = false;
        return !row(index)->valueForColumnCreateHasValue(column, false, &has).isNone() && has;
    }
};

TEST_F(CellEditingTest, WithReturnInsertingLinesANumberOrDateCellStoresItsValueInsteadOfTakingALineBreak)
{
    CVKeyboardPreferences::setReturnInRowInsertsNewline(true);
    for (CVColumn *column : {cost, due}) {
        SCOPED_TRACE(column->title().toStdString());
        edit(1, column);
        const QString typed = column == cost ? QStringLiteral("12") : QStringLiteral("2/3/27");
        type(typed);
        key(Qt::Key_Return);
        EXPECT_FALSE(view->isEditing());
        EXPECT_EQ(rows(doc.get()), QStringList({"one", "two", "three"})) << "no row is added";
        // Compared with what the column itself parses from the typed string, so the check does not
        // depend on how a number or date is displayed.
        EXPECT_EQ(row(1)->valueForColumn(column), column->columnValueFromStringInItem(typed, row(1)));
    }
    // Text cells still take the line break.
    edit(1, remark);
    type(QStringLiteral("a"));
    key(Qt::Key_Return);
    type(QStringLiteral("b"));
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(view->fieldEditor()->string(), QStringLiteral("a\nb"));
    view->endEditing();
}

TEST_F(CellEditingTest, ARefusedDateKeepsTheOldValueAndSaysWhyUnderTheCellAfterTheKeyIsReleased)
{
    const QString before = text(0, due);
    for (const char *typed : {"3/20/20x", "next fryday"}) {
        SCOPED_TRACE(typed);
        edit(0, due);
        // Selects the whole old text so that typing replaces it. Otherwise the new characters
        // would mix with the date already there, and the tip would not quote the typed string
        // alone.
        view->fieldEditor()->setSelectedRange(platform::Range(0, view->fieldEditor()->string().size()));
        type(QString::fromLatin1(typed));
        // Return refuses it on its press (the edit stays open); the tip must outlive the release.
        key(Qt::Key_Return);
        EXPECT_EQ(text(0, due), before);
        // Found by object name among the view's descendants, so renaming the label makes this
        // lookup return null.
        auto *tip = view->findChild<QLabel *>(QStringLiteral("refusalTip"));
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_TRUE(tip->text().contains(QStringLiteral("Invalid date"))) << tip->text().toStdString();
        EXPECT_TRUE(tip->text().contains(QString::fromLatin1(typed)));
        EXPECT_TRUE(tip->text().contains(QStringLiteral("next friday"))) << "what the column reads";
        // Just below the cell.
        const QRect cell(view->mapToGlobal(QPoint(0, 0)), view->size());
        // The rectangle spans the whole view in global coordinates. The tip's top-left corner,
        // moved up 4 pixels, has to fall inside it.
        EXPECT_TRUE(cell.contains(tip->geometry().topLeft() - QPoint(0, 4)));
        // The refused edit is still open here; ending it lets the next string start from a fresh
        // edit.
        view->endEditing();
    }
}

TEST_F(CellEditingTest, UndoingACheckboxClickAndTheSwitchToCheckboxLeavesAnEmptyCellEmpty)
{
    {
        // Kept off the undo stack, so that the only steps to undo later are the type switch and
        // the click.
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        row(0)->setValueForColumn(remark->columnValueFromStringInItem(QStringLiteral("yes"), row(0)), remark);
    }
    doc->outline()->flushQueuedNotifications();
    settle();
    // The type change below is applied to the window's selected columns, so the column has to be
    // selected first.
    view->selectColumnExtendSelection(tableColumn(remark), false);
    window->setColumnTypeForColumns(CVCheckboxColumnType, window->selectedModelColumns());
    doc->outline()->flushQueuedNotifications();
    // Closes the type switch as a step of its own before the click makes the next one.
    closeUndoGroups();
    settle();
    ASSERT_EQ(remark->typeCode(), CVCheckboxColumnType);
    ASSERT_FALSE(hasValue(2, remark));

    // The empty cell's checkbox is clicked.
    view->layoutCells();
    // The cell frame is in the view's own coordinates with fractions, while a mouse event needs
    // whole widget pixels, hence the conversion on the next line.
    const QRectF frame = view->rowForItem(row(2))->dataCellFrameInColumn(tableColumn(remark));
    const QPoint at = view->widgetPointFromViewPoint(frame.center()).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    doc->outline()->flushQueuedNotifications();
    closeUndoGroups();
    ASSERT_EQ(row(2)->stateInColumn(remark), 2) << "the click checked the box";

    doc->undoManager()->undo();
    doc->outline()->flushQueuedNotifications();
    // The first undo takes back only the click: the column is still a checkbox column and the cell
    // reads 0, where checked was 2.
    EXPECT_EQ(row(2)->valueForColumnCreateHasValue(remark, false, nullptr).checkboxState(), 0) << "unchecked again";
    doc->undoManager()->undo();
    doc->outline()->flushQueuedNotifications();
    settle();
    EXPECT_EQ(remark->typeCode(), CVRichTextColumnType);
    // The second undo takes back the type switch. The cell must then hold no value at all, not a
    // leftover 0 turned into text.
    EXPECT_TRUE(row(2)->valueForColumnCreateHasValue(remark, false, nullptr).isNone());
    EXPECT_EQ(text(2, remark), QString());
    // Checks the cell the view would draw as well as the model, since the two could disagree after
    // an undo.
    CVOutlineViewCellProtocol *cell = view->cellAtRowColumn(view->rowForItem(row(2)), tableColumn(remark));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->stringValue(), QString()) << "the window shows it empty";
    EXPECT_EQ(text(0, remark), QStringLiteral("yes"));
    // Redo gives both back.
    doc->undoManager()->redo();
    // The first redo switches the type again and the second repeats the click, which brings the
    // state back to 2.
    doc->undoManager()->redo();
    doc->outline()->flushQueuedNotifications();
    EXPECT_EQ(row(2)->stateInColumn(remark), 2);
}

// The batch find results in the window's drawer: each result's place (the
// row's path) is drawn at the size the outline's own text is, and stays
// readable on a selected result.
TEST_F(CellEditingTest, BatchFindResultsShowTheirPathAtFullSizeAlsoWhenSelected)
{
    {
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        // The child's topic contains the search word and its parent's does not, so one result is
        // expected, with "Kathmandu" as its path.
        Ref<CVItem> child = doc->outline()->newItem();
        row(2)->addChildItem(child.get());
        child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Mountain hikes"))),
                                 doc->outline()->outlineColumn());
        row(2)->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Kathmandu"))),
                                  doc->outline()->outlineColumn());
    }
    doc->outline()->flushQueuedNotifications();
    CVSectionsDrawerController *drawer = window->sectionsDrawerController();
    ASSERT_NE(drawer, nullptr);
    drawer->toggleBatchFind();
    QTest::keyClicks(drawer->searchField(), QStringLiteral("hikes"));
    auto *table = window->window()->findChild<QTableView *>(QStringLiteral("searchResults"));
    ASSERT_NE(table, nullptr);
    // Results may arrive after the keys are handled, so this polls for up to 100 times 20 ms,
    // about 2 seconds, and stops at the first row.
    for (int i = 0; i < 100 && table->model()->rowCount() == 0; ++i)
        QTest::qWait(20);
    ASSERT_EQ(table->model()->rowCount(), 1);
    table->resize(320, 200);
    table->show();
    settle();

    const QRect result = table->visualRect(table->model()->index(0, 0));
    const QFontMetricsF metrics(CVOutlineRangeCell::pathFont(), table);
    // The path line is the lower one; its letters rise at least a capital's height.
    auto pathInk = [&](const QImage &image, const QColor &background) {
        // The limits start reversed, so the first inked pixel sets both of them.
        int top = result.bottom(), bottom = result.top(), inked = 0;
        // Starts 2 pixels above the middle of the result: with top 0 and height 40, at y = 18. The
        // margins left and right keep the edges out of the count.
        for (int y = result.top() + result.height() / 2 - 2; y <= result.bottom(); ++y)
            for (int x = result.left() + 24; x < result.right() - 4; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels, at most 765. Faint edge pixels of
                // smoothed letters stay under 150 and do not count as ink.
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) > 150) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++inked;
                }
            }
        // With no ink the reversed limits would give a negative height, so 0 is returned instead.
        return std::pair{inked > 0 ? bottom - top + 1 : 0, inked};
    };
    const QImage plain = table->viewport()->grab().toImage();
    // The background is sampled 2 pixels from the right edge, which the scan above leaves out.
    const auto [height, inked] = pathInk(plain, plain.pixelColor(result.right() - 2, result.bottom() - 1));
    EXPECT_GE(height, int(metrics.capHeight()) - 1) << "path ink " << height << " px, a capital is " << metrics.capHeight();
    EXPECT_GE(result.height(), int(std::ceil(metrics.height() * 2)));

    table->selectRow(0);
    settle();
    const QImage selected = table->viewport()->grab().toImage();
    // Sampled again because selecting the row changes its fill; ink has to be measured against the
    // new colour.
    const QColor fill = selected.pixelColor(result.right() - 2, result.bottom() - 1);
    // A third is enough, as other colours change how many edge pixels pass the threshold: 300
    // inked pixels before need more than 100 now.
    EXPECT_GT(pathInk(selected, fill).second, inked / 3) << "the path drawn in the selection's own colour vanishes";
    drawer->closeDrawer();
}

} // namespace
