/*
 * Carries the application from launch to quit and answers menu actions in between. Launch sets up
 * plug-ins and menus, reopens the documents of the last run, offers leftover backups and sees to
 * it that a window is up at the end. A quit takes the reopen lists while the windows still exist,
 * lets the user review unsaved edits, writes the lists and then closes what remains. That order
 * matters, because the lists are computed from open windows. The file-level globals hold this
 * state for the whole process, and g_terminating stops saveOpenDocuments from recording the
 * shrinking set of windows meanwhile.
 */
#include "Application/CVController.h"

#include "Application/CVAutosaveBackups.h"
#include "Application/CVBackupQuestion.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentController.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVMainMenu.h"
#include "Application/CVXSLPluginHelpMenu.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Preferences/CVClippingPreferences.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/OpenDeclined.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Platform/Foundation/PrintInfo.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Foundation/VFVersionNumber.h"
#include "XSLT/CVXSLPluginBundles.h"

#include <QApplication>
#include <QCollator>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QScreen>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

// Posted after the defaults have been synchronized when the application object receives a locale
// change.
const QString CVLocaleSettingsChangedNotificationName = QStringLiteral("CVLocaleSettingsChangedNotificationName");

namespace {

// Paths of the open documents, front-most first, with the home directory written as ~.
const QString DocumentsToOpenKey = QStringLiteral("CVDocumentsToOpenOnLaunch");
// Paths of the minimized documents among them, back-most first.
const QString DocumentsToMiniaturizeKey = QStringLiteral("CVDocumentsToMiniaturizeOnLaunch");
// The highest application version that has run, so that the release notes come up by themselves
// only once for each newer version.
const QString HighestBundleVersionKey = QStringLiteral("CVHighestBundleVersionRun");
const QString EnableDiagnosticsKey = QStringLiteral("EnableDiagnosticsMenu");
// Read through the general preferences once their pane exists.
const QString ReopenOnLaunchKey = QStringLiteral("CVReOpenOutlinesOnLaunch");
// When off, a launch that ends without a window shows the open panel before it falls back to an
// untitled outline.
const QString NewOutlineOnLaunchKey = QStringLiteral("CVNewOutlineOnLaunch");

// Set by the constructor; the destructor clears it only if it still points at that instance.
CVController *g_shared = nullptr;
// True from earlyShouldTerminate on; only a quit the user cancels sets it back to false.
bool g_terminating = false;
// Lets initialize do its work once, although the constructor calls it each time.
bool g_initialized = false;

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}


// Writes the form kept in the reopen lists; standardizePath turns it back.
QString abbreviateHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test: with home /home/me, /home/me/a.cv3 becomes ~/a.cv3, but
    // /home/me2/a.cv3 stays as it is.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Expands a leading ~ and removes doubled slashes, . and .. parts, so that two spellings of one
// path compare equal. Symbolic links are not resolved; documentAtPathLoad does that for itself.
QString standardizePath(const QString &path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~"))
        expanded = QDir::homePath();
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

// Gives an empty string for a document that has no file yet. Such a document cannot be reopened by
// path, and reopenListsFor leaves it out.
QString filenameToOpen(platform::Document *document)
{
    return document->fileName().isEmpty() ? QString() : abbreviateHome(document->fileName());
}

// Returns the first window found among the document's controllers, or null when none of them has
// one.
QWidget *windowOf(platform::Document *document)
{
    for (const auto &controller : document->windowControllers())
        if (QWidget *window = controller->window())
            return window;
    return nullptr;
}

// Stores the list when it changed; an absent value and an empty list are not a change.
bool storeListIfChanged(const QString &key, const QStringList &list)
{
    const QVariant stored = defaults().objectForKey(key);
    if (!stored.isValid() && list.isEmpty())
        return false;
    // The order counts as well: the same names in another order are stored again, since the order
    // decides which document ends in front at the next start.
    if (stored.isValid() && stored.toStringList() == list)
        return false;
    defaults().setStringArrayForKey(list, key);
    return true;
}

// Both lists hold paths in the form filenameToOpen gives, ready to be stored.
struct ReopenLists {
    QStringList open;
    QStringList miniaturize;
};

// Expects the documents front to back and leaves out those without a window controller or a file
// name. Given saved documents A, B and C, with B and C minimized, open becomes A, B, C and
// miniaturize becomes C, B.
ReopenLists reopenListsFor(const QList<platform::Document *> &documents)
{
    QList<platform::Document *> kept;
    for (platform::Document *document : documents)
        if (!document->windowControllers().empty())
            kept << document;
    ReopenLists lists;
    for (platform::Document *document : kept) {
        const QString name = filenameToOpen(document);
        if (!name.isEmpty())
            lists.open << name;
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        QWidget *window = windowOf(*it);
        const QString name = filenameToOpen(*it);
        if (window && window->isMinimized() && !name.isEmpty())
            lists.miniaturize << name;
    }
    return lists;
}

void writeReopenLists(const ReopenLists &lists)
{
    bool changed = storeListIfChanged(DocumentsToOpenKey, lists.open);
    // The store stands before the || so that it runs even when the first list has changed already;
    // the other way round it would be skipped and the second list lost.
    changed = storeListIfChanged(DocumentsToMiniaturizeKey, lists.miniaturize) || changed;
    if (changed)
        defaults().synchronize();
}

// Taken by earlyShouldTerminate while the windows are still there and written by
// applicationWillTerminate, when the review may already have closed some of them.
ReopenLists g_listsAtQuit;

// The entries of the last run not yet reopened, while the launch reopens
// them: a session that ends at one of their questions (a backup to use, a
// locked file) must offer them again at the next start.
QStringList g_stillToReopen;

} // namespace

