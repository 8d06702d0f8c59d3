// What the native reader and writer cost over the XML stream classes under
// them, on the shared generated outline (tests/support/OutlineFixture.h) of
// 10,000 and 100,000 rows, and 1,000,000 with CORVEL_BENCH_MILLION=1:
// - reading the file against a bare libxml2 streaming reader pass over the
//   same bytes (the fastest bare pass there is), and against QXmlStreamReader's;
// - writing against the libxml2 pass over what is written;
// - writing the outline read against QXmlStreamWriter writing the same tree;
// - reading and writing compressed files: what they add over flat ones
//   against zlib inflating and deflating the same bytes;
// - releasing the outline read against reading it;
// - the heap the outline holds per row, and the peak while reading.
// Reads are timed once the heap has held an outline as large (as in a
// process that has read a file before), so that every size is measured
// alike; the first read of a process, into memory the system has not handed
// out yet, is measured apart (reading after the heap's free memory went back
// to the system): there each new page costs a fault, dear on a virtual machine.
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Base/VBStartup.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"
#include "support/OutlineFixture.h"

#include <QGuiApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "BenchUtil.h"
#include "HeapCounter.h"
#include "LibXML2Baseline.h"
#include "XMLBaselines.h"

namespace {

struct Sample {
    QByteArray flat;
    QByteArray gzip;
    platform::Ref<CVOutline> outline; // the flat file read
    QByteArray written;               // what the writer makes of it
    platform::Ref<VFXMLDocument> tree; // the written bytes as a tree, for the bare writer
};

std::map<qsizetype, Sample> &samples()
{
    static std::map<qsizetype, Sample> all;
    return all;
}

platform::Ref<CVOutline> readOutline(const QByteArray &data, bool *ok)
{
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    *ok = importer.loadXMLRepresentation(data);
    outline->cancelQueuedNotifications();
    return outline;
}

// One size at a time: a million rows' sample is large, so the previous size's goes first.
Sample &sample(qsizetype rows)
{
    std::map<qsizetype, Sample> &all = samples();
    auto it = all.find(rows);
    if (it != all.end())
        return it->second;
    all.clear();
    Sample &s = all[rows];
    s.flat = corvel::fixture::outlineXML(rows);
    s.gzip = platform::compressedDataWithGzipHeaderCompressionLevel(s.flat, true, -1);
    bool ok = false;
    s.outline = readOutline(s.flat, &ok);
    if (!ok)
        qFatal("the fixture of %lld rows was refused", (long long)rows);
    s.written = CVOutlineXML::xmlRepresentation(s.outline.get());
    s.tree = platform::make<VFXMLDocument>(s.written, CVOutlineXML::whitespaceBehavior());
    return s;
}

QString label(const char *what, qsizetype rows)
{
    return QStringLiteral("%1 (%2 rows)").arg(QLatin1String(what)).arg(rows);
}

void BM_StreamReaderPass(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).flat;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::streamReaderPass(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_LibXML2Pass(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).flat;
    for (auto _ : state) {
        const qsizetype characters = bench::libxml2ReaderPass(data);
        if (characters < 0)
            state.SkipWithError("libxml2 refused the fixture");
        benchmark::DoNotOptimize(characters);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

// The compressed file's baseline: inflating it, then the libxml2 pass.
void BM_LibXML2PassCompressed(benchmark::State &state)
{
    const QByteArray &gzip = sample(state.range(0)).gzip;
    for (auto _ : state) {
        const QByteArray inflated = platform::decompressedData(gzip, qint64(1) << 40, nullptr).value_or(QByteArray());
        benchmark::DoNotOptimize(bench::libxml2ReaderPass(inflated));
    }
}

// The written file's baseline: the libxml2 pass over what the writer makes.
void BM_LibXML2PassWritten(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).written;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::libxml2ReaderPass(data));
}

void BM_NativeRead(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    const QByteArray &data = sample(rows).flat;
    for (auto _ : state) {
        const long long before = bench::heap::inUse();
        bench::heap::resetPeak();
        bool ok = false;
        platform::Ref<CVOutline> outline = readOutline(data, &ok);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the fixture was refused");
        if (bench::heap::available()) {
            const double held = double(bench::heap::inUse() - before);
            const double peak = double(bench::heap::peak() - before);
            bench::recordMeasure(label("heap bytes per row after reading", rows).toStdString(), held / double(rows), 1024);
            // The peak while reading against twice what the outline holds plus the file.
            bench::recordMeasure(label("peak while reading / (2 x held + file)", rows).toStdString(),
                                 peak / (2 * held + double(data.size())), 1);
        }
        outline = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

// Reads the bytes each iteration; releasing the outline is not timed.
void readEachIteration(benchmark::State &state, const QByteArray &data, const char *refused)
{
    for (auto _ : state) {
        bool ok = false;
        platform::Ref<CVOutline> outline = readOutline(data, &ok);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError(refused);
        outline = nullptr;
        state.ResumeTiming();
    }
}

// A file as Corvel saves it (indented; every file a user has saved): the read
// a user's own outlines take, against the libxml2 pass over the same bytes.
void BM_NativeReadWritten(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).written;
    readEachIteration(state, data, "the written file was refused");
    state.SetBytesProcessed(state.iterations() * data.size());
}

// A read into memory the process has never had: what was freed goes back
// to the system before each.
void BM_NativeReadFreshHeap(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).flat;
    for (auto _ : state) {
        state.PauseTiming();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        state.ResumeTiming();
        bool ok = false;
        platform::Ref<CVOutline> outline = readOutline(data, &ok);
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the fixture was refused");
        outline = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_NativeRelease(benchmark::State &state)
{
    const QByteArray &data = sample(state.range(0)).flat;
    for (auto _ : state) {
        state.PauseTiming();
        bool ok = false;
        platform::Ref<CVOutline> outline = readOutline(data, &ok);
        state.ResumeTiming();
        outline = nullptr;
    }
}

void BM_GzipInflate(benchmark::State &state)
{
    const QByteArray &gzip = sample(state.range(0)).gzip;
    for (auto _ : state) {
        const QByteArray inflated = platform::decompressedData(gzip, qint64(1) << 40, nullptr).value_or(QByteArray());
        benchmark::DoNotOptimize(inflated.data());
    }
}

void BM_NativeReadCompressed(benchmark::State &state)
{
    readEachIteration(state, sample(state.range(0)).gzip, "the compressed fixture was refused");
}

void BM_StreamWriterPass(benchmark::State &state)
{
    const Sample &s = sample(state.range(0));
    for (auto _ : state) {
        QByteArray out;
        QXmlStreamWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writer.writeDTD(QStringLiteral("<!DOCTYPE outline PUBLIC \"%1\" \"%2\">").arg(CVOutlineXML::dtdPublicID(), CVOutlineXML::dtdSystemID().toString()));
        bench::writeElement(writer, s.tree->rootElement());
        writer.writeEndDocument();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * s.written.size());
}

void BM_NativeWrite(benchmark::State &state)
{
    const Sample &s = sample(state.range(0));
    for (auto _ : state) {
        const QByteArray out = CVOutlineXML::xmlRepresentation(s.outline.get());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * s.written.size());
}

void BM_GzipDeflate(benchmark::State &state)
{
    const Sample &s = sample(state.range(0));
    for (auto _ : state) {
        const QByteArray out = platform::compressedDataWithGzipHeaderCompressionLevel(s.written, true, -1);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_NativeWriteCompressed(benchmark::State &state)
{
    const Sample &s = sample(state.range(0));
    for (auto _ : state) {
        CVXMLExporter exporter(s.outline.get(), CVXMLExporter::SaveAsOperation);
        exporter.setCompressesXML(true);
        platform::Ref<platform::FileWrapper> file = exporter.writeToFileWrapper();
        benchmark::DoNotOptimize(file.get());
    }
}

std::vector<qsizetype> rowCounts()
{
    return bench::rowCounts({10000, 100000});
}

// Grouped by size, so each size's sample is made once.
void registerAll()
{
    for (qsizetype rows : rowCounts()) {
        // A large outline's one pass takes long enough on its own.
        const auto add = [rows](const char *name, void (*fn)(benchmark::State &)) {
            return benchmark::RegisterBenchmark(name, fn)->Arg(rows)->Unit(benchmark::kMillisecond)->MinTime(rows >= 1000000 ? 0.01 : 0.3);
        };
        // One untimed read first: the heap then holds what the timed reads reuse.
        const auto addWarm = [&add](const char *name, void (*fn)(benchmark::State &)) {
            add(name, fn)->MinWarmUpTime(0.001);
        };
        add("BM_LibXML2Pass", BM_LibXML2Pass);
        add("BM_LibXML2PassCompressed", BM_LibXML2PassCompressed);
        add("BM_LibXML2PassWritten", BM_LibXML2PassWritten);
        add("BM_StreamReaderPass", BM_StreamReaderPass);
        addWarm("BM_NativeRead", BM_NativeRead);
        addWarm("BM_NativeReadWritten", BM_NativeReadWritten);
        add("BM_NativeReadFreshHeap", BM_NativeReadFreshHeap);
        add("BM_NativeRelease", BM_NativeRelease);
        add("BM_GzipInflate", BM_GzipInflate);
        addWarm("BM_NativeReadCompressed", BM_NativeReadCompressed);
        add("BM_StreamWriterPass", BM_StreamWriterPass);
        add("BM_NativeWrite", BM_NativeWrite);
        add("BM_GzipDeflate", BM_GzipDeflate);
        add("BM_NativeWriteCompressed", BM_NativeWriteCompressed);
    }
}

std::vector<bench::Ratio> ratios()
{
    std::vector<bench::Ratio> all;
    for (qsizetype rows : rowCounts()) {
        const std::string n = "/" + std::to_string(rows);
        const std::string of = " (" + std::to_string(rows) + " rows)";
        all.push_back({"read / libxml2 reader" + of, "BM_NativeRead" + n, "BM_LibXML2Pass" + n, 2.5});
        all.push_back({"read of a written file / libxml2 reader" + of, "BM_NativeReadWritten" + n,
                       "BM_LibXML2PassWritten" + n, 3.0});
        all.push_back({"first read of a process / libxml2 reader" + of, "BM_NativeReadFreshHeap" + n, "BM_LibXML2Pass" + n});
        all.push_back({"compressed read / inflate + libxml2 reader" + of, "BM_NativeReadCompressed" + n,
                       "BM_LibXML2PassCompressed" + n, 2.5});
        all.push_back({"write / libxml2 reader" + of, "BM_NativeWrite" + n, "BM_LibXML2PassWritten" + n, 2.0});
        all.push_back({"stream reader / libxml2 reader" + of, "BM_StreamReaderPass" + n, "BM_LibXML2Pass" + n});
        all.push_back({"read / stream reader" + of, "BM_NativeRead" + n, "BM_StreamReaderPass" + n, 3.0});
        all.push_back({"write / stream writer" + of, "BM_NativeWrite" + n, "BM_StreamWriterPass" + n, 2.0});
        all.push_back({"compressed read adds / inflate" + of, "BM_NativeReadCompressed" + n, "BM_GzipInflate" + n, 1.2,
                       "BM_NativeRead" + n});
        all.push_back({"compressed write adds / deflate" + of, "BM_NativeWriteCompressed" + n, "BM_GzipDeflate" + n, 1.2,
                       "BM_NativeWrite" + n});
        all.push_back({"release / read" + of, "BM_NativeRelease" + n, "BM_NativeRead" + n});
    }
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
    return bench::runWithRatios(&argc, argv, ratios());
}
