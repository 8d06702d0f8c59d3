/*
 * Models a movie attachment and finds a file on disk that a player can open. Creation first turns
 * away content that cannot be a movie, then settles the active URL, then probes that file and
 * records its picture size. A linked movie or one inside the saved package plays from where it is,
 * while other embedded data is written to a temporary file that the document tracks. When that
 * file is deleted or the wrapper is replaced, the active URL is worked out anew and the cells are
 * discarded.
 */
#include "Attachments/CVMovieTextAttachment.h"

#include "Extensions/FileWrapperExtensions.h"
#include "Extensions/MovieExtensions.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

using platform::FileWrapper;
using platform::Ref;

namespace {

// The HFS type of a linked file, else the embedded file's type.
QString contentFileType(const QUrl &url, const FileWrapper *wrapper)
{
    if (url.isLocalFile()) {
        // A type of two bare quotes counts as none, and the wrapper is asked instead.
        const QString type = platform::hfsTypeOfFile(url.toLocalFile());
        if (!type.isEmpty() && type != QLatin1String("''"))
            return type;
    }
    return wrapper ? ext::fileType(wrapper) : QString();
}

} // namespace

// Sorts out unsuitable content before anything is built. For a linked file, true means only that
// it may be a movie: its contents are probed later, in initialize().
bool CVMovieTextAttachment::acceptsContent(const FileWrapperRef &fileWrapper, const QUrl &externalURL)
{
    QString path;
    if (!externalURL.isEmpty()) {
        // Only local files qualify, since the later probe reads from a path.
        if (!externalURL.isLocalFile())
            return false;
        path = externalURL.toLocalFile();
    } else if (fileWrapper) {
        path = fileWrapper->filename().isEmpty() ? fileWrapper->preferredFilename() : fileWrapper->filename();
    }
    if (path.endsWith(u'/'))
        return false;
    if (fileWrapper && fileWrapper->isDirectory())
        return false;
    // Only a regular file is probed: reading a pipe or a terminal would block the load.
    if (!externalURL.isEmpty() && !QFileInfo(path).isFile())
        return false;
    // A text file could pass for a movie of text tracks; it is not one here.
    const QString type = contentFileType(externalURL, fileWrapper.get());
    if (type == QLatin1String("'TEXT'") || QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return false;
    // Embedded bytes that hold no movie are refused before any copy is written.
    if (externalURL.isEmpty() && fileWrapper && fileWrapper->isRegularFile())
        return ext::movieFileInfo(fileWrapper->regularFileContents().left(ext::MovieHeaderBytes)).isMovie;
    // Also reached with neither a wrapper nor a URL; initialize() then decides whether an empty
    // movie is allowed.
    return true;
}

Ref<CVMovieTextAttachment> CVMovieTextAttachment::create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                         CVDocumentInterface *document)
{
    if (!acceptsContent(fileWrapper, externalURL))
        return {};
    // Built in two steps because a constructor cannot report failure. If initialize() fails, the
    // Ref lets the object go and the caller gets an empty one.
    auto attachment = Ref<CVMovieTextAttachment>::adopt(new CVMovieTextAttachment(fileWrapper, externalURL, document));
    if (!attachment->initialize())
        return {};
    return attachment;
}

CVMovieTextAttachment::CVMovieTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                             CVDocumentInterface *document)
    : CVTextAttachment(fileWrapper, externalURL, document)
{
}

CVMovieTextAttachment::~CVMovieTextAttachment()
{
    // _updateMovie() may have made this movie the owner of a temporary file, and that tie has to
    // end before the object does.
    if (CVDocumentInterface *doc = document())
        doc->removeTemporaryFileOwner(this);
}

bool CVMovieTextAttachment::initialize()
{
    // Has to come first: it sets the active URL that createMovie() and the size probe read.
    _updateMovie();
    if (createMovie()) {
        m_movieSize = ext::movieFileInfoOfFile(m_activeMovieURL.toLocalFile()).movieSize;
        return true;
    }
    // An attachment with no content at all is accepted only where allowsNilMovie() permits it; its
    // size is then invalid, which movieViewSize() turns into 200 wide and bar height.
    if (!fileWrapper() && externalURL().isEmpty() && allowsNilMovie()) {
        m_movieSize = QSizeF();
        return true;
    }
    return false;
}

// Makes nothing: it reports whether the active file is local and is recognised as a movie.
bool CVMovieTextAttachment::createMovie() const
{
    if (!m_activeMovieURL.isLocalFile())
        return false;
    return ext::movieFileInfoOfFile(m_activeMovieURL.toLocalFile()).isMovie;
}

