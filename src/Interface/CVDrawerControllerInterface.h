#pragma once

#include <QString>

namespace platform {
class Toolbar;
class ToolbarItem;
} // namespace platform
class QObject;

// What the document window asks of its utility drawer's controller: the
// drawer's own rows of menu validation, its toolbar items, the view toggles
// it carries out and the search string handed to its batch find. The drawer
// implements it; the window keeps a plain pointer that the drawer clears.
class CVDrawerControllerInterface {
public:
    virtual ~CVDrawerControllerInterface();

    virtual bool sectionsAreVisible() const = 0;
    virtual bool searchFieldIsFirstResponder() const = 0;
    virtual void toggleBatchFind(QObject *sender) = 0;
    virtual void toggleSections(QObject *sender) = 0;
    // Scope 0 the entire document, 1 the selected section.
    virtual void setSearchStringFindScope(const QString &string, int scope) = 0;

    // Items the drawer makes ("SelectSection"); none for any other identifier.
    virtual platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &toolbar,
                                                                                       const QString &identifier,
                                                                                       bool willBeInserted) = 0;
    // YES for the drawer's own items; NO lets the window decide.
    virtual bool validateToolbarItem(platform::ToolbarItem &item) = 0;
    virtual void toolbarWillSetDisplayMode(platform::Toolbar &, int) {}
    virtual void toolbarWillSetSizeMode(platform::Toolbar &, int) {}
};
