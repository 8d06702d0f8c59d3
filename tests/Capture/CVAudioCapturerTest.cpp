/*
 * Runs whole recordings from fake input device to finished movie file, along with the ways one can
 * fail to start or end early. The Owner asks for a capturer and starts it, hardware.deliver feeds
 * it samples, and stopRecording writes the movie and reports its path to the owner before
 * returning. At most one recording is active at a time, in a global that the tests read through
 * recordingCapturer(). The movie is then read back and its format, duration and sound are compared
 * with what was delivered.
 */
#include "Capture/CVAudioCaptureAlert.h"
#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioCapturerOwner.h"
#include "Capture/CVAudioCompressor.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Capture/CVMediaSupport.h"
#include "Capture/CVQtAudioHardware.h"
#include "Capture/CVMovieBoxReader.h"
#include "Capture/FakeAudioHardware.h"
#include "Capture/SoundDecoding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <thread>

using namespace sound_decoding;

namespace {

// Takes exactly four characters and the closing zero; a code of another length does not compile.
constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

// Stands for the audio note: it holds the capturer while recording and lets go of it on
// completion. What it was told is kept for the tests to check.
class Owner : public platform::RefCounted, public CVAudioCapturerOwner {
public:
    void audioCapturerHasCompleted(CVAudioCapturer *capturer, const QString &path) override
    {
        EXPECT_EQ(capturer, this->capturer.get());
        completedPath = path;
        // Noted inside the callback, since afterwards it could not be told whether the active
        // recording was cleared before or after the owner heard of it.
        completedWhileActive = CVAudioCapturer::recordingCapturer() != nullptr;
        this->capturer = nullptr; // as the audio note does
    }
    void audioCapturerStatusChanged(CVAudioCapturer *, const QString &text) override { statuses.append(text); }
    // The owner's own address, so two owners count as two different documents.
    const void *applicationUniqueDataStoreIdentifier() const override { return this; }

    // Makes a new capturer each time, because one that has recorded cannot start again. False
    // covers both a capturer that could not be made and one that would not start.
    bool record()
    {
        capturer = CVAudioCapturer::createWithOwner(this);
        return capturer && capturer->startRecording(QString());
    }

    platform::Ref<CVAudioCapturer> capturer;
    QString completedPath;
    bool completedWhileActive = false;
    QStringList statuses;
};

// Keeps alerts, devices and recordings inside the test. alertAnswer is read when an alert comes
// up, so a test can change it between two recordings.
class AudioCapturerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CVAudioInputDevice::forgetDeviceList();
        CVAudioWriter::setRecordingDirectory(dir.path());
        previousPresenter = CVAudioCaptureAlert::setPresenter([this](const CVAudioCaptureAlert &a) {
            alerts.append(a.title);
            return alertAnswer;
        });
    }
    void TearDown() override
    {
        // Ends a recording that a failed ASSERT left running, before the presenter is put back and
        // the hardware goes away.
        if (CVAudioCapturer *active = CVAudioCapturer::recordingCapturer())
            active->stopRecording();
        CVAudioCaptureAlert::setPresenter(previousPresenter);
        CVAudioInputDevice::forgetDeviceList();
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString &key : {CVAudioWriter::RecordingDirectoryKey, CVAudioCapturer::InputPowerScaleKey,
                                   CVAudioCompressionSettings::DefaultsKey})
            defaults.removeObjectForKey(key);
    }
    // Returns the fake device, so a test can change how it behaves afterwards, for instance make
    // it refuse to start.
    FakeAudioHardware::Device &microphone(double rate = 48000, quint32 channels = 2)
    {
        FakeAudioHardware::Device &d = hardware.addInputDevice(1, QStringLiteral("mic"), rate, channels);
        hardware.defaultDevice = 1;
        return d;
    }
    QTemporaryDir dir;
    FakeAudioHardware hardware;
    QStringList alerts;
    int alertAnswer = 1;
    CVAudioCaptureAlert::Presenter previousPresenter;
};

} // namespace

