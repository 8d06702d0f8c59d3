// What a host sees of the view: drops, scrolling, growing with its text, spelling after edits.
#include "TextViewFixture.h"

#include "Extensions/LayoutManagerExtensions.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using platform::Range;

namespace {

// Gives a point one pixel inside the left edge of the character at index and halfway down its
// line, so the nearest text position is index itself. It needs a character at that index.
QPoint pointBefore(platform::TextView &view, qsizetype index)
{
    const QRectF r = view.viewRectForContainerRect(view.boundingRectForCharacterRange(Range(index, 1)));
    return QPoint(int(r.left() + 1), int(r.center().y()));
}

// Sends the enter event and then the drop, as a real drag would. A view that refuses the enter
// gets no drop, and the result is false in both cases of refusal.
bool dropAt(platform::TextView &view, QMimeData *data, QPoint point)
{
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return drop.isAccepted();
}

TEST_F(TextViewFixture, DroppedTextGoesWhereItFallsAsOneStep)
{
    setSegments({{"hello world", false}});
    QMimeData data;
    data.setText(QStringLiteral("big "));
    // Index 6 is the "w", so "big " lands between the two words.
    ASSERT_TRUE(dropAt(*view, &data, pointBefore(*view, 6)));
    EXPECT_EQ(view->string(), QStringLiteral("hello big world"));
    // The dropped text is left selected: four characters from 6.
    EXPECT_EQ(view->selectedRange(), Range(6, 4));
    undoManager->undo();
    EXPECT_EQ(view->string(), QStringLiteral("hello world"));
}

TEST_F(TextViewFixture, DroppedFilesArePathsAndNotEditableViewsRefuseDrops)
{
    QMimeData files;
    // The data carries a URL and no text. The view has to insert the local path, with its space
    // unescaped, and not the URL.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a file.txt"))});
    ASSERT_TRUE(dropAt(*view, &files, QPoint(2, 2)));
    EXPECT_EQ(view->string(), QStringLiteral("/tmp/a file.txt"));

    view->setEditable(false);
    QMimeData text;
    text.setText(QStringLiteral("x"));
    EXPECT_FALSE(dropAt(*view, &text, QPoint(2, 2)));
    EXPECT_EQ(view->string(), QStringLiteral("/tmp/a file.txt"));
}

TEST_F(TextViewFixture, ScrollingGoesToTheDelegateFirst)
{
    struct Host : platform::TextViewDelegate {
        bool textViewScrollRectToVisible(platform::TextView *, const QRectF &rect) override
        {
            // Returning true tells the view that the host has done the scrolling.
            rects.append(rect);
            return true;
        }
        QList<QRectF> rects;
    } host;
    setSegments({{"one\ntwo\nthree", false}});
    view->setDelegate(&host);
    // "one\ntwo\n" takes eight characters, so this is the empty range at the start of "three".
    view->scrollRangeToVisible(Range(8, 0));
    ASSERT_EQ(host.rects.size(), 1);
    // The delegate gets the rect in view coordinates, so the container rect is converted before
    // comparing.
    const QRectF expected = view->viewRectForContainerRect(view->boundingRectForCharacterRange(Range(8, 0)));
    EXPECT_DOUBLE_EQ(host.rects.at(0).top(), expected.top());
    EXPECT_DOUBLE_EQ(host.rects.at(0).left(), expected.left());
    view->setSelectedRange(Range(Range::NotFound, 2)); // the end, scrolled to
    EXPECT_EQ(host.rects.size(), 2);
    view->setSelectedRange(Range(Range::NotFound, 1)); // all, not scrolled
    EXPECT_EQ(host.rects.size(), 2);
    view->setDelegate(nullptr);
}

TEST(TextViewScrolling, WithoutAHostTheEnclosingScrollAreaScrolls)
{
    QScrollArea area;
    area.resize(200, 100);
    auto *view = new platform::TextView;
    view->setVerticallyResizable(true);
    // The scroll area takes ownership of the view, which is why it is created with new and not
    // deleted here.
    area.setWidget(view);
    // The area must not set the view's size, so that the height checked below comes from the text.
    area.setWidgetResizable(false);
    view->resize(180, 50);
    area.show();
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    view->setString(text);
    EXPECT_GT(view->height(), 400) << "a vertically resizable view grows with its text";
    // The empty range after the last line break lies far below the 100 pixel high area, so the bar
    // has to move.
    view->scrollRangeToVisible(Range(text.size(), 0));
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    view->scrollRangeToVisible(Range(0, 0));
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

TEST_F(TextViewFixture, SpellingFollowsEditsOnTheNextPass)
{
    if (!platform::SpellChecker::sharedSpellChecker())
        FAIL() << "no dictionary installed";
    view->setContinuousSpellCheckingEnabled(true);
    view->setFocus();
    QTest::keyClicks(view.get(), "the tset");
    // Words are checked on a later pass of the event loop, which is run here before looking at the
    // marks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ext::misspelledRanges(view->layoutManager()).has_value())
        << "the word at the caret is not judged while it is typed";
    // The space moves the caret off "tset", which can now be judged. It stands at 4, after "the ".
    QTest::keyClicks(view.get(), " is");
    QCoreApplication::processEvents();
    const auto marked = ext::misspelledRanges(view->layoutManager());
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(*marked, QList<Range>{Range(4, 4)});
    // Fixing the word removes its mark.
    view->setSelectedRange(Range(4, 4));
    QTest::keyClicks(view.get(), "test");
    // The caret leaves the corrected word, so the missing mark means that the word was checked and
    // not that it was passed over at the caret.
    view->setSelectedRange(Range(0, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ext::misspelledRanges(view->layoutManager()).has_value());
}

} // namespace

namespace {

// The in-place editing host keeps two editors: one moved onto a cell's own
// container (edits the model's text live) and one editing plain copies.
TEST(TextViewEditors, LiveEditorMovesOntoACellsContainerAndLeavesItsText)
{
    auto undoManager = platform::make<platform::UndoManager>();
    auto cellText = platform::make<platform::TextStorage>(QStringLiteral("cell"));
    cellText->setUndoManager(undoManager.get());
    auto cellLayout = platform::make<platform::LayoutManager>();
    // Builds the cell's own chain of storage, layout manager and container, which exists before
    // the editor and must outlast its visit.
    cellLayout->setTextStorage(cellText.get());
    auto cellContainer = platform::make<platform::TextContainer>(QSizeF(200, 1e7));
    cellLayout->addTextContainer(cellContainer);

    // The cast selects the constructor that takes a container; the editor starts out without one.
    platform::TextView live(static_cast<platform::TextContainer *>(nullptr));
    live.setFieldEditor(true);
    live.resize(200, 40);
    live.show();
    // Given a container, the editor takes on the text system behind it, so its storage is now the
    // cell's own and typing changes the cell directly.
    live.setTextContainer(cellContainer.get());
    EXPECT_EQ(live.textStorage(), cellText.get());
    live.setSelectedRange(Range(4, 0));
    QTest::keyClicks(&live, "s!");
    EXPECT_EQ(cellText->string(), QStringLiteral("cells!"));

    live.setTextContainer(nullptr);
    EXPECT_EQ(live.textStorage(), nullptr);
    EXPECT_EQ(cellContainer->layoutManager(), cellLayout.get()) << "the cell keeps its text system";
    QTest::keyClicks(&live, "x"); // a detached editor types nowhere
    EXPECT_EQ(cellText->string(), QStringLiteral("cells!"));
    // The typing was recorded by the undo manager on the cell's storage, so it can be undone after
    // the editor has left, with "s!" as one step.
    undoManager->undo();
    EXPECT_EQ(cellText->string(), QStringLiteral("cell"));
    // The storage lets go of the undo manager before either is released.
    cellText->setUndoManager(nullptr);
}

TEST(TextViewEditors, PlainEditorGetsANewStorageAndItsUndoCanBeDropped)
{
    auto undoManager = platform::make<platform::UndoManager>();
    platform::TextView plain;
    plain.setFieldEditor(true);
    plain.setRichText(false);
    plain.resize(200, 40);
    plain.show();

    auto first = platform::make<platform::TextStorage>(QStringLiteral("12"));
    first->setUndoManager(undoManager.get());
    // Swaps the text under the view's own layout manager, in contrast to the live editor, which
    // moves to another container.
    plain.replaceTextStorage(first.get());
    // This special range puts the caret at the end, so "34" follows "12".
    plain.setSelectedRange(Range(Range::NotFound, 2));
    QTest::keyClicks(&plain, "34");
    EXPECT_EQ(first->string(), QStringLiteral("1234"));
    // Ending the edit: the host drops what the copy recorded.
    undoManager->removeAllActionsWithTarget(first.get());
    EXPECT_FALSE(undoManager->canUndo());

    auto second = platform::make<platform::TextStorage>(QStringLiteral("ab"));
    second->setUndoManager(undoManager.get());
    plain.replaceTextStorage(second.get());
    // The caret, last after "1234", starts again at 0 in the new storage. That is why "z" goes in
    // front of "ab".
    EXPECT_EQ(plain.selectedRange(), Range(0, 0));
    QTest::keyClicks(&plain, "z");
    EXPECT_EQ(second->string(), QStringLiteral("zab"));
    // The replaced storage must no longer receive keystrokes.
    EXPECT_EQ(first->string(), QStringLiteral("1234"));
    EXPECT_EQ(plain.layoutManager()->textStorage(), second.get());
    first->setUndoManager(nullptr);
    second->setUndoManager(nullptr);
}

} // namespace
