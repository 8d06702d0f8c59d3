// The write road of CVDocument: the save commands, the file of each type,
// permissions and baggage, and the autosave backup kept beside the road.

#include "Application/CVAutosaveBackups.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentController.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVDocumentWindowDelegate.h"
#include "Application/CVSavePanel.h"
#include "Application/CVTerminationSignals.h"
#include "Application/CVTextDecoding.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Exporting/CVOPMLExporter.h"
#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Extensions/FileWrapperExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVXMLAttachmentGathering.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXSLPlugin.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QUuid>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Ref;
using platform::FileWrapper;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CVDocument", text);
}

QHash<QString, CVDocument::Writer> &writers()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QHash<QString, CVDocument::Writer> &table = *new QHash<QString, CVDocument::Writer>;
    return table;
}

// The folder of the last save (not of a template), for the next panel.
QString &saveDirectory()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QString &directory = *new QString;
    return directory;
}

QString currentSaveDirectory()
{
    if (saveDirectory().isEmpty()) {
        saveDirectory() = platform::UserDefaults::standardUserDefaults().objectForKey(CVSaveDirectoryKey).toString();
        if (saveDirectory().isEmpty())
            saveDirectory() = QDir::home().filePath(QStringLiteral("Documents"));
    }
    // A folder since removed (or a home without Documents) would leave the
    // panel in the process's working folder.
    if (!QFileInfo(saveDirectory()).isDir())
        return QDir::homePath();
    return saveDirectory();
}

void closeOpenUndoGroups(platform::UndoManager *um)
{
    while (um->groupingLevel() > 0)
        um->endUndoGrouping();
}

// The autosave failure carries the system's error number.
const QString AutosaveErrorNumberKey = QStringLiteral("CVAutosaveErrorNumber");

// The document whose autosave has just written its backup, while a signal
// that came meanwhile is answered.
const CVDocument *g_backupJustWritten = nullptr;

} // namespace

void CVDocument::registerWriter(const QString &type, Writer writer)
{
    writers().insert(type, std::move(writer));
}

// --- Checks ---

bool CVDocument::isOkToSave()
{
    if (!m_isOkToSave) {
        m_isOkToSave = true;
        post(CVDocumentWantsToSaveNotification);
        if (!m_isOkToSave)
            platform::beep();
    }
    return m_isOkToSave;
}

// --- Commands ---

void CVDocument::saveDocument(QObject *sender)
{
    clearFileWrapperToWrite();
    if (!isOkToSave())
        return;
    // An opened OPML file saves back as OPML: say first what it would lose,
    // and offer Corvel's own format.
    QStringList losses = fileType() == CVOPMLDocumentType && !fileName().isEmpty()
                             ? CVOPMLExporter::lossesForOutline(m_outline.get())
                             : QStringList();
    if (fileType() == CVOPMLDocumentType)
        for (const QString &loss : m_lossesOfFileBehindBackup)
            if (!losses.contains(loss))
                losses << loss;
    if (losses.isEmpty() || losses == m_acceptedForeignLosses) {
        platform::Document::saveDocument(sender);
        return;
    }
    const platform::Alert alert(
        tr("\"%1\" is an OPML file, which cannot keep everything this outline holds.").arg(displayName()),
        tr("Saved as OPML, the outline loses %1. Save it in Corvel's own format to keep them.")
            .arg(QLocale().createSeparatedList(losses)),
        tr("Save in Corvel Format..."), tr("Cancel"), tr("Save as OPML"));
    Ref<CVDocument> keep(this);
    QPointer<QObject> from(sender);
    auto answered = [keep, losses, from](int code) {
        if (code == platform::Alert::DefaultReturn) {
            keep->m_savePanelTypeOnce = CVXMLDocumentType;
            keep->saveDocumentAs(nullptr);
        } else if (code == platform::Alert::OtherReturn) {
            keep->m_acceptedForeignLosses = losses;
            keep->platform::Document::saveDocument(from.data());
        }
    };
    if (QWidget *window = sheetWindow())
        alert.beginSheetModalForWindow(window, answered);
    else
        answered(alert.runModal());
}

void CVDocument::saveDocumentAs(QObject *sender)
{
    clearFileWrapperToWrite();
    platform::Document::saveDocumentAs(sender);
}

void CVDocument::saveDocumentAsTemplate(QObject *)
{
    clearFileWrapperToWrite();
    m_isSavingAsTemplate = true;
    // However the road ends (a veto before the panel, a cancelled panel, the
    // save itself), the next save writes the document's own type.
    Ref<CVDocument> keep(this);
    runModalSavePanelForSaveOperation(SaveAsOperation,
                                      [keep](platform::Document *, bool) { keep->m_isSavingAsTemplate = false; });
}

