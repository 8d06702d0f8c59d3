// Reading wrappers from disk and writing them back without ever leaving a
// half-written target.

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FileWrapperIO.h"
#include "Platform/Foundation/FileWriteFailure.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/WrittenContents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {

namespace {

using namespace SaveBeside;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString lastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

// ---- reading ---------------------------------------------------------------

struct Reader {
    qint64 nodes = 0;
    QString error;

    Ref<FileWrapper> read(const QString &path, int depth)
    {
        if (++nodes > FileWrapper::MaxNodes) {
            error = QStringLiteral("%1 holds too many files").arg(path);
            return {};
        }
        if (depth > FileWrapper::MaxDepth) {
            error = QStringLiteral("%1 is nested too deeply").arg(path);
            return {};
        }
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (lstat(native.constData(), &st) != 0) {
            error = QStringLiteral("cannot read %1: %2").arg(path, errnoText());
            return {};
        }
        Ref<FileWrapper> w;
        if (S_ISREG(st.st_mode)) {
            if (access(native.constData(), R_OK) != 0) {
                error = QStringLiteral("cannot read %1: %2").arg(path, errnoText());
                return {};
            }
            w = FileWrapperIO::make(FileWrapper::Kind::RegularFile);
            FileWrapperIO::setLazySource(*w, QFileInfo(path).absoluteFilePath(), qint64(st.st_size));
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray target(FileWrapper::MaxLinkBytes + 1, Qt::Uninitialized);
            ssize_t n = readlink(native.constData(), target.data(), size_t(target.size()));
            if (n < 0 || n > FileWrapper::MaxLinkBytes) {
                error = QStringLiteral("cannot read the link %1").arg(path);
                return {};
            }
            target.truncate(qsizetype(n));
            w = FileWrapper::createSymbolicLinkWithDestination(QFile::decodeName(target));
        } else if (S_ISDIR(st.st_mode)) {
            w = FileWrapperIO::make(FileWrapper::Kind::Directory);
            DIR *dir = opendir(native.constData());
            if (!dir) {
                error = QStringLiteral("cannot read the folder %1: %2").arg(path, errnoText());
                return {};
            }
            QList<QByteArray> names;
            while (struct dirent *entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                names.append(QByteArray(entry->d_name));
                if (names.size() > FileWrapper::MaxNodes)
                    break;
            }
            closedir(dir);
            for (const QByteArray &name : names) {
                const QString key = QFile::decodeName(name);
                // A name that does not survive decoding could not be written back.
                if (QFile::encodeName(key) != name || !FileWrapper::isSafeFileName(key))
                    continue;
                const QString childPath = path + QLatin1Char('/') + key;
                struct stat cst;
                if (lstat(QFile::encodeName(childPath).constData(), &cst) != 0)
                    continue;
                if (!S_ISREG(cst.st_mode) && !S_ISDIR(cst.st_mode) && !S_ISLNK(cst.st_mode))
                    continue; // devices, sockets and pipes are not part of a document
                Ref<FileWrapper> child = read(childPath, depth + 1);
                if (!child)
                    return {};
                FileWrapperIO::preferredFilename(*child) = key;
                child->setFilename(key);
                FileWrapperIO::children(*w).insert(key, child);
            }
        } else {
            error = QStringLiteral("%1 is not a file, folder or link").arg(path);
            return {};
        }
        QVariantMap attributes = FileManager::fileAttributesAtPath(path, false);
        attributes.remove(FileWrapper::FileGroupOwnerAccountName);
        FileWrapperIO::attributes(*w) = attributes;
        return w;
    }
};

// ---- writing ---------------------------------------------------------------

mode_t currentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int &lastWriteError()
{
    static int number = 0;
    return number;
}

CheckBeforeReplacing &checkBeforeReplacing()
{
    static CheckBeforeReplacing &check = *new CheckBeforeReplacing;
    return check;
}

// Whether the write may go on to replace what is at target.
bool mayReplace(const QString &target)
{
    const CheckBeforeReplacing &check = checkBeforeReplacing();
    if (!check || check(target))
        return true;
    errno = ECANCELED;
    return false;
}

QString &replaceLinkAt()
{
    static QString &path = *new QString;
    return path;
}

int &failNextWriteWith()
{
    static int number = 0;
    return number;
}

// A failure the tests inject where the file system would fail: at the first
// file or folder made (read-only disk, no permission) or at the first bytes
// written (full disk).
bool injectedFailure(bool creating)
{
    const int number = failNextWriteWith();
    if (!number || creating != (number == EROFS || number == EACCES || number == EPERM || number == ENOENT))
        return false;
    failNextWriteWith() = 0;
    errno = number;
    return true;
}

bool writeAll(int fd, const char *bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

struct Writer {
    QSet<const FileWrapper *> written;
    QList<QPair<const FileWrapper *, QString>> lazyDone; // wrapper, new path
    QString error;
    int errorNumber = 0;

    bool fail(const QString &text, int number = errno)
    {
        if (error.isEmpty()) {
            error = text;
            errorNumber = number;
        }
        return false;
    }

    static bool applyPermissions(const FileWrapper &w, const QString &path)
    {
        const QVariant perms = w.fileAttributes().value(FileWrapper::FilePosixPermissions);
        if (!perms.isValid())
            return true;
        return chmod(QFile::encodeName(path).constData(), mode_t(perms.toUInt() & 07777)) == 0;
    }

    bool writeContents(const FileWrapper &w, int fd, const QString &path)
    {
        auto *source = FileWrapperIO::source(w);
        if (injectedFailure(false))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
        if (!source) {
            const QByteArray &bytes = FileWrapperIO::contents(w);
            if (!writeAll(fd, bytes.constData(), bytes.size()))
                return fail(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
            return true;
        }
        QFile in(source->path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(source->path, in.errorString()));
        char buffer[64 * 1024];
        for (;;) {
            qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0)
                return fail(QStringLiteral("cannot read %1: %2").arg(source->path, in.errorString()));
            if (n == 0)
                break;
            if (!writeAll(fd, buffer, qsizetype(n)))
                return fail(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
        }
        lazyDone.append({&w, path});
        return true;
    }

    // Writes `w` at `path`, which does not exist yet (inside our own
    // temporary folder).
    bool writeNode(const FileWrapper &w, const QString &path, int depth)
    {
        if (depth > FileWrapper::MaxDepth)
            return fail(QStringLiteral("the folder structure is nested too deeply (or contains itself)"));
        written.insert(&w);
        const QByteArray native = QFile::encodeName(path);
        switch (w.kind()) {
        case FileWrapper::Kind::RegularFile: {
            int fd = injectedFailure(true) ? -1
                                           : ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0)
                return fail(QStringLiteral("cannot create %1: %2").arg(path, errnoText()));
            bool ok = writeContents(w, fd, path);
            if (ok && fsync(fd) != 0)
                ok = fail(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
            if (::close(fd) != 0 && ok)
                ok = fail(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
            return ok && (applyPermissions(w, path) || fail(QStringLiteral("cannot set the permissions of %1").arg(path)));
        }
        case FileWrapper::Kind::SymbolicLink:
            if (symlink(QFile::encodeName(w.symbolicLinkDestination()).constData(), native.constData()) != 0)
                return fail(QStringLiteral("cannot create the link %1: %2").arg(path, errnoText()));
            return true;
        case FileWrapper::Kind::Directory:
            if (mkdir(native.constData(), 0777) != 0)
                return fail(QStringLiteral("cannot create the folder %1: %2").arg(path, errnoText()));
            return writeChildren(w, path, depth);
        }
        return false;
    }

    bool writeChildren(const FileWrapper &w, const QString &path, int depth)
    {
        const auto &children = w.fileWrappers();
        for (auto it = children.begin(); it != children.end(); ++it) {
            // Keys come from pasted data and other files too: check them again
            // right before they become paths.
            if (!FileWrapper::isSafeFileName(it.key()))
                return fail(QStringLiteral("refusing to write a file named \"%1\"").arg(it.key()));
            if (!writeNode(*it.value(), path + QLatin1Char('/') + it.key(), depth + 1))
                return false;
        }
        int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            ::close(fd);
        }
        return applyPermissions(w, path) || fail(QStringLiteral("cannot set the permissions of %1").arg(path));
    }
};

// How much written, and not yet on its way to the disk, a file written as
// it is made lets pile up.
constexpr qint64 WritebackBytes = 8 * 1024 * 1024;

// Writes the pieces it is handed to a file on a thread of its own, a few
// pieces ahead at most, handing what is written on to the disk as it goes
// so the sync at the end finds little left to wait for.
class BackgroundWriter {
public:
    explicit BackgroundWriter(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~BackgroundWriter() { finish(); }

    // False once a write has failed.
    bool write(const char *bytes, qsizetype size)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < MaximumQueued || m_error; });
        if (m_error)
            return false;
        QByteArray piece;
        if (!m_spare.empty()) {
            piece = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        piece.resize(0);
        piece.append(bytes, size);
        lock.lock();
        m_queue.push_back(std::move(piece));
        m_changed.notify_all();
        return true;
    }
    void fail(int number)
    {
        std::lock_guard lock(m_mutex);
        if (!m_error)
            m_error = number ? number : EIO;
    }
    // Waits for every piece; the error number of the first failure, or 0.
    int finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }
    qint64 written() const { return m_written; }

private:
    static constexpr size_t MaximumQueued = 4;

    // Whole aligned blocks go to the disk straight from here (O_DIRECT): the
    // kernel's copy of a large file into its cache, fresh pages each, took as
    // long as making the file. The end, and every file system that refuses
    // direct writes, goes through the cache as before.
    static constexpr qsizetype DirectAlignment = 4096;
    static constexpr qsizetype DirectBytes = 4 * 1024 * 1024;
    struct Staging {
        char *bytes = nullptr;
        qsizetype used = 0;
        ~Staging() { std::free(bytes); }
    };

    bool leaveDirect()
    {
        m_direct = false;
        const int flags = ::fcntl(m_fd, F_GETFL);
        return flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) == 0;
    }

