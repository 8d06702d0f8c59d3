/*
 * Tests VAFindPattern, which searches a range of a string for literal text or a regular expression
 * and builds the replacement for its last match. Tables of cases cover options, ranges and
 * captures, and two helpers repeat the search loops that callers run. A pattern keeps state
 * between calls: the last found range, the captures behind the replacement, and an empty match
 * that the next search has to pass. The order of calls on one object therefore matters, and each
 * table row gets a new object.
 */
#include <gtest/gtest.h>

#include "Varn/Foundation/VAFindPattern.h"

#include <QString>

using platform::Range;

namespace {

// Takes UTF-8, so patterns can hold accents and emoji. The flags come in a different order here
// than in the Case struct of the table test, where regex is first.
platform::Ref<VAFindPattern> pattern(const char *text, bool ignoreCase, bool wholeWord, bool backwards,
                                     bool regularExpression)
{
    return platform::make<VAFindPattern>(QString::fromUtf8(text), ignoreCase, wholeWord, backwards,
                                         regularExpression);
}

// Every match, searching again from the end of the last one, as the outline's
// listing of matches does; stops after `cap` rounds so a failure cannot hang.
std::vector<Range> allMatches(VAFindPattern &p, const QString &text, int cap = 100)
{
    std::vector<Range> found;
    qsizetype from = 0;
    Range r;
    while (int(found.size()) < cap && p.findInRangeOfStringFoundRange(Range(from, text.size() - from), text, &r)) {
        found.push_back(r);
        // After an empty match r.end() equals r.location, so the next round asks for the same
        // start again. The loop ends only because the pattern itself steps past the empty match.
        from = r.end();
    }
    return found;
}

// Replace all as the text storage does: the window starts after each
// inserted replacement and its end moves with the length change.
QString replaceAll(VAFindPattern &p, QString text, int cap = 100)
{
    qsizetype begin = 0, end = text.size();
    Range r;
    // begin == end is still searched, because a pattern such as x* can match the empty rest at the
    // end of the text.
    for (int round = 0; round < cap && begin <= end; ++round) {
        if (!p.findInRangeOfStringFoundRange(Range(begin, end - begin), text, &r))
            return text;
        // Built from the captures of the find just made, so it has to be fetched before the next
        // search.
        const QString replacement = p.replacementStringForLastFind();
        text.replace(r.location, r.length, replacement);
        begin = r.location + replacement.size();
        // Replacing the first "a" of "banana" with "aa" gives begin = 1 + 2 = 3 and end = 6 + 1 =
        // 7, so the window covers exactly the untouched "nana".
        end += replacement.size() - r.length;
    }
    // A marker that no row expects, so a loop that runs into the cap fails the comparison instead
    // of hanging.
    return QStringLiteral("<did not finish>");
}

} // namespace

