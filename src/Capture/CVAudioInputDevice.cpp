/*
 * Keeps objects for the usable input devices the hardware reports and runs the capture procedure
 * on them. The list is built on the first request; after that a hardware notification is passed to
 * the main thread, where the list is rebuilt by matching UIDs, so an object survives while its UID
 * stays listed. Objects that lost their device are invalidated, which stops them and tells their
 * target. Starting registers the procedure before the device runs, and stopping takes it away
 * before the target is told. The device list, the verbose flag and the listener's bookkeeping sit
 * in one process-wide state.
 */
#include "Capture/CVAudioInputDevice.h"

#include "Capture/CVAudioInputDeviceTarget.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFPreference.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>

const QString CVAudioInputDevice::DevicesUpdatedNotification = QStringLiteral("CVAudioInputDevicesUpdated");
const QString CVAudioInputDevice::DefaultDeviceUIDKey = QStringLiteral("CVAudioInputDefaultDeviceUID");
const QString CVAudioInputDevice::VerboseLoggingKey = QStringLiteral("CVAudioInputDeviceVerboseLogging");

CVAudioInputDeviceTarget::~CVAudioInputDeviceTarget() = default;

namespace {

using DeviceList = std::vector<platform::Ref<CVAudioInputDevice>>;

// Main-thread state, except the two atomics, which the hardware's listener also touches from its
// own thread.
struct ClassState {
    DeviceList *devices = nullptr;
    bool verbose = false;
    bool verboseRead = false;
    // Bumped when the list is dropped, so a listener of older hardware is ignored.
    std::atomic<int> generation{0};
    // True from the moment an update is queued until it starts, so a burst of notifications costs
    // one rebuild.
    std::atomic<bool> updateQueued{false};
};

ClassState &state()
{
    // Never freed, so a listener called late in the process's exit still finds it.
    static ClassState *s = new ClassState;
    return *s;
}

bool verbose()
{
    // The setting is read once; a later change takes effect only in a new process.
    ClassState &s = state();
    if (!s.verboseRead) {
        s.verboseRead = true;
        s.verbose = platform::UserDefaults::standardUserDefaults().boolForKey(CVAudioInputDevice::VerboseLoggingKey);
        if (s.verbose)
            std::fprintf(stderr, "[CVAID] self=<CVAudioInputDevice:0x00000000> %s:%d(%s): -- %s\n", __FILE__, __LINE__,
                         "initialize", "CVAudioInputDeviceVerboseLogging Enabled!");
    }
    return s.verbose;
}

void trace(const void *self, int line, const char *operation, const QString &text)
{
    if (!verbose())
        return;
    std::fprintf(stderr, "[CVAID] self=<CVAudioInputDevice:0x%08llx> %s:%d(%s): -- %s\n",
                 static_cast<unsigned long long>(reinterpret_cast<quintptr>(self)), __FILE__, line, operation,
                 text.toLocal8Bit().constData());
}

// A printable status appears as its four characters: 0x21646576 is logged as '!dev'. Others appear
// as a number.
void logStatus(const char *call, CVAudioHardware::Status status)
{
    platform::log(QStringLiteral("%1 -> '%2'").arg(QLatin1String(call), CVFormatFCC(status)));
}

VFPreference *defaultDevicePreference()
{
    return VFPreference::preferenceForKey(CVAudioInputDevice::DefaultDeviceUIDKey);
}

void dumpDescription(const CVAudioStreamDescription &d)
{
    if (!verbose())
        return;
    std::fprintf(stderr,
                 "          mSampleRate = %lf\n            mFormatID = '%s'\n         mFormatFlags = 0x%08lx\n"
                 "       mBytesPerPacket = %ld\n      mFramesPerPacket = %ld\n        mBytesPerFrame = %ld\n"
                 "     mChannelsPerFrame = %ld\n       mBitsPerChannel = %ld\n",
                 d.sampleRate, CVFormatFCC(qint32(d.formatID)).toLatin1().constData(), (unsigned long)d.formatFlags,
                 (long)d.bytesPerPacket, (long)d.framesPerPacket, (long)d.bytesPerFrame, (long)d.channelsPerFrame,
                 (long)d.bitsPerChannel);
}

} // namespace

// ---- The device list

