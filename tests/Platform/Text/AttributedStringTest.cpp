/*
 * Exercises interned attribute dictionaries, paragraph styles, and attributed strings that hold
 * their formatting as runs of equal attributes. Several string tests start from threeRuns(), edit
 * it and compare the output of describe(), which writes one piece per run, so two equal neighbours
 * left unmerged show up as an extra piece. checkRuns() is asserted next to that as the string's
 * own check. The dictionary tests watch how many nodes are interned, relative to a count taken at
 * the start, because nodes held elsewhere in the process may already be in the table.
 */
#include "Platform/Foundation/Exception.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/Shadow.h"
#include "Platform/Text/TextAttachment.h"

#include <gtest/gtest.h>

#include <QColor>

#include <random>
#include <thread>

using namespace platform;

namespace {

// Counts its living instances so that a test can prove the last reference was dropped. The
// protected destructor rules out stack instances, leaving destruction to the reference counting.
// The counter is a plain int, so instances must be made and released on one thread.
class TestAttachment : public TextAttachment {
public:
    static inline int liveCount = 0;
    TestAttachment() { ++liveCount; }

protected:
    ~TestAttachment() override { --liveCount; }
};

AttributeDictionary color(Qt::GlobalColor c)
{
    return AttributeDictionary{{ForegroundColorAttributeName, QColor(c)}};
}

// Describes the runs as "text:key" pieces so a failing case prints readably.
QString describe(const AttributedString &s, const QString &key = ForegroundColorAttributeName)
{
    QString out;
    // The pieces follow the full attribute runs, not just changes of the chosen key: two
    // neighbours of equal colour but different kerning print as two pieces. An empty string yields
    // no pieces and so an empty result.
    s.enumerateAttributesInRange(Range(0, s.length()), [&](const AttributeDictionary &a, Range r, bool &) {
        const QVariant v = a.value(key);
        // Both arguments go into one arg() call, which substitutes them in a single pass; chained
        // calls would also replace a "%2" that came from the text itself. QColor::name() gives
        // "#rrggbb" without alpha, and "-" marks a run lacking the key.
        out += QStringLiteral("[%1:%2]").arg(s.string().mid(r.location, r.length),
                                             v.isValid() ? v.value<QColor>().name() : QStringLiteral("-"));
    });
    return out;
}

// "abc" red, "def" green, "ghi" blue.
MutableAttributedString threeRuns()
{
    // Adjacent colours differ, so the appends leave three separate runs at (0,3), (3,3) and (6,3).
    // The ranges in the tests below rely on these positions, written as location and length.
    MutableAttributedString s;
    s.appendAttributedString(AttributedString(QStringLiteral("abc"), color(Qt::red)));
    s.appendAttributedString(AttributedString(QStringLiteral("def"), color(Qt::green)));
    s.appendAttributedString(AttributedString(QStringLiteral("ghi"), color(Qt::blue)));
    return s;
}

} // namespace

