/*
 * Keeps the launch, backup and link settings, both for a pane of checkboxes with a stepper and for
 * callers that use the static accessors without a pane. A click on a checkbox reaches
 * setValueForSender, which stores the value under its key and then calls valuesHaveChanged;
 * updateUI goes the other way and copies stored values into the widgets. The backup interval is
 * stored in seconds but shown in minutes, with 0 standing for off. A reset also deletes the
 * personal template file, so when that file exists the pane puts its own question first and
 * reports a failed removal.
 */
#include "Interface/Preferences/CVGeneralPreferences.h"

#include "Extensions/URLDetection.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceController.h"
#include "Varn/Foundation/VFPreference.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace {

const QString NewOutlineKey = QStringLiteral("CVNewOutlineOnLaunch");
const QString ReopenKey = QStringLiteral("CVReOpenOutlinesOnLaunch");
const QString AutosaveKey = QStringLiteral("CVAutosaveSeconds");

VFPreference *pref(const QString &key) { return VFPreference::preferenceForKey(key); }

// The function-local static is built on first use, so the provider can be installed at any time;
// an empty function means that none was.
std::function<QString()> &templatePathProvider()
{
    static std::function<QString()> provider;
    return provider;
}

std::function<bool(const QString &)> &fileRemover()
{
    static std::function<bool(const QString &)> remover;
    return remover;
}

// Never empty, since the reset and backup texts insert it as the subject of a sentence.
QString processName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Corvel") : name;
}

} // namespace

CVGeneralPreferences::CVGeneralPreferences(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("General") : title, defaultsKeys())
{
    // The stepper sends its action by name, so this string has to match the one createControlBox
    // passes to setAction.
    addActionHandler(QStringLiteral("autosaveStepper:"), [this](QObject *sender) { autosaveStepper(sender); });
}

CVGeneralPreferences::~CVGeneralPreferences() = default;

QStringList CVGeneralPreferences::defaultsKeys()
{
    // The constructor passes this list to the base class as the pane's keys, so a setting added to
    // the pane needs its key here too.
    return {NewOutlineKey, ReopenKey, AutosaveKey, ext::CVTextAttachmentURLifyEnabledKey};
}

QVariantMap CVGeneralPreferences::registeredDefaults()
{
    // The interval is in seconds: 300 is five minutes, which is also what ticking the backup
    // checkbox brings back. The two launch flags have no entry here.
    return {{AutosaveKey, 300}, {ext::CVTextAttachmentURLifyEnabledKey, true}};
}

unsigned CVGeneralPreferences::autosaveSeconds()
{
    // A negative stored number is raised to 0 before the cast: -60 reads as no autosave instead of
    // wrapping round to a huge unsigned interval.
    return unsigned(std::max<qint64>(0, pref(AutosaveKey)->integerValue()));
}

void CVGeneralPreferences::setAutosaveSeconds(unsigned seconds)
{
    pref(AutosaveKey)->setIntegerValue(seconds);
    // Posted after the store, so an observer that calls autosaveSeconds gets the new value. A
    // static method has no pane to name as sender, so the address of the class's meta object is
    // passed.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVAutosaveSecondsPreferenceDidChange, static_cast<const void *>(&CVGeneralPreferences::staticMetaObject));
}

bool CVGeneralPreferences::shouldCreateNewOutlineOnLaunch() { return pref(NewOutlineKey)->boolValue(); }
void CVGeneralPreferences::setShouldCreateNewOutlineOnLaunch(bool flag) { pref(NewOutlineKey)->setBoolValue(flag); }
bool CVGeneralPreferences::shouldReopenOutlinesOnLaunch() { return pref(ReopenKey)->boolValue(); }
void CVGeneralPreferences::setShouldReopenOutlinesOnLaunch(bool flag) { pref(ReopenKey)->setBoolValue(flag); }

void CVGeneralPreferences::setPersonalDefaultTemplatePathProvider(std::function<QString()> provider)
{
    templatePathProvider() = std::move(provider);
}

// An installed provider's answer is returned as it is, even when it is empty; the application data
// folder is used when no provider is set.
QString CVGeneralPreferences::personalDefaultTemplatePath()
{
    if (templatePathProvider())
        return templatePathProvider()();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Templates/Default.cv3template");
}

void CVGeneralPreferences::setFileRemover(std::function<bool(const QString &)> remover)
{
    fileRemover() = std::move(remover);
}

