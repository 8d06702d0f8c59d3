/*
 * Writes the synchronisation log lines and keeps the log level, which is read from the user
 * defaults on first use and then cached.
 */
#include "Sync/CVSyncLog.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

namespace {

int &storedLevel()
{
    static int level = -1;
    return level;
}

} // namespace

int CVSyncLogLevel::level()
{
    int &level = storedLevel();
    // Negative means not read yet; the clamp turns a stored -5 into 0, so a default cannot look
    // unread.
    if (level < 0)
        level = int(std::clamp<qint64>(platform::UserDefaults::standardUserDefaults().integerForKey(DefaultsKey), 0, 1000));
    return level;
}

void CVSyncLogLevel::reloadForTesting()
{
    storedLevel() = -1;
}

void _CVSyncLog(const QString &message)
{
    platform::log(QStringLiteral("SYNC: %1").arg(message));
}

void _CVSyncError(const char *sourcePath, int line, const QString &message)
{
    _CVSyncLog(QStringLiteral("ERROR at %1:%2 - %3").arg(QString::fromUtf8(sourcePath), QString::number(line), message));
}

void _CVSyncInfo(const QString &message)
{
    if (CVSyncLogLevel::level() != 0)
        _CVSyncLog(message);
}

// Does not look at the level itself; the pull code tests for a level above 1 before calling.
void _CVSyncDebug(const QString &message)
{
    _CVSyncLog(message);
}
