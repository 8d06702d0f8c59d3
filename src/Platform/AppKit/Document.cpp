#include "Platform/AppKit/Document.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/FileStamp.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/SavePanel.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FileWriteFailure.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/WrittenContents.h"

#include <QComboBox>
#include <QHash>
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#define XXH_INLINE_ALL
#include <xxhash.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Document", text);
}

// Why a write failed, in the user's words (what stands in the way, not the
// call that failed), and what to do about it.
QString reasonForWriteFailure(int errorNumber, const QString &path, Document::SaveOperation operation)
{
    const QFileInfo target(path);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    const bool plainSave = operation == Document::SaveOperationPlain;
    switch (errorNumber) {
    case EFBIG:
        // Past the largest file the disk's file system takes, or the user's file size limit (ulimit -f):
        // free space would not help.
        return tr("The file would be larger than the disk that holds the folder \"%1\", or the file size limit set "
                  "for you, allows.").arg(folder) + u' '
               + (plainSave ? tr("Make the document smaller, or use File > Save As... to save it on another disk.")
                            : tr("Make the document smaller, or choose a folder on another disk."));
    case ENOSPC:
    case EDQUOT:
        return tr("There is not enough free space on the disk that holds the folder \"%1\".").arg(folder) + u' '
               + (plainSave ? tr("Free some space there, or use File > Save As... to save the document somewhere else.")
                            : tr("Free some space there, or choose another folder."));
    case EROFS:
        return tr("The disk that holds the folder \"%1\" can only be read, not written.").arg(folder) + u' '
               + (plainSave ? tr("Use File > Save As... to save the document on another disk.")
                            : tr("Choose a folder on another disk."));
    case EACCES:
    case EPERM: {
        const QFileInfo parent(target.absolutePath());
        const QString what = target.exists() && !target.isWritable() && parent.isWritable()
                                 ? tr("You do not have permission to change the file \"%1\".").arg(target.fileName())
                                 : tr("You do not have permission to write in the folder \"%1\".").arg(folder);
        return what + u' '
               + (plainSave ? tr("Use File > Save As... to save the document in a folder of your own.")
                            : tr("Choose a folder of your own."));
    }
    case ENOENT:
    case ENOTDIR:
        return tr("The folder \"%1\" is no longer there.").arg(folder) + u' '
               + (plainSave ? tr("Use File > Save As... to save the document somewhere else.")
                            : tr("Choose another folder."));
    default:
        return tr("The file could not be written in the folder \"%1\" (%2).")
                   .arg(folder, errorNumber ? QString::fromLocal8Bit(std::strerror(errorNumber)).toLower()
                                            : tr("the disk reported an error"))
               + u' '
               + (plainSave ? tr("Use File > Save As... to save the document somewhere else.")
                            : tr("Choose another folder."));
    }
}
} // namespace

Document::Document()
    : m_undoManager(make<UndoManager>()), m_printInfo(PrintInfo::sharedPrintInfo())
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (const QString &name : {UndoManager::DidCloseUndoGroupNotification, UndoManager::DidUndoChangeNotification,
                                UndoManager::DidRedoChangeNotification, UndoManager::DidRemoveStepsNotification}) {
        center.addObserver(this, name, m_undoManager.get(),
                           [this](const Notification &n) { undoManagerNotification(n); });
    }
    m_savedUndoState = m_undoManager->stateSerial();
    m_tellEdited = std::make_unique<DeferredCall>([this] { editedStateMayHaveChanged(); });

    addActionHandler(QStringLiteral("saveDocument:"), [this](QObject *s) { saveDocument(s); });
    addActionHandler(QStringLiteral("saveDocumentAs:"), [this](QObject *s) { saveDocumentAs(s); });
    addActionHandler(QStringLiteral("saveDocumentTo:"), [this](QObject *s) { saveDocumentTo(s); });
    addActionHandler(QStringLiteral("revertDocumentToSaved:"), [this](QObject *s) { revertDocumentToSaved(s); });
    addActionHandler(QStringLiteral("runPageLayout:"), [this](QObject *s) { runPageLayout(s); });
    addActionHandler(QStringLiteral("printDocument:"), [this](QObject *s) { printDocument(s); });
}

Document::~Document()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    for (const Ref<WindowController> &controller : m_windowControllers)
        controller->setDocument(nullptr);
}

void Document::undoManagerNotification(const Notification &notification)
{
    if (notification.name == UndoManager::DidRemoveStepsNotification) {
        // Removing steps changes nothing in the document. Unedited, it stays as
        // saved wherever the manager now stands. Edited, it comes back to the
        // saved state only when the removed steps changed nothing (a field
        // editor's typing): the steps of a change that is still there can
        // otherwise bring the manager back to the saved state's number.
        if (!m_edited)
            m_savedUndoState = m_undoManager->stateSerial();
        else if (!notification.userInfo.value(UndoManager::ChangedNothingKey).toBool())
            m_savedUndoState = NoSavedState;
        m_edited = isDocumentEdited();
        // Often sent from a destructor: the windows hear of it a moment later.
        m_tellEdited->schedule();
        return;
    }
    // The opposite step of an undo or redo closes before the step is over.
    if (notification.name == UndoManager::DidCloseUndoGroupNotification
        && (m_undoManager->isUndoing() || m_undoManager->isRedoing()))
        return;
    editedStateMayHaveChanged();
}

