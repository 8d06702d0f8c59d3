/*
 * Guards calls to the platform's undo manager: naming and state queries accept a null manager, and
 * a query on null answers false.
 */
#include "Extensions/UndoManagerExtensions.h"

#include "Platform/Foundation/UndoManager.h"

#include <QString>

namespace ext {

void setActionName2(platform::UndoManager *um, const QString &name)
{
    if (um && !name.isNull() && um->groupingLevel() > 0)
        um->setActionName(name);
}

bool isUndoingOrRedoing(const platform::UndoManager *um)
{
    return um && (um->isUndoing() || um->isRedoing());
}

void endAnyOpenUndoGroups()
{
    platform::UndoManager::endTopLevelGroupings();
}

} // namespace ext
