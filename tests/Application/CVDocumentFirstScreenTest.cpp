// What a document window leaves until after its first screen is drawn, and
// that it still happens then: measuring the rows out of sight, the drawer's
// clear button.
#include "WindowedDocumentFixture.h"

#include "Editing/CVStepperTextField.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "XML/CVXMLImporter.h"
#include "support/OutlineFixture.h"
#include "Varn/AppKit/VASearchField.h"
#include "support/OutlineColumns.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QWindow>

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

    // Three columns that together are wider than a page.
    void addWideColumns()
    {
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        for (CVColumn *column : corvel::fixture::addColumns(
                 doc->outline(), {{CVNumberColumnType, "Cost"}, {CVDateColumnType, "Due"}, {CVRichTextColumnType, "Remark"}}))
            column->setWidth(220);
        doc->outline()->flushQueuedNotifications();
    }

    void waitForIdleMeasuring() const
    {
        QElapsedTimer waited;
        waited.start();
        while (!view->isIdleMeasuringDone() && waited.elapsed() < 20000)
            QTest::qWait(20);
    }
};

// Draws every frame the view is asked to paint, with the view's own drawing
// as it stands at that moment, and counts the frames that show a page-break
// guide (its red).
class GuideFrameRecorder : public QObject {
public:
    explicit GuideFrameRecorder(CVOutlineView *view) : m_view(view) { view->installEventFilter(this); }
    ~GuideFrameRecorder() override { m_view->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::Paint)
            return false;
        const QRectF visible = m_view->visibleRect();
        const double scale = m_view->pointScale();
        QImage frame((visible.size() * scale).toSize(), QImage::Format_RGB32);
        frame.fill(Qt::white);
        {
            QPainter painter(&frame);
            painter.scale(scale, scale);
            painter.translate(-visible.topLeft());
            m_view->drawRect(&painter, visible);
        }
        ++frames;
        for (int y = 0; y < frame.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                if (qRed(line[x]) > 170 && qGreen(line[x]) < 70 && qBlue(line[x]) < 70) {
                    ++framesWithGuides;
                    return false;
                }
        }
        return false;
    }
    int frames = 0;
    int framesWithGuides = 0;

private:
    CVOutlineView *m_view;
};

qsizetype rowsBelow(const CVItem *row)
{
    qsizetype rows = 0;
    for (const auto &child : row->children())
        rows += 1 + rowsBelow(child.get());
    return rows;
}

// What the first paint of a view finds: the rows of the outline made by then,
// and the top rows the view has measured, each with whether its children are
// all made and whether the view draws it with a disclosure triangle.
class FirstPaintRecorder : public QObject {
public:
    FirstPaintRecorder(CVOutlineView *view, CVOutline *outline) : m_view(view), m_outline(outline)
    {
        view->installEventFilter(this);
    }
    ~FirstPaintRecorder() override { m_view->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::Paint || painted)
            return false;
        painted = true;
        rowsMade = rowsBelow(m_outline->rootItem());
        for (const auto &top : m_outline->rootItem()->children()) {
            CVOutlineRow *row = m_view->rowForItemCreateIfNecessary(top.get(), false);
            if (row && row->isMeasured())
                measured.push_back({top.get(), !top->childrenStillToRead(), top->hasChildren(), row->isExpandable()});
        }
        return false;
    }
    struct Measured {
        CVItem *item;
        bool whole;
        bool hasChildren;
        bool triangle;
    };
    bool painted = false;
    qsizetype rowsMade = 0;
    std::vector<Measured> measured;

private:
    CVOutlineView *m_view;
    CVOutline *m_outline;
};

