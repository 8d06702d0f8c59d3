// Drag and drop at scale. The pasteboard owner's RTF conversion of 100,000
// copied rows (loading the row XML into a temporary outline, then writing
// RTF) against writing the same rows' XML; and one drop-position update over
// a 100,000-row outline against the same over 100 rows.
#include "BenchUtil.h"

#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/Pasteboard.h"
#include "XML/CVXMLFormat.h"
#include "support/TestOutlineDataSource.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <map>
#include <memory>
#include <random>

using platform::Ref;

namespace {

// The generator's sequence for a given seed is set by the C++ standard, so each run gets the same
// texts. Every Rows starts its own generator, so the 100-row outline has the same texts as the
// first 100 rows of the 100,000-row one.
constexpr unsigned Seed = 20261213;

// Top rows of 10 children of 9 leaves each (100 rows per top row), all expanded.
struct Rows {
    // Adds rows depth first and stops at exactly count, in the middle of a branch if need be. A
    // full top row accounts for 1 + 11 * (1 + 8) = 100 rows, so 100,000 rows make 1,000 top rows.
    explicit Rows(int count)
    {
        static const QStringList words =
            QStringLiteral("outline row note item project review draft meeting budget plan status agenda").split(u' ');
        std::mt19937 rng(Seed);
        auto text = [&] {
            QStringList out;
            // n is drawn once, before the first word: 2 to 9 words a row.
            for (int i = 0, n = 2 + int(rng() % 8); i < n; ++i)
                out.append(words[int(rng() % unsigned(words.size()))]);
            return out.join(u' ');
        };
        // The local Ref ends with the call, so the pointer returned is good only while the outline
        // holds the row.
        auto add = [&](CVItem *parent) {
            Ref<CVItem> row = outline->newItem();
            row->setValueForColumn(platform::make<CVTextStorage>(text()), outline->outlineColumn());
            parent->addChildItem(row.get());
            row->setIsExpanded(true);
            return row.get();
        };
        int made = 0;
        while (made < count) {
            CVItem *topRow = add(outline->rootItem());
            top.append(topRow);
            ++made;
            for (int m = 0; m < 11 && made < count; ++m) {
                CVItem *mid = add(topRow);
                ++made;
                // A leaf is counted by the loop's own step, a top or middle row right after it is
                // added. The bound is tested before another row is made, so made never passes
                // count.
                for (int l = 0; l < 8 && made < count; ++l, ++made)
                    add(mid);
            }
        }
        outline->cancelQueuedNotifications();
    }
    ~Rows() { outline->invalidate(); }

    Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    // Borrowed pointers to the top rows, valid as long as outline keeps them.
    QList<CVItem *> top;
};

Rows &rowsOf(int count)
{
    static std::map<int, std::unique_ptr<Rows>> cache;
    // The first request for a count leaves an empty slot here, filled below. Later requests get
    // the same outline, so benchmarks of one size share it and must leave it unchanged.
    auto &slot = cache[count];
    if (!slot)
        slot = std::make_unique<Rows>(count);
    return *slot;
}

// ---- The pasteboard owner

void BM_OwnerRTFConversion(benchmark::State &state)
{
    Rows &rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        // Declaring the types and writing the rows stay outside the clock; what is timed is the
        // request for RTF, which sets off the conversion.
        state.PauseTiming();
        Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        const QStringList types = CVOutlinePasteboard::writablePasteboardTypes();
        pasteboard->declareTypesOwner(types, nullptr);
        CVOutlinePasteboard::writeItemsToPasteboardTypes(rows.outline.get(), rows.top, pasteboard.get(), types);
        state.ResumeTiming();
        const QByteArray rtf = pasteboard->dataForType(platform::RTFPboardType);
        // A coarse check that the conversion took place: less than one byte a row, such as empty
        // data, fails.
        if (rtf.size() < state.range(0))
            state.SkipWithError("the RTF lacks rows");
        benchmark::DoNotOptimize(rtf.size());
    }
}

