#pragma once

#include "Platform/AppKit/DragOperation.h"
#include "Platform/Foundation/RefCounted.h"

#include <QPixmap>
#include <QPoint>
#include <QStringList>

class QMimeData;
class QWidget;

namespace platform {

class DraggingSource;
class Pasteboard;

// A drag this process runs (QDrag's nested loop). While it runs, drops in
// this process see its pasteboard and source directly. Promised files are
// written, when a destination first asks for them, into a private temporary
// folder and offered as file URIs (text/uri-list).
class DragSession {
public:
    // Drags what the pasteboard holds; answers the operation the drop took.
    static DragOperation dragPasteboard(QWidget *view, Pasteboard *pasteboard, DraggingSource *source,
                                        const QPixmap &image = {}, const QPoint &hotSpot = {});
    // Drags files the source writes on demand; the pasteboard (the drag
    // pasteboard when null) may carry more types besides.
    static DragOperation dragPromisedFilesOfTypes(QWidget *view, const QStringList &fileTypes, DraggingSource *source,
                                                  const QPixmap &image = {}, const QPoint &hotSpot = {},
                                                  Pasteboard *pasteboard = nullptr);

    // The drag running in this process, or null.
    static DragSession *current();
    Pasteboard *pasteboard() const { return m_pasteboard.get(); }
    DraggingSource *source() const { return m_source; }
    QPoint hotSpot() const { return m_hotSpot; }
    // What the destination in this process chose at the drop.
    void setLocalOperation(DragOperation operation) { m_localOperation = operation; m_droppedLocally = true; }

    // The mime data a promised-files drag offers (tests read it as a file
    // manager would). Owned by the caller.
    static QMimeData *createPromisedFilesMimeData(Pasteboard *pasteboard, const QStringList &fileTypes,
                                                  DraggingSource *source);

private:
    DragSession(Pasteboard *pasteboard, DraggingSource *source, const QPoint &hotSpot);
    DragOperation run(QWidget *view, QMimeData *data, const QPixmap &image);

    Ref<Pasteboard> m_pasteboard;
    DraggingSource *m_source;
    QPoint m_hotSpot;
    DragOperation m_localOperation = DragOperationNone;
    bool m_droppedLocally = false;
};

} // namespace platform
