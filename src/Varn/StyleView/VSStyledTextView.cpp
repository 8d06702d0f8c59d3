/*
 * Applies named-style shortcuts and text colours to the selected text, or to the typing style when
 * there is only a caret. Styles found in the storage or in the typing attributes are not altered
 * by the shortcut: it changes copies and then stores those. For a selection the view first asks
 * shouldChangeTextInRangeReplacementString, then edits between beginEditing and endEditing, and
 * calls didChangeText last. At a caret only the typing attributes change, so that sequence is not
 * used.
 */
#include "Varn/StyleView/VSStyledTextView.h"

#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Platform/Text/AttributeNames.h"

#include <QKeyEvent>

using platform::Range;
using platform::Ref;

namespace {

// Reads a style from an attribute value. A styled storage resolves the value itself; without one
// the variant must hold the reference directly, and anything else gives a null reference.
Ref<VSStyle> styleIn(const VSStyledTextStorage *storage, const QVariant &value)
{
    if (storage)
        return storage->styleForRunAttributeValue(value);
    return value.canConvert<Ref<VSStyle>>() ? value.value<Ref<VSStyle>>() : Ref<VSStyle>();
}

} // namespace

VSStyledTextView::VSStyledTextView(QWidget *parent) : platform::TextView(parent) {}

VSStyledTextView::VSStyledTextView(platform::TextContainer *container, QWidget *parent)
    : platform::TextView(container, parent)
{
}

VSStyledTextView::~VSStyledTextView() = default;

VSStyledTextStorage *VSStyledTextView::styledTextStorage() const
{
    // Null both when there is no storage and when it is of another kind, so callers need a single
    // check.
    return dynamic_cast<VSStyledTextStorage *>(textStorage());
}

QList<Ref<VSStyle>> VSStyledTextView::effectiveSelectedStyles() const
{
    QList<Ref<VSStyle>> styles;
    VSStyledTextStorage *storage = styledTextStorage();
    if (!storage)
        return styles;
    const Range selection = selectedRange();
    // A selection that reaches past the end of the text is treated like a caret, so the loop below
    // stays within the storage.
    if (selection.length == 0 || selection.end() > storage->length()) {
        if (Ref<VSStyle> typing = styleIn(storage, typingAttributes().value(VSStyleAttributeName)))
            styles.append(typing);
        return styles;
    }
    qsizetype index = selection.location;
    while (index < selection.end()) {
        Range run;
        Ref<VSStyle> style = storage->styleAtIndex(index, &run);
        if (style && !styles.contains(style))
            styles.append(style);
        // Moves to the next run, by at least one character so that an empty run cannot stall the
        // loop. For a selection from 3 to 9 over runs 0 to 5 and 5 to 12, the index goes 3, 5, 12
        // and the loop ends.
        index = std::max(run.end(), index + 1);
    }
    return styles;
}

Ref<VSStyle> VSStyledTextView::firstEffectiveSelectedStyle() const
{
    const QList<Ref<VSStyle>> styles = effectiveSelectedStyles();
    return styles.isEmpty() ? Ref<VSStyle>() : styles.first();
}