bool Document::isDocumentEdited() const
{
    return m_otherChanges != 0 || m_undoManager->stateSerial() != m_savedUndoState;
}

void Document::editedStateMayHaveChanged()
{
    m_edited = isDocumentEdited();
    if (m_edited == m_toldEdited)
        return;
    m_toldEdited = m_edited;
    for (const Ref<WindowController> &controller : m_windowControllers)
        controller->setDocumentEdited(m_edited);
}

void Document::setFileName(const QString &path)
{
    // A new name stands for the file found there now (an upgrade moves its
    // file into place, then takes the name); a read or a write notes it again.
    if (path.isEmpty())
        noteFileOnDisk(QString());
    else if (QFileInfo(path).absoluteFilePath() != m_fileOnDiskPath)
        noteFileOnDisk(path);
    m_fileName = path;
    for (const Ref<WindowController> &controller : m_windowControllers)
        controller->synchronizeWindowTitleWithDocumentName();
}

void Document::setFileType(const QString &type)
{
    m_fileType = type;
}

QString Document::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    if (m_untitledNumber > 1)
        return tr("Untitled %1").arg(m_untitledNumber);
    return tr("Untitled");
}

void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeDone:
        ++m_otherChanges;
        break;
    case ChangeUndone:
        --m_otherChanges;
        break;
    case ChangeCleared:
        // What is done from now on, typing too, is a step of its own: undoing
        // it comes back to the saved state.
        m_undoManager->endAutomaticGrouping();
        m_undoManager->breakCoalescing();
        m_otherChanges = 0;
        m_savedUndoState = m_undoManager->stateSerial();
        break;
    }
    editedStateMayHaveChanged();
}

void Document::addWindowController(WindowController *controller)
{
    if (!controller)
        return;
    for (const Ref<WindowController> &existing : m_windowControllers) {
        if (existing.get() == controller)
            return;
    }
    m_windowControllers.push_back(Ref<WindowController>(controller));
    if (controller->document() != this)
        controller->setDocument(this);
}

void Document::removeWindowController(WindowController *controller)
{
    for (auto it = m_windowControllers.begin(); it != m_windowControllers.end(); ++it) {
        if (it->get() == controller) {
            const Ref<WindowController> keep = *it;
            m_windowControllers.erase(it);
            if (keep->document() == this)
                keep->setDocument(nullptr);
            return;
        }
    }
}

void Document::showWindows()
{
    for (const Ref<WindowController> &controller : m_windowControllers)
        controller->showWindow(nullptr);
}

QWidget *Document::windowForSheet() const
{
    for (const Ref<WindowController> &controller : m_windowControllers) {
        if (controller->isWindowLoaded())
            return controller->window();
    }
    return nullptr;
}

// --- Commands ---

void Document::saveDocument(QObject *)
{
    saveDocumentWithDelegate(nullptr);
}

void Document::saveDocumentAs(QObject *)
{
    runModalSavePanelForSaveOperation(SaveAsOperation, nullptr);
}

void Document::saveDocumentTo(QObject *)
{
    runModalSavePanelForSaveOperation(SaveToOperation, nullptr);
}

void Document::revertDocumentToSaved(QObject *)
{
    if (m_fileName.isEmpty())
        return;
    const Alert alert(tr("Do you want to revert to the most recently saved version of the document \"%1\"?").arg(displayName()),
                      tr("Your current changes will be lost."), tr("Revert"), tr("Cancel"));
    Ref<Document> keep(this);
    auto revert = [keep](int code) {
        if (code != Alert::DefaultReturn)
            return;
        if (!keep->revertToSavedFromFile(keep->fileName(), keep->fileType())) {
            const Alert failed(tr("The document \"%1\" could not be reverted.").arg(keep->displayName()), keep->lastError(),
                               tr("OK"));
            failed.runModal(keep->windowForSheet());
        }
    };
    if (QWidget *window = windowForSheet())
        alert.beginSheetModalForWindow(window, revert);
    else
        revert(alert.runModal());
}

void Document::runPageLayout(QObject *)
{
}

void Document::printDocument(QObject *)
{
}

// --- Save road ---

void Document::saveDocumentWithDelegate(SaveCompletion completion)
{
    if (m_fileName.isEmpty()) {
        runModalSavePanelForSaveOperation(SaveOperationPlain, std::move(completion));
        return;
    }
    if (const FileOnDisk state = fileOnDisk(); state != FileOnDisk::AsLastReadOrWritten) {
        askAboutFileOnDisk(state, std::move(completion));
        return;
    }
    saveToFile(m_fileName, SaveOperationPlain, std::move(completion));
}

