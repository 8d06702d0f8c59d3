// What the document layer costs over the stream reader and writer under it:
// a 20,000-row outline document parsed into a tree against a bare token pass
// of QXmlStreamReader, and written from the tree against QXmlStreamWriter
// writing the same tree, with the two ratios.
#include "Varn/Foundation/VFXMLDocument.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "BenchUtil.h"
#include "XMLBaselines.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kRows = 20000;

// One fixture for the four benchmarks: the bytes go to the two readers and the tree parsed from
// them to the two writers, so both sides of a ratio work on the same content.
struct Sample {
    QByteArray data;
    platform::Ref<VFXMLWhitespaceBehavior> behavior;
    platform::Ref<VFXMLDocument> document;
    Sample()
    {
        behavior = platform::make<VFXMLWhitespaceBehavior>();
        behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Ignore, QStringLiteral("outline"));
        behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("lit"));
        platform::Ref<VFXMLDocument> built = platform::make<VFXMLDocument>(
            QStringLiteral("outline"), QUrl(QStringLiteral("http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd")),
            QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN"), behavior.get(), VFXMLDocument::UTF8StringEncoding);
        built->setAttributeString(QStringLiteral("xmlns"), QStringLiteral("http://www.varngroup.com/namespace/Corvel/v3"));
        built->pushElement(QStringLiteral("root"));
        for (int i = 0; i < kRows; ++i) { // deterministic: the same document every run
            // Three pushes are matched by three pops: lit, then values, then item. An unbalanced
            // edit would nest each following row inside the one before.
            built->pushElement(QStringLiteral("item"));
            built->setAttributeString(QStringLiteral("id"), QStringLiteral("r%1").arg(i));
            // Rows 0, 3, 6 and so on up to 19998 get a second attribute, 6667 of the 20,000.
            if (i % 3 == 0)
                built->setAttributeString(QStringLiteral("expanded"), QStringLiteral("yes"));
            built->pushElement(QStringLiteral("values"));
            built->pushElement(QStringLiteral("lit"));
            // The ampersand and the angle brackets make the writers escape, and the readers
            // resolve entities, in each row.
            built->appendString(QStringLiteral("Row %1 & some <text> to read").arg(i));
            built->popElement();
            built->appendElementContainingString(QStringLiteral("number"), QString::number(i * 7));
            built->popElement();
            built->popElement();
        }
        data = built->xmlData();
        // Parsed back from the bytes, not kept from the building, so the writers start from a tree
        // such as the parser makes.
        document = platform::make<VFXMLDocument>(data, behavior.get());
    }
};

const Sample &sample()
{
    // Built on the first call and shared from then on. The benchmarks call this ahead of their
    // timing loops, so the building is not measured.
    static const Sample s;
    return s;
}

void BM_StreamReaderTokens(benchmark::State &state)
{
    const QByteArray &data = sample().data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::streamReaderPass(data, false));
    }
    state.SetBytesProcessed(state.iterations() * sample().data.size());
}
BENCHMARK(BM_StreamReaderTokens);

void BM_DocumentParse(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        // The Ref goes out of scope within the iteration, so letting go of the tree is timed along
        // with making it.
        platform::Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(s.data, s.behavior.get());
        benchmark::DoNotOptimize(document->rootElement());
    }
    state.SetBytesProcessed(state.iterations() * s.data.size());
}
BENCHMARK(BM_DocumentParse);

void BM_StreamWriterTree(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        QByteArray out;
        QXmlStreamWriter writer(&out);
        writer.writeStartDocument();
        bench::writeElement(writer, s.document->rootElement());
        writer.writeEndDocument();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the size of the sample, not of out, so the two write benchmarks share one byte count
    // even if their outputs differ in length.
    state.SetBytesProcessed(state.iterations() * s.data.size());
}
BENCHMARK(BM_StreamWriterTree);

void BM_DocumentWrite(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        const QByteArray out = s.document->xmlData();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * s.data.size());
}
BENCHMARK(BM_DocumentWrite);

} // namespace

int main(int argc, char **argv)
{
    // BENCHMARK registers a function under its own name, so these strings have to follow when one
    // is renamed.
    return bench::runWithRatios(&argc, argv, {
        {"parse / stream reader", "BM_DocumentParse", "BM_StreamReaderTokens"},
        {"write / stream writer", "BM_DocumentWrite", "BM_StreamWriterTree"},
    });
}
