// The read road of CVDocument: a file of any readable type into a fresh
// outline, never leaving a half-read one behind.

#include "Application/CVAutosaveBackups.h"
#include "Application/CVBackupQuestion.h"
#include "Application/CVDocument.h"
#include "Application/CVTextDecoding.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVTerminationSignals.h"
#include "Platform/AppKit/FileStamp.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Importing/CVOPMLImporter.h"
#include "Interface/CVWindowController.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/StartupTrace.h"
#include "Platform/Foundation/UndoManager.h"
#include "XML/CVOPMLRecord.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXSLPlugin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

using platform::Ref;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CVDocument", text);
}

QHash<QString, CVDocument::Reader> &readers()
{
    static QHash<QString, CVDocument::Reader> table;
    return table;
}

CVDocument::LegacyUpgradeHook &legacyHook()
{
    static CVDocument::LegacyUpgradeHook hook;
    return hook;
}

bool becomesUntitledNative(const QString &type)
{
    static const QStringList types = {CVMOREDocumentType,     CVActaDocumentType,     CVConcurrenceDocumentType,
                                      CVPlistDocumentType,    CVStringsDocumentType,  CVSampleDocumentType,
                                      NSStringPboardType,     CVNeatoStringPboardType, CViTunesExportDocumentType,
                                      CVMORETextDocumentType, CVRTFPboardType,        CVRTFDPboardType,
                                      CVKeynoteDocumentType};
    return types.contains(type);
}

// Set while a read runs when the reader refused the file for a reason it
// gave in the user's words (reads are synchronous, on the main thread).
bool readRefusedWithReason = false;

// The native reader's rest.
class XMLRowsStillToRead : public CVRowsStillToRead {
public:
    explicit XMLRowsStillToRead(std::unique_ptr<CVXMLImporter> importer) : m_importer(std::move(importer)) {}
    void readRemainingRows() override { m_importer->readRemainingRows(); }

private:
    std::unique_ptr<CVXMLImporter> m_importer;
};

bool isPluginType(const QString &type)
{
    return CVXSLPlugin::pluginWithIdentifier(type) || CVXSLPlugin::importPluginForSourceFormat(type);
}


bool showsFirstRowsEarly = false;

// While a read makes rows (the event loop waits for it), a signal is
// answered among them: ending Corvel waits for no large file.
class ReadingRows {
public:
    ReadingRows(bool &reading, CVOutline *outline) : m_reading(reading), m_was(reading), m_outline(outline)
    {
        m_reading = true;
        if (m_outline)
            m_outline->setWhileRowsAreMade(&CVTerminationSignals::answerPendingSignal);
    }
    ~ReadingRows()
    {
        m_reading = m_was;
        if (m_outline)
            m_outline->setWhileRowsAreMade(nullptr);
    }
    ReadingRows(const ReadingRows &) = delete;
    ReadingRows &operator=(const ReadingRows &) = delete;

private:
    bool &m_reading;
    bool m_was;
    Ref<CVOutline> m_outline;
};

constexpr int SmallestRowPixels = 8;

// Lines of the tallest screen at the smallest row height, so the rows read
// first fill any first window.
int rowsOfFirstScreen()
{
    int height = 1080;
    for (const QScreen *screen : QGuiApplication::screens())
        height = std::max(height, screen->geometry().height());
    return std::max(64, height / SmallestRowPixels);
}

// That row height in points, as windows keep their scroll positions, on the
// densest screen: the most lines a scrolled-down window can have above it.
double pointsOfSmallestRow()
{
    double dotsPerInch = 96;
    for (const QScreen *screen : QGuiApplication::screens())
        dotsPerInch = std::max(dotsPerInch, screen->logicalDotsPerInchY());
    return SmallestRowPixels * 72.0 / dotsPerInch;
}

// Documents whose rows are still being read. The rest is read once a window
// of theirs has painted its first frame, or before anything else is handed
// to the application (input, a close, a quit): such events wait behind the
// read, so keys typed at once reach the whole outline.
class RowsStillToRead : public QObject {
public:
    static RowsStillToRead &shared()
    {
        static RowsStillToRead *gate = new RowsStillToRead; // lives with the application object's events
        return *gate;
    }

