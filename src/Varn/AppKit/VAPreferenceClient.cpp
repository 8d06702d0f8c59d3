/*
 * Edits a fixed list of defaults keys through a widget built on demand. Stored changes and resets
 * both end in valuesHaveChanged, which synchronizes the defaults, refreshes the controls if they
 * exist, then signals listeners. A pane therefore works without its controls ever being built.
 */
#include "Varn/AppKit/VAPreferenceClient.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceController.h"

#include <QCoreApplication>
#include <QWidget>

VAPreferenceClient::VAPreferenceClient(const QString &title, const QStringList &defaultsArray)
    : m_title(title), m_defaultsArray(defaultsArray)
{
}

VAPreferenceClient::~VAPreferenceClient()
{
    // A window that held the box may have deleted it already; the QPointer is then null and this
    // does nothing.
    delete m_controlBox.data();
}

platform::UserDefaults &VAPreferenceClient::defaults() const { return platform::UserDefaults::standardUserDefaults(); }

QWidget *VAPreferenceClient::controlBox()
{
    if (!m_controlBox) {
        m_controlBox = createControlBox();
        if (!m_controlBox)
            m_controlBox = new QWidget;
        // Runs after m_controlBox is set, so an updateUI that calls controlBox() gets this box
        // instead of recursing.
        updateUI();
    }
    return m_controlBox;
}

QWidget *VAPreferenceClient::createControlBox() { return new QWidget; }

void VAPreferenceClient::restoreDefaults(QObject *)
{
    const QString title = QCoreApplication::translate("VarnAppKit", "Reset %1 preferences to their original values?").arg(m_title);
    platform::Alert alert(title, QString(), QCoreApplication::translate("VarnAppKit", "Reset"),
                          QCoreApplication::translate("VarnAppKit", "Cancel"));
    // The pane may be destroyed before the sheet is answered; the answer is then ignored.
    QPointer<VAPreferenceClient> self(this);
    QWidget *window = VAPreferenceController::sharedPreferenceController()->windowIfLoaded();
    if (!window && m_controlBox)
        window = m_controlBox->window();
    alert.beginSheetModalForWindow(window, [self](int answer) {
        if (self && answer == platform::Alert::DefaultReturn)
            self->restoreDefaultsNoPrompt();
    });
}

void VAPreferenceClient::restoreDefaultsNoPrompt()
{
    for (const QString &key : m_defaultsArray)
        defaults().removeObjectForKey(key);
    valuesHaveChanged();
}

void VAPreferenceClient::valuesHaveChanged()
{
    defaults().synchronize();
    // Skipped without a box, since controlBox() calls updateUI when it builds one.
    if (m_controlBox)
        updateUI();
    emit valuesChanged();
}

void VAPreferenceClient::setValueForSender(QObject *) { valuesHaveChanged(); }