void BM_WriteRowsXML(benchmark::State &state)
{
    Rows &rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        // Nothing is paused here: the time covers making the pasteboard, writing the rows and
        // reading their XML back.
        Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypesOwner({CVXMLItemPboardType}, nullptr);
        CVOutlinePasteboard::writeItemsToPasteboardTypes(rows.outline.get(), rows.top, pasteboard.get(),
                                                         {CVXMLItemPboardType});
        benchmark::DoNotOptimize(pasteboard->dataForType(CVXMLItemPboardType).size());
    }
}

// ---- Drop position

class DropDataSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    // Matches the plain text that DropView puts in its mime data.
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *) override { return {platform::StringPboardType}; }
    // Accepts whatever position is proposed, so a refused drop cannot come from the data source.
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *, platform::DraggingInfo *, Item *,
                                                                   int) override
    {
        return platform::DragOperationCopy;
    }
};

class BenchScrollView : public CVScrollView {
public:
    // Fixed at the size of the view's frame, whatever room scroll bars would take.
    QSizeF contentSize() const override { return {600, 500}; }
};

struct DropView {
    explicit DropView(Rows &rows) : source(rows.outline.get())
    {
        // Lets show() run without a window appearing on the screen.
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        view = new CVOutlineView(QRectF(0, 0, 600, 500));
        scroll.setDocumentView(view);
        scroll.resize(600, 500);
        scroll.show();
        column = CVTableColumn::createOutlineColumn(view);
        column->setIdentifier(rows.outline->outlineColumn());
        column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
        column->setWidth(500);
        view->setOutlineColumn(column.get());
        view->insertColumnAtIndexLoadData(column.get(), 0, false);
        view->setCanChangeOutlineStructure(true);
        view->setDataSource(&source);
        // Comes before the scroll, since the middle is worked out from the height of the laid-out
        // view.
        view->layoutCells();
        // The middle of the outline, where the climb to a common ancestor is longest.
        scroll.scrollClipViewToPoint(QPointF(0, view->bounds().height() / 2));
        // Lays out again for the rows that the scroll brought into view.
        view->layoutCells();
        data.setText(QStringLiteral("dropped"));
    }
    // Detaches the view while source still exists. Members are then destroyed in reverse order,
    // scroll before source.
    ~DropView() { view->setDataSource(nullptr); }
    unsigned update(QPointF viewportPoint)
    {
        // The point is scaled from the view's points to widget units. The event only borrows data,
        // which is a member and so outlives it.
        QDropEvent event(viewportPoint * view->pointScale(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, view);
        return view->draggingUpdated(info);
    }

    DropDataSource source;
    BenchScrollView scroll;
    CVOutlineView *view = nullptr;
    Ref<CVTableColumn> column;
    QMimeData data;
};

void BM_DropPositionUpdate(benchmark::State &state)
{
    Rows &rows = rowsOf(int(state.range(0)));
    // Built ahead of the loop, so layout and scrolling are not timed.
    DropView drop(rows);
    // Alternating points so that every update finds a new destination.
    const QPointF points[] = {QPointF(40, 120), QPointF(90, 260), QPointF(20, 330), QPointF(140, 60)};
    // The mask takes i through 0, 1, 2, 3 and back to 0. It fits four points only, so it must
    // change with the array.
    int i = 0;
    for (auto _ : state) {
        if (drop.update(points[i++ & 3]) == 0)
            state.SkipWithError("the drop was refused");
    }
}

BENCHMARK(BM_OwnerRTFConversion)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteRowsXML)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DropPositionUpdate)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plug-in when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before any benchmark runs, as the RTF request relies on the pasteboard's owner to
    // convert the rows.
    CVOutlinePasteboard::useSharedPasteboardOwner();
    return bench::runWithRatios(
        &argc, argv,
        {{"pasteboard owner's RTF of 100,000 rows vs writing their XML", "BM_OwnerRTFConversion/100000",
          "BM_WriteRowsXML/100000"},
         {"one drop-position update, 100,000 rows vs 100", "BM_DropPositionUpdate/100000", "BM_DropPositionUpdate/100"}});
}
