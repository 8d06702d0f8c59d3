/*
 * Runs the life of one open outline: its creation, its names, the attachments and temporary files
 * tied to it, its close, and the backups it can be read back from. Undo notifications drive much
 * of it: a change to an editable outline starts the autosave timer, a change to a read-only one is
 * taken back on the next event loop pass. Names pass through setFileName(), which refreshes the
 * variables and the outline before observers hear of the change. close() lets go of files, undo
 * actions and attachments in a fixed order, and deletes the backups last unless it was told to
 * keep them.
 */
#include "Application/CVDocument.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXSLPlugin.h"

#include "Application/CVAutosaveBackups.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVTextDecoding.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVDocumentWindowDelegate.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableIdentifiers.h"
#include "Model/CVVariableManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

using platform::Ref;

// A const at namespace scope is private to its source file unless an extern declaration comes
// first, so these definitions depend on the header being included above them.
const QString CVDocumentWantsToSaveNotification = QStringLiteral("CVDocumentWantsToSaveNotification");
const QString CVDocumentWillSaveNotification = QStringLiteral("CVDocumentWillSaveNotification");
const QString CVDocumentNameDidChangeNotification = QStringLiteral("CVDocumentNameDidChangeNotification");
const QString CVDocumentOutlineWillChangeNotification = QStringLiteral("CVDocumentOutlineWillChangeNotification");
const QString CVDocumentOutlineDidChangeNotification = QStringLiteral("CVDocumentOutlineDidChangeNotification");
const QString CVDocumentDidOpenNotification = QStringLiteral("CVDocumentDidOpenNotification");
const QString CVDocumentWillCloseNotification = QStringLiteral("CVDocumentWillCloseNotification");
// These strings are the keys of stored preferences: changing one loses sight of whatever was kept
// under the old key.
const QString CVSaveDirectoryKey = QStringLiteral("CVSaveDirectory");
const QString CVBaggageFilenamesKey = QStringLiteral("CVBaggageFilenames");
const QString CVLastExportedTypeKey = QStringLiteral("CVLastExportedType");
const QString CVDefaultStringEncodingKey = QStringLiteral("CVDefaultStringEncoding");

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CVDocument", text);
}

QString &applicationResourcePath()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QString &path = *new QString;
    return path;
}

// Handed out by reference, so the getter and the setter share one flag; it is made on first use
// and starts as true.
bool &promptOnUpgrade()
{
    static bool flag = true;
    return flag;
}

} // namespace

// Declared [[noreturn]]: the raise at its end must leave the function on every path, and callers
// count on nothing after the call being run.
void ComplainAboutNotBeingAbleToReadFile(const QString &path, const QString &type)
{
    // A plug-in's type is shown by the plug-in's name.
    const CVXSLPlugin *plugin = CVXSLPlugin::pluginWithIdentifier(type);
    platform::DocumentController *controller = platform::DocumentController::shared();
    const QString typeName = plugin ? plugin->name() : controller->displayNameForType(type);
    // Both values go into one arg() call, which fills the places in a single pass. A file named
    // "50%2.opml" keeps its "%2"; with chained calls the second would put the type name into it.
    platform::Exception::raise(
        QStringLiteral("Cannot open file"),
        tr("The document \"%1\" does not appear to be a valid %2 file. Please check its contents. If you believe this "
           "file to be valid, please file a bug.")
            .arg(QFileInfo(path).fileName(), typeName));
}