namespace {

qint64 modificationTime(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Deep enough for any attachment folder; a deeper tree (or a loop through a
// bind mount) is not walked further.
constexpr int MaxPackageDepth = 32;

// Every entry below a package folder, subfolders and their files included:
// an attachment that is itself a folder (an RTFD) changes inside it.
template <typename Visit> void forEachEntryIn(int folder, int depth, const Visit &visit)
{
    const int own = ::dup(folder);
    DIR *entries = own < 0 ? nullptr : ::fdopendir(own);
    if (!entries) {
        if (own >= 0)
            ::close(own);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat inside = {};
        if (::fstatat(::dirfd(entries), entry->d_name, &inside, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        visit(::dirfd(entries), entry->d_name, inside);
        if (S_ISDIR(inside.st_mode) && depth < MaxPackageDepth) {
            const int sub = ::openat(::dirfd(entries), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                forEachEntryIn(sub, depth + 1, visit);
                ::close(sub);
            }
        }
    }
    ::closedir(entries);
}

// XXH3 of the bytes: the same in every process and on every machine, so a
// backup's note of the file its edits were made over still tells that file
// from another program's version after a restart.
using Digester = XXH3_state_t;

void mix(Digester &state, const void *data, size_t length)
{
    XXH3_64bits_update(&state, data, length);
}

void mixLength(Digester &state, quint64 length)
{
    unsigned char bytes[8];
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(length);
        length >>= 8;
    }
    mix(state, bytes, sizeof bytes);
}

bool digestFile(int file, Digester &state, quint64 *length = nullptr)
{
    alignas(64) char buffer[64 * 1024];
    quint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        mix(state, buffer, size_t(got));
        total += quint64(got);
    }
    if (length)
        *length = total;
    return true;
}

// Names, kinds and bytes of a folder's entries in name order (the order on
// disk may differ between two writes of the same files).
bool digestFolder(int folder, int depth, Digester &state)
{
    std::vector<std::pair<QByteArray, struct stat>> names;
    forEachEntryIn(folder, MaxPackageDepth, [&](int, const char *name, const struct stat &info) {
        names.emplace_back(QByteArray(name), info);
    });
    std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[name, info] : names) {
        const char kind = S_ISDIR(info.st_mode) ? 'd' : S_ISREG(info.st_mode) ? 'f' : S_ISLNK(info.st_mode) ? 'l' : '?';
        mix(state, name.constData(), size_t(name.size()) + 1);
        mix(state, &kind, 1);
        if (kind == 'l') {
            char target[4096];
            const ssize_t length = ::readlinkat(folder, name.constData(), target, sizeof target);
            if (length < 0)
                return false;
            mix(state, target, size_t(length));
            mixLength(state, quint64(length));
        } else if (kind == 'f' || kind == 'd') {
            if (kind == 'd' && depth >= MaxPackageDepth)
                return false;
            const int flags = (kind == 'd' ? O_DIRECTORY : O_NONBLOCK) | O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
            const int entry = ::openat(folder, name.constData(), flags);
            if (entry < 0)
                return false;
            quint64 length = 0;
            // A file's length after its bytes keeps them apart from the next entry's name.
            const bool read = kind == 'd' ? digestFolder(entry, depth + 1, state) : digestFile(entry, state, &length);
            ::close(entry);
            if (!read)
                return false;
            if (kind == 'f')
                mixLength(state, length);
        }
    }
    return true;
}

// A digest is never odd: an odd one stands for bytes not known, which no file matches.
constexpr quint64 UnknownContents = 1;

quint64 evenDigest(quint64 digest)
{
    return digest & ~quint64(1);
}

// Set while a save notes the file it has just written.
bool notingJustWritten = false;

} // namespace

bool Document::isReadable(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file >= 0)
        ::close(file);
    return file >= 0;
}

bool Document::isLink(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QByteArray Document::linkThatAppearedAt(const QString &path) const
{
    if (m_fileOnDiskWasLink || (!m_fileOnDisk.exists && !m_fileOnDiskAbsent) || QFileInfo(path).absoluteFilePath() != m_fileOnDiskPath
        || !isLink(path))
        return {};
    // One that leads to the very file last read or written is that file under another name.
    const FileIdentity end = identityOfFile(path);
    if (end.exists && end.device == m_fileOnDisk.device && end.inode == m_fileOnDisk.inode)
        return {};
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return target;
}

Document::FileIdentity Document::identityOfFile(const QString &path)
{
    FileIdentity identity;
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.modified = modificationTime(info);
    identity.size = info.st_size;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    if (S_ISDIR(info.st_mode)) {
        // A package's files can change in place, leaving its folder as it was.
        const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            forEachEntryIn(folder, 1, [&identity](int, const char *, const struct stat &inside) {
                identity.modified = std::max(identity.modified, modificationTime(inside));
                if (!S_ISDIR(inside.st_mode))
                    identity.size += inside.st_size;
                identity.inode ^= inside.st_ino;
            });
            ::close(folder);
        }
    }
    return identity;
}

// A package's bytes are compared whatever its size, as a flat file's are: a
// save writes every attachment again from the copy read at opening.
std::optional<quint64> digestOfContents(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat info = {};
    Digester state;
    XXH3_64bits_reset(&state);
    bool read = ::fstat(file, &info) == 0;
    if (read && S_ISDIR(info.st_mode))
        read = digestFolder(file, 1, state);
    else if (read && S_ISREG(info.st_mode))
        read = digestFile(file, state);
    else
        read = false;
    ::close(file);
    if (!read)
        return std::nullopt;
    return evenDigest(XXH3_64bits_digest(&state));
}

std::optional<quint64> Document::contentsDigest(const QString &path, const FileIdentity &identity)
{
    if (!identity.exists)
        return std::nullopt;
    return digestOfContents(path);
}