// Registers the defaults before anything reads them, then ties the action names that menus send to
// the methods below. It also installs three process-wide hooks that capture this: the opener for
// our own files, the updater for the clipping preferences and the handler for the last window's
// close. The destructor has to take all three back.
CVController::CVController()
{
    initialize();
    g_shared = this;
    addActionHandler(QStringLiteral("newFromTemplate:"), [this](QObject *s) { newFromTemplate(s); });
    addActionHandler(QStringLiteral("openRecentDocument:"), [this](QObject *s) { openRecentDocument(s); });
    addActionHandler(QStringLiteral("showAboutPanel:"), [this](QObject *s) { showAboutPanel(s); });
    addActionHandler(QStringLiteral("showFAQ:"), [this](QObject *s) { showFAQ(s); });
    addActionHandler(CVXSLPluginHelpMenu::openHelpURLAction(), [](QObject *s) { CVXSLPluginHelpMenu::openHelpURL(s); });
    addActionHandler(QStringLiteral("showKeyboardCommands:"), [this](QObject *s) { showKeyboardCommands(s); });
    addActionHandler(QStringLiteral("showReleaseNotes:"), [this](QObject *s) { showReleaseNotes(s); });
    addActionHandler(QStringLiteral("showPreferencesPanel:"), [this](QObject *s) { showPreferencesPanel(s); });
    addActionHandler(QStringLiteral("openDefaultTemplate:"), [this](QObject *s) { openDefaultTemplate(s); });
    addActionHandler(QStringLiteral("removeDocumentWindowSizeDefaults:"),
                     [this](QObject *s) { removeDocumentWindowSizeDefaults(s); });
    addActionHandler(QStringLiteral("toggleAppleScriptDebugging:"),
                     [this](QObject *s) { toggleAppleScriptDebugging(s); });
    addActionHandler(QStringLiteral("toggleHoverDebugging:"), [this](QObject *s) { toggleHoverDebugging(s); });
    addActionHandler(QStringLiteral("toggleUndoDebugging:"), [this](QObject *s) { toggleUndoDebugging(s); });
    addActionHandler(QStringLiteral("terminate:"), [this](QObject *s) { terminate(s); });
    addActionHandler(QStringLiteral("_openClippingsFile:"), [this](QObject *s) { _openClippingsFile(s); });
    addActionHandler(QStringLiteral("_openDefaultClippingsFile:"), [this](QObject *s) { _openDefaultClippingsFile(s); });
    // Our own outlines open here, in front, as a file named to us does: handed to the desktop they
    // opened nowhere without a desktop opener, and elsewhere only through a second process.
    platform::Workspace::sharedWorkspace()->setOwnFileOpener([this](const QString &path) {
        // The suffix alone decides the type here; the file is not looked at.
        const QString type = platform::DocumentController::shared()->typeFromFileExtension(QFileInfo(path).suffix());
        // False tells the workspace that the file is not one of ours.
        if (type != CVXMLDocumentType && type != CVXMLTemplateDocumentType && type != CVOutlineDocumentType)
            return false;
        // The answer is true even when opening fails, because applicationOpenFile reports the
        // failure itself and the file should not be tried a second way.
        applicationOpenFile(path);
        return true;
    });
    // Runs when the clipping preferences ask the controller to catch up. The menu is rebuilt even
    // if updating the services throws, just as at launch.
    CVClippingPreferences::setControllerUpdater([this] {
        try {
            updateDynamicServices(true);
        } catch (const std::exception &e) {
            platform::log(QString::fromUtf8(e.what()));
        }
        buildClippingsMenu();
    });
    // The Sort Once item validates through this so it stays enabled; its items do the work.
    addActionHandler(QStringLiteral("doNothing_sortOnce:"), [](QObject *) {});
    // An event filter on the application object sees the events of other objects too, so
    // eventFilter has to check which object is watched.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Closing the last document window quits. The person closed that outline,
    // so it is not reopened next time, whatever the answer about its changes.
    platform::WindowController::setLastDocumentWindowCloseHandler([this](platform::WindowController *closing) {
        quit(closing->document());
        return true;
    });
}

// Withdraws the hooks that captured this; left in place, they would call into a destroyed object.
CVController::~CVController()
{
    platform::WindowController::setLastDocumentWindowCloseHandler(nullptr);
    CVClippingPreferences::setControllerUpdater(nullptr);
    platform::Workspace::sharedWorkspace()->setOwnFileOpener({});
    // A controller made later may have taken over g_shared, and then it keeps it.
    if (g_shared == this)
        g_shared = nullptr;
}

CVController *CVController::shared()
{
    return g_shared;
}

// Has to run before the first read of these keys, or the switches for reopening and for a new
// outline would not have the values given here.
void CVController::initialize()
{
    if (g_initialized)
        return;
    g_initialized = true;
    defaults().registerDefaults({
        {QStringLiteral("CVDocumentSeparatorPosition"), QStringLiteral("150")},
        {QStringLiteral("FeedbackAddress"), QStringLiteral("corvel-feedback@varngroup.com")},
        {ReopenOnLaunchKey, true},
        {NewOutlineOnLaunchKey, true},
        {CVClippingPreferences::DefaultClippingFileNameKey, QString()},
        {CVClippingPreferences::SplitClippingsIntoItemsKey, false},
        // Lengths show in the unit of the user's region unless the user chose one.
        {QStringLiteral("AppleMeasurementUnits"),
         QLocale::system().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters")
                                                                        : QStringLiteral("Inches")},
    });
    ext::setupSharedPrintInfo();
}

// The plug-ins start first, because the document types and help entries registered next come from
// them. The diagnostics menu comes last: it is inserted into the menu description set here, and
// setting the description afterwards would drop it.
void CVController::applicationWillFinishLaunching()
{
    // The XSLT plug-ins give document types and help entries.
    CVXSLPluginBundles::start();
    if (CVDocumentController *documents = CVDocumentController::sharedController())
        documents->registerPluginDocumentTypes();
    // Menus with delegates fill themselves as they open (templates, sorting).
    platform::MainMenu::setDescription(CVMainMenu::description(this));
    CVXSLPluginHelpMenu::addHelpMenuItems();
    // The environment asks for it too, without touching the user's defaults.
    if (defaults().boolForKey(EnableDiagnosticsKey) || qEnvironmentVariableIntValue("CORVEL_DIAGNOSTICS_MENU") != 0)
        installDiagnosticsMenu(nullptr);
}

