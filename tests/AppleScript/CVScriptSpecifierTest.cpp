/*
 * Checks that specifier text and its parsed form agree in both directions, and that malformed text
 * is refused with an explanation. Text goes through parse, back through toString(), and through
 * parse again, and both the text and the parsed values have to match. Where several spellings mean
 * the same, toString() settles on one. The limits on length, steps and nesting are tested just
 * past their edge.
 */
#include "AppleScript/CVScriptSpecifier.h"

#include <gtest/gtest.h>

namespace {

TEST(CVScriptSpecifier, TextRoundTrips)
{
    // These are already in the form that toString() writes, so they have to come back letter for
    // letter, with escaped quotes and backslashes inside quoted names kept.
    const char *texts[] = {
        "",
        "orderedDocuments[1]",
        "orderedDocuments[id \"A-1\"]/children[2]/children[-1]",
        "orderedDocuments[name \"Plans \\\"old\\\".cv3\"]/columns",
        "orderedDocuments[1]/columnValueArray[id \"c\\\\1\"]/value",
        "xslTransforms[id \"X\"]/name",
        "orderedDocuments[1]/children[1]/scriptTopic/words[2 thru -1]/characters[1]",
        "orderedDocuments[1]/descendents[whose topic contains \"milk\"]",
        "orderedDocuments[1]/descendents[whose (topic begins with \"a\") and (not (level > 2))]",
        "orderedDocuments[1]/children[whose (state = \"checked\") or (hasChildren = true)]/children[middle]",
        "orderedDocuments[1]/children[some]",
        "orderedDocuments[1]/children[after whose topic ends with \"x\"]",
        "orderedDocuments[1]/children[before 3]/children[after id \"r1\"]",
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
    // Indexes keep the sign they were written with, and a step without brackets has the form
    // Plain.
    const auto steps = CVScriptSpecifier::parse(QStringLiteral("a[3]/b[-2]/c"))->steps();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].index, 3);
    EXPECT_EQ(steps[1].index, -2);
    EXPECT_EQ(steps[2].form, CVScriptSpecifier::Form::Plain);
    // Tests read as scripts write them and come back in one written form.
    const struct {
        const char *written;
        // "is" becomes "=" and "is not" becomes "!=". Added brackets show that "and" binds more
        // tightly than "or", and a double "not" is kept, not cancelled.
        const char *canonical;
    } tests[] = {
        {"a[whose x is \"y\"]", "a[whose x = \"y\"]"},
        {"a[whose x is not 3]", "a[whose x != 3]"},
        {"a[whose x beginsWith \"p\" and y endsWith \"q\" or not z = false]",
         "a[whose ((x begins with \"p\") and (y ends with \"q\")) or (not (z = false))]"},
        {"a[whose not not x <= -2.5]", "a[whose not (not (x <= -2.5))]"},
    };
    for (const auto &t : tests) {
        const auto parsed = CVScriptSpecifier::parse(QString::fromUtf8(t.written));
        ASSERT_TRUE(parsed) << t.written;
        EXPECT_EQ(parsed->toString(), QString::fromUtf8(t.canonical));
        EXPECT_EQ(CVScriptSpecifier::parse(parsed->toString()), parsed) << t.written;
    }
    // A range keeps its two ends apart, and their signs may differ, as the length of the list is
    // not known here.
    const auto range = CVScriptSpecifier::parse(QStringLiteral("words[-3 thru 4]"))->lastStep();
    EXPECT_EQ(range.form, CVScriptSpecifier::Form::Range);
    EXPECT_EQ(range.index, -3);
    EXPECT_EQ(range.lastIndex, 4);
}

TEST(CVScriptSpecifier, RefusesMalformedText)
{
    // Some of these are near misses of good text. a[0] fails because counting starts at 1, and so
    // does a range ending in 0. a[id 3] lacks quotes, a[whose x = y] compares with a bare word,
    // and the two long numbers are too large.
    const char *bad[] = {"/", "a//b", "a[", "a[]", "a[0]", "a[1", "a[id]", "a[id 3]", "a[\"x]", "a[\"\\n\"]",
                         "1a", "a b", "a[99999999999999]", "a[id \"x\" ]x", "a[foo \"x\"]", "a/",
                         "a[1 thru]", "a[1 to 2]", "a[1 thru 0]", "a[1 thru 2 thru 3]", "a[id \"x\" thru 2]",
                         "a[whose]", "a[whose x]", "a[whose x is]", "a[whose x = y]", "a[whose (x = 1]",
                         "a[whose x = 1 and]", "a[whose x begins \"y\"]", "a[middle 2]", "a[before]",
                         "a[after after 1]", "a[before whose]", "a[whose x = 1e999999999999999999999999999999999]"};
    for (const char *text : bad) {
        QString error;
        EXPECT_FALSE(CVScriptSpecifier::parse(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // A plain name that is one character too long, so the length is the sole reason to refuse it.
    EXPECT_FALSE(CVScriptSpecifier::parse(QString(CVScriptSpecifier::MaximumLength + 1, u'a')));
    QStringList many;
    // The "<=" makes one step more than the limit allows.
    for (int i = 0; i <= CVScriptSpecifier::MaximumSteps; ++i)
        many << QStringLiteral("a");
    EXPECT_FALSE(CVScriptSpecifier::parse(many.join(u'/')));
    // Nesting is bounded, so a hostile test cannot exhaust the stack.
    EXPECT_FALSE(CVScriptSpecifier::parse(QStringLiteral("a[whose %1x = 1%2]")
                                              .arg(QString(CVScriptSpecifier::MaximumTestDepth + 1, u'('),
                                                   QString(CVScriptSpecifier::MaximumTestDepth + 1, u')'))));
    // "not" nests without any bracket, so a long run of them has to be bounded too.
    EXPECT_FALSE(CVScriptSpecifier::parse(QStringLiteral("a[whose %1x = 1]").arg(QStringLiteral("not ").repeated(40))));
}

} // namespace
