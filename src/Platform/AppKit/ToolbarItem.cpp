/*
 * Ties an item's title, state and enabled flag to the QAction and the optional view that show
 * them: a setter that changes one calls the matching hook here. A click goes the other way,
 * through validation and then to the target.
 */
#include "Platform/AppKit/ToolbarItem.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"

#include <QWidget>

namespace platform {

ToolbarItem::ToolbarItem(const QString &itemIdentifier, QObject *parent) : QAction(parent), m_identifier(itemIdentifier)
{
    connect(this, &QAction::triggered, this, [this] { performClick(); });
}

ToolbarItem::~ToolbarItem() = default;

void ToolbarItem::setView(QWidget *view)
{
    m_view = view;
    if (view)
        view->setEnabled(isEnabled());
}

void ToolbarItem::performClick()
{
    // Qt flips a checkable action by itself; the item shows our state only.
    QAction::setChecked(state() == ControlState::On);
    Application *app = Application::shared();
    // Validated again at the click, since things may have changed after the toolbar's last pass; a
    // refusal beeps and sends nothing.
    if (!app->validateItem(*this)) {
        beep();
        return;
    }
    app->sendActionToFrom(action(), target(), this);
}

void ToolbarItem::titleChanged()
{
    QString text = title();
    // Qt takes a single ampersand as a mnemonic mark, so "Cut & Paste" is passed as "Cut &&
    // Paste".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    setText(text);
}

void ToolbarItem::stateChanged()
{
    // Once checkable, it stays so: going from On back to Off leaves an unchecked toggle.
    setCheckable(state() != ControlState::Off || isCheckable());
    setChecked(state() == ControlState::On);
}

void ToolbarItem::enabledChanged()
{
    QAction::setEnabled(isEnabled());
    if (m_view)
        m_view->setEnabled(isEnabled());
}

} // namespace platform