QUrl CVMovieTextAttachment::movieURL() const
{
    try {
        // A wrapper takes precedence over the external URL. An empty result for a wrapper is what
        // makes _updateMovie() write a temporary copy.
        if (Ref<FileWrapper> wrapper = fileWrapper()) {
            const QString name = wrapper->filename();
            if (name.isEmpty())
                return QUrl();
            if (QDir::isAbsolutePath(name))
                return QUrl::fromLocalFile(name);
            // A relative name counts only inside the saved package.
            const QString package = document() ? document()->fileName() : QString();
            // Names that are not plain safe file names are refused before being joined to the
            // package path. An accepted "clip.mov" becomes a path directly inside the package.
            if (package.isEmpty() || !FileWrapper::isSafeFileName(name))
                return QUrl();
            const QString path = QDir(package).filePath(name);
            return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
        }
        return externalURL();
    } catch (const platform::Exception &exception) {
        platform::log(QStringLiteral("Ignoring exception raised while building movie URL: %1").arg(exception.reason()));
        return QUrl();
    }
}

void CVMovieTextAttachment::setMovieFromURL(const QUrl &url)
{
    m_activeMovieURL = url;
    // Every player plays the old file: the cells are made again.
    discardCellsAndInvalidateLayout(true);
}

// Uses the movie's own file if there is one, otherwise a temporary copy of the wrapper. If the
// copy cannot be written the failure is logged and the active URL stays as it was.
void CVMovieTextAttachment::_updateMovie()
{
    const QUrl url = movieURL();
    if (url.isLocalFile()) {
        setMovieFromURL(url);
        return;
    }
    if (!fileWrapper())
        return;
    // The same private copy any embedded file gets, owned by this movie so
    // that it is written again after each save.
    QString error, path;
    try {
        path = writeTemporaryFileOwner(this, &error);
    } catch (const platform::Exception &exception) {
        error = exception.reason();
    }
    if (path.isEmpty()) {
        platform::log(QStringLiteral("Unable to write temporary movie wrapper file: %1").arg(error));
        return;
    }
    m_temporaryPath = path;
    setMovieFromURL(QUrl::fromLocalFile(path));
}

// After a save the movie needs a file again, either the one now in the package or a new copy. When
// the document is closing, nothing will play it any more.
void CVMovieTextAttachment::documentDeletedTemporaryFileIsClosing(CVDocumentInterface *, const QString &, bool closing)
{
    if (!closing)
        _updateMovie();
}

void CVMovieTextAttachment::setFileWrapper(const FileWrapperRef &fileWrapper)
{
    // The base has to store the new wrapper first, because _updateMovie() reads it back through
    // fileWrapper().
    CVTextAttachment::setFileWrapper(fileWrapper);
    _updateMovie();
}

QString CVMovieTextAttachment::name() const
{
    // A name given explicitly wins over the wrapper's preferred one, and "movie" is the last
    // resort.
    if (!storedName().isEmpty())
        return storedName();
    if (Ref<FileWrapper> wrapper = fileWrapper(); wrapper && !wrapper->preferredFilename().isEmpty())
        return wrapper->preferredFilename();
    return QStringLiteral("movie");
}

void CVMovieTextAttachment::appendXMLForNonDefaultCellInformation(VFXMLDocument *document) const
{
    // The old writer's attribute name, misspelt as files have it.
    document->setAttributeString(QStringLiteral("controller-visibile"), QStringLiteral("yes"));
    document->setAttributeReal(QStringLiteral("width"), m_movieSize.width());
    // The stored height includes the controller bar, the same 16 as
    // CVMoviePlayerView::ControllerHeight: a 320 x 240 movie is written as 320 by 256.
    document->setAttributeReal(QStringLiteral("height"), m_movieSize.height() + 16);
}

Ref<CVTextAttachment> CVMovieTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    // Goes through create(), so the copy is checked again and gets any temporary file under its
    // own document. The result is empty if the content no longer passes, for instance when a
    // linked file has gone.
    Ref<CVMovieTextAttachment> copy = create(fileWrapper(), externalURL(), document);
    if (!copy)
        return {};
    copy->setIsExpanded(isExpanded());
    // Copies the stored name rather than name(), so that a fallback does not become an explicit
    // name in the copy.
    copy->setName(storedName());
    return copy;
}
