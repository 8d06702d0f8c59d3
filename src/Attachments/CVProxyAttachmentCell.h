#pragma once

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Model/Attachments/CVAttachmentCellProxyBase.h"
#include "Platform/Text/LayoutManager.h"

#include <QHash>

class CVAttachmentCell;

// The cell every attachment gives the text system. One attachment may be
// shown by several layout managers at once (an outline cell, the field
// editor, the notes pane), each with its own drawing state, so the proxy
// keeps one real cell per layout manager, made on its first layout, and
// passes every question to the real cell of the layout manager asking.
class CVProxyAttachmentCell : public CVAttachmentCellProxyBase, public CVAttachmentCellProtocol {
public:
    CVProxyAttachmentCell();
    ~CVProxyAttachmentCell() override;

    // Makes every attachment get a proxy from now on (idempotent).
    static void install();

    // Where cellSize() finds its real cell outside a layout pass (writing rich text with attachments).
    static void setDefaultLookupLayoutManager(platform::LayoutManager *layoutManager);
    static platform::LayoutManager *defaultLookupLayoutManager();

    void setAttachment(CVTextAttachment *attachment) override;
    CVTextAttachment *attachment() const override { return m_attachment; }
    void attachmentChanged() override;
    void discardCellsAndInvalidateLayout(bool invalidate) override;
    // One real cell of that class or a subclass, or null.
    template <class Cell>
    Cell *anyAttachmentCellOfClass() const
    {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
            if (auto *cell = dynamic_cast<Cell *>(it.value().cell.get()))
                return cell;
        return nullptr;
    }
    // The real cell of layoutManager, made when asked and missing.
    CVAttachmentCell *realCellForLayoutManager(platform::LayoutManager *layoutManager, bool make);
    qsizetype numberOfRealCells() const { return m_cells.size(); }

    // ---- Text system
    QSizeF cellSize() const override;
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition,
        qsizetype characterIndex) override;
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *layoutManager,
                                                                           QRectF rect, QObject *view,
                                                                           platform::TextContainer *textContainer,
                                                                           qsizetype characterIndex) override;
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager) override;
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *view,
                                                                     platform::TextContainer *textContainer,
                                                                     qsizetype characterIndex,
                                                                     platform::LayoutManager *layoutManager) override;

    // ---- Forwarded to the existing real cell
    void startEditingInViewCellFrameLayoutManager(QWidget *view, QRectF frame,
                                                  platform::LayoutManager *layoutManager) override;
    void activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager) override;
    int attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager) override;
    QMenu *menuForEventInRectOfViewLayoutManager(const platform::Event &event, QRectF frame, QWidget *view,
                                                 platform::LayoutManager *layoutManager) override;
    bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(const platform::Event &event, QRectF frame,
                                                                          QWidget *view, qsizetype characterIndex,
                                                                          bool untilMouseUp,
                                                                          platform::LayoutManager *layoutManager) override;
    platform::Ref<CVHover> createHoverForPointInRectOfViewLayoutManager(QPointF point, QRectF frame, QWidget *view,
                                                                         platform::LayoutManager *layoutManager) override;
    // 0 for a layout manager without a real cell.
    qsizetype characterIndexInLayoutManager(platform::LayoutManager *layoutManager) override;

private:
    // Keys are not retained; a layout manager that went away without a word
    // (it only measured) is noticed through the weak reference.
    struct Entry {
        platform::WeakRef<platform::LayoutManager> layoutManager;
        platform::Ref<CVAttachmentCell> cell;
    };
    QHash<platform::LayoutManager *, Entry> m_cells;
    CVTextAttachment *m_attachment = nullptr;                                  // not retained
};
