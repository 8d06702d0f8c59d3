#include "Platform/AppKit/MenuAccessible.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace platform {

namespace {

const char *const accessibleNameProperty = "corvelAccessibleName";

QWidget *menuOrBarOf(const QAction *action)
{
    for (QObject *owner : action->associatedObjects()) {
        if (qobject_cast<QMenu *>(owner) || qobject_cast<QMenuBar *>(owner))
            return static_cast<QWidget *>(owner);
    }
    return nullptr;
}

// A title's mnemonic marks are not read; a doubled one is an ampersand.
QString withoutMnemonic(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

bool isToggle(const QAction *action)
{
    if (action->isCheckable())
        return true;
    const auto *item = qobject_cast<const MenuItem *>(action);
    return item && item->hasState();
}

// The item as its menu would show it now. Menus validate their items only as
// they open, so a reader walking closed menus heard every toggle as a plain
// command and every command as enabled; the item is validated as it is asked.
MenuItem *validatedItem(QAction *action)
{
    auto *item = qobject_cast<MenuItem *>(action);
    if (!item || item->isSeparator() || item->hasSubmenu())
        return nullptr;
    // An open menu validated its items as it opened; asked again while it is up
    // (the popup then the active window) the responder chain would answer for it.
    for (QObject *owner : item->associatedObjects()) {
        if (auto *menu = qobject_cast<Menu *>(owner); menu && (!menu->autoenablesItems() || menu->isVisible()))
            return item;
    }
    if (Application *app = Application::shared())
        app->validateItem(*item);
    return item;
}

class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QAction *action, QWidget *owner) : m_action(action), m_owner(owner) {}

    bool isValid() const override { return m_action && m_owner; }
    QObject *object() const override { return m_action; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }
    int childCount() const override { return m_action->menu() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && m_action->menu() ? QAccessible::queryAccessibleInterface(m_action->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            validatedItem(m_action); // a validator may retitle it ("Show Ruler", "Hide Ruler")
            const QString name = withoutMnemonic(m_action->text());
            return name.isEmpty() ? m_action->property(accessibleNameProperty).toString() : name;
        }
        case QAccessible::Accelerator:
            return m_action->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QRect rect;
        if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
            rect = bar->actionGeometry(m_action).translated(bar->mapToGlobal(QPoint(0, 0)));
        else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
            rect = menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0)));
        return rect;
    }

    QAccessible::Role role() const override
    {
        if (m_action->isSeparator())
            return QAccessible::Separator;
        validatedItem(m_action);
        return !m_action->menu() && isToggle(m_action) ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // A closed menu keeps its items' actions enabled for their shortcuts;
        // the validated item says whether choosing it would do anything.
        const MenuItem *item = validatedItem(m_action);
        if (!m_owner->isVisible() || !m_action->isVisible())
            s.invisible = true;
        if (auto *menu = qobject_cast<QMenu *>(m_owner.data()); menu && menu->activeAction() == m_action)
            s.focused = true;
        // The pointer over a title makes it the bar's active one too, with the keys elsewhere and
        // nothing drawn: a title has the keys only while the bar has them or its menu shows.
        if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()); bar && bar->activeAction() == m_action
            && (bar->hasFocus() || (m_action->menu() && m_action->menu()->isVisible())))
            s.focused = true;
        if (m_action->isSeparator() || !m_action->isEnabled() || (item && !item->isEnabled()))
            s.disabled = true;
        // A submenu's title is a stop of the arrow keys as any item is (it read focused, not focusable).
        if (!m_action->isSeparator())
            s.focusable = true;
        if (!m_action->isSeparator() && !m_action->menu()) {
            s.checkable = isToggle(m_action);
            s.checked = m_action->isChecked();
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (m_action->isSeparator())
            return {};
        if (m_action->menu())
            return {showMenuAction()};
        if (isToggle(m_action))
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (!m_action->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction()) {
            // In an open menu, chosen as Return chooses it: a menu run for
            // its answer (a pop-up cell's) answers with it and closes.
            // Either way the command runs once the reader has its reply: one
            // that puts up an alert runs the alert's own loop, and the
            // reader's call went unanswered (its time-out) while it showed.
            auto *menu = qobject_cast<QMenu *>(m_owner.data());
            if (menu && menu->isVisible()) {
                menu->setActiveAction(m_action);
                QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            } else {
                QMetaObject::invokeMethod(
                    m_action,
                    [action = m_action] {
                        if (action && action->isEnabled())
                            action->trigger();
                    },
                    Qt::QueuedConnection);
            }
        } else if (name == showMenuAction() && m_action->menu()) {
            if (m_action->menu()->isVisible())
                m_action->menu()->hide();
            else if (auto *bar = qobject_cast<QMenuBar *>(m_owner.data()))
                bar->setActiveAction(m_action);
            else if (auto *menu = qobject_cast<QMenu *>(m_owner.data()))
                menu->setActiveAction(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QAction> m_action;
    QPointer<QWidget> m_owner;
};

// A menu showing on its own, not opened from a menu bar or another menu.
bool isFreeStandingPopup(const QMenu *menu)
{
    QAction *opener = menu->menuAction();
    return menu->isWindow() && menu->isVisible() && !(opener && menuOrBarOf(opener));
}

class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    QMenu *menu() const { return static_cast<QMenu *>(widget()); }

    int childCount() const override
    {
        // A menu filled as it opens is filled for a reader walking it closed.
        if (auto *own = qobject_cast<Menu *>(menu()))
            own->fillForReader();
        return int(menu()->actions().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAction *> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? QAccessible::queryAccessibleInterface(actions.at(index))
                                                    : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(menu()->actions().indexOf(qobject_cast<QAction *>(child->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAction *action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action && !action->isSeparator() ? QAccessible::queryAccessibleInterface(action) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        QAction *active = menu()->activeAction();
        return active ? QAccessible::queryAccessibleInterface(active) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name)
            text = withoutMnemonic(menu()->title());
        return text;
    }
    QAccessibleInterface *parent() const override
    {
        if (QAction *opener = menu()->menuAction()) {
            if (menuOrBarOf(opener))
                return QAccessible::queryAccessibleInterface(opener);
        }
        if (menu()->isWindow())
            return QAccessible::queryAccessibleInterface(qApp);
        return QAccessibleWidget::parent();
    }
};

// Qt's application, plus the menus popped up on their own while they show.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu *> shown = popups();
        return index - windows < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index - windows))
                                              : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || !child)
            return index;
        const qsizetype popup = popups().indexOf(qobject_cast<QMenu *>(child->object()));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + int(popup);
    }

private:
    static QList<QMenu *> popups()
    {
        QList<QMenu *> shown;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(window); menu && isFreeStandingPopup(menu))
                shown.append(menu);
        }
        return shown;
    }
};

QAccessibleInterface *menuAccessible(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (auto *menu = qobject_cast<QMenu *>(object))
        return new MenuAccessible(menu);
    if (auto *action = qobject_cast<QAction *>(object)) {
        QWidget *owner = menuOrBarOf(action);
        return owner ? new MenuItemAccessible(action, owner) : nullptr;
    }
    if (object == QCoreApplication::instance() && qobject_cast<QApplication *>(object))
        return new ApplicationAccessible;
    return nullptr;
}

} // namespace

void installMenuAccessibility()
{
    QAccessible::installFactory(menuAccessible);
}

void setAccessibleNameOfMenuItem(QAction *item, const QString &name)
{
    item->setProperty(accessibleNameProperty, name);
}

} // namespace platform
