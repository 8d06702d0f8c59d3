// The outline view at scale: opening, scrolling, typing, collapsing and
// measuring a 100,000-row, 5-column outline, as ratios to two baselines run
// here: A reads every cell value once through the data source; B lays out
// and paints the first screen's cells with bare layout managers. The same
// at 10,000 rows shows whether open, scroll and edit stay flat.
#include "BenchUtil.h"

#include "Application/CVDocument.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVXMLExporter.h"
#include "support/TestOutlineDataSource.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

using platform::Ref;

namespace {

// Every word of the generated outlines follows from this number. One draw more or less in
// fillOutline changes all the text after it, and with it the row heights, so results are
// comparable only for the same seed and the same order of draws.
constexpr unsigned Seed = 20261212;
// Counts the outline column but not the note column: fillOutline adds four columns to those a new
// outline has, and the views and the bare baselines B and D leave the note column out.
constexpr int ColumnCount = 5;
// Serves as the scroll view's content size, the size of the painted image and the length of one
// scrolled page, so "a screen" means the same in the baselines and in the view's benchmarks.
const QSizeF ViewSize(1000, 800);

// Bytes glibc's malloc counts as allocated. Useful only as the difference of two readings, with
// whatever is being measured still alive at the second.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Answers a fixed content size, so the outline view can be laid out and scrolled without a window
// around it.
class BenchScrollView : public CVScrollView {
public:
    QSizeF contentSize() const override { return ViewSize; }
};

// 1-3 line topics (at the column widths), some notes, three levels, all
// expanded: the same rows for the same count, in whichever outline is given.
int fillOutline(CVOutline *outline, int rows)
{
    for (int c = 1; c < ColumnCount; ++c) {
        auto column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        // The same 150 that the table columns and the bare baselines use for every column but the
        // outline column.
        column->setWidth(150);
        outline->addColumn(column.get());
    }
    static const QStringList words = QStringLiteral(
        "outline row note item project review draft meeting budget plan status agenda follow up call team summary "
        "idea list due date owner priority question answer check").split(u' ');
    // Seeded anew in each call, so two outlines of one size get the same text. The numbers are
    // reduced with % and not with a standard distribution, whose results may differ between
    // library implementations.
    std::mt19937 rng(Seed);
    auto text = [&](int maxWords) {
        QStringList out;
        // At least one word: text(30) gives 1 to 30 words, text(6) gives 1 to 6.
        const int count = 1 + int(rng() % unsigned(maxWords));
        for (int i = 0; i < count; ++i)
            out.append(words[int(rng() % unsigned(words.size()))]);
        return out.join(u' ');
    };
    const auto columns = outline->columns();
    auto fill = [&](CVItem *item) {
        // Drawn before the loop, so the topic takes its random numbers first wherever the outline
        // column stands among the columns.
        const QString topic = text(30);
        for (CVColumn *column : columns) {
            if (column == outline->noteColumn())
                continue;
            item->setValueForColumn(
                platform::make<CVTextStorage>(column == outline->outlineColumn() ? topic : text(6)), column);
        }
    };
    // A full top row brings 1 + 10 x (1 + 99) = 1,001 rows. For 100,000 rows there are 100 top
    // rows and the last one is cut short by the made < rows checks; for 1,000 there is one, with
    // 10 rows below it and 989 leaves.
    const int top = std::max(1, rows / 1000);
    int made = 0;
    for (int t = 0; t < top && made < rows; ++t) {
        auto parent = outline->newItem();
        outline->rootItem()->addChildItem(parent.get());
        fill(parent.get());
        ++made;
        for (int m = 0; m < 10 && made < rows; ++m) {
            auto mid = outline->newItem();
            parent->addChildItem(mid.get());
            fill(mid.get());
            ++made;
            for (int l = 0; l < 99 && made < rows; ++l) {
                auto leaf = outline->newItem();
                mid->addChildItem(leaf.get());
                fill(leaf.get());
                // About one leaf in ten gets a note. The draw is made for every leaf, and the
                // note's words are drawn only when it hits.
                if (rng() % 10 == 0)
                    leaf->setValueForColumn(platform::make<CVTextStorage>(text(20)), outline->noteColumn());
                ++made;
            }
            mid->setIsExpanded(true);
        }
        parent->setIsExpanded(true);
    }
    // Can be less than asked for: 1,999 rows allow one top row and so make 1,001. Callers that
    // divide by the number of rows use this count.
    return made;
}

// A generated outline with the data source that serves it to a view, and the heap the model alone
// took. The views built on it keep a reference, so it must outlive them.
struct Outline {
    explicit Outline(int rows)
    {
        const size_t before = heapInUse();
        outline = platform::make<CVOutline>(nullptr);
        rowCount = fillOutline(outline.get(), rows);
        // Read before the data source is made, so only the outline and its rows are counted.
        modelBytes = heapInUse() - before;
        source = std::make_unique<TestOutlineDataSource>(outline.get());
    }
    // Finds a row by its place in the walk over all descendants, counting from 0; null if the
    // index is past the last row. Each call walks from the start, so it belongs outside timed
    // loops.
    CVItem *itemAt(int index)
    {
        int i = 0;
        CVItem *found = nullptr;
        outline->rootItem()->iterateDescendents([&](CVItem *item) {
            if (i++ == index) {
                found = item;
                // True ends the walk here; the callbacks that must see every row return false
                // throughout.
                return true;
            }
            return false;
        });
        return found;
    }

