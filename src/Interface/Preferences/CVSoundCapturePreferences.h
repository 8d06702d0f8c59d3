#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

class CVAudioCompressor;
class CVAudioInputDevice;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

// The sound recording pane: the input device (a device, or whatever the
// system's default input is), the compression settings, described and
// changed through the settings dialog started from a pull-down of presets,
// and the recordings folder. The capture classes keep all three; the pane
// holds one compressor only to describe the settings while it is showing.
class CVSoundCapturePreferences : public VAPreferenceClient {
    Q_OBJECT
public:
    explicit CVSoundCapturePreferences(const QString &title = QString());
    ~CVSoundCapturePreferences() override;

    // A folder as the pane stores it: absolute and clean, without a leading
    // "/automount", the home folder written as "~".
    static QString storedFormOfPath(const QString &path);

    void becomeCurrentPreferenceClient() override;
    void resignCurrentPreferenceClient() override;
    void restoreDefaultsNoPrompt() override;
    void updateUI() override;

    void selectedInputDevice();
    // The pull-down item's preset: 0 the saved settings, 1 small, 2 high quality.
    void configureCompressionSettings(int preset);
    void selectTemporaryRecordingsFolder();
    // The folder panel's answer: a folder, or empty when cancelled.
    void _chooseAudioCaptureDirectorySheetDidEnd(const QString &chosenPath);

    void _createCompressor();
    void _releaseCompressor();
    void _updateCompressor();
    CVAudioCompressor *compressor() const { return m_compressor.get(); }

    QComboBox *inputDevicePopUp() const { return m_inputDevicePopUp; }
    QLabel *compressionSettingsField() const { return m_compressionSettingsField; }
    QPushButton *compressionSettingsPulldown() const { return m_compressionSettingsPulldown; }
    QMenu *compressionSettingsMenu() const { return m_compressionMenu; }
    QComboBox *temporaryRecordingsFolderPopUp() const { return m_folderPopUp; }
    CVAudioInputDevice *deviceOfItem(int index) const;

protected:
    QWidget *createControlBox() override;
    // Begins a folder panel on the pane's window, starting in `start`; calls
    // `done` with the folder chosen, or empty.
    virtual void beginFolderPanel(const QString &start, std::function<void(const QString &)> done);

private:
    void addDirectoryEntry(const QString &title, const QString &path);

    QComboBox *m_inputDevicePopUp = nullptr;
    QLabel *m_compressionSettingsField = nullptr;
    QPushButton *m_compressionSettingsPulldown = nullptr;
    QMenu *m_compressionMenu = nullptr;
    QComboBox *m_folderPopUp = nullptr;
    std::unique_ptr<CVAudioCompressor> m_compressor;
    std::vector<platform::Ref<CVAudioInputDevice>> m_devices; // of the device items
    platform::NotificationCenter::Token m_devicesToken{};
    QMetaObject::Connection m_activation;
};
