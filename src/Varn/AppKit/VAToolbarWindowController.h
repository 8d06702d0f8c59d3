#pragma once

#include "Platform/AppKit/Toolbar.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QMenu;
struct VAToolbarConfiguration;

// A window controller with a toolbar made from a registered configuration
// (VAToolbarConfiguration): `toolbarConfigurationName` names the
// configuration, `toolbarIdentifier` the toolbar, under which the user's
// choices (display mode, size, items) are kept in the defaults. Subclasses
// make the items they want to make themselves and leave the rest to this
// class; identifiers that no configuration or subclass knows are skipped.
class VAToolbarWindowController : public QObject, public platform::ToolbarDelegate {
    Q_OBJECT
public:
    explicit VAToolbarWindowController(QObject *parent = nullptr);
    ~VAToolbarWindowController() override;

    virtual QString toolbarConfigurationName() const { return QString(); }
    virtual QString toolbarIdentifier() const { return toolbarConfigurationName(); }
    virtual QString windowTitleForDocumentDisplayName(const QString &displayName) const { return displayName; }

    // Gives the window its toolbar (and takes its title from the display name).
    void setWindow(QMainWindow *window);
    QMainWindow *window() const { return m_window; }
    platform::Toolbar *toolbar() const { return m_toolbar; }
    void synchronizeWindowTitleWithDocumentName(const QString &displayName);

    const VAToolbarConfiguration *toolbarConfiguration() const;

    // The defaults key of a toolbar's saved state.
    static QString defaultsKeyForToolbarIdentifier(const QString &identifier);
    // Keeps the toolbar's modes and items in the defaults.
    void saveToolbarState();
    // The context menu of the toolbar: display modes and size.
    QMenu *toolbarContextMenu();

    // platform::ToolbarDelegate: items from the configuration.
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &toolbar,
                                                                               const QString &identifier,
                                                                               bool willBeInserted) override;
    QStringList toolbarDefaultItemIdentifiers(platform::Toolbar &toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar &toolbar) override;

protected:
    virtual void windowDidLoad() {}

private:
    void buildToolbar();
    QStringList savedItemIdentifiers() const;

    QPointer<QMainWindow> m_window;
    QPointer<platform::Toolbar> m_toolbar;
    bool m_restoring = false;
};