// A large outline saved scrolled to its last rows, named at launch: its lines
// are its top rows, all collapsed (the last one holding an empty list of
// children). The first frame comes before the rows hidden in them are made, and
// every row it measures is whole, with a triangle where it has children; the
// rest are made right after it, and the window then holds the whole outline.
TEST_F(FirstScreenTest, TheFirstFrameOfAnOutlineScrolledToItsEndComesBeforeItsHiddenRows)
{
    const QString file = path(QStringLiteral("scrolled.cv3"));
    {
        QByteArray bytes = corvel::fixture::outlineXML(3000);
        bytes.replace("  <columns>", "  <attachments/>\n  <editor scroll-position=\"{0, 1e9}\"/>\n  <columns>");
        bytes.replace("</root>", "<item id=\"childless\"><children></children></item></root>");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // As at launch: the file read and parsed ahead on a thread of its own.
    platform::FilePrefetch::setPreparation(&CVXMLImporter::prepareRead);
    platform::FilePrefetch::start(file, 1);
    CVDocument::setShowsFirstRowsEarly(true);
    doc = open(file);
    CVDocument::setShowsFirstRowsEarly(false);
    platform::FilePrefetch::setPreparation(nullptr);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->hasRowsStillToRead()) << "read whole before its first frame";
    CVOutline *outline = doc->outline();
    ASSERT_EQ(outline->rootItem()->children().size(), 76u);

    doc->makeWindowControllers();
    window = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
    ASSERT_NE(window, nullptr);
    view = window->outlineView();
    window->window()->resize(700, 300);
    FirstPaintRecorder first(view, outline);
    window->window()->show();
    QElapsedTimer waited;
    waited.start();
    while ((!first.painted || doc->hasRowsStillToRead()) && waited.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_TRUE(first.painted);
    EXPECT_LT(first.rowsMade, 3000 / 2) << "the hidden rows were made before the first frame";
    ASSERT_FALSE(first.measured.empty());
    EXPECT_TRUE(first.measured.back().item == outline->rootItem()->children().back().get())
        << "the first frame shows the last rows";
    for (const auto &row : first.measured) {
        EXPECT_TRUE(row.whole) << "a row measured before its children were made";
        EXPECT_EQ(row.triangle, row.hasChildren) << "a row drawn with a triangle where it has no children, or without";
    }
    ASSERT_FALSE(doc->hasRowsStillToRead());
    EXPECT_EQ(rowsBelow(outline->rootItem()), 3001);
    // The window's rows after the rest: a triangle on each top row with children.
    QTest::qWait(100);
    for (const auto &top : outline->rootItem()->children()) {
        EXPECT_FALSE(top->childrenStillToRead());
        EXPECT_EQ(rowsBelow(top.get()), top->identifier() == u"childless" ? 0 : 39);
        CVOutlineRow *row = view->rowForItemCreateIfNecessary(top.get(), false);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->isExpandable(), top->hasChildren());
    }
}

