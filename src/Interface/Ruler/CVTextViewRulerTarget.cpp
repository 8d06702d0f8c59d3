/*
 * Connects a ruler to a text view: it reports where the text lies and which paragraph style is
 * current, and writes a changed style back. Reads take the style from the selection's first
 * character or from the typing attributes. A write is widened to whole paragraphs, offered to the
 * view for approval, applied to the storage, and then carried into the typing attributes. Storage
 * with a base style receives modified VSStyle copies, and other storage receives a plain paragraph
 * style attribute. The methods accept a missing view.
 */
#include "Interface/Ruler/CVTextViewRulerTarget.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/StyleView/VSStyledTextView.h"

#include <QFontMetricsF>

#include <algorithm>

using platform::ParagraphStyle;
using platform::Range;
using platform::Ref;

namespace {

const char *const UsesRulerProperty = "usesRuler";

std::optional<ParagraphStyle> paragraphStyleIn(const QVariant &value)
{
    // canConvert alone would also accept types that merely have a registered conversion, so the
    // exact type is required. A missing attribute arrives as an invalid QVariant and gives
    // nullopt.
    if (value.canConvert<ParagraphStyle>() && value.typeId() == qMetaTypeId<ParagraphStyle>())
        return value.value<ParagraphStyle>();
    return std::nullopt;
}

// The line separator U+2028 counts as a paragraph end here too, which decides how far a style
// change reaches.
bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0x2028);
}

} // namespace

CVTextViewRulerTarget::CVTextViewRulerTarget(platform::TextView *view) : m_view(view) {}

CVTextViewRulerTarget::~CVTextViewRulerTarget() = default;

bool CVTextViewRulerTarget::usesRuler(const platform::TextView *view)
{
    if (!view)
        return false;
    const QVariant flag = view->property(UsesRulerProperty);
    // An unset property reads as an invalid QVariant. The default is then on, except for field
    // editors; an explicit flag overrides either.
    return flag.isValid() ? flag.toBool() : !view->isFieldEditor();
}

void CVTextViewRulerTarget::setUsesRuler(platform::TextView *view, bool flag)
{
    if (view)
        view->setProperty(UsesRulerProperty, flag);
}

bool CVTextViewRulerTarget::measureViewWillMakeTarget(QWidget *)
{
    return usesRuler(m_view);
}

QWidget *CVTextViewRulerTarget::measureViewTargetCoordinateSystemView(QWidget *)
{
    return m_view;
}

_CVMeasureRange CVTextViewRulerTarget::measureViewRange(QWidget *)
{
    if (!m_view)
        return {};
    // In the view's points, inside its inset and the line fragment padding.
    const double padding = m_view->textContainer() ? m_view->textContainer()->lineFragmentPadding() : 0;
    const double inset = m_view->textContainerInset().width();
    const double scale = m_view->pointScale() > 0 ? m_view->pointScale() : 1;
    const double width = m_view->width() / scale - 2 * inset;
    // A view 600 wide at scale 1.5 is 400 points; an inset of 10 and padding of 5 on both sides
    // give {15, 370}. The clamp keeps a very narrow view from yielding a negative length.
    return {inset + padding, std::max(0.0, width - 2 * padding)};
}

std::optional<ParagraphStyle> CVTextViewRulerTarget::measureViewParagraphStyle(QWidget *)
{
    if (!m_view)
        return std::nullopt;
    platform::TextStorage *text = m_view->textStorage();
    const Range selection = m_view->selectedRange();
    std::optional<ParagraphStyle> style;
    // A selection spanning several styles reports that of its first character. The bounds test
    // keeps the index valid; a caret falls through to the typing attributes, which govern the next
    // input.
    if (text && selection.length > 0 && selection.location < text->length())
        style = paragraphStyleIn(text->attributeAtIndex(platform::ParagraphStyleAttributeName, selection.location));
    else
        style = paragraphStyleIn(m_view->typingAttributes().value(platform::ParagraphStyleAttributeName));
    return style.value_or(ParagraphStyle::defaultParagraphStyle());
}

double CVTextViewRulerTarget::measureViewLineHeight(QWidget *)
{
    // The style's own height is preferred; without a styled view or an effective style, the widget
    // font's height is used.
    if (auto *styled = qobject_cast<VSStyledTextView *>(m_view.data()))
        if (Ref<VSStyle> style = styled->firstEffectiveSelectedStyle())
            return style->textHeightIgnoringLineSpacing();
    return m_view ? QFontMetricsF(m_view->font()).height() : 0;
}