const DeviceList &CVAudioInputDevice::allInputDevices()
{
    // The returned vector stays the same object until forgetDeviceList deletes it, but each update
    // replaces its contents, so iterators must not be held across one.
    ClassState &s = state();
    if (!s.devices) {
        // The empty list is set before the listener is added, because the listener may fire at
        // once and the queued update does nothing while there is no list.
        s.devices = new DeviceList;
        const int generation = s.generation.load();
        const CVAudioHardware::Status status = CVAudioHardware::shared().addDeviceListListener([generation] {
            // A hardware thread: only queue the update for the main thread, once.
            ClassState &st = state();
            // The generation is tested first, so a stale listener leaves the flag alone; the
            // exchange lets only the first of several calls go on to queue.
            if (st.generation.load() != generation || st.updateQueued.exchange(true))
                return;
            if (QCoreApplication *app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [generation] {
                        ClassState &later = state();
                        // Cleared before the rebuild, so a change that arrives while it runs
                        // queues another.
                        later.updateQueued.store(false);
                        // Tested again because forgetDeviceList may have run between queueing and
                        // delivery.
                        if (later.generation.load() == generation && later.devices)
                            CVAudioInputDevice::_deviceListChanged();
                    },
                    Qt::QueuedConnection);
            } else {
                st.updateQueued.store(false);
            }
        });
        if (status != CVAudioHardware::NoError)
            logStatus("AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices)", status);
        _updateDeviceListAndNotify(false);
    }
    return *s.devices;
}

// Bumping the generation first turns the old listener and its queued updates into no-ops. The list
// is emptied and deleted before the devices are invalidated, because that calls out to targets,
// which may ask for the device list again and must not find the departing devices there.
void CVAudioInputDevice::forgetDeviceList()
{
    ClassState &s = state();
    ++s.generation;
    s.updateQueued.store(false);
    if (s.devices) {
        DeviceList old;
        old.swap(*s.devices);
        delete s.devices;
        s.devices = nullptr;
        for (auto it = old.rbegin(); it != old.rend(); ++it)
            (*it)->invalidate();
    }
}

void CVAudioInputDevice::_deviceListChanged()
{
    trace(nullptr, __LINE__, "_deviceListChanged", QStringLiteral("Device list changed!"));
    _updateDeviceListAndNotify(true);
}

// Rebuilds the list by moving still-listed objects from old to fresh and creating the rest;
// whatever stays in old can no longer be used. With A and B known and B and C reported, B is kept,
// C is created and A is invalidated.
void CVAudioInputDevice::_updateDeviceListAndNotify(bool notify)
{
    ClassState &s = state();
    if (!s.devices)
        s.devices = new DeviceList;
    CVAudioHardware &hardware = CVAudioHardware::shared();
    DeviceList old;
    old.swap(*s.devices);
    DeviceList fresh;
    bool changed = false;

    QList<quint32> ids;
    CVAudioHardware::Status status = hardware.deviceIDs(&ids);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioHardwareGetProperty(kAudioHardwarePropertyDevices)", status);
        // A failed query counts as an empty system, so the devices known so far are all
        // invalidated below.
        ids.clear();
    }
    trace(nullptr, __LINE__, "_updateDeviceListAndNotify:", QStringLiteral("%1 audio devices to consider").arg(ids.size()));

    for (const quint32 deviceID : std::as_const(ids)) {
        QList<quint32> streams;
        status = hardware.inputStreams(deviceID, &streams);
        if (status != CVAudioHardware::NoError) {
            logStatus("AudioDeviceGetProperty(kAudioDevicePropertyStreams)", status);
            continue;
        }
        trace(nullptr, __LINE__, "_updateDeviceListAndNotify:", QStringLiteral("  device has %1 streams").arg(streams.size()));
        quint32 inputStream = 0;
        bool found = false;
        for (int i = 0; i < streams.size(); ++i) {
            quint32 direction = 0;
            status = hardware.streamDirection(streams[i], &direction);
            if (status != CVAudioHardware::NoError) {
                logStatus("AudioStreamGetProperty(kAudioStreamPropertyDirection)", status);
                break;
            }
            if (direction == CVAudioHardware::InputDirection) {
                trace(nullptr, __LINE__, "_updateDeviceListAndNotify:",
                      QStringLiteral("    stream %1 (%2) is input").arg(i).arg(streams[i]));
                inputStream = streams[i];
                found = true;
                break;
            }
        }
        // An object already made for such a device stays in old and is invalidated with the
        // vanished ones.
        if (!found)
            continue;
        QString uid;
        status = hardware.deviceUID(deviceID, &uid);
        if (status != CVAudioHardware::NoError) {
            logStatus("AudioDeviceGetProperty(kAudioDevicePropertyDeviceUID)", status);
            continue;
        }
        // The UID decides identity, so a kept object goes on running with its target and agreed
        // format.
        bool kept = false;
        for (auto it = old.rbegin(); it != old.rend(); ++it) {
            if ((*it)->m_uid == uid) {
                fresh.push_back(*it);
                // A reverse iterator's base lies one element further on, hence the next: for the
                // last element, base() is end() and next(it).base() is the element itself. Erasing
                // invalidates the iterator, so the loop must end here.
                old.erase(std::next(it).base());
                kept = true;
                break;
            }
        }
        if (kept)
            continue;
        trace(nullptr, __LINE__, "_updateDeviceListAndNotify:",
              QStringLiteral("Creating device:%1 stream:%2").arg(deviceID).arg(inputStream));
        // Null when no usable format was agreed; the device is then left out and tried again at
        // the next update.
        if (platform::Ref<CVAudioInputDevice> device = _initWithDeviceIDStreamID(deviceID, inputStream))
            fresh.push_back(device);
        changed = true;
    }
    // The list is in place before anyone hears of a vanished device.
    *s.devices = fresh;
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        (*it)->invalidate();
        changed = true;
    }
    if (changed && notify)
        platform::NotificationCenter::defaultCenter().postNotificationName(DevicesUpdatedNotification, nullptr);
}

