#pragma once

#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QObject;
class QPainter;

namespace platform {

class LayoutManager;
class TextContainer;

// What measures and draws an attachment inside laid-out text. The layers
// above implement it for their attachment kinds; every call carries the
// layout manager (directly or through the container) so that one attachment
// shown by several layout managers can keep one real cell for each.
//
// Frames are in points. The frame a cell answers for layout is relative to
// the baseline: x is an offset from the glyph position, y the height of the
// cell's bottom edge above the baseline (negative: it hangs below), and the
// size is what the line reserves.
class TextAttachmentCell {
public:
    virtual ~TextAttachmentCell();

    virtual QSizeF cellSize() const { return QSizeF(); }
    virtual QPointF cellBaselineOffset() const { return QPointF(); }
    // The base answers cellBaselineOffset() and cellSize().
    virtual QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition, qsizetype characterIndex);

    // frame is in the painter's coordinates (points, flipped); view is the
    // object the text is shown in, null when drawing off screen.
    virtual void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame,
                                                                             QObject *view,
                                                                             TextContainer *textContainer,
                                                                             qsizetype characterIndex,
                                                                             LayoutManager *layoutManager);

    // Layout notices (LayoutManager::notifyCellsOfLayoutInRectGlyphRangeView).
    virtual void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(LayoutManager *layoutManager,
                                                                                   QRectF rect, QObject *view,
                                                                                   TextContainer *textContainer,
                                                                                   qsizetype characterIndex);
    virtual void layoutManagerWillStopDisplayingCell(LayoutManager *layoutManager);
};

} // namespace platform
