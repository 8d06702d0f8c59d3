#pragma once

#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/WindowController.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class QMenu;
struct VAToolbarConfiguration;

// A window controller with a toolbar made from a registered configuration
// (VAToolbarConfiguration): `toolbarConfigurationName` names the
// configuration, `toolbarIdentifier` the toolbar, under which the user's
// choices (display mode, size, items) are kept in the defaults. Subclasses
// make the items they want to make themselves and leave the rest to this
// class; identifiers that no configuration or subclass knows are skipped.
// The toolbar is made when the window loads, before windowDidLoad.
class VAToolbarWindowController : public platform::WindowController, public platform::ToolbarDelegate {
public:
    VAToolbarWindowController();
    ~VAToolbarWindowController() override;

    virtual QString toolbarConfigurationName() const { return QString(); }
    virtual QString toolbarIdentifier() const { return toolbarConfigurationName(); }

    platform::Toolbar *toolbar() const { return m_toolbar; }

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
    void loadWindow() override;

private:
    void buildToolbar();
    QStringList savedItemIdentifiers() const;

    std::unique_ptr<QObject> m_context; // receiver of the toolbar's signals
    QPointer<platform::Toolbar> m_toolbar;
    bool m_restoring = false;
};
