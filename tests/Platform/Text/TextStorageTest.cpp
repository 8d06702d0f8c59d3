/*
 * Exercises TextStorage end to end: edits go in, and the notices, text, attribute runs and undo
 * state that come out are checked. An edit outside a batch runs one pass at once, while edits
 * between beginEditing and the matching outermost endEditing are merged into one. In a pass the
 * delegate is told first and may still add to it; then the layout listeners hear the final mask,
 * range and length change. The recording listener and delegate keep what they are told and can run
 * a hook that edits again from inside the notice. The undo tests attach an UndoManager by raw
 * pointer and compare whole attributed strings, so runs count as well as characters.
 */
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextStorageDelegate.h"
#include "Platform/Text/TextStorageLayoutListener.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <random>

using namespace platform;

namespace {

// What one layout notice delivered. The range is in the text after the edit and delta is the
// signed length change: replacing eight characters at 1 with "Z" gives range {1, 1} and delta -7.
struct PassRecord {
    unsigned mask;
    Range range;
    qsizetype delta;
    QString text; // the text as the listener saw it
    // Compares all four fields, so one EXPECT_EQ checks mask, range, delta and text together.
    bool operator==(const PassRecord &) const = default;
};

// GoogleTest finds this operator by argument lookup and uses it to print a failed comparison;
// without it the message would show raw bytes.
std::ostream &operator<<(std::ostream &os, const PassRecord &p)
{
    return os << "{mask " << p.mask << ", {" << p.range.location << ", " << p.range.length << "}, delta " << p.delta
              << ", \"" << p.text.toStdString() << "\"}";
}

// Listener that keeps a history of its notices. The invalidated ranges sit in a list of their own,
// so tests can compare a PassRecord without having to state them.
class RecordingLayoutManager : public TextStorageLayoutListener {
public:
    std::vector<PassRecord> passes;
    std::vector<Range> invalidated;
    // Not owned, and null turns logging off. Pointing it at a list that the delegate's hook also
    // writes to gives one timeline for both.
    std::vector<QString> *log = nullptr;
    // Optional hook run inside the notice, used to edit while a pass is being delivered. A hook
    // that edits needs a one-shot flag, since its own edit brings another notice.
    std::function<void(TextStorage *)> onEdit;

    void textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *storage, unsigned mask, Range range,
                                                              qsizetype delta, Range invalidatedRange) override
    {
        // Stored before onEdit runs, so a pass caused by the hook is listed after the one that
        // triggered it.
        passes.push_back({mask, range, delta, storage->string()});
        invalidated.push_back(invalidatedRange);
        if (log)
            log->push_back(QStringLiteral("layout"));
        if (onEdit)
            onEdit(storage);
    }
};

class RecordingDelegate : public TextStorageDelegate {
public:
    std::vector<QString> log;
    // Runs while the pass is still open: the hook can read editedMask and editedRange, and
    // attributes it adds are reported in that same pass.
    std::function<void(TextStorage *)> onWill;
    // Counts replayed edits, not calls to undo() or redo(): undoing one group of ten edits raises
    // it by 10.
    int undoNotices = 0;

    void textStorageWillProcessEditing(TextStorage *s) override
    {
        log.push_back(QStringLiteral("will"));
        if (onWill)
            onWill(s);
    }
    void textStorageDidProcessEditing(TextStorage *) override { log.push_back(QStringLiteral("did")); }
    void textStorageWillUndoOrRedo(TextStorage *s) override
    {
        ++undoNotices;
        log.push_back(QStringLiteral("undo ") + s->string());
    }
};

class TestAttachment : public TextAttachment {};

AttributeDictionary color(Qt::GlobalColor c)
{
    return AttributeDictionary{{ForegroundColorAttributeName, QColor(c)}};
}

// Bit flags, joined with | when a pass changes both characters and attributes.
constexpr unsigned Chars = TextStorage::EditedCharacters;
constexpr unsigned Attrs = TextStorage::EditedAttributes;

