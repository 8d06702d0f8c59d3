/*
 * Checks a text field tied to a stepper, in both directions: a value set or typed in the field
 * moves the stepper, and a click on the stepper changes the field and sends the field's action.
 * The field also passes its formatter's step and limits on to the stepper, and its enabled state
 * on to the stepper and a label control. Each test builds its own Field, which connects the two
 * widgets before anything is set.
 */
#include "Editing/CVStepperTextField.h"
#include "Model/CVLengthFormatter.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVSteppingFormatter.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

using platform::make;
using platform::Ref;

namespace {

// Receives the field's action by the name registered here, and keeps how often it came and from
// whom.
class ActionTarget : public QObject, public platform::Responder {
public:
    ActionTarget()
    {
        addActionHandler(QStringLiteral("marginChanged:"), [this](QObject *sender) {
            ++count;
            this->sender = sender;
        });
    }
    int count = 0;
    QObject *sender = nullptr;
};

// Plain numbers that answer only the step.
class StepOnlyFormatter : public CVFormatter, public CVSteppingFormatter {
public:
    QString stringForObjectValue(const CVObjectValue &value) const override
    {
        return QString::number(value.decimalNumber().doubleValue());
    }
    // Text that is no number gives false and leaves the value as it was; a null value pointer asks
    // only whether the text parses.
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *) const override
    {
        bool ok = false;
        const double number = string.toDouble(&ok);
        if (ok && value)
            *value = CVObjectValue(platform::DecimalNumber::fromDouble(number));
        return ok;
    }
    // Equality is identity, so two formatters of this class never count as the same one.
    bool isEqualToFormatter(const CVFormatter *other) const override { return other == this; }
    // Only the increment is announced, so the stepper's limits have to stay as they were.
    unsigned steppingCapabilities() const override { return AnswersPreferredIncrement; }
    double preferredIncrement() const override { return 0.25; }
};

// Still inherits an increment of 0.25 but announces nothing. A field that went by the method
// instead of the capabilities would wrongly step by 0.25.
class PlainFormatter : public StepOnlyFormatter {
public:
    unsigned steppingCapabilities() const override { return 0; }
};

struct Field {
    CVStepperTextField field;
    platform::Stepper stepper;
    Field()
    {
        // Room enough for the values the tests set, so that no result is a clamped one.
        stepper.setMaxValue(1000);
        field.setStepper(&stepper);
    }
};

} // namespace

TEST(StepperTextField, EverySetterAndTheEndOfTypingMoveTheStepper)
{
    Field f;
    struct Case {
        const char *what;
        std::function<void(CVStepperTextField &)> set;
        // The fractions used, 12.5 and 3.5, are exact in binary even as float, so the values can
        // be compared for equality.
        double value;
    } cases[] = {
        {"double", [](CVStepperTextField &t) { t.setDoubleValue(12.5); }, 12.5},
        {"float", [](CVStepperTextField &t) { t.setFloatValue(3.5f); }, 3.5},
        {"int", [](CVStepperTextField &t) { t.setIntValue(7); }, 7},
        {"object", [](CVStepperTextField &t) { t.setObjectValue(9.0); }, 9},
        {"string", [](CVStepperTextField &t) { t.setStringValue(QStringLiteral("11")); }, 11},
        {"typed", [](CVStepperTextField &t) {
             t.setText(QStringLiteral("21"));
             // Setting the text alone does not end an edit; the signal is sent by hand in place of
             // Return or a loss of focus.
             emit t.editingFinished();
         }, 21},
    };
    for (const Case &c : cases) {
        c.set(f.field);
        EXPECT_EQ(f.stepper.doubleValue(), c.value) << c.what;
    }
}

TEST(StepperTextField, AStepperClickChangesTheFieldAndSendsItsActionOnce)
{
    Field f;
    ActionTarget target;
    f.field.setTarget(&target);
    f.field.setAction(QStringLiteral("marginChanged:"));
    f.field.setDoubleValue(10);
    // One step up from 10 with the increment of 1. The target must see the field as the sender,
    // not the stepper that was clicked.
    f.stepper.step(true);
    EXPECT_EQ(f.field.doubleValue(), 11);
    EXPECT_EQ(target.count, 1);
    EXPECT_EQ(target.sender, &f.field);

    // A replaced stepper no longer drives the field.
    platform::Stepper other;
    other.setMaxValue(1000);
    f.field.setStepper(&other);
    EXPECT_EQ(f.stepper.target(), nullptr);
    EXPECT_TRUE(f.stepper.action().isEmpty());
    // The new stepper takes over the field's value when it is attached. The count of 2 further
    // down shows that attaching sent no action: one came from each click.
    EXPECT_EQ(other.doubleValue(), 11);
    other.step(false);
    EXPECT_EQ(f.field.doubleValue(), 10);
    EXPECT_EQ(target.count, 2);
}

