/*
 * Lets a colour well take a dropped image as a textured brush. isImageDrag() picks the route both
 * when a drag is judged and when it is dropped: images go to userChangedBrush(), everything else
 * to the base class. registerPosing() only queues performPosing(), so the factory changes when the
 * start-up hooks run.
 */
#include "Editing/CVColorWell.h"

#include "Varn/Base/VBStartup.h"

#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// The file (of a drag's local files) that the image reader recognises.
QString readableImageFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // canRead() does not decode the whole picture, so a file chosen here can still fail in
        // read().
        QImageReader reader(url.toLocalFile());
        if (reader.canRead())
            return url.toLocalFile();
    }
    return QString();
}

} // namespace

CVColorWell::CVColorWell(QWidget *parent) : VAColorWell(parent) {}

CVColorWell::~CVColorWell() = default;

void CVColorWell::performPosing()
{
    VAColorWell::setFactory([](QWidget *parent) -> VAColorWell * { return new CVColorWell(parent); });
}

void CVColorWell::registerPosing()
{
    VBStartup::addLoadHook(&CVColorWell::performPosing);
}

bool CVColorWell::isImageDrag(const QMimeData *data)
{
    return data && (data->hasImage() || !readableImageFile(data).isEmpty());
}

QImage CVColorWell::imageFromMimeData(const QMimeData *data)
{
    if (!data)
        return QImage();
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // Image data that converts to a null image falls through to the dragged files.
        if (!image.isNull())
            return image;
    }
    const QString file = readableImageFile(data);
    if (file.isEmpty())
        return QImage();
    QImageReader reader(file);
    return reader.read(); // null when it does not decode or passes the reader's allocation limit
}

bool CVColorWell::canAcceptMimeData(const QMimeData *data) const
{
    return isImageDrag(data) || VAColorWell::canAcceptMimeData(data);
}

bool CVColorWell::takeMimeData(const QMimeData *data)
{
    if (!isImageDrag(data))
        return VAColorWell::takeMimeData(data);
    const QImage image = imageFromMimeData(data);
    // An accepted drag can still fail to decode; the brush then stays as it was.
    if (image.isNull())
        return false;
    userChangedBrush(QBrush(image));
    return true;
}