void Document::noteFileOnDisk(const QString &path)
{
    m_fileOnDiskPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    m_fileOnDiskWasLink = isLink(m_fileOnDiskPath);
    m_fileOnDisk = identityOfFile(m_fileOnDiskPath);
    m_fileOnDiskWasFolder = m_fileOnDisk.exists && QFileInfo(m_fileOnDiskPath).isDir();
    m_fileOnDiskAbsent = false;
    noteContentsOnDisk(m_fileOnDisk);
}

void Document::noteNoFileOnDisk()
{
    m_fileOnDiskPath = m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).absoluteFilePath();
    m_fileOnDiskWasLink = false;
    m_fileOnDisk = FileIdentity();
    m_fileOnDiskWasFolder = false;
    m_fileOnDiskAbsent = !m_fileOnDiskPath.isEmpty();
    m_fileOnDiskContents.reset();
}

void Document::noteContentsOnDisk(const FileIdentity &identity)
{
    struct stat info = {};
    const std::optional<quint64> written =
        notingJustWritten && identity.exists && ::stat(QFile::encodeName(m_fileOnDiskPath).constData(), &info) == 0
            ? takeWrittenContentsDigest(info)
            : std::nullopt;
    m_fileOnDiskContents = written ? std::optional<quint64>(evenDigest(*written)) : contentsDigest(m_fileOnDiskPath, identity);
    // Bytes another program wrote while they were read are not the ones noted.
    if (m_fileOnDiskContents && identityOfFile(m_fileOnDiskPath) != identity)
        m_fileOnDiskContents.reset();
}

bool Document::namesFileOnDisk(const QString &path) const
{
    if (m_fileOnDiskPath.isEmpty() || path.isEmpty())
        return false;
    if (QFileInfo(path).absoluteFilePath() == m_fileOnDiskPath)
        return true;
    const FileIdentity there = identityOfFile(path);
    return there.exists && m_fileOnDisk.exists && there.device == m_fileOnDisk.device && there.inode == m_fileOnDisk.inode;
}

Document::FileOnDisk Document::fileOnDisk() const
{
    // Where nothing was, anything there now is another program's.
    if (m_fileOnDiskAbsent && !m_fileName.isEmpty() && QFileInfo(m_fileName).absoluteFilePath() == m_fileOnDiskPath)
        return identityOfFile(m_fileOnDiskPath).exists || isLink(m_fileOnDiskPath) ? FileOnDisk::Changed
                                                                                 : FileOnDisk::AsLastReadOrWritten;
    // Only a file the document knows: one it never saw there is not compared.
    if (m_fileName.isEmpty() || !m_fileOnDisk.exists || QFileInfo(m_fileName).absoluteFilePath() != m_fileOnDiskPath)
        return FileOnDisk::AsLastReadOrWritten;
    const FileIdentity now = identityOfFile(m_fileOnDiskPath);
    if (!now.exists)
        return FileOnDisk::Gone;
    // The same time and size do not make the same bytes: a file system whose
    // clock ticks in whole seconds shows a write in the same second so, as does
    // a copy that keeps times. The bytes decide where they were noted.
    if (m_fileOnDiskContents) {
        const std::optional<quint64> digest = contentsDigest(m_fileOnDiskPath, now);
        // Bytes that cannot be read now (another program took away the read
        // permission) cannot be told the same: they count as changed.
        return digest && *digest == *m_fileOnDiskContents ? FileOnDisk::AsLastReadOrWritten : FileOnDisk::Changed;
    }
    if (!isReadable(m_fileOnDiskPath))
        return FileOnDisk::Changed;
    if (now == m_fileOnDisk)
        return FileOnDisk::AsLastReadOrWritten;
    FileIdentity atThatTime = now;
    atThatTime.modified = m_fileOnDisk.modified;
    return atThatTime == m_fileOnDisk ? FileOnDisk::Touched : FileOnDisk::Changed;
}

QString Document::reasonNotToWriteOverFileOnDisk(const QString &path) const
{
    if (!namesFileOnDisk(path))
        return {};
    const QString name = QFileInfo(m_fileName).fileName();
    switch (fileOnDisk()) {
    case FileOnDisk::Changed:
        return tr("The file \"%1\" was changed by another program since it was opened or saved.").arg(name);
    case FileOnDisk::Touched:
        return tr("The file \"%1\" has a newer modification date than when it was opened or saved.").arg(name);
    case FileOnDisk::AsLastReadOrWritten:
    case FileOnDisk::Gone:
        break;
    }
    return {};
}

namespace {

QByteArray stampOf(qint64 modified, qint64 size, quint64 device, quint64 inode)
{
    return QByteArray::number(modified) + ' ' + QByteArray::number(size) + ' ' + QByteArray::number(device) + ' '
           + QByteArray::number(inode);
}

} // namespace