// Gives each test a ten-character storage in a single red run, with the recording listener and
// delegate attached. Valid indexes are 0 to 9, and 10 is still a valid place to insert.
class TextStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage = make<TextStorage>(QStringLiteral("abcdefghij"), color(Qt::red));
        storage->addLayoutManager(&layout);
        storage->setDelegate(&delegate);
    }
    // Detaches both recorders while they are still alive. Members are destroyed in reverse order
    // of declaration, so layout and delegate go before storage, which was given their addresses.
    void TearDown() override
    {
        if (storage) {
            storage->removeLayoutManager(&layout);
            storage->setDelegate(nullptr);
        }
    }
    Ref<TextStorage> storage;
    RecordingLayoutManager layout;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(TextStorageTest, EachEditOutsideABatchIsOnePass)
{
    struct Case {
        const char *name;
        std::function<void(TextStorage &)> edit;
        PassRecord expected;
    };
    // Each case starts from "abcdefghij". Inserting a plain string reports characters only, while
    // deleting or replacing with an attributed string reports attributes too. A deletion leaves an
    // empty range at its start: removing {2, 3} is reported as {2, 0} with delta -3.
    const std::vector<Case> cases = {
        {"insert", [](TextStorage &s) { s.replaceCharactersInRangeWithString(Range(3, 0), QStringLiteral("XY")); },
         {Chars, Range(3, 2), 2, QStringLiteral("abcXYdefghij")}},
        {"insert at the end", [](TextStorage &s) { s.replaceCharactersInRangeWithString(Range(10, 0), QStringLiteral("!")); },
         {Chars, Range(10, 1), 1, QStringLiteral("abcdefghij!")}},
        {"delete", [](TextStorage &s) { s.deleteCharactersInRange(Range(2, 3)); },
         {Chars | Attrs, Range(2, 0), -3, QStringLiteral("abfghij")}},
        {"delete all", [](TextStorage &s) { s.deleteCharactersInRange(Range(0, 10)); },
         {Chars | Attrs, Range(0, 0), -10, QString()}},
        {"replace with an attributed string",
         [](TextStorage &s) { s.replaceCharactersInRangeWithAttributedString(Range(1, 8), AttributedString(QStringLiteral("Z"))); },
         {Chars | Attrs, Range(1, 1), -7, QStringLiteral("aZj")}},
        {"attributes", [](TextStorage &s) { s.addAttributeValueRange(KernAttributeName, 1.0, Range(4, 3)); },
         {Attrs, Range(4, 3), 0, QStringLiteral("abcdefghij")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that each case gets a new storage and its ranges don't depend on the
        // cases before it. The recorders are shared by all cases, which is why they are cleared at
        // the end of the loop body.
        SetUp();
        c.edit(*storage);
        // Must be an ASSERT, because the next check reads passes[0].
        ASSERT_EQ(layout.passes.size(), 1u);
        EXPECT_EQ(layout.passes[0], c.expected);
        EXPECT_EQ(delegate.log, (std::vector<QString>{QStringLiteral("will"), QStringLiteral("did")}));
        EXPECT_EQ(storage->editedMask(), 0u); // reset after the pass
        EXPECT_TRUE(storage->attributedString().checkRuns());
        TearDown();
        layout.passes.clear();
        delegate.log.clear();
    }
}

TEST_F(TextStorageTest, NestedBatchReportsOnceWithTheJoinedRange)
{
    storage->beginEditing();
    storage->replaceCharactersInRangeWithString(Range(2, 0), QStringLiteral("XX")); // abXXcdefghij
    storage->beginEditing();
    storage->deleteCharactersInRange(Range(8, 2)); // abXXcdefij
    storage->endEditing();
    // The inner endEditing only lowers the nesting level; the pass waits for the outer one.
    EXPECT_TRUE(layout.passes.empty());
    EXPECT_EQ(storage->editedMask(), Chars | Attrs);
    // The insertion left {2, 2} and the deletion the empty range {8, 0}, and the smallest range
    // covering both is {2, 6}. The length changes of +2 and -2 cancel to 0.
    EXPECT_EQ(storage->editedRange(), Range(2, 6));
    EXPECT_EQ(storage->changeInLength(), 0);
    storage->setAttributesRange(color(Qt::blue), Range(0, 1));
    storage->endEditing();
    ASSERT_EQ(layout.passes.size(), 1u);
    // Colouring {0, 1} stretched {2, 6} back to the start, giving {0, 8}. The text is the final
    // one, with no sign of the steps between.
    EXPECT_EQ(layout.passes[0], (PassRecord{Chars | Attrs, Range(0, 8), 0, QStringLiteral("abXXcdefij")}));
    // Both begins are already matched, so one more endEditing has to raise.
    EXPECT_THROW(storage->endEditing(), Exception);
}

TEST_F(TextStorageTest, OrderOfNoticesAndEditsDuringAPass)
{
    std::vector<QString> order;
    layout.log = &order;
    // The delegate colours what was typed: that joins the same pass.
    delegate.onWill = [&](TextStorage *s) {
        order.push_back(QStringLiteral("will"));
        const Range r = s->editedRange();
        // A deletion also sets the character flag but leaves an empty range, so the length test
        // skips it.
        if (s->editedMask() & Chars && r.length > 0)
            s->addAttributeValueRange(UnderlineStyleAttributeName, 1, r);
    };
    storage->replaceCharactersInRangeWithString(Range(10, 0), QStringLiteral("k"));
    ASSERT_EQ(layout.passes.size(), 1u);
    // The edit only typed a character; the attribute flag comes from the underline added by the
    // hook. One pass with both flags shows that the two were merged.
    EXPECT_EQ(layout.passes[0].mask, Chars | Attrs);
    EXPECT_EQ(layout.passes[0].range, Range(10, 1));
    EXPECT_EQ(storage->attributeAtIndex(UnderlineStyleAttributeName, 10).toInt(), 1);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("will"), QStringLiteral("layout")}));

    // A layout manager that edits starts a second pass after the first.
    delegate.onWill = nullptr;
    layout.passes.clear();
    bool once = true;
    layout.onEdit = [&](TextStorage *s) {
        // std::exchange returns the old value and clears the flag, so the hook edits once.
        // Otherwise the pass made by its own edit would call it again without end.
        if (std::exchange(once, false))
            s->addAttributeValueRange(KernAttributeName, 2.0, Range(0, 1));
    };
    storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("_"));
    ASSERT_EQ(layout.passes.size(), 2u);
    EXPECT_EQ(layout.passes[0], (PassRecord{Chars, Range(0, 1), 1, QStringLiteral("_abcdefghijk")}));
    EXPECT_EQ(layout.passes[1], (PassRecord{Attrs, Range(0, 1), 0, QStringLiteral("_abcdefghijk")}));
}