TEST(AttributeDictionaryTest, EqualContentsShareOneNode)
{
    const qsizetype before = AttributeDictionary::internedCount();
    {
        AttributeDictionary a{{FontSizeAttributeName, 12.0}, {FontFamilyAttributeName, QStringLiteral("DejaVu Sans")}};
        AttributeDictionary b{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")}, {FontSizeAttributeName, 12}};
        EXPECT_EQ(a, b); // order of keys and int/double of equal numbers do not matter
        EXPECT_EQ(a.identity(), b.identity());
        // Two handles with equal contents add one node, not two. This has to be read before the
        // next line, since the 14-point dictionary adds a node of its own.
        EXPECT_EQ(AttributeDictionary::internedCount(), before + 1);
        AttributeDictionary c = a.withValue(FontSizeAttributeName, 14.0);
        EXPECT_FALSE(c == a);
        // The two differ only in font size, so dropping that key must lead both back to the same
        // contents.
        EXPECT_EQ(c.without(FontSizeAttributeName), a.without(FontSizeAttributeName));
        EXPECT_EQ(c.value(FontSizeAttributeName).toDouble(), 14.0);
        // Storing an invalid QVariant removes the key: the two entries become one. On an empty
        // dictionary the same call has nothing to remove and leaves it empty.
        EXPECT_EQ(a.withValue(FontSizeAttributeName, QVariant()).count(), 1);
        EXPECT_TRUE(AttributeDictionary{}.withValue(KernAttributeName, QVariant()).isEmpty());
        EXPECT_EQ(a.mergedWith(color(Qt::red)).count(), 3);
    }
    // The handles and temporaries are gone at the end of the block, so their nodes must have left
    // the table too. A node that outlived its last handle would keep the count above the starting
    // value.
    EXPECT_EQ(AttributeDictionary::internedCount(), before);
}

TEST(AttributeDictionaryTest, ValueTypesOfTheTextSystemCompareByValue)
{
    ParagraphStyle p1;
    p1.setAlignment(CenterTextAlignment);
    ParagraphStyle p2 = p1;
    AttributeDictionary a{{ParagraphStyleAttributeName, QVariant::fromValue(p1)},
                          {ShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(1, 2), 3, Qt::black))}};
    AttributeDictionary b{{ParagraphStyleAttributeName, QVariant::fromValue(p2)},
                          {ShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(1, 2), 3, Qt::black))}};
    EXPECT_EQ(a, b);
    // p2 is a separate value, so the new tab stop must not reach the style already stored in the
    // dictionary; only the copy made with withValue() differs.
    p2.addTabStop(TextTab(RightTabStopType, 10));
    EXPECT_FALSE(a == a.withValue(ParagraphStyleAttributeName, QVariant::fromValue(p2)));
    EXPECT_EQ(a.paragraphStyle().alignment(), CenterTextAlignment);
    EXPECT_EQ(AttributeDictionary().paragraphStyle(), ParagraphStyle::defaultParagraphStyle());

    // Attachments compare by identity, unlike the styles and shadows above: x and y are of the
    // same class and hold nothing different, yet dictionaries holding them are unequal.
    Ref<TextAttachment> x = make<TestAttachment>();
    Ref<TextAttachment> y = make<TestAttachment>();
    const AttributeDictionary ax{{AttachmentAttributeName, QVariant::fromValue(x)}};
    EXPECT_EQ(ax, (AttributeDictionary{{AttachmentAttributeName, QVariant::fromValue(x)}}));
    EXPECT_FALSE(ax == (AttributeDictionary{{AttachmentAttributeName, QVariant::fromValue(y)}}));
    EXPECT_EQ(ax.attachment(), x);
}

namespace {

// An attachment keeping attributes of its own, as an attachment's cell does.
class AttributedAttachment : public TextAttachment {
public:
    // This handle keeps a second node interned for as long as the attachment lives, which is what
    // makes the nested release in the next test possible.
    AttributeDictionary attributes{{KernAttributeName, 3.5}};
};

} // namespace

// Guards against trouble from re-entry: destroying the outer node's value runs the attachment's
// destructor, which gives up another dictionary handle while the first release is still under way.
// The table must cope with that nested call.
TEST(AttributeDictionaryTest, ReleasingAValueThatHoldsTheLastCopyOfAnotherDictionaryFreesBoth)
{
    const qsizetype before = AttributeDictionary::internedCount();
    {
        Ref<TextAttachment> attachment = make<AttributedAttachment>();
        AttributeDictionary outer{{AttachmentAttributeName, QVariant::fromValue(attachment)}};
        attachment = nullptr; // the dictionary holds the attachment's only reference
        // One node is the outer dictionary, the other the attachment's own kerning dictionary.
        EXPECT_EQ(AttributeDictionary::internedCount(), before + 2);
    } // freeing the outer node frees the attachment, which releases its own dictionary
    EXPECT_EQ(AttributeDictionary::internedCount(), before);
}