QByteArray Document::fileOnDiskStamp() const
{
    if (m_fileName.isEmpty() || !m_fileOnDisk.exists || QFileInfo(m_fileName).absoluteFilePath() != m_fileOnDiskPath)
        return {};
    QByteArray stamp = stampOf(m_fileOnDisk.modified, m_fileOnDisk.size, m_fileOnDisk.device, m_fileOnDisk.inode);
    // With the bytes' digest, a restart can still tell them from another
    // program's as long and as old; "-" where the bytes were not digested (a
    // large package, a file it could not read), which the stamp alone decides
    // for, as it did here.
    if (!m_fileOnDiskContents)
        stamp += " -";
    else if (*m_fileOnDiskContents != UnknownContents)
        stamp += ' ' + QByteArray::number(*m_fileOnDiskContents, 16);
    return stamp;
}

QByteArray Document::stampOfFile(const QString &path)
{
    const FileIdentity identity = identityOfFile(path);
    return identity.exists ? stampOf(identity.modified, identity.size, identity.device, identity.inode) : QByteArray();
}

bool Document::stampsDifferOnlyInTime(const QByteArray &stamp, const QByteArray &other)
{
    const QList<QByteArray> a = stamp.split(' ').mid(0, 4);
    const QList<QByteArray> b = other.split(' ').mid(0, 4);
    return a.size() == 4 && b.size() == 4 && a[0] != b[0] && a.mid(1) == b.mid(1);
}

bool fileIsAsStamped(const QString &path, const QByteArray &stamp)
{
    const QList<QByteArray> fields = stamp.split(' ');
    if (fields.size() < 4 || fields.mid(0, 4).join(' ') != Document::stampOfFile(path))
        return false;
    if (fields.size() < 5 || fields[4] == "-")
        return true;
    bool ok = false;
    const quint64 noted = fields[4].toULongLong(&ok, 16);
    const std::optional<quint64> now = ok ? digestOfContents(path) : std::nullopt;
    return now && *now == noted;
}

void Document::takeFileOnDiskStamp(const QByteArray &stamp, bool wasFolder)
{
    const QList<QByteArray> fields = stamp.split(' ');
    if (m_fileName.isEmpty() || (fields.size() != 4 && fields.size() != 5))
        return;
    FileIdentity identity;
    bool ok[5] = {false, false, false, false, true};
    identity.modified = fields[0].toLongLong(&ok[0]);
    identity.size = fields[1].toLongLong(&ok[1]);
    identity.device = fields[2].toULongLong(&ok[2]);
    identity.inode = fields[3].toULongLong(&ok[3]);
    const bool digested = fields.size() == 5 && fields[4] != "-";
    const quint64 digest = digested ? fields[4].toULongLong(&ok[4], 16) : UnknownContents;
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return;
    identity.exists = true;
    m_fileOnDiskPath = QFileInfo(m_fileName).absoluteFilePath();
    m_fileOnDiskWasLink = isLink(m_fileOnDiskPath);
    m_fileOnDisk = identity;
    m_fileOnDiskWasFolder = wasFolder;
    m_fileOnDiskAbsent = false;
    // The bytes the edits were made over, as the note keeps them. An older
    // Corvel's note lacks them and cannot tell another program's bytes of the
    // same size and time: such a file counts as changed.
    if (fields.size() == 5 && !digested)
        m_fileOnDiskContents.reset();
    else
        m_fileOnDiskContents = ok[4] ? digest : UnknownContents;
}

