#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

#include <memory>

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

    VFXMLStreamParser parser(kDocument, whitespace.get(), VFXMLDocument::Limits());
    parser.setStreamedNames({QStringLiteral("root"), QStringLiteral("item"), QStringLiteral("children")});
    Ref<VFXMLElement> root = parser.readPrologue();
    EXPECT_EQ(root->name(), QStringLiteral("outline"));
    EXPECT_EQ(root->attributeNamed(QStringLiteral("v")), QStringLiteral("3"));
    EXPECT_FALSE(root->hasChildren());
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
        EXPECT_FALSE(wholeReason.isEmpty());
        EXPECT_EQ(streamReason, wholeReason);
    }
}
