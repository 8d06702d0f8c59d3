/*
 * Shows and edits the text of a TextStorage in a widget, laid out by a layout manager in one text
 * container. attach() takes references to all three and detach() gives them up; the other methods
 * work on what these hold. User edits pass through changeText(), which asks the delegate, edits
 * the storage, places the caret, informs accessibility and last the delegate. Edits made by others
 * arrive as notices from the storage, and m_editingSelf tells the two kinds apart. Container
 * geometry is in points and widget geometry in pixels, with pointScale() between them.
 */
#include "Platform/TextView/TextView.h"

#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextViewAccessible.h"
#include "Platform/TextView/TextViewDelegate.h"
#include "Platform/TextView/TypingUndoCoalescer.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace platform {

// The local references end with the constructor; those taken in attach() keep container, layout
// manager and storage alive. The container is practically unbounded until its width is made to
// track the view.
TextView::TextView(QWidget *parent) : TextView(nullptr, parent)
{
    auto storage = make<TextStorage>();
    auto layoutManager = make<LayoutManager>();
    layoutManager->setTextStorage(storage.get());
    auto container = make<TextContainer>(QSizeF(1e7, 1e7));
    layoutManager->addTextContainer(container);
    attach(container.get());
}

// A null container leaves the layout manager and storage null, a state the methods have to allow
// for. The deferred spell check reads m_spellDirty when it runs, not when it is scheduled.
TextView::TextView(TextContainer *container, QWidget *parent)
    : QWidget(parent), m_coalescer(std::make_unique<TypingUndoCoalescer>()),
      m_spellCheck(std::make_unique<DeferredCall>([this] { checkSpellingInRange(m_spellDirty); }))
{
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    if (container)
        attach(container);
    TextViewAccessible::installFactory();
}

TextView::~TextView()
{
    // Nobody is told anything any more; composed characters stay in the text as they are.
    m_delegate = nullptr;
    // Done by hand instead of through unmarkText(), while the layout manager is still attached.
    if (hasMarkedText() && m_layoutManager)
        m_layoutManager->removeTemporaryAttributeForCharacterRange(UnderlineStyleAttributeName, m_markedRange);
    // With the marked range empty, detach() finds no composition to end.
    m_markedRange = Range(0, 0);
    // The deferred call captures this, so it must not fire once the view is gone.
    m_spellCheck->cancel();
    detach();
}

// The container leads to the layout manager and that to the storage, so a container without a
// layout manager leaves both null. The storage does not retain its listeners, which is why
// detach() has to take the view off again. The selection fields are reset directly, so the
// delegate gets no selection notice for the new text.
void TextView::attach(TextContainer *container)
{
    m_container = Ref<TextContainer>(container);
    container->setTextView(this);
    m_layoutManager = Ref<LayoutManager>(container->layoutManager());
    m_storage = Ref<TextStorage>(m_layoutManager ? m_layoutManager->textStorage() : nullptr);
    if (m_storage)
        m_storage->addLayoutManager(this);
    if (m_widthTracksView)
        resizeEvent(nullptr);
    m_selectedRange = Range(0, 0);
    m_anchor = m_moving = 0;
    m_markedRange = Range(0, 0);
    updateTypingAttributes();
    update();
}

// Composition and the typing step end first, while the storage is still there, and the view leaves
// the storage's listeners before it drops its reference. The drawing view and the container's text
// view are cleared only if they still name this view, since another may have taken its place.
void TextView::detach()
{
    if (hasMarkedText())
        unmarkText();
    m_coalescer->stopCoalescing();
    if (m_layoutManager && m_layoutManager->drawingView() == this)
        m_layoutManager->setDrawingView(nullptr);
    if (m_storage)
        m_storage->removeLayoutManager(this);
    m_storage = {};
    m_layoutManager = {};
    if (m_container && m_container->textView() == this)
        m_container->setTextView(nullptr);
    m_container = {};
}

TextContainer *TextView::textContainer() const
{
    return m_container.get();
}

void TextView::setTextContainer(TextContainer *container)
{
    if (container == m_container.get())
        return;
    detach();
    if (container)
        attach(container);
    else
        update();
}