// A large outline kept sorted at once, its rows not in that order in the file,
// named at launch: the first frame comes before the rows hidden in its
// collapsed rows are made, and already shows the top rows in the order the
// whole outline has them; every row it measures is whole.
TEST_F(FirstScreenTest, TheFirstFrameOfAnOutlineSortedAtOnceShowsItsSortedTopRowsBeforeItsHiddenRows)
{
    const QString file = path(QStringLiteral("sorted.cv3"));
    {
        QByteArray bytes = corvel::fixture::outlineXML(3000);
        bytes.replace("<outline ", "<?cv-items-need-sorting immediately?>\n<outline ");
        bytes.replace("<column id=\"fxnumber000\" type=\"number\"", "<column id=\"fxnumber000\" type=\"number\" sort=\"descending\"");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    platform::FilePrefetch::setPreparation(&CVXMLImporter::prepareRead);
    platform::FilePrefetch::start(file, 1);
    CVDocument::setShowsFirstRowsEarly(true);
    doc = open(file);
    CVDocument::setShowsFirstRowsEarly(false);
    platform::FilePrefetch::setPreparation(nullptr);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->hasRowsStillToRead()) << "read whole before its first frame";
    CVOutline *outline = doc->outline();

    doc->makeWindowControllers();
    window = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
    ASSERT_NE(window, nullptr);
    view = window->outlineView();
    window->window()->resize(700, 300);
    FirstPaintRecorder first(view, outline);
    window->window()->show();
    QElapsedTimer waited;
    waited.start();
    while ((!first.painted || doc->hasRowsStillToRead()) && waited.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_TRUE(first.painted);
    ASSERT_FALSE(doc->hasRowsStillToRead());
    EXPECT_LT(first.rowsMade, 3000 / 2) << "the hidden rows were made before the first frame";
    ASSERT_FALSE(first.measured.empty());
    for (const auto &row : first.measured)
        EXPECT_TRUE(row.whole) << "a row measured before its children were made";
    // The top rows of the whole outline, sorted.
    const auto &tops = outline->rootItem()->children();
    ASSERT_EQ(tops.size(), 75u);
    ASSERT_NE(tops.front()->identifier(), u"r0000000000") << "the file's rows were in the sorted order";
    ASSERT_LE(first.measured.size(), tops.size());
    for (size_t i = 0; i < first.measured.size(); ++i)
        EXPECT_EQ(first.measured[i].item, tops[i].get()) << "the first frame's row " << i << " is not the sorted outline's";
    EXPECT_EQ(rowsBelow(outline->rootItem()), 3000);
    // Opened, not changed: nothing to save or undo, as when read whole.
    QTest::qWait(100);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

// A file read whole before its window (kept sorted at once, saved scrolled
// to its end) keeps the read's heap room until the window has painted its
// first frame, so the window's rows are made on it; then lets it go. A read
// for no window keeps none, and a document whose window never paints lets go
// of it on its own.
TEST_F(FirstScreenTest, AFileReadWholeKeepsItsHeapRoomUntilItsWindowHasPaintedItsRows)
{
    // Sorted at once by sums of the rows below: a top row's place needs them all.
    QByteArray sorted = corvel::fixture::outlineXML(600);
    sorted.replace("<outline ", "<?cv-items-need-sorting immediately?>\n<outline ");
    sorted.replace("<column id=\"fxnumber000\" type=\"number\"",
                   "<column id=\"fxnumber000\" type=\"number\" sort=\"descending\" summary=\"sum\"");
    QByteArray scrolled = corvel::fixture::outlineXML(600);
    scrolled.replace("  <columns>", "  <editor scroll-position=\"{0, 1e9}\"/>\n  <columns>");
    scrolled.replace("<item id=", "<item expanded=\"yes\" id=");
    const struct {
        const char *name;
        QByteArray bytes;
        bool forWindow;
        bool showsWindow;
    } cases[] = {
        {"sorted at once by sums", sorted, true, true},
        {"scrolled to the end of its expanded rows", scrolled, true, true},
        {"read for no window", sorted, false, false},
        {"its window never painted", sorted, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("whole-%1.cv3").arg(&c - cases));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        platform::FilePrefetch::setPreparation(&CVXMLImporter::prepareRead);
        platform::FilePrefetch::start(file, 1);
        CVDocument::setShowsFirstRowsEarly(c.forWindow);
        platform::Ref<CVDocument> opened = open(file);
        CVDocument::setShowsFirstRowsEarly(false);
        platform::FilePrefetch::setPreparation(nullptr);
        platform::FilePrefetch::discardAll();
        ASSERT_TRUE(opened);
        ASSERT_FALSE(opened->hasRowsStillToRead()) << "not read whole";
        EXPECT_EQ(rowsBelow(opened->outline()->rootItem()), 600);
        EXPECT_EQ(opened->holdsHeapRoomForWindows(), c.forWindow);
        if (!c.forWindow)
            continue;
        QElapsedTimer waited;
        waited.start();
        if (c.showsWindow) {
            opened->makeWindowControllers();
            auto *shown = dynamic_cast<CVDocumentWindowController *>(opened->windowControllers().front().get());
            ASSERT_NE(shown, nullptr);
            shown->window()->resize(700, 300);
            FirstPaintRecorder first(shown->outlineView(), opened->outline());
            bool heldAtFirstPaint = false;
            struct Probe : QObject {
                CVDocument *document;
                bool *held;
                bool seen = false;
                bool eventFilter(QObject *, QEvent *event) override
                {
                    if (event->type() == QEvent::Paint && !seen) {
                        seen = true;
                        *held = document->holdsHeapRoomForWindows();
                    }
                    return false;
                }
            } probe;
            probe.document = opened.get();
            probe.held = &heldAtFirstPaint;
            shown->outlineView()->installEventFilter(&probe);
            shown->window()->show();
            while ((!first.painted || opened->holdsHeapRoomForWindows()) && waited.elapsed() < 20000)
                QTest::qWait(20);
            shown->outlineView()->removeEventFilter(&probe);
            ASSERT_TRUE(first.painted);
            EXPECT_TRUE(heldAtFirstPaint) << "the room went before the window's first frame";
            EXPECT_FALSE(opened->holdsHeapRoomForWindows()) << "the room kept after the first frame";
            shown->window()->hide();
        } else {
            while (opened->holdsHeapRoomForWindows() && waited.elapsed() < 20000)
                QTest::qWait(50);
            EXPECT_FALSE(opened->holdsHeapRoomForWindows()) << "the room kept with no window painting";
        }
        opened->close();
    }
}

// Columns wider than a printed page: a window resized by its user shows where
// the pages end; a window opened, restored or resized by the program does not.
TEST_F(FirstScreenTest, PageGuidesShowOnlyWhileTheUserResizesTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowWithRows(40));
    // Left alone, an outline wider than the page is printed fitted, and a fitted
    // outline has no page ends to show. Set before the columns, whose page
    // breaks are placed as they change.
    platform::PrintInfo info = doc->printInfo();
    ext::setScaleDocumentToFitPageWidth(info, false);
    doc->setPrintInfo(info);
    addWideColumns();
    window->window()->resize(1100, 400);
    GuideFrameRecorder recorder(view);
    window->window()->show();
    QTest::qWait(800);
    ASSERT_GT(recorder.frames, 0);
    EXPECT_EQ(recorder.framesWithGuides, 0) << "a guide showed as the window opened";

    // The program resizes the shown window (as zooming or a revert does).
    window->window()->resize(1000, 420);
    QTest::qWait(800);
    EXPECT_EQ(recorder.framesWithGuides, 0) << "a guide showed when the program resized the window";

    // The window system resizes it, as a user's drag of its edge arrives.
    window->window()->windowHandle()->resize(1050, 430);
    QTest::qWait(100);
    EXPECT_GT(recorder.framesWithGuides, 0) << "no guide while the user resizes";
    QTest::qWait(800);
    const int frames = recorder.frames, during = recorder.framesWithGuides;
    view->update();
    QTest::qWait(100);
    EXPECT_GT(recorder.frames, frames);
    EXPECT_EQ(recorder.framesWithGuides, during) << "the guides stayed after the resize";
}

// The page guides follow what Page Setup sets, whatever came first: columns
// added while the outline printed fitted, then the fit turned off and a
// margin changed in the dialog as the user does it.
TEST_F(FirstScreenTest, PageGuidesFollowPageSetUp)
{
    ASSERT_NO_FATAL_FAILURE(makeWindowWithRows(40));
    addWideColumns();
    window->window()->resize(1100, 400);
    window->window()->show();
    QTest::qWait(200);
    // Where the guides stand, and where they would stand if placed afresh now.
    const auto offsets = [this] {
        std::vector<std::vector<float>> all;
        for (const auto &column : view->tableColumns()) {
            all.emplace_back();
            for (unsigned i = 0; i < column->pageBreakOffsetCount(); ++i)
                all.back().push_back(column->pageBreakOffsetAtIndex(i));
        }
        return all;
    };
    const auto fresh = [&] {
        view->repositionColumns();
        return offsets();
    };
    const auto pageSetUp = [&](const std::function<void(CVDocumentPageLayoutAccessoryView *)> &change) {
        CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
            auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
            ASSERT_NE(accessory, nullptr);
            dialog->show();
            QApplication::processEvents();
            change(accessory);
            QApplication::processEvents();
            dialog->accept();
        });
        doc->runPageLayout(nullptr);
        CVDocument::setPageLayoutRunner(nullptr);
        QTest::qWait(100);
    };

    pageSetUp([](CVDocumentPageLayoutAccessoryView *accessory) {
        if (accessory->scaleDocumentToFitPageWidthCheckBox()->isChecked())
            accessory->scaleDocumentToFitPageWidthCheckBox()->click();
    });
    ASSERT_FALSE(ext::scaleDocumentToFitPageWidth(doc->printInfo()));
    const auto afterFit = offsets();
    EXPECT_FALSE(afterFit.back().empty()) << "strips across: the guides have page ends";
    EXPECT_EQ(afterFit, fresh()) << "the fit turned off in Page Setup left the guides where they were";

    pageSetUp([](CVDocumentPageLayoutAccessoryView *accessory) {
        CVStepperTextField *left = accessory->marginField(CVDocumentPageLayoutAccessoryView::PageLeft);
        left->setDoubleValue(150);
        emit left->editingFinished();
    });
    ASSERT_NEAR(doc->printInfo().leftMargin(), 150, 1);
    const auto afterMargin = offsets();
    EXPECT_NE(afterMargin, afterFit);
    EXPECT_EQ(afterMargin, fresh()) << "a margin changed in Page Setup left the guides where they were";
}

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

