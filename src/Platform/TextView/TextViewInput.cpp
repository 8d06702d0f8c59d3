// Keys, input methods, the mouse and focus.
#include "Platform/TextView/TextView.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextViewDelegate.h"
#include "Platform/TextView/TypingUndoCoalescer.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace platform {

// ---- Keys ----

namespace {

// Alt with a letter or digit and nothing else opens the menu bar's menus, as
// on every Linux desktop, also while text is edited (AltGr still types).
bool isMenuMnemonic(const QKeyEvent *event)
{
    // The keypad flag is dropped before the exact comparison: Alt+5 on the keypad counts like
    // Alt+5 on the main row, while Alt+Shift+F or Ctrl+Alt+F does not match.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    return held == Qt::AltModifier && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9));
}

} // namespace

bool TextView::event(QEvent *event)
{
    // Editing keys belong to the text, not to shortcuts of the window; undo and
    // redo stay with the document's actions.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Left to QWidget without being accepted, so the menu bar can still match the key.
        if (isMenuMnemonic(key))
            return QWidget::event(event);
        const QString command = commandForKeyEvent(key);
        // Ctrl and Meta combinations can carry text too, but they are shortcuts, not typing.
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        // Accepting a ShortcutOverride makes Qt deliver the key to this widget as a normal key
        // press instead of triggering a matching shortcut. For undo and redo the event falls
        // through, so an action with that shortcut gets the key.
        if ((!command.isEmpty() && command != QLatin1String("undo:") && command != QLatin1String("redo:")) ||
            typed) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Tries the key as a mnemonic, then as a command, then as text, and hands on what is left.
// Commands come before text because keys such as Return or Tab can also carry characters.
void TextView::keyPressEvent(QKeyEvent *event)
{
    if (isMenuMnemonic(event)) {
        event->ignore(); // a mnemonic no menu took is not text either
        return;
    }
    const QString command = commandForKeyEvent(event);
    if (!command.isEmpty()) {
        doCommandBySelector(command);
        event->accept();
        return;
    }
    const QString text = event->text();
    // QChar::isPrint() is false for a tab, so it is let through by name. One control character
    // anywhere in the text rejects the whole string.
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c == u'\t';
    });
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    // In a view that is not editable the key goes on to QWidget, which by default ignores it so
    // that a parent can take it.
    if (printable && !modifiers && m_editable) {
        insertText(text);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// QWidget asks this when Tab or Back Tab is pressed, before it calls keyPressEvent(). Returning
// false lets the key continue to keyPressEvent().
bool TextView::focusNextPrevChild(bool)
{
    // Tab and Back Tab are commands of the text, never focus moves.
    return false;
}

// ---- Input methods ----

void TextView::markMarkedText()
{
    if (!m_layoutManager)
        return;
    // The underline is cleared over the whole text, not just the marked range, because the range
    // may have moved or shrunk since it was last drawn.
    m_layoutManager->removeTemporaryAttributeForCharacterRange(UnderlineStyleAttributeName,
                                                              Range(0, m_storage->length()));
    if (hasMarkedText())
        m_layoutManager->addTemporaryAttributeValueForCharacterRange(UnderlineStyleAttributeName,
                                                                     int(UnderlineStyleSingle), m_markedRange);
}

// Takes the composed characters out of the text again; they were never recorded for undo.
void TextView::clearMarkedText()
{
    if (!hasMarkedText())
        return;
    // The range is copied and the member emptied before the storage is edited, so code that runs
    // during the deletion no longer sees a composition.
    const Range marked = m_markedRange;
    m_markedRange = Range(0, 0);
    if (m_layoutManager)
        m_layoutManager->removeTemporaryAttributeForCharacterRange(UnderlineStyleAttributeName, marked);
    // The storage may have been shortened since the range was set; a range that no longer fits is
    // forgotten without deleting anything.
    if (m_storage && marked.end() <= m_storage->length()) {
        // Undo registration is off for the rest of this block. Recording the removal would leave
        // an undo step for characters whose insertion was never recorded.
        UndoManager::DisabledRegistration off(m_storage->undoManager());
        m_editingSelf = true;
        m_storage->deleteCharactersInRange(marked);
        m_editingSelf = false;
    }
    m_editingSelf = true;
    // The caret returns to where the composition began, which is where the next composition or the
    // committed text goes in.
    setSelection(Range(marked.location, 0), marked.location, marked.location, false);
    m_editingSelf = false;
}

// Replaces the current composition with string. The old one is taken out, the new one is inserted
// without undo, and its range is remembered and underlined. selectedRangeInString counts from the
// start of string, not from the start of the storage.
void TextView::setMarkedTextSelectedRange(const QString &string, Range selectedRangeInString)
{
    if (!m_storage || !m_editable)
        return;
    // Only the first step of a composition can find a user selection to delete. Later steps find
    // marked text, and clearMarkedText() has collapsed the selection to its start.
    if (hasMarkedText()) {
        clearMarkedText();
    } else if (m_selectedRange.length > 0) {
        // What the composition replaces goes as an ordinary, undoable delete.
        deleteRange(m_selectedRange, true);
    }
    // Nothing new is inserted for an empty string; a previous composition has already been removed
    // above.
    if (string.isEmpty()) {
        update();
        return;
    }
    // Read only now, since both branches above can move the selection.
    const qsizetype at = m_selectedRange.location;
    {
        UndoManager::DisabledRegistration off(m_storage->undoManager());
        m_editingSelf = true;
        m_storage->replaceCharactersInRangeWithAttributedString(Range(at, 0),
                                                               AttributedString(string, m_typingAttributes));
        m_editingSelf = false;
    }
    m_markedRange = Range(at, string.size());
    // Start and length are clamped in turn so the range stays inside string. With 3 characters and
    // a requested Range(2, 5), the start stays 2 and the length becomes 1.
    const qsizetype selStart = std::clamp<qsizetype>(selectedRangeInString.location, 0, string.size());
    m_markedSelection = Range(selStart, std::clamp<qsizetype>(selectedRangeInString.length, 0, string.size() - selStart));
    markMarkedText();
    textChanged();
}

// Turns the composition into ordinary text: the unrecorded characters are removed and the same
// string goes in again through insertText(), the path typed keys take.
void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    // Must be read before clearMarkedText(), which deletes these characters and empties
    // m_markedRange.
    const QString composed = m_storage->string().mid(m_markedRange.location, m_markedRange.length);
    clearMarkedText();
    insertText(composed);
}

