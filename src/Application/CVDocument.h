#pragma once

#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Platform/AppKit/Document.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVDocumentWindowDelegate;
struct CVTextFileForm;
class CVPageAdornment;
class CVPrintingOutlineView;
class QDialog;
class QPrinter;
class QSizeF;
class CVItem;
class CVOutline;
class CVVariableDomain;
class CVVariableManager;
class CVTextAttachment;
class CVDocument;

// The rest of a read that stopped once its first screen of rows was made.
class CVRowsStillToRead {
public:
    virtual ~CVRowsStillToRead() = default;
    // Makes the remaining rows; raises as a whole read would.
    virtual void readRemainingRows() = 0;
};

namespace platform {
class FileWrapper;
class UndoManager;
}

// Notifications the document posts (sender: the document).
extern const QString CVDocumentWantsToSaveNotification;
extern const QString CVDocumentWillSaveNotification;
extern const QString CVDocumentNameDidChangeNotification;
extern const QString CVDocumentOutlineWillChangeNotification;
extern const QString CVDocumentOutlineDidChangeNotification;
extern const QString CVDocumentDidOpenNotification;
extern const QString CVDocumentWillCloseNotification;

// User defaults.
extern const QString CVSaveDirectoryKey;     // "CVSaveDirectory"
extern const QString CVBaggageFilenamesKey;  // "CVBaggageFilenames"
extern const QString CVLastExportedTypeKey;  // "CVLastExportedType"
extern const QString CVDefaultStringEncodingKey; // "CVDefaultStringEncoding"

// Raises "Cannot open file" naming the file and the type.
[[noreturn]] void ComplainAboutNotBeingAbleToReadFile(const QString &path, const QString &type);

// The document of an open outline: owns the outline, its variables and
// print info; reads any readable type into a fresh outline (never leaving a
// half-read one), writes the native format (flat, compressed or package,
// with embedded attachments gathered), the previous version's format and
// whatever writers are registered; keeps an autosave backup beside the road.
class CVDocument : public platform::Document, public CVDocumentInterface {
public:
    // Readers and writers of further types (import and export fill them).
    using Reader = std::function<bool(CVDocument &document, platform::FileWrapper *wrapper, const QString &type)>;
    using Writer = std::function<platform::Ref<platform::FileWrapper>(CVDocument &document, const QString &type)>;
    static void registerReader(const QString &type, Reader reader);
    static void registerWriter(const QString &type, Writer writer);

    // The question asked after a previous-version file is read (the
    // start-up code installs the upgrade prompt); without one the document
    // opens read-only. Answers: 1 upgraded/editable, 0 read-only, -1 cancel.
    using LegacyUpgradeHook = std::function<int(CVDocument &document)>;
    static void setLegacyUpgradeHook(LegacyUpgradeHook hook);

    // The application's resource folder: native documents inside it open
    // read-only. Empty: none.
    static void setApplicationResourcePath(const QString &path);
    static bool isInsideApplicationResources(const QString &path);

    // While set (files named at launch), a large file (native, OPML or text)
    // opens showing its first rows before the rest are made: they are made
    // once its window has painted, or at once when anything (a key, a click,
    // a close, a script) comes first, so nothing ever acts on part of an outline.
    static void setShowsFirstRowsEarly(bool flag);
    // Drops every file read and parsed ahead that no open took.
    static void discardReadsMadeAhead();
    // The same while one lives, around an open a person asks for: the file
    // is read and parsed ahead as one named at launch is.
    class FirstRowsEarly {
    public:
        explicit FirstRowsEarly(const QString &path);
        ~FirstRowsEarly();
        FirstRowsEarly(const FirstRowsEarly &) = delete;
        FirstRowsEarly &operator=(const FirstRowsEarly &) = delete;

    private:
        bool m_was;
    };
    // For readers while they run: the rows to make before a first window can
    // show (shown rows filling the tallest screen); 0 when a read is made whole.
    int rowsOfFirstScreenToRead() const;
    // A reader that stopped there hands the rest to the document.
    void setRowsStillToRead(std::unique_ptr<CVRowsStillToRead> rest) { m_rowsStillToRead = std::move(rest); }
    // Whether rows of this document are still to be made.
    bool hasRowsStillToRead() const { return m_rowsStillToRead != nullptr; }
    void readRowsStillToRead();
    static void readRowsStillToReadOfAllDocuments();
    static bool anyDocumentHasRowsStillToRead();
    // A large file read whole for its window (kept sorted, saved scrolled to
    // its end) keeps the read's heap room until that window has painted its
    // first frame: its rows are made on that room, not on pages faulted in
    // one by one. Let go of sooner when no window paints.
    bool holdsHeapRoomForWindows() const { return m_heapRoomForWindows != nullptr; }
    void letGoOfHeapRoomForWindows();