// The full path: stereo at 48,000 Hz goes in from another thread, and a mono µ-law movie comes
// out.
TEST_F(AudioCapturerTest, RecordsDeviceAudioIntoAFlattenedMovie)
{
    microphone(48000, 2);
    const auto owner = platform::make<Owner>();
    ASSERT_TRUE(owner->record());
    CVAudioCapturer *capturer = owner->capturer.get();
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), capturer);
    EXPECT_TRUE(capturer->isRecording());
    EXPECT_EQ(capturer->channelPeakCount(), 2);

    // Two seconds of a 440 Hz tone, delivered from a thread of its own as the hardware does.
    std::thread input([this] {
        for (int i = 0; i < 200; ++i)
            hardware.deliver(1, sine(440, 48000, 480, 2, 0.5, i * 480), 2);
    });
    // After the join no more samples arrive, so the peaks read next are final.
    input.join();
    EXPECT_NEAR(capturer->channelPeak(0), 0.5, 0.01);
    EXPECT_NEAR(capturer->channelPeak(1), 0.5, 0.01);

    // The owner drops its reference during this call, so the plain capturer pointer is not used
    // again below.
    capturer->stopRecording();
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
    EXPECT_FALSE(owner->completedWhileActive);
    EXPECT_FALSE(owner->capturer); // the owner let go in its completion
    ASSERT_FALSE(owner->statuses.isEmpty());
    EXPECT_EQ(owner->statuses.first(), QStringLiteral("Finishing recording..."));
    EXPECT_EQ(owner->statuses.last(), QStringLiteral("Flattening movie... 100%"));
    EXPECT_FALSE(hardware.devices[1].running);
    EXPECT_FALSE(hardware.devices[1].proc);

    // µ-law mono at 11,025 Hz, two seconds of the tone at its level.
    QFile file(owner->completedPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QString error;
    const auto movie = CVMovieBoxReader::read(bytes, &error);
    ASSERT_TRUE(movie) << error.toStdString();
    // The movie's description comes before its sound data, which is what flattening has to
    // achieve.
    EXPECT_EQ(movie->topLevelTypes, (QList<quint32>{fcc("ftyp"), fcc("moov"), fcc("mdat")}));
    const CVMovieBoxReader::Track &track = movie->tracks[0];
    EXPECT_EQ(track.soundDescription->dataFormat, fcc("ulaw"));
    EXPECT_EQ(track.soundDescription->channels, 1);
    EXPECT_EQ(track.mediaTimeScale, 11025u);
    // Two seconds at 11,025 samples each. The movie's own duration below counts in 600ths of a
    // second, hence 1200.
    EXPECT_EQ(track.mediaDuration, 22050u);
    EXPECT_EQ(movie->duration, 1200u);
    const std::vector<qint16> pcm = decodeULaw(*CVMovieBoxReader::soundData(bytes, track));
    double peak = 0;
    // Measures the middle only, leaving out 2000 samples or about 0.18 seconds at each end. Both
    // channels carried the same tone, so mixing them to mono keeps the level of 0.5.
    for (size_t i = 2000; i < pcm.size() - 2000; ++i)
        peak = std::max(peak, std::fabs(pcm[i] / 32768.0));
    EXPECT_NEAR(peak, 0.5, 0.03);
}

// The scale is one of power, so the amplitude changes by its square root. The peaks are taken
// after the gain and ignore the sign.
TEST_F(AudioCapturerTest, GainScalesSamplesAndMonoPairsFeedOneMeter)
{
    microphone(8000, 1);
    CVAudioCapturer::setInputPowerScale(4.0f); // twice the amplitude
    EXPECT_EQ(CVAudioCapturer::inputPowerScale(), 4.0f);
    const auto owner = platform::make<Owner>();
    ASSERT_TRUE(owner->record());
    CVAudioCapturer *capturer = owner->capturer.get();
    EXPECT_EQ(capturer->channelPeakCount(), 1);
    // An odd number of mono samples: the last one still counts.
    hardware.deliver(1, {0.1f, -0.2f, 0.05f, 0.0f, 0.3f}, 1);
    // The loudest sample is the unpaired last one: 0.3 * 2 = 0.6. Were it dropped, the peak would
    // be 0.4.
    EXPECT_NEAR(capturer->channelPeak(0), 0.6, 1e-6);
    // A peak only rises until it is reset; without this the 0.6 would hide the 0.5 that follows.
    capturer->resetChannelPeak(0);
    EXPECT_EQ(capturer->channelPeak(0), 0.0f);
    hardware.deliver(1, {0.0f, -0.25f}, 1); // a second member feeds channel 0 too
    EXPECT_NEAR(capturer->channelPeak(0), 0.5, 1e-6);
    capturer->stopRecording();
    ASSERT_FALSE(owner->completedPath.isEmpty());
}

