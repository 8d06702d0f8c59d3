/*
 * Checks the panel that reports a long operation, using a clock the tests move by hand so that no
 * real time has to pass. An operation is started for a window, work() then advances the clock and
 * reports progress, and the panel appears and paints from inside that call. Once the event loop
 * runs again, the operation counts as over, so a test must not process events while it still
 * expects the panel. The indicator is shared by the whole process, which is why the fixture ends
 * any operation left running.
 */
#include "Interface/CVLongOperationIndicator.h"
#include "Interface/CVLongOperationIndicatorView.h"
#include "Interface/CVWindowController.h"
#include "Platform/Foundation/Clock.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class LongOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before any operation starts, so that its start time and later ticks come from
        // the same clock.
        platform::Clock::setShared(&clock);
        // Both windows have to be visible, because an operation started for a hidden one is
        // ignored.
        for (QMainWindow *w : {&first, &second}) {
            w->resize(400, 300);
            w->show();
        }
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Ends the operation while its window and clock still exist; both are members of the
        // fixture and go away after this.
        CVWindowController::finishedLongOperation();
        // The shared pointer refers to a member, so it has to be cleared before the fixture is
        // destroyed.
        platform::Clock::setShared(nullptr);
    }
    // The operation's progress point after seconds more of work.
    void work(double seconds)
    {
        // The clock moves first, so that the tick already sees the new time.
        clock.advance(seconds);
        CVWindowController::longOperationTick();
    }
    CVLongOperationIndicator &indicator() { return CVLongOperationIndicator::shared(); }
    CVLongOperationIndicatorView *panel() { return indicator().view(); }

    platform::ManualClock clock;
    QMainWindow first, second;
};

TEST_F(LongOperationTest, AShortOperationShowsNothing)
{
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving"), 1, &first);
    ASSERT_TRUE(indicator().isArmed());
    // Taken after the start and compared after the ticks, which shows that 0.3 seconds of work
    // paint nothing, not even out of sight.
    const int paints = panel()->paintCount();
    work(0.2);
    work(0.1);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->paintCount(), paints);
    QApplication::processEvents(); // the event loop runs again: over
    EXPECT_FALSE(indicator().isArmed());
}

TEST_F(LongOperationTest, ALongOperationFadesInFromHalfASecond)
{
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving"), 1, &first);
    work(0.45);
    EXPECT_FALSE(panel()->isVisible());
    struct Step {
        double by;
        double alpha;
    };
    // The steps are relative to the 0.45 already passed: the panel shows at 0.5 with shade 0,
    // reaches 0.425 at 0.625 and 0.85 at 0.75, and stays at 0.85 at 2.0. The fade thus takes a
    // quarter of a second, and half of it gives half the shade.
    for (const Step &step : {Step{0.05, 0.0}, Step{0.125, 0.425}, Step{0.125, 0.85}, Step{1.25, 0.85}}) {
        const int paints = panel()->paintCount();
        work(step.by);
        EXPECT_TRUE(panel()->isVisible());
        EXPECT_NEAR(panel()->alpha(), step.alpha, 1e-9);
        EXPECT_GT(panel()->paintCount(), paints); // painted at once, no event loop needed
    }
    EXPECT_EQ(panel()->parentWidget(), &first);
    // Centred on the window.
    const QRect r = panel()->geometry();
    // One pixel of slack is allowed because the centre of a whole-pixel rectangle may be rounded.
    EXPECT_LE(std::abs(r.center().x() - first.width() / 2), 1);
    EXPECT_LE(std::abs(r.center().y() - first.height() / 2), 1);
    QApplication::processEvents();
    EXPECT_FALSE(panel()->isVisible());
}

// Progress points come far more often than the spinner turns: the panel is
// painted when its turn, its shade or its title changes, not at each point
// (painting it draws the window beneath it as well).
TEST_F(LongOperationTest, ItPaintsOnlyWhenItsLookChanges)
{
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Selecting"), 1, &first);
    // The extra 0.02 is part of the set-up: the fifty ticks below run from 1.02 to 1.07, a stretch
    // in which the spinner does not turn.
    work(1.02); // shown at full shade
    ASSERT_TRUE(panel()->isVisible());
    const int shown = panel()->paintCount();
    for (int i = 0; i < 50; ++i)
        work(0.001); // within one turn of the spinner
    EXPECT_EQ(panel()->paintCount(), shown);
    work(0.1);
    EXPECT_EQ(panel()->paintCount(), shown + 1) << "the spinner turned";
    CVWindowController::continuingLongOperation(QStringLiteral("Selecting more"));
    EXPECT_EQ(panel()->paintCount(), shown + 2) << "a new title shows at once";
    work(0.001);
    // A further tick with the same title and spinner position adds no paint.
    EXPECT_EQ(panel()->paintCount(), shown + 2);
}