// Works in a fixed order: services and clippings menu, documents of the last run, backups of
// untitled documents, release notes, and at the end the focus back to a file named at launch.
// filesGiven is used only to foresee whether an untitled outline will follow the release notes.
void CVController::applicationDidFinishLaunching(bool filesGiven)
{
    // A standard exception from the services is only logged, so that the documents still come up.
    try {
        updateDynamicServices(false);
    } catch (const std::exception &e) {
        platform::log(QString::fromUtf8(e.what()));
    }
    buildClippingsMenu();
    // A file named at launch (a double click in a file manager) was opened
    // before: the reopened outlines and the release notes come up behind it,
    // and the keys typed at once stay its own.
    platform::Application *app = platform::Application::shared();
    // Held in a QPointer because the window can be closed and deleted while the questions below
    // are waiting for an answer.
    const QPointer<QWidget> named = app->keyOrExpectedKeyWindow();
    // Switches showing behind the key window on for one scope and off at its end, even when an
    // exception leaves the scope. The destructor sets false and not the earlier value, so two of
    // these must not be nested.
    struct Behind {
        platform::Application *app;
        Behind(platform::Application *a, bool on) : app(a) { app->setShowingBehindKeyWindow(on); }
        ~Behind() { app->setShowingBehindKeyWindow(false); }
    };
    if (defaults().boolForKey(ReopenOnLaunchKey)) {
        // Without a file named at launch the switch stays off, and the reopened outlines come up
        // in front as usual.
        const Behind behind(app, named != nullptr);
        reopenDocumentsOfLastRun();
    }
    // A backup the user chose to open comes to the front.
    offerUntitledBackups();

    const VFVersionNumber running(QCoreApplication::applicationVersion());
    const VFVersionNumber highest(defaults().stringForKey(HighestBundleVersionKey));
    // The notes also show when no valid version is stored. With 3.0.1 stored and 3.1.0 running the
    // comparison is below zero, the notes show and 3.1.0 is stored. Running 3.0.1 again after that
    // shows nothing and leaves 3.1.0 in place.
    if (running.isValid() && (!highest.isValid() || highest.compareToVersionNumber(running) < 0)) {
        // Nor in front of the untitled outline that opens after them: each
        // window's activation handed the focus back and forth, and keys typed
        // as the first window came up went to the read-only notes or to none.
        const bool untitledFollows = !filesGiven && !hasDocumentWindow(false) && applicationShouldOpenUntitledFile();
        const Behind behind(app, named != nullptr || untitledFollows);
        _showDocumentNamed(QStringLiteral("Release Notes"));
        // Stored whether or not the notes were found, so that a failed attempt is not repeated at
        // each start.
        defaults().setStringForKey(QCoreApplication::applicationVersion(), HighestBundleVersionKey);
    }
    // The named window is raised only if it still has the focus or is about to get it. If the user
    // has gone to another window meanwhile, such as an opened backup, that one keeps it.
    if (named && named->isVisible() && app->keyOrExpectedKeyWindow() == named) {
        named->raise();
        named->activateWindow();
        app->expectKeyWindow(named);
    }
}

// Reads the stored list at the time of the call. Once reopenDocumentsOfLastRun has dropped the
// entries that failed, the list may be empty and the answer turns to true. An entry whose question
// the user declined stays in the list and keeps the answer false.
bool CVController::applicationShouldOpenUntitledFile() const
{
    if (!defaults().boolForKey(NewOutlineOnLaunchKey))
        return false;
    if (!defaults().boolForKey(ReopenOnLaunchKey))
        return true;
    return defaults().stringArrayForKey(DocumentsToOpenKey).isEmpty();
}

// Opens the stored entries from back to front and minimizes those that were minimized. Failures
// are collected on the way, then taken out of both stored lists and reported in a single alert, so
// several lost files cost the user one answer. At the end the focus goes back to the window that
// had it before.
void CVController::reopenDocumentsOfLastRun()
{
    platform::Application *app = platform::Application::shared();
    QPointer<QWidget> key = app->keyOrExpectedKeyWindow();
    QSet<QString> miniaturize;
    // Standardized like the paths tested in the loop; the stored entries may begin with ~ and
    // would not match.
    for (const QString &entry : defaults().stringArrayForKey(DocumentsToMiniaturizeKey))
        miniaturize.insert(standardizePath(entry));
    // Read once into a list of its own, so that the indexes used below stay valid even if the
    // stored list is rewritten while documents open.
    const QStringList entries = defaults().stringArrayForKey(DocumentsToOpenKey);
    // The first failure met is the one the alert names. As the loop counts down, that is the
    // back-most failed document.
    int failedIndex = -1;
    QString failedReason;
    QSet<int> failed;
    platform::DocumentController *controller = platform::DocumentController::shared();
    // The front-most document of the last run opens last, so it ends in front.
    struct StillToReopen {
        // Empties the list on every way out of the method, exceptions included. Entries left in it
        // would be added to the reopen lists of a later quit.
        ~StillToReopen() { g_stillToReopen.clear(); }
    } const stillToReopen;
    for (int i = int(entries.size()) - 1; i >= 0; --i) {
        // The entry about to be opened is included. With entries A, B, C and i at 1, the list is
        // A, B: if the session ends at the question about B, both are kept for the next start.
        g_stillToReopen = entries.mid(0, i + 1);
        const QString path = standardizePath(entries.at(i));
        platform::Document *document = nullptr;
        QString reason;
        try {
            // Its first rows show before the rest are read, as a file named at launch does.
            const CVDocument::FirstRowsEarly early(path);
            // The last argument turns error reporting off; the reason is fetched from the
            // controller and goes into the common alert after the loop.
            document = controller->openDocumentWithContentsOfFileDisplayReportingErrors(path, true, false);
            if (!document)
                reason = controller->lastOpenError();
        } catch (const platform::Exception &e) {
            reason = e.name() + QStringLiteral(": ") + e.reason();
        }
        // A question the user declined (Cancel, Don't Open) is no failure of
        // the file: it stays in the list and nothing more is said.
        if (!document && reason.isEmpty() && platform::lastOpenWasDeclined())
            continue;
        // Another program moved or deleted the file while it had unsaved
        // edits: they are in its backup, which is offered as any other is.
        if (!document && !QFileInfo::exists(path) && CVAutosaveBackups::hasBackup(path)) {
            document = offerBackupOfMissingFile(path);
            // Asks a second time whether there is a backup, because the offer may just have
            // deleted it. Only a backup that still exists is named in the reason.
            if (!document && CVAutosaveBackups::hasBackup(path)) {
                reason = tr("The file is gone; its backup is kept in %1.")
                             .arg(QDir::toNativeSeparators(CVAutosaveBackups::directory()));
            }
        }
        if (!document) {
            platform::log(QStringLiteral("localException: name = %1, reason = %2, userInfo = %3")
                              .arg(QStringLiteral("Cannot open file"), reason, QStringLiteral("(null)")));
            failed.insert(i);
            if (failedIndex < 0) {
                failedIndex = i;
                failedReason = reason;
            }
            continue;
        }
        if (miniaturize.contains(path))
            if (QWidget *window = windowOf(document))
                window->showMinimized();
    }
    // An entry that cannot be opened is reported this once: left in the
    // list, it would stop every later start the same way.
    if (!failed.isEmpty()) {
        // Built from the entries read at the start, so opened and declined ones keep their places.
        QStringList kept;
        for (int i = 0; i < entries.size(); ++i)
            if (!failed.contains(i))
                kept << entries.at(i);
        QStringList miniaturized = defaults().stringArrayForKey(DocumentsToMiniaturizeKey);
        // The two lists are compared in standardized form, so an entry goes even where they spell
        // the same path differently.
        miniaturized.removeIf([&](const QString &entry) {
            for (int i : failed)
                if (standardizePath(entries.at(i)) == standardizePath(entry))
                    return true;
            return false;
        });
        storeListIfChanged(DocumentsToOpenKey, kept);
        storeListIfChanged(DocumentsToMiniaturizeKey, miniaturized);
        defaults().synchronize();
    }
    if (failedIndex >= 0) {
        const QFileInfo file(standardizePath(entries.at(failedIndex)));
        QString message = failedReason.isEmpty() ? tr("The file could not be read.") : failedReason;
        message += QStringLiteral("\n\n") + tr("It was in \"%1\". Corvel no longer reopens it at launch.")
                                             .arg(QDir::toNativeSeparators(file.absolutePath()));
        // One file is named and the others are counted: two failures add the sentence about one
        // other document, three add the one with the number 2.
        if (failed.size() == 2)
            message += u' ' + tr("One other document of the last session could not be reopened either.");
        else if (failed.size() > 2)
            message += u' ' + tr("%1 other documents of the last session could not be reopened either.")
                                  .arg(failed.size() - 1);
        platform::Alert alert(tr("The document \"%1\" could not be reopened.").arg(file.fileName()), message,
                              tr("Continue"));
        alert.setWindowTitle(tr("Error while loading"));
        // Answered with Return and typed on at once: those keys belong to the
        // outline that comes up next, not to no window at all.
        alert.setKeepsKeysForNextWindow(!hasDocumentWindow(true));
        alert.runModal();
    }
    // Null when there was no such window before or when it has been deleted since; then the
    // document opened last stays in front.
    if (key) {
        key->raise();
        key->activateWindow();
        app->expectKeyWindow(key);
    }
}

