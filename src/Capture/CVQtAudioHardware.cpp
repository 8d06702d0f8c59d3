/*
 * Offers Qt's audio inputs as numbered devices with one input stream each, and delivers their
 * sound as interleaved floats to a registered procedure. A device is entered in m_devices by
 * deviceIDs() or defaultInputDevice(); streamFormatMatch() then settles the Qt format, addIOProc()
 * stores the procedure and start() needs both. While a device runs, a thread of its own holds the
 * QAudioSource, which writes into a Sink that converts and passes on the samples. stop() takes all
 * of that down and leaves the procedure registered.
 */
#include "Capture/CVQtAudioHardware.h"

#include "Capture/CVMediaSupport.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Set in a stream ID to tell it from its device: device 3 has stream 0x10003. Device IDs must stay
// below this bit, because device() masks it off.
constexpr quint32 StreamBit = 0x10000;
} // namespace

// What Qt delivers, as packed floats for the input procedure.
class CVQtAudioHardware::Sink : public QIODevice {
public:
    Sink(InputProc proc, const QAudioFormat &format) : m_proc(std::move(proc)), m_format(format) {}

protected:
    // The sink only takes data; reading from it is an error.
    qint64 readData(char *, qint64) override { return -1; }
    // Converts one delivery and hands it on as a single interleaved buffer. The buffer points into
    // m_floats, which the next delivery overwrites, so the procedure must copy what it wants to
    // keep. Example: 1026 bytes of 16-bit stereo are 513 samples, hence 256 frames and 256 * 2 * 4
    // = 2048 bytes of floats.
    qint64 writeData(const char *data, qint64 length) override
    {
        // At least 1 for both, since they are divisors below and an unset format reports 0.
        const int channels = std::max(1, m_format.channelCount());
        const int bytes = std::max(1, m_format.bytesPerSample());
        const qint64 samples = length / bytes;
        m_floats.resize(size_t(samples));
        for (qint64 i = 0; i < samples; ++i) {
            const char *p = data + i * bytes;
            float v = 0;
            switch (m_format.sampleFormat()) {
            case QAudioFormat::Float:
                // Copied rather than cast, because the bytes need not be aligned for the sample
                // type.
                std::memcpy(&v, p, 4);
                break;
            case QAudioFormat::Int16: {
                qint16 s;
                std::memcpy(&s, p, 2);
                v = float(s) / 32768.0f;
                break;
            }
            case QAudioFormat::Int32: {
                qint32 s;
                std::memcpy(&s, p, 4);
                // Divides as double, since a float can't hold all 32-bit values exactly.
                v = float(double(s) / 2147483648.0);
                break;
            }
            case QAudioFormat::UInt8:
                // Unsigned samples are centred on 128: 0 becomes -1.0 and 128 becomes 0.
                v = (float(quint8(*p)) - 128.0f) / 128.0f;
                break;
            default:
                break;
            }
            m_floats[size_t(i)] = v;
        }
        // Whole frames only.
        const qint64 frames = samples / channels;
        if (frames > 0 && m_proc) {
            CVAudioBuffer buffer;
            buffer.channels = quint32(channels);
            buffer.byteSize = quint32(frames * channels * 4);
            buffer.data = m_floats.data();
            m_proc({buffer});
        }
        // Claims the full length even if a partial sample or frame was left out, so the remainder
        // isn't offered again.
        return length;
    }

private:
    InputProc m_proc;
    QAudioFormat m_format;
    std::vector<float> m_floats;
};

// A non-null thread marks the device as running; anchor, source and sink exist only during that
// time and are deleted by stop(). The anchor is merely an object living on the thread, through
// which calls are queued to it.
struct CVQtAudioHardware::Device {
    QAudioDevice qt;
    QAudioFormat format;
    InputProc proc;
    std::unique_ptr<QThread> thread;
    QObject *anchor = nullptr;
    QAudioSource *source = nullptr;
    Sink *sink = nullptr;
};

CVQtAudioHardware::CVQtAudioHardware() = default;