// Applies one input method step in a fixed order: remove the old composition, select what is to be
// replaced, insert the committed text, then show the new composition at the resulting caret.
void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editable || !m_storage) {
        event->ignore();
        return;
    }
    // The replacement offsets are relative to the text without the composition, so it has to go
    // first.
    if (hasMarkedText())
        clearMarkedText();
    if (event->replacementLength() > 0) {
        // With the caret at 10, a replacement start of -3 and a length of 3, characters 7 to 10
        // become selected. Both values are clamped, so a request reaching past either end of the
        // text is cut short.
        const qsizetype start = std::clamp<qsizetype>(m_selectedRange.location + event->replacementStart(), 0,
                                                      m_storage->length());
        const qsizetype length = std::min<qsizetype>(event->replacementLength(), m_storage->length() - start);
        setSelection(Range(start, length), start, start + length, false);
    }
    // The committed text goes in over the selected replacement range; a replacement without
    // committed text is a plain deletion.
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    else if (event->replacementLength() > 0)
        deleteRange(m_selectedRange, true);
    // The caret sits at the end of the composition unless the input method sends a Cursor
    // attribute; if it sends several, the last one counts.
    Range caret(event->preeditString().size(), 0);
    for (const QInputMethodEvent::Attribute &attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            caret = Range(attribute.start, 0);
    setMarkedTextSelectedRange(event->preeditString(), caret);
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!m_storage)
        return QWidget::inputMethodQuery(query);
    // Cursor, anchor and surrounding text must share one origin, the start of this paragraph. If
    // it begins at 100 and the caret is at 105, the reported position is 5.
    const Range paragraph = m_storage->attributedString().paragraphRangeForRange(Range(m_selectedRange.location, 0));
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        // While composing, the rectangle follows the caret inside the composition, so the
        // candidate window can keep up with it.
        const qsizetype index =
            hasMarkedText() ? m_markedRange.location + m_markedSelection.location : m_selectedRange.location;
        // Widened by one pixel, so the rectangle of a zero-length range still has some width.
        return viewRectForContainerRect(boundingRectForCharacterRange(Range(index, 0))).adjusted(0, 0, 1, 0);
    }
    case Qt::ImFont:
        return fontFromAttributes(m_typingAttributes);
    case Qt::ImCursorPosition:
        return int(m_moving - paragraph.location);
    case Qt::ImAnchorPosition:
        return int(m_anchor - paragraph.location);
    case Qt::ImSurroundingText:
        return m_storage->string().mid(paragraph.location, paragraph.length);
    case Qt::ImCurrentSelection:
        return m_storage->string().mid(m_selectedRange.location, m_selectedRange.length);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// ---- Mouse ----

