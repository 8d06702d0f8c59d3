#pragma once
// A document fixture with the program's own controller and menus installed,
// for tests that drive a real document window as a person does; and one that
// adds columns of the kinds typed into through a field editor.
#include "CVDocumentTestSupport.h"
#include "Application/CVController.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Application/CVPanels.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "support/OutlineColumns.h"
#include <QApplication>
#include <QMainWindow>
#include <QTest>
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
        if (controller) {
            platform::Application::shared()->setDelegate(nullptr);
            platform::MainMenu::setDescription(before);
            controller.reset();
        }
        DocumentFixture::TearDown();
    }

    QList<platform::MenuDescription> before;
    std::unique_ptr<CVController> controller;
    platform::Ref<CVDocument> doc;
    CVDocumentWindowController *window = nullptr;
    CVOutlineView *view = nullptr;
};

// Cells typed into with keys sent to the window, in columns of each kind a
// field editor stores: a number, a date and a rich text.
class TypedColumnsFixture : public WindowedDocumentFixture {
protected:
    // "Cost", "Due" and "Remark" after doc's columns, with no step to undo.
    void addTypedColumns()
    {
        CVOutline *o = doc->outline();
        {
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            const auto added = corvel::fixture::addColumns(
                o, {{CVNumberColumnType, "Cost"}, {CVDateColumnType, "Due"}, {CVRichTextColumnType, "Remark"}});
            cost = added[0];
            due = added[1];
            remark = added[2];
        }
        o->flushQueuedNotifications();
        doc->undoManager()->removeAllActions();
    }
    CVItem *row(int index) const { return doc->outline()->rootItem()->children()[size_t(index)].get(); }
    // A cell of the shown window opened in the view's field editor.
    void edit(int index, CVColumn *column)
    {
        view->editRowColumnWithEvent(view->rowForItem(row(index)), view->tableColumnWithIdentifier(column), nullptr);
        settle();
        ASSERT_NE(view->fieldEditor(), nullptr);
    }
    // Keys go to the window as the system gives them: shortcuts first, then
    // the focused editor.
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(window->window()->windowHandle(), c.toLatin1());
        settle();
    }

    CVColumn *cost = nullptr;
    CVColumn *due = nullptr;
    CVColumn *remark = nullptr;
};

} // namespace doctest