bool VSStyledTextView::applyNamedStyleShortcut(const QKeyEvent *event)
{
    VSStyledTextStorage *storage = styledTextStorage();
    // A text that cannot change keeps its styles too.
    if (!storage || !storage->baseStyle() || !storage->baseStyle()->context() || !isEditable())
        return false;
    VSNamedStyleList *list = storage->baseStyle()->context()->namedStyleList();
    // Asked before any copy is made, so a key that is no shortcut costs little and goes on to
    // normal typing.
    if (!list || !list->canHandleKeyDown(event))
        return false;
    const Range selection = selectedRange();
    if (selection.length == 0) {
        // The typing style is the view's own: change a copy of it.
        Ref<VSStyle> typing = styleIn(storage, typingAttributes().value(VSStyleAttributeName));
        // Without a typing style a new one is made in the base style's context.
        Ref<VSStyle> changed = typing ? typing->copy() : platform::make<VSStyle>(storage->baseStyle()->context());
        if (!list->applyNamedStyleForEventToStyles(event, {changed}))
            return false;
        setTypingStyle(changed);
        return true;
    }
    // Run styles are values the storage shares: change copies and put them back, as one change.
    struct Piece {
        Range range;
        Ref<VSStyle> style;
    };
    QList<Piece> pieces;
    // Collects one piece per run, cut to the selection: runs 0 to 5 and 5 to 12 under a selection
    // from 3 to 9 give pieces at 3 of length 2 and at 5 of length 4. The runs are all read before
    // the first write, since setting styles may change them.
    for (qsizetype index = selection.location; index < selection.end();) {
        Range run;
        Ref<VSStyle> style = storage->styleAtIndex(index, &run);
        const Range piece = run.intersection(selection);
        Ref<VSStyle> changed = style ? style->copy() : platform::make<VSStyle>(storage->baseStyle()->context());
        pieces.append({piece.length > 0 ? piece : Range(index, 1), changed});
        index = std::max(run.end(), index + 1);
    }
    // These are references to the same copies the pieces hold, so what the list changes here is
    // what gets stored below. If the list refuses, the storage has not been touched.
    QList<Ref<VSStyle>> copies;
    for (const Piece &piece : pieces)
        copies.append(piece.style);
    if (!list->applyNamedStyleForEventToStyles(event, copies))
        return false;
    if (!shouldChangeTextInRangeReplacementString(selection, QString()))
        return true; // the key is used up even when the text refuses
    storage->beginEditing();
    for (const Piece &piece : pieces)
        storage->setStyleRange(piece.style.get(), piece.range);
    storage->endEditing();
    didChangeText();
    updateRuler();
    return true;
}

// Stores the style itself beside the text attributes derived from it, so that a later read of the
// typing attributes finds the style again. It needs a styled storage; both callers have checked
// for one.
void VSStyledTextView::setTypingStyle(const Ref<VSStyle> &style)
{
    VSStyledTextStorage *storage = styledTextStorage();
    platform::AttributeDictionary attributes =
        VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(style.get(), storage->attributeMap());
    attributes.setValue(VSStyleAttributeName, QVariant::fromValue(style));
    setTypingAttributes(attributes);
}

void VSStyledTextView::changeTextColor(const QColor &color)
{
    platform::TextStorage *text = textStorage();
    if (!text || !isEditable())
        return;
    VSStyledTextStorage *storage = styledTextStorage();
    const Range selection = selectedRange();
    if (selection.length == 0) {
        // With a base style the colour goes into a copy of the typing style. Otherwise it is a
        // plain text attribute.
        if (storage && storage->baseStyle()) {
            Ref<VSStyle> typing = styleIn(storage, typingAttributes().value(VSStyleAttributeName));
            Ref<VSStyle> changed = typing ? typing->copy() : platform::make<VSStyle>(storage->baseStyle()->context());
            changed->setValueForAttribute(color, VSFontFillColorStyleAttribute);
            setTypingStyle(changed);
        } else {
            setTypingAttributes(typingAttributes().withValue(platform::ForegroundColorAttributeName, color));
        }
        return;
    }
    if (!shouldChangeTextInRangeReplacementString(selection, QString()))
        return;
    text->beginEditing();
    // The same choice as at a caret: the colour is set as a style value where there are styles,
    // else directly on the text.
    if (storage && storage->baseStyle())
        storage->setValueForAttributeRange(color, VSFontFillColorStyleAttribute, selection);
    else
        text->addAttributeValueRange(platform::ForegroundColorAttributeName, color, selection);
    text->endEditing();
    didChangeText();
}

void VSStyledTextView::updateRuler() {}

void VSStyledTextView::keyPressEvent(QKeyEvent *event)
{
    // While an input method is composing text, keys belong to it, so shortcuts are not tried.
    if (!hasMarkedText() && applyNamedStyleShortcut(event)) {
        event->accept();
        return;
    }
    platform::TextView::keyPressEvent(event);
}
