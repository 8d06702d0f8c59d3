/*
 * Encodes captured sound on a thread of its own and looks after the saved compression settings.
 * Buffers given to enqueueData wait in a queue until _compressionThread converts them and passes
 * the packets to the target. Two condition locks coordinate this: the queue lock's condition is 1
 * when there is a buffer to take or the stream has ended, and the running lock's is 1 while the
 * thread works and 0 once it is done. A compressor runs one stream: startDataStreamWithTarget,
 * then the buffers, then terminateDataStream, which returns after the last packet is delivered.
 */
#include "Capture/CVAudioCompressor.h"

#include "Capture/CVAudioCompressorTarget.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVSoundConverter.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFPreference.h"

#include <cstdio>

CVAudioCompressorTarget::~CVAudioCompressorTarget() = default;

namespace {

struct ClassState {
    CVAudioCompressor::SettingsDialog dialog;
    // Settings read from the defaults or confirmed in the dialog, kept until used.
    std::optional<CVAudioCompressionSettings> loaded;
};

ClassState &state()
{
    static ClassState *s = new ClassState;
    return *s;
}

VFPreference *settingsPreference()
{
    return VFPreference::preferenceForKey(CVAudioCompressionSettings::DefaultsKey);
}

// The saved settings: the loaded copy when there is one, else the defaults' data.
std::optional<CVAudioCompressionSettings> savedSettings()
{
    ClassState &s = state();
    if (s.loaded)
        return s.loaded;
    const QByteArray data = settingsPreference()->dataValue();
    // Empty data leaves nothing loaded, and a record that fromData rejects counts as no settings
    // too, so the caller falls back to a preset.
    if (!data.isEmpty())
        s.loaded = CVAudioCompressionSettings::fromData(data);
    return s.loaded;
}

void reportFailure(int line, const char *step, long status)
{
    std::fprintf(stderr, "%s:%d -- %s (err = %ld)\n", __FILE__, line, step, status);
}

} // namespace

void CVAudioCompressor::setSettingsDialog(SettingsDialog dialog)
{
    state().dialog = std::move(dialog);
}

// Preset 0 means the saved settings if there are any, and only then row 0 of the table; 1 and 2
// come straight from the table. A number such as 7 has no row and ends at row 0 without a look at
// the saved settings.
CVAudioCompressionSettings CVAudioCompressor::_loadCompressionSettings(int preset)
{
    if (preset == 0) {
        if (const std::optional<CVAudioCompressionSettings> saved = savedSettings()) {
            // Applied once; the next use reads the defaults again.
            state().loaded.reset();
            return *saved;
        }
    }
    if (const std::optional<CVAudioCompressionSettings> row = CVAudioCompressionSettings::preset(preset))
        return *row;
    // Any other number sets nothing: the encoder's own starting point.
    return *CVAudioCompressionSettings::preset(0);
}

void CVAudioCompressor::runCompressionSettingsSheetPresets(void *, int preset)
{
    const CVAudioCompressionSettings start = _loadCompressionSettings(preset);
    ClassState &s = state();
    if (!s.dialog) {
        platform::log(QStringLiteral("Cannot create standard compressor component!"));
        return;
    }
    const std::optional<CVAudioCompressionSettings> chosen = s.dialog(start);
    if (!chosen)
        return;
    // Only what we can encode is ever saved.
    const QByteArray data = chosen->toData();
    // The round trip applies fromData's range checks: a choice of 3 channels or 500 Hz comes back
    // null and is dropped, leaving the earlier settings in place.
    if (!CVAudioCompressionSettings::fromData(data))
        return;
    s.loaded = *chosen;
    settingsPreference()->setDataValue(data);
}

void CVAudioCompressor::resetCompressionSettings()
{
    // The loaded copy has to go too, or savedSettings would keep answering it in place of the
    // restored default.
    state().loaded.reset();
    settingsPreference()->restoreDefaultValue();
}

// ---- Making one

CVAudioCompressor::CVAudioCompressor() = default;

// Fixes the format for this compressor's whole life; a later choice in the dialog affects only
// compressors made afterwards. Answers null without a device or when no converter can be made.
std::unique_ptr<CVAudioCompressor> CVAudioCompressor::createWithInputDevice(CVAudioInputDevice *device)
{
    if (!device)
        return nullptr;
    std::unique_ptr<CVAudioCompressor> compressor(new CVAudioCompressor);
    compressor->m_outputFormat = _loadCompressionSettings(0);
    compressor->m_settingsDescription = compressor->m_outputFormat.description();
    if (!compressor->_createSoundConverter(device))
        return nullptr;
    return compressor;
}

// Destroying a std::thread that is still joinable ends the program, so a running stream is
// terminated first.
CVAudioCompressor::~CVAudioCompressor()
{
    if (m_thread.joinable())
        terminateDataStream();
}

