#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QRectF>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>

class CVAudioCapturer;
class QPainter;

namespace platform {
class Timer;
}

// The two-channel level meter of a recording note: ten times a second it
// takes the capturer's peaks into a one-second history (the hold mark) and
// asks for the cell's last frame to be drawn again; drawing lights the
// segments up to the current peak and resets it. Main thread; the peaks are
// written by the input thread.
class CVAudioLevelMeter {
public:
    static constexpr int HistoryLength = 10;
    static constexpr int Segments = 19;
    static constexpr double TickInterval = 0.1;

    explicit CVAudioLevelMeter(CVAudioCapturer *capturer);
    ~CVAudioLevelMeter();
    CVAudioLevelMeter(const CVAudioLevelMeter &) = delete;
    CVAudioLevelMeter &operator=(const CVAudioLevelMeter &) = delete;

    CVAudioCapturer *capturer() const { return m_capturer.get(); }
    // Called with the last drawn frame on every tick once something was drawn.
    void setRedisplayHandler(std::function<void(QRectF)> handler) { m_redisplay = std::move(handler); }
    void setLastDrawRect(QRectF rect) { m_lastDrawRect = rect; }
    QRectF lastDrawRect() const { return m_lastDrawRect; }

    // The timer comes from the shared timer source (tests advance it).
    void start();
    void stop();
    bool isTicking() const;
    void tick();

    // 2 when the device's stream has two channels, else 1.
    int channelCount() const;
    float history(int channel, int slot) const { return m_history[size_t(channel)][size_t(slot)]; }
    int holdSegment(int channel) const;
    int levelSegment(int channel) const;

    // Draws the meter right of the stop button, then resets the drawn peaks.
    void drawInFrame(QPainter *painter, QRectF frame, QRectF stopRect);

    static QRectF stopRectForCellFrame(QRectF frame, QSizeF stopSize);
    static QRectF gainRectForCellFrame(QRectF frame, QSizeF micSize);
    static QSizeF cellSize(QSizeF stopSize, QSizeF micSize);
    static QRectF segmentRect(QRectF frame, QRectF stopRect, int channels, int channel, int segment);

private:
    platform::Ref<CVAudioCapturer> m_capturer;
    std::unique_ptr<platform::Timer> m_timer;
    std::array<std::array<float, HistoryLength>, 2> m_history{};
    int m_historyIndex = 0;
    QRectF m_lastDrawRect;
    std::function<void(QRectF)> m_redisplay;
};
