#pragma once

#include "Capture/CVAudioStreamDescription.h"

#include <QList>
#include <QString>

#include <functional>

// One delivery of captured audio: interleaved buffers, read only.
struct CVAudioBuffer {
    quint32 channels = 0;
    quint32 byteSize = 0;
    const void *data = nullptr;
};

// The audio hardware as the capture classes see it: devices with streams,
// formats, and an input procedure the hardware calls on a thread of its own.
// Every call answers a status, 0 for success, so failures can be logged as
// four-character codes. The application uses Qt Multimedia underneath
// (CVQtAudioHardware); tests install a fake and feed synthetic PCM.
class CVAudioHardware {
public:
    using Status = qint32;
    // Called on the hardware's input thread; the buffers live for the call only.
    using InputProc = std::function<void(const QList<CVAudioBuffer> &)>;

    static constexpr Status NoError = 0;
    static constexpr Status UnknownProperty = 0x77686F3F; // 'who?'
    static constexpr Status BadDevice = 0x21646576;       // '!dev'
    static constexpr Status Unsupported = 0x21666D74;     // '!fmt'
    static constexpr Status DeviceBusy = 0x686F6721;      // 'hog!'
    static constexpr quint32 InputDirection = 1;

    virtual ~CVAudioHardware();

    virtual Status deviceIDs(QList<quint32> *devices) = 0;
    // The device's streams of the input section.
    virtual Status inputStreams(quint32 device, QList<quint32> *streams) = 0;
    virtual Status streamDirection(quint32 stream, quint32 *direction) = 0;
    virtual Status deviceUID(quint32 device, QString *uid) = 0;
    virtual Status deviceName(quint32 device, QString *name) = 0;
    // 0 when there is no default input.
    virtual Status defaultInputDevice(quint32 *device) = 0;
    // Replaces the wish (zero fields: any) by the nearest supported format.
    virtual Status streamFormatMatch(quint32 stream, CVAudioStreamDescription *description) = 0;
    virtual Status setStreamFormat(quint32 stream, const CVAudioStreamDescription &description) = 0;

    virtual Status addIOProc(quint32 device, InputProc proc) = 0;
    virtual Status start(quint32 device) = 0;
    virtual Status stop(quint32 device) = 0;
    // Once this answers, the procedure is not running and will not be called again.
    virtual Status removeIOProc(quint32 device) = 0;

    // The listener may be called on any thread whenever the device list changed.
    virtual Status addDeviceListListener(std::function<void()> listener) = 0;

    // Qt Multimedia unless a test installed another (nullptr restores it; the
    // caller keeps what it installs).
    static CVAudioHardware &shared();
    static void setShared(CVAudioHardware *hardware);
};

// A status as the quoted four-character code where it is one, else its number.
QString CVFormatFCC(qint32 status);