void CVGeneralPreferences::showInFileManager(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the caller for up to three seconds. An error reply, for instance when no file manager
    // offers the service or the time runs out, leads to opening the containing folder, which does
    // not point out the file itself.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QWidget *CVGeneralPreferences::createControlBox()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("GeneralPreferences"));
    auto *grid = new QGridLayout(box);
    m_reopen = new QCheckBox(platform::tr("Reopen outlines that were open when you quit"), box);
    m_newOutline = new QCheckBox(platform::tr("Open a new outline at launch"), box);
    m_autosaveOn = new QCheckBox(platform::tr("Save a backup of changed outlines every"), box);
    m_stepper = new platform::Stepper(box);
    // The range is in minutes and starts at 1, so the stepper cannot reach 0, the stored value for
    // off; turning backups off is left to the checkbox.
    m_stepper->setMinValue(1);
    m_stepper->setMaxValue(120);
    m_stepper->setIncrement(1);
    m_stepper->setTarget(this);
    m_stepper->setAction(QStringLiteral("autosaveStepper:"));
    // The minutes are a label: the stepper is the only way to change them, keys included.
    m_stepper->setFocusPolicy(Qt::StrongFocus);
    m_stepper->setAccessibleName(platform::tr("Minutes between backups"));
    m_minutes = new QLabel(box);
    m_minutes->setObjectName(QStringLiteral("autosaveMinutesField"));
    m_explanation = new QLabel(
        platform::tr("If %1 quits unexpectedly, it offers the backup the next time you open the outline."), box);
    m_explanation->setWordWrap(true);
    m_urlify = new QCheckBox(platform::tr("Turn typed URLs into links"), box);

    grid->addWidget(m_reopen, 0, 0, 1, 3);
    grid->addWidget(m_newOutline, 1, 0, 1, 3);
    grid->addWidget(m_autosaveOn, 2, 0);
    grid->addWidget(m_minutes, 2, 1);
    grid->addWidget(m_stepper, 2, 2, Qt::AlignLeft);
    grid->addWidget(m_explanation, 3, 0, 1, 3);
    grid->addWidget(m_urlify, 4, 0, 1, 3);
    // Reset is the window's "Restore Defaults", which asks the current pane.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);

    // clicked is emitted for the user's clicks and not for setChecked, so updateUI can set these
    // boxes without the values being stored again.
    for (QCheckBox *box2 : {m_reopen, m_newOutline, m_autosaveOn, m_urlify})
        connect(box2, &QCheckBox::clicked, this, [this, box2] { setValueForSender(box2); });

    // awakeFromNib: the explanation names the program.
    m_explanation->setText(m_explanation->text().arg(processName()));
    return box;
}

void CVGeneralPreferences::updateUI()
{
    // A refresh may come before createControlBox has made the widgets; there is nothing to fill in
    // then.
    if (!isControlBoxLoaded() || !m_reopen)
        return;
    m_newOutline->setChecked(shouldCreateNewOutlineOnLaunch());
    m_reopen->setChecked(shouldReopenOutlinesOnLaunch());
    const unsigned seconds = autosaveSeconds();
    m_autosaveOn->setChecked(seconds != 0);
    unsigned shown = seconds;
    QPalette palette = m_minutes->palette();
    if (seconds != 0) {
        m_stepper->setEnabled(true);
        // Both colours come from a fresh default palette and not from the label's own, whose text
        // colour an earlier refresh may have replaced with the dimmed one.
        palette.setColor(QPalette::WindowText, QPalette().color(QPalette::Active, QPalette::WindowText));
    } else {
        m_stepper->setEnabled(false);
        palette.setColor(QPalette::WindowText, QPalette().color(QPalette::Disabled, QPalette::WindowText));
        // With backups off the label shows the default interval, dimmed, because that is what
        // ticking the box restores: a stored 0 with a default of 300 shows 5 minutes.
        shown = unsigned(std::max<qint64>(0, pref(AutosaveKey)->defaultObjectValue().toLongLong()));
    }
    m_minutes->setPalette(palette);
    // Integer division drops the rest, so a stored 90 seconds shows as 1 minute. Showing it does
    // not change the stored seconds.
    const unsigned minutes = shown / 60;
    m_minutes->setText(minutes == 1 ? platform::tr("%1 minute").arg(minutes) : platform::tr("%1 minutes").arg(minutes));
    m_stepper->setDoubleValue(minutes);
    m_urlify->setChecked(ext::automaticURLifyEnabled());
}