void CVDocument::saveDocumentTo(QObject *sender)
{
    clearFileWrapperToWrite();
    if (m_outline)
        m_outline->stopAutosaveTimer();
    try {
        platform::Document::saveDocumentTo(sender);
    } catch (...) {
        if (m_outline)
            m_outline->setAutosaveEnabled(true);
        throw;
    }
    if (m_outline) {
        m_outline->setAutosaveEnabled(true);
        // An export leaves the document's own file behind: its edits still want their backup.
        if (isDocumentEdited())
            m_outline->startAutosaveTimer();
    }
}

void CVDocument::saveDocumentWithDelegate(SaveCompletion completion)
{
    if (!isOkToSave()) {
        if (completion)
            completion(this, false);
        return;
    }
    m_isSaving = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_isSaving};
    platform::Document::saveDocumentWithDelegate(std::move(completion));
}

void CVDocument::runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion completion)
{
    if (!isOkToSave()) {
        if (completion)
            completion(this, false);
        return;
    }
    setCurrentSaveOperation(operation);
    platform::Document::runModalSavePanelForSaveOperation(operation, std::move(completion));
}

void CVDocument::saveToFile(const QString &path, SaveOperation operation, SaveCompletion completion)
{
    if (!m_isSavingAsTemplate && !path.isEmpty()) {
        saveDirectory() = QFileInfo(path).absolutePath();
        platform::UserDefaults::standardUserDefaults().setStringForKey(saveDirectory(), CVSaveDirectoryKey);
    }
    m_isSaving = true;
    const bool autosave = m_isAutosaving;
    Ref<CVDocument> keep(this);
    // What the document adds when the save ends: attachments hear of it,
    // then the caller.
    auto didSave = [keep, autosave, completion](platform::Document *document, bool success) {
        if (success)
            keep->tellAttachmentsOfSave(keep->currentSaveOperation(), autosave);
        keep->clearFileWrapperToWrite();
        if (completion)
            completion(document, success);
    };
    try {
        platform::Document::saveToFile(path, operation, didSave);
    } catch (...) {
        m_isSaving = m_isSavingAsTemplate = m_isOkToSave = false;
        m_storageFromSavePanel.reset();
        throw;
    }
    m_isSaving = m_isSavingAsTemplate = m_isOkToSave = false;
    m_storageFromSavePanel.reset();
}

void CVDocument::tellAttachmentsOfSave(int operation, bool autosave)
{
    if (!m_hasAttachmentSet)
        return;
    FileWrapper *written = m_fileWrapperToWrite.get();
    applyToAttachments([&](CVTextAttachment *a) {
        a->documentDidSaveSaveTypeIsAutosaveMainFileWrapper(this, operation, autosave, written);
    });
}

void CVDocument::finishWriteMovedTo(const QString &path, SaveOperation operation)
{
    // The package's files are where the rename put them, not where they were written.
    if (m_fileWrapperToWrite && m_fileWrapperToWrite->isDirectory()) {
        for (auto it = m_fileWrapperToWrite->fileWrappers().cbegin(); it != m_fileWrapperToWrite->fileWrappers().cend(); ++it)
            it.value()->setFilename(QDir(path).filePath(it.key()));
    }
    tellAttachmentsOfSave(operation, false);
    clearFileWrapperToWrite();
}

// --- Writing ---

