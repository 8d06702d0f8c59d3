/*
 * Checks a cursor that walks an XML tree one child at a time, with explicit steps into and out of
 * elements. nextChild() moves among the children of the element the cursor is in, openElement()
 * enters the current child, and closeElement() returns to the parent so the walk can go on behind
 * it. Elements a caller does not know are rejected, which logs their path and records it in the
 * document.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"

using platform::Ref;

namespace {

Ref<VFXMLDocument> sample()
{
    return platform::make<VFXMLDocument>(QByteArray("<outline><settings a=\"1\"/>text<columns><column id=\"c\"/>"
                                                    "</columns><bogus/><root><item id=\"x\"/></root></outline>"),
                                         nullptr);
}

} // namespace

TEST(VFXMLCursor, WalksChildrenEnteringAndLeaving)
{
    QStringList logged;
    // The handler writes into the local list by reference, so the previous one is put back before
    // the test ends.
    platform::LogHandler previous = platform::setLogHandler([&](const QString &text) { logged << text; });
    Ref<VFXMLDocument> document = sample();
    VFXMLCursor cursor(document.get());
    // The cursor starts inside the root element, before its first child.
    EXPECT_EQ(cursor.name(), QStringLiteral("outline"));
    EXPECT_TRUE(cursor.currentChild().isNull());

    QStringList seen;
    while (!cursor.nextChild().isNull()) {
        const VFXMLNode &child = cursor.currentChild();
        if (!child.isElement()) {
            seen << QStringLiteral("text:") + child.string();
            continue;
        }
        const QString name = child.element()->name();
        if (name == QLatin1String("bogus")) {
            // Here the rejected element is the current child, not yet opened, so there is nothing
            // to close before going on.
            VFXMLRejectElement(&cursor);
            continue;
        }
        cursor.openElement();
        seen << cursor.currentPath() + QLatin1Char('=') + cursor.attributeNamed(QStringLiteral("a"));
        if (name == QLatin1String("columns")) {
            // Peeking does not advance: the call after it still finds the same column.
            EXPECT_EQ(cursor.peekNextChild().element()->name(), QStringLiteral("column"));
            ASSERT_TRUE(cursor.openNextChildElementNamed(QStringLiteral("column")));
            seen << cursor.currentPath() + QLatin1Char('=') + cursor.attributeNamed(QStringLiteral("id"));
            cursor.closeElement();
            EXPECT_FALSE(cursor.openNextChildElementNamed(QStringLiteral("column")));
        }
        cursor.closeElement();
        EXPECT_EQ(cursor.currentPath(), QStringLiteral("/outline"));
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("/outline/settings=1"), QStringLiteral("text:text"),
                                 QStringLiteral("/outline/columns="), QStringLiteral("/outline/columns/column=c"),
                                 QStringLiteral("/outline/root=")}));
    EXPECT_EQ(document->rejectedElements(), QStringList{QStringLiteral("/outline/bogus")});
    EXPECT_EQ(logged, QStringList{QStringLiteral("Unexpected XML element /outline/bogus skipped")});
    EXPECT_TRUE(cursor.nextChild().isNull()); // stays at the end
    platform::setLogHandler(previous);
}

TEST(VFXMLCursor, MisuseRaises)
{
    Ref<VFXMLDocument> document = sample();
    VFXMLCursor cursor(document.get());
    EXPECT_THROW(cursor.openElement(), platform::Exception); // no current child
    EXPECT_THROW(cursor.closeElement(), platform::Exception); // cannot leave the start
    // The first step lands on the settings element, the second on the text, which cannot be
    // entered.
    cursor.nextChild();
    cursor.nextChild(); // the text
    EXPECT_THROW(cursor.openElement(), platform::Exception);

    // A cursor over an element of its own, e.g. a stored sub-tree.
    VFXMLElement *root = document->rootElement()->firstChildNamed(QStringLiteral("root"));
    VFXMLCursor sub(document.get(), root);
    // Paths start at the element the cursor was given, so "/outline" is not part of this one.
    EXPECT_EQ(sub.currentPath(), QStringLiteral("/root"));
    ASSERT_TRUE(sub.nextChildElement());
    // Once inside the item with no current child, rejecting applies to the item itself, unlike the
    // rejection of an unopened child in the test above.
    sub.openElement();
    VFXMLRejectElement(&sub); // the element entered
    EXPECT_EQ(document->rejectedElements(), QStringList{QStringLiteral("/root/item")});
    EXPECT_THROW(VFXMLCursor(document.get(), nullptr), platform::Exception);
}
