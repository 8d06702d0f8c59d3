/*
 * Turns a file, a type name or a URL into an image of the asked size. Each entry point reduces its
 * input to a string key and a function that makes the icon, and cached() runs that function only
 * when the key and size are new. The MIME database picks the type and the icon theme the picture,
 * with Qt's file icon provider as the last resort. Calls belong on the GUI thread, since pixmaps
 * are used and the table has no lock.
 */
#include "Attachments/CVAttachmentIcons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>

#include <functional>

namespace {

QImage imageOf(const QIcon &icon, int size)
{
    // Keeps the side within 1 to 512: 0 becomes 1 and 600 becomes 512.
    const int side = qBound(1, size, 512);
    return icon.isNull() ? QImage() : icon.pixmap(side, side).toImage();
}

QImage cached(const QString &key, int size, const std::function<QIcon()> &make)
{
    static QHash<QPair<QString, int>, QImage> images;
    // The key holds the size as asked, before clamping, so 512 and 600 are two entries with
    // equally large pictures.
    const QPair<QString, int> cacheKey(key, size);
    auto it = images.constFind(cacheKey);
    if (it != images.constEnd())
        return it.value();
    const QImage image = imageOf(make(), size);
    // A null image is stored as well, so a failed lookup is not repeated. Entries stay for the
    // life of the process, and a later change of icon theme does not reach them.
    images.insert(cacheKey, image);
    return image;
}

QIcon iconOfMimeType(const QMimeType &type, QFileIconProvider::IconType fallback)
{
    QIcon icon;
    if (type.isValid()) {
        // The specific icon comes first, then the one for the type's broader family, since themes
        // often draw only the latter.
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull())
        icon = QFileIconProvider().icon(fallback);
    return icon;
}

} // namespace

QImage CVAttachmentIcons::iconForFile(const QString &path, int size)
{
    const QFileInfo info(path);
    // Folders share one entry whatever their path, and skip the content check below.
    if (info.isDir())
        return cached(QStringLiteral("inode/directory"), size,
                      [] { return iconOfMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")),
                                                 QFileIconProvider::Folder); });
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return cached(type.name(), size, [type] { return iconOfMimeType(type, QFileIconProvider::File); });
}

QImage CVAttachmentIcons::iconForFileType(const QString &fileType, int size)
{
    QMimeType type;
    if (!fileType.isEmpty() && !fileType.startsWith(u'\'')) {
        // The lookup goes by name alone, so an invented file name is enough: "pdf" becomes
        // "x.pdf", and no such file has to exist.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + fileType);
        if (!types.isEmpty())
            type = types.first();
    }
    // An invalid type has no name to cache under, so unknown extensions and quoted codes share
    // this entry.
    const QString key = type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
    return cached(key, size, [type] { return iconOfMimeType(type, QFileIconProvider::File); });
}

QImage CVAttachmentIcons::iconForURL(const QUrl &url, int size)
{
    if (url.isLocalFile())
        return iconForFile(url.toLocalFile(), size);
    const QString scheme = url.scheme().toLower();
    const QString themeName = scheme == QLatin1String("mailto") ? QStringLiteral("mail-message")
                                                                : QStringLiteral("text-html");
    // The scheme is part of the key, so http and https are cached apart although both ask for the
    // same theme icon.
    return cached(QStringLiteral("x-scheme-handler/") + scheme, size, [themeName] {
        QIcon icon = QIcon::fromTheme(themeName);
        if (icon.isNull())
            icon = QFileIconProvider().icon(QFileIconProvider::Network);
        return icon;
    });
}
