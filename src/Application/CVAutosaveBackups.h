#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QJsonObject>
#include <QString>
#include <QPair>
#include <QStringList>

namespace platform {
class FileWrapper;
}

// One autosave backup per document file, kept out of the document's folder:
// in <application data>/Autosave, named by a hash of the file's canonical
// path, with a small index file beside each backup holding that path (so a
// hash collision is never taken for the file's backup). Backups are written
// atomically like any save.
class CVAutosaveBackups {
public:
    // The folder; tests point it elsewhere (empty: the default again).
    static QString directory();
    static void setDirectoryForTesting(const QString &path);

    static QString backupPathForFile(const QString &fileName);
    // A backup for the file that is newer than the file itself.
    static bool hasBackupNewerThanFile(const QString &fileName);
    static bool hasBackup(const QString &fileName);
    static platform::Ref<platform::FileWrapper> fileWrapperFromBackup(const QString &fileName, QString *error = nullptr);
    // fileStamp: the state of the file the edits were made over (see
    // platform::Document::fileOnDiskStamp), kept beside the backup when known.
    static bool writeBackup(const QString &fileName, platform::FileWrapper *wrapper, QString *error = nullptr,
                            int *errorNumber = nullptr, const QByteArray &fileStamp = QByteArray());
    static QByteArray fileStampOfBackup(const QString &fileName);
    // Deletes the backup, unless another running Corvel holds it, or an ended
    // one kept it for the next start and this process never took it up.
    static void deleteAllBackups(const QString &fileName);
    // Takes the backup up for this process as reading it does: before an
    // answer about it (an offer declined, a file replaced by Save As) deletes
    // it. False while another running Corvel holds it.
    static bool takeBackup(const QString &fileName);

    // Untitled documents: the name their backup is kept under (no file is
    // ever there), and the identifiers of the untitled backups in the store.
    static QString untitledBackupKey(const QString &identifier);
    static QStringList untitledBackupIdentifiers();
    // The name an untitled document goes by (that of the file it was read
    // from) and that file's folder, kept beside its backup; empty: none.
    // readFrom: what the document keeps of that file (its path, how it was
    // written), so that a save back into it after a crash writes and asks as
    // the session that read it would.
    static bool writeUntitledName(const QString &key, const QString &name, const QString &folder,
                                  const QJsonObject &readFrom = QJsonObject());
    static QPair<QString, QString> untitledName(const QString &key);
    static QJsonObject untitledReadFrom(const QString &key);
};
