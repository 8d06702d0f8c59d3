// Exports 10,000 rows of the shared fixture (five columns, notes, four
// levels, all expanded) as tabbed text, plain text and OPML, and reads the
// OPML back, against reading every cell's text once (what any export does),
// measured in the same run. The web page export runs at 10,000 and 100,000
// rows against the native XML it transforms, to show its cost grows with the rows.
#include "BenchUtil.h"

#include "Exporting/CVOPMLExporter.h"
#include "Exporting/CVPlainTextExporter.h"
#include "Exporting/CVRTFExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Importing/CVOPMLImporter.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Text/RTFDocument.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLTransformer.h"
#include "support/OutlineFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <map>

namespace {

// The size of shared() and narrowRich(); withRows() takes its own.
constexpr int RowCount = 10000;

struct Fixture {
    // Initialized before the constructor's body, which loads into it.
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    QList<CVItem *> top;

    // Builds the outline by the native road: generated XML in a file wrapper, read by the XML
    // importer. Rows are expanded only after the load, and top is collected last, when the tree is
    // complete.
    explicit Fixture(int rows = RowCount, corvel::fixture::Shape shape = corvel::fixture::Shape::Plain)
    {
        const auto wrapper = platform::FileWrapper::createRegularFileWithContents(
            corvel::fixture::outlineXML(rows, corvel::fixture::Compression::Flat, shape));
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.loadXMLDocumentFromFileWrapper(wrapper.get());
        // Delivers what the load queued now, so that it does not fall into a benchmark's timed
        // loop.
        outline->flushQueuedNotifications();
        outline->rootItem()->iterateDescendents([](CVItem *row) {
            row->setIsExpanded(true);
            // False lets the walk go on to the next row; all of them are wanted.
            return false;
        });
        // top keeps plain pointers; the rows belong to the outline, which this struct holds
        // alongside.
        for (const platform::Ref<CVItem> &child : outline->rootItem()->children())
            top.append(child.get());
    }
    static Fixture &shared()
    {
        // Built on the first call and kept to the end of the program. The exporters only read it,
        // so the benchmarks can share it.
        static Fixture fixture;
        return fixture;
    }
    static Fixture &withRows(int rows)
    {
        static std::map<int, std::unique_ptr<Fixture>> fixtures;
        // One fixture for each row count, made on first request. A count of 10,000 gets an outline
        // of its own here, apart from the one in shared().
        std::unique_ptr<Fixture> &fixture = fixtures[rows];
        if (!fixture)
            fixture = std::make_unique<Fixture>(rows);
        return *fixture;
    }
    // Bold and italic runs, and topic and number columns narrow enough that
    // about half their cells wrap.
    static Fixture &narrowRich()
    {
        // The lambda runs once, so the columns are narrowed a single time, before any export sees
        // them. Moving the fixture out leaves top valid, since the rows stay where they are on the
        // heap.
        static Fixture fixture = [] {
            Fixture f(RowCount, corvel::fixture::Shape::Rich);
            for (CVColumn *column : f.outline->columns()) {
                if (column->isOutlineColumn())
                    column->setWidthIsUndoable(140, false);
                else if (column->title() == QStringLiteral("Cost"))
                    column->setWidthIsUndoable(52, false);
            }
            return f;
        }();
        return fixture;
    }
};

void BM_ReadCellTexts(benchmark::State &state)
{
    Fixture &f = Fixture::shared();
    // Fetched once, outside the loop, so that the baseline is the reading of texts alone.
    const QList<CVColumn *> columns = f.outline->columns();
    for (auto _ : state) {
        qsizetype length = 0;
        f.outline->rootItem()->iterateDescendents([&](CVItem *row) {
            // Adding up the lengths gives the loop a result that depends on each text, and
            // DoNotOptimize keeps that result in use.
            for (CVColumn *column : columns)
                length += row->stringValueForColumn(column).size();
            return false;
        });
        benchmark::DoNotOptimize(length);
    }
}
// Registered first, and benchmarks run in order of registration: in a full run the shared fixture
// is built here, ahead of the timed loop, and the later loops that call shared() find it ready.
BENCHMARK(BM_ReadCellTexts)->Unit(benchmark::kMillisecond);

void BM_TabbedExport(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CVTabbedTextExporter::externalRepresentationForItems(Fixture::shared().top, true));
}
BENCHMARK(BM_TabbedExport)->Unit(benchmark::kMillisecond);

void BM_PlainTextExport(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CVPlainTextExporter::externalRepresentationForItems(Fixture::shared().top, true));
}
BENCHMARK(BM_PlainTextExport)->Unit(benchmark::kMillisecond);

