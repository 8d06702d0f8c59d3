/*
 * Writes styled text to XML and reads it back, checking that characters, run styles, named-style
 * links and attachments survive, and that damaged input ends in a load error or a skipped part. An
 * outline goes out as style context, level style, then the text inside a "values" element, and the
 * reader relies on that order because styles are built inside a context that must already exist. A
 * text's base style is not written; the reader makes a new one that cascades from the level style.
 * Attachments travel either as placeholders that keep their XML element, or through a coder that
 * refers to files listed ahead of the text.
 */
#include "support/LogCapture.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyledTextAttachmentCoder.h"
#include "Varn/Style/VSStyledTextStorageAttachments.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/Style/VSXMLAttachmentPlaceholder.h"
#include "StyleTestSupport.h"

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Range;
using platform::Ref;

namespace {

// Whitespace rules for one document: the default covers elements without a rule of their own, and
// the styled text adds its rules on top. That is how spaces inside literals can survive although
// the indented form ignores whitespace elsewhere.
Ref<VFXMLWhitespaceBehavior> behavior(bool compressed)
{
    auto b = platform::make<VFXMLWhitespaceBehavior>(compressed ? VFXMLWhitespaceBehavior::Preserve
                                                                : VFXMLWhitespaceBehavior::Ignore);
    VSStyledTextStorage::addXMLWhitespaceBehaviors(b.get());
    return b;
}

// The compressed flag decides only the whitespace rules of the document being written. parse() has
// no such flag, so both written forms must read back under the same rules.
Ref<VFXMLDocument> newDocument(bool compressed)
{
    return platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), behavior(compressed).get(),
                                         VFXMLDocument::UTF8StringEncoding);
}

Ref<VFXMLDocument> parse(const QByteArray &data)
{
    // Files are always read with the ordinary behaviour.
    return platform::make<VFXMLDocument>(data, behavior(false).get());
}

// The two attributes give a placeholder something to carry; dropping or changing either would show
// up as a byte difference when the text is written again.
Ref<VFXMLElement> cellElement(const QString &name)
{
    auto element = platform::make<VFXMLElement>(QStringLiteral("cell"));
    element->setAttributeString(QStringLiteral("refid"), QStringLiteral("a1"));
    element->setAttributeString(QStringLiteral("name"), name);
    return element;
}

// Validates what we write against the DTD fragment (with xmllint, when installed).
void expectValidAgainstDTD(const QByteArray &written, const char *rootContent)
{
    // Without xmllint the check returns without failing, so the round-trip tests still run on a
    // machine that lacks it.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return;
    const QString dtd = qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/resources/xmloutline-v3-styles.dtd");
    QByteArray document = written;
    // The DOCTYPE has to follow the XML declaration, so the insertion point is just past its "?>".
    // The written data must begin with a declaration: without one, indexOf gives -1 and the text
    // would go in at offset 1.
    const qsizetype afterDeclaration = document.indexOf("?>") + 2;
    // The internal subset declares doc and values, which exist only in these tests, then pulls in
    // the fragment through a parameter entity. Both arguments go to one arg() call, which replaces
    // %1 and %2 in a single pass, so a percent escape in the file URL is not taken for another
    // place marker. "% styles" and "%styles;" have no digit after the percent sign and stay as
    // they are.
    document.insert(afterDeclaration, QStringLiteral("\n<!DOCTYPE doc [<!ELEMENT doc %1> <!ELEMENT values (text)> "
                                                     "<!ENTITY % styles SYSTEM \"%2\"> %styles;]>")
                                          .arg(QLatin1String(rootContent), QUrl::fromLocalFile(dtd).toString())
                                          .toUtf8());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.xml")));
    // ASSERT returns from this helper only; the calling test carries on after a failure here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    // Closing flushes the buffered bytes, so xmllint, a separate process, sees the whole document.
    file.close();
    QProcess process;
    process.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--valid"), file.fileName()});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString() << document.toStdString();
}

// Fixture with the helpers that write an outline and read it into a fresh context. Undo grouping
// by event is switched off for the undo manager the contexts share.
class VSStyledTextXMLTest : public ::testing::Test, public StyleFixture {
protected:
    VSStyledTextXMLTest() { undoManager->setGroupsByEvent(false); }

