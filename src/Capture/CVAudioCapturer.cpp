/*
 * Records sound from the default input device. Buffers arrive on the input thread, are scaled and
 * metered, and go to the compressor, whose own thread hands the encoded packets to the movie
 * writer. createWithOwner must succeed before startRecording, and each capturer can be started
 * only once. A recording that ran is closed by audioInputDeviceDidStop, which drains the
 * compressor, finishes the movie and tells the owner. The gain and the channel peaks cross threads
 * as atomics, while activeRecording belongs to the main thread.
 */
#include "Capture/CVAudioCapturer.h"

#include "Capture/CVAudioCaptureAlert.h"
#include "Capture/CVAudioCaptureDefaults.h"
#include "Capture/CVAudioCapturerOwner.h"
#include "Capture/CVAudioCompressor.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFPreference.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

const QString CVAudioCapturer::InputPowerScaleKey = QStringLiteral("CVAudioCapturerInputPowerScale");

CVAudioCapturerOwner::~CVAudioCapturerOwner() = default;

namespace {

// The capturer now recording, or null. It is not retained, so a failed start, the end of a
// recording and the destructor each have to clear it.
CVAudioCapturer *activeRecording = nullptr;
// The input thread reads the gain for every buffer; the defaults are main-thread only.
std::atomic<float> cachedPowerScale{1.0f};

VFPreference *gainPreference()
{
    return VFPreference::preferenceForKey(CVAudioCapturer::InputPowerScaleKey);
}

// Falls back to 1 for zero, negative, infinite or NaN values, so a bad preference can't mute or
// spoil the samples.
float readPowerScale()
{
    const float scale = gainPreference()->floatValue();
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

QString deviceMessage()
{
    return platform::tr("Please use the Sound Capture preferences to select another input device or quit any "
                        "application currently accessing the selected device.");
}

void alert(const char *title, const QString &message)
{
    CVAudioCaptureAlert a;
    a.title = platform::tr(title);
    a.message = message;
    a.defaultButton = platform::tr("OK");
    a.run();
}

} // namespace

// Registers the defaults before the first read of the gain, then keeps the cached copy in step
// through the change notification. The observer stays for good, which suits a cache that lives as
// long as the program.
void CVAudioCapturer::initializeClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CVAudioCaptureDefaults::registerOnce();
    cachedPowerScale.store(readPowerScale());
    platform::NotificationCenter::defaultCenter().addObserver(
        &cachedPowerScale, platform::UserDefaults::DidChangeNotification, nullptr,
        [](const platform::Notification &) { cachedPowerScale.store(readPowerScale()); });
}

CVAudioCapturer *CVAudioCapturer::recordingCapturer()
{
    return activeRecording;
}

bool CVAudioCapturer::canCaptureAudio()
{
    CVAudioCaptureDefaults::registerOnce();
    return CVAudioInputDevice::defaultInputDevice() != nullptr;
}

float CVAudioCapturer::inputPowerScale()
{
    initializeClass();
    return gainPreference()->floatValue();
}

void CVAudioCapturer::setInputPowerScale(float scale)
{
    initializeClass();
    gainPreference()->setFloatValue(scale);
    // Refreshed directly, so the new gain reaches the next input buffer without depending on the
    // notification.
    cachedPowerScale.store(readPowerScale());
}

// ---- Making and starting

