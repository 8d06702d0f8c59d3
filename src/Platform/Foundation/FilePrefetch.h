#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Reading a file named at launch while the rest of the application starts:
// the read runs on a thread of its own and the file wrapper that reads the
// same file later takes its bytes instead, provided the file is unchanged
// since (same device, inode, size and modification time before and after
// the read and when taken). Anything else reads the file as before.
namespace FilePrefetch {

// Starts reading a regular file of at least minimumSize bytes; anything else is left alone.
void start(const QString &path, qint64 minimumSize);
// The bytes of a read started for this path (waiting for it to end) when the
// file is still the one read; each read is taken once.
std::optional<QByteArray> take(const QString &path);
// Stops the reads nobody took and frees what they read.
void discardAll();
// Whether a read started for this path waits to be taken.
bool isPending(const QString &path);

// Work on the bytes that the read's thread does once they are read (a parse
// that needs nothing else), before the read can be taken. Set before start.
using Preparation = void (*)(const QByteArray &bytes);
void setPreparation(Preparation preparation);

// Called now and then while the main thread waits in take() for a read still
// running (a signal to answer meanwhile rather than once the read has ended).
using WhileWaiting = void (*)();
void setWhileWaiting(WhileWaiting call);

} // namespace FilePrefetch

} // namespace platform