    // Adds a named style whose only value of its own is a font weight. The returned pointer is
    // borrowed: the temporary Ref ends with the return statement, so the style lives on through
    // the context's list and the pointer must not outlive it there.
    VSNamedStyle *addNamedStyle(VSStyleContext *c, const QString &name, const QString &id, double weight)
    {
        Ref<VSStyle> pattern = platform::make<VSStyle>(c);
        pattern->setValueForAttribute(weight, VSFontWeightStyleAttribute);
        return c->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(name, pattern.get(), id, true, -1).get();
    }

    // Reads what writeOutline wrote into a fresh context: level style, then text.
    struct ReadBack {
        // Members are destroyed in reverse order, so the text and the level style let go of their
        // references before the context does.
        Ref<VSStyleContext> context;
        Ref<VSStyle> levelStyle;
        Ref<VSStyledTextStorage> text;
    };
    // Walks the root's children in document order. The branches for the level style and for the
    // text use what earlier branches stored, so the input must hold the context elements first,
    // then the style, then the values.
    ReadBack readOutline(const QByteArray &data)
    {
        Ref<VFXMLDocument> document = parse(data);
        VFXMLCursor cursor(document.get());
        ReadBack back;
        while (VFXMLElement *element = cursor.nextChildElement()) {
            if (element->name() == VSStyleAttributeRegistry::XMLElementName
                || element->name() == VSNamedStyleList::XMLElementName) {
                // Two elements feed the context. The first one met creates it, and a later one is
                // loaded into the same object; creating it again would part the attributes from
                // the named styles.
                cursor.openElement();
                if (!back.context)
                    back.context = VSStyleContext::createFromXML(&cursor, undoManager.get(), nullptr,
                                                                 QStringLiteral("namedStyles"), nullptr);
                else
                    back.context->loadXML(&cursor);
                cursor.closeElement();
            } else if (element->name() == VSStyle::XMLElementName) {
                back.levelStyle = platform::make<VSStyle>(back.context.get());
                cursor.openElement();
                back.levelStyle->loadXML(&cursor);
                cursor.closeElement();
            } else if (element->name() == QStringLiteral("values")) {
                cursor.openElement();
                // The base is made anew and holds nothing itself, just as in the test that writes
                // the outline. Values such as the 14 point size reach the text through its cascade
                // from the level style.
                Ref<VSStyle> base = platform::make<VSStyle>(back.context.get(),
                                                            VSStyle::StyleList{back.levelStyle});
                // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The
                // question must leave the cursor where it is, because the next call reads the same
                // child.
                EXPECT_TRUE(VSStyledTextStorage::canCreateFromNextChildXML(&cursor));
                back.text = VSStyledTextStorage::createFromNextChildXML(&cursor, base.get(), nullptr, nullptr,
                                                                        nullptr, false);
                cursor.closeElement();
            }
        }
        return back;
    }

    // Writes in the order readOutline needs. The text's base style is not passed in, so only what
    // the runs and the level style hold can reach the output.
    static QByteArray writeOutline(VSStyleContext *c, VSStyle *levelStyle, VSStyledTextStorage *text, bool compressed)
    {
        Ref<VFXMLDocument> document = newDocument(compressed);
        c->appendXML(document.get());
        levelStyle->appendXML(document.get());
        document->pushElement(QStringLiteral("values"));
        text->appendXML(document.get());
        document->popElement();
        return document->xmlData();
    }
};

