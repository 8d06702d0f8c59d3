#pragma once

#include "Platform/AppKit/Responder.h"

#include <QObject>

class QWidget;

namespace platform {

// Lets text widgets that are no responders of their own (our text view, Qt's
// line and text edits) answer the editing actions of the menus ("copy:",
// "paste:", "selectAll:", ...) when they have focus. Made on first need,
// owned by the widget; its next responder is the nearest one above it.
class TextWidgetResponder : public QObject, public Responder {
    Q_OBJECT
public:
    // The widget's adaptor, or null for a widget that is no text widget.
    static TextWidgetResponder *forWidget(QWidget *widget);

    bool respondsToAction(const QString &action) const override;
    bool performAction(const QString &action, QObject *sender) override;
    Responder *nextResponder() const override;
    bool validateUserInterfaceItem(UserInterfaceItem &item) override;

private:
    explicit TextWidgetResponder(QWidget *widget);
    QWidget *m_widget;
};

} // namespace platform
