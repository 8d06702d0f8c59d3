#pragma once

#include "Platform/AppKit/DocumentType.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace platform {

class Document;

// The process's keeper of documents: the document-type table the
// application registers, the open documents, opening (panel or path),
// untitled documents, Open Recent, Save All and the review of unsaved
// documents before quitting. A responder for "newDocument:",
// "openDocument:", "saveAllDocuments:" and "clearRecentDocuments:".
class DocumentController : public Responder {
public:
    static DocumentController *shared();
    // Replaces the shared controller (an application subclass, or a fresh
    // one for each test). The previous one's documents are dropped.
    static void setShared(DocumentController *controller);

    DocumentController();
    ~DocumentController() override;

    // Types.
    void registerDocumentType(const DocumentType &type);
    void clearDocumentTypes();
    const std::vector<DocumentType> &documentTypes() const { return m_types; }
    const DocumentType *documentTypeNamed(const QString &name) const;
    // The first editor type.
    QString defaultType() const;
    QString typeFromFileExtension(const QString &extension) const;
    // By extension; among the types of one extension, one that recognises
    // the file's first bytes comes first.
    QString typeForFile(const QString &path) const;
    QStringList fileExtensionsFromType(const QString &type) const;
    QString displayNameForType(const QString &type) const;
    // Extensions of every type the application can open.
    QStringList readableExtensions() const;

    // Documents.
    const std::vector<Ref<Document>> &documents() const { return m_documents; }
    virtual void addDocument(Document *document);
    virtual void removeDocument(Document *document);
    Document *documentForFileName(const QString &path) const;
    Document *documentForWindow(QWidget *window) const;
    // The main window's document.
    Document *currentDocument() const;
    bool hasEditedDocuments() const;

    // Whether opening and new documents make windows (off in tests).
    bool shouldCreateUI() const { return m_shouldCreateUI; }
    void setShouldCreateUI(bool flag) { m_shouldCreateUI = flag; }

    virtual Ref<Document> makeUntitledDocumentOfType(const QString &type);
    virtual Ref<Document> makeDocumentWithContentsOfFileOfType(const QString &path, const QString &type);
    // Without display a document gets no window at all until it is displayed.
    virtual Document *openUntitledDocumentOfTypeDisplay(const QString &type, bool display);
    // An open document of that file comes forward; a failure shows an alert
    // naming the file and why (and answers null).
    Document *openDocumentWithContentsOfFileDisplay(const QString &path, bool display);
    // The same; without reporting, a failure only leaves its reason in lastOpenError.
    Document *openDocumentWithContentsOfFileDisplayReportingErrors(const QString &path, bool display, bool report);
    // Shows the document's windows, making them first when it has none.
    void displayDocument(Document *document);
    // The reason of the last failed open.
    QString lastOpenError() const { return m_lastOpenError; }
    void setLastOpenError(const QString &reason) { m_lastOpenError = reason; }

    // The open panel (modal): the chosen paths, empty when cancelled.
    QStringList runModalOpenPanel();

    // Commands.
    virtual void newDocument(QObject *sender);
    virtual void openDocument(QObject *sender);
    virtual void saveAllDocuments(QObject *sender);
    virtual void clearRecentDocuments(QObject *sender);

    // Open Recent, kept under "NSRecentDocuments" (most recent first).
    QStringList recentDocumentFileNames() const;
    void noteNewRecentDocument(Document *document);
    void noteNewRecentDocumentFileName(const QString &path);
    int maximumRecentDocumentCount() const { return 10; }

    // Before quitting: every edited document is asked in turn to close
    // (Save / Don't Save / Cancel). Cancel or a failed save stops the review
    // with the rest still open; the completion says whether to quit.
    void reviewUnsavedDocumentsWithAlertTitleCancellable(const QString &title, bool cancellable,
                                                        std::function<void(bool shouldQuit)> completion);
    void closeAllDocumentsWithDelegate(std::function<void(bool allClosed)> completion);

    bool validateUserInterfaceItem(UserInterfaceItem &item) override;

    // A document window became the main window (the application tells).
    virtual void noteWindowActivated(QWidget *) {}

protected:
    // "Untitled", "Untitled 2", ... in the order untitled documents are made.
    int nextUntitledNumber();
    // A document made untitled that never became one (its backup did not
    // read, or it took its file's name): the number it took is the next one's
    // again, so that the untitled outline that follows is "Untitled".
    void giveBackUntitledNumber(Document &document);

private:
    void closeNext(std::vector<Ref<Document>> remaining, std::function<void(bool)> completion);

    std::vector<DocumentType> m_types;
    std::vector<Ref<Document>> m_documents;
    // Files whose open has not finished: a question about one (its backup)
    // runs the event loop, and another request for it must not open it twice.
    QStringList m_filesBeingOpened;
    QString m_lastOpenError;
    int m_untitledCount = 0;
    bool m_shouldCreateUI = true;
};

} // namespace platform
