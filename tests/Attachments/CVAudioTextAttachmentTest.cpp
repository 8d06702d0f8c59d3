/*
 * Drives an audio note from recording to finished movie against fake hardware, a hand-moved timer
 * source and a temporary recordings folder. Tests add a microphone, create the note in the
 * document, insert it into a text and push samples in with hardware.deliver; stopping the capturer
 * then turns the note into a movie attachment within the same call. The cell, its level meter and
 * the gain panel are exercised through the same capturer, whose active recording and input scale
 * are global. That global state is why the fixture sets up its substitutes before a recording
 * starts and stops a leftover recording before taking them away.
 */
#include "Attachments/CVAudioAttachmentCell.h"
#include "Attachments/CVAudioGainAdjustmentSlider.h"
#include "Attachments/CVAudioLevelMeter.h"
#include "Attachments/CVAudioTextAttachment.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Extensions/MovieExtensions.h"
#include "Capture/CVAudioCaptureAlert.h"
#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Capture/CVMovieBoxReader.h"
#include "Capture/FakeAudioHardware.h"
#include "Capture/SoundDecoding.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVAttachmentCoder.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>

using platform::Ref;

namespace {

// Replaces the timers, the audio hardware and the alert presenter, so a recording runs without
// waiting, without a sound device and without a dialog. The presenter and timer source point into
// the fixture and must not stay installed after it.
class AudioNoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::TimerSource::setShared(&timers);
        // The device list is held globally, so one read under an earlier fixture would name
        // devices of hardware that no longer exists.
        CVAudioInputDevice::forgetDeviceList();
        CVAudioWriter::setRecordingDirectory(dir.path());
        previousPresenter = CVAudioCaptureAlert::setPresenter([this](const CVAudioCaptureAlert &a) {
            alerts.append(a.title);
            // Answers an alert with 1 at once, since nobody is there to press a button; the title
            // is kept for the test to compare.
            return 1;
        });
    }
    void TearDown() override
    {
        // A test that stops early on a failed ASSERT can leave its recording running. It is ended
        // first, while the presenter, timers and folder it may use are still in place.
        if (CVAudioCapturer *active = CVAudioCapturer::recordingCapturer())
            active->stopRecording();
        // The presenter installed by SetUp captures this, so it has to be gone before the fixture
        // is destroyed.
        CVAudioCaptureAlert::setPresenter(previousPresenter);
        CVAudioInputDevice::forgetDeviceList();
        platform::TimerSource::setShared(nullptr);
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        // User defaults outlast a test; a folder or gain left here would carry over into the next
        // one.
        for (const QString &key : {CVAudioWriter::RecordingDirectoryKey, CVAudioCapturer::InputPowerScaleKey})
            defaults.removeObjectForKey(key);
    }
    // Device 1 is also made the default input. A test that leaves this call out has no input
    // device, and creating a note then fails.
    void microphone(quint32 channels = 2)
    {
        hardware.addInputDevice(1, QStringLiteral("mic"), 48000, channels);
        hardware.defaultDevice = 1;
    }
    // A note inserted into a text of the document, as the recording command does.
    Ref<CVAudioTextAttachment> recordInto(CVTextStorage *text)
    {
        // Null when recording cannot start; the text is then left as it was and the null is
        // returned for the caller to check.
        Ref<CVAudioTextAttachment> note = CVAudioTextAttachment::createWithDocument(&document);
        if (note) {
            text->insertAttributedStringAtIndex(
                CVTextAttachment::attributedStringWithAttachmentAttributes(note, {}), text->length());
            // The note has to know its text before the recording ends, because finishing swaps the
            // note's attachment in that text for the movie's.
            note->setInsertedText(text);
        }
        return note;
    }
    // The real cell a layout manager gets for the note while it records.
    CVAudioAttachmentCell *recordingCell(CVAudioTextAttachment *note)
    {
        // Holds only while recording: a finished note reports an empty cell class, so call this
        // before stopRecording.
        EXPECT_EQ(note->attachmentCellClass(), CVAudioAttachmentCell::ClassName);
        Ref<CVAttachmentCell> cell = CVAttachmentCell::createCellOfClass(note->attachmentCellClass(), note);
        // The list keeps a reference, which keeps the returned plain pointer valid until the
        // fixture goes away.
        cells.append(cell);
        return dynamic_cast<CVAudioAttachmentCell *>(cell.get());
    }
    QList<Ref<CVAttachmentCell>> cells;

    QTemporaryDir dir;
    platform::ManualTimerSource timers;
    FakeAudioHardware hardware;
    AttachmentTestDocument document;
    QStringList alerts;
    CVAudioCaptureAlert::Presenter previousPresenter;
};

} // namespace

