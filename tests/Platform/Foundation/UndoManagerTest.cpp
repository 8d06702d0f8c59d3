/*
 * Tests how undo actions are recorded, grouped into steps, undone and redone. Doc registers the
 * inverse of each change, so running an undo registers the matching redo. By default,
 * registrations made while an event is dispatched form one step, which closes with that event;
 * those made outside one stay in an open group until a later pass of the event loop. inEvent and
 * settle produce these two situations, and the parameterised cases check the resulting steps with
 * one shared body. Tests create the manager before the documents, which hold a plain pointer to
 * it.
 */
#include "Platform/Foundation/EventScope.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace platform;

namespace {

// A tiny model whose setter registers its own inverse, so undo and redo
// both go through registrations.
class Doc : public RefCounted {
public:
    explicit Doc(UndoManager *um) : m_um(um) {}
    ~Doc() override
    {
        // The manager must outlive the Doc. A null m_um skips the removal and leaves dead actions
        // behind, which one test needs.
        if (m_um)
            m_um->removeAllActionsWithTarget(this);
    }
    void setText(const QString &text)
    {
        const QString old = m_text;
        // The lambda holds the old text. Undoing from "a" to "" calls setText(""), which registers
        // a return to "a"; the manager files that as the redo.
        m_um->registerUndo<Doc>(this, [old](Doc &d) { d.setText(old); });
        m_text = text;
    }
    QString m_text;
    UndoManager *m_um;
};

// Runs a handler as a dispatched event.
class Receiver : public QObject {
public:
    std::function<void()> handler;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            handler();
            return true;
        }
        return QObject::event(e);
    }
};

// sendEvent is synchronous: fn has finished when this returns, so callers may capture locals by
// reference.
void inEvent(std::function<void()> fn)
{
    Receiver r;
    r.handler = std::move(fn);
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&r, &e);
}

// The second pass gives work that the first one posted a chance to run.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

struct GroupingCase {
    const char *name;
    std::function<void(Doc &, UndoManager &)> act;
    // The number of undo steps. It must equal the length of textAfterEachUndo, because the test
    // expects nothing left to undo after walking that list.
    int steps;
    QStringList textAfterEachUndo;
};

void PrintTo(const GroupingCase &c, std::ostream *os)
{
    *os << c.name;
}

class UndoGrouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(UndoGrouping, StepsUndoInReverseAndRedo)
{
    const GroupingCase &c = GetParam();
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    c.act(*doc, *um);
    settle();
    EXPECT_EQ(um->groupingLevel(), 0);
    ASSERT_EQ(um->undoCount(), c.steps);
    const QString finalText = doc->m_text;
    for (const QString &expected : c.textAfterEachUndo) {
        ASSERT_TRUE(um->canUndo());
        um->undo();
        EXPECT_EQ(doc->m_text, expected);
    }
    EXPECT_FALSE(um->canUndo());
    for (int i = 0; i < c.steps; ++i)
        um->redo();
    EXPECT_EQ(doc->m_text, finalText);
    EXPECT_FALSE(um->canRedo());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoGrouping,
    ::testing::Values(
        GroupingCase{"TwoRegistrationsInOneEvent",
                     [](Doc &d, UndoManager &) {
                         inEvent([&] {
                             d.setText("a");
                             d.setText("ab");
                         });
                     },
                     1, {""}},
        GroupingCase{"TwoPostedEventsInOnePass",
                     [](Doc &d, UndoManager &) {
                         Receiver r1, r2;
                         r1.handler = [&] { d.setText("a"); };
                         r2.handler = [&] { d.setText("ab"); };
                         // Both events are delivered by a single sendPostedEvents call, yet each
                         // closes a step of its own. r1 and r2 are locals, so delivery has to
                         // happen before the lambda returns.
                         QCoreApplication::postEvent(&r1, new QEvent(QEvent::User));
                         QCoreApplication::postEvent(&r2, new QEvent(QEvent::User));
                         QCoreApplication::sendPostedEvents();
                     },
                     2, {"a", ""}},
        GroupingCase{"NestedLoopInsideHandlerKeepsOneStep",
                     [](Doc &d, UndoManager &) {
                         Receiver inner;
                         inner.handler = [&] { d.setText("ab"); };
                         inEvent([&] {
                             d.setText("a");
                             // The inner event is dispatched and finishes while the outer handler
                             // is still running. It must not close the outer group, so "a", "ab"
                             // and "abc" stay one step.
                             QEventLoop loop;
                             QCoreApplication::postEvent(&inner, new QEvent(QEvent::User));
                             QTimer::singleShot(0, &loop, [&] {
                                 // Let the zero-interval pass run inside the nested loop too.
                                 QTimer::singleShot(0, &loop, &QEventLoop::quit);
                             });
                             loop.exec();
                             d.setText("abc");
                         });
                     },
                     1, {""}},
        GroupingCase{"ExplicitNestedGroups",
                     [](Doc &d, UndoManager &um) {
                         // The level reaches 2 and not 3, so no further group is opened around an
                         // explicit one. Ending the inner group folds it into the outer, which
                         // becomes the single step.
                         um.beginUndoGrouping();
                         d.setText("a");
                         um.beginUndoGrouping();
                         d.setText("ab");
                         EXPECT_EQ(um.groupingLevel(), 2);
                         um.endUndoGrouping();
                         d.setText("abc");
                         um.endUndoGrouping();
                     },
                     1, {""}},
        GroupingCase{"OutsideEventsClosedAtNextPass",
                     [](Doc &d, UndoManager &um) {
                         // Without an event the first registration opens a group by itself, and
                         // the next pass closes it. The second change opens another, closed by the
                         // settle in the test body.
                         d.setText("a");
                         EXPECT_EQ(um.groupingLevel(), 1);
                         settle();
                         EXPECT_EQ(um.groupingLevel(), 0);
                         d.setText("ab");
                     },
                     2, {"a", ""}},
        GroupingCase{"DisabledRecordsNothing",
                     [](Doc &d, UndoManager &um) {
                         // Disabling is counted: after two calls one enable is not enough, so "ab"
                         // goes unrecorded as well and no group opens.
                         um.disableUndoRegistration();
                         um.disableUndoRegistration();
                         d.setText("a");
                         um.enableUndoRegistration();
                         d.setText("ab");
                         um.enableUndoRegistration();
                         EXPECT_EQ(um.groupingLevel(), 0);
                     },
                     0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UndoManager, EventsOfAnotherThreadDoNotCloseGroups)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    doc->setText("a"); // outside any event: open until the next pass
    QThread worker;
    Receiver r;
    bool handled = false;
    r.handler = [&] {
        handled = true;
        QThread::currentThread()->quit();
    };
    r.moveToThread(&worker);
    worker.start();
    QCoreApplication::postEvent(&r, new QEvent(QEvent::User));
    // wait blocks this thread without running its event loop, so during it the group could be
    // closed only from the worker's event; level 1 afterwards shows that it was not.
    worker.wait();
    r.moveToThread(QThread::currentThread()); // the thread has finished: taking it back is safe
    EXPECT_TRUE(handled);
    EXPECT_EQ(um->groupingLevel(), 1);
    settle();
    EXPECT_EQ(um->groupingLevel(), 0);
}

TEST(UndoManager, UndoWithNestedGroupsOpenRaises)
{
    auto um = make<UndoManager>();
    um->beginUndoGrouping();
    um->beginUndoGrouping();
    um->registerUndo(nullptr, [] {});
    // undo can close one open group on its own but not two, so it raises and leaves both groups
    // open for the calls below.
    EXPECT_THROW(um->undo(), Exception);
    um->endUndoGrouping();
    um->endUndoGrouping();
    EXPECT_THROW(um->endUndoGrouping(), Exception);
    EXPECT_THROW(um->enableUndoRegistration(), Exception);
    EXPECT_TRUE(um->canUndo());
    um->undo();
    EXPECT_FALSE(um->canUndo());
}

TEST(UndoManager, RegistrationComesBackOnWhenALoaderThrows)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    try {
        // The guard's destructor runs while the exception unwinds, so registration is on again
        // before the handler is reached.
        UndoManager::DisabledRegistration off(um.get());
        doc->setText("loaded");
        EXPECT_FALSE(um->isUndoRegistrationEnabled());
        Exception::raise(Exception::GenericException, "damaged file");
    } catch (const Exception &) {
    }
    EXPECT_TRUE(um->isUndoRegistrationEnabled());
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_FALSE(um->canUndo());
    UndoManager::DisabledRegistration none(nullptr);
}

