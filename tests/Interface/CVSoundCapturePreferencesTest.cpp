/*
 * Tests the sound capture preferences pane against fake audio hardware: what its device pop-up,
 * compression controls and recordings folder pop-up show, and what a choice in them stores. A
 * subclass of the pane replaces the folder panel with an answer the test sets beforehand. The
 * device list, the user defaults and the settings dialog are shared by the whole process, so the
 * fixture resets them around its tests. A test first builds the pane with controlBox(); the device
 * tests then make it current, which fills the device controls.
 */
#include "Interface/Preferences/CVSoundCapturePreferences.h"

#include "Capture/CVAudioCompressionSettings.h"
#include "Capture/CVAudioCompressor.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Capture/FakeAudioHardware.h"
#include "Interface/Outline/ReferenceImage.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

// The folder panel answered by the test.
class TestSoundPreferences : public CVSoundCapturePreferences {
public:
    QString folderToPick;
    QString panelStart;
    int panels = 0;

protected:
    // Answers before it returns, so a test can check the result right after choosing "Other...".
    // The start folder and the number of calls are kept for those checks.
    void beginFolderPanel(const QString &start, std::function<void(const QString &)> done) override
    {
        ++panels;
        panelStart = start;
        done(folderToPick);
    }
};

class SoundCapturePreferencesTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so a device list read by then, or left by
    // an earlier test, is dropped here.
    void SetUp() override { CVAudioInputDevice::forgetDeviceList(); }
    void TearDown() override
    {
        // The pane resigns while the fake hardware still exists. The keys it names in
        // defaultsArray() are removed so that choices made here do not reach the next test, and
        // the dialog is reset because the one a test sets captures that test's local counter.
        pane.resignCurrentPreferenceClient();
        CVAudioInputDevice::forgetDeviceList();
        for (const QString &key : pane.defaultsArray())
            defaults().removeObjectForKey(key);
        CVAudioCompressor::setSettingsDialog({});
    }
    QStringList titles(QComboBox *popUp)
    {
        QStringList list;
        // QComboBox marks a separator with the accessible description "separator"; such rows
        // become "-" so that the whole list can be compared at once.
        for (int i = 0; i < popUp->count(); ++i)
            list << (popUp->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" ? QString("-")
                                                                                                 : popUp->itemText(i));
        return list;
    }
    void choose(QComboBox *popUp, int index, void (CVSoundCapturePreferences::*action)())
    {
        // Setting the index from code does not emit activated(), so the pane's action is called by
        // hand, after the row it is to act on has been set.
        popUp->setCurrentIndex(index);
        (pane.*action)();
    }

    // Declared before the pane, so it is built first and destroyed last.
    FakeAudioHardware hardware;
    TestSoundPreferences pane;
};

} // namespace

TEST_F(SoundCapturePreferencesTest, WithoutAnInputDeviceThePaneShowsTheEmptyState)
{
    QWidget *box = pane.controlBox();
    pane.becomeCurrentPreferenceClient();
    EXPECT_EQ(titles(pane.inputDevicePopUp()), QStringList({"No input device available"}));
    EXPECT_FALSE(pane.inputDevicePopUp()->isEnabled());
    EXPECT_EQ(pane.compressionSettingsField()->text(), "");
    EXPECT_FALSE(pane.compressionSettingsPulldown()->isEnabled());
    EXPECT_EQ(pane.compressor(), nullptr);
    // A device list change without devices changes nothing either.
    CVAudioInputDevice::_updateDeviceListAndNotify(true);
    EXPECT_FALSE(pane.inputDevicePopUp()->isEnabled());

    CVAudioWriter::setRecordingDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    pane.updateUI();
    // The box is sized, shown and given a round of events so that its layout is done before the
    // grab. An empty string from compareWithReference() means the image matches.
    box->resize(box->sizeHint());
    box->show();
    QCoreApplication::processEvents();
    const QString difference = compareWithReference(box->grab().toImage(), "prefs-sound-no-device");
    EXPECT_TRUE(difference.isEmpty()) << qPrintable(difference);
    box->hide();
}