void CVDocument::setApplicationResourcePath(const QString &path)
{
    // Made absolute and clean because paths are later compared component by component:
    // "/opt/app/../res" is kept as "/opt/res". An empty path stays empty, which means no resource
    // folder.
    applicationResourcePath() = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool CVDocument::isInsideApplicationResources(const QString &path)
{
    // Whole components: "/opt/corvel-extra" is not inside "/opt/corvel".
    return platform::Bundle::isPathInsideFolder(path, applicationResourcePath());
}

bool CVDocument::promptOnFileFormatUpgrade()
{
    return promptOnUpgrade();
}

void CVDocument::setPromptOnFileFormatUpgrade(bool flag)
{
    promptOnUpgrade() = flag;
}

namespace {
bool &importedCompressed()
{
    static bool flag = true;
    return flag;
}
} // namespace

bool CVDocument::importedFilesShouldStoreCompressed()
{
    return importedCompressed();
}

void CVDocument::setImportedFilesShouldStoreCompressed(bool flag)
{
    importedCompressed() = flag;
}

CVDocument::CVDocument()
{
    // A new outline is one file until it holds an embedded file: file
    // managers open a file with Corvel, a folder they enter.
    m_shouldWriteAsWrapper = false;
    platform::UndoManager *um = undoManager();
    {
        // Building the first outline is no edit: with registration on, a new document could start
        // with something to undo.
        platform::UndoManager::DisabledRegistration off(um);
        m_outline = platform::make<CVOutline>(this);
        _finishedLoading();
    }
    _resetDocumentVariables();

    // The handlers capture a bare this, so they hold no reference to the document; the destructor
    // has to remove them. Those for undo name this document's own undo manager as sender and stay
    // silent for other documents.
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::UndoManager::WillUndoChangeNotification, um,
                       [this](const platform::Notification &) { _willUndoOrRedo(); });
    center.addObserver(this, platform::UndoManager::WillRedoChangeNotification, um,
                       [this](const platform::Notification &) { _willUndoOrRedo(); });
    center.addObserver(this, platform::UndoManager::WillCloseUndoGroupNotification, um,
                       [this](const platform::Notification &) { _willCloseUndoGroup(); });
    // Registered without a sender, because the outline and its editor state are replaced when a
    // file is loaded; _editorStateChanged() picks out its own.
    center.addObserver(this, CVEditorDidChangeNotification, nullptr,
                       [this](const platform::Notification &n) { _editorStateChanged(n.userInfo, n.sender); });
    // Undone (or redone) back to the file: a crash must not offer again what
    // the user took back, as an ending does not. Saves and reverts drop it themselves.
    for (const QString &name : {platform::UndoManager::DidUndoChangeNotification, platform::UndoManager::DidRedoChangeNotification})
        center.addObserver(this, name, um, [this](const platform::Notification &) {
            if (isDocumentEdited() || isClosed())
                return;
            // A backup that can't be deleted is only logged: the undo itself has succeeded, and
            // the exception must not travel out through the notification.
            try {
                deleteAllBackupsInResourceFork();
            } catch (const platform::Exception &e) {
                platform::log(QStringLiteral("The backup of \"%1\" was not deleted: %2").arg(displayName(), e.reason()));
            }
        });
    {
        // The starting print info is a default, not a change by the user, so it too is kept off
        // the undo stack.
        platform::UndoManager::DisabledRegistration off(um);
        setPrintInfo(platform::PrintInfo(platform::PrintInfo::sharedPrintInfo().dictionary()));
    }
    addActionHandler(QStringLiteral("saveDocumentAsTemplate:"), [this](QObject *sender) { saveDocumentAsTemplate(sender); });
    m_initializing = false;
}

// The order matters: the observers go before the undo actions are dropped, so nothing calls into a
// document half taken down, and the outline is invalidated before its reference is let go, since
// others may still hold it.
CVDocument::~CVDocument()
{
    _forgetRowsStillToRead();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Undo actions hold columns whose styles hold the undo manager: a document
    // freed without closing would otherwise keep its outline alive in a cycle.
    if (undoManager())
        undoManager()->removeAllActions();
    // Whatever holds attachments goes first: they leave the set as they die.
    if (m_outline)
        m_outline->invalidate();
    m_outline = nullptr;
    m_variableManager = nullptr;
    m_variableDomain = nullptr;
    m_fileWrapperToWrite = nullptr;
    m_baggage.clear();
    // Attachments still held elsewhere (the undo stack, a pasteboard) outlive
    // this document: they must not call back into it when they go.
    const QList<CVTextAttachment *> survivors = m_attachments.values();
    for (CVTextAttachment *attachment : survivors)
        attachment->documentClosing(this);
    // With the flag down removeAttachment() leaves the set alone.
    m_hasAttachmentSet = false;
    m_attachments.clear();
}

CVDocumentDelegate *CVDocument::delegate() const
{
    return m_delegate;
}

CVItem *CVDocument::rootItem() const
{
    return m_outline ? m_outline->rootItem() : nullptr;
}

void CVDocument::post(const QString &name)
{
    platform::NotificationCenter::defaultCenter().postNotification(platform::Notification(name, this));
}

QWidget *CVDocument::sheetWindow() const
{
    if (m_delegate && m_delegate->windowForSheet())
        return m_delegate->windowForSheet();
    return windowForSheet();
}