bool CVDocument::writeWithBackupToFile(const QString &path, const QString &requestedType, SaveOperation operation)
{
    // 1. Files named in the defaults travel with a package rewritten in place.
    m_baggage.clear();
    if (!fileName().isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(fileName()).absoluteFilePath()
        && QFileInfo(path).isDir()) {
        const QStringList names = platform::UserDefaults::standardUserDefaults().objectForKey(CVBaggageFilenamesKey).toStringList();
        for (auto it = names.crbegin(); it != names.crend(); ++it) {
            if (!FileWrapper::isSafeFileName(*it))
                continue;
            const QString inside = QDir(path).filePath(*it);
            if (!QFileInfo::exists(inside) && !QFileInfo(inside).isSymLink())
                continue;
            if (Ref<FileWrapper> wrapper = FileWrapper::createWithPath(inside)) {
                wrapper->setIcon(QImage());
                wrapper->setPreferredFilename(*it);
                m_baggage.push_back(wrapper);
            }
        }
    }
    // 2. The type.
    QString type = m_isSavingAsTemplate ? CVXMLTemplateDocumentType : requestedType;
    if (m_saveRequest && !m_saveRequest->fileType.isEmpty())
        type = m_saveRequest->fileType;
    if (type.isEmpty()) {
        if (CVXSLPlugin *plugin = CVXSLPlugin::exportPluginForFileType(QFileInfo(path).suffix()))
            type = plugin->documentTypeIdentifier();
    }
    // 3-6.
    m_isOkToSave = false;
    if (m_outline) {
        if (!m_isAutosaving && m_outline->allowSortingNow())
            m_outline->rootItem()->sortChildrenIfNeededRecursively(true, true);
        m_outline->flushQueuedNotifications();
    }
    closeOpenUndoGroups(undoManager());
    setCurrentSaveOperation(operation);

    // 7.
    bool success = false;
    if (m_importedTextForm)
        m_importedTextForm->writingDigest.clear();
    try {
        m_exportingName = QFileInfo(path).completeBaseName();
        m_writingToPath = path;
        m_fileWrapperToWrite = fileWrapperRepresentationOfType(type);
        m_writingToPath.clear();
        success = platform::Document::writeWithBackupToFile(path, type, operation);
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("%1: %2").arg(e.name(), e.reason()));
        setLastError(e.reason());
        success = false;
    }
    m_writingToPath.clear();
    m_exportingName.clear();
    m_lastSaveOperationSucceeded = success;
    // Written back into the file read from: its bytes are Corvel's now, and only now.
    if (m_importedTextForm) {
        if (success && !m_importedTextForm->writingDigest.isEmpty())
            m_importedTextForm->bytesDigest = m_importedTextForm->writingDigest;
        m_importedTextForm->writingDigest.clear();
    }

    // 9-10.
    if (success) {
        if (m_outline)
            m_outline->setAutosaveEnabled(true);
        if (operation != SaveToOperation && m_delegate)
            m_delegate->setDocumentEdited(false);
        if (!m_isAutosaving && operation != SaveToOperation && m_fileWrapperToWrite && m_fileWrapperToWrite->isDirectory()) {
            for (auto it = m_fileWrapperToWrite->fileWrappers().cbegin(); it != m_fileWrapperToWrite->fileWrappers().cend(); ++it)
                it.value()->setFilename(QDir(path).filePath(it.key()));
        }
    }
    if (!m_isSavingAsTemplate && operation == SaveToOperation)
        platform::UserDefaults::standardUserDefaults().setStringForKey(type, CVLastExportedTypeKey);
    if (!success)
        return false;
    // The form chosen in the panel is the document's from now on; an export
    // leaves the document's own form as it was.
    if (m_storageFromSavePanel && operation != SaveToOperation && CVIsNativeType(type) && m_outline) {
        const StorageForm form = *m_storageFromSavePanel;
        m_shouldWriteAsWrapper = m_fileWrapperToWrite && m_fileWrapperToWrite->isDirectory();
        const bool compressed = form == StorageForm::CompressedFile || form == StorageForm::CompressedPackage;
        if (m_outline->storeCompressed() != compressed) {
            // A choice made in saving, not an edit to undo.
            undoManager()->disableUndoRegistration();
            m_outline->setStoreCompressed(compressed);
            undoManager()->enableUndoRegistration();
        }
    }
    // Only a save of the document's own file makes its backup stale; an
    // export leaves the file, and so the backup, as they were.
    if (operation != SaveToOperation) {
        // A Save As over another file makes that file's backup stale: a crash
        // before this outline's close offered it over what was just saved.
        // Unless a window is still open on that file with unsaved edits: the
        // backup is theirs, their only copy.
        const bool ownFile = !fileName().isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(fileName()).absoluteFilePath();
        deleteAllBackupsInResourceFork();
        if (!ownFile) {
            platform::Document *other = platform::DocumentController::shared()->documentForFileName(path);
            if ((!other || other == this || !other->isDocumentEdited()) && CVAutosaveBackups::takeBackup(path))
                CVAutosaveBackups::deleteAllBackups(path);
        }
    }
    // An export back into the file read from: the backup's note of that file's
    // bytes goes with it now, or a crash before the next backup left the old
    // digest, and the next export took Corvel's own bytes for another program's.
    if (operation == SaveToOperation && !m_isAutosaving && fileName().isEmpty() && !m_untitledBackupIdentifier.isEmpty()
        && importedTextFormForPath(path)) {
        const QString key = CVAutosaveBackups::untitledBackupKey(m_untitledBackupIdentifier);
        if (CVAutosaveBackups::hasBackup(key))
            keepUntitledNameBesideBackup(key);
    }
    _processFilesToDeleteOnSaveOrClose(false);
    return true;
}

bool CVDocument::writeToFile(const QString &path, const QString &type, const QString &originalFile, SaveOperation operation)
{
    if (!platform::Document::writeToFile(path, type, originalFile, operation))
        return false;
    if (m_fileWrapperToWrite)
        return ext::recursivelyWriteHFSAttributesToFile(m_fileWrapperToWrite.get(), path) || true;
    return true;
}

