#pragma once

#include <QMenu>

namespace platform {

class Menu;
class MenuItem;

// Fills a menu whose items depend on the moment (templates, sorting columns).
class MenuDelegate {
public:
    virtual ~MenuDelegate();
    virtual void menuNeedsUpdate(Menu &menu) = 0;
};

// A menu of MenuItems. Right before it shows, its delegate fills it and each
// item is validated by the responder that would perform it (the same road
// for the menu bar, context menus and pop-ups).
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(const QString &title = {}, QWidget *parent = nullptr);
    ~Menu() override;

    MenuDelegate *delegate() const { return m_delegate; }
    void setDelegate(MenuDelegate *delegate) { m_delegate = delegate; }
    bool autoenablesItems() const { return m_autoenables; }
    void setAutoenablesItems(bool autoenables) { m_autoenables = autoenables; }

    MenuItem *addItem(const QString &title, const QString &action, const QString &keyEquivalent = {});
    void addItem(MenuItem *item);
    void insertItemAtIndex(MenuItem *item, int index);
    MenuItem *addSeparatorItem();
    void removeItem(MenuItem *item);
    void removeItemAtIndex(int index);
    void removeAllItems();

    QList<MenuItem *> items() const;
    int numberOfItems() const;
    MenuItem *itemAtIndex(int index) const;
    int indexOfItem(const MenuItem *item) const;
    MenuItem *itemWithTag(int tag) const;
    MenuItem *itemWithTitle(const QString &title) const;
    MenuItem *itemWithAction(const QString &action) const;

    // What showing the menu does first: the delegate's update, then validation.
    void update();
    // The delegate's items for now, for a screen reader walking the closed
    // menu (it is filled only as it opens, so it read empty). Items that come
    // out as they were stay, so what a reader already holds stays good.
    void fillForReader();

private:
    void aboutToShowMenu();
    void aboutToHideMenu();

    MenuDelegate *m_delegate = nullptr;
    bool m_autoenables = true;
};

} // namespace platform
