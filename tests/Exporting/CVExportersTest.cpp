// The exporters: the walk and its hooks, encodings and their failure, and
// each format's output against a golden file of a small outline.
#include "Exporting/CVMORETextExporter.h"
#include "Exporting/CVMultiColumnRTFExporter.h"
#include "Exporting/CVOPMLExporter.h"
#include "Exporting/CVPlainTextExporter.h"
#include "Exporting/CVRTFExportStyle.h"
#include "Exporting/CVSingleColumnRTFExporter.h"
#include "Exporting/CVStringsExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Exporting/ExchangeFixture.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "support/XMLConformance.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/RTFDocument.h"
#include "Extensions/StringExtensions.h"
#include "Model/CVColumnType.h"
#include "Model/CVItemState.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

#include <QRegularExpression>

#include <functional>

using exchange::ScopedDefaults;
using platform::TextEncoding;

namespace {

// Turns the walk into a list of short marks that can be compared as one string. Brackets are
// groups, < and > the start and end of a row, and Milk@2/0/3 means level 2, first child of its
// parent, fourth row from the start. Names are cut to four letters.
class Recorder : public CVExporter {
public:
    QStringList calls;

protected:
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override
    {
        // The base class goes first here and last in the closing hook, so its own work encloses
        // what is recorded.
        CVExporter::willGenerateRepresentationForItems(items);
        calls << QStringLiteral("will");
    }
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override
    {
        calls << QStringLiteral("did");
        CVExporter::didGenerateRepresentationForItems(items);
    }
    void appendColumnTitles() override { calls << QStringLiteral("titles"); }
    void startGroup() override { calls << QStringLiteral("("); }
    void endGroup() override { calls << QStringLiteral(")"); }
    void startItem(CVItem *item) override { calls << QStringLiteral("<") + item->stringValueForOutlineColumn().left(4); }
    void appendRepresentationForItem(CVItem *item) override
    {
        calls << QStringLiteral("%1@%2/%3/%4")
                     .arg(item->stringValueForOutlineColumn().left(4))
                     .arg(level())
                     .arg(indexInParent())
                     .arg(indexFromStart());
    }
    void endItem(CVItem *item) override { calls << QStringLiteral(">") + item->stringValueForOutlineColumn().left(4); }
};

class ExportersTest : public ::testing::Test {
protected:
    // Four spaces per level is what the wrapping test below counts on: its row at level 2 starts
    // after 8.
    void SetUp() override
    {
        defaults.set(QStringLiteral("CVPTESpacesPerLevel"), 4);
        defaults.set(QStringLiteral("CVPTESpacesBetweenColumns"), 2);
    }
    ScopedDefaults defaults;
    exchange::Sample sample;
};

TEST_F(ExportersTest, TheWalkCallsTheHooksDepthFirstAndSkipsCollapsedChildrenWhenAsked)
{
    Recorder all;
    // The second argument asks for column titles, which come once, after the opening hook and
    // before the first group. By default collapsed rows give up their children too, hence Milk
    // below Buy.
    all.appendRepresentationForItems(sample.top(), true);
    EXPECT_EQ(all.calls.join(QLatin1Char(' ')),
              "will titles ( <Plan Plan@0/0/0 ( <Call Call@1/0/1 >Call <Buy Buy@1/1/2 ( <Milk Milk@2/0/3 >Milk ) >Buy ) "
              ">Plan <Ship Ship@0/1/4 >Ship ) did");

    Recorder visible;
    // Buy is collapsed, so Milk drops out together with its group, and Ship moves from 4 to 3 in
    // the count from the start. Its index in its parent remains 1.
    visible.setShouldExportCollapsedItems(false);
    visible.appendRepresentationForItems(sample.top(), false);
    // The collapsed row still ends; its hidden child is not counted.
    EXPECT_EQ(visible.calls.join(QLatin1Char(' ')),
              "will ( <Plan Plan@0/0/0 ( <Call Call@1/0/1 >Call <Buy Buy@1/1/2 >Buy ) >Plan <Ship Ship@0/1/3 >Ship ) did");
    // The exporter lets go of the outline when the walk is done.
    EXPECT_EQ(visible.outline(), nullptr);

    Recorder none;
    // With no items not even the opening and closing hooks run, although titles were asked for.
    none.appendRepresentationForItems({}, true);
    EXPECT_TRUE(none.calls.isEmpty());
    // Levels count from 0, so Milk, two below the top, gives 2.
    EXPECT_EQ(CVExporter::maximumDepthForItems(sample.top()), 2);
}

TEST_F(ExportersTest, EncodingsFollowEachClassesKeyThenTheCommonOneElseUTF8)
{
    EXPECT_EQ(CVOPMLExporter().encoding(), platform::CFStringEncodingUTF8);
    // A name that cannot be resolved counts as no setting, and UTF-8 is used.
    defaults.set(QStringLiteral("CVDefaultStringEncoding"), QStringLiteral("no-such-encoding"));
    EXPECT_EQ(CVPlainTextExporter().encoding(), platform::CFStringEncodingUTF8);

    defaults.set(QStringLiteral("CVOPMLStringEncoding"), TextEncoding::defaultValueForEncoding(platform::CFStringEncodingISOLatin1));
    EXPECT_EQ(CVOPMLExporter().encoding(), platform::CFStringEncodingISOLatin1);
    // The OPML key does not reach the strings exporter, which still finds only the unusable common
    // setting and so ends at UTF-8.
    EXPECT_EQ(CVStringsExporter().encoding(), platform::CFStringEncodingUTF8);

    defaults.set(QStringLiteral("CVPlainTextStringEncoding"), TextEncoding::defaultValueForEncoding(platform::CFStringEncodingMacRoman));
    defaults.set(QStringLiteral("CVMOREStringEncoding"), TextEncoding::defaultValueForEncoding(platform::CFStringEncodingASCII));
    // Tabbed text has no key of its own here: it follows the plain text one, while MORE text
    // follows its own.
    EXPECT_EQ(CVTabbedTextExporter().encoding(), platform::CFStringEncodingMacRoman);
    EXPECT_EQ(CVMORETextExporter().encoding(), platform::CFStringEncodingASCII);

    CVTabbedTextExporter exporter;
    // Setting the invalid id takes the exporter back to the encoding from the defaults; it is not
    // kept as a value.
    exporter.setEncoding(platform::CFStringEncodingInvalidId);
    EXPECT_EQ(exporter.encoding(), platform::CFStringEncodingMacRoman);
}

TEST_F(ExportersTest, TextTheEncodingCannotHoldFailsNamingTheEncoding)
{
    // Latin-1 has the accented letter but not the check mark U+2713, so a single character decides
    // the failure.
    sample.add(sample.root(), QStringLiteral("Caf\u00e9 \u2713"));
    defaults.set(QStringLiteral("CVPlainTextStringEncoding"), TextEncoding::defaultValueForEncoding(platform::CFStringEncodingISOLatin1));
    try {
        CVTabbedTextExporter::externalRepresentationForItems(sample.top(), true);
        FAIL() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), platform::Exception::GenericException);
        // The reason has to name the encoding that failed and also point to one that can hold the
        // text.
        EXPECT_TRUE(e.reason().contains(TextEncoding::nameOfEncoding(platform::CFStringEncodingISOLatin1))) << e.reason().toStdString();
        EXPECT_TRUE(e.reason().contains(QStringLiteral("Other \u2023 Unicode (UTF-8)")));
    }
    // OPML writes what the encoding cannot hold as character references.
    defaults.set(QStringLiteral("CVOPMLStringEncoding"), TextEncoding::defaultValueForEncoding(platform::CFStringEncodingISOLatin1));
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(sample.top(), false, QString());
    // The accented letter goes out as the one Latin-1 byte E9, the check mark as its decimal code:
    // hex 2713 is 10003.
    EXPECT_TRUE(opml.contains("text=\"Caf\xe9 &#10003;\"")) << opml.constData();
    EXPECT_TRUE(opml.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) << opml.constData();
}