void TextView::replaceTextStorage(TextStorage *storage)
{
    if (!m_layoutManager || storage == m_storage.get())
        return;
    // The view may hold the only references to its container and layout manager.
    Ref<TextContainer> container = m_container;
    Ref<LayoutManager> layoutManager = m_layoutManager;
    detach();
    // The view is off the old storage by now; attach() then finds the new one through the layout
    // manager.
    layoutManager->replaceTextStorage(storage);
    attach(container.get());
}

LayoutManager *TextView::layoutManager() const
{
    return m_layoutManager.get();
}

TextStorage *TextView::textStorage() const
{
    return m_storage.get();
}

QString TextView::string() const
{
    return m_storage ? m_storage->string() : QString();
}

// Replaces the whole text on the owner's behalf: neither the editable flag nor the delegate's veto
// is consulted, nothing is registered for undo, and textChanged() is used because didChangeText()
// would also tell the delegate. The caret goes to the end through setSelection(), which still
// reports its move.
void TextView::setString(const QString &string)
{
    if (!m_storage)
        return;
    clearMarkedText();
    m_coalescer->stopCoalescing();
    {
        UndoManager::DisabledRegistration off(m_storage->undoManager());
        // Keeps the storage's notice from adjusting a selection that is set outright below.
        m_editingSelf = true;
        m_storage->replaceCharactersInRangeWithAttributedString(Range(0, m_storage->length()),
                                                               AttributedString(string, m_typingAttributes));
        m_editingSelf = false;
    }
    setSelection(Range(string.size(), 0), string.size(), string.size(), false);
    textChanged();
}

// ---- Geometry ----

double TextView::pointScale() const
{
    return LayoutManager::pointScaleForDevice(this);
}

void TextView::setTextContainerInset(QSizeF inset)
{
    m_inset = inset;
    resizeEvent(nullptr);
    update();
}

void TextView::setWidthTracksTextView(bool tracks)
{
    m_widthTracksView = tracks;
    resizeEvent(nullptr);
}

void TextView::setVerticallyResizable(bool resizable)
{
    m_verticallyResizable = resizable;
    sizeToFit();
}

// Scale first, then origin, the reverse of viewRectForContainerRect(). With a scale of 2 and an
// origin of (5, 5), pixel (30, 50) is point (15, 25) of the view and (10, 20) of the container.
QPointF TextView::containerPointForViewPoint(QPointF viewPixels) const
{
    return viewPixels / pointScale() - textContainerOrigin();
}

QRectF TextView::viewRectForContainerRect(const QRectF &containerRect) const
{
    const double scale = pointScale();
    const QRectF r = containerRect.translated(textContainerOrigin());
    return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
}

// In container points. An empty range gives the caret's position and height with zero width, so a
// caller that needs an area has to widen it, as scrollRangeToVisible() does.
QRectF TextView::boundingRectForCharacterRange(Range range) const
{
    if (!m_layoutManager)
        return QRectF();
    LayoutManager *lm = m_layoutManager.get();
    if (range.length == 0) {
        const QRectF caret = lm->insertionPointRectForCharacterIndexInTextContainer(range.location, m_container.get());
        return QRectF(caret.x(), caret.y(), 0, caret.height());
    }
    return lm->boundingRectForGlyphRangeInTextContainer(lm->glyphRangeForCharacterRangeActualCharacterRange(range, nullptr),
                                                        m_container.get());
}

double TextView::usedHeight() const
{
    if (!m_layoutManager)
        return 2 * m_inset.height();
    // The used rectangle is asked for only after layout is complete, as it would otherwise cover
    // just the part laid out so far.
    m_layoutManager->ensureLayoutForTextContainer(m_container.get());
    QRectF used = m_layoutManager->usedRectForTextContainer(m_container.get());
    // The empty line after a final line break is not part of the used rectangle; without it the
    // caret there would fall below the view.
    if (m_layoutManager->extraLineFragmentTextContainer() == m_container.get())
        used = used.united(m_layoutManager->extraLineFragmentUsedRect());
    return used.bottom() + 2 * m_inset.height();
}

// Also called with a null event to fit the container again after a change of inset or tracking. A
// view 420 pixels wide at scale 2 with an inset of 5 gives 420 / 2 - 10 = 200 points; the lower
// bound of 1 keeps the width positive when the insets leave no room.
void TextView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (m_widthTracksView && m_container) {
        const double widthInPoints = width() / pointScale() - 2 * m_inset.width();
        const QSizeF size(std::max(1.0, widthInPoints), m_container->containerSize().height());
        // An unchanged size is not set again, so a change of height alone does not touch the
        // container.
        if (size != m_container->containerSize())
            m_container->setContainerSize(size);
    }
    sizeToFit();
}

