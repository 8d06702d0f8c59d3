/*
 * Lays out and draws a picture inside text, either below a tag or in place of it. The frame method
 * reserves the space and the draw method fills it, and both decide from the same three facts: the
 * layout manager's cell style, whether the attachment is expanded, and whether the document shows
 * tags. Size and pixels come from the attachment, which is asked only for as many pixels as the
 * painter needs. When the attachment changes, a small sample of it becomes the thumbnail.
 */
#include "Attachments/CVImageAttachmentCell.h"

#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/TextContainer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

CVImageAttachmentCell::CVImageAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment)
{
    // Virtual calls in a constructor stop at this class, so a derived cell's own picture methods
    // are not consulted for this first thumbnail.
    attachmentChanged();
}

CVImageAttachmentCell::~CVImageAttachmentCell() = default;

QImage CVImageAttachmentCell::attachmentImage() const
{
    // An attachment of another kind fails the cast and counts as having no picture; the other
    // accessors do the same.
    auto *image = dynamic_cast<CVImageTextAttachment *>(attachment());
    return image ? image->image() : QImage();
}

QImage CVImageAttachmentCell::attachmentImageForPixelSize(QSize pixels) const
{
    auto *image = dynamic_cast<CVImageTextAttachment *>(attachment());
    return image ? image->imageForPixelSize(pixels) : QImage();
}

bool CVImageAttachmentCell::hasAttachmentImage() const
{
    auto *image = dynamic_cast<CVImageTextAttachment *>(attachment());
    return image && image->hasImage();
}

// Maps through the painter's device transform and rounds up: 100.2 by 50 points at a scale of 2
// becomes 201 by 100 pixels. The lower limit of 1 keeps very thin pictures drawable, and without a
// painter a point counts as a pixel.
QSize CVImageAttachmentCell::pixelSizeForPainterRect(const QPainter *painter, QRectF rect)
{
    const QRectF mapped = painter ? painter->deviceTransform().mapRect(rect) : rect;
    return QSize(std::max(1, int(std::ceil(mapped.width()))), std::max(1, int(std::ceil(mapped.height()))));
}

const CVPDFDocument *CVImageAttachmentCell::attachmentPDF() const
{
    auto *image = dynamic_cast<CVImageTextAttachment *>(attachment());
    return image ? image->imagePDF() : nullptr;
}

bool CVImageAttachmentCell::isDrawingToPaper(QPainter *painter, int style)
{
    if (style == CVAttachmentCellStylePlainNameOffScreen)
        return true;
    const QPaintDevice *device = painter ? painter->device() : nullptr;
    if (!device)
        return false;
    return device->devType() == QInternal::Printer || device->devType() == QInternal::Picture
           || dynamic_cast<const QPagedPaintDevice *>(device);
}

QSizeF CVImageAttachmentCell::attachmentImageSize() const
{
    auto *image = dynamic_cast<CVImageTextAttachment *>(attachment());
    return image ? image->imageSize() : QSizeF(0, 0);
}

void CVImageAttachmentCell::attachmentChanged()
{
    CVAttachmentCell::attachmentChanged();
    // The thumbnail comes from a small decoding that stands for the whole
    // picture (its device-independent size is the picture's own).
    const QSizeF whole = attachmentImageSize();
    QImage sample;
    if (hasAttachmentImage() && !whole.isEmpty()) {
        constexpr int ThumbnailSourceEdge = 256;
        // A picture of 4000 by 3000 points asks for 256 by 192 pixels. A picture attachment cuts
        // the request down to the pixels it has, so small pictures are not enlarged.
        const QSize wanted = whole.toSize().scaled(QSize(ThumbnailSourceEdge, ThumbnailSourceEdge), Qt::KeepAspectRatio);
        sample = attachmentImageForPixelSize(wanted.expandedTo(QSize(1, 1)));
        // With 256 pixels for 4000 points the ratio is 0.064, so the sample reports 4000 by 3000
        // again. The smaller ratio keeps rounding from making it report less than the picture's
        // size.
        if (!sample.isNull())
            sample.setDevicePixelRatio(std::min(sample.width() / whole.width(), sample.height() / whole.height()));
    }
    setThumbnailFromOriginalImage(sample);
}

bool CVImageAttachmentCell::documentShowsAttachmentTags() const
{
    CVDocumentInterface *document = attachment() ? attachment()->document() : nullptr;
    CVOutline *outline = document ? document->outline() : nullptr;
    return outline && outline->editorState() && outline->editorState()->showsAttachmentTags();
}

double CVImageAttachmentCell::surroundingXHeight() const
{
    return xHeightOfAttributes(attributes());
}