platform::Ref<CVAudioCapturer> CVAudioCapturer::createWithOwner(CVAudioCapturerOwner *owner)
{
    initializeClass();
    platform::Ref<CVAudioCapturer> capturer = platform::Ref<CVAudioCapturer>::adopt(new CVAudioCapturer(owner));
    // With no presenter installed the alert answers 1, so the other recording is stopped.
    if (activeRecording) {
        CVAudioCaptureAlert a;
        a.title = platform::tr("Another recording session is in progress.");
        a.message = platform::tr("Only one recording session may be active at a time.");
        a.defaultButton = platform::tr("Stop Other Recording");
        a.alternateButton = platform::tr("Cancel");
        // The other recording may end by itself while the alert is up, hence the second check of
        // activeRecording below.
        if (a.run() != 1)
            return nullptr;
        // Finishes that recording completely before this one goes on.
        if (activeRecording)
            activeRecording->stopRecording();
    }
    capturer->m_inputDevice = CVAudioInputDevice::defaultInputDevice();
    if (!capturer->m_inputDevice) {
        alert("Unable to connect to the selected audio input device.", deviceMessage());
        return nullptr;
    }
    capturer->m_compressor = CVAudioCompressor::createWithInputDevice(capturer->m_inputDevice.get());
    if (!capturer->m_compressor) {
        alert("Unable to configure the selected audio input device.", deviceMessage());
        return nullptr;
    }
    // At least one peak slot exists even if the device reports 0 channels, since _handleInput
    // writes slot 0 in either case. The array keeps its size from here on, as the input thread
    // indexes it without a lock.
    capturer->m_channelCount = int(std::max<quint32>(1, capturer->m_inputDevice->streamDescription().channelsPerFrame));
    capturer->m_channelPeaks = std::make_unique<std::atomic<float>[]>(size_t(capturer->m_channelCount));
    for (int i = 0; i < capturer->m_channelCount; ++i)
        capturer->m_channelPeaks[size_t(i)].store(0.0f);
    return capturer;
}

CVAudioCapturer::CVAudioCapturer(CVAudioCapturerOwner *owner)
    : m_owner(owner)
{
}

CVAudioCapturer::~CVAudioCapturer()
{
    // A running device retains its capturer, so only a capturer whose start
    // failed half-way can still be named here.
    if (activeRecording == this)
        activeRecording = nullptr;
}

bool CVAudioCapturer::startRecording(const QString &documentPath)
{
    if (m_used) {
        platform::log(QStringLiteral("Attempted to reuse capturer.  Make a new one."));
        return false;
    }
    // Set before anything can fail, so a failed start uses up the capturer too.
    m_used = true;
    m_writer = CVAudioWriter::createWithOwnerFileSoundDescriptionCompressionInfo(
        documentPath, m_compressor->outputSoundDescription(), m_compressor->compressionInfo());
    if (!m_writer) {
        alert("Unable to create output file.",
              platform::tr("There may be a permissions problem, or your filesystem may be full."));
        return false;
    }
    activeRecording = this;
    // The owner lives until it hears of the finished recording, even when
    // everyone else has let go of it; a recording that never ran keeps nothing.
    m_retainedOwner = dynamic_cast<platform::RefCounted *>(m_owner);
    // Started ahead of the device, so a consumer is waiting when the first buffer arrives. The
    // writer goes in as a raw pointer and must outlive the stream.
    m_compressor->startDataStreamWithTarget(m_writer.get());
    CVAudioCapturer *self = this;
    if (m_inputDevice->startWithIOProcTarget([self](const QList<CVAudioBuffer> &buffers) { self->_handleInput(buffers); },
                                             this))
        return true;
    // Nothing will ever end this stream but us: end it and drop the empty movie.
    activeRecording = nullptr;
    m_retainedOwner = nullptr;
    // The order matters: this joins the compression thread, which writes into m_writer, so the
    // writer can go only afterwards, and its path has to be read before it is destroyed.
    m_compressor->terminateDataStream();
    const QString path = m_writer->moviePath();
    m_writer.reset();
    QFile::remove(path);
    alert("Unable to start input from audio device.", deviceMessage());
    return false;
}

// Does nothing unless this capturer is the active one. When the device's stop answers false, the
// finishing step runs directly from here; m_finished keeps it from running twice.
void CVAudioCapturer::stopRecording()
{
    if (activeRecording != this)
        return;
    if (!m_inputDevice->stop())
        audioInputDeviceDidStop(m_inputDevice.get(), m_inputDevice->isInvalidated());
}

// ---- The input thread

float CVAudioCapturer::channelPeak(int channel) const
{
    // Channels out of range read as 0. Relaxed order is enough because a peak is a lone number
    // that guards no other data.
    return channel >= 0 && channel < m_channelCount ? m_channelPeaks[size_t(channel)].load(std::memory_order_relaxed)
                                                    : 0.0f;
}

