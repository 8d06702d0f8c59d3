// The loaders of other programs' outlines: MORE and Acta files built byte
// by byte, Concurrence packages, property lists and process samples; their
// damaged and hostile forms.
#include "Exporting/ExchangeFixture.h"
#include "Importing/CVImportedPicture.h"
#include "Importing/CVOutlineActa.h"
#include "Importing/CVOutlineConcurrence.h"
#include "Importing/CVOutlineMORE.h"
#include "Importing/CVOutlinePlist.h"
#include "Importing/CVOutlineSample.h"
#include "Importing/ForeignFiles.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QuickDrawPictures.h"

using foreign::ActaRecord;
using foreign::ActaRun;
using foreign::MORETopic;

namespace {

// "topic|cells..." per row, two spaces a level, "+" after an expanded row, "{note}".
QString describe(CVItem *row, int level = 0)
{
    QString out;
    CVOutline *outline = row->outline();
    for (const platform::Ref<CVItem> &child : row->children()) {
        QStringList cells;
        // The note is left out of the cells because it is added in braces further down.
        for (CVColumn *column : outline->columns())
            if (!column->isNoteColumn())
                cells << child->stringValueForColumn(column);
        // The first cell stays even when empty, so a row without text still gives a line, and a
        // row with just a count reads "|1".
        while (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        out += QString(level * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|'));
        if (child->isExpanded())
            out += QLatin1Char('+');
        const QString note = child->stringValueForNoteColumn();
        if (!note.isEmpty())
            out += QStringLiteral("{%1}").arg(note);
        out += QLatin1Char('\n');
        out += describe(child.get(), level + 1);
    }
    return out;
}

// The handler is installed while the members are initialised and the earlier one comes back in the
// destructor, so a catcher covers its own scope. "lines" is declared first because the handler
// writes to it. The lambda holds this, so a catcher must not be copied or moved.
struct LogCatcher {
    QStringList lines;
    platform::LogHandler previous = platform::setLogHandler([this](const QString &line) { lines << line; });
    ~LogCatcher() { platform::setLogHandler(previous); }
    // Counts the lines that contain the part, not how often it occurs within them.
    int count(const QString &part) const { return int(lines.filter(part).size()); }
};

CVTextStorage *topicOf(CVItem *row)
{
    return row->valueForColumn(row->outline()->outlineColumn()).textStorage();
}

QVariant valueAt(CVTextStorage *text, qsizetype index, VSStyleAttribute *attribute)
{
    return text->styleAtIndex(index)->valueForAttribute(attribute);
}

QByteArray esc(char command, QByteArray tail = {})
{
    // 27 is the ESC byte that opens a command in MORE text; the command character and its data
    // follow.
    return QByteArray(1, 27) + command + tail;
}

QByteArray be16(quint16 v)
{
    // Returns the two bytes, big end first, so that test data can be built in one expression.
    QByteArray b;
    foreign::be16(b, v);
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b;
    foreign::be32(b, v);
    return b;
}

// The picture an imported attachment stores: "imported.tiff", decoded.
QImage storedPicture(CVTextStorage *text, qsizetype index)
{
    const platform::Ref<platform::TextAttachment> attachment = text->attributedString().attachmentAtIndex(index);
    // The null image has size 0 by 0, so the caller's size check fails instead of its pixel reads.
    if (!attachment || !attachment->fileWrapper())
        return QImage();
    EXPECT_EQ(attachment->fileWrapper()->preferredFilename(), QStringLiteral("imported.tiff"));
    QImage image;
    image.loadFromData(attachment->fileWrapper()->regularFileContents(), "TIFF");
    // One fixed format lets the tests compare colours and alpha whatever the TIFF reader returned.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(MOREImport, TopicsNestByLevelWithExpansionCommentsAndClones)
{
    exchange::Outline o;
    LogCatcher log;
    // A skipped topic with a comment uses one up; the clone copies "B" and its child.
    const QByteArray file = foreign::moreFile(
        {
            {0, 0x0001 | 0x0080, "A"},
            {1, 0x0010 | 0x0001, "B"},
            {2, 0, "B1"},
            {-1, 0x0080, "skipped"},
            {0, 0x0080, "C"},
            {1, 0x0020, {}, 1},
            {0, 0x0080, "D"},
        },
        {QByteArray("note A"), std::nullopt, QByteArray("used by the skipped topic"), QByteArray("note C")});
    // Four topics carry 0x0080 but just three comments have text. "A" takes the first, the empty
    // slot is passed over, the skipped topic uses the next and "C" gets "note C", which leaves "D"
    // without one and causes the single warning. The clone's number 1 leads to "B", the first
    // topic marked 0x0010.
    ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), file));
    EXPECT_EQ(describe(o.root()), QStringLiteral("A+{note A}\n"
                                                 "  B+\n"
                                                 "    B1\n"
                                                 "C{note C}\n"
                                                 "  B+\n"
                                                 "    B1\n"
                                                 "D\n"));
    EXPECT_EQ(log.count(QStringLiteral("Warning: more items marked as having comments than available outline comments.")), 1);
    EXPECT_FALSE(o.outline->editorState()->isStatusVisible());
    // The clone is a row of its own.
    CVItem *original = o.root()->children()[0]->children()[0].get();
    CVItem *clone = o.root()->children()[1]->children()[0].get();
    EXPECT_NE(original, clone);
    // Equal text is not enough: a clone that shared its identifier with the original could not be
    // told apart from it.
    EXPECT_NE(original->identifier(), clone->identifier());
}

TEST(MOREImport, EscapedTextSizesSuperscriptsColoursTabsAndLineFeeds)
{
    exchange::Outline o;
    // The length 10 counts the whole command: ESC, the command byte, these two length bytes and
    // three colour parts of two bytes.
    const QByteArray red = be16(10) + be16(65535) + be16(0) + be16(0);
    const QByteArray text = "ab" + esc('1', be16(18) + be16(0)) + "big" + esc('.') + "c" + esc('L') + "2" + esc('a') +
                            "x" + esc(13) + "y" + esc(9) + "z" + esc('8', red) + "r" + esc('/') + "n" +
                            esc('5', "1234") + esc('<', be16(6) + "..") + "\x8e";
    ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), foreign::moreFile({{0, 0, text}})));
    CVTextStorage *topic = topicOf(o.root()->firstChild());
    ASSERT_TRUE(topic);
    // The commands add no characters except 13 and 9, which become a line feed and a tab. '5' and
    // '<' vanish with their data, and the byte 0x8E is é in Mac Roman. The indexes below count in
    // this string: "big" is 2 to 4, "2" is 6, "r" is 12.
    EXPECT_EQ(topic->string(), QStringLiteral("abbigc2x\ny\tzrn\u00e9"));
    const double base = valueAt(topic, 0, VSFontSizeStyleAttribute).toDouble();
    EXPECT_EQ(valueAt(topic, 2, VSFontSizeStyleAttribute).toDouble(), 18.0);
    EXPECT_EQ(valueAt(topic, 4, VSFontSizeStyleAttribute).toDouble(), 18.0);
    // '.' ends the size run, so "c" is back at the size of "a".
    EXPECT_EQ(valueAt(topic, 5, VSFontSizeStyleAttribute).toDouble(), base);
    EXPECT_EQ(valueAt(topic, 6, VSBaselineSuperscriptStyleAttribute).toInt(), -1);
    // 'a' ends the lowering that 'L' began, so just the "2" sits below the line.
    EXPECT_EQ(valueAt(topic, 7, VSBaselineSuperscriptStyleAttribute).toInt(), 0);
    EXPECT_EQ(valueAt(topic, 12, VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
    EXPECT_NE(valueAt(topic, 13, VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
}

TEST(MOREImport, DamagedFilesAreRefusedAndBadCommandsEndTheText)
{
    // The damaged copies below each change one thing in this valid file, so a refusal has a single
    // cause.
    const QByteArray good = foreign::moreFile({{0, 0, "A"}});
    QByteArray wrongSignature = good;
    wrongSignature[5] = '4';
    QByteArray shortTopics = good;
    foreign::put32(shortTopics, 36, 1000);
    QByteArray badBlock = good;
    // The largest signed 32-bit number: a bounds check that added an offset to it in 32 bits would
    // overflow and let the block through.
    foreign::put32(badBlock, 48, 0x7FFFFFFF);
    struct Case {
        const char *name;
        QByteArray file;
    };
    for (const Case &c : {Case{"empty", {}}, Case{"wrong signature", wrongSignature}, Case{"header cut", good.left(40)},
                          Case{"topic table past the end", shortTopics}, Case{"text block past the end", badBlock}}) {
        SCOPED_TRACE(c.name);
        exchange::Outline o;
        LogCatcher log;
        EXPECT_FALSE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), c.file));
    }
    // A command of length 0 or past the text stops the text instead of looping or reading on.
    for (const QByteArray &text : {QByteArray("ok" + esc('8', be16(0))), QByteArray("ok" + esc('9', be16(400))),
                                   QByteArray("ok" + esc(char(0xF9), "\xff\xff\xff\xff")), QByteArray("ok\x1b")}) {
        exchange::Outline o;
        LogCatcher log;
        // The import still succeeds, since the damage is inside one topic's text, and what came
        // before the bad command is kept. The cases are a length of 0, one of 400 in a short text,
        // an oversized four-byte length and an ESC with nothing after it.
        ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), foreign::moreFile({{0, 0, text}})));
        EXPECT_EQ(describe(o.root()), QStringLiteral("ok\n"));
    }
}