TEST_F(ExportersTest, PlainText)
{
    exchange::expectGolden(CVPlainTextExporter::externalRepresentationForItems(sample.top(), true), QStringLiteral("plain.txt"));
}

TEST_F(ExportersTest, PlainTextShowsTheStatusBoxAndReservesTheHandleOfAHoverRow)
{
    sample.outline->editorState()->setIsStatusVisible(true);
    // Set on the Ship row alone; the other rows keep their usual handle, so the file holds both
    // kinds.
    sample.ship->style()->setValueForAttribute(QStringLiteral("hover"), CVItemHandleDrawingModeAttribute);
    exchange::expectGolden(CVPlainTextExporter::externalRepresentationForItems(sample.top(), false),
                           QStringLiteral("plain-status.txt"));
}

TEST_F(ExportersTest, PlainTextIndentsByLevelAndWrapsUnderTheTextStart)
{
    exchange::Outline o;
    o.outline->editorState()->setIsStatusVisible(false);
    // Indent, handle and space use up 10 of the 20 characters. The 10 that remain are exactly
    // filled by "alpha beta", so "gamma" is the first word to wrap.
    o.outline->outlineColumn()->setPlainTextExportWidth(20);
    CVItem *a = o.add(o.root(), QStringLiteral("A"));
    CVItem *b = o.add(a, QStringLiteral("B"));
    o.add(b, QStringLiteral("alpha beta gamma"));
    a->setIsExpanded(true);
    b->setIsExpanded(true);
    const QStringList lines = CVPlainTextExporter::externalStringRepresentationForItems(o.top(), false).split(QLatin1Char('\n'));
    // Level 2: 8 spaces, the handle and a space; the text is 20 - 10 wide.
    EXPECT_EQ(lines.value(2), QStringLiteral("        - alpha beta"));
    EXPECT_EQ(lines.value(3), QStringLiteral("          gamma"));
}

