#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

#include <algorithm>
#include <memory>
#include <vector>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

using platform::Ref;

namespace {

// Rows nest; a row's values, text and a kept element come whole; text sits
// between rows; "early" rows are left after their first child.
const QByteArray kDocument = "<?xml version=\"1.0\"?>\n<?sort later?>\n"
                             "<outline v=\"3\">\n"
                             "  <head a=\"1\"><title>T <b>bold</b> tail</title></head>\n"
                             "  <root>\n"
                             "    <item id=\"a\"><values><text>one</text></values>\n"
                             "      <children>\n"
                             "        <item id=\"b\"><values><text>two</text></values></item>\n"
                             "        stray text\n"
                             "        <item id=\"skipped\"><children><item id=\"deep\"/></children></item>\n"
                             "        <item id=\"early\"><values/><children><item id=\"never\"/></children></item>\n"
                             "        <item id=\"c\"><keep x=\"y\"><z/></keep></item>\n"
                             "      </children>\n"
                             "    </item>\n"
                             "  </root>\n"
                             "  <tail/>\n"
                             "</outline>\n";

// Walks everything except rows named "skipped" (passed without opening) and
// the rest of "early" rows, writing down what it sees.
void walk(VFXMLCursor &cursor, QStringList &seen, std::vector<Ref<VFXMLElement>> &kept)
{
    while (!cursor.nextChild().isNull()) {
        const VFXMLNode &child = cursor.currentChild();
        if (child.isString()) {
            seen << QStringLiteral("text[%1]").arg(child.string().simplified());
            continue;
        }
        VFXMLElement *element = child.element();
        const QString id = element->attributeNamed(QStringLiteral("id"));
        seen << element->name() + (id.isEmpty() ? QString() : QLatin1Char('#') + id);
        if (id == u"skipped")
            continue;
        if (element->name() == u"keep") {
            kept.push_back(Ref<VFXMLElement>(element));
            continue;
        }
        if (element->name() == u"values" || element->name() == u"head") {
            // Read whole: the children are in the element.
            seen << QString::number(element->childrenCount());
            continue;
        }
        cursor.openElement();
        if (id == u"early") {
            cursor.nextChildElement();
            seen << QStringLiteral("left early");
            cursor.closeElement();
            continue;
        }
        walk(cursor, seen, kept);
        cursor.closeElement();
        // Readers look at the element they have just left.
        seen << QStringLiteral("/") + element->name();
    }
}

Ref<VFXMLWhitespaceBehavior> behavior()
{
    auto behavior = platform::make<VFXMLWhitespaceBehavior>();
    behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Ignore, QStringLiteral("outline"));
    return behavior;
}

} // namespace

TEST(VFXMLStreamParser, CursorSeesWhatTheWholeTreeShowsWhileKeepingOnlyOneRow)
{
    const Ref<VFXMLWhitespaceBehavior> whitespace = behavior();
    auto tree = platform::make<VFXMLDocument>(kDocument, whitespace.get());
    VFXMLCursor treeCursor(tree.get());
    QStringList expected;
    std::vector<Ref<VFXMLElement>> treeKept;
    walk(treeCursor, expected, treeKept);

    // Read in order as the cursor asks, and read ahead whole first (the
    // cursor then reads what was kept): the same either way.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read in order");
        VFXMLStreamParser parser(kDocument, whitespace.get(), VFXMLDocument::Limits());
        parser.setStreamedNames({QStringLiteral("root"), QStringLiteral("item"), QStringLiteral("children")});
        Ref<VFXMLElement> root = parser.readPrologue();
        EXPECT_EQ(root->name(), QStringLiteral("outline"));
        EXPECT_EQ(root->attributeNamed(QStringLiteral("v")), QStringLiteral("3"));
        EXPECT_FALSE(root->hasChildren());
        if (ahead)
            parser.readAheadToEnd();
        auto document = platform::make<VFXMLDocument>(parser, root.get(), whitespace.get());
        EXPECT_EQ(document->valueOfProcessingInstructionNamed(QStringLiteral("sort")), QStringLiteral("later"));
        QStringList seen;
        std::vector<Ref<VFXMLElement>> kept;
        {
            VFXMLCursor cursor(&parser, document.get());
            walk(cursor, seen, kept);
        }
        parser.finish();
        EXPECT_EQ(seen, expected);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(expected.contains(QStringLiteral("text[stray text]")));
        EXPECT_FALSE(expected.contains(QStringLiteral("item#deep")));
        EXPECT_FALSE(expected.contains(QStringLiteral("item#never")));
        // Elements read whole stay whole after the parser has moved on.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0]->isEqualToElement(treeKept[0].get()));
        // Streamed rows keep nothing of what was read below them.
        EXPECT_FALSE(root->hasChildren());
    }
}