// Null for an unlisted UID. The pointer is borrowed from the list, so callers that keep it need a
// reference of their own.
CVAudioInputDevice *CVAudioInputDevice::_deviceWithUID(const QString &uid)
{
    const DeviceList &devices = allInputDevices();
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if ((*it)->m_uid == uid)
            return it->get();
    return nullptr;
}

// A preferred device that is absent falls back to the system's default without touching the
// preference, so it is chosen again once it returns.
CVAudioInputDevice *CVAudioInputDevice::defaultInputDevice()
{
    const QString uid = defaultDevicePreference()->stringValue();
    if (!uid.isEmpty())
        if (CVAudioInputDevice *device = _deviceWithUID(uid))
            return device;
    return systemDefaultInputDevice();
}

CVAudioInputDevice *CVAudioInputDevice::systemDefaultInputDevice()
{
    CVAudioHardware &hardware = CVAudioHardware::shared();
    quint32 deviceID = 0;
    CVAudioHardware::Status status = hardware.defaultInputDevice(&deviceID);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioHardwareGetProperty(kAudioHardwarePropertyDefaultInputDevice)", status);
        return nullptr;
    }
    if (deviceID == 0)
        return nullptr;
    QString uid;
    status = hardware.deviceUID(deviceID, &uid);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioDeviceGetProperty(kAudioDevicePropertyDeviceUID)", status);
        return nullptr;
    }
    // Looked up in the list by UID, so a default device that was refused there gives null.
    return _deviceWithUID(uid);
}

// Reports the preference, not the outcome: false when a preferred device is set but absent,
// although defaultInputDevice then answers the system's.
bool CVAudioInputDevice::defaultInputDeviceIsSystemDefaultInputDevice()
{
    return defaultDevicePreference()->stringValue().isEmpty();
}

void CVAudioInputDevice::setDefaultInputDevice(CVAudioInputDevice *device)
{
    if (device)
        defaultDevicePreference()->setStringValue(device->_uid());
    else
        defaultDevicePreference()->restoreDefaultValue();
}

// ---- One device

platform::Ref<CVAudioInputDevice> CVAudioInputDevice::_initWithDeviceIDStreamID(quint32 deviceID, quint32 streamID)
{
    platform::Ref<CVAudioInputDevice> device = platform::Ref<CVAudioInputDevice>::adopt(new CVAudioInputDevice(deviceID, streamID));
    if (!device->choseBestStreamDescriptionForSampleRateChannelCount(0.0, 0))
        return nullptr;
    return device;
}

CVAudioInputDevice::CVAudioInputDevice(quint32 deviceID, quint32 streamID) : m_deviceID(deviceID), m_streamID(streamID)
{
    CVAudioHardware &hardware = CVAudioHardware::shared();
    CVAudioHardware::Status status = hardware.deviceName(deviceID, &m_name);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioDeviceGetProperty(kAudioDevicePropertyDeviceNameCFString)", status);
        m_name = QStringLiteral("Unknown");
    }
    status = hardware.deviceUID(deviceID, &m_uid);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioDeviceGetProperty(kAudioDevicePropertyDeviceUID)", status);
        m_uid = QStringLiteral("Unknown");
    }
    trace(this, __LINE__, "_initWithDeviceID:streamID:", QStringLiteral("Device name: '%1'").arg(m_name));
}

CVAudioInputDevice::~CVAudioInputDevice()
{
    if (m_isRunning)
        stop();
}

