#include "XMLTestSupport.h"

#include "support/OutlineFixture.h"
#include "XML/CVOutlineDocumentXML.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "XML/CVXMLFormat.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <functional>

namespace {

using namespace xmltest;

// The largest document is one bound shared by the writer and the reader, so
// whatever is written reads back. Here the bound is made small, and a
// generated outline stands in for the millions of rows the real one takes
// (bench/check --million round-trips those through cvconvert).
class CVLargeOutlineTest : public ::testing::Test {
protected:
    void TearDown() override { CVOutlineXML::setMaximumDocumentBytes(0); }

    static Ref<CVOutline> read(const QByteArray &data, QString *reason = nullptr)
    {
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        const bool ok = importer.loadXMLRepresentation(data);
        if (reason)
            *reason = importer.failureReason();
        return ok ? outline : nullptr;
    }

    // The XML before any compression (a compressed file's is written tighter).
    static QByteArray exported(CVOutline *outline, bool compressed = false)
    {
        CVXMLExporter exporter(outline, CVXMLExporter::SaveAsOperation);
        exporter.setCompressesXML(compressed);
        return exporter.xmlRepresentation().value_or(QByteArray());
    }

    static Ref<platform::FileWrapper> write(CVOutline *outline, bool compressed, QString *reason)
    {
        CVXMLExporter exporter(outline, CVXMLExporter::SaveAsOperation);
        exporter.setCompressesXML(compressed);
        Ref<platform::FileWrapper> file = exporter.writeToFileWrapper();
        *reason = exporter.failureReason();
        return file;
    }

    LogCapture log;
};

TEST_F(CVLargeOutlineTest, WhatTheWriterMakesUpToTheBoundReadsBackAndMoreIsRefusedOnSave)
{
    const QByteArray fixture = corvel::fixture::outlineXML(400);
    Ref<CVOutline> outline = read(fixture);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->rootItem()->recursiveChildrenCount(), 400);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "flat");
        const QByteArray flat = exported(outline.get(), compressed);
        // Exactly at the bound: written, and read back to the same document.
        CVOutlineXML::setMaximumDocumentBytes(flat.size());
        QString reason;
        Ref<platform::FileWrapper> file = write(outline.get(), compressed, &reason);
        ASSERT_TRUE(file) << reason.toStdString();
        EXPECT_TRUE(reason.isEmpty());
        const QByteArray bytes = file->regularFileContents();
        EXPECT_EQ(platform::mightBeCompressed(bytes), compressed);
        Ref<CVOutline> back = read(bytes, &reason);
        ASSERT_TRUE(back) << reason.toStdString();
        EXPECT_EQ(exported(back.get(), compressed), flat);

        // One byte over: refused with the reason, nothing made to write.
        CVOutlineXML::setMaximumDocumentBytes(flat.size() - 1);
        EXPECT_FALSE(write(outline.get(), compressed, &reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("too large to save"))) << reason.toStdString();
        // The reader holds the same line.
        EXPECT_FALSE(read(bytes, &reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("limit"))) << reason.toStdString();
    }
}

// The generated outline reads and writes back to the very bytes it wrote,
// flat and compressed, and those bytes are the ones the writer has always
// made of it: a faster reader or writer changes nothing a file holds.
TEST_F(CVLargeOutlineTest, GeneratedOutlineRoundTripsToTheSameBytes)
{
    Ref<CVOutline> outline = read(corvel::fixture::outlineXML(600));
    ASSERT_TRUE(outline);
    const QByteArray written = exported(outline.get());
    EXPECT_EQ(QCryptographicHash::hash(written, QCryptographicHash::Sha1).toHex().toStdString(), "4936b25fcb9e16cb7e48f43415d2394b29de0d56");
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "flat");
        QString reason;
        Ref<platform::FileWrapper> file = write(outline.get(), compressed, &reason);
        ASSERT_TRUE(file) << reason.toStdString();
        Ref<CVOutline> back = read(file->regularFileContents(), &reason);
        ASSERT_TRUE(back) << reason.toStdString();
        EXPECT_EQ(back->rootItem()->recursiveChildrenCount(), 600);
        EXPECT_EQ(exported(back.get()), written);
    }
}