// Both outcomes of the alert shown when a recording is already running. Answer 0 cancels the new
// one; answer 1 stops the old one and goes on.
TEST_F(AudioCapturerTest, SecondRecordingAsksAndCancelLeavesTheFirst)
{
    microphone();
    const auto first = platform::make<Owner>();
    ASSERT_TRUE(first->record());
    alertAnswer = 0;
    const auto second = platform::make<Owner>();
    EXPECT_FALSE(second->record());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Another recording session is in progress.")});
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), first->capturer.get());

    // "Stop Other Recording": the first completes before the second starts.
    alertAnswer = 1;
    // The same owner may try again, as record() replaces the capturer that failed. The first
    // recording finishes inside this call.
    ASSERT_TRUE(second->record());
    EXPECT_FALSE(first->completedPath.isEmpty());
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), second->capturer.get());
    second->capturer->stopRecording();
    // Each recording has its own file, so the second does not overwrite the first.
    EXPECT_NE(first->completedPath, second->completedPath);
}

// Each case leaves no active recording behind and is told apart by its alert. takeLast removes the
// title it checks, so a later case cannot pass on an old one.
TEST_F(AudioCapturerTest, ReuseNoDeviceAndFailedStarts)
{
    LogCapture log;
    {
        const auto owner = platform::make<Owner>();
        EXPECT_FALSE(owner->record());
        EXPECT_EQ(alerts.takeLast(), QStringLiteral("Unable to connect to the selected audio input device."));
        EXPECT_FALSE(CVAudioCapturer::canCaptureAudio());
    }
    FakeAudioHardware::Device &mic = microphone();
    EXPECT_TRUE(CVAudioCapturer::canCaptureAudio());
    {
        const auto owner = platform::make<Owner>();
        ASSERT_TRUE(owner->record());
        // The owner lets go on completion, so an extra reference is needed to try the finished
        // capturer again.
        platform::Ref<CVAudioCapturer> keep = owner->capturer;
        keep->stopRecording();
        EXPECT_FALSE(keep->startRecording(QString()));
        EXPECT_TRUE(log.contains(QStringLiteral("Attempted to reuse capturer.  Make a new one.")));
    }
    {
        // The device refuses to start: no active recording, no thread, no file left behind.
        mic.startStatus = FakeAudioHardware::DeviceBusy;
        // The folder already holds the movie of the case before, so the listing is compared with
        // itself and not with an empty one.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        const auto owner = platform::make<Owner>();
        EXPECT_FALSE(owner->record());
        EXPECT_EQ(alerts.takeLast(), QStringLiteral("Unable to start input from audio device."));
        EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
        // Back to normal, so the next failure can only come from the output file.
        mic.startStatus = FakeAudioHardware::NoError;
    }
    {
        QFile(dir.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly);
        // A folder cannot be made beneath a regular file, whatever rights the user running the
        // test has.
        CVAudioWriter::setRecordingDirectory(dir.filePath(QStringLiteral("plain/sub")));
        const auto owner = platform::make<Owner>();
        EXPECT_FALSE(owner->record());
        EXPECT_EQ(alerts.takeLast(), QStringLiteral("Unable to create output file."));
        EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
    }
}

// Losing the device counts as a normal end: the owner gets a path, and the movie holds what came
// in before.
TEST_F(AudioCapturerTest, UnpluggedDeviceEndsTheRecordingNormally)
{
    microphone();
    const auto owner = platform::make<Owner>();
    ASSERT_TRUE(owner->record());
    hardware.deliver(1, sine(440, 48000, 4800, 2), 2);
    hardware.removeDevice(1);
    // 0 stands for no default device. The fake's data changes first and the listener fires after
    // it, so whoever reacts sees the new state.
    hardware.defaultDevice = 0;
    hardware.fireListener();
    // Lets work queued by the listener run, as no event loop is running here.
    QCoreApplication::processEvents();
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
    ASSERT_FALSE(owner->completedPath.isEmpty());
    const auto movie = CVMovieBoxReader::readFile(owner->completedPath);
    ASSERT_TRUE(movie);
    // 4800 frames at 48,000 Hz are 0.1 seconds, or 1102.5 samples at 11,025 Hz. The tolerance
    // leaves room for what the conversion adds or holds back at the ends.
    EXPECT_NEAR(double(movie->tracks[0].mediaDuration), 1102.5, 64);
    EXPECT_TRUE(CVAudioInputDevice::allInputDevices().empty());
}

