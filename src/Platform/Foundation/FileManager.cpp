/*
 * Reads and changes file attributes through POSIX calls, keeps type and creator codes in extended
 * attributes, and swaps a finished file or folder into the place of another. Attributes travel as
 * a map under FileWrapper's keys, and the same keys serve reading and writing. Replacing picks a
 * free spare name, lets moveIntoPlace() do the renames, then deletes the old item wherever that
 * left it. Failures of system calls are passed along in errno until a message is made from them.
 */
#include "Platform/Foundation/FileManager.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

const char *const TypeAttribute = "user.corvel.hfs-type";
const char *const CreatorAttribute = "user.corvel.hfs-creator";

// Gives the code only when the attribute holds exactly four bytes; a missing or longer one makes
// getxattr return -1. The first byte is the highest: 54 45 58 54 (hex) reads as 0x54455854.
// writeCode() stores the same order, whatever the machine's own.
std::optional<quint32> readCode(const QString &path, const char *name)
{
    const QByteArray native = QFile::encodeName(path);
    unsigned char buffer[4];
    ssize_t n = getxattr(native.constData(), name, buffer, sizeof buffer);
    if (n != 4)
        return std::nullopt;
    return (quint32(buffer[0]) << 24) | (quint32(buffer[1]) << 16) | (quint32(buffer[2]) << 8) | quint32(buffer[3]);
}