TEST(ParagraphStyleTest, DefaultsTabsAndClamping)
{
    const ParagraphStyle &d = ParagraphStyle::defaultParagraphStyle();
    EXPECT_EQ(d.alignment(), NaturalTextAlignment);
    EXPECT_EQ(d.lineBreakMode(), LineBreakByWordWrapping);
    // ASSERT rather than EXPECT, because first() and last() on an empty list would be invalid. The
    // last of the twelve stops lies at 12 * 28 = 336.
    ASSERT_EQ(d.tabStops().size(), 12);
    EXPECT_EQ(d.tabStops().first().location(), 28);
    EXPECT_EQ(d.tabStops().last().location(), 336);

    ParagraphStyle p;
    // Given out of order on purpose: the stops are kept sorted by location, so 50 and 10 followed
    // by an added 30 read back as 10, 30, 50.
    p.setTabStops({TextTab(DecimalTabStopType, 50), TextTab(LeftTabStopType, 10)});
    p.addTabStop(TextTab(CenterTabStopType, 30));
    ASSERT_EQ(p.tabStops().size(), 3);
    EXPECT_EQ(p.tabStops()[0].location(), 10);
    EXPECT_EQ(p.tabStops()[1].tabStopType(), CenterTabStopType);
    EXPECT_EQ(p.tabStops()[2].tabStopType(), DecimalTabStopType);
    // Removal matches by value, so a freshly built tab of the same type and location is enough to
    // take out the stored one.
    p.removeTabStop(TextTab(CenterTabStopType, 30));
    EXPECT_EQ(p.tabStops().size(), 2);

    // Values from files outside the known ranges fall back instead of
    // reaching the layout engine.
    p.setAlignment(TextAlignment(7));
    EXPECT_EQ(p.alignment(), NaturalTextAlignment);
    p.setLineBreakMode(LineBreakMode(-1));
    EXPECT_EQ(p.lineBreakMode(), LineBreakByWordWrapping);
    p.setLineSpacing(-4);
    p.setMinimumLineHeight(-1);
    EXPECT_EQ(p.lineSpacing(), 0);
    EXPECT_EQ(p.minimumLineHeight(), 0);
    EXPECT_EQ(TextTab(TextTabType(9), 4).tabStopType(), LeftTabStopType);
}

TEST(AttributedStringTest, LookupAndLongestEffectiveRange)
{
    MutableAttributedString s = threeRuns();
    // Kerning covers the whole string, yet the colours still differ, so the run count stays at
    // three. That gap between run and attribute extent is what the lookups below tell apart.
    s.addAttributeValueRange(KernAttributeName, 2.0, Range(0, 9));
    ASSERT_EQ(s.runCount(), 3);
    Range r;
    EXPECT_EQ(s.attributesAtIndex(4, &r), color(Qt::green).withValue(KernAttributeName, 2.0));
    EXPECT_EQ(r, Range(3, 3));
    EXPECT_EQ(s.attributeAtIndex(KernAttributeName, 4, &r).toDouble(), 2.0);
    EXPECT_EQ(r, Range(3, 3)); // the run, not the longest range
    // Neighbouring runs are joined as long as this one attribute keeps its value, then cut to the
    // limiting range. With kerning on 0 to 8, a limit of (0,9) gives (0,9) and a limit of (2,5)
    // gives (2,5).
    s.attributeAtIndexLongestEffectiveRangeInRange(KernAttributeName, 4, &r, Range(0, 9));
    EXPECT_EQ(r, Range(0, 9));
    s.attributeAtIndexLongestEffectiveRangeInRange(KernAttributeName, 4, &r, Range(2, 5));
    EXPECT_EQ(r, Range(2, 5));
    // A missing attribute has an extent too: no run is underlined, so the stretch without the
    // value fills the entire limit.
    EXPECT_FALSE(s.attributeAtIndexLongestEffectiveRangeInRange(UnderlineStyleAttributeName, 8, &r, Range(0, 9)).isValid());
    EXPECT_EQ(r, Range(0, 9));
    // Here the full set of attributes must match, so the colour change ends the stretch. The green
    // run covers 3 to 5; cut to a limit starting at 4, it leaves (4,2).
    s.attributesAtIndexLongestEffectiveRangeInRange(5, &r, Range(4, 5));
    EXPECT_EQ(r, Range(4, 2));

    // Valid indexes run from 0 to 8. The length itself is already out of range, and an empty
    // string has no valid index, not even 0.
    EXPECT_THROW(s.attributesAtIndex(9), Exception);
    EXPECT_THROW(s.attributesAtIndex(-1), Exception);
    EXPECT_THROW(AttributedString().attributesAtIndex(0), Exception);
    // The start is valid but the end is not: 5 + 5 = 10 exceeds the length of 9.
    EXPECT_THROW(s.attributedSubstringFromRange(Range(5, 5)), Exception);
    EXPECT_THROW(s.attributedSubstringFromRange(Range::notFound()), Exception);
    try {
        s.setAttributesRange({}, Range(8, 2));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSRangeException"));
    }
    // The rejected edit must not have left the run list half changed.
    EXPECT_TRUE(s.checkRuns());
}

