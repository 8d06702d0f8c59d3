#include "Application/CVAutosaveBackups.h"

#include "Platform/Foundation/FileWrapper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace {

QString &directoryOverride()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QString &path = *new QString;
    return path;
}

QString canonical(const QString &fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path;
}

QString indexPathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".path");
}

QString stampPathForBackup(const QString &backupPath)
{
    return backupPath + QStringLiteral(".base");
}

// The index names the file the backup belongs to.
bool indexMatches(const QString &backupPath, const QString &fileName)
{
    QFile index(indexPathForBackup(backupPath));
    if (!index.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(index.read(64 * 1024)) == canonical(fileName);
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
    return QFileInfo::exists(backup) && indexMatches(backup, fileName);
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
    auto wrapper = platform::FileWrapper::createWithPath(backupPathForFile(fileName), error);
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
    errno = 0;
    if (!wrapper->writeToFileAtomicallyUpdateFilenames(backup, true, false, error)) {
        if (errorNumber)
            *errorNumber = errno ? errno : EIO;
        return false;
    }
    QSaveFile index(indexPathForBackup(backup));
    if (!index.open(QIODevice::WriteOnly) || index.write(canonical(fileName).toUtf8()) < 0 || !index.commit()) {
        if (errorNumber)
            *errorNumber = errno ? errno : EIO;
        if (error)
            *error = index.errorString();
        return false;
    }
    // Without it the backup is offered as before; a stale one must not speak for this backup.
    if (fileStamp.isEmpty()) {
        QFile::remove(stampPathForBackup(backup));
    } else {
        QSaveFile stamp(stampPathForBackup(backup));
        if (!stamp.open(QIODevice::WriteOnly) || stamp.write(fileStamp) < 0 || !stamp.commit())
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
    if (!indexMatches(backup, fileName))
        return;
    const QFileInfo info(backup);
    if (info.isDir() && !info.isSymLink())
        QDir(backup).removeRecursively();
    else
        QFile::remove(backup);
    QFile::remove(stampPathForBackup(backup));
    QFile::remove(indexPathForBackup(backup));
}

namespace {

QString untitledFolder()
{
    return QDir(CVAutosaveBackups::directory()).filePath(QStringLiteral("untitled"));
}

} // namespace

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