// Three runs (a bold one, one inheriting a named style, a plain one), an
// attachment placeholder, a level style the text's base cascades from.
TEST_F(VSStyledTextXMLTest, StyledTextRoundTripsByteForByte)
{
    VSNamedStyle *heading = addNamedStyle(context.get(), QStringLiteral("Heading"), QStringLiteral("s1"), 9);
    heading->setValueForAttribute(QColor(255, 0, 0), VSFontFillColorStyleAttribute);
    Ref<VSStyle> level = style();
    level->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    Ref<VSStyle> base = styleCascadingFrom(level.get());

    // The strings are 6, 9 and 6 characters long, so the runs cover 0 to 5, 6 to 14 and 15 to 20,
    // and the attachment appended later sits at 21. The tab, the double spaces and the newline
    // stand at run ends, where whitespace is most easily lost.
    platform::MutableAttributedString source;
    source.appendAttributedString(platform::AttributedString(QStringLiteral("Bold \t")));
    source.appendAttributedString(platform::AttributedString(QStringLiteral("  Head  \n")));
    source.appendAttributedString(platform::AttributedString(QStringLiteral("plain ")));
    auto text = platform::make<VSStyledTextStorage>(source, base.get(), nullptr);
    text->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, Range(0, 6));
    Ref<VSStyle> headingRun = platform::make<VSStyle>(context.get());
    // This run has no values of its own and gets weight and colour through the named style, so the
    // written text has to hold a reference and not copies of the values.
    headingRun->setInheritedStyles({Ref<VSStyle>(heading)});
    text->setStyleRange(headingRun.get(), Range(6, 9));
    auto placeholder = platform::make<VSXMLAttachmentPlaceholder>(cellElement(QStringLiteral("pic")).get());
    // A range of length zero at the end appends. The placeholder is wrapped as a Ref to the base
    // class because QVariant keeps the exact type it is given, and the attribute is read back as
    // that type.
    text->replaceCharactersInRangeWithAttributedString(
        Range(text->length(), 0),
        platform::AttributedString(QString(QChar(platform::AttachmentCharacter)),
                                   {{platform::AttachmentAttributeName, QVariant::fromValue(Ref<platform::TextAttachment>(placeholder))}}));

    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "indented");
        const QByteArray first = writeOutline(context.get(), level.get(), text.get(), compressed);
        expectValidAgainstDTD(first, "(style-attributes, named-styles, style, values)");
        ReadBack back = readOutline(first);
        ASSERT_TRUE(back.text);
        EXPECT_EQ(back.text->string(), text->string());
        // Writing the objects that were read must give the same bytes, which also catches
        // identifiers or an order of elements that change on the way through.
        EXPECT_EQ(writeOutline(back.context.get(), back.levelStyle.get(), back.text.get(), compressed), first);

        // The objects, not only the bytes.
        EXPECT_EQ(back.text->styleAtIndex(0)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
        // The run itself holds only the weight; 14 has to come from the level style by way of the
        // new base.
        EXPECT_EQ(back.text->styleAtIndex(0)->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 14.0);
        VSNamedStyle *readHeading = back.context->namedStyleList()->namedStyleWithName(QStringLiteral("Heading"));
        ASSERT_TRUE(readHeading);
        // The fresh context must hold a heading of its own. If the reader gave back the original
        // object, the checks below could pass without anything having been read.
        EXPECT_NE(readHeading, heading);
        // Index 8 lies in the heading run (6 to 14), and index 16 further down in the plain run
        // (15 to 20).
        Ref<VSStyle> readRun = back.text->styleAtIndex(8);
        ASSERT_EQ(readRun->inheritedStyles().size(), 1);
        EXPECT_EQ(readRun->inheritedStyles().first().get(), readHeading);
        EXPECT_EQ(readRun->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(255, 0, 0));
        EXPECT_FALSE(back.text->styleAtIndex(16)->hasLocallyDefinedAttributeKeys());
        auto readPlaceholder = back.text->attributeAtIndex(platform::AttachmentAttributeName, text->length() - 1)
                                   .value<Ref<platform::TextAttachment>>();
        ASSERT_TRUE(dynamic_cast<VSXMLAttachmentPlaceholder *>(readPlaceholder.get()));
        // Each pass makes its own context, which is invalidated here, after the last check that
        // uses its styles.
        back.context->invalidate();
    }
}

