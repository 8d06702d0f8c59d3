// What the document road costs over the native reader and writer under it:
// a 100,000-row document opened and saved through CVDocument (wrapping,
// notifications, outline swap, attributes, the atomic write) against
// CVXMLImporter / CVXMLExporter on the same file alone.
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BenchUtil.h"

namespace {

constexpr int kRows = 100000;

struct Sample {
    QTemporaryDir dir;
    QString file;
    Sample()
    {
        auto doc = platform::make<CVDocument>();
        doc->setFileType(CVXMLDocumentType);
        CVOutline *outline = doc->outline();
        {
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            for (int i = 0; i < kRows; ++i) { // deterministic: the same outline every run
                platform::Ref<CVItem> item = outline->newItem();
                outline->rootItem()->addChildItem(item.get());
                item->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Row %1 of the plan").arg(i))),
                                        outline->outlineColumn());
            }
        }
        file = dir.filePath(QStringLiteral("big.cv3"));
        doc->saveToFile(file, platform::Document::SaveOperationPlain, nullptr);
    }
};

qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

const Sample &sample()
{
    static const Sample s;
    return s;
}

void BM_ImporterAlone(benchmark::State &state)
{
    const QString file = sample().file; // made before timing: it writes 100,000 rows
    for (auto _ : state) {
        // The same reader the document runs: a native file is streamed row by row.
        auto wrapper = platform::FileWrapper::createWithPath(file);
        auto outline = platform::make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        benchmark::DoNotOptimize(importer.loadXMLDocumentFromFileWrapper(wrapper.get()));
        outline->invalidate();
    }
}

void BM_DocumentOpen(benchmark::State &state)
{
    const QString file = sample().file;
    for (auto _ : state) {
        auto doc = platform::make<CVDocument>();
        doc->setFileName(file);
        doc->setFileType(CVXMLDocumentType);
        benchmark::DoNotOptimize(doc->readFromFile(file, CVXMLDocumentType));
    }
}

void BM_ExporterAlone(benchmark::State &state)
{
    auto doc = platform::make<CVDocument>();
    doc->setFileName(sample().file);
    doc->readFromFile(sample().file, CVXMLDocumentType);
    const QString target = QDir(sample().dir.path()).filePath(QStringLiteral("exporter.cv3"));
    for (auto _ : state) {
        CVXMLExporter exporter(doc->outline(), 0);
        exporter.setShouldWriteAsWrapper(true);
        platform::Ref<platform::FileWrapper> wrapper = exporter.writeToFileWrapper();
        benchmark::DoNotOptimize(wrapper->writeToFileAtomicallyUpdateFilenames(target, true, false));
    }
}

void BM_DocumentSave(benchmark::State &state)
{
    auto doc = platform::make<CVDocument>();
    doc->setFileName(sample().file);
    doc->setFileType(CVXMLDocumentType);
    doc->readFromFile(sample().file, CVXMLDocumentType);
    const QString target = QDir(sample().dir.path()).filePath(QStringLiteral("document.cv3"));
    const qint64 readBefore = bytesReadByProcess();
    for (auto _ : state)
        doc->saveToFile(target, platform::Document::SaveAsOperation, nullptr);
    // A save reads the file it writes over (was it changed by another
    // program?), not the one it has just written.
    state.counters["file sizes read a save"] =
        double(bytesReadByProcess() - readBefore) / double(state.iterations()) / double(QFileInfo(target).size());
}

BENCHMARK(BM_ImporterAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExporterAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A save that fails must not wait for a click.
    platform::Alert::setDriver([](const platform::Alert &) { return std::optional<int>(platform::Alert::DefaultReturn); });
    return bench::runWithRatios(&argc, argv, {
        {"open / importer alone", "BM_DocumentOpen", "BM_ImporterAlone"},
        {"save / exporter alone", "BM_DocumentSave", "BM_ExporterAlone"},
    });
}