// The settings go from the sheet through the user defaults to the next capturer's compressor, with
// a function standing in for the dialog.
TEST_F(AudioCapturerTest, SavedCompressionSettingsChooseTheFormat)
{
    microphone(44100, 2);
    CVAudioCompressor::setSettingsDialog([](const CVAudioCompressionSettings &start) {
        // The sheet must open on the preset asked for, here number 2.
        EXPECT_EQ(start, *CVAudioCompressionSettings::preset(2));
        return CVAudioCompressionSettings::preset(2);
    });
    CVAudioCompressor::runCompressionSettingsSheetPresets(nullptr, 2);
    // A cancelled dialog leaves them alone.
    CVAudioCompressor::setSettingsDialog([](const CVAudioCompressionSettings &) { return std::nullopt; });
    CVAudioCompressor::runCompressionSettingsSheetPresets(nullptr, 1);
    CVAudioCompressor::setSettingsDialog({});

    const auto owner = platform::make<Owner>();
    ASSERT_TRUE(owner->record());
    EXPECT_EQ(owner->capturer->compressor()->settingsDescription(), QStringLiteral("IMA 4:1, Stereo, 44.100 kHz"));
    hardware.deliver(1, sine(440, 44100, 1000, 2), 2);
    owner->capturer->stopRecording();
    auto movie = CVMovieBoxReader::readFile(owner->completedPath);
    ASSERT_TRUE(movie);
    const CVSoundDescription d = *movie->tracks[0].soundDescription;
    EXPECT_EQ(d.dataFormat, fcc("ima4"));
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.samplesPerPacket, 64u);
    // A packet carries 64 samples of both channels in 34 bytes each, 68 together.
    EXPECT_EQ(d.bytesPerFrame, 68u);
    // 1000 / 64 = 15.6, so 16 packets are written: 16 * 64 = 1024.
    EXPECT_EQ(movie->tracks[0].mediaDuration, 1024u); // 1000 frames padded to whole packets

    // Reset: µ-law again.
    CVAudioCompressor::resetCompressionSettings();
    const auto next = platform::make<Owner>();
    ASSERT_TRUE(next->record());
    // With nothing saved, preset 0 is the format used.
    EXPECT_EQ(next->capturer->compressor()->outputFormat(), *CVAudioCompressionSettings::preset(0));
    next->capturer->stopRecording();
}

TEST_F(AudioCapturerTest, ABackendThatCannotRecordListsNoInputAndRecordingAlerts)
{
    // The real hardware layer, not the fake: it must not make a QAudioSource it cannot run.
    CVMediaSupport::setRecordingCheck([] { return false; });
    CVQtAudioHardware qt;
    CVAudioHardware::setShared(&qt);
    CVAudioInputDevice::forgetDeviceList();
    // Filled with a value beforehand, so an empty list shows that the call cleared it. The same
    // goes for the 7 in defaultID, which must become 0. Having no device is not an error.
    QList<quint32> ids{7};
    EXPECT_EQ(qt.deviceIDs(&ids), CVAudioHardware::NoError);
    EXPECT_TRUE(ids.isEmpty());
    quint32 defaultID = 7;
    EXPECT_EQ(qt.defaultInputDevice(&defaultID), CVAudioHardware::NoError);
    EXPECT_EQ(defaultID, 0u);
    EXPECT_FALSE(CVAudioCapturer::canCaptureAudio());
    {
        const auto owner = platform::make<Owner>();
        EXPECT_FALSE(owner->record());
        ASSERT_FALSE(alerts.isEmpty());
        EXPECT_EQ(alerts.takeLast(), QStringLiteral("Unable to connect to the selected audio input device."));
    }
    // qt is local to this function, so the fixture's hardware is put back before it is destroyed,
    // and the list read through it is dropped. TearDown relies on both.
    CVAudioInputDevice::forgetDeviceList();
    CVAudioHardware::setShared(&hardware);
    CVMediaSupport::setRecordingCheck(nullptr);
}
