/*
 * Runs a drag in QDrag's nested loop and works out which operation the drop took. The static entry
 * points build a session on the stack and pass MIME data to run(), which offers Qt what the source
 * allows and makes the session current while the loop turns. A drop target in this process reports
 * its choice to that session; for a drop elsewhere the result is derived from Qt's action.
 * Promised files are written on the first request for their URIs.
 */
#include "Platform/AppKit/DragSession.h"

#include "Platform/AppKit/DraggingSource.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"

#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace platform {

namespace {
DragSession *s_current = nullptr;

const QString UriListMimeType = QStringLiteral("text/uri-list");

// A promised name must be a single path component: "a.txt" passes, while an empty name, ".." and
// "a/b" do not, so the joined path names an entry directly in the folder.
bool isSafeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// What a promised-files drag offers: the pasteboard's own types, and the file
// URIs, made when someone first asks for them.
class PromisedFilesMimeData : public QMimeData {
public:
    PromisedFilesMimeData(Pasteboard *pasteboard, DraggingSource *source)
        : m_inner(pasteboard ? pasteboard->createMimeData() : nullptr), m_source(source)
    {
    }
    QStringList formats() const override
    {
        QStringList result = m_inner ? m_inner->formats() : QStringList();
        if (!result.contains(UriListMimeType))
            result.prepend(UriListMimeType);
        return result;
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != UriListMimeType)
            return m_inner ? m_inner->data(mimeType) : QVariant();
        const QList<QUrl> urls = promisedUrls();
        // Qt's urls() asks for a list; a request for raw bytes gets the encoded URIs, each ended
        // by CRLF as text/uri-list wants.
        if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
            QVariantList list;
            for (const QUrl &url : urls)
                list << url;
            return list;
        }
        QByteArray bytes;
        for (const QUrl &url : urls)
            bytes += url.toEncoded() + "\r\n";
        return bytes;
    }

private:
    QList<QUrl> promisedUrls() const
    {
        if (m_written)
            return m_urls;
        // Set before the work, so the source is asked at most once: a request that comes in while
        // it writes, or after a failure, gets the list as it stands.
        m_written = true;
        if (!m_source)
            return m_urls;
        // Promised files stay until the process ends (the program that took
        // the drop copies from them when it pleases), in its private folder.
        const QString path = LockedFolder::makePrivateTemporaryFolder();
        if (path.isEmpty()) {
            log(QStringLiteral("Unable to make a folder for dragged files"));
            return m_urls;
        }
        for (const QString &name : m_source->namesOfPromisedFilesDroppedAtDestination(path)) {
            // Only what the source really wrote inside our folder is offered.
            if (!isSafeName(name))
                continue;
            const QFileInfo written(QDir(path).filePath(name));
            if (written.exists())
                m_urls << QUrl::fromLocalFile(written.absoluteFilePath());
        }
        return m_urls;
    }

    std::unique_ptr<QMimeData> m_inner;
    DraggingSource *m_source;
    mutable bool m_written = false;
    mutable QList<QUrl> m_urls;
};
// What another program did, as one of the operations the source allowed
// outside (its move is the generic operation when Move itself is not allowed).
DragOperation operationTakenOutside(Qt::DropAction action, DragOperationMask outside)
{
    // A move maps to 16 | 4 = 20; with an outside mask of 5 (copy and generic) that leaves 4, the
    // generic operation. An action the source did not allow outside leaves 0 and ends as
    // DragOperationNone.
    const DragOperationMask done = dragOperationsForDropActions(action) & outside;
    for (DragOperation op : {DragOperationCopy, DragOperationMove, DragOperationLink, DragOperationGeneric}) {
        if (done & op)
            return op;
    }
    return DragOperationNone;
}
} // namespace

DragSession::DragSession(Pasteboard *pasteboard, DraggingSource *source, const QPoint &hotSpot)
    : m_pasteboard(pasteboard), m_source(source), m_hotSpot(hotSpot)
{
}

DragSession *DragSession::current()
{
    return s_current;
}

// Takes over data: QDrag owns it once set, and it is deleted here when there is no action to
// offer.
DragOperation DragSession::run(QWidget *view, QMimeData *data, const QPixmap &image)
{
    const DragOperationMask local = m_source ? m_source->draggingSourceOperationMaskForLocal(true) : DragOperationCopy;
    const DragOperationMask outside =
        m_source ? m_source->draggingSourceOperationMaskForLocal(false) : DragOperationCopy;
    // Where the drop will land is not known yet, so Qt is offered the union of both masks; a
    // result from outside is cut back to the outside mask afterwards.
    const Qt::DropActions actions = dropActionsForDragOperations(local | outside);
    DragOperation operation = DragOperationNone;
    if (actions) {
        auto *drag = new QDrag(view);
        drag->setMimeData(data);
        if (!image.isNull()) {
            drag->setPixmap(image);
            drag->setHotSpot(m_hotSpot);
        }
        // Drop targets find the session through current() while exec() runs. Saving the outer one
        // lets a drag started inside another put it back.
        DragSession *outer = std::exchange(s_current, this);
        const Qt::DropAction action = drag->exec(actions);
        s_current = outer;
        // The local answer is preferred to Qt's action, which cannot tell generic (4) from move
        // (16).
        if (m_droppedLocally)
            operation = m_localOperation;
        else
            operation = operationTakenOutside(action, outside);
    } else {
        delete data;
    }
    // The source hears of the end even when no drag ran; it then gets DragOperationNone.
    if (m_source)
        m_source->draggedImageEndedAtOperation(QCursor::pos(), operation);
    return operation;
}

DragOperation DragSession::dragPasteboard(QWidget *view, Pasteboard *pasteboard, DraggingSource *source,
                                          const QPixmap &image, const QPoint &hotSpot)
{
    if (!view || !pasteboard)
        return DragOperationNone;
    // The session dies with this call, so a pointer from current() must not be kept beyond the
    // drag.
    DragSession session(pasteboard, source, hotSpot);
    return session.run(view, pasteboard->createMimeData(), image);
}

DragOperation DragSession::dragPromisedFilesOfTypes(QWidget *view, const QStringList &fileTypes,
                                                    DraggingSource *source, const QPixmap &image,
                                                    const QPoint &hotSpot, Pasteboard *pasteboard)
{
    if (!view)
        return DragOperationNone;
    if (!pasteboard)
        pasteboard = Pasteboard::pasteboardWithName(DragPboard);
    DragSession session(pasteboard, source, hotSpot);
    return session.run(view, createPromisedFilesMimeData(pasteboard, fileTypes, source), image);
}

QMimeData *DragSession::createPromisedFilesMimeData(Pasteboard *pasteboard, const QStringList &, DraggingSource *source)
{
    return new PromisedFilesMimeData(pasteboard, source);
}

} // namespace platform
