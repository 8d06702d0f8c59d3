// The main menu as the application loads it holds no synchronise submenu
// (synchronisation is not supported) and no stray separator in its place.
#include "Application/CVMainMenu.h"
#include "Platform/AppKit/MainMenu.h"

#include <gtest/gtest.h>

TEST(MainMenuSynchronize, TheSynchronizeSubmenuAndItsSeparatorAreGoneWhenTheMenuLoads)
{
    const QList<platform::MenuDescription> menus = CVMainMenu::description(nullptr);
    const platform::MenuDescription &file = menus.first();
    qsizetype clippings = -1;
    for (qsizetype i = 0; i < file.items.size(); ++i) {
        EXPECT_NE(file.items[i].identifier, QStringLiteral("SynchronizedOutlines"));
        if (file.items[i].identifier == QString::fromLatin1(CVMainMenu::OpenClippingsItem))
            clippings = i;
    }
    ASSERT_GE(clippings, 0);
    ASSERT_LT(clippings + 2, file.items.size());
    EXPECT_TRUE(file.items[clippings + 1].separator);
    EXPECT_EQ(file.items[clippings + 2].action, QStringLiteral("performClose:"));
}
