/*
 * Decides which document type a path or plugin stands for, where outline templates are found, and
 * how documents are made from templates or backups and added to the open ones. Types have to be
 * registered first, because template checks and untitled copies look up a registered entry and its
 * factory. A new outline starts from the template the user chose, else from one in the template
 * folders, else from the application's own, and is blank when the one found cannot be read. Window
 * activations are recorded as they happen, so that documents can later be listed from front to
 * back.
 */
#include "Application/CVDocumentController.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "Application/CVDocumentTypes.h"
#include "Interface/CVWindowController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/AppKit/Alert.h"
#include "Varn/Foundation/VFVersionNumber.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXSLPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

namespace {

// User defaults key for the path of the chosen template; the stored value may begin with a tilde.
const QString DefaultTemplateKey = QStringLiteral("CVDefaultDocumentTemplate");

// Deep enough for any folder a person makes; a link cycle stops here at the latest.
constexpr int MaximumTemplateFolderDepth = 16;

// Packs four characters into one number, first character highest. The array size of 5 counts the
// terminating null, so a literal of any other length does not compile.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    // The cast through quint8 keeps a character above 0x7F from being sign-extended over the
    // higher bytes. "CVX3" gives 0x43565833.
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
           | quint32(quint8(code[3]));
}

// Pairs a file's type code with a document type. The name is held by address, so building the
// table does not depend on the type strings having been constructed yet.
struct HFSType {
    quint32 code;
    const QString *type;
};

const HFSType hfsTypes[] = {
    {fourCharCode("CVX3"), &CVXMLDocumentType},
    {fourCharCode("CVT3"), &CVXMLTemplateDocumentType},
    {fourCharCode("CVOD"), &CVOutlineDocumentType},
};

// Handles only the current user's home: with home "/home/me", "~/a" becomes "/home/me/a", because
// mid(1) keeps the slash. A form such as "~other/a" is returned unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

CVDocumentController::CVDocumentController() = default;
CVDocumentController::~CVDocumentController() = default;

CVDocumentController *CVDocumentController::sharedController()
{
    // Gives null when the shared controller is of another class, so callers have to allow for
    // that.
    return dynamic_cast<CVDocumentController *>(platform::DocumentController::shared());
}

// Asks before a file from a newer version is loaded. Only the "Open File" button returns true; any
// other result counts as a refusal.
bool CVDocumentController::shouldLoadFileWrittenByNewerVersion(const QString &fileName, const QString &fileVersion,
                                                               const QString &appVersion)
{
    const QString application = QStringLiteral("Corvel");
    const platform::Alert alert(
        QCoreApplication::translate("CVDocumentController", "'%1' was written by a newer version of '%2'")
            .arg(QFileInfo(fileName).fileName(), application),
        QCoreApplication::translate("CVDocumentController",
                                    "The file was written with version %1 while the version of %2 you are running "
                                    "understands files written by version %3 and older.  Loading this file may not "
                                    "work correctly and might lose some data.")
            .arg(VFVersionNumber(fileVersion).cleanVersionString(), application,
                 VFVersionNumber(appVersion).cleanVersionString()),
        QCoreApplication::translate("CVDocumentController", "Open File"),
        QCoreApplication::translate("CVDocumentController", "Cancel"));
    return alert.runModal() == platform::Alert::DefaultReturn;
}

// Registers the built-in types and keeps the factory for registerPluginDocumentTypes, which
// therefore has to be called after this.
void CVDocumentController::registerDocumentTypes(DocumentFactory factory)
{
    CVXMLImporter::setDefaultVersionPrompt(&CVDocumentController::shouldLoadFileWrittenByNewerVersion);
    m_factory = factory;
    platform::DocumentType native;
    native.name = CVXMLDocumentType;
    native.extensions = {QStringLiteral("cv3")};
    native.isNative = true;
    native.isPackage = true;
    native.mimeType = QStringLiteral("application/x-corvel-outline");
    native.factory = factory;
    registerDocumentType(native);

    platform::DocumentType templ;
    templ.name = CVXMLTemplateDocumentType;
    templ.extensions = {QStringLiteral("cv3template")};
    templ.isNative = true;
    templ.isPackage = true;
    templ.mimeType = QStringLiteral("application/x-corvel-template");
    templ.factory = factory;
    registerDocumentType(templ);

    // Unlike the two types above, this one takes the viewer role and is not marked native here.
    platform::DocumentType legacy;
    legacy.name = CVOutlineDocumentType;
    legacy.displayName = QCoreApplication::translate("InfoPlist", "Corvel 2");
    legacy.extensions = {QStringLiteral("cv2")};
    legacy.role = platform::DocumentType::ViewerRole;
    legacy.mimeType = QStringLiteral("application/x-corvel-outline-v2");
    legacy.factory = factory;
    registerDocumentType(legacy);

    CVDocumentExchange::registerDocumentTypes(*this, factory);
    CVDocumentForeignOutlines::registerDocumentTypes(*this, factory);
}

