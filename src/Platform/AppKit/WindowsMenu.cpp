/*
 * Answers the window commands for the main document window and rebuilds the part of a menu that
 * lists the open document windows. One shared object is both a responder registered with the
 * application and a menu delegate. menuNeedsUpdate gathers the windows through documentWindows and
 * adds a tagged item for each, holding a guarded pointer to its window. Choosing such an item
 * comes back here as an action, which brings that window forward. Validation reads the same window
 * state, so items are disabled when there is nothing to act on.
 */
#include "Platform/AppKit/WindowsMenu.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/WindowController.h"

#include <QMainWindow>
#include <QPointer>

namespace platform {

namespace {

// Marks the items this menu adds, so the next update replaces only those.
constexpr int WindowItemTag = 0x57494e44;
const QString MakeKeyAction = QStringLiteral("makeKeyAndOrderFront:");

QWidget *windowOfItem(const UserInterfaceItem &item)
{
    // A variant of another type, or a window deleted since the item was made, gives null here, so
    // callers must check.
    return item.representedObject().value<QPointer<QWidget>>().data();
}

QWidget *mainDocumentWindow()
{
    Application *app = Application::shared();
    QWidget *main = app->mainWindow();
    return main && app->isDocumentWindow(main) ? main : nullptr;
}

QString titleOf(const QWidget *window)
{
    QString title = window->windowTitle();
    // Qt's placeholder for the edited mark is no part of the name.
    title.remove(QStringLiteral("[*]"));
    return title;
}

} // namespace

WindowsMenu *WindowsMenu::shared()
{
    static WindowsMenu *menu = [] {
        // Created and registered once, on the first call; later calls return the same responder.
        auto *created = new WindowsMenu;
        Application::shared()->addKitResponder(created);
        return created;
    }();
    return menu;
}

WindowsMenu::WindowsMenu()
{
    addActionHandler(QStringLiteral("performMiniaturize:"), [](QObject *) {
        if (QWidget *window = mainDocumentWindow())
            window->showMinimized();
    });
    addActionHandler(QStringLiteral("performZoom:"), [](QObject *) {
        QWidget *window = mainDocumentWindow();
        if (!window)
            return;
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    });
    addActionHandler(QStringLiteral("arrangeInFront:"), [](QObject *) {
        QWidget *main = mainDocumentWindow();
        // The main window is held back until the end: with windows A, B, C and A main, the order
        // is B, C, A, which leaves A on top.
        for (QWidget *window : documentWindows()) {
            if (window != main)
                orderFront(window);
        }
        // The main window stays in front of the others.
        if (main)
            orderFront(main);
    });
    addActionHandler(MakeKeyAction, [](QObject *sender) {
        auto *item = dynamic_cast<UserInterfaceItem *>(sender);
        if (QWidget *window = item ? windowOfItem(*item) : nullptr)
            orderFront(window);
    });
}

WindowsMenu::~WindowsMenu() = default;

QList<QWidget *> WindowsMenu::documentWindows()
{
    QList<QWidget *> windows;
    DocumentController *documents = DocumentController::shared();
    if (!documents)
        return windows;
    for (const Ref<Document> &document : documents->documents()) {
        for (const Ref<WindowController> &controller : document->windowControllers()) {
            // Testing isWindowLoaded first means window() is not called on a controller without a
            // window; hidden windows are left out too.
            if (controller->isWindowLoaded() && controller->window()->isVisible())
                windows.append(controller->window());
        }
    }
    return windows;
}

void WindowsMenu::orderFront(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowsMenu::menuNeedsUpdate(Menu &menu)
{
    // The tag picks out the items of the last update, so the menu's fixed commands stay.
    for (MenuItem *item : menu.items()) {
        if (item->tag() == WindowItemTag)
            menu.removeItem(item);
    }
    const QList<QWidget *> windows = documentWindows();
    if (windows.isEmpty())
        return;
    MenuItem *separator = menu.addSeparatorItem();
    separator->setTag(WindowItemTag);
    QWidget *main = mainDocumentWindow();
    for (QWidget *window : windows) {
        MenuItem *item = menu.addItem(titleOf(window), MakeKeyAction);
        item->setTag(WindowItemTag);
        item->setTarget(this);
        item->setRepresentedObject(QVariant::fromValue(QPointer<QWidget>(window)));
        item->setState(window == main ? ControlState::On : ControlState::Off);
    }
}

bool WindowsMenu::validateMenuItem(MenuItem &item)
{
    const QString action = item.action();
    if (action == MakeKeyAction)
        return windowOfItem(item) != nullptr;
    if (action == QLatin1String("arrangeInFront:"))
        return !documentWindows().isEmpty();
    // Minimize and zoom end up here: both need a main window that is a document window.
    return mainDocumentWindow() != nullptr;
}

} // namespace platform
