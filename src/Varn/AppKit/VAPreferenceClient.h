#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

class QWidget;
namespace platform {
class UserDefaults;
}

// One pane of the Preferences window. A pane is made with its title and the
// defaults keys it edits; it builds its controls on first use
// (`createControlBox`), shows the defaults in `updateUI`, and calls
// `valuesHaveChanged` after every change it stores. Restoring the defaults
// touches only the pane's own keys.
class VAPreferenceClient : public QObject {
    Q_OBJECT
public:
    VAPreferenceClient(const QString &title, const QStringList &defaultsArray);
    ~VAPreferenceClient() override;

    QString title() const { return m_title; }
    QString identifier() const { return m_identifier; }
    QStringList defaultsArray() const { return m_defaultsArray; }
    platform::UserDefaults &defaults() const;

    // The pane's controls, made on the first call.
    QWidget *controlBox();
    bool isControlBoxLoaded() const { return m_controlBox != nullptr; }

    virtual void becomeCurrentPreferenceClient() { updateUI(); }
    virtual void resignCurrentPreferenceClient() {}
    // Shows the current values; the base does nothing.
    virtual void updateUI() {}
    // Asks first ("Reset %@ preferences to their original values?"), on a
    // sheet of the Preferences window; resets on "Reset".
    virtual void restoreDefaults(QObject *sender);
    // Removes the user's values of the pane's keys, then valuesHaveChanged.
    virtual void restoreDefaultsNoPrompt();
    // Saves the defaults and shows them again.
    void valuesHaveChanged();
    // The controls' action; the base only reports the change.
    virtual void setValueForSender(QObject *sender);

signals:
    void valuesChanged();

protected:
    // Builds the pane's controls (parentless; the controller places them).
    virtual QWidget *createControlBox();

private:
    friend class VAPreferenceController;
    QString m_title;
    QString m_identifier;
    QStringList m_defaultsArray;
    QPointer<QWidget> m_controlBox;
};
