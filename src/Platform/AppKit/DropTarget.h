#pragma once

#include "Platform/AppKit/DraggingInfo.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QWidget;

namespace platform {

class DraggingDestination;

// Turns a widget's Qt drag events into the destination's messages: entered,
// updated, exited, prepare, perform, conclude. Only drags that offer one of
// the registered pasteboard types reach the destination; others are refused
// without looking at their data.
class DropTarget : public QObject {
    Q_OBJECT
public:
    // The destination is not retained; it must outlive the registration or
    // unregister first. Answers the widget's drop target (a child of it).
    static DropTarget *registerForDraggedTypes(QWidget *widget, const QStringList &types,
                                               DraggingDestination *destination);
    static void unregisterDraggedTypes(QWidget *widget);
    static DropTarget *forWidget(QWidget *widget);

    QStringList registeredDraggedTypes() const { return m_types; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DropTarget(QWidget *widget, const QStringList &types, DraggingDestination *destination);
    bool offersRegisteredType(const QDropEvent &event) const;

    QWidget *m_widget;
    QStringList m_types;
    DraggingDestination *m_destination;
    std::optional<DraggingInfo> m_last;
    DragOperation m_operation = DragOperationNone;
};

} // namespace platform
