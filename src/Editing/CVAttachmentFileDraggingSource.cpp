/*
 * Turns an attachment into a promised file for a drag: a name and type are offered first, and the
 * contents are written only when the destination names its folder. Both steps take the name from
 * promisedFilename(), so the type offered and the file written agree. The attachment's file
 * wrapper is the preferred source of name and contents, then a local external URL. With a null
 * attachment the answers are the fallback name, no files and no document.
 */
#include "Editing/CVAttachmentFileDraggingSource.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using platform::DragOperationCopy;
using platform::DragOperationGeneric;
using platform::DragOperationMove;

CVAttachmentFileDraggingSource::CVAttachmentFileDraggingSource(CVTextAttachment *attachment) : m_attachment(attachment)
{
}

CVAttachmentFileDraggingSource::~CVAttachmentFileDraggingSource() = default;

QString CVAttachmentFileDraggingSource::promisedFilename() const
{
    QString name;
    if (m_attachment) {
        if (platform::Ref<platform::FileWrapper> wrapper = m_attachment->fileWrapper()) {
            name = wrapper->preferredFilename();
            if (name.isEmpty())
                name = wrapper->filename();
        }
        if (name.isEmpty() && m_attachment->externalURL().isLocalFile())
            name = QFileInfo(m_attachment->externalURL().toLocalFile()).fileName();
        if (name.isEmpty())
            name = m_attachment->name();
    }
    // A name from a document or a package never leaves the drop folder.
    name = QFileInfo(name).fileName();
    // An unsafe or dot-led name is replaced whole, not repaired. The replacement is a translated
    // word, so in English the file has no extension and promisedFileTypes() answers one empty
    // string.
    if (!platform::FileWrapper::isSafeFileName(name) || name.startsWith(QLatin1Char('.')))
        name = QCoreApplication::translate("CVAttachmentFileDraggingSource", "Attachment");
    return name;
}

QStringList CVAttachmentFileDraggingSource::promisedFileTypes() const
{
    // Only the part after the last dot counts: "notes.tar.gz" promises "gz".
    return {QFileInfo(promisedFilename()).suffix()};
}

platform::DragOperationMask CVAttachmentFileDraggingSource::draggingSourceOperationMaskForLocal(bool isLocal)
{
    return isLocal ? DragOperationCopy | DragOperationGeneric | DragOperationMove : DragOperationCopy;
}

namespace {

// "name.ext", then "name 2.ext", "name 3.ext", ... : never over a file that is there.
QString freePath(const QDir &dir, const QString &name)
{
    const QFileInfo info(name);
    // The number goes before the last extension: "report.v2.pdf" has the base "report.v2" and
    // becomes "report.v2 2.pdf". A name with nothing before its only dot is used whole, with no
    // suffix.
    const QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty() ? QString()
                                                                                         : QLatin1Char('.') + info.suffix();
    QString candidate = name;
    // exists() follows links and answers false for a link whose target is gone, so the link test
    // is needed to count that name as taken.
    for (int n = 2; QFileInfo::exists(dir.filePath(candidate)) || QFileInfo(dir.filePath(candidate)).isSymLink(); ++n)
        candidate = QStringLiteral("%1 %2%3").arg(base, QString::number(n), suffix);
    return dir.filePath(candidate);
}

} // namespace

QStringList CVAttachmentFileDraggingSource::namesOfPromisedFilesDroppedAtDestination(const QString &dropDirectory)
{
    if (!m_attachment)
        return {};
    const QDir dir(dropDirectory);
    const QString path = freePath(dir, promisedFilename());
    QString error;
    bool written = false;
    if (platform::Ref<platform::FileWrapper> wrapper = m_attachment->fileWrapper()) {
        written = wrapper->writeToFileAtomicallyUpdateFilenames(path, true, false, &error);
    } else if (m_attachment->externalURL().isLocalFile()) {
        // A linked file: its contents, never the link itself.
        const QString source = m_attachment->externalURL().toLocalFile();
        // A null copy means the source could not be read; the && then skips the write and leaves
        // written false.
        platform::Ref<platform::FileWrapper> copy = platform::FileWrapper::createWithPath(source, &error);
        written = copy && copy->writeToFileAtomicallyUpdateFilenames(path, true, false, &error);
    } else {
        error = QStringLiteral("no file behind the attachment");
    }
    if (!written) {
        platform::log(QStringLiteral("Could not write the dragged attachment to %1: %2").arg(path, error));
        return {};
    }
    // The name really used, which differs from the promised one when freePath() added a number.
    return {QFileInfo(path).fileName()};
}

CVDocumentInterface *CVAttachmentFileDraggingSource::draggingSourceDocument() const
{
    return m_attachment ? m_attachment->document() : nullptr;
}