namespace {
// A large backup is parsed while its question is read (CVDocument::FirstRowsEarly
// on its path), so taking it shows the window with its first rows: read whole
// after the answer, the answered question stayed up for seconds, and a second
// Return then edited the outline once it came. Taken, the question goes at once;
// keys typed before the window is up reach none of ours, as at a first start.
void releaseQuestionOfBackupReadAhead(const QString &backupPath)
{
    // When no read-ahead is pending for the backup, the answered question is left to close in its
    // usual way.
    if (platform::FilePrefetch::isPending(backupPath))
        platform::Alert::releaseAnsweredAlert();
}
} // namespace

// Returns null when the user deletes the backup, when the question ends without a choice and when
// the backup cannot be opened. The caller tells a deleted backup from the other cases by asking
// whether one still exists.
platform::Document *CVController::offerBackupOfMissingFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    platform::Alert offer(
        tr("The document \"%1\" is no longer where it was, but it has an automatically saved backup of changes that "
           "were never saved.")
            .arg(name),
        tr("Another program moved or deleted \"%1\" while Corvel had it open. Do you want to open the backup or "
           "delete it?")
            .arg(QDir::toNativeSeparators(path)),
        tr("Use Backup"), tr("Delete Backup"));
    offer.setWindowTitle(tr("Backup of \"%1\"").arg(name));
    offer.setKeepsKeysForNextWindow(true);
    const QString backupPath = CVAutosaveBackups::backupPathForFile(path);
    // Lives until the method returns, so it covers both the time the question is up and the
    // opening after the answer.
    const CVDocument::FirstRowsEarly early(backupPath);
    const int answer = CVBackupQuestion::ask(offer);
    if (answer == platform::Alert::AlternateReturn) {
        // Both calls take the path of the missing document and not that of the backup file.
        CVAutosaveBackups::takeBackup(path);
        CVAutosaveBackups::deleteAllBackups(path);
        return nullptr;
    }
    // Any outcome other than the two buttons is no decision, so nothing is opened and nothing is
    // deleted.
    if (answer != platform::Alert::DefaultReturn)
        return nullptr;
    // Has to come before the opening, which is the part that would otherwise keep the answered
    // question on the screen.
    releaseQuestionOfBackupReadAhead(backupPath);
    auto *documents = CVDocumentController::sharedController();
    return documents ? documents->openDocumentFromBackupOfMissingFile(path) : nullptr;
}

// Asks about the backups one after another. A backup goes only on the explicit choice to delete
// it; a question without a decision moves on to the next backup and leaves this one in place.
void CVController::offerUntitledBackups()
{
    auto *documents = CVDocumentController::sharedController();
    if (!documents)
        return;
    for (const QString &identifier : CVAutosaveBackups::untitledBackupIdentifiers()) {
        platform::Alert offer(
            tr("An untitled document has an automatically saved backup."),
            tr("This may mean that Corvel unexpectedly quit with unsaved changes. Do you want to open the backup or "
               "delete it?"),
            tr("Use Backup"), tr("Delete Backup"));
        offer.setWindowTitle(tr("Backup of an Untitled Document"));
        offer.setKeepsKeysForNextWindow(true);
        // An untitled document has no path, so a key made from its identifier takes the place of
        // one in the backup calls.
        const QString backupPath = CVAutosaveBackups::backupPathForFile(CVAutosaveBackups::untitledBackupKey(identifier));
        {
            // Ends with this inner block, so the read-ahead is over before the failure alert below
            // comes up.
            const CVDocument::FirstRowsEarly early(backupPath);
            const int answer = CVBackupQuestion::ask(offer);
            if (answer == platform::Alert::AlternateReturn) {
                CVAutosaveBackups::takeBackup(CVAutosaveBackups::untitledBackupKey(identifier));
                CVAutosaveBackups::deleteAllBackups(CVAutosaveBackups::untitledBackupKey(identifier));
                continue;
            }
            if (answer != platform::Alert::DefaultReturn)
                continue;
            releaseQuestionOfBackupReadAhead(backupPath);
            // Success goes on to the next backup; only a failed opening leaves the block and
            // reaches the alert.
            if (documents->openUntitledDocumentFromBackup(identifier))
                continue;
        }
        // A backup that does not read stays where it is: it may be all there is of that work.
        platform::Alert failed(tr("The backup of an untitled document could not be opened."),
                               tr("It stays in %1.").arg(QDir::toNativeSeparators(CVAutosaveBackups::directory())),
                               tr("OK"));
        // The launch's outline follows, and takes the keys typed straight after Return.
        failed.setKeepsKeysForNextWindow(!hasDocumentWindow(true));
        failed.runModal();
    }
}

// Looks for a document that has a window controller, so a minimized one counts too. With false,
// documents from inside the resource path, such as the release notes, are passed over and the
// question is whether the user has an outline open. With true, the question is whether there is a
// document window of either kind.
bool CVController::hasDocumentWindow(bool countShippedDocuments)
{
    for (const auto &document : platform::DocumentController::shared()->documents()) {
        if (document->windowControllers().empty())
            continue;
        if (countShippedDocuments || !platform::Bundle::isInsideResourcePath(document->fileName()))
            return true;
    }
    return false;
}

