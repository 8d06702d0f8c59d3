/*
 * Turns an audio capturer's channel peaks into a segmented bar meter and works out where the parts
 * of its cell go. start() creates a repeating timer whose tick() stores the peaks in a ring buffer
 * and hands the last drawn rectangle to the redisplay handler. drawInFrame() reads the live peak
 * for the lit bar and the buffer's maximum for the hold mark, then resets the peak. The timer
 * causes no redraw until setLastDrawRect() has supplied a rectangle.
 */
#include "Attachments/CVAudioLevelMeter.h"

#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioInputDevice.h"
#include "Platform/Foundation/Timer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor segmentColor(int k)
{
    if (k <= 13)
        return QColor(58, 189, 62);
    if (k <= 16)
        return QColor(186, 189, 62);
    if (k == 17)
        return QColor(187, 130, 62);
    return QColor(187, 60, 62);
}

// Maps a peak to the highest lit segment, with -1 for none: 0.0 gives floor(-0.01) = -1, 0.5 gives
// floor(9.49) = 9 and 1.0 gives floor(18.99) = 18, the last one.
int segmentFor(float value)
{
    return int(std::floor(double(value) * CVAudioLevelMeter::Segments - 0.01));
}

} // namespace

CVAudioLevelMeter::CVAudioLevelMeter(CVAudioCapturer *capturer) : m_capturer(capturer) {}

CVAudioLevelMeter::~CVAudioLevelMeter()
{
    // The timer's callback holds a bare this, so the timer has to go before the object does.
    stop();
}

void CVAudioLevelMeter::start()
{
    if (!m_timer)
        m_timer = platform::TimerSource::shared().createTimer();
    m_timer->start(TickInterval, true, [this] { tick(); });
}

void CVAudioLevelMeter::stop()
{
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
}

bool CVAudioLevelMeter::isTicking() const
{
    return m_timer && m_timer->isActive();
}

int CVAudioLevelMeter::channelCount() const
{
    CVAudioInputDevice *device = m_capturer ? m_capturer->inputDevice() : nullptr;
    return device && device->streamDescription().channelsPerFrame == 2 ? 2 : 1;
}

void CVAudioLevelMeter::tick()
{
    if (m_capturer) {
        const int channels = std::min(channelCount(), m_capturer->channelPeakCount());
        for (int c = 0; c < channels; ++c)
            m_history[size_t(c)][size_t(m_historyIndex)] = m_capturer->channelPeak(c);
    }
    // The index moves on even without a capturer. The peak must be stored before the redisplay
    // below, because drawing resets it.
    m_historyIndex = (m_historyIndex + 1) % HistoryLength;
    if (m_redisplay && !m_lastDrawRect.isNull())
        m_redisplay(m_lastDrawRect);
}

int CVAudioLevelMeter::holdSegment(int channel) const
{
    const auto &h = m_history[size_t(channel)];
    return segmentFor(*std::max_element(h.begin(), h.end()));
}

int CVAudioLevelMeter::levelSegment(int channel) const
{
    return segmentFor(m_capturer ? m_capturer->channelPeak(channel) : 0.0f);
}

QRectF CVAudioLevelMeter::stopRectForCellFrame(QRectF frame, QSizeF stopSize)
{
    return QRectF(frame.x() + 6, frame.y() + std::floor((frame.height() - stopSize.height()) * 0.5), stopSize.width(),
                  stopSize.height());
}

QRectF CVAudioLevelMeter::gainRectForCellFrame(QRectF frame, QSizeF micSize)
{
    return QRectF(frame.x() + frame.width() - (micSize.width() + 6),
                  frame.y() + std::floor((frame.height() - micSize.height()) * 0.5), micSize.width(), micSize.height());
}

QSizeF CVAudioLevelMeter::cellSize(QSizeF stopSize, QSizeF micSize)
{
    // 131 is the bar itself: 18 steps of 7 plus a last segment 5 wide, matching segmentRect().
    const double width = 6 + (stopSize.width() + 4) + 131 + (micSize.width() + 4) + 6;
    const double height = std::max({stopSize.height(), micSize.height(), 10.0}) + 6;
    return QSizeF(width, height);
}

QRectF CVAudioLevelMeter::segmentRect(QRectF frame, QRectF stopRect, int channels, int channel, int segment)
{
    // Margins of 4 above and below and a gap of 2 between two bars: a frame 30 high gives bars of
    // 10 at offsets 4 and 16.
    const double barHeight =
        channels == 2 ? std::floor((frame.height() - 8 - 2) * 0.5) : frame.height() - 8;
    const double y = frame.y() + 4 + channel * (barHeight + 2);
    return QRectF(stopRect.right() + 4 + 7 * segment, y, 5, barHeight);
}

void CVAudioLevelMeter::drawInFrame(QPainter *painter, QRectF frame, QRectF stopRect)
{
    const int channels = channelCount();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int c = 0; c < channels; ++c) {
        const int hold = holdSegment(c);
        const int level = levelSegment(c);
        for (int k = 0; k < Segments; ++k) {
            const QRectF rect = segmentRect(frame, stopRect, channels, c, k);
            // A hold at segment 0 or -1 gets no mark of its own.
            if (k <= level || (hold > 0 && k == hold))
                painter->fillRect(rect, segmentColor(k));
            painter->setPen(QPen(QColor(0, 0, 0, 64), 1.0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (m_capturer)
            m_capturer->resetChannelPeak(c);
    }
    painter->restore();
}
