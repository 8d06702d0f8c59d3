// Measuring 10,000 live text cells of 1 to 3 lines (heightForWidth, as rows
// ask when they are laid out) against laying out the same texts with bare
// layout managers. Each pass changes the width, so both lay out again.
#include "BenchUtil.h"

#include "Editing/CVLiveTextFieldCell.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QApplication>

#include <random>
#include <vector>

using namespace platform;

namespace {

// Times asking 10,000 text cells for their height at a given width, and the same question put to
// layout managers with no cell around them. Both benchmarks read one shared set of texts, made
// from a fixed seed, so they measure the same strings. Each sets up its cells or managers before
// its timed loop, which then only changes the width and sums the heights. main reports the first
// time as a ratio of the second.
constexpr int CellCount = 10000;
constexpr unsigned Seed = 20261212;

struct Texts {
    Ref<VSStyleContext> context = make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    Ref<VSStyle> base = make<VSStyle>(context.get());
    std::vector<Ref<CVTextStorage>> storages;

    Texts()
    {
        base->setValueForAttribute(QStringLiteral("DejaVu Sans"), VSFontFamilyNameStyleAttribute);
        base->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
        static const QStringList words = QStringLiteral(
            "outline row note item project review draft meeting budget plan status agenda follow up call team "
            "summary idea list due date owner priority question answer check open closed").split(u' ');
        // The raw generator with a plain remainder gives the same texts with every standard
        // library, which std::uniform_int_distribution does not promise.
        std::mt19937 rng(Seed);
        for (int i = 0; i < CellCount; ++i) {
            // 1 to 3 lines at about 240 points: 4 to 30 words.
            const int count = 4 + int(rng() % 27);
            QStringList line;
            for (int w = 0; w < count; ++w)
                line.append(words[int(rng() % unsigned(words.size()))]);
            storages.push_back(make<CVTextStorage>(line.join(u' '), base.get(), nullptr));
        }
    }
};

Texts &texts()
{
    // Made on the first call, in a benchmark's set-up, so QApplication already exists and the
    // building stays out of the timed loops.
    static Texts shared;
    return shared;
}

void BM_LiveCellHeightForWidth(benchmark::State &state)
{
    std::vector<Ref<CVLiveTextFieldCell>> cells;
    for (const Ref<CVTextStorage> &storage : texts().storages) {
        cells.push_back(make<CVLiveTextFieldCell>());
        cells.back()->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(storage), texts().base.get(), nullptr);
    }
    int pass = 0;
    for (auto _ : state) {
        // Passes 0, 1 and 2 ask for 240, 241 and 240, so no pass repeats the width of the one
        // before it.
        const double width = 240 + (pass++ % 2);
        double total = 0;
        for (const Ref<CVLiveTextFieldCell> &cell : cells)
            total += cell->heightForWidthYPositionInOutlineView(width, 0, nullptr);
        benchmark::DoNotOptimize(total);
    }
}

void BM_BareLayoutManagerHeight(benchmark::State &state)
{
    struct Bare {
        Ref<LayoutManager> layout = make<LayoutManager>();
        Ref<TextContainer> container = make<TextContainer>(QSizeF(100, 1e9));
    };
    std::vector<Bare> bare(texts().storages.size());
    for (size_t i = 0; i < bare.size(); ++i) {
        bare[i].layout->setTextStorage(texts().storages[i].get());
        bare[i].layout->addTextContainer(bare[i].container);
    }
    int pass = 0;
    for (auto _ : state) {
        const double width = 240 + (pass++ % 2);
        double total = 0;
        for (Bare &b : bare) {
            // A height no text here reaches leaves the width as the only limit, so the used height
            // covers every line.
            b.container->setContainerSize(QSizeF(width, 1e9));
            total += b.layout->usedRectForTextContainer(b.container.get()).height();
        }
        benchmark::DoNotOptimize(total);
    }
    // The storages live on in texts() while these managers end with the function, so the two are
    // parted first.
    for (Bare &b : bare)
        b.layout->setTextStorage(nullptr);
}

// The fixed count becomes part of the benchmark's name as /iterations:6, which main's ratio spells
// out, so the two change together.
BENCHMARK(BM_LiveCellHeightForWidth)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BareLayoutManagerHeight)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable while QApplication is being made, so it is set before that; a
    // platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    return bench::runWithRatios(&argc, argv,
                                {{"live cell heightForWidth vs bare layout manager", "BM_LiveCellHeightForWidth/iterations:6",
                                  "BM_BareLayoutManagerHeight/iterations:6"}});
}
