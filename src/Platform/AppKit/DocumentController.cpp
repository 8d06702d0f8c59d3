/*
 * Turns file paths and type names into open documents, and tracks those documents until the
 * application quits. An open goes from the path to a type name, through the type's factory and the
 * document's own read, then into the document list, the recent files and finally the windows.
 * Failures travel beside the null result: a reason string in the controller says what to show, and
 * a process-wide flag says that nothing more need be shown. Both are shared state that later opens
 * overwrite, so read them straight after the call that returned null. Questions to the user can
 * run the event loop in the middle of an open or a save, which is why paths in progress are
 * recorded and lists are copied before they are walked.
 */
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/OpenDeclined.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QWidget>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace platform {

namespace {
// One flag for the whole process, returned by reference so that the open methods can write it. It
// is cleared when a document starts being made from a file, not when an already open document is
// returned, so its value means something only after an open that gave null.
bool &openDeclined()
{
    static bool declined = false;
    return declined;
}
} // namespace

bool lastOpenWasDeclined()
{
    return openDeclined();
}


namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentController", text);
}

const QString RecentDocumentsKey = QStringLiteral("NSRecentDocuments");

// Owns the shared controller. The reference lets setShared replace the pointer in place, and the
// static is built on first use.
std::unique_ptr<DocumentController> &sharedController()
{
    static std::unique_ptr<DocumentController> controller;
    return controller;
}
} // namespace

// Creation goes through setShared so that the Application learns of the new controller as well.
// After setShared(nullptr), the next call here makes a fresh one.
DocumentController *DocumentController::shared()
{
    if (!sharedController())
        setShared(new DocumentController);
    return sharedController().get();
}

// Takes ownership: the controller must come from new and must not be the one already held, since
// reset deletes the previous object. Pointers to the old controller are invalid afterwards.
void DocumentController::setShared(DocumentController *controller)
{
    sharedController().reset(controller);
    Application::shared()->setDocumentController(controller);
}

DocumentController::DocumentController()
{
    // The handlers call virtual methods, so a subclass that overrides a command gets it through
    // the same action name.
    addActionHandler(QStringLiteral("newDocument:"), [this](QObject *s) { newDocument(s); });
    addActionHandler(QStringLiteral("openDocument:"), [this](QObject *s) { openDocument(s); });
    addActionHandler(QStringLiteral("saveAllDocuments:"), [this](QObject *s) { saveAllDocuments(s); });
    addActionHandler(QStringLiteral("clearRecentDocuments:"), [this](QObject *s) { clearRecentDocuments(s); });
}

DocumentController::~DocumentController() = default;

// --- Types ---

void DocumentController::registerDocumentType(const DocumentType &type)
{
    // Order of registration is order of preference: each lookup walks the table from the front and
    // takes the first match. Adding a type can move the table's storage, so a pointer from
    // documentTypeNamed must not be kept across this call.
    m_types.push_back(type);
    if (type.isPackage) {
        // The panel's list is shared by all panels, so it is read, extended and written back
        // rather than replaced. Extensions differing only in case count as one.
        QStringList packages = Panel::packageExtensions();
        for (const QString &extension : type.extensions) {
            if (!packages.contains(extension, Qt::CaseInsensitive))
                packages << extension;
        }
        Panel::setPackageExtensions(packages);
    }
}

void DocumentController::clearDocumentTypes()
{
    // Invalidates pointers from documentTypeNamed. Package extensions already handed to Panel stay
    // there.
    m_types.clear();
}

const DocumentType *DocumentController::documentTypeNamed(const QString &name) const
{
    for (const DocumentType &type : m_types) {
        if (type.name == name)
            return &type;
    }
    return nullptr;
}

// Gives an empty string when no editor type is registered.
QString DocumentController::defaultType() const
{
    for (const DocumentType &type : m_types) {
        if (type.role == DocumentType::EditorRole)
            return type.name;
    }
    return QString();
}

QString DocumentController::typeFromFileExtension(const QString &extension) const
{
    for (const DocumentType &type : m_types) {
        if (type.extensions.contains(extension, Qt::CaseInsensitive))
            return type.name;
    }
    return QString();
}

