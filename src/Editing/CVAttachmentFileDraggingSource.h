#pragma once

#include "Editing/CVDocumentDraggingSource.h"
#include "Platform/AppKit/DraggingSource.h"
#include "Platform/Foundation/RefCounted.h"

class CVTextAttachment;

// Drags an attachment out of a cell as a file: the destination gets a copy of
// the embedded file (or of the linked file) written into its folder when it
// asks for the files. Within the application it offers a move, so an
// attachment dropped on rows of its own document moves there.
class CVAttachmentFileDraggingSource : public platform::DraggingSource, public CVDocumentDraggingSource {
public:
    explicit CVAttachmentFileDraggingSource(CVTextAttachment *attachment);
    ~CVAttachmentFileDraggingSource() override;

    CVTextAttachment *attachment() const { return m_attachment.get(); }
    // The types the drag promises: the file's extension, else "".
    QStringList promisedFileTypes() const;
    // The file name offered: the wrapper's, else the attachment's name, made
    // safe for one path component.
    QString promisedFilename() const;

    platform::DragOperationMask draggingSourceOperationMaskForLocal(bool isLocal) override;
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString &dropDirectory) override;
    CVDocumentInterface *draggingSourceDocument() const override;

private:
    platform::Ref<CVTextAttachment> m_attachment;
};