TEST(UndoManager, UndoFirstClosesTheOpenTopLevelGroup)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    doc->setText("a");
    ASSERT_EQ(um->groupingLevel(), 1);
    EXPECT_TRUE(um->canUndo());
    // The change still sits in an open group at level 1. undo closes it first, making it a step
    // that can be undone.
    um->undo();
    EXPECT_EQ(doc->m_text, "");
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_TRUE(um->canRedo());
}

TEST(UndoManager, UndoWhileUndoingRaisesAndLeavesAConsistentState)
{
    auto um = make<UndoManager>();
    QString raised;
    um->beginUndoGrouping();
    um->registerUndo(nullptr, [&] {
        EXPECT_TRUE(um->isUndoing());
        // The inner undo must raise while the outer one is running. Catching it inside the action
        // lets the outer undo end normally.
        try {
            um->undo();
        } catch (const Exception &e) {
            raised = e.name();
        }
    });
    um->endUndoGrouping();
    um->undo();
    EXPECT_EQ(raised, "NSInternalInconsistencyException");
    EXPECT_FALSE(um->isUndoing());
    EXPECT_EQ(um->groupingLevel(), 0);
}

TEST(UndoManager, ActionThatThrowsStillLeavesTheUndoingState)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    um->beginUndoGrouping();
    doc->setText("a");
    // Registered last, so it runs first and throws before setText("") has its turn.
    um->registerUndo(nullptr, [] { Exception::raise(Exception::GenericException, "boom"); });
    um->endUndoGrouping();
    EXPECT_THROW(um->undo(), Exception);
    EXPECT_FALSE(um->isUndoing());
    EXPECT_EQ(um->groupingLevel(), 0);
    // Nothing was undone before the throw (actions run newest first), so
    // nothing landed on the redo stack either.
    EXPECT_EQ(doc->m_text, "a");
}

TEST(UndoManager, RemoveAllActionsWithTargetLeavesOtherTargets)
{
    auto um = make<UndoManager>();
    auto a = make<Doc>(um.get());
    auto b = make<Doc>(um.get());
    inEvent([&] {
        a->setText("a1");
        b->setText("b1");
    });
    inEvent([&] { a->setText("a2"); });
    ASSERT_EQ(um->undoCount(), 2);
    // The first step holds a1 and b1 and stays with b's action alone; the second held only a2 and
    // disappears. Undoing therefore resets b and leaves a at "a2".
    um->removeAllActionsWithTarget(a.get());
    EXPECT_EQ(um->undoCount(), 1); // the step that held only a's action is gone
    um->undo();
    EXPECT_EQ(b->m_text, "");
    EXPECT_EQ(a->m_text, "a2");
    EXPECT_FALSE(um->canUndo());
}

TEST(UndoManager, ActionOfADeadTargetIsDropped)
{
    auto um = make<UndoManager>();
    auto keep = make<Doc>(um.get());
    int calls = 0;
    {
        // With no manager the destructor cannot withdraw the actions, so the manager has to notice
        // by itself that the target is dead.
        auto gone = make<Doc>(nullptr); // registers nothing on its own, removes nothing
        gone->m_um = nullptr;
        inEvent([&] {
            keep->setText("k");
            um->registerUndo<Doc>(gone.get(), [&](Doc &) { ++calls; });
        });
        inEvent([&] { um->registerUndo<Doc>(gone.get(), [&](Doc &) { ++calls; }); });
        um->registerUndo(static_cast<const RefCounted *>(gone.get()), [&] { ++calls; });
        // Three steps now exist: keep with gone, gone alone, and gone alone again from outside an
        // event, closed here by hand.
        um->endTopLevelGroupings();
    }
    EXPECT_EQ(um->undoCount(), 3);
    // Only dead actions in the top steps: they are skipped entirely.
    EXPECT_TRUE(um->canUndo());
    // undoCount still counts the two dead steps, but one undo passes over them and reaches the
    // change of keep.
    um->undo();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(keep->m_text, "");
    EXPECT_FALSE(um->canUndo());
}