// What is read ahead is kept in pieces; text and attributes longer than a
// piece, and many rows spanning pieces, read back as they were.
TEST(VFXMLStreamParser, ReadingAheadKeepsLargeTextsAndManyRowsExactly)
{
    const QString longText = QString(3 << 20, QLatin1Char('x')) + QStringLiteral("\u00e9\U0001F600&<");
    QByteArray data = "<r>";
    const int rows = 30000;
    for (int i = 0; i < rows; ++i) {
        data += "<item id=\"" + QByteArray::number(i) + "\" empty=\"\"><v>";
        data += i == rows / 2 ? longText.toHtmlEscaped().toUtf8() : QByteArray("t") + QByteArray::number(i);
        data += "</v></item>";
    }
    data += "<item long=\"" + longText.toHtmlEscaped().toUtf8() + "\"/></r>";
    VFXMLStreamParser parser(data, nullptr, VFXMLDocument::Limits());
    parser.setStreamedNames({QStringLiteral("item")});
    Ref<VFXMLElement> root = parser.readPrologue();
    parser.readAheadToEnd();
    auto document = platform::make<VFXMLDocument>(parser, root.get(), nullptr);
    VFXMLCursor cursor(&parser, document.get());
    int read = 0;
    while (VFXMLElement *row = cursor.nextChildElement()) {
        if (read == rows) {
            EXPECT_EQ(row->attributeNamed(QStringLiteral("long")), longText);
            ++read;
            continue;
        }
        ASSERT_EQ(row->attributeNamed(QStringLiteral("id")), QString::number(read));
        // An empty value is there, not absent.
        EXPECT_TRUE(row->hasAttributeNamed(QStringLiteral("empty")));
        EXPECT_FALSE(row->attributeNamed(QStringLiteral("empty")).isNull());
        cursor.openElement();
        VFXMLElement *value = cursor.nextChildElement();
        ASSERT_TRUE(value);
        ASSERT_EQ(value->childrenCount(), 1);
        const QString text = value->children()[0].string();
        if (read == rows / 2)
            EXPECT_EQ(text, longText);
        else
            EXPECT_EQ(text, QStringLiteral("t") + QString::number(read));
        cursor.closeElement();
        ++read;
    }
    EXPECT_EQ(read, rows + 1);
    parser.finish();
}

TEST(VFXMLStreamParser, PeekingAtAStreamedElementDoesNotMoveTheCursor)
{
    VFXMLStreamParser parser("<r><item id=\"1\"><x/></item><item id=\"2\"/></r>", nullptr, VFXMLDocument::Limits());
    parser.setStreamedNames({QStringLiteral("item")});
    Ref<VFXMLElement> root = parser.readPrologue();
    auto document = platform::make<VFXMLDocument>(parser, root.get(), nullptr);
    VFXMLCursor cursor(&parser, document.get());
    ASSERT_TRUE(cursor.nextChildElement());
    // Passing the first row unopened, then looking ahead at the second.
    const VFXMLNode next = cursor.peekNextChild();
    ASSERT_TRUE(next.isElement());
    EXPECT_EQ(next.element()->attributeNamed(QStringLiteral("id")), QStringLiteral("2"));
    VFXMLElement *second = cursor.nextChildElement();
    ASSERT_EQ(second, next.element());
    cursor.openElement();
    EXPECT_FALSE(cursor.nextChild().isElement());
    cursor.closeElement();
    EXPECT_FALSE(cursor.nextChildElement());
    parser.finish();
}