TEST_F(TextStorageTest, EditsOfAnotherTextDuringAPassStayWithTheirOwnText)
{
    // Told of its first pass, this text's layout manager edits a second text,
    // whose own manager edits both texts while its passes run inside this
    // one's; then this text again: each text's later edits make its own next
    // pass.
    const Ref<TextStorage> other = make<TextStorage>(QStringLiteral("xyz"), color(Qt::blue));
    RecordingLayoutManager otherLayout;
    other->addLayoutManager(&otherLayout);
    bool otherOnce = true;
    otherLayout.onEdit = [&](TextStorage *s) {
        if (!std::exchange(otherOnce, false))
            return;
        s->addAttributeValueRange(KernAttributeName, 1.0, Range(2, 1));
        // Runs while the first pass of storage is still being delivered, so it must wait for that
        // text's next pass instead of showing up in a pass of the other text.
        storage->addAttributeValueRange(KernAttributeName, 3.0, Range(5, 1));
    };
    bool once = true;
    layout.onEdit = [&](TextStorage *s) {
        if (!std::exchange(once, false))
            return;
        other->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("w"));
        s->addAttributeValueRange(KernAttributeName, 2.0, Range(3, 2));
    };
    storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("_"));
    // Detached before the checks, since a failed ASSERT returns at once. otherLayout is declared
    // after other and so is destroyed first.
    other->removeLayoutManager(&otherLayout);

    ASSERT_EQ(layout.passes.size(), 2u);
    EXPECT_EQ(layout.passes[0], (PassRecord{Chars, Range(0, 1), 1, QStringLiteral("_abcdefghij")}));
    // Two waiting edits came out as one pass: {5, 1} set by the other text's listener and {3, 2}
    // set by this one's join to {3, 3}.
    EXPECT_EQ(layout.passes[1], (PassRecord{Attrs, Range(3, 3), 0, QStringLiteral("_abcdefghij")}));
    ASSERT_EQ(otherLayout.passes.size(), 2u);
    EXPECT_EQ(otherLayout.passes[0], (PassRecord{Chars, Range(0, 1), 1, QStringLiteral("wxyz")}));
    EXPECT_EQ(otherLayout.passes[1], (PassRecord{Attrs, Range(2, 1), 0, QStringLiteral("wxyz")}));
}