TEST_F(ExportersTest, TabbedText)
{
    sample.outline->editorState()->setIsStatusVisible(false);
    exchange::expectGolden(CVTabbedTextExporter::externalRepresentationForItems(sample.top(), true), QStringLiteral("tabbed.txt"));
}

TEST_F(ExportersTest, MOREText)
{
    const QByteArray more = CVMORETextExporter::externalRepresentationForItems(sample.top(), false);
    // The sample's checked state must not turn up as a box in this format.
    EXPECT_FALSE(more.contains("[x]"));
    // Each line of the note one level under its row, so none of them
    // reads back as a row at the margin that adopts the rows after it.
    EXPECT_TRUE(more.contains("\tTwo weeks\r\tin May\r"));
    exchange::expectGolden(more, QStringLiteral("more.txt"));
}

TEST_F(ExportersTest, OPML)
{
    // The ampersand and quotes in the title have to come out escaped. Conformance is checked
    // before the exact bytes, so broken XML is reported as such.
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(sample.top(), true, QStringLiteral("Trip & \"Co\""));
    xmlconformance::expectConforming(opml);
    exchange::expectGolden(opml, QStringLiteral("sample.opml"));
}

TEST_F(ExportersTest, OPMLExpansionStateCountsHiddenRows)
{
    exchange::Outline o;
    CVItem *a = o.add(o.root(), QStringLiteral("A"));
    o.add(a, QStringLiteral("B"));
    CVItem *c = o.add(a, QStringLiteral("C"));
    o.add(c, QStringLiteral("D"));
    CVItem *e = o.add(o.root(), QStringLiteral("E"));
    a->setIsExpanded(true);
    // Rows are numbered depth first from 0: A 0, B 1, C 2, D 3, E 4, F 5. The list holds the
    // numbers of the expanded rows, so C adds 2 and E, later, 4.
    EXPECT_EQ(CVOPMLExporter::expansionStringForItems(o.top()), "0");
    c->setIsExpanded(true);
    EXPECT_EQ(CVOPMLExporter::expansionStringForItems(o.top()), "0,2");
    o.add(e, QStringLiteral("F"));
    e->setIsExpanded(true);
    EXPECT_EQ(CVOPMLExporter::expansionStringForItems(o.top()), "0,2,4");
    // No name: no title line.
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(o.top(), false, QString());
    EXPECT_TRUE(opml.contains("  <head>\n    <expansionState>0,2,4</expansionState>\n")) << opml.constData();
    // No items give no bytes at all, not a document with an empty body.
    EXPECT_TRUE(CVOPMLExporter::OPMLRepresentationForItems({}, false, QStringLiteral("x")).isEmpty());
}

TEST_F(ExportersTest, OPMLAttributeNamesFromColumnTitlesAreValidAndUnique)
{
    exchange::Outline o;
    struct Case {
        QString title;
        const char *name;
    };
    // The order matters, because a name already taken gets a number. The second "Due Date" becomes
    // DueDate1; "!!!" has nothing usable and falls back to column, so the empty title after it
    // becomes column1. "text" gives way to the attribute that holds the row's own text. A leading
    // digit, as in "2nd", is put behind an underscore.
    const Case cases[] = {
        {QStringLiteral("Due Date"), "DueDate"},
        {QStringLiteral("Due-Date"), "Due-Date"},
        {QStringLiteral("2nd"), "_2nd"},
        {QStringLiteral("Due Date"), "DueDate1"},
        {QStringLiteral("!!!"), "column"},
        {QStringLiteral("text"), "text1"},
        {QStringLiteral("xmlns"), "_xmlns"},
        {QString(), "column1"},
        // Characters XML takes in no name: compatibility forms keep their
        // digits, the rest goes; letters of other scripts are written by
        // their code points, so that every reader takes the name.
        {QStringLiteral("Area (m\u00b2)"), "Aream2"},
        {QStringLiteral("\u00bd"), "_12"},
        {QStringLiteral("\u2460 first"), "_1first"},
        {QStringLiteral("Gr\u00f6\u00dfe"), "Gr_x00F6__x00DF_e"},
        {QStringLiteral("\u6570\u91cf"), "_x6570__x91CF_"},
        {QStringLiteral("a:b"), "ab"},
        {QStringLiteral("\u0301accent"), "_x0301_accent"},
        {QStringLiteral("Pre\u021B"), "Pre_x021B_"},
        {QStringLiteral("\U00020000"), "_x20000_"},
    };
    QList<CVColumn *> columns;
    for (const Case &c : cases)
        columns << o.addColumn(c.title);
    CVItem *row = o.add(o.root(), QStringLiteral("Row"));
    // Each column gets a value, so that each name has something to be written for.
    for (CVColumn *column : columns)
        row->setStringForColumn(QStringLiteral("v"), column);
    const QByteArray opml = CVOPMLExporter::OPMLRepresentationForItems(o.top(), false, QString());
    xmlconformance::expectConforming(opml);
    // Builds the whole run of attributes from the row's text to the closing slash. A name that is
    // missing, extra or out of order therefore breaks the match, not just a misspelt one.
    QString expected = QStringLiteral("<outline text=\"Row\"");
    for (const Case &c : cases)
        expected += QStringLiteral(" %1=\"v\"").arg(QString::fromUtf8(c.name));
    EXPECT_TRUE(QString::fromUtf8(opml).contains(expected + QStringLiteral("/>"))) << opml.constData();
}

