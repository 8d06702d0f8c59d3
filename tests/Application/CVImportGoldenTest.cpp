// What the importers read from generated files of other programs stays what
// it was: each file of tests/support/ForeignFixture.h opens through the
// document's read road and is dumped (columns, then every row with its depth,
// expansion, cells and note) and compared with a dump kept in
// tests/Application/import-golden/. CORVEL_WRITE_IMPORT_GOLDEN=1 writes the
// dumps instead (for a change that means to read differently).
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "CVDocumentTestSupport.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSStyle.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QDebug>
#include "support/ForeignFixture.h"

using namespace doctest;

namespace {

namespace ff = corvel::foreignfixture;

void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QString escaped(QString s)
{
    return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

QString dump(CVOutline *outline)
{
    QString out;
    const QList<CVColumn *> columns = outline->columns();
    for (CVColumn *column : columns)
        out += QStringLiteral("column %1 type %2%3%4\n")
                   .arg(escaped(column->title()), QString::number(column->typeCode()),
                        column == outline->outlineColumn() ? QStringLiteral(" outline") : QString(),
                        column == outline->noteColumn() ? QStringLiteral(" note") : QString());
    out += QStringLiteral("status visible %1\n").arg(outline->editorState()->isStatusVisible() ? 1 : 0);
    std::vector<std::pair<CVItem *, int>> stack;
    const auto &top = outline->rootItem()->children();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        out += QString(depth, QLatin1Char('.')) + (item->isExpanded() ? QStringLiteral("+") : QStringLiteral("-"));
        if (CVColumn *status = outline->statusColumn())
            out += QStringLiteral(" [%1]").arg(item->stateInColumn(status));
        for (CVColumn *column : columns)
            out += QStringLiteral(" |") + escaped(item->stringValueForColumn(column));
        out += QLatin1Char('\n');
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), depth + 1});
    }
    return out;
}

QString shown(const QVariant &value)
{
    QString out;
    QDebug(&out).nospace().noquote() << value;
    return escaped(out);
}

QString localValues(const VSStyle *style)
{
    QStringList values;
    QStringList keys = style->copyLocallyDefinedAttributeKeys();
    keys.sort();
    for (const QString &key : keys)
        values.append(key + QLatin1Char('=') + shown(style->localValueForAttributeKey(key)));
    values.append(QStringLiteral("named %1").arg(style->inheritedStyles().size()));
    return values.join(QLatin1Char(' '));
}

// What styled text reads as: the row and level styles made, and every
// cell's runs with the attributes they show and the run style's own values.
QString styleDump(CVOutline *outline)
{
    using namespace platform;
    const QStringList shownAttributes = {FontFamilyAttributeName,        FontSizeAttributeName,
                                         FontWeightAttributeName,        FontItalicAttributeName,
                                         ForegroundColorAttributeName,   UnderlineStyleAttributeName,
                                         StrikethroughStyleAttributeName, SuperscriptAttributeName,
                                         BaselineOffsetAttributeName};
    QString out;
    std::vector<std::pair<CVItem *, int>> stack{{outline->rootItem(), -1}};
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        const QString indent(std::max(depth, 0), QLatin1Char('.'));
        for (int d = 0; d < item->currentlyDefinedStyleDepth(); ++d)
            if (VSStyle *style = item->madeStyleForDepth(d))
                out += indent + QStringLiteral("style %1: %2\n").arg(d).arg(localValues(style));
        for (CVColumn *column : outline->columns()) {
            bool hasValue = false;
            CVTextStorage *text = item->valueForColumnCreateHasValue(column, false, &hasValue).textStorage();
            if (!text || text->length() == 0)
                continue;
            out += indent + QStringLiteral("cell %1\n").arg(escaped(column->title()));
            const AttributedString &string = text->attributedString();
            string.enumerateAttributesInRange(Range(0, string.length()), [&](const AttributeDictionary &a, Range r, bool &) {
                out += indent + QStringLiteral("  run \"%1\"").arg(escaped(string.string().mid(r.location, r.length)));
                for (const QString &name : shownAttributes)
                    if (a.contains(name))
                        out += QLatin1Char(' ') + name + QLatin1Char('=') + shown(a.value(name));
                if (const Ref<VSStyle> style = text->styleAtIndex(r.location))
                    out += QStringLiteral(" | ") + localValues(style.get());
                out += QLatin1Char('\n');
            });
        }
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), depth + 1});
    }
    return out;
}

