#pragma once

#include <QSlider>

// The gain slider of a recording note's gain panel: -50 to 50, 0 in the
// middle; the value is a power of two in tenths (see CVAudioAttachmentCell).
// A drag that began outside it (on the note's microphone) takes effect only
// once the pointer has entered the slider.
class CVAudioGainAdjustmentSlider : public QSlider {
    Q_OBJECT

public:
    explicit CVAudioGainAdjustmentSlider(QWidget *parent = nullptr);

    // The value under a point of the slider (its own coordinates).
    int valueAtPoint(QPointF point) const;

    // Tracking of a press made elsewhere: false until the point is inside;
    // inside, it moves the slider there (continuously) and answers true.
    bool trackPoint(QPointF point);
    bool isTracking() const { return m_entered; }
    void endTracking() { m_entered = false; }

private:
    bool m_entered = false;
};