// Two passes: first the types that have both this extension and a content test, then the extension
// alone. Only the part after the last dot counts, so "a.tar.gz" is looked up as "gz".
QString DocumentController::typeForFile(const QString &path) const
{
    const QString extension = QFileInfo(path).suffix();
    std::optional<QByteArray> head;
    for (const DocumentType &type : m_types) {
        if (!type.contentMatches || !type.extensions.contains(extension, Qt::CaseInsensitive))
            continue;
        // The optional tells "not read yet" from "read but empty". The file is read at most once
        // however many types test it, and one that cannot be opened is tested as empty bytes.
        if (!head) {
            QFile file(path);
            head = file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
        }
        if (type.contentMatches(*head))
            return type.name;
    }
    return typeFromFileExtension(extension);
}

QStringList DocumentController::fileExtensionsFromType(const QString &type) const
{
    const DocumentType *entry = documentTypeNamed(type);
    return entry ? entry->extensions : QStringList();
}

QString DocumentController::displayNameForType(const QString &type) const
{
    if (const DocumentType *entry = documentTypeNamed(type); entry && !entry->displayName.isEmpty())
        return entry->displayName;
    // With no display name, the type name itself serves as the translation key; translate returns
    // the key unchanged when there is no translation.
    return QCoreApplication::translate("InfoPlist", type.toUtf8().constData());
}

QStringList DocumentController::readableExtensions() const
{
    QStringList extensions;
    for (const DocumentType &type : m_types) {
        // A type without a role is kept out of the open panel's filter, though typeForFile can
        // still match it.
        if (type.role == DocumentType::NoRole)
            continue;
        for (const QString &extension : type.extensions) {
            if (!extensions.contains(extension))
                extensions << extension;
        }
    }
    return extensions;
}

// --- Documents ---

void DocumentController::addDocument(Document *document)
{
    // Null and documents already listed are ignored, so adding twice is harmless. The list's
    // reference keeps a document alive once the opening method, which returns a bare pointer, has
    // dropped its own.
    if (!document)
        return;
    for (const Ref<Document> &existing : m_documents) {
        if (existing.get() == document)
            return;
    }
    m_documents.push_back(Ref<Document>(document));
}

void DocumentController::removeDocument(Document *document)
{
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() == document) {
            const Ref<Document> keep = *it; // the document may be mid-call
            // With keep still holding a reference, erase cannot destroy the document while the
            // vector is shifting its elements. The iterator is invalid from here on, hence the
            // immediate return.
            m_documents.erase(it);
            return;
        }
    }
}

namespace {

// What names a file whatever path reaches it: the path with links resolved,
// and the device and inode while the file exists (a hard link, a bind mount).
struct FileIdentity {
    QString absolute;
    QString canonical;
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;

    explicit FileIdentity(const QString &path)
        : absolute(QFileInfo(path).absoluteFilePath()), canonical(QFileInfo(path).canonicalFilePath())
    {
        struct stat st;
        // stat follows symbolic links, so a link and its target give the same device and inode. On
        // failure the numbers stay 0 and exists stays false, which keeps them out of the
        // comparison.
        if (::stat(QFile::encodeName(absolute).constData(), &st) == 0) {
            device = st.st_dev;
            inode = st.st_ino;
            exists = true;
        }
    }
    bool isSameFile(const FileIdentity &other) const
    {
        // When both files exist the numbers alone decide, whatever the paths say. Two hard links,
        // /d/a and /d/b, are the same file here although their canonical paths differ.
        if (exists && other.exists)
            return device == other.device && inode == other.inode;
        // canonicalFilePath is empty for a missing file, so without the check any two missing
        // files would be equal.
        if (!canonical.isEmpty() && canonical == other.canonical)
            return true;
        // Reached when at least one file is missing: a document whose file was deleted is still
        // found under the path it was opened by.
        return absolute == other.absolute;
    }
};

} // namespace

Document *DocumentController::documentForFileName(const QString &path) const
{
    const FileIdentity wanted(path);
    for (const Ref<Document> &document : m_documents) {
        // Untitled documents have no file name and are passed over. Each document's identity is
        // taken afresh, so a file replaced on disk is compared as it is now.
        if (!document->fileName().isEmpty() && wanted.isSameFile(FileIdentity(document->fileName())))
            return document.get();
    }
    return nullptr;
}