void Document::askAboutFileOnDisk(FileOnDisk state, SaveCompletion completion, const QString &path,
                                  SaveOperation operation)
{
    const QString name = QFileInfo(m_fileName).fileName();
    Ref<Document> keep(this);
    // Whatever ends the question ends the save road (a cancelled one fails).
    auto cancel = [keep, completion] { keep->saveToFile(QString(), SaveOperationPlain, completion); };
    // The answer is about the file as it is while asked: another program's
    // write meanwhile is asked about in turn, not written over by it.
    const QByteArray asked = stampOfFile(path.isEmpty() ? m_fileName : path);
    auto askedAgain = [keep, completion, path, operation, asked] {
        if (stampOfFile(path.isEmpty() ? keep->fileName() : path) == asked)
            return false;
        const FileOnDisk now = keep->fileOnDisk();
        if (now == FileOnDisk::AsLastReadOrWritten)
            return false;
        keep->askAboutFileOnDisk(now, completion, path, operation);
        return true;
    };
    std::function<void(int)> answered;
    std::unique_ptr<Alert> alert;
    if (state == FileOnDisk::Changed && !m_fileOnDiskWasFolder && QFileInfo(path.isEmpty() ? m_fileName : path).isDir()) {
        // Written there, the outline would take the folder's place, and the folder would go with all in it.
        alert = std::make_unique<Alert>(tr("A folder now has the name of the file \"%1\".").arg(name),
                                        tr("Another program put it where the file was opened or saved. Saving there would "
                                           "delete the folder and everything in it; Save As chooses another place for your version."),
                                        tr("Cancel"), tr("Save As..."));
        answered = [keep, completion, cancel](int code) {
            if (code == Alert::AlternateReturn)
                keep->runModalSavePanelForSaveOperation(SaveAsOperation, completion);
            else
                cancel();
        };
    } else if (state == FileOnDisk::Changed || state == FileOnDisk::Touched) {
        alert = state == FileOnDisk::Changed
                    ? std::make_unique<Alert>(
                          tr("The file \"%1\" was changed by another program since it was opened or saved.").arg(name),
                          tr("Save Anyway replaces the other program's version with yours. Revert shows the version on disk; your changes are lost."),
                          tr("Cancel"), tr("Save Anyway"), tr("Revert"))
                    : std::make_unique<Alert>(
                          tr("The file \"%1\" has a newer modification date than when it was opened or saved.").arg(name),
                          tr("Its size is the same; whether another program changed its contents is not known. Save Anyway "
                             "replaces the version on disk with yours. Revert shows the version on disk; your changes are lost."),
                          tr("Cancel"), tr("Save Anyway"), tr("Revert"));
        answered = [keep, completion, cancel, askedAgain, path, operation](int code) {
            if (code == Alert::AlternateReturn && askedAgain())
                return;
            if (code == Alert::AlternateReturn) {
                const QString target = path.isEmpty() ? keep->fileName() : path;
                // A link another program put where the file was leads to a file
                // the user never opened: the outline takes the link's place and
                // what it points at stays as it was. The link goes only as the
                // new file replaces it, so a failed or killed save leaves it.
                const QString overLink = keep->linkThatAppearedAt(target).isEmpty() ? QString() : target;
                const QString outer = setReplaceLinkAt(overLink);
                try {
                    keep->saveToFile(target, operation, [completion, outer](Document *document, bool saved) {
                        setReplaceLinkAt(outer);
                        if (completion)
                            completion(document, saved);
                    });
                } catch (...) {
                    setReplaceLinkAt(outer);
                    throw;
                }
                return;
            }
            if (code == Alert::OtherReturn && !keep->revertToSavedFromFile(keep->fileName(), keep->fileType())) {
                const Alert failed(tr("The document \"%1\" could not be reverted.").arg(keep->displayName()),
                                   keep->lastError(), tr("OK"));
                failed.runModal(keep->windowForSheet());
            }
            cancel();
        };
    } else {
        alert = std::make_unique<Alert>(
            tr("The file \"%1\" is no longer where it was opened or saved.").arg(name),
            tr("Another program moved or deleted it. Save puts your version back at the same place; Save As chooses another."),
            tr("Cancel"), tr("Save"), tr("Save As..."));
        answered = [keep, completion, cancel, askedAgain](int code) {
            if (code == Alert::AlternateReturn && askedAgain())
                return;
            if (code == Alert::AlternateReturn)
                keep->saveToFile(keep->fileName(), SaveOperationPlain, completion);
            else if (code == Alert::OtherReturn)
                keep->runModalSavePanelForSaveOperation(SaveAsOperation, completion);
            else
                cancel();
        };
    }
    if (QWidget *window = windowForSheet())
        alert->beginSheetModalForWindow(window, answered);
    else
        answered(alert->runModal());
}

bool Document::prepareSavePanel(SavePanel *)
{
    return true;
}

void Document::runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion completion)
{
    m_saveOperation = operation;
    QWidget *window = windowForSheet();
    SavePanel *panel = PanelFactory::createSavePanel(window);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setWindowTitle(operation == SaveToOperation ? tr("Save To") : operation == SaveAsOperation ? tr("Save As") : tr("Save"));
    const QString type = m_fileType.isEmpty() ? DocumentController::shared()->defaultType() : m_fileType;
    m_typeFromSavePanel = type;
    panel->setRequiredFileType(DocumentController::shared()->fileExtensionsFromType(type).value(0));
    if (!m_fileName.isEmpty()) {
        panel->setDirectoryPath(QFileInfo(m_fileName).absolutePath());
        panel->setNameFieldStringValue(QFileInfo(m_fileName).fileName());
    } else {
        QString name = displayName();
        if (!panel->requiredFileType().isEmpty())
            name += QLatin1Char('.') + panel->requiredFileType();
        panel->setNameFieldStringValue(name);
    }
    if (!prepareSavePanel(panel)) {
        delete panel;
        if (completion)
            completion(this, false);
        return;
    }
    Ref<Document> keep(this);
    auto finish = [keep, panel, operation, completion](int code) {
        QString path;
        if (code == Panel::OKButton) {
            path = panel->filename();
            if (panel->hasFormatPopUp()) {
                const QString chosen = panel->formatPopUp()->currentData().toString();
                if (!chosen.isEmpty())
                    keep->m_typeFromSavePanel = chosen;
            }
        }
        panel->deleteLater();
        // The panel's own question only said a file of that name exists: that
        // another program changed the document's file is asked as Save asks it.
        if (keep->namesFileOnDisk(path)) {
            if (const FileOnDisk state = keep->fileOnDisk(); state == FileOnDisk::Changed || state == FileOnDisk::Touched) {
                keep->askAboutFileOnDisk(state, completion, path, operation);
                return;
            }
        }
        keep->saveToFile(path, operation, completion);
    };
    if (window)
        panel->beginSheetForWindow(window, finish);
    else
        finish(panel->runModal());
}

namespace {

// The save under way and its file's stamp when it set out (empty: no file
// there). Saves run one at a time on the main thread, without the event loop.
struct SaveUnderWay {
    const Document *document = nullptr;
    QString path;
    QByteArray stamp;
};
SaveUnderWay &saveUnderWay()
{
    // Never destroyed: the exit handler's closes come after static objects go.
    static SaveUnderWay &under = *new SaveUnderWay;
    return under;
}

} // namespace

