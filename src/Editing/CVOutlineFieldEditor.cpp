/*
 * Edits text inside an outline and passes on what belongs to the outline: ending the edit, tabs in
 * a field editor, moves past the ends of the text, page scrolling and pasted rows. Some keys are
 * turned into command selectors, and the overridden commands either run the text view's version or
 * go to the delegate. Pasting rows ends the edit first and then hands the pasteboard to the
 * delegate. Audio recording goes through one installed object that all editors share.
 */
#include "Editing/CVOutlineFieldEditor.h"

#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVPasteboardTypes.h"
#include "Editing/CVTextViewDelegate.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Platform/AppKit/MenuItem.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextAttachment.h"
#include "XML/CVXMLFormat.h"

#include <QKeyEvent>

#include <cmath>

using platform::Range;

namespace {

const QStringList &rowTypes()
{
    // Pasteboard types that carry whole rows. Reading, the readable types and the drag types all
    // use this list, so a type added here changes all three.
    static const QStringList types = {CVXMLItemPboardType, CV2ItemPboardType, CVExcelTabbedText1PboardType};
    return types;
}

CVOutlineFieldEditor::AudioNotes *installedAudioNotes = nullptr; // main thread only

} // namespace

CVOutlineFieldEditor::AudioNotes::~AudioNotes() = default;

void CVOutlineFieldEditor::setAudioNotes(AudioNotes *notes)
{
    // Only the pointer is stored and nothing here deletes the object: it must outlive its use or
    // be replaced, and null turns recording off.
    installedAudioNotes = notes;
}

CVOutlineFieldEditor::AudioNotes *CVOutlineFieldEditor::audioNotes()
{
    return installedAudioNotes;
}

CVOutlineFieldEditor::CVOutlineFieldEditor(QWidget *parent) : CVTextView(parent)
{
    // Both constructors register the handler, because each calls the base class directly and not
    // the other.
    addActionHandler(QStringLiteral("toggleRecording:"), [this](QObject *) { toggleRecording(); });
}

CVOutlineFieldEditor::CVOutlineFieldEditor(platform::TextContainer *container, QWidget *parent)
    : CVTextView(container, parent)
{
    addActionHandler(QStringLiteral("toggleRecording:"), [this](QObject *) { toggleRecording(); });
}

bool CVOutlineFieldEditor::validateMenuItem(platform::MenuItem &item)
{
    // Whether recording is possible is for the outline to say; with no outline around the editor
    // the item is disabled.
    if (item.action() == QLatin1String("toggleRecording:")) {
        platform::Responder *outline = containingOutlineResponder();
        return outline && outline->validateMenuItem(item);
    }
    return CVTextView::validateMenuItem(item);
}

CVOutlineFieldEditor::~CVOutlineFieldEditor() = default;

// Asks whether the delegate knows the action before performing it. False covers no delegate, an
// unknown action and one that failed.
bool CVOutlineFieldEditor::sendToDelegate(const QString &action, QObject *sender)
{
    CVTextViewDelegate *host = textViewDelegate();
    return host && host->textViewDelegateRespondsToAction(action) && host->textViewDelegatePerformAction(action, sender);
}

// ---- Keys

