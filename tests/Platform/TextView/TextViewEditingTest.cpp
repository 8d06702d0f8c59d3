/*
 * Drives a text view with synthetic Qt events and checks the text, selection, layout and delegate
 * calls that result. Most cases run on the fixture's shown view, whose storage records into an
 * undo manager; the sharing test builds its own pair of views. Key, mouse and input method events
 * are delivered synchronously, so an expectation can follow its event directly. A test that
 * installs a local delegate or clock takes it out again at its end, because the fixture's view
 * lives on until TearDown.
 */
#include "TextViewFixture.h"

#include "Extensions/LayoutManagerExtensions.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>

using platform::Range;

namespace {

// Plays one step of an input method. A preedit alone starts or changes the composition, a commit
// string ends it, and both empty cancels it.
void sendPreedit(QWidget *widget, const QString &preedit, const QString &commit = QString())
{
    QList<QInputMethodEvent::Attribute> attributes;
    // The attribute's start is the cursor position within the preedit, here its end (2 for "ni");
    // the non-zero length makes that cursor visible.
    attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1));
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isEmpty())
        event.setCommitString(commit);
    QCoreApplication::sendEvent(widget, &event);
}

// The event goes straight to the widget, so the focus-out handling runs whether or not the window
// system has made the window active.
void sendFocusOut(QWidget *widget)
{
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(TextViewFixture, PreeditIsShownAndCommittedWhenFocusLeaves)
{
    QTest::keyClicks(view.get(), "a");
    sendPreedit(view.get(), QStringLiteral("ni"));
    EXPECT_EQ(view->string(), QStringLiteral("ani")) << "the composition is laid out in the text";
    // "a" holds index 0, so the two composed characters are marked from 1.
    EXPECT_EQ(view->markedRange(), Range(1, 2));
    // The composition's underline is a temporary attribute, so it is looked up in the layout
    // manager and not in the storage.
    EXPECT_EQ(view->layoutManager()
                  ->temporaryAttributesAtCharacterIndexEffectiveRange(1, nullptr)
                  .value(platform::UnderlineStyleAttributeName)
                  .toInt(),
              int(platform::UnderlineStyleSingle));
    sendPreedit(view.get(), QStringLiteral("nih"));
    EXPECT_EQ(view->string(), QStringLiteral("anih"));

    // Focus leaves without a commit string, so the view itself has to turn the marked text into
    // ordinary text.
    sendFocusOut(view.get());
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->string(), QStringLiteral("anih")) << "nothing typed is lost";
    EXPECT_EQ(view->selectedRange(), Range(4, 0));
    // A single undo has to take back both the key typed before the composition and the composed
    // text, which leaves nothing.
    undoManager->undo();
    EXPECT_EQ(view->string(), QString()) << "the composed text joins the typing step";
}

TEST_F(TextViewFixture, CommittedCompositionReplacesThePreedit)
{
    setSegments({{"x", true}});
    view->setSelectedRange(Range(1, 0));
    sendPreedit(view.get(), QStringLiteral("e"));
    // The commit arrives with an empty preedit: the provisional "e" goes and the accented letter
    // takes its place, so the text has two characters and not three.
    sendPreedit(view.get(), QString(), QStringLiteral("\u00e9"));
    EXPECT_EQ(view->string(), QStringLiteral("x\u00e9"));
    EXPECT_FALSE(view->hasMarkedText());
    // One joined segment shows that the committed letter took over the bold of the "x" before it.
    EXPECT_EQ(segmentsOf(*storage()), (std::vector<Segment>{{QStringLiteral("x\u00e9"), true}}));
    // setSegments records no undo, so the starting "x" survives and just the composition is taken
    // back.
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("x"));
}

