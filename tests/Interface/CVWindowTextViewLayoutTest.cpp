// The window's answers to the layout managers of its note and section-title
// views: attachment-cell style, layout notices, redraws and cell commands.
#include "WindowCommandsSupport.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVTextView.h"
#include "Interface/CVWindowTextViewDelegate.h"
#include "Model/CVEditorState.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextStorage.h"

using namespace windowcommands;

namespace {

// A cell that says where its attachment stands and records layout notices.
class PlacedCell : public platform::TextAttachmentCell, public CVAttachmentCellProtocol {
public:
    // The layout manager passed in is ignored: a test sets index by hand and can so place the cell
    // inside the text or far past its end.
    qsizetype characterIndexInLayoutManager(platform::LayoutManager *) override { return index; }
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *, QRectF, QObject *view,
                                                                           platform::TextContainer *, qsizetype) override
    {
        // Notices are kept in the order they arrive, so back() is the view of the latest layout.
        views.push_back(view);
    }
    qsizetype index = 0;
    std::vector<QObject *> views;
};

// An attachment that hands out a cell it does not own. The cell lives on the test's stack, so the
// test has to empty the text and clear the pointer before the cell goes out of scope.
class CellAttachment : public platform::TextAttachment {
public:
    platform::TextAttachmentCell *attachmentCell() const override { return cell; }
    PlacedCell *cell = nullptr;

protected:
    ~CellAttachment() override = default;
};

class WindowTextViewLayoutTest : public WindowFixture {
protected:
    CVWindowTextViewDelegate *delegate() const { return controller->textViewDelegate(); }
    // Gives null when the view's layout manager is of another class, so a caller has to check the
    // result before using it.
    CVLayoutManager *layoutOf(CVTextView *view) const { return dynamic_cast<CVLayoutManager *>(view->layoutManager()); }
};

} // namespace

TEST_F(WindowTextViewLayoutTest, TheWindowAnswersTheLayoutManagersOfItsTwoTextViews)
{
    build({{1, "Row"}});
    open();
    CVTextView *note = controller->noteTextView();
    CVTextView *title = controller->sectionTitleTextView();
    // The lines below call through all four pointers, so a null here has to end the test rather
    // than just be recorded.
    ASSERT_TRUE(note && title && layoutOf(note) && layoutOf(title));
    EXPECT_EQ(note->layoutManager()->delegate(), delegate());
    EXPECT_EQ(title->layoutManager()->delegate(), delegate());

    // Tags shown on the screen: 2; otherwise names: 1.
    PlacedCell cell;
    // The flag belongs to the outline's editor state, not to a text view. One value is read
    // through the note and the other through the title, so both layout managers are seen to reach
    // the same window.
    outline()->editorState()->setShowsAttachmentTags(true);
    EXPECT_EQ(layoutOf(note)->attachmentCellStyleForCell(&cell), 2);
    outline()->editorState()->setShowsAttachmentTags(false);
    EXPECT_EQ(layoutOf(title)->attachmentCellStyleForCell(&cell), 1);

    // A command the text view knows runs with the cell's character selected.
    note->setEditable(true);
    // Two letters, the object replacement character that stands for an attachment, and two more
    // letters: the attachment is at index 2 of five characters, which is the index given to the
    // cell next.
    note->setString(QStringLiteral("ab") + QChar(u'\uFFFC') + QStringLiteral("cd"));
    cell.index = 2;
    EXPECT_TRUE(layoutOf(note)->attachmentCellDoCommand(&cell, QStringLiteral("collapseSelection:")));
    EXPECT_EQ(note->selectedRange(), platform::Range(2, 1)); // the cell's character, selected for the command
    // Unknown commands, cells out of the text and other layout managers are refused.
    EXPECT_FALSE(layoutOf(note)->attachmentCellDoCommand(&cell, QStringLiteral("noSuchCommand:")));
    // The command is the one accepted above and only the index has changed, to one beyond the five
    // characters, so the refusal comes from the position.
    cell.index = 999;
    EXPECT_FALSE(layoutOf(note)->attachmentCellDoCommand(&cell, QStringLiteral("collapseSelection:")));
    auto other = platform::make<CVLayoutManager>();
    EXPECT_FALSE(delegate()->layoutManagerDoCommandWithAttachmentCell(other.get(), QStringLiteral("collapseSelection:"), &cell));
}

TEST_F(WindowTextViewLayoutTest, LaidOutAttachmentCellsLearnTheirView)
{
    build({{1, "Row"}});
    open();
    CVTextView *note = controller->noteTextView();
    auto attachment = platform::make<CellAttachment>();
    PlacedCell cell;
    attachment->cell = &cell;
    platform::TextStorage *storage = note->textStorage();
    // The attachment becomes the whole text, so laying out the container has to meet its cell.
    storage->replaceCharactersInRangeWithAttributedString(
        platform::Range(0, storage->length()),
        platform::AttributedString::attributedStringWithAttachment(platform::Ref<platform::TextAttachment>(attachment.get())));
    // Cells get their notice during layout, so layout is forced here instead of waiting for a
    // paint.
    note->layoutManager()->ensureLayoutForTextContainer(note->textContainer());
    ASSERT_FALSE(cell.views.empty());
    EXPECT_EQ(cell.views.back(), note);
    // The text lets go of the attachment first and the attachment forgets the cell second, so that
    // nothing can reach the cell once it leaves the stack.
    storage->replaceCharactersInRangeWithAttributedString(platform::Range(0, storage->length()), platform::AttributedString());
    attachment->cell = nullptr;
}
