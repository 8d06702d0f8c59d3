#pragma once

#include "Capture/CVAudioHardware.h"
#include "Capture/CVAudioInputDeviceTarget.h"
#include "Capture/CVAudioWriterProgress.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>

#include <atomic>
#include <memory>

class CVAudioCapturerOwner;
class CVAudioCompressor;
class CVAudioInputDevice;
class CVAudioWriter;

// One recording: the preferred input device, a compressor and a movie writer
// working for an owner. At most one capturer records at a time; the class
// knows it as the active recording. The input thread scales every captured
// sample by the gain and raises the per-channel peaks that the level display
// reads and resets (atomically, without a lock); the compression thread
// writes the movie; the main thread starts, stops and finishes.
class CVAudioCapturer : public platform::RefCounted,
                        public CVAudioInputDeviceTarget,
                        public CVAudioWriterProgress {
public:
    static const QString InputPowerScaleKey; // "CVAudioCapturerInputPowerScale"

    static CVAudioCapturer *recordingCapturer();
    static bool canCaptureAudio();
    // The power scale applied to captured samples (amplitude × its square root).
    static float inputPowerScale();
    static void setInputPowerScale(float scale);

    // Null after an alert: the user kept another recording, or there is no
    // usable device or compression. May finish another recording first.
    static platform::Ref<CVAudioCapturer> createWithOwner(CVAudioCapturerOwner *owner);

    bool startRecording(const QString &documentPath);
    void stopRecording();
    bool isRecording() const { return recordingCapturer() == this; }

    CVAudioCapturerOwner *owner() const { return m_owner; }
    CVAudioInputDevice *inputDevice() const { return m_inputDevice.get(); }
    CVAudioCompressor *compressor() const { return m_compressor.get(); }
    CVAudioWriter *writer() const { return m_writer.get(); }

    // The peaks since the level display last reset them, one per channel of
    // the device's stream (only the first two are raised).
    int channelPeakCount() const { return m_channelCount; }
    float channelPeak(int channel) const;
    void resetChannelPeak(int channel);

    // Input thread: meters, scales and queues one delivery.
    void _handleInput(const QList<CVAudioBuffer> &buffers);
    void audioInputDeviceDidStop(CVAudioInputDevice *device, bool invalidated) override;
    void audioWriterProgressChanged(CVAudioWriter *writer, const QString &text) override;

private:
    explicit CVAudioCapturer(CVAudioCapturerOwner *owner);
    ~CVAudioCapturer() override;
    static void initializeClass();

    platform::Ref<CVAudioInputDevice> m_inputDevice;
    std::unique_ptr<CVAudioCompressor> m_compressor;
    std::unique_ptr<CVAudioWriter> m_writer;
    bool m_used = false;
    bool m_finished = false;
    CVAudioCapturerOwner *m_owner;
    platform::Ref<platform::RefCounted> m_retainedOwner;
    std::unique_ptr<std::atomic<float>[]> m_channelPeaks;
    int m_channelCount = 0;
};