TEST(VAFindPattern, FindTable)
{
    //                                 0         1         2         3
    //                                 0123456789012345678901234567890123456
    const QString text = QStringLiteral("The cat scattered Cats; the CAT sat.");
    struct Case {
        const char *pattern;
        bool regex, ignoreCase, wholeWord, backwards;
        // Location and length: Range(5, 6) stops before 11, where the "t" of "scat" is, and
        // Range(5, 7) takes it in.
        Range range;
        Range expected; // notFound: no match
    };
    const Range all(0, text.size());
    const Range none = Range::notFound();
    // Backwards gives the last match in the range: "cat" moves from 4 to 9, inside "scattered",
    // and to 28 when case is ignored. Asking for whole words drops 9 and leads back to 4. In the
    // row with "t$", the end of Range(0, 7) counts as the end of the text, so the "t" at 6
    // matches.
    const Case cases[] = {
        {"cat", false, false, false, false, all, Range(4, 3)},
        {"cat", false, false, false, true, all, Range(9, 3)},
        {"cat", false, true, false, true, all, Range(28, 3)},
        {"cat", false, true, true, false, Range(5, 31), Range(28, 3)},
        {"cat", false, false, true, true, all, Range(4, 3)},
        {"cats", false, false, false, false, all, none},
        {"cats", false, true, true, false, all, Range(18, 4)},
        {"cat", false, false, false, false, Range(5, 6), none}, // "scat" is cut at the range's end
        {"cat", false, false, false, false, Range(5, 7), Range(9, 3)},
        {"cat", false, false, false, false, Range(30, 1000), none}, // clipped to the string
        {"sat.", false, false, true, false, all, Range(32, 4)},
        {".", false, false, false, false, all, Range(35, 1)}, // literal, not "any character"
        {"c(a)t", true, true, false, false, Range(10, 26), Range(18, 3)},
        {"\\bs\\w+", true, false, false, false, all, Range(8, 9)},
        {"\\bs\\w+", true, false, false, true, all, Range(32, 3)},
        {"[A-Z]+", true, false, false, false, Range(1, 35), Range(18, 1)},
        {"[A-Z]+", true, false, true, true, all, Range(28, 3)},
        {"(?<=the )\\w+", true, true, false, false, all, Range(4, 3)},
        {"(?<=the )\\w+", true, false, false, false, Range(26, 10), Range(28, 3)}, // look-behind sees before the range
        {"t$", true, false, false, false, Range(0, 7), Range(6, 1)},
        {"(", true, false, false, false, all, none},
        {"", false, false, false, false, all, none},
    };
    for (const Case &c : cases) {
        // The rows share the same assertions, so the trace is what names the failing one.
        SCOPED_TRACE(std::string(c.pattern) + (c.regex ? " regex" : "") + (c.ignoreCase ? " icase" : "")
                     + (c.wholeWord ? " word" : "") + (c.backwards ? " back" : "") + " in "
                     + std::to_string(c.range.location) + "+" + std::to_string(c.range.length));
        auto p = pattern(c.pattern, c.ignoreCase, c.wholeWord, c.backwards, c.regex);
        // Not a possible match, so a search that reports success without writing its result fails
        // the comparison.
        Range found = Range(-1, -1);
        const bool ok = p->findInRangeOfStringFoundRange(c.range, text, &found);
        EXPECT_EQ(ok, !c.expected.isNotFound());
        if (ok) {
            EXPECT_EQ(found, c.expected);
            EXPECT_EQ(p->lastFoundRange(), c.expected);
        }
    }
}

TEST(VAFindPattern, UnicodeAndBadInput)
{
    const QString text = QStringLiteral("café CAFÉ a\U0001F600b école");
    Range r;
    EXPECT_TRUE(pattern("caf", false, false, false, false)->findInRangeOfStringFoundRange(Range(0, 4), text, &r));
    EXPECT_EQ(r, Range(0, 3));
    auto wholeCaf = pattern("caf", true, true, false, false);
    EXPECT_FALSE(wholeCaf->findInStringFoundRange(text, &r)); // é is part of the word
    auto cafe = pattern("CAFÉ", true, true, true, false);
    ASSERT_TRUE(cafe->findInStringFoundRange(text, &r));
    // Both words match when case is ignored; the backwards search gives the one at 5, not the one
    // at 0.
    EXPECT_EQ(r, Range(5, 4));
    auto emoji = pattern("\U0001F600", false, true, false, false);
    ASSERT_TRUE(emoji->findInStringFoundRange(text, &r));
    // Positions count UTF-16 units: the emoji takes two, 11 and 12, which puts "école" at 15.
    // Letters touch it on both sides, yet it still counts as a whole word.
    EXPECT_EQ(r, Range(11, 2));
    auto ecole = pattern("ÉCOLE", true, true, false, false);
    ASSERT_TRUE(ecole->findInStringFoundRange(text, &r));
    EXPECT_EQ(r, Range(15, 5));
    // Ranges that point outside the string find nothing and harm nothing.
    EXPECT_FALSE(cafe->findInRangeOfStringFoundRange(Range(-1, 5), text, &r));
    EXPECT_FALSE(cafe->findInRangeOfStringFoundRange(Range(100, 5), text, &r));
    EXPECT_FALSE(cafe->findInRangeOfStringFoundRange(Range(2, -3), text, &r));
    // The failed searches have cleared the range kept from the match at 5.
    EXPECT_TRUE(cafe->lastFoundRange().isNotFound());
    auto broken = pattern("a(b", false, false, false, true);
    EXPECT_FALSE(broken->isValid());
    EXPECT_FALSE(broken->errorString().isEmpty());
    EXPECT_TRUE(pattern("a(b", false, false, false, false)->isValid()); // literal: no syntax
}

