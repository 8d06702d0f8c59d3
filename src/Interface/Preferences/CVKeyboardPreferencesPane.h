#pragma once

#include "Varn/AppKit/VAPreferenceClient.h"

class QButtonGroup;
class QCheckBox;

// The Keyboard preference pane: what Tab and Return do while a row is
// edited, whether a new row splits the edited text, and the key binding of
// named styles. The settings are read by CVKeyboardPreferences at every key.
class CVKeyboardPreferencesPane : public VAPreferenceClient {
    Q_OBJECT
public:
    explicit CVKeyboardPreferencesPane(const QString &title = QString());
    ~CVKeyboardPreferencesPane() override;

    static QStringList defaultsKeys();

    void updateUI() override;
    void setValueForSender(QObject *sender) override;

    // Radio groups: the ids are the stored values.
    QButtonGroup *tabShouldNavigateCellsMatrix() const { return m_tab; }
    QButtonGroup *returnInsertsItemMatrix() const { return m_return; }
    QCheckBox *splitWhenCreatingItemButton() const { return m_split; }
    QButtonGroup *returnMayIndentRadioButton() const { return m_indent; }
    QButtonGroup *namedStyleKeyBindingRadioButton() const { return m_binding; }

protected:
    QWidget *createControlBox() override;

private:
    QButtonGroup *m_tab = nullptr;
    QButtonGroup *m_return = nullptr;
    QCheckBox *m_split = nullptr;
    QButtonGroup *m_indent = nullptr;
    QButtonGroup *m_binding = nullptr;
};
