#include "Platform/Foundation/EventScope.h"

#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

// Per thread: notify() also runs for events of other threads' objects, and
// only the main thread's events close undo groups.
static thread_local int s_depth = 0;

static bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void EventScope::begin()
{
    ++s_depth;
}

void EventScope::end()
{
    Q_ASSERT(s_depth > 0);
    if (s_depth <= 0)
        return;
    if (s_depth == 1 && onMainThread()) {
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
