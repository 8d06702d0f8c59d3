#include "Platform/Foundation/Log.h"

#include <QDebug>

namespace platform {

namespace {
LogHandler &handler()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static LogHandler &h = *new LogHandler;
    return h;
}
} // namespace

void log(const QString &text)
{
    if (const LogHandler h = handler())
        h(text);
    else
        qWarning().noquote() << text;
}

LogHandler setLogHandler(LogHandler h)
{
    LogHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

} // namespace platform