    void add(CVDocument *document)
    {
        if (m_documents.contains(document))
            return;
        m_documents.append(document);
        if (m_documents.size() == 1) {
            QCoreApplication::instance()->installEventFilter(this);
            // A window that never paints (hidden, minimized) does not keep the rows waiting.
            QTimer::singleShot(2000, this, [] { CVDocument::readRowsStillToReadOfAllDocuments(); });
        }
    }
    void remove(CVDocument *document)
    {
        m_documents.removeAll(document);
        if (m_documents.isEmpty()) {
            if (QCoreApplication::instance())
                QCoreApplication::instance()->removeEventFilter(this);
            m_afterPaint = false;
        }
    }
    const QList<CVDocument *> &documents() const { return m_documents; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            if (!m_afterPaint && paintsWindowOfWaitingDocument(object)) {
                // After this frame has gone to the screen.
                m_afterPaint = true;
                QTimer::singleShot(0, this, [] { CVDocument::readRowsStillToReadOfAllDocuments(); });
            }
            break;
        // Not releases: any press while rows wait reads them all first, so a release
        // now ends a press made before (the Return or the double click that
        // opened the file), and nothing acts on one without its press.
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::Quit:
        case QEvent::FileOpen:
            CVDocument::readRowsStillToReadOfAllDocuments();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool paintsWindowOfWaitingDocument(QObject *object) const
    {
        if (!object->isWidgetType())
            return false;
        const QWidget *window = static_cast<QWidget *>(object)->window();
        for (CVDocument *document : m_documents)
            for (const auto &controller : document->windowControllers())
                if (controller->isWindowLoaded() && controller->window() == window)
                    return true;
        return false;
    }

    QList<CVDocument *> m_documents;
    bool m_afterPaint = false;
};

// A whole read's heap room, kept until a window of its document has painted
// its first frame (the window's rows are made for that frame), or for two
// seconds when none paints.
class HeapRoomForWindows : public QObject {
public:
    HeapRoomForWindows(CVDocument *document, std::unique_ptr<platform::HeapReservation::Prolonged> room)
        : m_document(document), m_room(std::move(room))
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { letGo(); });
    }
    ~HeapRoomForWindows() override { detach(); }
    // Its document no longer holds it: the room goes now, nothing more is heard.
    void detach()
    {
        m_document = nullptr;
        m_room = nullptr;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_document && !m_painted && object->isWidgetType()) {
            const QWidget *window = static_cast<QWidget *>(object)->window();
            for (const auto &controller : m_document->windowControllers())
                if (controller->isWindowLoaded() && controller->window() == window) {
                    // After this frame has gone to the screen.
                    m_painted = true;
                    QTimer::singleShot(0, this, [this] { letGo(); });
                    break;
                }
        }
        return false;
    }

private:
    void letGo()
    {
        if (m_document)
            m_document->letGoOfHeapRoomForWindows();
    }

    CVDocument *m_document;
    std::unique_ptr<platform::HeapReservation::Prolonged> m_room;
    bool m_painted = false;
};

} // namespace

void CVDocument::letGoOfHeapRoomForWindows()
{
    // Maybe from inside its own event filter or timer.
    if (QObject *holder = m_heapRoomForWindows.release()) {
        static_cast<HeapRoomForWindows *>(holder)->detach();
        holder->deleteLater();
    }
}

void CVDocument::setShowsFirstRowsEarly(bool flag)
{
    showsFirstRowsEarly = flag;
}

CVDocument::FirstRowsEarly::FirstRowsEarly(const QString &path) : m_was(showsFirstRowsEarly)
{
    showsFirstRowsEarly = true;
    // The readers pause only in a parse made ahead of them (none for a file open already).
    const platform::DocumentController *documents = platform::DocumentController::shared();
    if (!documents || !documents->documentForFileName(path))
        platform::FilePrefetch::start(path, 1 << 20);
}

CVDocument::FirstRowsEarly::~FirstRowsEarly()
{
    showsFirstRowsEarly = m_was;
    discardReadsMadeAhead();
}

void CVDocument::discardReadsMadeAhead()
{
    platform::FilePrefetch::discardAll();
    CVXMLImporter::discardPreparedReads();
    CVOPMLImporter::discardPreparedReads();
}

int CVDocument::rowsOfFirstScreenToRead() const
{
    return showsFirstRowsEarly ? rowsOfFirstScreen() : 0;
}

void CVDocument::readRowsStillToReadOfAllDocuments()
{
    while (!RowsStillToRead::shared().documents().isEmpty())
        RowsStillToRead::shared().documents().first()->readRowsStillToRead();
}

bool CVDocument::anyDocumentHasRowsStillToRead()
{
    return !RowsStillToRead::shared().documents().isEmpty();
}

