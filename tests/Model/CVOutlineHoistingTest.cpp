/*
 * Checks hoisting, the editable flag and the autosave timer of an outline, along with the undo
 * steps and notifications they cause. Changes run inside document.step, so each becomes at most
 * one undo step, and a recorder collects what the outline posts meanwhile. The autosave tests add
 * a timer source moved by hand and a preference in the shared user defaults, both of which have to
 * be put back afterwards.
 */
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/UserDefaults.h"
#include "RowTree.h"
#include "TestDocument.h"
#include "Varn/Style/VSStyleContext.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Each test starts with a few named rows, reached through the rows table, and an empty undo stack.
class HoistingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        rows = rowtree::build(outline.get(), QStringLiteral("A(B) C"));
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }

    TestDocument document;
    Ref<CVOutline> outline;
    QHash<QString, CVItem *> rows;
};

class AutosaveTest : public HoistingTest {
protected:
    void SetUp() override
    {
        // The manual source goes in before the outline is made, so no autosave timer of this
        // outline can run on real time.
        platform::TimerSource::setShared(&timers);
        HoistingTest::SetUp();
    }
    void TearDown() override
    {
        // Stops the timer while its source still exists: timers belongs to this class and is
        // destroyed before the outline in the base class.
        outline->invalidate();
        platform::TimerSource::setShared(nullptr);
        // The defaults are shared by the whole process, so a value left here would reach later
        // tests.
        defaults().removeObjectForKey(CVAutosaveSecondsKey);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

    platform::ManualTimerSource timers;
};

} // namespace

TEST_F(HoistingTest, StackPushesPopsAndUndoes)
{
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    // With nothing hoisted there is nothing to pop: no undo step and no notification.
    document.step([&] { outline->unhoist(); });
    EXPECT_FALSE(um()->canUndo());
    EXPECT_TRUE(recorder.names.isEmpty());

    // The stack grows to A, B and the pop leaves A, so three changes are posted. The first undo
    // brings B back on top, the second takes back the hoisting of B.
    document.step([&] { outline->hoistItem(rows.value("A")); });
    document.step([&] { outline->hoistItem(rows.value("B")); });
    document.step([&] { outline->unhoist(); });
    EXPECT_EQ(outline->hoistedRootItem(), rows.value("A"));
    EXPECT_EQ(recorder.operations(), QStringList(3, CVOutlineChangeRootItem));
    um()->undo();
    EXPECT_EQ(outline->hoistedRootItem(), rows.value("B"));
    um()->undo();
    EXPECT_EQ(outline->hoistedRootItem(), rows.value("A"));

    recorder.clear();
    // Setting an equal stack is no change, so nothing is posted.
    outline->setHoistedItems({rows.value("A")}); // the same stack
    EXPECT_TRUE(recorder.names.isEmpty());
    document.step([&] { outline->unhoistAll(); });
    EXPECT_FALSE(outline->isHoisted());
    EXPECT_EQ(outline->hoistedRootItem(), outline->rootItem());
    um()->undo();
    EXPECT_EQ(outline->hoistedItems(), QList<CVItem *>{rows.value("A")});
}

TEST_F(HoistingTest, ReadOnlyHoistingLeavesNoUndoStep)
{
    // A read-only outline can still be hoisted, as A ends up as the root, but the calls register
    // nothing to undo.
    outline->setIsEditable(false);
    document.step([&] {
        outline->hoistItem(rows.value("A"));
        outline->setHoistedItems({rows.value("A"), rows.value("B")});
        outline->unhoist();
    });
    EXPECT_EQ(outline->hoistedRootItem(), rows.value("A"));
    EXPECT_FALSE(um()->canUndo());
}

TEST_F(HoistingTest, QueuedRowNoticesGoOutBeforeTheNewRoot)
{
    outline->finishedLoadingIntoDocument(); // row notices are posted only after loading
    NotificationRecorder recorder(outline.get());
    document.step([&] {
        outline->deleteItems({rows.value("C")});
        outline->hoistItem(rows.value("A"));
        // Still inside the step, the hoist has sent out the waiting notices, yet the outline goes
        // on queuing for later edits in the same step.
        EXPECT_TRUE(outline->isQueuingNotifications());
    });
    // Guards the indexing below, which needs at least the children notice and the root change.
    ASSERT_GE(recorder.names.size(), 2);
    EXPECT_EQ(recorder.names[0], CVOutlineChildrenDidChangeNotification);
    EXPECT_EQ(recorder.operations().constLast(), CVOutlineChangeRootItem);
}

