#include "AppleScript/CVScriptClient.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptService.h"
#include "Attachments/CVAttachmentsSetUp.h"
#include "Application/CVApplication.h"
#include "Platform/AppKit/KeyComposer.h"
#include "Application/CVApplicationService.h"
#include "Application/CVClippingsService.h"
#include "Application/CVController.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentController.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVDisplayLoss.h"
#include "Application/CVFileWrapperNaming.h"
#include "Application/CVSavePanel.h"
#include "Application/CVTerminationSignals.h"
#include "Application/CVLegacyUpgrade.h"
#include "Application/CVPanels.h"
#include "Application/CVPasteboardDocuments.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Interface/Outline/CVPaperMeasuring.h"
#include "Interface/Preferences/CVAudioCompressionDialog.h"
#include "Interface/CVWindowView.h"
#include "Attachments/CVAudioTextAttachment.h"
#include "Editing/CVAudioNoteRecorder.h"
#include "Editing/CVColorWell.h"
#include "Exporting/CVExportWalk.h"
#include "Model/CVItemSorter.h"
#include "Model/CVOutlineFind.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Interface/CVWindowController.h"
#include "Extensions/Views/ColorPanelFixes.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Importing/CVOPMLImporter.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "XML/CVXMLImporter.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMainWindow>
#include <QThread>
#include <QThreadPool>
#include <QFileInfo>
#include <QTimer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef CORVEL_ADDRESS_SANITIZER
// As in the test programs: clang 14's __tls_get_addr hook makes LeakSanitizer's
// tracer crash at exit when malloc puts a dynamic TLS block 16 bytes into a page.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

namespace {

// Set while the event loop runs. An exit() from inside it (Qt's when the
// X connection breaks) unwinds nothing: main's objects still exist, and the
// documents would otherwise be destroyed among the static objects, after
// the fonts and the rest of the GUI they draw with.
CVController *g_runningController = nullptr;
// The event loop ended on a signal: the backups are written, and what is left
// of the session closes without writing them again.
bool g_endedWithoutReview = false;

void endWithoutReturningFromTheEventLoop()
{
    CVController *controller = std::exchange(g_runningController, nullptr);
    if (!controller)
        return;
    // As at a session end: the reopen lists as they are, edits to their backups.
    controller->applicationWillEndSession();
    CVScriptCommand::invalidatePendingUndoGroupTimer();
    CVController::closeAllDocuments(CVController::Closing::KeepWrittenBackups);
    // Its own exit handler may have run before this one.
    platform::LockedFolder::removePrivateTemporaryFolderAtEnding();
}

} // namespace