// Adds a document type for each plugin that passes the checks below. An identifier that already
// names a type is skipped, so earlier registrations win over a plugin.
void CVDocumentController::registerPluginDocumentTypes()
{
    for (CVXSLPlugin *plugin : CVXSLPlugin::allPlugins()) {
        if (plugin->isUserPlugin() || plugin == CVXSLPlugin::defaultExportPlugin() || documentTypeNamed(plugin->identifier()))
            continue;
        platform::DocumentType type;
        type.name = plugin->identifier();
        type.displayName = plugin->name();
        // Either extension may be empty and both may be the same; the checks keep blanks and
        // repeats out of the list.
        for (const QString &extension : {plugin->fileExtension(), plugin->directoryExtension()})
            if (!extension.isEmpty() && !type.extensions.contains(extension))
                type.extensions << extension;
        // Import and export together make an editor, import alone a viewer.
        if (plugin->isImportPlugin())
            type.role = plugin->isExportPlugin() ? platform::DocumentType::EditorRole : platform::DocumentType::ViewerRole;
        else
            type.role = platform::DocumentType::NoRole; // written by export, never opened
        type.factory = m_factory;
        registerDocumentType(type);
    }
}

// Returns 0 for a type without a code, a value documentTypeForFile in turn treats as no code at
// all.
quint32 CVDocumentController::hfsTypeCodeForType(const QString &type)
{
    for (const HFSType &t : hfsTypes)
        if (*t.type == type)
            return t.code;
    return 0;
}

// A known type code stored with the file wins over its extension. A missing, zero or unknown code
// falls through to the extension, and the result is empty when there is none of those either.
QString CVDocumentController::documentTypeForFile(const QString &path) const
{
    // The canonical path is empty for a missing file or a dangling link; the path is then used as
    // given.
    const QString resolved = QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath();
    if (const std::optional<quint32> code = platform::FileManager::hfsTypeCodeOfFile(resolved); code && *code) {
        for (const HFSType &t : hfsTypes)
            if (t.code == *code)
                return *t.type;
    }
    // The suffix comes from the path as given, not from a link's target, and is only the part
    // after the last dot: "Plan.old.cv3" gives "cv3".
    const QString extension = QFileInfo(path).suffix();
    return extension.isEmpty() ? QString() : typeFromFileExtension(extension);
}

QString CVDocumentController::templateFileExtension()
{
    return QStringLiteral("cv3template");
}

QString CVDocumentController::defaultTemplateFileName()
{
    return QStringLiteral("Default.") + templateFileExtension();
}

// Qt lists the user's writable location first, so a personal template folder is searched before
// the system-wide ones.
QStringList CVDocumentController::_documentTemplatePaths() const
{
    QStringList paths;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        paths << folder + QStringLiteral("/Templates");
    return paths;
}

// The path is returned whether or not the folder exists; mkpath also creates missing parents and
// accepts a folder that is already there.
QString CVDocumentController::personalTemplatesFolderPathCreateIfNecessary(bool create) const
{
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Templates");
    if (create)
        QDir().mkpath(path);
    return path;
}

// Accepts a path only if its type is registered, has a factory and is native. It judges by type
// alone and does not read the contents.
bool CVDocumentController::fileCanBeUsedAsATemplate(const QString &path) const
{
    const QString type = documentTypeForFile(path);
    if (type.isEmpty())
        return false;
    const platform::DocumentType *entry = documentTypeNamed(type);
    if (!entry || !entry->factory || !entry->isNative)
        return false;
    // A folder counts only as a package of a type saved as one.
    return !QFileInfo(path).isDir() || entry->isPackage;
}

// Each call starts with an empty visited set, so one search does not hide folders from the next.
QStringList CVDocumentController::_eligibleDocumentTemplatesAtPaths(const QStringList &paths) const
{
    QSet<QString> visited;
    return eligibleTemplates(paths, 0, visited);
}

