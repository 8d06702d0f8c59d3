#pragma once

#include "Attachments/CVAttachmentCell.h"
#include "Platform/AppKit/Event.h"

#include <QPointer>
#include <QRectF>

#include <memory>

class CVAudioCapturer;
class CVAudioGainAdjustmentSlider;
class CVAudioLevelMeter;
class CVAudioTextAttachment;
class QWidget;

// The cell of a recording note (one per layout manager, as every real
// attachment cell): a tag with a stop button, a level meter of one or two
// channels and a microphone that opens the gain slider. It ticks ten times a
// second while it is shown, and stops the recording when the note has left
// its text.
class CVAudioAttachmentCell : public CVAttachmentCell {
public:
    static const QString ClassName; // "CVAudioAttachmentCell"
    // Registers the class with the cells made by name (idempotent).
    static void registerCellClass();

    explicit CVAudioAttachmentCell(CVAudioTextAttachment *attachment);

    CVAudioTextAttachment *audioAttachment() const { return m_audioAttachment; }
    CVAudioCapturer *audioCapturer() const;
    CVAudioLevelMeter *meter() const { return m_meter.get(); }
    int attachmentCellStyleForLayoutManager(platform::LayoutManager *) override { return 2; }
    bool canActivate() const override { return false; }
    bool canExpand() const override { return false; }

    static QSizeF stopImageSize();
    static QSizeF microphoneImageSize();
    static QRectF _stopRectForCellFrame(QRectF frame);
    static QRectF _gainRectForCellFrame(QRectF frame);

    QSizeF cellSize() const override;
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
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager) override;
    bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(const platform::Event &event, QRectF frame,
                                                                          QWidget *view, qsizetype characterIndex,
                                                                          bool untilMouseUp,
                                                                          platform::LayoutManager *layoutManager) override;

    // A press in the cell's frame: stop, gain, or nothing (false).
    bool trackMouseInRectOfView(const platform::Event &event, QRectF frame, QWidget *view);

    // The gain panel below the cell's buttons, tracking the press that opened it.
    static void _trackGainAdjustmentInViewCellFrame(const platform::Event &event, QWidget *view, QRectF cellFrame);
    static void _adjustGain(int sliderValue);
    // The panel's slider (made on first use, kept for the process).
    static CVAudioGainAdjustmentSlider *gainSlider();
    static QWidget *gainPanel();

protected:
    ~CVAudioAttachmentCell() override;

private:
    void redisplay(QRectF rect);

    CVAudioTextAttachment *m_audioAttachment; // not retained
    std::unique_ptr<CVAudioLevelMeter> m_meter;
    QPointer<QObject> m_controlView;
};
