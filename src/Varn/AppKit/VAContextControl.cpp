/*
 * Finds the menu for an action button and pops it up below the button. The button asks its
 * delegate first, then searches upwards from the focused widget for one that implements the
 * delegate interface and gives a menu. The search runs afresh on each click, so the menu follows
 * the focus.
 */
#include "Varn/AppKit/VAContextControl.h"

#include "Platform/AppKit/Application.h"
#include "Varn/AppKit/VAImage.h"

#include <QApplication>
#include <QMenu>

VAContextControlDelegate::~VAContextControlDelegate() = default;

QMenu *VAContextControlGetMenu(QWidget *view)
{
    // An ancestor that gives no menu does not end the search. A null view skips the loop and gives
    // null.
    for (QWidget *w = view; w; w = w->parentWidget())
        if (auto *delegate = dynamic_cast<VAContextControlDelegate *>(w))
            if (QMenu *menu = delegate->menuForContextControl(nullptr))
                return menu;
    return nullptr;
}

VAContextButton::VAContextButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("ActionButton"));
    if (VAImage *gear = VAImage::imageNamedInBundle(QStringLiteral("VAActionGear")))
        setIcon(gear->icon());
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(QCoreApplication::translate("VarnAppKit", "Context sensitive actions"));
    connect(this, &QToolButton::clicked, this, [this] { showActionMenu(); });
}

VAContextButton::~VAContextButton() = default;

QMenu *VAContextButton::locateActionMenu()
{
    if (m_delegate)
        if (QMenu *menu = m_delegate->menuForContextControl(this))
            return menu;
    QWidget *focus = nullptr;
    // A window remembers its focus widget while another window is active, so the main window is
    // asked before the application.
    if (QWidget *main = platform::Application::shared()->mainWindow())
        focus = main->focusWidget();
    if (!focus)
        focus = QApplication::focusWidget();
    return VAContextControlGetMenu(focus);
}

void VAContextButton::showActionMenu()
{
    // The point is the button's lower left corner, so the menu opens beneath it; without a menu
    // nothing happens.
    if (QMenu *menu = locateActionMenu())
        menu->popup(mapToGlobal(QPoint(0, height())));
}

VAContextPopUpButton::VAContextPopUpButton(QWidget *parent) : VAContextButton(parent)
{
    setObjectName(QStringLiteral("ActionPopUpButton"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setArrowType(Qt::NoArrow);
    setText(QStringLiteral("\u25BE"));
    // The triangle is text, so it needs a style that draws text beside the icon.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

VAContextPopUpButton::~VAContextPopUpButton() = default;

void VAContextPopUpButton::setSmallControlSize(bool small)
{
    setIconSize(small ? QSize(12, 12) : QSize(16, 16));
}
