#include "Platform/Foundation/EventScope.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtGlobal>

namespace platform {

static int s_depth = 0;

void EventScope::begin()
{
    ++s_depth;
}

void EventScope::end()
{
    Q_ASSERT(s_depth > 0);
    if (s_depth <= 0)
        return;
    if (s_depth == 1) {
        // Still counted as inside the event while the groups close: observers
        // of the closing groups run as part of it.
        UndoManager::endEventGroupings();
    }
    --s_depth;
}

int EventScope::depth()
{
    return s_depth;
}

} // namespace platform