void Document::saveToFile(const QString &path, SaveOperation operation, SaveCompletion completion)
{
    bool success = false;
    if (!path.isEmpty()) {
        m_saveOperation = operation;
        const QString type = m_typeFromSavePanel.isEmpty() || operation == SaveOperationPlain ? m_fileType : m_typeFromSavePanel;
        m_lastError.clear();
        m_saveCancelled = false;
        // The document's own file (or package folder, every file in it) as
        // the save found it, right after the check or the user's answer.
        // Save To onto that file writes over it just the same.
        SaveUnderWay outer = saveUnderWay();
        if (namesFileOnDisk(path))
            saveUnderWay() = {this, QFileInfo(path).absoluteFilePath(), stampOfFile(path)};
        try {
            success = writeWithBackupToFile(path, type.isEmpty() ? m_typeFromSavePanel : type, operation);
        } catch (const Exception &e) {
            m_lastError = e.reason();
            success = false;
        }
        saveUnderWay() = std::move(outer);
        if (success && operation != SaveToOperation) {
            setFileName(path);
            setFileType(type.isEmpty() ? m_typeFromSavePanel : type);
            updateChangeCount(ChangeCleared);
        }
        if (success)
            DocumentController::shared()->noteNewRecentDocument(this);
        else if (!m_saveCancelled)
            presentSaveError(path);
    }
    m_typeFromSavePanel.clear();
    if (completion)
        completion(this, success);
}

void Document::presentSaveError(const QString &path)
{
    // A plain Save writes the document's own file: "as" names only another one.
    const QString title =
        m_saveOperation == SaveOperationPlain || QFileInfo(path).fileName() == displayName()
            ? tr("The document \"%1\" could not be saved.").arg(displayName())
            : tr("The document \"%1\" could not be saved as \"%2\".").arg(displayName(), QFileInfo(path).fileName());
    Alert alert(title, m_lastError.isEmpty() ? tr("The file could not be written.") : m_lastError, tr("OK"));
    alert.setWindowTitle(displayName());
    if (QWidget *window = windowForSheet())
        alert.beginSheetModalForWindow(window, nullptr);
    else
        alert.runModal();
}

bool Document::changedSinceSaveSetOut(const QString &path) const
{
    const SaveUnderWay &under = saveUnderWay();
    return under.document == this && under.path == QFileInfo(path).absoluteFilePath() && stampOfFile(path) != under.stamp
           && fileOnDisk() != FileOnDisk::AsLastReadOrWritten;
}

QString Document::changedWhileSavingReason(const QString &path)
{
    return tr("Another program changed the file \"%1\" while it was being saved. Your changes are not saved yet: "
              "save again to choose which version to keep.")
        .arg(QFileInfo(path).fileName());
}

bool Document::writeWithBackupToFile(const QString &path, const QString &type, SaveOperation operation)
{
    // The wrapper's own write is the safe one: the old file stays whole
    // until the new one replaces it in one step.
    const QString original = QFileInfo::exists(path) ? path : QString();
    // Save To onto the document's own file (that very name, not another link
    // to it) replaces it as Save would: what is there is then Corvel's own.
    const bool replacesOwnFile = !m_fileName.isEmpty() && QFileInfo(path).absoluteFilePath() == m_fileOnDiskPath
                                 && m_fileOnDiskPath == QFileInfo(m_fileName).absoluteFilePath();
    // Asked before the write, while the old file (and its mode) is still there.
    m_saveOperation = operation;
    const QVariantMap attributes = fileAttributesToWriteToFile(path, type, operation);
    // Making a large outline's bytes takes a while: another program's save
    // meanwhile is no more written over than one before the check.
    if (changedSinceSaveSetOut(path)) {
        m_lastError = changedWhileSavingReason(path);
        return false;
    }
    // Asked again once the new file or package is made, right before it
    // takes the old one's place: writing a package's files takes a while too.
    bool changedWhileWriting = false;
    struct Asked {
        CheckBeforeReplacing outer;
        ~Asked() { setCheckBeforeReplacing(std::move(outer)); }
    } asked{setCheckBeforeReplacing([this, path, &changedWhileWriting](const QString &) {
        changedWhileWriting = changedSinceSaveSetOut(path);
        return !changedWhileWriting;
    })};
    const bool written = writeToFile(path, type, original, operation);
    if (changedWhileWriting)
        m_lastError = changedWhileSavingReason(path);
    if (!written)
        return false;
    if (!attributes.isEmpty()) {
        QString error;
        if (!FileManager::changeFileAttributesAtPath(attributes, path, &error))
            log(QStringLiteral("Unable to set the attributes of %1: %2").arg(path, error));
    }
    if (operation != SaveToOperation || replacesOwnFile) {
        m_fileModificationDate = QFileInfo(path).lastModified();
        const QScopedValueRollback<bool> noting(notingJustWritten, true);
        noteFileOnDisk(path);
    }
    return true;
}

