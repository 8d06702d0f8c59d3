#include "Platform/Foundation/SaveFile.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/LockedFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace SaveBeside {

bool refuseAnonymousFiles = false;

QString finalPathFor(const QString &path)
{
    const QString end = FileManager::destinationOfLinks(path);
    return end.isEmpty() ? QFileInfo(path).absoluteFilePath() : end;
}

QByteArray scratchPatternBeside(const QString &path)
{
    const QFileInfo info(path);
    return QFile::encodeName(info.absolutePath() + QStringLiteral("/.%1.corvel-XXXXXX").arg(info.fileName().left(64)));
}

bool makeScratchFolder(const QString &target, QString *path, int *lock)
{
    return LockedFolder::make(scratchPatternBeside(target), path, lock);
}

// A killed save of a large outline leaves 8-72 MB here; an older Corvel's
// leftovers carry no mark and stay unless empty.
void removeDeadScratchBeside(const QString &target)
{
    const QFileInfo info(target);
    LockedFolder::removeDead(info.absolutePath(), QFile::encodeName(QStringLiteral(".%1.corvel-").arg(info.fileName().left(64))));
}

int openAnonymousBeside(const QString &target, mode_t mode)
{
    if (refuseAnonymousFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

QString procPathOf(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// A link cannot replace a file, so the file takes a name first, inside a
// locked folder of ours: killed between the two, the process leaves a folder
// the next write beside the file removes, never a stray file beside it.
bool linkIntoPlace(int fd, const QByteArray &final)
{
    QString folder;
    int lock = -1;
    if (!makeScratchFolder(QFile::decodeName(final), &folder, &lock))
        return false;
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/new"));
    const bool placed = ::linkat(AT_FDCWD, QFile::encodeName(procPathOf(fd)).constData(), AT_FDCWD, name.constData(),
                                 AT_SYMLINK_FOLLOW) == 0
                        && ::rename(name.constData(), final.constData()) == 0;
    const int saved = errno;
    // The folder goes before its lock, so no other save ever finds it unlocked while it is ours.
    LockedFolder::remove(folder);
    if (lock >= 0)
        ::close(lock);
    errno = saved;
    return placed;
}

} // namespace SaveBeside

using namespace SaveBeside;

SaveFile::SaveFile(const QString &path) : m_path(path) {}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::fail(const QString &what)
{
    const int number = errno ? errno : EIO;
    m_error = QStringLiteral("cannot %1 \"%2\": %3").arg(what, m_path, QString::fromLocal8Bit(std::strerror(number)));
    m_failed = true;
    errno = number;
    return false;
}

void SaveFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_folder.isEmpty())
        LockedFolder::remove(m_folder);
    m_folder.clear();
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

bool SaveFile::open()
{
    discard();
    m_failed = false;
    m_error.clear();
    errno = 0;
    const QString final = finalPathFor(m_path);
    m_final = QFile::encodeName(final);
    struct stat old;
    const bool existed = ::stat(m_final.constData(), &old) == 0;
    // A read-only file stays as it is, as with QSaveFile.
    if (existed && ::access(m_final.constData(), W_OK) != 0)
        return fail(QStringLiteral("write"));
    removeDeadScratchBeside(final);
    // A new file's permissions are those the umask leaves; a replaced one keeps its own.
    m_fd = openAnonymousBeside(final, 0666);
    if (m_fd < 0) {
        if (!makeScratchFolder(final, &m_folder, &m_lock))
            return fail(QStringLiteral("write beside"));
        m_fd = ::open(QFile::encodeName(m_folder + QStringLiteral("/new")).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            fail(QStringLiteral("write beside"));
            discard();
            return false;
        }
    }
    if (existed)
        ::fchmod(m_fd, old.st_mode & 07777);
    return true;
}

bool SaveFile::write(const QByteArray &data)
{
    if (m_fd < 0 || m_failed)
        return false;
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(m_fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(QStringLiteral("write"));
            discard();
            return false;
        }
        done += n;
    }
    return true;
}

bool SaveFile::commit()
{
    if (m_fd < 0 || m_failed)
        return false;
    errno = 0;
    bool placed;
    if (m_folder.isEmpty()) {
        placed = linkIntoPlace(m_fd, m_final);
    } else {
        placed = ::close(m_fd) == 0;
        m_fd = -1;
        placed = placed && ::rename(QFile::encodeName(m_folder + QStringLiteral("/new")).constData(), m_final.constData()) == 0;
    }
    if (!placed)
        fail(QStringLiteral("write"));
    discard();
    return placed;
}

bool SaveFile::writeFile(const QString &path, const QByteArray &data, QString *error)
{
    SaveFile file(path);
    if (file.open() && file.write(data) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace platform