QVariantMap CVDocument::fileAttributesToWriteToFile(const QString &path, const QString &type, SaveOperation operation)
{
    QVariantMap attributes = platform::Document::fileAttributesToWriteToFile(path, type, operation);
    const QVariant given = attributes.value(FileWrapper::FilePosixPermissions);
    int permissions = given.isValid() ? given.toInt() : 0644;
    // The file replaced keeps the mode it has now, whatever it is: one another
    // program made read-only, or readable by nobody, stays so.
    struct stat st;
    if (!given.isValid() && ::stat(QFile::encodeName(path).constData(), &st) == 0)
        permissions = int(st.st_mode & 07777);
    const bool directory = m_fileWrapperToWrite && m_fileWrapperToWrite->isDirectory();
    if (directory) {
        // A package is a folder: whoever may read it must be able to enter it.
        if (permissions & 0400)
            permissions |= 0100;
        if (permissions & 0040)
            permissions |= 0010;
        if (permissions & 0004)
            permissions |= 0001;
    }
    attributes.insert(FileWrapper::FilePosixPermissions, permissions);
    // A new file is in the user's group; one replaced keeps its own, which
    // the write hands on (before, a file shared with a team became the user's).
    struct stat there;
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &there) == 0;
    if (const struct group *g = replacing ? nullptr : ::getgrgid(::getgid()))
        attributes.insert(FileWrapper::FileGroupOwnerAccountName, QString::fromLocal8Bit(g->gr_name));
    attributes.insert(FileWrapper::FileType, directory ? FileWrapper::FileTypeDirectory : FileWrapper::FileTypeRegular);
    if (m_fileWrapperToWrite) {
        QVariantMap own = m_fileWrapperToWrite->fileAttributes();
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            own.insert(it.key(), it.value());
        m_fileWrapperToWrite->setFileAttributes(own);
    }
    return attributes;
}

Ref<FileWrapper> CVDocument::fileWrapperRepresentationOfTypeSaveOperation(const QString &type, SaveOperation operation)
{
    setCurrentSaveOperation(operation);
    return fileWrapperRepresentationOfType(type);
}

Ref<FileWrapper> CVDocument::nativeFileWrapper(const QString &type)
{
    CVXSLPlugin *plugin = CVXSLPlugin::pluginWithIdentifier(type);
    if (!plugin)
        plugin = CVXSLPlugin::exportPluginForResultFormat(type);
    if (plugin && !plugin->isExportPlugin())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to save through a non-export XSL plugin"));
    CVXMLExporter exporter(m_outline.get(), VFXMLDocument::UTF8StringEncoding, currentSaveOperation(),
                           plugin ? plugin : CVXSLPlugin::defaultExportPlugin());
    // The panel's choice holds for the save it was made for, never for a backup.
    const bool chosen = m_storageFromSavePanel && !m_isAutosaving && CVIsNativeType(type);
    const StorageForm form = chosen ? *m_storageFromSavePanel : storageForm();
    exporter.setCompressesXML(CVIsNativeType(type)
                              && (form == StorageForm::CompressedFile || form == StorageForm::CompressedPackage));
    exporter.setShouldWriteAsWrapper(form == StorageForm::Package || form == StorageForm::CompressedPackage);
    exporter.setIsAutosaving(m_isAutosaving);
    // A backup too goes to disk as it is made: made whole in memory first, a
    // large outline's took seconds more, at a logout that gives only a few.
    exporter.setDestinationPath(m_isAutosaving ? m_backupBeingWritten : m_writingToPath);
    exporter.setPrintInfo(printInfo().dictionary());
    if (m_delegate) {
        exporter.setLongOperationTitleHandler([delegate = m_delegate](const QString &title) { delegate->setLongOperationTitle(title); });
        exporter.setProgressTickHandler([delegate = m_delegate] { delegate->longOperationProgressTick(); }, m_progressClock);
        m_delegate->longOperationProgressTick();
    }
    Ref<FileWrapper> wrapper = exporter.writeToFileWrapper();
    if (m_delegate)
        m_delegate->longOperationProgressTick();
    // Once a package, always a package, unless the user chooses otherwise
    // in the save panel (taken when that save succeeds).
    if (wrapper && wrapper->isDirectory() && !chosen)
        m_shouldWriteAsWrapper = true;
    return wrapper;
}

Ref<FileWrapper> CVDocument::fileWrapperRepresentationOfType(const QString &type)
{
    if (m_fileWrapperToWrite)
        return m_fileWrapperToWrite;
    if (!m_outline)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("The document has no outline"));
    if (m_delegate) {
        m_delegate->startLongOperation(m_isAutosaving ? tr("Backing up")
                                       : currentSaveOperation() == SaveToOperation ? tr("Exporting")
                                                                                   : tr("Saving"));
    }
    post(CVDocumentWillSaveNotification);
    closeOpenUndoGroups(undoManager());

    Ref<FileWrapper> wrapper;
    const bool pluginType = CVXSLPlugin::pluginWithIdentifier(type) || CVXSLPlugin::exportPluginForResultFormat(type);
    if (CVIsNativeType(type) || pluginType) {
        wrapper = nativeFileWrapper(type);
    } else if (type == CVOutlineDocumentType) {
        QString error;
        const QByteArray data = CV2OutlineArchive::archiveData(m_outline.get(), nullptr, &error);
        if (data.isEmpty()) {
            platform::log(error.isEmpty() ? QStringLiteral("Unable to serialize CV2 property list")
                                          : QStringLiteral("Unable to serialize CV2 property list: %1").arg(error));
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("Unable to serialize CV2 property list"));
        }
        wrapper = FileWrapper::createRegularFileWithContents(data);
    } else if (const auto it = writers().constFind(type); it != writers().constEnd()) {
        wrapper = (*it)(*this, type);
    } else {
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("CVDocument: Don't know how to save type %1").arg(type));
    }
    if (!wrapper)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Unable to generate a file wrapper for file type '%1'").arg(type));
    if (wrapper->isDirectory()) {
        for (auto it = m_baggage.crbegin(); it != m_baggage.crend(); ++it)
            ext::addFileWrapperMovingAsidePreviousWrapper(wrapper.get(), it->get());
    }
    if (m_delegate)
        m_delegate->setLongOperationTitle(tr("Writing to disk"));
    m_fileWrapperToWrite = wrapper;
    return wrapper;
}