void CVDocument::_forgetRowsStillToRead()
{
    if (!m_rowsStillToRead)
        return;
    RowsStillToRead::shared().remove(this);
    m_rowsStillToRead = nullptr;
}

void CVDocument::readRowsStillToRead()
{
    RowsStillToRead::shared().remove(this);
    std::unique_ptr<CVRowsStillToRead> importer = std::move(m_rowsStillToRead);
    if (!importer || !m_outline)
        return;
    // The windows' rows for the whole outline come right after the read: on its
    // heap room, not on pages faulted in one by one past it.
    std::optional<platform::HeapReservation::Prolonged> heapRoom(std::in_place);
    // Its windows let go of the rows they show and take the whole outline after,
    // the rows they showed where they were.
    QList<CVWindowController *> windows;
    for (const auto &controller : windowControllers())
        if (auto *window = dynamic_cast<CVWindowController *>(controller.get())) {
            window->noteTopRowBeforeMoreRows();
            windows.append(window);
        }
    post(CVDocumentOutlineWillChangeNotification);
    QString failure;
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        m_outline->resumeLoading();
        try {
            const ReadingRows reading(m_readingRows, m_outline.get());
            importer->readRemainingRows();
        } catch (const platform::Exception &e) {
            platform::log(QStringLiteral("Exception raised while loading document: %1").arg(e.reason()));
            failure = e.reason();
        }
        importer = nullptr;
        m_outline->finishedLoadingIntoDocument();
    }
    post(CVDocumentOutlineDidChangeNotification);
    // Keys typed while the rows were made still go to the window opened for them.
    if (platform::Application *application = platform::Application::shared())
        application->restartKeyWindowWait();
    if (failure.isEmpty())
        for (CVWindowController *window : std::as_const(windows))
            window->keepTopRowAfterMoreRows();
    heapRoom.reset();
    if (platform::StartupTrace::enabled())
        platform::StartupTrace::allRowsRead(displayName());
    if (failure.isEmpty())
        return;
    // Never left open on part of its rows.
    const QString name = displayName();
    platform::Ref<CVDocument> keep(this);
    close();
    platform::Alert refused(tr("The document \"%1\" could not be opened.").arg(name), failure, tr("OK"));
    refused.runModal();
}

void CVDocument::registerReader(const QString &type, Reader reader)
{
    readers().insert(type, std::move(reader));
}

void CVDocument::setLegacyUpgradeHook(LegacyUpgradeHook hook)
{
    legacyHook() = std::move(hook);
}

void CVDocument::setImportedTextForm(const CVTextFileForm &form)
{
    m_importedTextForm = std::make_shared<const CVTextFileForm>(form);
}

const CVTextFileForm *CVDocument::importedTextFormForPath(const QString &path) const
{
    if (!m_importedTextForm || m_importedPath.isEmpty() || path.isEmpty())
        return nullptr;
    const QFileInfo imported(m_importedPath), target(path);
    // By the file itself: another spelling of its path, or a link to it, is the same file.
    if (imported.absoluteFilePath() != target.absoluteFilePath()
        && (imported.canonicalFilePath().isEmpty() || imported.canonicalFilePath() != target.canonicalFilePath()))
        return nullptr;
    return m_importedTextForm.get();
}

bool CVDocument::readFromFile(const QString &path, const QString &type)
{
    setReadFailureReported(false);
    m_importedTextForm.reset();
    m_importedPath.clear();
    m_fileStampBehindBackup.clear();
    if (!platform::Document::readFromFile(path, type)) {
        m_fileStampBehindBackup.clear();
        _closeAndInvalidateOutline();
        return false;
    }
    // Its save compares the file with what the backup's edits were made over, not with what was read now.
    if (!m_fileStampBehindBackup.isEmpty())
        takeFileOnDiskStamp(std::exchange(m_fileStampBehindBackup, QByteArray()), m_fileBehindBackupWasFolder);
    if (becomesUntitledNative(type)) {
        becomeUntitledWithType(CVXMLDocumentType);
        // Named after the file it came from, so windows of imports tell apart.
        m_importedFileName = QFileInfo(path).completeBaseName();
        m_importedFolder = QFileInfo(path).absolutePath();
        m_importedPath = QFileInfo(path).absoluteFilePath();
        return true;
    }
    if (type == CVOutlineDocumentType) {
        const int answer = legacyHook() ? legacyHook()(*this) : 0;
        if (answer < 0) {
            setReadFailureReported(true);
            _closeAndInvalidateOutline();
            return false;
        }
        if (answer == 0 && m_outline)
            m_outline->setIsEditable(false);
    }
    return true;
}