// Idle measuring goes a reach of rows beyond the screen and rests there: a
// large outline leaves the processor quiet after it opens. Rows farther away
// are measured when a scroll is about to show them.
TEST_F(FirstScreenTest, IdleMeasuringRestsBeyondItsReachAndAScrollMeasuresWhatItShows)
{
    const qint64 reach = CVOutlineView::idleMeasuringReach();
    CVOutlineView::setIdleMeasuringReach(100);
    struct Restore {
        qint64 reach;
        ~Restore() { CVOutlineView::setIdleMeasuringReach(reach); }
    } restore{reach};
    ASSERT_NO_FATAL_FAILURE(makeWindowWithRows(600));
    window->window()->show();
    QElapsedTimer waited;
    waited.start();
    while (!view->isIdleMeasuringResting() && waited.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_TRUE(view->isIdleMeasuringResting());
    const auto &rows = doc->outline()->rootItem()->children();
    EXPECT_TRUE(measured(rows[90].get())) << "within the reach";
    EXPECT_FALSE(measured(rows[300].get())) << "beyond the reach";
    EXPECT_FALSE(view->isIdleMeasuringDone());
    // Resting means no more slices: nothing gets measured while nothing happens.
    QTest::qWait(300);
    EXPECT_FALSE(measured(rows[300].get()));

    // A scroll to a far row measures it and the rows around it before they show.
    CVOutlineRow *far = view->rowForItemCreateIfNecessary(rows[450].get(), false);
    ASSERT_NE(far, nullptr);
    view->scrollRowToVisible(far);
    QTest::qWait(100);
    EXPECT_TRUE(measured(rows[450].get()));
    EXPECT_TRUE(measured(rows[455].get()));
    const double onScreen = far->yPosition() - view->visibleRect().top();
    QTest::qWait(300);
    EXPECT_EQ(far->yPosition() - view->visibleRect().top(), onScreen) << "measuring around it moved the row shown";
    waited.restart();
    while (!view->isIdleMeasuringResting() && waited.elapsed() < 20000)
        QTest::qWait(20);
    EXPECT_TRUE(measured(rows[540].get())) << "the reach follows the rows shown";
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
