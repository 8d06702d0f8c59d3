#include "Platform/Foundation/LockedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::LockedFolder {

namespace {

// Made inside a folder once its lock is held: a folder with it and no holder
// of the lock is what an ended process left behind. (The name is the save
// road's, which the first of these folders were.)
constexpr char Mark[] = ".corvel-save";

constexpr char PrivatePrefix[] = "Corvel-";

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

enum class Unmarked { RemoveIfEmpty, Keep };

void removeDeadIn(const QString &parent, const QByteArray &prefix, Unmarked unmarked)
{
    const QByteArray folder = QFile::encodeName(parent);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> dead;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat own, mark;
        if (::fstat(fd, &own) == 0 && own.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::fstatat(fd, Mark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode))
                dead.append(name);
            else if (unmarked == Unmarked::RemoveIfEmpty)
                ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR); // only ever an empty one
        }
        ::close(fd);
    }
    ::closedir(dir);
    for (const QByteArray &name : dead)
        remove(QFile::decodeName(folder + '/' + name));
}

// This process's private folder in the temporary folder. Never destroyed:
// exit handlers reach it.
struct PrivateFolder {
    std::mutex mutex;
    QString path;
    int lock = -1;
    pid_t owner = 0;
    bool exitHandlerRegistered = false;
};

PrivateFolder &privateFolder()
{
    static PrivateFolder &folder = *new PrivateFolder;
    return folder;
}

extern "C" void removePrivateFolderAtExit()
{
    removePrivateTemporaryFolderAtEnding();
}

} // namespace

bool make(const QByteArray &pattern, QString *path, int *lock)
{
    // Empty and not yet locked, a new folder may be taken for a dead one by
    // another process (gone, or locked by it for removal): then another.
    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = attempt < 8;
        QByteArray name = pattern;
        if (!::mkdtemp(name.data()))
            return false;
        *path = QFile::decodeName(name);
        *lock = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (*lock < 0) {
            if (errno == ENOENT && mayRetry)
                continue;
            return true;
        }
        if (::flock(*lock, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || !mayRetry)
                return true;
            ::close(*lock);
            continue;
        }
        struct stat own;
        if (::fstat(*lock, &own) == 0 && own.st_nlink == 0 && mayRetry) {
            ::close(*lock);
            continue;
        }
        const int mark = ::openat(*lock, Mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (mark >= 0)
            ::close(mark);
        return true;
    }
}

void remove(const QString &path)
{
    QDir folder(path);
    bool emptied = true;
    for (const QFileInfo &entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != QLatin1String(Mark) && !removeTree(entry.filePath()))
            emptied = false;
    }
    // What could not go keeps its mark, for a later process to try again.
    if (!emptied)
        return;
    const QByteArray native = QFile::encodeName(path);
    ::unlinkat(AT_FDCWD, (native + '/' + Mark).constData(), 0);
    ::rmdir(native.constData());
}

void removeDead(const QString &parent, const QByteArray &prefix)
{
    removeDeadIn(parent, prefix, Unmarked::RemoveIfEmpty);
}

QString makePrivateTemporaryFolder()
{
    PrivateFolder &folder = privateFolder();
    const std::lock_guard<std::mutex> guard(folder.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (folder.path.isEmpty() || folder.owner != ::getpid()) {
            QString path;
            int lock = -1;
            if (!make(QFile::encodeName(QDir::tempPath() + u'/' + QLatin1String(PrivatePrefix) + QStringLiteral("XXXXXX")),
                      &path, &lock))
                return QString();
            folder.path = path;
            folder.lock = lock;
            folder.owner = ::getpid();
            if (!folder.exitHandlerRegistered) {
                folder.exitHandlerRegistered = true;
                std::atexit(removePrivateFolderAtExit);
            }
        }
        QByteArray inner = QFile::encodeName(folder.path + QStringLiteral("/XXXXXX"));
        if (::mkdtemp(inner.data()))
            return QFile::decodeName(inner);
        if (errno != ENOENT)
            return QString();
        // Removed under us (a cleaner of old files that ignores locks): a new one.
        if (folder.lock >= 0)
            ::close(folder.lock);
        folder.path.clear();
        folder.lock = -1;
    }
    return QString();
}

void removePrivateTemporaryFolderAtEnding()
{
    PrivateFolder &folder = privateFolder();
    const std::lock_guard<std::mutex> guard(folder.mutex);
    // A forked child's copy of the state names its parent's folder.
    if (folder.path.isEmpty() || folder.owner != ::getpid())
        return;
    // The folder goes before its lock, so nobody finds it unlocked while it is ours.
    remove(folder.path);
    if (folder.lock >= 0)
        ::close(folder.lock);
    folder.path.clear();
    folder.lock = -1;
}

void removeDeadPrivateTemporaryFolders()
{
    // An empty unmarked one may be an older version's, just made: it stays.
    removeDeadIn(QDir::tempPath(), PrivatePrefix, Unmarked::Keep);
}

} // namespace platform::LockedFolder