bool CVAudioCompressor::_createSoundConverter(CVAudioInputDevice *device)
{
    const CVAudioStreamDescription input = device->streamDescription();
    m_inputChannels = int(input.channelsPerFrame);
    // The input rate loses any fraction here: 22254.5 would become 22254.
    m_soundConverter = CVSoundConverter::create(double(qint64(input.sampleRate)), m_inputChannels, m_outputFormat);
    if (!m_soundConverter) {
        reportFailure(__LINE__, "SoundConverterOpen", -50);
        return false;
    }
    m_compressionFactor = m_soundConverter->compressionFactor();
    CVSoundDescription &d = m_soundDescription;
    d.dataFormat = m_soundConverter->outputFormat();
    d.version = 1;
    d.channels = m_outputFormat.channels;
    d.sampleSize = m_outputFormat.sampleSize;
    d.compressionID = m_compressionFactor.compressionID;
    d.packetSize = 0;
    d.sampleRate = m_outputFormat.sampleRate;
    d.samplesPerPacket = m_compressionFactor.samplesPerPacket;
    d.bytesPerPacket = m_compressionFactor.bytesPerPacket;
    // Packet bytes count one channel, so 34-byte packets in stereo make a 68-byte frame.
    d.bytesPerFrame = m_compressionFactor.bytesPerPacket * d.channels;
    d.bytesPerSample = m_compressionFactor.bytesPerSample;
    return true;
}

// ---- The stream

void CVAudioCompressor::enqueueData(QByteArray data)
{
    m_capturedBufferQueueLock.lock();
    m_capturedBufferQueue.push_back(std::move(data));
    // Condition 1 wakes the compression thread if it is waiting in _fillSoundConverterBuffer.
    m_capturedBufferQueueLock.unlockWithCondition(1);
}

void CVAudioCompressor::startDataStreamWithTarget(CVAudioCompressorTarget *target)
{
    if (m_started)
        return;
    m_started = true;
    m_thread = std::thread([this, target] { _compressionThread(target); });
    // Waits until the thread has announced itself, so a terminateDataStream right afterwards can't
    // mistake a condition from before the start for the end of the work.
    m_runningLock.lockWhenCondition(1);
    m_runningLock.unlock();
}

// Marks the end under the queue lock and wakes the thread, which still converts the buffers
// already queued before it sets the running condition to 0.
void CVAudioCompressor::terminateDataStream()
{
    m_capturedBufferQueueLock.lock();
    m_captureTerminated = true;
    m_capturedBufferQueueLock.unlockWithCondition(1);
    m_runningLock.lockWhenCondition(0);
    m_runningLock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

bool CVAudioCompressor::_fillSoundConverterBuffer(QByteArray *data)
{
    m_capturedBufferQueueLock.lockWhenCondition(1);
    if (m_capturedBufferQueue.empty()) {
        // Only after the end of the stream; the condition stays 1.
        m_capturedBufferQueueLock.unlock();
        return false;
    }
    *data = std::move(m_capturedBufferQueue.front());
    m_capturedBufferQueue.pop_front();
    // With two buffers queued at the end of the stream, the first take leaves 1 because one
    // remains, the second leaves 1 because of the end mark, and the third call finds the queue
    // empty and answers false. Without the mark that third call would wait forever.
    m_capturedBufferQueueLock.unlockWithCondition(!m_capturedBufferQueue.empty() || m_captureTerminated ? 1 : 0);
    return true;
}

void CVAudioCompressor::_compressionThread(CVAudioCompressorTarget *target)
{
    m_runningLock.lock();
    m_runningLock.unlockWithCondition(1);

    QByteArray output;
    // With 2 channels a frame is 8 bytes, so a 1028-byte buffer gives 128 frames and its last 4
    // bytes are left over.
    const qsizetype frameBytes = qsizetype(sizeof(float)) * m_inputChannels;
    QByteArray data;
    while (_fillSoundConverterBuffer(&data)) {
        // A trailing partial frame cannot be converted; it is dropped.
        const qsizetype frames = data.size() / frameBytes;
        output.clear();
        const quint32 packets =
            m_soundConverter->convert(reinterpret_cast<const float *>(data.constData()), frames, output);
        if (!output.isEmpty() && target)
            target->audioCompressorProducedOutputBufferBufferSizeFrameCount(this, output.constData(),
                                                                           quint32(output.size()), packets);
    }
    output.clear();
    // Collects what the converter still holds, so it must come after the last buffer.
    const quint32 packets = m_soundConverter->endConversion(output);
    if (!output.isEmpty() && target)
        target->audioCompressorProducedOutputBufferBufferSizeFrameCount(this, output.constData(), quint32(output.size()),
                                                                       packets);

    // Announced only after the final delivery, because terminateDataStream waits for it and its
    // caller may then destroy the target.
    m_runningLock.lock();
    m_runningLock.unlockWithCondition(0);
}
