// Saving the generated outline to a file as Save does (the XML written beside
// the file as it is made, then put in its place), in wall time, since the
// bytes go to the disk on a thread of their own:
// - against writing the same bytes, already made, to a file the same way (the
//   disk and the page cache alone);
// - at 1,000,000 rows against ten times 100,000 (CORVEL_BENCH_MILLION=1), so
//   a larger outline costs no more a row.
#include "Model/CVOutline.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"
#include "support/OutlineFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>

#include "BenchUtil.h"

namespace {

struct Sample {
    platform::Ref<CVOutline> outline;
    QByteArray written; // what a save of it writes
};

QTemporaryDir &directory()
{
    static QTemporaryDir dir;
    return dir;
}

// One size at a time: a million rows' outline is large, so the previous size's goes first.
Sample &sample(qsizetype rows)
{
    static std::map<qsizetype, Sample> all;
    auto it = all.find(rows);
    if (it != all.end())
        return it->second;
    all.clear();
    Sample &s = all[rows];
    s.outline = platform::make<CVOutline>(nullptr);
    CVXMLImporter importer(s.outline.get(), nullptr, false, false);
    if (!importer.loadXMLRepresentation(corvel::fixture::outlineXML(rows)))
        qFatal("the fixture of %lld rows was refused", (long long)rows);
    s.outline->cancelQueuedNotifications();
    s.written = CVOutlineXML::xmlRepresentation(s.outline.get());
    return s;
}

QString target(const char *name)
{
    return QDir(directory().path()).filePath(QLatin1String(name));
}

void BM_SaveToFile(benchmark::State &state)
{
    Sample &s = sample(state.range(0));
    const QString path = target("saved.cv3");
    for (auto _ : state) {
        CVXMLExporter exporter(s.outline.get(), CVXMLExporter::SaveAsOperation);
        exporter.setDestinationPath(path);
        platform::Ref<platform::FileWrapper> file = exporter.writeToFileWrapper();
        if (!file || !file->writeToFileAtomicallyUpdateFilenames(path, true, false))
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(state.iterations() * s.written.size());
}

void BM_WrittenBytesToFile(benchmark::State &state)
{
    Sample &s = sample(state.range(0));
    const QString path = target("bytes.cv3");
    for (auto _ : state) {
        platform::Ref<platform::FileWrapper> file = platform::FileWrapper::createRegularFileWithContents(s.written);
        if (!file->writeToFileAtomicallyUpdateFilenames(path, true, false))
            state.SkipWithError("the write failed");
    }
    state.SetBytesProcessed(state.iterations() * s.written.size());
}

std::vector<qsizetype> rowCounts()
{
    return bench::rowCounts({100000});
}

void registerAll()
{
    for (qsizetype rows : rowCounts()) {
        const auto add = [rows](const char *name, void (*fn)(benchmark::State &)) {
            return benchmark::RegisterBenchmark(name, fn)->Arg(rows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(
                rows >= 1000000 ? 0.01 : 1.0);
        };
        add("BM_WrittenBytesToFile", BM_WrittenBytesToFile);
        add("BM_SaveToFile", BM_SaveToFile);
    }
}

std::vector<bench::Ratio> ratios()
{
    std::vector<bench::Ratio> all;
    for (qsizetype rows : rowCounts()) {
        const std::string n = "/" + std::to_string(rows);
        // Not held linear by bench/check: at a million rows the baseline pays the
        // cache's fresh pages itself, which the save no longer does.
        all.push_back({"save / writing its bytes at " + std::to_string(rows) + " rows", "BM_SaveToFile" + n,
                       "BM_WrittenBytesToFile" + n, 4.0});
    }
    // Linear: within a fifth of ten times the smaller outline.
    if (rowCounts().size() > 1)
        all.push_back({"save of 1,000,000 rows / of 100,000", "BM_SaveToFile/1000000",
                       "BM_SaveToFile/100000", 12.0});
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBStartup::runLoadHooks();
    platform::setLogHandler([](const QString &) {});
    registerAll();
    return bench::runWithRatios(&argc, argv, ratios(), true);
}
