/*
 * Tests a toolbar filled by its delegate, and which window counts as main when a panel is in
 * front. A text-like widget counts its saves and validations, so the tests can tell who received
 * an action and how often it was asked. Toolbar validation is gathered until the event loop runs,
 * so counts are read after processEvents. Application is shared, so its focus override and main
 * window are reset at the end of the tests that set them.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace platform;

namespace {

class Field : public QWidget, public Responder {
public:
    explicit Field(QWidget *parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        addActionHandler(QStringLiteral("saveDocument:"), [this](QObject *sender) {
            ++saved;
            lastSender = sender;
        });
    }
    bool validateToolbarItem(ToolbarItem &item) override
    {
        // Counts the question and leaves the answer to the default, which enables the item.
        ++validations;
        return Responder::validateToolbarItem(item);
    }
    int saved = 0;
    int validations = 0;
    QObject *lastSender = nullptr;
};

class Delegate : public ToolbarDelegate {
public:
    ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(Toolbar &, const QString &identifier,
                                                                      bool) override
    {
        // Null means that the delegate cannot make the item. The default list names Unknown on
        // purpose, to show that the toolbar leaves it out and keeps the order of the rest.
        if (identifier == QLatin1String("Unknown"))
            return nullptr;
        auto *item = new ToolbarItem(identifier);
        item->setLabel(identifier);
        if (identifier == QLatin1String("Save"))
            item->setAction(QStringLiteral("saveDocument:"));
        else if (identifier == QLatin1String("Hoist"))
            item->setAction(QStringLiteral("hoist:"));
        else
            item->setView(new QPushButton(QStringLiteral("Action")));
        return item;
    }
    QStringList toolbarDefaultItemIdentifiers(Toolbar &) override { return {"Save", "Unknown", "Hoist", "ActionButton"}; }
    void toolbarWillSetDisplayMode(Toolbar &, int mode) override { modes << mode; }
    QList<int> modes;
};

TEST(Toolbar, ItemsComeFromTheDelegateValidateCoalescedAndSendTheirActions)
{
    QMainWindow window;
    auto *field = new Field(&window);
    window.setCentralWidget(field);
    Responder controller;
    Application::shared()->setResponderForWindow(&window, &controller);
    Application::shared()->setFocusWidgetOverride(field);
    Toolbar *toolbar = new Toolbar(QStringLiteral("Corvel3 Toolbar"));
    window.addToolBar(toolbar);
    Delegate delegate;
    // The items are made during this call, since they are read below before any events are
    // processed.
    toolbar->setDelegate(&delegate);

    QStringList ids;
    for (ToolbarItem *item : toolbar->items())
        ids << item->itemIdentifier();
    EXPECT_EQ(ids, (QStringList{"Save", "Hoist", "ActionButton"})) << "an identifier the delegate cannot make is skipped";

    QCoreApplication::processEvents();
    // Three items but one question: Save is the one whose action the field answers. Nobody handles
    // hoist:, and ActionButton has a view and no action.
    EXPECT_EQ(field->validations, 1);
    ToolbarItem *save = toolbar->itemWithIdentifier(QStringLiteral("Save"));
    ToolbarItem *hoist = toolbar->itemWithIdentifier(QStringLiteral("Hoist"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(hoist->isEnabled()) << "nobody hoists";
    // The qualified call reads the QAction's own flag, which must agree with the item's, as Qt
    // draws and triggers by it.
    EXPECT_FALSE(hoist->QAction::isEnabled());

    toolbar->setNeedsValidation();
    Toolbar::setAllNeedValidation();
    toolbar->setNeedsValidation();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->validations, 2) << "three requests, one pass";

    save->trigger();
    EXPECT_EQ(field->saved, 1);
    EXPECT_EQ(field->lastSender, save);

    toolbar->setDisplayMode(Toolbar::DisplayModeLabelOnly);
    EXPECT_EQ(delegate.modes, QList<int>{Toolbar::DisplayModeLabelOnly});
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextOnly);

    // Index 0 is Save, the first identifier. The save pointer is not used after this.
    toolbar->removeItemAtIndex(0);
    EXPECT_EQ(toolbar->itemWithIdentifier(QStringLiteral("Save")), nullptr);
    // field is destroyed with the window, so the shared Application must not keep it as the focus
    // widget.
    Application::shared()->setFocusWidgetOverride(nullptr);
}

TEST(Windows, MainWindowIsTheLastActiveDocumentWindowAndPanelsSendToIt)
{
    Application *app = Application::shared();
    QMainWindow doc1, doc2, panel;
    auto *field1 = new Field(&doc1);
    auto *field2 = new Field(&doc2);
    doc1.setCentralWidget(field1);
    doc2.setCentralWidget(field2);
    Responder c1, c2;
    app->setMainWindow(nullptr);
    app->setResponderForWindow(&doc1, &c1);
    app->setResponderForWindow(&doc2, &c2);
    // A null responder marks this window as a panel: it can become key, but the main window stays
    // the document window.
    app->setResponderForWindow(&panel, nullptr);
    for (QMainWindow *w : {&doc1, &doc2, &panel})
        w->show();

    // Activation is finished by the window system, so the helper waits and returns whether it
    // succeeded. Checks made before that could still see the previous window.
    const auto activate = [](QWidget *w) {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    };
    ASSERT_TRUE(activate(&doc1));
    field1->setFocus();
    EXPECT_EQ(app->mainWindow(), &doc1);
    ASSERT_TRUE(activate(&panel));
    EXPECT_EQ(app->keyWindow(), &panel);
    EXPECT_EQ(app->mainWindow(), &doc1) << "a panel does not become main";
    // No target is given and the panel has no responder, so the action falls through to the widget
    // that last had focus in doc1.
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("saveDocument:"), nullptr, nullptr));
    EXPECT_EQ(field1->saved, 1) << "the panel's action reaches the document window behind it";

    ASSERT_TRUE(activate(&doc2));
    field2->setFocus();
    EXPECT_EQ(app->mainWindow(), &doc2);
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("saveDocument:"), nullptr, nullptr));
    EXPECT_EQ(field2->saved, 1);
    EXPECT_EQ(field1->saved, 1);
    // The windows are locals, so Application must forget them before they are destroyed.
    app->setMainWindow(nullptr);
}

} // namespace
