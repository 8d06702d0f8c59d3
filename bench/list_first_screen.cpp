// What a large tab-indented list from elsewhere costs before its first
// screen shows, over the 100,000 rows of tests/support/ForeignFixture.h
// (about 10 MB):
//   - through the document's read road as a file named at launch reads it
//     (rows made up to the first screen, the rest after it shows), against
//     the same file read whole; the same for 20,000 of those rows as a word
//     processor's RTF (its styled rows cost far more each);
//   - the import alone: its first screen with the columns fitted to the rows
//     made, against the same first screen fitted to every text still to be
//     made, as it was (a walk over the whole list before the first frame).
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Importing/CVImportedColumnWidths.h"
#include "Importing/CVTextImporter.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "support/ForeignFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include "BenchUtil.h"
#include "HeadlessDocuments.h"
#include "QuietApplication.h"

namespace {

namespace ff = corvel::foreignfixture;

constexpr qsizetype Rows = 100'000;
// What the document asks of a 1080-pixel screen: its lines at 8 px a line.
constexpr qsizetype FirstScreenRows = 135;

const QString &listText()
{
    static const QString text = ff::tabbedText(ff::rows(Rows));
    return text;
}

QString writtenFile(const QString &name, const QByteArray &bytes)
{
    static QTemporaryDir directory;
    const QString made = directory.filePath(name);
    QFile out(made);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
    return made;
}

struct Kind {
    QString file;
    QString type;
};

const Kind &list()
{
    static const Kind kind{writtenFile(QStringLiteral("list.txt"), listText().toUtf8()), NSStringPboardType};
    return kind;
}

const Kind &rtf()
{
    static const Kind kind{writtenFile(QStringLiteral("pages.rtf"), ff::rtf(ff::rows(20'000))), CVRTFPboardType};
    return kind;
}

platform::Ref<CVDocument> readList(const Kind &kind, bool firstRowsEarly)
{
    CVDocument::setShowsFirstRowsEarly(firstRowsEarly);
    auto document = platform::make<CVDocument>();
    document->setFileName(kind.file);
    document->setFileType(kind.type);
    const bool read = document->readFromFile(kind.file, kind.type);
    CVDocument::setShowsFirstRowsEarly(false);
    return read ? document : nullptr;
}

void BM_ListOpen(benchmark::State &state, const Kind &(*kindOf)(), bool firstRowsEarly)
{
    const Kind &kind = kindOf();
    if (platform::Ref<CVDocument> warm = readList(kind, firstRowsEarly))
        warm->close();
    for (auto _ : state) {
        platform::Ref<CVDocument> document = readList(kind, firstRowsEarly);
        state.PauseTiming();
        if (!document || document->hasRowsStillToRead() != firstRowsEarly) {
            state.SkipWithError("the list was refused, or read otherwise than asked");
            break;
        }
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
}

// The import up to its first screen and the fit of its columns, to the rows
// made or to every text too.
void BM_ListFirstScreen(benchmark::State &state, bool everyText)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            const platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
            state.ResumeTiming();
            CVTextImporter importer(outline->rootItem(), 0);
            importer.setPauseAfterRows(FirstScreenRows);
            importer.appendItemsFromString(listText());
            if (!importer.hasRemainingRows()) {
                state.SkipWithError("the import did not pause");
                break;
            }
            const auto remaining = [&](const CVImportedTextSink &sink) { importer.forEachRemainingText(sink); };
            const std::function<void(bool)> fitWhole = CVFitImportedColumnsToFirstRows(
                outline.get(), everyText ? std::function<void(const CVImportedTextSink &)>(remaining) : nullptr);
            benchmark::DoNotOptimize(fitWhole);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BM_ListOpen, first_screen, list, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ListOpen, whole, list, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ListOpen, rtf_first_screen, rtf, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ListOpen, rtf_whole, rtf, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ListFirstScreen, own_rows, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_ListFirstScreen, every_text, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    bench::shareHeadlessDocumentController(true);
    return bench::runWithRatios(
        &argc, argv,
        {{"a 100,000-row list's first screen / its whole read", "BM_ListOpen/first_screen", "BM_ListOpen/whole", 0.5},
         {"a 20,000-row RTF's first screen / its whole read", "BM_ListOpen/rtf_first_screen", "BM_ListOpen/rtf_whole", 0.5},
         {"the import's first screen fitted to its rows / fitted to every text", "BM_ListFirstScreen/own_rows",
          "BM_ListFirstScreen/every_text", 0.8}});
}
