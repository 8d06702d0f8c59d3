#pragma once

#include "Platform/AppKit/Responder.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
namespace platform {
class Stepper;
}

// The General preference pane: what happens at launch, the autosave interval
// and whether typed URLs become attachments. Its class methods answer the
// rest of the application whether or not the pane was ever made. Its Reset
// also removes the user's personal default template (after asking).
class CVGeneralPreferences : public VAPreferenceClient, public platform::Responder {
    Q_OBJECT
public:
    explicit CVGeneralPreferences(const QString &title = QString());
    ~CVGeneralPreferences() override;

    static QStringList defaultsKeys();
    // The registered defaults of the pane's keys that start-up registers.
    static QVariantMap registeredDefaults();

    // Seconds; 0 means no autosave.
    static unsigned autosaveSeconds();
    // Stores it and posts CVAutosaveSecondsPreferenceDidChange (sender: none).
    static void setAutosaveSeconds(unsigned seconds);
    static bool shouldCreateNewOutlineOnLaunch();
    static void setShouldCreateNewOutlineOnLaunch(bool flag);
    static bool shouldReopenOutlinesOnLaunch();
    static void setShouldReopenOutlinesOnLaunch(bool flag);

    // Where the personal default template lives (the application installs
    // its document controller's answer) and how files are removed (tests).
    static void setPersonalDefaultTemplatePathProvider(std::function<QString()> provider);
    static QString personalDefaultTemplatePath();
    static void setFileRemover(std::function<bool(const QString &)> remover);
    // Shows a file in the desktop's file manager (its folder when it cannot).
    static void showInFileManager(const QString &path);

    void updateUI() override;
    void setValueForSender(QObject *sender) override;
    void autosaveStepper(QObject *sender);
    void restoreDefaults(QObject *sender) override;
    // Open documents hear of the autosave interval going back to its default.
    void restoreDefaultsNoPrompt() override;
    bool haveAnyDefaultsChanged() const;

    QCheckBox *reopenOutlinesCheckbox() const { return m_reopen; }
    QCheckBox *newOutlineCheckbox() const { return m_newOutline; }
    QCheckBox *autosaveOnButton() const { return m_autosaveOn; }
    platform::Stepper *autosaveStepperControl() const { return m_stepper; }
    QLabel *autosaveMinutesField() const { return m_minutes; }
    QLabel *autosaveExplanationTextField() const { return m_explanation; }
    QCheckBox *attachmentURLifyCheckbox() const { return m_urlify; }

protected:
    QWidget *createControlBox() override;

private:
    void _clearCustomTemplateSheetDidEnd(int returnCode, const QString &path);
    void _deleteFailedSheetDidEnd(int returnCode, const QString &path);

    QCheckBox *m_reopen = nullptr;
    QCheckBox *m_newOutline = nullptr;
    QCheckBox *m_autosaveOn = nullptr;
    platform::Stepper *m_stepper = nullptr;
    QLabel *m_minutes = nullptr;
    QLabel *m_explanation = nullptr;
    QCheckBox *m_urlify = nullptr;
};
