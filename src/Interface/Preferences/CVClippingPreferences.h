#pragma once

#include "Varn/AppKit/VAContextControl.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QListWidget;
class QMenu;
class QPushButton;

// The clippings files: ordinary outline documents in one folder of the
// user's data, listed by name without extension. The pane lists them (the
// default one in bold) with Add, Remove and an action menu; the application
// asks the shared instance for names and paths when it files a clipping.
class CVClippingPreferences : public VAPreferenceClient, public VAContextControlDelegate {
    Q_OBJECT
public:
    static const QString Identifier;                  // "Clippings"
    static const QString DefaultClippingFileNameKey;  // "CVDefaultClippingFileName"
    static const QString SplitClippingsIntoItemsKey;  // "CVSplitClippingsIntoItems"

    // Registers the pane with the shared preference controller (once).
    static void registerClient();
    // The pane, made on first request even when Preferences never showed.
    static CVClippingPreferences *sharedInstance();

    static QString defaultClippingFileName();
    static bool splitClippingsIntoItems();
    static void setSplitClippingsIntoItems(bool flag);
    // Empty restores the registered default.
    static void _setDefaultClippingFileName(const QString &name);
    // Tells the application the files changed (service entries and menu).
    static void _updateController();
    static void setControllerUpdater(std::function<void()> updater);

    // AppDataLocation/Clippings unless a test points elsewhere.
    static QString clippingsFolder();
    static void setClippingsFolder(const QString &folder);
    // The first extension of the native document type ("txt" without one).
    static QString clippingsFileExtension();

    CVClippingPreferences();
    ~CVClippingPreferences() override;

    // As of the last rebuild (not a copy).
    const QStringList &clippingFileNames() const { return m_clippingFileNames; }
    // The file's path; a missing file is made as an empty outline first. A
    // name that could leave the folder answers an empty path.
    QString pathForClippingFileNamedCreateIfMissing(const QString &name, bool createIfMissing);
    void openClippingsFileNamed(const QString &name);

    void becomeCurrentPreferenceClient() override;
    void resignCurrentPreferenceClient() override;
    void updateUI() override;
    void setValueForSender(QObject *sender) override;

    // Pane commands.
    void addClippingFile(QObject *sender);
    void removeClippingFile(QObject *sender);
    void makeDefaultClippingFile(QObject *sender);
    void openClippings(QObject *sender);
    void openClippingsDirectory(QObject *sender);
    bool validateAction(const QString &action) const;

    QMenu *menuForContextControl(QWidget *control) override;
    QWidget *targetViewForContextControl(QWidget *control) override { return control; }

    QString _pathToSelectedClippingFile();
    void _updateClippingFileNames();

    // The list's rows as shown (tests).
    QListWidget *clippingFilesTableView() const { return m_table; }

protected:
    QWidget *createControlBox() override;

private:
    QStringList selectedNames() const;
    void selectionChanged();
    void reloadTable();
    QWidget *sheetWindow() const;

    QListWidget *m_table = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    VAContextButton *m_actionButton = nullptr;
    QCheckBox *m_splitButton = nullptr;
    QMenu *m_actionMenu = nullptr;
    QStringList m_clippingFileNames;
    bool m_observingActivation = false;
};
