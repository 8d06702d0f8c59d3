#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// The desktop's icon for what an attachment holds, for attachment tags: the
// icon theme's icon of the content's MIME type, else the style's file,
// folder or network icon. Icons are made once per type and size.
class CVAttachmentIcons {
public:
    // A file on disk (its content decides the type; folders get the folder icon).
    static QImage iconForFile(const QString &path, int size);
    // A type as attachments name it: a path extension ("pdf"), or a quoted
    // HFS code, which names no type here (the generic file icon).
    static QImage iconForFileType(const QString &fileType, int size);
    // A web or other non-file URL.
    static QImage iconForURL(const QUrl &url, int size);
};
