#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/PrintInfo.h"
#include "Platform/Foundation/RefCounted.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

class DeferredCall;
class FileWrapper;
struct Notification;
class SavePanel;
class UndoManager;
class WindowController;

// The base of a document: file name and type, undo manager, edited state,
// window controllers, print info, and the save, read, revert and close roads
// as virtual steps a subclass extends. Main thread only.
//
// Save road (each step virtual):
//   saveDocument / saveDocumentAs / saveDocumentTo
//   -> saveDocumentWithDelegate (asks for a name when untitled)
//      or runModalSavePanelForSaveOperation (prepareSavePanel)
//   -> saveToFile(path, operation, completion)
//   -> writeWithBackupToFile(path, type, operation)
//   -> writeToFile(path, type, originalFile, operation)
//        fileWrapperRepresentationOfType(type), written atomically,
//        then fileAttributesToWriteToFile(...) applied
// A failed write leaves the file it would replace as it was, and the
// document edited; the reason goes into an alert.
//
// Read road: readFromFile(path, type) -> loadFileWrapperRepresentation(wrapper, type).
//
// A responder: it handles "saveDocument:", "saveDocumentAs:", "saveDocumentTo:",
// "revertDocumentToSaved:", "runPageLayout:", "printDocument:", "performClose:"
// (no window: close), and its next responder is the document controller.
class Document : public RefCounted, public Responder {
public:
    enum SaveOperation { SaveOperationPlain = 0, SaveAsOperation = 1, SaveToOperation = 2 };
    enum ChangeType { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2 };
    // (document, success)
    using SaveCompletion = std::function<void(Document *, bool)>;
    // (document, shouldClose)
    using CloseCompletion = std::function<void(Document *, bool)>;

    Document();
    ~Document() override;

    // The file a link names (through every link in a chain); any other path
    // as it is. Opening reads and saves that file, so a save never turns the
    // user's link into a copy of its own.
    static QString pathFollowingLinks(const QString &path);

    // Names and type.
    QString fileName() const { return m_fileName; }
    virtual void setFileName(const QString &path);
    QString fileType() const { return m_fileType; }
    virtual void setFileType(const QString &type);
    // The file's name, or "Untitled" / "Untitled N" while untitled.
    virtual QString displayName() const;
    void setUntitledNumber(int number) { m_untitledNumber = number; }
    int untitledNumber() const { return m_untitledNumber; }
    // The file's modification date when last read or written.
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime &date) { m_fileModificationDate = date; }
    // The document's file as it is on disk now, against what the document
    // last read or wrote there (or found when it took the name): another
    // program's change or removal is never written over unasked. The same
    // bytes under a new time (a touch, a sync) are the file as it was when
    // they can be compared; Touched says only the time is known to differ.
    enum class FileOnDisk { AsLastReadOrWritten, Changed, Touched, Gone };
    FileOnDisk fileOnDisk() const;
    // That state as a short text kept with a backup of unsaved edits (empty
    // when unknown), the file's state now in the same form, and the stamp
    // taken back: edits restored from such a backup were made over that state,
    // so a save asks when another program has changed the file since.
    QByteArray fileOnDiskStamp() const;
    // Why writing path would replace another program's change to the
    // document's file (path is that file, by any of its names); empty when it would not.
    QString reasonNotToWriteOverFileOnDisk(const QString &path) const;
    static QByteArray stampOfFile(const QString &path);
    // Two such stamps of one file differ in its modification time alone.
    static bool stampsDifferOnlyInTime(const QByteArray &stamp, const QByteArray &other);
    // wasFolder: what the stamp describes was a folder (a package); the stamp
    // does not say, and a folder there now may be another program's.
    void takeFileOnDiskStamp(const QByteArray &stamp, bool wasFolder);
    // Nothing was at the document's path when it took it (a backup of a file
    // gone before the start): whatever another program puts there later is asked about.
    void noteNoFileOnDisk();

    UndoManager *undoManager() const { return m_undoManager.get(); }
    bool hasUndoManager() const { return true; }

    // Edited unless the undo manager stands at the state it stood at when the
    // document was last saved (or read) and every change counted by explicit
    // calls (ChangeDone / ChangeUndone) since then was taken back.
    bool isDocumentEdited() const;
    virtual void updateChangeCount(ChangeType change);

    // Windows.
    virtual void makeWindowControllers() {}
    virtual void addWindowController(WindowController *controller);
    virtual void removeWindowController(WindowController *controller);
    const std::vector<Ref<WindowController>> &windowControllers() const { return m_windowControllers; }
    void showWindows();
    // The window sheets are shown on: the first window controller's window.
    QWidget *windowForSheet() const;

    PrintInfo &printInfo() { return m_printInfo; }
    const PrintInfo &printInfo() const { return m_printInfo; }
    virtual void setPrintInfo(const PrintInfo &info) { m_printInfo = info; }

    // Commands.
    virtual void saveDocument(QObject *sender);
    virtual void saveDocumentAs(QObject *sender);
    virtual void saveDocumentTo(QObject *sender);
    virtual void revertDocumentToSaved(QObject *sender);
    virtual void runPageLayout(QObject *sender);
    virtual void printDocument(QObject *sender);

    // Save road.
    virtual void saveDocumentWithDelegate(SaveCompletion completion);
    virtual void runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion completion);
    virtual bool prepareSavePanel(SavePanel *panel);
    // The type chosen in the last save panel's format pop-up (else the document's).
    QString fileTypeFromLastRunSavePanel() const { return m_typeFromSavePanel; }
    // An empty path (a cancelled panel) ends the road with failure.
    virtual void saveToFile(const QString &path, SaveOperation operation, SaveCompletion completion);
    virtual bool writeWithBackupToFile(const QString &path, const QString &type, SaveOperation operation);
    virtual bool writeToFile(const QString &path, const QString &type, const QString &originalFile, SaveOperation operation);
    virtual QVariantMap fileAttributesToWriteToFile(const QString &path, const QString &type, SaveOperation operation);
    // Null (with a reason in lastError) when the document cannot be written
    // as that type. The default wraps dataRepresentationOfType.
    virtual Ref<FileWrapper> fileWrapperRepresentationOfType(const QString &type);
    virtual QByteArray dataRepresentationOfType(const QString &type);
    // The operation of the save under way.
    SaveOperation currentSaveOperation() const { return m_saveOperation; }

    // Read road. The default wraps the path and calls loadFileWrapperRepresentation.
    virtual bool readFromFile(const QString &path, const QString &type);
    virtual bool loadFileWrapperRepresentation(FileWrapper *wrapper, const QString &type);
    virtual bool loadDataRepresentation(const QByteArray &data, const QString &type);
    // Reads the file again; the undo steps go, and the document is not edited.
    virtual bool revertToSavedFromFile(const QString &path, const QString &type);

    // Why the last read or write failed (shown in the alert that follows).
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &reason) { m_lastError = reason; }
    // The save under way stopped because the user said so when asked: it
    // fails without an alert of its own.
    void noteSaveCancelled() { m_saveCancelled = true; }
    // A read whose failure the user already knows of (a declined offer) is
    // not reported again by whoever opened it.
    bool isReadFailureReported() const { return m_readFailureReported; }
    void setReadFailureReported(bool flag) { m_readFailureReported = flag; }

    // Closing: an edited document asks Save / Don't Save / Cancel (a sheet
    // on its window, else an alert panel); the completion says whether it
    // may close.
    virtual void canCloseDocumentWithDelegate(CloseCompletion completion);
    // Closes the windows and leaves the document controller.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // Validation of the document's own commands.
    bool validateUserInterfaceItem(UserInterfaceItem &item) override;
    Responder *nextResponder() const override;