TEST(AttributedStringTest, EnumerationSubstringAndEquality)
{
    MutableAttributedString s = threeRuns();
    // Kerning now covers 2 to 6, which splits the red and blue runs: "ab", "c", "def", "g", "hi".
    s.addAttributeValueRange(KernAttributeName, 1.0, Range(2, 5));
    QList<Range> ranges;
    // Only kerning is followed, so the colour changes at 3 and 6 do not split the middle stretch.
    // Parts without the attribute are reported as well, cut to the requested 1 to 7.
    s.enumerateAttributeInRange(KernAttributeName, Range(1, 7), [&](const QVariant &, Range r, bool &) { ranges << r; });
    EXPECT_EQ(ranges, (QList<Range>{Range(1, 1), Range(2, 5), Range(7, 1)}));
    ranges.clear();
    // This variant reports each change of attributes, hence (0,2) and (2,1). Setting stop in the
    // second call must prevent a third.
    s.enumerateAttributesInRange(Range(0, 9), [&](const AttributeDictionary &, Range r, bool &stop) {
        ranges << r;
        stop = ranges.size() == 2;
    });
    EXPECT_EQ(ranges, (QList<Range>{Range(0, 2), Range(2, 1)}));

    // The runs are cut at both ends and counted from the substring's own start: one red character,
    // then two green ones.
    const AttributedString sub = s.attributedSubstringFromRange(Range(2, 3));
    EXPECT_EQ(sub.string(), QStringLiteral("cde"));
    EXPECT_EQ(describe(sub), QStringLiteral("[c:#ff0000][de:#00ff00]"));
    EXPECT_TRUE(sub.checkRuns());

    // Equal contents built along different roads compare equal.
    MutableAttributedString t(QStringLiteral("abcdefghi"), color(Qt::blue));
    t.setAttributesRange(color(Qt::red), Range(0, 3));
    t.setAttributesRange(color(Qt::green), Range(3, 3));
    t.addAttributeValueRange(KernAttributeName, 1.0, Range(2, 5));
    EXPECT_EQ(s, t);
    // The text and colours still agree; the kerning now reaching "h" must be enough to make the
    // strings unequal.
    t.addAttributeValueRange(KernAttributeName, 1.0, Range(7, 1));
    EXPECT_FALSE(s == t);
    EXPECT_FALSE(AttributedString(QStringLiteral("a")) == AttributedString(QStringLiteral("b")));
}

TEST(AttributedStringTest, CopiesAreIndependent)
{
    MutableAttributedString s = threeRuns();
    const AttributedString frozen = s;
    // The replacement is shorter, so the text shrinks from 9 to 7 characters and the later runs
    // move. The copy taken before must show neither change.
    s.replaceCharactersInRangeWithString(Range(0, 3), QStringLiteral("X"));
    EXPECT_EQ(frozen.string(), QStringLiteral("abcdefghi"));
    EXPECT_EQ(s.string(), QStringLiteral("Xdefghi"));
    EXPECT_EQ(describe(frozen), QStringLiteral("[abc:#ff0000][def:#00ff00][ghi:#0000ff]"));
    // Inserting a string into itself.
    s.insertAttributedStringAtIndex(s, 1);
    // The source is also the target, so its seven characters must be read as they were before the
    // insertion: "X" + "Xdefghi" + "defghi".
    EXPECT_EQ(s.string(), QStringLiteral("XXdefghidefghi"));
    EXPECT_TRUE(s.checkRuns());
}