bool CVDocument::loadFileWrapperRepresentation(platform::FileWrapper *wrapper, const QString &type)
{
    // What the read may put back is whole.
    readRowsStillToRead();
    // Everything the read may replace, to put back when it fails.
    const Ref<CVOutline> oldOutline = m_outline;
    const bool oldShouldWriteAsWrapper = m_shouldWriteAsWrapper;
    const QSet<CVTextAttachment *> oldAttachments = m_attachments;
    const bool oldHasAttachmentSet = m_hasAttachmentSet;
    m_outline = nullptr;
    m_attachments.clear();
    m_hasAttachmentSet = false;
    post(CVDocumentOutlineWillChangeNotification);

    bool success = false;
    platform::UndoManager *um = undoManager();
    um->removeAllActions();
    um->disableUndoRegistration();
    setLastError(QString());
    try {
        success = _loadFileWrapperRepresentation(wrapper, type);
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("%1: Exception raised while loading document: %2")
                          .arg(QStringLiteral("loadFileWrapperRepresentation"), e.reason()));
        // A reader that refused the file for a reason of its own (a bound,
        // a damaged part) says so after the general message.
        const QString detail = lastError();
        setLastError(detail.isEmpty() || detail == e.reason() ? e.reason() : e.reason() + QStringLiteral("\n\n") + detail);
        success = false;
    }
    um->enableUndoRegistration();

    if (success) {
        if (oldOutline && oldOutline != m_outline)
            oldOutline->invalidate();
    } else {
        if (m_outline && m_outline != oldOutline)
            m_outline->invalidate();
        m_outline = oldOutline;
        m_shouldWriteAsWrapper = oldShouldWriteAsWrapper;
        m_attachments = oldAttachments;
        m_hasAttachmentSet = oldHasAttachmentSet;
    }
    post(CVDocumentOutlineDidChangeNotification);
    return success;
}