QSize TextView::sizeHint() const
{
    return QSize(200, int(std::ceil(usedHeight() * pointScale())));
}

void TextView::sizeToFit()
{
    if (!m_verticallyResizable || !m_layoutManager)
        return;
    // Rounded up so that a fraction of a pixel does not cut off the last line.
    const int height = std::max(minimumHeight(), int(std::ceil(usedHeight() * pointScale())));
    // resize() can lead back here through resizeEvent(); the comparison ends that loop once the
    // height fits.
    if (height != this->height())
        resize(width(), height);
}

// ---- Settings ----

void TextView::setEditable(bool editable)
{
    // Composition ends while the view still accepts changes, since rangeForUserTextChange() finds
    // no range afterwards.
    if (!editable && hasMarkedText())
        unmarkText();
    m_editable = editable;
    setAttribute(Qt::WA_InputMethodEnabled, editable);
}

// Graphics need rich text: switching rich text off also switches graphics off, and
// setImportsGraphics(true) switches rich text on.
void TextView::setRichText(bool richText)
{
    m_richText = richText;
    if (!richText)
        m_importsGraphics = false;
}

void TextView::setImportsGraphics(bool imports)
{
    m_importsGraphics = imports;
    if (imports)
        m_richText = true;
}

void TextView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    // The attribute promises Qt that every pixel gets painted, which holds only while a background
    // without transparency is filled in.
    setAttribute(Qt::WA_OpaquePaintEvent, draws && m_backgroundColor.alpha() == 255);
    update();
}

void TextView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    // Run again because the new colour's alpha decides whether the view counts as opaque.
    setDrawsBackground(m_drawsBackground);
}

// ---- Selection ----

void TextView::setSelectedRange(Range range)
{
    // A not-found range carries a command in its length: 0 selects everything and scrolls to it, 1
    // selects everything without scrolling, 2 puts the caret at the end and scrolls there. Other
    // lengths change nothing.
    const qsizetype length = m_storage ? m_storage->length() : 0;
    if (range.isNotFound()) {
        const qsizetype code = range.length;
        if (code == 0 || code == 1) {
            setSelection(Range(0, length), 0, length, false);
            if (code == 0)
                scrollRangeToVisible(m_selectedRange);
        } else if (code == 2) {
            setSelection(Range(length, 0), length, length, false);
            scrollRangeToVisible(m_selectedRange);
        }
        return;
    }
    // Both ends are clamped to the text, so (8, 5) in a text of 10 characters selects (8, 2), and
    // a negative length counts as 0.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length);
    setSelection(Range(start, end - start), start, end, false);
}

// Sets the selection and reports it. The range must already lie within the text, as it is not
// clamped here. The anchor and the moving end are stored even when the range stays the same,
// because the same characters can be selected from either side; the notices are sent only for a
// different range.
void TextView::setSelection(Range range, qsizetype anchor, qsizetype moving, bool keepDesiredX)
{
    const Range old = m_selectedRange;
    m_anchor = anchor;
    m_moving = moving;
    if (!keepDesiredX)
        m_desiredXValid = false;
    if (old.location == range.location && old.length == range.length)
        return;
    m_selectedRange = range;
    if (!m_editingSelf) {
        // A caret move ends the typing step; typing sets the selection itself.
        m_coalescer->stopCoalescing();
        updateTypingAttributes();
    }
    update();
    // The input method serves whichever object has the focus, so it is asked to query again only
    // if that is this view.
    if (QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                                               Qt::ImSurroundingText | Qt::ImCurrentSelection);
    if (m_delegate)
        m_delegate->textViewDidChangeSelection(this, old);
    // changeText() holds this notice back until the change of text has been announced; the flag
    // records that one is due.
    if (m_holdCaretNews)
        m_caretNewsHeld = true;
    else
        TextViewAccessible::caretMoved(this, old);
    selectionDidChange();
}

// During composition the marked text is what the next input replaces, not the selection. A view
// that cannot be edited answers with the not-found range.
Range TextView::rangeForUserTextChange() const
{
    if (!m_editable || !m_storage)
        return Range::notFound();
    return hasMarkedText() ? m_markedRange : m_selectedRange;
}

