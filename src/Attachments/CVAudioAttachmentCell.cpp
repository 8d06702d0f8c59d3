/*
 * Draws a recording note's stop button, microphone and level meter inside text, and acts on
 * presses on the first two. Layout and drawing tell the cell its rectangle and view; the meter it
 * owns runs from construction and asks through redisplay() for repaints, until the layout manager
 * stops showing the cell. A press is tested against the stop button, then the microphone, and
 * otherwise selects the note's character. The microphone runs a nested event loop over one gain
 * panel shared by every cell, whose slider sets the capturer's input scale.
 */
#include "Attachments/CVAudioAttachmentCell.h"

#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVAudioGainAdjustmentSlider.h"
#include "Attachments/CVAudioLevelMeter.h"
#include "Attachments/CVAudioTextAttachment.h"
#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioCapturerOwner.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/TextView/TextView.h"
#include "Varn/AppKit/VAImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

VAImage *namedImage(const char *name)
{
    return VAImage::imageNamedInBundle(QString::fromLatin1(name));
}

// The fallback keeps layout and hit testing working when the bundle lacks the image; drawing then
// just leaves it out.
QSizeF sizeOf(const char *name, QSizeF fallback)
{
    VAImage *i = namedImage(name);
    return i ? i->size() : fallback;
}

// The panel of the gain slider, between a quiet and a loud microphone.
class GainPanel : public QWidget {
public:
    GainPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        // Showing the panel must not take activation from the text window: the press that opened
        // it is still being tracked there.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("CVAudioGainPanel"));
        slider = new CVAudioGainAdjustmentSlider(this);
        // Applies the gain during the drag, at each change of value. The scale is set by a static
        // call, so it belongs to no single note.
        QObject::connect(slider, &QSlider::valueChanged, [](int value) { CVAudioAttachmentCell::_adjustGain(value); });
        low = new QLabel(this);
        high = new QLabel(this);
        const QSizeF imageSize = sizeOf("MiniMic-LowGain", QSizeF(12, 12));
        if (VAImage *i = namedImage("MiniMic-LowGain"))
            low->setPixmap(QPixmap::fromImage(i->imageForScale(devicePixelRatioF())));
        if (VAImage *i = namedImage("MiniMic-HighGain"))
            high->setPixmap(QPixmap::fromImage(i->imageForScale(devicePixelRatioF())));
        // Rounded up so that a fractional image size does not clip the picture: 12.5 gives 13.
        w = int(std::ceil(imageSize.width()));
        h = int(std::ceil(imageSize.height()));
        slider->adjustSize();
        sliderHeight = slider->sizeHint().height();
    }

    // Puts the quiet microphone left, the loud one right and the slider between them with 2 pixel
    // gaps. With w = h = 12, a slider 16 high and width 60, the panel is 18 high, the images start
    // at 2 and 46, and the slider covers 16 to 44. On narrow panels the slider keeps at least 10
    // pixels and may overlap the right image.
    void layoutForWidth(int width)
    {
        const int height = std::max(h, sliderHeight) + 2;
        resize(width, height);
        low->setGeometry(2, 2, w, h);
        high->setGeometry(width - w - 2, 2, w, h);
        slider->setGeometry(w + 4, 1, std::max(10, width - 2 * w - 8), sliderHeight);
    }

    CVAudioGainAdjustmentSlider *slider;
    QLabel *low;
    QLabel *high;
    int w = 12;
    int h = 12;
    int sliderHeight = 16;
};

GainPanel *panel()
{
    // Held by a pointer that is never deleted, so no widget destructor runs among the static
    // destructors at exit, after the application object may be gone.
    static GainPanel *p = new GainPanel;
    return p;
}

} // namespace

const QString CVAudioAttachmentCell::ClassName = QStringLiteral("CVAudioAttachmentCell");

void CVAudioAttachmentCell::registerCellClass()
{
    CVAttachmentCell::registerCellClass(ClassName, [](CVTextAttachment *attachment) -> platform::Ref<CVAttachmentCell> {
        // The constructor needs the note's capturer, so the cast decides: other attachments asked
        // for under this name go back to createCellOfClass() for a cell.
        if (auto *note = dynamic_cast<CVAudioTextAttachment *>(attachment))
            return platform::make<CVAudioAttachmentCell>(note);
        return CVAttachmentCell::createCellOfClass(QString(), attachment);
    });
}

