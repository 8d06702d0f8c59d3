#include "Application/CVAutosaveBackups.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FileWriteFailure.h"
#include "Platform/Foundation/SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString &directoryOverride()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QString &path = *new QString;
    return path;
}

QString untitledFolder()
{
    return QDir(CVAutosaveBackups::directory()).filePath(QStringLiteral("untitled"));
}

QString canonical(const QString &fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    if (!path.isEmpty())
        return path;
    QString absolute = QFileInfo(fileName).absoluteFilePath();
    // Untitled keys are no files: they stay as written in their index.
    if (absolute.startsWith(untitledFolder() + u'/'))
        return absolute;
    // A file gone (deleted, moved away) while open keeps the key it was backed up
    // under: a link it was opened through names what it pointed to, and the
    // folders still there are resolved as when it was. Otherwise, in a folder
    // reached through a link, a close deleted nothing and the next start looked
    // for the backup under another name.
    for (int links = 0; links < 40 && QFileInfo(absolute).isSymLink(); ++links)
        absolute = QFileInfo(absolute).symLinkTarget();
    QString rest;
    QString folder = absolute;
    for (;;) {
        const QFileInfo info(folder);
        const QString parent = info.absolutePath();
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + u'/' + rest;
        const QString resolved = QFileInfo(parent).canonicalFilePath();
        if (!resolved.isEmpty())
            return QDir(resolved).filePath(rest);
        if (parent == folder)
            return absolute;
        folder = parent;
    }
}

QString indexPathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".path");
}

QString stampPathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".base");
}

QString namePathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".name");
}

// The index names the file the backup belongs to.
bool indexMatches(const QString &backupPath, const QString &fileName)
{
    QFile index(indexPathForBackup(backupPath));
    if (!index.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(index.read(64 * 1024)) == canonical(fileName);
}

// A Corvel of another session (another bus, or none) can have the same
// outline open: the process whose edits a backup holds keeps an open file
// description lock on "NAME.lock" from its first write or read of the backup
// until it deletes it. The kernel lets go when the process ends, however it
// ends; the lock file then stays as the mark of a backup kept for the next
// start.
QHash<QString, int> &heldLocks()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QHash<QString, int> &locks = *new QHash<QString, int>;
    return locks;
}

QString lockPathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".lock");
}

bool heldHere(const QString &backupPath)
{
    return heldLocks().contains(lockPathForBackup(backupPath));
}

bool heldElsewhere(const QString &backupPath)
{
    if (heldHere(backupPath))
        return false;
    const int fd = ::open(QFile::encodeName(lockPathForBackup(backupPath)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Asks without taking it, so a look never makes the holder's next write fail.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

enum class Claim { Held, HeldElsewhere, KeptByEndedProcess };

// forReading: the backup is only read, so one an ended Corvel kept may be taken.
Claim claim(const QString &backupPath, bool forReading)
{
    if (heldHere(backupPath))
        return Claim::Held;
    const QString lockPath = lockPathForBackup(backupPath);
    const bool kept = QFileInfo::exists(lockPath) && QFileInfo::exists(backupPath);
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Claim::Held; // a store without room for the mark writes as before
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EAGAIN || error == EACCES ? Claim::HeldElsewhere : Claim::Held;
    }
    // Edits an ended Corvel kept for the next start, never offered in this one:
    // only reading them takes them over.
    if (kept && !forReading) {
        ::close(fd);
        return Claim::KeptByEndedProcess;
    }
    heldLocks().insert(lockPath, fd);
    return Claim::Held;
}

void release(const QString &backupPath)
{
    const QString lockPath = lockPathForBackup(backupPath);
    const auto held = heldLocks().constFind(lockPath);
    if (held == heldLocks().cend())
        return;
    // Removed while still held, so no other Corvel takes a lock on a file on its way out.
    QFile::remove(lockPath);
    ::close(held.value());
    heldLocks().erase(held);
}

} // namespace

QString CVAutosaveBackups::directory()
{
    if (!directoryOverride().isEmpty())
        return directoryOverride();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Autosave"));
}

void CVAutosaveBackups::setDirectoryForTesting(const QString &path)
{
    directoryOverride() = path;
}

QString CVAutosaveBackups::backupPathForFile(const QString &fileName)
{
    const QByteArray hash = QCryptographicHash::hash(canonical(fileName).toUtf8(), QCryptographicHash::Sha256).toHex();
    QString name = QString::fromLatin1(hash.left(32));
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty() && platform::FileWrapper::isSafeFileName(suffix))
        name += QLatin1Char('.') + suffix;
    return QDir(directory()).filePath(name);
}

bool CVAutosaveBackups::hasBackup(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString backup = backupPathForFile(fileName);
    // Another running Corvel's backup holds its edits, not a crash's.
    return QFileInfo::exists(backup) && indexMatches(backup, fileName) && !heldElsewhere(backup);
}

bool CVAutosaveBackups::hasBackupNewerThanFile(const QString &fileName)
{
    if (!hasBackup(fileName))
        return false;
    const QFileInfo backup(backupPathForFile(fileName));
    const QFileInfo file(fileName);
    return !file.exists() || backup.lastModified() > file.lastModified();
}

platform::Ref<platform::FileWrapper> CVAutosaveBackups::fileWrapperFromBackup(const QString &fileName, QString *error)
{
    if (!hasBackup(fileName))
        return nullptr;
    const QString backup = backupPathForFile(fileName);
    if (claim(backup, true) != Claim::Held)
        return nullptr;
    auto wrapper = platform::FileWrapper::createWithPath(backup, error);
    if (wrapper)
        wrapper->setFilename(fileName);
    return wrapper;
}

