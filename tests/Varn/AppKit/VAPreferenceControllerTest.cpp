/*
 * Drives a VAPreferenceController through two small panes that write what happens to them into a
 * shared event list. The fixture registers each pane with a factory, so a test can see when a pane
 * is built, made current, resigned or refreshed. The tests cover loading without the window,
 * switching, resetting a pane's defaults behind an alert, and fitting the window to the screen.
 * Defaults and the alert driver are shared state, so the fixture removes its keys and the driver
 * when a test ends.
 */
#include <gtest/gtest.h>

#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceClient.h"
#include "Varn/AppKit/VAPreferenceController.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QStringList>
#include <QWidget>

namespace {

// Both panes append here; the fixture's constructor empties it, so entries from one test do not
// reach the next.
QStringList g_events;

class ClippingsPane : public VAPreferenceClient {
public:
    ClippingsPane() : VAPreferenceClient(QStringLiteral("Clippings"), {QStringLiteral("TestSplitClippings"), QStringLiteral("TestClippingName")}) {}
    // Logs before calling the base, so a refresh made by the base would be listed after "Clippings
    // current".
    void becomeCurrentPreferenceClient() override { g_events << title() + " current"; VAPreferenceClient::becomeCurrentPreferenceClient(); }
    void resignCurrentPreferenceClient() override { g_events << title() + " resigns"; }
    void updateUI() override { g_events << title() + " updateUI"; }
};

class GeneralPane : public VAPreferenceClient {
public:
    GeneralPane() : VAPreferenceClient(QStringLiteral("General"), {QStringLiteral("TestAutosave")}) {}
    void becomeCurrentPreferenceClient() override { g_events << title() + " current"; }
    void resignCurrentPreferenceClient() override { g_events << title() + " resigns"; }
};

struct Preferences : ::testing::Test {
    VAPreferenceController controller;
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // Counts runs of the Clippings factory, which tells a kept pane from one built again.
    int made = 0;
    Preferences()
    {
        g_events.clear();
        // Registered values are what a key falls back to when no value is set for it; the reset
        // test expects the true to come back.
        defaults.registerDefaults({{QStringLiteral("TestSplitClippings"), true}, {QStringLiteral("TestClippingName"), QString()},
                                   {QStringLiteral("TestAutosave"), 300}});
        controller.registerClient(QStringLiteral("General"), QStringLiteral("General"), QString(), [] { return std::make_unique<GeneralPane>(); });
        controller.registerClient(QStringLiteral("Clippings"), QStringLiteral("Clippings"), QString(), [this] {
            ++made;
            return std::make_unique<ClippingsPane>();
        });
    }
    ~Preferences() override
    {
        for (const char *key : {"TestSplitClippings", "TestClippingName", "TestAutosave"})
            defaults.removeObjectForKey(QLatin1String(key));
        // The reset test's driver holds references to that test's locals, so it must not stay
        // installed for a later alert.
        platform::Alert::setDriver(nullptr);
    }
};

} // namespace

TEST_F(Preferences, ClientIsMadeOnRequestWithoutTheWindow)
{
    EXPECT_FALSE(controller.isClientLoaded(QStringLiteral("Clippings")));
    VAPreferenceClient *clippings = controller.clientWithIdentifier(QStringLiteral("Clippings"));
    ASSERT_NE(clippings, nullptr);
    EXPECT_EQ(clippings->identifier(), QStringLiteral("Clippings"));
    EXPECT_EQ(controller.clientWithIdentifier(QStringLiteral("Clippings")), clippings);
    // Two lookups but one run of the factory: the controller keeps the pane it built and hands out
    // the same pointer.
    EXPECT_EQ(made, 1);
    // Building a pane creates neither the window nor the pane's control box.
    EXPECT_EQ(controller.windowIfLoaded(), nullptr);
    EXPECT_FALSE(clippings->isControlBoxLoaded());
    EXPECT_EQ(controller.clientWithIdentifier(QStringLiteral("Nope")), nullptr);
    // General, not asked for in this test, is listed too, in registration order.
    EXPECT_EQ(controller.clientIdentifiers(), QStringList({"General", "Clippings"}));
}

TEST_F(Preferences, SwitchingPanesResignsAndBecomesCurrent)
{
    controller.setCurrentClientWithIdentifier(QStringLiteral("General"));
    controller.setCurrentClientWithIdentifier(QStringLiteral("Clippings"));
    // The old pane resigns before the new one becomes current. No pane was current before General,
    // so nothing resigns ahead of its entry.
    EXPECT_EQ(g_events, QStringList({"General current", "General resigns", "Clippings current", "Clippings updateUI"}));
    EXPECT_EQ(controller.currentClient()->title(), QStringLiteral("Clippings"));
}

