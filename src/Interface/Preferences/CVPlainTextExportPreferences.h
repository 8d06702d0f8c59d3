#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VAPreferenceClient.h"

class CVNumberFormatter;
class QPushButton;
class VAHierarchicalPopUpController;
namespace platform {
class TextField;
}

// The plain-text export pane: the texts drawn as row handles and status
// boxes in plain and tabbed text, the spaces per level and between columns
// (whole numbers 0 to 100), and the text encoding of the string exporters.
class CVPlainTextExportPreferences : public VAPreferenceClient {
    Q_OBJECT
public:
    explicit CVPlainTextExportPreferences(const QString &title = QString());
    ~CVPlainTextExportPreferences() override;

    static QStringList textKeys();
    static QStringList countKeys();
    static QVariantMap registeredDefaults();

    void updateUI() override;
    void setValueForSender(QObject *sender) override;

    platform::TextField *textField(int index) const { return m_texts[index]; }
    platform::TextField *countField(int index) const { return m_counts[index]; }
    VAHierarchicalPopUpController *encodingPopUpController() const { return m_encodingController; }
    QPushButton *encodingPopUp() const { return m_encodingPopUp; }

protected:
    QWidget *createControlBox() override;

private:
    platform::TextField *m_texts[6] = {};
    platform::TextField *m_counts[2] = {};
    QPushButton *m_encodingPopUp = nullptr;
    VAHierarchicalPopUpController *m_encodingController = nullptr;
    platform::Ref<CVNumberFormatter> m_widthFormatter;
};