TEST_F(VSStyledTextXMLTest, WhitespaceInsideLiteralStringsSurvivesExactly)
{
    // The cases with a carriage return are the hardest: an XML parser turns a literal CR or CR LF
    // into a single LF, so the writer has to carry the character in another form for the strings
    // to compare equal.
    const QString cases[] = {
        QStringLiteral(" leading"), QStringLiteral("trailing "), QStringLiteral("runs   of  spaces"),
        QStringLiteral("\ttabs\t\t"), QStringLiteral("\nnew\n\nlines\n"), QStringLiteral(" "),
        QStringLiteral("\r\nwindows\r"), QStringLiteral("  \t\n  "),
    };
    for (bool compressed : {false, true}) {
        for (const QString &string : cases) {
            SCOPED_TRACE(string.toStdString());
            auto text = platform::make<VSStyledTextStorage>(string, style().get(), nullptr);
            // Making the first character italic splits the longer strings into two runs, so
            // whitespace also has to survive at a run boundary: "\r\nwindows\r" is cut between its
            // CR and its LF. The string of one space stays a single run.
            text->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(0, 1));
            Ref<VFXMLDocument> document = newDocument(compressed);
            text->appendXML(document.get());
            Ref<VFXMLDocument> read = parse(document->xmlData());
            VFXMLCursor cursor(read.get());
            auto back = VSStyledTextStorage::createFromNextChildXML(&cursor, style().get(), nullptr, nullptr,
                                                                    nullptr, false);
            EXPECT_EQ(back->string(), string);
            EXPECT_TRUE(back->styleAtIndex(0)->valueForAttribute(VSFontItalicStyleAttribute).toBool());
        }
    }
}

// Merging matches styles by name and not by identifier, since identifiers mean something only
// inside their own document. Here "s1" must lead to the destination's Heading, and "s2" to the
// incoming Note although the destination uses "s2" for Other.
TEST_F(VSStyledTextXMLTest, MergingNamedStylesKeepsTheDestinationsAndMapsReferences)
{
    // The source document: Heading and Note (inheriting Heading), and a style using Note.
    Ref<VSStyleContext> source = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    VSNamedStyle *sourceHeading = addNamedStyle(source.get(), QStringLiteral("Heading"), QStringLiteral("s1"), 9);
    VSNamedStyle *sourceNote = addNamedStyle(source.get(), QStringLiteral("Note"), QStringLiteral("s2"), 3);
    sourceNote->setInheritedStyles({Ref<VSStyle>(sourceHeading)});
    Ref<VSStyle> user = platform::make<VSStyle>(source.get());
    user->setInheritedStyles({Ref<VSStyle>(sourceNote)});
    Ref<VFXMLDocument> document = newDocument(false);
    source->namedStyleList()->appendXML(document.get());
    user->appendXML(document.get());
    // The bytes are taken before the source context is invalidated; from here on the source exists
    // only as data.
    const QByteArray data = document->xmlData();
    source->invalidate();

    // The destination has its own Heading, and "s2" names another style there.
    VSNamedStyle *heading = addNamedStyle(context.get(), QStringLiteral("Heading"), QStringLiteral("h"), 12);
    VSNamedStyle *other = addNamedStyle(context.get(), QStringLiteral("Other"), QStringLiteral("s2"), 1);
    Ref<VFXMLDocument> read = parse(data);
    VFXMLCursor cursor(read.get());
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSNamedStyleList::XMLElementName));
    // The merge has to come before the style is loaded, because it settles what "s2" in the
    // incoming document refers to. Loaded first, the style could find only Other under that
    // identifier.
    context->namedStyleList()->mergeFromXML(&cursor);
    cursor.closeElement();
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSStyle::XMLElementName));
    Ref<VSStyle> pasted = style();
    pasted->loadXML(&cursor);

    VSNamedStyleList *list = context->namedStyleList();
    // Heading and Other were there already and only Note is added; the incoming Heading falls
    // together with the one of the same name.
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->namedStyleWithName(QStringLiteral("Heading")), heading);
    EXPECT_EQ(heading->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 12.0); // the destination's stays
    VSNamedStyle *note = list->namedStyleWithName(QStringLiteral("Note"));
    ASSERT_TRUE(note);
    // "s2" already belongs to Other, so Note has to receive a different identifier to keep
    // identifiers unique in the list.
    EXPECT_NE(note->identifier(), QStringLiteral("s2"));
    EXPECT_EQ(note->inheritedStyles(), VSStyle::StyleList{Ref<VSStyle>(heading)});
    EXPECT_EQ(pasted->inheritedStyles(), VSStyle::StyleList{Ref<VSStyle>(note)});
    EXPECT_NE(pasted->inheritedStyles().first().get(), other);
}