// The constructor calls this too, while the file name is still empty, so a new untitled outline is
// told it has finished loading but posts no open notification.
void CVDocument::_finishedLoading()
{
    m_outline->finishedLoadingIntoDocument();
    if (!fileName().isEmpty())
        post(CVDocumentDidOpenNotification);
}

void CVDocument::addWindowController(platform::WindowController *controller)
{
    platform::Document::addWindowController(controller);
    // Edits read from a backup are not in the file yet. Without this change the document would
    // look saved and could be closed without a question.
    if (m_lastLoadWasFromAutosave)
        updateChangeCount(ChangeDone);
}

void CVDocument::makeWindowControllers()
{
    addWindowController(platform::make<CVDocumentWindowController>().get());
}

// Beeps when there is no outline or it is read-only; without a delegate there is no view to edit
// in, and the call does nothing.
void CVDocument::editFirstRow()
{
    if (!m_outline || !m_outline->isEditable()) {
        platform::beep();
        return;
    }
    if (m_delegate)
        m_delegate->editFirstRow();
}

// --- Undo observers ---

void CVDocument::_willUndoOrRedo()
{
    if (!m_outline)
        return;
    // Called before the undo manager touches the outline, so queuing is already on when the first
    // row changes. An undo changes the outline like any edit, hence the autosave timer.
    m_outline->startQueuingNotifications();
    m_outline->startAutosaveTimer();
}

void CVDocument::_willCloseUndoGroup()
{
    if (!m_outline)
        return;
    if (m_outline->isEditable()) {
        m_outline->startAutosaveTimer();
        return;
    }
    // The group our own undo closes is not a stray edit, and several group
    // closes before the next pass are one edit to take back.
    platform::UndoManager *um = undoManager();
    if (um->isUndoing() || um->isRedoing() || m_readOnlyUndoQueued)
        return;
    m_readOnlyUndoQueued = true;
    Ref<CVDocument> keep(this);
    // The group is still open while this notification goes out, and it must be closed before it
    // can be undone, so the work waits for the event loop. The captured reference keeps the
    // document alive until then, even if it is closed meanwhile.
    QTimer::singleShot(0, QCoreApplication::instance(), [keep] { keep->readOnlyUndo(); });
}

void CVDocument::readOnlyUndo()
{
    // Lowered before the alert, whose own event loop may let another group close: that one can
    // then queue a call of its own.
    m_readOnlyUndoQueued = false;
    const platform::Alert alert(tr("This document is read-only."),
                                tr("If you were able to make this edit with the UI, please report a bug that the UI should be disabled."),
                                tr("OK"));
    alert.runModal(sheetWindow());
    platform::UndoManager *um = undoManager();
    if (um->groupingLevel() == 0 && um->canUndo())
        um->undo();
    // Clears the redo side as well, or the edit just taken back could be redone into the read-only
    // outline.
    um->removeAllActions();
}

// Any outline's editor state can arrive here, hence the comparison with this document's own. Only
// the switch that shows attachment tags is passed on to the attachments.
void CVDocument::_editorStateChanged(const QVariantMap &userInfo, const void *sender)
{
    if (!m_outline || sender != m_outline->editorState() || !m_hasAttachmentSet)
        return;
    if (userInfo.value(CVEditorChangeOperationKey).toString() == CVEditorChangeShowsAttachmentTags)
        applyToAttachments([this](CVTextAttachment *a) { a->documentEditorStateChangedShowsAttachmentTags(this); });
}

// --- Names ---

void CVDocument::setFileName(const QString &path)
{
    // Compared before the base class stores the new path; afterwards the two would be equal.
    const bool changed = path != platform::Document::fileName();
    // A save under a new path takes the window's frame along: whatever an earlier file left under
    // that path's key is overwritten with a null value, and the delegate saves the current frame
    // once the name is in place. Outside a save the stored frame is left alone, so opening a file
    // does not wipe it.
    if (m_isSaving && changed && !path.isEmpty())
        platform::UserDefaults::standardUserDefaults().setObjectForKey(QVariant(), platform::WindowController::frameDefaultsKey(path));
    platform::Document::setFileName(path);
    if (m_isSaving && changed && m_delegate)
        m_delegate->saveWindowFrame();
    // Variables and outline are brought up to date first, so observers of the notification find
    // them matching the new name.
    if (changed) {
        _resetDocumentVariables();
        if (m_outline)
            m_outline->documentFilenameChanged();
        post(CVDocumentNameDidChangeNotification);
    }
}

