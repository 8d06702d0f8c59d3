// Opening other programs' outlines against opening the same outline in the
// native format: each generated file (tests/support/ForeignFixture.h: OPML
// 1.0, also in UTF-16, tab-indented text, a space-indented list, MORE's text export, MORE
// and Acta files, property lists, Concurrence archives, process samples,
// RTF, RTF with styled words) is read through the document's read road, as a user's open reads it
// (OPML also as a launch opens it: to its first screen, then the rest),
// at 10,000 and 100,000 rows (OPML of one short topic a row at 1,000,000 too
// with CORVEL_BENCH_MILLION=1). The baseline of each is the native read, through
// the same road, of what that import made (written as a native file), and
// for OPML also the libxml2 streaming pass over the same file. Reads are
// timed after one untimed read of the same size, as bench_native_xml does,
// so the heap holds what the timed reads reuse.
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
#include "HeapCounter.h"
#include "LibXML2Baseline.h"
#include "HeadlessDocuments.h"
#include "QuietApplication.h"

namespace {

namespace ff = corvel::foreignfixture;

struct Format {
    const char *name;
    const QString *type;
    const char *extension;
    QByteArray (*make)(const QList<ff::Row> &);
    double goal; // import / native read of the same outline
};

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// One short topic a row, without indentation: a million rows of the
// five-attribute file are past the import's size bound, a million of these
// are not, so they show whether the import stays linear.
QByteArray opmlTopics(const QList<ff::Row> &rows)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\">\n<head/>\n<body>\n";
    qsizetype open = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        out += "<outline text=\"" + ff::detail::escapedAttribute(rows[i].fields[1]) + '"';
        if (rows[i].hasChildren) {
            out += ">\n";
            ++open;
            continue;
        }
        out += "/>\n";
        const int next = i + 1 < rows.size() ? rows[i + 1].depth : 0;
        for (int d = rows[i].depth; d > next; --d, --open)
            out += "</outline>\n";
    }
    for (; open > 0; --open)
        out += "</outline>\n";
    out += "</body>\n</opml>\n";
    return out;
}

// The OPML file as a Windows program saves it in UTF-16, with its mark:
// read as its text in UTF-8, then as that is.
QByteArray opmlUTF16(const QList<ff::Row> &rows)
{
    QString text = QString::fromUtf8(ff::opml(rows));
    text.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""));
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

const std::vector<Format> &formats()
{
    static const std::vector<Format> all = {
        {"OPML", &CVOPMLDocumentType, "opml", ff::opml, 2},
        {"TabbedText", &NSStringPboardType, "txt", [](const QList<ff::Row> &r) { return utf8(ff::tabbedText(r)); }, 3},
        {"SpacedText", &NSStringPboardType, "txt", [](const QList<ff::Row> &r) { return utf8(ff::spacedText(r)); }, 3},
        {"MOREText", &CVMORETextDocumentType, "txt", [](const QList<ff::Row> &r) { return utf8(ff::moreText(r)); }, 3},
        {"MORE", &CVMOREDocumentType, "more", ff::moreFile, 3},
        {"Acta", &CVActaDocumentType, "acta", ff::actaFile, 3},
        {"Plist", &CVPlistDocumentType, "plist", ff::propertyList, 3},
        {"Concurrence", &CVConcurrenceDocumentType, "concur", ff::concurrenceArchive, 3},
        {"Sample", &CVSampleDocumentType, "sample", [](const QList<ff::Row> &r) { return utf8(ff::sample(r)); }, 3},
        {"RTF", &CVRTFPboardType, "rtf", ff::rtf, 3},
        {"StyledRTF", &CVRTFPboardType, "rtf", ff::styledRtf, 3},
        {"OPMLTopics", &CVOPMLDocumentType, "opml", opmlTopics, 2},
        {"OPMLUTF16", &CVOPMLDocumentType, "opml", opmlUTF16, 2},
    };
    return all;
}

QTemporaryDir &directory()
{
    static QTemporaryDir dir;
    return dir;
}