    Ref<CVOutline> outline;
    // Declared after the outline it points into, so it is destroyed first.
    std::unique_ptr<TestOutlineDataSource> source;
    int rowCount = 0;
    size_t modelBytes = 0;
};

// Makes an outline on first use and keeps it for the rest of the run. All benchmarks of one size
// share it, so one that collapses rows has to leave them expanded for the next.
Outline &outlineOf(int rows)
{
    static std::map<int, std::unique_ptr<Outline>> cache;
    // Looking up a new size creates an empty slot, which the next lines fill. The outline sits
    // behind a pointer, so references to it stay good when further sizes are added.
    auto &slot = cache[rows];
    if (!slot)
        slot = std::make_unique<Outline>(rows);
    return *slot;
}

// A view in its scroll view with one table column per model column.
struct View {
    explicit View(Outline &o) : outline(o)
    {
        scroll = std::make_unique<BenchScrollView>();
        // Handed to the scroll view on the next line; this struct keeps a plain pointer and does
        // not delete it.
        view = new CVOutlineView(QRectF(QPointF(), ViewSize));
        scroll->setDocumentView(view);
        for (CVColumn *column : o.outline->columns()) {
            if (column == o.outline->noteColumn())
                continue;
            Ref<CVTableColumn> table = column == o.outline->outlineColumn() ? CVTableColumn::createOutlineColumn(view)
                                                                             : platform::make<CVTableColumn>(view);
            table->setIdentifier(column);
            // 350 and 150 are also the widths in baselines B and D. Changing them in one place
            // only would have the two sides wrap the same text differently and make the ratios
            // meaningless.
            table->setWidth(column == o.outline->outlineColumn() ? 350 : 150);
            if (column == o.outline->outlineColumn())
                view->setOutlineColumn(table.get());
            // The current number of columns as index appends the column. No data source is set
            // yet; open() attaches it once all columns are in place.
            view->insertColumnAtIndexLoadData(table.get(), int(view->tableColumns().size()), false);
        }
    }
    // Detaches the data source while the view still exists: the body of a destructor runs before
    // the members go. The source belongs to the shared outline and lives on for the next view.
    ~View() { view->setDataSource(nullptr); }
    void paint()
    {
        // Made once and reused, so after the first call no paint pays for allocating the image.
        static QImage image(int(ViewSize.width()), int(ViewSize.height()), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        const QRectF visible = view->visibleRect();
        // Moves the visible part to the image's corner: scrolled to y = 4,000, a row at 4,100 is
        // painted at 100.
        painter.translate(-visible.topLeft());
        view->drawRect(&painter, visible);
    }
    // What opening means in the ratios: attach the data, lay out the first screen and paint it.
    // Idle measuring is left to the caller.
    void open()
    {
        view->setDataSource(outline.source.get());
        view->layoutCells();
        paint();
    }
    void scrollTo(double y)
    {
        scroll->scrollClipViewToPoint(QPointF(0, y));
        // Laid out after the scroll and before the paint, so the rows that just came into view are
        // ready to be drawn.
        view->layoutCells();
        paint();
    }
    // The result is dereferenced unchecked, so the item must belong to this view's outline.
    CVOutlineView::ItemList pathOf(CVItem *item) { return *outline.source->outlineViewPathToItem(view, item); }

    Outline &outline;
    std::unique_ptr<BenchScrollView> scroll;
    CVOutlineView *view = nullptr;
};

// Walks the whole tree and asks for each value as a view would, note column included. Many of the
// whole-outline ratios are taken against this, so its cost sets their scale.
void BM_BaselineA_ReadEveryValue(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    const auto columns = o.outline->columns();
    for (auto _ : state) {
        qsizetype characters = 0;
        o.outline->rootItem()->iterateDescendents([&](CVItem *item) {
            for (CVColumn *column : columns) {
                const CVObjectValue value = o.source->outlineViewObjectValueForColumnByItemCreate(nullptr, column, item, false);
                // The length is added up and handed to DoNotOptimize below, so the compiler cannot
                // drop the reads.
                characters += value.stringValue().size();
            }
            return false;
        });
        benchmark::DoNotOptimize(characters);
    }
}

// One cell's text laid out at a width by bare layout managers, nothing kept.
struct BareCell {
    // The three objects are returned together because baseline B draws from the layout after
    // layOutBareCell has returned.
    platform::Ref<platform::TextStorage> storage;
    platform::Ref<platform::LayoutManager> layout;
    platform::Ref<platform::TextContainer> container;
    double height = 0;
};

BareCell layOutBareCell(const QString &text, const platform::AttributeDictionary &attributes, double width)
{
    BareCell cell;
    cell.storage = platform::make<platform::TextStorage>(text, attributes);
    cell.layout = platform::make<platform::LayoutManager>();
    // The height is practically unlimited, so only the width makes the text wrap and no line is
    // cut off.
    cell.container = platform::make<platform::TextContainer>(QSizeF(width, 1e9));
    cell.layout->setTextStorage(cell.storage.get());
    cell.layout->addTextContainer(cell.container);
    // Asking for the used height makes the layout happen inside this call, where the baselines
    // mean to pay for it.
    cell.height = cell.layout->usedRectForTextContainer(cell.container.get()).height();
    return cell;
}

void BM_BaselineB_FirstScreenBare(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    const platform::AttributeDictionary attributes{{platform::FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                                                   {platform::FontSizeAttributeName, 12.0}};
    // Made outside the loop, as the view's own image is, so neither side of a ratio pays for it in
    // each iteration.
    QImage image(int(ViewSize.width()), int(ViewSize.height()), QImage::Format_ARGB32_Premultiplied);
    const auto columns = o.outline->columns();
    for (auto _ : state) {
        QPainter painter(&image);
        double y = 0;
        CVItem *item = o.outline->rootItem()->firstChild();
        // Ends at the first row that starts at or below 800. A row that starts above the edge is
        // laid out and drawn in full.
        while (item && y < ViewSize.height()) {
            // The columns start at 1 and are 1 apart: 350 + 4 x 150 plus the gaps ends at 956,
            // within the 1,000 of the image.
            double x = 1, rowHeight = 0;
            for (CVColumn *column : columns) {
                if (column == o.outline->noteColumn())
                    continue;
                const double width = column == o.outline->outlineColumn() ? 350 : 150;
                const BareCell cell = layOutBareCell(item->stringValueForColumn(column), attributes, width);
                cell.layout->drawGlyphsForGlyphRangeAtPoint(cell.layout->glyphRangeForTextContainer(cell.container.get()),
                                                            QPointF(x, y), &painter);
                // The tallest cell sets the row's height, which places the next row and so decides
                // how many rows fill the screen.
                rowHeight = std::max(rowHeight, cell.height);
                x += width + 1;
            }
            y += rowHeight + 1;
            item = item->nextItem();
        }
    }
}

// D: every cell of every row measured at its column's width with bare layout
// managers, nothing kept: the least that measuring everything must do.
void BM_BaselineD_MeasureEveryCellBare(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    const platform::AttributeDictionary attributes{{platform::FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                                                   {platform::FontSizeAttributeName, 12.0}};
    const auto columns = o.outline->columns();
    for (auto _ : state) {
        double total = 0;
        o.outline->rootItem()->iterateDescendents([&](CVItem *item) {
            double rowHeight = 0;
            for (CVColumn *column : columns) {
                if (column == o.outline->noteColumn())
                    continue;
                const double width = column == o.outline->outlineColumn() ? 350 : 150;
                rowHeight = std::max(rowHeight, layOutBareCell(item->stringValueForColumn(column), attributes, width).height);
            }
            // One more for the gap between rows, as in baseline B. The sum is only there to keep
            // the layouts from being optimised away.
            total += rowHeight + 1;
            return false;
        });
        benchmark::DoNotOptimize(total);
    }
}

void BM_Open(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    for (auto _ : state) {
        // A new view in each iteration, because an opened one already has its rows. Making the
        // view and its columns is timed too; taking it down is not.
        auto view = std::make_unique<View>(o);
        view->open();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_ScrollPage(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    // One short slice of idle measuring before the timed part; the rest of the rows stay as
    // opening left them.
    view.view->runIdleMeasuringSlice(0.001);
    double y = view.view->frame().height() / 2;
    view.scrollTo(y);
    int pages = 0;
    for (auto _ : state) {
        // To the middle, then page after page: each iteration is one screen.
        if (++pages > 20) {
            pages = 0;
            // The 21st step goes back to the middle after 20 pages, 16,000 further down. The
            // frame's height is read again because measuring rows can have changed it.
            y = view.view->frame().height() / 2;
        } else {
            y += ViewSize.height();
        }
        view.scrollTo(y);
    }
}

void BM_TypeCharacter(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    // Row 50,000 of 100,000: an edit in the middle has as many rows above it as below.
    CVItem *item = o.itemAt(o.rowCount / 2);
    CVOutlineRow *row = view.view->rowForItem(item);
    view.scrollTo(row->yPosition());
    CVColumn *column = o.outline->outlineColumn();
    const QString original = item->stringValueForColumn(column);
    int typed = 0;
    for (auto _ : state) {
        // Adds one x per step and goes back to the original at every 40th, so the text never gains
        // more than 39 characters and the layout cost stays about the same however many iterations
        // run.
        const QString text = ++typed % 40 ? item->stringValueForColumn(column) + QLatin1Char('x') : original;
        item->setValueForColumn(platform::make<CVTextStorage>(text), column);
        // No window controller passes the model's changes on in this setup, so the view is told
        // which row changed.
        view.view->updateItemAtPath(view.pathOf(item));
        view.view->layoutCells();
        view.paint();
    }
}

void BM_CollapseExpandParent(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    CVItem *parent = o.outline->rootItem()->firstChild(); // 1,000 rows below it
    for (auto _ : state) {
        // Collapsing comes first and expanding last, each with its own layout and paint. Every
        // iteration thus ends expanded, as the benchmarks sharing this outline expect to find it.
        for (bool expanded : {false, true}) {
            parent->setIsExpanded(expanded);
            view.view->updateChildrenOfItemAtPath(view.pathOf(parent));
            view.view->layoutCells();
            view.paint();
        }
    }
}

// The view's own roads at two sizes; each reports its cost at 100,000 rows as
// a ratio to the same at 1,000 rows (goal: independent of size). Idle
// measuring runs to its end inside each step, so re-measuring every row shows.
void runIdleToTheEnd(CVOutlineView *view)
{
    // A slice answers true as long as there is measuring left, so the empty loop ends when every
    // row is done.
    while (view->runIdleMeasuringSlice(0.005)) {
    }
}

// The document window as the application makes it, over a document of the
// generator's rows: keys reach the outline view as the window's focus widget,
// commands as the menus send them, and the view hears of the model's changes
// through the window's controller.
struct DocumentWindow {
    DocumentWindow(int rows, bool sorted)
    {
        document = platform::make<CVDocument>();
        {
            // Filling the outline must leave nothing to undo: BM_DeleteRowsThroughView calls
            // undo() and counts on getting back its own deletion. Registration comes back on at
            // the end of this block.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            fillOutline(document->outline(), rows);
            // Set before the window exists, so its view is built on an outline that is already to
            // be sorted.
            if (sorted)
                document->outline()->outlineColumn()->setSortOrder(-1);
        }
        document->makeWindowControllers();
        // The document's first window controller is taken to be a CVWindowController; the cast
        // would give null for another kind, and the next line uses it.
        controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
        QMainWindow *window = controller->window();
        // Qt then treats the window as shown, with layout and focus, without putting it on the
        // screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(ViewSize.toSize());
        window->show();
        window->activateWindow();
        // The key benchmarks send their events to the window's focus widget, so the window is made
        // active before the outline view is made first responder.
        QApplication::setActiveWindow(window);
        controller->makeOutlineViewFirstResponder();
        settle();
    }
    ~DocumentWindow()
    {
        // The actions are dropped before the document closes, while the rows they refer to still
        // exist.
        document->undoManager()->removeAllActions();
        document->close();
    }
    CVOutlineView *view() const { return controller->outlineView(); }
    // Checked before sending keys: press() goes to whichever widget has the focus, so another one
    // there would be timed instead.
    bool outlineHasFocus() const { return controller->window()->focusWidget() == view(); }
    // Events handled, the screen drawn, idle measuring run to its end.
    void settle()
    {
        // Posted events go first, so that changes the model has queued reach the view before it is
        // laid out and painted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        view()->layoutCells();
        static QImage image(ViewSize.toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        const QRectF visible = view()->visibleRect();
        painter.translate(-visible.topLeft());
        view()->drawRect(&painter, visible);
        // Part of the timed cost wherever press() or command() is timed. A change that made the
        // view measure all its rows again would show here as time growing with the outline.
        runIdleToTheEnd(view());
    }
    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(controller->window()->focusWidget(), &event);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // The focus widget is looked up again because the key press may have moved the focus.
        QApplication::sendEvent(controller->window()->focusWidget(), &release);
        settle();
    }
    void command(const char *action)
    {
        // No target is named, so the application chooses the receiver. The benchmark therefore
        // checks the effect of its commands with isShownExpanded() before timing them.
        platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), nullptr, nullptr);
        settle();
    }
    // False also when the view has no row for the item. Being marked expanded is not enough: the
    // row must have child rows in the view.
    bool isShownExpanded(CVItem *item)
    {
        CVOutlineRow *row = view()->rowForItem(item);
        return row && row->isExpanded() && !row->children().empty();
    }

    platform::Ref<CVDocument> document;
    // Belongs to the document's list of window controllers; valid as long as the document is.
    CVWindowController *controller = nullptr;
};

// One window per size and order, kept across the benchmark's runs (opening
// 100,000 rows and measuring them takes seconds); closed before the
// application goes.
std::map<std::pair<int, bool>, std::unique_ptr<DocumentWindow>> &openWindows()
{
    static std::map<std::pair<int, bool>, std::unique_ptr<DocumentWindow>> windows;
    return windows;
}

// Sorted and unsorted windows of one size are separate documents, so keeping one in order does not
// move the rows of the other. They share nothing with outlineOf() either.
DocumentWindow &windowOf(int rows, bool sorted)
{
    auto &slot = openWindows()[{rows, sorted}];
    if (!slot)
        slot = std::make_unique<DocumentWindow>(rows, sorted);
    return *slot;
}

// The first row with 99 children, the first below the first top-level row.
CVItem *parentOfLeaves(DocumentWindow &w)
{
    return w.document->outline()->rootItem()->firstChild()->firstChild();
}

// That row collapsed and expanded through the menus' commands.
void BM_ExpandCollapseThroughView(benchmark::State &state)
{
    DocumentWindow &w = windowOf(int(state.range(0)), false);
    CVItem *mid = parentOfLeaves(w);
    w.view()->selectRow(w.view()->rowForItem(mid));
    // One untimed round to see that the commands work. Without it, commands that reached nothing
    // would look very fast.
    w.command("collapseSelection:");
    const bool collapsed = !w.isShownExpanded(mid);
    w.command("expandSelection:");
    // Skipping inside the timed loop would leave the timer paused; find out first.
    if (!collapsed || !w.isShownExpanded(mid)) {
        state.SkipWithError("the commands did not collapse and expand the selected row");
        return;
    }
    for (auto _ : state) {
        w.command("collapseSelection:");
        // Ends expanded, ready for the next iteration and for later runs on the same window.
        w.command("expandSelection:");
    }
}

// Deleting 1 or 1,000 selected rows with the Backspace key; Undo brings them back
// between iterations, untimed.
void BM_DeleteRowsThroughView(benchmark::State &state)
{
    DocumentWindow &w = windowOf(int(state.range(0)), false);
    // The second argument is the number of rows to select, the first the size of the outline.
    const int count = int(state.range(1));
    CVOutline *outline = w.document->outline();
    const qsizetype before = outline->rootItem()->firstChild()->children().size();
    // Selects the first leaves from the top and returns how many it found. Only leaves are taken,
    // since deleting a parent would remove the rows below it too and the count of deleted rows
    // would no longer match the selection.
    auto selectLeaves = [&] {
        std::vector<CVOutlineRow *> rows;
        for (CVOutlineRow *row = w.view()->firstRow(); row && int(rows.size()) < count; row = row->nextVisibleRow())
            if (row->isLeaf())
                rows.push_back(row);
        w.view()->selectRows(rows);
        return int(rows.size());
    };
    // Counts in the model and not in the view, so the check below proves that the rows are really
    // gone and back.
    auto rowCount = [&] {
        int rows = 0;
        outline->rootItem()->iterateDescendents([&](CVItem *) {
            ++rows;
            return false;
        });
        return rows;
    };
    const int rowsBefore = rowCount();
    // The 1,000-row outline has 989 leaves.
    const int selected = selectLeaves();
    // A full untimed round of Backspace and Undo comes first; the loop is entered only if it
    // removed exactly the selected rows and restored both the total and the first top row's
    // children.
    w.press(Qt::Key_Backspace);
    const int deleted = rowsBefore - rowCount();
    w.document->undoManager()->undo();
    w.settle();
    if (deleted != selected || rowCount() != rowsBefore || outline->rootItem()->firstChild()->children().size() != before) {
        state.SkipWithError("Backspace and Undo did not delete and bring back the selected rows");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Selected anew each time, so the benchmark does not depend on what is selected after
        // Undo.
        selectLeaves();
        state.ResumeTiming();
        // The only timed step: the key, the deletion, the repaint and the idle measuring that
        // settle() runs to its end.
        w.press(Qt::Key_Backspace);
        state.PauseTiming();
        w.document->undoManager()->undo();
        w.settle();
        state.ResumeTiming();
    }
}

// The model's own road for keeping rows sorted, as the document window answers
// the view's layout passes.
class SortingSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *, Item *item, bool recursively) override
    {
        // An item that is no row of the model gives null here and is passed over.
        if (CVItem *row = itemOf(item))
            row->sortChildrenIfNeededRecursively(true, recursively);
    }
};

// Outlines of their own, kept sorted by the topic (which reorders them once).
Outline &sortedOutlineOf(int rows)
{
    // Kept apart from the outlines of outlineOf(), because sorting reorders the rows and the other
    // benchmarks expect them as generated.
    static std::map<int, std::unique_ptr<Outline>> cache;
    auto &slot = cache[rows];
    if (!slot) {
        slot = std::make_unique<Outline>(rows);
        slot->outline->outlineColumn()->setSortOrder(-1);
    }
    return *slot;
}

// Eight screens down from the top and back, a screen a step: every step is a
// layout pass, which asks for the rows to be sorted.
void BM_ScrollSorted(benchmark::State &state)
{
    Outline &o = sortedOutlineOf(int(state.range(0)));
    // Declared before the view, so it is destroyed after it and the view never points at a source
    // that is gone.
    SortingSource source(o.outline.get());
    View view(o);
    // Set directly and not through open(), which would attach the outline's plain source without
    // the sorting.
    view.view->setDataSource(&source);
    view.view->layoutCells();
    int page = 0;
    for (auto _ : state) {
        // Goes 1, 2 and so on to 7, then 0: from y = 800 down to 5,600 and back to the top.
        page = (page + 1) % 8;
        view.scrollTo(double(page) * ViewSize.height());
    }
    view.view->setDataSource(nullptr);
}

// Right arrow on that row of a sorted outline, selected and collapsed, as the
// key reaches the window; Left collapses it again, untimed.
void BM_RightArrowOnSelectedRow(benchmark::State &state)
{
    DocumentWindow &w = windowOf(int(state.range(0)), true);
    // press() sends keys to the focus widget, so without the focus the arrows would never reach
    // the outline.
    if (!w.outlineHasFocus()) {
        state.SkipWithError("the outline is not the window's focus widget");
        return;
    }
    CVItem *mid = parentOfLeaves(w);
    w.view()->selectRow(w.view()->rowForItem(mid));
    // Left, Right, Left: tries both directions once and leaves the row collapsed, which is where
    // the timed Right has to start.
    w.press(Qt::Key_Left);
    const bool collapsed = !w.isShownExpanded(mid);
    w.press(Qt::Key_Right);
    const bool expanded = w.isShownExpanded(mid);
    w.press(Qt::Key_Left);
    if (!collapsed || !expanded) {
        state.SkipWithError("the arrow keys did not collapse and expand the selected row");
        return;
    }
    for (auto _ : state) {
        w.press(Qt::Key_Right);
        state.PauseTiming();
        w.press(Qt::Key_Left);
        state.ResumeTiming();
    }
    // Expanded again for the next run: Left on a collapsed row collapses its parent.
    w.press(Qt::Key_Right);
}

void BM_MeasureEverything(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A new view each time, since a measured one has nothing left to do. Opening it is
        // untimed, so only the idle slices count.
        auto view = std::make_unique<View>(o);
        view->open();
        state.ResumeTiming();
        while (view->view->runIdleMeasuringSlice(0.005)) {
        }
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

// Every row selected, one screen painted again and again (as the idle slices
// and the cursor do): a pass costs the rows it shows, not the selection.
void BM_PaintAllSelected(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    CVOutlineView::ItemList all;
    o.outline->rootItem()->iterateDescendents([&](CVItem *item) {
        all.append(item);
        return false;
    });
    // Selecting and laying out happen once, before the loop, so the iterations time the painting
    // alone.
    view.view->setSelectedItems(all);
    view.view->layoutCells();
    for (auto _ : state)
        view.paint();
}

// Everything measured once, then a screen somewhere else: the idle slices that
// follow the scroll only walk past rows whose heights are known.
void BM_IdleAfterScroll(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    // Measures every row before the loop. Otherwise the first iterations would pay for the
    // measuring and hide the cost of walking past known rows.
    while (view.view->runIdleMeasuringSlice(0.005)) {
    }
    int step = 0;
    for (auto _ : state) {
        // Visits seven places between 1/9 and 7/9 of the height: step 1 goes to 2/9, step 6 to
        // 7/9, step 7 to 1/9. Neighbouring steps are thus always far apart, and none is at the
        // very end.
        view.scrollTo(view.view->frame().height() * double(++step % 7 + 1) / 9);
        while (view.view->runIdleMeasuringSlice(0.005)) {
        }
    }
}

// Heap per row: skeletons after opening, shown rows after measuring everything,
// each as a ratio to the model's own bytes per row.
void BM_BytesPerRow(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    double skeleton = 0, shown = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto view = std::make_unique<View>(o);
        view->open();
        const size_t opened = heapInUse();
        while (view->view->runIdleMeasuringSlice(0.005)) {
        }
        const size_t measured = heapInUse();
        // Both figures are taken from the same starting point, so the shown bytes include the
        // skeletons. They are assigned and not added up, so the last iteration's values are
        // reported.
        skeleton = double(opened - before) / o.rowCount;
        shown = double(measured - before) / o.rowCount;
        view.reset();
    }
    const double model = double(o.modelBytes) / o.rowCount;
    state.counters["model_bytes_per_row"] = model;
    state.counters["skeleton_bytes_per_row"] = skeleton;
    state.counters["shown_bytes_per_row"] = shown;
    state.counters["skeleton_to_model"] = skeleton / model;
    state.counters["shown_to_model"] = shown / model;
}

// Every row selected, then one screen painted with the selection.
void BM_SelectAllAndPaint(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    // The list is made once and untimed; walking the model to collect the rows is not part of what
    // select all costs here.
    CVOutlineView::ItemList all;
    o.outline->rootItem()->iterateDescendents([&](CVItem *item) {
        all.append(item);
        return false;
    });
    for (auto _ : state) {
        view.view->setSelectedItems(all);
        view.view->layoutCells();
        view.paint();
        state.PauseTiming();
        // Clears the selection untimed, so each iteration selects from nothing and not over a
        // selection that is already complete.
        view.view->deselectAll();
        state.ResumeTiming();
    }
}

// A parent whose 50,000 children are all selected collapses: the selection
// below it is cleaned up.
void BM_CollapseSelectedDescendants(benchmark::State &state)
{
    // Made on the first run and kept, since the benchmark library can call this function several
    // times to settle on a number of iterations. It is a shape of its own: one parent with 50,000
    // direct children.
    static Ref<CVOutline> outline = [] {
        Ref<CVOutline> made = platform::make<CVOutline>(nullptr);
        auto parent = made->newItem();
        made->rootItem()->addChildItem(parent.get());
        parent->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("parent")), made->outlineColumn());
        for (int i = 0; i < 50000; ++i) {
            auto child = made->newItem();
            parent->addChildItem(child.get());
            child->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("child %1").arg(i)), made->outlineColumn());
        }
        parent->setIsExpanded(true);
        return made;
    }();
    // Stands before the scroll view, so it is still there when that goes. The view is put together
    // by hand because View wants an Outline from the generator and makes a column for each of the
    // model's.
    TestOutlineDataSource source(outline.get());
    BenchScrollView scroll;
    auto *view = new CVOutlineView(QRectF(QPointF(), ViewSize));
    scroll.setDocumentView(view);
    Ref<CVTableColumn> column = CVTableColumn::createOutlineColumn(view);
    column->setIdentifier(outline->outlineColumn());
    column->setWidth(350);
    view->setOutlineColumn(column.get());
    view->insertColumnAtIndexLoadData(column.get(), 0, false);
    view->setDataSource(&source);
    view->layoutCells();
    CVItem *parent = outline->rootItem()->firstChild();
    // Plain pointers to the children; the static outline keeps the rows alive, and collapsing the
    // parent does not remove them from the model.
    CVOutlineView::ItemList children;
    for (const auto &child : parent->children())
        children.append(child.get());
    for (auto _ : state) {
        // Expanding again, reloading the children and selecting all of them is preparation and
        // untimed. The timed part is the collapse with the update and layout that follow it.
        state.PauseTiming();
        parent->setIsExpanded(true);
        view->updateChildrenOfItemAtPath({parent});
        view->layoutCells();
        view->setSelectedItems(children);
        state.ResumeTiming();
        parent->setIsExpanded(false);
        // The path to a top-level row is the row alone.
        view->updateChildrenOfItemAtPath({parent});
        view->layoutCells();
    }
    view->setDataSource(nullptr);
}

