#pragma once

#include "Attachments/CVAttachmentCell.h"
#include "Platform/Foundation/Range.h"

#include <QPointer>

// The cell of any file or link: its icon comes from the content, the file or
// the URL's scheme, and the expanded tag shows the URL under the tag, where
// it can be edited; a changed URL puts a new attachment made for it in the
// old one's place ("Set URL").
class CVURLAttachmentCell : public CVAttachmentCell {
public:
    explicit CVURLAttachmentCell(CVTextAttachment *attachment);

    bool allowAliasBadge() const override;
    bool canExpand() const override;
    bool needsURLToExpand() const override { return false; }
    QVariant validateFieldEditor(CVAttachmentFieldEditor *editor) override;
    void attachmentChanged() override;
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition,
        qsizetype characterIndex) override;
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *view,
                                                                     platform::TextContainer *textContainer,
                                                                     qsizetype characterIndex,
                                                                     platform::LayoutManager *layoutManager) override;
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *layoutManager,
                                                                           QRectF rect, QObject *view,
                                                                           platform::TextContainer *textContainer,
                                                                           qsizetype characterIndex) override;
    bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
        platform::LayoutManager *layoutManager, bool wasEditing) override;

    // The URL line under a tag frame: tight to the text, or as wide as the tag allows.
    QRectF _urlFrameForParentFrameTight(QRectF parentFrame, bool tight);
    CVAttachmentFieldEditor *urlFieldEditor() const { return m_urlFieldEditor.data(); }
    // Starts editing the URL over urlFrame of view, holding text.
    void _startURLEditing(QWidget *view, QRectF cellFrame, QRectF urlFrame, const QString &text);
    // "CVURLAttachmentThumbnailDebug", read once.
    static bool thumbnailDebug();

protected:
    ~CVURLAttachmentCell() override;

private:
    void _urlEditorStopped(CVAttachmentFieldEditor *editor);
    void _invalidURLSheetDidEnd(int returnCode, const QString &rejectedText);
    void _clearURLEditing();
    QSizeF tagSize();

    QPointer<CVAttachmentFieldEditor> m_urlFieldEditor;
    QPointer<QWidget> m_urlEditingView;
    QRectF m_urlEditingCellFrame;
    QRectF m_urlEditingTextFrame;
    platform::Range m_urlEditingSelection = platform::Range::notFound();
    QString m_rejectedText;
    bool m_rejected = false;
    QSizeF m_tagSize;
};