bool CVDocument::_loadFileWrapperRepresentation(platform::FileWrapper *wrapper, const QString &type)
{
    if (m_loadingUntitledBackup)
        return _loadOutlineFromFileWrapperIsAutosave(wrapper, type, true);
    bool backupFailed = false;
    bool backupDeclined = false;
    m_lossesOfFileBehindBackup.clear();
    try {
        // Corvel's own saves delete the backup: one older than its file holds
        // edits never saved, made before another program wrote the file.
        const bool any = !m_isReverting && !wrapper->filename().isEmpty() && !fileName().isEmpty()
                         && CVAutosaveBackups::hasBackup(fileName());
        // Newer or not, edits made over a state of the file another program has since replaced.
        const QByteArray stamp = any ? CVAutosaveBackups::fileStampOfBackup(fileName()) : QByteArray();
        const QByteArray fileStamp = stamp.isEmpty() ? QByteArray() : stampOfFile(fileName());
        // Its bytes too where the note keeps them: another program's as long and as old are not the file noted.
        const bool asNoted = !stamp.isEmpty() && platform::fileIsAsStamped(fileName(), stamp);
        // The note of the file's state outranks the times, which one clock tick can make equal.
        const bool newer = any && (asNoted || hasBackupInResourceFork());
        const bool older = any && !newer;
        const bool changedUnder = newer && !stamp.isEmpty() && !asNoted;
        // Only the time tells, and the bytes the edits were made over are not kept to compare: say just that.
        const bool touched = !stamp.isEmpty() && stampsDifferOnlyInTime(stamp, fileStamp);
        if (newer || older) {
            // Whichever the answer, this document now answers for the backup.
            CVAutosaveBackups::takeBackup(fileName());
            // Parsed while the question is read, so that taking it shows the window
            // with its first rows at once, as the file itself would: read whole after
            // the answer, a large backup kept the answered question up for seconds.
            const QString backupPath = CVAutosaveBackups::backupPathForFile(fileName());
            if (showsFirstRowsEarly)
                platform::FilePrefetch::start(backupPath, 1 << 20);
            platform::Alert offer(
                newer && !changedUnder
                    ? tr("The document \"%1\" has an automatically saved backup which is newer than the last manually saved version.")
                          .arg(displayName())
                    : tr("The document \"%1\" has an automatically saved backup of changes that were never saved.").arg(displayName()),
                touched ? tr("The file has a newer modification date than when it was opened or saved, and the same size: another "
                             "program may have changed it, or only touched it. The backup holds your changes; the last saved version "
                             "is the file as it is now. Which do you want to open?")
                : changedUnder ? tr("Another program changed the file while these changes were unsaved. The backup holds your changes "
                                  "without the other program's; the last saved version holds the other program's without yours. "
                                  "Which do you want to open?")
                : newer ? tr("This may mean that Corvel unexpectedly quit with unsaved changes. Do you want to open the backup or the "
                             "last saved version of the document?")
                        : tr("Another program changed the file after this backup was made. The backup holds your changes without "
                             "the other program's; the last saved version holds the other program's without yours. Which do you "
                             "want to open?"),
                tr("Use Backup"), tr("Use Last Saved"));
            offer.setWindowTitle(tr("Backup of \"%1\"").arg(displayName()));
            offer.setKeepsKeysForNextWindow(true);
            backupDeclined = CVBackupQuestion::ask(offer) != platform::Alert::DefaultReturn;
            // Taken, it goes at once: up until the backup's first rows show, it looked
            // unanswered, and a second Return then edited the outline once it came. As
            // at a first start, keys typed before the window is up reach none of ours.
            if (!backupDeclined && platform::FilePrefetch::isPending(backupPath))
                platform::Alert::releaseAnsweredAlert();
            if (!backupDeclined) {
                if (const Ref<platform::FileWrapper> backup = fileWrapperFromBackupInResourceFork()) {
                    if (_loadOutlineFromFileWrapperIsAutosave(backup.get(), type, true)) {
                        keepLossesOfFileBehindBackup(wrapper, type);
                        m_fileStampBehindBackup = stamp;
                        // A backup is written in the form the document saves in: a flat backup's
                        // file was flat, and a folder there now is no version of it.
                        m_fileBehindBackupWasFolder = backup->isDirectory();
                        return true;
                    }
                    backupFailed = true;
                }
            }
        }
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Exception raised while trying to load autosave: %1").arg(e.reason()));
        backupFailed = true;
    }
    if (backupFailed) {
        const platform::Alert failed(tr("Unable to load the document \"%1\" from its backup.").arg(displayName()),
                                     tr("Do you want to open the last manually saved version of the document?"),
                                     tr("Use Last Saved"), tr("Cancel"));
        if (failed.runModal() != platform::Alert::DefaultReturn) {
            setReadFailureReported(true);
            return false;
        }
    }
    readRefusedWithReason = false;
    if (_loadOutlineFromFileWrapperIsAutosave(wrapper, type, false)) {
        // Declined, the backup goes now, as a close would take it: a crash
        // before then must not offer it again.
        if (backupDeclined)
            deleteAllBackupsInResourceFork();
        return true;
    }
    // A refusal that says why (a version this one cannot read) is no invalid file to report as a bug.
    if (readRefusedWithReason && !lastError().isEmpty())
        platform::Exception::raise(QStringLiteral("Cannot open file"), lastError());
    ComplainAboutNotBeingAbleToReadFile(fileName().isEmpty() ? wrapper->filename() : fileName(), type);
}

// A backup of an OPML file is OPML: what the file held that OPML cannot
// write back (comments among its rows, say) never reached it. Taken from
// the file itself, so the first save asks before dropping it.
void CVDocument::keepLossesOfFileBehindBackup(platform::FileWrapper *file, const QString &type)
{
    if (type != CVOPMLDocumentType || !file)
        return;
    const Ref<CVOutline> scratch = platform::make<CVOutline>(nullptr);
    CVOPMLImporter importer(scratch.get());
    if (!importer.importFile(file))
        return;
    if (const std::shared_ptr<CVOPMLRecord> original = CVOPMLRecord::recordForOutline(scratch.get()))
        m_lossesOfFileBehindBackup = original->losses;
}

