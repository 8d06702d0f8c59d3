// Keynote 1 and Keynote 2 import: hand-written presentations, styled notes,
// damaged packages, and round trips through the Keynote writers.

#include "Exporting/ExchangeFixture.h"
#include "Exporting/KeynoteFixture.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Importing/CVKeynote1Importer.h"
#include "Importing/CVKeynote2Importer.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "XML/CVAttributeState.h"
#include "XML/CVAttributeStateStack.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "support/LogCapture.h"

using platform::FileWrapper;
using platform::Ref;

namespace {

// "text" per row, two spaces a level, "+" after an expanded row, "{note}".
QString rows(CVItem *row, int level = 0)
{
    // Prints the topic and the note only, since the presentation importers fill no other columns.
    // An indent goes before the first line of a topic alone, so a topic with a line break
    // continues at the left edge.
    QString out;
    for (const Ref<CVItem> &child : row->children()) {
        out += QString(level * 2, QLatin1Char(' ')) + child->stringValueForOutlineColumn();
        if (child->isExpanded())
            out += QLatin1Char('+');
        const QString note = child->stringValueForNoteColumn();
        if (!note.isEmpty())
            out += QStringLiteral("{%1}").arg(note);
        out += QLatin1Char('\n');
        out += rows(child.get(), level + 1);
    }
    return out;
}

Ref<FileWrapper> package(const QMap<QString, QByteArray> &entries)
{
    // Builds a folder in memory with one regular file per map entry, the key being its file name.
    // That name is what the importer is chosen by.
    Ref<FileWrapper> wrapper = FileWrapper::createDirectoryWithFileWrappers();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        wrapper->addRegularFileWithContentsPreferredFilename(it.value(), it.key());
    return wrapper;
}

QByteArray keynote1(const QByteArray &slides)
{
    return "<?xml version=\"1.0\"?><presentation><slide-list>" + slides + "</slide-list></presentation>";
}

QByteArray keynote2(const QByteArray &slides)
{
    // The prefixes are declared with short URNs, so an importer that insisted on particular
    // namespace names would fail these tests.
    return "<?xml version=\"1.0\"?><key:presentation xmlns:key=\"urn:k\" xmlns:sf=\"urn:s\" xmlns:sfa=\"urn:a\">"
           "<key:slide-list>" + slides + "</key:slide-list></key:presentation>";
}

// Wraps paragraphs in the nesting in which a headline's text is stored, with the outline depth as
// an attribute. The same text-storage nesting holds the notes in a test further down.
QByteArray headline(int depth, const QByteArray &paragraphs)
{
    return "<key:headline key:depth=\"" + QByteArray::number(depth)
        + "\"><key:text><sf:text-storage><sf:text-body><sf:layout>" + paragraphs
        + "</sf:layout></sf:text-body></sf:text-storage></key:text></key:headline>";
}

// An empty outline together with the calls that import into it. Each case makes its own, so rows
// from one case cannot show up in the next.
struct Import : exchange::Outline {
    bool read(FileWrapper *wrapper)
    {
        // The package's contents decide which importer is made. A null result means that the
        // package was not recognised, and it is reported as a failed read just like a failed
        // import.
        std::unique_ptr<CVKeynoteImporter> importer = CVKeynoteImporter::createImporterForFileWrapper(wrapper, outline.get());
        return importer && importer->performImport();
    }
    bool read1(const QByteArray &xml) { return read(package({{"presentation.apxl", xml}}).get()); }
    // With compress false the plain XML still goes under the .gz name, to show that the importer
    // looks at the data rather than the name.
    bool read2(const QByteArray &xml, bool compress = true)
    {
        return read(package({{"index.apxl.gz",
                              compress ? platform::compressedDataWithGzipHeaderCompressionLevel(xml, true, -1) : xml}})
                        .get());
    }
};

// A/[A1 "a\nb", A2/[A2a]], B, with notes on A and A2a.
struct Slides : exchange::Outline {
    // Members are initialised in the order they are declared, so each parent has to stand above
    // its children.
    CVItem *a = add(root(), "A", "x");
    CVItem *a1 = add(a, "a\nb");
    CVItem *a2 = add(a, "A2");
    CVItem *a2a = add(a2, "A2a", "y");
    CVItem *b = add(root(), "B", "ends with a break\n");
};

} // namespace

