#include "Platform/AppKit/MainMenu.h"

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QKeyEvent>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace platform {

namespace {
QList<MenuDescription> &shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QList<MenuDescription> &menus = *new QList<MenuDescription>;
    return menus;
}

// After Escape closes a menu, or Alt alone, the bar keeps the keys on a title (Down opens it) and
// a reader hears that title focused; Fusion draws a title only while its menu shows, so the
// title with the keys is drawn as an open one's. A click elsewhere in the window hands the keys
// back: a toolbar button takes no focus, so the bar would keep them, on no title, drawing nothing.
// The keys go back to the widget that had them, or, gone (a cell's editor ends as the bar takes the
// keys), to its nearest focusable owner; Qt's own hand-back left them in the bar, on no title, when
// that widget had gone or when another window had taken the keys meanwhile (Down then did nothing).
class KeyedMenuBar : public QMenuBar {
public:
    explicit KeyedMenuBar(QWidget *parent)
        : QMenuBar(parent)
        , m_clicks(new ClickWatch(this))
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            if (now == this && old && old != this && old->window() == window())
                m_keysFrom = old;
        });
    }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        QMenuBar::initStyleOption(option, action);
        if (hasFocus() && action && action == activeAction())
            option->state |= QStyle::State_Selected | QStyle::State_Sunken;
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QMenuBar::focusInEvent(event);
        qApp->installEventFilter(m_clicks);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        qApp->removeEventFilter(m_clicks);
        QMenuBar::focusOutEvent(event);
        update();
        // Another window has the keys: this one's come back to the widget, not the bar.
        if (event->reason() == Qt::ActiveWindowFocusReason)
            QMetaObject::invokeMethod(this, [this] { giveKeysBack(); }, Qt::QueuedConnection);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        QMenuBar::keyPressEvent(event);
        if (event->key() == Qt::Key_Escape)
            giveKeysBack();
    }

private:
    // Not the bar itself: Qt puts the bar on the application's events while Alt is down and takes it off.
    class ClickWatch : public QObject {
    public:
        explicit ClickWatch(KeyedMenuBar *bar)
            : QObject(bar)
            , m_bar(bar)
        {
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
                m_bar->pressed(static_cast<QWidget *>(watched));
            return false;
        }

    private:
        KeyedMenuBar *m_bar;
    };

    void pressed(QWidget *widget)
    {
        if (!hasFocus() || QApplication::activePopupWidget() || widget == this || isAncestorOf(widget)
            || widget->window() != window())
            return;
        // Escape ends the bar's keyboard mode as a person's would: the keys go back to the
        // widget that had them, and the titles drop their underlined letters.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QMenuBar::keyPressEvent(&escape);
        giveKeysBack();
    }

    QWidget *keysHome() const
    {
        QWidget *home = m_keysFrom;
        while (home && home != window()
               && (!home->isVisible() || !home->isEnabled() || home->focusPolicy() == Qt::NoFocus))
            home = home->parentWidget();
        return home && home != window() && home->window() == window() ? home : nullptr;
    }

    // With the keys in the bar but no title to take them (its keyboard mode ended), they go home.
    // In an inactive window, the focus only marks where the keys go when it is active again.
    void giveKeysBack()
    {
        const bool stranded = window()->isActiveWindow()
            ? hasFocus() && !activeAction() && !QApplication::activePopupWidget()
            : window()->focusWidget() == this;
        if (QWidget *home = stranded ? keysHome() : nullptr)
            home->setFocus(Qt::MenuBarFocusReason);
    }

    ClickWatch *m_clicks;
    QPointer<QWidget> m_keysFrom;
};
} // namespace

MenuItemDescription MenuItemDescription::separatorItem()
{
    MenuItemDescription item;
    item.separator = true;
    return item;
}

void MainMenu::setDescription(const QList<MenuDescription> &menus)
{
    shared() = menus;
}

const QList<MenuDescription> &MainMenu::description()
{
    return shared();
}

QMenuBar *MainMenu::installMenuBar(QWidget *window)
{
    QMenuBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        bar = main->menuWidget() ? dynamic_cast<KeyedMenuBar *>(main->menuWidget()) : nullptr;
        if (bar) {
            bar->clear();
        } else {
            bar = new KeyedMenuBar(main);
            main->setMenuBar(bar);
        }
    } else {
        bar = new KeyedMenuBar(window);
        if (window->layout())
            window->layout()->setMenuBar(bar);
    }
    // Each window keeps its own bar, also where the desktop offers a global one.
    bar->setNativeMenuBar(false);
    buildMenuBar(bar, description());
    return bar;
}

void MainMenu::buildMenuBar(QMenuBar *bar, const QList<MenuDescription> &menus)
{
    for (const MenuDescription &description : menus)
        bar->addMenu(buildMenu(description, bar));
}

Menu *MainMenu::buildMenu(const MenuDescription &description, QWidget *parent)
{
    auto *menu = new Menu(description.title, parent);
    menu->setObjectName(description.identifier);
    menu->setDelegate(description.delegate);
    menu->setAutoenablesItems(description.autoenablesItems);
    for (const MenuItemDescription &item : description.items)
        buildItem(item, menu);
    return menu;
}

MenuItem *MainMenu::buildItem(const MenuItemDescription &description, Menu *menu)
{
    if (description.separator)
        return menu->addSeparatorItem();
    auto *item = new MenuItem(description.title, description.action, {}, menu);
    item->setObjectName(description.identifier);
    item->setTag(description.tag);
    item->setRepresentedObject(description.representedObject);
    if (!description.keyEquivalent.isEmpty())
        item->setKeyEquivalent(description.keyEquivalent, description.modifierMask);
    if (!description.secondKeyEquivalent.isEmpty())
        item->setSecondKeyEquivalent(description.secondKeyEquivalent, description.secondModifierMask);
    if (!description.mnemonic.isNull())
        item->setMnemonic(description.mnemonic);
    if (description.submenu)
        item->setSubmenu(buildMenu(*description.submenu, menu));
    menu->addItem(item);
    return item;
}

Menu *MainMenu::menuWithIdentifier(QWidget *window, const QString &identifier)
{
    return window && !identifier.isEmpty() ? window->findChild<Menu *>(identifier) : nullptr;
}

MenuItem *MainMenu::itemWithIdentifier(QWidget *window, const QString &identifier)
{
    return window && !identifier.isEmpty() ? window->findChild<MenuItem *>(identifier) : nullptr;
}

} // namespace platform