TEST(MOREImport, PicturesBecomeImageAttachmentsOfTheirFrameWithTheCurrentAttributes)
{
    // The command: ESC 0xF9, its length, two bytes, the frame (top, left,
    // bottom, right: 6 by 5 away from zero), then the picture (4 by 3, red).
    const QByteArray picture = qdpict::filledPicture(QRect(0, 0, 4, 3), Qt::red);
    const QByteArray frame = be16(20) + be16(10) + be16(25) + be16(16);
    // 16 is the size of everything before the picture: ESC and command 2, length 4, two bytes,
    // frame 8.
    const QByteArray command = esc(char(0xF9), be32(quint32(16 + picture.size())) + be16(0) + frame + picture);
    // The length is right and just the picture data is bad, so the reader can step over the
    // command and go on with "c".
    const QByteArray unreadable = esc(char(0xF9), be32(16 + 8) + be16(0) + frame + QByteArray(8, '\x11'));
    const QByteArray text = "a" + esc('1', be16(18) + be16(0)) + command + esc('.') + "b" + unreadable + "c";
    exchange::Outline o;
    LogCatcher log;
    ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), foreign::moreFile({{0, 0, text}})));
    CVTextStorage *topic = topicOf(o.root()->firstChild());
    ASSERT_TRUE(topic);
    // The good picture stands as one attachment character, U+FFFC; the unreadable one leaves
    // nothing between "b" and "c".
    EXPECT_EQ(topic->string(), QStringLiteral("a\uFFFCbc"));
    // The picture lies between the size command and its end, so its character takes 18 points like
    // text would.
    EXPECT_EQ(valueAt(topic, 1, VSFontSizeStyleAttribute).toDouble(), 18.0);
    const QImage image = storedPicture(topic, 1);
    // The image has the frame's size, 16 - 10 by 25 - 20, not the picture's 4 by 3. The picture is
    // drawn unscaled from the top left corner, so (3, 2) is its last red pixel.
    ASSERT_EQ(image.size(), QSize(6, 5));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(4, 0)), 0); // the frame beyond the picture stays clear
    EXPECT_EQ(qAlpha(image.pixel(0, 3)), 0);
    EXPECT_EQ(log.count(QStringLiteral("Unable to read image from MORE file, localException: ")), 1);
}