// What a screen reader asks first: how many rows, then fifty rows deep in the
// outline with their names; no other row is loaded for them.
void BM_AccessibleRowsDeepDown(benchmark::State &state)
{
    Outline &o = outlineOf(int(state.range(0)));
    View view(o);
    view.open();
    for (auto _ : state) {
        // Qt keeps the interface it hands out for an object, so it is not deleted here.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view.view);
        const int count = tree->childCount();
        qsizetype characters = 0;
        // Rows 90,000 to 90,049. The bound by count keeps the index valid, but with 90,000 rows or
        // fewer nothing would be read, so the benchmark is registered only at 100,000.
        for (int i = 90000; i < std::min(count, 90050); ++i)
            characters += tree->child(i)->text(QAccessible::Name).size();
        benchmark::DoNotOptimize(characters);
    }
}

// The first 10,000 rows (top rows and all below them) to the clipboard, every
// type at once, against their row XML alone.
QList<CVItem *> topRowsCovering(Outline &o, int rows)
{
    // Takes whole top rows until enough rows lie below them. A full top row has 1,000 below it, so
    // 10,000 takes ten; the top rows themselves are not counted, which makes 10,010 rows copied.
    QList<CVItem *> items;
    int covered = 0;
    for (const auto &child : o.outline->rootItem()->children()) {
        if (covered >= rows)
            break;
        items.append(child.get());
        int below = 0;
        child->iterateDescendents([&](CVItem *) {
            ++below;
            return false;
        });
        covered += below;
    }
    return items;
}

