/*
 * Checks the XML string and identifier helpers by running tables of inputs with their expected
 * results. The first tests cover the two directions of escaping: quoting plain text under an
 * option mask, newline replacement and target encoding, then resolving entity references back to
 * characters. The next goes through VFXMLString, which holds quoted markup and gives back plain
 * text. The last covers name validity and the making of identifiers, where the validity check is
 * itself used to judge the identifiers made.
 */
#include <gtest/gtest.h>

#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QStringList>

namespace {
constexpr quint32 UTF8 = 0x08000100, ASCII = 0x0600, Latin1 = 0x0201;
}

TEST(VFXMLString, QuotingUnderMasks)
{
    struct Case {
        QString text;
        // The bits combine. In the cases below 16 alone leaves both kinds of quote as they are, 8
        // turns an apostrophe into &apos;, 2 turns every > into &gt;, and 21 is 16 + 4 + 1. Even
        // with mask 0 the > of a ]]> sequence is escaped, since XML forbids that sequence in text.
        unsigned mask;
        // Stands in for a line feed or a CR LF pair, which counts as one newline; a lone carriage
        // return becomes &#13; instead.
        QString newline;
        // A character the encoding can't hold becomes a decimal reference: under Latin1 the é
        // stays while the ellipsis, U+2026, turns into &#8230;. Control characters and lone
        // surrogates are dropped, and a surrogate pair gives one reference.
        quint32 encoding;
        QString expected;
    } cases[] = {
        // Attribute quoting of the outline exchange format: mask 21, line feeds as references.
        {QStringLiteral("a \"b\" & <c>\nd"), 21, QStringLiteral("&#10;"), UTF8,
         QStringLiteral("a &quot;b&quot; &amp; &lt;c>&#10;d")},
        {QStringLiteral("x\r\ny\rz"), 21, QStringLiteral("&#10;"), UTF8, QStringLiteral("x&#10;y&#13;z")},
        {QStringLiteral("caf\u00e9 \u2026"), 21, QStringLiteral("&#10;"), ASCII, QStringLiteral("caf&#233; &#8230;")},
        {QStringLiteral("caf\u00e9 \u2026"), 21, QString(), Latin1, QStringLiteral("caf\u00e9 &#8230;")},
        // Text of the slide format: mask 16, newlines as a CDATA line feed.
        {QStringLiteral("a\nb"), 16, QStringLiteral("<![CDATA[\n]]>"), UTF8, QStringLiteral("a<![CDATA[\n]]>b")},
        {QStringLiteral("it's \"q\""), 16, QString(), UTF8, QStringLiteral("it's \"q\"")},
        {QStringLiteral("it's"), 8, QString(), UTF8, QStringLiteral("it&apos;s")},
        {QStringLiteral("a > b ]]> c"), 0, QString(), UTF8, QStringLiteral("a > b ]]&gt; c")},
        {QStringLiteral("a > b"), 2, QString(), UTF8, QStringLiteral("a &gt; b")},
        {QStringLiteral("bell\x07") + QChar(0xD800) + QStringLiteral("\U0001F600"), 16, QString(), ASCII,
         QStringLiteral("bell&#128512;")},
        {QString(), 21, QString(), UTF8, QLatin1String("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VFXMLCreateStringWithEntityReferencesInCFEncoding(c.text, c.mask, c.newline, c.encoding),
                  c.expected);
    }
}

TEST(VFXMLString, ParsingEntityReferences)
{
    struct Case {
        const char *text;
        QString expected; // null: cannot be resolved
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"a&amp;b&lt;&gt;&quot;&apos;", QStringLiteral("a&b<>\"'")},
        {"line&#10;feed&#x2026;", QStringLiteral("line\nfeed\u2026")},
        {"&nbsp;&eacute;&hellip;&euro;", QStringLiteral("\u00a0\u00e9\u2026\u20ac")},
        {"&bogus;", QString()},
        {"&amp", QString()},
        {"&#1;", QString()},
        {"&#x110000;", QString()},
        {"&#-5;", QString()},
        {"", QLatin1String("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString parsed = VFXMLCreateParsedEntityString(QString::fromLatin1(c.text));
        // QString's == treats null and empty as equal, so only this check tells an unresolvable
        // reference from text that is really empty.
        EXPECT_EQ(parsed.isNull(), c.expected.isNull());
        EXPECT_EQ(parsed, c.expected);
    }
    EXPECT_EQ(VFStringForEntityName(QStringLiteral("yuml")), QStringLiteral("\u00ff"));
    EXPECT_EQ(VFStringForEntityName(QStringLiteral("nbsp")), QStringLiteral("\u00a0"));
    // Entity names are case-sensitive, and an unknown name gives a null string.
    EXPECT_TRUE(VFStringForEntityName(QStringLiteral("NBSP")).isNull());
}

TEST(VFXMLString, QuotedMarkupUnquotes)
{
    auto node = VFXMLString::createWithUnquotedString(QStringLiteral("a & b\nc"), 16,
                                                      QStringLiteral("<![CDATA[\n]]>"));
    EXPECT_EQ(node->quotedString(), QStringLiteral("a &amp; b<![CDATA[\n]]>c"));
    EXPECT_EQ(node->unquotedString(), QStringLiteral("a & b\nc"));
    // Outside CDATA an unknown reference vanishes, leaving xy; inside CDATA nothing is decoded, so
    // &lt; stays as four literal characters.
    EXPECT_EQ(VFXMLString(QStringLiteral("x&bogus;y<![CDATA[&lt;]]>")).unquotedString(), QStringLiteral("xy&lt;"));
}

TEST(VFXMLIdentifier, NamesAndIdentifiers)
{
    struct Case {
        QString text;
        bool name;
        bool ncName;
    } names[] = {
        {QStringLiteral("item"), true, true},         {QStringLiteral("key:slide"), true, false},
        {QStringLiteral("_a-b.c1"), true, true},      {QStringLiteral("\u00e9t\u00e9"), true, true},
        {QStringLiteral("1a"), false, false},         {QStringLiteral("-a"), false, false},
        {QStringLiteral("a b"), false, false},        {QString(), false, false},
        {QStringLiteral("a") + QChar(0xD800), false, false},
    };
    for (const Case &c : names) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VFXMLIsValidName(c.text), c.name);
        // Passing false refuses the colon, which is why key:slide is a name but not an ncName.
        EXPECT_EQ(VFXMLIsValidName(c.text, false), c.ncName);
    }

    // Valid identifiers stay; others become valid and stay distinct.
    EXPECT_EQ(VFXMLIDFromString(QStringLiteral("col_1")), QStringLiteral("col_1"));
    // Replacing bad characters with an underscore would not be enough: "a b" and "a:b" would both
    // collide with "a_b", which is valid and keeps its own spelling.
    const QStringList odd{QStringLiteral("1"), QStringLiteral("a b"), QStringLiteral("a_b"), QStringLiteral("a:b"),
                          QString(), QStringLiteral("\U0001F600"), QStringLiteral("a") + QChar(0xDC00)};
    QStringList made;
    for (const QString &text : odd) {
        const QString id = VFXMLIDFromString(text);
        EXPECT_TRUE(VFXMLIsValidName(id, false)) << id.toStdString();
        EXPECT_EQ(VFXMLIDFromString(text), id); // stable
        made << id;
    }
    made.removeDuplicates();
    EXPECT_EQ(made.size(), odd.size());
    // The readable part is kept with the space replaced, and what follows the hyphen sets it apart
    // from a plain a_b.
    EXPECT_TRUE(VFXMLIDFromString(QStringLiteral("a b")).startsWith(QStringLiteral("a_b-")));

    QStringList created;
    for (int i = 0; i < 1000; ++i) {
        const QString id = VFXMLCreateID();
        EXPECT_TRUE(VFXMLIsValidName(id, false)) << id.toStdString();
        created << id;
    }
    created.removeDuplicates();
    EXPECT_EQ(created.size(), 1000);
}
