#pragma once

#include "Capture/CVAudioCompressionSettings.h"
#include "Capture/CVConditionLock.h"
#include "Capture/CVSoundDescription.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class CVAudioCompressorTarget;
class CVAudioInputDevice;
class CVSoundConverter;

// The compression of one recording: the chosen settings, a converter from the
// device's float samples to them, and a queue that the input thread fills and
// a compression thread of its own drains into its target (the movie writer).
// The class side keeps the saved settings ("AudioCaptureCompressionSettings").
class CVAudioCompressor {
public:
    // The dialog that edits settings, installed by the interface; it answers
    // the chosen settings, or nothing when the user cancelled.
    using SettingsDialog = std::function<std::optional<CVAudioCompressionSettings>(const CVAudioCompressionSettings &)>;
    static void setSettingsDialog(SettingsDialog dialog);

    // Shows the settings dialog loaded with the preset and saves what the user
    // confirms. The window is where the dialog belongs (may be null).
    static void runCompressionSettingsSheetPresets(void *window, int preset);
    static void resetCompressionSettings();
    // The settings preset 0 stands for: the saved ones when there are any.
    static CVAudioCompressionSettings _loadCompressionSettings(int preset);

    // Null when the device's format or the settings cannot be converted.
    static std::unique_ptr<CVAudioCompressor> createWithInputDevice(CVAudioInputDevice *device);
    ~CVAudioCompressor();
    CVAudioCompressor(const CVAudioCompressor &) = delete;
    CVAudioCompressor &operator=(const CVAudioCompressor &) = delete;

    QString settingsDescription() const { return m_settingsDescription; }
    CVAudioCompressionSettings outputFormat() const { return m_outputFormat; }
    const CVSoundDescription &outputSoundDescription() const { return m_soundDescription; }
    CVCompressionInfo compressionInfo() const { return m_compressionFactor; }

    // Input thread: hands a captured buffer of interleaved floats over.
    void enqueueData(QByteArray data);
    // Starts the compression thread; answers once it runs. A compressor streams once.
    void startDataStreamWithTarget(CVAudioCompressorTarget *target);
    // Ends the stream and answers once the thread has drained the queue and ended.
    void terminateDataStream();

private:
    CVAudioCompressor();
    bool _createSoundConverter(CVAudioInputDevice *device);
    bool _fillSoundConverterBuffer(QByteArray *data);
    void _compressionThread(CVAudioCompressorTarget *target);

    QString m_settingsDescription;
    CVAudioCompressionSettings m_outputFormat;
    std::unique_ptr<CVSoundConverter> m_soundConverter;
    int m_inputChannels = 1;
    CVCompressionInfo m_compressionFactor;
    CVSoundDescription m_soundDescription;

    CVConditionLock m_runningLock{0};
    CVConditionLock m_capturedBufferQueueLock{0};
    std::deque<QByteArray> m_capturedBufferQueue;
    bool m_captureTerminated = false;
    std::thread m_thread;
    bool m_started = false;
};