void CVDocument::clearFileWrapperToWrite()
{
    m_fileWrapperToWrite = nullptr;
}

bool CVDocument::revertToSavedFromFile(const QString &path, const QString &type)
{
    // A failed revert keeps the open outline (the read puts it back) and its
    // backup; the read does not offer the backup the user chose to drop.
    m_isReverting = true;
    const bool read = platform::Document::readFromFile(path, type);
    m_isReverting = false;
    if (!read)
        return false;
    deleteAllBackupsInResourceFork();
    undoManager()->removeAllActions();
    updateChangeCount(ChangeCleared);
    return true;
}

void CVDocument::revertDocumentToSaved(QObject *sender)
{
    platform::Document::revertDocumentToSaved(sender);
    if (m_delegate && !isDocumentEdited())
        m_delegate->setDocumentEdited(false);
}

// --- Save panel ---

bool CVDocument::prepareSavePanel(platform::SavePanel *panel)
{
    if (!platform::Document::prepareSavePanel(panel))
        return false;
    if (currentSaveOperation() == SaveToOperation) {
        panel->setExtensionHidden(true);
        panel->setCanSelectHiddenExtension(false);
        CVSavePanel::setObeysExtensionHiddenCall(false);
    } else {
        CVSavePanel::setObeysExtensionHiddenCall(true);
    }
    // A document shipped with the application (help, release notes) is saved
    // where an untitled one would be, never among the application's own files.
    if (!m_isSavingAsTemplate && (fileName().isEmpty() || platform::Bundle::isInsideResourcePath(fileName()))) {
        // An outline read from another program's file is saved beside that file.
        const bool besideImport = fileName().isEmpty() && !m_importedFolder.isEmpty() && QFileInfo(m_importedFolder).isDir()
                                  && !platform::Bundle::isInsideResourcePath(m_importedFolder);
        panel->setDirectoryPath(besideImport ? m_importedFolder : currentSaveDirectory());
    }
    // A template goes where New From Template looks, with the template's extension.
    if (m_isSavingAsTemplate) {
        if (auto *controller = CVDocumentController::sharedController())
            panel->setDirectoryPath(controller->personalTemplatesFolderPathCreateIfNecessary(true));
        const QString extension = CVDocumentController::templateFileExtension();
        panel->setRequiredFileType(extension);
        panel->setNameFieldStringValue(QFileInfo(displayName()).completeBaseName() + u'.' + extension);
    }
    // Exporting and Save As offer the foreign types beside the native one.
    if (currentSaveOperation() == SaveToOperation || (currentSaveOperation() == SaveAsOperation && !m_isSavingAsTemplate))
        CVDocumentExchange::fillFormatPopUp(panel->formatPopUp());
    // The native file is one file, compressed or not, or a package folder.
    if (m_outline) {
        QComboBox *storage = panel->accessoryPopUp(QStringLiteral("storagePopUp"), tr("Store As:"));
        storage->clear();
        storage->addItem(tr("Single file"), int(StorageForm::File));
        storage->addItem(tr("Single file, compressed"), int(StorageForm::CompressedFile));
        storage->addItem(tr("Package folder"), int(StorageForm::Package));
        storage->addItem(tr("Package folder, compressed"), int(StorageForm::CompressedPackage));
        StorageForm current = storageForm();
        // Attached files live in a package: a single file cannot hold them.
        if (holdsAttachedFiles()) {
            if (auto *model = qobject_cast<QStandardItemModel *>(storage->model()))
                for (StorageForm single : {StorageForm::File, StorageForm::CompressedFile})
                    if (QStandardItem *item = model->item(storage->findData(int(single))))
                        item->setEnabled(false);
            storage->setToolTip(tr("This outline holds attached files, so it is saved as a package folder."));
            if (current == StorageForm::File)
                current = StorageForm::Package;
            else if (current == StorageForm::CompressedFile)
                current = StorageForm::CompressedPackage;
        }
        storage->setCurrentIndex(storage->findData(int(current)));
        m_storageFromSavePanel = current;
        QObject::connect(storage, &QComboBox::currentIndexChanged, storage, [this, storage] {
            m_storageFromSavePanel = StorageForm(storage->currentData().toInt());
        });
    }
    if (!panel->hasFormatPopUp()) {
        const QString type = m_isSavingAsTemplate ? QString(CVXMLTemplateDocumentType) : fileType();
        panel->setFileFormatFilter(platform::DocumentController::shared()->displayNameForType(type),
                                   panel->requiredFileType());
        return true;
    }
    QComboBox *popUp = panel->formatPopUp();
    for (CVXSLPlugin *plugin : CVXSLPlugin::allPlugins()) {
        if (!plugin->isExportPlugin() || plugin->isUserPlugin() || plugin == CVXSLPlugin::defaultExportPlugin())
            continue;
        if (currentSaveOperation() == SaveToOperation || CVXSLPlugin::importPluginForSourceFormat(plugin->resultFormat()))
            popUp->addItem(plugin->name(), plugin->documentTypeIdentifier());
    }
    QString type = fileType();
    if (!m_savePanelTypeOnce.isEmpty())
        type = std::exchange(m_savePanelTypeOnce, QString());
    else if (m_isSavingAsTemplate)
        type = CVXMLTemplateDocumentType;
    else if (currentSaveOperation() == SaveToOperation)
        type = platform::UserDefaults::standardUserDefaults().objectForKey(CVLastExportedTypeKey).toString();
    // A template is written in a native type only.
    auto *model = qobject_cast<QStandardItemModel *>(popUp->model());
    if (m_isSavingAsTemplate && model)
        for (int i = 0; i < popUp->count(); ++i)
            if (QStandardItem *item = model->item(i); item && !CVIsNativeType(popUp->itemData(i).toString()))
                item->setEnabled(false);
    // Keynote is written only on an available theme with its master slides.
    if (const int keynote = popUp->findData(CVKeynoteDocumentType); keynote >= 0 && model && model->item(keynote)
        && !CVKeynoteExporter::isDefaultThemeAvailable())
        model->item(keynote)->setEnabled(false);
    int index = popUp->findData(type);
    if (index < 0)
        index = popUp->findText(platform::DocumentController::shared()->displayNameForType(type));
    if (index < 0 || (model && model->item(index) && !model->item(index)->isEnabled()))
        index = 0;
    popUp->setCurrentIndex(index);
    QObject::connect(popUp, &QComboBox::currentIndexChanged, popUp, [this, panel] { changeSaveType(panel); });
    changeSaveType(panel);
    return true;
}

