// Keys, input methods, the mouse and focus.
#include "Platform/TextView/TextView.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextViewDelegate.h"
#include "Platform/TextView/TypingUndoCoalescer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace platform {

// ---- Keys ----

void TextView::keyPressEvent(QKeyEvent *event)
{
    const QString command = commandForKeyEvent(event);
    if (!command.isEmpty()) {
        doCommandBySelector(command);
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c == u'\t';
    });
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (printable && !modifiers && m_editable) {
        insertText(text);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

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
    const Range marked = m_markedRange;
    m_markedRange = Range(0, 0);
    if (m_layoutManager)
        m_layoutManager->removeTemporaryAttributeForCharacterRange(UnderlineStyleAttributeName, marked);
    if (m_storage && marked.end() <= m_storage->length()) {
        UndoManager::DisabledRegistration off(m_storage->undoManager());
        m_editingSelf = true;
        m_storage->deleteCharactersInRange(marked);
        m_editingSelf = false;
    }
    m_editingSelf = true;
    setSelection(Range(marked.location, 0), marked.location, marked.location, false);
    m_editingSelf = false;
}

void TextView::setMarkedTextSelectedRange(const QString &string, Range selectedRangeInString)
{
    if (!m_storage || !m_editable)
        return;
    if (hasMarkedText()) {
        clearMarkedText();
    } else if (m_selectedRange.length > 0) {
        // What the composition replaces goes as an ordinary, undoable delete.
        deleteRange(m_selectedRange, true);
    }
    if (string.isEmpty()) {
        update();
        return;
    }
    const qsizetype at = m_selectedRange.location;
    {
        UndoManager::DisabledRegistration off(m_storage->undoManager());
        m_editingSelf = true;
        m_storage->replaceCharactersInRangeWithAttributedString(Range(at, 0),
                                                               AttributedString(string, m_typingAttributes));
        m_editingSelf = false;
    }
    m_markedRange = Range(at, string.size());
    const qsizetype selStart = std::clamp<qsizetype>(selectedRangeInString.location, 0, string.size());
    m_markedSelection = Range(selStart, std::clamp<qsizetype>(selectedRangeInString.length, 0, string.size() - selStart));
    markMarkedText();
    textChanged();
}

void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    const QString composed = m_storage->string().mid(m_markedRange.location, m_markedRange.length);
    clearMarkedText();
    insertText(composed);
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editable || !m_storage) {
        event->ignore();
        return;
    }
    if (hasMarkedText())
        clearMarkedText();
    if (event->replacementLength() > 0) {
        const qsizetype start = std::clamp<qsizetype>(m_selectedRange.location + event->replacementStart(), 0,
                                                      m_storage->length());
        const qsizetype length = std::min<qsizetype>(event->replacementLength(), m_storage->length() - start);
        setSelection(Range(start, length), start, start + length, false);
    }
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    else if (event->replacementLength() > 0)
        deleteRange(m_selectedRange, true);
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
    const Range paragraph = m_storage->attributedString().paragraphRangeForRange(Range(m_selectedRange.location, 0));
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        const qsizetype index =
            hasMarkedText() ? m_markedRange.location + m_markedSelection.location : m_selectedRange.location;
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
    return std::clamp<qsizetype>(index, 0, m_storage->length());
}

Range TextView::rangeByGranularity(qsizetype anchor, qsizetype index) const
{
    auto unite = [](Range a, Range b) {
        const qsizetype start = std::min(a.location, b.location);
        return Range(start, std::max(a.end(), b.end()) - start);
    };
    switch (m_granularity) {
    case Granularity::Word:
        return unite(wordRangeAt(anchor), wordRangeAt(index > anchor ? index - 1 : index));
    case Granularity::Paragraph:
        return unite(paragraphRangeAt(anchor), paragraphRangeAt(index));
    case Granularity::Character:
        break;
    }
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
    if (hasMarkedText())
        unmarkText();
    const qsizetype index = characterIndexAtViewPoint(event->position());
    const double now = Clock::shared().seconds();
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    const bool third = m_lastDoubleClickTime >= 0 && now - m_lastDoubleClickTime <= interval &&
                       (event->position() - m_lastDoubleClickPos).manhattanLength() <= 4;
    m_lastDoubleClickTime = -1;
    if (third) {
        m_granularity = Granularity::Paragraph;
        m_mouseAnchor = index;
        const Range paragraph = paragraphRangeAt(index);
        setSelection(paragraph, paragraph.location, paragraph.end(), false);
        return;
    }
    m_granularity = Granularity::Character;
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
    if (glyph >= m_storage->length())
        glyph = std::max<qsizetype>(0, index - 1);
    m_granularity = Granularity::Word;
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
    const qsizetype index = characterIndexAtViewPoint(event->position());
    const Range range = rangeByGranularity(m_mouseAnchor, index);
    const qsizetype anchor = index < m_mouseAnchor ? range.end() : range.location;
    const qsizetype moving = index < m_mouseAnchor ? range.location : range.end();
    setSelection(range, anchor, moving, false);
    scrollRangeToVisible(Range(index, 0));
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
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
        unmarkText();
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->reset();
    }
    breakUndoCoalescing();
    QWidget::focusOutEvent(event);
    update();
    if (m_delegate)
        m_delegate->textViewDidResignFirstResponder(this);
}

} // namespace platform
