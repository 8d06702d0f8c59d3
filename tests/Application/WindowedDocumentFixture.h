#pragma once
// A document fixture with the program's own controller and menus installed,
// for tests that drive a real document window as a person does.
#include "CVDocumentTestSupport.h"
#include "Application/CVController.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Application/CVPanels.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include <QApplication>
#include <QMainWindow>
#include <memory>

namespace doctest {

class WindowedDocumentFixture : public DocumentFixture {
public:
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

protected:
    // The controller as the application's delegate and its main menu; with
    // panels, also the panels and the heading menu's responder, as the program
    // installs them before its menus.
    void installController(bool withPanels)
    {
        before = platform::MainMenu::description();
        controller = std::make_unique<CVController>();
        platform::Application::shared()->setDelegate(controller.get());
        if (withPanels)
            CVPanels::install();
        platform::MainMenu::setDescription(CVMainMenu::description(controller.get()));
    }

    // Makes doc's real window and shows it at the given size.
    void showWindow(int width, int height, bool activate)
    {
        doc->makeWindowControllers();
        window = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
        ASSERT_NE(window, nullptr);
        window->window()->resize(width, height);
        window->window()->show();
        if (activate)
            window->window()->activateWindow();
        settle();
        view = window->outlineView();
    }

    void TearDown() override
    {
        platform::Application::shared()->setFocusWidgetOverride(nullptr);
        if (doc) {
            doc->undoManager()->removeAllActions();
            doc->close();
        }
        doc = platform::Ref<CVDocument>();
        settle();
        platform::Application::shared()->setDelegate(nullptr);
        platform::MainMenu::setDescription(before);
        controller.reset();
        DocumentFixture::TearDown();
    }

    QList<platform::MenuDescription> before;
    std::unique_ptr<CVController> controller;
    platform::Ref<CVDocument> doc;
    CVDocumentWindowController *window = nullptr;
    CVOutlineView *view = nullptr;
};

} // namespace doctest