TEST(UndoManager, WillCloseFiresPerGroupAndItsRegistrationsJoinTheGroup)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    int closes = 0, opens = 0;
    bool flushedOnce = false;
    auto &nc = NotificationCenter::defaultCenter();
    // Only the address of observer is used, as the identity for removal; its value is never read.
    int observer;
    nc.addObserver(&observer, UndoManager::DidOpenUndoGroupNotification, um.get(),
                   [&](const Notification &) { ++opens; });
    nc.addObserver(&observer, UndoManager::WillCloseUndoGroupNotification, um.get(),
                   [&](const Notification &n) {
                       EXPECT_EQ(n.senderAs<UndoManager>(), um.get());
                       ++closes;
                       // The outline flushes here, and the flush may register.
                       if (!flushedOnce && um->groupingLevel() == 1 && !um->isUndoing()) {
                           // Set before setText so the flush happens once. At level 1 the outer
                           // group is about to close but still open, so "flushed" joins it; the
                           // inner group closes at level 2 and is passed over.
                           flushedOnce = true;
                           doc->setText("flushed");
                       }
                   });
    inEvent([&] {
        doc->setText("a");
        um->beginUndoGrouping();
        doc->setText("ab");
        um->endUndoGrouping();
    });
    // The notification center is shared by the process and the lambdas refer to locals, so they
    // must be removed before the test ends.
    nc.removeObserver(&observer);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(um->undoCount(), 1);
    EXPECT_EQ(doc->m_text, "flushed");
    um->undo();
    EXPECT_EQ(doc->m_text, "");
}

TEST(UndoManager, NotificationsAroundUndoAndRedo)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    QStringList seen;
    int observer;
    for (const QString &name : {UndoManager::WillUndoChangeNotification, UndoManager::DidUndoChangeNotification,
                                UndoManager::WillRedoChangeNotification, UndoManager::DidRedoChangeNotification}) {
        NotificationCenter::defaultCenter().addObserver(&observer, name, um.get(), [&](const Notification &n) {
            seen << n.name.mid(QStringLiteral("NSUndoManager").size());
            if (n.name == UndoManager::DidUndoChangeNotification)
                EXPECT_TRUE(um->isUndoing()); // observers that flush still see it
            if (n.name == UndoManager::WillUndoChangeNotification)
                EXPECT_FALSE(um->isUndoing());
        });
    }
    inEvent([&] { doc->setText("a"); });
    // The name goes to the newest step even though its event has returned, and moves with the step
    // between the undo and redo sides.
    um->setActionName("Typing");
    um->undo();
    EXPECT_EQ(um->redoActionName(), "Typing");
    EXPECT_FALSE(um->isUndoing());
    EXPECT_EQ(um->redoMenuItemTitle(), "Redo Typing");
    EXPECT_EQ(um->undoMenuItemTitle(), "Undo");
    um->redo();
    EXPECT_EQ(um->undoActionName(), "Typing");
    NotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(seen, QStringList({"WillUndoChangeNotification", "DidUndoChangeNotification",
                                 "WillRedoChangeNotification", "DidRedoChangeNotification"}));
}

TEST(UndoManager, NewRegistrationClearsRedoAndLevelsDropOldSteps)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    // With a limit of 2 the third step pushes out the oldest, so "a" can no longer be undone to
    // the empty text.
    um->setLevelsOfUndo(2);
    for (const char *t : {"a", "ab", "abc"})
        inEvent([&] { doc->setText(t); });
    EXPECT_EQ(um->undoCount(), 2);
    um->undo();
    EXPECT_TRUE(um->canRedo());
    inEvent([&] { doc->setText("x"); });
    EXPECT_FALSE(um->canRedo());
}

