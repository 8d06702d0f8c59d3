#pragma once

#include "Platform/AppKit/Responder.h"

#include <QWidget>

#include <memory>

namespace platform {

class Timer;

// A small up/down control drawn with the style's spin-box arrows: a double
// value kept within minimum and maximum, moved by the increment; a held
// arrow repeats (after 0.5 s, then every 0.1 s, on the shared timer source).
// Each step sends the action to the target. Given a focus policy, it takes
// Up and Down (Page Up/Down, Home and End too) as clicks on its arrows; a screen reader
// finds a spin button with its value, named by its accessible name.
class Stepper : public QWidget, public Responder {
    Q_OBJECT
public:
    explicit Stepper(QWidget *parent = nullptr);
    ~Stepper() override;

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double minValue() const { return m_minimum; }
    void setMinValue(double value);
    double maxValue() const { return m_maximum; }
    void setMaxValue(double value);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool repeats) { m_autorepeat = repeats; }

    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    Responder *target() const { return m_target.get(); }
    void setTarget(Responder *target) { m_target = target; }

    // One step up or down, then the action, as a click on that arrow does.
    void step(bool up);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void stopRepeating();

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 59;
    double m_increment = 1;
    bool m_autorepeat = true;
    int m_pressed = 0; // 1 up, -1 down
    QString m_action;
    ResponderPointer m_target;
    std::unique_ptr<Timer> m_repeat;
};

} // namespace platform
