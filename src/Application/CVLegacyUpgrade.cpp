#include "Application/CVLegacyUpgrade.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Interface/CVWindowController.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/UserPresence.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace CVLegacyUpgrade {

namespace {

std::function<bool(const QString &)> &stepHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

bool stepAllowed(const char *step)
{
    return !stepHook() || stepHook()(QString::fromLatin1(step));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CVLegacyUpgrade", text);
}

QString typeDisplayName(const QString &type)
{
    if (type == CVOutlineDocumentType)
        return tr("Corvel 2");
    return platform::DocumentController::shared()->displayNameForType(type);
}

// The document has no window yet: the indicator stands alone on the screen
// while the upgrade runs, and goes before any alert.
struct Indicator {
    explicit Indicator(const QString &title) { CVWindowController::startingLongOperationControlSize(title, 1); }
    ~Indicator() { finish(); }
    static void step(const QString &title) { CVWindowController::continuingLongOperation(title); }
    static void finish() { CVWindowController::finishedLongOperation(); }
};

// The failure alert: the user opens the legacy file read-only or cancels.
int failure(const QString &title, const QString &message)
{
    Indicator::finish();
    const platform::Alert alert(title, message, tr("Open Read-Only"), tr("Cancel"));
    return alert.runModal() == platform::Alert::DefaultReturn ? 0 : -1;
}

// A free path beside the target for writing the new file before it is renamed into place.
QString temporaryPathBeside(const QString &target)
{
    const QFileInfo info(target);
    for (int i = 0;; ++i) {
        const QString candidate = info.dir().filePath(QStringLiteral(".%1.upgrading-%2").arg(info.fileName()).arg(i));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The new version may have been written as a package folder.
void removeTemporary(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

int upgrade(CVDocument &document, const Paths &paths)
{
    if (QFileInfo::exists(paths.upgraded) || QFileInfo::exists(paths.backup)) {
        const platform::Alert again(
            tr("The document \"%1\" has already been upgraded.").arg(document.displayName()),
            tr("Upgrading this document again will overwrite any previously upgraded version."),
            tr("Open Read-Only"), tr("Upgrade"), tr("Cancel"));
        const int answer = again.runModal();
        if (answer == platform::Alert::DefaultReturn)
            return 0;
        if (answer == platform::Alert::OtherReturn)
            return -1;
    }

    const Indicator indicator(tr("Upgrading"));
    if (QFileInfo::exists(paths.backup))
        QFile::remove(paths.backup);
    Indicator::step(tr("Backing up original file"));
    if (!stepAllowed("backup") || !QFile::copy(paths.legacy, paths.backup))
        return failure(tr("A backup of the original version of this document could not be saved."),
                       tr("There was an error copying the original file to '%1'.  This may be due to a file system "
                          "or permissions error.")
                           .arg(paths.backup));

    const QString newFileFailedTitle = tr("The new version of this document could not be saved.");
    const QString newFileFailedMessage =
        tr("There was an error saving the file to '%1'. This may be due to a file system or permissions error.")
            .arg(paths.upgraded);
    const QString temporary = temporaryPathBeside(paths.upgraded);
    const QString previousName = document.platform::Document::fileName();
    const QString previousType = document.fileType();
    bool written = stepAllowed("write")
                   && document.writeWithBackupToFile(temporary, CVXMLDocumentType, platform::Document::SaveAsOperation);
    // The write may have renamed the document; it is renamed for real only at the end.
    document.setFileName(previousName);
    document.setFileType(previousType);
    if (!written) {
        document.clearFileWrapperToWrite();
        removeTemporary(temporary);
        return failure(newFileFailedTitle, newFileFailedMessage);
    }
    Indicator::step(tr("Renaming files"));
    // The new file takes its place in one step, over an earlier upgrade of
    // either form; only then does the legacy file go, so no failure can leave
    // nothing at the legacy path.
    QString replaceError;
    if (!stepAllowed("replace")
        || !platform::FileManager::replaceItemAtPathWithItemAtPath(paths.upgraded, temporary, &replaceError)) {
        if (!replaceError.isEmpty())
            platform::log(QStringLiteral("%1: file manager error: %2").arg(document.displayName(), replaceError));
        document.clearFileWrapperToWrite();
        removeTemporary(temporary);
        return failure(newFileFailedTitle, newFileFailedMessage);
    }
    if (QFileInfo(paths.legacy).absoluteFilePath() != QFileInfo(paths.upgraded).absoluteFilePath()) {
        if (!stepAllowed("remove") || !QFile::remove(paths.legacy))
            platform::log(QStringLiteral("%1: file manager error: %2")
                              .arg(document.displayName(), QStringLiteral("could not remove ") + paths.legacy));
    }
    document.setFileName(paths.upgraded);
    document.setFileType(CVXMLDocumentType);
    document.finishWriteMovedTo(paths.upgraded, platform::Document::SaveAsOperation);
    return 1;
}

} // namespace

Paths pathsFor(const QString &legacyPath)
{
    const QFileInfo info(legacyPath);
    const QString dir = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    Paths paths;
    paths.legacy = info.absoluteFilePath();
    paths.upgraded = QDir(dir).filePath(base + QStringLiteral(".cv3"));
    const QString backupName = tr("%1 [backup]").arg(base);
    paths.backup = QDir(dir).filePath(extension.isEmpty() ? backupName : backupName + u'.' + extension);
    return paths;
}

int askAndUpgrade(CVDocument &document)
{
    // Without a person to ask (a script opening it), the file is only read: an
    // upgrade would rename and rewrite a file nobody asked to be written.
    if (!CVDocument::promptOnFileFormatUpgrade() || platform::isUserAbsent())
        return 0;
    const QString legacy = document.platform::Document::fileName();
    const Paths paths = pathsFor(legacy);
    const platform::Alert question(
        tr("Upgrade \"%1\" to the %2 file format?").arg(document.displayName(), typeDisplayName(CVXMLDocumentType)),
        tr("%1 has new features which are not supported in the %2 file format; using these features would result "
           "in data loss when saving in %2 format.  Upgrading will save your original document as \"%3\".")
            .arg(QStringLiteral("Corvel 3"), typeDisplayName(CVOutlineDocumentType),
                 QFileInfo(paths.backup).completeBaseName()),
        tr("Upgrade"), tr("Open Read-Only"), tr("Cancel"));
    const int answer = question.runModal();
    if (answer == platform::Alert::OtherReturn)
        return -1;
    if (answer == platform::Alert::AlternateReturn)
        return 0;
    return upgrade(document, paths);
}

void setStepHook(std::function<bool(const QString &)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace CVLegacyUpgrade
