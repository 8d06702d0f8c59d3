#pragma once

#include <QString>

class CVDocumentInterface;

// Owners of temporary files the document deletes at a save or at close; told
// of each deletion so that they can write a new copy while the document stays open.
class CVDocumentTemporaryFileOwner {
public:
    virtual void documentDeletedTemporaryFileIsClosing(CVDocumentInterface *document, const QString &path,
                                                       bool closing) = 0;

protected:
    virtual ~CVDocumentTemporaryFileOwner() = default;
};
