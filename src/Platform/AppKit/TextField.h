#pragma once

#include "Platform/AppKit/Responder.h"

#include <QLineEdit>
#include <QVariant>

#include <optional>

namespace platform {

// A one-line text field with a value, a target and an action. Subclasses
// format values through stringForDouble/doubleFromString (the formatter's
// place). Ending an edit (Return or losing focus) calls textDidEndEditing.
//
// setEnabled hides QWidget's: call it on the field's own type so subclasses
// can follow the state.
class TextField : public QLineEdit, public Responder {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);
    ~TextField() override;

    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    Responder *target() const { return m_target.get(); }
    void setTarget(Responder *target) { m_target = target; }
    // Sends the action to the target (or down the chain) with this field as
    // sender; false when there is no action or nobody performs it.
    bool sendAction();

    virtual QVariant objectValue() const;
    virtual void setObjectValue(const QVariant &value);
    QString stringValue() const { return text(); }
    virtual void setStringValue(const QString &string);
    virtual double doubleValue() const;
    virtual void setDoubleValue(double value);
    virtual void setFloatValue(float value);
    virtual void setIntValue(int value);

    virtual void setEnabled(bool enabled);
    // A label's text takes the colour of the given state, whatever its own.
    void changeColorAsIfEnabledStateWas(bool enabled);

    // The action a stepper (or any control with a double value) sends: the
    // field takes the sender's value.
    virtual void takeDoubleValueFrom(QObject *sender);
    virtual void textDidEndEditing();

protected:
    virtual QString stringForDouble(double value) const;
    virtual std::optional<double> doubleFromString(const QString &string) const;

private:
    QString m_action;
    ResponderPointer m_target;
};

} // namespace platform