CVAudioAttachmentCell::CVAudioAttachmentCell(CVAudioTextAttachment *attachment)
    : CVAttachmentCell(attachment), m_audioAttachment(attachment),
      m_meter(std::make_unique<CVAudioLevelMeter>(attachment->audioCapturer()))
{
    // Capturing this is sound because the cell owns the meter, which dies with it. The handler is
    // set before start() so that the first tick already has somewhere to report.
    m_meter->setRedisplayHandler([this](QRectF rect) { redisplay(rect); });
    m_meter->start();
}

CVAudioAttachmentCell::~CVAudioAttachmentCell() = default;

CVAudioCapturer *CVAudioAttachmentCell::audioCapturer() const
{
    return m_meter->capturer();
}

QSizeF CVAudioAttachmentCell::stopImageSize()
{
    return sizeOf("stop", QSizeF(14, 14));
}

QSizeF CVAudioAttachmentCell::microphoneImageSize()
{
    return sizeOf("MiniMic", QSizeF(12, 14));
}

// Drawing, hit testing and the placing of the gain panel all take the button rectangles from this
// function and the next, and cellSize() uses the same image sizes. Changing one alone would move
// the picture away from its press area.
QRectF CVAudioAttachmentCell::_stopRectForCellFrame(QRectF frame)
{
    return CVAudioLevelMeter::stopRectForCellFrame(frame, stopImageSize());
}

QRectF CVAudioAttachmentCell::_gainRectForCellFrame(QRectF frame)
{
    return CVAudioLevelMeter::gainRectForCellFrame(frame, microphoneImageSize());
}

QSizeF CVAudioAttachmentCell::cellSize() const
{
    return CVAudioLevelMeter::cellSize(stopImageSize(), microphoneImageSize());
}

QRectF CVAudioAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *, QRectF, QPointF, qsizetype)
{
    // The proposed line and glyph position are ignored: the size follows from the images, and the
    // frame is shifted by -4 vertically.
    return QRectF(QPointF(0, -4), cellSize());
}

void CVAudioAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *)
{
    m_meter->setLastDrawRect(frame);
    // Drawing without a view keeps the last one, so later repaints still reach it. The QPointer
    // turns null by itself when the view is destroyed.
    if (view)
        m_controlView = view;
    drawBackgroundInRectTopHeightOfViewTextContainerCharacterIndex(painter, frame, frame.height(), view, textContainer,
                                                                   characterIndex);

    const QRectF stopRect = _stopRectForCellFrame(frame);
    if (VAImage *stop = namedImage("stop"))
        stop->drawFlippedInRectFromRect(painter, stopRect);
    if (VAImage *mic = namedImage("MiniMic"))
        mic->drawFlippedInRectFromRect(painter, _gainRectForCellFrame(frame));
    // Drawn last, over the background and the button images.
    m_meter->drawInFrame(painter, frame, stopRect);
}

void CVAudioAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
    platform::LayoutManager *layoutManager, QRectF rect, QObject *view, platform::TextContainer *textContainer,
    qsizetype characterIndex)
{
    CVAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layoutManager, rect, view,
                                                                                      textContainer, characterIndex);
    if (view)
        m_controlView = view;
    m_meter->setLastDrawRect(rect);
    // A cell whose display ended has a stopped meter, so being laid out again must restart it. The
    // check leaves a running one alone, as after construction.
    if (!m_meter->isTicking())
        m_meter->start();
}

void CVAudioAttachmentCell::layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager)
{
    // Rectangle, view and ticking go first: if stopping the capturer below causes a redisplay, it
    // finds no view and does nothing.
    m_meter->setLastDrawRect(QRectF());
    m_controlView = nullptr;
    m_meter->stop();
    // A note taken out of its text stops its recording; one that is only
    // shown elsewhere now (the edit ended, the row scrolled away) does not.
    CVAudioCapturer *capturer = audioCapturer();
    // All conditions must hold: a recording is running, this note owns it, and the note is no
    // longer in inserted text. Another note's recording on the same capturer goes on.
    if (capturer && capturer->isRecording() && capturer->owner() == m_audioAttachment
        && !m_audioAttachment->isInInsertedText()) {
        // Stopping can have effects on the note that drop the other references to this cell; this
        // one keeps it alive until the function returns.
        const platform::Ref<CVAudioAttachmentCell> keep(this);
        capturer->stopRecording();
        return;
    }
    CVAttachmentCell::layoutManagerWillStopDisplayingCell(layoutManager);
}

