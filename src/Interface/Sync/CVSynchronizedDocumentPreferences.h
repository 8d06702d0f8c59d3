#pragma once

#include "Varn/AppKit/VAPreferenceClient.h"

#include <QList>
#include <QPointer>

#include <QAction>
#include <QMenu>
#include <QTableWidget>

#include <functional>

class CVSyncServices;
class CVSynchronizedDocumentProxy;

// The preference pane of synchronised outlines: their table, new (from the
// default or a chosen template), open, rename, delete, synchronise now and
// a few debugging commands. Its registration with the preference
// controller is a resource the application does not ship, so the pane is
// never listed; with the dormant service it shows an empty table, and its
// commands log that synchronisation is not supported.
class CVSynchronizedDocumentPreferences : public VAPreferenceClient {
    Q_OBJECT
public:
    static const QString Identifier; // "CVSynchronizedDocumentPreferences"

    explicit CVSynchronizedDocumentPreferences(CVSyncServices *services = nullptr);
    ~CVSynchronizedDocumentPreferences() override;
    // The pane last made (the menu controller hands it its commands).
    static CVSynchronizedDocumentPreferences *currentInstance();

    QTableWidget *proxyTableView() const { return m_proxyTableView; }
    QMenu *actionMenu() const { return m_actionMenu; }
    QAction *newWithTemplateMenuItem() const { return m_newWithTemplateMenuItem; }

    // After the controls are made: fills the table from the service and the action menu.
    void awakeFromNib();
    // By action name, as the responder chain asks.
    bool validateMenuItem(const QString &action) const;
    QMenu *menuForContextControl() const { return m_actionMenu; }

    void createUsingDefaultTemplate();
    void createUsingSpecificTemplate(const QString &templatePath);
    void openSelectedDocuments();
    void editNameOfSelectedDocument();
    void deleteSelectedDocuments();
    void synchronizeNow();
    void _syncWithModeFromTag(int tag);
    void openDotMacPreferences();
    void importOutlineFile() {}
    void exportOutlineFile() {}
    void backup() {}
    void revertToBackup() {}
    void resignCurrentPreferenceClient() override { VAPreferenceClient::resignCurrentPreferenceClient(); }

    // The default template's path; the application sets where it lives.
    static void setDefaultTemplatePathProvider(std::function<QString()> provider);

protected:
    QWidget *createControlBox() override;

private:
    CVSyncServices *services() const;
    void reloadProxies();
    QList<CVSynchronizedDocumentProxy *> selectedProxies() const;
    void _createWithTemplate(const QString &templatePath);
    void _runMode(int mode);

    CVSyncServices *m_services;
    QList<CVSynchronizedDocumentProxy *> m_proxies;
    QPointer<QTableWidget> m_proxyTableView;
    QPointer<QMenu> m_actionMenu;
    QPointer<QAction> m_newWithTemplateMenuItem;
    bool m_awake = false;
};