protected:
    void setCurrentSaveOperation(SaveOperation operation) { m_saveOperation = operation; }
    // Save found the file changed or gone: the user says what happens. "Save
    // Anyway" goes on with that path and operation (a Save As onto the file
    // itself), by default the document's file and a plain save.
    virtual void askAboutFileOnDisk(FileOnDisk state, SaveCompletion completion, const QString &path = QString(),
                                    SaveOperation operation = SaveOperationPlain);
    // Shows why a save failed (an alert, a sheet when there is a window).
    virtual void presentSaveError(const QString &path);

private:
    void undoManagerNotification(const Notification &notification);
    // Tells the windows when the edited state turned.
    void editedStateMayHaveChanged();
    // Whether the file the save under way set out to replace changed since.
    bool changedSinceSaveSetOut(const QString &path) const;
    static QString changedWhileSavingReason(const QString &path);

    Ref<UndoManager> m_undoManager;
    std::vector<Ref<WindowController>> m_windowControllers;
    PrintInfo m_printInfo;
    QString m_fileName;
    QString m_fileType;
    QString m_typeFromSavePanel;
    QString m_lastError;
    bool m_saveCancelled = false;
    QDateTime m_fileModificationDate;
    // Modification time, size, device and inode of the file at m_fileOnDiskPath.
    struct FileIdentity {
        bool exists = false;
        qint64 modified = 0;
        qint64 size = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    static FileIdentity identityOfFile(const QString &path);
    // A digest of the file's bytes (a package's: every name, file and link in
    // it), none when it cannot be read.
    static std::optional<quint64> contentsDigest(const QString &path, const FileIdentity &identity);
    void noteFileOnDisk(const QString &path);
    // Takes the digest of the file noted as `identity`, none when it changed meanwhile.
    void noteContentsOnDisk(const FileIdentity &identity);
    // Whether path names the file the document last read or wrote (a link or second name included).
    bool namesFileOnDisk(const QString &path) const;
    static bool isLink(const QString &path);
    // Whether Corvel may open the file (or package folder) at path to read it.
    static bool isReadable(const QString &path);
    // What a link at path points to when another program put it where the file
    // last read or written was not a link, and it leads elsewhere; empty otherwise.
    QByteArray linkThatAppearedAt(const QString &path) const;
    QString m_fileOnDiskPath;
    // Whether m_fileOnDiskPath was itself a link then: the user's own links are written through.
    bool m_fileOnDiskWasLink = false;
    // A folder (a package) was there: a folder now where a flat file was is no version of the document.
    bool m_fileOnDiskWasFolder = false;
    bool m_fileOnDiskAbsent = false;
    FileIdentity m_fileOnDisk;
    std::optional<quint64> m_fileOnDiskContents;
    // Changes counted by explicit calls since the saved state.
    int m_otherChanges = 0;
    // The undo manager's state when saved; NoSavedState once steps that may
    // have changed the document went without being undone.
    static constexpr quint64 NoSavedState = ~quint64(0);
    quint64 m_savedUndoState = 0;
    bool m_edited = false;
    bool m_toldEdited = false;
    std::unique_ptr<DeferredCall> m_tellEdited;
    int m_untitledNumber = 0;
    SaveOperation m_saveOperation = SaveOperationPlain;
    bool m_closed = false;
    bool m_readFailureReported = false;
};

} // namespace platform
