#pragma once

#include "Attachments/CVAttachmentCell.h"

class CVPDFDocument;

// Draws an image attachment's picture: under the tag when the tag is
// expanded, or in the text in place of the tag when tags are hidden.
class CVImageAttachmentCell : public CVAttachmentCell {
public:
    explicit CVImageAttachmentCell(CVTextAttachment *attachment);

    // The picture the cell shows (the attachment's image, whole).
    virtual QImage attachmentImage() const;
    // The same as it is drawn, at most pixels large: a picture attachment
    // decodes it at that size (and keeps it for the next draw).
    virtual QImage attachmentImageForPixelSize(QSize pixels) const;
    // Whether there is a picture, without decoding it.
    virtual bool hasAttachmentImage() const;
    // The pixels a painter puts in a rectangle of points.
    static QSize pixelSizeForPainterRect(const QPainter *painter, QRectF rect);
    // The picture's size in points (zero without one).
    virtual QSizeF attachmentImageSize() const;
    // The PDF the picture came from, drawn in its place on paper; null for others.
    virtual const CVPDFDocument *attachmentPDF() const;
    // Paper: the off-screen style, or a printer, PDF writer or recorded picture.
    static bool isDrawingToPaper(QPainter *painter, int style);

    void attachmentChanged() override;
    QSizeF cellSize() const override { return attachmentImageSize(); }
    bool canActivateInNonTagForm() const override { return false; }
    bool needsURLToExpand() const override { return false; }
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition,
        qsizetype characterIndex) override;
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *view,
                                                                     platform::TextContainer *textContainer,
                                                                     qsizetype characterIndex,
                                                                     platform::LayoutManager *layoutManager) override;
    // A picture no longer shown gives up its decodings.
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager) override;
    bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
        platform::LayoutManager *layoutManager, bool wasEditing) override;

    // Whether the attachment's document shows attachments as tags.
    bool documentShowsAttachmentTags() const;
    // The x-height of the text around the attachment (the user font without one).
    double surroundingXHeight() const;
    static double xHeightOfAttributes(const platform::AttributeDictionary &attributes);
    // The height of the tag's title band.
    double tagHeight();

protected:
    ~CVImageAttachmentCell() override;
};