TEST_F(HoistingTest, EditableAndIntervalSettersUndo)
{
    outline->finishedLoadingIntoDocument(); // the style context asks the loaded outline
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    document.step([&] { outline->setIsEditableWithUndo(false); });
    document.step([&] { outline->setIsEditableWithUndo(false); }); // unchanged, still a step
    document.step([&] { outline->setAutosaveInterval(60); });
    document.step([&] { outline->setAutosaveInterval(60); }); // unchanged, no step
    // Two steps for the editable flag, the second without a change, and one for the interval of
    // 60. Just the real change of the flag is posted.
    EXPECT_EQ(um()->undoCount(), 3);
    EXPECT_EQ(recorder.operations(), QStringList{QStringLiteral("setIsEditable")});
    EXPECT_FALSE(recorder.userInfos[0].value(QStringLiteral("isEditable")).toBool());
    EXPECT_FALSE(outline->styleContext()->shouldAllowUserEdits());
    // Undo runs from the newest step: the interval returns to 0, then the two flag steps go back.
    // One redo brings back the first of them.
    um()->undo();
    EXPECT_EQ(outline->autosaveInterval(), 0.0f);
    um()->undo();
    um()->undo();
    EXPECT_TRUE(outline->isEditable());
    um()->redo();
    EXPECT_FALSE(outline->isEditable());
}

TEST_F(AutosaveTest, FiresEveryIntervalAndKeepsItsSchedule)
{
    EXPECT_FALSE(outline->startAutosaveTimer()); // interval 0 and preference 0
    defaults().setIntegerForKey(300, CVAutosaveSecondsKey);
    EXPECT_TRUE(outline->startAutosaveTimer());
    timers.advance(200);
    // Had this call restarted the timer at 200, the first autosave would fall at 500. It falls at
    // 200 + 99 + 1 = 300, and 600 more seconds bring two further ones.
    EXPECT_FALSE(outline->startAutosaveTimer()); // a running timer is not restarted
    timers.advance(99);
    EXPECT_EQ(document.autosaves, 0);
    timers.advance(1);
    EXPECT_EQ(document.autosaves, 1);
    timers.advance(600);
    EXPECT_EQ(document.autosaves, 3);

    // A changed preference restarts running timers at once.
    defaults().setIntegerForKey(50, CVAutosaveSecondsKey);
    // The running timer learns of the new preference through this notification, which the test
    // posts itself.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAutosaveSecondsPreferenceDidChange, nullptr);
    timers.advance(50);
    EXPECT_EQ(document.autosaves, 4);
    // The outline's own interval wins over the preference.
    outline->setAutosaveInterval(10);
    // Ten seconds are enough although the preference says 50, so setting the interval restarted
    // the running timer as well.
    timers.advance(10);
    EXPECT_EQ(document.autosaves, 5);

    outline->setAutosaveEnabled(false);
    EXPECT_FALSE(outline->isAutosaveTimerRunning());
    EXPECT_FALSE(outline->startAutosaveTimer());
    outline->setAutosaveEnabled(true);
    EXPECT_FALSE(outline->isAutosaveTimerRunning()); // switching on starts nothing
}

TEST_F(AutosaveTest, ReadOnlyOutlineStartsNoTimer)
{
    defaults().setIntegerForKey(300, CVAutosaveSecondsKey);
    outline->setIsEditable(false);
    EXPECT_FALSE(outline->startAutosaveTimer());
    outline->setIsEditable(true);
    EXPECT_TRUE(outline->startAutosaveTimer());
    outline->setIsEditable(false);
    // Turning read-only does not stop a timer by itself. The restart does: it drops the old timer
    // and then declines to start a new one.
    EXPECT_TRUE(outline->isAutosaveTimerRunning()); // keeps running until the next restart
    EXPECT_FALSE(outline->_restartExistingAutosaveTimer());
    EXPECT_FALSE(outline->isAutosaveTimerRunning());
    // Without a running timer the preference change starts nothing.
    outline->setIsEditable(true);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAutosaveSecondsPreferenceDidChange, nullptr);
    EXPECT_FALSE(outline->isAutosaveTimerRunning());
    outline->startAutosaveTimer();
    // Invalidating the outline stops a timer that was just started.
    outline->invalidate();
    EXPECT_FALSE(outline->isAutosaveTimerRunning());
}