TEST_F(SoundCapturePreferencesTest, DevicesAndTheSystemDefault)
{
    hardware.addInputDevice(1, "a");
    hardware.addInputDevice(2, "b");
    hardware.defaultDevice = 1;
    pane.controlBox();
    pane.becomeCurrentPreferenceClient();
    QComboBox *devices = pane.inputDevicePopUp();
    EXPECT_EQ(titles(devices), QStringList({"System Default", "Microphone a", "Microphone b"}));
    EXPECT_TRUE(devices->isEnabled());
    EXPECT_EQ(devices->currentIndex(), 0);
    EXPECT_TRUE(pane.compressionSettingsPulldown()->isEnabled());
    CVAudioWriter::setRecordingDirectory("/gone/Recordings");
    pane.updateUI();
    QWidget *box = pane.controlBox();
    box->resize(box->sizeHint());
    box->show();
    QCoreApplication::processEvents();
    const QString difference = compareWithReference(box->grab().toImage(), "prefs-sound-devices");
    EXPECT_TRUE(difference.isEmpty()) << qPrintable(difference);
    box->hide();
    const QString description = pane.compressionSettingsField()->text();
    EXPECT_FALSE(description.isEmpty());
    // Whether a compressor can be made for the device is left open; the field must show the
    // matching one of the two texts.
    if (pane.compressor())
        EXPECT_EQ(description, pane.compressor()->settingsDescription());
    else
        EXPECT_EQ(description, "Compression settings not valid for selected device");

    // Row 0 is the system default, so device "b" stands in row 2, and its UID is what gets stored.
    choose(devices, 2, &CVSoundCapturePreferences::selectedInputDevice);
    EXPECT_EQ(defaults().stringForKey(CVAudioInputDevice::DefaultDeviceUIDKey), "b");
    EXPECT_EQ(devices->currentIndex(), 2);
    // The system's default input is listed by name too; choosing "System Default" still shows that.
    choose(devices, 0, &CVSoundCapturePreferences::selectedInputDevice);
    EXPECT_EQ(defaults().stringForKey(CVAudioInputDevice::DefaultDeviceUIDKey), "");
    EXPECT_EQ(devices->currentIndex(), 0);

    // Restoring the defaults forgets the device.
    choose(devices, 1, &CVSoundCapturePreferences::selectedInputDevice);
    // Device "a" is also the system default, so the row tells the two choices apart: 1 when picked
    // by name, 0 after restoring.
    pane.restoreDefaultsNoPrompt();
    EXPECT_EQ(defaults().stringForKey(CVAudioInputDevice::DefaultDeviceUIDKey), "");
    EXPECT_EQ(devices->currentIndex(), 0);

    pane.resignCurrentPreferenceClient();
    EXPECT_EQ(pane.compressor(), nullptr);
    EXPECT_EQ(pane.compressionSettingsField()->text(), "");
}

TEST_F(SoundCapturePreferencesTest, ThePresetGoesToTheSettingsDialogAndTheCompressorIsRebuilt)
{
    hardware.addInputDevice(1, "a");
    hardware.defaultDevice = 1;
    pane.controlBox();
    pane.becomeCurrentPreferenceClient();
    QList<int> tags;
    for (QAction *item : pane.compressionSettingsMenu()->actions())
        tags << item->data().toInt();
    EXPECT_EQ(tags, QList<int>({0, 1, 2}));
    int dialogs = 0;
    CVAudioCompressor::setSettingsDialog([&](const CVAudioCompressionSettings &) {
        ++dialogs;
        return std::optional<CVAudioCompressionSettings>();
    });
    const CVAudioCompressor *before = pane.compressor();
    // Emitting triggered() with the third item, tag 2, stands for picking it without opening the
    // menu. The dialog has been called by the time emit returns, so the counter can be read at
    // once.
    emit pane.compressionSettingsMenu()->triggered(pane.compressionSettingsMenu()->actions().at(2));
    EXPECT_EQ(dialogs, 1);
    // Cancelled: nothing stored, the compressor made again all the same.
    EXPECT_FALSE(defaults().objectForKey(CVAudioCompressionSettings::DefaultsKey).toByteArray().size() > 0);
    if (before)
        EXPECT_NE(pane.compressor(), nullptr);
}