// One table of edits over "abc|def|ghi" in red, green and blue.
TEST(MutableAttributedStringTest, EditTableKeepsRunsMerged)
{
    // The expected text is the describe() output after the edit, so it states the characters, the
    // colours and the merging of runs in one string.
    struct Case {
        const char *name;
        std::function<void(MutableAttributedString &)> edit;
        const char *expected;
    };
    // Some lambdas in the table capture this by reference, so it has to be declared before the
    // table and outlive it.
    const AttributedString yellowXY(QStringLiteral("XY"), color(Qt::yellow));
    const std::vector<Case> cases = {
        {"insert inherits the previous character",
         [](auto &s) { s.replaceCharactersInRangeWithString(Range(3, 0), QStringLiteral("+")); },
         "[abc+:#ff0000][def:#00ff00][ghi:#0000ff]"},
        {"insert at the start takes the first character's",
         [](auto &s) { s.replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("+")); },
         "[+abc:#ff0000][def:#00ff00][ghi:#0000ff]"},
        {"insert at the end",
         [](auto &s) { s.replaceCharactersInRangeWithString(Range(9, 0), QStringLiteral("++")); },
         "[abc:#ff0000][def:#00ff00][ghi++:#0000ff]"},
        {"replace over a boundary takes the first replaced character's",
         [](auto &s) { s.replaceCharactersInRangeWithString(Range(2, 5), QStringLiteral("Z")); },
         "[abZ:#ff0000][hi:#0000ff]"},
        {"delete a whole middle run",
         [](auto &s) { s.deleteCharactersInRange(Range(3, 3)); }, "[abc:#ff0000][ghi:#0000ff]"},
        {"delete inside a run", [](auto &s) { s.deleteCharactersInRange(Range(4, 1)); },
         "[abc:#ff0000][df:#00ff00][ghi:#0000ff]"},
        {"delete all", [](auto &s) { s.deleteCharactersInRange(Range(0, 9)); }, ""},
        {"delete all then type",
         [](auto &s) {
             // Once the string is empty there is no character left to inherit from, so the new
             // text carries no attributes.
             s.deleteCharactersInRange(Range(0, 9));
             s.replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("n"));
         },
         "[n:-]"},
        {"deleting the run between two equal runs merges them",
         [](auto &s) {
             // Colouring "ghi" red first makes both neighbours of "def" equal. They touch only
             // after the deletion, so that edit must do the merging.
             s.setAttributesRange(color(Qt::red), Range(6, 3));
             s.deleteCharactersInRange(Range(3, 3));
         },
         "[abcghi:#ff0000]"},
        {"set attributes over run boundaries",
         [&](auto &s) { s.setAttributesRange(color(Qt::yellow), Range(2, 5)); },
         "[ab:#ff0000][cdefg:#ffff00][hi:#0000ff]"},
        {"set attributes equal to the neighbours merges everything",
         [](auto &s) {
             s.setAttributesRange(color(Qt::red), Range(3, 6));
         },
         "[abcdefghi:#ff0000]"},
        {"remove an attribute over all", [](auto &s) { s.removeAttributeRange(ForegroundColorAttributeName, Range(0, 9)); },
         "[abcdefghi:-]"},
        {"add attributes merges into each run",
         [](auto &s) { s.addAttributesRange(color(Qt::green), Range(0, 4)); }, "[abcdef:#00ff00][ghi:#0000ff]"},
        {"replace with an attributed string",
         [&](auto &s) { s.replaceCharactersInRangeWithAttributedString(Range(1, 7), yellowXY); },
         "[a:#ff0000][XY:#ffff00][i:#0000ff]"},
        {"insert an attributed string equal to its neighbour",
         [](auto &s) { s.insertAttributedStringAtIndex(AttributedString(QStringLiteral("Q"), color(Qt::green)), 6); },
         "[abc:#ff0000][defQ:#00ff00][ghi:#0000ff]"},
        {"append", [&](auto &s) { s.appendAttributedString(yellowXY); },
         "[abc:#ff0000][def:#00ff00][ghi:#0000ff][XY:#ffff00]"},
        {"empty edits change nothing",
         [](auto &s) {
             // An empty replacement and an empty range are valid calls; in particular, no empty
             // yellow run may appear inside "def".
             s.replaceCharactersInRangeWithString(Range(4, 0), QString());
             s.setAttributesRange(color(Qt::yellow), Range(4, 0));
         },
         "[abc:#ff0000][def:#00ff00][ghi:#0000ff]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh string, so neither the order of the table nor a failing case
        // affects the others.
        MutableAttributedString s = threeRuns();
        c.edit(s);
        EXPECT_EQ(describe(s), QString::fromUtf8(c.expected));
        EXPECT_TRUE(s.checkRuns());
    }
}

