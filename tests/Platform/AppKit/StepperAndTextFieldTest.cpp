/*
 * Tests a stepper's clicks and held arrows, and a text field that takes its value from the
 * stepper. A click or repeat changes the value within its limits and sends an action to the
 * target. Time is moved by hand through a replaceable timer source, so repeats are exact and no
 * test waits.
 */
#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <QTest>

using platform::Stepper;
using platform::TextField;

namespace {

// Counts the actions it performs and remembers the sender.
class ActionTarget : public QObject, public platform::Responder {
public:
    ActionTarget()
    {
        addActionHandler(QStringLiteral("stepped:"), [this](QObject *sender) {
            ++count;
            this->sender = sender;
        });
    }
    int count = 0;
    QObject *sender = nullptr;
};

struct ManualTimers {
    platform::ManualTimerSource source;
    // Swaps the shared timer source for the life of the object. Declare it before the stepper, so
    // that the source is destroyed after the timers' user.
    ManualTimers() { platform::TimerSource::setShared(&source); }
    ~ManualTimers() { platform::TimerSource::setShared(nullptr); }
};

} // namespace

TEST(Stepper, ClicksStepWithinTheLimitsAndSendTheActionEachTime)
{
    ManualTimers timers;
    Stepper stepper;
    stepper.resize(15, 22);
    stepper.setMinValue(0);
    stepper.setMaxValue(2);
    stepper.setIncrement(0.5);
    stepper.setDoubleValue(1);
    ActionTarget target;
    stepper.setTarget(&target);
    stepper.setAction(QStringLiteral("stepped:"));

    struct Case {
        QPoint at;
        // Points at y 3 hit the upper arrow of the 22-pixel control and y 19 the lower. From 1 in
        // steps of 0.5 the value goes 1.5, 2, 2, 1.5; the clamped click changes nothing but still
        // sends its action.
        double value;
    } cases[] = {{{7, 3}, 1.5}, {{7, 3}, 2}, {{7, 3}, 2} /* clamped */, {{7, 19}, 1.5}};
    int sent = 0;
    for (const Case &c : cases) {
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(stepper.doubleValue(), c.value);
        EXPECT_EQ(target.count, ++sent);
        EXPECT_EQ(target.sender, &stepper);
    }
    EXPECT_EQ(timers.source.activeTimerCount(), 0);

    // Limits clamp the value; a non-finite value is ignored.
    stepper.setMaxValue(1);
    // The value was 1.5, so lowering the maximum to 1 pulls it down at once.
    EXPECT_EQ(stepper.doubleValue(), 1);
    stepper.setDoubleValue(std::nan(""));
    EXPECT_EQ(stepper.doubleValue(), 1);
}

TEST(Stepper, AHeldArrowRepeatsUntilReleased)
{
    ManualTimers timers;
    Stepper stepper;
    stepper.resize(15, 22);
    stepper.setMaxValue(100);
    QTest::mousePress(&stepper, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(stepper.doubleValue(), 1);
    timers.source.advance(0.4);
    EXPECT_EQ(stepper.doubleValue(), 1);
    timers.source.advance(0.1); // 0.5 s: the first repeat
    EXPECT_EQ(stepper.doubleValue(), 2);
    timers.source.advance(0.3); // then every 0.1 s
    // The press gives 1 and the repeat at 0.5 s gives 2; those at 0.6, 0.7 and 0.8 s make it 5.
    EXPECT_EQ(stepper.doubleValue(), 5);
    QTest::mouseRelease(&stepper, Qt::LeftButton, {}, QPoint(7, 3));
    timers.source.advance(1);
    EXPECT_EQ(stepper.doubleValue(), 5);

    stepper.setAutorepeat(false);
    QTest::mousePress(&stepper, Qt::LeftButton, {}, QPoint(7, 19));
    timers.source.advance(1);
    QTest::mouseRelease(&stepper, Qt::LeftButton, {}, QPoint(7, 19));
    // Without autorepeat a full second of holding is a single step, from 5 to 4.
    EXPECT_EQ(stepper.doubleValue(), 4);
}

TEST(TextField, ValuesTextAndTheStepperAction)
{
    TextField field;
    field.setDoubleValue(2.5);
    EXPECT_EQ(field.text(), QStringLiteral("2.5"));
    field.setIntValue(3);
    EXPECT_EQ(field.doubleValue(), 3);
    field.setStringValue(QStringLiteral("not a number"));
    // Text that is no number reads as 0, while objectValue still returns the text.
    EXPECT_EQ(field.doubleValue(), 0);
    EXPECT_EQ(field.objectValue(), QVariant(QStringLiteral("not a number")));
    field.setObjectValue(7.25);
    EXPECT_EQ(field.objectValue(), QVariant(7.25));

    // The stepper's action reaches the field as its target.
    Stepper stepper;
    stepper.setMaxValue(100);
    stepper.setDoubleValue(41);
    stepper.setTarget(&field);
    stepper.setAction(QStringLiteral("takeDoubleValueFrom:"));
    // Steps up from 41 and sends the action; the field, as target, then reads 42 from the sender.
    stepper.step(true);
    EXPECT_EQ(field.doubleValue(), 42);

    // No action: nothing is sent.
    EXPECT_FALSE(field.sendAction());
}
