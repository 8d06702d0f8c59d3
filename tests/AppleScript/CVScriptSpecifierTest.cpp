#include "AppleScript/CVScriptSpecifier.h"

#include <gtest/gtest.h>

namespace {

TEST(CVScriptSpecifier, TextRoundTrips)
{
    const char *texts[] = {
        "",
        "orderedDocuments[1]",
        "orderedDocuments[id \"A-1\"]/children[2]/children[-1]",
        "orderedDocuments[name \"Plans \\\"old\\\".cv3\"]/columns",
        "orderedDocuments[1]/columnValueArray[id \"c\\\\1\"]/value",
        "xslTransforms[id \"X\"]/name",
        "orderedDocuments[1]/children[1]/scriptTopic/words[2 thru -1]/characters[1]",
    };
    for (const char *text : texts) {
        QString error;
        const auto parsed = CVScriptSpecifier::parse(QString::fromUtf8(text), &error);
        ASSERT_TRUE(parsed) << text << " " << qPrintable(error);
        EXPECT_EQ(parsed->toString(), QString::fromUtf8(text));
        EXPECT_EQ(CVScriptSpecifier::parse(parsed->toString()), parsed);
    }
    // The short name form reads like the long one; "application" is the root.
    EXPECT_EQ(CVScriptSpecifier::parse(QStringLiteral("orderedDocuments[\"a\"]"))->toString(),
              QStringLiteral("orderedDocuments[name \"a\"]"));
    EXPECT_TRUE(CVScriptSpecifier::parse(QStringLiteral(" application "))->isApplication());
    const auto steps = CVScriptSpecifier::parse(QStringLiteral("a[3]/b[-2]/c"))->steps();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].index, 3);
    EXPECT_EQ(steps[1].index, -2);
    EXPECT_EQ(steps[2].form, CVScriptSpecifier::Form::Plain);
    const auto range = CVScriptSpecifier::parse(QStringLiteral("words[-3 thru 4]"))->lastStep();
    EXPECT_EQ(range.form, CVScriptSpecifier::Form::Range);
    EXPECT_EQ(range.index, -3);
    EXPECT_EQ(range.lastIndex, 4);
}

TEST(CVScriptSpecifier, RefusesMalformedText)
{
    const char *bad[] = {"/", "a//b", "a[", "a[]", "a[0]", "a[1", "a[id]", "a[id 3]", "a[\"x]", "a[\"\\n\"]",
                         "1a", "a b", "a[99999999999999]", "a[id \"x\" ]x", "a[foo \"x\"]", "a/",
                         "a[1 thru]", "a[1 to 2]", "a[1 thru 0]", "a[1 thru 2 thru 3]", "a[id \"x\" thru 2]"};
    for (const char *text : bad) {
        QString error;
        EXPECT_FALSE(CVScriptSpecifier::parse(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    EXPECT_FALSE(CVScriptSpecifier::parse(QString(CVScriptSpecifier::MaximumLength + 1, u'a')));
    QStringList many;
    for (int i = 0; i <= CVScriptSpecifier::MaximumSteps; ++i)
        many << QStringLiteral("a");
    EXPECT_FALSE(CVScriptSpecifier::parse(many.join(u'/')));
}

} // namespace