    bool writeOut(const char *bytes, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, bytes, size_t(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Not a shape this file system writes directly: the rest through the cache.
                if (errno == EINVAL && m_direct && leaveDirect())
                    continue;
                return false;
            }
            bytes += n;
            size -= n;
        }
        return true;
    }

    bool writeStaged(Staging &staging, const char *bytes, qsizetype size)
    {
        while (size > 0) {
            const qsizetype take = std::min(size, DirectBytes - staging.used);
            std::memcpy(staging.bytes + staging.used, bytes, size_t(take));
            staging.used += take;
            bytes += take;
            size -= take;
            if (staging.used == DirectBytes) {
                if (!writeOut(staging.bytes, staging.used))
                    return false;
                staging.used = 0;
            }
        }
        return true;
    }

    // The aligned part of what is staged directly, the end through the cache.
    bool writeRestOfStaged(Staging &staging)
    {
        const qsizetype aligned = m_direct ? staging.used / DirectAlignment * DirectAlignment : 0;
        if (aligned > 0 && !writeOut(staging.bytes, aligned))
            return false;
        if (m_direct && !leaveDirect())
            return false;
        if (!writeOut(staging.bytes + aligned, staging.used - aligned))
            return false;
        staging.used = 0;
        return true;
    }

    void run()
    {
        Staging staging;
        const int flags = ::fcntl(m_fd, F_GETFL);
        m_direct = flags >= 0 && (staging.bytes = static_cast<char *>(std::aligned_alloc(DirectAlignment, DirectBytes)))
            && ::fcntl(m_fd, F_SETFL, flags | O_DIRECT) == 0;
        qint64 handedToDisk = 0;
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty()) {
                    if (!m_error && staging.used > 0 && !writeRestOfStaged(staging))
                        m_error = errno ? errno : EIO;
                    else if (!m_error && m_direct && !leaveDirect())
                        m_error = errno ? errno : EIO;
                    return;
                }
                piece = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
                if (m_error)
                    continue;
            }
            // Once direct writes are refused, what is staged goes first.
            const bool written = m_direct ? writeStaged(staging, piece.constData(), piece.size())
                                          : (staging.used == 0 || writeRestOfStaged(staging))
                    && writeOut(piece.constData(), piece.size());
            if (!written) {
                fail(errno);
                continue;
            }
            m_written += piece.size();
            if (!m_direct && m_written - handedToDisk >= WritebackBytes) {
                ::sync_file_range(m_fd, handedToDisk, m_written - handedToDisk, SYNC_FILE_RANGE_WRITE);
                handedToDisk = m_written;
            }
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(piece));
        }
    }

    const int m_fd;
    bool m_direct = false; // the thread's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    std::vector<QByteArray> m_spare;
    int m_error = 0;
    bool m_done = false;
    qint64 m_written = 0; // the thread's until finish()
    std::thread m_thread;
};