TEST_F(TextStorageTest, AttachmentAttributeIsFixedInThePass)
{
    Ref<TextAttachment> a = make<TestAttachment>();
    storage->insertAttributedStringAtIndex(AttributedString::attributedStringWithAttachment(a), 5);
    // Drops the pass made by the insertion, so the count below covers the attribute change alone.
    layout.passes.clear();
    storage->addAttributeValueRange(AttachmentAttributeName, attachmentAttributeValue(a), Range(4, 3));
    // The attribute was set on 4 to 6, but only index 5 holds the attachment character. The pass
    // strips it from the ordinary characters on both sides, yet still reports the full range {4,
    // 3}.
    EXPECT_FALSE(storage->attributedString().attachmentAtIndex(4));
    EXPECT_EQ(storage->attributedString().attachmentAtIndex(5), a);
    EXPECT_FALSE(storage->attributedString().attachmentAtIndex(6));
    ASSERT_EQ(layout.passes.size(), 1u);
    EXPECT_EQ(layout.passes[0].range, Range(4, 3));
}

TEST_F(TextStorageTest, InvalidatedRangeCoversWholeParagraphs)
{
    storage->setAttributedString(AttributedString(QStringLiteral("one\ntwo\r\nthree")));
    layout.invalidated.clear();
    // The text becomes "one\ntwwo\r\nthree", 15 characters long. The second paragraph runs from 4
    // to 9 with its line ending, so the edit at 5 invalidates {4, 6}.
    storage->replaceCharactersInRangeWithString(Range(5, 0), QStringLiteral("w"));
    // Index 3 is the newline that ends the first paragraph, and index 8 is the first half of
    // "\r\n". The range therefore grows back to 0 and forward over the whole pair to 9, giving {0,
    // 10}.
    storage->addAttributeValueRange(KernAttributeName, 1.0, Range(3, 6)); // "\ntwow\r"
    storage->deleteCharactersInRange(Range(0, 15));
    EXPECT_EQ(layout.invalidated, (std::vector<Range>{Range(4, 6), Range(0, 10), Range(0, 0)}));
}

TEST_F(TextStorageTest, TenEditsInOneGroupUndoAndRedoInOneStep)
{
    auto um = make<UndoManager>();
    storage->setUndoManager(um.get());
    const AttributedString before = storage->attributedString();

    um->beginUndoGrouping();
    // The first two of the ten edits share a batch and so one pass, but each is recorded for undo
    // on its own.
    storage->beginEditing();
    storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("start "));
    storage->setAttributesRange(color(Qt::blue), Range(2, 6));
    storage->endEditing();
    storage->deleteCharactersInRange(Range(8, 3));
    storage->addAttributeValueRange(KernAttributeName, 1.5, Range(0, 10));
    storage->insertAttributedStringAtIndex(AttributedString::attributedStringWithAttachment(make<TestAttachment>()), 4);
    storage->replaceCharactersInRangeWithString(Range(5, 0), QStringLiteral("x")); // next to the attachment
    storage->removeAttributeRange(ForegroundColorAttributeName, Range(3, 5));
    storage->appendAttributedString(AttributedString(QStringLiteral(" end"), color(Qt::green)));
    storage->addAttributesRange(color(Qt::yellow), Range(1, 1));
    // The text is 19 characters long here, so this removes 15 and leaves the appended " end". Undo
    // has to bring back the attachment and all the mixed runs from this one deletion.
    storage->deleteCharactersInRange(Range(0, storage->length() - 4));
    um->endUndoGrouping();
    const AttributedString after = storage->attributedString();
    EXPECT_EQ(after.string(), QStringLiteral(" end"));
    EXPECT_EQ(um->undoCount(), 1);

    layout.passes.clear();
    delegate.undoNotices = 0;
    um->undo();
    EXPECT_EQ(storage->attributedString(), before);
    EXPECT_TRUE(storage->attributedString().checkRuns());
    EXPECT_EQ(delegate.undoNotices, 10);
    // One pass for each replayed edit, so the two edits that were batched at first come back as
    // separate passes.
    EXPECT_EQ(layout.passes.size(), 10u); // listeners hear the passes of undo
    EXPECT_FALSE(um->canUndo());

    layout.passes.clear();
    um->redo();
    EXPECT_EQ(storage->attributedString(), after);
    EXPECT_EQ(layout.passes.size(), 10u);
    // The counter was not reset after the undo, so this is ten notices from undo plus ten from
    // redo.
    EXPECT_EQ(delegate.undoNotices, 20);
    um->undo();
    EXPECT_EQ(storage->attributedString(), before);

    // The manager is local to the test while the fixture's storage lives on, so the link is cut
    // while both still exist.
    storage->setUndoManager(nullptr);
}