TEST_F(LongOperationTest, AnotherWindowMovesItTheSameWindowRetitles)
{
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving"), 1, &first);
    work(1);
    const int width = panel()->width();
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving a longer title"), 1, &first);
    EXPECT_EQ(indicator().documentWindow(), &first);
    EXPECT_EQ(panel()->title(), QStringLiteral("Saving a longer title"));
    EXPECT_GT(panel()->width(), width);
    EXPECT_TRUE(panel()->isVisible()); // still the same operation
    const QRect wide = panel()->geometry();
    CVWindowController::continuingLongOperation(QStringLiteral("Saving a longer title"));
    // Repeating the same title leaves the size and place of the panel alone.
    EXPECT_EQ(panel()->geometry(), wide);

    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Exporting"), 1, &second);
    EXPECT_EQ(indicator().documentWindow(), &second);
    EXPECT_EQ(panel()->parentWidget(), &second);
    // Moving to another window starts the waiting time afresh, although the first operation had
    // long been on show.
    EXPECT_FALSE(panel()->isVisible()); // a new operation: hidden for its first half second
    work(0.6);
    EXPECT_TRUE(panel()->isVisible());

    // Closing another window leaves it; closing its own ends it.
    CVWindowController::finishedLongOperationForWindow(&first);
    EXPECT_TRUE(indicator().isArmed());
    CVWindowController::finishedLongOperationForWindow(&second);
    EXPECT_FALSE(indicator().isArmed());
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(LongOperationTest, ItEndsInsideAModalDialogsLoopAndNeedsAVisibleWindow)
{
    QMainWindow hidden;
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving"), 1, &hidden);
    // The window was never shown, so there is nothing to put a panel on and the indicator does not
    // arm.
    EXPECT_FALSE(indicator().isArmed());

    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Saving"), 1, &first);
    QDialog dialog(&first);
    // Starts as true, so the check at the end passes only if the probe really ran and found the
    // indicator disarmed.
    bool armedInside = true;
    QTimer probe; // a timer like the indicator's, started after it
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        armedInside = indicator().isArmed();
        dialog.reject();
    });
    // Started after the operation, so the indicator's own timer is due first when the dialog's
    // loop begins.
    probe.start(0);
    dialog.exec();
    EXPECT_FALSE(armedInside);
}

TEST_F(LongOperationTest, WithoutADocumentWindowItMakesItsOwn)
{
    // A QPointer becomes null when its widget is deleted, which is how the end of the test sees
    // that the window is gone.
    QPointer<QWidget> window = CVWindowController::startingLongOperationControlSize(QStringLiteral("Upgrading"), 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(200, 100));
    EXPECT_EQ(indicator().documentWindow(), window.data());
    work(1);
    EXPECT_TRUE(panel()->isVisible());
    CVWindowController::finishedLongOperation();
    QApplication::processEvents();
    // Outside a running event loop, processEvents() does not carry out deleteLater(), so the
    // deferred deletions are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(LongOperationTest, AReaderFindsABusyProgressBarNamedByItsTitle)
{
    CVWindowController::startingLongOperationControlSizeInWindow(QStringLiteral("Expanding"), 1, &first);
    work(0.6);
    ASSERT_TRUE(panel()->isVisible());
    QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(panel());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->role(), QAccessible::ProgressBar);
    EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("Expanding"));
    EXPECT_TRUE(reading->state().busy);

    CVWindowController::continuingLongOperation(QStringLiteral("Compressing"));
    // The interface obtained earlier is asked again, so the name has to be read from the panel as
    // it is now and not kept from the first query.
    EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("Compressing"));

    QApplication::processEvents(); // the event loop runs again: over
    EXPECT_FALSE(reading->state().busy);
}

} // namespace
