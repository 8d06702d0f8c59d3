/*
 * Presents a TextView to Qt's accessibility layer and reports the view's changes to it. The
 * factory wraps a TextView in an element that keeps no text or selection of its own: it reads the
 * view again on every call, so its answers follow the current state. Edits from a reader all end
 * in replaceText, which holds the editable check and the clamping, and unit lookups end in
 * boundaryOfText. caretMoved and textChanged carry news the other way, from view to reader, and
 * return at once while accessibility is inactive. Offsets are QString positions, that is UTF-16
 * units.
 */
#include "Platform/TextView/TextViewAccessible.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace platform {

namespace {

class TextViewElement : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TextViewElement(TextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The cast holds because the constructor accepts nothing but a TextView.
    TextView *view() const { return static_cast<TextView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        // The editing interface is offered only while the view is editable. The check runs on each
        // call, so switching the view to read-only takes effect without a new element.
        if (type == QAccessible::EditableTextInterface && view()->isEditable())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = view()->isEditable();
        state.readOnly = !state.editable;
        state.multiLine = !view()->isFieldEditor();
        state.selectableText = view()->isSelectable();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->string();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        // This path does not pass through interface_cast, so the editable check inside replaceText
        // is what keeps a read-only view unchanged here.
        if (t == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // Text, caret and selection.
    QString text(int start, int end) const override
    {
        const QString s = view()->string();
        start = std::clamp(start, 0, int(s.size()));
        // A negative end means the end of the text, and end is never allowed below start. With 10
        // characters, (4, -1) gives 4 to 10, while (6, 2) becomes 6 to 6 and gives an empty
        // string.
        end = std::clamp(end < 0 ? int(s.size()) : end, start, int(s.size()));
        return s.mid(start, end - start);
    }
    int characterCount() const override { return int(view()->string().size()); }
    void selection(int index, int *start, int *end) const override
    {
        const Range range = view()->selectedRange();
        *start = *end = 0;
        // A bare caret is not a selection: both outputs stay 0, in step with selectionCount, which
        // reports 0 for it.
        if (index != 0 || range.length == 0)
            return;
        *start = int(range.location);
        *end = int(range.location + range.length);
    }
    int selectionCount() const override { return view()->selectedRange().length > 0 ? 1 : 0; }
    // The view is given one range, so adding a selection replaces the present one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Removing the selection keeps the text and leaves a caret at the old end.
        if (index == 0)
            view()->setSelectedRange(Range(view()->selectedRange().end(), 0));
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            view()->setSelectedRange(TextViewAccessible::selectionOfOffsets(start, end, characterCount()));
    }
    int cursorPosition() const override { return int(view()->insertionPoint()); }
    void setCursorPosition(int position) override
    {
        view()->setSelectedRange(Range(std::clamp(position, 0, characterCount()), 0));
    }
    QRect characterRect(int offset) const override
    {
        // The position after the last character is valid for a caret but has no character, so it
        // gets an empty rectangle.
        if (offset < 0 || offset >= characterCount())
            return QRect();
        // The character's box goes from container to view to screen coordinates. Rounding outward
        // to whole pixels happens before the screen step, which moves only the corner and keeps
        // the size.
        const QRect local = view()->viewRectForContainerRect(view()->boundingRectForCharacterRange(Range(offset, 1)))
                                .toAlignedRect();
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        LayoutManager *layout = view()->layoutManager();
        const QPoint local = view()->mapFromGlobal(point);
        // The point arrives in screen coordinates. Outside the view, or without a layout manager,
        // the answer is -1 rather than the nearest character.
        if (!layout || !view()->rect().contains(local))
            return -1;
        double fraction = 0;
        const qsizetype index = layout->characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(
            view()->containerPointForViewPoint(local), view()->textContainer(), &fraction);
        return int(std::clamp<qsizetype>(index, 0, characterCount()));
    }
    void scrollToSubstring(int start, int end) override
    {
        view()->scrollRangeToVisible(Range(start, std::max(0, end - start)));
    }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        // The whole text is reported as a single run with no attributes.
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        TextViewAccessible::boundaryOfText(view()->string(), offset, type, start, end);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        const QString s = view()->string();
        TextViewAccessible::boundaryOfText(s, offset, type, start, end);
        // The unit around offset already starts the text, so nothing precedes it.
        if (*start <= 0) {
            *start = *end = 0;
            return QString();
        }
        // The character just before the current unit belongs to the previous one, so looking up
        // start - 1 yields that unit.
        TextViewAccessible::boundaryOfText(s, *start - 1, type, start, end);
        return text(*start, *end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        const QString s = view()->string();
        TextViewAccessible::boundaryOfText(s, offset, type, start, end);
        if (*end >= int(s.size())) {
            *start = *end = int(s.size());
            return QString();
        }
        // The end is exclusive, so it is already the first offset of the next unit.
        TextViewAccessible::boundaryOfText(s, *end, type, start, end);
        return text(*start, *end);
    }

    // A reader's edit is a user change: the delegate is asked, and it undoes in one step.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        TextView *v = view();
        if (!v->isEditable())
            return;
        const int count = characterCount();
        start = std::clamp(start, 0, count);
        end = std::clamp(end < 0 ? count : end, start, count);
        // Closes any run of typing first, so that the reader's edit does not merge into the undo
        // step before it.
        v->breakUndoCoalescing();
        v->replaceRangeWithAttributedStringAsUserChange(Range(start, end - start),
                                                        AttributedString(text, v->typingAttributes()));
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<TextView *>(object))
        return new TextViewElement(view);
    // Null tells Qt that this factory does not handle the object, and it goes on to others.
    return nullptr;
}

} // namespace

