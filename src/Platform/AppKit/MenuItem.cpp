/*
 * Carries the item's title, state, enabled flag and keys over to the QAction that Qt shows. Clicks
 * and shortcuts both arrive as triggered() and end in performClick(), which checks that the item
 * is enabled before the application sends its action. The QAction stays enabled while the menu is
 * closed, so that check is what stops a disabled item's shortcut.
 */
#include "Platform/AppKit/MenuItem.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/KeyEquivalent.h"
#include "Platform/AppKit/Menu.h"

#include <QPainter>
#include <QPixmap>

namespace platform {

namespace {
QIcon mixedStateIcon()
{
    // Qt menus have no mixed state: a dash where the check mark would be.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Columns 4 to 11 and rows 7 and 8 of 16, so the dash sits centred.
        painter.fillRect(QRect(4, 7, 8, 2), Qt::black);
        return QIcon(pixmap);
    }();
    return icon;
}
} // namespace

MenuItem::MenuItem(const QString &title, const QString &action, const QString &keyEquivalent, QObject *parent)
    : QAction(parent)
{
    setTitle(title);
    titleChanged();
    setAction(action);
    if (!keyEquivalent.isEmpty())
        setKeyEquivalent(keyEquivalent, CommandKeyMask);
    connect(this, &QAction::triggered, this, [this] { performClick(); });
}

MenuItem::~MenuItem() = default;

MenuItem *MenuItem::separatorItem(QObject *parent)
{
    auto *item = new MenuItem({}, {}, {}, parent);
    item->setSeparator(true);
    return item;
}

Menu *MenuItem::submenu() const
{
    return qobject_cast<Menu *>(menu());
}

void MenuItem::setSubmenu(Menu *submenu)
{
    setMenu(submenu);
}

void MenuItem::performClick()
{
    // Qt flips a checkable action by itself; the check mark shows our state only.
    QAction::setChecked(state() == ControlState::On);
    if (hasSubmenu() || isSeparator())
        return;
    Application *app = Application::shared();
    // One menu with autoenabling off among those holding the item is enough to let the item's own
    // flag decide.
    bool autoenabled = true;
    for (QObject *owner : associatedObjects()) {
        if (auto *menu = qobject_cast<Menu *>(owner); menu && !menu->autoenablesItems())
            autoenabled = false;
    }
    if (autoenabled ? !app->validateItem(*this) : !isEnabled()) {
        beep();
        return;
    }
    app->sendActionToFrom(action(), target(), this);
}

void MenuItem::titleChanged()
{
    QString text = title();
    text.replace(QLatin1Char('&'), QLatin1String("&&")); // a title's own ampersands are text
    // Marks the first letter that matches in either case, stepping over doubled ampersands. "R&D
    // Notes" with D is "R&&D Notes" here and becomes "R&&&D Notes"; without a match no letter is
    // marked.
    if (!m_mnemonic.isNull()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&')) {
                ++i;
                continue;
            }
            if (text.at(i).toLower() == m_mnemonic.toLower()) {
                text.insert(i, QLatin1Char('&'));
                break;
            }
        }
    }
    setText(text);
}

void MenuItem::setMnemonic(QChar letter)
{
    m_mnemonic = letter;
    titleChanged();
}

void MenuItem::setSecondKeyEquivalent(const QString &key, unsigned modifierMask)
{
    m_secondShortcut = keySequenceForKeyEquivalent(key, modifierMask);
    keyEquivalentChanged();
}

void MenuItem::stateChanged()
{
    switch (state()) {
    case ControlState::Off:
        // The action stays checkable if it was, so a toggle switched off still shows as one.
        setChecked(false);
        setIcon({});
        break;
    case ControlState::On:
        setCheckable(true);
        setChecked(true);
        setIcon({});
        break;
    case ControlState::Mixed:
        setCheckable(true);
        setChecked(false);
        setIcon(mixedStateIcon());
        break;
    }
}

void MenuItem::enabledChanged()
{
    // Qualified, as the plain name sets the item's own flag. With the menu closed nothing is
    // passed on, because Qt does not fire the shortcut of a disabled action.
    if (m_showing)
        QAction::setEnabled(isEnabled());
}

void MenuItem::showValidatedState(bool showing)
{
    m_showing = showing;
    QAction::setEnabled(showing ? isEnabled() : true);
}

void MenuItem::keyEquivalentChanged()
{
    const QKeySequence primary = keySequenceForKeyEquivalent(keyEquivalent(), keyEquivalentModifierMask());
    QList<QKeySequence> shortcuts;
    if (!primary.isEmpty())
        shortcuts << primary;
    if (!m_secondShortcut.isEmpty())
        shortcuts << m_secondShortcut;
    // Replaces the whole list, which is why both keys are gathered each time; Qt takes the first
    // as the main shortcut.
    setShortcuts(shortcuts);
}

} // namespace platform