TEST_F(ExportersTest, StringsFile)
{
    exchange::Outline o;
    CVColumn *key = o.addColumn(QStringLiteral("Key"));
    CVColumn *value = o.addColumn(QStringLiteral("Value"));
    // The note contains the characters that end a comment in a strings file, and the value below
    // has quotes, backslashes, a newline and a tab. Each of them would change the meaning of the
    // file if it were written as it stands.
    CVItem *a = o.add(o.root(), QStringLiteral("a"), QStringLiteral("Greeting */ here"));
    a->setStringForColumn(QStringLiteral("hello"), key);
    a->setStringForColumn(QStringLiteral("Say \"hi\" \\ C:\\\nnext\tline"), value);
    CVItem *b = o.add(a, QStringLiteral("b"));
    b->setStringForColumn(QStringLiteral("bye"), key);
    const QByteArray strings = CVStringsExporter::externalRepresentationForItems(o.top(), true);
    exchange::expectGolden(strings, QStringLiteral("sample.strings"));

    // What the property-list reader (and the document's strings reader) gets back.
    QString error;
    // The comparison above fixes the bytes; reading them back shows that the escapes give the
    // original text again.
    const QVariant back = platform::PropertyListSerialization::propertyListWithData(strings, nullptr, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QVariantMap map = back.toMap();
    // The size matters for "bye", which has no value: a missing key would read as an empty string
    // too, and only the count of 2 shows that the entry was written.
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(QStringLiteral("hello")).toString(), QStringLiteral("Say \"hi\" \\ C:\\\nnext\tline"));
    EXPECT_EQ(map.value(QStringLiteral("bye")).toString(), QString());
}

TEST_F(ExportersTest, StringsFileWritesCheckboxesAsTheyShowNotTheirCodes)
{
    exchange::Outline o;
    CVColumn *key = o.addColumn(QStringLiteral("Key"));
    CVColumn *value = o.addColumn(QStringLiteral("Value"), 10, CVCheckboxColumnType);
    // The state is what the cell holds and the bracketed text is what a reader sees; the file must
    // contain the latter.
    const struct {
        const char *key;
        int state;
        const char *shown;
    } cases[] = {{"done", CVItemStateChecked, "[x]"}, {"open", CVItemStateUnchecked, "[ ]"},
                 {"some", CVItemStateIndeterminate, "[-]"}};
    for (const auto &c : cases) {
        CVItem *row = o.add(o.root(), QString::fromUtf8(c.key));
        row->setStringForColumn(QString::fromUtf8(c.key), key);
        row->setStateInColumn(c.state, value);
    }
    const QString strings = QString::fromUtf8(CVStringsExporter::externalRepresentationForItems(o.top(), false));
    // Looks for the whole entry from key to semicolon, so a state code in place of the box is not
    // found.
    for (const auto &c : cases)
        EXPECT_TRUE(strings.contains(QStringLiteral("\"%1\" = \"%2\";").arg(QString::fromUtf8(c.key), QString::fromUtf8(c.shown))))
            << strings.toStdString();
}