TEST_F(Preferences, RestoreDefaultsAsksAndResetsOnlyThePanesKeys)
{
    defaults.setBoolForKey(false, QStringLiteral("TestSplitClippings"));
    defaults.setStringForKey(QStringLiteral("Mine"), QStringLiteral("TestClippingName"));
    // 60 differs from the registered 300, so a reset that also reached General's key would show.
    defaults.setIntegerForKey(60, QStringLiteral("TestAutosave"));
    VAPreferenceClient *clippings = controller.clientWithIdentifier(QStringLiteral("Clippings"));
    clippings->controlBox();
    QStringList asked;
    // The driver reads this by reference, so assigning to it later changes the reply from Cancel
    // to Reset without installing a new driver.
    int answer = platform::Alert::AlternateReturn;
    platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        asked << alert.title() << alert.defaultButton() << alert.alternateButton();
        return answer;
    });
    clippings->restoreDefaults(nullptr);
    // Runs queued events, so that a reply delivered through the event loop has arrived before the
    // checks.
    QCoreApplication::processEvents();
    // Checked before the second round, because each alert appends three more entries.
    EXPECT_EQ(asked, QStringList({"Reset Clippings preferences to their original values?", "Reset", "Cancel"}));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("TestSplitClippings"))); // Cancel: nothing changes

    answer = platform::Alert::DefaultReturn;
    // Emptied so that the updateUI entry found below can only come from the accepted reset.
    g_events.clear();
    clippings->restoreDefaults(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("TestSplitClippings")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("TestClippingName")), QString());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("TestAutosave")), 60); // another pane's key
    EXPECT_TRUE(g_events.contains("Clippings updateUI"));                   // shown again
}

TEST_F(Preferences, WindowListsThePanesAndShowsTheCurrentOne)
{
    controller.clientWithIdentifier(QStringLiteral("Clippings"));
    controller.setCurrentClientWithIdentifier(QStringLiteral("Clippings"));
    QWidget *window = controller.window();
    // The window keeps its own title and names the chosen pane inside.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
    auto *paneTitle = window->findChild<QLabel *>(QStringLiteral("PreferencesPaneTitle"));
    ASSERT_NE(paneTitle, nullptr);
    EXPECT_EQ(paneTitle->text(), QStringLiteral("Clippings"));
    controller.setCurrentClientWithIdentifier(QStringLiteral("General"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
    // The label pointer found earlier is read again: a switch has to change the text in place, not
    // replace the label.
    EXPECT_EQ(paneTitle->text(), QStringLiteral("General"));
    controller.setCurrentClientWithIdentifier(QStringLiteral("Clippings"));
    EXPECT_TRUE(controller.currentClient()->isControlBoxLoaded());
    // The box's top-level widget is the preferences window, so the pane sits inside it and is not
    // a window of its own.
    EXPECT_EQ(controller.currentClient()->controlBox()->window(), window);
}

// A tall pane scrolls inside a window that fits the screen.
TEST_F(Preferences, TheWindowFitsTheScreen)
{
    controller.setCurrentClientWithIdentifier(QStringLiteral("General"));
    QWidget *box = controller.clientWithIdentifier(QStringLiteral("General"))->controlBox();
    // Set before the panel is shown, so the first sizing already meets a box far taller than usual
    // screens.
    box->setMinimumHeight(5000);
    controller.showPreferencesPanel();
    QWidget *window = controller.window();
    ASSERT_TRUE(window->isVisible());
    if (QScreen *screen = window->screen())
        EXPECT_LE(window->height(), screen->availableGeometry().height());
    window->close();
}

// A pane wider than the window widens it, as far as the screen allows, and opens at its top.
TEST_F(Preferences, TheWindowWidensForAWidePane)
{
    // The window is open before the wide pane is chosen, so this covers growing on a switch and
    // not the first layout.
    controller.showPreferencesPanel();
    QWidget *window = controller.window();
    const QRect screen = window->screen()->availableGeometry();
    QWidget *box = controller.clientWithIdentifier(QStringLiteral("Clippings"))->controlBox();
    // On a screen 1920 wide the box asks for 1620, which leaves 300 for the frame and whatever
    // sits beside the pane. The window can then hold the full width, so a visible horizontal bar
    // means it did not widen enough.
    box->setMinimumSize(screen.width() - 300, 2000);
    controller.setCurrentClientWithIdentifier(QStringLiteral("Clippings"));
    QCoreApplication::processEvents();
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("PreferencesScrollArea"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), box);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_LE(window->frameGeometry().width(), screen.width());
    window->close();
}
