#pragma once

#include <QString>

class CVOutline;

// A document as the synchronisation mapping sees it; the application's
// document answers these (the model cannot see the document class).
class CVSyncDocument {
public:
    virtual ~CVSyncDocument() = default;
    virtual CVOutline *outline() const = 0;
    virtual QString fileName() const = 0;
    virtual bool isDocumentEdited() const = 0;
    virtual bool saveDocument() = 0;
    // Saves as the native type to a new path; false with the error's text.
    virtual bool saveToPath(const QString &path, QString *error) = 0;
    virtual void clearFileWrapperToWrite() = 0;
    virtual void setSynchronizationIdentifier(const QString &identifier) = 0;
    virtual void setSynchronizationDisplayName(const QString &name) = 0;
    virtual void closeWithoutSaving() = 0;
    // Makes the window controllers when there are none and shows the windows.
    virtual void showWindows() = 0;
};

// The document controller as the synchronisation mapping sees it. Nothing
// forwards documents' opening, closing and saving to the proxies while the
// service stays off (CVSyncServices::documentDidOpen and friends wait for it).
class CVSyncDocumentHost {
public:
    virtual ~CVSyncDocumentHost() = default;
    virtual CVSyncDocument *documentForPath(const QString &path) = 0;
    // Opens without showing; null with the error's text.
    virtual CVSyncDocument *openDocumentWithoutDisplay(const QString &path, QString *error) = 0;
    // An untitled document made from the template, or a plain new one; not shown.
    virtual CVSyncDocument *createDocument(const QString &templatePath) = 0;
};
