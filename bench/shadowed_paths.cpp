// What a shadow costs: a rounded rectangle filled and stroked through the
// graphics context with a blurred shadow, against the same path drawn without.
#include "BenchUtil.h"

#include "Extensions/Views/DrawingUtilities.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

void drawChits(benchmark::State &state, bool shadowed)
{
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    const CVShadowSettings shadow = CVShadowSettingsCreate(0, 1, 2);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        platform::GraphicsContext context(&painter);
        // Twenty small shapes, as a row of style chits or a selection frame would draw.
        for (int i = 0; i < 20; ++i) {
            context.saveGState();
            if (shadowed)
                CVStartShadowing(context, &shadow);
            CVAppendRoundedRect(context, QRectF(10 + (i % 10) * 38, 20 + (i / 10) * 60, 30, 18), 5);
            CVFillAndStrokePath(context, QColor(120, 160, 220), QColor(40, 60, 90));
            context.restoreGState();
        }
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_PlainPaths(benchmark::State &state) { drawChits(state, false); }
void BM_ShadowedPaths(benchmark::State &state) { drawChits(state, true); }
BENCHMARK(BM_PlainPaths);
BENCHMARK(BM_ShadowedPaths);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithRatios(&argc, argv, {{"shadowed / plain paths", "BM_ShadowedPaths", "BM_PlainPaths"}});
}