QString goldenPath(const QString &name)
{
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/import-golden/") + name + QStringLiteral(".txt");
}

void compareWithGolden(const QString &name, const QString &got)
{
    QFile golden(goldenPath(name));
    if (qEnvironmentVariableIntValue("CORVEL_WRITE_IMPORT_GOLDEN") == 1) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(golden).path()));
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(got.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QString expected = QString::fromUtf8(golden.readAll());
    // Line by line, so a difference shows where it is.
    const QStringList a = expected.split(QLatin1Char('\n')), b = got.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("<none>");
        const QString y = i < b.size() ? b[i] : QStringLiteral("<none>");
        ASSERT_EQ(x.toStdString(), y.toStdString()) << "line " << i + 1;
    }
}

class ImportGoldenFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        const auto factory = [] { return Ref<platform::Document>(platform::make<CVDocument>()); };
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(), factory);
        CVDocumentForeignOutlines::registerDocumentTypes(*platform::DocumentController::shared(), factory);
    }
};

} // namespace

TEST_F(ImportGoldenFixture, GeneratedFilesReadAsTheyAlwaysHave)
{
    const QList<ff::Row> rows = ff::rows(240);
    struct Case {
        const char *name;
        const char *file;
        QString type;
        QByteArray data;
    };
    const Case cases[] = {
        {"opml", "Generated.opml", CVOPMLDocumentType, ff::opml(rows)},
        // What the rows of a body meet besides rows: other elements, rows inside them,
        // a second body, text in rows, an undeclared entity, attributes in another order.
        {"opml-odd", "Odd.opml", CVOPMLDocumentType,
         "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><expansionState>0, 3,x,5</expansionState></head><body>"
         "<outline text=\"A\" b=\"1\" a=\"2\">text in a row<outline a=\"3\" text=\"A1\" _status=\"checked\"/>"
         "<extra><outline text=\"hidden\" z=\"9\"/></extra><outline text=\"A2 &eacute;\" b=\"&nosuch;\" _note=\"n\"/>"
         "</outline><group><outline text=\"not a row\"/></group><outline text=\"B\"><outline text=\"B1\">"
         "<outline text=\"B1a\" c=\"x&#10;y\"/></outline></outline></body><body><outline text=\"C\" a=\"second\"/>"
         "</body><outline text=\"outside\"/></opml>"},
        {"tabbed-text", "Generated.txt", NSStringPboardType, ff::tabbedText(rows).toUtf8()},
        {"spaced-text", "Spaced.txt", NSStringPboardType, ff::spacedText(rows).toUtf8()},
        {"more-text", "Generated.moretext", CVMORETextDocumentType, ff::moreText(rows).toUtf8()},
        {"more", "Generated.more", CVMOREDocumentType, ff::moreFile(rows)},
        {"acta", "Generated.acta", CVActaDocumentType, ff::actaFile(rows)},
        {"plist", "Generated.plist", CVPlistDocumentType, ff::propertyList(rows)},
        {"sample", "Generated.sample", CVSampleDocumentType, ff::sample(rows).toUtf8()},
        {"rtf", "Generated.rtf", CVRTFPboardType, ff::rtf(rows)},
        {"concurrence", "Generated.concur", CVConcurrenceDocumentType, ff::concurrenceArchive(rows)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString file = path(QString::fromLatin1(c.file));
        if (c.type == CVConcurrenceDocumentType) {
            ASSERT_TRUE(QDir().mkpath(file));
            writeFile(file + QStringLiteral("/TextArchive.txtconcur"), c.data);
        } else {
            writeFile(file, c.data);
        }
        Ref<CVDocument> doc = open(file, c.type);
        ASSERT_TRUE(doc);
        compareWithGolden(QString::fromLatin1(c.name), dump(doc->outline()));
    }
}

// Styles of RTF: words and whole rows in other fonts, faces, sizes and
// colours, siblings that share a look (which moves up to their parent's
// level style) and rows that do not; and the generated file, every row in
// one font.
TEST_F(ImportGoldenFixture, StyledTextKeepsItsStylesRunsAndAttributes)
{
    const QByteArray styled =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}{\\f2\\fmodern Courier;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n\\f0\\fs24 "
        "Plain topic\\tab second {\\b bold} field\\par\n"
        "\\tab Child {\\i italic} and {\\cf1 red}\\tab {\\f1 Times field}\\par\n"
        "\\tab\\tab {\\b Whole bold row}\\tab {\\b bold too}\\par\n"
        "\\tab\\tab {\\fs36 Big}\\tab plain\\par\n"
        "\\tab {\\f2 Courier whole}\\par\n"
        "{\\f1\\fs28 Times 14 top}\\tab {\\ul under}{\\strike strike}\\par\n"
        "{\\f1\\fs28 Times 14 second}\\par\n"
        "\\tab {\\f1\\fs28 Times child}\\par\n"
        "\\tab {\\f1\\fs28 Times child 2}\\par\n"
        "{\\cf2 blue {\\super sup} and {\\sub sub}}\\par\n"
        "}\n";
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {{"rtf-styled-styles", styled}, {"rtf-styles", ff::rtf(ff::rows(40))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".rtf"));
        writeFile(file, c.data);
        Ref<CVDocument> doc = open(file, CVRTFPboardType);
        ASSERT_TRUE(doc);
        compareWithGolden(QString::fromLatin1(c.name), dump(doc->outline()) + styleDump(doc->outline()));
    }
}

