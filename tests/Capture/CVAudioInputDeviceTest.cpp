/*
 * These tests drive the shared list of audio input devices through a fake hardware layer whose
 * devices, stream formats and error codes each test sets. They follow a change from the hardware
 * listener through the main event loop to the rebuilt list, the posted notification and the stop
 * callback of a running device. The list and the stored default device outlive a single test, so
 * the fixture clears both. One last test uses the Qt hardware layer itself and must pass with or
 * without sound devices.
 */
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioInputDeviceTarget.h"
#include "Capture/CVQtAudioHardware.h"
#include "Capture/FakeAudioHardware.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Records the invalidated flag of each stop callback, so a test can check both how often a device
// reported a stop and why.
class Target : public CVAudioInputDeviceTarget {
public:
    void audioInputDeviceDidStop(CVAudioInputDevice *, bool invalidated) override { stops.append(invalidated); }
    QList<bool> stops;
};

class AudioInputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is static and may still hold devices from an earlier test. It is dropped before
        // the observer is added, so this cannot count as an update.
        CVAudioInputDevice::forgetDeviceList();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            this, CVAudioInputDevice::DevicesUpdatedNotification, nullptr, [this](const auto &) { ++updates; });
    }
    void TearDown() override
    {
        // The observer's lambda captures this fixture, so it has to be removed before the fixture
        // is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        CVAudioInputDevice::forgetDeviceList();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVAudioInputDevice::DefaultDeviceUIDKey);
    }
    QStringList listedUIDs()
    {
        QStringList uids;
        for (const auto &d : CVAudioInputDevice::allInputDevices())
            uids.append(d->_uid());
        return uids;
    }
    FakeAudioHardware hardware;
    platform::NotificationCenter::Token token = 0;
    int updates = 0;
};

} // namespace

TEST_F(AudioInputDeviceTest, ListsDevicesWithAFloatInputStreamOnly)
{
    hardware.addInputDevice(1, QStringLiteral("mic"));
    FakeAudioHardware::Device &output = hardware.addInputDevice(2, QStringLiteral("speakers"));
    // Both streams get direction 0, which leaves this device without an input stream.
    output.directions = {{21, 0}, {22, 0}};
    FakeAudioHardware::Device &integer = hardware.addInputDevice(3, QStringLiteral("int16"));
    // 0xC sets bits 4 and 8 but leaves bit 1, Core Audio's float flag, clear. The device has an
    // input stream and is still skipped.
    integer.format.formatFlags = 0xC; // signed integer, packed
    FakeAudioHardware::Device &noUID = hardware.addInputDevice(4, QStringLiteral("nouid"));
    noUID.uidStatus = FakeAudioHardware::UnknownProperty;
    FakeAudioHardware::Device &noName = hardware.addInputDevice(5, QStringLiteral("noname"));
    noName.nameStatus = FakeAudioHardware::UnknownProperty;
    LogCapture log;
    // A device whose UID cannot be read is dropped, while one that lacks only a name stays and is
    // called "Unknown".
    EXPECT_EQ(listedUIDs(), (QStringList{QStringLiteral("mic"), QStringLiteral("noname")}));
    EXPECT_EQ(CVAudioInputDevice::allInputDevices()[1]->name(), QStringLiteral("Unknown"));
    EXPECT_TRUE(log.contains(QStringLiteral("AudioDeviceGetProperty(kAudioDevicePropertyDeviceUID) -> 'who?'")));
    // Filling the list the first time tells nobody.
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 0);
}