// Reading whole and reading in order refuse the same files for the same
// reasons, including what lies in parts a reader passes without opening.
TEST(VFXMLStreamParser, RefusesWhatTheWholeTreeRefuses)
{
    VFXMLDocument::Limits shallow;
    shallow.maximumDepth = 4;
    VFXMLDocument::Limits tinyText;
    tinyText.maximumTextCharacters = 100;
    struct Case {
        QByteArray data;
        VFXMLDocument::Limits limits;
    };
    const QList<Case> cases = {
        {"<r><item><a><b><c><d/></c></b></a></item></r>", shallow},      // too deep inside a skipped row
        {"<r><item><a>\x01</a></item></r>", VFXMLDocument::Limits()},    // a character XML cannot carry
        {"<r><item><a></b></item></r>", VFXMLDocument::Limits()},        // mismatched tags
        {"<r><item/></r><second/>", VFXMLDocument::Limits()},            // a second root
        {"<r><item>", VFXMLDocument::Limits()},                          // cut short
        {"<?only instructions?>", VFXMLDocument::Limits()},              // no root
        {"<r><item><a>" + QByteArray(200, 'x') + "</a></item></r>", tinyText}, // too much text
        {"<r><item><a b=\"\x01\"/></item></r>", VFXMLDocument::Limits()}, // in an attribute value
        {"<r><item/></r><!-- after --> <x", VFXMLDocument::Limits()},    // broken after the root
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        QString wholeReason;
        try {
            VFXMLDocument whole(c.data, nullptr, c.limits);
            ADD_FAILURE() << "the whole tree was read";
        } catch (const platform::Exception &e) {
            wholeReason = e.reason();
        }
        QString streamReason;
        try {
            VFXMLStreamParser parser(c.data, nullptr, c.limits);
            parser.setStreamedNames({QStringLiteral("item")});
            Ref<VFXMLElement> root = parser.readPrologue();
            auto document = platform::make<VFXMLDocument>(parser, root.get(), nullptr);
            {
                VFXMLCursor cursor(&parser, document.get());
                while (cursor.nextChildElement()) {
                } // rows passed unopened
            }
            parser.finish();
            ADD_FAILURE() << "the stream was read";
        } catch (const platform::Exception &e) {
            streamReason = e.reason();
        }
        // Reading ahead refuses before anything past the root's start is handed out.
        QString aheadReason;
        bool handedOut = false;
        try {
            VFXMLStreamParser parser(c.data, nullptr, c.limits);
            parser.setStreamedNames({QStringLiteral("item")});
            Ref<VFXMLElement> root = parser.readPrologue();
            parser.readAheadToEnd();
            handedOut = true;
        } catch (const platform::Exception &e) {
            aheadReason = e.reason();
        }
        EXPECT_FALSE(wholeReason.isEmpty());
        EXPECT_EQ(streamReason, wholeReason);
        EXPECT_EQ(aheadReason, wholeReason);
        EXPECT_FALSE(handedOut);
    }
}

namespace {

// A read ahead's outcome: the whole tree and what the parser noted, or the refusal.
QString readAheadOutcome(const QByteArray &data, bool scans, const VFXMLWhitespaceBehavior *whitespace,
                         const VFXMLDocument::Limits &limits, bool *scanned)
{
    try {
        VFXMLStreamParser parser(data, whitespace, limits);
        parser.setScansBytes(scans);
        parser.setRequiredAttributes({{QStringLiteral("style"), QStringLiteral("id")}});
        Ref<VFXMLElement> root = parser.readPrologue();
        parser.readAheadToEnd();
        *scanned = parser.scannedBytes();
        const bool lacks = parser.lacksRequiredAttribute();
        parser.readRestIntoCurrentElement();
        parser.finish();
        auto document = platform::make<VFXMLDocument>(parser, root.get(), whitespace);
        return QStringLiteral("lacks %1 public [%2] system [%3]\n").arg(lacks).arg(parser.dtdPublicID(), parser.dtdSystemID())
            + QString::fromUtf8(document->xmlData());
    } catch (const platform::Exception &e) {
        *scanned = false;
        return QStringLiteral("refused: ") + e.reason();
    }
}

} // namespace