qsizetype TextView::characterIndexAtViewPoint(QPointF viewPixels) const
{
    if (!m_layoutManager)
        return 0;
    double fraction = 0;
    const qsizetype index = m_layoutManager->characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(
        containerPointForViewPoint(viewPixels), m_container.get(), &fraction);
    // The result is an insertion point, not a character: the text's length is a valid answer and
    // means after the last character. Check it before using it to read a character.
    return std::clamp<qsizetype>(index, 0, m_storage->length());
}

Range TextView::rangeByGranularity(qsizetype anchor, qsizetype index) const
{
    // Spans both ranges and whatever lies between them, in either order.
    auto unite = [](Range a, Range b) {
        const qsizetype start = std::min(a.location, b.location);
        return Range(start, std::max(a.end(), b.end()) - start);
    };
    switch (m_granularity) {
    case Granularity::Word:
        // Going forward, the character before the insertion point decides the word. In "one two"
        // with the anchor at 0 and the index at 3, character 2 is looked up, so the space after
        // "one" is not taken in.
        return unite(wordRangeAt(anchor), wordRangeAt(index > anchor ? index - 1 : index));
    case Granularity::Paragraph:
        return unite(paragraphRangeAt(anchor), paragraphRangeAt(index));
    case Granularity::Character:
        break;
    }
    // Plain characters need just the span: anchor 8 and index 3 give Range(3, 5).
    const qsizetype start = std::min(anchor, index);
    return Range(start, std::max(anchor, index) - start);
}

void TextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_storage || !m_selectable) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // The composition is committed before the index is computed, because committing edits the text
    // and could make an earlier index stale.
    if (hasMarkedText())
        unmarkText();
    const qsizetype index = characterIndexAtViewPoint(event->position());
    const double now = Clock::shared().seconds();
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    // Qt has no triple-click event, so a press soon after a double click and within 4 pixels of it
    // counts as the third. The style hint is in milliseconds and the clock in seconds, hence the
    // division by 1000.
    const bool third = m_lastDoubleClickTime >= 0 && now - m_lastDoubleClickTime <= interval &&
                       (event->position() - m_lastDoubleClickPos).manhattanLength() <= 4;
    // Used up by any press, so a fourth quick press starts again as a single click.
    m_lastDoubleClickTime = -1;
    if (third) {
        m_granularity = Granularity::Paragraph;
        m_mouseAnchor = index;
        const Range paragraph = paragraphRangeAt(index);
        setSelection(paragraph, paragraph.location, paragraph.end(), false);
        return;
    }
    m_granularity = Granularity::Character;
    m_mightDrag = false;
    // Both comparisons are strict: a press exactly at either edge of the selection places the
    // caret at once instead of waiting for a drag.
    if (!(event->modifiers() & Qt::ShiftModifier) && m_selectedRange.length > 0 &&
        index > m_selectedRange.location && index < m_selectedRange.end()) {
        // Inside the selection a press may start a drag; a release without one places the caret.
        m_mightDrag = true;
        m_dragStart = event->position();
        m_mouseAnchor = index;
        return;
    }
    // Shift keeps the existing anchor and moves the other end. With the anchor at 8, a click at 3
    // selects Range(3, 5), and 3 becomes the moving end.
    if (event->modifiers() & Qt::ShiftModifier) {
        m_mouseAnchor = m_anchor;
        const Range range = rangeByGranularity(m_anchor, index);
        setSelection(range, m_anchor, index, false);
        return;
    }
    m_mouseAnchor = index;
    setSelection(Range(index, 0), index, index, false);
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_storage || !m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const qsizetype index = characterIndexAtViewPoint(event->position());
    double fraction = 0;
    // The word under the pointer, not the one the nearest insertion point follows.
    qsizetype glyph = m_layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        containerPointForViewPoint(event->position()), m_container.get(), &fraction);
    // Past the last glyph there is no character under the pointer, so the one before the insertion
    // point is used; in an empty text this gives 0.
    if (glyph >= m_storage->length())
        glyph = std::max<qsizetype>(0, index - 1);
    m_granularity = Granularity::Word;
    // A drag that follows extends by whole words from here, and the time and place stored below
    // let mousePressEvent() recognise a third click.
    m_mouseAnchor = glyph;
    const Range word = wordRangeAt(glyph);
    setSelection(word, word.location, word.end(), false);
    m_lastDoubleClickTime = Clock::shared().seconds();
    m_lastDoubleClickPos = event->position();
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_storage || !m_selectable) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Until the pointer has travelled the platform's drag distance, the selection stays as it is,
    // so a shaky click does not alter it.
    if (m_mightDrag) {
        if ((event->position() - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
            dragSelection();
        return;
    }
    const qsizetype index = characterIndexAtViewPoint(event->position());
    const Range range = rangeByGranularity(m_mouseAnchor, index);
    // Dragging backward, the anchor is the far end, so the word first clicked stays selected. In
    // "one two three", starting inside "two" and moving to index 1 gives the range 0 to 7, with
    // the anchor at 7 and the moving end at 0.
    const qsizetype anchor = index < m_mouseAnchor ? range.end() : range.location;
    const qsizetype moving = index < m_mouseAnchor ? range.location : range.end();
    setSelection(range, anchor, moving, false);
    scrollRangeToVisible(Range(index, 0));
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    // Still set only if no drag began, since dragSelection() clears it. The press left the
    // selection alone, so the caret is placed now.
    if (m_mightDrag) {
        m_mightDrag = false;
        setSelection(Range(m_mouseAnchor, 0), m_mouseAnchor, m_mouseAnchor, false);
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Focus ----

void TextView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    if (m_delegate)
        m_delegate->textViewDidBecomeFirstResponder(this);
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    // What the input method was composing is kept as typed, never dropped.
    if (hasMarkedText()) {
        // The text is committed first; only then is the input method told to drop its own state,
        // so it does not go on with a composition the view no longer shows.
        unmarkText();
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->reset();
    }
    // Typing after the focus returns should not join the undo step from before it left.
    breakUndoCoalescing();
    QWidget::focusOutEvent(event);
    update();
    if (m_delegate)
        m_delegate->textViewDidResignFirstResponder(this);
}

} // namespace platform

namespace platform {

// ---- Dragging text out and dropping in ----

Qt::DropAction TextView::dragSelection()
{
    // Cleared before the drag runs, so neither later mouse moves nor a release treat the old press
    // as pending.
    m_mightDrag = false;
    // A pasteboard of its own keeps the drag from overwriting what the user last copied.
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    if (!writeSelectionToPasteboardTypes(*pasteboard, writablePasteboardTypes()))
        return Qt::IgnoreAction;
    // Kept in a local because the selection can change while the drag runs.
    const Range dragged = m_selectedRange;
    auto *drag = new QDrag(this);
    drag->setMimeData(pasteboard->createMimeData());
    m_droppedOnSelf = false;
    // A view that is not editable offers copying only, so its text can never be moved out.
    const Qt::DropActions actions = m_editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction;
    // The previous value is put back afterwards, also when an exception passes through, so
    // draggingTextView() does not name this view once its drag is over.
    const QPointer<TextView> outer = s_draggingTextView;
    s_draggingTextView = this;
    Qt::DropAction action = Qt::IgnoreAction;
    try {
        action = runSelectionDrag(drag, actions, Qt::CopyAction);
    } catch (...) {
        s_draggingTextView = outer;
        throw;
    }
    s_draggingTextView = outer;
    // A move into another view takes the text away here; a move inside this view was made by the drop.
    if (action == Qt::MoveAction && !m_droppedOnSelf && m_storage && dragged.end() <= m_storage->length()) {
        setSelection(dragged, dragged.location, dragged.end(), false);
        deleteRange(dragged, false);
    }
    m_droppedOnSelf = false;
    return action;
}

Qt::DropAction TextView::runSelectionDrag(QDrag *drag, Qt::DropActions actions, Qt::DropAction defaultAction)
{
    // Runs an event loop of its own until the drag ends, so dropEvent() of this same view can run
    // before it returns.
    return drag->exec(actions, defaultAction);
}

QPointer<TextView> TextView::s_draggingTextView;

TextView *TextView::draggingTextView()
{
    return s_draggingTextView.data();
}

bool TextView::acceptsDrop(const QMimeData *data) const
{
    if (!m_editable || !m_storage || !data)
        return false;
    // Wrapping the mime data lets the drop be matched by the same type names as a paste.
    const Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithMimeData(data);
    const QStringList held = pasteboard->types();
    for (const QString &type : acceptableDragTypes())
        if (held.contains(type))
            return true;
    return false;
}

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // Marks where the text would land; -1 stands for no drop position. It is recomputed on each
    // move, and update() repaints the view.
    m_dropIndex = characterIndexAtViewPoint(event->position());
    // Text dropped on itself goes nowhere.
    if (event->source() == this && m_selectedRange.length > 0 && m_dropIndex > m_selectedRange.location &&
        m_dropIndex < m_selectedRange.end()) {
        m_dropIndex = -1;
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
    update();
}

void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropIndex = -1;
    update();
    QWidget::dragLeaveEvent(event);
}

void TextView::dropEvent(QDropEvent *event)
{
    m_dropIndex = -1;
    update();
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // Committed first, since this changes the text that the drop index and the selection refer to.
    if (hasMarkedText())
        unmarkText();
    qsizetype index = characterIndexAtViewPoint(event->position());
    const Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithMimeData(event->mimeData());
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction &&
                            m_selectedRange.length > 0;
    // Both edges are included: moving text to its own start or end would change nothing.
    if (moveWithin && index >= m_selectedRange.location && index <= m_selectedRange.end()) {
        event->ignore();
        return;
    }
    UndoManager *um = m_allowsUndo ? undoManager() : nullptr;
    if (um)
        um->beginUndoGrouping(); // a move is one step
    bool done = false;
    if (moveWithin) {
        // The range and its text are copied first, since the deletion below removes the characters
        // and can move the selection.
        const Range source = m_selectedRange;
        const AttributedString moved = m_storage->attributedSubstringFromRange(source);
        if (changeText(source, AttributedString(), false)) {
            // Removing the source shifts everything behind it. Moving Range(2, 3) to index 8
            // inserts at 5 once the three characters are gone.
            if (index > source.location)
                index -= source.length;
            done = changeText(Range(index, 0), moved, false);
            if (done)
                setSelection(Range(index, moved.length()), index, index + moved.length(), false);
        }
        // Tells dragSelection(), still waiting in the drag, not to delete the source range,
        // whether or not the change went through.
        m_droppedOnSelf = true;
    } else {
        setSelection(Range(index, 0), index, index, false);
        const QStringList held = pasteboard->types();
        // The types are tried in order of preference; one that cannot be decoded, or whose text is
        // refused, gives way to the next.
        for (const QString &type : acceptableDragTypes()) {
            if (!held.contains(type))
                continue;
            std::optional<AttributedString> text = attributedStringFromPasteboardType(*pasteboard, type);
            if (text && changeText(Range(index, 0), *text, false)) {
                setSelection(Range(index, text->length()), index, index + text->length(), false);
                done = true;
                break;
            }
        }
        if (event->source() == this)
            m_droppedOnSelf = true;
    }
    // There is no early return after beginUndoGrouping(); adding one would leave the group open.
    if (um)
        um->endUndoGrouping();
    if (done) {
        event->acceptProposedAction();
        setFocus(Qt::OtherFocusReason);
    } else {
        event->ignore();
    }
}

} // namespace platform