int main(int argc, char *argv[])
{
    platform::HeapReservation::shareOneHeapAcrossThreads();
    // `corvel --script COMMAND [TARGET] [ARGUMENTS]` drives the running Corvel and exits.
    if (argc > 1 && QByteArray(argv[1]) == "--script") {
        QCoreApplication client(argc, argv);
        return CVScriptClient::run(QCoreApplication::arguments().mid(2));
    }
    // Answered before anything starts: no display, settings or session bus needed.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            std::fputs("Usage: corvel [FILE...] [-- FILE...]\n"
                       "       corvel --clip NAME\n"
                       "       corvel --script COMMAND [TARGET] [ARGUMENTS-JSON]\n"
                       "\n"
                       "Opens each FILE in Corvel, in the Corvel already running in this session if there is one.\n"
                       "Names after -- are files even when they begin with a dash.\n"
                       "\n"
                       "  --clip NAME   file the clipboard's contents into the clippings file NAME\n"
                       "  --script ...  send one scripting command to the running Corvel\n"
                       "  --help        show this text\n"
                       "  --version     show Corvel's version\n",
                       stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("Corvel %s\n", CORVEL_VERSION);
            return 0;
        }
    }
    // From here on a warning may be written at any time, long after the reader of it is gone.
    CVTerminationSignals::keepRunningWhenWritesFail();
    // A logout or a kill as Corvel comes up ends it as one later would, not by the signal's default.
    CVTerminationSignals::catchFromTheStart();
    // Large files named here are read while the application starts; whatever
    // launching has not taken by its end is dropped.
    struct PrefetchScope {
        explicit PrefetchScope(int argc, char *argv[])
        {
            // A native file is parsed up to its rows there too, while the window system starts,
            // and an OPML file's rows are scanned.
            platform::FilePrefetch::setPreparation([](const QByteArray &bytes) {
                if (!CVOPMLImporter::prepareRead(bytes))
                    CVXMLImporter::prepareRead(bytes);
            });
            for (int i = 1; i < argc; ++i) {
                if (QByteArray(argv[i]) == "--clip") {
                    ++i;
                    continue;
                }
                if (argv[i][0] != '-')
                    platform::FilePrefetch::start(QFile::decodeName(argv[i]), 1 << 20);
            }
        }
        ~PrefetchScope() { CVDocument::discardReadsMadeAhead(); }
    } prefetch(argc, argv);
    platform::KeyComposer::composeInTurnFromNowOn();
    CVApplication app(argc, argv);
    platform::KeyComposer::restoreInputMethodChoice();
    QCoreApplication::setApplicationName(QStringLiteral("Corvel 3"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varngroup.com"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.varngroup.Corvel"));

    QStringList files = QCoreApplication::arguments().mid(1);
    // Options are not files; after "--" every name is.
    const qsizetype optionsEnd = files.indexOf(QStringLiteral("--"));
    QStringList named = optionsEnd >= 0 ? files.mid(optionsEnd + 1) : QStringList();
    if (optionsEnd >= 0)
        files.resize(optionsEnd);
    // `--clip NAME` files the clipboard into a clippings file: through the
    // running Corvel, else this one once it has started.
    std::optional<QString> clipInto;
    if (const qsizetype at = files.indexOf(QStringLiteral("--clip")); at >= 0) {
        if (at + 1 >= files.size()) {
            std::fprintf(stderr, "corvel: --clip needs the name of a clippings file\n");
            return 2;
        }
        clipInto = files.at(at + 1);
        files.remove(at, 2);
    }
    files.removeIf([](const QString &a) { return a.startsWith(u'-'); });
    files += named;
    CVClippingsService::TypedData clipping;
    if (clipInto) {
        clipping = CVClippingsService::clipboardData();
        QString error;
        bool unavailable = false;
        // Handed to the running Corvel, this process has nothing of its own to keep.
        CVTerminationSignals::leaveToDefaults();
        if (CVClippingsService::sendToRunningService(clipping, *clipInto, &error, &unavailable))
            return 0;
        if (!unavailable) {
            std::fprintf(stderr, "corvel: %s\n", qPrintable(error));
            return 1;
        }
        CVTerminationSignals::catchFromTheStart();
    }
    CVApplicationService service;
    // Scripts reach the application on the user's session bus only.
    CVScriptService scripting;
    scripting.registerOn(QDBusConnection::sessionBus());
    switch (service.claim()) {
    case CVApplicationService::Claim::Taken: {
        // Another Corvel runs in this session: it opens the files.
        CVTerminationSignals::leaveToDefaults();
        QString error;
        if (CVApplicationService::forwardToRunningInstance(files, &error))
            return 0;
        std::fprintf(stderr, "corvel: %s\n", qPrintable(error));
        return 1;
    }
    case CVApplicationService::Claim::NoBus:
        platform::log(QStringLiteral("No session bus: this Corvel runs on its own"));
        break;
    case CVApplicationService::Claim::Primary:
        break;
    }
    // The first window's icons load every image format plug-in; loading them
    // on another thread meanwhile takes that off the way to the first screen.
    // (The application object waits for the pool before it goes.)
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
    // Private copies of attachments a killed or crashed Corvel left in the
    // temporary folder; never those of one still running.
    QThreadPool::globalInstance()->start([] { platform::LockedFolder::removeDeadPrivateTemporaryFolders(); });

    ext::registerColorPanelFixes();
    CVColorWell::registerPosing();
    CVSavePanel::performPosing();
    CVFileWrapperNaming::performPosing();
    CVAttachmentsSetUp::install();
    platform::StartupHooks::run();
    CVRegisterAttachmentKinds();
    CVWindowView::install();
    // The text view knows no style kit: styled text reaches it through this registration.
    platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType, ext::readStyledTextFromPasteboard,
                                                  ext::writeStyledTextToPasteboard);
    CVDocument::setApplicationResourcePath(platform::Bundle::resourcePath());
    CVDocument::setLegacyUpgradeHook(CVLegacyUpgrade::askAndUpgrade);
    CVInstallPasteboardDocumentLoader();

    auto *documents = new CVDocumentController;
    platform::DocumentController::setShared(documents);
    documents->registerDocumentTypes([] { return platform::make<CVDocument>(); });

    CVController controller;
    platform::Application::shared()->setDelegate(&controller);
    CVPanels::install();
    // Audio notes: the field editor's recorder, its alerts and status texts.
    CVAudioNoteRecorder::install();
    CVAudioCompressionDialog::install();
    CVAudioTextAttachment::setStatusHandler(CVWindowController::showRecordingStatusForDocument);
    CVWindowController::setSaveOpenDocumentsHandler([] { CVController::saveOpenDocuments(); });
    controller.setSortingMenuFiller([](platform::Menu &keepSorted, platform::Menu &sortOnce) {
        return CVWindowController::updateSortingMenusForWindow(&keepSorted, keepSorted, sortOnce);
    });
    // The caller (a second `corvel FILE`) hears of failures at once; the
    // alerts here follow once the answer has gone. An open that asks first
    // has answered the caller before its question shows (the service).
    service.setOpenHandlerReportingFailures([&controller](const QStringList &paths) {
        CVDocument::readRowsStillToReadOfAllDocuments();
        QStringList failures;
        QList<QStringList> alerts;
        for (const QString &path : paths) {
            QString title;
            QString reason;
            bool opened = false;
            {
                // From the file manager, as when named at launch.
                const CVDocument::FirstRowsEarly early(path);
                opened = controller.applicationOpenFileReporting(path, &title, &reason);
            }
            if (opened || title.isEmpty())
                continue;
            failures << title + u' ' + reason;
            alerts.append({title, reason, QFileInfo(path).fileName()});
        }
        if (!alerts.isEmpty())
            QTimer::singleShot(0, &controller, [alerts] {
                for (const QStringList &alert : alerts) {
                    // Its window is named after the file, as the alert of an open from the menus is.
                    platform::Alert shown(alert.at(0), alert.at(1), QObject::tr("OK"));
                    shown.setWindowTitle(alert.at(2));
                    shown.runModal();
                }
            });
        return failures;
    });
    service.setActivateHandler([&controller] {
        CVDocument::readRowsStillToReadOfAllDocuments();
        // With its last window closed Corvel runs on, and a second `corvel`
        // showed nothing: it gets the new outline a start ends with.
        if (!CVController::hasDocumentWindow(true) && !QApplication::activeModalWidget()) {
            controller.performDesktopAction(QStringLiteral("newDocument:"));
            return;
        }
        platform::Application::orderFrontOnCurrentDesktop(platform::Application::shared()->mainWindow());
    });
    // Desktop actions ("showAboutPanel:", "newDocument:", ...) travel the responder chain like menu commands.
    service.setActionHandler([&controller](const QString &action) {
        CVDocument::readRowsStillToReadOfAllDocuments();
        switch (controller.performDesktopAction(action)) {
        case CVController::DesktopActionOutcome::Performed:
            return CVApplicationService::ActionOutcome::Performed;
        case CVController::DesktopActionOutcome::NotAvailable:
            return CVApplicationService::ActionOutcome::NotAvailable;
        case CVController::DesktopActionOutcome::Unknown:
            break;
        }
        return CVApplicationService::ActionOutcome::Unknown;
    });
    // A logout asks nobody: the reopen lists as they are, edits to their backups.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller,
                     [&controller](QSessionManager &) { controller.applicationWillEndSession(); });
    // A signal ends the process: nobody is asked (quit() would send every
    // window a Close, which a document window answers with its question).
    CVTerminationSignals::install([&controller](int) {
        controller.applicationWillEndSession();
        // In a modal loop (an alert, a panel, a launch not yet in its loop),
        // ending the loops would read as the user's answer: end here. So too
        // amid a read, or with rows still to read, which the closes would
        // otherwise read to their end first.
        if (!g_runningController || QThread::currentThread()->loopLevel() != 1
            || CVTerminationSignals::answeringOutsideTheEventLoop() || CVDocument::anyDocumentHasRowsStillToRead()) {
            // No exit handler runs: the private copies of attachments go here.
            platform::LockedFolder::removePrivateTemporaryFolderAtEnding();
            std::fflush(nullptr);
            std::_Exit(0);
        }
        g_endedWithoutReview = true;
        QCoreApplication::exit(0);
    });
    // Nor does the wait for a file's parse made ahead keep a signal waiting.
    platform::FilePrefetch::setWhileWaiting(&CVTerminationSignals::answerPendingSignal);
    // Nor a panel taking in a folder of many thousand files.
    platform::Panel::setWhileListing(&CVTerminationSignals::answerPendingSignal);
    // Nor a script command working through many rows.
    CVScriptEvaluator::setBetweenObjects(&CVTerminationSignals::answerPendingSignal);
    // One that changes them first puts back what it changed, and its burst.
    CVScriptEvaluator::setStopAsked(&CVTerminationSignals::signalWaiting);
    // Nor a print preview laying out and drawing every row (over a minute for 100,000).
    CVPaperMeasuring::setBetweenRows(&CVTerminationSignals::answerPendingSignal);
    // Nor an export making every row's text (a rich text Save To of 100,000 rows: over a minute).
    CVExportWalk::setBetweenRows(&CVTerminationSignals::answerPendingSignal);
    // Nor a Replace All or a Sort through every row: they stop and put the
    // outline back as it was before them, and that goes to the backup.
    CVOutlineFind::setStopAsked(&CVTerminationSignals::signalWaiting, &CVTerminationSignals::answerPendingSignal);
    CVItemSorter::setStopAsked(&CVTerminationSignals::signalWaiting, &CVTerminationSignals::answerPendingSignal);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    controller.applicationWillFinishLaunching();
    // Large files named here show their first rows before the rest are made
    // (not when the clipboard is filed into one of them at once).
    CVDocument::setShowsFirstRowsEarly(!clipInto);
    for (const QString &file : files)
        controller.applicationOpenFile(file);
    CVDocument::setShowsFirstRowsEarly(false);
    controller.applicationDidFinishLaunching(!files.isEmpty());
    if (clipInto) {
        platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypesOwner(clipping.keys(), nullptr);
        for (auto it = clipping.cbegin(); it != clipping.cend(); ++it)
            pasteboard->setDataForType(it.value(), it.key());
        QString error;
        if (controller._jotUserData(pasteboard.get(), *clipInto, &error) != CVController::JotResult::Filed)
            std::fprintf(stderr, "corvel: %s\n", qPrintable(error));
    }
    controller.openDocumentWindowIfNoneAfterLaunch(!files.isEmpty());
    CVDocument::discardReadsMadeAhead();

    // Registered now, it runs before the static objects made up to here.
    g_runningController = &controller;
    std::atexit(endWithoutReturningFromTheEventLoop);
    // The display gone: as at a signal, before Xlib or Qt call exit() (whose
    // exit handlers run among objects already destroyed).
    CVDisplayLoss::install([] {
        if (CVController *running = std::exchange(g_runningController, nullptr))
            running->applicationWillEndSession();
        platform::LockedFolder::removePrivateTemporaryFolderAtEnding();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    const int result = app.exec();
    g_runningController = nullptr;
    // Ended by a signal, later ones wait for the closes to finish as they waited for the backups.
    if (!g_endedWithoutReview)
        CVTerminationSignals::install(nullptr);
    CVDisplayLoss::install(nullptr);
    // Documents and their windows go while the widget system is still there;
    // edits nobody reviewed stay in their backups.
    CVScriptCommand::invalidatePendingUndoGroupTimer();
    CVController::closeAllDocuments(g_endedWithoutReview ? CVController::Closing::KeepWrittenBackups
                                                         : CVController::Closing::KeepUnreviewedEdits);
    return result;
}