// Reading ahead scans the bytes of plain UTF-8 files itself; everything else
// goes to the stream reader. Either way the tree, the refusal and its message
// are the ones the stream reader alone gives.
TEST(VFXMLStreamParser, ScanningTheBytesReadsWhatTheStreamReaderReads)
{
    VFXMLDocument::Limits shallow;
    shallow.maximumDepth = 3;
    VFXMLDocument::Limits tinyText;
    tinyText.maximumTextCharacters = 60;
    struct Case {
        QByteArray data;
        bool scanned;
        VFXMLDocument::Limits limits = VFXMLDocument::Limits();
    };
    const QList<Case> cases = {
        // Taken on: references, multi-byte characters, comments, indentation, required attributes.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE r PUBLIC \"-//x//y\" \"r.dtd\">\n<?pi before?>\n"
         "<r a=\"&amp;&#233;&#x1F600; \xc3\xa9 'q'\" b='\"'>\n  <p>  keep <i>x</i> y </p>\n  <!-- c -->  <e/>\n"
         "  t&lt;&gt;&quot;&apos;\xe2\x82\xac\xf0\x9f\x98\x80 ] ]> </r>\n<!-- after -->\n",
         true},
        {"\xEF\xBB\xBF<r><style id=\"\"/><style id=\"s\"/></r>", true},
        {"<r>\n  <!-- c --> text after a comment <x/></r>", true},
        // Left to the stream reader: line ends and white space to normalise,
        // sections, entity declarations, other encodings, prefixed names.
        {"<r>\r\n<a>l\r\nm</a></r>", false},
        {"<r><a b=\"x\ty\nz\"/></r>", false},
        {"<r><![CDATA[<c>]]></r>", false},
        {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false},
        {"<!DOCTYPE r SYSTEM \"r.dtd\"><r>&eacute;x</r>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>", false},
        {"<r><b:c xmlns:b=\"u\"/></r>", false},
        {"<r/><?after the root?>", false},
        // Refused, with the stream reader's reasons.
        {"<r><a>\xc3\x28</a></r>", false},
        {"<r><a>]]></a></r>", false},
        {"<r><a>&#0;</a></r>", false},
        {"<r><a>&#xD800;</a></r>", false},
        {"<r><a x=\"1\" x=\"2\"/></r>", false},
        {"<r><a></b></r>", false},
        {"<r><a/></r><b/>", false},
        {"<r><a x=\"1\"y=\"2\"/></r>", false},
        {"<r><a>", false},
        {"<r><!-- a -- b --></r>", false},
        {"<r><a><b><c/></b></a></r>", false, shallow},
        {"<r><a>" + QByteArray(80, 'x') + "</a></r>", false, tinyText},
    };
    auto whitespace = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    whitespace->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("p"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        bool scanned = false;
        bool read = false;
        const QString expected = readAheadOutcome(c.data, false, whitespace.get(), c.limits, &read);
        EXPECT_FALSE(read);
        EXPECT_EQ(readAheadOutcome(c.data, true, whitespace.get(), c.limits, &scanned), expected);
        EXPECT_EQ(scanned, c.scanned);
    }
}

// Reading ahead notes whether rows repeat an identifier and how many carry
// one (what the registry makes room for), the same whether it scans the bytes
// itself or leaves them to the stream reader.
TEST(VFXMLStreamParser, ReadingAheadCountsTheDistinctAttributesValues)
{
    struct Case {
        QByteArray rows;
        size_t count;
        bool repeats;
    };
    const QList<Case> cases = {
        {"", 0, false},
        {"<item id=\"a\"/><item id=\"b\"><children><item id=\"c\"/></children></item>", 3, false},
        // Empty and missing values are no identifiers; other elements' are not counted.
        {"<item id=\"\"/><item/><item id=\"a\"/><column id=\"a\"/><item other=\"a\"/>", 1, false},
        {"<item id=\"a\"/><item id=\"b\"/><item id=\"a\"/>", 3, true},
    };
    for (const Case &c : cases) {
        for (const QByteArray &line : {QByteArray("\n"), QByteArray("\r\n")}) { // scanned, then streamed
            const QByteArray data = "<outline>" + line + "<root>" + c.rows + "</root></outline>";
            SCOPED_TRACE(data.toStdString());
            VFXMLStreamParser parser(data, behavior().get(), VFXMLDocument::Limits());
            parser.setScansBytes(true);
            parser.setStreamedNames({QStringLiteral("root"), QStringLiteral("item"), QStringLiteral("children")});
            parser.setDistinctAttribute(QStringLiteral("item"), QStringLiteral("id"));
            parser.readPrologue();
            parser.readAheadToEnd();
            EXPECT_EQ(parser.scannedBytes(), line == "\n");
            EXPECT_EQ(parser.distinctAttributeValueCount(), c.count);
            EXPECT_EQ(parser.repeatsDistinctAttribute(), c.repeats);
        }
    }
}