bool CVAudioInputDevice::choseBestStreamDescriptionForSampleRateChannelCount(double sampleRate, quint32 channelCount)
{
    if (m_isRunning) {
        platform::log(QStringLiteral("Cannot change the stream description while running"));
        return false;
    }
    trace(this, __LINE__, "choseBestStreamDescriptionForSampleRate:channelCount:",
          QStringLiteral("Trying to get sampleRate:%1 channelCount:%2").arg(sampleRate).arg(channelCount));
    // Resetting the other fields leaves rate and channel count as the only wishes; the match then
    // fills in the nearest format, which may differ from both.
    m_streamDesc = CVAudioStreamDescription();
    m_streamDesc.sampleRate = sampleRate;
    m_streamDesc.channelsPerFrame = channelCount;
    CVAudioHardware &hardware = CVAudioHardware::shared();
    CVAudioHardware::Status status = hardware.streamFormatMatch(m_streamID, &m_streamDesc);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioStreamGetProperty(kAudioStreamPropertyPhysicalFormatMatch)", status);
        return false;
    }
    status = hardware.setStreamFormat(m_streamID, m_streamDesc);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioStreamSetProperty(kAudioDevicePropertyStreamFormat)", status);
        return false;
    }
    dumpDescription(m_streamDesc);
    // The capture code reads packed floats in the host's order and nothing else.
    return m_streamDesc.formatFlags == CVAudioStreamDescription::NativeFloatPackedFlags
           && m_streamDesc.bitsPerChannel == 32 && m_streamDesc.channelsPerFrame > 0 && m_streamDesc.sampleRate >= 1.0;
}

bool CVAudioInputDevice::startWithIOProcTarget(CVAudioHardware::InputProc proc, CVAudioInputDeviceTarget *target)
{
    if (m_isRunning || m_invalidated)
        return false;
    CVAudioHardware &hardware = CVAudioHardware::shared();
    trace(this, __LINE__, "startWithIOProc:clientData:target:",
          QStringLiteral("Adding IOProc with target %1 to device %2")
              .arg(QString::number(reinterpret_cast<quintptr>(target), 16), QString::number(m_deviceID)));
    CVAudioHardware::Status status = hardware.addIOProc(m_deviceID, std::move(proc));
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioDeviceAddIOProc", status);
        return false;
    }
    m_hasIOProc = true;
    // The procedure may be called on the hardware's thread from here on, before the target and the
    // running flag below are set.
    status = hardware.start(m_deviceID);
    if (status != CVAudioHardware::NoError) {
        logStatus("AudioDeviceStart", status);
        // The procedure must not outlive a start that failed.
        hardware.removeIOProc(m_deviceID);
        m_hasIOProc = false;
        return false;
    }
    m_target = target;
    // Null when the target is not reference counted; the caller must then keep it alive until the
    // device has stopped.
    m_retainedTarget = dynamic_cast<platform::RefCounted *>(target);
    m_isRunning = true;
    m_invalidated = false;
    return true;
}

bool CVAudioInputDevice::stop()
{
    if (!m_isRunning)
        return false;
    CVAudioHardware &hardware = CVAudioHardware::shared();
    // Errors are logged only for a device still present; one that has left is expected to refuse
    // these calls.
    CVAudioHardware::Status status = hardware.stop(m_deviceID);
    if (status != CVAudioHardware::NoError && !m_invalidated)
        logStatus("AudioDeviceStop", status);
    // Removed even for a device that left: the procedure must never run
    // into a target that is gone.
    status = hardware.removeIOProc(m_deviceID);
    if (status != CVAudioHardware::NoError && !m_invalidated)
        logStatus("AudioDeviceRemoveIOProc", status);
    m_hasIOProc = false;
    // The target outlives its own notice.
    const platform::Ref<platform::RefCounted> keep = std::move(m_retainedTarget);
    const platform::Ref<CVAudioInputDevice> self(this);
    // Target and running flag are cleared before the callback, so a stop called from within it
    // returns false instead of notifying twice.
    CVAudioInputDeviceTarget *target = std::exchange(m_target, nullptr);
    m_isRunning = false;
    if (target)
        target->audioInputDeviceDidStop(this, m_invalidated);
    return true;
}

void CVAudioInputDevice::invalidate()
{
    // Set before stopping, so that stop keeps quiet about errors and passes true to the target. A
    // device that is not running gets no notice, only the flag.
    m_invalidated = true;
    stop();
}

QVariantMap CVAudioInputDevice::debugDictionary() const
{
    return {{QStringLiteral("_deviceID"), m_deviceID},
            {QStringLiteral("_name"), m_name},
            {QStringLiteral("_uid"), m_uid},
            {QStringLiteral("isRunning"), m_isRunning},
            {QStringLiteral("invalidated"), m_invalidated}};
}
