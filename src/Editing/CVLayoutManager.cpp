/*
 * Paints text backgrounds and the selection, and turns points into glyphs and glyphs into
 * rectangles for hovers and accessibility. A background pass goes from stored background runs to
 * temporary ones and then, on screen, to the selection, so later fills lie over earlier ones.
 * Questions from attachment cells go to the delegate when it is a CVLayoutManagerDelegate;
 * otherwise fixed defaults answer. Hover and accessibility code moves between view and text
 * coordinates by the top-left corner of the frame.
 */
#include "Editing/CVLayoutManager.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Editing/CVAttachmentCellEditingServices.h"
#include "Editing/CVLayoutManagerDelegate.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Extensions/Views/AttachmentCellHitTesting.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextContainerView.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

using platform::Range;

namespace {

// A missing attribute gives an invalid colour, which fillRuns takes as nothing to paint.
QColor colorOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QColor();
    return value.value<QColor>();
}

// The selection colour of a view that is not the first responder.
const QColor SecondarySelectedControlColor(212, 212, 212);

// Rectangles are moved to the origin first and then widened to whole pixels, so the rounding fits
// their final place: a span from 10.3 to 15.5 is filled from 10 to 16.
void fillIntegral(QPainter *painter, const QList<QRectF> &rects, QPointF origin, const QColor &color)
{
    for (auto it = rects.crbegin(); it != rects.crend(); ++it)
        painter->fillRect(QRectF(it->translated(origin).toAlignedRect()), color);
}

CVAttachmentCellProtocol *attachmentCellOf(platform::TextAttachment *attachment)
{
    return attachment ? dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell()) : nullptr;
}

} // namespace

CVLayoutManager::CVLayoutManager()
{
    // Attachments shown by the system's text get the proxy cell that draws them.
    CVProxyAttachmentCell::install();
    CVAttachmentCellEditingServices::install();
}

CVLayoutManager::~CVLayoutManager()
{
    // Before the base forgets them, so the cells hear it while this is still a CVLayoutManager.
    notifyCellsOfRemoval();
}

// The cast is made again at each call, so a delegate set later is picked up at once. Callers must
// expect null.
CVLayoutManagerDelegate *CVLayoutManager::cvDelegate() const
{
    return dynamic_cast<CVLayoutManagerDelegate *>(delegate());
}

// Walks the range one attribute run at a time and fills the runs that have a visible colour other
// than skipped. An invalid skipped colour leaves nothing out. The same index serves as character
// index for the attributes and as glyph index for the containers, so the two are taken to be
// equal.
void CVLayoutManager::fillRuns(QPainter *painter, QPointF origin, Range range, const QString &attribute,
                               bool temporary, const QColor &skipped)
{
    qsizetype index = range.location;
    while (index < range.end()) {
        Range run;
        QVariant value;
        if (temporary) {
            const platform::AttributeDictionary attributes = temporaryAttributesAtCharacterIndexEffectiveRange(index, &run);
            value = attributes.value(attribute);
        } else {
            value = textStorage()->attributedString().attributeAtIndex(attribute, index, &run);
        }
        // A run can reach beyond the part being drawn, so it is cut to it. The test for an empty
        // run also keeps the loop from standing still.
        run = run.intersection(range);
        if (run.length <= 0)
            break;
        // The index moves on before the colour is tested, because the continue below would
        // otherwise meet the same run again.
        index = run.end();
        const QColor color = colorOf(value);
        if (!color.isValid() || color.alpha() == 0 || (skipped.isValid() && color == skipped))
            continue;
        // Split by container: each piece is measured in the container holding it.
        qsizetype pieceStart = run.location;
        while (pieceStart < run.end()) {
            Range containerRange;
            platform::TextContainer *container = textContainerForGlyphAtIndexEffectiveRange(pieceStart, &containerRange);
            if (!container)
                break;
            // A run from 10 to 30 in a container that ends at 20 is filled as 10 to 20 here, and
            // the next turn takes 20 to 30 from the following container.
            const Range piece = containerRange.intersection(Range(pieceStart, run.end() - pieceStart));
            if (piece.length <= 0)
                break;
            fillIntegral(painter,
                         rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(piece, Range::notFound(),
                                                                                       container),
                         origin, color);
            pieceStart = piece.end();
        }
    }
}