CVQtAudioHardware::~CVQtAudioHardware()
{
    for (quint32 id : m_devices.keys()) {
        stop(id);
        removeIOProc(id);
    }
    // The monitor is both sender and context of the listener connections, so deleting it ends them
    // all.
    delete m_monitor;
}

// Gives a Qt device the same number each time it is seen, so an ID survives unplugging and
// replugging.
quint32 CVQtAudioHardware::idForDevice(const QByteArray &qtID)
{
    auto it = m_ids.find(qtID);
    if (it != m_ids.end())
        return it.value();
    const quint32 id = m_nextID++;
    m_ids.insert(qtID, id);
    return id;
}

// Accepts a device ID or a stream ID. The pointer stays owned by m_devices; an unknown ID gives
// null.
CVQtAudioHardware::Device *CVQtAudioHardware::device(quint32 id)
{
    auto it = m_devices.find(id & ~StreamBit);
    return it == m_devices.end() ? nullptr : it.value().get();
}

// Lists the inputs present now. Entries of vanished devices stay in m_devices, so their IDs still
// resolve. When recording isn't possible the list is empty, which is not an error.
CVAudioHardware::Status CVQtAudioHardware::deviceIDs(QList<quint32> *devices)
{
    devices->clear();
    if (!CVMediaSupport::canRecordSound())
        return NoError;
    for (const QAudioDevice &input : QMediaDevices::audioInputs()) {
        const quint32 id = idForDevice(input.id());
        auto &entry = m_devices[id];
        if (!entry)
            entry = std::make_shared<Device>();
        // The Qt device is refreshed only while stopped, leaving a running source's entry
        // untouched.
        if (!entry->thread)
            entry->qt = input;
        devices->append(id);
    }
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::inputStreams(quint32 id, QList<quint32> *streams)
{
    if (!device(id))
        return BadDevice;
    *streams = {id | StreamBit};
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::streamDirection(quint32 stream, quint32 *direction)
{
    if (!device(stream))
        return BadDevice;
    *direction = InputDirection;
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::deviceUID(quint32 id, QString *uid)
{
    Device *d = device(id);
    if (!d)
        return BadDevice;
    *uid = QString::fromUtf8(d->qt.id());
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::deviceName(quint32 id, QString *name)
{
    Device *d = device(id);
    if (!d)
        return BadDevice;
    *name = d->qt.description();
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::defaultInputDevice(quint32 *id)
{
    const QAudioDevice input = CVMediaSupport::canRecordSound() ? QMediaDevices::defaultAudioInput() : QAudioDevice();
    // ID 0 with NoError means there is no default input.
    if (input.isNull()) {
        *id = 0;
        return NoError;
    }
    *id = idForDevice(input.id());
    // Registers the device as well, so the ID works even if deviceIDs() was never called.
    auto &entry = m_devices[*id];
    if (!entry) {
        entry = std::make_shared<Device>();
        entry->qt = input;
    }
    return NoError;
}

// The description goes in as a wish and comes back as what will be delivered. A rate below 1 or a
// channel count of 0 keeps the device's preferred value; others are clamped, so 96000 on a device
// reaching 48000 gives 48000. On failure the description is left as it was.
CVAudioHardware::Status CVQtAudioHardware::streamFormatMatch(quint32 stream, CVAudioStreamDescription *description)
{
    Device *d = device(stream);
    if (!d || d->qt.isNull())
        return BadDevice;
    QAudioFormat format = d->qt.preferredFormat();
    if (description->sampleRate >= 1.0)
        format.setSampleRate(std::clamp(int(description->sampleRate), d->qt.minimumSampleRate(), d->qt.maximumSampleRate()));
    if (description->channelsPerFrame > 0)
        format.setChannelCount(
            std::clamp(int(description->channelsPerFrame), d->qt.minimumChannelCount(), d->qt.maximumChannelCount()));
    const QList<QAudioFormat::SampleFormat> supported = d->qt.supportedSampleFormats();
    // The first supported format in this order wins; Float leads because it needs no conversion.
    for (QAudioFormat::SampleFormat f : {QAudioFormat::Float, QAudioFormat::Int16, QAudioFormat::Int32, QAudioFormat::UInt8})
        if (supported.contains(f)) {
            format.setSampleFormat(f);
            break;
        }
    if (format.sampleRate() < 1 || format.channelCount() < 1 || format.sampleFormat() == QAudioFormat::Unknown)
        return Unsupported;
    // Kept for setStreamFormat() to compare with and for start() to open the source with.
    d->format = format;
    // The sink turns whatever Qt delivers into packed floats.
    *description = CVAudioStreamDescription();
    description->sampleRate = format.sampleRate();
    description->formatID = CVAudioStreamDescription::LinearPCMFormat;
    description->formatFlags = CVAudioStreamDescription::NativeFloatPackedFlags;
    description->channelsPerFrame = quint32(format.channelCount());
    description->bitsPerChannel = 32;
    description->bytesPerFrame = 4 * description->channelsPerFrame;
    description->bytesPerPacket = description->bytesPerFrame;
    description->framesPerPacket = 1;
    return NoError;
}

// Changes nothing: it only confirms that rate and channels agree with the format from the last
// streamFormatMatch(), which must come first.
CVAudioHardware::Status CVQtAudioHardware::setStreamFormat(quint32 stream, const CVAudioStreamDescription &description)
{
    Device *d = device(stream);
    if (!d)
        return BadDevice;
    if (d->thread)
        return DeviceBusy;
    if (int(description.sampleRate) != d->format.sampleRate() || int(description.channelsPerFrame) != d->format.channelCount())
        return Unsupported;
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::addIOProc(quint32 id, InputProc proc)
{
    Device *d = device(id);
    if (!d)
        return BadDevice;
    // One procedure per device; another is refused until removeIOProc().
    if (d->proc)
        return DeviceBusy;
    d->proc = std::move(proc);
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::start(quint32 id)
{
    Device *d = device(id);
    if (!d || !d->proc)
        return BadDevice;
    if (d->thread)
        return DeviceBusy;
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("Audio input"));
    // Created without a parent, because an object with a parent can't be moved to another thread.
    d->anchor = new QObject;
    d->anchor->moveToThread(d->thread.get());
    d->thread->start();
    bool ok = false;
    // Source and sink are created on the new thread so that they belong to it. The blocking call
    // keeps the reference to ok valid and has the result ready when it returns.
    QMetaObject::invokeMethod(
        d->anchor,
        [d, &ok] {
            d->sink = new Sink(d->proc, d->format);
            d->sink->open(QIODevice::WriteOnly);
            d->source = new QAudioSource(d->qt, d->format);
            d->source->start(d->sink);
            ok = d->source->error() == QAudio::NoError;
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        // The thread is already set, so stop() cleans up the partial start; the procedure remains
        // for another try.
        stop(id);
        return Unsupported;
    }
    return NoError;
}

// Does nothing on a stopped device. It must not be called from the device's own thread, because it
// blocks until that thread has run the lambda and finished.
CVAudioHardware::Status CVQtAudioHardware::stop(quint32 id)
{
    Device *d = device(id);
    if (!d)
        return BadDevice;
    if (!d->thread)
        return NoError;
    QMetaObject::invokeMethod(
        d->anchor,
        [d] {
            // The source goes first, as it writes into the sink.
            if (d->source)
                d->source->stop();
            delete d->source;
            d->source = nullptr;
            delete d->sink;
            d->sink = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    // The anchor is deleted only after the thread has ended, so no event can still be running on
    // it.
    delete d->anchor;
    d->anchor = nullptr;
    d->thread.reset();
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::removeIOProc(quint32 id)
{
    Device *d = device(id);
    if (!d)
        return BadDevice;
    // The sink holds its own copy of the procedure, so clearing d->proc alone would not end the
    // deliveries.
    stop(id);
    d->proc = nullptr;
    return NoError;
}

CVAudioHardware::Status CVQtAudioHardware::addDeviceListListener(std::function<void()> listener)
{
    if (!m_monitor)
        m_monitor = new QMediaDevices;
    // Each call adds one more listener, and they last as long as the monitor.
    QObject::connect(m_monitor, &QMediaDevices::audioInputsChanged, m_monitor, [listener] { listener(); });
    return NoError;
}