TEST(VAFindPattern, ReplacementWithCaptures)
{
    struct Case {
        const char *pattern;
        bool regex;
        const char *replacement;
        const char *text;
        const char *expected; // after replacing every match
    };
    // With a single group, "$10" means group 1 followed by "0", so "bob@x" becomes "bob0x". "$9"
    // has no group behind it and stays as written, while a group that took no part in the match,
    // such as $2 when "a" was found, adds nothing. For a literal pattern the whole replacement is
    // inserted as it stands, "\1$1" included.
    const Case cases[] = {
        {"(\\w+)@(\\w+)", true, "$2 at \\1 ($0)", "mail bob@example now", "mail example at bob (bob@example) now"},
        {"(\\w+)@(\\w+)", true, "\\$1 \\\\ $9 $", "bob@example", "$1 \\ $9 $"},
        {"(\\w+)@", true, "$10", "bob@x", "bob0x"},
        {"(a)|(b)", true, "[$1$2]", "abc", "[a][b]c"},
        {"(\\d+)-(\\d+)", true, "$2-$1", "10-20, 3-4", "20-10, 4-3"},
        {"$1", false, "\\1$1", "cost $1, $1.", "cost \\1$1, \\1$1."},
        {"a", false, "aa", "banana", "baanaanaa"}, // a replacement holding the pattern is not searched again
        {"x*", true, "-", "axxb", "-a--b-"},
        {"^", true, "> ", "line", "> line"},
        {"", false, "-", "abc", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement + " in " + c.text);
        auto p = pattern(c.pattern, false, false, false, c.regex);
        p->setReplacementString(QString::fromUtf8(c.replacement));
        EXPECT_EQ(replaceAll(*p, QString::fromUtf8(c.text)).toStdString(), c.expected);
    }
}

TEST(VAFindPattern, EmptyMatchesMoveOn)
{
    auto p = pattern("x*", false, false, false, true);
    const std::vector<Range> forward = allMatches(*p, QStringLiteral("axxb"));
    // The "xx" at 1 ends at 3, and an empty match is still reported there, before "b", and again
    // at 4, the end of the text.
    const std::vector<Range> expected = {Range(0, 0), Range(1, 2), Range(3, 0), Range(4, 0)};
    EXPECT_EQ(forward, expected);

    // Over a longer text, forwards and backwards, the searches end well
    // before the cap.
    const QString text = QString(200, u'a') + QStringLiteral("xx") + QString(200, u'b');
    // One empty match before each "a", one match for "xx", one empty match before each "b" and one
    // at the end: 200 + 1 + 200 + 1 = 402.
    EXPECT_EQ(allMatches(*p, text, 5000).size(), 402u);
    p->setBackwards(true);
    qsizetype end = text.size();
    Range r;
    int rounds = 0;
    while (rounds < 5000 && p->findInRangeOfStringFoundRange(Range(0, end), text, &r)) {
        // Keeps only what lies before the match. An empty match at the end of the range leaves end
        // unchanged, so backwards too the pattern has to move on by itself.
        end = r.location;
        ++rounds;
    }
    EXPECT_LT(rounds, 5000);
    EXPECT_EQ(end, 0);

    // A failed search starts afresh: an empty match at the start is found again.
    auto caret = pattern("^", false, false, false, true);
    Range first, again;
    ASSERT_TRUE(caret->findInStringFoundRange(QStringLiteral("abc"), &first));
    // The same range as before now fails: the empty match at 0 has just been reported, and "^"
    // fits nowhere else in "abc".
    EXPECT_FALSE(caret->findInRangeOfStringFoundRange(Range(0, 3), QStringLiteral("abc"), &again));
    ASSERT_TRUE(caret->findInStringFoundRange(QStringLiteral("abc"), &again));
    EXPECT_EQ(again, Range(0, 0));
}