void CVAudioCapturer::resetChannelPeak(int channel)
{
    if (channel >= 0 && channel < m_channelCount)
        m_channelPeaks[size_t(channel)].store(0.0f, std::memory_order_relaxed);
}

void CVAudioCapturer::_handleInput(const QList<CVAudioBuffer> &buffers)
{
    for (const CVAudioBuffer &buffer : buffers) {
        if (!buffer.data || buffer.byteSize == 0)
            continue;
        // The samples are copied, since the compression thread reads them after this call has
        // returned.
        QByteArray data(qsizetype(buffer.byteSize), Qt::Uninitialized);
        // The scale is a power ratio, so the amplitude takes its square root: a scale of 4 doubles
        // each sample, 0.25 becoming 0.5. It is read once per buffer, so one buffer never mixes
        // two gains.
        const float factor = std::sqrt(cachedPowerScale.load(std::memory_order_relaxed));
        const quint32 samples = buffer.byteSize / 4;
        const char *in = static_cast<const char *>(buffer.data);
        char *out = data.data();
        float peakA = 0, peakB = 0;
        // Pairs of samples; a trailing single sample counts as a first member.
        for (quint32 i = 0; i < samples; ++i) {
            float s;
            // Copying the bytes avoids assuming that the device's memory is aligned for float.
            std::memcpy(&s, in + size_t(i) * 4, 4);
            s *= factor;
            std::memcpy(out + size_t(i) * 4, &s, 4);
            const float a = std::fabs(s);
            if (i % 2 == 0)
                peakA = std::max(peakA, a);
            else
                peakB = std::max(peakB, a);
        }
        // Bytes beyond the last whole sample are no sample: leave them silent.
        std::memset(out + size_t(samples) * 4, 0, buffer.byteSize - samples * 4);
        auto raise = [](std::atomic<float> &peak, float value) {
            if (value > peak.load(std::memory_order_relaxed))
                peak.store(value, std::memory_order_relaxed);
        };
        // For the samples 0.1, -0.4, 0.3, 0.2 at scale 1, peakA is 0.3 and peakB is 0.4: stereo
        // raises slots 0 and 1 to these, while mono takes the larger, 0.4.
        if (m_channelCount == 1) {
            raise(m_channelPeaks[0], std::max(peakA, peakB));
        } else {
            raise(m_channelPeaks[0], peakA);
            raise(m_channelPeaks[1], peakB);
        }
        m_compressor->enqueueData(std::move(data));
    }
}

// ---- Finishing

void CVAudioCapturer::audioInputDeviceDidStop(CVAudioInputDevice *, bool)
{
    // Cleared first, so the owner's callbacks below already see no active recording.
    if (activeRecording == this)
        activeRecording = nullptr;
    // No writer means that the start failed and cleaned up after itself; m_finished stops a second
    // notice from finishing the movie again.
    if (!m_writer || m_finished)
        return;
    m_finished = true;
    if (m_owner)
        m_owner->audioCapturerStatusChanged(this, platform::tr("Finishing recording..."));
    // Returns once the compression thread has encoded the queued buffers and ended, so nothing is
    // still being written when finishWriting completes the movie.
    m_compressor->terminateDataStream();
    m_writer->finishWriting(this);
    // The path and the owner reference become locals because the callback may destroy this
    // capturer and its members. Moving the reference out also breaks the cycle with an owner that
    // holds its capturer.
    const QString path = m_writer->moviePath();
    // The owner may let go of this capturer here.
    const platform::Ref<platform::RefCounted> owner = std::move(m_retainedOwner);
    if (CVAudioCapturerOwner *o = m_owner)
        o->audioCapturerHasCompleted(this, path);
}

// finishWriting gets this object as its progress listener, so the writer's texts reach the owner
// through here.
void CVAudioCapturer::audioWriterProgressChanged(CVAudioWriter *, const QString &text)
{
    if (m_owner)
        m_owner->audioCapturerStatusChanged(this, text);
}