// Runs after the launch has opened its documents, and tries three ways to get a window: an
// untitled outline if the preferences ask for one, the open panel, and at last an untitled outline
// whatever the preferences say. With new outlines switched off and the panel cancelled, it is the
// third that gives the window.
void CVController::openDocumentWindowIfNoneAfterLaunch(bool filesGiven)
{
    platform::DocumentController *documents = platform::DocumentController::shared();
    // The release notes of a first start are no outline of the user's.
    if (hasDocumentWindow(false))
        return;
    // When a file was named but did not open, this step is skipped and the last one below supplies
    // the window.
    if (!filesGiven && applicationShouldOpenUntitledFile())
        documents->openUntitledDocumentOfTypeDisplay(CVXMLDocumentType, true);
    // Shipped documents count here: with only the release notes showing, neither the panel nor the
    // last step adds a window.
    if (!hasDocumentWindow(true) && !defaults().boolForKey(NewOutlineOnLaunchKey)) {
        for (const QString &path : documents->runModalOpenPanel()) {
            const CVDocument::FirstRowsEarly early(path);
            applicationOpenFile(path);
        }
    }
    // Without a window there is nothing to quit from: a start always ends with one.
    if (!hasDocumentWindow(true))
        documents->openUntitledDocumentOfTypeDisplay(CVXMLDocumentType, true);
}

// Opens one file and shows the alert for a failure itself. An empty title means there is nothing
// to tell, as after a question the user declined; then false comes back without an alert.
bool CVController::applicationOpenFile(const QString &given)
{
    QString title;
    QString reason;
    if (applicationOpenFileReporting(given, &title, &reason))
        return true;
    if (!title.isEmpty()) {
        platform::Alert alert(title, reason, tr("OK"));
        alert.setWindowTitle(QFileInfo(given).fileName());
        // At launch a window still comes after this report: keys typed
        // straight after its Return are that window's.
        alert.setKeepsKeysForNextWindow(!hasDocumentWindow(true));
        alert.runModal();
    }
    return false;
}

// Opens a file without showing an alert of its own; title and reason are filled in only when there
// is something to report, and both pointers must be valid. A template opens as a new untitled
// document with its contents, so that the template file is not the one being edited. Other types
// open as themselves.
bool CVController::applicationOpenFileReporting(const QString &given, QString *title, QString *reason)
{
    const QString path = standardizePath(given);
    // Only what follows the last dot: notes.old.cv3 gives cv3, and a name without a dot gives an
    // empty suffix, which is refused below because the type is derived from it.
    const QString extension = QFileInfo(path).suffix();
    platform::DocumentController *controller = platform::DocumentController::shared();
    const QString failed = tr("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName());
    if (extension.isEmpty()) {
        *title = failed;
        *reason = tr("Corvel cannot open files without an extension.");
        return false;
    }
    const QString type = controller->typeFromFileExtension(extension);
    platform::Document *document = nullptr;
    if (type == CVXMLTemplateDocumentType) {
        // If the shared controller is of another class, a template goes on to the ordinary opening
        // below.
        if (auto *ours = dynamic_cast<CVDocumentController *>(controller)) {
            document = ours->openUntitledDocumentWithContentsOfFileDisplay(path, true);
            if (!document) {
                *title = failed;
                *reason = QFileInfo::exists(path) ? tr("The template could not be read.") : tr("The file does not exist.");
            }
            return document != nullptr;
        }
    }
    document = controller->openDocumentWithContentsOfFileDisplayReportingErrors(path, true, false);
    // A failure the user already answered (a declined question) leaves no reason: nothing more to say.
    if (!document && !controller->lastOpenError().isEmpty()) {
        *title = failed;
        *reason = controller->lastOpenError();
    }
    return document != nullptr;
}

// Runs an action by name as though its menu item had been chosen. It looks the item up in the menu
// description, builds a temporary item from it, has that validated and then sends the action.
// Unknown means that no menu offers the action, NotAvailable that it is offered but not enabled at
// the moment.
CVController::DesktopActionOutcome CVController::performDesktopAction(const QString &action)
{
    // Only what a menu offers, and only while the menu would enable it.
    std::function<const platform::MenuItemDescription *(const QList<platform::MenuItemDescription> &)> find =
        [&](const QList<platform::MenuItemDescription> &items) -> const platform::MenuItemDescription * {
        // Searches depth first and calls itself for submenus. If several items share an action,
        // the first in menu order wins, and its title, tag and represented object are the ones
        // used.
        for (const platform::MenuItemDescription &item : items) {
            if (!item.separator && item.action == action)
                return &item;
            if (item.submenu)
                if (const platform::MenuItemDescription *inner = find(item.submenu->items))
                    return inner;
        }
        return nullptr;
    };
    const platform::MenuItemDescription *offered = nullptr;
    for (const platform::MenuDescription &menu : platform::MainMenu::description())
        if ((offered = find(menu.items)))
            break;
    // An empty name is refused because it would match an item that has no action, such as one that
    // only opens a submenu.
    if (action.isEmpty() || !offered)
        return DesktopActionOutcome::Unknown;
    platform::MenuItem item(offered->title, action);
    // Copied because validation and handlers can read them from the item, as openRecentDocument
    // does with the represented object.
    item.setTag(offered->tag);
    item.setRepresentedObject(offered->representedObject);
    platform::Application *app = platform::Application::shared();
    if (!app->validateItem(item))
        return DesktopActionOutcome::NotAvailable;
    // The temporary item ends with this method, so a handler must not hold on to its sender.
    app->sendActionToFrom(action, nullptr, &item);
    return DesktopActionOutcome::Performed;
}

// First step of a quit or of the session's end: marks the process as terminating and takes the
// reopen lists while the windows are still open. Nothing is stored yet, so a quit can still be
// called off. A document passed as closedByUser is left out of the lists.
void CVController::earlyShouldTerminate(platform::Document *closedByUser)
{
    g_terminating = true;
    QList<platform::Document *> documents;
    // The order on the screen is known only to our own document controller; the other branch takes
    // the documents in the order of the controller's list.
    if (auto *ours = CVDocumentController::sharedController())
        documents = ours->documentsInZOrder();
    else
        for (const auto &document : platform::DocumentController::shared()->documents())
            documents << document.get();
    if (closedByUser)
        documents.removeAll(closedByUser);
    g_listsAtQuit = reopenListsFor(documents);
    // Holds entries only while reopenDocumentsOfLastRun is still at work, so this part matters
    // only for a quit in the middle of a launch.
    if (!g_stillToReopen.isEmpty()) {
        // Entries that are open already are compared in standardized form, so that none is listed
        // twice.
        QSet<QString> listed;
        for (const QString &name : std::as_const(g_listsAtQuit.open))
            listed.insert(standardizePath(name));
        QStringList open;
        for (const QString &entry : std::as_const(g_stillToReopen))
            if (!listed.contains(standardizePath(entry)))
                open << entry;
        // Reopening goes from back to front, so the waiting entries belong in front of the opened
        // ones. With A, B, C stored and the quit coming at the question about B, only C is open; A
        // and B are put before it and the list is A, B, C again.
        g_listsAtQuit.open = open + g_listsAtQuit.open;
        // The waiting entries have no window that could be asked, so whether they were minimized
        // is taken from the stored list.
        for (const QString &entry : defaults().stringArrayForKey(DocumentsToMiniaturizeKey))
            if (open.contains(entry) && !g_listsAtQuit.miniaturize.contains(entry))
                g_listsAtQuit.miniaturize << entry;
    }
}

// Closes the documents without asking. With KeepUnreviewedEdits the backups are written first, and
// edited outlines then close in the way that keeps them. DiscardUnreviewedEdits closes edited
// outlines like the rest and so belongs after a review in which the user has answered for each.
void CVController::closeAllDocuments(Closing how)
{
    // Every document goes while the widget system is still there. One still
    // edited at exit was never reviewed (the session ended, the process was
    // told to stop): its edits go to its backup, kept for the next start.
    if (how == Closing::KeepUnreviewedEdits)
        keepBackupsOfEditedDocuments();
    // A copy of the controller's list, because closing documents can change that list during the
    // walk.
    const auto documents = platform::DocumentController::shared()->documents();
    for (const auto &document : documents) {
        auto *outlineDocument = dynamic_cast<CVDocument *>(document.get());
        // Only outlines can keep a backup; a document of another class takes the plain close.
        if (outlineDocument && how != Closing::DiscardUnreviewedEdits && outlineDocument->isDocumentEdited())
            outlineDocument->closeKeepingBackup();
        else
            document->close();
    }
}

// Goes over all outlines without testing for edits here; keepBackupForNextStart has to deal with
// one that has none.
void CVController::keepBackupsOfEditedDocuments()
{
    const auto documents = platform::DocumentController::shared()->documents();
    for (const auto &document : documents)
        if (auto *outlineDocument = dynamic_cast<CVDocument *>(document.get()))
            outlineDocument->keepBackupForNextStart();
}

namespace {

// What is typed in the inspector and not yet entered is entered as Return
// would enter it: the rows' own editors are committed the same way.
void enterInspectorEditsInProgress()
{
    // With no focus, or with the focus outside the inspector, there is no inspector value to
    // enter.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !VAInspectorRegistry::isInsideInspector(focus))
        return;
    // A pop-up list's member being renamed in the column type inspector.
    for (QWidget *widget = focus; widget; widget = widget->parentWidget()) {
        // The focus is in an editor somewhere inside the outline view, so the view is looked for
        // among its parents. The view commits the edit itself, and the line edit below must not be
        // treated a second time.
        if (auto *view = qobject_cast<CVOutlineView *>(widget)) {
            view->pushPartialEditsForSaving();
            return;
        }
    }
    // Qt marks a line edit as modified when the user edits it and clears the mark when text is set
    // by code. An untouched field is left alone, so no value is applied that nobody typed.
    if (auto *field = qobject_cast<QLineEdit *>(focus); field && field->isModified())
        Q_EMIT field->editingFinished();
}

} // namespace

// Does the work of a quit without the review. The reopen lists are taken and written, values still
// being typed are entered, and the backups are written last so that they contain those values. The
// documents are not closed here.
void CVController::applicationWillEndSession()
{
    earlyShouldTerminate();
    // The lists are stored before the steps below, so they are kept even if the process is stopped
    // during those.
    applicationWillTerminate();
    try {
        // A value the inspector rejects with an exception is logged and lost, but it must not
        // prevent the backups that follow.
        enterInspectorEditsInProgress();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("A value typed into an inspector was not kept: %1").arg(e.reason()));
    }
    keepBackupsOfEditedDocuments();
}

