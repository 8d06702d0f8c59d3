#pragma once

#include <QString>

// The synchronisation code's own log: every line starts "SYNC: "; errors
// name their source file and line and are always logged, information
// messages only from level 1 and debug dumps from level 2 of the defaults
// key CVSyncLogLevel (read once per process). Messages are formatted by
// the caller.
void _CVSyncLog(const QString &message);
void _CVSyncError(const char *sourcePath, int line, const QString &message);
void _CVSyncInfo(const QString &message);
void _CVSyncDebug(const QString &message);

namespace CVSyncLogLevel {
inline const QString DefaultsKey = QStringLiteral("CVSyncLogLevel");
// 0 errors, 1 and more information, 2 and more debug dumps.
int level();
// Reads the defaults key again (tests change it between cases).
void reloadForTesting();
} // namespace CVSyncLogLevel