// Finds the setting by comparing the sender with the pane's controls. A sender that is none of
// them stores nothing, but valuesHaveChanged still runs.
void CVGeneralPreferences::setValueForSender(QObject *sender)
{
    if (sender == m_newOutline) {
        setShouldCreateNewOutlineOnLaunch(m_newOutline->isChecked());
    } else if (sender == m_reopen) {
        setShouldReopenOutlinesOnLaunch(m_reopen->isChecked());
    } else if (sender == m_autosaveOn) {
        if (m_autosaveOn->isChecked()) {
            // Ticking the box restores the default, not the interval in use before it was cleared:
            // 10 minutes switched off and on again becomes 5. This bypasses setAutosaveSeconds, so
            // the notification has to be posted here.
            pref(AutosaveKey)->restoreDefaultValue();
            platform::NotificationCenter::defaultCenter().postNotificationName(CVAutosaveSecondsPreferenceDidChange,
                                                                               static_cast<const void *>(this));
        } else {
            setAutosaveSeconds(0);
        }
    } else if (sender == m_urlify) {
        pref(ext::CVTextAttachmentURLifyEnabledKey)->setBoolValue(m_urlify->isChecked());
    } else if (sender == m_stepper) {
        // autosaveStepper calls valuesHaveChanged itself; the return keeps it from running twice.
        autosaveStepper(sender);
        return;
    }
    valuesHaveChanged();
}

void CVGeneralPreferences::autosaveStepper(QObject *)
{
    // Part minutes are rounded up and the result is at least 1, so 2.4 is stored as 3 * 60 = 180
    // seconds, and the stepper can never store the 0 that means off.
    const float minutes = std::max(1.0f, std::ceil(float(m_stepper->doubleValue())));
    setAutosaveSeconds(unsigned(minutes * 60.0f));
    valuesHaveChanged();
}

// An existing personal template counts as a change even when all keys hold their defaults, because
// resetting this pane deletes it.
bool CVGeneralPreferences::haveAnyDefaultsChanged() const
{
    for (const QString &key : defaultsArray())
        if (defaults().hasUserValue(key))
            return true;
    return QFileInfo::exists(personalDefaultTemplatePath());
}

void CVGeneralPreferences::restoreDefaults(QObject *sender)
{
    const QString path = personalDefaultTemplatePath();
    // Without a template file there is nothing beyond the keys to reset, so the base class handles
    // the whole request.
    if (!QFileInfo::exists(path)) {
        VAPreferenceClient::restoreDefaults(sender);
        return;
    }
    platform::Alert alert(
        QCoreApplication::translate("VarnAppKit", "Reset %1 preferences to their original values?").arg(title()),
        platform::tr("Choosing Reset will restore all settings in this pane to the state they were in when %1 was "
                     "first installed including your customized new document template.")
            .arg(processName()),
        QCoreApplication::translate("VarnAppKit", "Reset"), QCoreApplication::translate("VarnAppKit", "Cancel"));
    // The answer arrives through a callback, and the pane may have been destroyed by then; the
    // QPointer turns null in that case and the answer is dropped. The path is captured too, so the
    // file removed is the one that was found here.
    QPointer<CVGeneralPreferences> self(this);
    alert.beginSheetModalForWindow(isControlBoxLoaded() ? controlBox()->window() : nullptr,
                                   [self, path](int answer) {
                                       if (self)
                                           self->_clearCustomTemplateSheetDidEnd(answer, path);
                                   });
}

void CVGeneralPreferences::restoreDefaultsNoPrompt()
{
    // The keys go back first, so that observers of the notification already read the default
    // interval.
    VAPreferenceClient::restoreDefaultsNoPrompt();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVAutosaveSecondsPreferenceDidChange, static_cast<const void *>(&CVGeneralPreferences::staticMetaObject));
}

void CVGeneralPreferences::_clearCustomTemplateSheetDidEnd(int returnCode, const QString &path)
{
    // Any answer but Reset leaves both the settings and the template alone.
    if (returnCode != platform::Alert::DefaultReturn)
        return;
    // The settings are reset before the file is touched, so they stay reset even if the template
    // cannot be removed.
    restoreDefaultsNoPrompt();
    const bool removed = fileRemover() ? fileRemover()(path) : QFile::remove(path);
    if (!removed) {
        platform::Alert failed(platform::tr("Unable to remove custom document template"),
                               platform::tr("The custom document template \"%1\" could not be removed").arg(path),
                               platform::tr("OK"), platform::tr("Show in File Manager"));
        QPointer<CVGeneralPreferences> self(this);
        failed.beginSheetModalForWindow(isControlBoxLoaded() ? controlBox()->window() : nullptr,
                                        [self, path](int answer) {
                                            if (self)
                                                self->_deleteFailedSheetDidEnd(answer, path);
                                        });
    }
    valuesHaveChanged();
}

void CVGeneralPreferences::_deleteFailedSheetDidEnd(int returnCode, const QString &path)
{
    // The alternate button is "Show in File Manager", which lets the user deal with the file by
    // hand; the other answer needs no action.
    if (returnCode == platform::Alert::AlternateReturn)
        showInFileManager(path);
}