void CVDocument::setFileType(const QString &type)
{
    platform::Document::setFileType(type);
}

// The synchronization name wins, then the name of the imported file, then the base class's choice.
// The imported name counts only while there is no file name: a document read from "notes.txt"
// shows "notes" until it is saved.
QString CVDocument::displayName() const
{
    if (!m_synchronizationDisplayName.isEmpty())
        return m_synchronizationDisplayName;
    if (fileName().isEmpty() && !m_importedFileName.isEmpty())
        return m_importedFileName;
    return platform::Document::displayName();
}

// Cuts the extension only when the shown name really ends in the file's own: "plan.opml" loses 4 +
// 1 of its 9 characters and gives "plan", while a synchronization name "v1.2" over the same file
// stays whole.
QString CVDocument::displayNameSansFilenameExtension() const
{
    const QString name = displayName();
    const QString extension = QFileInfo(fileName()).suffix();
    if (!extension.isEmpty() && QFileInfo(name).suffix() == extension)
        return name.left(name.size() - extension.size() - 1);
    return name;
}

QString CVDocument::filenameToOpen() const
{
    const QString home = QDir::homePath();
    const QString name = fileName();
    // The slash belongs to the test: with the home folder "/home/u", "/home/u/a.opml" becomes
    // "~/a.opml", but "/home/u2/a.opml" is left as it is.
    if (!home.isEmpty() && name.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + name.mid(home.size());
    return name;
}

void CVDocument::becomeUntitledWithType(const QString &type)
{
    setFileName(QString());
    setFileType(type);
    // Written flat until it holds an embedded file (then a package, for good).
    m_shouldWriteAsWrapper = false;
}

// Gives the document the new type and a matching name; no file is moved here. Equal types return
// early, so an unusual extension survives when nothing changes.
void CVDocument::renameFileFromOldTypeToNewType(const QString &path, const QString &oldType, const QString &newType)
{
    if (oldType == newType)
        return;
    setFileType(newType);
    const QFileInfo info(path);
    // completeBaseName() drops only the last extension: "/d/a.b.old" gives "/d/a.b", to which the
    // new type's first extension is added. A type without extensions leaves the bare name.
    QString renamed = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QStringList extensions = platform::DocumentController::shared()->fileExtensionsFromType(newType);
    if (!extensions.isEmpty())
        renamed += QLatin1Char('.') + extensions.first();
    setFileName(renamed);
}

// The first identifier that isn't empty stays for the document's life; later calls are ignored.
void CVDocument::setSynchronizationIdentifier(const QString &identifier)
{
    if (m_synchronizationIdentifier.isEmpty())
        m_synchronizationIdentifier = identifier;
}

// An empty name hands displayName() back to its other sources. The file name does not change here,
// so the window titles are refreshed directly instead of through setFileName().
void CVDocument::setSynchronizationDisplayName(const QString &name)
{
    m_synchronizationDisplayName = name;
    _resetDocumentVariables();
    for (const auto &controller : windowControllers())
        controller->synchronizeWindowTitleWithDocumentName();
}

bool CVDocument::validateUserInterfaceItem(platform::UserInterfaceItem &item)
{
    // A synchronized document is saved by its close, in canCloseDocumentWithDelegate(), and must
    // keep its file, so revert, save and save as are disabled. Other items are left to the base
    // class.
    if (!m_synchronizationIdentifier.isEmpty()) {
        const QString action = item.action();
        if (action == QLatin1String("revertDocumentToSaved:") || action == QLatin1String("saveDocument:")
            || action == QLatin1String("saveDocumentAs:"))
            return false;
    }
    return platform::Document::validateUserInterfaceItem(item);
}

// --- Attachments and temporary files ---

void CVDocument::addAttachment(CVTextAttachment *attachment)
{
    m_hasAttachmentSet = true;
    m_attachments.insert(attachment);
}

void CVDocument::removeAttachment(CVTextAttachment *attachment)
{
    if (m_hasAttachmentSet)
        m_attachments.remove(attachment);
}

void CVDocument::applyToAttachments(const std::function<void(CVTextAttachment *)> &apply)
{
    // An attachment may leave the set while it is told.
    const QList<CVTextAttachment *> members = m_attachments.values();
    // The set does not retain its members. If telling one attachment frees another, the freed one
    // has left the set, and the test skips the dangling pointer in the copied list.
    for (CVTextAttachment *attachment : members) {
        if (m_attachments.contains(attachment))
            apply(attachment);
    }
}

void CVDocument::addFileToDeleteOnSaveOrClose(const QString &path, CVDocumentTemporaryFileOwner *owner)
{
    m_hasFilesToDelete = true;
    // One entry for each path: naming a path again only changes its owner, so the file is removed
    // once and the latest owner is told.
    for (auto &entry : m_filesToDelete) {
        if (entry.first == path) {
            entry.second = owner;
            return;
        }
    }
    m_filesToDelete.append({path, owner});
}

void CVDocument::removeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner)
{
    // The file stays listed and is still deleted, only without a call to an owner that is gone.
    // The loop runs on after a match because one owner may have several files.
    for (auto &entry : m_filesToDelete) {
        if (entry.second == owner)
            entry.second = nullptr;
    }
}

