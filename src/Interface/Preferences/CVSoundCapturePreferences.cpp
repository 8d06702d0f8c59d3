/*
 * Lets the user choose the input device, compression and folder for sound recordings. Each choice
 * is passed to the capture classes, and valuesHaveChanged() then reports it; updateUI() rebuilds
 * both pop-ups from what those classes hold, so the pane keeps no settings of its own. The pop-up
 * items carry the link back: a device item holds an index into m_devices, a folder item its path
 * in stored form. The compressor is made when the pane becomes current and made anew when the
 * devices change, the application becomes active or the settings dialog has run. It must be in
 * place before updateUI(), which takes its description from it.
 */
#include "Interface/Preferences/CVSoundCapturePreferences.h"

#include "Capture/CVAudioCompressionSettings.h"
#include "Capture/CVAudioCompressor.h"
#include "Capture/CVAudioInputDevice.h"
#include "Capture/CVAudioWriter.h"
#include "Platform/Foundation/Localization.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

CVSoundCapturePreferences::CVSoundCapturePreferences(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("Sound Recording") : title,
                         {CVAudioInputDevice::DefaultDeviceUIDKey, CVAudioCompressionSettings::DefaultsKey,
                          CVAudioWriter::RecordingDirectoryKey})
{
    // The callback captures this, so the token is kept for the destructor to remove the observer;
    // a notification arriving after that would otherwise reach a destroyed pane.
    m_devicesToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, CVAudioInputDevice::DevicesUpdatedNotification, nullptr,
        [this](const platform::Notification &) { _updateCompressor(); });
}

CVSoundCapturePreferences::~CVSoundCapturePreferences()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_devicesToken);
    QObject::disconnect(m_activation);
}