void BM_BaselineC_RowXML(benchmark::State &state)
{
    // The outline is 100,000 rows here and in BM_CopyRows; the argument is how many of them to
    // take. Both use the same selection, so their ratio shows what the other pasteboard types add.
    Outline &o = outlineOf(100000);
    const QList<CVItem *> items = topRowsCovering(o, int(state.range(0)));
    for (auto _ : state) {
        CVXMLExporter exporter(o.outline.get(), CVXMLExporter::SaveToOperation);
        benchmark::DoNotOptimize(exporter.xmlRepresentationForItems(items));
    }
}

void BM_CopyRows(benchmark::State &state)
{
    Outline &o = outlineOf(100000);
    const QList<CVItem *> items = topRowsCovering(o, int(state.range(0)));
    for (auto _ : state) {
        // A pasteboard of its own for each iteration, so no copy finds the contents of the one
        // before.
        Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        CVOutlinePasteboard::writeItemsToPasteboardTypes(o.outline.get(), items, pasteboard.get(),
                                                         CVOutlinePasteboard::writablePasteboardTypes());
        benchmark::DoNotOptimize(pasteboard->types());
    }
}

} // namespace

BENCHMARK(BM_BaselineA_ReadEveryValue)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineB_FirstScreenBare)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);
// One iteration, as it lays out every cell of the outline; it has no run at 10,000 because only
// the measuring ratio at 100,000 uses it.
BENCHMARK(BM_BaselineD_MeasureEveryCellBare)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollPage)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeCharacter)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapseExpandParent)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandCollapseThroughView)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);
// Each pair is the size of the outline and the number of rows deleted, giving names such as
// BM_DeleteRowsThroughView/100000/1, which main puts together again for the ratios.
BENCHMARK(BM_DeleteRowsThroughView)
    ->Args({100000, 1})
    ->Args({1000, 1})
    ->Args({100000, 1000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollSorted)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RightArrowOnSelectedRow)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureEverything)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaintAllSelected)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterScroll)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerRow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelectAllAndPaint)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapseSelectedDescendants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccessibleRowsDeepDown)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineC_RowXML)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRows)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the QApplication is made, because Qt picks its platform plugin then. A value that
    // is already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VBStartup::runLoadHooks();
    // The document windows' alerts must not wait for a click.
    platform::Alert::setDriver([](const platform::Alert &) { return std::optional<int>(platform::Alert::DefaultReturn); });
    // Printed so that the results can be tied to the text they were measured on.
    std::printf("seed %u\n", Seed);
    std::vector<bench::Ratio> ratios;
    for (const char *n : {"100000", "10000"}) {
        const std::string size(n);
        // The names must match the registered ones with their argument, which is why A and B are
        // registered at both sizes.
        const std::string a = "BM_BaselineA_ReadEveryValue/" + size, b = "BM_BaselineB_FirstScreenBare/" + size;
        ratios.push_back({"open vs A at " + size, "BM_Open/" + size, a});
        ratios.push_back({"open vs B at " + size, "BM_Open/" + size, b});
        ratios.push_back({"one screen scrolled vs B at " + size, "BM_ScrollPage/" + size, b});
        ratios.push_back({"typed character vs B at " + size, "BM_TypeCharacter/" + size, b});
    }
    ratios.push_back({"collapse and expand 1,000 rows vs B", "BM_CollapseExpandParent/100000",
                      "BM_BaselineB_FirstScreenBare/100000"});
    ratios.push_back({"measuring everything vs A", "BM_MeasureEverything/100000",
                      "BM_BaselineA_ReadEveryValue/100000"});
    // The fourth value bounds the ratio: the view may take up to twice what bare layout of the
    // same cells takes. Entries without one set no bound here.
    ratios.push_back({"measuring everything vs D (bare layout of every cell)", "BM_MeasureEverything/100000",
                      "BM_BaselineD_MeasureEveryCellBare/100000", 2.0});
    ratios.push_back({"a screen painted with 100,000 rows selected vs B", "BM_PaintAllSelected/100000",
                      "BM_BaselineB_FirstScreenBare/100000"});
    ratios.push_back({"a screen scrolled and idle measuring to the end, all measured before, vs A",
                      "BM_IdleAfterScroll/100000", "BM_BaselineA_ReadEveryValue/100000"});
    ratios.push_back({"select all 100,000 rows and paint a screen vs A", "BM_SelectAllAndPaint/100000",
                      "BM_BaselineA_ReadEveryValue/100000", 2.5});
    // Registered without an argument, so its name has no size at the end.
    ratios.push_back({"collapse a parent of 50,000 selected rows vs A at 100,000", "BM_CollapseSelectedDescendants",
                      "BM_BaselineA_ReadEveryValue/100000", 1.0});
    ratios.push_back({"screen reader: row count and rows 90,000-90,050 vs A", "BM_AccessibleRowsDeepDown/100000",
                      "BM_BaselineA_ReadEveryValue/100000"});
    ratios.push_back({"copying 10,000 rows vs their row XML", "BM_CopyRows/10000", "BM_BaselineC_RowXML/10000"});
    // The view's roads cost what changed, not the outline's size.
    ratios.push_back({"collapse and expand 100 rows through the view at 100,000 vs at 1,000",
                      "BM_ExpandCollapseThroughView/100000", "BM_ExpandCollapseThroughView/1000", 3.0});
    // For 1,000 rows the small outline has only 989 leaves to delete, so the ratio sets 1,000
    // deletions against 989.
    for (const char *n : {"1", "1000"})
        ratios.push_back({std::string("delete ") + n + " rows through the view at 100,000 vs at 1,000",
                          std::string("BM_DeleteRowsThroughView/100000/") + n,
                          std::string("BM_DeleteRowsThroughView/1000/") + n, 3.0});
    ratios.push_back({"scroll a sorted outline a screen at 100,000 vs at 1,000", "BM_ScrollSorted/100000",
                      "BM_ScrollSorted/1000", 3.0});
    ratios.push_back({"Right arrow on a selected row of a sorted outline at 100,000 vs at 1,000",
                      "BM_RightArrowOnSelectedRow/100000", "BM_RightArrowOnSelectedRow/1000", 3.0});
    const int status = bench::runWithRatios(&argc, argv, std::move(ratios));
    // The windows are in a static map that would otherwise be destroyed after main returns, when
    // the QApplication is already gone. The status is kept first so they can be closed here.
    openWindows().clear();
    return status;
}
