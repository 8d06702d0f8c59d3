#pragma once

#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Extensions/Views/CVHover.h"
#include "Extensions/Views/CVHoverTarget.h"
#include "Platform/Text/LayoutManager.h"

#include <QVariant>

class CVLayoutManagerDelegate;
class QWidget;

namespace platform {
class TextAttachmentCell;
class TextContainerView;
} // namespace platform

// The layout manager of every text cell and text view: it draws text
// backgrounds and the selection itself, passes attachment cells' questions
// to its delegate, makes hovers over the text and answers the parameterised
// accessibility questions of text cells. The attachment-cell notices are the
// base's.
class CVLayoutManager : public platform::LayoutManager, public CVHoverTarget, public CVAttachmentCellLayoutManager {
public:
    CVLayoutManager();

    // A CVLayoutManagerDelegate when the delegate is one (else the defaults answer).
    CVLayoutManagerDelegate *cvDelegate() const;

    // Whether background-colour runs inside the text are drawn.
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }

    // Runs in the base style's background colour are left out (the cell or
    // view fills that already); then the temporary backgrounds; then, on the
    // screen, the selection of the text view of the beginning of the
    // selection (none while a tag-form attachment is selected).
    void drawBackgroundForGlyphRangeAtPoint(platform::Range glyphRange, QPointF origin, QPainter *painter) override;
    bool drawsSelectionInBackgroundPass() const override { return true; }
    // The view of the first container shown in one, or null.
    platform::TextContainerView *textViewForBeginningOfSelection() const;

    // After the last glyph: zero width at the last glyph's right edge.
    QRectF boundingRectForGlyphRangeInTextContainer(platform::Range glyphRange,
                                                    platform::TextContainer *container) override;

    // Attachment cells' questions, answered by the delegate.
    QString attachmentCellClassForAttachment(platform::TextAttachment *attachment) override;
    int attachmentCellStyleForCell(platform::TextAttachmentCell *cell) override;
    bool attachmentCellDoCommand(platform::TextAttachmentCell *cell, const QString &command) override;
    void attachmentCellStoppedEditing(platform::TextAttachmentCell *cell) override;
    bool shouldDrawAttachmentHighlightedInView(platform::TextAttachmentCell *cell, QWidget *view) override;
    // An attachment's cell changed size: measure the text again (softly).
    void attachmentCellChangedCharacterIndex(platform::TextAttachmentCell *cell, qsizetype characterIndex) override;

    // The hover for a point of view where the text of container is drawn in frame.
    platform::Ref<CVHover> createHoverForPointInRectOfViewContainer(QPointF point, QRectF frame, QWidget *view,
                                                                    platform::TextContainer *container);
    void hoverInvalidated(unsigned tag) override;

    // "AXLineForIndex", "AXRangeForLine", "AXRangeForPosition", "AXBoundsForRange";
    // null for anything else. Ranges answer as a list {location, length}.
    QVariant accessibilityAttributeValueForParameterInViewCellFrameTextContainer(const QString &attribute,
                                                                                 const QVariant &parameter,
                                                                                 QWidget *view, QRectF frame,
                                                                                 platform::TextContainer *container);

protected:
    ~CVLayoutManager() override;

private:
    void fillRuns(QPainter *painter, QPointF origin, platform::Range range, const QString &attribute, bool temporary,
                  const QColor &skipped);

    bool m_drawsBackground = true;
};