bool CVController::isTerminating()
{
    return g_terminating;
}

void CVController::terminate(QObject *)
{
    quit(nullptr);
}

// Serves both the Quit command, which passes null, and the closing of the last document window.
// The outcome arrives in the callback, so code placed after the review call must not rely on it.
void CVController::quit(platform::Document *closedByUser)
{
    earlyShouldTerminate(closedByUser);
    platform::DocumentController::shared()->reviewUnsavedDocumentsWithAlertTitleCancellable(
        tr("Quit"), true, [this](bool shouldQuit) {
            if (!shouldQuit) {
                // Not quitting after all: the reopen list follows the windows again, and now
                // (the closes during the review, a Don't Save among them, went unrecorded).
                g_terminating = false;
                // Works only after g_terminating has been set back; while it is true,
                // saveOpenDocuments returns at once.
                saveOpenDocuments();
                return;
            }
            // Writes the lists taken before the review, so a document that was saved and closed
            // during it still opens at the next start.
            applicationWillTerminate();
            // What is still edited after the review, the user chose to discard.
            closeAllDocuments(Closing::DiscardUnreviewedEdits);
            QCoreApplication::quit();
        });
}

// Needs earlyShouldTerminate before it: g_listsAtQuit starts empty, and writing it like that would
// wipe the stored lists.
void CVController::applicationWillTerminate()
{
    writeReopenLists(g_listsAtQuit);
}

// Records the open documents while the program runs. During a quit it must not, because each
// closing window would take its document off the list until nothing was left to reopen.
void CVController::saveOpenDocuments()
{
    if (g_terminating)
        return;
    QList<platform::Document *> documents;
    if (auto *ours = CVDocumentController::sharedController())
        documents = ours->documentsInZOrder();
    _setDocumentsToOpenOnLaunch(documents);
}

void CVController::_setDocumentsToOpenOnLaunch(const QList<platform::Document *> &documents)
{
    writeReopenLists(reopenListsFor(documents));
}

// Returns the document already open for the file, and opens it only when load is true. Null means
// that it is not open, or that opening it failed.
platform::Document *CVController::documentAtPathLoad(const QString &path, bool load)
{
    // Resolves symbolic links, so a file reached by two paths is found as one document. Qt returns
    // an empty string for a file that does not exist, and the path is then used as given.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? path : canonical;
    platform::DocumentController *controller = platform::DocumentController::shared();
    if (platform::Document *open = controller->documentForFileName(resolved))
        return open;
    return load ? controller->openDocumentWithContentsOfFileDisplay(resolved, true) : nullptr;
}

// Looks among the help resources for the name with the suffix cv3 and then with xmloutline, and
// returns null if neither is there. A document that is open already is shown again and not opened
// a second time.
platform::Document *CVController::_showDocumentNamed(const QString &name)
{
    QString path = platform::Bundle::pathForResourceOfType(QStringLiteral("help/") + name, QStringLiteral("cv3"));
    if (path.isEmpty())
        path = platform::Bundle::pathForResourceOfType(QStringLiteral("help/") + name, QStringLiteral("xmloutline"));
    if (path.isEmpty())
        return nullptr;
    platform::Document *document = documentAtPathLoad(path, true);
    if (document)
        platform::DocumentController::shared()->displayDocument(document);
    return document;
}