Document *DocumentController::documentForWindow(QWidget *window) const
{
    if (!window)
        return nullptr;
    for (const Ref<Document> &document : m_documents) {
        for (const Ref<WindowController> &controller : document->windowControllers()) {
            // The argument may be any widget inside a document window, since window->window()
            // climbs to the top level. Controllers with no window loaded are skipped before
            // window() is called.
            if (controller->isWindowLoaded() && controller->window() == window->window())
                return document.get();
        }
    }
    return nullptr;
}

Document *DocumentController::currentDocument() const
{
    return documentForWindow(Application::shared()->mainWindow());
}

bool DocumentController::hasEditedDocuments() const
{
    for (const Ref<Document> &document : m_documents) {
        if (document->isDocumentEdited())
            return true;
    }
    return false;
}

int DocumentController::nextUntitledNumber()
{
    return ++m_untitledCount;
}

void DocumentController::giveBackUntitledNumber(Document &document)
{
    // Only the latest number can be taken back. With 1, 2 and 3 handed out, returning 3 lets the
    // next document be 3 again; returning 2 changes nothing and the next is 4. Setting the
    // document's number to 0 makes a second call harmless.
    if (document.untitledNumber() > 0 && document.untitledNumber() == m_untitledCount)
        --m_untitledCount;
    document.setUntitledNumber(0);
}

Ref<Document> DocumentController::makeUntitledDocumentOfType(const QString &type)
{
    const DocumentType *entry = documentTypeNamed(type);
    if (!entry || !entry->factory)
        return nullptr;
    Ref<Document> document = entry->factory();
    if (!document)
        return nullptr;
    document->setFileType(type);
    // The number is taken only once the factory has delivered, so a failed attempt uses none up.
    document->setUntitledNumber(nextUntitledNumber());
    return document;
}

Ref<Document> DocumentController::makeDocumentWithContentsOfFileOfType(const QString &path, const QString &type)
{
    // Both results of the previous open are reset first, so that what a caller reads after a null
    // belongs to this attempt.
    m_lastOpenError.clear();
    openDeclined() = false;
    const DocumentType *entry = documentTypeNamed(type);
    if (!entry || !entry->factory) {
        m_lastOpenError = tr("Corvel cannot open files of this type.");
        return nullptr;
    }
    Ref<Document> document = entry->factory();
    if (!document)
        return nullptr;
    const QString absolute = Document::pathFollowingLinks(QFileInfo(path).absoluteFilePath());
    // Name and type are in place before the read, so the document can consult them while reading.
    document->setFileName(absolute);
    document->setFileType(type);
    bool read = false;
    // A platform Exception becomes an ordinary failed read with its reason as the error. Other
    // exception types pass through to the caller.
    try {
        read = document->readFromFile(absolute, type);
    } catch (const Exception &e) {
        document->setLastError(e.reason());
    }
    if (!read) {
        m_lastOpenError = document->lastError();
        // The document has already told the user about this failure. Clearing the reason stops the
        // caller from raising a second alert, and the flag tells this null from an unexplained
        // one.
        if (document->isReadFailureReported()) {
            m_lastOpenError.clear();
            openDeclined() = true;
        }
        return nullptr;
    }
    return document;
}

Document *DocumentController::openUntitledDocumentOfTypeDisplay(const QString &type, bool display)
{
    const Ref<Document> document = makeUntitledDocumentOfType(type);
    if (!document)
        return nullptr;
    addDocument(document.get());
    if (display)
        displayDocument(document.get());
    return document.get();
}

// Requires a non-null document. With UI creation turned off no windows are made, but showWindows
// is still called.
void DocumentController::displayDocument(Document *document)
{
    // A document opened without display has no window yet: it gets one now.
    if (m_shouldCreateUI && document->windowControllers().empty())
        document->makeWindowControllers();
    document->showWindows();
}

Document *DocumentController::openDocumentWithContentsOfFileDisplay(const QString &path, bool display)
{
    return openDocumentWithContentsOfFileDisplayReportingErrors(path, display, true);
}