// Collects templates depth first, keeping the order of the given paths and sorting by name inside
// each folder. Missing paths are skipped silently, and visited is shared by the whole recursion.
QStringList CVDocumentController::eligibleTemplates(const QStringList &paths, int depth, QSet<QString> &visited) const
{
    QStringList result;
    for (const QString &given : paths) {
        const QString path = expandTilde(given);
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // This test comes before the descent so that a template saved as a package folder is
        // listed as one item instead of being searched for templates inside.
        if ((info.isFile() || info.isDir()) && fileCanBeUsedAsATemplate(path)) {
            result << path;
            continue;
        }
        if (!info.isDir())
            continue;
        // Links are followed, but a folder reached twice (a link cycle) is not
        // entered again, and very deep trees end.
        const QString canonical = info.canonicalFilePath();
        // Given paths are at depth 0, so folders at depths 0 to 15 are read. Entries at depth 16
        // can still be listed as templates, but plain folders there are not entered.
        if (depth >= MaximumTemplateFolderDepth || canonical.isEmpty() || visited.contains(canonical))
            continue;
        visited.insert(canonical);
        QStringList entries;
        const QDir dir(path);
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            entries << dir.filePath(name);
        result << eligibleTemplates(entries, depth + 1, visited);
    }
    return result;
}

// Empty when the resource is missing, which is also logged; callers have to check for it.
QString CVDocumentController::_builtInDefaultTemplatePath() const
{
    const QString path = platform::Bundle::pathForResourceOfType(QStringLiteral("templates/Default"),
                                                                 templateFileExtension());
    if (path.isEmpty())
        platform::log(QStringLiteral("Unable to locate default template application resource."));
    return path;
}

// Finds the user's own default template, or returns an empty path to tell callers to fall back to
// the built-in one.
QString CVDocumentController::_defaultDocumentTemplatePath() const
{
    const QString chosen = platform::UserDefaults::standardUserDefaults().stringForKey(DefaultTemplateKey);
    if (!chosen.isEmpty()) {
        const QString path = expandTilde(chosen);
        const QFileInfo info(path);
        if (info.isFile() && info.isReadable())
            return path;
        if (info.exists())
            platform::log(QStringLiteral("Unable to read template - permissions problem, maybe? %1").arg(path));
        else
            platform::log(QStringLiteral("Default template not found: %1").arg(path));
        // A chosen template that cannot be used ends the search here; the template folders are
        // consulted only when nothing has been chosen.
        return {};
    }
    for (const QString &folder : _documentTemplatePaths()) {
        const QString path = folder + u'/' + defaultTemplateFileName();
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isFile() && info.isReadable())
            return path;
        platform::log(QStringLiteral("Skipping default template because it's not readable: %1").arg(path));
    }
    return {};
}

QString CVDocumentController::defaultDocumentTemplatePath() const
{
    const QString path = _defaultDocumentTemplatePath();
    return path.isEmpty() ? _builtInDefaultTemplatePath() : path;
}

// The built-in template is offered, at the end of the list, only when the user has no usable
// default of their own.
QStringList CVDocumentController::availableDocumentTemplates() const
{
    QStringList templates = _eligibleDocumentTemplatesAtPaths(_documentTemplatePaths());
    if (_defaultDocumentTemplatePath().isEmpty()) {
        const QString builtIn = _builtInDefaultTemplatePath();
        if (!builtIn.isEmpty() && !templates.contains(builtIn))
            templates << builtIn;
    }
    return templates;
}

// Opens the default template itself for editing, not an untitled copy of it. If the user has none,
// the built-in one is first copied into the personal folder, so edits go to that copy and not to
// the application's resource.
platform::Document *CVDocumentController::openDefaultTemplate()
{
    QString path = _defaultDocumentTemplatePath();
    if (path.isEmpty()) {
        path = personalTemplatesFolderPathCreateIfNecessary(true) + u'/' + defaultTemplateFileName();
        // A Default that exists but cannot be read is the user's: never overwrite it.
        if (QFileInfo::exists(path)) {
            setLastOpenError(QStringLiteral("The default template \"%1\" cannot be read.").arg(path));
            return nullptr;
        }
        const QString builtIn = _builtInDefaultTemplatePath();
        if (builtIn.isEmpty() || !QFile::copy(builtIn, path)) {
            setLastOpenError(QStringLiteral("The default template could not be copied to \"%1\".").arg(path));
            return nullptr;
        }
        // QFile::copy carries over the source's permissions, and an application resource may be
        // read-only; without this the user could be unable to save changes to the copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // The real path is used for both the lookup and the opening, so a template reached through a
    // link is handled under one name.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (platform::Document *open = documentForFileName(canonical)) {
        displayDocument(open);
        return open;
    }
    return openDocumentWithContentsOfFileDisplay(canonical, true);
}

