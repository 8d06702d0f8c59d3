/*
 * Checks the audio compression dialog first by itself, then as the compressor's settings pull-down
 * opens it. The first test feeds it presets and walks the choices of its boxes; the second lets a
 * timer play the user and reads back what the compressor saved.
 */
#include "Interface/Preferences/CVAudioCompressionDialog.h"

#include "Capture/CVAudioCompressor.h"
#include "Capture/CVSoundDescription.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

// Every preset loads and comes back unchanged, and what the dialog answers is
// always something the recorder can store and encode.
TEST(AudioCompressionDialog, PresetsRoundTripAndAnswersAreStorable)
{
    CVAudioCompressionDialog dialog;
    for (int preset : {0, 1, 2}) {
        const CVAudioCompressionSettings settings = *CVAudioCompressionSettings::preset(preset);
        dialog.setSettings(settings);
        EXPECT_EQ(dialog.settings(), settings) << preset;
    }
    const QList<QComboBox *> boxes = dialog.findChildren<QComboBox *>();
    // The loops index three boxes, so any other number must stop the test here.
    ASSERT_EQ(boxes.size(), 3);
    for (int f = 0; f < boxes[0]->count(); ++f)
        for (int c = 0; c < boxes[1]->count(); ++c)
            for (int r = 0; r < boxes[2]->count(); ++r) {
                boxes[0]->setCurrentIndex(f);
                boxes[1]->setCurrentIndex(c);
                boxes[2]->setCurrentIndex(r);
                const CVAudioCompressionSettings chosen = dialog.settings();
                EXPECT_TRUE(CVAudioCompressionSettings::fromData(chosen.toData()).has_value())
                    << chosen.description().toStdString();
            }
}

TEST(AudioCompressionDialog, TheSettingsPullDownSavesWhatTheUserConfirms)
{
    CVAudioCompressionDialog::install();
    CVAudioCompressor::resetCompressionSettings();
    // The user picks stereo in the dialog the pull-down opens, then confirms.
    QTimer::singleShot(0, [] {
        auto *shown = qobject_cast<CVAudioCompressionDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        CVAudioCompressionSettings s = shown->settings();
        s.channels = 2;
        shown->setSettings(s);
        shown->accept();
    });
    CVAudioCompressor::runCompressionSettingsSheetPresets(nullptr, 1);
    const CVAudioCompressionSettings saved = CVAudioCompressor::_loadCompressionSettings(0);
    // The format comes from preset 1 and the channel count from the user's change, so both reached
    // the saved settings.
    EXPECT_EQ(saved.format, CVSoundDescription::fourCC("ima4"));
    EXPECT_EQ(saved.channels, 2);
    // Cancelling keeps what was saved.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    CVAudioCompressor::runCompressionSettingsSheetPresets(nullptr, 0);
    EXPECT_EQ(CVAudioCompressor::_loadCompressionSettings(0), saved);
    // Settings and installed dialog are static state that would outlive this test, so both are put
    // back.
    CVAudioCompressor::resetCompressionSettings();
    CVAudioCompressor::setSettingsDialog(nullptr);
}