// Chooses what to fill in by the menu's object name and leaves menus with other names alone. The
// two sorting menus are filled together, so opening either one refreshes both.
void CVController::menuNeedsUpdate(platform::Menu &menu)
{
    const QString identifier = menu.objectName();
    if (identifier == QLatin1String(CVMainMenu::NewFromTemplateMenu)) {
        updateDocumentTemplateMenu(menu);
        return;
    }
    if (identifier == QLatin1String(CVMainMenu::OpenRecentMenu)) {
        updateOpenRecentMenu(menu);
        return;
    }
    if (identifier == QLatin1String(CVMainMenu::KeepSortedMenu) || identifier == QLatin1String(CVMainMenu::SortOnceMenu)) {
        // An open menu is a popup window of its own: the menus are found in
        // the document window whose menu bar holds it.
        QWidget *window = &menu;
        // Climbs through nested popups: a submenu's parent can be another popup menu, and the
        // first widget that is no popup belongs to the document window.
        while (window && window->windowType() == Qt::Popup)
            window = window->parentWidget();
        // That widget may be only a part of the window, such as the menu bar, so its window is
        // taken. It is null if the popups have no such parent.
        window = window ? window->window() : nullptr;
        platform::Menu *keepSorted = platform::MainMenu::menuWithIdentifier(window, QString::fromLatin1(CVMainMenu::KeepSortedMenu));
        platform::Menu *sortOnce = platform::MainMenu::menuWithIdentifier(window, QString::fromLatin1(CVMainMenu::SortOnceMenu));
        if (!keepSorted || !sortOnce)
            return;
        // A filler set in m_sortingMenuFiller takes the place of the window controller's own.
        const bool filled = m_sortingMenuFiller ? m_sortingMenuFiller(*keepSorted, *sortOnce)
                                                : CVWindowController::updateSortingMenusForWindow(window, *keepSorted, *sortOnce);
        if (!filled) {
            // Nothing filled the menus this time, so items from an earlier opening must not stay
            // in them.
            keepSorted->removeAllItems();
            sortOnce->removeAllItems();
        }
        return;
    }
    if (identifier == QLatin1String(CVMainMenu::ColumnTypeMenu) || identifier == QLatin1String(CVMainMenu::SummaryTypeMenu))
        CVWindowController::updateColumnMenuForWindow(&menu, menu);
}

