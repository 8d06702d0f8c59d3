/*
 * Supplies the defaults of an attachment cell: layout gets a frame made from the cell's own offset
 * and size, while drawing and the layout notices do nothing until a subclass overrides them.
 */
#include "Platform/Text/TextAttachmentCell.h"

namespace platform {

TextAttachmentCell::~TextAttachmentCell() = default;

QRectF TextAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(TextContainer *,
                                                                                                   QRectF, QPointF,
                                                                                                   qsizetype)
{
    // Both calls are virtual, so overriding them is enough to change the frame. An offset of (0,
    // -3) and a size of 10 by 12 give (0, -3, 10, 12), whatever line was proposed.
    return QRectF(cellBaselineOffset(), cellSize());
}

void TextAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *, QRectF, QObject *,
                                                                                    TextContainer *, qsizetype,
                                                                                    LayoutManager *)
{
}

void TextAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(LayoutManager *, QRectF,
                                                                                           QObject *, TextContainer *,
                                                                                           qsizetype)
{
}

void TextAttachmentCell::layoutManagerWillStopDisplayingCell(LayoutManager *) {}

} // namespace platform
