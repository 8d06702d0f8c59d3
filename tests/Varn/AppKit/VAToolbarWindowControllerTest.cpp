/*
 * Checks that VAToolbarWindowController builds its toolbar from a registered configuration and
 * brings back the user's changes from the defaults. The fixture registers a configuration of three
 * items and clears the saved state; a subclass names that configuration and supplies one more item
 * that it does not describe. The toolbar comes into being with the window, so a test has to call
 * window() before it uses the toolbar.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAToolbarConfiguration.h"
#include "Varn/AppKit/VAToolbarItem.h"
#include "Varn/AppKit/VAToolbarWindowController.h"

#include <QCoreApplication>
#include <QMainWindow>

namespace {

// Also decides the defaults key of the saved state. The fixture and the controller have to share
// it, or the fixture would clear the wrong key.
const QString Identifier = QStringLiteral("Test Toolbar");

void registerTestConfiguration()
{
    VAToolbarConfiguration configuration;
    configuration.name = QStringLiteral("TestConfiguration");
    // The third field is the palette label. Hoist leaves it out and gets its label "Hoist" there,
    // while Unhoist sets "Unhoist Row". ToggleRuler is described here but is not among the default
    // items, so a test can insert it as a user's change.
    configuration.items = {
        {QStringLiteral("Hoist"), QStringLiteral("Hoist"), QString(), QStringLiteral("Hoist the selected row"), QString(), QStringLiteral("hoist:"), 0},
        {QStringLiteral("Unhoist"), QStringLiteral("Unhoist"), QStringLiteral("Unhoist Row"), QString(), QString(), QStringLiteral("unhoist:"), 0},
        {QStringLiteral("ToggleRuler"), QStringLiteral("Ruler"), QString(), QString(), QStringLiteral("CVSortAscending"), QStringLiteral("toggleRulerView:"), 0},
    };
    // ActionButton has no entry in the items above; it can appear only because the subclass makes
    // it.
    configuration.defaultItemIdentifiers = {QStringLiteral("Hoist"), QStringLiteral("ActionButton"), QStringLiteral("Unhoist")};
    configuration.displayMode = platform::Toolbar::DisplayModeIconAndLabel;
    VAToolbarConfiguration::registerConfiguration(configuration);
}

class Controller : public VAToolbarWindowController {
public:
    QString toolbarConfigurationName() const override { return QStringLiteral("TestConfiguration"); }
    QString toolbarIdentifier() const override { return Identifier; }
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &toolbar, const QString &identifier,
                                                                               bool insert) override
    {
        // Handled before the base is asked, since the configuration cannot describe this item.
        // Every other identifier goes on to the base.
        if (identifier == QStringLiteral("ActionButton")) {
            auto *item = new VAToolbarItem(identifier);
            item->setLabel(QStringLiteral("Action"));
            return item;
        }
        return VAToolbarWindowController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, identifier, insert);
    }
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar &toolbar) override
    {
        // Adds to the base's list rather than replacing it, so the items allowed by the base stay
        // allowed.
        return VAToolbarWindowController::toolbarAllowedItemIdentifiers(toolbar) << QStringLiteral("ActionButton");
    }
};

// Lists the identifiers in toolbar order, so a comparison checks position as well as content.
QStringList identifiers(platform::Toolbar *toolbar)
{
    QStringList ids;
    for (platform::ToolbarItem *item : toolbar->items())
        ids << item->itemIdentifier();
    return ids;
}

struct Toolbars : ::testing::Test {
    Toolbars()
    {
        registerTestConfiguration();
        // Saved state would take the place of the default items, so what an earlier test stored
        // has to go first.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(VAToolbarWindowController::defaultsKeyForToolbarIdentifier(Identifier));
    }
};

} // namespace

TEST_F(Toolbars, BuiltFromTheConfigurationWithTheSubclassesItems)
{
    auto controller = platform::make<Controller>();
    EXPECT_EQ(controller->toolbar(), nullptr); // made with the window
    QMainWindow *window = controller->window();
    platform::Toolbar *toolbar = controller->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->parentWidget(), window);
    EXPECT_EQ(toolbar->identifier(), Identifier);
    EXPECT_EQ(identifiers(toolbar), QStringList({"Hoist", "ActionButton", "Unhoist"}));
    platform::ToolbarItem *hoist = toolbar->itemWithIdentifier(QStringLiteral("Hoist"));
    EXPECT_EQ(hoist->label(), QStringLiteral("Hoist"));
    EXPECT_EQ(hoist->paletteLabel(), QStringLiteral("Hoist"));
    EXPECT_EQ(hoist->action(), QStringLiteral("hoist:"));
    EXPECT_EQ(hoist->toolTip(), QStringLiteral("Hoist the selected row"));
    EXPECT_EQ(toolbar->itemWithIdentifier(QStringLiteral("Unhoist"))->paletteLabel(), QStringLiteral("Unhoist Row"));
    EXPECT_EQ(toolbar->displayMode(), int(platform::Toolbar::DisplayModeIconAndLabel));
}

TEST_F(Toolbars, UsersChoicesAreKeptPerIdentifierAndUnknownItemsSkipped)
{
    {
        // This reference ends with the block, before the second controller is made, so the choices
        // have to travel through the defaults.
        auto controller = platform::make<Controller>();
        controller->window();
        controller->toolbar()->insertItemWithItemIdentifierAtIndex(QStringLiteral("ToggleRuler"), 0);
        controller->toolbar()->setDisplayMode(platform::Toolbar::DisplayModeLabelOnly);
        controller->toolbar()->setSizeMode(platform::Toolbar::SizeModeSmall);
        controller->saveToolbarState();
        controller->close();
    }
    // An item that no longer exists, left in the saved list.
    const QString key = VAToolbarWindowController::defaultsKeyForToolbarIdentifier(Identifier);
    QVariantMap saved = platform::UserDefaults::standardUserDefaults().dictionaryForKey(key);
    QStringList items = saved.value(QStringLiteral("TB Item Identifiers")).toStringList();
    // Index 1 puts the unknown name between ToggleRuler and Hoist, so the check below also shows
    // that the items after it survive.
    items.insert(1, QStringLiteral("RemovedLongAgo"));
    saved.insert(QStringLiteral("TB Item Identifiers"), items);
    // The map is a copy, so the edit takes effect only once it is written back under the same key.
    platform::UserDefaults::standardUserDefaults().setObjectForKey(saved, key);

    auto controller = platform::make<Controller>();
    controller->window();
    EXPECT_EQ(identifiers(controller->toolbar()), QStringList({"ToggleRuler", "Hoist", "ActionButton", "Unhoist"}));
    EXPECT_EQ(controller->toolbar()->displayMode(), int(platform::Toolbar::DisplayModeLabelOnly));
    EXPECT_EQ(controller->toolbar()->sizeMode(), int(platform::Toolbar::SizeModeSmall));
    // The mode has to reach the Qt toolbar as its button style, not just be remembered.
    EXPECT_EQ(controller->toolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST_F(Toolbars, UnknownConfigurationGivesAnEmptyToolbar)
{
    class Unknown : public VAToolbarWindowController {
    public:
        QString toolbarConfigurationName() const override { return QStringLiteral("NoSuchConfiguration"); }
    };
    auto controller = platform::make<Unknown>();
    controller->window();
    // A name that was never registered still gives a toolbar object, just one without items.
    ASSERT_NE(controller->toolbar(), nullptr);
    EXPECT_TRUE(controller->toolbar()->items().isEmpty());
}
