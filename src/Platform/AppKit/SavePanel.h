#pragma once

#include "Platform/AppKit/Panel.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace platform {

// The save panel: a folder, a name, a required extension (added to whatever
// is typed), whether the extension is shown, and an optional file-format
// pop-up whose items carry type names as their data.
class SavePanel : public Panel {
    Q_OBJECT
public:
    explicit SavePanel(QWidget *parent = nullptr);
    ~SavePanel() override;

    QString requiredFileType() const { return m_requiredFileType; }
    void setRequiredFileType(const QString &extension);

    bool isExtensionHidden() const { return m_extensionHidden; }
    virtual void setExtensionHidden(bool flag);
    bool canSelectHiddenExtension() const { return m_canSelectHiddenExtension; }
    void setCanSelectHiddenExtension(bool flag) { m_canSelectHiddenExtension = flag; }

    QString nameFieldStringValue() const;
    void setNameFieldStringValue(const QString &name);

    // The file-format pop-up, made (and shown under the name field) on
    // first use. Item data: a type name.
    QComboBox *formatPopUp();
    bool hasFormatPopUp() const { return m_formatPopUp != nullptr; }
    // A line under the format pop-up about the chosen format; hidden when empty.
    QString formatNote() const;
    void setFormatNote(const QString &text);

    // A pop-up of the panel's own under the format pop-up, made on first
    // use and known by its object name, with a label in front.
    QComboBox *accessoryPopUp(const QString &objectName, const QString &label);
    void setAccessoryPopUpVisible(const QString &objectName, bool visible);

    // Lists only the files of the chosen format (and folders); the dialog's
    // own "Files of type" row goes, as the format is chosen above it.
    void setFileFormatFilter(const QString &title, const QString &extension);

    // The path a typed name stands for: "/" never reaches the file name,
    // the required extension is added. Empty for a blank name.
    static QString pathForTypedName(const QString &directory, const QString &typed, const QString &requiredFileType);

    // The Save button (the dialog's accept button).
    QPushButton *acceptButton() const;

protected:
    std::optional<QStringList> acceptedFilenames() override;
    void packageEntered(const QString &path) override;
    bool takeAnswer(const Answer &answer) override;

private:
    QString typedText() const;
    void updateAcceptButtonTitle();

    QString m_requiredFileType;
    QComboBox *m_formatPopUp = nullptr;
    QLabel *m_formatLabel = nullptr;
    QLabel *m_formatNote = nullptr;
    bool m_extensionHidden = false;
    bool m_canSelectHiddenExtension = true;
};

} // namespace platform