// Follows one note through both states. While recording it refuses to be copied or written out;
// after stopRecording the same calls succeed and the text holds the replacement at the same index.
TEST_F(AudioNoteTest, RecordingNoteIsNotCopiedOrSavedAndBecomesItsMovie)
{
    microphone();
    Ref<CVTextStorage> text = document.text(QStringLiteral("Call: "));
    Ref<CVAudioTextAttachment> note = CVAudioTextAttachment::createWithDocument(&document);
    ASSERT_TRUE(note);
    EXPECT_FALSE(document.undoManager()->canUndo()); // naming is no undo step
    // "Call: " is six characters long, so the note becomes character 6, the index looked up again
    // after the recording.
    text->insertAttributedStringAtIndex(CVTextAttachment::attributedStringWithAttachmentAttributes(note, {}), 6);
    note->setInsertedText(text.get());
    // Drops the undo step of the insertion itself; otherwise canUndo() at the end could not tell
    // whether the swap had registered one.
    document.undoManager()->removeAllActions();
    EXPECT_EQ(note->audioCapturer(), CVAudioCapturer::recordingCapturer());
    EXPECT_EQ(note->applicationUniqueDataStoreIdentifier(), document.outline());
    EXPECT_EQ(note->name(), QStringLiteral("Captured Audio"));
    EXPECT_TRUE(note->storedName().startsWith(QStringLiteral("Captured Audio - ")));
    ASSERT_TRUE(recordingCell(note.get()));
    EXPECT_FALSE(note->copyWithDocument(&document));
    EXPECT_TRUE(note->createPropertyListRepresentation().isEmpty());
    // Saved now, the text has no element for the note at all (an empty one would read back as an empty cell).
    const auto savedText = [&] {
        // A new coder and XML document for each call, so the saves before and after the recording
        // share nothing.
        CVAttachmentCoder coder(&document);
        auto xml = platform::make<VFXMLDocument>(QStringLiteral("value"), QUrl(), QString(), nullptr,
                                                 VFXMLDocument::UTF8StringEncoding);
        text->appendXML(xml.get(), &coder);
        return QString::fromUtf8(xml->xmlData());
    };
    EXPECT_FALSE(savedText().contains(QLatin1String("<cell"))) << savedText().toStdString();
    EXPECT_TRUE(savedText().contains(QLatin1String("Call: ")));

    // 4800 frames at 48,000 Hz are a tenth of a second of stereo sound.
    hardware.deliver(1, sound_decoding::sine(440, 48000, 4800, 2), 2);
    note->audioCapturer()->stopRecording();

    // The finished note holds the movie, and its text holds the movie's attachment.
    EXPECT_FALSE(note->audioCapturer());
    ASSERT_TRUE(note->fileWrapper());
    // Read from the note's wrapper, since the recording's file is expected to be gone from the
    // folder by now.
    const QByteArray movie = note->fileWrapper()->regularFileContents();
    const auto read = CVMovieBoxReader::read(movie);
    ASSERT_TRUE(read);
    // The movie runs at 11,025 units a second although the microphone delivered 48,000 frames, so
    // the sound was resampled on its way to the file.
    EXPECT_EQ(read->tracks[0].mediaTimeScale, 11025u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // nothing left in the recordings folder
    EXPECT_TRUE(note->attachmentCellClass().isEmpty());
    ASSERT_TRUE(note->replacement());
    EXPECT_EQ(text->attributedString().attachmentAtIndex(6).get(), note->replacement());
    EXPECT_EQ(note->replacement()->name(), note->storedName());
    EXPECT_EQ(note->replacement()->fileWrapper()->regularFileContents(), movie);
    EXPECT_FALSE(document.undoManager()->canUndo()); // the swap is no undo step either
    EXPECT_TRUE(note->copyWithDocument(&document));
    EXPECT_TRUE(savedText().contains(QLatin1String("<cell"))) << "the finished note is saved";
}

// With the attachment kinds registered, the replacement must be the movie class itself and not
// just some attachment holding the file.
TEST_F(AudioNoteTest, FinishedNoteIsAMovieWhereTheMovieKindIsRegistered)
{
    CVRegisterAttachmentKinds();
    microphone(1);
    Ref<CVTextStorage> text = document.text();
    Ref<CVAudioTextAttachment> note = recordInto(text.get());
    ASSERT_TRUE(note);
    // One channel this time: 9600 frames, a fifth of a second.
    hardware.deliver(1, sound_decoding::sine(440, 48000, 9600, 1), 1);
    note->audioCapturer()->stopRecording();
    const ext::MovieFileInfo info = ext::movieFileInfo(note->fileWrapper()->regularFileContents());
    EXPECT_TRUE(info.isMovie);
    EXPECT_EQ(info.container, QStringLiteral("quicktime"));
    EXPECT_EQ(info.movieSize, QSizeF(0, 0)); // sound only
    auto *movie = dynamic_cast<CVMovieTextAttachment *>(note->replacement());
    ASSERT_TRUE(movie);
    // The text was empty before, so the note and then its replacement sit at index 0.
    EXPECT_EQ(text->attributedString().attachmentAtIndex(0).get(), movie);
    EXPECT_EQ(movie->xmlCellType(), QStringLiteral("movie"));
}

// Losing its display stops the meter in either case, but the recording ends only if the note has
// also left its text. The two calls to layoutManagerWillStopDisplayingCell differ in nothing but
// the deletion before the second.
TEST_F(AudioNoteTest, NoteTakenOutOfItsTextStopsAndStillCompletes)
{
    microphone();
    Ref<CVTextStorage> text = document.text();
    Ref<CVAudioTextAttachment> note = recordInto(text.get());
    ASSERT_TRUE(note);
    CVAudioAttachmentCell *cell = recordingCell(note.get());
    ASSERT_TRUE(cell);
    // No object lives at this address. The cell may compare or store the pointer, but following it
    // would crash the test.
    auto *layout = reinterpret_cast<platform::LayoutManager *>(0x10);
    cell->layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layout, QRectF(0, 0, 100, 20), nullptr,
                                                                           nullptr, 0);
    EXPECT_TRUE(cell->meter()->isTicking());
    // No longer shown here, but still in its text (the edit ended): still recording.
    cell->layoutManagerWillStopDisplayingCell(layout);
    EXPECT_FALSE(cell->meter()->isTicking());
    EXPECT_TRUE(note->audioCapturer()->isRecording());
    // Shown once more, so that the next stop is again a change from displayed to not displayed.
    cell->layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layout, QRectF(0, 0, 100, 20), nullptr,
                                                                           nullptr, 0);
    // An attachment takes up one character, so this removes the note and nothing else.
    text->deleteCharactersInRange(platform::Range(0, 1));
    cell->layoutManagerWillStopDisplayingCell(layout);
    EXPECT_EQ(CVAudioCapturer::recordingCapturer(), nullptr);
    EXPECT_FALSE(note->audioCapturer());
    // The sound recorded so far is kept in the note, but there is no replacement, as the text no
    // longer has a place to put one.
    EXPECT_TRUE(note->fileWrapper());
    EXPECT_FALSE(note->replacement());
}

