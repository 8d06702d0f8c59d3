#pragma once

#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/RefCounted.h"

#include <QPointer>

class CVFormatter;

// A number field that keeps a stepper and a label in step with itself: the
// stepper moves with every value set or typed, a stepper click changes the
// field and sends the field's action, the formatter gives the stepper its
// step and limits, and enabling the field enables the stepper and greys or
// enables the label. Panels (page margins) make it and connect the two.
class CVStepperTextField : public platform::TextField {
    Q_OBJECT
public:
    explicit CVStepperTextField(QWidget *parent = nullptr);
    ~CVStepperTextField() override;

    // The stepper and label take the field's enabled state (after a panel connects them).
    void awakeFromNib();

    platform::Stepper *stepper() const { return m_stepper.data(); }
    void setStepper(platform::Stepper *stepper);
    QWidget *labelControl() const { return m_labelControl.data(); }
    void setLabelControl(QWidget *control);
    QString label() const;
    void setLabel(const QString &label);

    CVFormatter *formatter() const { return m_formatter.get(); }
    void setFormatter(CVFormatter *formatter);

    void setObjectValue(const QVariant &value) override;
    void setStringValue(const QString &string) override;
    void setDoubleValue(double value) override;
    void setFloatValue(float value) override;
    void setIntValue(int value) override;
    void setEnabled(bool enabled) override;
    void takeDoubleValueFrom(QObject *sender) override;
    void textDidEndEditing() override;

protected:
    QString stringForDouble(double value) const override;
    std::optional<double> doubleFromString(const QString &string) const override;

private:
    void _synchronizeFormatterAndStepper();
    void moveStepper();

    QPointer<QWidget> m_labelControl;
    QPointer<platform::Stepper> m_stepper;
    platform::Ref<CVFormatter> m_formatter;
};