// Each picture costs its image and a TIFF of it: a file's pictures share a
// budget of pixels, and those past it are left out.
TEST(ForeignPictures, PicturesOfOneFileShareAPixelBudget)
{
    // The limit is shared by all imports in the process, so the old value is kept and put back at
    // the end.
    const qint64 budget = CVImportedPicture::maxPixelsPerFile();
    CVImportedPicture::setMaxPixelsPerFile(100); // one 8-by-8 picture, not two
    const QByteArray picture = qdpict::filledPicture(QRect(0, 0, 8, 8), Qt::red);
    const QByteArray command = esc(char(0xF9), be32(quint32(16 + picture.size())) + be16(0) + be16(0) + be16(0) +
                                                   be16(8) + be16(8) + picture);
    {
        exchange::Outline o;
        LogCatcher log;
        ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), foreign::moreFile({{0, 0, "x" + command + "y" + command}})));
        // The first picture uses 64 of the 100 pixels and the second would need 128 in total, so
        // it is dropped while the text around it stays.
        EXPECT_EQ(topicOf(o.root()->firstChild())->string(), QStringLiteral("x\uFFFCy"));
        EXPECT_EQ(log.count(QStringLiteral("Unable to read image from MORE file")), 1);
    }
    {
        exchange::Outline o;
        LogCatcher log;
        ASSERT_TRUE(CVOutlineActa::_loadActaDocument(
            o.outline.get(), foreign::actaFile({{.level = 1, .kind = 2, .payload = picture},
                                                {.level = 1, .kind = 2, .payload = picture},
                                                {.level = 1, .payload = "After"}})));
        // The first picture fits although the MORE file above already spent 64 pixels, so counting
        // starts anew with each file. The second one leaves its row behind, empty.
        EXPECT_EQ(describe(o.root()), QStringLiteral("imported\n\nAfter\n"));
        EXPECT_EQ(log.count(QStringLiteral("localException: name = ")), 1);
    }
    CVImportedPicture::setMaxPixelsPerFile(budget);
}