void updateNames(FileWrapper &w, const QString &name)
{
    w.setFilename(name);
    if (w.isDirectory()) {
        const auto &children = w.fileWrappers();
        for (auto it = children.begin(); it != children.end(); ++it)
            updateNames(*it.value(), it.key());
    }
}

// Gives the file or folder that replaces `from` what it had besides its
// bytes and mode: its group (and, when root saves, its owner), and the
// extended attributes the user or other programs put on it (tags, a comment,
// the address it came from, an access list), as an editor saving in place
// would keep them. The HFS codes are the written wrapper's own to set.
// Whatever cannot be given (another file system, a group we are not in, an
// attribute only its owner may set) is left out: a save never fails over it.
// `toFd` when the new file is open, else `to`.
void keepWhatTheOldFileHad(const QByteArray &from, int toFd, const QByteArray &to = QByteArray())
{
    struct stat old;
    if (::stat(from.constData(), &old) == 0) {
        const uid_t owner = ::geteuid() == 0 ? old.st_uid : uid_t(-1);
        [[maybe_unused]] const int given = toFd >= 0 ? ::fchown(toFd, owner, old.st_gid) : ::chown(to.constData(), owner, old.st_gid);
    }
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    size = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    names.truncate(size);
    QByteArray value;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty() || name.startsWith("user.corvel."))
            continue;
        const ssize_t length = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        value.resize(length);
        const ssize_t got = ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        if (toFd >= 0)
            ::fsetxattr(toFd, name.constData(), value.constData(), size_t(got), 0);
        else
            ::setxattr(to.constData(), name.constData(), value.constData(), size_t(got), 0);
    }
}

