// The text and OPML importers: levels, bullets, fields and columns; OPML
// columns, status and expansion, damaged and hostile files; round trips
// through the exporters.
#include "Exporting/CVOPMLExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Exporting/ExchangeFixture.h"
#include "Importing/CVImportLimits.h"
#include "Importing/CVOPMLImporter.h"
#include "Importing/CVPellixBookmarksPlistImporter.h"
#include "Importing/CVTextImporter.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSStyle.h"
#include "support/ForeignFixture.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// "text|col|..." per row, two spaces a level, "+" after an expanded row,
// "[state]" for a status other than unchecked, "{note}".
QString describe(CVItem *row, int level = 0)
{
    // Rows are printed depth first, each child's subtree straight after its own line, so one
    // string comparison checks order, nesting and content together.
    QString out;
    CVOutline *outline = row->outline();
    for (const platform::Ref<CVItem> &child : row->children()) {
        QStringList cells;
        for (CVColumn *column : outline->columns())
            if (!column->isNoteColumn())
                cells << child->stringValueForColumn(column);
        // Trailing empty cells are dropped, but the first is kept. A row with only a topic prints
        // without bars, and a wholly empty row still prints its line.
        while (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        out += QString(level * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|'));
        if (child->isExpanded())
            out += QLatin1Char('+');
        const int state = child->stateInColumn(outline->statusColumn());
        if (state != 0)
            out += QStringLiteral("[%1]").arg(state);
        const QString note = child->stringValueForNoteColumn();
        if (!note.isEmpty())
            out += QStringLiteral("{%1}").arg(note);
        out += QLatin1Char('\n');
        out += describe(child.get(), level + 1);
    }
    return out;
}

// The note column is left out here as in describe, so the titles line up with the cells printed
// there.
QStringList titles(CVOutline *outline)
{
    QStringList out;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn())
            out << column->title();
    return out;
}

TEST(TextImporter, LinesBecomeRowsByRelativeTabsBulletsAndFields)
{
    struct Case {
        const char *name;
        QString text;
        QString rows;
    };
    // Levels follow the change in tabs from the line before, not the tabs themselves. In "back
    // past the top" the tabs run 0, 2, 1: B goes one level down however many tabs it gained, and
    // C, with one tab fewer than B, goes one level up and lands at the top. For "line breaks",
    // \r\n and \n\r each count as one break and \r\r as two, so an empty row stands between d and
    // e, while the final \n adds no row. A dash is a bullet only with white space after it.
    const Case cases[] = {
        {"levels", QStringLiteral("A\n\tB\n\t\tC\nD"), QStringLiteral("A\n  B\n    C\nD\n")},
        {"a jump nests one deeper", QStringLiteral("A\n\t\t\tB"), QStringLiteral("A\n  B\n")},
        {"back by the difference", QStringLiteral("A\n\tB\n\t\tC\n\tD"), QStringLiteral("A\n  B\n    C\n  D\n")},
        {"back past the top", QStringLiteral("A\n\t\tB\n\tC"), QStringLiteral("A\n  B\nC\n")},
        {"a first line with tabs is a top row", QStringLiteral("\t\tA\n\t\tB"), QStringLiteral("A\nB\n")},
        {"bullets", QStringLiteral("- word\n-word\n\t-   child"), QStringLiteral("word\n-word\n  child\n")},
        {"empty text", QString(), QStringLiteral("\n")},
        {"line breaks", QStringLiteral("a\r\nb\n\nc\n\rd\r\re\n"), QStringLiteral("a\nb\n\nc\nd\n\ne\n")},
        {"fields trimmed", QStringLiteral("  x  \t y \tz"), QStringLiteral("x|y|z\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exchange::Outline o;
        // The second argument is the child index at which top rows go in, here the front of an
        // empty outline.
        CVTextImporter importer(o.root(), 0);
        importer.appendItemsFromString(c.text);
        EXPECT_EQ(describe(o.root()), c.rows);
    }
}

TEST(TextImporter, ExtraFieldsAddNumberedColumnsAndTheFirstLineCanTitleThem)
{
    exchange::Outline o;
    // A fresh outline has only its topic column. The tabs inside the line part fields, so the
    // second and third fields each need a new column, numbered from 1, and the topic column keeps
    // its title.
    CVTextImporter importer(o.root(), 0);
    importer.appendItemsFromString(QStringLiteral("a\tb\tc"));
    EXPECT_EQ(titles(o.outline.get()), QStringList({QStringLiteral("Topic"), QStringLiteral("Column 1"), QStringLiteral("Column 2")}));

    exchange::Outline t;
    CVTextImporter titled(t.root(), 0);
    // This has to be set before the text is appended, because the first line is then used up as
    // titles and makes no row. Name replaces the topic column's own title, and Age becomes the
    // title of the added column.
    titled.setShouldSetColumnTitles(true);
    titled.appendItemsFromString(QStringLiteral("Name\tAge\nBob\t42\n"));
    EXPECT_EQ(titles(t.outline.get()), QStringList({QStringLiteral("Name"), QStringLiteral("Age")}));
    EXPECT_EQ(describe(t.root()), QStringLiteral("Bob|42\n"));
}

TEST(TextImporter, TopRowsGoInAtTheChildIndexInOrder)
{
    exchange::Outline o;
    for (const char *name : {"0", "1", "2", "3", "4"})
        o.add(o.root(), QString::fromLatin1(name));
    CVTextImporter importer(o.root(), 2);
    // The return value counts top rows only: x and y make 2, and the child of x is not counted.
    // They take indexes 2 and 3, which pushes the old rows 2 to 4 down to 4 to 6.
    EXPECT_EQ(importer.appendItemsFromString(QStringLiteral("x\n\tchild\ny\n")), 2);
    EXPECT_EQ(describe(o.root()), QStringLiteral("0\n1\nx\n  child\ny\n2\n3\n4\n"));
    EXPECT_EQ(importer.topLevelItems().size(), 2);
}

TEST(TextImporter, TabbedTextExportReadsBackTheSameRows)
{
    exchange::Sample sample;
    // What plain tabbed text would not bring back in the same form is taken out of the sample
    // first: the status column is hidden and the note emptied.
    sample.outline->editorState()->setIsStatusVisible(false);
    sample.plan->setStringForColumn(QString(), sample.outline->noteColumn());
    sample.buy->setIsExpanded(true);
    sample.outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    sample.owner->setTitle(QStringLiteral("Owner"));
    // Handles are written before the text; a tabbed file without them reads back exactly.
    for (CVItem *row : {sample.plan, sample.call, sample.buy, sample.milk, sample.ship})
        row->style()->setValueForAttribute(QStringLiteral("never"), CVItemHandleDrawingModeAttribute);
    const QString text = CVTabbedTextExporter::externalStringRepresentationForItems(sample.top(), true);
    exchange::Outline back;
    CVTextImporter importer(back.root(), 0);
    // The first exported line holds the titles. Without this setting it would be read as a data
    // row and the columns would get numbered titles.
    importer.setShouldSetColumnTitles(true);
    importer.appendItemsFromString(text);
    EXPECT_EQ(titles(back.outline.get()), titles(sample.outline.get()));
    QString expected = describe(sample.root());
    // Expansion and status do not come back from the text, so their marks are cut from the
    // expected string before comparing.
    expected.remove(QLatin1Char('+')).remove(QStringLiteral("[2]"));
    EXPECT_EQ(describe(back.root()), expected);
}

// Wraps bytes as a regular file for importFile; the tests that start from bytes call importData
// directly.
platform::Ref<platform::FileWrapper> file(const QByteArray &data)
{
    return platform::FileWrapper::createRegularFileWithContents(data);
}

TEST(OPMLImporter, AttributesBecomeTopicStatusNoteAndColumnsInNameOrder)
{
    exchange::Outline o;
    CVOPMLImporter importer(o.outline.get());
    ASSERT_TRUE(importer.importFile(file(R"(<?xml version="1.0"?>
<opml version="1.0"><head><expansionState>0,2</expansionState></head><body>
<outline text="A" priority="high" author="me" _note="n&#10;2"><outline text="A1"/><outline text="A2" _status="checked"><outline text="A2a"/></outline></outline>
<outline text="B &amp; &quot;C&quot; &eacute;" _status="bogus"/>
</body></opml>)").get()));
    // In the file priority comes before author, yet the columns come out sorted by name. The
    // attributes text, _note and _status make no columns of their own: they feed the topic, the
    // note and the status.
    EXPECT_EQ(titles(o.outline.get()), QStringList({QStringLiteral("text"), QStringLiteral("author"), QStringLiteral("priority")}));
    // Expansion numbers count rows from 0 in document order: A is 0, A1 is 1 and A2 is 2, so "0,2"
    // opens A and A2. The status "checked" reads as state 2 and the unknown word "bogus" as 3. The
    // reference &#10; gives a real line break in the note, and &eacute; is understood without a
    // declaration.
    EXPECT_EQ(describe(o.root()), QStringLiteral("A|me|high+{n\n2}\n  A1\n  A2+[2]\n    A2a\nB & \"C\" \u00e9[3]\n"));
    EXPECT_TRUE(o.outline->editorState()->isStatusVisible());
}

TEST(OPMLImporter, ExpansionNumbersMustAscendAndStatusHidesWithoutAny)
{
    exchange::Outline o;
    CVOPMLImporter importer(o.outline.get());
    ASSERT_TRUE(importer.importData(R"(<opml><head><expansionState>3,1</expansionState></head><body>
<outline text="A"><outline text="A1"><outline text="x"/></outline><outline text="A2"><outline text="y"/></outline></outline>
</body></opml>)"));
    // The rows number A 0, A1 1, x 2, A2 3 and y 4. Number 3 opens A2; the 1 after it is lower
    // than the number already reached, so A1 stays closed although it has a child. Rows inside a
    // closed parent count too.
    EXPECT_EQ(describe(o.root()), QStringLiteral("A\n  A1\n    x\n  A2+\n    y\n"));
    // No row here carries a _status attribute, so the importer hides the status column.
    EXPECT_FALSE(o.outline->editorState()->isStatusVisible());

    exchange::Outline bodiless;
    CVOPMLImporter second(bodiless.outline.get());
    // A file without a body is a valid import of no rows, not a failure, and the topic column
    // still takes its title from the text attribute.
    ASSERT_TRUE(second.importData("<opml><head/></opml>"));
    EXPECT_TRUE(bodiless.root()->children().empty());
    EXPECT_EQ(titles(bodiless.outline.get()), QStringList({QStringLiteral("text")}));
}

TEST(OPMLImporter, DamagedOrHostileFilesLeaveTheOutlineAlone)
{
    // One level more than the bound, and well formed, so depth is the sole ground for refusing it.
    QByteArray deep = "<opml><body>";
    for (int i = 0; i < CVImportLimits::MaxDepth + 1; ++i)
        deep += "<outline text=\"d\">";
    for (int i = 0; i < CVImportLimits::MaxDepth + 1; ++i)
        deep += "</outline>";
    // The attributes a0, a1 and so on would each need a column. Together with the one for text
    // that makes MaxColumns + 1.
    QByteArray wide = "<opml><body><outline text=\"wide\"";
    for (int i = 0; i < CVImportLimits::MaxColumns; ++i)
        wide += " a" + QByteArray::number(i) + "=\"v\"";
    wide += "/></body></opml>";
    deep += "</body></opml>";
    const QByteArray cases[] = {
        "<opml><body><outline text=\"a\"></body></opml>",
        "not xml at all",
        // An external entity is never fetched: the file does not load.
        "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<opml><body><outline text=\"&x;\"/></body></opml>",
        // Entities that multiply stop at the expansion bound.
        "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<opml><body><outline text=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/></body></opml>",
        deep,
        wide,
    };
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.left(60).constData());
        exchange::Outline o;
        // A successful import renames the topic column to "text", so comparing titles also catches
        // an importer that begins changing the outline before it knows that the file will load.
        const QStringList before = titles(o.outline.get());
        CVOPMLImporter importer(o.outline.get());
        EXPECT_FALSE(importer.importData(data));
        EXPECT_TRUE(o.root()->children().empty());
        EXPECT_EQ(titles(o.outline.get()), before);
    }
}

TEST(OPMLImporter, BoundsRefuseWithAReasonAndNestingUpToTheBoundLoads)
{
    // Builds a well-formed file with exactly the given number of outline elements inside one
    // another, so the two imports below differ by a single level.
    auto nested = [](int levels) {
        QByteArray data = "<opml><body>";
        for (int i = 0; i < levels; ++i)
            data += "<outline text=\"d\">";
        for (int i = 0; i < levels; ++i)
            data += "</outline>";
        return data + "</body></opml>";
    };
    exchange::Outline o;
    CVOPMLImporter refused(o.outline.get());
    EXPECT_FALSE(refused.importData(nested(CVImportLimits::MaxDepth + 1)));
    EXPECT_EQ(refused.failureReason(), CVImportLimits::tooDeepReason());

    // The same outline is used again after the refusal, which also shows that the failed import
    // left nothing behind. Nesting of exactly MaxDepth must load in full.
    CVOPMLImporter importer(o.outline.get());
    ASSERT_TRUE(importer.importData(nested(CVImportLimits::MaxDepth)));
    EXPECT_EQ(o.root()->maximumDepth(0), CVImportLimits::MaxDepth);
}

TEST(OPMLImporter, AValueWithAnUndeclaredEntityIsLeftOutAndTheRestLoads)
{
    exchange::Outline o;
    CVOPMLImporter importer(o.outline.get());
    ASSERT_TRUE(importer.importData("<opml><head><title>T&nosuch;</title></head><body>"
                                    "<outline text=\"a&nosuch;b\" _note=\"kept &eacute;\" owner=\"&x;\"/>"
                                    "<outline text=\"next\" owner=\"ann\"/></body></opml>"));
    // The whole value goes, not just the reference: "a&nosuch;b" leaves an empty topic rather than
    // "ab". The note survives because &eacute; is a known name. The first row's owner is empty and
    // so is not printed, but ann in the second row shows that the column exists.
    EXPECT_EQ(describe(o.root()), QStringLiteral("{kept \u00e9}\nnext|ann\n"));
}

TEST(OPMLImporter, ExportReadsBackRowsNotesStatusColumnsAndExpansion)
{
    exchange::Sample sample;
    // An XML reader turns raw tabs and line breaks in attribute values into spaces, so this note
    // comes back unchanged only if the exporter writes them as character references and escapes
    // the markup and the quotes.
    sample.plan->setStringForColumn(QStringLiteral("tab\there <&> \"q\" 'a'\nline\nend"), sample.outline->noteColumn());
    sample.milk->setStateInColumn(1, sample.outline->statusColumn());
    // The importer titles the topic column "text", so the sample gets the same title to make the
    // two lists comparable.
    sample.outline->outlineColumn()->setTitle(QStringLiteral("text"));
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(sample.top(), false, QStringLiteral("Trip"));
    exchange::Outline back;
    CVOPMLImporter importer(back.outline.get());
    ASSERT_TRUE(importer.importData(opml));
    EXPECT_EQ(describe(back.root()), describe(sample.root()));
    EXPECT_EQ(titles(back.outline.get()), titles(sample.outline.get()));
}

// Rows read straight from the bytes come out as the stream reader reads
// them: the same rows, columns, refusals and file written back. What the
// scan leaves alone (other encodings, entities beyond the predefined ones,
// prefixes, values to normalise, text in the body) the reader reads whole.
TEST(OPMLImporter, RowsScannedFromTheBytesReadAsTheStreamReaderReadsThem)
{
    // The exporter's own output is the first input worth scanning, so the sample is given one more
    // status value to put a _status attribute on a second kind of row.
    exchange::Sample sample;
    sample.milk->setStateInColumn(1, sample.outline->statusColumn());
    const QByteArray ownExport = CVOPMLExporter::OPMLRepresentationForItems(sample.top(), true, QStringLiteral("Trip"));
    QByteArray deep = "<opml><body>";
    for (int i = 0; i < CVImportLimits::MaxDepth + 1; ++i)
        deep += "<outline text=\"d\">";
    for (int i = 0; i < CVImportLimits::MaxDepth + 1; ++i)
        deep += "</outline>";
    deep += "</body></opml>";
    struct Case {
        const char *name;
        QByteArray data;
        // Says whether the byte scan is expected to read the file by itself. False does not mean
        // refusal: a document may go to the stream reader and load there, or be refused by it.
        bool scanned;
    };
    // The cases marked true mark out what the scan must handle alone: the predefined entities and
    // number references, either kind of quote, comments, a second body, white space around an
    // equals sign, and tabs and line ends to normalise inside values. The malformed ones are
    // marked false so that the stream reader alone decides on the refusal and its reason.
    const Case cases[] = {
        {"generated", corvel::foreignfixture::opml(corvel::foreignfixture::rows(300)), true},
        {"own export with its column list", ownExport, true},
        {"references, quotes, comments, a second body",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?>"
         "<!-- top --><opml version=\"2.0\"><head><title>T &amp; U</title><expansionState>0, 1</expansionState>"
         "<ownerName a=\"&lt;\">x</ownerName></head><body>\r\n<!-- a - b -->"
         "<outline text='single \"q\"' url=\"http://x/?a=1&amp;b=2\" empty=\"\" >"
         "<outline text=\"&#x1F600; &#233;\xC3\xA9\" _status=\"checked\"/></outline >\r\n"
         "<outline text=\"b\" _status=\"mixed\" _note=\"n &gt; m\" owner = 'o'/></body>"
         "<body><outline text=\"second body\" owner=\"p\"/></body></opml>",
         true},
        {"empty body", "<opml><head/><body></body></opml>", true},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml><body><outline text=\"caf\xE9\"/></body></opml>", false},
        {"a second declaration", "<opml><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><body><outline text=\"a\"/></body></opml>", false},
        {"document type", "<!DOCTYPE opml [<!ENTITY e \"ent\">]><opml><body><outline text=\"&e;\"/></body></opml>", false},
        {"HTML entity", "<opml><body><outline text=\"caf&eacute;\"/></body></opml>", false},
        {"undeclared entity", "<opml><body><outline text=\"a\" owner=\"&nosuch;\"/></body></opml>", false},
        {"prefixed attribute", "<opml xmlns:x=\"urn:x\"><body><outline text=\"a\" x:y=\"1\"/></body></opml>", false},
        {"white space to normalise", "<opml><body><outline text=\"a\tb\nc\"/></body></opml>", true},
        {"line ends to normalise",
         "<opml><body>\r\n<outline text=\"a\r\nb\rc\n\rd\r\r\ne\r\" _note=\"\r\n&#13;&#10;&#9;x\t\r\"/></body></opml>", true},
        {"text in the body", "<opml><body>stray<outline text=\"a\"/></body></opml>", false},
        {"CDATA in the head", "<opml><head><title><![CDATA[<t>]]></title></head><body><outline text=\"a\"/></body></opml>", false},
        {"marked noncharacters", "<opml><body><outline text=\"a\xEF\xB7\x90\xEF\xB7\x91\" owner=\"o\"/></body></opml>", false},
        {"bytes not UTF-8", "<opml><body><outline text=\"a\xFF\"/></body></opml>", false},
        {"attribute given twice", "<opml><body><outline text=\"a\" text=\"b\"/></body></opml>", false},
        {"attributes run together", "<opml><body><outline text=\"a\"owner=\"b\"/></body></opml>", false},
        {"space before an equals sign", "<opml><body><outline text=\"a\" ur =\"u\" type=\"link\"/></body></opml>", true},
        {"less-than in a value", "<opml><body><outline text=\"a<b\"/></body></opml>", false},
        {"ends mismatched", "<opml><body><outline text=\"a\"></outlines></body></opml>", false},
        {"double hyphen in a comment", "<opml><body><!-- a -- b --><outline text=\"a\"/></body></opml>", false},
        {"malformed after the body", "<opml><body><outline text=\"a\"/></body><head></opml>", false},
        {"nested past the bound", deep, false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The fuzzer's seeds, whichever way each reads.
    const QDir corpus(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/fuzz/corpus/opml_import"));
    const QStringList seeds = corpus.entryList(QDir::Files);
    ASSERT_FALSE(seeds.isEmpty());
    std::vector<QByteArray> seedData;
    for (const QString &seed : seeds) {
        QFile file(corpus.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        seedData.push_back(file.readAll());
    }
    for (size_t i = 0; i < seedData.size(); ++i)
        all.push_back({"fuzz seed", seedData[i], false});
    for (const Case &c : all) {
        const bool isSeed = std::strcmp(c.name, "fuzz seed") == 0;
        // Seeds share one name, so their first 80 bytes are added to the trace to tell a failing
        // one from the rest.
        SCOPED_TRACE((QByteArray(c.name) + (isSeed ? QByteArray(": ") + c.data.left(80) : QByteArray())).constData());
        exchange::Outline scannedOutline;
        CVOPMLImporter scanned(scannedOutline.outline.get());
        const bool scannedOK = scanned.importData(c.data);
        // For seeds only agreement between the two ways of reading counts, not which of them was
        // used.
        if (!isSeed)
            EXPECT_EQ(scanned.scannedBytes(), c.scanned);
        exchange::Outline readOutline;
        CVOPMLImporter read(readOutline.outline.get());
        // Must come before importData: it switches the byte scan off, so this second import is the
        // reference result. The check on scannedBytes below confirms that the two ways were really
        // compared.
        read.setScansBytes(false);
        EXPECT_EQ(scannedOK, read.importData(c.data));
        EXPECT_FALSE(read.scannedBytes());
        // A refusal must also give the same reason, so that what the user is told does not depend
        // on the way the file was read.
        EXPECT_EQ(scanned.failureReason(), read.failureReason());
        EXPECT_EQ(describe(scannedOutline.root()), describe(readOutline.root()));
        EXPECT_EQ(titles(scannedOutline.outline.get()), titles(readOutline.outline.get()));
        EXPECT_EQ(scanned.usesStatus(), read.usesStatus());
        QList<CVItem *> scannedTop, readTop;
        for (const platform::Ref<CVItem> &row : scannedOutline.root()->children())
            scannedTop.append(row.get());
        for (const platform::Ref<CVItem> &row : readOutline.root()->children())
            readTop.append(row.get());
        // Comparing the written files covers whatever the exporter writes that describe and titles
        // do not print.
        const QByteArray exported = CVOPMLExporter::OPMLRepresentationForItems(scannedTop, false, QStringLiteral("t"));
        EXPECT_EQ(exported, CVOPMLExporter::OPMLRepresentationForItems(readTop, false, QStringLiteral("t")));
        // What was read writes back as XML a strict reader takes.
        QXmlStreamReader strict(exported);
        // With namespace processing on, a prefix without a declaration is an error, so attribute
        // names the exporter writes must be valid in that sense too.
        strict.setNamespaceProcessing(true);
        while (!strict.atEnd())
            strict.readNext();
        // An empty export is let through because the reader reports an empty document as ending
        // too early.
        EXPECT_TRUE(exported.isEmpty() || !strict.hasError()) << qPrintable(strict.errorString());
    }
}

TEST(BookmarksImporter, BookmarkListsKeepNestingLabelsAndAnnotations)
{
    exchange::Outline o;
    // Lists nest through "children". An entry with an address becomes its label followed by the
    // address in angle brackets, the annotation becomes the note, and an entry with an empty label
    // still makes a row.
    const QVariantList list = {
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Folder")},
                    {QStringLiteral("children"),
                     QVariantList{QVariantMap{{QStringLiteral("address"), QStringLiteral("https://example.org/a")},
                                              {QStringLiteral("label"), QStringLiteral("Example")},
                                              {QStringLiteral("annotation"), QStringLiteral("read later")}},
                                  QVariantMap{{QStringLiteral("label"), QString()}}}}},
    };
    const QList<platform::Ref<CVItem>> rows = CVPellixBookmarksPlistImporter::itemsFromPropertyList(list, o.outline.get());
    ASSERT_EQ(rows.size(), 1);
    // The importer returns the rows without placing them in the outline, so the test attaches the
    // single top row itself before printing.
    o.root()->addChildItem(rows[0].get());
    EXPECT_EQ(describe(o.root()), QStringLiteral("Folder\n  Example <https://example.org/a>{read later}\n  \n"));
}

} // namespace