platform::Ref<platform::Document> CVDocumentController::makeUntitledDocumentOfType(const QString &type)
{
    return makeUntitledDocumentOfTypeUseTemplate(type, true);
}

void CVDocumentController::openDocument(QObject *)
{
    for (const QString &path : runModalOpenPanel()) {
        // This has to be a named local: it lives until the open call below returns and is
        // destroyed before the next path is handled.
        const CVDocument::FirstRowsEarly early(path);
        openDocumentWithContentsOfFileDisplay(path, true);
    }
}

// Adds to the inherited behaviour only that a displayed outline starts with its first row being
// edited.
platform::Document *CVDocumentController::openUntitledDocumentOfTypeDisplay(const QString &type, bool display)
{
    platform::Document *document = platform::DocumentController::openUntitledDocumentOfTypeDisplay(type, display);
    if (display)
        editFirstRowOfNewOutline(document);
    return document;
}

// Does nothing for null, for a document that is not a CVDocument or for one without windows, so
// callers can pass any result. Only the first window controller has its metadata changes cleared,
// after editing has started.
void CVDocumentController::editFirstRowOfNewOutline(platform::Document *document)
{
    auto *outlineDocument = dynamic_cast<CVDocument *>(document);
    if (!outlineDocument || outlineDocument->windowControllers().empty())
        return;
    outlineDocument->editFirstRow();
    if (auto *window = dynamic_cast<CVWindowController *>(outlineDocument->windowControllers().front().get()))
        window->clearMetadataChanges();
}

// Falls back to the inherited blank document when templates are not wanted, none is found or the
// one found cannot be read.
platform::Ref<platform::Document> CVDocumentController::makeUntitledDocumentOfTypeUseTemplate(const QString &type,
                                                                                              bool useTemplate)
{
    if (useTemplate) {
        const QString path = defaultDocumentTemplatePath();
        if (!path.isEmpty())
            if (platform::Ref<platform::Document> document = makeUntitledDocumentWithContentsOfFile(path))
                return document;
    }
    return platform::DocumentController::makeUntitledDocumentOfType(type);
}

// Reads the file into a new document and then cuts its tie to that file, so that saving cannot
// overwrite the template. Returns an empty reference on failure. The caller still has to add the
// document to the controller.
platform::Ref<platform::Document> CVDocumentController::makeUntitledDocumentWithContentsOfFile(const QString &path)
{
    const QString type = documentTypeForFile(path);
    const platform::DocumentType *entry = documentTypeNamed(type);
    if (!entry || !entry->factory) {
        platform::log(QStringLiteral("%1: Unable to read from file '%2'")
                          .arg(QStringLiteral("makeUntitledDocumentWithContentsOfFile"), path));
        return {};
    }
    platform::Ref<platform::Document> document = entry->factory();
    document->setFileType(type);
    bool read = false;
    // A platform exception is turned into the document's last error and then takes the same path
    // as a plain false result; read stays false in both cases.
    try {
        read = document->readFromFile(path, type);
    } catch (const platform::Exception &e) {
        document->setLastError(e.reason());
    }
    if (!read) {
        platform::log(QStringLiteral("%1: Unable to read from file '%2'")
                          .arg(QStringLiteral("makeUntitledDocumentWithContentsOfFile"), path));
        document->close();
        return {};
    }
    // An untitled copy: a template becomes an ordinary outline.
    const QString untitledType = type == CVXMLTemplateDocumentType ? CVXMLDocumentType : document->fileType();
    // An outline makes the change through its own method; for other classes, clearing the file
    // name and setting the type does it.
    if (auto *outlineDocument = dynamic_cast<CVDocument *>(document.get())) {
        outlineDocument->becomeUntitledWithType(untitledType);
    } else {
        document->setFileName(QString());
        document->setFileType(untitledType);
    }
    // The number is taken last, so a file that fails to read uses none up.
    document->setUntitledNumber(nextUntitledNumber());
    return document;
}

platform::Document *CVDocumentController::openUntitledDocumentWithContentsOfFileDisplay(const QString &path,
                                                                                        bool display)
{
    platform::Ref<platform::Document> document = makeUntitledDocumentWithContentsOfFile(path);
    if (!document)
        return nullptr;
    // The local reference ends with this function, so the document has to be in the controller's
    // list before the bare pointer is returned.
    addDocument(document.get());
    if (display) {
        displayDocument(document.get());
        // A new outline from a template takes the first keys as one from New does.
        editFirstRowOfNewOutline(document.get());
    }
    return document.get();
}