TEST_F(TextViewFixture, PreeditOverASelectionReplacesIt)
{
    setSegments({{"hello", false}});
    // Selects "ell", so the preedit ends up between "h" and "o".
    view->setSelectedRange(Range(1, 3));
    sendPreedit(view.get(), QStringLiteral("a"));
    EXPECT_EQ(view->string(), QStringLiteral("hao"));
    sendPreedit(view.get(), QString()); // composition cancelled
    // Cancelling removes the preedit but does not bring back the selection it replaced; that takes
    // the undo below.
    EXPECT_EQ(view->string(), QStringLiteral("ho"));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("hello"));
}

TEST(TextViewSharing, TwoLayoutManagersOnOneStorageFollowEveryKeystroke)
{
    platform::TextView editor;
    editor.setFieldEditor(true);
    editor.resize(300, 100);
    editor.show();
    auto second = platform::make<platform::LayoutManager>();
    second->setTextStorage(editor.textStorage());
    // The container joins the second layout manager, already on the editor's storage, before the
    // other view is built on it. That is how both views come to show one text.
    auto container = platform::make<platform::TextContainer>(QSizeF(400, 1000));
    second->addTextContainer(container);
    platform::TextView other(container.get());
    other.resize(300, 100);
    other.setSelectedRange(Range(0, 0));

    const QString typed = QStringLiteral("abc");
    double lastWidth = 0;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        QTest::keyClick(&editor, typed.at(i).toLatin1());
        for (platform::LayoutManager *lm : {editor.layoutManager(), second.get()}) {
            // After key i the text holds i + 1 letters, and both layouts must have a glyph for
            // each, not just the one belonging to the view that was typed into.
            EXPECT_EQ(lm->numberOfGlyphs(), i + 1);
        }
        // The glyph count alone would not show that lines were laid out again, so the used width
        // must grow with each letter too.
        const double width = second->usedRectForTextContainer(container.get()).width();
        EXPECT_GT(width, lastWidth) << "the second layout shows the new character";
        lastWidth = width;
    }
    // Edits in front of the other view's caret move it along.
    other.setSelectedRange(Range(3, 0));
    editor.setSelectedRange(Range(0, 0));
    // The "z" goes in at 0, before the other caret at 3, which therefore moves to 4.
    QTest::keyClick(&editor, 'z');
    EXPECT_EQ(other.selectedRange(), Range(4, 0));
    // Takes the second layout off the shared storage while the editor and both layouts are still
    // alive.
    second->setTextStorage(nullptr);
}

// Notes each request to leave the view and answers it with leaves: true means the delegate takes
// over and the caret stays, false lets the view carry out the move itself.
class ExitRecorder : public platform::TextViewDelegate {
public:
    bool textViewWillExitWithSelectorExitPoint(platform::TextView *, const QString &selector, QPointF point) override
    {
        selectors.append(selector);
        points.append(point);
        return leaves;
    }
    QStringList selectors;
    QList<QPointF> points;
    bool leaves = true;
};

TEST_F(TextViewFixture, VerticalMovesOnTheEdgeLinesAskTheDelegateWithTheCaretX)
{
    ExitRecorder recorder;
    view->setDelegate(&recorder);
    view->setFieldEditor(true);
    // The lines start at 0, 7 and 10 and the text is 16 characters long, which gives the caret
    // positions expected below.
    setSegments({{"abcdef\nab\nabcdef", false}});

    view->setSelectedRange(Range(4, 0));
    const double x = view->boundingRectForCharacterRange(Range(4, 0)).x();
    QTest::keyClick(view.get(), Qt::Key_Up);
    // Asserted and not just expected, because reading points.at(0) needs an entry to be there.
    ASSERT_EQ(recorder.selectors, QStringList{QStringLiteral("moveUp:")});
    EXPECT_DOUBLE_EQ(recorder.points.at(0).x(), x);
    EXPECT_EQ(view->selectedRange(), Range(4, 0)) << "the delegate left; the caret stays";

    // Down through the short middle line keeps the first x and asks only on the last line.
    QTest::keyClick(view.get(), Qt::Key_Down);
    // The middle line has no fifth column, so the caret cannot keep its x there. Landing on 14,
    // which is 10 + 4, shows that the first x was remembered and not replaced by that of the short
    // line.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->selectedRange(), Range(14, 0));
    // Moves between lines inside the text do not ask the delegate, so the count is still that of
    // the first Up.
    EXPECT_EQ(recorder.selectors.size(), 1);
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(recorder.selectors.size(), 2);
    EXPECT_EQ(recorder.selectors.at(1), QStringLiteral("moveDown:"));
    EXPECT_DOUBLE_EQ(recorder.points.at(1).x(), x);

    // A delegate that stays lets the view move to the end.
    recorder.leaves = false;
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->selectedRange(), Range(16, 0));
    view->setDelegate(nullptr);
}