// A word processor's pages of many looks, every field of every row in runs
// of them over its column's base styles, save as they always have: read
// whole, and read first screen first, the saved file holds what it held.
TEST_F(ImportGoldenFixture, StyledTextSavesAsItAlwaysHas)
{
    const auto pages = [](qsizetype rows) {
        QByteArray data = ff::styledRtf(ff::rows(rows));
        data.insert(data.lastIndexOf('}'), "{\\fs32 Larger} and {\\ul under}\\tab {\\b\\i both} {\\cf1\\f1 red Times}\\par\n"
                                           "\\tab {\\super up} {\\strike struck}\\tab {\\fs24 twelve} plain\\par\n");
        return data;
    };
    const auto saved = [&](const QString &file, bool firstScreenFirst) {
        CVDocument::setShowsFirstRowsEarly(firstScreenFirst);
        const Ref<CVDocument> doc = open(file, CVRTFPboardType);
        CVDocument::setShowsFirstRowsEarly(false);
        EXPECT_TRUE(doc);
        if (!doc)
            return QByteArray();
        EXPECT_EQ(doc->hasRowsStillToRead(), firstScreenFirst);
        if (doc->hasRowsStillToRead())
            doc->readRowsStillToRead();
        const QString to = file + (firstScreenFirst ? QStringLiteral(".early.cv3") : QStringLiteral(".cv3"));
        EXPECT_TRUE(save(doc.get(), to));
        QFile written(to);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        // Imported outlines save compressed: what they hold is the XML inside.
        const QByteArray raw = written.readAll();
        EXPECT_TRUE(raw.startsWith("\x1f\x8b"));
        // Rows and columns are named afresh each time: numbered in order instead.
        const QString xml = QString::fromUtf8(platform::decompressedData(raw));
        const QRegularExpression id(QStringLiteral(" id=\"([^\"]+)\""));
        QString numbered;
        qsizetype from = 0, count = 0;
        for (auto it = id.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            numbered += QStringView(xml).mid(from, m.capturedStart(1) - from);
            numbered += QString::number(++count);
            from = m.capturedEnd(1);
        }
        numbered += QStringView(xml).mid(from);
        return numbered.toUtf8();
    };
    const QString small = path(QStringLiteral("Pages.rtf"));
    writeFile(small, pages(30));
    const QByteArray bytes = saved(small, false);
    ASSERT_FALSE(bytes.isEmpty());
    compareWithGolden(QStringLiteral("rtf-styled-saved"), QString::fromUtf8(bytes));
    // Pages long enough to show their first screen first, each way of reading kept by its digest.
    const QString large = path(QStringLiteral("LongPages.rtf"));
    writeFile(large, pages(3000));
    QString digests;
    for (const bool firstScreenFirst : {false, true}) {
        const QByteArray longer = saved(large, firstScreenFirst);
        EXPECT_GT(longer.size(), bytes.size() * 50);
        digests += QStringLiteral("%1: %2 bytes, SHA-256 %3\n")
                       .arg(firstScreenFirst ? QStringLiteral("first screen first") : QStringLiteral("whole"))
                       .arg(longer.size())
                       .arg(QString::fromLatin1(QCryptographicHash::hash(longer, QCryptographicHash::Sha256).toHex()));
    }
    compareWithGolden(QStringLiteral("rtf-styled-saved-long"), digests);
}

