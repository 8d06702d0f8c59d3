#pragma once

#include "Capture/CVAudioHardware.h"
#include "Capture/CVAudioStreamDescription.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariantMap>

#include <vector>

class CVAudioInputDeviceTarget;

// One audio device with an input stream. The class keeps the list of such
// devices up to date with the hardware (device objects keep their identity
// while their UID stays listed), knows the user's preferred device, agrees
// the stream format and starts and stops the device's input procedure.
// Main thread, except the input procedure, which runs on the hardware's thread.
class CVAudioInputDevice : public platform::RefCounted {
public:
    static const QString DevicesUpdatedNotification; // "CVAudioInputDevicesUpdated"
    static const QString DefaultDeviceUIDKey;        // "CVAudioInputDefaultDeviceUID"
    static const QString VerboseLoggingKey;          // "CVAudioInputDeviceVerboseLogging"

    // The device list; the first call starts listening to the hardware and
    // fills the list without posting.
    static const std::vector<platform::Ref<CVAudioInputDevice>> &allInputDevices();
    static CVAudioInputDevice *defaultInputDevice();
    static CVAudioInputDevice *systemDefaultInputDevice();
    static bool defaultInputDeviceIsSystemDefaultInputDevice();
    // Null restores the registered default (the system's default input).
    static void setDefaultInputDevice(CVAudioInputDevice *device);

    QString name() const { return m_name; }
    quint32 deviceID() const { return m_deviceID; }
    quint32 streamID() const { return m_streamID; }
    CVAudioStreamDescription streamDescription() const { return m_streamDesc; }
    bool choseBestStreamDescriptionForSampleRateChannelCount(double sampleRate, quint32 channelCount);

    // The target is retained while the device runs (when it is counted).
    bool startWithIOProcTarget(CVAudioHardware::InputProc proc, CVAudioInputDeviceTarget *target);
    bool stop();
    bool isRunning() const { return m_isRunning; }
    bool isInvalidated() const { return m_invalidated; }
    // The device has left the system: stops it for good.
    void invalidate();
    QVariantMap debugDictionary() const;

    QString _uid() const { return m_uid; }
    static void _deviceListChanged();
    static void _updateDeviceListAndNotify(bool notify);
    static CVAudioInputDevice *_deviceWithUID(const QString &uid);

    // Drops the list and the listener (tests that install other hardware).
    static void forgetDeviceList();

private:
    static platform::Ref<CVAudioInputDevice> _initWithDeviceIDStreamID(quint32 deviceID, quint32 streamID);
    CVAudioInputDevice(quint32 deviceID, quint32 streamID);
    ~CVAudioInputDevice() override;

    quint32 m_deviceID;
    quint32 m_streamID;
    CVAudioStreamDescription m_streamDesc;
    bool m_hasIOProc = false;
    bool m_isRunning = false;
    bool m_invalidated = false;
    QString m_name;
    QString m_uid;
    CVAudioInputDeviceTarget *m_target = nullptr;
    platform::Ref<platform::RefCounted> m_retainedTarget;
};
