// Attachments shown by the system's text cells and text views: drawn by their
// cells, one per layout manager, and answering clicks in a text view.

#include "Attachments/CVAttachmentCell.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Editing/CVTextView.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/TextContainer.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using platform::make;
using platform::Range;
using platform::Ref;

namespace {

// Answers with one fixed style for whatever attachment is asked about. Its capabilities() names
// only that one question, which tells the cell which optional delegate method it may call.
class StyleDelegate : public CVLiveTextFieldCellDelegate {
public:
    explicit StyleDelegate(int style) : m_style(style) {}
    unsigned capabilities() const override { return AttachmentCellStyleForCell; }
    int cellAttachmentCellStyleForCell(CVLiveTextFieldCell *, platform::TextAttachmentCell *) override { return m_style; }

private:
    int m_style;
};

// Makes an attachment from an in-memory file wrapper, so no file on disk is needed. The contents
// are a fixed placeholder; the tests depend on the name.
Ref<CVTextAttachment> embeddedFile(AttachmentTestDocument *document, const QString &name)
{
    auto wrapper = platform::FileWrapper::createRegularFileWithContents("contents");
    wrapper->setPreferredFilename(name);
    return CVTextAttachment::createWithFileWrapperDocument(wrapper, document);
}

} // namespace

// Draws the same text twice, once per attachment style, in two rows 22 high that fill the 44-high
// image, and compares the result with a stored picture.
TEST(AttachmentCellInText, LiveCellsDrawTheirAttachmentsAsTagsOrLinks)
{
    AttachmentTestDocument document;
    CellTexts texts;
    const QImage image = reference::render(QSizeF(220, 44), [&](QPainter &p) {
        int y = 0;
        for (int style : {2, 1}) {
            StyleDelegate delegate(style);
            auto cell = make<CVLiveTextFieldCell>();
            cell->setDelegate(&delegate);
            Ref<CVTextStorage> text = texts.text(QStringLiteral("Read  now"));
            text->setDelegate(&document);
            Ref<CVTextAttachment> attachment = embeddedFile(&document, QStringLiteral("Report.txt"));
            // Inside the lambda a fatal check returns from the lambda only, so the image
            // comparison after it still runs on whatever was drawn so far.
            ASSERT_TRUE(attachment);
            // Index 5 lies between the two spaces of "Read  now", leaving a space on either side
            // of the attachment.
            text->insertAttachmentCharacterIndex(attachment.get(), 5);
            cell->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(text), texts.base.get(), nullptr);
            cell->heightForWidthYPositionInOutlineView(220, 0, nullptr);
            cell->drawWithFrameInViewRowColumn(&p, QRectF(0, y, 220, 22), nullptr, nullptr, nullptr);
            auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(attachment->attachmentCell());
            ASSERT_TRUE(proxy);
            EXPECT_TRUE(proxy->realCellForLayoutManager(cell->layoutManager(), false));
            // The delegate is a local of this loop pass. Detaching it here means that anything
            // still holding the cell cannot call a destroyed object.
            cell->setDelegate(nullptr);
            y += 22;
        }
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("live-attachments")));
}

// Clicks twice on the attachment's name: the first click selects its character, the second opens
// the name for editing, and a line break then commits the new name.
TEST(AttachmentCellInText, ATextViewSelectsAnAttachmentThenRenamesIt)
{
    AttachmentTestDocument document;
    CVTextView view;
    view.resize(300, 60);
    Ref<CVTextAttachment> attachment = embeddedFile(&document, QStringLiteral("Report.txt"));
    auto *storage = dynamic_cast<CVTextStorage *>(view.textStorage());
    platform::TextStorage *text = view.textStorage();
    text->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("See  here"));
    // Depending on the storage class the view has, the attachment goes in directly or as an
    // attributed string with the attributes of the first character. Either way it becomes the
    // character at index 4.
    if (storage)
        storage->insertAttachmentCharacterIndex(attachment.get(), 4);
    else
        text->replaceCharactersInRangeWithAttributedString(
            Range(4, 0), CVTextAttachment::attributedStringWithAttachmentAttributes(
                             Ref<platform::TextAttachment>(attachment.get()), text->attributesAtIndex(0)));
    // Layout must be complete before the frame is asked for, because the click position is worked
    // out from that frame.
    view.layoutManager()->ensureLayoutForCharacterRange(Range(0, text->length()));
    const QRectF frame = view.attachmentCellFrameForCharacterIndex(4);
    ASSERT_FALSE(frame.isEmpty());
    auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(attachment->attachmentCell());
    ASSERT_TRUE(proxy);
    view.layoutManager()->notifyCellsOfLayoutInRectView(QRectF(view.textContainerOrigin(), QSizeF(300, 60)), &view);
    CVAttachmentCell *cell = proxy->realCellForLayoutManager(view.layoutManager(), false);
    ASSERT_TRUE(cell);
    const QPointF name = cell->_textRectForCellFrame(frame).center();
    // The text rectangle is in the view's points while Qt mouse events use widget pixels, so the
    // position is scaled for the event and left unscaled for the scripted release.
    const QPointF pixels = name * view.pointScale();

    platform::ScriptedMouseTracking tracking;
    platform::MouseTrackingSource::setCurrent(&tracking);
    auto press = [&] {
        // The release is scripted before the press is sent. sendEvent runs the handler to its end
        // before returning, so any tracking inside it needs the release to be there already.
        tracking.release(name);
        QMouseEvent event(QEvent::MouseButtonPress, pixels, view.mapToGlobal(pixels), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    press();
    // The attachment counts as one character at index 4, hence a range of length 1.
    EXPECT_EQ(view.selectedRange(), Range(4, 1));
    EXPECT_FALSE(cell->isEditing());
    press();
    // The source is global and points at a local object, so it is reset before the fatal checks
    // below, which could leave the test early.
    platform::MouseTrackingSource::setCurrent(nullptr);
    ASSERT_TRUE(cell->isEditing());
    ASSERT_TRUE(cell->fieldEditor());
    EXPECT_EQ(cell->fieldEditor()->parentWidget(), &view);
    cell->fieldEditor()->setString(QStringLiteral("Summary"));
    // The command ends the editing just as the Return key would, and only then is the typed text
    // checked as the attachment's name.
    cell->fieldEditor()->doCommandBySelector(QStringLiteral("insertNewline:"));
    EXPECT_EQ(attachment->name(), QStringLiteral("Summary"));
    EXPECT_FALSE(cell->isEditing());
}
