#pragma once

#include "Capture/CVAudioHardware.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class QMediaDevices;

// The audio hardware through Qt Multimedia: the audio inputs Qt lists, one
// input stream each, and a QAudioSource on a thread of its own per running
// device, whose samples are handed to the input procedure as packed floats.
// With no input device (no sound server) the lists are simply empty.
class CVQtAudioHardware : public CVAudioHardware {
public:
    CVQtAudioHardware();
    ~CVQtAudioHardware() override;

    Status deviceIDs(QList<quint32> *devices) override;
    Status inputStreams(quint32 device, QList<quint32> *streams) override;
    Status streamDirection(quint32 stream, quint32 *direction) override;
    Status deviceUID(quint32 device, QString *uid) override;
    Status deviceName(quint32 device, QString *name) override;
    Status defaultInputDevice(quint32 *device) override;
    Status streamFormatMatch(quint32 stream, CVAudioStreamDescription *description) override;
    Status setStreamFormat(quint32 stream, const CVAudioStreamDescription &description) override;
    Status addIOProc(quint32 device, InputProc proc) override;
    Status start(quint32 device) override;
    Status stop(quint32 device) override;
    Status removeIOProc(quint32 device) override;
    Status addDeviceListListener(std::function<void()> listener) override;

private:
    struct Device;
    class Sink;
    quint32 idForDevice(const QByteArray &qtID);
    Device *device(quint32 id);

    QHash<QByteArray, quint32> m_ids;
    QHash<quint32, std::shared_ptr<Device>> m_devices;
    quint32 m_nextID = 1;
    QMediaDevices *m_monitor = nullptr;
};