// An attachment belongs to its own character, so typed text must not take the attribute over.
void TextView::setTypingAttributes(const AttributeDictionary &attributes)
{
    m_typingAttributes = attributes.without(AttachmentAttributeName);
}

// A selection lends the attributes of its first character, a caret those of the character before
// it. In "ab\ncd" a caret at 3 first looks at the line break at 2 and moves on to the "c" at 3. In
// "ab\n" a caret at 3 stays with the line break, as nothing follows it.
void TextView::updateTypingAttributes()
{
    if (!m_storage || m_storage->length() == 0)
        return; // an empty text keeps what the owner set
    const qsizetype length = m_storage->length();
    qsizetype index = m_selectedRange.length > 0 ? m_selectedRange.location : m_selectedRange.location - 1;
    // At the start of a paragraph the caret takes the paragraph's first character.
    if (index >= 0 && index < length && m_selectedRange.length == 0 && m_storage->string().at(index) == u'\n' &&
        index + 1 < length)
        ++index;
    // A caret at 0 arrives here with index -1 and takes the first character.
    index = std::clamp<qsizetype>(index, 0, length - 1);
    AttributeDictionary attributes = m_storage->attributesAtIndex(index);
    // Links are not continued by typing next to them.
    if (m_selectedRange.length == 0)
        attributes = attributes.without(LinkAttributeName);
    setTypingAttributes(attributes);
}

// ---- Changing the text ----

UndoManager *TextView::undoManager() const
{
    // The delegate's manager comes before the storage's own; changeText() then puts the chosen one
    // on the storage.
    if (m_delegate)
        if (UndoManager *um = const_cast<TextViewDelegate *>(m_delegate)->undoManagerForTextView(
                const_cast<TextView *>(this)))
            return um;
    return m_storage ? m_storage->undoManager() : nullptr;
}

TextViewSharedData *TextView::sharedData() const
{
    return m_coalescer.get();
}

void TextView::breakUndoCoalescing()
{
    m_coalescer->stopCoalescing();
}

// Has to be asked before each user change. The first request that gets past the checks opens the
// editing session and tells the delegate, even if the delegate then refuses the change. The flag
// is set before that call, so a nested request does not announce the session twice.
bool TextView::shouldChangeTextInRangeReplacementString(Range range, const QString &replacement)
{
    if (!m_editable || !m_storage || range.isNotFound())
        return false;
    if (!m_inEditingSession) {
        m_inEditingSession = true;
        if (m_delegate)
            m_delegate->textDidBeginEditing(this);
    }
    return !m_delegate || m_delegate->textViewShouldChangeTextInRangeReplacementString(this, range, replacement);
}

void TextView::didChangeText()
{
    textChanged();
    if (m_delegate)
        m_delegate->textDidChange(this);
}

// What follows any change of the whole view's making, kept apart from didChangeText() so that
// setString() can do it without telling the delegate.
void TextView::textChanged()
{
    sizeToFit();
    update();
    scheduleSpellCheck(m_selectedRange);
}