bool Document::writeToFile(const QString &path, const QString &type, const QString &, SaveOperation operation)
{
    const Ref<FileWrapper> wrapper = fileWrapperRepresentationOfType(type);
    if (!wrapper) {
        if (m_lastError.isEmpty())
            m_lastError = tr("The document could not be written as \"%1\".").arg(DocumentController::shared()->displayNameForType(type));
        return false;
    }
    QString error;
    if (!wrapper->writeToFileAtomicallyUpdateFilenames(path, true, false, &error)) {
        // The system's own wording is for the log; the user reads what stands in the way.
        log(QStringLiteral("Unable to save %1: %2").arg(path, error));
        m_lastError = reasonForWriteFailure(lastFileWriteErrorNumber(), path, operation);
        return false;
    }
    return true;
}

QVariantMap Document::fileAttributesToWriteToFile(const QString &, const QString &, SaveOperation)
{
    return {};
}

Ref<FileWrapper> Document::fileWrapperRepresentationOfType(const QString &type)
{
    const QByteArray data = dataRepresentationOfType(type);
    if (data.isNull())
        return nullptr;
    return FileWrapper::createRegularFileWithContents(data);
}

QByteArray Document::dataRepresentationOfType(const QString &)
{
    return QByteArray();
}

// --- Read road ---

QString Document::pathFollowingLinks(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link stays as it is: its read says where it points is gone.
    if (!info.isSymLink() || !info.exists())
        return path;
    const QString end = FileManager::destinationOfLinks(path);
    return end.isEmpty() ? path : end;
}

bool Document::readFromFile(const QString &path, const QString &type)
{
    // Taken before the read: a change while reading is a change since.
    const FileIdentity read = identityOfFile(path);
    const bool readThroughLink = isLink(path);
    QString error;
    // A link left over (to nothing, or a loop) is no document of its own.
    const QString source = pathFollowingLinks(path);
    const Ref<FileWrapper> wrapper = QFileInfo(source).isSymLink() ? nullptr : FileWrapper::createWithPath(source, &error);
    if (!wrapper) {
        // The reader's own wording goes to the log; the user hears what happened.
        if (!error.isEmpty())
            log(error);
        const QFileInfo file(path);
        if (!file.exists())
            m_lastError = file.isSymLink() ? tr("The file its link points to does not exist.") : tr("The file does not exist.");
        else if (!file.isReadable())
            m_lastError = tr("You do not have permission to read it.");
        else
            m_lastError = tr("The file could not be read.");
        return false;
    }
    wrapper->setFilename(path);
    if (!loadFileWrapperRepresentation(wrapper.get(), type))
        return false;
    m_fileModificationDate = QFileInfo(path).lastModified();
    m_fileOnDiskPath = QFileInfo(path).absoluteFilePath();
    m_fileOnDiskWasLink = readThroughLink;
    m_fileOnDisk = read;
    m_fileOnDiskWasFolder = QFileInfo(path).isDir();
    m_fileOnDiskAbsent = false;
    noteContentsOnDisk(read);
    return true;
}

bool Document::loadFileWrapperRepresentation(FileWrapper *wrapper, const QString &type)
{
    if (!wrapper || !wrapper->isRegularFile())
        return false;
    return loadDataRepresentation(wrapper->regularFileContents(), type);
}

bool Document::loadDataRepresentation(const QByteArray &, const QString &)
{
    return false;
}

bool Document::revertToSavedFromFile(const QString &path, const QString &type)
{
    if (!readFromFile(path, type))
        return false;
    m_undoManager->removeAllActions();
    updateChangeCount(ChangeCleared);
    return true;
}

// --- Closing ---

void Document::canCloseDocumentWithDelegate(CloseCompletion completion)
{
    if (!isDocumentEdited()) {
        if (completion)
            completion(this, true);
        return;
    }
    const Alert alert(tr("Do you want to save the changes you made in the document \"%1\"?").arg(displayName()),
                      tr("Your changes will be lost if you don't save them."), tr("Save"), tr("Don't Save"), tr("Cancel"));
    Ref<Document> keep(this);
    auto answered = [keep, completion](int code) {
        if (code == Alert::DefaultReturn) {
            keep->saveDocumentWithDelegate([completion](Document *document, bool saved) {
                if (completion)
                    completion(document, saved);
            });
        } else if (completion) {
            completion(keep.get(), code == Alert::AlternateReturn);
        }
    };
    if (QWidget *window = windowForSheet())
        alert.beginSheetModalForWindow(window, answered);
    else
        answered(alert.runModal());
}

void Document::close()
{
    if (m_closed)
        return;
    m_closed = true;
    Ref<Document> keep(this);
    const std::vector<Ref<WindowController>> controllers = m_windowControllers;
    for (const Ref<WindowController> &controller : controllers)
        controller->close();
    // A closed window's controller may be kept a while longer (an inspector
    // holding it, a queued event): it must not keep pointing at this document.
    for (const Ref<WindowController> &controller : controllers) {
        if (controller->document() == this)
            controller->setDocument(nullptr);
    }
    m_windowControllers.clear();
    DocumentController::shared()->removeDocument(this);
}

// --- Responder ---

bool Document::validateUserInterfaceItem(UserInterfaceItem &item)
{
    const QString action = item.action();
    if (action == QLatin1String("revertDocumentToSaved:"))
        return !m_fileName.isEmpty() && isDocumentEdited();
    return Responder::validateUserInterfaceItem(item);
}

Responder *Document::nextResponder() const
{
    return DocumentController::shared();
}

} // namespace platform
