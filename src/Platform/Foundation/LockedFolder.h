#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Folders of ours that hold a lock (`flock`) for as long as they are in use,
// with a mark file made once the lock is held. A marked folder whose lock
// nobody holds is what an ended process left: a later process of the same
// user removes it, and never a folder a live process still holds, since the
// kernel lets go of the lock however the holder ends. The save road's scratch
// folders beside a file and each process's private folder in the temporary
// folder are made, removed and cleared up after this way.
namespace LockedFolder {

// A folder made from a mkdtemp pattern (ending in XXXXXX), locked for as long
// as `*lock` stays open. Without locks (some network file systems) it gets no
// mark, and nobody takes it for a dead one while anything is in it.
bool make(const QByteArray &pattern, QString *path, int *lock);

// Empties and removes a folder of ours, its mark last: a process killed
// meanwhile leaves a marked or an empty folder, which a later one removes.
// What cannot go keeps its mark. The caller closes the lock afterwards.
void remove(const QString &path);

// Removes the folders in `parent` named `prefix` and six more characters that
// ended processes of our user left: marked or empty, and nobody's lock on
// them. An older version's folders (no mark, something in them) stay.
void removeDead(const QString &parent, const QByteArray &prefix);

// This process's private folder in the temporary folder (`Corvel-XXXXXX`,
// mode 0700), made on first use and held until the process ends: private
// copies of attachments and files dragged out go in folders of their own
// inside it. Returns a new such inner folder (mode 0700), or an empty string
// with errno set.
QString makePrivateTemporaryFolder();

// Removes the private folder with all that is still in it, once, at the
// process's ending. Runs by itself at exit(); an ending that skips the exit
// handlers (_Exit) calls it first.
void removePrivateTemporaryFolderAtEnding();

// Removes the private folders that ended processes left in the temporary
// folder (a kill, a crash): at a start.
void removeDeadPrivateTemporaryFolders();

} // namespace LockedFolder

} // namespace platform