TEST_F(TextStorageTest, SeparateGroupsUndoSeparately)
{
    auto um = make<UndoManager>();
    storage->setUndoManager(um.get());
    um->beginUndoGrouping();
    storage->replaceCharactersInRangeWithString(Range(0, 1), QStringLiteral("A"));
    um->endUndoGrouping();
    um->beginUndoGrouping();
    storage->setAttributesRange(color(Qt::blue), Range(0, 5));
    um->endUndoGrouping();
    um->undo();
    EXPECT_EQ(storage->string(), QStringLiteral("Abcdefghij"));
    // Colouring the first five characters had split the text into two runs; undoing it must merge
    // them into one again, not just restore the colours. The typed "A" took the red of the text it
    // replaced.
    EXPECT_EQ(storage->attributedString().runCount(), 1);
    um->undo();
    EXPECT_EQ(storage->string(), QStringLiteral("abcdefghij"));

    // Disabled registration records nothing.
    um->disableUndoRegistration();
    storage->deleteCharactersInRange(Range(0, 5));
    um->enableUndoRegistration();
    // Both groups have been undone by now, so a recorded deletion would be the one thing left to
    // undo.
    EXPECT_FALSE(um->canUndo());
    storage->setUndoManager(nullptr);
}

TEST_F(TextStorageTest, ChangingOrLosingTheUndoManagerDropsItsActions)
{
    auto um = make<UndoManager>();
    storage->setUndoManager(um.get());
    um->beginUndoGrouping();
    storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("x"));
    um->endUndoGrouping();
    EXPECT_TRUE(um->canUndo());
    // Letting go of the manager must also remove the storage's recorded actions from it, or a
    // later undo would replay edits on a text that no longer uses it.
    storage->setUndoManager(nullptr);
    EXPECT_FALSE(um->canUndo());

    auto other = make<TextStorage>(QStringLiteral("text"));
    other->setUndoManager(um.get());
    um->beginUndoGrouping();
    other->deleteCharactersInRange(Range(0, 4));
    um->endUndoGrouping();
    // Releases the last reference, so the storage is destroyed with an action still recorded. The
    // manager must drop that action with its target.
    other = nullptr;
    EXPECT_FALSE(um->canUndo());

    // A storage outliving its undo manager.
    {
        auto shortLived = make<UndoManager>();
        storage->setUndoManager(shortLived.get());
    }
    // The storage doesn't keep its manager alive, and its pointer must read null once the manager
    // is gone. The edit that follows then has to work with no manager to record it.
    EXPECT_EQ(storage->undoManager(), nullptr);
    storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("y"));
}

TEST_F(TextStorageTest, ReplayOfAStaleEditIsRefused)
{
    auto um = make<UndoManager>();
    storage->setUndoManager(um.get());
    um->beginUndoGrouping();
    storage->replaceCharactersInRangeWithString(Range(10, 0), QStringLiteral("KLM"));
    um->endUndoGrouping();
    // An edit the undo manager did not see shortens the text.
    um->disableUndoRegistration();
    // Cuts "abcdefghijKLM" down to "M" without recording it. The recorded undo still wants to
    // remove {10, 3}, which lies outside a one-character text, so undo() must leave the text alone
    // and not throw.
    storage->deleteCharactersInRange(Range(0, 12));
    um->enableUndoRegistration();
    EXPECT_NO_THROW(um->undo());
    EXPECT_EQ(storage->string(), QStringLiteral("M"));
    storage->setUndoManager(nullptr);
}