void CVDocument::metadataChanged()
{
    if (m_delegate)
        m_delegate->windowMetadataChanged();
}

void CVDocument::_processFilesToDeleteOnSaveOrClose(bool closing)
{
    if (!m_hasFilesToDelete)
        return;
    // The list is emptied before anything is deleted or told: a file that an owner adds from its
    // callback waits for the next save or close instead of changing the list being walked.
    const auto entries = m_filesToDelete;
    m_filesToDelete.clear();
    m_hasFilesToDelete = false;
    for (const auto &[path, owner] : entries) {
        const QFileInfo info(path);
        bool removed = false;
        // isDir() follows links, so a link to a folder would pass for the folder itself. It is
        // removed as a file, which leaves the contents of its target alone.
        if (info.isDir() && !info.isSymLink())
            removed = QDir(path).removeRecursively();
        else
            removed = QFile::remove(path);
        // Gone already with the process's private folder, at an exit: as good as removed.
        const QFileInfo left(path);
        // exists() is false for a link whose target is gone, so a leftover link needs the second
        // test. A file that stays is logged and dropped from the list, and its owner is not told.
        if (!removed && (left.exists() || left.isSymLink())) {
            platform::log(QStringLiteral("%1: file manager error: %2").arg(fileName(), tr("cannot remove %1").arg(path)));
            continue;
        }
        if (owner)
            owner->documentDeletedTemporaryFileIsClosing(this, path, closing);
    }
}

// --- Closing ---

void CVDocument::canCloseDocumentWithDelegate(CloseCompletion completion)
{
    // A name still being typed is ended first and the open undo groups are closed, so that the
    // edit counts when isDocumentEdited() is asked below.
    if (m_delegate && m_delegate->isEditingAttachmentName()) {
        m_delegate->makeOutlineViewFirstResponder();
        while (undoManager()->groupingLevel() > 0)
            undoManager()->endUndoGrouping();
    }
    // Synchronized documents are saved without a question, before the base class makes its own
    // check.
    if (!m_synchronizationIdentifier.isEmpty() && isDocumentEdited())
        saveDocument(nullptr);
    platform::Document::canCloseDocumentWithDelegate(std::move(completion));
}

void CVDocument::_notifyModelOfClose()
{
    // Posted while outline and attachments are still in place, so observers can read them. An
    // outline that never finished loading is not announced.
    if (m_outline && m_outline->hasFinishedLoadingIntoDocument())
        post(CVDocumentWillCloseNotification);
    if (m_hasAttachmentSet) {
        applyToAttachments([this](CVTextAttachment *a) { a->documentClosing(this); });
        m_attachments.clear();
        m_hasAttachmentSet = false;
    }
    if (m_outline)
        m_outline->stopAutosaveTimer();
}

void CVDocument::close()
{
    // A second close does nothing. The reference taken next keeps the document alive to the end of
    // this method, even when the base class's close lets go of the last one held elsewhere.
    if (isClosed())
        return;
    Ref<CVDocument> keep(this);
    // Closed before its rows were all read (a signal, a failed read): nothing was changed in them.
    _forgetRowsStillToRead();
    letGoOfHeapRoomForWindows();
    _processFilesToDeleteOnSaveOrClose(true);
    undoManager()->removeAllActions();
    _notifyModelOfClose();
    platform::Document::close();
    if (m_keepsBackupAtClose)
        return;
    // The document is closed by now, so a failure to delete its backups is logged and goes no
    // further.
    try {
        deleteAllBackupsInResourceFork();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Ignoring exception raised while deleting backup resource file in %1: %2").arg(fileName(), e.reason()));
    }
}

