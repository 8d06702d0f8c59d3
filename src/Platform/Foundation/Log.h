#pragma once

#include <QString>

#include <functional>

namespace platform {

// The one road for the system's fixed log texts (qWarning underneath).
void log(const QString &text);

// Tests catch the log here; answers the handler it replaces (none = qWarning).
using LogHandler = std::function<void(const QString &)>;
LogHandler setLogHandler(LogHandler handler);

} // namespace platform
