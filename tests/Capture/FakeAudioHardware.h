/*
 * Stands in for CVAudioHardware with in-memory device records and installs itself as the shared
 * instance while it lives. A test adds devices; the code under test finds them through the
 * overridden queries, attaches a procedure with addIOProc and calls start; the test then pushes
 * samples in through deliver. Nothing happens by itself: changes to the device list reach
 * listeners when the test calls fireListener. Status fields in a record make single calls fail,
 * and the public counters tell how often devices were started, stopped and detached.
 */
#pragma once

#include "Capture/CVAudioHardware.h"

#include <QMap>

#include <functional>

// Audio hardware made of plain records: tests describe devices, feed the
// input procedure synthetic PCM themselves and count the calls.
class FakeAudioHardware : public CVAudioHardware {
public:
    struct Device {
        QString uid;
        QString name;
        QList<quint32> streams;                 // stream ids
        QMap<quint32, quint32> directions;      // stream -> direction
        CVAudioStreamDescription format;        // what format matching answers
        Status uidStatus = NoError;
        Status nameStatus = NoError;
        Status startStatus = NoError;
        // Empty until addIOProc stores one, and empty again after removeIOProc; deliver checks it
        // before calling.
        InputProc proc;
        bool running = false;
    };

    FakeAudioHardware() { CVAudioHardware::setShared(this); }
    // Clears the shared pointer whichever fake set it last, so keep one fake alive at a time and
    // let it outlive the code that uses it.
    ~FakeAudioHardware() override { CVAudioHardware::setShared(nullptr); }

    static CVAudioStreamDescription floatFormat(double rate, quint32 channels)
    {
        CVAudioStreamDescription d;
        d.sampleRate = rate;
        d.formatID = CVAudioStreamDescription::LinearPCMFormat;
        d.formatFlags = CVAudioStreamDescription::NativeFloatPackedFlags;
        d.channelsPerFrame = channels;
        d.bitsPerChannel = 32;
        // A float takes 4 bytes, so 2 channels give 8 bytes per frame, and the same per packet
        // because a packet holds one frame.
        d.bytesPerFrame = 4 * channels;
        d.bytesPerPacket = d.bytesPerFrame;
        d.framesPerPacket = 1;
        return d;
    }

    // A device with one output stream and one input stream of the format.
    Device &addInputDevice(quint32 id, const QString &uid, double rate = 48000, quint32 channels = 2)
    {
        Device &d = devices[id];
        d.uid = uid;
        d.name = QStringLiteral("Microphone ") + uid;
        // Device 7 gets streams 71 (output, direction 0) and 72 (input). The factor of ten keeps
        // the streams of different devices apart, which the lookups by stream id rely on.
        d.streams = {id * 10 + 1, id * 10 + 2};
        d.directions = {{id * 10 + 1, 0}, {id * 10 + 2, InputDirection}};
        d.format = floatFormat(rate, channels);
        order.append(id);
        return d;
    }
    void removeDevice(quint32 id)
    {
        devices.remove(id);
        order.removeAll(id);
    }
    void fireListener()
    {
        for (const auto &l : listeners)
            l();
    }
    // Delivers interleaved floats to the device's procedure, as its input thread would.
    void deliver(quint32 id, const std::vector<float> &samples, quint32 channels)
    {
        Device &d = devices[id];
        // Samples are dropped without a word unless a procedure is attached and the device has
        // been started.
        if (!d.proc || !d.running)
            return;
        CVAudioBuffer b;
        b.channels = channels;
        b.byteSize = quint32(samples.size() * sizeof(float));
        // The buffer borrows the vector's memory, so the procedure has to copy whatever it wants
        // to keep after the call.
        b.data = samples.data();
        d.proc({b});
    }

    Status deviceIDs(QList<quint32> *out) override
    {
        *out = order;
        return NoError;
    }
    Status inputStreams(quint32 id, QList<quint32> *streams) override
    {
        if (!devices.contains(id))
            return BadDevice;
        *streams = devices[id].streams;
        return NoError;
    }
    Status streamDirection(quint32 stream, quint32 *direction) override
    {
        for (const Device &d : std::as_const(devices))
            if (d.directions.contains(stream)) {
                *direction = d.directions[stream];
                return NoError;
            }
        return BadDevice;
    }
    Status deviceUID(quint32 id, QString *uid) override
    {
        if (!devices.contains(id))
            return BadDevice;
        *uid = devices[id].uid;
        // The uid is filled in even when uidStatus is an error. An unknown id returns earlier and
        // leaves the output untouched.
        return devices[id].uidStatus;
    }
    Status deviceName(quint32 id, QString *name) override
    {
        if (!devices.contains(id))
            return BadDevice;
        *name = devices[id].name;
        return devices[id].nameStatus;
    }
    Status defaultInputDevice(quint32 *id) override
    {
        *id = defaultDevice;
        return NoError;
    }
    Status streamFormatMatch(quint32 stream, CVAudioStreamDescription *description) override
    {
        // The caller's description is overwritten unread, so a test decides the answer through the
        // record's format alone.
        for (const Device &d : std::as_const(devices))
            if (d.streams.contains(stream)) {
                *description = d.format;
                return NoError;
            }
        return BadDevice;
    }
    Status setStreamFormat(quint32, const CVAudioStreamDescription &) override { return NoError; }
    Status addIOProc(quint32 id, InputProc proc) override
    {
        if (!devices.contains(id))
            return BadDevice;
        devices[id].proc = std::move(proc);
        return NoError;
    }
    Status start(quint32 id) override
    {
        if (!devices.contains(id))
            return BadDevice;
        // A failing start leaves running false and does not count in starts.
        if (devices[id].startStatus != NoError)
            return devices[id].startStatus;
        devices[id].running = true;
        ++starts;
        return NoError;
    }
    Status stop(quint32 id) override
    {
        // Counted before the lookup, so stopping a device that was already removed still shows up
        // here; removeIOProc counts the same way.
        ++stops;
        if (!devices.contains(id))
            return BadDevice;
        devices[id].running = false;
        return NoError;
    }
    Status removeIOProc(quint32 id) override
    {
        ++removes;
        if (!devices.contains(id))
            return BadDevice;
        devices[id].proc = nullptr;
        return NoError;
    }
    Status addDeviceListListener(std::function<void()> listener) override
    {
        listeners.append(std::move(listener));
        return NoError;
    }

    QMap<quint32, Device> devices;
    // Ids in the order they were added, as deviceIDs reports them; the map above would sort them
    // by number.
    QList<quint32> order;
    quint32 defaultDevice = 0;
    QList<std::function<void()>> listeners;
    int starts = 0;
    int stops = 0;
    int removes = 0;
};