namespace {

// Rows as a reader sees them: id, then the value's text or the long attribute.
QStringList rowsReadBack(VFXMLStreamParser &parser)
{
    parser.setStreamedNames({QStringLiteral("item")});
    Ref<VFXMLElement> root = parser.readPrologue();
    parser.readAheadToEnd();
    auto document = platform::make<VFXMLDocument>(parser, root.get(), nullptr);
    VFXMLCursor cursor(&parser, document.get());
    QStringList rows;
    while (VFXMLElement *row = cursor.nextChildElement()) {
        QString seen = row->attributeNamed(QStringLiteral("id")) + u':' + row->attributeNamed(QStringLiteral("long"));
        cursor.openElement();
        if (VFXMLElement *value = cursor.nextChildElement(); value && value->childrenCount() == 1)
            seen += u':' + value->children()[0].string();
        cursor.closeElement();
        rows << seen;
    }
    parser.finish();
    return rows;
}

} // namespace

// Reading back a large file's rows may give the memory of the bytes passed
// back to the system: never bytes anyone else holds, and never bytes a row
// still to come is read from, so that what is read is the same. It gives
// back whole 2 MiB stretches, so that no huge page holding the bytes is split.
TEST(VFXMLStreamParser, GivingBackTheBytesPassedChangesNothingRead)
{
    // Plain ASCII throughout, so that the read ahead keeps where texts stand
    // in the bytes; long texts and values span several of its pieces, and
    // the whole spans several huge pages.
    const QByteArray longText(300 * 1024, 'y');
    QByteArray data = "<r>";
    QStringList expected;
    const int rows = 20000;
    for (int i = 0; i < rows; ++i) {
        const QByteArray id = QByteArray::number(i);
        const bool isLong = i % 500 == 17;
        const QByteArray text = isLong ? longText : "text of row " + id;
        data += "<item id=\"" + id + "\"" + (i % 7000 == 3 ? " long=\"" + longText + "\"" : QByteArray()) + "><v>" + text + "</v></item>";
        expected << QString::fromLatin1(id) + u':' + (i % 7000 == 3 ? QString::fromLatin1(longText) : QString()) + u':' +
                        QString::fromLatin1(text);
    }
    data += "</r>";
    const QByteArray original(data.constData(), data.size());

    {
        SCOPED_TRACE("bytes the caller holds too");
        VFXMLStreamParser parser(data, nullptr, VFXMLDocument::Limits());
        parser.setReleasesBytesRead(true);
        EXPECT_EQ(rowsReadBack(parser), expected);
        EXPECT_EQ(parser.bytesReleased(), 0);
        EXPECT_EQ(data, original);
    }
    {
        SCOPED_TRACE("bytes the parser alone holds");
        QByteArray bytes(data.constData(), data.size());
        const char *const at = bytes.constData();
        VFXMLStreamParser parser(bytes, nullptr, VFXMLDocument::Limits());
        bytes = QByteArray();
        parser.setReleasesBytesRead(true);
        EXPECT_EQ(rowsReadBack(parser), expected);
        ASSERT_TRUE(parser.scannedBytes());
        EXPECT_GT(parser.bytesReleased(), data.size() * 3 / 4);
#ifdef __linux__
        // What was given back ends where a huge page does, and every 2 MiB
        // stretch of the bytes is either gone whole or there whole.
        constexpr quintptr huge = quintptr(2) << 20;
        EXPECT_EQ((quintptr(at) + quintptr(parser.bytesReleased())) % huge, 0u);
        const quintptr small = quintptr(sysconf(_SC_PAGESIZE));
        const quintptr first = (quintptr(at) + huge - 1) & ~(huge - 1);
        const quintptr last = (quintptr(at) + quintptr(data.size())) & ~(huge - 1);
        ASSERT_GT(last, first + huge);
        std::vector<unsigned char> resident(huge / small);
        for (quintptr stretch = first; stretch < last; stretch += huge) {
            ASSERT_EQ(::mincore(reinterpret_cast<void *>(stretch), huge, resident.data()), 0);
            const auto there = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
            EXPECT_TRUE(there == 0 || there == qsizetype(resident.size()))
                << "stretch " << (stretch - first) / huge << ": " << there << " of " << resident.size() << " pages there";
        }
#endif
    }
    {
        SCOPED_TRACE("not asked to");
        VFXMLStreamParser parser(QByteArray(data.constData(), data.size()), nullptr, VFXMLDocument::Limits());
        EXPECT_EQ(rowsReadBack(parser), expected);
        EXPECT_EQ(parser.bytesReleased(), 0);
    }
}