// Hostile or damaged input: a load error or a bounded result, never a crash.
TEST_F(VSStyledTextXMLTest, MalformedInputGivesALoadErrorOrIsSkipped)
{
    // One input and its outcome. When loadError is true the text and log fields are null, as no
    // text is expected.
    struct Case {
        const char *name;
        QByteArray xml;
        bool loadError;
        const char *text; // the text read, when no error
        const char *log;  // a part of a log line, when one is expected
    };
    // Unknown elements, keys and references are skipped with a log line and the characters around
    // them stay, as "ab" shows with an unknown element between its two literals. A missing key or
    // ref, or a wrong element in place of the text, is a load error.
    const Case cases[] = {
        {"unknown element in a run", "<doc><text><run><lit>a</lit><blink/><lit>b</lit></run></text></doc>", false, "ab",
         "blink"},
        {"unknown element in text", "<doc><text><para/><run><lit>a</lit></run></text></doc>", false, "a", "para"},
        {"value without key", "<doc><text><run><style><value>9</value></style><lit>a</lit></run></text></doc>", true,
         nullptr, nullptr},
        {"inherit without ref", "<doc><text><run><style><inherit/></style><lit>a</lit></run></text></doc>", true,
         nullptr, nullptr},
        {"unknown attribute key",
         "<doc><text><run><style><value key=\"glow\">1</value></style><lit>a</lit></run></text></doc>", false, "a",
         "glow"},
        {"value that does not read",
         "<doc><text><run><style><value key=\"font-size\">big</value></style><lit>a</lit></run></text></doc>", false,
         "a", "font-size"},
        {"colour without components",
         "<doc><text><run><style><value key=\"font-fill\"><color g=\"1\"/></value></style><lit>a</lit></run></text></doc>",
         false, "a", "font-fill"},
        {"unknown named style",
         "<doc><text><run><style><inherit ref=\"zz\"/></style><lit>a</lit></run></text></doc>", false, "a", "zz"},
        {"not a text element", "<doc><txt/></doc>", true, nullptr, nullptr},
        {"loose text", "<doc><text><run>oops<lit>a</lit></run></text></doc>", false, "a", "outside"},
        {"former element keeps loose text", "<doc><rich-text><run> old </run></rich-text></doc>", false, " old ",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, so a line logged by an earlier case cannot satisfy this one.
        LogCapture log;
        try {
            Ref<VFXMLDocument> document = parse(c.xml);
            VFXMLCursor cursor(document.get());
            auto text = VSStyledTextStorage::createFromNextChildXML(&cursor, style().get(), nullptr, nullptr, nullptr,
                                                                    false);
            EXPECT_FALSE(c.loadError);
            // Should a case that expects an error read without one, its null text becomes an empty
            // string here, and the test reports failures and goes on.
            EXPECT_EQ(text->string(), QString::fromUtf8(c.text));
            if (c.log)
                EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.lines.join(u'\n').toStdString();
        } catch (const platform::Exception &e) {
            EXPECT_TRUE(c.loadError) << e.reason().toStdString();
            // The kind of exception counts too: another name would mean that a failure from deeper
            // down got out without being reported as a load error.
            EXPECT_EQ(e.name(), VFXMLLoadError);
        }
    }
}

TEST_F(VSStyledTextXMLTest, ManyRunsAndDeepNestingStayBounded)
{
    // Even runs are plain and odd ones italic, so no two neighbours are equal and none can merge.
    // The last index, 99999, is odd, hence the italic check at the end.
    constexpr int RunCount = 100000;
    QByteArray many = "<doc><text>";
    for (int i = 0; i < RunCount; ++i)
        many += (i % 2) ? "<run><style><value key=\"font-italic\">yes</value></style><lit>x</lit></run>"
                        : "<run><lit>y</lit></run>";
    many += "</text></doc>";
    Ref<VFXMLDocument> document = parse(many);
    VFXMLCursor cursor(document.get());
    auto text = VSStyledTextStorage::createFromNextChildXML(&cursor, style().get(), nullptr, nullptr, nullptr, false);
    EXPECT_EQ(text->length(), RunCount);
    EXPECT_TRUE(text->styleAtIndex(RunCount - 1)->valueForAttribute(VSFontItalicStyleAttribute).toBool());

    // Nesting inside an attachment is kept by its placeholder; beyond the
    // parser's depth it is a load error.
    for (int depth : {1000, 5000}) {
        // The nesting sits in an element inside a run, which is read as an attachment, so however
        // deep it goes the text gains a single character.
        QByteArray deep = "<doc><text><run><cell>";
        for (int i = 0; i < depth; ++i)
            deep += "<x>";
        for (int i = 0; i < depth; ++i)
            deep += "</x>";
        deep += "</cell></run></text></doc>";
        try {
            Ref<VFXMLDocument> d = parse(deep);
            VFXMLCursor c(d.get());
            auto t = VSStyledTextStorage::createFromNextChildXML(&c, style().get(), nullptr, nullptr, nullptr, false);
            // Only the depth of 1000 may arrive here. At 5000 an exception has to be thrown first,
            // and the handler below checks the reverse.
            EXPECT_EQ(depth, 1000);
            EXPECT_EQ(t->length(), 1);
        } catch (const platform::Exception &e) {
            EXPECT_EQ(depth, 5000);
            EXPECT_EQ(e.name(), VFXMLLoadError);
        }
    }
}

TEST_F(VSStyledTextXMLTest, CircularNamedStylesAreRefusedWithALogLine)
{
    LogCapture log;
    // A refers to B before B has been read, so the circle shows only once both are known, and the
    // check cannot be made style by style as they are read.
    Ref<VFXMLDocument> document = parse(
        "<doc><named-styles><named-style id=\"a\" name=\"A\"><inherit ref=\"b\"/></named-style>"
        "<named-style id=\"b\" name=\"B\"><inherit ref=\"a\"/></named-style></named-styles></doc>");
    VFXMLCursor cursor(document.get());
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSNamedStyleList::XMLElementName));
    context->namedStyleList()->loadXML(&cursor);
    // Both styles are still listed after the refusal; the log line is what tells that something
    // was dropped.
    EXPECT_EQ(context->namedStyleList()->count(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Ignoring the named styles")));
}

// Writes attachments as <cell n="..."/> and gives them back as file attachments.
class NumberCoder : public VSStyledTextAttachmentCoder {
public:
    // Writes just an identifier, taken from the document for the wrapper object. The file list
    // must be written to the same document for the reader to find a file under that identifier. An
    // attachment without a wrapper gets a null identifier.
    void appendXMLForAttachment(platform::TextAttachment *attachment, VFXMLDocument *document) override
    {
        const auto wrapper = attachment->fileWrapper();
        const QString id = wrapper ? document->identifierForObject(wrapper.get()) : QString();
        document->setAttributeString(QStringLiteral("refid"), id);
    }
    // Gives null when there is no attachments list or the list has no file for the identifier.
    // Otherwise it makes a new attachment around the listed wrapper, so it is the wrapper, not the
    // attachment, that is the same object after reading.
    Ref<platform::TextAttachment> readAttachmentFromXMLCursor(VFXMLCursor *cursor,
                                                              VSStyledTextStorageAttachments *attachments) override
    {
        const QString id = cursor->attributeNamed(QStringLiteral("refid"));
        Ref<platform::FileWrapper> wrapper = attachments ? attachments->fileWrapperForId(id) : Ref<platform::FileWrapper>();
        if (!wrapper)
            return {};
        return platform::make<platform::TextAttachment>(wrapper);
    }
};

TEST_F(VSStyledTextXMLTest, AttachmentsListNamesGatheredFilesByIdentifier)
{
    auto file = [](const char *name) {
        auto w = platform::FileWrapper::createRegularFileWithContents(QByteArray("data"));
        w->setPreferredFilename(QString::fromUtf8(name));
        return w;
    };
    // Two separate wrappers ask for the same name, which forces the package to find a free name
    // for one of them.
    Ref<platform::FileWrapper> image = file("image.png"), sound = file("image.png");
    // Each call makes a new attachment, so the two uses of image below are different attachments
    // over one wrapper. Gathering has to go by wrapper, or the package would get three entries.
    auto attachmentString = [](const Ref<platform::FileWrapper> &w) {
        return platform::AttributedString(
            QString(QChar(platform::AttachmentCharacter)),
            {{platform::AttachmentAttributeName,
              QVariant::fromValue(Ref<platform::TextAttachment>(platform::make<platform::TextAttachment>(w)))}});
    };
    platform::MutableAttributedString source(platform::AttributedString(QStringLiteral("a")));
    source.appendAttributedString(attachmentString(image));
    source.appendAttributedString(attachmentString(sound));
    source.appendAttributedString(attachmentString(image));
    auto text = platform::make<VSStyledTextStorage>(source, style().get(), nullptr);

    auto package = platform::FileWrapper::createDirectoryWithFileWrappers();
    // Gathering comes before writing, since the list is written from the package and the package
    // settles the final file names.
    text->gatherAttachmentsIntoFileWrapper(package.get());
    ASSERT_EQ(package->fileWrappers().size(), 2); // one entry per wrapper, a free name for the second

    Ref<VFXMLDocument> document = newDocument(false);
    // The list goes first and takes the identifiers a1 and a2 in name order; the text written
    // after it refers to the same wrappers by them. On reading, the list is then complete before
    // the first attachment needs it.
    VSStyledTextStorageAttachments::appendXMLForFileWrapper(document.get(), package.get());
    NumberCoder coder;
    text->appendXML(document.get(), &coder);
    const QByteArray data = document->xmlData();
    // In name order: " " sorts before ".".
    EXPECT_TRUE(data.contains("<attachment id=\"a1\" file=\"image 2.png\"/>")) << data.toStdString();
    EXPECT_TRUE(data.contains("<attachment id=\"a2\" file=\"image.png\"/>")) << data.toStdString();

    Ref<VFXMLDocument> read = parse(data);
    VFXMLCursor cursor(read.get());
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSStyledTextStorageAttachments::XMLElementName));
    // The list is read over the package that was written, so looking up an identifier gives back
    // the original wrapper objects, and the comparisons at the end can test identity and not just
    // equal contents.
    auto attachments = platform::make<VSStyledTextStorageAttachments>(&cursor, package.get());
    cursor.closeElement();
    EXPECT_EQ(attachments->attachmentNameForId(QStringLiteral("a1")), QStringLiteral("image 2.png"));
    auto back = VSStyledTextStorage::createFromNextChildXML(&cursor, style().get(), nullptr, attachments.get(), &coder,
                                                            false);
    // One letter and three attachment characters; the attachments are at 1, 2 and 3.
    ASSERT_EQ(back->length(), 4);
    auto wrapperAt = [&](qsizetype i) {
        return back->attributeAtIndex(platform::AttachmentAttributeName, i).value<Ref<platform::TextAttachment>>()->fileWrapper();
    };
    EXPECT_EQ(wrapperAt(1), image);
    EXPECT_EQ(wrapperAt(2), sound);
    EXPECT_EQ(wrapperAt(3), image);
}