void CVController::updateDocumentTemplateMenu(platform::Menu &menu)
{
    menu.removeAllItems();
    auto *controller = CVDocumentController::sharedController();
    if (!controller)
        return;
    const QStringList templateExtensions = controller->fileExtensionsFromType(CVXMLTemplateDocumentType);
    // A QMap would give the names in the order of their character codes, so a separate list holds
    // each name once and is sorted for the user's language below.
    QMap<QString, QStringList> byName;
    QStringList order;
    for (const QString &path : controller->availableDocumentTemplates()) {
        const QFileInfo info(path);
        QString name = info.fileName();
        // The suffix is hidden only if both it and the document type say that the file is a
        // template. completeBaseName drops just the last suffix, so a template whose base name is
        // Letter.v2 is shown as Letter.v2.
        if (templateExtensions.contains(info.suffix()) && controller->documentTypeForFile(path) == CVXMLTemplateDocumentType)
            name = info.completeBaseName();
        if (!byName.contains(name))
            order << name;
        byName[name] << path;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(order.begin(), order.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    for (const QString &name : order) {
        const QStringList paths = byName.value(name);
        for (const QString &path : paths) {
            // Templates of the same name are told apart by their folder, after an em dash: two
            // called Letter in /a and /b show as Letter — /a and Letter — /b, a single one just as
            // Letter.
            const QString title = paths.size() == 1
                                      ? name
                                      : name + QStringLiteral(" %1 %2").arg(QString(QChar(0x2014)),
                                                                            QFileInfo(path).absolutePath());
            platform::MenuItem *item = menu.addItem(title, QStringLiteral("newFromTemplate:"));
            // newFromTemplate reads the path back from here.
            item->setRepresentedObject(path);
            item->setTarget(this);
        }
    }
}

void CVController::updateOpenRecentMenu(platform::Menu &menu)
{
    menu.removeAllItems();
    // Most recent first; a file that has gone since is left out.
    for (const QString &path : platform::DocumentController::shared()->recentDocumentFileNames()) {
        if (!QFileInfo::exists(path))
            continue;
        platform::MenuItem *item = menu.addItem(QFileInfo(path).fileName(), QStringLiteral("openRecentDocument:"));
        item->setRepresentedObject(path);
        // The title is only the file name, so the tool tip is what tells two files of the same
        // name apart.
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setTarget(this);
    }
    if (!menu.items().isEmpty())
        menu.addSeparatorItem();
    // Present even when no files are listed, then without a separator above it. It gets no target,
    // because this class registers no handler for that action.
    menu.addItem(tr("Clear Menu"), QStringLiteral("clearRecentDocuments:"));
}

// The path comes from the sender's represented object; a sender that is no user interface item, or
// that carries no path, does nothing.
void CVController::openRecentDocument(QObject *sender)
{
    auto *item = dynamic_cast<platform::UserInterfaceItem *>(sender);
    if (item && !item->representedObject().toString().isEmpty()) {
        // Has to live until applicationOpenFile returns, so that the early reading covers the
        // opening.
        const CVDocument::FirstRowsEarly early(item->representedObject().toString());
        applicationOpenFile(item->representedObject().toString());
    }
}

void CVController::newFromTemplate(QObject *sender)
{
    auto *item = dynamic_cast<platform::UserInterfaceItem *>(sender);
    auto *controller = CVDocumentController::sharedController();
    if (!item || !controller)
        return;
    controller->openUntitledDocumentWithContentsOfFileDisplay(item->representedObject().toString(), true);
}

void CVController::openDefaultTemplate(QObject *)
{
    auto *controller = CVDocumentController::sharedController();
    if (!controller)
        return;
    if (!controller->openDefaultTemplate())
        platform::Alert(tr("The default template could not be opened."), controller->lastOpenError(), tr("OK")).runModal();
}

void CVController::showFAQ(QObject *)
{
    _showDocumentNamed(QStringLiteral("FAQ"));
}

void CVController::showKeyboardCommands(QObject *)
{
    _showDocumentNamed(QStringLiteral("KeyboardCommands"));
}

void CVController::showReleaseNotes(QObject *)
{
    _showDocumentNamed(QStringLiteral("Release Notes"));
}

void CVController::showPreferencesPanel(QObject *)
{
    // Sent without a target, because this class registers no handler for showPreferencesWindow:
    // itself.
    platform::Application::shared()->sendActionToFrom(QStringLiteral("showPreferencesWindow:"), nullptr, this);
}

// Builds the panel on the first call and keeps it; later calls only centre it again and bring it
// to the front. It has no parent widget that would delete it, so it is handed to deleteAtShutdown.
void CVController::showAboutPanel(QObject *)
{
    if (!m_aboutPanel) {
        auto *panel = new QDialog(nullptr, Qt::Dialog);
        panel->setObjectName(QStringLiteral("AboutPanel"));
        panel->setWindowTitle(tr("About Corvel"));
        auto *layout = new QVBoxLayout(panel);
        auto *name = new QLabel(QStringLiteral("<b>Corvel</b>"), panel);
        name->setAlignment(Qt::AlignCenter);
        QFont font = name->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        name->setFont(font);
        const QString version = QCoreApplication::applicationVersion();
        // Keeps the first two parts of the version: 3.1.4 gives 3.1, and the label reads 3.1
        // (v3.1.4).
        const QString shortVersion = version.section(u'.', 0, 1);
        auto *release = new QLabel(tr("%1 (v%2)").arg(shortVersion, version), panel);
        release->setObjectName(QStringLiteral("fullReleaseNameTextField"));
        release->setAlignment(Qt::AlignCenter);
        auto *credits = new QTextBrowser(panel);
        credits->setObjectName(QStringLiteral("creditsTextView"));
        // With links opening by themselves, a click would make the text browser load the target in
        // place of the credits.
        credits->setOpenLinks(false);
        credits->setFrameShape(QFrame::NoFrame);
        credits->viewport()->setAutoFillBackground(false);
        const QString creditsPath = platform::Bundle::pathForResourceOfType(QStringLiteral("Credits"), QStringLiteral("html"));
        QFile file(creditsPath);
        // Reads at most 256 KiB, which is 262144 bytes. Without the file the credits stay blank
        // and the panel still shows.
        if (!creditsPath.isEmpty() && file.open(QIODevice::ReadOnly))
            credits->setHtml(QString::fromUtf8(file.read(256 * 1024)));
        // Read-only, it reads as static text: its name is what it says.
        credits->setAccessibleName(credits->toPlainText().simplified());
        auto *copyright = new QLabel(tr("Copyright \u00A9 2026 The Corvel developers"), panel);
        copyright->setObjectName(QStringLiteral("copyrightTextField"));
        copyright->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        layout->addWidget(release);
        layout->addWidget(credits, 1);
        layout->addWidget(copyright);
        panel->resize(360, 320);
        m_aboutPanel = panel;
        platform::Application::deleteAtShutdown(panel);
    }
    if (QScreen *screen = m_aboutPanel->screen()) {
        const QRect area = screen->availableGeometry();
        // Half the panel's size is taken from the centre to get its top left corner. On a screen
        // area of 1920 by 1080 starting at 0, 0, QRect gives the centre 959, 539, and a panel of
        // 360 by 320 goes to 779, 379.
        m_aboutPanel->move(area.center() - QPoint(m_aboutPanel->width() / 2, m_aboutPanel->height() / 2));
    }
    m_aboutPanel->show();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
    m_aboutPanel->setFocus();
}

// Reads the items from a property list among the resources and inserts them as a menu of their own
// into the main menu's description. Without the file or with an unreadable one the menu is still
// added, but empty. Each call inserts another menu, so it should run once, after the description
// has been set.
void CVController::installDiagnosticsMenu(QWidget *)
{
    auto menu = std::make_shared<platform::MenuDescription>();
    menu->title = tr("Diagnostics");
    menu->identifier = QStringLiteral("Diagnostics");
    const QString path = platform::Bundle::pathForResourceOfType(QStringLiteral("DiagnosticsMenu"), QStringLiteral("plist"));
    QString error;
    const QVariant list = path.isEmpty() ? QVariant()
                                         : platform::PropertyListSerialization::propertyListWithContentsOfFile(
                                               path, nullptr, &error);
    if (list.isValid() && list.canConvert<QVariantList>()) {
        for (const QVariant &entry : list.toList()) {
            if (!platform::PropertyListDictionary::isDictionary(entry))
                continue;
            const platform::PropertyListDictionary dict = platform::PropertyListDictionary::fromVariant(entry);
            platform::MenuItemDescription item;
            item.title = dict.value(QStringLiteral("title")).toString();
            item.action = dict.value(QStringLiteral("action")).toString();
            item.keyEquivalent = dict.value(QStringLiteral("key")).toString();
            // An item without a title or an action could not be read or would do nothing, so the
            // entry is passed over.
            if (item.title.isEmpty() || item.action.isEmpty())
                continue;
            menu->items << item;
        }
    } else if (!path.isEmpty()) {
        platform::log(QStringLiteral("Unable to read the diagnostics menu: %1").arg(error));
    }
    platform::MenuDescription top;
    top.title = menu->title;
    top.identifier = menu->identifier;
    top.items = menu->items;
    QList<platform::MenuDescription> description = platform::MainMenu::description();
    // Puts the menu in fifth place, or at the end of a shorter list: with seven menus it goes to
    // index 4, with three to index 3, which is the end.
    description.insert(std::min<qsizetype>(4, description.size()), top);
    platform::MainMenu::setDescription(description);
}

void CVController::removeDocumentWindowSizeDefaults(QObject *)
{
    // The space at the end is part of the prefix. Only stored values go; windows that are open are
    // not resized here.
    const QString prefix = QStringLiteral("NSWindow Frame ");
    for (const QString &key : defaults().allUserKeys())
        if (key.startsWith(prefix))
            defaults().removeObjectForKey(key);
    defaults().synchronize();
}

// Only flips the stored value and changes nothing in the running program, hence the note about
// restarting in the log.
void CVController::toggleAppleScriptDebugging(QObject *)
{
    const bool value = !defaults().boolForKey(QStringLiteral("NSScriptingDebugLogLevel"));
    defaults().setBoolForKey(value, QStringLiteral("NSScriptingDebugLogLevel"));
    platform::log(QStringLiteral("NSScriptingDebugLogLevel set to %1 (restart to take effect)").arg(int(value)));
}

void CVController::toggleHoverDebugging(QObject *)
{
    CVHoverDriver::setDebugHover(!CVHoverDriver::debugHover());
    // Reads the value back from the driver, so the log shows what is in force and not what was
    // asked for.
    platform::log(QStringLiteral("CVDebugHover = %1").arg(int(CVHoverDriver::debugHover())));
}

void CVController::toggleUndoDebugging(QObject *)
{
    platform::Alert(QString(), tr("Undo debugging is only enabled in debug builds.  Sorry."), tr("OK")).runModal();
}

// The defaults are synchronized before the notification goes out, so that observers reading them
// in response find the current values.
void CVController::_handleLocalizationPreferenceChangedNotification()
{
    defaults().synchronize();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVLocaleSettingsChangedNotificationName, nullptr);
}

bool CVController::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets receive LocaleChange too. Testing for the application object keeps one change of the
    // system's locale from being announced once for each widget.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        _handleLocalizationPreferenceChangedNotification();
    // The event is passed on and not consumed here, so its usual handling still takes place.
    return QObject::eventFilter(watched, event);
}