void TextViewAccessible::installFactory()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

void TextViewAccessible::caretMoved(TextView *view, Range old)
{
    if (!QAccessible::isActive())
        return;
    const Range now = view->selectedRange();
    QAccessibleTextCursorEvent event(view, int(view->insertionPoint()));
    QAccessible::updateAccessibility(&event);
    // A reader says what became selected or unselected only when told the selection changed.
    if (old.length > 0 || now.length > 0) {
        QAccessibleTextSelectionEvent selection(view, int(now.location), int(now.end()));
        QAccessible::updateAccessibility(&selection);
    }
}

void TextViewAccessible::textChanged(TextView *view, int position, const QString &removed, const QString &inserted)
{
    if (!QAccessible::isActive())
        return;
    // A replacement is told as a removal followed by an insertion at the same position, the order
    // in which the offsets make sense.
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(view, position, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(view, position, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

Range TextViewAccessible::selectionOfOffsets(int start, int end, int count)
{
    start = std::clamp(start, 0, count);
    // Direction is dropped: with a count of 10, (5, 2) gives location 2 and length 3, and (7, -1)
    // gives location 7 and length 3.
    end = std::clamp(end < 0 ? count : end, 0, count);
    return Range(std::min(start, end), std::abs(end - start));
}

void TextViewAccessible::boundaryOfText(const QString &s, int offset, QAccessible::TextBoundaryType type, int *start,
                                        int *end)
{
    const int count = int(s.size());
    offset = std::clamp(offset, 0, count);
    if (type == QAccessible::NoBoundary || count == 0) {
        *start = 0;
        *end = count;
        return;
    }
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        // The search starts before offset, so a break belongs to the line it ends: in "ab\ncd",
        // offset 2 gives 0 to 3 and offset 3 gives 3 to 5. Offset 0 is handled apart because
        // lastIndexOf takes -1 to mean the last character.
        const int before = offset > 0 ? int(s.lastIndexOf(u'\n', offset - 1)) : -1;
        const int after = int(s.indexOf(u'\n', offset));
        *start = before + 1;
        *end = after < 0 ? count : after + 1;
        return;
    }
    const QTextBoundaryFinder::BoundaryType finderType = type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
                                                         : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                                                                 : QTextBoundaryFinder::Grapheme;
    QTextBoundaryFinder finder(finderType, s);
    finder.setPosition(offset);
    // At the end of the text there is no unit ahead, so the last one is used. Elsewhere a boundary
    // starts its own unit: for words in "ab cd", offset 1 gives 0 to 2 and offset 2 gives the
    // blank, 2 to 3.
    if (offset >= count) {
        *end = count;
        *start = int(finder.toPreviousBoundary());
    } else {
        *start = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
        // toPreviousBoundary may have moved the finder, so it is put back before searching
        // forward.
        finder.setPosition(offset);
        const qsizetype next = finder.toNextBoundary();
        *end = next < 0 ? count : int(next);
    }
    *start = std::max(*start, 0);
}

} // namespace platform