platform::Document *CVDocumentController::openUntitledDocumentFromBackup(const QString &identifier)
{
    // Capturing by reference is enough, since openDocumentFromBackup calls the function before it
    // returns and does not keep it.
    return openDocumentFromBackup([&identifier](CVDocument *document) { return document->readFromUntitledBackup(identifier); });
}

platform::Document *CVDocumentController::openDocumentFromBackupOfMissingFile(const QString &path)
{
    return openDocumentFromBackup([&path](CVDocument *document) { return document->readFromBackupOfMissingFile(path); });
}

// Shared path for both kinds of backup; read fills the new document and returns false on failure.
// The old error is cleared first so that a later one belongs to this attempt.
platform::Document *CVDocumentController::openDocumentFromBackup(const std::function<bool(CVDocument *)> &read)
{
    setLastOpenError(QString());
    // No template is used, so the backup is read into a blank outline and not on top of template
    // rows.
    platform::Ref<platform::Document> document = makeUntitledDocumentOfTypeUseTemplate(CVXMLDocumentType, false);
    auto *outlineDocument = dynamic_cast<CVDocument *>(document.get());
    if (!outlineDocument)
        return nullptr;
    if (!read(outlineDocument)) {
        // The error is copied out before the document is closed, and the untitled number goes back
        // so that the failed attempt leaves no gap.
        setLastOpenError(outlineDocument->lastError());
        giveBackUntitledNumber(*document);
        outlineDocument->close();
        return nullptr;
    }
    // A file name after reading means the document stands for a real file and no longer needs its
    // untitled number.
    if (!document->fileName().isEmpty())
        giveBackUntitledNumber(*document);
    addDocument(document.get());
    if (shouldCreateUI()) {
        document->makeWindowControllers();
        document->showWindows();
    }
    // What came from the backup is still to be saved, with or without a window.
    if (!document->isDocumentEdited())
        document->updateChangeCount(platform::Document::ChangeDone);
    return document.get();
}

// The key window may be one without a document, such as a panel; the main window then decides.
platform::Document *CVDocumentController::activeDocument() const
{
    platform::Application *app = platform::Application::shared();
    if (platform::Document *document = documentForWindow(app->keyWindow()))
        return document;
    return documentForWindow(app->mainWindow());
}

void CVDocumentController::noteWindowActivated(QWidget *window)
{
    if (!window)
        return;
    // Dropping the window's earlier entry before prepending keeps it in the list once, most recent
    // first. Pointers to deleted windows have become null and are removed in the same pass.
    m_activationOrder.removeIf([window](const QPointer<QWidget> &w) { return w.isNull() || w == window; });
    m_activationOrder.prepend(window);
}

// Windows with a recorded activation come first, latest first, then the remaining ones, with
// minimised windows moved behind all others. If B is minimised, A was activated after it and C
// never was, the result is A, C, B.
QList<platform::Document *> CVDocumentController::documentsInZOrder() const
{
    QList<QWidget *> windows;
    QList<QWidget *> minimised;
    auto consider = [&](QWidget *window) {
        if (!window || windows.contains(window) || minimised.contains(window))
            return;
        (window->isMinimized() ? minimised : windows).append(window);
    };
    // Activated windows have to be considered before the rest, because a window already placed is
    // ignored when it turns up again.
    for (const QPointer<QWidget> &window : m_activationOrder)
        consider(window.data());
    for (const platform::Ref<platform::Document> &document : documents())
        for (const platform::Ref<platform::WindowController> &controller : document->windowControllers())
            consider(controller->window());
    QList<platform::Document *> result;
    for (QWidget *window : windows + minimised)
        if (platform::Document *document = documentForWindow(window))
            result << document;
    return result;
}

// False for null and for documents that are not outlines, as the cast then gives null.
bool CVDocumentController::isSynchronizedDocument(platform::Document *document) const
{
    auto *outlineDocument = dynamic_cast<CVDocument *>(document);
    return outlineDocument && !outlineDocument->synchronizationIdentifier().isEmpty();
}

// Save All is enabled only while at least one edited document is not synchronized; edited
// synchronized documents alone leave it disabled. Other items are left to the base class.
bool CVDocumentController::validateUserInterfaceItem(platform::UserInterfaceItem &item)
{
    if (item.action() == QLatin1String("saveAllDocuments:")) {
        const auto &all = documents();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isDocumentEdited() && !isSynchronizedDocument(it->get()))
                return true;
        return false;
    }
    return platform::DocumentController::validateUserInterfaceItem(item);
}
