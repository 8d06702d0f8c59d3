#pragma once

#include "Platform/AppKit/Responder.h"

#include <QBrush>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QVariant>

#include <functional>

class QMimeData;

// A colour well: shows a colour (or a pattern) and edits it with the shared
// colour panel. A click makes it the active well, which alone takes the
// panel's changes (others, and the first responder, do not see them) until
// it is clicked again, disabled, hidden or another well becomes active.
// Colours drag out of it and drop onto it. Each change sends the well's
// action (or calls `colorChanged`).
class VAColorWell : public QFrame, public platform::Responder {
    Q_OBJECT
public:
    explicit VAColorWell(QWidget *parent = nullptr);
    ~VAColorWell() override;

    // Every well of the application is made here, so that one subclass can
    // stand in for all of them (the start-up hooks install it).
    using Factory = std::function<VAColorWell *(QWidget *parent)>;
    static VAColorWell *create(QWidget *parent = nullptr);
    // Answers the previous factory; an empty one makes plain wells.
    static Factory setFactory(Factory factory);

    static bool hasActiveColorWell();
    static VAColorWell *activeColorWell();

    QColor color() const { return m_brush.color(); }
    QBrush brush() const { return m_brush; }
    bool isPatternColor() const { return m_brush.style() == Qt::TexturePattern; }
    // Shows it without sending the action.
    void setColor(const QColor &color);
    void setBrush(const QBrush &brush);
    // The colour as a value a style or document keeps: a platform::PatternColor
    // when the well holds a pattern, else the QColor. Setting it shows any
    // colour value (a pattern too) without sending the action.
    QVariant colorValue() const;
    void setColorValue(const QVariant &value);

    bool isActive() const { return activeColorWell() == this; }
    void activate(bool exclusive = true);
    void deactivate();
    // What a click does: activates it, or lets go when it is active.
    void toggleActive();

    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    platform::Responder *target() const { return m_target.get(); }
    void setTarget(platform::Responder *target) { m_target = target; }

    // The responder-chain action the colour panel sends.
    void changeColor(QObject *sender);

signals:
    void colorChanged(const QBrush &brush);

protected:
    // Drops: colours by default; subclasses add kinds (image files as patterns).
    virtual bool canAcceptMimeData(const QMimeData *data) const;
    virtual bool takeMimeData(const QMimeData *data);
    void userChangedBrush(const QBrush &brush);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QBrush m_brush;
    QString m_action;
    platform::ResponderPointer m_target;
    QPoint m_pressAt;
    bool m_pressed = false;
};
