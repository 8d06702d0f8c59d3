/*
 * Checks how an action or a menu validation finds the responder that takes it. Probes play the
 * widgets, controllers and delegate around a document window that is never shown, and they write
 * to one log when they perform an action, so a test sees who answered. The fixture links the
 * probes through the shared Application; tests switch links off, send an action or update a menu,
 * and compare the log. Application outlives the fixture, so the probes, handlers and hooks given
 * to it are taken back.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <memory>

using namespace platform;

namespace {

// Answers "act:" (and whatever else is added) while 'handles' is set, and
// validates with a test-chosen function.
template <class Base>
class Probe : public Base, public Responder {
public:
    // The arguments after log go to Base, so a widget probe can be given its parent while an
    // object probe is given nothing.
    template <class... Args>
    Probe(QString name, QStringList *log, Args &&...args) : Base(std::forward<Args>(args)...), m_name(std::move(name)), m_log(log)
    {
        handle(QStringLiteral("act:"));
    }
    void handle(const QString &action)
    {
        // action is captured by value because the handler runs long after this call has returned.
        addActionHandler(action, [this, action](QObject *sender) {
            m_log->append(m_name + QLatin1Char(' ') + action);
            lastSender = sender;
        });
    }
    // Clearing handles makes the probe look as if it had no handlers, though they stay registered.
    // The search then moves on to the next link, and setting the flag again restores the probe.
    bool respondsToAction(const QString &action) const override
    {
        return handles && Responder::respondsToAction(action);
    }
    // A next set by the test wins. Without one the inherited rule applies, which for a widget
    // probe leads to the responder around it, as from field to view.
    Responder *nextResponder() const override { return next ? next : Responder::nextResponder(); }
    bool validateMenuItem(MenuItem &item) override
    {
        return validator ? validator(item) : Responder::validateMenuItem(item);
    }

    bool handles = true;
    Responder *next = nullptr;
    QObject *lastSender = nullptr;
    std::function<bool(MenuItem &)> validator;

private:
    QString m_name;
    QStringList *m_log;
};

// A base with nothing in it, so that Probe can also play responders that are not widgets.
struct Empty {};
using ObjectProbe = Probe<Empty>;
using WidgetProbe = Probe<QWidget>;

// A document window without showing it: window > view > field > plain, where
// the plain widget has focus and is no responder; then the window controller,
// the document, the document controller and the application delegate.
class ChainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window owns view, view owns field and field owns plain through the Qt parent links,
        // so the raw pointers are valid as long as window is and are not deleted separately.
        window = std::make_unique<QWidget>();
        view = new WidgetProbe(QStringLiteral("view"), &log, window.get());
        field = new WidgetProbe(QStringLiteral("field"), &log, view);
        plain = new QWidget(field);
        controller = std::make_unique<ObjectProbe>(QStringLiteral("controller"), &log);
        document = std::make_unique<ObjectProbe>(QStringLiteral("document"), &log);
        documentController = std::make_unique<ObjectProbe>(QStringLiteral("documentController"), &log);
        delegate = std::make_unique<ObjectProbe>(QStringLiteral("delegate"), &log);
        // This link is made by hand. The document gets no next, since the document controller and
        // delegate are reached through Application and not through the document.
        controller->next = document.get();
        app = Application::shared();
        app->setResponderForWindow(window.get(), controller.get());
        app->setMainWindow(window.get());
        app->setDocumentController(documentController.get());
        app->setDelegate(delegate.get());
        // The window is never shown and so cannot hold real focus; the override tells Application
        // where the chain starts.
        app->setFocusWidgetOverride(plain);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so Application does not keep pointers to probes
        // that are gone.
        app->setFocusWidgetOverride(nullptr);
        app->setDocumentController(nullptr);
        app->setDelegate(nullptr);
        app->setMainWindow(nullptr);
    }
    std::vector<Responder *> links() const
    {
        // Listed in the order the chain asks them, which must match the expected log lines in the
        // first test. plain is left out because it is no responder.
        return {field, view, controller.get(), document.get(), documentController.get(), delegate.get()};
    }
    void setHandles(Responder *r, bool on)
    {
        // handles belongs to Probe and not to Responder, and the two kinds of probe are unrelated
        // types, so the right one has to be found first. Whatever is not a widget probe is taken
        // to be an object probe; pass no other responder.
        if (auto *w = dynamic_cast<WidgetProbe *>(r))
            w->handles = on;
        else
            static_cast<ObjectProbe *>(r)->handles = on;
    }

    // The probes hold a pointer to this log. It is declared before them and so destroyed after
    // them.
    QStringList log;
    Application *app = nullptr;
    std::unique_ptr<QWidget> window;
    WidgetProbe *view = nullptr;
    WidgetProbe *field = nullptr;
    QWidget *plain = nullptr;
    std::unique_ptr<ObjectProbe> controller, document, documentController, delegate;
};

TEST_F(ChainFixture, ActionReachesEachLinkAsNearerOnesStopHandlingIt)
{
    const QStringList expected = {"field act:", "view act:", "controller act:", "document act:",
                                  "documentController act:", "delegate act:"};
    const auto chain = links();
    // The first stop links are switched off and the rest on. With stop at 2, field and view are
    // silent and "controller act:" is logged. The last pass has stop equal to the chain's size, so
    // nobody is left and sending returns false.
    for (size_t stop = 0; stop <= chain.size(); ++stop) {
        SCOPED_TRACE(stop);
        for (size_t i = 0; i < chain.size(); ++i)
            setHandles(chain[i], i >= stop);
        log.clear();
        QObject sender;
        const bool handled = app->sendActionToFrom(QStringLiteral("act:"), nullptr, &sender);
        if (stop < chain.size()) {
            EXPECT_TRUE(handled);
            EXPECT_EQ(log, QStringList{expected[int(stop)]});
        } else {
            EXPECT_FALSE(handled) << "an action nobody handles is no error";
            EXPECT_TRUE(log.isEmpty());
        }
    }
}

TEST_F(ChainFixture, ExplicitTargetWinsAndIsNotReplacedByTheChain)
{
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("act:"), document.get(), nullptr));
    EXPECT_EQ(log, QStringList{"document act:"});
    log.clear();
    document->handles = false;
    EXPECT_FALSE(app->sendActionToFrom(QStringLiteral("act:"), document.get(), nullptr));
    EXPECT_TRUE(log.isEmpty()) << "a target that does not respond does not pass it down the chain";
}

TEST_F(ChainFixture, PanelActionsReachTheMainWindowBehindIt)
{
    // The panel holds no responder, so the search goes on into the main window: from plain to
    // field, which is switched off, and then to view. Both routes end at app, which must still
    // appear in the chain once.
    QWidget panel;
    auto *panelField = new QWidget(&panel);
    app->setFocusWidgetOverride(panelField);
    plain->setFocus(); // the document window's own focus widget, kept while it is inactive
    field->handles = false;
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("act:"), nullptr, nullptr));
    EXPECT_EQ(log, QStringList{"view act:"});
    const auto chain = app->responderChain();
    EXPECT_EQ(chain.count(app), 1) << "each responder is asked once";
}

TEST_F(ChainFixture, TryToPerformFollowsOnlyNextResponderLinks)
{
    field->handles = false;
    EXPECT_TRUE(field->tryToPerformWith(QStringLiteral("act:"), nullptr));
    EXPECT_EQ(log, QStringList{"view act:"});
    log.clear();
    // The document controller and delegate still handle the action here, so a true result would
    // mean that the search had left the next-responder links.
    view->handles = controller->handles = document->handles = false;
    EXPECT_FALSE(field->tryToPerformWith(QStringLiteral("act:"), nullptr))
        << "the document controller and delegate are the application's links, not the field's";
}

TEST_F(ChainFixture, SentActionLeavesNoUndoGroupOpenAndExceptionsStopAtTheBoundary)
{
    struct Target : RefCounted {};
    auto target = make<Target>();
    UndoManager undo;
    int registered = 0;
    QStringList reported;
    app->setExceptionHandler([&](const Exception &e) { reported << e.name(); });
    // Register through a widget responder so the real chain is used.
    class Registering : public QWidget, public Responder {
    public:
        Registering(QWidget *parent, UndoManager &undo, RefCounted *target, int &count) : QWidget(parent)
        {
            addActionHandler(QStringLiteral("edit:"), [&undo, target, &count](QObject *) {
                // The handler neither opens nor closes an undo group. That is left to the sending
                // of the action: afterwards the level must be 0, or a later command's edits would
                // join this one.
                undo.registerUndo(target, [] {});
                ++count;
            });
            addActionHandler(QStringLiteral("fail:"), [&undo, target](QObject *) {
                // The undo is registered before the exception, so a group has work in it at the
                // moment the action fails.
                undo.registerUndo(target, [] {});
                Exception::raise(Exception::InternalInconsistencyException, QStringLiteral("broken"));
            });
        }
    };
    // The widget belongs to window and outlives this test's locals, which its handlers use, so its
    // actions may be sent only within this test.
    auto *registering = new Registering(window.get(), undo, target.get(), registered);
    app->setFocusWidgetOverride(registering);
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("edit:"), nullptr, nullptr));
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_FALSE(app->sendActionToFrom(QStringLiteral("fail:"), nullptr, nullptr));
    EXPECT_EQ(reported, QStringList{Exception::InternalInconsistencyException});
    EXPECT_EQ(undo.groupingLevel(), 0) << "a failed command closes its group too";
    // The hook runs after the action. It throws a standard exception and not an Exception, yet the
    // handler is still told, and the result stays true because the edit itself was performed.
    const int hook = app->addActionSentHook([] { throw std::runtime_error("flush failed"); });
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("edit:"), nullptr, nullptr));
    EXPECT_EQ(reported.size(), 2) << "a failing hook stops at the boundary as well";
    app->removeActionSentHook(hook);
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("edit:"), nullptr, nullptr));
    EXPECT_EQ(reported.size(), 2);
    // The handler writes to reported, a local, so it is removed before the test ends.
    app->setExceptionHandler({});
}

// ---- Validation ----

struct ValidationCase {
    const char *name;
    // what the would-be target does; null: the target has no opinion
    std::function<bool(MenuItem &)> validator;
    bool targetExists;
    bool enabled;
    ControlState state;
    QString title;
};

TEST_F(ChainFixture, ValidatorsEnableDisableCheckMixAndRetitle)
{
    const std::vector<ValidationCase> cases = {
        {"no validator enables", nullptr, true, true, ControlState::Off, "Item"},
        {"no target disables", nullptr, false, false, ControlState::Off, "Item"},
        {"validator disables", [](MenuItem &) { return false; }, true, false, ControlState::Off, "Item"},
        {"validator checks", [](MenuItem &i) { i.setState(ControlState::On); return true; }, true, true,
         ControlState::On, "Item"},
        {"validator mixes", [](MenuItem &i) { i.setState(ControlState::Mixed); return true; }, true, true,
         ControlState::Mixed, "Item"},
        {"validator retitles", [](MenuItem &i) { i.setTitle(QStringLiteral("Hide Ruler")); return true; }, true,
         true, ControlState::Off, "Hide Ruler"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With every link off and then the document alone switched by targetExists, it is the one
        // probe whose validator can be asked.
        for (Responder *r : links())
            setHandles(r, false);
        document->handles = c.targetExists;
        document->validator = c.validator;
        Menu menu;
        MenuItem *item = menu.addItem(QStringLiteral("Item"), QStringLiteral("act:"));
        menu.update();
        EXPECT_EQ(item->isEnabled(), c.enabled);
        EXPECT_EQ(item->state(), c.state);
        EXPECT_EQ(item->title(), c.title);
        // Mixed does not count as checked; On alone does.
        EXPECT_EQ(item->isChecked(), c.state == ControlState::On);
    }
}

TEST_F(ChainFixture, ClickingACheckedItemKeepsTheValidatorsState)
{
    ControlState shown = ControlState::On;
    field->validator = [&](MenuItem &item) {
        item.setState(shown);
        return true;
    };
    Menu menu;
    MenuItem *item = menu.addItem(QStringLiteral("Toggle"), QStringLiteral("act:"));
    for (ControlState state : {ControlState::On, ControlState::Off}) {
        shown = state;
        menu.update();
        item->trigger(); // the action does not change what the validator answers
        // A checkable Qt action flips its mark when triggered, so On could be left showing Off.
        // Validating again has to bring back the validator's answer.
        menu.update();
        EXPECT_EQ(item->isChecked(), state == ControlState::On);
    }
}

TEST_F(ChainFixture, ValidationAsksTheTargetThatWouldPerform)
{
    field->handles = false;
    std::vector<QString> asked;
    view->validator = [&](MenuItem &) { asked.push_back("view"); return true; };
    document->validator = [&](MenuItem &) { asked.push_back("document"); return false; };
    Menu menu;
    MenuItem *viaChain = menu.addItem(QStringLiteral("A"), QStringLiteral("act:"));
    MenuItem *targeted = menu.addItem(QStringLiteral("B"), QStringLiteral("act:"));
    targeted->setTarget(document.get());
    menu.update();
    EXPECT_TRUE(viaChain->isEnabled());
    EXPECT_FALSE(targeted->isEnabled());
    // One question for each item, in menu order: the first goes to view, the nearest link that
    // responds, the second straight to its own target.
    EXPECT_EQ(asked, (std::vector<QString>{"view", "document"}));
}

TEST_F(ChainFixture, DisabledItemDoesNothingWhenTriggeredAndBeeps)
{
    int beeps = 0;
    auto old = setBeepHandler([&] { ++beeps; });
    Menu menu;
    MenuItem *item = menu.addItem(QStringLiteral("Item"), QStringLiteral("act:"), QStringLiteral("k"));
    field->validator = [](MenuItem &) { return false; };
    // No menu.update() comes first, so trigger has to validate by itself. The refusal gives a beep
    // and performs nothing, and the later trigger passes without an update too.
    item->trigger(); // what its shortcut does
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(beeps, 1);
    field->validator = nullptr;
    item->trigger();
    EXPECT_EQ(log, QStringList{"field act:"});
    EXPECT_EQ(field->lastSender, item) << "the item is the sender";
    // The handler counts into a local and is global, so the earlier one is put back.
    setBeepHandler(old);
}

TEST_F(ChainFixture, TargetDestroyedBeforeTheItemIsForgotten)
{
    Menu menu;
    MenuItem *item = menu.addItem(QStringLiteral("Item"), QStringLiteral("act:"));
    {
        auto transient = std::make_unique<ObjectProbe>(QStringLiteral("transient"), &log);
        item->setTarget(transient.get());
        EXPECT_EQ(item->target(), transient.get());
    }
    // The item does not own its target, but it must notice when the target is destroyed; otherwise
    // a later trigger would use a dead pointer.
    EXPECT_EQ(item->target(), nullptr);
}

} // namespace

namespace {

TEST_F(ChainFixture, TextWidgetsAnswerEditingActionsAndPassTheRestOn)
{
    // A QLineEdit is not one of these responders, yet selectAll: works on it. Its parent is view,
    // so act: goes there and never meets field.
    auto *line = new QLineEdit(view);
    line->setText(QStringLiteral("some words"));
    app->setFocusWidgetOverride(line);
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("selectAll:"), nullptr, nullptr));
    EXPECT_EQ(line->selectedText(), QStringLiteral("some words"));
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("act:"), nullptr, nullptr));
    EXPECT_EQ(log, QStringList{"view act:"}) << "the line edit's parent responder is next";

    Menu menu;
    MenuItem *cut = menu.addItem(QStringLiteral("Cut"), QStringLiteral("cut:"));
    menu.update();
    EXPECT_TRUE(cut->isEnabled());
    line->deselect();
    menu.update();
    EXPECT_FALSE(cut->isEnabled()) << "nothing selected, nothing to cut";
    // All the text is selected again, so the read-only flag is now the reason that cut is refused,
    // and paste with it.
    line->setReadOnly(true);
    line->selectAll();
    MenuItem *paste = menu.addItem(QStringLiteral("Paste"), QStringLiteral("paste:"));
    menu.update();
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(paste->isEnabled());

    auto *text = new TextView(view);
    text->setString(QStringLiteral("abc"));
    app->setFocusWidgetOverride(text);
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("selectAll:"), nullptr, nullptr));
    EXPECT_EQ(text->selectedRange(), Range(0, 3));
}

} // namespace