void CVAudioAttachmentCell::redisplay(QRectF rect)
{
    // The meter reports view points while update() takes widget pixels, hence the conversion.
    // toAlignedRect() rounds outwards, so edges at 10.4 and 20.2 repaint 10 to 21 and leave no
    // stale strip.
    if (auto *widget = qobject_cast<QWidget *>(m_controlView.data()))
        widget->update(CVAttachmentCellViewServices::shared()->widgetRectForViewRect(widget, rect).toAlignedRect());
}

bool CVAudioAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool, platform::LayoutManager *)
{
    if (trackMouseInRectOfView(event, frame, view))
        return true;
    // A press beside both buttons selects the attachment as the single character it is in the
    // text: index 7 gives the range of length 1 at 7. Outside a selecting text view the press is
    // left unhandled.
    if (platform::TextView *text = selectingTextView(view)) {
        text->setSelectedRange(platform::Range(characterIndex, 1));
        return true;
    }
    return false;
}

bool CVAudioAttachmentCell::trackMouseInRectOfView(const platform::Event &event, QRectF frame, QWidget *view)
{
    // The press is consumed even without a capturer, so a click on the stop button does not select
    // the note.
    if (_stopRectForCellFrame(frame).contains(event.location)) {
        if (CVAudioCapturer *capturer = audioCapturer()) {
            const platform::Ref<CVAudioAttachmentCell> keep(this);
            capturer->stopRecording();
        }
        return true;
    }
    if (_gainRectForCellFrame(frame).contains(event.location)) {
        _trackGainAdjustmentInViewCellFrame(event, view, frame);
        return true;
    }
    return false;
}

// ---- Gain

CVAudioGainAdjustmentSlider *CVAudioAttachmentCell::gainSlider()
{
    return panel()->slider;
}

QWidget *CVAudioAttachmentCell::gainPanel()
{
    return panel();
}

void CVAudioAttachmentCell::_adjustGain(int sliderValue)
{
    // Ten slider steps double or halve the scale: 0 gives 1, 10 gives 2, -10 gives 0.5, and the
    // ends at 50 and -50 give 32 and 1/32.
    CVAudioCapturer::setInputPowerScale(float(std::pow(2.0, sliderValue / 10.0)));
}

void CVAudioAttachmentCell::_trackGainAdjustmentInViewCellFrame(const platform::Event &, QWidget *view,
                                                                 QRectF cellFrame)
{
    GainPanel *p = panel();
    const QRectF buttons = _stopRectForCellFrame(cellFrame).united(_gainRectForCellFrame(cellFrame));
    // The panel sits 3 points below the buttons and is as wide as both together: buttons at (10,
    // 20) of size 50 by 14 put it at (10, 37) with width 50. The height of 0 is not used, since
    // layoutForWidth() works out its own.
    const QRectF panelRect(buttons.x(), buttons.y() + buttons.height() + 3, buttons.width(), 0);
    // Must come before the slider's geometry is read below, because this call sets it.
    p->layoutForWidth(int(std::ceil(panelRect.width())));
    if (view)
        p->move(view->mapToGlobal(panelRect.topLeft().toPoint()));
    p->show();
    p->raise();

    // Follow the press that opened the panel until it is released.
    CVAudioGainAdjustmentSlider *slider = p->slider;
    // Forgets an earlier drag, so the slider holds its value until the pointer enters it; the
    // press itself is on the microphone, outside the panel.
    slider->endTracking();
    // Event locations are in view coordinates, so this is the slider's corner there. With the
    // panel at (10, 37) and the slider at (16, 1) inside it, the origin is (26, 38), and a pointer
    // at (40, 45) becomes (14, 7).
    const QPointF sliderOrigin = panelRect.topLeft() + QPointF(slider->geometry().topLeft());
    // The bound ends the loop even if the event source never delivers a release.
    for (int guard = 0; guard < 100000; ++guard) {
        const platform::Event next = platform::MouseTrackingSource::current()->nextEventAfterPressInView(view);
        // The release is tracked before it ends the loop, so the value follows the pointer's final
        // position.
        slider->trackPoint(next.location - sliderOrigin);
        if (next.type == platform::Event::MouseUp)
            break;
    }
    slider->endTracking();
    p->hide();
}
