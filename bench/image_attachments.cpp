// What photos in a document cost: a package of 20 twelve-megapixel JPEG
// photos opened through CVDocument, then each drawn once at a size a window
// shows (800 x 600 pixels). The heap at its peak and after drawing is set
// against the encoded files: the goal is at most twice the files plus what
// is on screen, where decoding every photo whole would hold about
// 48 MB each.
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "BenchUtil.h"
#include "HeapCounter.h"

#if defined(CORVEL_HEAP_COUNTER_OFF)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr int kImages = 20;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// The same 4:3 shape as the photos at a fifth of each side, so a drawn picture needs 480,000
// pixels where the whole photo has 12,000,000.
const QSize kOnScreen(800, 600);

// A photo-like picture: smooth light with fine grain, so JPEG cannot make it tiny.
QImage photo(int seed)
{
    // The four-byte format is what lets each scan line be written as QRgb below.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The start depends on the seed alone, so a photo comes out the same in each run. The shifts
    // below would turn a zero state into zero for good; no seed from 0 to 19 gives one.
    quint32 state = 2463534242u + quint32(seed) * 2654435761u;
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The low five bits give 0 to 31, so the grain runs from -16 to 15. The sums can leave
            // a byte's range, hence qBound: at x = 3999 the red is 254, and a grain of 15 makes
            // 269, held at 255.
            const int grain = int(state & 31) - 16;
            line[x] = qRgb(qBound(0, x * 255 / kWidth + grain, 255), qBound(0, y * 255 / kHeight + grain, 255),
                           qBound(0, (x + y + seed * 97) % 256 + grain, 255));
        }
    }
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    return image;
}

struct Sample {
    // Holds both the photos and the saved package, and deletes them when the sample is destroyed.
    QTemporaryDir dir;
    QString file;
    qint64 encodedBytes = 0;
    Sample()
    {
        auto doc = platform::make<CVDocument>();
        doc->setFileType(CVXMLDocumentType);
        CVOutline *outline = doc->outline();
        // Lasts to the end of the constructor, so it covers the save too, and is destroyed before
        // the document whose undo manager it was given.
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        for (int i = 0; i < kImages; ++i) {
            const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i));
            photo(i).save(path, "JPEG", 90);
            // Sums the JPEG files themselves, not the package; this is the yardstick for the
            // measures below.
            encodedBytes += QFileInfo(path).size();
            platform::Ref<CVTextAttachment> attachment = CVTextAttachment::createWithPathDocument(path, doc.get());
            auto text = platform::make<CVTextStorage>(QStringLiteral("Photo  "));
            // Index 6 lies between the two spaces that end the text.
            text->insertAttachmentCharacterIndex(attachment.get(), 6);
            platform::Ref<CVItem> item = outline->newItem();
            outline->rootItem()->addChildItem(item.get());
            item->setValueForColumn(CVObjectValue(text), outline->outlineColumn());
        }
        file = dir.filePath(QStringLiteral("Photos.cv3"));
        doc->saveToFile(file, platform::Document::SaveOperationPlain, nullptr);
    }
};

const Sample &sample()
{
    // Built on the first call and kept until exit, so the package is still on disk whenever it is
    // opened.
    static const Sample s;
    return s;
}

long long heapInUse()
{
#if defined(CORVEL_HEAP_COUNTER_OFF)
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    return bench::heap::inUse();
#endif
}

void BM_OpenAndShowPhotos(benchmark::State &state)
{
    const Sample &s = sample(); // made before measuring: it encodes the photos
    for (auto _ : state) {
        // Taken after the sample exists, so what the sample still holds is left out of the
        // figures.
        const long long before = heapInUse();
        // Without this the peak would include the whole photos held while the sample was encoded.
        bench::heap::resetPeak();
        long long peak = 0;
        long long held = 0;
        qint64 shown = 0;
        int pictures = 0;
        {
            auto doc = platform::make<CVDocument>();
            doc->setFileName(s.file);
            doc->setFileType(CVXMLDocumentType);
            benchmark::DoNotOptimize(doc->readFromFile(s.file, CVXMLDocumentType));
            for (CVTextAttachment *attachment : doc->attachments()) {
                // Other kinds of attachment are passed over, so a photo that did not come back as
                // a picture shows up as a short count below.
                if (auto *picture = dynamic_cast<CVImageTextAttachment *>(attachment)) {
                    const QImage drawn = picture->imageForPixelSize(kOnScreen);
                    shown += drawn.sizeInBytes();
                    ++pictures;
                    // Read while the drawn image is still alive, so the sample includes it.
                    peak = std::max(peak, heapInUse() - before);
                }
            }
            // The drawn images are gone by now but the document is still open, so this is what the
            // document keeps.
            held = heapInUse() - before;
            // The counter's own peak also catches memory taken and freed between two samples, such
            // as buffers used while decoding, so it replaces the sampled figure where it exists.
            if (bench::heap::available())
                peak = bench::heap::peak() - before;
            doc->close();
        }
        if (pictures != kImages)
            state.SkipWithError("the package did not open with its photos");
        // With files of 100 MB and 38 MB of drawn images, 238 MB would be allowed, and a peak of
        // 200 MB would give about 0.84.
        const double allowed = 2.0 * double(s.encodedBytes) + double(shown);
        bench::recordMeasure("encoded photo files (MB)", double(s.encodedBytes) / 1e6);
        bench::recordMeasure("held after open and draw (MB)", double(held) / 1e6);
        bench::recordMeasure(bench::heap::available() ? "peak heap / (2 x files + on screen)"
                                                      : "largest heap seen / (2 x files + on screen)",
                             double(peak) / allowed, 1.0);
        // Both totals cover the same photos, so their number cancels out. The drawn images are not
        // in the divisor here and count against the figure.
        bench::recordMeasure("peak heap per photo / its file", double(peak) / double(s.encodedBytes), 2.5);
    }
}

BENCHMARK(BM_OpenAndShowPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which chooses its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CVProxyAttachmentCell::install();
    CVRegisterAttachmentKinds();
    // Answers each alert with the default button, so that none waits for a person during the run.
    platform::Alert::setDriver([](const platform::Alert &) { return std::optional<int>(platform::Alert::DefaultReturn); });
    // No ratios between benchmarks: the figures are the ones recorded inside the single benchmark.
    return bench::runWithRatios(&argc, argv, {});
}