void BM_OPMLExport(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CVOPMLExporter::OPMLRepresentationForItems(Fixture::shared().top, false, QStringLiteral("x")));
}
BENCHMARK(BM_OPMLExport)->Unit(benchmark::kMillisecond);

// What an export to a file does: the text handed out in pieces as it is made,
// each copied once (as the file's writer thread takes it), never whole.
template <class Write>
void writeInPieces(benchmark::State &state, Write write)
{
    // Lives outside the loop so that its memory is reused from piece to piece and from pass to
    // pass.
    QByteArray copy;
    for (auto _ : state) {
        qsizetype total = 0;
        write([&](const char *bytes, qsizetype size) {
            // resize(0) keeps the capacity, where clear() would give it up. After pieces of 10 and
            // 7 bytes the copy holds the last 7 and total is 17.
            copy.resize(0);
            copy.append(bytes, size);
            total += size;
            // Tells the exporter that the piece was taken and it may go on.
            return true;
        });
        benchmark::DoNotOptimize(total);
    }
}

void BM_OPMLExportInPieces(benchmark::State &state)
{
    // The exporter calls the sink as it makes text, so the copying in writeInPieces is part of the
    // time.
    writeInPieces(state, [](const CVStringExporter::ByteSink &sink) {
        return CVOPMLExporter::writeOPMLForItems(Fixture::shared().top, QStringLiteral("x"), sink);
    });
}
BENCHMARK(BM_OPMLExportInPieces)->Unit(benchmark::kMillisecond);

void BM_TabbedExportInPieces(benchmark::State &state)
{
    writeInPieces(state, [](const CVStringExporter::ByteSink &sink) {
        return CVStringExporter::writeExternalRepresentation<CVTabbedTextExporter>(Fixture::shared().top, true, sink);
    });
}
BENCHMARK(BM_TabbedExportInPieces)->Unit(benchmark::kMillisecond);

void BM_PlainTextExportInPieces(benchmark::State &state)
{
    writeInPieces(state, [](const CVStringExporter::ByteSink &sink) {
        return CVStringExporter::writeExternalRepresentation<CVPlainTextExporter>(Fixture::shared().top, true, sink);
    });
}
BENCHMARK(BM_PlainTextExportInPieces)->Unit(benchmark::kMillisecond);

// As Save To writes RTF: the outline's styled text, then its RTF.
void writeRTF(benchmark::State &state, Fixture &fixture, const char *outVariable)
{
    for (auto _ : state) {
        // Both steps are timed: gathering the styled text, then turning its full range into RTF.
        const platform::AttributedString text =
            CVRTFExporter::attributedStringRepresentationForOutlineItems(fixture.top, true);
        const QByteArray rtf = platform::RTFFromRangeDocumentAttributes(text, platform::Range(0, text.length()));
        // Where to leave the bytes, to compare one build's with another's.
        if (const QString out = qEnvironmentVariable(outVariable); !out.isEmpty()) {
            // Opening for writing truncates, so the file ends up with the last pass's bytes. With
            // the variable set, writing the file counts in the time; leave it unset when
            // measuring.
            QFile file(out);
            if (file.open(QIODevice::WriteOnly))
                file.write(rtf);
        }
    }
}

void BM_RTFExport(benchmark::State &state)
{
    // A variable of its own, apart from the narrow export's, lets one run leave both files.
    writeRTF(state, Fixture::shared(), "CORVEL_BENCH_RTF_OUT");
}
BENCHMARK(BM_RTFExport)->Unit(benchmark::kMillisecond);

// Cells that wrap and cells that fit, in several fonts.
void BM_RTFExportNarrowRich(benchmark::State &state)
{
    writeRTF(state, Fixture::narrowRich(), "CORVEL_BENCH_NARROW_RTF_OUT");
}
BENCHMARK(BM_RTFExportNarrowRich)->Unit(benchmark::kMillisecond);

void BM_OPMLImport(benchmark::State &state)
{
    // Exported once before the loop, so only reading is timed.
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(Fixture::shared().top, false, QStringLiteral("x"));
    for (auto _ : state) {
        // A new outline for each pass, so rows do not pile up from one import to the next. Making
        // and invalidating it are part of the time.
        platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
        CVOPMLImporter importer(outline.get());
        benchmark::DoNotOptimize(importer.importData(opml));
        outline->invalidate();
    }
}
BENCHMARK(BM_OPMLImport)->Unit(benchmark::kMillisecond);