// The path of user changes; returns false with the text untouched if the change is refused. With
// asTyping the coalescer makes the edit, so that it can join the current typing step; otherwise
// the typing step ends and the edit stands alone for undo.
bool TextView::changeText(Range range, const AttributedString &string, bool asTyping)
{
    if (!shouldChangeTextInRangeReplacementString(range, string.string()))
        return false;
    UndoManager *um = undoManager();
    // Set only if it differs, because changing the manager drops the actions recorded on the old
    // one.
    if (um && um != m_storage->undoManager())
        m_storage->setUndoManager(um);
    if (!m_allowsUndo)
        um = nullptr;
    // What a reader is told went, taken before it goes.
    const QString removed = QAccessible::isActive() ? this->string().mid(range.location, range.length) : QString();
    // A reader reads the character the caret passed: the text changes first, then the caret.
    const Range selectedBefore = m_selectedRange;
    m_holdCaretNews = true;
    m_caretNewsHeld = false;
    // From here to the new selection, the storage's notice must leave the selection alone, and
    // setSelection() must not end the typing step that is under way.
    m_editingSelf = true;
    if (asTyping) {
        m_coalescer->replace(m_storage.get(), um, range, string);
    } else {
        m_coalescer->stopCoalescing();
        // Registration is off for this block only if the view does not allow undo.
        UndoManager::DisabledRegistration off(m_allowsUndo ? nullptr : m_storage->undoManager());
        m_storage->beginEditing();
        m_storage->replaceCharactersInRangeWithAttributedString(range, string);
        m_storage->endEditing();
    }
    // The caret goes behind the new text: replacing (2, 3) with four characters puts it at 6.
    // Until it is set, the old selection may reach past the end of a shortened text.
    const qsizetype caret = range.location + string.length();
    setSelection(Range(caret, 0), caret, caret, false);
    m_editingSelf = false;
    // After a delete or a paste the caret takes its new neighbour's look; typing keeps its own.
    if ((!asTyping || string.length() == 0) && m_storage->length() > 0)
        updateTypingAttributes();
    if (!asTyping)
        m_coalescer->stopCoalescing();
    scheduleSpellCheck(Range(range.location, string.length()));
    TextViewAccessible::textChanged(this, int(range.location), removed, string.string());
    m_holdCaretNews = false;
    // The caret's move is told now, measured from the selection before the edit.
    if (m_caretNewsHeld) {
        m_caretNewsHeld = false;
        TextViewAccessible::caretMoved(this, selectedBefore);
    }
    // The delegate hears of the change last, when selection, typing attributes and accessibility
    // have caught up with the text.
    didChangeText();
    return true;
}

bool TextView::replaceRangeWithAttributedStringAsUserChange(Range range, const AttributedString &string)
{
    if (hasMarkedText())
        unmarkText();
    return changeText(range, string, false);
}

// An empty string matters only during composition, where it takes the composed text away.
void TextView::insertText(const QString &string)
{
    if (string.isEmpty() && !hasMarkedText())
        return;
    if (hasMarkedText())
        clearMarkedText();
    // Asked only after the composition is cleared, as until then the answer would be the marked
    // range.
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return;
    changeText(range, AttributedString(string, m_typingAttributes), true);
}

void TextView::deleteRange(Range range, bool asTyping)
{
    if (range.length <= 0)
        return;
    const AttributeDictionary typing = m_typingAttributes;
    // The length is looked at only after a deletion that took place; a refused one leaves the
    // typing attributes alone.
    if (changeText(range, AttributedString(), asTyping) && m_storage->length() == 0)
        m_typingAttributes = typing; // deleting everything keeps the formatting for what comes next
}

// ---- Edits made by others ----

void TextView::textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *, unsigned editedMask,
                                                                    Range newCharRange, qsizetype changeInLength,
                                                                    Range)
{
    // Called for every pass of the storage, including those of this view, which need no more than
    // a repaint because the method that made the edit sets the selection itself.
    update();
    if (m_editingSelf)
        return;
    if (editedMask & TextStorage::EditedCharacters) {
        const qsizetype length = m_storage->length();
        UndoManager *um = m_storage->undoManager();
        if (um && (um->isUndoing() || um->isRedoing())) {
            // Undo and redo select what they put back.
            m_selectedRange = newCharRange;
            m_anchor = newCharRange.location;
            m_moving = newCharRange.end();
        } else {
            // Carries a position over the edit. If (2, 3) is replaced by five characters, the new
            // range is (2, 5), the change is 2 and the old end is 7 - 2 = 5: position 8 becomes 10
            // and 1 stays. If (2, 3) is deleted, the new range is (2, 0), so 4, inside the deleted
            // text, falls back to 2 and 8 becomes 5.
            const qsizetype oldEnd = newCharRange.end() - changeInLength;
            auto shift = [&](qsizetype p) {
                if (p >= oldEnd)
                    return p + changeInLength;
                if (p > newCharRange.location)
                    return std::min(p, newCharRange.end());
                return p;
            };
            const qsizetype start = shift(m_selectedRange.location);
            const qsizetype end = shift(m_selectedRange.end());
            m_selectedRange = Range(start, end - start);
            m_anchor = start;
            m_moving = end;
        }
        // The location is clamped first, since the room left for the length depends on it.
        m_selectedRange.location = std::clamp<qsizetype>(m_selectedRange.location, 0, length);
        m_selectedRange.length = std::clamp<qsizetype>(m_selectedRange.length, 0, length - m_selectedRange.location);
        // The marked positions belonged to the text before the edit, so the composition is
        // dropped.
        m_markedRange = Range(0, 0);
        m_desiredXValid = false;
        updateTypingAttributes();
    }
    // Also needed for attributes alone, as a new font can change the height.
    sizeToFit();
    if (editedMask & TextStorage::EditedCharacters)
        scheduleSpellCheck(newCharRange);
}