TEST_F(ExportersTest, StringsFileOfAnOutlineWithoutKeyColumnHoldsItsText)
{
    // Topics are the keys, the first other column the values; an outline of
    // topics only repeats them.
    QString error;
    const QVariantMap withOwner = platform::PropertyListSerialization::propertyListWithData(
                                      CVStringsExporter::externalRepresentationForItems(sample.top(), false), nullptr, &error)
                                      .toMap();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The sample has five rows, Plan, Call, Buy, Milk and Ship, so Milk is written although its
    // parent is collapsed. Having no owner, it gets an empty value.
    EXPECT_EQ(withOwner.size(), 5);
    EXPECT_EQ(withOwner.value(QStringLiteral("Call Ann about the tickets for the train")).toString(), QStringLiteral("ann"));
    EXPECT_EQ(withOwner.value(QStringLiteral("Milk")).toString(), QString());

    exchange::Outline o;
    // With no second column to take a value from, the topic is both key and value. The accent also
    // checks that the text survives the encoding.
    o.add(o.root(), QStringLiteral("Caf\u00e9"));
    const QVariantMap topics = platform::PropertyListSerialization::propertyListWithData(
                                   CVStringsExporter::externalRepresentationForItems(o.top(), false), nullptr, &error)
                                   .toMap();
    EXPECT_EQ(topics.value(QStringLiteral("Caf\u00e9")).toString(), QStringLiteral("Caf\u00e9"));
}

platform::ParagraphStyle paragraphAt(const platform::AttributedString &text, qsizetype index)
{
    // The style in force at one character. A paragraph has the same one throughout, so an index
    // anywhere in the line will do.
    return text.attributeAtIndex(platform::ParagraphStyleAttributeName, index).value<platform::ParagraphStyle>();
}

TEST_F(ExportersTest, SingleColumnRTFLinesAreHandleTabTextWithTabStopsAtTheHandleAndIndent)
{
    exchange::Outline o;
    o.outline->editorState()->setIsStatusVisible(false);
    CVItem *a = o.add(o.root(), QStringLiteral("Alpha"));
    CVItem *b = o.add(a, QStringLiteral("Beta"));
    CVItem *c = o.add(b, QStringLiteral("Gamma"), QStringLiteral("n1\nn2"));
    a->setIsExpanded(true);
    b->setIsExpanded(true);
    auto style = CVRTFExportStyle::defaultStyle();
    // Read from the default style rather than written as numbers, so the test checks how the tab
    // stops are put together and not how wide they are.
    const double handle = style->handleWidth(), indent = style->indentWidthPerLevel();
    const platform::AttributedString text = CVSingleColumnRTFExporter::attributedStringRepresentationForItems(o.top(), false);
    const QStringList lines = text.string().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    // An expanded row has the triangle and a leaf the bullet. A row below the top starts with one
    // tab whatever its level; the depth lies in the tab stop, not in the number of tabs.
    EXPECT_EQ(lines[0], QStringLiteral("\u25BC\tAlpha"));
    EXPECT_EQ(lines[2], QStringLiteral("\t\u2022\tGamma"));
    EXPECT_EQ(lines[3], QStringLiteral("n1"));
    const platform::ParagraphStyle first = paragraphAt(text, 0);
    // At the top the handle stands at the margin, so a single stop for the text is enough. The
    // head indent has the same value, which lines wrapped text up under the first line.
    ASSERT_EQ(first.tabStops().size(), 1);
    EXPECT_DOUBLE_EQ(first.tabStops()[0].location(), handle);
    EXPECT_DOUBLE_EQ(first.headIndent(), handle);
    EXPECT_DOUBLE_EQ(first.firstLineHeadIndent(), 0);
    // Gamma is the one row without children, so the first tab followed by a bullet is the start of
    // its line.
    const qsizetype gamma = text.string().indexOf(QStringLiteral("\t\u2022"));
    const platform::ParagraphStyle deep = paragraphAt(text, gamma);
    ASSERT_EQ(deep.tabStops().size(), 2);
    // The first stop places the handle two levels in, the second the text one handle width
    // further.
    EXPECT_DOUBLE_EQ(deep.tabStops()[0].location(), 2 * indent);
    EXPECT_DOUBLE_EQ(deep.tabStops()[1].location(), 2 * indent + handle);
    // The note under the text start, one indent deeper.
    const platform::ParagraphStyle note = paragraphAt(text, text.string().indexOf(QStringLiteral("n2")));
    EXPECT_DOUBLE_EQ(note.headIndent(), indent + 2 * indent + handle);
}