TEST(StepperTextField, TheFormatterGivesTheStepAndLimitsItAnswers)
{
    Field f;
    f.stepper.setMinValue(-5);
    f.stepper.setMaxValue(500);
    // Set to 3 so that the change to 1 can be seen: a formatter without an increment resets the
    // step, while the limits of -5 and 500 stay.
    f.stepper.setIncrement(3);
    auto plain = make<PlainFormatter>();
    f.field.setFormatter(plain.get());
    EXPECT_EQ(f.stepper.increment(), 1);
    EXPECT_EQ(f.stepper.minValue(), -5);
    EXPECT_EQ(f.stepper.maxValue(), 500);

    auto stepOnly = make<StepOnlyFormatter>();
    f.field.setFormatter(stepOnly.get());
    EXPECT_EQ(f.stepper.increment(), 0.25);
    EXPECT_EQ(f.stepper.maxValue(), 500);

    auto length = make<CVLengthFormatter>(QStringLiteral("0.3"), CVLengthFormatter::lengthUnitDescriptors(),
                                          CVPointsUnitName, CVPointsUnitName);
    // This formatter has limits of its own, so 0 and 720 replace the -5 and 500 that outlasted the
    // first two.
    length->setMinValue(0);
    length->setMaxValue(720);
    f.field.setFormatter(length.get());
    EXPECT_EQ(f.stepper.increment(), length->preferredIncrement());
    EXPECT_EQ(f.stepper.minValue(), 0);
    EXPECT_EQ(f.stepper.maxValue(), 720);

    // The formatter reads what is typed.
    f.field.setText(QStringLiteral("1 in"));
    emit f.field.editingFinished();
    // An inch is 72 points, well inside the limit of 720.
    EXPECT_EQ(f.stepper.doubleValue(), 72);
}

TEST(StepperTextField, DisablingGreysATextLabelAndDisablesOtherLabels)
{
    Field f;
    platform::TextField textLabel;
    QLabel plainLabel(QStringLiteral("Top"));
    QCheckBox box(QStringLiteral("Top"));
    // A text field and a QLabel stay enabled and just take the disabled colour; a check box, which
    // can be clicked, is really disabled.
    struct Case {
        QWidget *label;
        bool staysEnabled;
    } cases[] = {{&textLabel, true}, {&plainLabel, true}, {&box, false}};
    for (const Case &c : cases) {
        f.field.setLabelControl(c.label);
        f.field.setEnabled(false);
        EXPECT_FALSE(f.stepper.isEnabled());
        EXPECT_EQ(c.label->isEnabled(), c.staysEnabled);
        if (c.staysEnabled) {
            // The two widgets draw their text with different palette roles. The Active group is
            // read because the label is still enabled and so paints from it.
            const QPalette::ColorRole role = c.label == &textLabel ? QPalette::Text : QPalette::WindowText;
            EXPECT_EQ(c.label->palette().color(QPalette::Active, role), QPalette().color(QPalette::Disabled, role));
        }
        // Turned on again in each round, so the next label starts from an enabled field.
        f.field.setEnabled(true);
        EXPECT_TRUE(f.stepper.isEnabled());
        EXPECT_TRUE(c.label->isEnabled());
    }
}

TEST(StepperTextField, LabelsAreReadAndSetThroughTheLabelControl)
{
    Field f;
    QStringList logged;
    auto previous = platform::setLogHandler([&](const QString &line) { logged << line; });
    f.field.setLabel(QStringLiteral("Left"));
    // The handler refers to the local list, so the earlier one goes back as soon as the call is
    // over.
    platform::setLogHandler(previous);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0],
              QStringLiteral("CVStepperTextField setLabel: - ignoring attempt to set a label because we don't have a label field."));
    EXPECT_TRUE(f.field.label().isEmpty());

    QCheckBox box;
    platform::TextField text;
    // The casts give both list entries one type, without which the braced list could not be
    // deduced.
    for (QWidget *control : {static_cast<QWidget *>(&box), static_cast<QWidget *>(&text)}) {
        f.field.setLabelControl(control);
        f.field.setLabel(QStringLiteral("Right"));
        EXPECT_EQ(f.field.label(), QStringLiteral("Right"));
    }
    // Read from the widgets themselves, which shows that the text went into the control and was
    // not merely kept by the field.
    EXPECT_EQ(box.text(), QStringLiteral("Right"));
    EXPECT_EQ(text.text(), QStringLiteral("Right"));
}