void CVOutlineFieldEditor::keyPressEvent(QKeyEvent *event)
{
    // With marked text an input method is still composing, so keys such as Return and Escape must
    // reach the base class and not end the edit or break the line.
    if (hasMarkedText() || (event->key() == 0 && event->text().isEmpty())) {
        CVTextView::keyPressEvent(event);
        return;
    }
    // Keeps only these four modifiers, so a flag such as Qt::KeypadModifier does not stop a key
    // from counting as unmodified.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Return:
        // With an attachment selected, or in text that can't be edited, Return is left to the base
        // class. Otherwise the newline goes in first and the search for URL attachments follows.
        if (!selectedAttachment() && isEditable()) {
            doCommandBySelector(QStringLiteral("insertNewline:"));
            if (importsGraphics())
                findURLAttachments();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        doCommandBySelector(QStringLiteral("stopEditing:"));
        event->accept();
        return;
    case Qt::Key_Backspace:
        // Control-Delete (Meta here) deletes whatever the key bindings say.
        if (held == Qt::MetaModifier) {
            doCommandBySelector(QStringLiteral("deleteBackward:"));
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Only Meta alone matches: with Shift held as well, the key goes to the base class, as for
        // Backspace above.
        if (held == Qt::MetaModifier) {
            doCommandBySelector(QStringLiteral("deleteForward:"));
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Page keys scroll the outline, as the old bindings sent them.
        if (held == Qt::NoModifier) {
            doCommandBySelector(event->key() == Qt::Key_PageUp ? QStringLiteral("scrollPageUp:")
                                                               : QStringLiteral("scrollPageDown:"));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    CVTextView::keyPressEvent(event);
}

bool CVOutlineFieldEditor::performCommand(const QString &selector)
{
    // Ending the edit is the host's; it reaches it as the responder above the editor.
    if (selector == QLatin1String("stopEditing:"))
        return sendToDelegate(selector, this);
    return CVTextView::performCommand(selector);
}

// ---- Commands at the edges of the text

void CVOutlineFieldEditor::insertTab()
{
    // In a field editor a tab is never typed into the text, even when the delegate refuses the
    // command, since the result is ignored.
    if (isFieldEditor())
        sendToDelegate(QStringLiteral("insertTab:"), this);
    else
        CVTextView::insertTab();
}

void CVOutlineFieldEditor::insertBacktab()
{
    if (isFieldEditor())
        sendToDelegate(QStringLiteral("insertBacktab:"), this);
    else
        CVTextView::insertBacktab();
}

void CVOutlineFieldEditor::moveLeft()
{
    const Range selection = selectedRange();
    // Only a caret at the very start leaves the text. A selection of the first 5 characters also
    // has location 0, but its length keeps the move in the text view.
    if (isEditable() && !(selection.location == 0 && selection.length == 0))
        CVTextView::moveLeft();
    else
        sendToDelegate(QStringLiteral("moveLeft:"), nullptr);
}

void CVOutlineFieldEditor::moveRight()
{
    const qsizetype length = textStorage() ? textStorage()->length() : 0;
    // Testing the location is enough, as only an empty selection can start at the end. In a text
    // of 5 characters a caret at 5 leaves, while a selection from 3 to 5 has location 3 and stays.
    if (isEditable() && selectedRange().location != length)
        CVTextView::moveRight();
    else
        sendToDelegate(QStringLiteral("moveRight:"), nullptr);
}

void CVOutlineFieldEditor::moveToBeginningOfDocument()
{
    // Unlike the arrow moves, this goes to the delegate wherever the caret is.
    sendToDelegate(QStringLiteral("moveToBeginningOfDocument:"), this);
}

void CVOutlineFieldEditor::moveToEndOfDocument()
{
    sendToDelegate(QStringLiteral("moveToEndOfDocument:"), this);
}

void CVOutlineFieldEditor::scrollPageUp()
{
    sendToDelegate(QStringLiteral("scrollPageUp:"), this);
}

void CVOutlineFieldEditor::scrollPageDown()
{
    sendToDelegate(QStringLiteral("scrollPageDown:"), this);
}

// ---- Dates

bool CVOutlineFieldEditor::delegateTakesCommand(const QString &selector)
{
    CVTextViewDelegate *host = textViewDelegate();
    // The delegate gets the date commands first. True means it has dealt with the command; false,
    // also given without a delegate, lets the text view insert the date itself.
    return host && host->textViewDoCommandBySelector(this, selector);
}

void CVOutlineFieldEditor::insertShortDate()
{
    if (!delegateTakesCommand(QStringLiteral("insertShortDate:")))
        CVTextView::insertShortDate();
}

void CVOutlineFieldEditor::insertLongDate()
{
    if (!delegateTakesCommand(QStringLiteral("insertLongDate:")))
        CVTextView::insertLongDate();
}

void CVOutlineFieldEditor::insertTime()
{
    if (!delegateTakesCommand(QStringLiteral("insertTime:")))
        CVTextView::insertTime();
}

void CVOutlineFieldEditor::insertShortDateAndTime()
{
    if (!delegateTakesCommand(QStringLiteral("insertShortDateAndTime:")))
        CVTextView::insertShortDateAndTime();
}

void CVOutlineFieldEditor::insertLongDateAndTime()
{
    if (!delegateTakesCommand(QStringLiteral("insertLongDateAndTime:")))
        CVTextView::insertLongDateAndTime();
}

// ---- Audio notes

void CVOutlineFieldEditor::toggleRecording()
{
    if (!installedAudioNotes)
        return;
    auto *storage = dynamic_cast<CVTextStorage *>(textStorage());
    const void *document = storage ? storage->document() : nullptr;
    // The document serves only as an identity to compare. A recording that belongs to this
    // document is stopped; one in another document doesn't match, and a new attachment is asked
    // for. A null document never matches.
    if (document && installedAudioNotes->recordingDocument() == document) {
        installedAudioNotes->stopRecording();
        return;
    }
    const platform::Ref<platform::TextAttachment> attachment = installedAudioNotes->createRecordingAttachment(document);
    if (!attachment)
        return;
    // The recorder hears of the insertion, and the undo action gets its name, only once the
    // attachment is really in the text.
    if (insertAttachment(attachment)) {
        installedAudioNotes->recordingAttachmentInsertedIntoText(attachment.get(), textStorage());
        ext::setActionName2(undoManager(), platform::tr("Audio Recording"));
    } else {
        // A note that found no place in the text must not record on unseen.
        installedAudioNotes->stopRecording();
    }
}

// ---- Scrolling

void CVOutlineFieldEditor::scrollRangeToVisible(Range range)
{
    // The editor never scrolls itself: the outline it sits in does.
    CVTextViewDelegate *host = textViewDelegate();
    if (!host || !layoutManager() || range.isNotFound())
        return;
    const std::optional<QRectF> visible = host->textViewVisibleRectOfDocumentView(this);
    if (!visible)
        return;
    QRectF rect = viewRectForContainerRect(boundingRectForCharacterRange(range));
    // A caret's rectangle has no width, and QRectF::contains returns false for such a rectangle
    // wherever it lies. Its top and bottom points are tested instead; otherwise every caret would
    // count as hidden and cause a scroll.
    const bool shown = rect.width() == 0 ? visible->contains(rect.topLeft()) && visible->contains(rect.bottomLeft())
                                         : visible->contains(rect);
    if (shown)
        return;
    // Grows the rectangle so that the range lands mid-view. With 300 points visible and a range 20
    // high, 140 are added above and below, making 300. Rounding down keeps it from exceeding the
    // visible height; a range as tall as the view or taller is sent unchanged.
    if (rect.height() < visible->height()) {
        const double grow = std::floor((visible->height() - rect.height()) * 0.5);
        rect.adjust(0, -grow, 0, grow);
    }
    host->textViewScrollRectToVisible(this, rect);
}

// ---- Pasteboard

QStringList CVOutlineFieldEditor::readablePasteboardTypes() const
{
    return rowTypes() + CVTextView::readablePasteboardTypes();
}

QStringList CVOutlineFieldEditor::acceptableDragTypes() const
{
    QStringList types = CVTextView::acceptableDragTypes();
    // Row types the base class also lists are taken out first, so that each appears once, at the
    // front.
    for (const QString &type : rowTypes())
        types.removeAll(type);
    return rowTypes() + types;
}

void CVOutlineFieldEditor::pasteRows(const platform::Pasteboard &pasteboard, bool discardStyles)
{
    // Ending the edit may take the host off the editor: keep it for the paste.
    CVTextViewDelegate *host = textViewDelegate();
    // Fetched before the edit ends, like the host, and passed on afterwards. The method needs a
    // delegate, which callers must make sure of.
    const platform::DraggingInfo *dragging = draggingInfo();
    host->textViewDelegatePerformAction(QStringLiteral("stopEditing:"), this);
    host->pasteItemsFromPasteboardDraggingInfoDiscardStyles(pasteboard, dragging, discardStyles);
}

bool CVOutlineFieldEditor::readSelectionFromPasteboardType(const platform::Pasteboard &pasteboard,
                                                           const QString &type)
{
    const QStringList held = pasteboard.types();
    const bool rowsHeld = std::any_of(rowTypes().begin(), rowTypes().end(),
                                      [&](const QString &row) { return held.contains(row); });
    // Plain text lying beside rows is pasted as rows too, but with their styles discarded. If the
    // pasteboard holds CVXMLItemPboardType and a string, asking for the string gives rows without
    // styles, and asking for the row type keeps them.
    const bool plainBesideRows = type == platform::StringPboardType && rowsHeld;
    if (rowTypes().contains(type) || plainBesideRows) {
        CVTextViewDelegate *host = textViewDelegate();
        if (!host || !host->textViewDelegateRespondsToAction(QStringLiteral("paste:")))
            return false;
        pasteRows(pasteboard, plainBesideRows);
        return true;
    }
    // The text view tries first. What it can't read is offered to the delegate as an ordinary
    // paste, after the edit has ended; this action carries no pasteboard or type.
    if (CVTextView::readSelectionFromPasteboardType(pasteboard, type))
        return true;
    CVTextViewDelegate *host = textViewDelegate();
    if (!host || !host->textViewDelegateRespondsToAction(QStringLiteral("paste:")))
        return false;
    host->textViewDelegatePerformAction(QStringLiteral("stopEditing:"), this);
    host->textViewDelegatePerformAction(QStringLiteral("paste:"), this);
    return true;
}

bool CVOutlineFieldEditor::pasteURLItemsFromPasteboard(const platform::Pasteboard &pasteboard)
{
    // Checked before anything happens, so a refusal leaves the edit open.
    if (!delegateResponds(CVTextViewDelegate::RespondsToPasteItems))
        return false;
    pasteRows(pasteboard, false);
    return true;
}