// Each row's gutter and text take that row's colours and font, in both layouts: what
// one row made ready is never handed to the next.
TEST_F(ExportersTest, GutterTextTakesTheGutterColourElseTheCellBackgroundElseNone)
{
    // Both layouts have the same signature once the template is instantiated, so a function
    // pointer lets one body test the two.
    const struct {
        const char *name;
        bool columns;
        platform::AttributedString (*run)(const QList<CVItem *> &, bool);
    } cases[] = {
        {"single column", false, &CVRTFExporter::attributedStringRepresentation<CVSingleColumnRTFExporter>},
        {"multi-column", true, &CVRTFExporter::attributedStringRepresentation<CVMultiColumnRTFExporter>},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exchange::Outline o;
        o.outline->editorState()->setIsStatusVisible(false);
        if (c.columns)
            o.addColumn(QStringLiteral("Owner"), 80);
        // The order is part of the test: uncoloured rows stand before and after the coloured ones,
        // so a colour carried over to a neighbour shows up on Plain or Bare.
        CVItem *plain = o.add(o.root(), QStringLiteral("Plain"));
        CVItem *shaded = o.add(o.root(), QStringLiteral("Shaded"));
        CVItem *gutter = o.add(o.root(), QStringLiteral("Gutter"));
        o.add(o.root(), QStringLiteral("Bare"));
        shaded->style()->setValueForAttribute(QVariant::fromValue(QColor(Qt::yellow)), VSBackgroundColorStyleAttribute);
        // A size unlike the other rows', so that a tab with a neighbour's font can be told from
        // one with its own.
        shaded->style()->setValueForAttribute(21.0, VSFontSizeStyleAttribute);
        gutter->style()->setValueForAttribute(QVariant::fromValue(QColor(Qt::yellow)), VSBackgroundColorStyleAttribute);
        // Gutter has a yellow background as well, and the red must win over it.
        gutter->style()->setValueForAttribute(QVariant::fromValue(QColor(Qt::red)), CVItemGutterColorStyleAttribute);
        Q_UNUSED(plain);
        const platform::AttributedString text = c.run(o.top(), false);
        auto background = [&](qsizetype index) {
            return text.attributeAtIndex(platform::BackgroundColorAttributeName, index).value<QColor>();
        };
        // The handle at the line's start and the tab before the text.
        for (const auto &[row, colour] : {std::pair{"Plain", QColor()}, std::pair{"Shaded", QColor(Qt::yellow)},
                                           std::pair{"Gutter", QColor(Qt::red)}, std::pair{"Bare", QColor()}}) {
            SCOPED_TRACE(row);
            const qsizetype at = text.string().indexOf(QString::fromLatin1(row));
            // The character before the name is read below, so the name may not be at the very
            // start, nor be missing.
            ASSERT_GT(at, 0);
            // For a row on the first line no newline is found, and -1 + 1 gives 0, the start of
            // the text.
            EXPECT_EQ(background(text.string().lastIndexOf(QLatin1Char('\n'), at) + 1), colour);
            EXPECT_EQ(text.string().at(at - 1), QLatin1Char('\t'));
            EXPECT_EQ(background(at - 1), colour);
            // The tab in the row's own font, as its text.
            EXPECT_EQ(text.attributeAtIndex(platform::FontSizeAttributeName, at - 1),
                      text.attributeAtIndex(platform::FontSizeAttributeName, at));
        }
    }
}

TEST_F(ExportersTest, MultiColumnRTFWrapsAValueInsideItsColumn)
{
    sample.outline->editorState()->setIsStatusVisible(true);
    // Narrow enough that "Call Ann about the tickets for the train" cannot stay on one line.
    sample.outline->outlineColumn()->setWidth(90);
    const platform::AttributedString text = CVMultiColumnRTFExporter::attributedStringRepresentationForItems(sample.top(), true);
    const QStringList lines = text.string().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    // The first title is looked up in the outline, so the test does not depend on its wording.
    EXPECT_EQ(lines[0], QStringLiteral("Topic\tOwner").replace(QStringLiteral("Topic"), sample.outline->outlineColumn()->title()));
    EXPECT_TRUE(lines[1].isEmpty());
    // The call row wraps in its 90-point column: its first line carries the
    // prefix and the owner, the next ones only the text after a tab.
    const qsizetype call = lines.indexOf(QRegularExpression(QStringLiteral(".*Call.*")));
    // The pattern spans the whole line, and the first line that holds the word is taken. Its
    // successor is the continuation examined below.
    ASSERT_GE(call, 0);
    EXPECT_TRUE(lines[call].endsWith(QStringLiteral("\tann"))) << lines[call].toStdString();
    EXPECT_TRUE(lines[call + 1].startsWith(QLatin1Char('\t'))) << lines[call + 1].toStdString();
    EXPECT_FALSE(lines[call + 1].contains(QStringLiteral("ann")));
    // The attributed text also has to go through the RTF writer, of whose output only the opening
    // is checked.
    const QByteArray rtf = platform::RTFFromRangeDocumentAttributes(text, platform::Range(0, text.length()));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
}

