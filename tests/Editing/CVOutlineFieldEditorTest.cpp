/*
 * Tests the text editor placed over an outline row, above all which commands it handles in its own
 * text and which it passes to its host. Keys and selectors go in, and a recording delegate keeps
 * what it was asked, what it was sent and where the caret left the text. Other tests cover pasted
 * rows, which end the edit before the host takes them, scrolling, and the recording command. The
 * text is mostly "one\ntwo\nthree", whose lines start at 0, 4 and 8 and whose length is 13.
 */
#include "CVTextViewTestSupport.h"
#include "Editing/CVPasteboardTypes.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/LayoutManager.h"
#include "XML/CVXMLFormat.h"

#include <gtest/gtest.h>

using platform::Pasteboard;
using platform::Range;
using platform::Ref;

namespace {

class FieldEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.setFieldEditor(true);
        editor.setRichText(true);
        editor.setImportsGraphics(true);
        editor.resize(300, 120);
        setText(QStringLiteral("one\ntwo\nthree"));
        // The host is attached last, so the setup above does not show up in its records.
        editor.setDelegate(&host);
    }
    void setText(const QString &string)
    {
        text = document.text(string);
        editor.replaceTextStorage(text.get());
    }
    // Puts a test attachment after the first character and selects it.
    TestAttachmentCell &selectAttachment()
    {
        // The cell returned below belongs to this attachment, and the local reference ends with
        // the method. The cell is therefore usable only while the attachment remains in the text.
        auto attachment = platform::make<TestCellAttachment>();
        editor.setSelectedRange(Range(1, 0));
        document.step([&] { EXPECT_TRUE(editor.insertAttachment(attachment)); });
        editor.setSelectedRange(Range(1, 1));
        return attachment->cell;
    }

    // The order matters at the end of a test: members are destroyed in reverse, so the editor goes
    // before the host, the text and the document it points to.
    EditorTestDocument document;
    Ref<CVTextStorage> text;
    RecordingDelegate host;
    CVOutlineFieldEditor editor;
};

struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
    qsizetype caret;                 // where the caret stands first
    QStringList commands;            // offered to the host, in order
    QStringList actions;             // sent to the host
    qsizetype caretAfter;            // -1: unchanged
    const char *stringAfter;         // null: unchanged
};