bool CVDocument::_loadOutlineFromFileWrapperIsAutosave(platform::FileWrapper *wrapper, const QString &type, bool isAutosave)
{
    if (m_outline)
        m_outline->invalidate();
    m_outline = platform::make<CVOutline>(this);
    bool success = false;
    try {
        m_lastLoadWasFromAutosave = isAutosave;
        const ReadingRows reading(m_readingRows, m_outline.get());
        success = _readFromFileWrapper(wrapper, type);
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Exception raised while loading document: %1").arg(e.reason()));
        success = false;
    }
    if (success && m_outline) {
        _finishedLoading();
        if (m_rowsStillToRead)
            RowsStillToRead::shared().add(this);
        else if (platform::StartupTrace::enabled() && !fileName().isEmpty())
            platform::StartupTrace::allRowsRead(displayName());
        if (m_hasAttachmentSet) {
            const bool fromAutosave = m_lastLoadWasFromAutosave;
            applyToAttachments([this, fromAutosave](CVTextAttachment *a) { a->documentDidLoadFromAutosave(this, fromAutosave); });
        }
        if (type == CVXMLDocumentType && isInsideApplicationResources(fileName()))
            m_outline->setIsEditable(false);
        bool anotherPrints = false;
        for (CVColumn *column : m_outline->columns()) {
            if (column != m_outline->noteColumn() && column->prints())
                anotherPrints = true;
        }
        if (!anotherPrints && m_outline->outlineColumn())
            m_outline->outlineColumn()->setPrints(true);
        return true;
    }
    m_lastLoadWasFromAutosave = false;
    _forgetRowsStillToRead();
    if (m_outline) {
        m_outline->invalidate();
        m_outline = nullptr;
    }
    if (m_hasAttachmentSet) {
        applyToAttachments([this](CVTextAttachment *a) { a->documentFailedToLoad(this); });
        m_attachments.clear();
        m_hasAttachmentSet = false;
    }
    return false;
}

bool CVDocument::_readFromFileWrapper(platform::FileWrapper *wrapper, const QString &type)
{
    m_shouldWriteAsWrapper = false;
    if (CVIsNativeType(type) || isPluginType(type)) {
        m_shouldWriteAsWrapper = wrapper->isDirectory();
        auto reading = std::make_unique<CVXMLImporter>(m_outline.get(), nullptr, false, false);
        CVXMLImporter &importer = *reading;
        importer.setFileName(fileName().isEmpty() ? wrapper->filename() : fileName());
        if (showsFirstRowsEarly) {
            importer.setPauseAfterShownRows(rowsOfFirstScreen(), pointsOfSmallestRow());
            importer.setKeepsHeapRoomAfterWholeRead(true);
        }
        if (!importer.loadXMLDocumentFromFileWrapper(wrapper)) {
            setLastError(importer.failureReason());
            return false;
        }
        if (importer.hasRemainingRows())
            m_rowsStillToRead = std::make_unique<XMLRowsStillToRead>(std::move(reading));
        else if (auto room = importer.takeHeapRoomAfterWholeRead())
            m_heapRoomForWindows = std::make_unique<HeapRoomForWindows>(this, std::move(room));
        if (importer.printInfo())
            platform::Document::setPrintInfo(platform::PrintInfo(*importer.printInfo()));
        const QString sourceFormat = importer.importPluginSourceFormat();
        if (!sourceFormat.isEmpty()) {
            if (CVXSLPlugin::exportPluginForResultFormat(sourceFormat)) {
                setFileType(sourceFormat);
            } else {
                QString extension = QFileInfo(fileName()).suffix();
                if (extension.isEmpty())
                    extension = QFileInfo(wrapper->filename()).suffix();
                if (extension != QLatin1String("xmloutline")) {
                    becomeUntitledWithType(CVXMLDocumentType);
                } else if (promptOnFileFormatUpgrade()) {
                    const platform::Alert ask(
                        tr("The document \"%1\" was saved in an XML format which this version of Corvel cannot save.").arg(displayName()),
                        tr("Saving the document after opening it in this version will prevent older versions of Corvel from being able to open it again."),
                        tr("Open"), tr("Don't Open"));
                    if (ask.runModal() != platform::Alert::DefaultReturn) {
                        setReadFailureReported(true);
                        _closeAndInvalidateOutline();
                        return false;
                    }
                }
            }
        }
        return true;
    }
    if (type == CVOutlineDocumentType) {
        // The reader raises when it refuses a file; its answer only says whether the file was older.
        if (!wrapper->isRegularFile())
            return false;
        try {
            CV2OutlineArchive::loadArchiveData(m_outline.get(), wrapper->regularFileContents());
        } catch (const platform::Exception &e) {
            // Its refusals are written for the user (a newer or a very old version, a column it does not know).
            setLastError(e.reason());
            readRefusedWithReason = true;
            throw;
        }
        m_outline->setStoreCompressed(importedFilesShouldStoreCompressed());
        return true;
    }
    if (const auto it = readers().constFind(type); it != readers().constEnd())
        return (*it)(*this, wrapper, type);
    // Any other type: nothing is read.
    return true;
}