// Asks the question directly, with no key event and no delegate. Carets 1, 4 and 7 stand on the
// first, middle and last line; the page and tab commands are asked from the middle one, where
// plain vertical moves stay inside.
TEST_F(TextViewFixture, WillExitAnswersPerCommand)
{
    setSegments({{"ab\ncd\nef", false}});
    struct Case {
        qsizetype caret;
        const char *selector;
        bool exits;
    } cases[] = {
        {1, "moveUp:", true},          {4, "moveUp:", false},        {7, "moveUp:", false},
        {1, "moveDown:", false},       {4, "moveDown:", false},      {7, "moveDown:", true},
        {4, "scrollPageDown:", true},  {4, "scrollPageUp:", true},   {4, "insertTab:", true},
    };
    for (const Case &c : cases) {
        view->setSelectedRange(Range(c.caret, 0));
        QPointF point;
        EXPECT_EQ(view->willExitWithSelectorExitPoint(QString::fromLatin1(c.selector), &point), c.exits)
            << c.selector << " at " << c.caret;
    }
    // Empty text has a single line that is both first and last, so both directions leave.
    setSegments({});
    QPointF point;
    EXPECT_TRUE(view->willExitWithSelectorExitPoint(QStringLiteral("moveUp:"), &point));
    EXPECT_TRUE(view->willExitWithSelectorExitPoint(QStringLiteral("moveDown:"), &point));
}

TEST_F(TextViewFixture, EnteringACellPlacesTheCaretNearX)
{
    setSegments({{"abcd\nabcd", false}});
    const QRectF c = view->boundingRectForCharacterRange(Range(2, 1));
    // At 80 per cent of the width of the character at 2, its right edge is nearer, so the caret
    // goes to 3. At 20 per cent it goes to 2.
    view->selectFirstLineNearXPosition(c.x() + c.width() * 0.8);
    EXPECT_EQ(view->selectedRange(), Range(3, 0));
    view->selectFirstLineNearXPosition(c.x() + c.width() * 0.2);
    EXPECT_EQ(view->selectedRange(), Range(2, 0));
    // An x far right of the text stops at 4, in front of the line break; index 5 would already be
    // on the second line.
    view->selectFirstLineNearXPosition(1000);
    EXPECT_EQ(view->selectedRange(), Range(4, 0)) << "never after the line break";
    // The last line starts at 5, so the same x that gave 3 above gives 5 + 3 = 8.
    view->selectLastLineNearXPosition(c.x() + c.width() * 0.8);
    EXPECT_EQ(view->selectedRange(), Range(8, 0));
}

TEST_F(TextViewFixture, FieldEditorEndsOnReturnAndTab)
{
    struct Ends : platform::TextViewDelegate {
        void textDidEndEditing(platform::TextView *, platform::TextMovement movement) override
        {
            movements.push_back(movement);
        }
        // Answering true claims the command, so the view neither acts on it nor reports an end of
        // editing for it.
        bool textViewDoCommandBySelector(platform::TextView *, const QString &selector) override
        {
            return selector == QLatin1String("insertBacktab:");
        }
        std::vector<platform::TextMovement> movements;
    } ends;
    view->setDelegate(&ends);
    view->setFieldEditor(true);
    QTest::keyClicks(view.get(), "ab");
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier); // claimed by the delegate
    // With Alt held, Return inserts a line break instead of ending the edit. It accounts for the
    // "\n" in the text, while plain Return and Tab insert nothing.
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(view->string(), QStringLiteral("ab\n"));
    EXPECT_EQ(ends.movements, (std::vector<platform::TextMovement>{platform::TextMovement::Return,
                                                                    platform::TextMovement::Tab}));
    view->setDelegate(nullptr);
}