// The lines of text laid out at width, as the layout breaks them.
std::vector<platform::Range> laidOutLines(const platform::AttributedString &text, double width, double *used = nullptr)
{
    const auto storage = platform::make<platform::TextStorage>(text);
    const auto layoutManager = platform::make<platform::LayoutManager>();
    const auto container = platform::make<platform::TextContainer>(QSizeF(width, 1e9));
    // The container's own margin is taken away so that the full width is there for the text.
    container->setLineFragmentPadding(0);
    layoutManager->addTextContainer(container);
    layoutManager->setTextStorage(storage.get());
    std::vector<platform::Range> lines;
    for (qsizetype glyph = 0; glyph < layoutManager->numberOfGlyphs();) {
        platform::Range glyphs;
        const QRectF rect = layoutManager->lineFragmentUsedRectForGlyphAtIndexEffectiveRange(glyph, &glyphs);
        // An empty range would leave the glyph index where it is, and the loop would never end.
        if (glyphs.length <= 0)
            break;
        if (used)
            *used = std::max(*used, rect.width());
        const platform::Range characters = layoutManager->characterRangeForGlyphRangeActualGlyphRange(glyphs, nullptr);
        // The newline that ends a line is left out of its range, as the exporter's fragments are
        // compared with these ranges one to one.
        lines.push_back(ext::rangeOfSubstringWithoutTrailingNewlines(text.string(), characters));
        glyph = glyphs.end();
    }
    // The storage is taken out of the layout manager while both still exist, before the references
    // are released.
    layoutManager->setTextStorage(nullptr);
    return lines;
}