TEST(CVKeynote1Import, BulletsByLevel)
{
    struct Case {
        const char *name;
        QByteArray bullets;
        QString rows;
    };
    auto bullet = [](int level, const char *text) {
        return "<bullet level=\"" + QByteArray::number(level) + "\"><content>" + text + "</content></bullet>";
    };
    // A slide makes at most one top row, from its first level 0 bullet. In "levels" E is a second
    // one and is left out, and in "first not level 0" X has no row to go under and is dropped. A
    // skipped level nests just one deeper, so level 2 straight after 0 lands at 1. A negative or
    // absent level counts as 0. Without bullets there is no row at all.
    const Case cases[] = {
        {"levels", bullet(0, "A") + bullet(1, "B") + bullet(2, "C") + bullet(1, "D") + bullet(0, "E"),
         "A+\n  B+\n    C\n  D\n"},
        {"skipped level", bullet(0, "A") + bullet(2, "B"), "A+\n  B\n"},
        {"first not level 0", bullet(1, "X") + bullet(0, "A"), "A\n"},
        {"negative level", bullet(-3, "A"), "A\n"},
        {"entities and CDATA", "<bullet><content>a &amp; b<![CDATA[\n]]>c</content></bullet>", "a & b\nc\n"},
        {"none", "", ""},
    };
    for (const Case &c : cases) {
        Import import;
        ASSERT_TRUE(import.read1(keynote1("<slide><bullets>" + c.bullets + "</bullets></slide>"))) << c.name;
        EXPECT_EQ(rows(import.root()), c.rows) << c.name;
    }
}

TEST(CVKeynote1Import, NotesFollowBulletsAndTheOutlineIsSetUp)
{
    Import import;
    ASSERT_TRUE(import.read1(keynote1(
        "<slide><notes>early</notes><bullets><bullet><content>One</content></bullet></bullets></slide>"
        "<slide><bullets><bullet><content>Two</content></bullet></bullets><notes>late</notes></slide>"
        "<slide><notes>no row</notes></slide>")));
    // Notes go to the row the slide has at that point. "early" comes before its slide's bullets
    // and is lost, "late" comes after them and is kept, and the third slide never gets a row for
    // its notes.
    EXPECT_EQ(rows(import.root()), "One\nTwo{late}\n");
    EXPECT_FALSE(import.outline->editorState()->isStatusVisible());
    EXPECT_EQ(import.outline->outlineColumn()->title(), "Slides & Bullets");
}