// Widens the selection to full paragraphs. In "ab\ncd\nef" a caret at 4 gives start 3 and length
// 3, which is "cd" and its separator. An empty range is a valid answer, for a caret in an empty
// last paragraph, and differs from notFound, which means there is no text or the view is not
// editable.
Range CVTextViewRulerTarget::rangeForUserParagraphAttributeChange(const platform::TextView *view)
{
    platform::TextStorage *text = view ? view->textStorage() : nullptr;
    if (!text || !view->isEditable())
        return Range::notFound();
    const QString string = text->string();
    const Range selection = view->selectedRange();
    // Clamping keeps the character lookups below within the string even if the selection reaches
    // past its end.
    qsizetype start = std::clamp<qsizetype>(selection.location, 0, string.size());
    qsizetype end = std::clamp<qsizetype>(selection.end(), start, string.size());
    while (start > 0 && !isParagraphSeparator(string.at(start - 1)))
        --start;
    // The paragraph the selection ends in, with its separator.
    if (end == start || end == 0 || !isParagraphSeparator(string.at(end - 1))) {
        while (end < string.size() && !isParagraphSeparator(string.at(end)))
            ++end;
        if (end < string.size())
            ++end;
    }
    return Range(start, end - start);
}

void CVTextViewRulerTarget::measureViewSetParagraphStyleExtraMarkers(QWidget *, const ParagraphStyle &style,
                                                                     const std::vector<double> &)
{
    if (!m_view)
        return;
    platform::TextView *view = m_view;
    platform::TextStorage *text = view->textStorage();
    const Range range = rangeForUserParagraphAttributeChange(view);
    if (range.isNotFound() || !text)
        return;
    auto *styled = dynamic_cast<VSStyledTextStorage *>(text);
    // New styles below are made with the base style's context, so storage without one is handled
    // as plain text storage.
    if (styled && !styled->baseStyle())
        styled = nullptr;
    if (range.length > 0) {
        // No replacement text is passed because only attributes change. A refusal returns before
        // the typing attributes are touched as well.
        if (!view->shouldChangeTextInRangeReplacementString(range, QString()))
            return;
        // The change goes where the view's typing goes for undo.
        platform::UndoManager *undo = view->allowsUndo() ? view->undoManager() : nullptr;
        if (undo && undo != text->undoManager())
            text->setUndoManager(undo);
        // The guard lasts to the end of this block, so it covers the edits and endEditing when the
        // view does not allow undo.
        platform::UndoManager::DisabledRegistration off(view->allowsUndo() ? nullptr : text->undoManager());
        text->beginEditing();
        if (styled) {
            // Run styles are values the storage shares: copies take the paragraph settings.
            for (qsizetype index = range.location; index < range.end();) {
                Range run;
                Ref<VSStyle> old = styled->styleAtIndex(index, &run);
                // A run can start before the range or end after it, so only the overlap is
                // restyled. For range 3 to 9 with runs 0 to 5 and 5 to 12, the pieces are 3 to 5
                // and 5 to 9.
                const Range piece = run.intersection(range);
                Ref<VSStyle> changed = old ? old->copy() : platform::make<VSStyle>(styled->baseStyle()->context());
                changed->setParagraphStyleWithAttributeMap(style, styled->attributeMap());
                styled->setStyleRange(changed.get(), piece.length > 0 ? piece : Range(index, 1));
                // The index + 1 floor guarantees progress even if the reported run is empty.
                index = std::max(run.end(), index + 1);
            }
        } else {
            text->addAttributeValueRange(platform::ParagraphStyleAttributeName, QVariant::fromValue(style), range);
        }
        text->endEditing();
        if (undo)
            undo->setActionName(QObject::tr("Paragraph Style"));
        // Closes the change that shouldChangeTextInRangeReplacementString approved, once the
        // storage has finished editing.
        view->didChangeText();
    }
    // What is typed next takes the new style too.
    platform::AttributeDictionary typing = view->typingAttributes();
    // This also runs for an empty range, where it is the sole effect of the change.
    if (styled) {
        Ref<VSStyle> current = styled->styleForRunAttributeValue(typing.value(VSStyleAttributeName));
        Ref<VSStyle> changed = current ? current->copy() : platform::make<VSStyle>(styled->baseStyle()->context());
        changed->setParagraphStyleWithAttributeMap(style, styled->attributeMap());
        // The dictionary is rebuilt from the style, replacing the earlier entries. The style
        // itself is then stored under VSStyleAttributeName, where the lookup above finds it next
        // time.
        typing = VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(changed.get(), styled->attributeMap());
        typing.setValue(VSStyleAttributeName, QVariant::fromValue(changed));
    } else {
        // Plain text replaces just this one entry and keeps the other typing attributes.
        typing.setValue(platform::ParagraphStyleAttributeName, QVariant::fromValue(style));
    }
    view->setTypingAttributes(typing);
}