void CVLayoutManager::drawBackgroundForGlyphRangeAtPoint(Range glyphRange, QPointF origin, QPainter *painter)
{
    platform::TextStorage *storage = textStorage();
    if (!painter || !storage)
        return;
    // Cut to the text's length, since the attribute lookups need an index inside the text.
    const Range range = glyphRange.intersection(Range(0, storage->length()));
    if (range.length > 0) {
        if (m_drawsBackground) {
            // Stays invalid when the storage is unstyled or has no base style, and then no stored
            // run is skipped.
            QColor base;
            if (auto *styled = dynamic_cast<VSStyledTextStorage *>(storage); styled && styled->baseStyle())
                base = colorOf(styled->baseStyle()->valueForAttribute(VSBackgroundColorStyleAttribute));
            fillRuns(painter, origin, range, platform::BackgroundColorAttributeName, false, base);
        }
        // Temporary backgrounds are painted whatever m_drawsBackground says, and none is skipped
        // for matching the base style.
        fillRuns(painter, origin, range, platform::BackgroundColorAttributeName, true, QColor());
    }

    // Printing and other output that is not a screen ends here and shows no selection.
    if (!ext::isDrawingToScreen(painter))
        return;
    platform::TextContainerView *view = textViewForBeginningOfSelection();
    if (!view)
        return;
    const Range selected = view->selectedRange();
    // A single selected attachment character is looked up first, because a cell in style 2 gets no
    // selection fill behind it. Other styles fall through to the ordinary fill.
    if (selected.length == 1 && selected.location < storage->length()
        && storage->string().at(selected.location) == QChar(platform::AttachmentCharacter)) {
        auto attachment = storage->attributedString()
                              .attributeAtIndex(platform::AttachmentAttributeName, selected.location)
                              .value<platform::Ref<platform::TextAttachment>>();
        if (CVAttachmentCellProtocol *cell = attachmentCellOf(attachment.get());
            cell && cell->attachmentCellStyleForLayoutManager(this) == 2)
            return;
    }
    const Range shown = selected.intersection(glyphRange);
    if (shown.length <= 0)
        return;
    // The selection is measured in the container that belongs to the view, so the container has to
    // be found from the view before any rectangle can be asked for.
    platform::TextContainer *container = nullptr;
    for (const platform::Ref<platform::TextContainer> &c : textContainers()) {
        if (c->textView() == view) {
            container = c.get();
            break;
        }
    }
    if (!container)
        return;
    const QColor color = view->shouldDrawAsFirstResponder()
                             ? QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)
                             : SecondarySelectedControlColor;
    fillIntegral(painter, rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(shown, shown, container),
                 origin, color);
}

platform::TextContainerView *CVLayoutManager::textViewForBeginningOfSelection() const
{
    for (const platform::Ref<platform::TextContainer> &container : textContainers()) {
        if (container->textView())
            return container->textView();
    }
    return nullptr;
}

// The position just after the text has no glyph to measure. With 10 glyphs, a range at 10 takes
// the rectangle of glyph 9 and returns its right edge with no width, whatever length was asked
// for. Empty text goes to the base class.
QRectF CVLayoutManager::boundingRectForGlyphRangeInTextContainer(Range glyphRange, platform::TextContainer *container)
{
    const qsizetype count = numberOfGlyphs();
    if (glyphRange.location == count && count > 0) {
        const QRectF last = LayoutManager::boundingRectForGlyphRangeInTextContainer(Range(count - 1, 1), container);
        return QRectF(last.right(), last.y(), 0, last.height());
    }
    return LayoutManager::boundingRectForGlyphRangeInTextContainer(glyphRange, container);
}

QString CVLayoutManager::attachmentCellClassForAttachment(platform::TextAttachment *attachment)
{
    CVLayoutManagerDelegate *d = cvDelegate();
    return d ? d->layoutManagerAttachmentCellClassForAttachment(this, attachment) : QString();
}

// Without a suitable delegate the style is 2, the one for which the background pass leaves out the
// selection of a lone attachment.
int CVLayoutManager::attachmentCellStyleForCell(platform::TextAttachmentCell *cell)
{
    CVLayoutManagerDelegate *d = cvDelegate();
    return d ? d->layoutManagerAttachmentCellStyleForCell(this, cell) : 2;
}

bool CVLayoutManager::attachmentCellDoCommand(platform::TextAttachmentCell *cell, const QString &command)
{
    CVLayoutManagerDelegate *d = cvDelegate();
    return d && d->layoutManagerDoCommandWithAttachmentCell(this, command, cell);
}

void CVLayoutManager::attachmentCellStoppedEditing(platform::TextAttachmentCell *cell)
{
    if (CVLayoutManagerDelegate *d = cvDelegate())
        d->layoutManagerAttachmentCellStoppedEditing(this, cell);
}

bool CVLayoutManager::shouldDrawAttachmentHighlightedInView(platform::TextAttachmentCell *cell, QWidget *view)
{
    CVLayoutManagerDelegate *d = cvDelegate();
    return d && d->layoutManagerShouldDrawAttachmentHighlightedInView(this, cell, view);
}

// An index outside the text is ignored. A valid one invalidates the layout of the whole text, not
// just that character, since a new cell size can move the lines after it.
void CVLayoutManager::attachmentCellChangedCharacterIndex(platform::TextAttachmentCell *, qsizetype characterIndex)
{
    platform::TextStorage *storage = textStorage();
    if (!storage || characterIndex == Range::NotFound || characterIndex < 0 || characterIndex >= storage->length())
        return;
    invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(Range(0, storage->length()), true, nullptr);
}