TEST(CVKeynote1Import, StyledNotes)
{
    Import import;
    // Attributes on notes hold for the whole text, and a span or div overrides them only for its
    // own content. So the underline is on for "plain" and off for "blue".
    ASSERT_TRUE(import.read1(keynote1(
        "<slide><bullets><bullet><content>S</content></bullet></bullets>"
        "<notes font-size=\"20\" font-underline=\"true\">plain "
        "<span font-color=\"0 0 1\" font-underline=\"no\">blue</span>"
        "<div paragraph-alignment=\"center\" tab-stops=\"L36 R72\">mid"
        "<div paragraph-alignment=\"right\">inner</div>after</div>end</notes></slide>")));
    CVItem *row = import.root()->firstChild();
    ASSERT_TRUE(row);
    const CVObjectValue value = row->valueForColumn(import.outline->noteColumn());
    CVTextStorage *note = value.textStorage();
    ASSERT_TRUE(note);
    // The pieces are joined as they stand: neither a div nor a span adds a line break, and the
    // space after "plain" is kept.
    EXPECT_EQ(note->string(), "plain bluemidinnerafterend");
    // Looks up the attributes at the first place where the word occurs. That is unambiguous here
    // because each word looked for occurs once in the note.
    auto at = [note](const QString &word) { return note->attributesAtIndex(note->string().indexOf(word), nullptr); };
    EXPECT_EQ(at("plain").value(platform::FontSizeAttributeName).toDouble(), 20);
    EXPECT_EQ(at("plain").value(platform::UnderlineStyleAttributeName).toInt(), 1);
    EXPECT_EQ(at("blue").value(platform::UnderlineStyleAttributeName).toInt(), 0);
    EXPECT_EQ(at("blue").value(platform::ForegroundColorAttributeName).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(at("mid").paragraphStyle().alignment(), platform::CenterTextAlignment);
    // Each stop is a letter for its kind and a position, so "L36 R72" is a left stop at 36 and a
    // right stop at 72.
    EXPECT_EQ(at("mid").paragraphStyle().tabStops(),
              QList<platform::TextTab>({platform::TextTab(platform::LeftTabStopType, 36),
                                        platform::TextTab(platform::RightTabStopType, 72)}));
    EXPECT_EQ(at("inner").paragraphStyle().alignment(), platform::RightTextAlignment);
    // After an inner div the outer style is back; after the outer one the default.
    EXPECT_EQ(at("after").paragraphStyle().alignment(), platform::CenterTextAlignment);
    EXPECT_EQ(at("end").paragraphStyle().alignment(), platform::NaturalTextAlignment);
}

TEST(CVKeynote1Import, AttributeValues)
{
    LogCapture log;
    platform::ParagraphStyle style;
    // An unknown letter falls back to a left stop, so X10 is kept at position 10.
    CVKeynote1Importer::addTabStopsFromStringToParagraphStyle("X10", style);
    EXPECT_EQ(style.tabStops(), QList<platform::TextTab>({platform::TextTab(platform::LeftTabStopType, 10)}));
    CVKeynote1Importer::addTabStopsFromStringToParagraphStyle("L36 .5", style);
    // The style already had the stop at 10, yet it ends up with one: a call replaces the stops
    // rather than adding to them. The ".5" adds no stop and, as the next check shows, logs
    // nothing.
    EXPECT_EQ(style.tabStops().size(), 1);
    EXPECT_TRUE(log.lines.isEmpty());
    // A letter without a number is logged, but the stop read before it is kept.
    CVKeynote1Importer::addTabStopsFromStringToParagraphStyle("L36 R", style);
    EXPECT_EQ(style.tabStops(), QList<platform::TextTab>({platform::TextTab(platform::LeftTabStopType, 36)}));
    EXPECT_TRUE(log.contains("Expected integer in tab stop list."));

    // Names are compared because they hold eight bits per channel, so small differences in the
    // stored fraction do not matter.
    EXPECT_EQ(CVKeynote1Importer::colorFromString("g 0.5").name(), QColor::fromRgbF(0.5, 0.5, 0.5).name());
    EXPECT_EQ(CVKeynote1Importer::colorFromString(" 0 0 1"), QColor(Qt::blue));
    // A colour with too few numbers comes back invalid and is logged with the text that failed,
    // for the RGB and the grey form alike.
    EXPECT_FALSE(CVKeynote1Importer::colorFromString("0 0").isValid());
    EXPECT_TRUE(log.contains("Error scanning RGB color value. (0 0)"));
    EXPECT_FALSE(CVKeynote1Importer::colorFromString("g").isValid());
    EXPECT_TRUE(log.contains("Error scanning grayscale color value. (g)"));

    EXPECT_EQ(CVKeynote1Importer::ligatureAttributeValueFromString("none"), 0);
    EXPECT_EQ(CVKeynote1Importer::ligatureAttributeValueFromString("all"), 2);
    // Words the importer does not know give a default instead of an error: 1 for ligatures, and
    // below word wrapping and natural alignment.
    EXPECT_EQ(CVKeynote1Importer::ligatureAttributeValueFromString("some"), 1);
    EXPECT_EQ(CVKeynote1Importer::lineBreakModeFromString("truncate-middle"), platform::LineBreakByTruncatingMiddle);
    EXPECT_EQ(CVKeynote1Importer::lineBreakModeFromString("?"), platform::LineBreakByWordWrapping);
    EXPECT_EQ(CVKeynote1Importer::textAlignmentFromString("justified"), platform::JustifiedTextAlignment);
    EXPECT_EQ(CVKeynote1Importer::textAlignmentFromString("?"), platform::NaturalTextAlignment);
}

TEST(CVAttributeState, CopiesCompareAndMakeAttributes)
{
    const Ref<CVAttributeState> state = CVAttributeState::createWithDefaultTextAttributes();
    EXPECT_EQ(state->pointSize(), 12);
    EXPECT_EQ(state->textColor(), QColor(Qt::black));
    state->setFontFamily("DejaVu Sans");
    state->setIsBold(true);
    state->incrementLevel();
    state->setKern(1.5);
    LogCapture log;
    // A family that cannot be found is logged and leaves the earlier one in place, so an unknown
    // name in a document does not lose the font in use.
    state->setFontFamily("No Such Family Anywhere");
    EXPECT_EQ(state->fontFamily(), "DejaVu Sans");
    EXPECT_TRUE(log.contains("Warning: Can't create font with family: 'No Such Family Anywhere'"));

    const Ref<CVAttributeState> copy = state->copy();
    EXPECT_TRUE(copy->areFontPropertiesEqual(state.get()));
    EXPECT_FALSE(copy->areFontPropertiesEqual(nullptr));
    // An empty QVariant means that no kern is set. The change stays in the copy, as the checks on
    // state further down still find 1.5. Kern counts among the font properties but not among the
    // HTML ones, so only the first comparison fails.
    copy->setKern(QVariant());
    EXPECT_FALSE(copy->areFontPropertiesEqual(state.get()));
    EXPECT_TRUE(copy->areHTMLFontPropertiesEqual(state.get()));

    const platform::AttributeDictionary attributes = state->textAttributes();
    // One call of incrementLevel gives superscript 1. No link was set, so its attribute is absent
    // rather than empty.
    EXPECT_EQ(attributes.value(platform::SuperscriptAttributeName).toInt(), 1);
    EXPECT_EQ(attributes.value(platform::KernAttributeName).toDouble(), 1.5);
    EXPECT_FALSE(attributes.contains(platform::LinkAttributeName));
    EXPECT_GE(attributes.value(platform::FontWeightAttributeName).toInt(), 600);
    // A state read back from its own attributes keeps them.
    const Ref<CVAttributeState> again = platform::make<CVAttributeState>(attributes);
    EXPECT_TRUE(again->areFontPropertiesEqual(state.get()));
    EXPECT_TRUE(again->isBold());
    // A full font name sets bold and italic together, both taken from the face that is found.
    state->setFontName("DejaVu Sans-BoldOblique");
    EXPECT_TRUE(state->isBold());
    EXPECT_TRUE(state->isItalic());
    // An unknown name does not have its "-Bold" read as a trait: bold is cleared, while the family
    // stays as it was.
    state->setFontName("Nothing-Bold");
    EXPECT_FALSE(state->isBold());
    EXPECT_EQ(state->debugDictionary().value("fontFamily").toString(), "DejaVu Sans");
}

TEST(CVKeynote2Import, HeadlinesByDepthAndLayoutText)
{
    struct Case {
        const char *name;
        QByteArray headlines;
        QString rows;
    };
    // A headline of depth 0 is the slide's title. In "two titles" the later one replaces the
    // earlier, the reverse of the Keynote 1 rule. In "gap" depth 2 comes straight after 0, and an
    // empty row is put in at depth 1 so that B keeps its depth. Paragraphs join without a break
    // unless a br element stands between them, which gives "a\nb" in one case and "ab" in the
    // next.
    const Case cases[] = {
        {"depths", headline(0, "<sf:p>T</sf:p>") + headline(1, "<sf:p>A</sf:p>") + headline(2, "<sf:p>B</sf:p>")
                       + headline(1, "<sf:p>C</sf:p>"),
         "T+\n  A+\n    B\n  C\n"},
        {"gap", headline(0, "<sf:p>T</sf:p>") + headline(2, "<sf:p>B</sf:p>"), "T+\n  +\n    B\n"},
        {"two titles", headline(0, "<sf:p>T1</sf:p>") + headline(0, "<sf:p>T2</sf:p>"), "T2\n"},
        {"breaks", headline(0, "<sf:p>a<sf:br/></sf:p><sf:p>b</sf:p>"), "a\nb\n"},
        {"run together", headline(0, "<sf:p>a</sf:p><sf:p>b</sf:p>"), "ab\n"},
        {"huge depth", headline(0, "<sf:p>T</sf:p>") + headline(2000000000, "<sf:p>D</sf:p>"), ""},
    };
    for (const Case &c : cases) {
        Import import;
        ASSERT_TRUE(import.read2(keynote2("<key:slide><key:bullets>" + c.headlines + "</key:bullets></key:slide>")))
            << c.name;
        // The expected string is not used here. Filling the gap up to depth 2000000000 would need
        // a row for each level, so the test checks that the filling stops at MaximumDepth.
        if (QByteArray(c.name) == "huge depth") {
            // Bounded: the deep headline sits at the deepest allowed depth.
            CVItem *row = import.root()->firstChild();
            EXPECT_EQ(row->maximumDepth(0), CVKeynote2Importer::MaximumDepth);
            continue;
        }
        EXPECT_EQ(rows(import.root()), c.rows) << c.name;
    }
}

TEST(CVKeynote2Import, NotesUncompressedDataAndUnknownContent)
{
    Import import;
    LogCapture log;
    ASSERT_TRUE(import.read2(keynote2("<key:slide><key:bullets>" + headline(0, "<sf:p>T<sf:span>x</sf:span></sf:p>")
                                      + "</key:bullets><key:notes><sf:text-storage><sf:text-body><sf:layout>"
                                        "<sf:p>n</sf:p></sf:layout></sf:text-body></sf:text-storage></key:notes></key:slide>"
                                        "<key:slide/>"),
                             false));
    // The span is not an element known inside a paragraph, so its x is left out and logged while
    // the T before it is kept. The second slide has no bullets but still makes an empty row,
    // unlike a Keynote 1 slide.
    EXPECT_EQ(rows(import.root()), "T{n}\n\n");
    EXPECT_TRUE(log.contains("Unknown child element of <sf:p> in Keynote file"));
}

TEST(CVKeynoteImport, DamagedPackagesFailClearly)
{
    // One capture serves all the blocks and keeps gathering, so each block looks for a message
    // that belongs to its own kind of damage.
    LogCapture log;
    {
        Import import; // neither presentation file
        EXPECT_FALSE(import.read(package({{"other", "x"}}).get()));
        EXPECT_TRUE(log.contains("Unrecognized Keynote file format"));
    }
    {
        Import import; // a flat file is not a package
        EXPECT_FALSE(import.read(FileWrapper::createRegularFileWithContents("<presentation/>").get()));
    }
    {
        Import import; // an entry that is a folder is not the presentation
        Ref<FileWrapper> wrapper = package({});
        Ref<FileWrapper> folder = FileWrapper::createDirectoryWithFileWrappers();
        // Named like the presentation so that a lookup by name finds it. The import must still
        // fail, because a folder has no contents to parse.
        folder->setPreferredFilename("presentation.apxl");
        wrapper->addFileWrapper(folder.get());
        EXPECT_FALSE(import.read(wrapper.get()));
    }
    {
        Import import;
        EXPECT_FALSE(import.read1("<presentation><slide-list>"));
        EXPECT_TRUE(log.contains("Couldn't load XML."));
        // The elements are left unclosed, so parsing fails and not a single row may have been
        // added by then.
        EXPECT_TRUE(import.root()->children().empty());
    }
    {
        Import import;
        EXPECT_FALSE(import.read2("<key:presentation"));
        EXPECT_TRUE(log.contains("Unable to read Keynote XML document"));
    }
    {
        Import import;
        // This is well-formed XML with neither the prefix nor a slide list, so it gets past the
        // parser and fails at the next step, with a message of its own.
        EXPECT_FALSE(import.read2("<presentation/>"));
        EXPECT_TRUE(log.contains("No slide list found in Keynote 2 file"));
    }
    {
        Import import; // both files: Keynote 1
        // The second file holds junk, so the import can succeed only if the Keynote 1 file is
        // taken and the other is not needed.
        ASSERT_TRUE(import.read(package({{"presentation.apxl", keynote1("<slide><bullets><bullet><content>One</content></bullet></bullets></slide>")},
                                         {"index.apxl.gz", "junk"}})
                                    .get()));
        EXPECT_EQ(rows(import.root()), "One\n");
    }
}

TEST(CVKeynoteImport, RoundTripsThroughBothWriters)
{
    keynote::ThemeFolder folder;
    folder.addKeynote1Theme();
    folder.addKeynote2Theme();
    for (const QString &themes : {folder.themes1, folder.themes2}) {
        const Ref<CVKeynoteThemeLocation> location = CVKeynoteThemeLocation::createWithIdentifier(themes, "t", themes);
        ASSERT_TRUE(location);
        Slides slides;
        // The theme decides which writer is used, so going through both theme folders runs the
        // same slides through both formats.
        const Ref<CVKeynoteExporter> exporter =
            CVKeynoteExporter::create(slides.outline.get(), location->themes().first()->themeAtIndex(0));
        ASSERT_TRUE(exporter);
        const Ref<FileWrapper> wrapper = exporter->exportToFileWrapper();
        ASSERT_TRUE(wrapper);
        // Through the disk, as a document would be read.
        QTemporaryDir dir;
        const QString path = dir.filePath("Slides.key");
        ASSERT_TRUE(wrapper->writeToFileAtomicallyUpdateFilenames(path, true, false));
        // The wrapper is made anew from the path, so the importer sees only what reached the disk
        // and not objects left over from the export.
        const Ref<FileWrapper> read = FileWrapper::createWithPath(path);
        Import import;
        ASSERT_TRUE(import.read(read.get())) << qPrintable(themes);
        // The slide row holds the notes of its whole slide.
        EXPECT_EQ(rows(import.root()), "A+{x\n\ny}\n  a\nb\n  A2+\n    A2a\nB{ends with a break\n}\n") << qPrintable(themes);
    }
}

TEST(CVAttributeStateStack, PushAndPopAlongTheDocument)
{
    // Made without a state, the stack supplies a default one. That bottom state cannot be popped,
    // so there is always a current state, and it has no closing tag.
    const Ref<CVAttributeStateStack> stack = platform::make<CVAttributeStateStack>(nullptr);
    EXPECT_FALSE(stack->canPopState());
    ASSERT_TRUE(stack->currentState());
    EXPECT_TRUE(stack->currentClosingTag().isNull());
    const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>("html", QUrl(), QString(), nullptr,
                                                                      VFXMLDocument::UTF8StringEncoding);
    const Ref<CVAttributeState> bold = CVAttributeState::createWithDefaultTextAttributes();
    bold->setIsBold(true);
    // The element is opened in the document before the state goes on the stack, because popState
    // closes the document's top element as well. The two have to stay in step.
    document->pushElement("b");
    stack->pushStateClosingTag(bold.get(), "</b>");
    EXPECT_TRUE(stack->canPopState());
    EXPECT_EQ(stack->currentState(), bold.get());
    EXPECT_EQ(stack->closingTags(), QStringList{"</b>"});
    stack->popState(document.get());
    // A single pop undid both pushes: the document is back at its root element, and the state is
    // the default one, which is not bold.
    EXPECT_EQ(document->topElement(), document->rootElement());
    EXPECT_FALSE(stack->canPopState());
    EXPECT_FALSE(stack->currentState()->isBold());
}