void CVDocument::changeSaveType(platform::SavePanel *panel)
{
    if (!panel->hasFormatPopUp())
        return;
    const QString type = panel->formatPopUp()->currentData().toString();
    QString extension = platform::DocumentController::shared()->fileExtensionsFromType(type).value(0);
    if (extension.isEmpty()) {
        CVXSLPlugin *plugin = CVXSLPlugin::pluginWithIdentifier(type);
        if (!plugin)
            plugin = CVXSLPlugin::exportPluginForResultFormat(type);
        if (plugin)
            extension = plugin->fileExtension();
    }
    if (!extension.isEmpty())
        panel->setRequiredFileType(extension);
    panel->setFileFormatFilter(panel->formatPopUp()->currentText(), extension);
    panel->setAccessoryPopUpVisible(QStringLiteral("storagePopUp"), CVIsNativeType(type));
    panel->setFormatNote(exportNoteForType(type));
}

CVDocument::StorageForm CVDocument::storageForm() const
{
    const bool compressed = m_outline && m_outline->storeCompressed();
    if (m_shouldWriteAsWrapper)
        return compressed ? StorageForm::CompressedPackage : StorageForm::Package;
    return compressed ? StorageForm::CompressedFile : StorageForm::File;
}

bool CVDocument::holdsAttachedFiles() const
{
    if (!m_outline)
        return false;
    // What a save would gather into the package, gathered into a folder of its own.
    const Ref<FileWrapper> scratch = FileWrapper::createDirectoryWithFileWrappers();
    CVXMLAttachmentGathering::gatherAttachmentsForItemsIntoFileWrapper(m_outline.get(), nullptr, scratch.get());
    return !scratch->fileWrappers().isEmpty();
}

QString CVDocument::exportNoteForType(const QString &type) const
{
    // These formats write what the window shows: rows inside collapsed rows stay out.
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QStringList &visibleOnly = *new QStringList{NSStringPboardType, CVNeatoStringPboardType,
                                                             CVMORETextDocumentType, CVRTFPboardType, CVRTFDPboardType};
    if (type == CVOPMLDocumentType) {
        const QStringList losses = CVOPMLExporter::lossesForOutline(m_outline.get());
        return losses.isEmpty() ? QString()
                                : tr("OPML does not keep %1.").arg(QLocale().createSeparatedList(losses));
    }
    if (!visibleOnly.contains(type) || !m_outline)
        return QString();
    const CVItem *hidden = m_outline->rootItem()->iterateDescendents(
        [](CVItem *row) { return !row->isExpanded() && row->hasChildren(); });
    if (!hidden)
        return QString();
    return tr("Rows inside collapsed rows are left out of this format. Expand them first to include them.");
}