TEST(MutableAttributedStringTest, EditsNextToAnAttachment)
{
    {
        Ref<TextAttachment> a = make<TestAttachment>();
        MutableAttributedString s(QStringLiteral("ab"), color(Qt::red));
        s.insertAttributedStringAtIndex(AttributedString::attributedStringWithAttachment(a, color(Qt::red)), 1);
        ASSERT_EQ(s.string(), QStringLiteral("a\uFFFCb"));
        EXPECT_TRUE(s.containsAttachments());
        EXPECT_EQ(s.attachmentAtIndex(1), a);
        // The attachment character is red like its neighbours, but the attachment attribute keeps
        // it in a run of its own.
        EXPECT_EQ(s.runCount(), 3);

        // Typing right after the attachment does not copy it onto the new character.
        s.replaceCharactersInRangeWithString(Range(2, 0), QStringLiteral("x"));
        EXPECT_EQ(s.string(), QStringLiteral("a\uFFFCxb"));
        // The new character takes the red colour but not the attachment. It therefore joins "b",
        // and the count stays at three.
        EXPECT_FALSE(s.attachmentAtIndex(2));
        EXPECT_EQ(s.attachmentAtIndex(1), a);
        EXPECT_EQ(s.runCount(), 3);
        // Replacing the attachment character by text drops the attachment.
        MutableAttributedString t = s;
        t.replaceCharactersInRangeWithString(Range(1, 1), QStringLiteral("y"));
        EXPECT_FALSE(t.containsAttachments());
        // With the attachment gone the four characters are plain red, so the three runs collapse
        // into one. The edit is made on a copy; s keeps its attachment for the steps below.
        EXPECT_EQ(t.runCount(), 1);
        EXPECT_TRUE(t.checkRuns());

        // An attachment attribute set over plain characters is fixed back to
        // the attachment character alone.
        s.addAttributeValueRange(AttachmentAttributeName, QVariant::fromValue(a), Range(0, 4));
        s.fixAttachmentAttributeInRange(Range(0, 4));
        EXPECT_FALSE(s.attachmentAtIndex(0));
        EXPECT_EQ(s.attachmentAtIndex(1), a);
        EXPECT_FALSE(s.attachmentAtIndex(3));
        EXPECT_TRUE(s.checkRuns());

        s.deleteCharactersInRange(Range(1, 1));
        EXPECT_FALSE(s.containsAttachments());
        EXPECT_EQ(s.runCount(), 1);
    }
    // Checked outside the block, after both strings and the local reference are gone. A reference
    // left behind by the replacing, fixing or deleting above would keep the count above zero.
    EXPECT_EQ(TestAttachment::liveCount, 0);
}