TEST(MOREImport, NestingAndClonesAreBounded)
{
    // Levels that skip join the deepest row; clones outside the list are skipped.
    {
        exchange::Outline o;
        LogCatcher log;
        ASSERT_TRUE(CVOutlineMORE::_loadMOREDocument(
            o.outline.get(), foreign::moreFile({{5, 0, "A"}, {9, 0, "B"}, {0, 0x20, {}, 7}, {0, 0, "C"}})));
        // "A" asks for level 5 with no row above it and lands at the top; "B" asks for 9 and goes
        // one level below "A". The clone of topic 7 adds no row, and "C" follows as usual.
        EXPECT_EQ(describe(o.root()), QStringLiteral("A\n  B\nC\n"));
        EXPECT_EQ(log.count(QStringLiteral("clone of topic 7")), 1);
    }
    // Each clone of a row into itself doubles it: the budget stops the file.
    {
        // A clone copies "A" with all it holds by then, so the rows under and including "A" go 1,
        // 2, 4, 8 and would pass a million after twenty clones. The file must be refused, not cut
        // short.
        QList<MORETopic> topics{{0, 0x10, "A"}};
        for (int i = 0; i < 20; ++i)
            topics.append({1, 0x20, {}, 1});
        exchange::Outline o;
        LogCatcher log;
        EXPECT_FALSE(CVOutlineMORE::_loadMOREDocument(o.outline.get(), foreign::moreFile(topics)));
        EXPECT_EQ(log.count(QStringLiteral("clones make more than")), 1);
    }
}