bool writeCode(const QString &path, const char *name, quint32 code, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const unsigned char buffer[4] = {uchar(code >> 24), uchar(code >> 16), uchar(code >> 8), uchar(code)};
    if (setxattr(native.constData(), name, buffer, sizeof buffer, 0) == 0)
        return true;
    if (errno == ENOTSUP)
        return true; // this file system keeps no such attributes: nothing to lose
    if (error)
        *error = QStringLiteral("cannot set %1 on %2: %3").arg(QString::fromLatin1(name), path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// Takes the reason from errno, so call it straight after the failed system call. It returns false
// for callers to hand on.
bool fail(QString *error, const QString &what, const QString &path)
{
    if (error)
        *error = QStringLiteral("cannot %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

// An empty map means the path could not be examined. With traverseLink a dangling link gives that
// too, while without it the link itself is described.
QVariantMap FileManager::fileAttributesAtPath(const QString &path, bool traverseLink)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if ((traverseLink ? stat(native.constData(), &st) : lstat(native.constData(), &st)) != 0)
        return {};
    QVariantMap attributes;
    // The mask drops the file type bits and keeps the set-id and sticky bits: 0100644 becomes
    // 0644.
    attributes.insert(FileWrapper::FilePosixPermissions, int(st.st_mode & 07777));
    attributes.insert(FileWrapper::FileSize, qint64(st.st_size));
    attributes.insert(FileWrapper::FileModificationDate,
                      QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000));
    if (S_ISDIR(st.st_mode))
        attributes.insert(FileWrapper::FileType, FileWrapper::FileTypeDirectory);
    else if (S_ISLNK(st.st_mode))
        attributes.insert(FileWrapper::FileType, FileWrapper::FileTypeSymbolicLink);
    else if (S_ISREG(st.st_mode))
        attributes.insert(FileWrapper::FileType, FileWrapper::FileTypeRegular);
    if (struct group *g = getgrgid(st.st_gid))
        attributes.insert(FileWrapper::FileGroupOwnerAccountName, QString::fromLocal8Bit(g->gr_name));
    // getxattr follows links, so asking for a link would report the codes of its target.
    if (!S_ISLNK(st.st_mode)) {
        if (auto code = readCode(path, TypeAttribute))
            attributes.insert(FileWrapper::FileHFSTypeCode, *code);
        if (auto code = readCode(path, CreatorAttribute))
            attributes.insert(FileWrapper::FileHFSCreatorCode, *code);
    }
    return attributes;
}

// Applies only the keys present in the map and stops at the first failure; changes made before it
// stay in effect.
bool FileManager::changeFileAttributesAtPath(const QVariantMap &attributes, const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (stat(native.constData(), &st) != 0)
        return fail(error, QStringLiteral("find"), path);
    auto it = attributes.constFind(FileWrapper::FileGroupOwnerAccountName);
    if (it != attributes.constEnd()) {
        const QByteArray name = it->toString().toLocal8Bit();
        struct group *g = getgrnam(name.constData());
        if (!g) {
            if (error)
                *error = QStringLiteral("no group named %1").arg(it->toString());
            return false;
        }
        // An unchanged group needs no call, and so no right to change it. The uid of -1 leaves the
        // owner alone. This comes before the permissions because chown can clear the set-id bits
        // that chmod then sets.
        if (g->gr_gid != st.st_gid && chown(native.constData(), uid_t(-1), g->gr_gid) != 0)
            return fail(error, QStringLiteral("change the group of"), path);
    }
    it = attributes.constFind(FileWrapper::FilePosixPermissions);
    if (it != attributes.constEnd() && chmod(native.constData(), mode_t(it->toUInt() & 07777)) != 0)
        return fail(error, QStringLiteral("change the permissions of"), path);
    it = attributes.constFind(FileWrapper::FileModificationDate);
    if (it != attributes.constEnd() && it->toDateTime().isValid()) {
        const qint64 ms = it->toDateTime().toMSecsSinceEpoch();
        // The first entry is the access time, which UTIME_OMIT leaves as it is. The second is the
        // modification time: 1500 ms becomes 1 s and 500000000 ns.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(ms / 1000);
        times[1].tv_nsec = long(ms % 1000) * 1000000;
        if (utimensat(AT_FDCWD, native.constData(), times, 0) != 0)
            return fail(error, QStringLiteral("change the modification date of"), path);
    }
    it = attributes.constFind(FileWrapper::FileHFSTypeCode);
    if (it != attributes.constEnd() && !writeCode(path, TypeAttribute, it->toUInt(), error))
        return false;
    it = attributes.constFind(FileWrapper::FileHFSCreatorCode);
    if (it != attributes.constEnd() && !writeCode(path, CreatorAttribute, it->toUInt(), error))
        return false;
    return true;
}

std::optional<quint32> FileManager::hfsTypeCodeOfFile(const QString &path)
{
    return readCode(path, TypeAttribute);
}

std::optional<quint32> FileManager::hfsCreatorCodeOfFile(const QString &path)
{
    return readCode(path, CreatorAttribute);
}

QString fileTypeForHFSTypeCode(quint32 code)
{
    QString result = QStringLiteral("'");
    // Code 0 gives just the two quotes. Otherwise the bytes follow from the highest down, so
    // 0x54455854 gives 'TEXT'.
    if (code != 0) {
        for (int shift = 24; shift >= 0; shift -= 8)
            result += QChar(ushort((code >> shift) & 0xff));
    }
    result += QLatin1Char('\'');
    return result;
}

// An empty string means there is no such file; an existing file without a code gives two quotes.
QString hfsTypeOfFile(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    return fileTypeForHFSTypeCode(FileManager::hfsTypeCodeOfFile(path).value_or(0));
}

namespace {

bool removeItem(const QString &path)
{
    // A link to a folder counts as a folder for isDir(), so it is told apart here: only the link
    // goes, not the contents it points to.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

// On success the old item, if there was one, lies at replacement after an exchange or at aside
// after the fallback. On failure errno tells the caller why.
bool FileManager::moveIntoPlace(const QString &replacement, const QString &target, const QString &aside)
{
    const QByteArray to = QFile::encodeName(target);
    const QByteArray from = QFile::encodeName(replacement);
    struct stat st;
    // lstat also finds a dangling link, which occupies the name just as a file does.
    if (lstat(to.constData(), &st) != 0) {
        // Something that appears at the target after the check makes this fail instead of being
        // overwritten. EINVAL or ENOSYS means the flag is not supported here, and a plain rename
        // is tried.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        return std::rename(from.constData(), to.constData()) == 0;
    }
    // A rename of a file over a folder (or of a folder over a full one) fails:
    // the two are exchanged, and what was at the target goes afterwards.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // No exchange on this file system: the old one steps aside and comes back if the new one cannot go in.
    const QByteArray old = QFile::encodeName(aside);
    if (std::rename(to.constData(), old.constData()) != 0)
        return false;
    if (std::rename(from.constData(), to.constData()) != 0) {
        // Putting the old item back may change errno, and the caller needs the reason of the first
        // failure.
        const int why = errno;
        std::rename(old.constData(), to.constData());
        errno = why;
        return false;
    }
    return true;
}

bool FileManager::replaceItemAtPathWithItemAtPath(const QString &target, const QString &replacement, QString *error)
{
    QString aside;
    // Tries .name.replaced-0, then -1 and so on until one is free. exists() follows links, so
    // dangling ones need the second test. Staying in the target's folder keeps the step aside a
    // plain rename.
    for (int i = 0; aside.isEmpty() || QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++i)
        aside = QFileInfo(target).absolutePath() + QStringLiteral("/.%1.replaced-%2").arg(QFileInfo(target).fileName()).arg(i);
    if (!moveIntoPlace(replacement, target, aside)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Only one of the two can hold the old item, and neither does if the target was free. The new
    // item is already in place, so a failed removal is logged and the result is still true.
    for (const QString &old : {replacement, aside}) {
        const QFileInfo info(old);
        if ((info.exists() || info.isSymLink()) && !removeItem(old))
            log(QStringLiteral("Unable to remove the replaced %1").arg(old));
    }
    return true;
}

// Follows a chain of links to its end, which need not exist; a path that is no link comes back in
// absolute form. After 128 links the chain is taken as endless and an empty string is returned, so
// links that point at each other cannot loop forever.
QString FileManager::destinationOfLinks(const QString &path)
{
    QFileInfo end(path);
    for (int hops = 0; end.isSymLink(); ++hops) {
        if (hops == 128)
            return QString();
        end.setFile(end.symLinkTarget());
    }
    return end.absoluteFilePath();
}

} // namespace platform
