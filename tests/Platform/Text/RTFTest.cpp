/*
 * Checks RTF and its folder form, RTFD, in both directions: strings that are written and read back
 * must keep their text, attributes, paragraph styles and files, and hand-written RTF must give a
 * known text or be refused with a reason. readRTF() records a failure but still returns a string,
 * so a test can carry on, and attributesOf() looks up a run by its words. Two tests pass our
 * output to other programs through runConverter(), and the last one runs the built converter. The
 * fixtures and that converter are found through environment variables.
 */
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/RTFDocument.h"
#include "Platform/Text/RTFReader.h"
#include "Platform/Text/RTFWriter.h"
#include "Platform/Text/TextAttachment.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSizeF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// If the variable is not set, the path starts at the root directory, and fixture() reports a file
// that cannot be opened.
QString fixturePath(const char *name)
{
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Platform/Text/fixtures/")
        + QLatin1String(name);
}

// EXPECT is used because ASSERT returns without a value and so works only in void functions. A
// file that cannot be opened therefore gives a recorded failure and an empty array.
QByteArray fixture(const char *name)
{
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    return file.readAll();
}

// Pass documentAttributes to get the document's settings as well; null leaves them out. On failure
// the reader's message is shown and an empty string returned, so later checks fail instead of
// reading a missing value.
AttributedString readRTF(const QByteArray &data, QVariantMap *documentAttributes = nullptr)
{
    QString error;
    std::optional<AttributedString> string = attributedStringWithRTFDocumentAttributes(data, documentAttributes, &error);
    EXPECT_TRUE(string.has_value()) << qPrintable(error);
    return string.value_or(AttributedString());
}

// The attributes of the first occurrence of needle.
AttributeDictionary attributesOf(const AttributedString &string, const QString &needle)
{
    qsizetype index = string.string().indexOf(needle);
    EXPECT_GE(index, 0) << qPrintable(needle) << " not in " << qPrintable(string.string());
    if (index < 0)
        return {};
    // Receives the whole run around the index. If the run ends before the needle does, part of the
    // needle has other attributes and the answer would hold for its beginning only. "bold" at 6 to
    // 9 in a run that ends at 11 is fine.
    Range range;
    AttributeDictionary attributes = string.attributesAtIndex(index, &range);
    EXPECT_GE(range.location + range.length, index + needle.size()) << qPrintable(needle) << " is split";
    return attributes;
}

// A missing weight converts to 0 and so counts as not bold; 600 and above count as bold.
bool isBold(const AttributeDictionary &attributes)
{
    return attributes.value(FontWeightAttributeName).toInt() >= 600;
}

bool isItalic(const AttributeDictionary &attributes)
{
    return attributes.value(FontItalicAttributeName).toBool();
}

// Takes over the base constructors and changes nothing else, so it can be made straight from a
// file wrapper.
class FileAttachment : public TextAttachment {
public:
    using TextAttachment::TextAttachment;
};

// An attachment that has no file and supplies text to stand for it in RTF.
class CustomAttachment : public TextAttachment {
public:
    // Keeps the attributes it is given and adds a link, so the RTFD test can tell that the
    // replacement's own attributes reach the output and not just its letters.
    std::optional<AttributedString> createCustomRTFRepresentationWithAttributes(
        const AttributeDictionary &attributes) const override
    {
        return AttributedString(QStringLiteral("[custom]"),
                                attributes.withValue(LinkAttributeName, QUrl(QStringLiteral("https://example.org/a"))));
    }
};

} // namespace