Document *DocumentController::openDocumentWithContentsOfFileDisplayReportingErrors(const QString &path, bool display,
                                                                                   bool report)
{
    // An already open file is returned at once, without a new read, and the last error and the
    // declined flag keep their earlier values.
    if (Document *open = documentForFileName(path)) {
        if (display)
            displayDocument(open);
        return open;
    }
    // Asked again (`corvel FILE` twice, the file manager) while its first open
    // waits for an answer: that open shows the window. A second read would ask
    // again, open a second window on the file, and its "Use Last Saved" would
    // delete the backup holding the first window's edits.
    const FileIdentity wanted(path);
    for (const QString &opening : std::as_const(m_filesBeingOpened)) {
        // Compared by identity rather than by string, so a request through a link or another
        // spelling of the path is also caught. The null goes back without a reason, hence without
        // an alert.
        if (wanted.isSameFile(FileIdentity(opening))) {
            m_lastOpenError.clear();
            openDeclined() = true;
            return nullptr;
        }
    }
    m_filesBeingOpened.append(path);
    // Takes the path off the list on every way out, exceptions included; an entry left behind
    // would make later opens of that file return null. It holds a reference to path, so the
    // caller's string must stay unchanged throughout the call.
    struct Opened {
        QStringList &files;
        const QString &path;
        ~Opened() { files.removeAt(files.lastIndexOf(path)); }
    } const opened{m_filesBeingOpened, path};
    // The name as given is tried first, then the path with links followed, so a link without a
    // known extension can take its target's type. Failing both, the file is opened as the default
    // editor type.
    QString type = typeForFile(path);
    if (type.isEmpty())
        type = typeForFile(Document::pathFollowingLinks(path));
    if (type.isEmpty())
        type = defaultType();
    const Ref<Document> document = makeDocumentWithContentsOfFileOfType(path, type);
    if (!document) {
        // A missing file gets a reason only if the read left none. A failure whose reason is still
        // empty after this shows no alert.
        if (m_lastOpenError.isEmpty() && !QFileInfo::exists(path))
            m_lastOpenError = tr("The file does not exist.");
        if (report && !m_lastOpenError.isEmpty()) {
            // The copy stays as it is if another open rewrites m_lastOpenError while the alert is
            // running.
            const QString reason = m_lastOpenError;
            Alert alert(tr("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName()), reason,
                        tr("OK"));
            alert.setWindowTitle(QFileInfo(path).fileName());
            alert.runModal();
        }
        return nullptr;
    }
    // Listed before its windows are shown, so documentForWindow can find the document as soon as
    // one of them becomes active.
    addDocument(document.get());
    noteNewRecentDocument(document.get());
    if (display)
        displayDocument(document.get());
    return document.get();
}

QStringList DocumentController::runModalOpenPanel()
{
    // Typed ahead, the keys after the answer are on their way to the panel's
    // windows: it goes once they are off the screen, and the keys on to the
    // window its answer opens.
    const std::unique_ptr<OpenPanel, void (*)(OpenPanel *)> panel(PanelFactory::createOpenPanel(nullptr),
                                                                  [](OpenPanel *p) { p->deleteOnceClosed(); });
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedFileTypes(readableExtensions());
    if (panel->runModal() != Panel::OKButton)
        return {};
    return panel->filenames();
}

// --- Commands ---

void DocumentController::newDocument(QObject *)
{
    openUntitledDocumentOfTypeDisplay(defaultType(), true);
}

void DocumentController::openDocument(QObject *)
{
    // A cancelled panel gives an empty list and nothing happens. Files are opened one by one, so
    // one that fails shows its alert and the rest still follow.
    for (const QString &path : runModalOpenPanel())
        openDocumentWithContentsOfFileDisplay(path, true);
}

void DocumentController::saveAllDocuments(QObject *)
{
    // Saving can put questions to the user, and documents may be opened or closed meanwhile. The
    // copy keeps the loop valid, and its references keep each document alive until its turn.
    const std::vector<Ref<Document>> documents = m_documents;
    for (const Ref<Document> &document : documents) {
        if (document->isDocumentEdited())
            document->saveDocumentWithDelegate(nullptr);
    }
}

void DocumentController::clearRecentDocuments(QObject *)
{
    UserDefaults::standardUserDefaults().setObjectForKey(QVariant(), RecentDocumentsKey);
}

QStringList DocumentController::recentDocumentFileNames() const
{
    // An invalid QVariant, the value clearRecentDocuments stores, converts to an empty list.
    return UserDefaults::standardUserDefaults().objectForKey(RecentDocumentsKey).toStringList();
}

void DocumentController::noteNewRecentDocument(Document *document)
{
    if (document && !document->fileName().isEmpty())
        noteNewRecentDocumentFileName(document->fileName());
}

void DocumentController::noteNewRecentDocumentFileName(const QString &path)
{
    QStringList recent = recentDocumentFileNames();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known file to the front instead of listing it twice: with
    // a, b, c stored, opening c gives c, a, b. An eleventh file pushes out the oldest.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > maximumRecentDocumentCount())
        recent.removeLast();
    UserDefaults::standardUserDefaults().setStringArrayForKey(recent, RecentDocumentsKey);
}

// --- Quitting ---

void DocumentController::reviewUnsavedDocumentsWithAlertTitleCancellable(const QString &title, bool cancellable,
                                                                         std::function<void(bool)> completion)
{
    // The count picks the path: none edited completes with true at once, one goes straight to that
    // document's own question, and two or more get the summary question first. Three open
    // documents with one edited therefore show no summary.
    int edited = 0;
    for (const Ref<Document> &document : m_documents)
        edited += document->isDocumentEdited() ? 1 : 0;
    if (edited == 0) {
        if (completion)
            completion(true);
        return;
    }
    if (edited > 1) {
        // The title names the occasion (the window's title); the question says how many.
        Alert alert(tr("You have %1 documents with unsaved changes. Do you want to review these changes before quitting?").arg(edited),
                    tr("If you don't review your documents, all your changes will be lost."), tr("Review Changes..."),
                    tr("Discard Changes"), cancellable ? tr("Cancel") : QString());
        if (!title.isEmpty())
            alert.setWindowTitle(title);
        const int code = alert.runModal();
        // Discarding answers true without closing anything: the edited documents are still open
        // and still marked edited when the completion runs.
        if (code == Alert::AlternateReturn) {
            if (completion)
                completion(true);
            return;
        }
        if (code == Alert::OtherReturn) {
            if (completion)
                completion(false);
            return;
        }
    }
    closeAllDocumentsWithDelegate(std::move(completion));
}

void DocumentController::closeAllDocumentsWithDelegate(std::function<void(bool)> completion)
{
    // The list is passed by value, so closing documents during the walk does not disturb it.
    closeNext(m_documents, std::move(completion));
}

// Handles one edited document per call and continues from its answer. With A and C edited and B
// not, A is asked and closed, B is skipped, C is asked and closed, and the completion gets true
// with B still open. Edited state is checked when a document's turn comes, so one saved in the
// meantime is not asked about.
void DocumentController::closeNext(std::vector<Ref<Document>> remaining, std::function<void(bool)> completion)
{
    while (!remaining.empty() && !remaining.front()->isDocumentEdited()) {
        // Unedited documents stay open until the application quits.
        remaining.erase(remaining.begin());
    }
    if (remaining.empty()) {
        if (completion)
            completion(true);
        return;
    }
    const Ref<Document> document = remaining.front();
    remaining.erase(remaining.begin());
    // The rest of the list and the completion are captured by value because the answer may arrive
    // after this call has returned. The controller is captured as a bare pointer and must outlive
    // the question.
    document->canCloseDocumentWithDelegate([this, remaining, completion](Document *doc, bool shouldClose) {
        // A refusal ends the walk: later documents are not asked, and those closed before it stay
        // closed.
        if (!shouldClose) {
            if (completion)
                completion(false);
            return;
        }
        doc->close();
        closeNext(remaining, completion);
    });
}

bool DocumentController::validateUserInterfaceItem(UserInterfaceItem &item)
{
    // Save All is enabled while something is edited, and Clear Recent while the list has entries.
    // Other actions are left to the base class.
    if (item.action() == QLatin1String("saveAllDocuments:"))
        return hasEditedDocuments();
    if (item.action() == QLatin1String("clearRecentDocuments:"))
        return !recentDocumentFileNames().isEmpty();
    return Responder::validateUserInterfaceItem(item);
}

} // namespace platform