// microphone() is left out on purpose: with no input device the factory returns null after exactly
// one alert.
TEST_F(AudioNoteTest, NoNoteWhenRecordingCannotStart)
{
    EXPECT_FALSE(CVAudioTextAttachment::createWithDocument(&document));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to connect to the selected audio input device.")});
}

// Two values are followed for each channel: the level, which drawing clears, and the hold mark,
// which is the highest level among the last ten ticks. Time passes only through timers.advance, so
// the tick counts are exact.
TEST_F(AudioNoteTest, MeterTicksTenTimesASecondAndHoldsTheLoudestSecond)
{
    microphone(2);
    Ref<CVTextStorage> text = document.text();
    Ref<CVAudioTextAttachment> note = recordInto(text.get());
    ASSERT_TRUE(note);
    CVAudioLevelMeter *meter = recordingCell(note.get())->meter();
    int redisplays = 0;
    meter->setRedisplayHandler([&](QRectF) { ++redisplays; });
    timers.advance(0.1);
    EXPECT_EQ(redisplays, 0); // nothing drawn yet
    // A tick asks for redisplay of the rectangle last drawn. Setting it by hand stands for a first
    // drawing, without resetting any peaks.
    meter->setLastDrawRect(QRectF(0, 0, 100, 20));

    CVAudioCapturer *capturer = note->audioCapturer();
    // One stereo frame, 1.0 for the left channel and 0.5 for the right. Segments count from 0 to
    // 18, with -1 for none lit; half of 19 segments is 9.5, which falls in segment 9.
    hardware.deliver(1, {1.0f, 0.5f}, 2);
    EXPECT_EQ(meter->levelSegment(0), 18); // 1.0 lights all 19
    EXPECT_EQ(meter->levelSegment(1), 9);
    // This tick takes segment 18 into the hold history. It has to come before the drawing below,
    // which clears the peak.
    timers.advance(0.1);
    EXPECT_EQ(redisplays, 1);
    // The picture is never looked at; the drawing is done for its effect on the peaks.
    QImage scratch(200, 30, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    meter->drawInFrame(&painter, QRectF(0, 0, 180, 24), QRectF(6, 5, 14, 14));
    EXPECT_EQ(capturer->channelPeak(0), 0.0f); // drawing resets what it showed
    EXPECT_EQ(meter->levelSegment(0), -1);
    EXPECT_EQ(meter->holdSegment(0), 18); // the loudest of the last second stays
    // Nine further ticks leave the loud one as the oldest of the last ten, so the mark still
    // stands.
    timers.advance(0.9);
    EXPECT_EQ(meter->holdSegment(0), 18);
    timers.advance(0.1);
    EXPECT_EQ(meter->holdSegment(0), -1); // ten ticks later it is gone
    // One tick before the drawing, nine while the mark held and one that dropped it: 1 + 9 + 1.
    EXPECT_EQ(redisplays, 11);
}

// Checks the layout arithmetic alone, with no cell or recording. The frame starts at (10, 20) so
// that a result which forgot to add the origin would show.
TEST(CVAudioLevelMeter, Geometry)
{
    const QRectF frame(10, 20, 180, 24);
    // Six in from the left edge, 10 + 6 = 16, and centred in the height, 20 + (24 - 14) / 2 = 25.
    EXPECT_EQ(CVAudioLevelMeter::stopRectForCellFrame(frame, QSizeF(14, 14)), QRectF(16, 25, 14, 14));
    // Measured from the right edge: 190 - 6 - 12 = 172.
    EXPECT_EQ(CVAudioLevelMeter::gainRectForCellFrame(frame, QSizeF(12, 14)), QRectF(172, 25, 12, 14));
    // The bar takes 131: 19 segments of 5 with 18 gaps of 2, or 95 + 36. The 18 and 16 are the two
    // button images, 14 and 12 wide, each with 4 of space towards the bar.
    EXPECT_EQ(CVAudioLevelMeter::cellSize(QSizeF(14, 14), QSizeF(12, 14)), QSizeF(6 + 18 + 131 + 16 + 6, 20));
    const QRectF stop(16, 25, 14, 14);
    // Mono: one bar of the frame's height less 8; stereo: two of floor((h - 10) / 2), 2 apart.
    EXPECT_EQ(CVAudioLevelMeter::segmentRect(frame, stop, 1, 0, 0), QRectF(34, 24, 5, 16));
    // Segments start 7 apart, so the last one is 18 * 7 = 126 past the first, which begins 4 to
    // the right of the stop button: 30 + 4 = 34.
    EXPECT_EQ(CVAudioLevelMeter::segmentRect(frame, stop, 2, 0, 18), QRectF(34 + 126, 24, 5, 7));
    // The second channel lies below the first: 24 + 7 + 2 = 33.
    EXPECT_EQ(CVAudioLevelMeter::segmentRect(frame, stop, 2, 1, 0), QRectF(34, 33, 5, 7));
}

// Compares a cell whose held marks stand above its current levels. That takes two deliveries, a
// loud one that ticks into the history and a quieter one after the peaks have been reset.
TEST_F(AudioNoteTest, RecordingCellDrawing)
{
    microphone(2);
    Ref<CVTextStorage> text = document.text();
    Ref<CVAudioTextAttachment> note = recordInto(text.get());
    ASSERT_TRUE(note);
    CVAudioAttachmentCell *cell = recordingCell(note.get());
    const QSizeF size = cell->cellSize();
    hardware.deliver(1, {0.9f, 0.3f}, 2);
    timers.advance(0.1); // into the hold history
    // Drawing here clears the peaks of 0.9 and 0.3. Without it the quieter samples would not show,
    // since a peak keeps the larger value. The image is left unfilled because nobody reads it.
    QImage scratch(int(size.width()), int(size.height()), QImage::Format_ARGB32);
    QPainter scratchPainter(&scratch);
    cell->drawWithFrameInViewTextContainerCharacterIndexLayoutManager(&scratchPainter, QRectF(QPointF(), size), nullptr,
                                                                      nullptr, 0, nullptr);
    scratchPainter.end();
    // Now: levels 7 and 3, held marks at 17 and 5.
    hardware.deliver(1, {0.4f, 0.2f}, 2);
    // Two pixels of white on each side, so that drawing outside the cell's frame would also differ
    // from the reference. A new QImage has undefined contents and must be filled before it can be
    // compared.
    QImage image(int(size.width()) + 4, int(size.height()) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell->drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
        &painter, QRectF(QPointF(2, 2), size), nullptr, nullptr, 0, nullptr);
    painter.end();
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Attachments/references/audio-recording-cell.png"), &why))
        << why.toStdString();
}

// The mouse is scripted: the press is on the microphone button, and later drags count for the
// slider only after one of them has landed inside it. Positions are in the view's coordinates.
TEST_F(AudioNoteTest, GainPanelFollowsTheDragOnceItEntersTheSlider)
{
    microphone();
    QWidget view;
    view.resize(400, 100);
    const QRectF frame(10, 10, 177, 20);
    const QRectF mic = CVAudioAttachmentCell::_gainRectForCellFrame(frame);
    CVAudioGainAdjustmentSlider *slider = CVAudioAttachmentCell::gainSlider();
    // The panel hangs below the area covering both buttons, so its position is worked out from
    // their united rectangle.
    const QRectF buttons = CVAudioAttachmentCell::_stopRectForCellFrame(frame).united(mic);
    platform::Event press;
    press.location = mic.center();

    // Released without entering the slider: nothing changes.
    {
        platform::ScriptedMouseTracking script;
        // Upwards, away from the panel, which opens below the buttons.
        script.drag(mic.center() + QPointF(0, -30));
        script.release(mic.center() + QPointF(0, -40));
        // The source keeps a pointer to a local script, so it is reset to null before the block
        // ends.
        platform::MouseTrackingSource::setCurrent(&script);
        CVAudioAttachmentCell::_trackGainAdjustmentInViewCellFrame(press, &view, frame);
        platform::MouseTrackingSource::setCurrent(nullptr);
        EXPECT_EQ(CVAudioCapturer::inputPowerScale(), 1.0f);
        EXPECT_FALSE(CVAudioAttachmentCell::gainPanel()->isVisible());
    }
    // Into the slider's right end: the loudest gain, 2^5.
    {
        // The panel's corner is at the left of the buttons and 3 below them; the slider's own x
        // and y are its offset inside the panel.
        const QPointF sliderOrigin(buttons.x() + slider->x(), buttons.bottom() + 3 + slider->y());
        platform::ScriptedMouseTracking script;
        script.drag(sliderOrigin + QPointF(slider->width() + 50, slider->height() / 2.0)); // outside, right
        script.drag(sliderOrigin + QPointF(slider->width() - 1, slider->height() / 2.0));
        script.drag(sliderOrigin + QPointF(slider->width() + 80, slider->height() / 2.0)); // stays with the slider
        script.release(sliderOrigin + QPointF(slider->width() + 80, slider->height() / 2.0));
        platform::MouseTrackingSource::setCurrent(&script);
        CVAudioAttachmentCell::_trackGainAdjustmentInViewCellFrame(press, &view, frame);
        platform::MouseTrackingSource::setCurrent(nullptr);
        // The last drag lies 80 beyond the slider, yet the value stops at its end, 50.
        EXPECT_EQ(slider->value(), 50);
        EXPECT_FLOAT_EQ(CVAudioCapturer::inputPowerScale(), 32.0f);
    }
    // The other end of the range: 50 gave 2^5 = 32 and -50 gives 2^-5 = 1/32, with 0 standing for
    // an unchanged level of 1.
    CVAudioAttachmentCell::_adjustGain(-50);
    EXPECT_FLOAT_EQ(CVAudioCapturer::inputPowerScale(), 1.0f / 32.0f);
    // The slider comes from a static accessor and outlives the test, so its value is put back to
    // the middle.
    slider->setValue(0);
}