// --- Scripts ---

std::optional<QString> CVDocument::handleSaveScriptCommand(const SaveRequest &request)
{
    clearFileWrapperToWrite();
    // A script is never asked: the file another program changed or removed stays as it is.
    const QString target = request.file.isEmpty() ? fileName()
                           : request.file.startsWith(QLatin1Char('~')) ? QDir::homePath() + request.file.mid(1)
                                                                       : request.file;
    if (!target.isEmpty() && !fileName().isEmpty() && QFileInfo(target).absoluteFilePath() == QFileInfo(fileName()).absoluteFilePath()) {
        const QString name = QFileInfo(fileName()).fileName();
        switch (fileOnDisk()) {
        case FileOnDisk::Changed:
            return tr("Couldn't save document.  The file \"%1\" was changed by another program since it was opened or saved.").arg(name);
        case FileOnDisk::Touched:
            return tr("Couldn't save document.  The file \"%1\" has a newer modification date than when it was opened or saved.").arg(name);
        case FileOnDisk::Gone:
            return tr("Couldn't save document.  The file \"%1\" is no longer where it was opened or saved.").arg(name);
        case FileOnDisk::AsLastReadOrWritten:
            break;
        }
    }
    if (!isOkToSave())
        return tr("Couldn't save document.  Check that the specified save location is writable and has sufficient space available.");
    SaveRequest expanded = request;
    if (expanded.file.startsWith(QLatin1Char('~')))
        expanded.file = QDir::homePath() + expanded.file.mid(1);
    m_saveRequest = &expanded;
    const QString path = expanded.file.isEmpty() ? fileName() : QFileInfo(expanded.file).absoluteFilePath();
    bool success = false;
    QString reason;
    if (path.isEmpty()) {
        reason = tr("The document has no file.");
    } else {
        const SaveOperation operation = path == fileName() ? SaveOperationPlain : SaveAsOperation;
        if (!expanded.fileType.isEmpty())
            setFileType(expanded.fileType);
        saveToFile(path, operation, [&](platform::Document *, bool ok) { success = ok; });
        reason = lastError();
    }
    m_saveRequest = nullptr;
    if (success)
        return std::nullopt;
    if (!reason.isEmpty())
        return tr("Couldn't save document.  Error encountered while saving document: %1").arg(reason);
    return tr("Couldn't save document.  Check that the specified save location is writable and has sufficient space available.");
}

// --- Autosave ---

void CVDocument::writeToBackupInResourceFork()
{
    // The file's backup holds another Corvel's edits (running, or ended and never offered here): these
    // go under a key of their own, offered at the next start as an untitled document's.
    const bool asUntitled = fileName().isEmpty() || m_backupKeptAsUntitled;
    QString key = fileName();
    if (asUntitled) {
        // An untitled document has no file to stand beside: an identifier of its own names its backup.
        if (m_untitledBackupIdentifier.isEmpty())
            m_untitledBackupIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        key = CVAutosaveBackups::untitledBackupKey(m_untitledBackupIdentifier);
    }
    const QString type = fileType().isEmpty() || asUntitled ? CVXMLDocumentType : fileType();
    clearFileWrapperToWrite();
    m_backupBeingWritten = QDir().mkpath(CVAutosaveBackups::directory()) ? CVAutosaveBackups::backupPathForFile(key) : QString();
    Ref<FileWrapper> wrapper;
    try {
        wrapper = fileWrapperRepresentationOfTypeSaveOperation(type, SaveOperationPlain);
    } catch (...) {
        m_backupBeingWritten.clear();
        clearFileWrapperToWrite();
        throw;
    }
    m_backupBeingWritten.clear();
    clearFileWrapperToWrite();
    QString error;
    int errorNumber = 0;
    if (!CVAutosaveBackups::writeBackup(key, wrapper.get(), &error, &errorNumber, asUntitled ? QByteArray() : fileOnDiskStamp())) {
        if (!asUntitled && (errorNumber == EBUSY || errorNumber == EEXIST)) {
            platform::log(QStringLiteral("The backup of \"%1\" holds another Corvel's edits (%2); these are kept as an "
                                         "untitled document's")
                              .arg(displayName(), error));
            m_backupKeptAsUntitled = true;
            writeToBackupInResourceFork();
            return;
        }
        throw platform::Exception(QStringLiteral("CVAutosaveException"), error, {{AutosaveErrorNumberKey, errorNumber}});
    }
    if (asUntitled)
        keepUntitledNameBesideBackup(key);
}