// ---- Leaving vertically ----

bool TextView::willExitWithSelectorExitPoint(const QString &selector, QPointF *exitPoint)
{
    // Decides whether a vertical move leaves the text and where. A line move leaves only from the
    // last or first line, recognised by edges within half a point of each other: bottoms at 40 and
    // 40.2 are the same line, 40 and 56 are not. Page moves leave from anywhere. The exit point is
    // in container points and is filled in even when the answer is false.
    const QRectF s = boundingRectForCharacterRange(m_selectedRange);
    QPointF point = s.topLeft();
    bool exits = true;
    const qsizetype length = m_storage ? m_storage->length() : 0;
    if (selector == QLatin1String("moveDown:") || selector == QLatin1String("scrollPageDown:")) {
        point = QPointF(s.x(), s.bottom());
        // The insertion point at the end stands on the last line, also after a final line break.
        const QRectF last = boundingRectForCharacterRange(Range(length, 0));
        if (selector == QLatin1String("moveDown:") && std::abs(s.bottom() - last.bottom()) > 0.5)
            exits = false;
    } else if (selector == QLatin1String("moveUp:") || selector == QLatin1String("scrollPageUp:")) {
        const QRectF first = boundingRectForCharacterRange(Range(0, 0));
        if (selector == QLatin1String("moveUp:") && std::abs(s.y() - first.y()) > 0.5)
            exits = false;
    }
    if (exitPoint)
        *exitPoint = point;
    return exits;
}

// Takes x in container points, so a caret arriving from above keeps its column.
void TextView::selectFirstLineNearXPosition(double x)
{
    if (!m_layoutManager)
        return;
    const qsizetype length = m_storage->length();
    // Adding the caret's rectangle gives the bounds a line's height even when the text is empty.
    const QRectF bounds = boundingRectForCharacterRange(Range(0, length)).united(boundingRectForCharacterRange(Range(0, 0)));
    double fraction = 0;
    // One point below the top edge lies within the first line.
    qsizetype index = m_layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        QPointF(x, bounds.y() + 1), m_container.get(), &fraction);
    // Past the middle of a character the caret goes behind it, so a fraction of 0.7 at index 3
    // gives 4. It stays in front of a line break, as behind it the caret would stand on the second
    // line.
    if (index < length && fraction > 0.5 && m_storage->string().at(index) != u'\n')
        ++index;
    index = std::clamp<qsizetype>(index, 0, length);
    setSelection(Range(index, 0), index, index, false);
}

// The counterpart for a caret arriving from below, aiming one point above the bottom edge. The
// caret at the end of the text is included in the bounds because after a final line break it
// stands on a line of its own.
void TextView::selectLastLineNearXPosition(double x)
{
    if (!m_layoutManager)
        return;
    const qsizetype length = m_storage->length();
    const QRectF bounds =
        boundingRectForCharacterRange(Range(0, length)).united(boundingRectForCharacterRange(Range(length, 0)));
    double fraction = 0;
    qsizetype index = m_layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        QPointF(x, bounds.bottom() - 1), m_container.get(), &fraction);
    if (index < length && fraction > 0.5)
        ++index;
    // After a final line break the last line is the empty one below it.
    if (length > 0 && m_storage->string().at(length - 1) == u'\n' &&
        boundingRectForCharacterRange(Range(length, 0)).bottom() > bounds.bottom() - 2)
        index = length;
    index = std::clamp<qsizetype>(index, 0, length);
    setSelection(Range(index, 0), index, index, false);
}

// ---- Scrolling ----