// Each cell breaks where a layout of it in its column does, just inside and
// just outside the width it needs on one line: a cell judged to fit without
// its layout must really fit, whatever its script, fonts, kerning or tabs.
TEST_F(ExportersTest, MultiColumnRTFBreaksEachCellWhereItsLayoutDoes)
{
    using platform::Range;
    const platform::AttributeDictionary bold{{platform::FontWeightAttributeName, 700}};
    const platform::AttributeDictionary italic{{platform::FontItalicAttributeName, true}};
    const platform::AttributeDictionary large{{platform::FontSizeAttributeName, 24.0}};
    // Run ranges are start and length: in "plan review budget call", 5 and 6 cover "review", 12
    // and 6 cover "budget". The run in "Wavy AVA" covers "vy A", so the font changes inside both
    // words, where letters would otherwise be kerned together.
    const struct {
        const char *name;
        QString text;
        std::vector<std::pair<Range, platform::AttributeDictionary>> runs;
    } cases[] = {
        {"short word", QStringLiteral("ann"), {}},
        {"words", QStringLiteral("plan review budget call draft ship"), {}},
        {"kerned pairs", QStringLiteral("AVAWAY Ta To VA WaYo LT"), {}},
        {"ligatures", QStringLiteral("office affluent fjord"), {}},
        {"bold and italic runs", QStringLiteral("plan review budget call"), {{Range(5, 6), bold}, {Range(12, 6), italic}}},
        {"a larger run", QStringLiteral("team meeting notes"), {{Range(5, 7), large}}},
        {"bold run across a word", QStringLiteral("Wavy AVA"), {{Range(2, 4), bold}}},
        {"tab", QStringLiteral("plan\treview budget"), {}},
        {"accents", QStringLiteral("caf\u00e9 na\u00efve \u00fcber fa\u00e7ade"), {}},
        {"greek", QStringLiteral("\u03b1\u03b2\u03b3 \u03b4\u03b5\u03b6 \u03b7\u03b8\u03b9"), {}},
        {"arabic", QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"), {}},
        {"han", QStringLiteral("\u6771\u4eac\u90fd\u306e\u5929\u6c17\u306f\u6674\u308c"), {}},
        {"trailing spaces", QStringLiteral("plan review budget   "), {}},
        {"one long word", QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghij"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exchange::Outline o;
        CVColumn *column = o.addColumn(QStringLiteral("Owner"));
        CVItem *row = o.add(o.root(), QStringLiteral("Row"));
        platform::MutableAttributedString value{platform::AttributedString(c.text)};
        // No run begins at index 0; the attributes there serve as the plain ones further down.
        for (const auto &[range, attributes] : c.runs)
            for (const QString &key : attributes.keys())
                value.addAttributeValueRange(key, attributes.value(key), range);
        row->setAttributedStringValueForColumn(value, column);
        CVMultiColumnRTFExporter exporter;
        const platform::AttributedString ready =
            exporter.RTFReadyStringForItem(row->attributedStringValueForColumn(column)->attributedString(), row);
        // Expected and actual ranges are both counted in this string, so preparing it for RTF may
        // not add or drop characters.
        ASSERT_EQ(ready.string(), c.text);
        // The runs' fonts reach the text the exporter measures.
        for (const auto &[range, attributes] : c.runs)
            EXPECT_FALSE(ready.attributesAtIndex(range.location) == ready.attributesAtIndex(0));
        double natural = 0;
        // Laid out with practically no limit, the text stays on one line, and the width used is
        // what it needs. The widths below are chosen around that edge.
        laidOutLines(ready, 1e6, &natural);
        // Keeps the widths derived from it positive, the smallest being half of it or 2.5 less.
        ASSERT_GT(natural, 8);
        bool oneLine = false, wrapped = false;
        // The widths crowd round three points: the natural width, 2 more than it, and 2 more than
        // 1.1 times it. For a text 100 wide, that is 99.95 and 100.05, 101.9 and 102.1, 111.9 and
        // 112.1. Half the width and 40 extra are there to be clearly too narrow and clearly wide
        // enough.
        for (const double width : {natural / 2, natural - 2.5, natural - 1, natural - 0.3, natural - 0.05, natural,
                                   natural + 0.05, natural + 0.3, natural + 1, natural + 1.9, natural + 2.1,
                                   natural + 2.5, natural * 1.1 + 1.9, natural * 1.1 + 2.1, natural + 40}) {
            column->setWidth(float(width));
            // What the text really gets is asked of the exporter, because the column stores its
            // width as float and may not give all of it to the text. The reference layout then
            // works with exactly the same number.
            const double inColumn = exporter.textWidthForColumnItem(column, row);
            // A failure reports how far the width was from the edge, negative being too narrow.
            SCOPED_TRACE(inColumn - natural);
            const std::vector<Range> expected = laidOutLines(ready, inColumn);
            const std::vector<CVRTFLineFragment> fragments = exporter.lineFragmentsForItemColumn(row, column);
            // Has to stop the test when it fails, as the loop reads both lists by one index.
            ASSERT_EQ(fragments.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(fragments[i].range(), expected[i]) << i;
                // Just one fragment of a cell may be marked as first, however many lines follow.
                EXPECT_EQ(fragments[i].isFirstLine(), i == 0);
            }
            (expected.size() == 1 ? oneLine : wrapped) = true;
        }
        // Both sides of the edge were met.
        EXPECT_TRUE(oneLine);
        EXPECT_TRUE(wrapped);
    }
}

} // namespace

// An export reads every cell and makes none: rows without a note, a status
// or a value of a column stay without them (on a large outline the cells an
// export made were a second busy minute after the file was written).
TEST_F(ExportersTest, ExportsReadCellsWithoutMakingThem)
{
    // The output is thrown away; what matters is what the export leaves behind in the outline.
    // Most of the runs ask for titles, so that code is passed through too.
    const struct {
        const char *name;
        std::function<void(const QList<CVItem *> &)> run;
    } cases[] = {
        {"OPML", [](const QList<CVItem *> &top) { CVOPMLExporter::OPMLRepresentationForItems(top, true, QString()); }},
        {"plain text", [](const QList<CVItem *> &top) { CVPlainTextExporter::externalRepresentationForItems(top, true); }},
        {"tabbed text", [](const QList<CVItem *> &top) { CVTabbedTextExporter::externalRepresentationForItems(top, true); }},
        {"MORE text", [](const QList<CVItem *> &top) { CVMORETextExporter::externalRepresentationForItems(top, false); }},
        {"strings", [](const QList<CVItem *> &top) { CVStringsExporter::externalRepresentationForItems(top, true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new outline for each format: cells made by one export would otherwise already be there
        // before the next and hide what that one makes.
        exchange::Sample s;
        // Nothing fills this column, so a cell made by an export merely asking for its state would
        // be a new one.
        CVColumn *done = s.addColumn(QStringLiteral("Done"), 4, CVCheckboxColumnType);
        // With the status showing, the exporters have a reason to look at the status column, whose
        // cells are watched as well.
        s.outline->editorState()->setIsStatusVisible(true);
        QList<CVColumn *> columns = s.outline->columns();
        columns.append(s.outline->statusColumn());
        columns.append(done);
        auto cells = [&] {
            QStringList made;
            s.root()->iterateDescendents([&](CVItem *row) {
                for (CVColumn *column : columns) {
                    bool has = false;
                    // The false keeps the probe from making the cell it asks about; whether there
                    // is one comes back through the flag.
                    row->valueForColumnCreateHasValue(column, false, &has);
                    if (has)
                        made << row->stringValueForOutlineColumn() + QStringLiteral(" / ") + column->title();
                }
                return false;
            });
            return made;
        };
        const QString before = cells().join(QStringLiteral("; "));
        c.run(s.top());
        // Compared as text naming each row and column, so a failure shows which cells were made
        // and not just how many.
        EXPECT_EQ(cells().join(QStringLiteral("; ")).toStdString(), before.toStdString());
    }
}