    // Whether the application asks before opening older XML versions.
    static bool promptOnFileFormatUpgrade();
    static void setPromptOnFileFormatUpgrade(bool flag);
    // Whether documents read from foreign files store compressed (scripts may change it).
    static bool importedFilesShouldStoreCompressed();
    static void setImportedFilesShouldStoreCompressed(bool flag);

    CVDocument();
    ~CVDocument() override;

    // CVDocumentInterface
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override;
    CVVariableManager *variableManager() const override;
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return platform::Document::fileName(); }
    void addAttachment(CVTextAttachment *attachment) override;
    void removeAttachment(CVTextAttachment *attachment) override;
    void performAutosave() override;

    CVVariableDomain *variableDomain() const;
    CVItem *rootItem() const;
    void setDelegate(CVDocumentWindowDelegate *delegate) { m_delegate = delegate; }
    CVDocumentWindowDelegate *windowDelegate() const { return m_delegate; }
    // The clock (milliseconds) the native writer paces its progress ticks by; tests give their own.
    void setProgressClock(std::function<qint64()> clock) { m_progressClock = std::move(clock); }
    const QSet<CVTextAttachment *> &attachments() const { return m_attachments; }

    // Names and type.
    void setFileName(const QString &path) override;
    void setFileType(const QString &type) override;
    QString displayName() const override;
    // How the text file the outline was read from was written, while `path`
    // names that file: a save back into it writes it the same way.
    const CVTextFileForm *importedTextFormForPath(const QString &path) const;
    void setImportedTextForm(const CVTextFileForm &form);
    QString displayNameSansFilenameExtension() const;
    QString filenameToOpen() const;
    void becomeUntitledWithType(const QString &type);
    void renameFileFromOldTypeToNewType(const QString &path, const QString &oldType, const QString &newType);
    bool shouldWriteAsWrapper() const { return m_shouldWriteAsWrapper; }
    void setShouldWriteAsWrapper(bool flag) { m_shouldWriteAsWrapper = flag; }
    void setSynchronizationIdentifier(const QString &identifier);
    QString synchronizationIdentifier() const { return m_synchronizationIdentifier; }
    void setSynchronizationDisplayName(const QString &name);
    bool lastLoadWasFromAutosave() const { return m_lastLoadWasFromAutosave; }
    // The name of the file being written, without extension (exports name their contents with it).
    const QString &exportingName() const { return m_exportingName; }
    // Where the save under way writes; empty outside one.
    const QString &writingToPath() const { return m_writingToPath; }
    void editFirstRow();

    // Temporary files.
    void addFileToDeleteOnSaveOrClose(const QString &path, CVDocumentTemporaryFileOwner *owner) override;
    void removeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner) override;
    void markChangeDone() override { updateChangeCount(ChangeDone); }
    void metadataChanged() override;
    void _processFilesToDeleteOnSaveOrClose(bool closing);

    // Windows: a document loaded from its backup is edited once shown.
    void addWindowController(platform::WindowController *controller) override;
    // The one document window.
    void makeWindowControllers() override;

    // Read road.
    bool readFromFile(const QString &path, const QString &type) override;
    bool loadFileWrapperRepresentation(platform::FileWrapper *wrapper, const QString &type) override;
    bool _loadFileWrapperRepresentation(platform::FileWrapper *wrapper, const QString &type);
    void keepLossesOfFileBehindBackup(platform::FileWrapper *file, const QString &type);
    bool _loadOutlineFromFileWrapperIsAutosave(platform::FileWrapper *wrapper, const QString &type, bool isAutosave);
    bool _readFromFileWrapper(platform::FileWrapper *wrapper, const QString &type);

    // Write road.
    void saveDocument(QObject *sender) override;
    void saveDocumentAs(QObject *sender) override;
    void saveDocumentTo(QObject *sender) override;
    void saveDocumentAsTemplate(QObject *sender);
    void saveDocumentWithDelegate(SaveCompletion completion) override;
    void runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion completion) override;
    void saveToFile(const QString &path, SaveOperation operation, SaveCompletion completion) override;
    bool writeWithBackupToFile(const QString &path, const QString &type, SaveOperation operation) override;
    bool writeToFile(const QString &path, const QString &type, const QString &originalFile, SaveOperation operation) override;
    QVariantMap fileAttributesToWriteToFile(const QString &path, const QString &type, SaveOperation operation) override;
    platform::Ref<platform::FileWrapper> fileWrapperRepresentationOfType(const QString &type) override;
    platform::Ref<platform::FileWrapper> fileWrapperRepresentationOfTypeSaveOperation(const QString &type, SaveOperation operation);
    void clearFileWrapperToWrite();
    bool revertToSavedFromFile(const QString &path, const QString &type) override;
    void revertDocumentToSaved(QObject *sender) override;
    bool prepareSavePanel(platform::SavePanel *panel) override;
    void changeSaveType(platform::SavePanel *panel);
    // How the native file is stored: one file, compressed or not, or a
    // package folder. The save panel offers the choice; an outline that
    // holds attached files is always a package.
    enum class StorageForm { File, CompressedFile, Package, CompressedPackage };
    StorageForm storageForm() const;
    bool holdsAttachedFiles() const;
    // What the save panel says under the format pop-up for an export of the type; empty for nothing.
    QString exportNoteForType(const QString &type) const;
    bool isOkToSave();
    void setIsOkToSave(bool flag) { m_isOkToSave = flag; }
    void preventPendingSaveOperation() { m_isOkToSave = false; }
    bool isAutosaving() const { return m_isAutosaving; }
    bool isSaving() const { return m_isSaving; }
    bool lastSaveOperationSucceeded() const { return m_lastSaveOperationSucceeded; }
    const std::vector<platform::Ref<platform::FileWrapper>> &baggageFileWrappers() const { return m_baggage; }

    // A save asked by a script: the type and path it names.
    struct SaveRequest {
        QString fileType;
        QString file;
    };
    // Nothing on success; otherwise the error text the script sees (number 6).
    std::optional<QString> handleSaveScriptCommand(const SaveRequest &request);

    // Autosave backups of the file; an untitled document's are keyed by an
    // identifier of its own until it is saved.
    bool hasBackupInResourceFork() const;
    platform::Ref<platform::FileWrapper> fileWrapperFromBackupInResourceFork() const;
    void writeToBackupInResourceFork();
    void deleteAllBackupsInResourceFork();
    QString untitledBackupIdentifier() const { return m_untitledBackupIdentifier; }
    // Reads the backup an untitled document left (a crash, a session end);
    // the document keeps its identifier, so closing it unsaved drops that backup.
    bool readFromUntitledBackup(const QString &identifier);
    // Reads the backup left for a file that is gone (another program moved or
    // deleted it while it had unsaved edits); the document takes the file's
    // name, so that saving puts it back there (asking first, as for any
    // vanished file) and closing it unsaved drops that backup.
    bool readFromBackupOfMissingFile(const QString &path);
    // When nobody can be asked (the session ends, the process is told to
    // stop): an edited document writes its current state to its backup, each
    // time, so the next start offers it. Answers whether the write succeeded;
    // a failed one leaves the older backup as it was.
    bool keepBackupForNextStart();

    // Closing.
    void canCloseDocumentWithDelegate(CloseCompletion completion) override;
    // The close of an ending nobody reviewed: the backup stays for the next
    // start. Every other close (the user's "Don't Save", a discarded review,
    // a script's) drops it.
    void closeKeepingBackup();
    void close() override;
    void _notifyModelOfClose();
    void _closeAndInvalidateOutline();

    // Print set-up and page variables.
    void _resetDocumentVariables();
    void _resetVariablesForNewPrintJob();
    void setPrintInfo(const platform::PrintInfo &info) override;
    void writePrintInfo(platform::PrintInfo &info) const;
    bool preparePageLayout();
    void runPageLayout(QObject *sender) override;
    void printDocument(QObject *sender) override;
    // Prints through the printing view; to a PDF file when a path is given,
    // to the named printer when a printer name is given (a missing printer
    // fails without printing and says so in failure).
    // With panels: a preview with the print options beside it, then the print dialog.
    bool printShowingPrintPanel(bool showPanels, const QString &pdfPath = QString(), const QString &printerName = QString(),
                                QString *failure = nullptr);
    // Points a printer at the printer of that name; false when there is none.
    using PrinterSelector = std::function<bool(QPrinter &printer, const QString &name)>;
    // The system's printers (QPrinterInfo) unless a selector is set (tests set one).
    static void setPrinterSelector(PrinterSelector selector);
    static bool selectSystemPrinter(QPrinter &printer, const QString &name);
    // A new printing view over the document window's outline view (made,
    // not shown, when the document has none). Without a print info: a copy
    // of the document's, filled with the printing columns; without an
    // adornment: a copy of the outline's. pageSize gets the printable size.
    std::unique_ptr<CVPrintingOutlineView> createPrintingOutlineView(const platform::PrintInfo *printInfo = nullptr,
                                                                     const CVPageAdornment *pageAdornment = nullptr,
                                                                     QSizeF *pageSize = nullptr);
    // The print job's variables: page 1 of 1, printed now, last modified
    // when the file was; whether the print time stands for the latter.
    bool _resetVariablesForPrintingView();
    // The print preview with the print options, run modally (tests answer it).
    using PrintPreviewRunner = std::function<void(QDialog *preview)>;
    static void setPrintPreviewRunner(PrintPreviewRunner runner);
    // Runs the page set-up dialog (with the document's panel) in place of exec(); tests answer it.
    static void setPageLayoutRunner(PrintPreviewRunner runner);

    bool validateUserInterfaceItem(platform::UserInterfaceItem &item) override;

    // Queued by a group closing on a read-only outline.
    void readOnlyUndo();

    // A write that went to a file which was then renamed to path (the legacy
    // upgrade): the written package's files take their final names and the
    // attachments hear of the save, as after any save.
    void finishWriteMovedTo(const QString &path, SaveOperation operation);