TEST_F(FieldEditorTest, KeyMapSendsOutlineKeysToTheHostAndKeepsTextKeys)
{
    const QString start = QStringLiteral("one\ntwo\nthree");
    // Caret 5 stands between the t and the w of "two". Alt+Tab thus gives "t", a tab and "wo" with
    // the caret at 6, Meta+Backspace removes the t and leaves it at 4, and Meta+Delete removes the
    // w. Home and End stay within the line, at 4 and 7. A command listed as offered but not as
    // sent did not go to the host as an action.
    const KeyCase cases[] = {
        {"keypad Enter toggles the note", Qt::Key_Enter, Qt::KeypadModifier, "\r", 5, {}, {"toggleEditingNote:"}, -1, nullptr},
        {"Tab goes to the host", Qt::Key_Tab, Qt::NoModifier, "\t", 5, {"insertTab:"}, {"insertTab:"}, -1, nullptr},
        {"Alt+Tab types a tab", Qt::Key_Tab, Qt::AltModifier, "\t", 5, {"insertTabIgnoringFieldEditor:"}, {}, 6, "one\nt\two\nthree"},
        {"Back Tab goes to the host", Qt::Key_Backtab, Qt::ShiftModifier, "", 5, {"insertBacktab:"}, {"insertBacktab:"}, -1, nullptr},
        {"Escape stops editing", Qt::Key_Escape, Qt::NoModifier, "\x1b", 5, {"stopEditing:"}, {"stopEditing:"}, -1, nullptr},
        {"Return is the end-of-line command", Qt::Key_Return, Qt::NoModifier, "\r", 5, {"insertNewline:"}, {}, -1, nullptr},
        {"Meta+Backspace deletes backward", Qt::Key_Backspace, Qt::MetaModifier, "", 5, {"deleteBackward:"}, {}, 4, "one\nwo\nthree"},
        {"Meta+Delete deletes forward", Qt::Key_Delete, Qt::MetaModifier, "", 5, {"deleteForward:"}, {}, 5, "one\nto\nthree"},
        {"Alt+Backspace is left to the bindings", Qt::Key_Backspace, Qt::AltModifier, "", 5, {}, {}, -1, nullptr},
        {"Home keeps the line start", Qt::Key_Home, Qt::NoModifier, "", 6, {"moveToBeginningOfLine:"}, {}, 4, nullptr},
        {"End keeps the line end", Qt::Key_End, Qt::NoModifier, "", 5, {"moveToEndOfLine:"}, {}, 7, nullptr},
        {"Ctrl+Home moves in the outline", Qt::Key_Home, Qt::ControlModifier, "", 6, {"moveToBeginningOfDocument:"}, {"moveToBeginningOfDocument:"}, -1, nullptr},
        {"Ctrl+End moves in the outline", Qt::Key_End, Qt::ControlModifier, "", 6, {"moveToEndOfDocument:"}, {"moveToEndOfDocument:"}, -1, nullptr},
        {"Page Down scrolls the outline", Qt::Key_PageDown, Qt::NoModifier, "", 1, {"scrollPageDown:"}, {"scrollPageDown:"}, -1, nullptr},
        {"Page Up scrolls the outline", Qt::Key_PageUp, Qt::NoModifier, "", 9, {"scrollPageUp:"}, {"scrollPageUp:"}, -1, nullptr},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh text, because typing a tab or deleting changes it. The records
        // are cleared after the caret is set, so they hold the effect of the key alone.
        setText(start);
        editor.setSelectedRange(Range(c.caret, 0));
        host.commands.clear();
        host.actions.clear();
        sendKey(&editor, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(host.commands, c.commands);
        EXPECT_EQ(host.actions, c.actions);
        EXPECT_EQ(editor.selectedRange().location, c.caretAfter < 0 ? c.caret : c.caretAfter);
        EXPECT_EQ(text->string(), c.stringAfter ? QString::fromLatin1(c.stringAfter) : start);
    }
}

TEST_F(FieldEditorTest, ReturnAndSpaceOnASelectedAttachmentGoToItsCell)
{
    TestAttachmentCell &cell = selectAttachment();
    // Inserting the attachment may itself have reached the host, so its records are cleared before
    // the keys are sent.
    host.commands.clear();
    sendKey(&editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    sendKey(&editor, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Return starts editing and Space activates, in the order the keys were sent. Neither may
    // replace the selected attachment with a typed character.
    EXPECT_EQ(cell.calls, QStringList({"startEditing", "activate"}));
    EXPECT_FALSE(host.commands.contains("insertNewline:"));
    EXPECT_EQ(editor.selectedRange(), Range(1, 1));
}

TEST_F(FieldEditorTest, MarkedTextKeepsTheBaseHandling)
{
    editor.setSelectedRange(Range(3, 0));
    // Starts an input method's composition at the end of "one", with the caret behind its two
    // letters. While it lasts, Escape belongs to the composition and must not end the edit of the
    // row.
    editor.setMarkedTextSelectedRange(QStringLiteral("ka"), Range(2, 0));
    sendKey(&editor, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // The text view's own binding, not the outline's Escape.
    EXPECT_EQ(host.commands, QStringList({"cancelOperation:"}));
    EXPECT_FALSE(host.actions.contains("stopEditing:"));
}

TEST_F(FieldEditorTest, HorizontalMovesLeaveOnlyAtTheEdges)
{
    editor.setSelectedRange(Range(0, 0));
    editor.doCommandBySelector(QStringLiteral("moveLeft:"));
    EXPECT_EQ(host.actions, QStringList({"moveLeft:"}));

    host.actions.clear();
    // With a selection the move only collapses it to its left end. The caret is then at 0, but
    // this press must not leave the text as well.
    editor.setSelectedRange(Range(0, 2));
    editor.doCommandBySelector(QStringLiteral("moveLeft:"));
    EXPECT_TRUE(host.actions.isEmpty());
    EXPECT_EQ(editor.selectedRange(), Range(0, 0));

    // The end of the whole text is the edge for moving right. The end of an inner line is not,
    // since the caret can go on to the next line.
    editor.setSelectedRange(Range(text->length(), 0));
    editor.doCommandBySelector(QStringLiteral("moveRight:"));
    EXPECT_EQ(host.actions, QStringList({"moveRight:"}));

    host.actions.clear();
    editor.setSelectedRange(Range(2, 0));
    editor.doCommandBySelector(QStringLiteral("moveRight:"));
    EXPECT_TRUE(host.actions.isEmpty());
    EXPECT_EQ(editor.selectedRange(), Range(3, 0));
}

TEST_F(FieldEditorTest, DownMovesInsideUntilTheLastLineAndPagesLeaveFromAnyLine)
{
    // The caret goes from 1 to 5 to 9, one character into each line. Only the third move, from the
    // last line, becomes an exit.
    editor.setSelectedRange(Range(1, 0));
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    EXPECT_TRUE(host.exits.isEmpty());
    EXPECT_EQ(editor.selectedRange().location, 9);
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    EXPECT_EQ(host.exits, QStringList({"moveDown:"}));

    // Two more lines lie below the caret, yet paging goes to the host at once and leaves the caret
    // where it is.
    editor.setSelectedRange(Range(1, 0));
    editor.doCommandBySelector(QStringLiteral("scrollPageDown:"));
    EXPECT_EQ(host.actions, QStringList({"scrollPageDown:"}));
    EXPECT_EQ(editor.selectedRange(), Range(1, 0));
}

TEST_F(FieldEditorTest, VerticalMovesKeepTheCaretsX)
{
    // The lines start at 0, 9 and 12. From column 7 the caret is held at 11, the end of the short
    // line, and then reaches 12 + 7 = 19, so the column it started from must be remembered across
    // the short line.
    setText(QStringLiteral("abcdefgh\nab\nabcdefgh"));
    editor.setSelectedRange(Range(7, 0));
    const double x = editor.boundingRectForCharacterRange(Range(7, 0)).x();
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    EXPECT_EQ(editor.selectedRange().location, 11); // the short line's end
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    EXPECT_EQ(editor.selectedRange().location, 19);
    editor.doCommandBySelector(QStringLiteral("moveDown:"));
    ASSERT_EQ(host.exitPoints.size(), 1);
    // The host gets the original x and not that of a place on the way, so that the caret can enter
    // the next row at the same position.
    EXPECT_NEAR(host.exitPoints.first().x(), x, 0.5);
}

TEST_F(FieldEditorTest, EnteringFromAboveLandsAfterACharacterPastItsMiddleButNeverAfterALineFeed)
{
    setText(QStringLiteral("abc\nd"));
    const QRectF b = editor.boundingRectForCharacterRange(Range(1, 1));
    // Four fifths across the b is past its middle, so the caret lands after it, at 2. One fifth
    // across lands before it, at 1.
    editor.selectFirstLineNearXPosition(b.x() + b.width() * 0.8);
    EXPECT_EQ(editor.selectedRange(), Range(2, 0));
    editor.selectFirstLineNearXPosition(b.x() + b.width() * 0.2);
    EXPECT_EQ(editor.selectedRange(), Range(1, 0));
    editor.selectFirstLineNearXPosition(250); // over the line feed
    // Position 4 would be the start of the second line, so a point far to the right has to stop
    // before the line feed, at 3.
    EXPECT_EQ(editor.selectedRange(), Range(3, 0));
}

TEST_F(FieldEditorTest, ScrollRangeToVisibleCentresALowRangeAndLeavesAVisibleCaret)
{
    editor.setSelectedRange(Range(9, 0));
    // The caret's rectangle is converted to view coordinates, because the visible area and the
    // scrolled rectangle of the host are compared with it there.
    const QRectF caret = editor.viewRectForContainerRect(editor.boundingRectForCharacterRange(Range(9, 0)));
    // The visible area is 200 high and starts 400 above the caret's bottom, so it ends 200 above
    // it. The range is below the view and has to be brought to its middle.
    host.visible = QRectF(0, caret.bottom() - 400, 300, 200); // ends above the caret
    editor.scrollRangeToVisible(Range(9, 0));
    ASSERT_EQ(host.scrolled.size(), 1);
    const QRectF r = host.scrolled.first();
    EXPECT_NEAR(r.center().y(), caret.center().y(), 1.0);
    // Grown by whole points on each side: at most the visible height.
    EXPECT_LE(r.height(), 200.0);
    EXPECT_GT(r.height(), 198.0);

    host.scrolled.clear();
    // Now the view reaches from 50 above the caret's top to 150 below it. The caret is already in
    // sight, so no scrolling may be asked for.
    host.visible = QRectF(0, caret.top() - 50, 300, 200);
    editor.scrollRangeToVisible(Range(9, 0));
    EXPECT_TRUE(host.scrolled.isEmpty());
}

// Declares the types and fills each of them, since a type that is only declared has no data to
// read. The row data is a stub: the callers look at which action the host gets, not at parsed
// rows.
Ref<Pasteboard> pasteboardWith(const QStringList &types)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner(types, nullptr);
    for (const QString &type : types) {
        if (type == platform::StringPboardType)
            pasteboard->setStringForType(QStringLiteral("plain"), type);
        else
            pasteboard->setDataForType(QByteArray("<rows/>"), type);
    }
    return pasteboard;
}

TEST_F(FieldEditorTest, RowPastesEndTheEditAndGoThroughTheHost)
{
    struct Case {
        const char *name;
        QStringList held;
        QString readAs; // empty: the best readable type
        QStringList actions;
    };
    const Case cases[] = {
        {"row XML", {CVXMLItemPboardType, platform::StringPboardType}, {}, {"stopEditing:", "pasteItems:"}},
        {"previous version's rows", {CV2ItemPboardType}, {}, {"stopEditing:", "pasteItems:"}},
        {"plain string beside rows", {CVXMLItemPboardType, platform::StringPboardType}, platform::StringPboardType,
         {"stopEditing:", "pasteItems:discardStyles"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.actions.clear();
        Ref<Pasteboard> pasteboard = pasteboardWith(c.held);
        // An empty readAs leaves the choice to the editor, which prefers rows to the plain string.
        // Otherwise the named type is read.
        const bool read = c.readAs.isEmpty() ? editor.readSelectionFromPasteboard(*pasteboard)
                                             : editor.readSelectionFromPasteboardType(*pasteboard, c.readAs);
        EXPECT_TRUE(read);
        EXPECT_EQ(host.actions, c.actions);
        // The rows go to the host, so the text being edited stays as it was.
        EXPECT_EQ(text->string(), QStringLiteral("one\ntwo\nthree"));
    }
    // The order is the preference: row types come before the others, so they win when a pasteboard
    // offers several.
    EXPECT_EQ(editor.readablePasteboardTypes().mid(0, 3),
              QStringList({CVXMLItemPboardType, CV2ItemPboardType, CVExcelTabbedText1PboardType}));

    // Without a host that pastes, rows are not read.
    host.answers.remove("paste:");
    EXPECT_FALSE(editor.readSelectionFromPasteboardType(*pasteboardWith({CVXMLItemPboardType}), CVXMLItemPboardType));
}

TEST_F(FieldEditorTest, TheHostStaysForThePasteWhenEndingTheEditTakesItOff)
{
    // Ending the edit detaches the host, as can happen when an outline takes its field editor
    // away. The editor must keep hold of the host from before that step, or the paste that follows
    // would have no receiver.
    host.onAction = [this](const QString &action) {
        if (action == "stopEditing:")
            editor.setDelegate(nullptr);
    };
    EXPECT_TRUE(editor.readSelectionFromPasteboard(*pasteboardWith({CVXMLItemPboardType})));
    EXPECT_EQ(host.actions, QStringList({"stopEditing:", "pasteItems:"}));
}

TEST_F(FieldEditorTest, ABookmarkFolderPastesRowsHereAndNothingInANotesView)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QString type = PXDictionaryBookmarkPasteboardType;
    pasteboard->declareTypesOwner({type}, nullptr);
    // A folder is an entry with children instead of an address. It can only become rows, one
    // inside the other, so it takes the same path as pasted rows.
    pasteboard->setPropertyListForType(
        QVariantList{QVariantMap{{"label", "Folder"},
                                 {"children", QVariantList{QVariantMap{{"address", "http://a.example"}}}}}},
        type);
    EXPECT_TRUE(editor.readSelectionFromPasteboardType(*pasteboard, type));
    EXPECT_EQ(host.actions, QStringList({"stopEditing:", "pasteItems:"}));

    CVTextView notes;
    notes.setImportsGraphics(true);
    Ref<CVTextStorage> noteText = document.text(QStringLiteral("note"));
    notes.replaceTextStorage(noteText.get());
    // The plain text view has no rows to offer, so the same folder is refused and the note stays
    // unchanged.
    EXPECT_FALSE(notes.readSelectionFromPasteboardType(*pasteboard, type));
    EXPECT_EQ(noteText->string(), QStringLiteral("note"));
}

// Counts starts and stops, and reports as the recording document whatever the test puts in
// recording. Null stands for no recording in progress.
class RecorderDouble : public CVOutlineFieldEditor::AudioNotes {
public:
    const void *recordingDocument() const override { return recording; }
    void stopRecording() override { ++stops; }
    Ref<platform::TextAttachment> createRecordingAttachment(const void *) override
    {
        ++starts;
        return platform::make<TestCellAttachment>();
    }
    const void *recording = nullptr;
    int stops = 0, starts = 0;
};

TEST_F(FieldEditorTest, RecordingInsertsNothingWithoutARecorderAndStopsThisDocumentsRecording)
{
    // No recorder has been set, so the command must do nothing and must not fail on the missing
    // one.
    editor.toggleRecording();
    EXPECT_EQ(text->string(), QStringLiteral("one\ntwo\nthree"));

    RecorderDouble recorder;
    // The cast matters because recordingDocument() returns an untyped pointer that is compared by
    // address. A base class can lie at another address than the whole object, so both sides have
    // to use the same base.
    recorder.recording = static_cast<CVDocumentInterface *>(&document);
    CVOutlineFieldEditor::setAudioNotes(&recorder);
    editor.toggleRecording();
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(recorder.starts, 0);
    // With nothing being recorded, the same command starts a note, which adds one character: 13 +
    // 1 = 14.
    recorder.recording = nullptr;
    editor.setSelectedRange(Range(0, 0));
    document.step([&] { editor.toggleRecording(); });
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(text->length(), 14);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Audio Recording"));
    // The recorder is a local but the pointer to it is shared by all editors, so it is cleared
    // before the recorder goes away.
    CVOutlineFieldEditor::setAudioNotes(nullptr);
}

} // namespace