// Random edits against a plain model of one colour per character.
TEST(MutableAttributedStringTest, RandomEditsMatchACharacterModel)
{
    // A fixed seed makes a failing step repeatable, and the step number in the assertions tells
    // where to stop.
    const unsigned seed = 20261212;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    const Qt::GlobalColor palette[] = {Qt::red, Qt::green, Qt::blue};
    MutableAttributedString s;
    QString chars;
    std::vector<int> model; // colour index per character, -1 none
    // Needs n of at least 1, as the modulo would otherwise divide by zero. The callers pass len +
    // 1 or len - loc + 1 where the string may be empty.
    auto rand = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 3000; ++step) {
        const int len = int(chars.size());
        const int loc = rand(len + 1);
        // Edits cover at most five characters and never pass the end. With len 10 and loc 4 the
        // inner draw is 0 to 6, and a 6 wraps to 0, an empty range.
        const int n = rand(len - loc + 1) % 6;
        const int op = rand(4);
        const int c = rand(3);
        if (op == 0) {
            const QString text = QString(rand(3), QChar(u'a' + c));
            s.replaceCharactersInRangeWithAttributedString(Range(loc, n), AttributedString(text, color(palette[c])));
            chars.replace(loc, n, text);
            model.erase(model.begin() + loc, model.begin() + loc + n);
            model.insert(model.begin() + loc, text.size(), c);
        } else if (op == 1) {
            const QString text = QString(rand(3), QChar(u'x'));
            // Worked out before the model changes. It restates the inheritance rule of plain text
            // edits: the first replaced character, else the one before the insertion, else the
            // string's first, else none.
            int inherit = -1;
            if (n > 0)
                inherit = model[loc];
            else if (loc > 0)
                inherit = model[loc - 1];
            else if (len > 0)
                inherit = model[0];
            s.replaceCharactersInRangeWithString(Range(loc, n), text);
            chars.replace(loc, n, text);
            model.erase(model.begin() + loc, model.begin() + loc + n);
            model.insert(model.begin() + loc, text.size(), inherit);
        } else if (op == 2) {
            // n may be 0 here, in which case neither the string nor the model may change.
            s.setAttributesRange(color(palette[c]), Range(loc, n));
            std::fill(model.begin() + loc, model.begin() + loc + n, c);
        } else {
            s.removeAttributeRange(ForegroundColorAttributeName, Range(loc, n));
            std::fill(model.begin() + loc, model.begin() + loc + n, -1);
        }
        // Comparing the text first also proves the lengths equal, so the index loop below stays
        // within the string.
        ASSERT_EQ(s.string(), chars) << "step " << step;
        ASSERT_TRUE(s.checkRuns()) << "step " << step;
        for (int i = 0; i < int(chars.size()); ++i) {
            const QVariant v = s.attributeAtIndex(ForegroundColorAttributeName, i);
            // A model entry of -1 stands for an invalid QVariant, which is what the lookup returns
            // for a missing colour.
            const QVariant want = model[i] < 0 ? QVariant() : QVariant(QColor(palette[model[i]]));
            ASSERT_EQ(v, want) << "step " << step << " index " << i;
        }
    }
}

// Layout may be computed off the main thread: dictionaries made and dropped on
// several threads at once stay consistent.
TEST(AttributeDictionaryTest, ThreadsShareTheInternTable)
{
    const qsizetype before = AttributeDictionary::internedCount();
    // Held throughout the threads' work, so this node stays in the table while the others come and
    // go around it.
    const AttributeDictionary shared = color(Qt::red).withValue(FontSizeAttributeName, 11.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &shared] {
            for (int i = 0; i < 5000; ++i) {
                AttributeDictionary a = shared;
                // The size cycles through 11, 12 and 13, shifted by the thread number. One pass in
                // three thus recreates the contents of the shared dictionary and must find it
                // equal.
                AttributeDictionary b = color(Qt::red).withValue(FontSizeAttributeName, 11.0 + (i + t) % 3);
                AttributeDictionary c = b.without(FontSizeAttributeName).withValue(KernAttributeName, double(i % 5));
                if (b.value(FontSizeAttributeName).toDouble() == 11.0 && !(b == a))
                    std::abort();
            }
        });
    }
    // Joining comes first because the threads use the shared dictionary by reference, and because
    // the count is only settled once they have dropped theirs. One node then remains.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(AttributeDictionary::internedCount(), before + 1);
}

TEST(AttributedStringTest, DebugDescription)
{
    MutableAttributedString s(QStringLiteral("ab"), color(Qt::red));
    s.addAttributeValueRange(KernAttributeName, 1.5, Range(1, 1));
    // Attributes print under their raw key strings, and colours with alpha in front, unlike in
    // describe(). Text without attributes still gets "{}", while an empty string has no runs and
    // prints only its quotes.
    EXPECT_EQ(debugDescription(s), QStringLiteral("\"a\"{NSColor=#ffff0000}\"b\"{NSColor=#ffff0000, NSKern=1.5}"));
    EXPECT_EQ(debugDescription(AttributedString()), QStringLiteral("\"\""));
    EXPECT_EQ(::testing::PrintToString(AttributedString(QStringLiteral("x"))), std::string("\"x\"{}"));
}
