#pragma once

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVDocumentTemporaryFileOwner.h"

#include <QSizeF>
#include <QUrl>

// The kind that plays a movie or a sound: a linked movie file, or an embedded
// one played from a temporary copy the document deletes at its next save or
// at close (a new copy is written at once while the document stays open).
//
// A kind that starts without any movie (a recording in progress) answers
// allowsNilMovie() and makes itself through initialize().
class CVMovieTextAttachment : public CVTextAttachment, public CVDocumentTemporaryFileOwner {
public:
    // Null when the content is no movie: a non-file URL, a folder, a missing
    // file, a text file ('TEXT' or ".txt"), or bytes no movie container holds.
    static platform::Ref<CVMovieTextAttachment> create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                       CVDocumentInterface *document);

    // The file the movie's content is in: a linked or package file; empty
    // for an embedded movie not yet saved.
    QUrl movieURL() const;
    // The file the movie plays from.
    const QUrl &activeMovieURL() const { return m_activeMovieURL; }
    // Plays from url from now on; the cells make their players again.
    void setMovieFromURL(const QUrl &url);
    // The picture's natural size in points; zero for sound only.
    QSizeF movieSize() const { return m_movieSize; }
    // Whether the active file holds a movie the player takes (the old
    // platform's "make a movie from the URL").
    bool createMovie() const;
    virtual bool allowsNilMovie() const { return false; }

    // Replaces the contents and the playback copy.
    void setFileWrapper(const FileWrapperRef &fileWrapper) override;

    QString attachmentCellClass() const override { return QStringLiteral("CVMovieAttachmentCell"); }
    QString name() const override;
    QString xmlCellType() const override { return QStringLiteral("movie"); }
    void appendXMLForNonDefaultCellInformation(VFXMLDocument *document) const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;
    void documentDeletedTemporaryFileIsClosing(CVDocumentInterface *document, const QString &path, bool closing) override;

protected:
    CVMovieTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVMovieTextAttachment() override;

    // Whether the content is acceptable before any attachment is made.
    static bool acceptsContent(const FileWrapperRef &fileWrapper, const QUrl &externalURL);
    // Second half of making one: writes the playback copy and checks the movie;
    // false refuses the attachment.
    bool initialize();
    void _updateMovie();

private:
    QSizeF m_movieSize;
    QUrl m_activeMovieURL;
    QString m_temporaryPath;
};