void TextView::scrollRangeToVisible(Range range)
{
    // The delegate may do the scrolling itself; otherwise the nearest enclosing scroll area does,
    // and those further out are left as they are.
    if (!m_layoutManager || range.isNotFound())
        return;
    // One pixel is added to the width because the rectangle of a caret has none.
    const QRectF rect = viewRectForContainerRect(boundingRectForCharacterRange(range)).adjusted(0, 0, 1, 0);
    if (m_delegate && m_delegate->textViewScrollRectToVisible(this, rect))
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (QWidget *content = area->widget()) {
                const QRect r = QRect(mapTo(content, rect.topLeft().toPoint()), rect.size().toSize());
                // ensureVisible() takes a point and margins around it, so half the size on each
                // side of the centre covers the rectangle: a width of 40 gives a margin of 21.
                area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
            }
            return;
        }
    }
}

// ---- Drawing ----

bool TextView::shouldDrawAsFirstResponder() const
{
    // A focused view in an inactive window does not count, so its selection takes the inactive
    // colour.
    return hasFocus() && isActiveWindow();
}

void TextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double scale = pointScale();
    // From here on the painter works in points, so the clip and the view's size are divided by the
    // scale: 600 pixels at scale 1.5 are 400 points.
    painter.scale(scale, scale);
    painter.setClipRect(QRectF(QPointF(event->rect().topLeft()) / scale, QSizeF(event->rect().size()) / scale));
    drawInRect(&painter, QRectF(0, 0, width() / scale, height() / scale));
}

// Draws in points, from back to front: background, selection, glyphs, then the caret. The
// container's origin is taken relative to rect, so the text can be drawn somewhere other than the
// view's corner.
void TextView::drawInRect(QPainter *painter, const QRectF &rect)
{
    painter->save();
    if (m_drawsBackground)
        drawViewBackgroundInRect(painter, rect);
    if (m_layoutManager) {
        LayoutManager *lm = m_layoutManager.get();
        const QPointF origin = rect.topLeft() + textContainerOrigin();
        // Stays set after drawing; detach() clears it if it still names this view.
        lm->setDrawingView(this);
        // Only the lines the painter will show are drawn (long notes repaint a caret often).
        Range glyphs = lm->glyphRangeForTextContainer(m_container.get());
        // The clip is moved into container coordinates before the layout manager is asked which
        // glyphs it touches.
        if (painter->hasClipping())
            glyphs = glyphs.intersection(lm->glyphRangeForBoundingRectInTextContainer(
                painter->clipBoundingRect().translated(-origin), m_container.get()));
        lm->drawBackgroundForGlyphRangeAtPoint(glyphs, origin, painter);
        // The selection is drawn here only if the layout manager did not already do so in its
        // background pass.
        if (m_selectedRange.length > 0 && !lm->drawsSelectionInBackgroundPass()) {
            const QColor color = palette().color(shouldDrawAsFirstResponder() ? QPalette::Active : QPalette::Inactive,
                                                 QPalette::Highlight);
            lm->drawSelectionForGlyphRangeInTextContainerAtPoint(m_selectedRange, m_container.get(), origin, color,
                                                                 painter);
        }
        lm->drawGlyphsForGlyphRangeAtPoint(glyphs, origin, painter);
        // While something is dragged over the text, the mark at the drop position replaces the
        // ordinary caret, also in a view without focus.
        if (m_dropIndex >= 0) {
            const QRectF caret =
                lm->insertionPointRectForCharacterIndexInTextContainer(m_dropIndex, m_container.get());
            if (!caret.isNull())
                painter->fillRect(caret.translated(origin), palette().color(QPalette::Text));
        } else if (m_selectedRange.length == 0 && hasFocus() && m_editable) {
            drawCaret(painter, origin);
        }
    }
    painter->restore();
}

void TextView::drawViewBackgroundInRect(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, m_backgroundColor);
}

void TextView::drawCaret(QPainter *painter, QPointF origin)
{
    // The selection within the composition counts from the start of the marked text: marked text
    // at 10 with its selection at 2 puts the caret at 12.
    const qsizetype index =
        hasMarkedText() ? m_markedRange.location + m_markedSelection.location : m_selectedRange.location;
    const QRectF caret =
        m_layoutManager->insertionPointRectForCharacterIndexInTextContainer(index, m_container.get());
    if (caret.isNull())
        return;
    // The width is 1.5 pixels at any scale: at scale 2 it is 0.75 points, which the painter
    // doubles.
    painter->fillRect(QRectF(caret.x() + origin.x(), caret.y() + origin.y(), 1 / pointScale() * 1.5, caret.height()),
                      palette().color(QPalette::Text));
}

} // namespace platform
