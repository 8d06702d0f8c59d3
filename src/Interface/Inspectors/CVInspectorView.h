#pragma once

#include "Platform/AppKit/Responder.h"

#include <QWidget>

// A pane's root view that puts its controller into the responder chain
// right after itself: actions sent from the pane's controls reach the
// controller before anything above the view.
class CVInspectorView : public QWidget, public platform::Responder {
    Q_OBJECT
public:
    explicit CVInspectorView(QWidget *parent = nullptr);
    ~CVInspectorView() override;

    platform::Responder *controller() const { return m_controller.get(); }
    // The controller takes the view's next responder as its own.
    void setController(platform::Responder *controller);

    platform::Responder *nextResponder() const override;
    // The responder after the controller (after the view when there is none).
    platform::Responder *followingResponder() const;
    void setNextResponder(platform::Responder *responder);

private:
    platform::ResponderPointer m_controller;
    platform::ResponderPointer m_next;
    bool m_hasExplicitNext = false;
};
