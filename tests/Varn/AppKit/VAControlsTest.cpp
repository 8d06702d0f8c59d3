/*
 * Exercises a search field with numbered modes, the lookup of context menus through delegates and
 * parent widgets, and a pop-up button with nested choices. The controls are driven without user
 * input, by triggering menu actions, emitting a signal or calling the controller. Recent choices
 * go through the standard user defaults, so that test removes its key at both ends to stay
 * independent of other runs.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAContextControl.h"
#include "Varn/AppKit/VAHierarchicalPopUpController.h"
#include "Varn/AppKit/VASearchField.h"

#include <QMenu>
#include <QPushButton>

namespace {
struct SearchDelegate : VASearchFieldDelegate {
    QList<int> chosen;
    void searchFieldDidChooseSearchMode(VASearchField *, int mode) override { chosen << mode; }
    // Each menu action carries its mode number as data, so this turns down mode 2 and allows the
    // others.
    bool searchFieldValidateMenuItem(VASearchField *, QAction *item) override { return item->data().toInt() != 2; }
};

// Being both a widget and a delegate lets the menu lookup find it while walking up from a child.
class MenuView : public QWidget, public VAContextControlDelegate {
public:
    QMenu menu;
    QMenu *menuForContextControl(QWidget *) override { return &menu; }
};
} // namespace

TEST(VASearchField, NumberedModesChosenFromItsMenu)
{
    VASearchField field;
    SearchDelegate delegate;
    field.setDelegate(&delegate);
    field.addSearchMode(0, QStringLiteral("All"));
    field.addSearchMode(1, QStringLiteral("Topics"));
    field.addSearchMode(2, QStringLiteral("Notes"));
    // With nothing set, the mode is 0 and its title serves as the placeholder.
    EXPECT_EQ(field.searchMode(), 0);
    EXPECT_EQ(field.placeholderText(), QStringLiteral("All"));
    QMenu *menu = field.searchModeMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isEnabled()); // the delegate said no
    menu->actions()[1]->trigger();
    EXPECT_EQ(delegate.chosen, QList<int>({1}));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Topics"));
    field.setSearchMode(2); // shown, not chosen
    EXPECT_EQ(delegate.chosen.size(), 1);

    QStringList searches;
    QObject::connect(&field, &VASearchField::searchRequested, [&](const QString &s) { searches << s; });
    field.setText(QStringLiteral("plan"));
    // Emitting the signal stands in for pressing Return, so no focus or key event is needed.
    emit field.returnPressed();
    EXPECT_EQ(searches, QStringList({"plan"}));
}

TEST(VAContextControl, MenusComeFromTheDelegateOrTheFocusedViewsAncestors)
{
    MenuView outer;
    auto *inner = new QWidget(&outer);
    // The inner widget is no delegate, so the menu comes from its parent.
    EXPECT_EQ(VAContextControlGetMenu(inner), &outer.menu);
    QWidget loose;
    EXPECT_EQ(VAContextControlGetMenu(&loose), nullptr);
    EXPECT_EQ(VAContextControlGetMenu(nullptr), nullptr);

    struct Delegate : VAContextControlDelegate {
        QMenu menu;
        QMenu *menuForContextControl(QWidget *) override { return &menu; }
    } delegate;
    VAContextButton button;
    button.setDelegate(&delegate);
    EXPECT_EQ(button.locateActionMenu(), &delegate.menu);
}

TEST(VAHierarchicalPopUpController, NestedChoicesWithRecentOnesKeptInTheDefaults)
{
    const QString key = QStringLiteral("TestFavoriteCharsets");
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    const QList<VAHierarchicalMenuItem> structure = {
        {QStringLiteral("Unicode"), {}, {{QStringLiteral("UTF-8"), 4, {}}, {QStringLiteral("UTF-16"), 10, {}}}},
        {QStringLiteral("Western"), {}, {{QStringLiteral("Latin 1"), 5, {}}, {QStringLiteral("Mac Roman"), 30, {}}}},
    };
    QVariantList chosen;
    {
        QPushButton button;
        VAHierarchicalPopUpController controller(&button);
        controller.setMenuStructure(structure);
        controller.setRecentSelections(QString(), 2, key);
        controller.setAction([&](const QVariant &v) { chosen << v; });
        QMenu *menu = controller.menu();
        ASSERT_EQ(menu->actions().size(), 2); // two submenus, no recent ones yet
        // Second submenu, first entry: Latin 1, whose represented value is 5.
        menu->actions()[1]->menu()->actions()[0]->trigger();
        controller.chooseRepresentedObject(4);
        controller.chooseRepresentedObject(30);
        EXPECT_EQ(button.text(), QStringLiteral("Mac Roman"));
        // The action fires for menu triggers and for direct calls alike, in order.
        EXPECT_EQ(chosen, QVariantList({5, 4, 30}));
        // A value that is not in the structure is reported as not selected.
        EXPECT_FALSE(controller.selectItemWithRepresentedObject(999));
    }
    QPushButton button;
    VAHierarchicalPopUpController again(&button);
    again.setMenuStructure(structure);
    again.setRecentSelections(QStringLiteral("Recent"), 2, key);
    // The choices were 5, 4 and 30. With a limit of two and the newest first, 30 and 4 remain and
    // 5 drops out. They come from the defaults, since the first controller is gone by now.
    EXPECT_EQ(again.recentSelections(), QList<QVariant>({30, 4}));
    QStringList titles;
    // A separator has no text, so it is written as "-" to show its place between the recent
    // entries and the submenus.
    for (QAction *a : again.menu()->actions())
        titles << (a->text().isEmpty() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, QStringList({"Recent", "Mac Roman", "UTF-8", "-", "Unicode", "Western"}));
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
}
