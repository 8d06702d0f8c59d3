#pragma once

#include "Platform/AppKit/DocumentController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class CVDocument;
class QWidget;

// The application's document controller: its document types, templates
// (where they are looked for, which files qualify, the default one), untitled
// documents made from templates, and the document of the front window.
class CVDocumentController : public platform::DocumentController {
public:
    using DocumentFactory = std::function<platform::Ref<platform::Document>()>;

    CVDocumentController();
    ~CVDocumentController() override;

    // The shared controller when it is one of ours.
    static CVDocumentController *sharedController();

    // Registers "Corvel 3" (cv3), "Corvel 3 Template" (cv3template) and the
    // previous version's type (cv2), each made by the factory.
    void registerDocumentTypes(DocumentFactory factory);
    // A type for each registered XSLT plug-in (not made by scripts, not the
    // default one): named by its identifier, shown by its name, with its file
    // and folder extensions; readable when it imports.
    void registerPluginDocumentTypes();

    // A file of a newer format version: the user is asked whether to open
    // it all the same ("Open File" answers true). Installed as the native
    // reader's prompt by registerDocumentTypes.
    static bool shouldLoadFileWrittenByNewerVersion(const QString &fileName, const QString &fileVersion,
                                                    const QString &appVersion);

    // Types.
    // The file's HFS type code when it has one we know, else its extension.
    QString documentTypeForFile(const QString &path) const;
    static quint32 hfsTypeCodeForType(const QString &type);

    // Templates.
    static QString templateFileExtension();
    static QString defaultTemplateFileName();
    QStringList availableDocumentTemplates() const;
    QStringList _documentTemplatePaths() const;
    QStringList _eligibleDocumentTemplatesAtPaths(const QStringList &paths) const;
    bool fileCanBeUsedAsATemplate(const QString &path) const;
    QString _defaultDocumentTemplatePath() const;
    QString defaultDocumentTemplatePath() const;
    QString _builtInDefaultTemplatePath() const;
    QString personalTemplatesFolderPathCreateIfNecessary(bool create) const;
    QString personalTemplatesFolderPath() const { return personalTemplatesFolderPathCreateIfNecessary(false); }
    // Opens the default template itself for editing; copies the built-in one
    // into the user's folder first when there is none. Null (with the reason
    // in lastOpenError) when that cannot be done.
    platform::Document *openDefaultTemplate();

    // The Open panel: a large file chosen there shows its first rows as one named at launch does.
    void openDocument(QObject *sender) override;

    // Untitled documents.
    platform::Ref<platform::Document> makeUntitledDocumentOfType(const QString &type) override;
    // Inherited; a displayed new outline then starts editing its first row,
    // and what its window did so far is no change to its metadata.
    platform::Document *openUntitledDocumentOfTypeDisplay(const QString &type, bool display) override;
    platform::Ref<platform::Document> makeUntitledDocumentOfTypeUseTemplate(const QString &type, bool useTemplate);
    platform::Ref<platform::Document> makeUntitledDocumentWithContentsOfFile(const QString &path);
    platform::Document *openUntitledDocumentWithContentsOfFileDisplay(const QString &path, bool display);
    // An untitled document read from the backup it left; edited, displayed.
    // Null (the reason in lastOpenError) when the backup does not read.
    platform::Document *openUntitledDocumentFromBackup(const QString &identifier);
    // The document of a file that is gone, read from the backup it left; edited, displayed.
    platform::Document *openDocumentFromBackupOfMissingFile(const QString &path);

    // The key window's document, else the main window's.
    platform::Document *activeDocument() const;
    // Documents of all windows, front to back; minimised windows after the rest.
    QList<platform::Document *> documentsInZOrder() const;

    // Whether a document is kept in step by synchronisation (never here, but
    // documents read from synchronised files still carry the mark).
    virtual bool isSynchronizedDocument(platform::Document *document) const;

    bool validateUserInterfaceItem(platform::UserInterfaceItem &item) override;

    // Window activation order, most recent first, for documentsInZOrder.
    void noteWindowActivated(QWidget *window) override;

private:
    // The first row of a new outline's window in its editor, so the first keys land there.
    void editFirstRowOfNewOutline(platform::Document *document);
    platform::Document *openDocumentFromBackup(const std::function<bool(CVDocument *)> &read);
    QStringList eligibleTemplates(const QStringList &paths, int depth, QSet<QString> &visited) const;

    DocumentFactory m_factory;
    QList<QPointer<QWidget>> m_activationOrder;
};
