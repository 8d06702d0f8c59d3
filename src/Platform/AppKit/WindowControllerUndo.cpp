// Undo and Redo answered at the window, as the old desktop's windows did:
// whatever has focus and keeps no undo of its own leaves them to the window.
#include "Platform/AppKit/WindowController.h"

#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/UndoManager.h"

namespace platform {

UndoManager *WindowController::windowUndoManager() const
{
    return m_document ? m_document->undoManager() : nullptr;
}

void WindowController::undo(QObject *)
{
    UndoManager *manager = windowUndoManager();
    if (!manager || manager->isUndoing() || manager->isRedoing() || !manager->canUndo()) {
        beep();
        return;
    }
    manager->undo();
}

void WindowController::redo(QObject *)
{
    UndoManager *manager = windowUndoManager();
    if (!manager || manager->isUndoing() || manager->isRedoing() || !manager->canRedo()) {
        beep();
        return;
    }
    manager->redo();
}

bool WindowController::validateMenuItem(MenuItem &item)
{
    const QString action = item.action();
    if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
        UndoManager *manager = windowUndoManager();
        const bool undo = action == QLatin1String("undo:");
        if (manager)
            item.setTitle(undo ? manager->undoMenuItemTitle() : manager->redoMenuItemTitle());
        return manager && (undo ? manager->canUndo() : manager->canRedo());
    }
    return Responder::validateMenuItem(item);
}

} // namespace platform