void CVDocument::keepUntitledNameBesideBackup(const QString &key)
{
    // An import's name comes back with it after a crash, not as "Untitled N".
    // So is how that file was written and what it held, for a save back into it.
    QJsonObject readFrom;
    if (fileName().isEmpty() && m_importedTextForm && !m_importedPath.isEmpty()) {
        readFrom = CVDocumentExchange::describeTextFileForm(*m_importedTextForm);
        readFrom.insert(QStringLiteral("path"), m_importedPath);
    }
    if (!CVAutosaveBackups::writeUntitledName(key, fileName().isEmpty() ? m_importedFileName : QString(), m_importedFolder,
                                              readFrom))
        platform::log(QStringLiteral("The name of \"%1\" was not kept beside its backup").arg(displayName()));
}

bool CVDocument::keepBackupForNextStart()
{
    // Part of its file's rows, and nothing changed in them: the file itself is what to open next.
    if (m_readingRows || m_rowsStillToRead)
        return false;
    const quint64 stateBefore = undoManager()->stateSerial();
    // Nothing commits a value still in its editor after this (an autosave
    // leaves it there for the user to go on typing).
    if (m_delegate && m_outline && !isClosed()) {
        try {
            m_delegate->commitEditsInProgress();
        } catch (const platform::Exception &e) {
            platform::log(QStringLiteral("A value being edited in \"%1\" was not kept: %2").arg(displayName(), e.reason()));
        }
        // Its undo group would close only as the event ends: the document is edited now.
        undoManager()->endAutomaticGrouping();
    }
    if (!isDocumentEdited() || !m_outline || isClosed())
        return false;
    // The ending came while this document's autosave wrote its backup, and nothing was
    // being typed: the backup just written holds this very state.
    if (g_backupJustWritten == this && undoManager()->stateSerial() == stateBefore)
        return true;
    const bool wasOkToSave = m_isOkToSave;
    m_isAutosaving = true;
    bool written = false;
    try {
        writeToBackupInResourceFork();
        written = true;
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Unable to back up \"%1\" before quitting: %2 (its earlier backup, if any, is kept)")
                          .arg(displayName(), e.reason()));
    }
    m_isAutosaving = false;
    m_isOkToSave = wasOkToSave;
    return written;
}

void CVDocument::performAutosave()
{
    // Nothing unsaved (undone back to the file): a backup would only offer the
    // file's own state again after a crash.
    if (!isDocumentEdited()) {
        if (m_outline)
            m_outline->stopAutosaveTimer();
        return;
    }
    // Beside the save road: the file, the edited state and the check
    // before a save stay as they were.
    const bool wasOkToSave = m_isOkToSave;
    m_isAutosaving = true;
    bool written = false;
    try {
        writeToBackupInResourceFork();
        written = true;
        if (m_outline)
            m_outline->stopAutosaveTimer();
        m_isAutosaving = false;
    } catch (const platform::Exception &e) {
        m_isAutosaving = false;
        platform::log(QStringLiteral("%1").arg(e.reason()));
        // The timer goes on while the question is up: one question is enough.
        if (!m_isAskingAboutAutosaveFailure)
            showAutosaveFailure(e.reason(), e.userInfo().value(AutosaveErrorNumberKey).toInt());
    }
    m_isOkToSave = wasOkToSave;
    if (!written)
        return;
    // A signal that came while the backup was made is answered now, not after
    // the event loop takes it: its ending finds that backup current instead of
    // making every row's bytes again (seconds for a large outline).
    g_backupJustWritten = this;
    CVTerminationSignals::answerPendingSignal();
    g_backupJustWritten = nullptr;
}

void CVDocument::showAutosaveFailure(const QString &, int errorNumber)
{
    QString message;
    if (errorNumber == 0)
        message = tr("This may be due to a file system or permissions error.");
    else if (errorNumber == EACCES || errorNumber == EPERM)
        message = tr("Insufficient access privileges for operation.");
    else
        message = tr("This may be due to a file system or permissions error (code %1).").arg(errorNumber);
    const platform::Alert alert(
        tr("%1 failed to create autosave for \"%2\".  Do you want to disable autosaves or save to another location?")
            .arg(QCoreApplication::applicationName(), QFileInfo(fileName()).fileName()),
        message, tr("Disable Autosaves"), tr("Save As..."));
    Ref<CVDocument> keep(this);
    m_isAskingAboutAutosaveFailure = true;
    auto answered = [keep](int code) {
        keep->m_isAskingAboutAutosaveFailure = false;
        if (code == platform::Alert::AlternateReturn)
            keep->saveDocumentAs(nullptr);
        else if (code == platform::Alert::DefaultReturn && keep->m_outline)
            keep->m_outline->setAutosaveEnabled(false);
    };
    if (QWidget *window = sheetWindow())
        alert.beginSheetModalForWindow(window, answered);
    else
        answered(alert.runModal());
}
