/*
 * Checks how edits in a text view are grouped into undo steps. Consecutive typing and backspacing
 * join into one step, while a caret move, an explicit stop or an edit registered by someone else
 * starts a new one. The tests type through simulated key events, undo through the fixture's undo
 * manager and compare the text after each step. The last tests cover attachments, which form a
 * step of their own, and editing keys that compete with the shortcuts of a window.
 */
#include "TextViewFixture.h"

#include "Extensions/TextViewExtensions.h"

#include <QApplication>
#include <QTest>

using platform::Range;

namespace {

// Every key below is its own top-level event (the test application brackets
// each dispatched event), so each would close an undo group of its own.
TEST_F(TextViewFixture, TypedBurstUndoesAsOneStep)
{
    QTest::keyClicks(view.get(), "hello");
    // Five key events but one step, so the later events have extended the first one's step.
    EXPECT_EQ(undoManager->undoCount(), 1);
    undoManager->undo();
    EXPECT_EQ(view->string(), QString());
    undoManager->redo();
    EXPECT_EQ(view->string(), QStringLiteral("hello"));
    EXPECT_EQ(view->selectedRange(), Range(0, 5)) << "redo selects what it put back";
}

TEST_F(TextViewFixture, BackspacesJoinTheTypingStep)
{
    setSegments({{"one two", false}});
    view->setSelectedRange(Range(4, 0));
    QTest::keyClicks(view.get(), "abc");
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    // The first three take "abc" away again; this one removes the space at 3, before the point
    // where typing began. The step must now reach back to cover it, or undo would give "onetwo"
    // without its space.
    QTest::keyClick(view.get(), Qt::Key_Backspace); // deletes into the original text
    QTest::keyClicks(view.get(), "Z");
    EXPECT_EQ(view->string(), QStringLiteral("oneZtwo"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("one two"));
    // Nothing is left to undo, so the letters, the backspaces and the "Z" were all one step.
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(TextViewFixture, CaretMoveStartsANewStep)
{
    QTest::keyClicks(view.get(), "ab");
    // Puts the caret between the letters, so "c" is no longer a continuation of the typing at the
    // end.
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClicks(view.get(), "c");
    EXPECT_EQ(view->string(), QStringLiteral("acb"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QString());
}

TEST_F(TextViewFixture, SafeStopCoalescingStartsANewStep)
{
    QTest::keyClicks(view.get(), "ab");
    // The caret stays at 2, where typing could have gone on in the same step; only this call
    // separates "cd" from "ab".
    ext::safeStopCoalescing(view.get());
    QTest::keyClicks(view.get(), "cd");
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QString());
}

TEST_F(TextViewFixture, SafeStopCoalescingIgnoresOtherObjects)
{
    QObject other;
    // Takes any object: one that is not a text view, or a null pointer, is ignored, and the typing
    // after it still opens a burst.
    ext::safeStopCoalescing(&other);
    ext::safeStopCoalescing(nullptr);
    QTest::keyClicks(view.get(), "ab");
    EXPECT_TRUE(view->sharedData()->isCoalescing());
}

TEST_F(TextViewFixture, AnotherUndoRegistrationEndsTheStep)
{
    QTest::keyClicks(view.get(), "ab");
    platform::Ref<platform::TextStorage> other = platform::make<platform::TextStorage>();
    other->setUndoManager(undoManager.get());
    // Registers an undo action of another text with the same manager, between the two bursts. If
    // "cd" still extended the first step, one undo would take back "ab" as well.
    other->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("x"));
    // This edit was made directly and not inside a dispatched event, so its undo group is closed
    // by hand.
    undoManager->endTopLevelGroupings();
    QTest::keyClicks(view.get(), "cd");
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
    // The local storage lets go of the manager before it goes out of scope, while its own step is
    // still on the undo stack.
    other->setUndoManager(nullptr);
}

TEST_F(TextViewFixture, UndoAfterUndoRedoDoesNotExtendAnOldStep)
{
    QTest::keyClicks(view.get(), "ab");
    undoManager->undo();
    // The step of "ab" has been undone by now, so "x" needs a step of its own; the undo below must
    // remove just that.
    QTest::keyClicks(view.get(), "x");
    EXPECT_EQ(view->string(), QStringLiteral("x"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QString());
}

TEST_F(TextViewFixture, TypingUndoKeepsTheReplacedRuns)
{
    setSegments({{"ab", false}, {"cd", true}});
    view->setSelectedRange(Range(1, 2));
    // "x" replaces the selected "bc" and "y" follows in the same step. Undo has to bring back "b"
    // plain and "c" bold, not just the two letters.
    QTest::keyClicks(view.get(), "xy");
    undoManager->undo();
    EXPECT_EQ(segmentsOf(*storage()), (std::vector<Segment>{{"ab", false}, {"cd", true}}));
}

// A document's text hears every replay before it happens, its cell's window
// keeping the row in edit through it: a typed burst's own step too.
class AnnouncingStorage : public platform::TextStorage {
public:
    int announced = 0;

protected:
    // Counts the call, then passes it on so that whatever the base class does at this point still
    // happens.
    void willUndoOrRedoTextEdit() override
    {
        ++announced;
        platform::TextStorage::willUndoOrRedoTextEdit();
    }
};

TEST_F(TextViewFixture, UndoAndRedoOfTypingAnnounceTheReplayToTheText)
{
    auto text = platform::make<AnnouncingStorage>();
    // The new storage replaces the fixture's own, so it has to be given the undo manager itself
    // for its edits to be recorded.
    text->setUndoManager(undoManager.get());
    view->replaceTextStorage(text.get());
    QTest::keyClicks(view.get(), "hello");
    // Typing is a first edit and not a replay, so it announces nothing.
    ASSERT_EQ(text->announced, 0);
    undoManager->undo();
    EXPECT_EQ(view->string(), QString());
    EXPECT_EQ(text->announced, 1) << "undo of the typed burst";
    undoManager->redo();
    EXPECT_EQ(view->string(), QStringLiteral("hello"));
    EXPECT_EQ(text->announced, 2) << "its redo";
}

TEST_F(TextViewFixture, ViewsWithoutUndoRecordNothing)
{
    view->setAllowsUndo(false);
    QTest::keyClicks(view.get(), "ab");
    // Word deletion is tried besides typing, so that an edit of another kind is shown to record
    // nothing too.
    QTest::keyClick(view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(undoManager->canUndo());
}

} // namespace

#include "Platform/Text/TextAttachment.h"

#include <QAction>
#include <QWidget>

namespace {

TEST_F(TextViewFixture, InsertingAnAttachmentOverASelectionIsOneStep)
{
    setSegments({{"abcd", false}});
    view->setSelectedRange(Range(1, 2));
    // Replaces "bc" and leaves "axd", the text that the first undo must come back to.
    QTest::keyClicks(view.get(), "x"); // a typing step before it stays apart
    view->setSelectedRange(Range(0, 2));
    auto attachment = platform::make<platform::TextAttachment>();
    // The selection covers "ax", so two characters give way to the single attachment character and
    // "d" remains. Removing and inserting must form one step.
    ASSERT_TRUE(view->replaceRangeWithAttributedStringAsUserChange(
        view->rangeForUserTextChange(),
        platform::AttributedString::attributedStringWithAttachment(attachment, view->typingAttributes())));
    EXPECT_EQ(view->string(), QString(QChar(platform::AttachmentCharacter)) + QStringLiteral("d"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("axd"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("abcd"));
}

TEST_F(TextViewFixture, EditingKeysWinOverWindowShortcuts)
{
    QWidget window;
    // The shortcuts below belong to the window, so the view has to be inside it and have the focus
    // to compete with them for a key.
    view->setParent(&window);
    int triggered = 0;
    for (const QKeySequence &sequence : {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_A),
                                         QKeySequence(Qt::CTRL | Qt::Key_Z)}) {
        auto *action = new QAction(&window);
        action->setShortcut(sequence);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        window.addAction(action);
    }
    window.show();
    view->setFocus();
    QApplication::setActiveWindow(&window);
    if (QApplication::focusWidget() != view.get())
        FAIL() << "the platform gives no window focus";
    // Both keys are also shortcuts of the window. The view has to claim them first: "a" is
    // inserted, then the caret goes from 1 back to 0, and no action fires.
    QTest::keyClick(view.get(), Qt::Key_A);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(view->string(), QStringLiteral("a"));
    EXPECT_EQ(view->selectedRange(), Range(0, 0));
    EXPECT_EQ(triggered, 0);
    // The window is destroyed at the end of this scope and Qt deletes its children with it. The
    // view belongs to the fixture, so it is taken out first.
    view->setParent(nullptr);
}

} // namespace