CVXSLPlugin *webPagePlugin()
{
    static CVXSLPlugin *const plugin = [] {
        // Comes before the bundle is read and its plug-in registered. As the lambda initializes a
        // static, all of this happens once.
        CVXSLTransformer::start();
        const QString path = QDir(platform::Bundle::resourcePath()).filePath(QStringLiteral("plugins/HTML.corvelplugin"));
        const platform::Ref<CVXSLPluginBundle> bundle = CVXSLPluginBundle::createWithPath(path);
        const CVXSLPluginBundle::Declarations declarations = bundle->xslPluginDescriptions();
        // Takes the bundle's first declaration, its name and its description, so the bundle has to
        // declare at least one plug-in.
        return CVXSLPlugin::registerItemNameBundleDescription(declarations[0].first, bundle.get(), declarations[0].second);
    }();
    return plugin;
}

// As Save To writes a format of an XSL plug-in: the outline's XML, transformed.
void exportThrough(benchmark::State &state, CVXSLPlugin *plugin)
{
    // Fetched before the loop, so building even the 100,000-row outline is not timed.
    Fixture &f = Fixture::withRows(int(state.range(0)));
    for (auto _ : state) {
        CVXMLExporter exporter(f.outline.get(), VFXMLDocument::UTF8StringEncoding, CVXMLExporter::SaveToOperation, plugin);
        const std::optional<QByteArray> bytes = exporter.xmlRepresentation();
        // SkipWithError does not leave the loop body, which is why the test below looks at bytes
        // again before using them.
        if (!bytes)
            state.SkipWithError("nothing written");
        // Where to leave the bytes, to compare one build's with another's.
        if (const QString out = qEnvironmentVariable("CORVEL_BENCH_HTML_OUT"); bytes && !out.isEmpty() && plugin != CVXSLPlugin::defaultExportPlugin()) {
            // The row count is added to the name so that the two sizes do not overwrite each
            // other: page becomes page10000 and page100000. The native export writes no file.
            QFile file(out + QString::number(state.range(0)));
            if (file.open(QIODevice::WriteOnly))
                file.write(*bytes);
        }
    }
}

void BM_NativeXMLForExport(benchmark::State &state)
{
    // The same road as the web page export with the default plug-in, so the two differ by the
    // transformation.
    exportThrough(state, CVXSLPlugin::defaultExportPlugin());
}
// Each Arg becomes part of the benchmark's name, as in BM_NativeXMLForExport/10000, and the ratios
// in main look it up by that name.
BENCHMARK(BM_NativeXMLForExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HTMLExport(benchmark::State &state)
{
    // The plug-in is an argument, so it is loaded before exportThrough starts its loop.
    exportThrough(state, webPagePlugin());
}
BENCHMARK(BM_HTMLExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Fixtures are statics inside functions, so none is built before the application object
    // exists.
    QGuiApplication app(argc, argv);
    // Each entry is a label, the benchmark measured and its baseline, with an optional limit. The
    // limit of 12 for ten times the rows allows 1.2 times the time a row.
    return bench::runWithRatios(&argc, argv,
                                {{"tabbed export / reading the cells", "BM_TabbedExport", "BM_ReadCellTexts"},
                                 {"plain-text export / reading the cells", "BM_PlainTextExport", "BM_ReadCellTexts"},
                                 {"OPML export / reading the cells", "BM_OPMLExport", "BM_ReadCellTexts"},
                                 {"OPML export in pieces / reading the cells", "BM_OPMLExportInPieces", "BM_ReadCellTexts"},
                                 {"tabbed export in pieces / reading the cells", "BM_TabbedExportInPieces", "BM_ReadCellTexts"},
                                 {"plain-text export in pieces / reading the cells", "BM_PlainTextExportInPieces", "BM_ReadCellTexts"},
                                 {"RTF export / reading the cells", "BM_RTFExport", "BM_ReadCellTexts"},
                                 {"narrow rich RTF export / reading the cells", "BM_RTFExportNarrowRich", "BM_ReadCellTexts"},
                                 {"OPML import / reading the cells", "BM_OPMLImport", "BM_ReadCellTexts"},
                                 // Ten times the rows, at most twelve times the time: no cost that outgrows the rows.
                                 {"HTML export, 100,000 rows / 10,000", "BM_HTMLExport/100000", "BM_HTMLExport/10000", 12},
                                 {"native XML, 100,000 rows / 10,000", "BM_NativeXMLForExport/100000", "BM_NativeXMLForExport/10000"},
                                 {"HTML export / its native XML, 100,000 rows", "BM_HTMLExport/100000", "BM_NativeXMLForExport/100000"}});
}