double CVImageAttachmentCell::xHeightOfAttributes(const platform::AttributeDictionary &attributes)
{
    QFont fallback = platform::defaultTextFont();
    fallback.setPointSizeF(13);
    return QFontMetricsF(platform::fontFromAttributes(attributes, fallback)).xHeight();
}

double CVImageAttachmentCell::tagHeight()
{
    return _cellTitleHeight(_sizeForString(displayTitleForCellStyle(CVAttachmentCellStyleTag)).height());
}

// Gives the tag, the tag with the picture, or the picture alone. A tag of 80 by 16 at y -12 with a
// picture of 200 by 100 gives y -120, width 208 and height 124. Without a tag, a picture of 40 by
// 30 in text with an x-height of 6.6 gives y -30 and height 37, the extra 7 being the rounded
// x-height.
QRectF CVImageAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition, qsizetype characterIndex)
{
    const QRectF tag = CVAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        textContainer, lineFragment, glyphPosition, characterIndex);
    const int style = attachmentCellStyleForLayoutManager(textContainer ? textContainer->layoutManager() : nullptr);
    const bool expanded = attachment() && attachment()->isExpanded();
    const bool plainName = style == CVAttachmentCellStylePlainName || style == CVAttachmentCellStylePlainNameOffScreen;
    // With tags shown, a collapsed attachment in a plain-name style is laid out as its tag. The
    // draw method repeats this test and the two must agree, or the picture would be drawn in a
    // frame sized for a tag.
    if (documentShowsAttachmentTags() && plainName && !expanded)
        return tag;
    const QSizeF size = attachmentImageSize();
    if (style == CVAttachmentCellStyleTag) {
        if (!expanded || !hasAttachmentImage())
            return tag;
        return QRectF(tag.x(), tag.y() - (size.height() + 8), std::max(tag.width(), size.width() + 8),
                      tag.height() + size.height() + 8);
    }
    // In place of the name: the picture hangs from the x-height of the text.
    return QRectF(0, -std::ceil(size.height()), size.width(), size.height() + std::rint(surroundingXHeight()));
}

void CVImageAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *layoutManager)
{
    if (!hasAttachmentImage() || !painter)
        return;
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    const bool expanded = attachment() && attachment()->isExpanded();
    const bool plainName = style == CVAttachmentCellStylePlainName || style == CVAttachmentCellStylePlainNameOffScreen;
    if (documentShowsAttachmentTags() && plainName && !expanded) {
        CVAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(painter, frame, view, textContainer,
                                                                                      characterIndex, layoutManager);
        return;
    }
    const QSizeF size = attachmentImageSize();
    QRectF target;
    if (style == CVAttachmentCellStyleTag) {
        CVAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(painter, frame, view, textContainer,
                                                                                      characterIndex, layoutManager);
        if (!expanded)
            return;
        // Centred under the title band: in a frame 208 wide a picture 200 wide starts 4 points in.
        // The 3 is the gap between band and picture, taken from the 8 points the frame method adds
        // to the height.
        target = QRectF(std::rint(frame.x() + (frame.width() - size.width()) * 0.5), frame.y() + tagHeight() + 3,
                        size.width(), size.height());
    } else {
        target = QRectF(std::rint(frame.x()), frame.y(), size.width(), size.height());
    }
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const CVPDFDocument *pdf = attachmentPDF();
    if (pdf && isDrawingToPaper(painter, style)) {
        platform::GraphicsContext context(painter);
        CVDrawPDFDocument(context, pdf, target);
    } else {
        // Asking for the device's own pixels means that a redraw at the same scale finds the same
        // cached size.
        painter->drawImage(target, attachmentImageForPixelSize(pixelSizeForPainterRect(painter, target)));
    }
    painter->restore();
}

void CVImageAttachmentCell::layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager)
{
    // The decodings belong to the attachment, not to this cell or layout manager, so another view
    // still showing the picture has to decode it again at its next draw.
    if (auto *image = dynamic_cast<CVImageTextAttachment *>(attachment()))
        image->discardDecodedImages();
    CVAttachmentCell::layoutManagerWillStopDisplayingCell(layoutManager);
}

bool CVImageAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
    platform::LayoutManager *layoutManager, bool wasEditing)
{
    // A double click activates a picture shown in place of its tag; in tag style, and for single
    // clicks, the inherited tracking decides.
    if (attachmentCellStyleForLayoutManager(layoutManager) != CVAttachmentCellStyleTag && event.clickCount > 1 &&
        canActivate()) {
        activateInViewLayoutManager(view, layoutManager);
        return true;
    }
    return CVAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        event, frame, view, characterIndex, untilMouseUp, layoutManager, wasEditing);
}