TEST_F(TextViewFixture, MouseClicksPlaceTheCaretAndSelectWordsAndParagraphs)
{
    // The test sets the time itself, so what counts as a third click does not depend on how fast
    // the machine runs.
    platform::ManualClock clock;
    platform::Clock::setShared(&clock);
    setSegments({{"one two three\nnext line", false}});
    const QPoint inTwo = view->viewRectForContainerRect(view->boundingRectForCharacterRange(Range(5, 1))).center().toPoint();
    const QRectF before = view->viewRectForContainerRect(view->boundingRectForCharacterRange(Range(4, 1)));
    // One pixel inside the left edge of the "t" at 4 makes the position before it the nearest one.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(int(before.left() + 1), int(before.center().y())));
    EXPECT_EQ(view->selectedRange(), Range(4, 0));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, inTwo);
    EXPECT_EQ(view->selectedRange().location, 4);
    // The click is in the middle of the "w", where rounding may pick either side, so just the
    // start and a non-empty length are checked.
    EXPECT_GT(view->selectedRange().length, 0);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, inTwo);
    EXPECT_EQ(view->selectedRange(), Range(4, 3));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, inTwo);
    // The paragraph includes its line break: 13 characters and the "\n" make 14.
    EXPECT_EQ(view->selectedRange(), Range(0, 14)) << "a third click selects the paragraph";
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, inTwo);
    clock.advance(10);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, inTwo);
    // Time passes between the double click and the next press, so that press no longer counts as
    // the third click and places a caret.
    clock.advance(10);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, inTwo);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, inTwo);
    EXPECT_EQ(view->selectedRange().length, 0) << "a late click is a new click";
    // The shared clock points at a local object and must be reset before that object is destroyed.
    platform::Clock::setShared(nullptr);
}

TEST_F(TextViewFixture, ContinuousSpellingMarksMisspeltWords)
{
    // A missing dictionary fails the test instead of skipping it, and FAIL also returns before the
    // checks below.
    if (!platform::SpellChecker::sharedSpellChecker())
        FAIL() << "no dictionary installed";
    setSegments({{"Teh cat sat on teh mat", false}});
    // Switching on marks text that is already there: the ranges are read without running the event
    // loop. "Teh" starts at 0 and "teh" at 15.
    view->setContinuousSpellCheckingEnabled(true);
    const auto marked = ext::misspelledRanges(view->layoutManager());
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(*marked, (QList<Range>{Range(0, 3), Range(15, 3)}));
    view->setContinuousSpellCheckingEnabled(false);
    // Switching off leaves no value at all, as opposed to an empty list.
    EXPECT_FALSE(ext::misspelledRanges(view->layoutManager()).has_value());
}

TEST_F(TextViewFixture, DrawsIntoAnOwnerGivenRect)
{
    setSegments({{"Hello", false}});
    // Without a background fill, a pixel that is not white stands for drawn text.
    view->setDrawsBackground(false);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        view->drawInRect(&painter, QRectF(100, 50, 100, 50));
    }
    // Ink only inside the rect handed in.
    bool inkInside = false, inkOutside = false;
    // The conditional picks which flag to set. The rect is the lower right quarter of the image,
    // so a mark at (99, 50) already counts as outside.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                (x >= 100 && y >= 50 ? inkInside : inkOutside) = true;
    EXPECT_TRUE(inkInside);
    EXPECT_FALSE(inkOutside);
}

} // namespace