TEST(RTFTest, CharacterAttributesSurviveWriterAndReader)
{
    MutableAttributedString string;
    // Appends one run. attributesOf() finds the first occurrence of a word, so a new sample word
    // must not also occur inside an earlier one.
    auto add = [&](const QString &text, const AttributeDictionary &attributes) {
        string.appendAttributedString(AttributedString(text, attributes));
    };
    const AttributeDictionary base{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                                   {FontSizeAttributeName, 12.0}};
    add(QStringLiteral("plain "), base);
    add(QStringLiteral("bold "), base.withValue(FontWeightAttributeName, 700));
    add(QStringLiteral("italic "), base.withValue(FontItalicAttributeName, true));
    add(QStringLiteral("both "), base.withValue(FontWeightAttributeName, 700).withValue(FontItalicAttributeName, true));
    add(QStringLiteral("red "), base.withValue(ForegroundColorAttributeName, QColor(255, 0, 0)));
    add(QStringLiteral("onyellow "), base.withValue(BackgroundColorAttributeName, QColor(255, 255, 0)));
    // RTF counts font sizes in half points, so 18.5 can be written exactly, as 37.
    add(QStringLiteral("mono18 "), base.withValue(FontFamilyAttributeName, QStringLiteral("DejaVu Sans Mono"))
                                       .withValue(FontSizeAttributeName, 18.5));
    add(QStringLiteral("under "), base.withValue(UnderlineStyleAttributeName, int(UnderlineStyleSingle)));
    add(QStringLiteral("double "), base.withValue(UnderlineStyleAttributeName, int(UnderlineStyleDouble)));
    add(QStringLiteral("dotted "),
        base.withValue(UnderlineStyleAttributeName, int(UnderlineStyleSingle | UnderlinePatternDot)));
    add(QStringLiteral("struck "), base.withValue(StrikethroughStyleAttributeName, int(UnderlineStyleSingle)));
    add(QStringLiteral("up"), base.withValue(SuperscriptAttributeName, 1));
    add(QStringLiteral("down"), base.withValue(SuperscriptAttributeName, -1));
    add(QStringLiteral(" raised "), base.withValue(BaselineOffsetAttributeName, 3.0));
    add(QStringLiteral("link"), base.withValue(LinkAttributeName, QUrl(QStringLiteral("https://example.org/x?a=1"))));
    // Mixes what needs special treatment in RTF: a letter within Windows-1252, letters outside it,
    // an emoji that takes two UTF-16 units, the braces and backslash that are RTF's own syntax, a
    // tab and a no-break space.
    add(QStringLiteral(" caf\u00e9 \u0416 \u4e2d \U0001F600 {\\} \ttab\u00a0end"), base);

    const QByteArray rtf = RTFFromRangeDocumentAttributes(string, Range{0, string.length()});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    // The cast matters where char is signed: a byte such as 0xe9 would be negative there and pass
    // the comparison.
    for (char c : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "RTF is 7-bit";
    EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.org/x?a=1\""));
    EXPECT_TRUE(rtf.contains("caf\\u233\\'e9")); // \uN with its Windows-1252 fallback

    const AttributedString back = readRTF(rtf);
    EXPECT_EQ(back.string(), string.string());
    // The negative checks matter as much as the positive ones: they show that a run's formatting
    // ends with the run and does not leak into its neighbours.
    EXPECT_FALSE(isBold(attributesOf(back, QStringLiteral("plain"))));
    EXPECT_TRUE(isBold(attributesOf(back, QStringLiteral("bold"))));
    EXPECT_FALSE(isItalic(attributesOf(back, QStringLiteral("bold"))));
    EXPECT_TRUE(isItalic(attributesOf(back, QStringLiteral("italic"))));
    EXPECT_TRUE(isBold(attributesOf(back, QStringLiteral("both"))) && isItalic(attributesOf(back, QStringLiteral("both"))));
    EXPECT_EQ(attributesOf(back, QStringLiteral("red")).value(ForegroundColorAttributeName).value<QColor>(),
              QColor(255, 0, 0));
    // Text without a colour must come back without the attribute, not with an explicit black. The
    // same goes for the underline further down.
    EXPECT_FALSE(attributesOf(back, QStringLiteral("plain")).contains(ForegroundColorAttributeName));
    EXPECT_EQ(attributesOf(back, QStringLiteral("onyellow")).value(BackgroundColorAttributeName).value<QColor>(),
              QColor(255, 255, 0));
    const AttributeDictionary mono = attributesOf(back, QStringLiteral("mono18"));
    EXPECT_EQ(mono.value(FontFamilyAttributeName).toString(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(mono.value(FontSizeAttributeName).toDouble(), 18.5);
    EXPECT_EQ(attributesOf(back, QStringLiteral("plain")).value(FontFamilyAttributeName).toString(),
              QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(attributesOf(back, QStringLiteral("under")).value(UnderlineStyleAttributeName).toInt(),
              int(UnderlineStyleSingle));
    EXPECT_EQ(attributesOf(back, QStringLiteral("double")).value(UnderlineStyleAttributeName).toInt(),
              int(UnderlineStyleDouble));
    EXPECT_EQ(attributesOf(back, QStringLiteral("dotted")).value(UnderlineStyleAttributeName).toInt(),
              int(UnderlineStyleSingle | UnderlinePatternDot));
    EXPECT_EQ(attributesOf(back, QStringLiteral("struck")).value(StrikethroughStyleAttributeName).toInt(),
              int(UnderlineStyleSingle));
    EXPECT_FALSE(attributesOf(back, QStringLiteral("plain")).contains(UnderlineStyleAttributeName));
    EXPECT_EQ(attributesOf(back, QStringLiteral("up")).value(SuperscriptAttributeName).toInt(), 1);
    EXPECT_EQ(attributesOf(back, QStringLiteral("down")).value(SuperscriptAttributeName).toInt(), -1);
    EXPECT_EQ(attributesOf(back, QStringLiteral("raised")).value(BaselineOffsetAttributeName).toDouble(), 3.0);
    EXPECT_EQ(attributesOf(back, QStringLiteral("link")).value(LinkAttributeName).toUrl(),
              QUrl(QStringLiteral("https://example.org/x?a=1")));
    // The text right after the link must not have become part of it.
    EXPECT_FALSE(attributesOf(back, QStringLiteral(" caf")).contains(LinkAttributeName));
}

TEST(RTFTest, ParagraphStylesSurviveWriterAndReader)
{
    // Starts from a fresh style, so everything but the alignment keeps its default.
    auto style = [](TextAlignment alignment) {
        ParagraphStyle s;
        s.setAlignment(alignment);
        return s;
    };
    ParagraphStyle indented = style(LeftTextAlignment);
    indented.setHeadIndent(36);
    indented.setFirstLineHeadIndent(18);
    indented.setTailIndent(-24);
    indented.setParagraphSpacingBefore(6);
    indented.setParagraphSpacing(12);
    // Covers all four kinds of tab stop used here. RTF measures in twentieths of a point, so 100.5
    // becomes the whole number 2010 and comes back unchanged.
    indented.setTabStops({TextTab(LeftTabStopType, 50), TextTab(RightTabStopType, 100.5),
                          TextTab(CenterTabStopType, 200), TextTab(DecimalTabStopType, 300)});
    indented.setDefaultTabInterval(20);
    ParagraphStyle multiple = style(JustifiedTextAlignment);
    multiple.setLineHeightMultiple(1.5);
    multiple.setBaseWritingDirection(RightToLeftWritingDirection);
    ParagraphStyle exact = style(NaturalTextAlignment);
    // Equal minimum and maximum make the line height exact, unlike the multiple set on the style
    // before.
    exact.setMinimumLineHeight(14);
    exact.setMaximumLineHeight(14);
    exact.setLineSpacing(2);
    // An empty list is set on purpose: it must be read back as empty.
    exact.setTabStops({});

    // The index in this list is also the number in the paragraph's text, which is how the styles
    // are found again after reading. The default style comes last, so it follows paragraphs with
    // settings that must not carry over.
    const QList<ParagraphStyle> styles{style(LeftTextAlignment), style(RightTextAlignment),
                                       style(CenterTextAlignment), indented, multiple, exact,
                                       ParagraphStyle::defaultParagraphStyle()};
    MutableAttributedString string;
    for (qsizetype i = 0; i < styles.size(); ++i) {
        AttributeDictionary attributes{{ParagraphStyleAttributeName, QVariant::fromValue(styles[i])}};
        QString text = QStringLiteral("paragraph %1\tcolumn").arg(i);
        // The last paragraph has no line feed, which tests that its style survives without one and
        // that the reader adds none.
        if (i + 1 < styles.size())
            text += u'\n';
        string.appendAttributedString(AttributedString(text, attributes));
    }
    const AttributedString back = readRTF(RTFFromRangeDocumentAttributes(string, Range{0, string.length()}));
    // The loop uses positions in the text that was read back, so a different text has to stop the
    // test here.
    ASSERT_EQ(back.string(), string.string());
    for (qsizetype i = 0; i < styles.size(); ++i) {
        qsizetype index = back.string().indexOf(QStringLiteral("paragraph %1").arg(i));
        const ParagraphStyle read = back.attributesAtIndex(index).paragraphStyle();
        // Alignment and tab stops are compared on their own first, so a failure names the
        // property; the full comparison after them covers the rest.
        EXPECT_EQ(read.alignment(), styles[i].alignment()) << i;
        EXPECT_EQ(read.tabStops(), styles[i].tabStops()) << i;
        EXPECT_TRUE(read == styles[i]) << "paragraph " << i;
        // Every character of the paragraph, its line feed too, carries the style.
        EXPECT_TRUE(back.attributesAtIndex(back.paragraphRangeForRange(Range{index, 0}).location
                                           + back.paragraphRangeForRange(Range{index, 0}).length - 1)
                        .paragraphStyle() == styles[i]);
    }
}

TEST(RTFTest, DocumentAttributesAndCodePages)
{
    const AttributedString string(QStringLiteral("\u0416\u0443\u043a \u00e9"));
    // The title contains braces, which need escaping, and the author a letter that the chosen code
    // page, Windows-1251, does not have. Both must still come back unchanged.
    const QVariantMap attributes{
        {PaperSizeDocumentAttribute, QSizeF(595, 842)}, {LeftMarginDocumentAttribute, 72.0},
        {RightMarginDocumentAttribute, 54.0},           {TopMarginDocumentAttribute, 36.0},
        {BottomMarginDocumentAttribute, 18.0},          {TitleDocumentAttribute, QStringLiteral("A {title}")},
        {AuthorDocumentAttribute, QStringLiteral("Ann\u00e9")},
        {DefaultTabIntervalDocumentAttribute, 30.0},
        {CharacterEncodingDocumentAttribute, quint32(WindowsCP1251StringEncoding)},
    };
    const QByteArray rtf = RTFFromRangeDocumentAttributes(string, Range{0, string.length()}, attributes);
    EXPECT_TRUE(rtf.contains("\\ansicpg1251"));
    EXPECT_TRUE(rtf.contains("\\u1046\\'c6")); // Cyrillic fallback bytes in the document's code page
    EXPECT_TRUE(rtf.contains("\\u233?")); // not in 1251: a question mark
    QVariantMap read;
    EXPECT_EQ(readRTF(rtf, &read).string(), string.string());
    EXPECT_EQ(read.value(PaperSizeDocumentAttribute).toSizeF(), QSizeF(595, 842));
    // Paper size and encoding are left out of this loop and compared through typed conversions
    // instead.
    for (const QString *key : {&LeftMarginDocumentAttribute, &RightMarginDocumentAttribute,
                               &TopMarginDocumentAttribute, &BottomMarginDocumentAttribute,
                               &TitleDocumentAttribute, &AuthorDocumentAttribute,
                               &DefaultTabIntervalDocumentAttribute})
        EXPECT_EQ(read.value(*key), attributes.value(*key)) << qPrintable(*key);
    // The type was not among the attributes passed to the writer; it is the reader that reports
    // it.
    EXPECT_EQ(read.value(DocumentTypeDocumentAttribute).toString(), RTFTextDocumentType);
    EXPECT_EQ(read.value(CharacterEncodingDocumentAttribute).toUInt(), quint32(WindowsCP1251StringEncoding));

    // Without \u, bytes are read in the code page or the font's character set.
    EXPECT_EQ(readRTF("{\\rtf1\\ansi\\ansicpg1251 \\'c6\\'e8}").string(), QStringLiteral("\u0416\u0438"));
    // In the Mac Roman set that \mac selects, 8e is an e with an acute accent.
    EXPECT_EQ(readRTF("{\\rtf1\\mac \\'8e}").string(), QStringLiteral("\u00e9"));
    // Character set 161 is Greek, so the font's setting wins over the \ansi in the header and e1
    // is read as alpha.
    EXPECT_EQ(readRTF("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset161 Greek;}}\\f1 \\'e1}").string(),
              QStringLiteral("\u03b1"));
}

TEST(RTFTest, ReaderHandlesTheConstructsOfOtherWriters)
{
    struct Case {
        const char *rtf;
        const char16_t *text;
    };
    const Case cases[] = {
        // Unknown \* destinations, pictures, stylesheets and info are not text.
        {"{\\rtf1{\\*\\unknown hidden}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\pict\\wmetafile8 0102}A}", u"A"},
        // \uc1: one fallback character skipped; \uc0 none; \uc2 two (a hex byte counts as one).
        {"{\\rtf1\\uc1\\u8364?x\\uc0\\u8364 y\\uc2\\u8364\\'80\\'80z}", u"\u20acx\u20acy\u20acz"},
        // A group ends the fallback: the brace is never skipped.
        {"{\\rtf1\\uc3\\u8364{b}c}", u"\u20acbc"},
        // Surrogate pairs as two \u; a lone surrogate is dropped.
        {"{\\rtf1\\u-10179?\\u-8704?\\u-10179? x}", u"\U0001F600 x"},
        {"{\\rtf1 a\\tab b\\line c\\par d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_}",
         u"a\tb\u2028c\nd\u2014\u2013\u2022\u2018\u2019\u201c\u201d\u00a0\u2011"},
        {"{\\rtf1 x\\{\\}\\\\\\-y\\'0d\\'01z}", u"x{}\\\u00ady\nz"},
        // Hidden text and the stand-in text of fields without a link.
        {"{\\rtf1 a{\\v hidden}b{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}", u"ab7"},
        // Tables read as tab-separated rows.
        {"{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row c}", u"a\tb\t\nc"},
        // Binary data is skipped whole, braces included.
        {"{\\rtf1 a{\\*\\blob\\bin3 }{x}b\\bin2 {}c}", u"abc"},
        // A missing closing brace loses nothing; text after the last one is ignored.
        {"{\\rtf1 open", u"open"},
        {"{\\rtf1 done} trailing", u"done"},
        // An RTFD attachment in plain RTF: no file, so no character, and its stand-in is not text.
        {"{\\rtf1 a{{\\NeXTGraphic pic.png \\width20 \\height20}\\'ac}b}", u"ab"},
    };
    // The RTF itself is the failure message, as the cases have no names.
    for (const Case &c : cases)
        EXPECT_EQ(readRTF(c.rtf).string(), QString::fromUtf16(c.text)) << c.rtf;
}

TEST(RTFTest, PicturesBecomeImageAttachments)
{
    // PNG in hexadecimal and JPEG in binary are kept; the old readers' copy
    // (\nonshppict) and metafiles are not.
    const AttributedString string = readRTF(
        "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw10\\pich10 89504e 470d\n0a1a}}"
        "{\\nonshppict{\\pict\\wmetafile8 0102}}b{\\pict\\jpegblip\\bin4 \xff\xd8}{\xff}c{\\pict\\emfblip 0102}d}");
    // Two placeholders for four pictures: the metafile in \nonshppict and the \emfblip one leave
    // no character. Asserted because the indexes 1 and 3 below depend on it.
    ASSERT_EQ(string.string(), QStringLiteral("a\uFFFCb\uFFFCcd"));
    Ref<TextAttachment> png = string.attachmentAtIndex(1);
    ASSERT_TRUE(png && png->fileWrapper());
    // The hexadecimal digits in the source are broken up by a space and a line feed, which must be
    // skipped: 89 50 4e 47 0d 0a 1a are seven bytes.
    EXPECT_EQ(png->fileWrapper()->regularFileContents(), QByteArray("\x89PNG\r\n\x1a", 7));
    // The RTF gives no file name, so the reader has to choose one, with an ending that fits the
    // kind of picture.
    EXPECT_TRUE(png->fileWrapper()->preferredFilename().endsWith(QLatin1String(".png")));
    Ref<TextAttachment> jpeg = string.attachmentAtIndex(3);
    ASSERT_TRUE(jpeg && jpeg->fileWrapper());
    // The length of 4 cuts the literal after the opening brace. Both braces belong to the data
    // because \bin4 counts raw bytes, while the ff that follows is beyond the count and not kept.
    EXPECT_EQ(jpeg->fileWrapper()->regularFileContents(), QByteArray("\xff\xd8}{\xff", 4));

    RTFReaderLimits limits;
    // The picture below has five bytes, two more than this allows. The reader is used directly
    // here because readRTF() takes no limits and treats a refusal as a failure.
    limits.maxPictureBytes = 3;
    RTFReader reader(limits);
    EXPECT_FALSE(reader.read("{\\rtf1{\\pict\\pngblip 0102030405}}"));
    EXPECT_TRUE(reader.errorString().contains(QLatin1String("pictures")));
}

TEST(RTFTest, LinksFromHyperlinkFields)
{
    // The first field keeps its instruction in a group of its own, the second has it loose; both
    // forms must work. In the second, the C++ literal yields an escaped backslash in RTF, so the
    // instruction reads HYPERLINK \l "anchor", a link to a place within the document.
    const AttributedString string = readRTF(
        "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"http://a.example/p\"}}{\\fldrslt{\\ul\\cf1 site}}} "
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"anchor\"}{\\fldrslt here}}}");
    EXPECT_EQ(string.string(), QStringLiteral("site here"));
    EXPECT_EQ(attributesOf(string, QStringLiteral("site")).value(LinkAttributeName).toUrl(),
              QUrl(QStringLiteral("http://a.example/p")));
    // A link within the document becomes a bare fragment, the anchor's name after a #.
    EXPECT_EQ(attributesOf(string, QStringLiteral("here")).value(LinkAttributeName).toString(),
              QStringLiteral("#anchor"));
    // Index 4 is the space between "site" and "here", which lies outside both fields.
    EXPECT_FALSE(string.attributesAtIndex(4).contains(LinkAttributeName));
}

TEST(RTFTest, FilesOfOtherProgramsKeepTextBoldAndItalic)
{
    for (const char *name : {"libreoffice.rtf", "pandoc.rtf"}) {
        // Names the fixture in every failure from this pass of the loop.
        SCOPED_TRACE(name);
        const AttributedString string = readRTF(fixture(name));
        EXPECT_TRUE(string.string().contains(QStringLiteral("Plain start bold words and italic words caf\u00e9.")))
            << qPrintable(string.string());
        EXPECT_TRUE(string.string().contains(QStringLiteral("Second paragraph with both here.")));
        // Bold and italic are tested for absence as well as presence, so a reader that let one
        // spill over into the next words would fail.
        EXPECT_FALSE(isBold(attributesOf(string, QStringLiteral("Plain start"))));
        EXPECT_FALSE(isItalic(attributesOf(string, QStringLiteral("Plain start"))));
        EXPECT_TRUE(isBold(attributesOf(string, QStringLiteral("bold words"))));
        EXPECT_FALSE(isItalic(attributesOf(string, QStringLiteral("bold words"))));
        EXPECT_TRUE(isItalic(attributesOf(string, QStringLiteral("italic words"))));
        EXPECT_FALSE(isBold(attributesOf(string, QStringLiteral("italic words"))));
        const AttributeDictionary both = attributesOf(string, QStringLiteral("both"));
        EXPECT_TRUE(isBold(both) && isItalic(both));
    }
    QVariantMap attributes;
    readRTF(fixture("libreoffice.rtf"), &attributes);
    // Only the beginning is compared, since the rest of the generator string can change when the
    // fixture is made anew.
    EXPECT_TRUE(attributes.value(GeneratorDocumentAttribute).toString().startsWith(QLatin1String("LibreOffice")));
}

namespace {

// Runs a converter on our RTF; empty when it is not installed.
std::optional<QString> runConverter(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    // Searches the PATH. An absent program gives nullopt, which the caller can tell apart from a
    // program that ran and printed nothing.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    // The folder is deleted when the function returns, so the program must have finished by then;
    // that is why the wait below comes before the output is read.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.rtf"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(input);
    // Closing flushes the data; otherwise the program could find an incomplete file.
    out.close();
    QProcess process;
    // Arguments go to the program as a list, without a shell, so they need no quoting. The input
    // file comes last.
    process.start(path, QStringList(arguments) << file);
    EXPECT_TRUE(process.waitForFinished(60000));
    // Standard error is read just when the exit code is wrong, to explain the failure.
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The search for a piece starts after the end of the one before, so the order counts while the
// text in between may differ between programs. A missing piece is reported but does not move the
// start, so the later ones are still looked for.
void expectInOrder(const QString &text, const QStringList &pieces)
{
    qsizetype from = 0;
    for (const QString &piece : pieces) {
        qsizetype at = text.indexOf(piece, from);
        EXPECT_GE(at, 0) << qPrintable(piece) << " missing or out of order in:\n" << qPrintable(text);
        if (at >= 0)
            from = at + piece.size();
    }
}

// One text for both converters: a bold word, braces that need escaping, an accented letter, a tab,
// a centred coloured paragraph and a link, split over three paragraphs.
AttributedString sampleForOtherReaders()
{
    MutableAttributedString string;
    const AttributeDictionary base{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")}};
    ParagraphStyle centered;
    centered.setAlignment(CenterTextAlignment);
    string.appendAttributedString(AttributedString(QStringLiteral("First line "), base));
    string.appendAttributedString(
        AttributedString(QStringLiteral("bold"), base.withValue(FontWeightAttributeName, 700)));
    string.appendAttributedString(AttributedString(QStringLiteral(" then {braces}\n"), base));
    string.appendAttributedString(AttributedString(
        QStringLiteral("Centred caf\u00e9\tcolumn\n"),
        base.withValue(ParagraphStyleAttributeName, QVariant::fromValue(centered))
            .withValue(ForegroundColorAttributeName, QColor(0, 128, 0))));
    string.appendAttributedString(AttributedString(
        QStringLiteral("a link"), base.withValue(LinkAttributeName, QUrl(QStringLiteral("https://example.org/")))));
    string.appendAttributedString(AttributedString(QStringLiteral(" and the end"), base));
    return string;
}

} // namespace

TEST(RTFTest, PandocReadsOurRTF)
{
    const AttributedString string = sampleForOtherReaders();
    std::optional<QString> text = runConverter(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"),
                                                                          QStringLiteral("-t"), QStringLiteral("plain")},
                                               RTFFromRangeDocumentAttributes(string, Range{0, string.length()}));
    // A missing converter fails the test instead of skipping it. FAIL also returns, so the text
    // below is read only when there is one.
    if (!text)
        FAIL() << "pandoc is not installed";
    // "column" is looked for separately because it follows a tab, which a converter may turn into
    // other white space.
    expectInOrder(*text, {QStringLiteral("First line bold then {braces}"), QStringLiteral("Centred caf\u00e9"),
                          QStringLiteral("column"), QStringLiteral("a link"), QStringLiteral("and the end")});
}

TEST(RTFTest, UnrtfReadsOurRTF)
{
    const AttributedString string = sampleForOtherReaders();
    std::optional<QString> text = runConverter(QStringLiteral("unrtf"), {QStringLiteral("--text")},
                                               RTFFromRangeDocumentAttributes(string, Range{0, string.length()}));
    // Returns from the test as well, so the value is not read when it is missing.
    if (!text)
        FAIL() << "unrtf is not installed";
    // unrtf shows a link field by its address rather than its text.
    expectInOrder(*text, {QStringLiteral("First line bold then {braces}"), QStringLiteral("Centred caf"),
                          QStringLiteral("column"), QStringLiteral("https://example.org/"),
                          QStringLiteral("and the end")});
}

TEST(RTFTest, HostileInputIsRefusedOrBounded)
{
    // refused tells whether read() must fail, and errorPart is a piece of the message it must then
    // give, so that a file refused for another reason does not pass.
    struct Case {
        const char *what;
        QByteArray rtf;
        bool refused;
        const char *errorPart;
    };
    // One hundred thousand groups inside each other. The closing braces match, so the depth is the
    // only thing wrong with it.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
    // The three \bin cases fail in different ways: a count with thirteen digits is refused as a
    // number, while nine digits are read as a number but promise data that the file lacks, and a
    // negative count is treated the same way. The case of extreme numbers is the one that must be
    // accepted: odd values in well-formed control words are no reason to refuse a file.
    const Case cases[] = {
        {"not RTF", "plain text", true, "not RTF"},
        {"nested groups", deep, true, "nested deeper"},
        {"huge \\bin", "{\\rtf1 a\\bin1000000000000 b}", true, "digits"},
        {"\\bin past the end", "{\\rtf1 a\\bin999999999 b}", true, "not there"},
        {"negative \\bin", "{\\rtf1 a\\bin-5 b}", true, "not there"},
        {"long control word", "{\\rtf1 \\" + QByteArray(100000, 'a') + " x}", true, "longer than"},
        {"huge number", "{\\rtf1 \\fs99999999999999999999 x}", true, "digits"},
        {"extreme numbers", "{\\rtf1 \\fs-2147483648\\li2147483647\\fi-2147483648\\sl-2147483648\\tx-5\\tx2147483647"
                            "\\up2147483647\\cf2147483647\\cb-1\\f-7\\uc2147483647\\u-2147483648 x\\u2147483647 y}",
         false, ""},
        {"big colour table", "{\\rtf1{\\colortbl" + QByteArray(20000 * 1, ';') + "}x}", true, "colour table"},
    };
    for (const Case &c : cases) {
        // A new reader for each case, so no state or message carries over from the one before.
        RTFReader reader;
        const bool ok = reader.read(c.rtf);
        EXPECT_EQ(ok, !c.refused) << c.what;
        if (c.refused)
            EXPECT_TRUE(reader.errorString().contains(QLatin1String(c.errorPart))) << c.what << ": "
                                                                                   << qPrintable(reader.errorString());
        else
            EXPECT_TRUE(reader.attributedString().checkRuns()) << c.what;
    }
    // Values out of any sensible range are bounded before they reach the styles.
    const AttributedString bounded = readRTF("{\\rtf1\\li2147483647\\fi-2147483648\\fs-4 x\\par}");
    const ParagraphStyle style = bounded.attributesAtIndex(0).paragraphStyle();
    // The indent is given in twentieths of a point, so 2147483647 would be over 107 million points
    // without a bound.
    EXPECT_LE(style.headIndent(), 50000.0);
    // RTF counts \fi from \li, and these two add up to -1, so the first line would start left of
    // the margin if the sum were used as it is.
    EXPECT_GE(style.firstLineHeadIndent(), 0.0);
    // \fs-4 asks for a negative size, which must not reach the font.
    EXPECT_GT(bounded.attributesAtIndex(0).value(FontSizeAttributeName).toDouble(), 0.0);

    // The output bound holds even when the input stays small per character.
    RTFReaderLimits limits;
    // The input has 2000 letters, twice the limit, and nothing else that could be refused.
    limits.maxOutputLength = 1000;
    RTFReader small(limits);
    EXPECT_FALSE(small.read("{\\rtf1 " + QByteArray(2000, 'x') + "}"));
}

TEST(RTFTest, RTFDCarriesAttachmentsAsFiles)
{
    // Makes a file in memory with a preferred name. The name is just a wish: the folder may have
    // to give the file another one.
    auto file = [](const QString &name, const QByteArray &contents) {
        Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(contents);
        wrapper->setPreferredFilename(name);
        return wrapper;
    };
    MutableAttributedString string(QStringLiteral("before "));
    string.appendAttributedString(
        AttributedString::attributedStringWithAttachment(make<FileAttachment>(file(QStringLiteral("picture one.png"), "PNGDATA"))));
    string.appendAttributedString(AttributedString(QStringLiteral(" middle ")));
    // A second file of the same name and one named like the text file get names of their own.
    string.appendAttributedString(
        AttributedString::attributedStringWithAttachment(make<FileAttachment>(file(QStringLiteral("picture one.png"), "OTHER"))));
    // This file asks for the name that the folder needs for its text, so a mix-up would lose one
    // of the two.
    string.appendAttributedString(
        AttributedString::attributedStringWithAttachment(make<FileAttachment>(file(QStringLiteral("TXT.rtf"), "NOTTEXT"))));
    // Has no file, so it must appear as its replacement text and add nothing to the folder.
    string.appendAttributedString(
        AttributedString::attributedStringWithAttachment(make<CustomAttachment>()));
    string.appendAttributedString(AttributedString(QStringLiteral(" after")));

    const Ref<FileWrapper> rtfd = RTFDFileWrapperFromRangeDocumentAttributes(string, Range{0, string.length()});
    ASSERT_TRUE(rtfd->isDirectory());
    // Three attached files plus the text; the two with equal names must both be there.
    EXPECT_EQ(rtfd->fileWrappers().size(), 4);
    ASSERT_TRUE(rtfd->fileWrappers().contains(RTFDTextFileName));
    // The text has kept its own name although an attachment asked for it.
    EXPECT_TRUE(rtfd->fileWrappers().value(RTFDTextFileName)->regularFileContents().startsWith("{\\rtf1"));

    // Through the serialised form, as the pasteboard carries it.
    QVariantMap attributes;
    QString error;
    std::optional<AttributedString> back = attributedStringWithRTFDDocumentAttributes(
        RTFDFromRangeDocumentAttributes(string, Range{0, string.length()}), &attributes, &error);
    ASSERT_TRUE(back) << qPrintable(error);
    EXPECT_EQ(attributes.value(DocumentTypeDocumentAttribute).toString(), RTFDTextDocumentType);
    // The two adjacent placeholders are the second picture and the file named like the text.
    // "[custom]" stands where the attachment without a file was.
    const QString expected = QStringLiteral("before \uFFFC middle \uFFFC\uFFFC[custom] after");
    ASSERT_EQ(back->string(), expected);
    QList<QByteArray> contents;
    for (qsizetype i = 0; i < back->length(); ++i) {
        // Ordinary characters have no attachment and are passed over, so the list holds the
        // contents in text order.
        if (Ref<TextAttachment> attachment = back->attachmentAtIndex(i)) {
            ASSERT_TRUE(attachment->fileWrapper());
            contents.append(attachment->fileWrapper()->regularFileContents());
        }
    }
    // Contents are compared instead of names, because names may have changed. The order shows that
    // each placeholder found its own file.
    EXPECT_EQ(contents, (QList<QByteArray>{"PNGDATA", "OTHER", "NOTTEXT"}));
    EXPECT_EQ(attributesOf(*back, QStringLiteral("[custom]")).value(LinkAttributeName).toUrl(),
              QUrl(QStringLiteral("https://example.org/a")));

    // Plain RTF has no files: the attachments are left out, the custom text stays.
    EXPECT_EQ(readRTF(RTFFromRangeDocumentAttributes(string, Range{0, string.length()})).string(),
              QStringLiteral("before  middle [custom] after"));

    // Written to disk and read from the path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtfd"));
    // Following the method's name, true asks for an atomic write and false leaves the wrappers'
    // file names alone.
    ASSERT_TRUE(rtfd->writeToFileAtomicallyUpdateFilenames(path, true, false, &error)) << qPrintable(error);
    // No format is given here: the reader has to recognise the folder from its path.
    std::optional<AttributedString> fromDisk = attributedStringWithPathDocumentAttributes(path, nullptr, &error);
    ASSERT_TRUE(fromDisk) << qPrintable(error);
    EXPECT_EQ(fromDisk->string(), expected);
}

TEST(RTFTest, RTFDRefusesNamesOutsideItsFolder)
{
    // This folder is unrelated to the RTFD built below, so its file can be reached only by a name
    // that leads out of the wrapper.
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    // In turn: a relative path that climbs out, an absolute path to a file that exists, a path
    // into a subfolder, the parent folder itself, and a plain name with no file behind it.
    const QByteArray names[] = {"../secret.txt", secret.fileName().toUtf8(), "sub/secret.txt", "..", "missing.png"};
    for (const QByteArray &name : names) {
        QByteArray text = "{\\rtf1 a{{\\NeXTGraphic " + name + " \\width20 \\height20}\\'ac}b}";
        Ref<FileWrapper> sub = FileWrapper::createDirectoryWithFileWrappers();
        // The nested file really exists, so "sub/secret.txt" would be found if the reader followed
        // paths instead of taking names directly inside the folder.
        sub->addRegularFileWithContentsPreferredFilename("NESTED", QStringLiteral("secret.txt"));
        sub->setPreferredFilename(QStringLiteral("sub"));
        Ref<FileWrapper> rtfd = FileWrapper::createDirectoryWithFileWrappers();
        rtfd->addRegularFileWithContentsPreferredFilename(text, RTFDTextFileName);
        rtfd->addFileWrapper(sub.get());
        QString error;
        std::optional<AttributedString> read = attributedStringWithRTFDFileWrapperDocumentAttributes(*rtfd, nullptr, &error);
        // A bad name does not make the whole document unreadable; reading has to succeed before
        // its text is looked at.
        ASSERT_TRUE(read) << qPrintable(error);
        // The attachment leaves no placeholder behind, and neither does the \'ac that stands in
        // for it, so just the letters around it remain.
        EXPECT_EQ(read->string(), QStringLiteral("ab")) << name.constData();
    }
    // A folder without its text is refused with a reason.
    QString error;
    EXPECT_FALSE(attributedStringWithRTFDFileWrapperDocumentAttributes(*FileWrapper::createDirectoryWithFileWrappers(),
                                                                       nullptr, &error));
    // The message must name the file that is missing, which is what the user needs to know.
    EXPECT_TRUE(error.contains(RTFDTextFileName));
}

TEST(RTFTest, ConvertToolWritesTextAndRefusesHostileInput)
{
    const QString tool = qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/tools/rtfconvert");
    if (!QFileInfo::exists(tool))
        FAIL() << "rtfconvert is not built";
    QTemporaryDir dir;
    // Returns the full path for use as an argument. The QFile closes when the lambda ends, so the
    // data is on disk before the tool starts.
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    // Returns the exit code, or -1 if the tool crashed, so a crash cannot pass for success.
    // Standard error goes to the caller in either case.
    auto run = [&](const QString &in, const QString &out, QString *errors) {
        QProcess process;
        process.start(tool, {in, out});
        EXPECT_TRUE(process.waitForFinished(60000));
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QString errors;
    // The tool gets just two paths, and the same HTML file is turned into plain text and into RTF
    // by naming a different output file.
    const QString html = write(QStringLiteral("in.html"), "<p>One <b>two</b></p><p>three</p>");
    EXPECT_EQ(run(html, dir.filePath(QStringLiteral("out.txt")), &errors), 0) << qPrintable(errors);
    QFile text(dir.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The paragraphs are separated by one line feed, with none after the last, and the bold tags
    // leave no trace in plain text.
    EXPECT_EQ(text.readAll(), QByteArray("One two\nthree"));
    EXPECT_EQ(run(html, dir.filePath(QStringLiteral("out.rtf")), &errors), 0) << qPrintable(errors);
    QFile rtf(dir.filePath(QStringLiteral("out.rtf")));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    // Reads the result with our own reader, which ties the tool's RTF to the same text as its
    // plain output.
    EXPECT_EQ(readRTF(rtf.readAll()).string(), QStringLiteral("One two\nthree"));

    // The groups are opened but not closed, and there are far more of them than the reader's
    // nesting limit lets through.
    const QString hostile = write(QStringLiteral("deep.rtf"), "{\\rtf1 " + QByteArray(100000, '{') + "}");
    EXPECT_NE(run(hostile, dir.filePath(QStringLiteral("never.txt")), &errors), 0);
    // A crash would also give a result other than 0, so this message is what shows that the tool
    // turned the file down by itself.
    EXPECT_TRUE(errors.contains(QLatin1String("refused"))) << qPrintable(errors);
    // A refused input must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("never.txt"))));
}
