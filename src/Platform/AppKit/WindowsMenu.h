#pragma once

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/Responder.h"

class QWidget;

namespace platform {

// The Window menu's window half: minimizing and zooming the main window,
// bringing every document window forward, and one item per open document
// window (in the order the documents opened; the main window checked) that
// brings it to the front. Linux has no shared window list in its menu bars,
// so each window's copy of the menu fills itself before it shows.
class WindowsMenu : public MenuDelegate, public Responder {
public:
    static WindowsMenu *shared();

    void menuNeedsUpdate(Menu &menu) override;
    bool validateMenuItem(MenuItem &item) override;

    // The document windows the menu lists, in its order.
    static QList<QWidget *> documentWindows();
    static void orderFront(QWidget *window);

private:
    WindowsMenu();
    ~WindowsMenu() override;
};

} // namespace platform
