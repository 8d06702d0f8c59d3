#include "Platform/AppKit/ToolWindow.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/WindowController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform {

namespace {
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    explicit PanelWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
};

QAccessibleInterface *panelWindowAccessible(const QString &, QObject *object)
{
    if (!object || object->metaObject() != &PanelWindow::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}
} // namespace

QWidget *makePanelWindow(Qt::WindowFlags flags)
{
    static const bool installed = [] {
        QAccessible::installFactory(panelWindowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    return new PanelWindow(flags);
}

bool isPanelWindow(const QWidget *window)
{
    return window && window->metaObject() == &PanelWindow::staticMetaObject;
}

void keepToolWindowAboveMainWindow(QWidget *window)
{
    QWidget *main = Application::shared() ? Application::shared()->mainWindow() : nullptr;
    if (!window || !main)
        return;
    window->winId();
    if (QWindow *handle = window->windowHandle(); handle && main->window()->windowHandle())
        handle->setTransientParent(main->window()->windowHandle());
}

// X moves the focus off a window that goes only when the window manager gets
// round to it; until then the keys go where the pointer is, or nowhere: the
// first letters typed after Escape closed Preferences were lost. The window
// behind takes the X focus before the panel goes, and whatever already
// reached the panel is handed on to it.
void closePanelToMainWindow(QWidget *panel)
{
    Application *app = Application::shared();
    QWidget *main = app ? app->mainWindow() : nullptr;
    if (main && main->isVisible() && main->window() != panel && panel->isActiveWindow()) {
        main = main->window();
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t *c = x11 ? x11->connection() : nullptr; c && main->windowHandle()) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(main->winId()), XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        main->activateWindow();
        app->expectKeyWindow(main);
    }
    panel->close();
}

void keepWindowOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QRect inner = window->geometry();
    QMargins decoration;
    // The window manager's frame is known only once the window shows.
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry();
        decoration = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    }
    const QRect kept = WindowController::frameKeptOnScreen(inner, decoration);
    if (kept != inner)
        window->setGeometry(kept);
}

} // namespace platform

#include "ToolWindow.moc"