TEST(UndoManager, WithoutGroupingByEventAGroupSpansEventsUntilClosedExplicitly)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    um->setGroupsByEvent(false);
    // With grouping by event off, neither the end of the event nor a pass closes the group, so the
    // second change lands in it too.
    inEvent([&] { doc->setText("a"); });
    settle();
    inEvent([&] { doc->setText("ab"); });
    EXPECT_EQ(um->groupingLevel(), 1);
    UndoManager::endTopLevelGroupings();
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_EQ(um->undoCount(), 1);
}

TEST(UndoManager, ChangeCountMarksWhetherTheLastActionIsStillNewest)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    inEvent([&] { doc->setText("a"); });
    // An unchanged count tells a caller that its last registration is still the newest; undoing
    // changes it.
    const quint64 mark = um->changeCount();
    settle();
    EXPECT_EQ(um->changeCount(), mark); // closing a group does not end a typing run
    um->undo();
    EXPECT_NE(um->changeCount(), mark);
}

TEST(UndoManager, RemoveAllActionsFromAnActionsArgumentDestructorIsSafe)
{
    auto um = make<UndoManager>();
    struct Arg : RefCounted {
        UndoManager *um;
        const RefCounted *target;
        ~Arg() override { um->removeAllActionsWithTarget(target); }
    };
    auto doc = make<Doc>(um.get());
    {
        auto arg = make<Arg>();
        arg->um = um.get();
        arg->target = doc.get();
        // The action's copy becomes the last reference to arg when the block ends.
        // removeAllActions then destroys arg, whose destructor calls back into the manager in the
        // middle of the removal.
        um->registerUndo(doc.get(), [arg] {});
    }
    UndoManager::endTopLevelGroupings();
    um->removeAllActions();
    EXPECT_FALSE(um->canUndo());
}

} // namespace

// A consequence of the newest step joins it: undone and redone with it, under
// its name, as a new state. Nothing to join records nothing; an open group
// takes the change as usual.
TEST(UndoManager, JoiningTheNewestStep)
{
    auto um = make<UndoManager>();
    auto doc = make<Doc>(um.get());
    auto other = make<Doc>(um.get());
    {
        UndoManager::JoiningNewestStep join(um.get());
        // The text does change, but with no step to join the change is not recorded; that is why
        // "read" remains after the undo further down.
        other->setText("read");
    }
    EXPECT_FALSE(um->canUndo()) << "no step to join: nothing recorded";
    EXPECT_TRUE(um->isUndoRegistrationEnabled());

    inEvent([&] {
        doc->setText("typed");
        um->setActionName(QStringLiteral("Typing"));
    });
    settle();
    const quint64 typed = um->stateSerial();
    {
        UndoManager::JoiningNewestStep join(um.get());
    }
    EXPECT_EQ(um->stateSerial(), typed) << "joined by nothing, the step is as it was";
    {
        // Leaving the block adds the change to the "Typing" step, so the count stays 1 while the
        // serial moves on.
        UndoManager::JoiningNewestStep join(um.get());
        other->setText("sorted");
    }
    EXPECT_EQ(um->undoCount(), 1);
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Typing"));
    EXPECT_NE(um->stateSerial(), typed) << "a new state";
    um->undo();
    EXPECT_EQ(doc->m_text, QString());
    EXPECT_EQ(other->m_text, QStringLiteral("read"));
    um->redo();
    EXPECT_EQ(doc->m_text, QStringLiteral("typed"));
    EXPECT_EQ(other->m_text, QStringLiteral("sorted"));
    EXPECT_EQ(um->redoActionName(), QString());
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Typing"));

    inEvent([&] {
        doc->setText("more");
        um->setActionName(QStringLiteral("Paste"));
        // The event's group is already open here, so "within" goes into the "Paste" step and not
        // into "Typing".
        UndoManager::JoiningNewestStep join(um.get());
        other->setText("within");
    });
    settle();
    EXPECT_EQ(um->undoCount(), 2) << "inside an open group the change joins that group";
    um->undo();
    EXPECT_EQ(other->m_text, QStringLiteral("sorted"));
}