private:
    friend class CVDocumentTestAccess;
    void _finishedLoading();
    void _willUndoOrRedo();
    void _willCloseUndoGroup();
    void _editorStateChanged(const QVariantMap &userInfo, const void *sender);
    void applyToAttachments(const std::function<void(CVTextAttachment *)> &apply);
    void tellAttachmentsOfSave(int operation, bool autosave);
    void post(const QString &name);
    QWidget *sheetWindow() const;
    void showAutosaveFailure(const QString &reason, int errorNumber);
    platform::Ref<platform::FileWrapper> nativeFileWrapper(const QString &type);

    platform::Ref<CVOutline> m_outline;
    mutable platform::Ref<CVVariableManager> m_variableManager;
    mutable platform::Ref<CVVariableDomain> m_variableDomain;
    CVDocumentWindowDelegate *m_delegate = nullptr; // not retained
    std::function<qint64()> m_progressClock;
    std::vector<platform::Ref<platform::FileWrapper>> m_baggage;
    platform::Ref<platform::FileWrapper> m_fileWrapperToWrite;
    QString m_exportingName;
    // During a write: where the file goes, so a flat native file is written
    // beside it as it is made.
    QString m_writingToPath;
    // Where the backup being made goes: its bytes are written there as they are made.
    QString m_backupBeingWritten;
    QString m_synchronizationIdentifier;
    QString m_untitledBackupIdentifier;
    QString m_synchronizationDisplayName;
    QList<QPair<QString, CVDocumentTemporaryFileOwner *>> m_filesToDelete;
    bool m_hasFilesToDelete = false;
    QSet<CVTextAttachment *> m_attachments; // not retained
    bool m_hasAttachmentSet = false;
    const SaveRequest *m_saveRequest = nullptr;
    bool m_isSaving = false;
    bool m_isOkToSave = false;
    bool m_isSavingAsTemplate = false;
    bool m_isAutosaving = false;
    bool m_isAskingAboutAutosaveFailure = false;
    // Its file's backup holds another Corvel's edits: its own go under an untitled key until it saves or closes.
    bool m_backupKeptAsUntitled = false;
    bool m_isReverting = false;
    bool m_loadingUntitledBackup = false;
    // The backup kept under that name (a file's path, an untitled document's key), read into this document.
    bool readFromBackupKeptAs(const QString &key);
    void keepUntitledNameBesideBackup(const QString &key);
    bool m_keepsBackupAtClose = false;
    bool m_lastLoadWasFromAutosave = false;
    bool m_shouldWriteAsWrapper = false;
    // The form chosen in the save panel, for the save it is open for.
    std::optional<StorageForm> m_storageFromSavePanel;
    // The name of the file an untitled document was read from (without its
    // extension): the document's name until it is saved.
    QString m_importedFileName;
    QString m_importedFolder;
    QString m_importedPath;
    std::shared_ptr<const CVTextFileForm> m_importedTextForm;
    std::unique_ptr<CVRowsStillToRead> m_rowsStillToRead;
    std::unique_ptr<QObject> m_heapRoomForWindows;
    // Rows are being made from the file now.
    bool m_readingRows = false;
    void _forgetRowsStillToRead();
    // The type the next save panel offers first, once.
    QString m_savePanelTypeOnce;
    // What a save into the foreign file's format would lose that the user agreed to.
    QStringList m_acceptedForeignLosses;
    QStringList m_lossesOfFileBehindBackup; // an OPML file's, when its backup was opened
    QByteArray m_fileStampBehindBackup;     // the file the opened backup's edits were made over
    bool m_fileBehindBackupWasFolder = false; // taken from the backup's form: a package backup, a package file
    bool m_lastSaveOperationSucceeded = false;
    bool m_readOnlyUndoQueued = false;
    bool m_initializing = true;
};