// A package replacing a package (or a file): every file and folder in it keeps what its
// old one had (owner, group, extended attributes); one the old package did
// not have takes the owner and group of the package, as a shared package's
// files all stay their owner's. Links inside are given, not followed.
void keepWhatTheOldPackageHad(const QString &from, const QString &to)
{
    struct stat top;
    if (::lstat(QFile::encodeName(from).constData(), &top) != 0)
        return;
    const bool root = ::geteuid() == 0;
    QDirIterator it(to, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray native = QFile::encodeName(path);
        const QByteArray old = QFile::encodeName(from + path.mid(to.size()));
        struct stat now, was;
        if (::lstat(native.constData(), &now) != 0)
            continue;
        const bool had = ::lstat(old.constData(), &was) == 0 && (was.st_mode & S_IFMT) == (now.st_mode & S_IFMT);
        const struct stat &owner = had ? was : top;
        if (S_ISLNK(now.st_mode)) {
            [[maybe_unused]] const int given = ::lchown(native.constData(), root ? owner.st_uid : uid_t(-1), owner.st_gid);
        } else if (had) {
            keepWhatTheOldFileHad(old, -1, native);
        } else {
            [[maybe_unused]] const int given = ::chown(native.constData(), root ? owner.st_uid : uid_t(-1), owner.st_gid);
        }
    }
}

// Whether the file or folder at path is there but may not be changed by us
// (a read-only file): a save refuses it, as QSaveFile does, rather than
// putting a file of its own in its place.
bool mayNotChange(const QByteArray &native)
{
    errno = 0;
    return ::access(native.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

// Whether a file we make may take this group: ours, or one we are in.
bool mayGiveGroup(gid_t group)
{
    if (::geteuid() == 0 || group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// A regular file a save writes into rather than replaces: one with more
// than one name, so every name sees the new bytes (a rename would leave the
// others with the old), or one another user owns, which a new file would take
// from them (root gives the new file their ownership instead), or one whose
// group we are not in, which a new file of ours could not keep (the people of
// that group would lose it).
bool writtenInPlace(const QByteArray &native)
{
    struct stat info;
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return info.st_nlink > 1 || (info.st_uid != ::geteuid() && ::geteuid() != 0) || !mayGiveGroup(info.st_gid);
}

// Copies `from` (from its start) over `to` from its start, and cuts `to` to
// that length.
bool copyOver(int from, int to, bool failOnce = false)
{
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, size_t(n - done), offset + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
        offset += n;
        if (std::exchange(failOnce, false) && FileWrapperIO::failNextWriteInPlace) {
            errno = std::exchange(FileWrapperIO::failNextWriteInPlace, 0);
            return false;
        }
    }
    return ::ftruncate(to, offset) == 0 && ::fsync(to) == 0;
}

// Puts the bytes of the file at `fresh` into the file at `target` in place,
// keeping its other names, its owner and its mode. The old bytes go to a copy
// beside it first and are put back when the write fails half way, so a full
// disk leaves the old file whole. `fresh` is left where it is.
bool writeInPlace(const QString &target, const QString &fresh, QString *why, int *number)
{
    auto failed = [&](const QString &text) {
        *number = errno ? errno : EIO;
        *why = QStringLiteral("cannot write %1: %2").arg(target, text);
        return false;
    };
    const int to = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
    if (to < 0)
        return failed(errnoText());
    const int from = ::open(QFile::encodeName(fresh).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        failed(errnoText());
        ::close(to);
        return false;
    }
    // Unnamed where the file system allows, so a killed save leaves no copy.
    QByteArray backupName;
    int backup = openAnonymousBeside(target);
    if (backup < 0) {
        backupName = scratchPatternBeside(target);
        backup = ::mkostemp(backupName.data(), O_CLOEXEC);
    }
    bool ok = backup >= 0 && copyOver(to, backup);
    if (!ok) {
        failed(errnoText());
    } else if (!copyOver(from, to, true)) {
        failed(errnoText());
        const int saved = errno;
        copyOver(backup, to); // the old bytes fit where they were
        errno = saved;
        ok = false;
    }
    if (backup >= 0) {
        ::close(backup);
        if (!backupName.isEmpty())
            ::unlink(backupName.constData());
    }
    ::close(from);
    ::close(to);
    return ok;
}

} // namespace

Ref<FileWrapper> FileWrapper::createWithPath(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("no path to read"));
        return {};
    }
    Reader reader;
    Ref<FileWrapper> w = reader.read(path, 0);
    if (!w) {
        setError(error, reader.error);
        return {};
    }
    w->m_preferredFilename = lastComponent(path);
    w->m_filename = lastComponent(path);
    return w;
}