// Gives one spelling to paths that mean the same folder, so that they can be compared as strings.
// With the home folder /home/me, "~/Music/", "/home/me/Music" and "/automount/home/me/Music" all
// become "~/Music". The prefix has to go before the home folder is compared, or the last of these
// would keep its long form.
QString CVSoundCapturePreferences::storedFormOfPath(const QString &path)
{
    QString expanded = path;
    // Only "~" alone or before a slash stands for the home folder; a name such as "~old" is taken
    // as an ordinary relative path.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    QString clean = QDir::cleanPath(QDir(expanded).absolutePath());
    const QString automount = QStringLiteral("/automount");
    // The slash in the test keeps a folder such as "/automounter" whole, and the cut leaves the
    // slash that begins the remaining path.
    if (clean.startsWith(automount + QLatin1Char('/')))
        clean = clean.mid(automount.size());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (clean == home)
        return QStringLiteral("~");
    // The slash keeps "/home/me2" from passing as a folder inside "/home/me". A home of "/" is
    // left out because cutting its one character would also take the separator, turning "/Music"
    // into "~Music".
    if (home != QLatin1String("/") && clean.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + clean.mid(home.size());
    return clean;
}

QWidget *CVSoundCapturePreferences::createControlBox()
{
    auto *box = new QWidget;
    auto *form = new QFormLayout(box);
    m_inputDevicePopUp = new QComboBox(box);
    m_inputDevicePopUp->setMinimumWidth(240);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so updateUI() can
    // refill and select without storing anything. The folder pop-up below relies on the same.
    connect(m_inputDevicePopUp, qOverload<int>(&QComboBox::activated), this, [this] { selectedInputDevice(); });
    form->addRow(platform::tr("Input device:"), m_inputDevicePopUp);

    auto *compression = new QHBoxLayout;
    m_compressionSettingsField = new QLabel(box);
    m_compressionSettingsField->setWordWrap(true);
    m_compressionSettingsField->setMinimumWidth(240);
    // Hidden while it says nothing (its place kept): a reader found an empty label beside Change.
    QSizePolicy keepPlace = m_compressionSettingsField->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_compressionSettingsField->setSizePolicy(keepPlace);
    m_compressionSettingsField->hide();
    m_compressionSettingsPulldown = new QPushButton(platform::tr("Change"), box);
    m_compressionMenu = new QMenu(m_compressionSettingsPulldown);
    const char *presets[] = {"Current Settings...", "Small (Mono, 11 kHz)...", "High Quality (Stereo, 44.1 kHz)..."};
    // Each action carries its position as the preset number passed to
    // configureCompressionSettings(), so the order of the titles matters.
    for (int preset = 0; preset < 3; ++preset)
        m_compressionMenu->addAction(platform::tr(presets[preset]))->setData(preset);
    m_compressionSettingsPulldown->setMenu(m_compressionMenu);
    connect(m_compressionMenu, &QMenu::triggered, this,
            [this](QAction *item) { configureCompressionSettings(item->data().toInt()); });
    compression->addWidget(m_compressionSettingsField, 1);
    compression->addWidget(m_compressionSettingsPulldown, 0, Qt::AlignTop);
    form->addRow(platform::tr("Compression:"), compression);
    // The row's label names its button to a screen reader, which read a bare "Change".
    if (auto *label = qobject_cast<QLabel *>(form->labelForField(compression)))
        label->setBuddy(m_compressionSettingsPulldown);

    m_folderPopUp = new QComboBox(box);
    m_folderPopUp->setIconSize(QSize(16, 16));
    connect(m_folderPopUp, qOverload<int>(&QComboBox::activated), this, [this] { selectTemporaryRecordingsFolder(); });
    form->addRow(platform::tr("Recordings folder:"), m_folderPopUp);
    return box;
}

void CVSoundCapturePreferences::becomeCurrentPreferenceClient()
{
    // Made before the base class call, so that a compressor is ready if the fields are filled from
    // then on; with a device but no compressor, updateUI() would say that the settings are not
    // valid.
    _createCompressor();
    // Drops an earlier connection first, so becoming current twice in a row doesn't rebuild the
    // compressor twice per activation.
    QObject::disconnect(m_activation);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_activation = connect(application, &QGuiApplication::applicationStateChanged, this,
                               [this](Qt::ApplicationState state) {
                                   if (state == Qt::ApplicationActive)
                                       _updateCompressor();
                               });
    VAPreferenceClient::becomeCurrentPreferenceClient();
}

void CVSoundCapturePreferences::resignCurrentPreferenceClient()
{
    // Undoes becomeCurrentPreferenceClient(): the compressor goes, and activating the application
    // no longer makes a new one.
    _releaseCompressor();
    QObject::disconnect(m_activation);
    VAPreferenceClient::resignCurrentPreferenceClient();
}

void CVSoundCapturePreferences::restoreDefaultsNoPrompt()
{
    // The compressor is rebuilt after the settings and device are reset, so its description is of
    // the restored values. The null device is what the "System Default" item also passes.
    CVAudioCompressor::resetCompressionSettings();
    CVAudioInputDevice::setDefaultInputDevice(nullptr);
    _updateCompressor();
    VAPreferenceClient::restoreDefaultsNoPrompt();
}

// m_compressor stays null in two cases, which updateUI() tells apart: with no default device the
// Change button is disabled, and with a device for which no compressor could be made the label
// says so.
void CVSoundCapturePreferences::_createCompressor()
{
    m_compressor.reset();
    if (CVAudioInputDevice *device = CVAudioInputDevice::defaultInputDevice())
        m_compressor = CVAudioCompressor::createWithInputDevice(device);
}

void CVSoundCapturePreferences::_releaseCompressor()
{
    m_compressor.reset();
    // The compressor can be released before the control box has been created, when there is no
    // label yet.
    if (m_compressionSettingsField) {
        m_compressionSettingsField->clear();
        m_compressionSettingsField->hide();
    }
}

void CVSoundCapturePreferences::_updateCompressor()
{
    // The old compressor goes before the new one is made, and valuesHaveChanged() comes last, when
    // the new one is in place.
    _releaseCompressor();
    _createCompressor();
    valuesHaveChanged();
}

CVAudioInputDevice *CVSoundCapturePreferences::deviceOfItem(int index) const
{
    if (!m_inputDevicePopUp || index < 0 || index >= m_inputDevicePopUp->count())
        return nullptr;
    const QVariant data = m_inputDevicePopUp->itemData(index);
    // "System Default" and the "No input device available" item carry no data and so give null.
    // With two devices, items 0, 1 and 2 carry nothing, 0 and 1, so item 2 leads to m_devices[1].
    const qsizetype i = data.isValid() ? data.toInt() : -1;
    return i >= 0 && size_t(i) < m_devices.size() ? m_devices[size_t(i)].get() : nullptr;
}

void CVSoundCapturePreferences::addDirectoryEntry(const QString &title, const QString &path)
{
    // An item without data is how selectTemporaryRecordingsFolder() recognises "Other...".
    if (path.isEmpty()) {
        m_folderPopUp->addItem(title);
        return;
    }
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    static QFileIconProvider icons;
    QIcon icon = icons.icon(QFileInfo(clean));
    // A folder for which the provider has no drawable icon gets the general folder icon.
    if (icon.isNull() || icon.pixmap(16, 16).isNull())
        icon = icons.icon(QFileIconProvider::Folder);
    // The stored form goes in as item data, so updateUI() can find the current folder with
    // findData().
    m_folderPopUp->addItem(QIcon(icon.pixmap(16, 16)), title, storedFormOfPath(clean));
}

void CVSoundCapturePreferences::updateUI()
{
    if (!m_inputDevicePopUp)
        return;
    // Devices.
    m_inputDevicePopUp->clear();
    // The items hold indexes into this list, so both are emptied and refilled together.
    m_devices.clear();
    const auto &devices = CVAudioInputDevice::allInputDevices();
    m_inputDevicePopUp->setEnabled(!devices.empty());
    if (devices.empty()) {
        m_inputDevicePopUp->addItem(platform::tr("No input device available"));
    } else {
        m_inputDevicePopUp->addItem(platform::tr("System Default"));
        for (const auto &device : devices) {
            // The size before push_back() is the index the device is about to get.
            m_inputDevicePopUp->addItem(device->name(), int(m_devices.size()));
            m_devices.push_back(device);
        }
        // Item 0, "System Default", stays selected unless a device was chosen explicitly; this
        // holds even when the system's default is one of the devices listed.
        int selected = 0;
        if (!CVAudioInputDevice::defaultInputDeviceIsSystemDefaultInputDevice())
            for (int i = 1; i < m_inputDevicePopUp->count(); ++i)
                if (deviceOfItem(i) == CVAudioInputDevice::defaultInputDevice())
                    selected = i;
        m_inputDevicePopUp->setCurrentIndex(selected);
    }

    // Compression.
    if (CVAudioInputDevice::defaultInputDevice()) {
        m_compressionSettingsField->setText(m_compressor
                                                ? m_compressor->settingsDescription()
                                                : platform::tr("Compression settings not valid for selected device"));
        m_compressionSettingsField->setVisible(!m_compressionSettingsField->text().isEmpty());
        m_compressionSettingsPulldown->setEnabled(true);
    } else {
        m_compressionSettingsField->clear();
        m_compressionSettingsField->hide();
        m_compressionSettingsPulldown->setEnabled(false);
    }

    // Recordings folder.
    m_folderPopUp->clear();
    addDirectoryEntry(platform::tr("Desktop"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    addDirectoryEntry(platform::tr("Documents"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    addDirectoryEntry(platform::tr("Home"), QDir::homePath());
    // Brought to the same form as the item data, otherwise a folder already listed could be missed
    // and added a second time.
    const QString current = storedFormOfPath(CVAudioWriter::recordingDirectory());
    int selected = m_folderPopUp->findData(current);
    // A folder other than the three standard ones gets its own item. With "~/Music" the separator
    // takes index 3, so the count read after it, 4, is the index of the new item.
    if (selected < 0) {
        m_folderPopUp->insertSeparator(m_folderPopUp->count());
        selected = m_folderPopUp->count();
        // addDirectoryEntry() needs a real path, as QDir doesn't expand "~"; it turns the path
        // back into the stored form itself.
        addDirectoryEntry(QFileInfo(current).fileName(), current.startsWith(QLatin1Char('~'))
                                                             ? QDir::homePath() + current.mid(1)
                                                             : current);
    }
    m_folderPopUp->setCurrentIndex(selected);
    m_folderPopUp->insertSeparator(m_folderPopUp->count());
    // Added last, which the cancelled case in _chooseAudioCaptureDirectorySheetDidEnd() relies on.
    addDirectoryEntry(platform::tr("Other..."), QString());
}

void CVSoundCapturePreferences::selectedInputDevice()
{
    // For "System Default" deviceOfItem() gives null, which leaves the choice to the system.
    CVAudioInputDevice::setDefaultInputDevice(deviceOfItem(m_inputDevicePopUp->currentIndex()));
    valuesHaveChanged();
}

void CVSoundCapturePreferences::configureCompressionSettings(int preset)
{
    CVAudioCompressor::runCompressionSettingsSheetPresets(controlBox()->window(), preset);
    // The sheet's outcome isn't looked at; the compressor is made anew either way, so the
    // description follows whatever settings are now in force.
    _updateCompressor();
}

void CVSoundCapturePreferences::selectTemporaryRecordingsFolder()
{
    const QVariant path = m_folderPopUp->currentData();
    // A folder item is stored directly, its data being in stored form already. "Other..." has no
    // data and goes on to the folder panel.
    if (path.isValid() && !path.toString().isEmpty()) {
        CVAudioWriter::setRecordingDirectory(path.toString());
        valuesHaveChanged();
        return;
    }
    QString start = CVAudioWriter::recordingDirectory();
    // The file dialog needs a real path, so the "~" is expanded before it opens there.
    if (start.startsWith(QLatin1Char('~')))
        start = QDir::homePath() + start.mid(1);
    beginFolderPanel(start, [this](const QString &chosen) { _chooseAudioCaptureDirectorySheetDidEnd(chosen); });
}

void CVSoundCapturePreferences::beginFolderPanel(const QString &start, std::function<void(const QString &)> done)
{
    auto *panel = new QFileDialog(m_folderPopUp->window(), QString(), start);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the lambda holds its own copy of done for when the panel
    // finishes. With this as context, it isn't called once the pane is gone. The result is checked
    // first because a cancelled panel can still report a selected folder.
    connect(panel, &QFileDialog::finished, this, [panel, done](int result) {
        const QStringList files = panel->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    panel->open();
}

void CVSoundCapturePreferences::_chooseAudioCaptureDirectorySheetDidEnd(const QString &chosenPath)
{
    if (!chosenPath.isEmpty()) {
        CVAudioWriter::setRecordingDirectory(storedFormOfPath(chosenPath));
    } else {
        // After a cancel the pop-up still shows "Other...", so the folder in use is selected
        // again. If no item carries that path, findData() gives -1 and the last item, "Other...",
        // stays selected.
        int index = m_folderPopUp->findData(CVAudioWriter::recordingDirectory());
        m_folderPopUp->setCurrentIndex(index >= 0 ? index : m_folderPopUp->count() - 1);
    }
    valuesHaveChanged();
}