bool CVAutosaveBackups::writeBackup(const QString &fileName, platform::FileWrapper *wrapper, QString *error, int *errorNumber,
                                    const QByteArray &fileStamp)
{
    if (errorNumber)
        *errorNumber = 0;
    if (fileName.isEmpty() || !wrapper)
        return false;
    if (!QDir().mkpath(directory())) {
        if (errorNumber)
            *errorNumber = errno ? errno : EIO;
        if (error)
            *error = QStringLiteral("cannot create %1").arg(directory());
        return false;
    }
    const QString backup = backupPathForFile(fileName);
    switch (claim(backup, false)) {
    case Claim::Held:
        break;
    case Claim::HeldElsewhere:
        if (errorNumber)
            *errorNumber = EBUSY;
        if (error)
            *error = QStringLiteral("another Corvel keeps the backup %1").arg(backup);
        return false;
    case Claim::KeptByEndedProcess:
        if (errorNumber)
            *errorNumber = EEXIST;
        if (error)
            *error = QStringLiteral("the backup %1 holds edits kept for the next start").arg(backup);
        return false;
    }
    if (!wrapper->writeToFileAtomicallyUpdateFilenames(backup, true, false, error)) {
        // Not errno: the write's clean-up after the failure has changed it.
        if (errorNumber)
            *errorNumber = platform::lastFileWriteErrorNumber() ? platform::lastFileWriteErrorNumber() : EIO;
        return false;
    }
    if (!platform::SaveFile::writeFile(indexPathForBackup(backup), canonical(fileName).toUtf8(), error)) {
        if (errorNumber)
            *errorNumber = errno ? errno : EIO;
        return false;
    }
    // Without it the backup is offered as before; a stale one must not speak for this backup.
    if (fileStamp.isEmpty()) {
        QFile::remove(stampPathForBackup(backup));
    } else {
        if (!platform::SaveFile::writeFile(stampPathForBackup(backup), fileStamp))
            QFile::remove(stampPathForBackup(backup));
    }
    return true;
}

QByteArray CVAutosaveBackups::fileStampOfBackup(const QString &fileName)
{
    if (!hasBackup(fileName))
        return {};
    QFile stamp(stampPathForBackup(backupPathForFile(fileName)));
    if (!stamp.open(QIODevice::ReadOnly))
        return {};
    return stamp.read(256).trimmed();
}

void CVAutosaveBackups::deleteAllBackups(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    const QString backup = backupPathForFile(fileName);
    if (!indexMatches(backup, fileName) || heldElsewhere(backup))
        return;
    // Kept by a Corvel that ended, never taken up here: the next start's to offer.
    if (!heldHere(backup) && QFileInfo::exists(lockPathForBackup(backup)) && QFileInfo::exists(backup))
        return;
    const QFileInfo info(backup);
    if (info.isDir() && !info.isSymLink())
        QDir(backup).removeRecursively();
    else
        QFile::remove(backup);
    QFile::remove(stampPathForBackup(backup));
    QFile::remove(namePathForBackup(backup));
    QFile::remove(indexPathForBackup(backup));
    if (heldHere(backup))
        release(backup);
    else
        QFile::remove(lockPathForBackup(backup));
}

bool CVAutosaveBackups::takeBackup(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // Nothing to take: no lock file is left behind for a backup never written.
    const QString backup = backupPathForFile(fileName);
    return !QFileInfo::exists(backup) || claim(backup, true) == Claim::Held;
}

QString CVAutosaveBackups::untitledBackupKey(const QString &identifier)
{
    return QDir(untitledFolder()).filePath(identifier + QStringLiteral(".cv3"));
}

QStringList CVAutosaveBackups::untitledBackupIdentifiers()
{
    QStringList identifiers;
    const QString prefix = untitledFolder() + u'/';
    const QDir store(directory());
    for (const QFileInfo &info : store.entryInfoList({QStringLiteral("*.path")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile index(info.filePath());
        if (!index.open(QIODevice::ReadOnly))
            continue;
        const QString key = QString::fromUtf8(index.read(64 * 1024));
        if (!key.startsWith(prefix) || !key.endsWith(QLatin1String(".cv3")))
            continue;
        const QString identifier = QFileInfo(key).completeBaseName();
        if (!identifier.isEmpty() && untitledBackupKey(identifier) == key && hasBackup(key))
            identifiers << identifier;
    }
    return identifiers;
}

bool CVAutosaveBackups::writeUntitledName(const QString &key, const QString &name, const QString &folder,
                                          const QJsonObject &readFrom)
{
    const QString path = namePathForBackup(backupPathForFile(key));
    if (name.isEmpty() && readFrom.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QJsonObject kept{{QStringLiteral("name"), name}, {QStringLiteral("folder"), folder}};
    if (!readFrom.isEmpty())
        kept.insert(QStringLiteral("readFrom"), readFrom);
    return platform::SaveFile::writeFile(path, QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

namespace {

QJsonObject untitledNameFile(const QString &key)
{
    if (!CVAutosaveBackups::hasBackup(key))
        return {};
    QFile file(namePathForBackup(CVAutosaveBackups::backupPathForFile(key)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(64 * 1024)).object();
}

} // namespace

QPair<QString, QString> CVAutosaveBackups::untitledName(const QString &key)
{
    const QJsonObject kept = untitledNameFile(key);
    return {kept.value(QStringLiteral("name")).toString(), kept.value(QStringLiteral("folder")).toString()};
}

QJsonObject CVAutosaveBackups::untitledReadFrom(const QString &key)
{
    return untitledNameFile(key).value(QStringLiteral("readFrom")).toObject();
}
