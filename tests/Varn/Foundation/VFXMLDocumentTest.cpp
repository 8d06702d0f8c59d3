/*
 * Checks reading XML into a tree and writing trees back out, mostly by round trips and exact
 * output bytes. Whitespace rules per element name steer both directions: what is dropped on
 * reading and where indentation may be added on writing. Further tests cover the bounds on input,
 * depth and entity expansion, output encodings, and documents written while they are still being
 * built, in memory or into a sink. The helpers parse bytes, rewrite a tree under other rules, or
 * turn a load failure into its reason text, where an empty text means the load succeeded.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLLoadError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

using platform::Ref;
using Behavior = VFXMLWhitespaceBehavior;

namespace {

// The data folder beside this source. __FILE__ may be relative to the build
// directory (ccache's base directory), so its parents are tried as well.
QString testDataPath(const char *name)
{
    const QString relative = QStringLiteral("tests/Varn/Foundation/data/") + QLatin1String(name);
    // The environment variable wins over the other ways, for runs where the compiled-in path leads
    // nowhere.
    const QString root = qEnvironmentVariable("CORVEL_SOURCE_DIR");
    if (!root.isEmpty())
        return root + QLatin1Char('/') + relative;
    const QString source = QFileInfo(QStringLiteral(__FILE__)).path() + QStringLiteral("/data/") + QLatin1String(name);
    if (QFileInfo(source).isAbsolute())
        return source;
    // Tries the current directory and then three parents. If none holds the file, the relative
    // path is returned as it is, and opening it reports the name.
    QDir dir = QDir::current();
    for (int up = 0; up < 4; ++up, dir.cdUp())
        if (QFileInfo::exists(dir.filePath(source)))
            return dir.filePath(source);
    return source;
}

QByteArray readTestData(const char *name)
{
    QFile file(testDataPath(name));
    // A fatal gtest assertion needs a function returning void, so this one just records the
    // failure. The caller then gets empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// Whitespace between elements does not count, except inside the literal-string element.
Ref<Behavior> readingBehavior()
{
    Ref<Behavior> behavior = platform::make<Behavior>();
    // The rule set on the root element reaches the elements below it, until one with a rule of its
    // own, such as "lit", takes over.
    behavior->setBehaviorForElementName(Behavior::Ignore, QStringLiteral("outline"));
    behavior->setBehaviorForElementName(Behavior::Preserve, QStringLiteral("lit"));
    return behavior;
}

// Preserve from the root down. On reading, indentation stays as text; on writing, none is added,
// since added blanks would become part of the content.
Ref<Behavior> compressedBehavior()
{
    Ref<Behavior> behavior = platform::make<Behavior>();
    behavior->setBehaviorForElementName(Behavior::Preserve, QStringLiteral("outline"));
    return behavior;
}

Ref<VFXMLDocument> parse(const QByteArray &data, const Behavior *behavior = nullptr)
{
    return platform::make<VFXMLDocument>(data, behavior);
}

// The same tree and prolog written with another behaviour.
QByteArray rewrite(const VFXMLDocument &document, const Behavior *behavior)
{
    Ref<VFXMLDocument> out = platform::make<VFXMLDocument>(document.rootElement(), document.dtdSystemID(),
                                                           document.dtdPublicID(), behavior,
                                                           VFXMLDocument::UTF8StringEncoding);
    // The constructor takes the tree and the DTD identifiers but no instructions, so they are
    // added one by one, in their original order.
    for (const auto &instruction : document.processingInstructions())
        out->addProcessingInstructionNamedValue(instruction.name, instruction.value);
    return out->xmlData();
}

// Gives the reason of the load error, or an empty string when the document loads. An exception
// with another name fails the test but still returns its reason, so callers can go on to check the
// text.
QString loadErrorReason(const QByteArray &data, const VFXMLDocument::Limits &limits = {})
{
    try {
        platform::make<VFXMLDocument>(data, nullptr, limits);
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), VFXMLLoadError);
        return e.reason();
    }
    return QString();
}

// Joins names, attributes and text depth first, so a single search finds a string wherever it
// ended up. For example, an element r holding "before" and an empty a with v="x" gives
// "rbeforeavx". It recurses once per level, so it suits shallow trees.
QString allText(const VFXMLElement *element)
{
    QString text = element->name();
    for (const auto &[name, value] : element->attributes())
        text += name + value;
    for (const VFXMLNode &child : element->children())
        text += child.isElement() ? allText(child.element()) : child.string();
    return text;
}

} // namespace

TEST(VFXMLDocument, ReadsIdentifiersInstructionsAndWhitespaceByBehavior)
{
    // The temporary Ref lives until the end of the full expression, so the raw pointer stays valid
    // during the parse.
    Ref<VFXMLDocument> document = parse(readTestData("outline-input.xml"), readingBehavior().get());
    EXPECT_EQ(document->dtdPublicID(), QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN"));
    EXPECT_EQ(document->dtdSystemID(),
              QUrl(QStringLiteral("http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd")));
    const QList<VFXMLDocument::ProcessingInstruction> expected{
        {QStringLiteral("cv-date-format"), QStringLiteral("unix")},
        {QStringLiteral("cv-formatted-numbers"), QLatin1String("")}};
    EXPECT_EQ(document->processingInstructions(), expected);
    EXPECT_EQ(document->valueOfProcessingInstructionNamed(QStringLiteral("cv-formatted-numbers")), QLatin1String(""));
    // Absence is asked with isNull(), because Qt's comparison treats a null and an empty string as
    // equal.
    EXPECT_TRUE(document->valueOfProcessingInstructionNamed(QStringLiteral("cv-items-need-sorting")).isNull());

    VFXMLElement *root = document->rootElement();
    EXPECT_EQ(root->name(), QStringLiteral("outline"));
    EXPECT_EQ(root->attributeNames(), (QStringList{QStringLiteral("xmlns"), QStringLiteral("xmlns:k")}));
    EXPECT_EQ(root->childrenCount(), 4); // whitespace between elements is gone

    // The path is relative to the root and leaves out the root's own name.
    VFXMLElement *title = root->firstChildAtPath(QStringLiteral("columns/column/title/lit"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->children().value(0).string(), QStringLiteral("  Two  spaces  "));
    VFXMLElement *item = root->firstChildAtPath(QStringLiteral("root/item"));
    ASSERT_TRUE(item);
    // A literal tab in an attribute value is turned into a space by XML parsers, so one that
    // arrives here must have been written as a character reference. The same goes for the carriage
    // return in the plain text below, which would otherwise arrive as a newline.
    EXPECT_EQ(item->attributeNamed(QStringLiteral("k:tag")), QStringLiteral("x&y \"q\" <tab>\tend"));
    VFXMLElement *noteText = item->firstChildAtPath(QStringLiteral("note/lit"));
    ASSERT_EQ(noteText->childrenCount(), 3);
    EXPECT_EQ(noteText->childAtIndex(1).string(), QStringLiteral(" and "));
    VFXMLElement *plain = item->firstChildAtPath(QStringLiteral("children/item/values/plain-text"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->children().value(0).string(), QStringLiteral("a < b && c > d <raw> &  \u2026\r"));
    // Ignoring whitespace drops text made of nothing but blanks. Blanks around real text are kept
    // even here, outside "lit".
    EXPECT_EQ(root->firstChildNamed(QStringLiteral("save-id"))->children().value(0).string(),
              QStringLiteral("  keeps inner text  "));

    // Read with whitespace preserved everywhere, the indentation stays as text.
    Ref<VFXMLDocument> preserved = parse(readTestData("outline-input.xml"), compressedBehavior().get());
    // The four children now have a run of whitespace before, between and after them: 4 + 5 = 9.
    EXPECT_EQ(preserved->rootElement()->childrenCount(), 9);
}

TEST(VFXMLDocument, ReadWithBehaviorOneWrittenWithBehaviorTwoMatchesGoldenFile)
{
    Ref<VFXMLDocument> document = parse(readTestData("outline-input.xml"), readingBehavior().get());
    const QByteArray written = rewrite(*document, compressedBehavior().get());
    // Compared as std::string so that gtest prints a mismatch as readable text.
    EXPECT_EQ(written.toStdString(), readTestData("outline-compact.xml").toStdString());
}

TEST(VFXMLDocument, WrittenWithBehaviorOneIsIndentedExceptWherePreserved)
{
    Ref<VFXMLDocument> document = parse(readTestData("outline-input.xml"), readingBehavior().get());
    const QByteArray written = rewrite(*document, readingBehavior().get());
    EXPECT_EQ(written.toStdString(), readTestData("outline-indented.xml").toStdString());
}

TEST(VFXMLDocument, BothWrittenFormsReadBackToTheSameTree)
{
    Ref<VFXMLDocument> document = parse(readTestData("outline-input.xml"), readingBehavior().get());
    // Whichever rules were used for writing, reading uses the ones that ignore blanks between
    // elements. The indented form needs this, as its added line breaks would otherwise turn into
    // text nodes and the trees would differ.
    for (const Ref<Behavior> &writing : {compressedBehavior(), readingBehavior()}) {
        Ref<VFXMLDocument> again = parse(rewrite(*document, writing.get()), readingBehavior().get());
        EXPECT_TRUE(again->rootElement()->isEqualToElement(document->rootElement()));
        EXPECT_EQ(again->processingInstructions(), document->processingInstructions());
        EXPECT_EQ(again->dtdPublicID(), document->dtdPublicID());
        EXPECT_EQ(again->dtdSystemID(), document->dtdSystemID());
    }
}

TEST(VFXMLDocument, RandomTreesSurviveWritingAndReading)
{
    // A fixed seed gives the same trees on each run, so a failing round can be repeated.
    const quint32 seed = 20261212;
    std::printf("random seed %u\n", seed);
    QRandomGenerator random(seed);
    // The prefix in "k:b" is declared nowhere, and the name still has to survive: a prefix is
    // treated as plain part of the name.
    const QStringList names{QStringLiteral("a"), QStringLiteral("k:b"), QStringLiteral("c-d"), QStringLiteral("_e.1"),
                            QStringLiteral("\u00e9l\u00e9ment")};
    // None of these is blank throughout, because the Ignore rounds would drop such text on
    // reading. The "\r\n" needs its carriage return written as a reference, or the parser would
    // make a single newline of it, and "]]>" may not stand unescaped in content.
    const QStringList texts{QStringLiteral("plain"), QStringLiteral(" <&> ]]> \"'"), QStringLiteral("tab\there\r\nx"),
                            QStringLiteral("\U0001F600 \u2026"), QStringLiteral("  padded  ")};
    auto pick = [&](const QStringList &list) { return list[random.bounded(int(list.size()))]; };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Ref<VFXMLElement> root = platform::make<VFXMLElement>(QStringLiteral("root"));
        QList<VFXMLElement *> elements{root.get()};
        for (int i = 0; i < 30; ++i) {
            // A parent can be any element made so far, so depth and width both vary. One parent
            // may also get two strings in a row; the written form has no border between them, and
            // the trees must still compare equal.
            VFXMLElement *parent = elements[random.bounded(int(elements.size()))];
            switch (random.bounded(3)) {
            case 0:
                elements.append(parent->appendElement(pick(names)));
                break;
            case 1:
                parent->appendString(pick(texts));
                break;
            default:
                // Setting a name a second time replaces its value, so repeated picks cannot
                // produce a duplicate attribute, which would be malformed.
                parent->setAttributeString(pick(names), pick(texts));
            }
        }
        // The same tree goes through both rules. Under Ignore the writer may add indentation that
        // the reader drops again; under Preserve anything added would show up as a difference.
        for (const Behavior::Type type : {Behavior::Ignore, Behavior::Preserve}) {
            Ref<Behavior> behavior = platform::make<Behavior>(type);
            Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(root.get(), QUrl(), QString(), behavior.get(),
                                                                        VFXMLDocument::UTF8StringEncoding);
            Ref<VFXMLDocument> again = parse(document->xmlData(), behavior.get());
            EXPECT_TRUE(again->rootElement()->isEqualToElement(root.get())) << document->xmlData().toStdString();
        }
    }
}

TEST(VFXMLDocumentSafety, ExternalEntitiesAndDTDsAreNeverRead)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString secretPath = directory.filePath(QStringLiteral("secret.txt"));
    {
        // The inner scope closes the file, and so flushes the marker to disk, before the first
        // parse.
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("SECRET-MARKER-4711");
    }
    const QByteArray url = QUrl::fromLocalFile(secretPath).toEncoded();
    // The inputs point outside the document in different ways: a general entity given as a URL or
    // a bare path, a parameter entity, and an external DTD that would have to define the entity.
    // The marker file really exists, so a parser that followed the reference to it would have
    // something to show.
    const QByteArray documents[] = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><r>before&xxe;after<a v=\"x\"/></r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + url + "\">]><r>before&xxe;after</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secretPath.toUtf8() + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r>text</r>",
        "<!DOCTYPE r SYSTEM \"" + url + "\"><r>&secret;</r>",
        "<!DOCTYPE r PUBLIC \"-//x//DTD x//EN\" \"http://10.255.255.1/never.dtd\"><r>&secret;</r>",
    };
    for (const QByteArray &data : documents) {
        SCOPED_TRACE(data.toStdString());
        Ref<VFXMLDocument> document;
        // Such a document still loads. The outside reference is left unresolved instead of failing
        // the whole read.
        ASSERT_NO_THROW(document = parse(data));
        const QString text = allText(document->rootElement());
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET-MARKER"))) << text.toStdString();
        // Entries of the system password file start with an account name and a colon, so this text
        // would show that the first input had been followed.
        EXPECT_FALSE(text.contains(QStringLiteral("root:"))) << text.toStdString();
        const QByteArray written = document->xmlData();
        EXPECT_FALSE(written.contains("SECRET-MARKER"));
        EXPECT_FALSE(written.contains("root:"));
        // Declarations from the internal subset are not carried over into the output either.
        EXPECT_FALSE(written.contains("ENTITY"));
    }
    // In an attribute value an external entity is an error, never read either.
    try {
        Ref<VFXMLDocument> document =
            parse("<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + url + "\">]><r a=\"x&xxe;y\"/>");
        // Reached if the load succeeds, and then the marker must be absent. A load error passes
        // too, as long as it carries the expected name.
        EXPECT_FALSE(allText(document->rootElement()).contains(QStringLiteral("SECRET-MARKER")));
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), VFXMLLoadError);
    }
    // The reference to the external entity is left out, the text around it kept.
    EXPECT_EQ(allText(parse(documents[0])->rootElement()), QStringLiteral("rbeforeafteravx"));
}

TEST(VFXMLDocumentSafety, UndeclaredEntities)
{
    // Without an external DTD an undeclared entity is an error.
    EXPECT_FALSE(loadErrorReason("<r>&nbsp;</r>").isEmpty());
    EXPECT_FALSE(loadErrorReason("<r a=\"&bogus;\"/>").isEmpty());
    // With one (never read), well-known names stand for their characters and
    // others are left out.
    Ref<VFXMLDocument> document =
        parse("<!DOCTYPE r PUBLIC \"-//x//DTD x//EN\" \"http://example.com/x.dtd\"><r>a&nbsp;b&bogus;c&amp;</r>");
    // The text around the omitted entity and the resolved ones arrives as one text node, not as
    // several pieces.
    EXPECT_EQ(document->rootElement()->children().value(0).string(), QStringLiteral("a\u00a0bc&"));
    // Internal entities are expanded.
    document = parse("<!DOCTYPE r [<!ENTITY who \"world\">]><r>hello &who;</r>");
    EXPECT_EQ(document->rootElement()->children().value(0).string(), QStringLiteral("hello world"));
}

TEST(VFXMLDocumentSafety, EntityExpansionIsBounded)
{
    QByteArray laughs = "<!DOCTYPE r [<!ENTITY l0 \"lollollollollollollollollollol\">";
    // Each entity holds ten references to the one before, so l9 would stand for 10^9 copies of l0.
    // The first arg() fills %1 and the second fills all the %2 places with the lower index.
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">")
                      .arg(i)
                      .arg(i - 1)
                      .toUtf8();
    laughs += "]><r>&l9;</r>";
    EXPECT_FALSE(loadErrorReason(laughs).isEmpty());

    // Many references to one modest entity hit the text bound instead.
    QByteArray many = "<!DOCTYPE r [<!ENTITY k \"" + QByteArray(1000, 'k') + "\">]><r>";
    // 200 references to 1000 characters make 200000 characters of text, twice the limit set below
    // but within the default one.
    for (int i = 0; i < 200; ++i)
        many += "&k;";
    many += "</r>";
    VFXMLDocument::Limits limits;
    limits.maximumTextCharacters = 100000;
    EXPECT_TRUE(loadErrorReason(many, limits).contains(QStringLiteral("more than 100000 characters")));
    EXPECT_TRUE(loadErrorReason(many).isEmpty());
    // Even under the default limits, text never grows far beyond the input.
    for (int i = 0; i < 2000; ++i)
        many.insert(many.size() - 4, "&k;&k;");
    // The insertions go before the four characters of the closing tag and add 4000 references.
    // That makes 4200 in all, or 4.2 million characters out of an input of roughly 14 kilobytes,
    // and the default limits refuse it.
    EXPECT_TRUE(loadErrorReason(many).contains(QStringLiteral("characters of text")));
}

TEST(VFXMLDocumentSafety, DeepNestingIsRefused)
{
    auto nested = [](int depth) {
        QByteArray data;
        for (int i = 0; i < depth; ++i)
            data += "<a>";
        for (int i = 0; i < depth; ++i)
            data += "</a>";
        return data;
    };
    const QString reason = loadErrorReason(nested(10000));
    EXPECT_TRUE(reason.contains(QStringLiteral("deeper than 2048"))) << reason.toStdString();
    // The limit itself is allowed: 2048 levels load, and so do 10 under a limit of 10, while 11 do
    // not.
    EXPECT_TRUE(loadErrorReason(nested(2048)).isEmpty());

    VFXMLDocument::Limits limits;
    limits.maximumDepth = 10;
    EXPECT_TRUE(loadErrorReason(nested(10), limits).isEmpty());
    EXPECT_FALSE(loadErrorReason(nested(11), limits).isEmpty());
}

TEST(VFXMLDocumentSafety, InputSizeIsBounded)
{
    VFXMLDocument::Limits limits;
    limits.maximumInputBytes = 16;
    // Three bytes of opening tag, ten digits and four bytes of closing tag make 17, one over the
    // limit. The next input has nine digits and fits exactly.
    EXPECT_TRUE(loadErrorReason("<a>0123456789</a>", limits).contains(QStringLiteral("larger than the limit")));
    EXPECT_TRUE(loadErrorReason("<a>012345678</a>", limits).isEmpty());
}

TEST(VFXMLDocumentSafety, MalformedInputRaisesLoadError)
{
    // Some literals are split after a hex escape because the escape takes in all hex digits that
    // follow: without the split, the "b" after \x02 would become part of the number.
    const char *inputs[] = {
        "",
        "not xml at all",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x='1' x='2'/>",
        "<a>&#1;</a>",
        "<a>\x01</a>",
        "<a b=\"x\x01" "y\"/>",
        "<?pi a\x02" "b?><a/>",
        "<!DOCTYPE a PUBLIC \"{bad}\" \"x.dtd\"><a/>",
        "<?xml version='1.0' encoding='x-bogus'?><a/>",
        "<a><!-- unterminated </a>",
        "\xff\xfe<\x00",
    };
    for (const char *input : inputs) {
        SCOPED_TRACE(input);
        // QByteArray(input) stops at the first null byte, so the last entry arrives as three
        // bytes, and the first as empty input, which is an error as well.
        EXPECT_FALSE(loadErrorReason(QByteArray(input)).isEmpty());
    }
}

TEST(VFXMLDocumentWriting, BuildsInOrderWithTheStack)
{
    Ref<Behavior> behavior = platform::make<Behavior>();
    behavior->setBehaviorForElementName(Behavior::Ignore, QStringLiteral("doc"));
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(),
                                                                behavior.get(), VFXMLDocument::UTF8StringEncoding);
    document->setAttributeString(QStringLiteral("xmlns"), QStringLiteral("urn:x"));
    // A pushed element becomes the top of the stack, and attributes, strings and further elements
    // go to the top until it is popped.
    document->pushElement(QStringLiteral("item"));
    document->setAttributeInteger(QStringLiteral("level"), -3);
    document->setAttributeReal(QStringLiteral("margin"), 12.5);
    document->setAttributeString(QStringLiteral("level"), QStringLiteral("4")); // replaced in place
    // This adds a finished child and leaves the top where it was, so the next push still lands in
    // "item".
    document->appendElementContainingString(QStringLiteral("name"), QStringLiteral("A & B"));
    document->pushElement(QStringLiteral("empty"));
    document->popElement();
    document->popElement();
    document->appendString(QStringLiteral("tail"));
    // The root cannot be popped. The failed call leaves the stack unchanged, as the next check
    // shows.
    EXPECT_THROW(document->popElement(), platform::Exception);
    EXPECT_EQ(document->topElement(), document->rootElement());
    // Mixed content gets no indentation anywhere inside.
    EXPECT_EQ(document->xmlData().toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<doc xmlns=\"urn:x\"><item level=\"4\" margin=\"12.5\"><name>A &amp; B</name><empty/></item>tail</doc>\n");
    // Index 1 is the "tail" text, after the item at index 0. Without it the root holds just
    // elements, and indentation comes back on the same document.
    document->rootElement()->removeChildAtIndex(1);
    EXPECT_EQ(document->xmlData().toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<doc xmlns=\"urn:x\">\n"
              "  <item level=\"4\" margin=\"12.5\">\n"
              "    <name>A &amp; B</name>\n"
              "    <empty/>\n"
              "  </item>\n"
              "</doc>\n");
}

TEST(VFXMLDocumentWriting, DoctypeForms)
{
    struct Case {
        QUrl systemID;
        QString publicID;
        const char *doctype;
    } cases[] = {
        {QUrl(), QString(), ""},
        {QUrl(QStringLiteral("http://example.com/a.dtd")), QString(), "<!DOCTYPE r SYSTEM \"http://example.com/a.dtd\">\n"},
        {QUrl(QStringLiteral("http://example.com/a b\".dtd")), QStringLiteral("-//x//DTD y//EN"),
         "<!DOCTYPE r PUBLIC \"-//x//DTD y//EN\" \"http://example.com/a%20b%22.dtd\">\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doctype);
        Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("r"), c.systemID, c.publicID,
                                                                    nullptr, VFXMLDocument::UTF8StringEncoding);
        // The quote and the blank in the system identifier come out percent-encoded. A raw quote
        // would end the quoted identifier early.
        EXPECT_EQ(document->xmlData().toStdString(),
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.doctype + "<r/>\n");
    }
    Ref<VFXMLDocument> bad = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QStringLiteral("not \"valid\""),
                                                           nullptr, VFXMLDocument::UTF8StringEncoding);
    // Building such a document does not raise; the failure shows as empty data when it is written.
    EXPECT_TRUE(bad->xmlData().isEmpty());
}

TEST(VFXMLDocumentWriting, ProcessingInstructionsAreChecked)
{
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr,
                                                                VFXMLDocument::UTF8StringEncoding);
    // Empty, the name XML reserves for itself in any mix of case, a leading digit and an embedded
    // blank.
    const char *badNames[] = {"", "xml", "XmL", "1st", "a b"};
    for (const char *name : badNames)
        EXPECT_THROW(document->addProcessingInstructionNamedValue(QString::fromLatin1(name), QString()),
                     platform::Exception)
            << name;
    // The value would end the instruction at its own "?>" and leave the rest as stray text.
    EXPECT_THROW(document->addProcessingInstructionNamedValue(QStringLiteral("cv-x"), QStringLiteral("a?>b")),
                 platform::Exception);
    document->addProcessingInstructionNamedValue(QStringLiteral("cv-items-need-sorting"), QStringLiteral("postpone"));
    // An instruction without a value is written without a blank after its name.
    document->addProcessingInstructionNamedValue(QStringLiteral("cv-formatted-numbers"), QString());
    EXPECT_EQ(document->xmlData().toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<?cv-items-need-sorting postpone?>\n"
                                                 "<?cv-formatted-numbers?>\n"
                                                 "<r/>\n");
}

TEST(VFXMLDocumentWriting, EncodingsAndCharacterReferences)
{
    auto make = [](quint32 encoding) {
        Ref<VFXMLDocument> document =
            platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr, encoding);
        document->setAttributeString(QStringLiteral("a"), QStringLiteral("\u00e9\u20ac"));
        document->appendString(QStringLiteral("\u00e9\u20ac\U0001F600"));
        return document;
    };
    EXPECT_EQ(make(0x0201)->xmlData(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                                  "<r a=\"\xe9&#8364;\">\xe9&#8364;&#128512;</r>\n"));
    EXPECT_EQ(make(0x0600)->xmlData(), QByteArray("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
                                                  "<r a=\"&#233;&#8364;\">&#233;&#8364;&#128512;</r>\n"));
    for (quint32 encoding : {0x0201u, 0x0600u, 0x0100u, 0x08000100u}) {
        SCOPED_TRACE(encoding);
        Ref<VFXMLDocument> document = make(encoding);
        Ref<VFXMLDocument> again = parse(document->xmlData());
        EXPECT_TRUE(again->rootElement()->isEqualToElement(document->rootElement()));
    }
    EXPECT_TRUE(make(0x0c000100)->xmlData().isEmpty()); // UTF-32 is not written
    // A name the encoding cannot hold cannot be written as a reference.
    Ref<VFXMLDocument> named = platform::make<VFXMLDocument>(QStringLiteral("\u20acuro"), QUrl(), QString(), nullptr,
                                                             0x0201);
    // References are allowed in text and attribute values but not in names, so the writer gives no
    // data at all instead of a changed name.
    EXPECT_TRUE(named->xmlData().isEmpty());
}

TEST(VFXMLDocumentWriting, CharactersXMLCannotCarryAreDropped)
{
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr,
                                                                VFXMLDocument::UTF8StringEncoding);
    // Dropped are control characters, here \x01 and \x0b, surrogates without their partner, and
    // U+FFFE. The characters around them close up: "x\x01y" becomes "xy".
    document->setAttributeString(QStringLiteral("a"), QStringLiteral("x\x01y") + QChar(0xD800));
    document->appendString(QStringLiteral("p\x0bq") + QChar(0xDC00) + QStringLiteral("\uFFFEr"));
    EXPECT_EQ(document->xmlData().toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"xy\">pqr</r>\n");
}

TEST(VFXMLDocumentWriting, TreesThatCannotBeWrittenGiveNoData)
{
    // A tree that contains itself.
    Ref<VFXMLElement> loop = platform::make<VFXMLElement>(QStringLiteral("loop"));
    VFXMLElement *inner = loop->appendElement(QStringLiteral("inner"));
    inner->appendChild(VFXMLNode(loop));
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(loop.get(), QUrl(), QString(), nullptr,
                                                                VFXMLDocument::UTF8StringEncoding);
    // Writing ends with empty data instead of following the cycle without end.
    EXPECT_TRUE(document->xmlData().isEmpty());
    inner->removeAllChildren(); // break the cycle so both are freed

    // What is written can be read: the writer stops where the reader does.
    auto chain = [](int depth) {
        Ref<VFXMLElement> top = platform::make<VFXMLElement>(QStringLiteral("d"));
        VFXMLElement *last = top.get();
        // Starts at 1 because the top element is already the first level, so chain(depth) has
        // exactly that many levels.
        for (int i = 1; i < depth; ++i)
            last = last->appendElement(QStringLiteral("d"));
        return platform::make<VFXMLDocument>(top.get(), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
    };
    const QByteArray deepest = chain(VFXMLDocument::Limits().maximumDepth)->xmlData();
    EXPECT_FALSE(deepest.isEmpty());
    EXPECT_NO_THROW(parse(deepest));
    EXPECT_TRUE(chain(VFXMLDocument::Limits().maximumDepth + 1)->xmlData().isEmpty());

    // A very deep tree built in code is freed without deep recursion.
    Ref<VFXMLElement> deep = platform::make<VFXMLElement>(QStringLiteral("d"));
    VFXMLElement *leaf = deep.get();
    for (int i = 0; i < 200000; ++i)
        leaf = leaf->appendElement(QStringLiteral("d"));
    // The copy, like the original, has 200001 levels, so both copying and releasing have to work
    // without a call frame per level. Writing is refused by the depth bound.
    Ref<VFXMLElement> copy = deep->deepCopy();
    EXPECT_TRUE(platform::make<VFXMLDocument>(deep.get(), QUrl(), QString(), nullptr,
                                              VFXMLDocument::UTF8StringEncoding)
                    ->xmlData()
                    .isEmpty());
}

TEST(VFXMLDocument, UserObjects)
{
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr,
                                                                VFXMLDocument::UTF8StringEncoding);
    document->setUserObjectForKey(QStringLiteral("Generic RGB"), QStringLiteral("VAColorXMLAdditionalColorSpace"));
    EXPECT_EQ(document->userObjectForKey(QStringLiteral("VAColorXMLAdditionalColorSpace")).toString(),
              QStringLiteral("Generic RGB"));
    // The value comes first and the key second. Storing an invalid QVariant clears the entry.
    document->setUserObjectForKey(QVariant(), QStringLiteral("VAColorXMLAdditionalColorSpace"));
    EXPECT_FALSE(document->userObjectForKey(QStringLiteral("VAColorXMLAdditionalColorSpace")).isValid());
}

namespace {
// Builds the same document twice through the stack, once written as built,
// so each step happens to both alike.
struct TwinDocuments {
    Ref<VFXMLDocument> whole;
    Ref<VFXMLDocument> asBuilt;
    // The step runs twice, so it must not draw random numbers or change captured state itself.
    // Callers make their random choices first and capture the results; otherwise the twins would
    // drift apart.
    template <class F> void both(F step)
    {
        step(*whole);
        step(*asBuilt);
    }
};
} // namespace

TEST(VFXMLDocumentWriting, WrittenAsBuiltGivesTheSameBytesAndDropsWhatIsWritten)
{
    const quint32 seed = 20261213;
    std::printf("random seed %u\n", seed);
    QRandomGenerator random(seed);
    const QStringList names{QStringLiteral("item"), QStringLiteral("v"), QStringLiteral("k:b"), QStringLiteral("\u00e9l")};
    const QStringList texts{QStringLiteral("plain"), QStringLiteral(" <&> \"'"), QStringLiteral("tab\there"),
                            QStringLiteral("\U0001F600")};
    auto pick = [&](const QStringList &list) { return list[random.bounded(int(list.size()))]; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Rounds take turns: blanks ignored throughout, ignored except inside "v", and preserved
        // throughout.
        Ref<Behavior> behavior = platform::make<Behavior>(round % 3 == 2 ? Behavior::Preserve : Behavior::Ignore);
        if (round % 3 == 1)
            behavior->setBehaviorForElementName(Behavior::Preserve, QStringLiteral("v"));
        auto make = [&] {
            auto d = platform::make<VFXMLDocument>(QStringLiteral("outline"), QUrl(QStringLiteral("http://x/y.dtd")),
                                                   QStringLiteral("-//x//DTD Y//EN"), behavior.get(),
                                                   VFXMLDocument::UTF8StringEncoding);
            d->addProcessingInstructionNamedValue(QStringLiteral("pi"), QStringLiteral("one"));
            return d;
        };
        TwinDocuments twins{make(), make()};
        // Started before any content is added. The instruction is already there, since it belongs
        // in front of the root element.
        twins.asBuilt->beginWritingAsBuilt();
        twins.both([](VFXMLDocument &d) { d.setAttributeString(QStringLiteral("xmlns"), QStringLiteral("urn:x")); });
        // Promises that no text will follow in the root. Elements with mixed content are written
        // without indentation, so the writer has to know this before it can put out children of an
        // element that is still open.
        twins.both([](VFXMLDocument &d) { d.markTopElementHoldsElementsOnly(); });
        // Open elements: whether each holds elements only.
        QList<bool> elementsOnly{true};
        // Counts the random pops, so that the check on the root's children is made just in rounds
        // that closed something.
        int pops = 0;
        for (int i = 0; i < 200; ++i) {
            const int action = random.bounded(10);
            // A draw that cannot be used falls through to a later branch: 0 to 2 with twelve
            // elements open pops instead, and 3 to 5 with just the root open appends an element.
            // Draws of 8 or 9 add text where no promise forbids it, and otherwise do nothing.
            if (action < 3 && elementsOnly.size() < 12) {
                const QString name = pick(names);
                const bool only = random.bounded(3) != 0;
                twins.both([&](VFXMLDocument &d) {
                    d.pushElement(name);
                    if (only)
                        d.markTopElementHoldsElementsOnly();
                });
                elementsOnly.append(only);
                if (random.bounded(2)) {
                    const QString value = pick(texts);
                    twins.both([&](VFXMLDocument &d) { d.setAttributeString(QStringLiteral("id"), value); });
                }
            } else if (action < 6 && elementsOnly.size() > 1) {
                twins.both([](VFXMLDocument &d) { d.popElement(); });
                // The list mirrors the stack of open elements, root first, so its last entry tells
                // whether the top may take text.
                elementsOnly.removeLast();
                ++pops;
            } else if (action < 8) {
                const QString name = pick(names);
                // About one element in four gets no text, which exercises the self-closing form.
                const QString text = random.bounded(4) ? pick(texts) : QString();
                twins.both([&](VFXMLDocument &d) { d.appendElementContainingString(name, text); });
            } else if (!elementsOnly.last()) {
                const QString text = pick(texts);
                twins.both([&](VFXMLDocument &d) { d.appendString(text); });
            }
        }
        // Closes all elements but the root, which cannot be popped and is finished by the document
        // itself.
        while (elementsOnly.size() > 1) {
            twins.both([](VFXMLDocument &d) { d.popElement(); });
            elementsOnly.removeLast();
        }
        const QByteArray expected = twins.whole->xmlData();
        ASSERT_FALSE(expected.isEmpty());
        // With the + 1 this reads "no more than": the twin written as built may hold fewer
        // children than the whole one, or just as many.
        if (pops > 0)
            EXPECT_LT(twins.asBuilt->rootElement()->childrenCount(), twins.whole->rootElement()->childrenCount() + 1);
        EXPECT_EQ(twins.asBuilt->takeXMLData(), expected);
    }
}

TEST(VFXMLDocumentWriting, WrittenAsBuiltKeepsItsPromisesAndBounds)
{
    // The promise on the root is made right after writing as built begins, before there is any
    // child.
    auto document = [] {
        auto d = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
        d->beginWritingAsBuilt();
        d->markTopElementHoldsElementsOnly();
        return d;
    };
    // What is written can no longer change; text breaks the promise.
    Ref<VFXMLDocument> d = document();
    d->pushElement(QStringLiteral("a"));
    d->markTopElementHoldsElementsOnly();
    EXPECT_THROW(d->appendString(QStringLiteral("x")), platform::Exception);
    d->pushElement(QStringLiteral("b"));
    d->popElement(); // writes <r><a><b/>
    // The start tag of "a" is already out, so an attribute can no longer be added to it. The next
    // two calls fail for like reasons: instructions belong before the root, and the tree is no
    // longer complete enough to be written whole.
    EXPECT_THROW(d->setAttributeString(QStringLiteral("late"), QStringLiteral("1")), platform::Exception);
    EXPECT_THROW(d->addProcessingInstructionNamedValue(QStringLiteral("late"), QString()), platform::Exception);
    EXPECT_THROW(d->xmlData(), platform::Exception);
    d->popElement();
    EXPECT_FALSE(d->rootElement()->hasChildren()); // written and dropped
    EXPECT_EQ(d->takeXMLData(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <a>\n    <b/>\n  </a>\n</r>\n"));

    // A document that never wrote anything as built is written whole.
    d = document();
    d->appendElementContainingString(QStringLiteral("s"), QStringLiteral("t"));
    EXPECT_EQ(d->takeXMLData(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <s>t</s>\n</r>\n"));

    // Too deep to be read back: no data, as when written whole.
    for (const int depth : {VFXMLDocument::Limits().maximumDepth, VFXMLDocument::Limits().maximumDepth + 1}) {
        d = document();
        // The root, depth - 2 open elements and a leaf: depth elements in a chain.
        for (int i = 2; i < depth; ++i) {
            d->pushElement(QStringLiteral("d"));
            d->markTopElementHoldsElementsOnly();
        }
        // Adds the last level without a push, so the loop after it pops exactly as many elements
        // as the loop before it pushed.
        d->appendElementContainingString(QStringLiteral("e"), QString());
        for (int i = 2; i < depth; ++i)
            d->popElement();
        // Data is empty exactly when the depth passes the limit; a chain right at the limit is
        // still written.
        EXPECT_EQ(d->takeXMLData().isEmpty(), depth > VFXMLDocument::Limits().maximumDepth) << depth;
    }
}

TEST(VFXMLDocumentWriting, RowsWrittenAsBuiltLeaveNothingBehindAndMakeNoElementPerRow)
{
    auto d = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
    d->beginWritingAsBuilt();
    d->markTopElementHoldsElementsOnly();
    // The pointers are just compared, never followed, because an element may be dropped or reused
    // after its pop.
    QList<VFXMLElement *> rows;
    for (int i = 0; i < 3; ++i) {
        rows.append(d->pushElement(QStringLiteral("item")));
        d->markTopElementHoldsElementsOnly();
        d->setAttributeString(QStringLiteral("id"), QString::number(i));
        d->pushElement(QStringLiteral("values"));
        d->markTopElementHoldsElementsOnly();
        // Out at once: nothing of it stays in the tree.
        d->appendElementContainingString(QStringLiteral("n"), QStringLiteral("1 < 2 & \u00e9"));
        EXPECT_FALSE(d->topElement()->hasChildren());
        d->appendElementContainingString(QStringLiteral("e"), QString());
        EXPECT_FALSE(d->topElement()->hasChildren());
        // A name that could not be read back is refused as before.
        EXPECT_THROW(d->appendElementContainingString(QStringLiteral("1n"), QStringLiteral("x")), platform::Exception);
        // The refused name above leaves no trace in the output, and the document can be used
        // further: the expected bytes go straight from "e" to the closing tags.
        d->popElement();
        d->popElement();
    }
    // The second and third rows are the first row's element made again.
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(rows[2], rows[0]);
    // One still held elsewhere is never made again.
    Ref<VFXMLElement> held = d->pushElement(QStringLiteral("held"));
    d->markTopElementHoldsElementsOnly();
    d->setAttributeString(QStringLiteral("a"), QStringLiteral("1"));
    d->appendElementContainingString(QStringLiteral("x"), QStringLiteral("y"));
    d->popElement();
    // The Ref in "held" keeps the element in use, so the document has to take another one here.
    // Reusing it would change the name and attribute the holder still sees, which the following
    // lines check.
    EXPECT_NE(d->pushElement(QStringLiteral("next")), held.get());
    d->popElement();
    EXPECT_EQ(held->name(), QStringLiteral("held"));
    EXPECT_EQ(held->attributeNamed(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_FALSE(d->rootElement()->hasChildren());
    QByteArray expected("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>");
    for (int i = 0; i < 3; ++i)
        expected += QByteArray("\n  <item id=\"") + QByteArray::number(i)
            + "\">\n    <values>\n      <n>1 &lt; 2 &amp; \xc3\xa9</n>\n      <e/>\n    </values>\n  </item>";
    expected += "\n  <held a=\"1\">\n    <x>y</x>\n  </held>\n  <next/>\n</r>\n";
    EXPECT_EQ(d->takeXMLData(), expected);
}

TEST(VFXMLDocumentWriting, WrittenIntoASinkGivesTheSameBytesInPieces)
{
    // Rows enough for several pieces, with text that is not all ASCII.
    auto build = [](VFXMLDocument &d, int rows) {
        // The caller must have begun writing as built before this, as the promise matters for what
        // can go out early.
        d.markTopElementHoldsElementsOnly();
        for (int i = 0; i < rows; ++i) {
            d.pushElement(QStringLiteral("item"));
            d.markTopElementHoldsElementsOnly();
            d.setAttributeString(QStringLiteral("id"), QString::number(i));
            d.appendElementContainingString(QStringLiteral("text"), QStringLiteral("row <%1> \u00e9\U0001F600 text").arg(i));
            d.popElement();
        }
    };
    auto make = [] {
        return platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
    };
    // No rows, one row, and enough rows to go past a single piece.
    for (const int rows : {0, 1, 60000}) {
        SCOPED_TRACE(rows);
        Ref<VFXMLDocument> inMemory = make();
        inMemory->beginWritingAsBuilt();
        build(*inMemory, rows);
        const QByteArray expected = inMemory->takeXMLData();
        ASSERT_FALSE(expected.isEmpty());

        QList<QByteArray> pieces;
        Ref<VFXMLDocument> sunk = make();
        sunk->beginWritingAsBuilt([&](const char *bytes, qsizetype size) {
            // The bytes are copied, so joining the pieces later does not depend on how long the
            // pointer stays valid.
            pieces.append(QByteArray(bytes, size));
            return true;
        });
        build(*sunk, rows);
        // With a sink the data has already gone there, so an empty result is normal here and
        // sinkFailed() is what tells success from failure. The pieces are joined after this call,
        // once the document is finished.
        EXPECT_TRUE(sunk->takeXMLData().isEmpty());
        EXPECT_FALSE(sunk->sinkFailed());
        EXPECT_EQ(pieces.join(), expected);
        // A row with a five-digit id takes about 74 bytes, so 60000 rows exceed 4 million bytes
        // and this check applies to them. The small documents skip it.
        if (expected.size() > 3 * 1024 * 1024)
            EXPECT_GT(pieces.size(), 2);
    }

    // A sink that gives up fails the document; what follows is still dropped, not kept.
    Ref<VFXMLDocument> refused = make();
    int calls = 0;
    // Accepts the first piece and refuses the second. The count of 2 at the end shows that the
    // sink is not called again after a refusal, though many rows follow.
    refused->beginWritingAsBuilt([&](const char *, qsizetype) { return ++calls > 1 ? false : true; });
    build(*refused, 60000);
    EXPECT_FALSE(refused->rootElement()->hasChildren());
    EXPECT_TRUE(refused->takeXMLData().isEmpty());
    EXPECT_TRUE(refused->sinkFailed());
    EXPECT_EQ(calls, 2);
}

TEST(VFXMLDocumentWriting, LongTextOutsideTheBasicPlaneSurvivesThePiecesItIsWrittenIn)
{
    // Well past the piece size of the UTF-8 output, with pairs of surrogates everywhere.
    Ref<VFXMLElement> root = platform::make<VFXMLElement>(QStringLiteral("r"));
    QString text;
    // Each round adds four UTF-16 units, or seven bytes of UTF-8, so one text has 200000 units and
    // 350000 bytes. If output were cut between the halves of a pair, the character would be lost.
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("a\U0001F600\u00e9");
    for (int i = 0; i < 3; ++i)
        root->appendElementContainingString(QStringLiteral("t"), text);
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(root.get(), QUrl(), QString(), nullptr,
                                                                VFXMLDocument::UTF8StringEncoding);
    const QByteArray data = document->xmlData();
    EXPECT_TRUE(QString::fromUtf8(data).contains(text));
    EXPECT_TRUE(parse(data)->rootElement()->isEqualToElement(root.get()));
}

TEST(VFXMLDocumentWriting, QuotingAtTheEdgesOfPlainText)
{
    // Markup characters first, last and between plain runs, beside non-ASCII,
    // control characters and a "]]>" split over plain text.
    const struct {
        // A ">" in content is escaped just where it would complete "]]>". In attributes it stays,
        // but quotes, tabs and newlines are escaped, since a parser would turn raw tabs and
        // newlines there into blanks. A carriage return becomes a reference in both places because
        // parsers normalize it to a newline. \x01 is dropped and \x7f is kept.
        const char16_t *text;
        const char *content;
        const char *attribute;
    } cases[] = {
        {u"plain text ~ 123", "plain text ~ 123", "plain text ~ 123"},
        {u"&a<b>c\"d'e", "&amp;a&lt;b>c\"d'e", "&amp;a&lt;b>c&quot;d'e"},
        {u"a]]>b]]c>", "a]]&gt;b]]c>", "a]]>b]]c>"},
        {u">]]>", ">]]&gt;", ">]]>"},
        {u"\tx\ny\r", "\tx\ny&#13;", "&#9;x&#10;y&#13;"},
        {u"\u00e9<\u20ac&", "\u00e9&lt;\u20ac&amp;", "\u00e9&lt;\u20ac&amp;"},
        {u"a\x01" "b\x7f" "c", "ab\x7f" "c", "ab\x7f" "c"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("r"), QUrl(), QString(), nullptr,
                                                                    VFXMLDocument::UTF8StringEncoding);
        document->setAttributeString(QStringLiteral("a"), text);
        document->appendString(text);
        // The two-argument form of arg() fills both places in one pass, so nothing in the first
        // text can be taken for the second place marker.
        EXPECT_EQ(QString::fromUtf8(document->xmlData()),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"%1\">%2</r>\n")
                      .arg(QString::fromUtf8(c.attribute), QString::fromUtf8(c.content)));
    }
}

TEST(VFXMLDocumentWriting, LongDocumentsInEveryEncodingReadBack)
{
    // Several times the writer's piece size, in the encodings written whole as well.
    Ref<VFXMLElement> root = platform::make<VFXMLElement>(QStringLiteral("r"));
    // The append call returns the new element, which lets the attribute be set on it directly.
    for (int i = 0; i < 20000; ++i)
        root->appendElementContainingString(QStringLiteral("t"), QStringLiteral("row %1 & <more> \u00e9").arg(i))
            ->setAttributeString(QStringLiteral("n"), QString::number(i));
    for (quint32 encoding : {0x08000100u, 0x0100u, 0x0201u, 0x0600u}) {
        SCOPED_TRACE(encoding);
        Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(root.get(), QUrl(), QString(), nullptr, encoding);
        const QByteArray data = document->xmlData();
        // Makes sure the output is long enough to mean something: over 400000 bytes, or more than
        // 20 a row.
        ASSERT_GT(data.size(), 20000 * 20);
        // No encoding is passed to parse(), so the reader has to find it from the bytes
        // themselves.
        EXPECT_TRUE(parse(data)->rootElement()->isEqualToElement(root.get()));
    }
}