TEST(ActaImport, RecordsNestWithRowStylesAndExpansion)
{
    exchange::Outline o;
    // Acta levels start at 1. The record of kind 7 has no text but keeps its place as an empty row
    // between "Top" and "Last".
    ASSERT_TRUE(CVOutlineActa::_loadActaDocument(
        o.outline.get(), foreign::actaFile({
                             {.level = 1, .payload = "Top", .font = 21, .face = 0x01 | 0x02, .size = 18, .expanded = true},
                             {.level = 2, .payload = "Child"},
                             {.level = 3, .payload = "Grandchild"},
                             {.level = 1, .kind = 7},
                             {.level = 1, .payload = "Last"},
                         })));
    EXPECT_EQ(describe(o.root()), QStringLiteral("Top+\n  Child\n    Grandchild\n\nLast\n"));
    // The row's style gives its topic the header's font (wherever the tidying of level styles keeps the values).
    CVItem *top = o.root()->firstChild();
    const platform::Ref<VSStyle> cell = top->createStyleForValueInColumn(o.outline->outlineColumn());
    EXPECT_EQ(cell->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);
    EXPECT_EQ(cell->valueForAttribute(VSFontFamilyNameStyleAttribute).toString(), QStringLiteral("Helvetica"));
    // The two face bits give the bold weight 9 here and the italic below; font 21 gives Helvetica.
    EXPECT_EQ(cell->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_TRUE(cell->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    // The record after the styled ones sets no face or size, so nothing of the first row's style
    // may carry over to it.
    const platform::Ref<VSStyle> last = o.root()->children()[2]->createStyleForValueInColumn(o.outline->outlineColumn());
    EXPECT_NE(last->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);
    EXPECT_FALSE(last->valueForAttribute(VSFontItalicStyleAttribute).toBool());
}

TEST(ActaImport, StyleRunsRunToTheEndAndLaterRunsOverride)
{
    exchange::Outline o;
    // A run has a start but no length. Red begins at character 5 and holds to 7, then the run at 8
    // replaces it up to the last character, 9.
    ASSERT_TRUE(CVOutlineActa::_loadActaDocument(
        o.outline.get(),
        foreign::actaFile({{.level = 1,
                            .payload = "0123456789",
                            .runs = {ActaRun{.first = 5, .red = 65535}, ActaRun{.first = 8, .red = 32768, .green = 32768}}},
                           {.level = 1,
                            .payload = "outlined",
                            .runs = {ActaRun{.first = 0x00010002, .face = 0x08 | 0x04, .blue = 65535}}}})));
    CVTextStorage *first = topicOf(o.root()->children()[0].get());
    EXPECT_NE(valueAt(first, 4, VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(valueAt(first, 5, VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(valueAt(first, 7, VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
    const QColor mid = valueAt(first, 9, VSFontFillColorStyleAttribute).value<QColor>();
    // 32768 of 65535 is a little over one half, hence a tolerance instead of an exact value.
    EXPECT_NEAR(mid.redF(), 0.5, 0.01);
    EXPECT_NEAR(mid.greenF(), 0.5, 0.01);
    EXPECT_EQ(mid.blue(), 0);
    // Only the low 16 bits of the first character count.
    CVTextStorage *second = topicOf(o.root()->children()[1].get());
    // 0x00010002 cut to its low 16 bits is 2, so character 1 is untouched and the run begins at
    // character 2.
    EXPECT_FALSE(valueAt(second, 1, VSFontStrokeWidthStyleAttribute).toDouble() > 0);
    EXPECT_EQ(valueAt(second, 2, VSFontStrokeWidthStyleAttribute).toDouble(), 3.0);
    // For outlined text the run's colour goes to the stroke, and the fill turns fully transparent.
    EXPECT_EQ(valueAt(second, 2, VSFontStrokeColorStyleAttribute).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(valueAt(second, 2, VSFontFillColorStyleAttribute).value<QColor>().alpha(), 0);
    EXPECT_EQ(valueAt(second, 2, VSUnderlineStyleStyleAttribute).toString(), QStringLiteral("single"));
}

TEST(ActaImport, DamagedFilesKeepTheRowsReadAndReportOnce)
{
    QStringList reports;
    // The reporter is shared by the process and holds a reference to the local list, so it must be
    // cleared before the test returns.
    CVOutlineActa::setDamagedFileReporter([&](const QString &title, const QString &) { reports << title; });
    const QByteArray whole = foreign::actaFile({{.level = 1, .payload = "A"}, {.level = 1, .payload = "Second row"}});
    struct Case {
        const char *name;
        QByteArray file;
        bool read;
        QString rows;
        int reports;
    };
    QByteArray version2 = whole;
    version2[1] = 2;
    // A file with a version word it knows counts as read, even if no row follows, and damage after
    // that is reported once. An empty file or another version is refused without a report.
    const Case cases[] = {
        {"whole", whole, true, QStringLiteral("A\nSecond row\n"), 0},
        {"last record cut short", whole.left(whole.size() - 12), true, QStringLiteral("A\n"), 1},
        {"no end mark", whole.left(whole.size() - 2), true, QStringLiteral("A\nSecond row\n"), 1},
        {"version word only", whole.left(2), true, QString(), 1},
        {"empty", QByteArray(), false, QString(), 0},
        {"other version", version2, false, QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reporter adds to one list for all cases, so it is emptied before each load.
        reports.clear();
        exchange::Outline o;
        LogCatcher log;
        EXPECT_EQ(CVOutlineActa::_loadActaDocument(o.outline.get(), c.file), c.read);
        EXPECT_EQ(describe(o.root()), c.rows);
        EXPECT_EQ(reports.size(), c.reports);
        if (c.reports)
            EXPECT_EQ(reports.first(), QStringLiteral("Error loading ACTA file"));
    }
    CVOutlineActa::setDamagedFileReporter({});
}

TEST(ActaImport, PictureTopicsBecomeImageAttachmentsDrawnOnWhite)
{
    qdpict::Builder picture(1, QRect(0, 0, 5, 4));
    picture.op(0x0E).u32(205).op(0x31).rect(QRect(1, 1, 2, 2)); // red
    exchange::Outline o;
    LogCatcher log;
    ASSERT_TRUE(CVOutlineActa::_loadActaDocument(
        o.outline.get(), foreign::actaFile({{.level = 1, .kind = 2, .payload = picture.finish(), .expanded = true},
                                            {.level = 2, .payload = "Inside"},
                                            {.level = 1, .payload = "After"}})));
    // A picture topic is an ordinary row for nesting: it keeps its expansion and its child, and
    // its text reads as the attachment's name, "imported".
    EXPECT_EQ(describe(o.root()), QStringLiteral("imported+\n  Inside\nAfter\n"));
    CVTextStorage *topic = topicOf(o.root()->firstChild());
    ASSERT_TRUE(topic);
    const QImage image = storedPicture(topic, 0);
    ASSERT_EQ(image.size(), QSize(5, 4));
    // Only the 2 by 2 square from (1, 1) is painted. The rest of an Acta picture is opaque white,
    // where the MORE import leaves unpainted parts of the frame clear.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(log.count(QStringLiteral("localException")), 0);
}

TEST(ActaImport, PicturesThatCannotBeDrawnLeaveAnEmptyTopicAndTheImportGoesOn)
{
    exchange::Outline o;
    LogCatcher log;
    ASSERT_TRUE(CVOutlineActa::_loadActaDocument(
        o.outline.get(), foreign::actaFile({{.level = 1, .kind = 2, .payload = QByteArray(40, '\x11')},
                                            {.level = 1, .payload = "After"}})));
    // The row stays without text so that the order of the rows is kept.
    EXPECT_EQ(describe(o.root()), QStringLiteral("\nAfter\n"));
    EXPECT_EQ(log.count(QStringLiteral("localException: name = ")), 1);
}

TEST(PlistImport, KeysAndIndexesBecomeRowsAndLeavesTheValueColumn)
{
    exchange::Outline o;
    const QByteArray plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>b</key><integer>1</integer>
<key>a</key><array><string>x</string><string>y</string></array>
<key>t</key><true/>
</dict></plist>)";
    ASSERT_TRUE(CVOutlinePlist::loadPlistData(o.outline.get(), plist));
    // Rows follow the order of the keys in the data, not the alphabet. Array items get their index
    // as the key, a row with children has no value, and true is written as 1.
    EXPECT_EQ(describe(o.root()), QStringLiteral("b|1\na\n  0|x\n  1|y\nt|1\n"));
    EXPECT_EQ(o.outline->outlineColumn()->title(), QStringLiteral("Key"));
    CVColumn *value = o.outline->lastColumn();
    EXPECT_EQ(value->title(), QStringLiteral("Value"));
    EXPECT_EQ(value->width(), 300);
    EXPECT_FALSE(o.outline->editorState()->isStatusVisible());

    exchange::Outline strings;
    // A strings table has no outer braces, yet it loads as a dictionary of key and value rows.
    ASSERT_TRUE(CVOutlinePlist::loadPlistData(strings.outline.get(), "\"Hello\" = \"Bonjour\";\n\"Bye\" = \"Salut\";\n"));
    EXPECT_EQ(describe(strings.root()), QStringLiteral("Hello|Bonjour\nBye|Salut\n"));

    // One is cut off in the middle; the other is well formed, but its root is a single string that
    // gives no rows.
    for (const QByteArray &bad : {QByteArray("<plist><dict><key>a</key>"), QByteArray("\"just a string\"")}) {
        exchange::Outline o2;
        LogCatcher log;
        EXPECT_FALSE(CVOutlinePlist::loadPlistData(o2.outline.get(), bad));
        EXPECT_TRUE(o2.root()->children().empty());
        // The columns are set up even when the load fails, though no row is added.
        EXPECT_EQ(o2.outline->lastColumn()->title(), QStringLiteral("Value"));
    }
}

TEST(ConcurrenceImport, ThePackagesArchiveGivesTheTree)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Plan.concur"));
    ASSERT_TRUE(QDir().mkpath(package));
    QFile archive(QDir(package).filePath(QStringLiteral("TextArchive.txtconcur")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(R"({ coreOutline = { text = "root"; children = (
        { text = "One"; children = ( { text = "One.1"; } ); },
        { children = (); },
        "not a node",
        { text = "Two"; } ); }; })");
    // Closed before the import so that the buffered text has reached the disk.
    archive.close();
    exchange::Outline o;
    ASSERT_TRUE(CVOutlineConcurrence::loadConcurrenceDocument(o.outline.get(), package));
    // The root node is not a row itself: its text is dropped and its children become the top
    // level. A node without text gives an empty row, while a list entry that is not a node gives
    // none.
    EXPECT_EQ(describe(o.root()), QStringLiteral("One\n  One.1\n\nTwo\n"));
    EXPECT_FALSE(o.outline->editorState()->isStatusVisible());

    exchange::Outline missing;
    LogCatcher log;
    EXPECT_FALSE(CVOutlineConcurrence::loadConcurrenceDocument(missing.outline.get(), dir.filePath(QStringLiteral("none"))));
    // Valid as a property list, but without the coreOutline key there is no tree to load.
    EXPECT_FALSE(CVOutlineConcurrence::loadConcurrenceArchive(missing.outline.get(), "{ other = 1; }"));
    EXPECT_TRUE(missing.root()->children().empty());
}

TEST(SampleImport, CallGraphLinesNestByIndentationAndSingleChainsOpen)
{
    exchange::Outline o;
    const QString text = QStringLiteral("Analysis of sampling\n"
                                        "Call graph:\n"
                                        "    100 Thread_1\n"
                                        "      100 start  100\n"
                                        "        90 main\n"
                                        "          90 run loop\n"
                                        "        10 other\n"
                                        "    5 Thread_2\n"
                                        "      5 wait  5\n"
                                        "\n"
                                        "    7 not part of the graph\n");
    // The number at the start of a line becomes the count and the rest the name; the second number
    // after "start" and "wait" is dropped. The blank line ends the graph, so the line with 7 is
    // not read.
    ASSERT_TRUE(CVOutlineSample::_loadSampleDocument(o.outline.get(), text));
    // A row whose parent has it alone is expanded.
    EXPECT_EQ(describe(o.root()), QStringLiteral("Thread_1|100\n"
                                                 "  start|100+\n"
                                                 "    main|90\n"
                                                 "      run loop|90\n"
                                                 "    other|10\n"
                                                 "Thread_2|5\n"
                                                 "  wait|5\n"));
    EXPECT_EQ(o.outline->outlineColumn()->title(), QStringLiteral("Stack"));
    CVColumn *count = o.outline->lastColumn();
    EXPECT_EQ(count->title(), QStringLiteral("Count"));
    EXPECT_EQ(count->typeCode(), CVNumberColumnType);
    EXPECT_EQ(count->width(), 100);
    EXPECT_EQ(dynamic_cast<CVNumberFormatter *>(count->formatter())->format(), QStringLiteral("0"));
    EXPECT_FALSE(o.outline->editorState()->isStatusVisible());
    EXPECT_FALSE(o.outline->editorState()->isNoteExpanded());

    // One chain of single calls opens all the way down.
    exchange::Outline chain;
    ASSERT_TRUE(CVOutlineSample::_loadSampleDocument(
        chain.outline.get(), QStringLiteral("Call graph:\n    3 a\n      3 b\n        3 c\n          3 d\n")));
    // "a" is open too, being the single row at the top; "d" has nothing to open.
    EXPECT_EQ(describe(chain.root()), QStringLiteral("a|3+\n  b|3+\n    c|3+\n      d|3\n"));
    // Broken indentation still keeps every line: too deep joins the line before, too shallow the top.
    exchange::Outline broken;
    ASSERT_TRUE(CVOutlineSample::_loadSampleDocument(
        broken.outline.get(), QStringLiteral("Call graph:\n    3 a\n              3 b\n  2 c\n1\n")));
    // "b" is indented far too deep and goes one level below "a"; "c" starts left of "a" and
    // returns to the top. The line "1" has a count and no name, which gives an empty first cell.
    EXPECT_EQ(describe(broken.root()), QStringLiteral("a|3\n  b|3\nc|2\n|1\n"));

    exchange::Outline none;
    LogCatcher log;
    // Without the "Call graph:" line the text is refused.
    EXPECT_FALSE(CVOutlineSample::_loadSampleDocument(none.outline.get(), QStringLiteral("no graph here\n")));
}