namespace {

qsizetype rowCount(const CVItem *item)
{
    qsizetype count = 0;
    for (const auto &child : item->children())
        count += 1 + rowCount(child.get());
    return count;
}

QString widths(CVOutline *outline)
{
    QString out;
    for (CVColumn *column : outline->columns())
        out += QStringLiteral("%1 %2 %3\n").arg(escaped(column->title())).arg(column->width()).arg(column->minimumWidth());
    return out;
}

} // namespace

// A file named at launch shows its first screen of rows before the rest are
// made; once they are, the outline is the one a whole read makes (rows,
// cells, expansion, status, styles, columns and their widths). The first
// screen already has the whole outline's columns; OPML's their whole widths, a
// text's the widths its own lines ask (fitting every line still to come
// held the first screen back), as a whole read of those lines gives them.
TEST_F(ImportGoldenFixture, ImportsShowingTheirFirstRowsFirstEndAsWholeReads)
{
    const QList<ff::Row> rows = ff::rows(3000);
    // A late line with more fields than any before it: its columns show from the first screen on.
    const QString wider = ff::tabbedText(rows) + QStringLiteral("last\tof\tthe\trows\twith\tmore\tfields\tthan any\n");
    // A word processor's pages: runs in other faces, fonts and colours, rows sharing a look with their siblings.
    QByteArray wordProcessor = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}"
                               "{\\colortbl;\\red255\\green0\\blue0;}\n\\f0\\fs24 ";
    for (int i = 0; i < 600; ++i)
        wordProcessor += "Chapter " + QByteArray::number(i) + " with {\\b bold} words\\tab second field\\par\n"
                         "\\tab {\\f1\\fs28 Times child}\\par\n\\tab {\\f1\\fs28 Times child 2}\\par\n"
                         "\\tab\\tab {\\i italic} and {\\cf1 red}\\par\n{\\b Whole bold row}\\par\n";
    wordProcessor += "}\n";
    // Own rows' widths: the first screen is fitted to the rows it made, with no lines of text to compare.
    enum FirstScreen { Whole, WholeWidths, OwnLinesWidths, WidensLater, OwnRows };
    struct Case {
        const char *name;
        const char *file;
        QString type;
        QByteArray data;
        FirstScreen first;
    };
    const Case cases[] = {
        {"opml", "Generated.opml", CVOPMLDocumentType, ff::opml(rows), WholeWidths},
        // A column only the last row fills, past the first screen: its width shows from the first screen on.
        {"late column", "Late.opml", CVOPMLDocumentType,
         ff::opml(rows).replace("  </body>\n", "    <outline text=\"last\" late=\"a-word-that-only-the-last-row-holds\"/>\n  </body>\n"),
         WholeWidths},
        {"tabbed text", "Generated.txt", NSStringPboardType, ff::tabbedText(rows).toUtf8(), OwnLinesWidths},
        {"spaced text", "Spaced.txt", NSStringPboardType, ff::spacedText(rows).toUtf8(), OwnLinesWidths},
        {"wider last line", "Wider.txt", NSStringPboardType, wider.toUtf8(), OwnLinesWidths},
        // The topic widens for the last line once it is made.
        {"long word last", "LongLast.txt", NSStringPboardType,
         (ff::tabbedText(rows) + QStringLiteral("a-topic-word-that-only-the-last-line-holds-and-no-other\n")).toUtf8(),
         WidensLater},
        // Read whole: a second body (what follows the rows changes the outline), Corvel's own export.
        {"two bodies", "Two.opml", CVOPMLDocumentType,
         ff::opml(rows).replace("  </body>\n", "  </body>\n  <body><outline text=\"second\" x=\"1\"/></body>\n"), Whole},
        {"MORE text", "Generated.moretext", CVMORETextDocumentType, ff::moreText(rows).toUtf8(), Whole},
        {"RTF", "Generated.rtf", CVRTFPboardType, ff::rtf(rows), OwnRows},
        {"word processor's RTF", "Pages.rtf", CVRTFPboardType, wordProcessor, OwnRows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.file));
        writeFile(file, c.data);
        CVDocument::setShowsFirstRowsEarly(false);
        const Ref<CVDocument> whole = open(file, c.type);
        ASSERT_TRUE(whole);
        ASSERT_FALSE(whole->hasRowsStillToRead());
        const qsizetype total = rowCount(whole->outline()->rootItem());
        CVDocument::setShowsFirstRowsEarly(true);
        const Ref<CVDocument> early = open(file, c.type);
        CVDocument::setShowsFirstRowsEarly(false);
        ASSERT_TRUE(early);
        ASSERT_EQ(early->hasRowsStillToRead(), c.first != Whole);
        if (c.first != Whole) {
            const qsizetype first = rowCount(early->outline()->rootItem());
            EXPECT_GT(first, 0);
            EXPECT_LT(first, total / 4);
            const QString shown = widths(early->outline());
            if (c.first == WholeWidths)
                EXPECT_EQ(shown.toStdString(), widths(whole->outline()).toStdString());
            if (c.first == WidensLater)
                EXPECT_NE(shown.toStdString(), widths(whole->outline()).toStdString());
            if (c.first != WholeWidths && c.first != OwnRows) {
                // The lines made, read whole: the widths of their columns (those only later lines add follow).
                const QString lines = path(QStringLiteral("First-") + QString::fromLatin1(c.file));
                writeFile(lines, QString::fromUtf8(c.data).split(QLatin1Char('\n')).mid(0, first).join(QLatin1Char('\n')).toUtf8()
                                     + '\n');
                const Ref<CVDocument> made = open(lines, c.type);
                ASSERT_TRUE(made);
                EXPECT_EQ(rowCount(made->outline()->rootItem()), first);
                const QString own = widths(made->outline());
                EXPECT_TRUE(shown.startsWith(own)) << "first screen:\n"
                                                   << shown.toStdString() << "lines made, read whole:\n"
                                                   << own.toStdString();
            }
            early->readRowsStillToRead();
            EXPECT_FALSE(early->hasRowsStillToRead());
        }
        EXPECT_EQ(rowCount(early->outline()->rootItem()), total);
        EXPECT_EQ(dump(early->outline()).toStdString(), dump(whole->outline()).toStdString());
        EXPECT_EQ(styleDump(early->outline()).toStdString(), styleDump(whole->outline()).toStdString());
        EXPECT_EQ(widths(early->outline()).toStdString(), widths(whole->outline()).toStdString());
    }
}