// The bold and italic words of a rich outline cost what a plain word costs:
// every row's bold run holds one dictionary (and its italic runs another),
// and the file writes back as it was read.
TEST_F(CVLargeOutlineTest, StyledRunsOfEveryRowShareOneDictionaryAndWriteBack)
{
    const QByteArray fixture =
        corvel::fixture::outlineXML(600, corvel::fixture::Compression::Flat, corvel::fixture::Shape::Rich);
    Ref<CVOutline> outline = read(fixture);
    ASSERT_TRUE(outline);
    CVColumn *topic = outline->outlineColumn();
    QSet<const void *> bold, italic;
    qsizetype styledTexts = 0;
    std::function<void(CVItem *)> visit = [&](CVItem *item) {
        const CVObjectValue value = item->valueForColumn(topic);
        if (CVTextStorage *text = value.textStorage(); text && text->length() > 0) {
            platform::Range run;
            const qsizetype last = text->length() - 1;
            const platform::AttributeDictionary attributes = text->attributesAtIndex(last, &run);
            if (run.location > 0) {
                ++styledTexts;
                Ref<VSStyle> shown = text->styleAtIndex(last);
                EXPECT_EQ(shown->cascadeStyles().front().get(), text->baseStyle());
                if (shown->definesAttributeLocally(VSFontWeightStyleAttribute))
                    bold.insert(attributes.identity());
                else if (shown->definesAttributeLocally(VSFontItalicStyleAttribute))
                    italic.insert(attributes.identity());
                else
                    ADD_FAILURE() << "a styled run without its value";
            }
        }
        for (const auto &child : item->children())
            visit(child.get());
    };
    visit(outline->rootItem());
    EXPECT_GT(styledTexts, 100);
    EXPECT_EQ(bold.size(), 1);
    EXPECT_EQ(italic.size(), 1);

    const QByteArray written = exported(outline.get());
    Ref<CVOutline> back = read(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(exported(back.get()), written);
    EXPECT_EQ(QCryptographicHash::hash(written, QCryptographicHash::Sha1).toHex().toStdString(), "1513ec798a774fdc0ee8581849d0ce7e80f5185e");
}

// Files the writer makes are read by scanning their bytes (the stream reader
// would take several times as long), into the tree the stream reader reads.
TEST_F(CVLargeOutlineTest, WrittenFilesAreReadByScanningTheirBytes)
{
    const QByteArray fixture = corvel::fixture::outlineXML(300);
    Ref<CVOutline> outline = read(fixture);
    ASSERT_TRUE(outline);
    for (const QByteArray &data : {fixture, exported(outline.get())}) {
        QString trees[2];
        for (const bool scans : {true, false}) {
            VFXMLDocument::Limits limits;
            VFXMLStreamParser parser(data, CVOutlineXML::whitespaceBehavior(), limits);
            parser.setScansBytes(scans);
            Ref<VFXMLElement> root = parser.readPrologue();
            parser.readAheadToEnd();
            EXPECT_EQ(parser.scannedBytes(), scans);
            parser.readRestIntoCurrentElement();
            parser.finish();
            auto document = make<VFXMLDocument>(parser, root.get(), CVOutlineXML::whitespaceBehavior());
            trees[scans] = QString::fromUtf8(document->xmlData());
        }
        EXPECT_EQ(trees[0], trees[1]);
        EXPECT_GT(trees[1].size(), data.size() / 2);
    }
}

TEST_F(CVLargeOutlineTest, FileOverTheBoundIsRefusedBeforeItsBytesAreRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xml"));
    const QByteArray fixture = corvel::fixture::outlineXML(50);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fixture);
    file.close();
    CVOutlineXML::setMaximumDocumentBytes(fixture.size() - 1);
    Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithPath(path);
    ASSERT_TRUE(wrapper);
    auto outline = make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    EXPECT_FALSE(importer.loadXMLDocumentFromFileWrapper(wrapper.get()));
    EXPECT_TRUE(importer.failureReason().contains(QStringLiteral("larger than the limit"))) << importer.failureReason().toStdString();
    EXPECT_FALSE(wrapper->isContentsLoaded());
    CVOutlineXML::setMaximumDocumentBytes(fixture.size());
    EXPECT_TRUE(importer.loadXMLDocumentFromFileWrapper(wrapper.get())) << importer.failureReason().toStdString();
}

// Hostile files as large as honest ones are still refused: entities that
// multiply a small input, nesting past the depth bound, and a compressed
// file that inflates past the bound.
TEST_F(CVLargeOutlineTest, HostileFilesOfAnHonestSizeAreRefused)
{
    const qsizetype size = corvel::fixture::outlineXML(400).size();
    CVOutlineXML::setMaximumDocumentBytes(size);
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray doctypeEnd = "]>\n";

    // Each entity ten of the one before: the text grows far past 8 characters an input byte.
    QByteArray laughs = head + "<!DOCTYPE outline [\n<!ENTITY e0 \"" + QByteArray(64, 'x') + "\">\n";
    for (int i = 1; i < 9; ++i) {
        laughs += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&e" + QByteArray::number(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += doctypeEnd + "<outline>";
    while (laughs.size() < size - 32)
        laughs += "&e8;";
    laughs += "</outline>\n";

    QByteArray nested = head + "<outline>";
    while (nested.size() < size - 16)
        nested += "<a>";

    // Honest-looking XML that inflates past the bound from a small file.
    QByteArray padded = corvel::fixture::outlineXML(400);
    padded.insert(padded.indexOf("<columns>"), "<!--" + QByteArray(size, ' ') + "-->");
    const QByteArray bomb = platform::compressedDataWithGzipHeaderCompressionLevel(padded, true, 9);
    ASSERT_LT(bomb.size(), size);

    struct Case {
        const char *name;
        QByteArray data;
    };
    for (const Case &c : {Case{"entity expansion", laughs}, Case{"nesting", nested}, Case{"inflating", bomb}}) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.data.size(), size);
        QString reason;
        EXPECT_FALSE(read(c.data, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
}

} // namespace

namespace {

// The smallest outline a file can hold: no rows, not even a root element.
TEST(CVXMLImporterRootTest, FileWithoutRowsReadsToAnOutlineWithARootThatWritesBack)
{
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" \"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n"
        "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\"></outline>\n";
    auto outline = xmltest::make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    ASSERT_TRUE(importer.loadXMLRepresentation(bytes)) << importer.failureReason().toStdString();
    ASSERT_TRUE(outline->rootItem());
    EXPECT_FALSE(outline->rootItem()->hasChildren());
    const QByteArray written = CVOutlineXML::xmlRepresentation(outline.get());
    auto again = xmltest::make<CVOutline>(nullptr);
    CVXMLImporter second(again.get(), nullptr, false, false);
    EXPECT_TRUE(second.loadXMLRepresentation(written));
    EXPECT_EQ(CVOutlineXML::xmlRepresentation(again.get()), written);
}

} // namespace
