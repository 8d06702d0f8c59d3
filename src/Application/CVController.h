#pragma once

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QDateTime>
#include <QDialog>

#include <functional>

class QWidget;

namespace platform {
class Document;
class MenuItem;
class Pasteboard;
} // namespace platform

// The application's delegate: launching (reopening the documents of the last
// run, release notes), termination (the reopen lists), the application-wide
// menu commands (templates, help documents, about panel, diagnostics) and the
// relay of the desktop's locale changes.
class CVController : public QObject, public platform::Responder, public platform::MenuDelegate {
    Q_OBJECT
public:
    CVController();
    ~CVController() override;

    static CVController *shared();

    // Registers defaults and the shared page set-up; once per process.
    static void initialize();

    void applicationWillFinishLaunching();
    // filesGiven: the launch named files (opened before this).
    void applicationDidFinishLaunching(bool filesGiven = false);
    // Whether an untitled document opens at launch.
    bool applicationShouldOpenUntitledFile() const;
    // Ends a launch: when no outline of the user's has a window, an untitled
    // one opens (or, with no new outline wanted, the Open panel first).
    void openDocumentWindowIfNoneAfterLaunch(bool filesGiven);
    // Whether some document has a window; shipped ones (help, release notes) count when asked.
    static bool hasDocumentWindow(bool countShippedDocuments);
    // Opens a file handed over by the desktop or the command line; a failure
    // is shown in an alert.
    bool applicationOpenFile(const QString &path);
    // The same without the alert: the failure's title and reason come back
    // (both empty when the user already answered, as when declining a question).
    bool applicationOpenFileReporting(const QString &path, QString *title, QString *reason);
    // A desktop action (the menu command of that action): performed only
    // when a menu offers it and would enable it now.
    enum class DesktopActionOutcome { Performed, Unknown, NotAvailable };
    DesktopActionOutcome performDesktopAction(const QString &action);
    void applicationWillTerminate();

    // Termination: snapshot first, then the review of unsaved documents.
    // closedByUser: the outline whose window's close quits, left out of the reopen lists.
    void earlyShouldTerminate(platform::Document *closedByUser = nullptr);
    void terminate(QObject *sender);
    static bool isTerminating();
    // Closes every document without asking. At an ending nobody reviewed,
    // an edited document keeps its backup (written now, or already written
    // by the ending); after the review, what is left the user discarded.
    enum class Closing { KeepUnreviewedEdits, KeepWrittenBackups, DiscardUnreviewedEdits };
    static void closeAllDocuments(Closing how = Closing::KeepUnreviewedEdits);
    // The session ends or the process is told to stop, and nobody can be
    // asked: the reopen lists are written and every edited document's
    // backup is written and kept for the next start.
    void applicationWillEndSession();
    static void keepBackupsOfEditedDocuments();
    // At launch: each backup an untitled document left is offered.
    void offerUntitledBackups();
    // The backup left for a reopened file that is gone: opened, deleted or kept as the user says.
    platform::Document *offerBackupOfMissingFile(const QString &path);

    // Reopen lists ("CVDocumentsToOpenOnLaunch", "CVDocumentsToMiniaturizeOnLaunch").
    static void saveOpenDocuments();
    static void _setDocumentsToOpenOnLaunch(const QList<platform::Document *> &documents);
    void reopenDocumentsOfLastRun();

    // Shipped documents (help, release notes), opened read-only.
    platform::Document *_showDocumentNamed(const QString &name);
    platform::Document *documentAtPathLoad(const QString &path, bool load);

    // Menus.
    void menuNeedsUpdate(platform::Menu &menu) override;
    void updateDocumentTemplateMenu(platform::Menu &menu);
    void newFromTemplate(QObject *sender);
    // File > Open Recent: the recent documents that still exist, then Clear Menu.
    void updateOpenRecentMenu(platform::Menu &menu);
    void openRecentDocument(QObject *sender);
    void installDiagnosticsMenu(QWidget *window);

    // Commands.
    void showAboutPanel(QObject *sender);
    void showFAQ(QObject *sender);
    void showKeyboardCommands(QObject *sender);
    void showReleaseNotes(QObject *sender);
    void showPreferencesPanel(QObject *sender);
    void openDefaultTemplate(QObject *sender);
    void removeDocumentWindowSizeDefaults(QObject *sender);
    void toggleAppleScriptDebugging(QObject *sender);
    void toggleHoverDebugging(QObject *sender);
    void toggleUndoDebugging(QObject *sender);
    void _handleLocalizationPreferenceChangedNotification();

    // The Keep Sorted and Sort Once menus are filled by the front window's
    // controller; until one answers, they stay empty.
    using SortingMenuFiller = std::function<bool(platform::Menu &keepSorted, platform::Menu &sortOnce)>;
    void setSortingMenuFiller(SortingMenuFiller filler) { m_sortingMenuFiller = std::move(filler); }

    QDialog *aboutPanel() const { return m_aboutPanel; }

    // ---- Clippings (CVControllerClippings.cpp)
    enum class JotResult { Filed, UnknownClippingFile, CannotOpen, NoUsableType };
    // Rewrites the desktop entry of the clippings actions when forced or
    // written by another build, and serves the clippings service on the bus.
    void updateDynamicServices(bool force);
    // Files what the pasteboard holds into the named clippings file under a
    // row for the day and one for the time: one undoable action.
    JotResult _jotUserData(platform::Pasteboard *pasteboard, const QString &clippingFileName, QString *error = nullptr);
    void buildClippingsMenu();
    void _openClippingsFile(QObject *sender);
    void _openDefaultClippingsFile(QObject *sender);
    // The time a clipping is filed at (tests fix it).
    static void setJotClock(std::function<QDateTime()> clock);

    // Whether the desktop's locale changed: posts the notification.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Quit's road: the snapshot, the review, the lists written and every document closed.
    void quit(platform::Document *closedByUser);

    QList<platform::Document *> m_documentsOpenAtQuit;
    QPointer<QDialog> m_aboutPanel;
    SortingMenuFiller m_sortingMenuFiller;
};

// Posted (no object) when the desktop's date, time or number formats change.
extern const QString CVLocaleSettingsChangedNotificationName;