TEST_F(SoundCapturePreferencesTest, StoredFormOfFolders)
{
    const QString home = QDir::homePath();
    // The prefix "/automount" goes only as a whole path component, so "/automountain/x" is kept.
    // Detours, doubled slashes and a final slash disappear, and the home folder is written as "~".
    const struct {
        QString written, stored;
    } cases[] = {
        {"/automount/net/share/Recordings", "/net/share/Recordings"},
        {"/automountain/x", "/automountain/x"},
        {home + "/a/../Music/", "~/Music"},
        {home, "~"},
        {"~/Music", "~/Music"},
        {"/tmp/./rec//x", "/tmp/rec/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CVSoundCapturePreferences::storedFormOfPath(c.written), c.stored) << qPrintable(c.written);
}

TEST_F(SoundCapturePreferencesTest, RecordingsFolderPopUp)
{
    pane.controlBox();
    QComboBox *folders = pane.temporaryRecordingsFolderPopUp();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    // The Desktop written another way selects "Desktop" and adds nothing.
    CVAudioWriter::setRecordingDirectory(desktop + "/sub/..");
    pane.updateUI();
    EXPECT_EQ(titles(folders), QStringList({"Desktop", "Documents", "Home", "-", "Other..."}));
    EXPECT_EQ(folders->currentIndex(), 0);
    EXPECT_EQ(folders->itemData(0).toString(), CVSoundCapturePreferences::storedFormOfPath(desktop));
    EXPECT_FALSE(folders->itemIcon(0).isNull());
    EXPECT_TRUE(folders->itemIcon(4).isNull());

    // A folder that is gone is still listed and selected under its stored path.
    CVAudioWriter::setRecordingDirectory("/automount/gone/Recordings");
    pane.updateUI();
    // The standard folders take rows 0 to 2 and a separator row 3, so the extra folder lands in
    // row 4, titled by its last path component.
    EXPECT_EQ(titles(folders), QStringList({"Desktop", "Documents", "Home", "-", "Recordings", "-", "Other..."}));
    EXPECT_EQ(folders->currentIndex(), 4);
    EXPECT_EQ(folders->currentData().toString(), "/gone/Recordings");

    // Choosing a listed folder stores its path.
    choose(folders, 2, &CVSoundCapturePreferences::selectTemporaryRecordingsFolder);
    EXPECT_EQ(CVAudioWriter::recordingDirectory(), "~");
    EXPECT_EQ(pane.panels, 0);

    // "Other...": the panel starts in the current folder; a folder picked is stored in its form.
    pane.folderToPick = "/automount/net/Sounds";
    // The number of rows changes with the extra folder, so "Other..." is addressed as the last
    // one.
    choose(folders, folders->count() - 1, &CVSoundCapturePreferences::selectTemporaryRecordingsFolder);
    EXPECT_EQ(pane.panels, 1);
    // The stored folder is "~", but the panel gets the full home path: the stored form is expanded
    // first.
    EXPECT_EQ(pane.panelStart, QDir::homePath());
    EXPECT_EQ(CVAudioWriter::recordingDirectory(), "/net/Sounds");
    EXPECT_EQ(folders->currentText(), "Sounds");

    // Cancelled: back on the stored folder.
    pane.folderToPick.clear();
    // The choice leaves the pop-up on "Other...", so after a cancel the pane has to move it back
    // itself.
    choose(folders, folders->count() - 1, &CVSoundCapturePreferences::selectTemporaryRecordingsFolder);
    EXPECT_EQ(CVAudioWriter::recordingDirectory(), "/net/Sounds");
    EXPECT_EQ(folders->currentText(), "Sounds");
}