struct Files {
    QString foreign;
    QString native;
    QByteArray foreignBytes;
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

// The format's file of `rows` rows and the native file of what it reads as;
// one size at a time.
const Files &files(const Format &format, qsizetype rows)
{
    static std::map<std::string, std::pair<qsizetype, Files>> made;
    auto &entry = made[format.name];
    if (entry.first == rows)
        return entry.second;
    static qsizetype rowsMade = -1;
    static QList<ff::Row> rowList;
    if (rowsMade != rows) {
        rowList = ff::rows(rows);
        rowsMade = rows;
    }
    Files f;
    f.foreignBytes = format.make(rowList);
    f.foreign = directory().filePath(QStringLiteral("%1-%2.%3").arg(QLatin1String(format.name)).arg(rows).arg(QLatin1String(format.extension)));
    QString dataFile = f.foreign;
    if (*format.type == CVConcurrenceDocumentType) {
        QDir().mkpath(f.foreign);
        dataFile = f.foreign + QStringLiteral("/TextArchive.txtconcur");
    }
    QFile out(dataFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(f.foreignBytes) != f.foreignBytes.size())
        qFatal("cannot write the %s file", format.name);
    out.close();
    const platform::Ref<CVDocument> document = readDocument(f.foreign, *format.type);
    if (!document)
        qFatal("the %s file of %lld rows was refused", format.name, (long long)rows);
    f.native = directory().filePath(QStringLiteral("%1-%2.cv3").arg(QLatin1String(format.name)).arg(rows));
    QFile native(f.native);
    const QByteArray xml = CVOutlineXML::xmlRepresentation(document->outline());
    if (!native.open(QIODevice::WriteOnly | QIODevice::Truncate) || native.write(xml) != xml.size())
        qFatal("cannot write the native file");
    document->close();
    entry = {rows, f};
    return entry.second;
}

QString label(const char *what, qsizetype rows)
{
    return QStringLiteral("%1 (%2 rows)").arg(QLatin1String(what)).arg(rows);
}

void timedReads(benchmark::State &state, const QString &file, const QString &type, qsizetype rows, const char *heapLabel)
{
    // One untimed read first, so the heap holds what the timed ones reuse.
    if (platform::Ref<CVDocument> warm = readDocument(file, type))
        warm->close();
    for (auto _ : state) {
        const long long before = bench::heap::inUse();
        bench::heap::resetPeak();
        platform::Ref<CVDocument> document = readDocument(file, type);
        state.PauseTiming();
        if (!document) {
            state.SkipWithError("the file was refused");
            break;
        }
        if (heapLabel && bench::heap::available())
            bench::recordMeasure(label(heapLabel, rows).toStdString(), double(bench::heap::peak() - before) / double(rows));
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
}

void BM_Import(benchmark::State &state, const Format *format)
{
    const qsizetype rows = state.range(0);
    const Files &f = files(*format, rows);
    const std::string heap = std::string("peak heap bytes per row importing ") + format->name;
    const bool heapOf = format == &formats().front() || std::string(format->name) == "OPMLUTF16";
    timedReads(state, f.foreign, *format->type, rows, heapOf ? heap.c_str() : nullptr);
    state.SetBytesProcessed(state.iterations() * f.foreignBytes.size());
}

void BM_NativeRead(benchmark::State &state, const Format *format)
{
    const qsizetype rows = state.range(0);
    const Files &f = files(*format, rows);
    timedReads(state, f.native, CVXMLDocumentType, rows, nullptr);
}

// An OPML file opened as one named at launch is: rows made up to its first
// screen (the columns fitted to every text), the rest after that screen
// shows. Timed to the first screen only, or to the end of the rest.
void BM_FirstScreenOPML(benchmark::State &state, bool whole)
{
    const qsizetype rows = state.range(0);
    const Files &f = files(formats().front(), rows);
    const auto readEarly = [&] {
        CVDocument::setShowsFirstRowsEarly(true);
        platform::Ref<CVDocument> document = readDocument(f.foreign, CVOPMLDocumentType);
        CVDocument::setShowsFirstRowsEarly(false);
        return document;
    };
    if (platform::Ref<CVDocument> warm = readEarly())
        warm->close();
    for (auto _ : state) {
        platform::Ref<CVDocument> document = readEarly();
        if (!document || !document->hasRowsStillToRead()) {
            state.SkipWithError("the file was refused or read whole");
            break;
        }
        if (whole)
            document->readRowsStillToRead();
        state.PauseTiming();
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
}

void BM_LibXML2PassOPML(benchmark::State &state)
{
    const Files &f = files(formats().front(), state.range(0));
    for (auto _ : state) {
        const qsizetype characters = bench::libxml2ReaderPass(f.foreignBytes);
        if (characters < 0)
            state.SkipWithError("libxml2 refused the OPML file");
        benchmark::DoNotOptimize(characters);
    }
    state.SetBytesProcessed(state.iterations() * f.foreignBytes.size());
}

std::vector<qsizetype> sizes(bool topics)
{
    std::vector<qsizetype> all{10'000, 100'000};
    if (topics && qEnvironmentVariableIntValue("CORVEL_BENCH_MILLION") == 1)
        all.push_back(1'000'000);
    return all;
}

std::vector<bench::Ratio> registerAll()
{
    std::vector<bench::Ratio> ratios;
    for (const Format &format : formats()) {
        const bool opml = &format == &formats().front();
        const bool topics = std::string(format.name) == "OPMLTopics";
        for (const qsizetype rows : sizes(topics)) {
            const std::string n = std::to_string(rows);
            const std::string import = std::string("BM_Import") + format.name + "/" + n;
            const std::string native = std::string("BM_NativeRead") + format.name + "/" + n;
            // Small files are measured over several reads, large ones once.
            const int iterations = rows >= 1'000'000 ? 1 : rows >= 100'000 ? 2 : 5;
            if (opml)
                benchmark::RegisterBenchmark("BM_LibXML2PassOPML", BM_LibXML2PassOPML)->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("BM_Import") + format.name).c_str(), BM_Import, &format)
                ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("BM_NativeRead") + format.name).c_str(), BM_NativeRead, &format)
                ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
            ratios.push_back({label((std::string(format.name) + " import / native read of the same outline").c_str(), rows)
                                  .toStdString(),
                              import, native, format.goal});
            if (std::string(format.name) == "OPMLUTF16")
                // The same file in UTF-16: its conversion to UTF-8 is all it adds.
                ratios.push_back({label("OPML in UTF-16 import / the same in UTF-8", rows).toStdString(), import,
                                  "BM_ImportOPML/" + n, 1.3});
            if (opml) {
                ratios.push_back({label("OPML import / libxml2 pass over the file", rows).toStdString(), import,
                                  "BM_LibXML2PassOPML/" + n});
                benchmark::RegisterBenchmark("BM_FirstScreenOPML", BM_FirstScreenOPML, false)
                    ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("BM_FirstScreenThenRestOPML", BM_FirstScreenOPML, true)
                    ->Arg(rows)->Iterations(iterations)->Unit(benchmark::kMillisecond);
                ratios.push_back({label("OPML to its first screen / libxml2 pass over the file", rows).toStdString(),
                                  "BM_FirstScreenOPML/" + n, "BM_LibXML2PassOPML/" + n, 3});
                // Showing the first screen early costs nothing on the whole.
                ratios.push_back({label("OPML first screen and the rest / the import in one go", rows).toStdString(),
                                  "BM_FirstScreenThenRestOPML/" + n, import, 1});
            }
        }
    }
    if (qEnvironmentVariableIntValue("CORVEL_BENCH_MILLION") == 1)
        // Ten times the rows in at most 1.2 times the time a row.
        ratios.push_back({"OPML topics import, 1,000,000 rows / 100,000 rows", "BM_ImportOPMLTopics/1000000",
                          "BM_ImportOPMLTopics/100000", 12});
    return ratios;
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    bench::shareHeadlessDocumentController(true);
    return bench::runWithRatios(&argc, argv, registerAll());
}
