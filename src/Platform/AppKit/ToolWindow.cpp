#include "Platform/AppKit/ToolWindow.h"
#include "Platform/AppKit/Application.h"

#include <QWidget>
#include <QWindow>

namespace platform {

void keepToolWindowAboveMainWindow(QWidget *window)
{
    QWidget *main = Application::shared() ? Application::shared()->mainWindow() : nullptr;
    if (!window || !main)
        return;
    window->winId();
    if (QWindow *handle = window->windowHandle(); handle && main->window()->windowHandle())
        handle->setTransientParent(main->window()->windowHandle());
}

} // namespace platform