void CVDocument::closeKeepingBackup()
{
    // Needed for the line after close(), which writes to a member: without the reference the
    // document could be freed by then.
    Ref<CVDocument> keep(this);
    m_keepsBackupAtClose = true;
    close();
    m_keepsBackupAtClose = false;
}

// Empties the document but does not close it: unlike close() it leaves the undo stack, the
// temporary files and the backups alone. Observers still get the closing notification for the
// outline that goes.
void CVDocument::_closeAndInvalidateOutline()
{
    _forgetRowsStillToRead();
    _notifyModelOfClose();
    if (m_outline) {
        m_outline->invalidate();
        m_outline = nullptr;
    }
}

// --- Autosave backups ---

bool CVDocument::hasBackupInResourceFork() const
{
    return CVAutosaveBackups::hasBackupNewerThanFile(fileName());
}

Ref<platform::FileWrapper> CVDocument::fileWrapperFromBackupInResourceFork() const
{
    return CVAutosaveBackups::fileWrapperFromBackup(fileName());
}

void CVDocument::deleteAllBackupsInResourceFork()
{
    // If this raises, the untitled identifier below is still set, so a later call can try that
    // backup again.
    CVAutosaveBackups::deleteAllBackups(fileName());
    // The untitled backup stands for the document until its first save or its close.
    if (!m_untitledBackupIdentifier.isEmpty()) {
        CVAutosaveBackups::deleteAllBackups(CVAutosaveBackups::untitledBackupKey(m_untitledBackupIdentifier));
        m_untitledBackupIdentifier.clear();
    }
    m_backupKeptAsUntitled = false;
}

// Leaves a reason in the last error when there is no wrapper to read: the backup's own message if
// it gave one, otherwise a general text.
bool CVDocument::readFromBackupKeptAs(const QString &key)
{
    QString error;
    const Ref<platform::FileWrapper> wrapper = CVAutosaveBackups::fileWrapperFromBackup(key, &error);
    if (!wrapper) {
        setLastError(error.isEmpty() ? tr("The backup could not be read.") : error);
        return false;
    }
    // Read as a backup: no question about it, no file to compare it with.
    m_loadingUntitledBackup = true;
    const bool read = loadFileWrapperRepresentation(wrapper.get(), CVXMLDocumentType);
    m_loadingUntitledBackup = false;
    return read;
}

bool CVDocument::readFromUntitledBackup(const QString &identifier)
{
    if (!readFromBackupKeptAs(CVAutosaveBackups::untitledBackupKey(identifier)))
        return false;
    // Done after the load and before the identifier is kept: the document has no file name, and
    // the identifier alone ties it to its backup, which deleteAllBackupsInResourceFork() finds
    // through it.
    becomeUntitledWithType(CVXMLDocumentType);
    m_untitledBackupIdentifier = identifier;
    const auto [name, folder] = CVAutosaveBackups::untitledName(CVAutosaveBackups::untitledBackupKey(identifier));
    m_importedFileName = name;
    m_importedFolder = folder;
    const QJsonObject readFrom = CVAutosaveBackups::untitledReadFrom(CVAutosaveBackups::untitledBackupKey(identifier));
    const QString path = readFrom.value(QStringLiteral("path")).toString();
    // The file's lines are matched against every row.
    if (!path.isEmpty())
        readRowsStillToRead();
    CVTextFileForm form;
    // The text form is an extra: with a relative path or a description that no longer fits, the
    // document still opens and the answer is still true, only without a file to write back to in
    // the same form.
    if (!path.isEmpty() && QFileInfo(path).isAbsolute()
        && CVDocumentExchange::textFileFormFromDescription(readFrom, path, m_outline.get(), form)) {
        m_importedPath = path;
        setImportedTextForm(form);
    }
    return true;
}

bool CVDocument::readFromBackupOfMissingFile(const QString &path)
{
    if (!readFromBackupKeptAs(path))
        return false;
    setFileType(CVXMLDocumentType);
    // The backup's key is the path itself, so taking the name also lets the normal deletion find
    // this backup. The name has to be set before the document notes that no file is there.
    setFileName(path);
    noteNoFileOnDisk();
    return true;
}