namespace {

struct WrittenFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified = {};
    quint64 digest = 0;
};

std::mutex &writtenFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

WrittenFile &writtenFile()
{
    static WrittenFile file;
    return file;
}

} // namespace

void noteWrittenContents(const struct stat &file, quint64 digest)
{
    const std::lock_guard lock(writtenFileMutex());
    writtenFile() = {file.st_dev, file.st_ino, file.st_size, file.st_mtim, digest};
}

std::optional<quint64> takeWrittenContentsDigest(const struct stat &file)
{
    const std::lock_guard lock(writtenFileMutex());
    const WrittenFile noted = std::exchange(writtenFile(), WrittenFile());
    if (noted.size < 0 || !S_ISREG(file.st_mode) || file.st_dev != noted.device || file.st_ino != noted.inode
        || file.st_size != noted.size || file.st_mtim.tv_sec != noted.modified.tv_sec
        || file.st_mtim.tv_nsec != noted.modified.tv_nsec)
        return std::nullopt;
    return noted.digest;
}

Ref<FileWrapper> FileWrapper::createRegularFileWrittenBeside(const QString &path,
                                                              const std::function<bool(const ByteSink &)> &produce)
{
    if (path.isEmpty()) {
        QByteArray bytes;
        const bool produced = produce([&bytes](const char *piece, qsizetype size) {
            bytes.append(piece, size);
            return true;
        });
        return produced ? createRegularFileWithContents(bytes) : Ref<FileWrapper>();
    }
    Ref<FileWrapper> w = FileWrapperIO::make(Kind::RegularFile);
    auto *source = new LazySource;
    source->spooled = true;
    w->m_source = source;
    FileWrapperIO::lazyWrappers().insert(w.get());

    const QString target = finalPathFor(path);
    removeDeadScratchBeside(target);
    source->besideFolder = QFileInfo(target).absolutePath();
    // The disk's failure waits for the write of the wrapper, which reports
    // it as it reports its own.
    int fd = -1;
    auto diskFailed = [&] {
        source->spoolError = QStringLiteral("cannot write %1: %2").arg(path, errnoText());
        source->spoolErrorNumber = errno ? errno : EIO;
        if (fd >= 0 && fd != source->spoolFd)
            ::close(fd);
        fd = -1;
        source->releaseSpool();
        source->path.clear();
        return w;
    };
    errno = 0;
    if (injectedFailure(true))
        return diskFailed();
    // Unnamed, so a process killed while it writes leaves nothing behind.
    if ((fd = openAnonymousBeside(target)) >= 0) {
        source->spoolFd = fd;
        source->path = procPathOf(fd);
    } else {
        if (!makeScratchFolder(target, &source->spoolFolder, &source->spoolLock))
            return diskFailed();
        QByteArray pattern = QFile::encodeName(source->spoolFolder + QStringLiteral("/new-XXXXXX"));
        if ((fd = ::mkostemp(pattern.data(), O_CLOEXEC)) < 0)
            return diskFailed();
        source->path = QFile::decodeName(pattern);
    }
    // The kernel's copy into its cache runs on a thread of its own while the
    // rest is made.
    BackgroundWriter writer(fd);
    bool first = true;
    XXH3_state_t digest;
    XXH3_64bits_reset(&digest);
    const bool produced = produce([&](const char *bytes, qsizetype size) {
        if (std::exchange(first, false) && injectedFailure(false)) {
            writer.fail(errno);
            return false;
        }
        XXH3_64bits_update(&digest, bytes, size_t(size));
        return writer.write(bytes, size);
    });
    const int writeError = writer.finish();
    source->size = writer.written();
    if (writeError) {
        errno = writeError;
        return diskFailed();
    }
    if (!produced) {
        if (fd != source->spoolFd)
            ::close(fd);
        return {}; // the file goes with the wrapper
    }
    // As a save file does before it takes the place of the old one.
    if (::fsync(fd) != 0)
        return diskFailed();
    // Linked or renamed into place, it keeps its inode and time.
    if (struct stat info = {}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == writer.written())
        noteWrittenContents(info, XXH3_64bits_digest(&digest));
    if (fd != source->spoolFd && ::close(fd) != 0) {
        fd = -1;
        return diskFailed();
    }
    return w;
}

