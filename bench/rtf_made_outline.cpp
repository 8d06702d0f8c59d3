// Reopening a saved outline that an RTF import made (its rows and cells
// carry the styles the import tidied) against reopening the same rows made
// from OPML, and against the libxml2 streaming pass over the RTF-made file,
// at 10,000 and 100,000 rows. Both native files are written as Save writes
// them; both are read through the document's read road as an open reads
// them. Reads are timed after one untimed read of the same size.
// CORVEL_BENCH_KEEP=DIR leaves the native files there, to open in the app,
// and what the untimed read saves as (FILE.resaved).
#include "Application/CVDocument.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "Application/CVDocumentTypes.h"
#include "Platform/AppKit/DocumentController.h"
#include "XML/CVOutlineDocumentXML.h"
#include "support/ForeignFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "BenchUtil.h"
#include "LibXML2Baseline.h"
#include "HeadlessDocuments.h"
#include "QuietApplication.h"

namespace {

namespace ff = corvel::foreignfixture;

struct Made {
    QString file;
    QByteArray bytes;
};

platform::Ref<CVDocument> readDocument(const QString &file, const QString &type)
{
    auto document = platform::make<CVDocument>();
    document->setFileName(file);
    document->setFileType(type);
    if (!document->readFromFile(file, type))
        return nullptr;
    return document;
}

QString directory()
{
    static QTemporaryDir temporary;
    const QString keep = qEnvironmentVariable("CORVEL_BENCH_KEEP");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        return keep;
    }
    return temporary.path();
}

// The native file of what importing `rows` rows as `kind` ("rtf" or "opml") reads as.
const Made &made(const char *kind, qsizetype rows)
{
    static std::map<std::pair<std::string, qsizetype>, Made> all;
    auto &entry = all[{kind, rows}];
    if (!entry.file.isEmpty())
        return entry;
    const bool rtf = QByteArray(kind) == "rtf";
    const QList<ff::Row> list = ff::rows(rows);
    const QByteArray foreign = rtf ? ff::rtf(list) : ff::opml(list);
    const QString base = QDir(directory()).filePath(QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(rows));
    QFile out(base + (rtf ? QStringLiteral(".rtf") : QStringLiteral(".opml")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(foreign) != foreign.size())
        qFatal("cannot write the %s file", kind);
    out.close();
    const platform::Ref<CVDocument> document =
        readDocument(out.fileName(), rtf ? CVRTFPboardType : CVOPMLDocumentType);
    if (!document)
        qFatal("the %s file of %lld rows was refused", kind, (long long)rows);
    entry.bytes = CVOutlineXML::xmlRepresentation(document->outline());
    document->close();
    entry.file = base + QStringLiteral("-made.cv3");
    QFile native(entry.file);
    if (!native.open(QIODevice::WriteOnly | QIODevice::Truncate) || native.write(entry.bytes) != entry.bytes.size())
        qFatal("cannot write the native file");
    return entry;
}

void BM_OpenMadeFrom(benchmark::State &state, const char *kind)
{
    const Made &m = made(kind, state.range(0));
    if (platform::Ref<CVDocument> warm = readDocument(m.file, CVXMLDocumentType)) {
        // What the opened file saves as, beside it, to compare with another build's.
        if (!qEnvironmentVariable("CORVEL_BENCH_KEEP").isEmpty()) {
            QFile resaved(m.file + QStringLiteral(".resaved"));
            const QByteArray again = CVOutlineXML::xmlRepresentation(warm->outline());
            if (!resaved.open(QIODevice::WriteOnly | QIODevice::Truncate) || resaved.write(again) != again.size())
                qFatal("cannot write the saved file");
        }
        warm->close();
    }
    for (auto _ : state) {
        platform::Ref<CVDocument> document = readDocument(m.file, CVXMLDocumentType);
        state.PauseTiming();
        if (!document) {
            state.SkipWithError("the file was refused");
            break;
        }
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * m.bytes.size());
}

void BM_LibXML2PassRTFMade(benchmark::State &state)
{
    const Made &m = made("rtf", state.range(0));
    for (auto _ : state) {
        const qsizetype characters = bench::libxml2ReaderPass(m.bytes);
        if (characters < 0)
            state.SkipWithError("libxml2 refused the file");
        benchmark::DoNotOptimize(characters);
    }
    state.SetBytesProcessed(state.iterations() * m.bytes.size());
}

std::vector<bench::Ratio> registerAll()
{
    std::vector<bench::Ratio> ratios;
    for (const qsizetype rows : {qsizetype(10'000), qsizetype(100'000)}) {
        const std::string n = std::to_string(rows);
        const int iterations = rows >= 100'000 ? 2 : 5;
        benchmark::RegisterBenchmark("BM_OpenMadeFromRTF", BM_OpenMadeFrom, "rtf")
            ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_OpenMadeFromOPML", BM_OpenMadeFrom, "opml")
            ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LibXML2PassRTFMade", BM_LibXML2PassRTFMade)
            ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
        const std::string size = " (" + n + " rows)";
        // The same rows, the RTF-made file a little larger for its styles.
        ratios.push_back({"open of the RTF-made outline / the OPML-made one" + size, "BM_OpenMadeFromRTF/" + n,
                          "BM_OpenMadeFromOPML/" + n, 1.5});
        ratios.push_back({"open of the RTF-made outline / libxml2 pass over its file" + size, "BM_OpenMadeFromRTF/" + n,
                          "BM_LibXML2PassRTFMade/" + n});
    }
    return ratios;
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    bench::shareHeadlessDocumentController(true);
    return bench::runWithRatios(&argc, argv, registerAll());
}
