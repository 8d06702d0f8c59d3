#pragma once

class QString;

namespace platform {
class UndoManager;
}

// The system's additions to the platform's undo manager.
namespace ext {

// Names the open group only: outside a group (or with a null name) the
// platform's setActionName would rename a step already closed.
void setActionName2(platform::UndoManager *um, const QString &name);

bool isUndoingOrRedoing(const platform::UndoManager *um);

// Closes the automatically opened top-level group of every undo manager.
void endAnyOpenUndoGroups();

} // namespace ext
