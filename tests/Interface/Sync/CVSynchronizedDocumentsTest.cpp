// The synchronise submenu and the preference pane over the dormant service:
// the menu loses the submenu and the item after it; the pane's table stays
// empty and its commands log that synchronisation is not supported.
#include "Interface/Sync/CVSynchronizedDocumentPreferences.h"
#include "Interface/Sync/CVSynchronizedDocumentsController.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using platform::MenuDescription;
using platform::MenuItemDescription;

namespace {

// Collects log lines for as long as it lives. Each catcher restores the handler it found, so two
// of them must end in the reverse order of their creation.
struct LogCatcher {
    // Must stay above the next member: members are initialised in order, and the handler installed
    // there appends to this list.
    QStringList lines;
    // Installs the handler and keeps the one it replaces. The lambda holds this, so the object
    // must stay where it is.
    platform::LogHandler previous = platform::setLogHandler([this](const QString &line) { lines << line; });
    ~LogCatcher() { platform::setLogHandler(previous); }
};

MenuItemDescription named(const QString &title, const QString &identifier = {})
{
    MenuItemDescription item;
    item.title = title;
    item.identifier = identifier;
    return item;
}

// Separators are written as "-", so a leftover one shows up in a comparison.
QStringList titles(const QList<MenuItemDescription> &items)
{
    QStringList out;
    for (const MenuItemDescription &item : items)
        out << (item.separator ? QStringLiteral("-") : item.title);
    return out;
}

// The number is part of the logged text and tells the refused requests apart, so the values passed
// in must match the service's messages exactly.
QString notSupported(int line)
{
    return QStringLiteral("SYNC: ERROR at Model/Sync/CVSyncServices:%1 - Synchronization not supported!").arg(line);
}

} // namespace

TEST(SynchronizedDocumentsMenu, LoadingTheMenuRemovesTheSynchronizeItemAndTheOneAfterIt)
{
    const QString identifier = QString::fromLatin1(CVSynchronizedDocumentsController::MenuItemIdentifier);
    MenuItemDescription synchronize = named(QStringLiteral("Synchronized Outlines"), identifier);
    synchronize.submenu = std::make_shared<MenuDescription>();
    synchronize.submenu->items = {named(QStringLiteral("New")), named(QStringLiteral("Preferences"))};
    MenuDescription file;
    file.items = {named(QStringLiteral("Open")), synchronize, MenuItemDescription::separatorItem(), named(QStringLiteral("Close"))};
    MenuDescription edit;
    edit.items = {named(QStringLiteral("Undo"))};
    // The first menu has no matching item, which checks that the search leaves it alone and goes
    // on to the next.
    QList<MenuDescription> menus{edit, file};

    LogCatcher log;
    CVSynchronizedDocumentsController controller;
    // Edits the list in place. Of four entries the second and the separator after it go, which
    // leaves the first and the last.
    controller.awakeFromNib(menus);
    EXPECT_EQ(titles(menus[0].items), QStringList{QStringLiteral("Undo")});
    EXPECT_EQ(titles(menus[1].items), (QStringList{QStringLiteral("Open"), QStringLiteral("Close")}));
    EXPECT_TRUE(log.lines.isEmpty());

    // Inside a submenu, and as the last item of its menu.
    MenuItemDescription outer = named(QStringLiteral("More"));
    outer.submenu = std::make_shared<MenuDescription>();
    // Nothing follows the item here, so it alone is removed and the search must not reach past the
    // end of the list.
    outer.submenu->items = {named(QStringLiteral("A")), synchronize};
    QList<MenuDescription> nested{MenuDescription{}};
    nested[0].items = {outer};
    controller.awakeFromNib(nested);
    EXPECT_EQ(titles(nested[0].items[0].submenu->items), QStringList{QStringLiteral("A")});
}

TEST(SynchronizedDocumentPreferences, TheDormantPaneShowsNothingAndItsCommandsLog)
{
    LogCatcher log;
    CVSynchronizedDocumentPreferences pane;
    QWidget *box = pane.controlBox();
    ASSERT_TRUE(box);
    // Exactly one line so far: creating the pane and its box makes a single refused request.
    EXPECT_EQ(log.lines, QStringList{notSupported(192)});
    EXPECT_EQ(pane.proxyTableView()->rowCount(), 0);
    EXPECT_EQ(CVSynchronizedDocumentPreferences::currentInstance(), &pane);

    QStringList actions;
    for (QAction *action : pane.actionMenu()->actions())
        actions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(actions, (QStringList{QStringLiteral("(Debugging) Sync: Fast"), QStringLiteral("(Debugging) Sync: Slow"),
                                    QStringLiteral("-"), QStringLiteral("(Debugging) Remove Local Store")}));
    // The submenu exists even though there are no templates to put in it.
    EXPECT_TRUE(pane.newWithTemplateMenuItem()->menu());
    EXPECT_TRUE(pane.newWithTemplateMenuItem()->menu()->isEmpty());

    // With nothing selected, opening, renaming and deleting are disabled.
    EXPECT_FALSE(pane.validateMenuItem(QStringLiteral("openSelectedDocuments:")));
    EXPECT_FALSE(pane.validateMenuItem(QStringLiteral("deleteSelectedDocuments:")));
    EXPECT_FALSE(pane.validateMenuItem(QStringLiteral("editNameOfSelectedDocument:")));
    // This command does not depend on the selection, so its button can still be clicked below.
    EXPECT_TRUE(pane.validateMenuItem(QStringLiteral("synchronizeNow:")));
    EXPECT_FALSE(box->findChild<QPushButton *>(QStringLiteral("openButton"))->isEnabled());
    EXPECT_FALSE(box->findChild<QPushButton *>(QStringLiteral("deleteButton"))->isEnabled());

    // Forgets the line logged while the box was built, so that the next check counts only the two
    // commands.
    log.lines.clear();
    box->findChild<QPushButton *>(QStringLiteral("synchronizeNowButton"))->click();
    // Entry 1 is the slow debugging sync. It ends in the same refusal as the button, so the same
    // line is expected twice.
    pane.actionMenu()->actions().at(1)->trigger();
    EXPECT_EQ(log.lines, (QStringList{notSupported(389), notSupported(389)}));

    // Creating an outline logs and tells the user it failed.
    log.lines.clear();
    QStringList alerts;
    // Takes the place of the alert on screen: it records the texts and answers with the default
    // button, so the test runs without a user.
    const platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        alerts << alert.title() + u'|' + alert.message() + u'|' + alert.defaultButton();
        return platform::Alert::DefaultReturn;
    });
    pane.createUsingDefaultTemplate();
    // Put back before the checks, because the driver refers to the local list of alerts.
    platform::Alert::setDriver(previous);
    EXPECT_EQ(log.lines, QStringList{notSupported(202)});
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to create synchronized outline|There was an error while trying to "
                                                 "create the new synchronized outline|OK")});
    // The test frees the box itself, while the pane that made it is still alive.
    delete box;
}