TEST_F(TextStorageTest, BadRangesRaiseAndChangeNothing)
{
    auto um = make<UndoManager>();
    storage->setUndoManager(um.get());
    // The three ranges fail in different ways: 11 starts past the end at 10, {5, 6} ends at 11,
    // and the last has a negative location. The check has to come before any change, since text,
    // undo stack and listeners must all be untouched.
    EXPECT_THROW(storage->replaceCharactersInRangeWithString(Range(11, 0), QStringLiteral("x")), Exception);
    EXPECT_THROW(storage->deleteCharactersInRange(Range(5, 6)), Exception);
    EXPECT_THROW(storage->setAttributesRange({}, Range(-1, 2)), Exception);
    EXPECT_EQ(storage->string(), QStringLiteral("abcdefghij"));
    EXPECT_FALSE(um->canUndo());
    EXPECT_TRUE(layout.passes.empty());
    storage->setUndoManager(nullptr);
}

// Random edits in random batches inside one undo group: one undo brings back
// the exact text and runs, one redo the exact result.
TEST(TextStorageUndoTest, RandomEditsUndoAndRedoExactly)
{
    // A fixed seed repeats the same draws on each run of a build, so the round and step in a
    // failure message lead back to the same edit.
    const unsigned seed = 7031;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, and 0 when n is zero or less, which also avoids a modulo by zero.
    auto rand = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    const Qt::GlobalColor palette[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    auto um = make<UndoManager>();
    auto storage = make<TextStorage>(QStringLiteral("the quick brown fox"), color(Qt::red));
    storage->setUndoManager(um.get());

    for (int round = 0; round < 20; ++round) {
        const AttributedString before = storage->attributedString();
        um->beginUndoGrouping();
        int depth = 0;
        for (int step = 0; step < 30; ++step) {
            const int len = int(storage->length());
            const int loc = rand(len + 1);
            // Keeps the range inside the text and at most six long. With len 19 and loc 17, n is 0
            // to 2; with loc equal to len it is 0, an insertion point at the end.
            const int n = rand(std::min(len - loc, 6) + 1);
            const Range r(loc, n);
            switch (rand(8)) {
            case 0:
                // The new string has 0 to 2 characters, so this also covers plain deletions and
                // edits that change nothing.
                storage->replaceCharactersInRangeWithString(r, QString(rand(3), QChar(u'a' + rand(26))));
                break;
            case 1:
                storage->replaceCharactersInRangeWithAttributedString(
                    r, AttributedString(QStringLiteral("xy"), color(palette[rand(4)])));
                break;
            case 2:
                storage->insertAttributedStringAtIndex(
                    AttributedString::attributedStringWithAttachment(make<TestAttachment>(), color(palette[rand(4)])), loc);
                break;
            case 3:
                storage->setAttributesRange(color(palette[rand(4)]), r);
                break;
            case 4:
                storage->addAttributeValueRange(KernAttributeName, double(rand(3)), r);
                break;
            case 5:
                storage->removeAttributeRange(ForegroundColorAttributeName, r);
                break;
            case 6:
                storage->beginEditing();
                ++depth;
                break;
            default:
                // Closes a batch if one is open and deletes otherwise, so endEditing is never
                // called without a matching begin.
                if (depth > 0) {
                    storage->endEditing();
                    --depth;
                } else {
                    storage->deleteCharactersInRange(r);
                }
                break;
            }
            // Checked after each step, even with a batch still open, so the runs must be valid
            // between edits and not only after a pass.
            ASSERT_TRUE(storage->attributedString().checkRuns()) << "round " << round << " step " << step;
        }
        // Closes the batches that the random steps left open, so undo runs outside any batch and
        // the next round can start again at depth 0.
        while (depth-- > 0)
            storage->endEditing();
        um->endUndoGrouping();
        const AttributedString after = storage->attributedString();
        um->undo();
        ASSERT_EQ(storage->attributedString(), before) << "round " << round;
        // Leaves the round's result in place, so the next round builds on it and the undo history
        // keeps growing across rounds.
        um->redo();
        ASSERT_EQ(storage->attributedString(), after) << "round " << round;
    }
    // All the way back.
    while (um->canUndo())
        um->undo();
    // Undoing the groups of all the rounds in turn must lead back to the first text with its
    // single red run.
    EXPECT_EQ(storage->attributedString(), AttributedString(QStringLiteral("the quick brown fox"), color(Qt::red)));
    storage->setUndoManager(nullptr);
}