TEST_F(AudioInputDeviceTest, ListChangesKeepDevicesAndStopThoseThatLeft)
{
    hardware.addInputDevice(1, QStringLiteral("a"));
    hardware.addInputDevice(2, QStringLiteral("b"));
    // The references keep both objects alive after the list lets go of them, so b can still be
    // examined once its hardware has gone.
    const platform::Ref<CVAudioInputDevice> a = CVAudioInputDevice::allInputDevices()[0];
    const platform::Ref<CVAudioInputDevice> b = CVAudioInputDevice::allInputDevices()[1];
    Target target;
    ASSERT_TRUE(b->startWithIOProcTarget([](const QList<CVAudioBuffer> &) {}, &target));
    EXPECT_FALSE(b->startWithIOProcTarget([](const QList<CVAudioBuffer> &) {}, &target)); // already running

    hardware.removeDevice(2);
    hardware.addInputDevice(3, QStringLiteral("c"));
    // The listener runs on a hardware thread: the update waits for the main loop, once.
    hardware.fireListener();
    // Two listener calls before the event loop runs must merge into one update: the counter stays
    // at 0 until processEvents and then reads 1, not 2.
    hardware.fireListener();
    EXPECT_EQ(updates, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(listedUIDs(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(CVAudioInputDevice::allInputDevices()[0], a); // same object
    EXPECT_TRUE(b->isInvalidated());
    EXPECT_FALSE(b->isRunning());
    // One callback with true: the device stopped because it was invalidated, not because someone
    // called stop().
    EXPECT_EQ(target.stops, QList<bool>{true});
    EXPECT_EQ(hardware.removes, 1); // the procedure never outlives the device object's run

    // Nothing changed: nothing posted.
    hardware.fireListener();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
}

TEST_F(AudioInputDeviceTest, PreferredDeviceFallsBackToTheSystemDefault)
{
    hardware.addInputDevice(1, QStringLiteral("built-in"));
    hardware.addInputDevice(2, QStringLiteral("usb"));
    hardware.defaultDevice = 1;
    EXPECT_TRUE(CVAudioInputDevice::defaultInputDeviceIsSystemDefaultInputDevice());
    EXPECT_EQ(CVAudioInputDevice::defaultInputDevice()->_uid(), QStringLiteral("built-in"));

    // This stores a preference, which then wins over the system default, device 1.
    CVAudioInputDevice::setDefaultInputDevice(CVAudioInputDevice::allInputDevices()[1].get());
    EXPECT_FALSE(CVAudioInputDevice::defaultInputDeviceIsSystemDefaultInputDevice());
    EXPECT_EQ(CVAudioInputDevice::defaultInputDevice()->_uid(), QStringLiteral("usb"));

    // The stored device is gone: the system's default input stands in.
    hardware.removeDevice(2);
    // Removing the device from the fake changes nothing in the list by itself; the listener call
    // and the event loop carry the removal there.
    hardware.fireListener();
    QCoreApplication::processEvents();
    EXPECT_EQ(CVAudioInputDevice::defaultInputDevice()->_uid(), QStringLiteral("built-in"));

    // Null clears the stored preference instead of selecting a device.
    CVAudioInputDevice::setDefaultInputDevice(nullptr);
    EXPECT_TRUE(CVAudioInputDevice::defaultInputDeviceIsSystemDefaultInputDevice());

    // No default input at all: nothing, and nothing logged.
    hardware.defaultDevice = 0;
    LogCapture log;
    EXPECT_EQ(CVAudioInputDevice::defaultInputDevice(), nullptr);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(AudioInputDeviceTest, StartFailureLeavesNoProcedureBehind)
{
    FakeAudioHardware::Device &d = hardware.addInputDevice(1, QStringLiteral("busy"));
    d.startStatus = FakeAudioHardware::DeviceBusy;
    const platform::Ref<CVAudioInputDevice> device = CVAudioInputDevice::allInputDevices()[0];
    Target target;
    LogCapture log;
    EXPECT_FALSE(device->startWithIOProcTarget([](const QList<CVAudioBuffer> &) {}, &target));
    EXPECT_TRUE(log.contains(QStringLiteral("AudioDeviceStart -> 'hog!'")));
    // The procedure is registered before the start is attempted, so a refused start has to take it
    // away again.
    EXPECT_FALSE(hardware.devices[1].proc);
    EXPECT_FALSE(device->isRunning());
    // A device that never ran has nothing to stop: stop() returns false and the target hears
    // nothing.
    EXPECT_FALSE(device->stop());
    EXPECT_TRUE(target.stops.isEmpty());
}

// The real hardware layer answers at once on a machine without sound
// hardware (or without a sound server): an empty list, no default input.
TEST(CVQtAudioHardware, AnswersWithoutSoundHardware)
{
    CVQtAudioHardware qt;
    QList<quint32> ids;
    EXPECT_EQ(qt.deviceIDs(&ids), CVAudioHardware::NoError);
    quint32 defaultInput = 0;
    EXPECT_EQ(qt.defaultInputDevice(&defaultInput), CVAudioHardware::NoError);
    // With no devices this loop is empty, so the stream checks count only on machines that have
    // sound hardware. Each listed device must then show exactly one input stream.
    for (quint32 id : ids) {
        QList<quint32> streams;
        EXPECT_EQ(qt.inputStreams(id, &streams), CVAudioHardware::NoError);
        EXPECT_EQ(streams.size(), 1);
    }
    if (ids.isEmpty())
        EXPECT_EQ(defaultInput, 0u);
    EXPECT_EQ(qt.start(12345), CVAudioHardware::BadDevice);
}
