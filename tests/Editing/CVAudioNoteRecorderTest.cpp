/*
 * Runs the record command from the field editor to the finished note, with a fake microphone and
 * timers that move only by hand. The command goes through the installed recorder, which puts a
 * note at the caret, and giving it again in the same document stops the capture and exchanges the
 * note for its replacement. The fixture sets hooks shared by the whole process, such as the timer
 * source, the alert presenter and the recorder. TearDown therefore stops a running capture first
 * and only then takes the hooks away.
 */
#include "Attachments/CVAudioTextAttachment.h"
#include "CVTextViewTestSupport.h"
#include "Capture/CVAudioCaptureAlert.h"
#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Capture/FakeAudioHardware.h"
#include "Capture/SoundDecoding.h"
#include "Editing/CVAudioNoteRecorder.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using platform::Range;
using platform::Ref;

namespace {

// The recording command of the field editor with the application's recorder
// over a fake microphone.
class AudioNoteRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::TimerSource::setShared(&timers);
        // Drops a device list left by an earlier test, so that the microphone added below is
        // found. TearDown does the same for the tests that follow.
        CVAudioInputDevice::forgetDeviceList();
        CVAudioWriter::setRecordingDirectory(dir.path());
        CVAudioNoteRecorder::install();
        // Alerts are recorded and answered with 1 instead of being shown. The presenter refers to
        // this fixture, so TearDown has to put the previous one back.
        previousPresenter = CVAudioCaptureAlert::setPresenter([this](const CVAudioCaptureAlert &a) {
            alerts.append(a.title);
            return 1;
        });
        hardware.addInputDevice(1, QStringLiteral("mic"), 48000, 1);
        hardware.defaultDevice = 1;
        editor.setFieldEditor(true);
        editor.setRichText(true);
        editor.setImportsGraphics(true);
        text = document.text(QStringLiteral("Meeting"));
        editor.replaceTextStorage(text.get());
        // "Meeting" has seven characters, so the caret stands at its end and a note inserted there
        // gets index 7.
        editor.setSelectedRange(Range(7, 0));
    }
    void TearDown() override
    {
        // A failed assertion can leave a test while it is still recording. The capture must end
        // while the timers and the fake hardware still exist.
        if (CVAudioCapturer *active = CVAudioCapturer::recordingCapturer())
            active->stopRecording();
        CVOutlineFieldEditor::setAudioNotes(nullptr);
        CVAudioCaptureAlert::setPresenter(previousPresenter);
        CVAudioInputDevice::forgetDeviceList();
        platform::TimerSource::setShared(nullptr);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVAudioWriter::RecordingDirectoryKey);
    }

    QTemporaryDir dir;
    platform::ManualTimerSource timers;
    FakeAudioHardware hardware;
    EditorTestDocument document;
    Ref<CVTextStorage> text;
    CVOutlineFieldEditor editor;
    QStringList alerts;
    CVAudioCaptureAlert::Presenter previousPresenter;
};

} // namespace

TEST_F(AudioNoteRecorderTest, TheCommandStartsANoteAndTheSameCommandStopsIt)
{
    document.step([&] { editor.toggleRecording(); });
    ASSERT_EQ(text->length(), 8);
    auto *note = dynamic_cast<CVAudioTextAttachment *>(text->attributedString().attachmentAtIndex(7).get());
    ASSERT_TRUE(note);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Audio Recording"));
    EXPECT_EQ(CVAudioNoteRecorder::shared().recordingDocument(), static_cast<CVDocumentInterface *>(&document));
    EXPECT_EQ(note->insertedText(), text.get());
    // Stopping takes the note out of the text, so this reference keeps it alive for the question
    // about its replacement.
    const Ref<CVAudioTextAttachment> keep(note);

    // Sound arrives before the stop, so there is something recorded when the note is finished.
    hardware.deliver(1, sound_decoding::sine(440, 48000, 4800, 1), 1);
    // Again in the same document: stops, inserts nothing.
    document.step([&] { editor.toggleRecording(); });
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
    EXPECT_EQ(text->length(), 8);
    // The finished note's place holds the movie's attachment.
    ASSERT_TRUE(keep->replacement());
    EXPECT_EQ(text->attributedString().attachmentAtIndex(7).get(), keep->replacement());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(AudioNoteRecorderTest, NoMicrophoneInsertsNothing)
{
    hardware.removeDevice(1);
    // The default goes too, or it would still name the device just removed.
    hardware.defaultDevice = 0;
    document.step([&] { editor.toggleRecording(); });
    EXPECT_EQ(text->length(), 7);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to connect to the selected audio input device.")});
    // The failed command ran inside an undo step, yet it must leave nothing to undo.
    EXPECT_FALSE(document.undoManager()->canUndo());
}