bool FileWrapper::writeToFileAtomicallyUpdateFilenames(const QString &path, bool /*atomically: always*/,
                                                       bool updateFilenames, QString *error)
{
    lastWriteError() = 0;
    // The system's error number goes with the text, so callers can say what stands in the way.
    auto failed = [&](const QString &why, int number) {
        lastWriteError() = number ? number : EIO;
        return setError(error, why);
    };
    if (path.isEmpty())
        return setError(error, QStringLiteral("no path to write to"));
    const QFileInfo targetInfo(path);
    const QString target = targetInfo.absoluteFilePath();
    const QString parent = targetInfo.absolutePath();
    const QString name = targetInfo.fileName();
    if (!isSafeFileName(name))
        return setError(error, QStringLiteral("cannot write to %1").arg(path));
    removeDeadScratchBeside(target);
    if (const QString final = finalPathFor(target); final != target)
        removeDeadScratchBeside(final);
    struct stat targetStat;
    const bool targetExists = lstat(QFile::encodeName(target).constData(), &targetStat) == 0;
    const bool targetIsDirectory = targetExists && S_ISDIR(targetStat.st_mode);
    // What such a link points at is neither written nor asked about.
    const bool replacingLink = targetExists && S_ISLNK(targetStat.st_mode) && !replaceLinkAt().isEmpty()
                               && QFileInfo(replaceLinkAt()).absoluteFilePath() == target;
    const auto finalOf = [&](const QString &path) { return replacingLink ? path : finalPathFor(path); };

    Writer writer;

    if (m_kind == Kind::RegularFile && !targetIsDirectory && m_source && m_source->spooled) {
        if (!m_source->spoolError.isEmpty())
            return failed(m_source->spoolError, m_source->spoolErrorNumber);
        // Written beside this very place: it only has to take the old file's.
        const QString final = finalOf(target);
        if (m_source->besideFolder == QFileInfo(final).absolutePath()) {
            errno = 0;
            if (injectedFailure(true) || injectedFailure(false))
                return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), errno);
            const QByteArray finalNative = QFile::encodeName(final);
            const QVariant perms = m_attributes.value(FilePosixPermissions);
            struct stat existing;
            mode_t mode = 0666 & ~currentUmask();
            if (perms.isValid())
                mode = mode_t(perms.toUInt() & 07777);
            else if (!replacingLink && ::stat(finalNative.constData(), &existing) == 0)
                mode = existing.st_mode & 07777;
            if (!replacingLink && mayNotChange(finalNative)) {
                const int number = errno;
                return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
            }
            const int spoolFd = m_source->spoolFd;
            if (spoolFd >= 0)
                ::fchmod(spoolFd, mode);
            else
                ::chmod(QFile::encodeName(m_source->path).constData(), mode);
            FileWrapperIO::loadWrappersUnder(target, {this});
            if (!mayReplace(final))
                return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), ECANCELED);
            if (!replacingLink && writtenInPlace(finalNative)) {
                QString why;
                int number = 0;
                const bool written = writeInPlace(final, m_source->path, &why, &number);
                if (written && perms.isValid())
                    ::chmod(finalNative.constData(), mode);
                if (!written)
                    return failed(why, number);
                m_source->releaseSpool();
                m_source->spooled = false;
                FileWrapperIO::setLazySource(*this, target, m_source->size);
                if (updateFilenames)
                    m_filename = name;
                return true;
            }
            if (!replacingLink)
                keepWhatTheOldFileHad(finalNative, spoolFd, QFile::encodeName(m_source->path));
            errno = 0;
            if (spoolFd >= 0 ? !linkIntoPlace(spoolFd, finalNative)
                             : ::rename(QFile::encodeName(m_source->path).constData(), finalNative.constData()) != 0)
                return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), errno);
            m_source->spooled = false; // it is the file at the target now
            FileWrapperIO::setLazySource(*this, target, m_source->size);
            if (updateFilenames)
                m_filename = name;
            return true;
        }
    }

    if (m_kind == Kind::RegularFile && !targetIsDirectory && !replacingLink && writtenInPlace(QFile::encodeName(finalPathFor(target)))) {
        // Made beside it first, so nothing touches the file until every byte is there.
        const QString final = finalPathFor(target);
        const QByteArray finalNative = QFile::encodeName(final);
        if (mayNotChange(finalNative)) {
            const int number = errno;
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
        }
        QByteArray freshName;
        errno = 0;
        int fd = injectedFailure(true) ? -1 : openAnonymousBeside(final);
        if (fd < 0 && errno != EROFS && errno != EACCES && errno != EPERM) {
            freshName = scratchPatternBeside(final);
            fd = ::mkostemp(freshName.data(), O_CLOEXEC);
        }
        if (fd < 0)
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), errno);
        const QString fresh = freshName.isEmpty() ? procPathOf(fd) : QFile::decodeName(freshName);
        bool ok = writer.writeContents(*this, fd, target);
        if (ok && ::fsync(fd) != 0) {
            writer.errorNumber = errno;
            writer.error = QStringLiteral("cannot write %1: %2").arg(path, errnoText());
            ok = false;
        }
        QString why = writer.error;
        int number = writer.errorNumber;
        if (ok) {
            FileWrapperIO::loadWrappersUnder(target, {this});
            if (!mayReplace(final)) {
                ok = false;
                why = QStringLiteral("cannot write %1: %2").arg(path, errnoText());
                number = ECANCELED;
            }
        }
        if (ok)
            ok = writeInPlace(final, fresh, &why, &number);
        ::close(fd);
        if (!freshName.isEmpty())
            QFile::remove(fresh);
        if (!ok)
            return failed(why, number);
        const QVariant perms = m_attributes.value(FilePosixPermissions);
        if (perms.isValid())
            ::chmod(finalNative.constData(), mode_t(perms.toUInt() & 07777));
        if (m_source)
            FileWrapperIO::setLazySource(*this, target, QFileInfo(target).size());
        if (updateFilenames)
            m_filename = name;
        return true;
    }

    if (m_kind == Kind::RegularFile && !targetIsDirectory) {
        // A flat file replacing a file (or nothing), through what it points at:
        // made without a name beside it, then put in its place with one rename
        // (a save file would leave its named copy beside the outline when killed
        // between naming it and the rename).
        const QString final = finalOf(target);
        const QByteArray finalNative = QFile::encodeName(final);
        if (!replacingLink && mayNotChange(finalNative)) {
            const int number = errno;
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
        }
        mode_t mode = 0666 & ~currentUmask();
        struct stat existing;
        if (const QVariant perms = m_attributes.value(FilePosixPermissions); perms.isValid())
            mode = mode_t(perms.toUInt() & 07777);
        else if (!replacingLink && ::stat(finalNative.constData(), &existing) == 0)
            mode = existing.st_mode & 07777;
        errno = 0;
        const bool refused = injectedFailure(true);
        int fd = refused ? -1 : openAnonymousBeside(final);
        // Where unnamed files are refused, a named one in a locked folder of ours.
        QString folder;
        int lock = -1;
        QByteArray named;
        if (fd < 0 && !refused && errno != EROFS && errno != EACCES && errno != EPERM
            && makeScratchFolder(final, &folder, &lock)) {
            named = QFile::encodeName(folder + QStringLiteral("/new"));
            fd = ::open(named.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        auto dropScratch = [&] {
            const int saved = errno;
            if (fd >= 0)
                ::close(fd);
            if (!folder.isEmpty())
                LockedFolder::remove(folder);
            if (lock >= 0)
                ::close(lock);
            errno = saved;
        };
        if (fd < 0) {
            const int number = errno;
            dropScratch();
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
        }
        bool ok = writer.writeContents(*this, fd, target);
        if (ok && ::fsync(fd) != 0) {
            writer.errorNumber = errno;
            writer.error = QStringLiteral("cannot write %1: %2").arg(path, errnoText());
            ok = false;
        }
        if (!ok) {
            dropScratch();
            return failed(writer.error, writer.errorNumber);
        }
        ::fchmod(fd, mode);
        if (!replacingLink)
            keepWhatTheOldFileHad(finalNative, fd);
        FileWrapperIO::loadWrappersUnder(target, {this});
        if (!mayReplace(final)) {
            dropScratch();
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), ECANCELED);
        }
        errno = 0;
        const bool placed = named.isEmpty() ? linkIntoPlace(fd, finalNative)
                                            : ::rename(named.constData(), finalNative.constData()) == 0;
        const int number = errno;
        dropScratch();
        if (!placed)
            return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
        if (m_source)
            FileWrapperIO::setLazySource(*this, target, QFileInfo(target).size());
        if (updateFilenames)
            m_filename = name;
        return true;
    }

    // Anything else is built in a folder of our own beside the target and
    // swapped in with one rename, so the target is always either the old
    // tree or the new one.
    if (targetExists && !replacingLink && mayNotChange(QFile::encodeName(target))) {
        const int number = errno;
        return failed(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), number);
    }
    QString scratch;
    int scratchLock = -1;
    if (injectedFailure(true) || !makeScratchFolder(target, &scratch, &scratchLock))
        return failed(QStringLiteral("cannot write in %1: %2").arg(parent, errnoText()), errno);
    const QString fresh = scratch + QStringLiteral("/new");
    // The folder goes before its lock: no other save finds it unlocked while it is ours.
    auto dropScratch = [&] {
        LockedFolder::remove(scratch);
        if (scratchLock >= 0)
            ::close(scratchLock);
        scratchLock = -1;
    };

    auto abandon = [&](const QString &why, int number) {
        const int saved = errno;
        dropScratch();
        errno = saved;
        return failed(why, number);
    };

    if (!writer.writeNode(*this, fresh, 0))
        return abandon(writer.error, writer.errorNumber);
    if (m_kind == Kind::Directory) {
        // mkdtemp made it private; a package gets its own or the usual permissions.
        mode_t mode = 0777 & ~currentUmask();
        if (m_attributes.contains(FilePosixPermissions))
            mode = mode_t(m_attributes.value(FilePosixPermissions).toUInt() & 07777);
        else if (targetIsDirectory)
            mode = targetStat.st_mode & 07777;
        if (chmod(QFile::encodeName(fresh).constData(), mode) != 0)
            return abandon(QStringLiteral("cannot set the permissions of %1: %2").arg(path, errnoText()), errno);
    }
    if (FileWrapperIO::failNextSwap) {
        FileWrapperIO::failNextSwap = false;
        return abandon(QStringLiteral("cannot replace %1: injected failure").arg(path), EIO);
    }

    if (targetExists && !S_ISLNK(targetStat.st_mode) && m_kind != Kind::SymbolicLink) {
        keepWhatTheOldFileHad(QFile::encodeName(target), -1, QFile::encodeName(fresh));
        if (m_kind == Kind::Directory)
            keepWhatTheOldPackageHad(target, fresh);
    }
    FileWrapperIO::loadWrappersUnder(target, writer.written);
    if (!mayReplace(target))
        return abandon(QStringLiteral("cannot write %1: %2").arg(path, errnoText()), ECANCELED);

    // The previous tree ends inside the scratch folder, exchanged or set aside.
    if (!FileManager::moveIntoPlace(fresh, target, scratch + QStringLiteral("/old"))) {
        const int number = errno;
        const QString why = targetExists ? QStringLiteral("cannot replace %1: %2") : QStringLiteral("cannot create %1: %2");
        return abandon(why.arg(path, errnoText()), number);
    }

    dropScratch(); // with the previous tree in it

    // The written copies now stand for the lazily read files.
    for (const auto &[w, writtenPath] : writer.lazyDone) {
        QString relative = writtenPath.mid(fresh.size());
        FileWrapperIO::setLazySource(*w, target + relative, FileWrapperIO::source(*w)->size);
    }
    if (updateFilenames)
        updateNames(*this, name);
    return true;
}

int lastFileWriteErrorNumber()
{
    return lastWriteError();
}

void setFailNextFileWriteWithErrorForTesting(int errorNumber)
{
    failNextWriteWith() = errorNumber;
}

CheckBeforeReplacing setCheckBeforeReplacing(CheckBeforeReplacing check)
{
    return std::exchange(checkBeforeReplacing(), std::move(check));
}

QString setReplaceLinkAt(const QString &path)
{
    return std::exchange(replaceLinkAt(), path);
}

} // namespace platform
