// Drawing 10,000 find-result match cells over 2,000-character lines (each
// cell new, so its line is cut, laid out and measured) against laying out and
// drawing the same cut lines with bare layout managers.
#include "BenchUtil.h"

#include "Editing/CVOutlineRangeCell.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <random>
#include <vector>

using namespace platform;

namespace {

// Draws 10,000 matches through new CVOutlineRangeCell objects, and the pieces of line around those
// matches through text objects put together by hand, both onto one small image. Matches holds the
// rows, a six-character range in each, and the piece around that range, so both benchmarks go
// through the same lines in the same order. The hand-made side takes its font from the cell class,
// which keeps the glyphs comparable.
constexpr int CellCount = 10000;
constexpr int LineLength = 2000;
constexpr unsigned Seed = 20261212;

struct Matches {
    Ref<CVOutline> outline = make<CVOutline>(nullptr);
    std::vector<Ref<CVOutlineRange>> ranges;
    std::vector<QString> cutLines;

    Matches()
    {
        static const QStringList words =
            QStringLiteral("outline row note item project review draft meeting budget plan status agenda").split(u' ');
        std::mt19937 rng(Seed);
        CVColumn *topic = outline->outlineColumn();
        for (int i = 0; i < CellCount; ++i) {
            QString line;
            // The last word can run past the length, so the line is then cut to exactly 2,000
            // characters, which the positions below count on.
            while (line.size() < LineLength)
                line += words[int(rng() % unsigned(words.size()))] + u' ';
            line.truncate(LineLength);
            // At most 1,989, so the six characters of the match end by 1,995, inside the line.
            const qsizetype at = qsizetype(rng() % (LineLength - 10));
            Ref<CVItem> item = outline->newItem();
            outline->rootItem()->addChildItem(item.get());
            item->setValueForColumn(CVObjectValue(make<CVTextStorage>(line)), topic);
            ranges.push_back(make<CVOutlineRange>(item.get(), topic, Range(at, 6)));
            // Up to 250 characters stay on each side of the match: at 100 the piece runs from 0 to
            // 356, at 1,000 from 750 to 1,256, and at 1,989 from 1,739 to 2,000. mid takes a
            // length, so the start is taken off the end.
            const qsizetype start = std::max<qsizetype>(0, at - 250);
            cutLines.push_back(line.mid(start, std::min<qsizetype>(LineLength, at + 6 + 250) - start));
        }
    }
};

Matches &matches()
{
    static Matches shared;
    return shared;
}

QImage &canvas()
{
    static QImage image(300, 32, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void BM_MatchCellsDraw(benchmark::State &state)
{
    for (auto _ : state) {
        // One painter serves a whole pass and ends with it, since an image takes only one active
        // painter at a time.
        QPainter painter(&canvas());
        for (const Ref<CVOutlineRange> &range : matches().ranges) {
            auto cell = make<CVOutlineRangeCell>();
            cell->setOutlineRange(range.get());
            cell->drawInteriorWithFrameInView(&painter, QRectF(0, 0, 300, 32), nullptr);
        }
    }
}

void BM_BareCutLinesDraw(benchmark::State &state)
{
    AttributeDictionary attributes = attributesWithFont(AttributeDictionary(), CVOutlineRangeCell::titleFont());
    for (auto _ : state) {
        QPainter painter(&canvas());
        for (const QString &line : matches().cutLines) {
            auto storage = make<TextStorage>(line, attributes);
            auto layout = make<LayoutManager>();
            // Far wider than any piece, so the text stays on one line instead of wrapping.
            auto container = make<TextContainer>(QSizeF(1e9, 1e9));
            container->setLineFragmentPadding(0);
            layout->addTextContainer(container);
            layout->setTextStorage(storage.get());
            // The painter is shared by the lines of a pass, so each line's clip is undone after
            // it. The whole glyph range is asked for, and the clip alone holds the drawing to 300
            // pixels.
            painter.save();
            painter.setClipRect(QRectF(0, 0, 300, 16));
            layout->drawGlyphsForGlyphRangeAtPoint(Range(0, layout->numberOfGlyphs()), QPointF(), &painter);
            painter.restore();
            layout->setTextStorage(nullptr);
        }
    }
}

// main's ratio finds this run by its name with /iterations:3 at the end, so a new count has to be
// written there too.
BENCHMARK(BM_MatchCellsDraw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareCutLinesDraw)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    return bench::runWithRatios(&argc, argv,
                                {{"match cells vs bare layout of the cut lines", "BM_MatchCellsDraw/iterations:3",
                                  "BM_BareCutLinesDraw/iterations:3"}});
}