TEST_F(VSStyledTextXMLTest, AttachmentsListRefusesUnsafeAndRepeatedEntries)
{
    LogCapture log;
    // Of the four entries only the second is taken: the first has a path that leaves the package,
    // the third repeats an identifier and the fourth has none.
    Ref<VFXMLDocument> document = parse("<doc><attachments><attachment id=\"a1\" file=\"../etc/passwd\"/>"
                                        "<attachment id=\"a2\" file=\"ok.png\"/><attachment id=\"a2\" file=\"x.png\"/>"
                                        "<attachment file=\"y.png\"/></attachments></doc>");
    VFXMLCursor cursor(document.get());
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSStyledTextStorageAttachments::XMLElementName));
    auto attachments = platform::make<VSStyledTextStorageAttachments>(&cursor, nullptr);
    EXPECT_TRUE(attachments->attachmentNameForId(QStringLiteral("a1")).isNull());
    // The first entry for an identifier stays; "x.png" does not replace it.
    EXPECT_EQ(attachments->attachmentNameForId(QStringLiteral("a2")), QStringLiteral("ok.png"));
    EXPECT_FALSE(attachments->fileWrapperForId(QStringLiteral("a2"))); // no package
    // One line for each refused entry. The lookups above add none, not even the one that finds no
    // package.
    EXPECT_EQ(log.lines.size(), 3);
}

} // namespace