// Tries an attachment under the point first, then the attribute run under it, then the empty space
// around the text. The resulting hover covers the area over which the answer stays the same, and
// the result is null when nothing applies.
platform::Ref<CVHover> CVLayoutManager::createHoverForPointInRectOfViewContainer(QPointF point, QRectF frame,
                                                                                 QWidget *view,
                                                                                 platform::TextContainer *container)
{
    const QPointF textPoint = point - frame.topLeft();
    QRectF attachmentRect;
    platform::TextAttachmentCell *hit =
        ext::attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
            this, point, frame, &attachmentRect, nullptr, container);
    if (auto *cell = dynamic_cast<CVAttachmentCellProtocol *>(hit)) {
        // The cell has to have a place in this layout manager; without one there is no hover, and
        // the text below is not tried either.
        if (cell->characterIndexInLayoutManager(this) == Range::NotFound)
            return nullptr;
        return cell->createHoverForPointInRectOfViewLayoutManager(point, QRectF(attachmentRect.toAlignedRect()), view,
                                                                  this);
    }
    const qsizetype count = numberOfGlyphs();
    const qsizetype glyph = glyphIndexForPointInTextContainer(textPoint, container);
    // With no glyph at the point, as in empty text, the whole frame becomes one text hover.
    if (glyph >= count)
        return CVHover::create(this, 0, view, frame, Qt::IBeamCursor);
    Range run;
    textStorage()->attributedString().attributesAtIndexLongestEffectiveRangeInRange(
        characterIndexForGlyphAtIndex(glyph), &run, Range(0, textStorage()->length()));
    Range line;
    lineFragmentRectForGlyphAtIndexEffectiveRange(glyph, &line);
    // Cutting the run to the line keeps the hover to one piece of one line, so a wrapped run does
    // not give a rectangle covering its neighbours.
    const Range piece = run.intersection(line);
    QRectF rect = boundingRectForGlyphRangeInTextContainer(piece, container).translated(frame.topLeft());
    // Beside the end of the text the hover takes the rest of the line: with text ending at 120 and
    // the frame at 200, it starts at 120 and is 80 wide.
    if (piece.end() >= count && !rect.contains(point))
        rect = QRectF(rect.right(), rect.y(), frame.right() - rect.right(), rect.height());
    if (rect.contains(point))
        return CVHover::create(this, 0, view, QRectF(rect.toAlignedRect()), Qt::IBeamCursor);
    if (!frame.contains(point))
        return nullptr;
    // Inside the frame but away from the text, the hover covers one unit at the point, so it
    // claims nothing about its surroundings.
    return CVHover::create(this, 0, view, QRectF(point, QSizeF(1, 1)), Qt::IBeamCursor);
}

void CVLayoutManager::hoverInvalidated(unsigned) {}

QVariant CVLayoutManager::accessibilityAttributeValueForParameterInViewCellFrameTextContainer(
    const QString &attribute, const QVariant &parameter, QWidget *view, QRectF frame, platform::TextContainer *container)
{
    if (attribute == QLatin1String("AXLineForIndex")) {
        const qsizetype index = parameter.toLongLong();
        const qsizetype line = lineIndexForCharacterIndex(index);
        return qMin<qsizetype>(std::max<qsizetype>(line, 0), 100001);
    }
    if (attribute == QLatin1String("AXRangeForLine")) {
        if (numberOfGlyphs() == 0)
            return QVariantList{0, 0};
        const qsizetype lines = numberOfLines();
        // Out-of-range lines are moved to the nearest one: with three lines, 7 becomes 2 and -1
        // becomes 0.
        const qsizetype line = std::clamp<qsizetype>(parameter.toLongLong(), 0, std::max<qsizetype>(lines - 1, 0));
        const Range range = characterRangeOfLineAtIndex(line);
        return QVariantList{range.location, range.length};
    }
    if (attribute == QLatin1String("AXRangeForPosition")) {
        QPointF point = parameter.toPointF();
        // The position comes in global coordinates; without a view it is taken as already being in
        // the frame's coordinates.
        if (view)
            point = view->mapFromGlobal(point);
        const qsizetype glyph = glyphIndexForPointInTextContainer(point - frame.topLeft(), container);
        return QVariantList{characterIndexForGlyphAtIndex(glyph), 1};
    }
    if (attribute == QLatin1String("AXBoundsForRange")) {
        const QVariantList list = parameter.toList();
        if (list.size() != 2)
            return {};
        const Range range(list.at(0).toLongLong(), list.at(1).toLongLong());
        QRectF rect = boundingRectForGlyphRangeInTextContainer(range, container).translated(frame.topLeft());
        // Only the corner is mapped to the screen; the size is kept as measured.
        if (view)
            rect.moveTopLeft(view->mapToGlobal(rect.topLeft()));
        return rect;
    }
    return {};
}
