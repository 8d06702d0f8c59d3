/*
 * Keeps a normal and a highlighted image for each of the three handle types, with a printer form
 * derived from the normal one and one size that fits them all. The constructor and the setters
 * store images through one method, which also brings the printer form and the common size up to
 * date. The default images are looked up once and shared by every set.
 */
#include "Editing/CVOutlineCellHandles.h"

#include "Varn/AppKit/VAImage.h"

#include <algorithm>

namespace {

VAImage *loaded(const char *name)
{
    return VAImage::imageNamedInBundle(QString::fromLatin1(name));
}

// The six default images, normal and highlighted for each type.
VAImage *defaultImage(int type, bool highlighted)
{
    // A function static, so the six lookups by name run once, on the first call. The rows must
    // stay in the order of CVRowHandleType, since the type is the index.
    static VAImage *images[3][2] = {
        {loaded("LeafRowHandle"), loaded("LeafRowHandle-Highlighted")},
        {loaded("Collapsed"), loaded("Collapsed-Highlighted")},
        {loaded("Expanded"), loaded("Expanded-Highlighted")},
    };
    // The type is not checked here: callers pass an enum constant or a loop index from 0 to 2.
    return images[type][highlighted ? 1 : 0];
}

bool validType(int type)
{
    return type >= 0 && type < 3;
}

} // namespace

CVOutlineCellHandles::CVOutlineCellHandles()
{
    for (int type = 0; type < 3; ++type) {
        setHandleImageTypeHighlighted(defaultImage(type, false), type, false);
        setHandleImageTypeHighlighted(defaultImage(type, true), type, true);
    }
}

CVOutlineCellHandles::~CVOutlineCellHandles() = default;

CVOutlineCellHandles *CVOutlineCellHandles::defaultOutlineHandles()
{
    static CVOutlineCellHandles *shared = new CVOutlineCellHandles; // for the life of the process
    return shared;
}

VAImage *CVOutlineCellHandles::defaultCollapsedRowHandleImage() { return defaultImage(CollapsedHandle, false); }
VAImage *CVOutlineCellHandles::defaultHighlightedCollapsedRowHandleImage() { return defaultImage(CollapsedHandle, true); }
VAImage *CVOutlineCellHandles::defaultExpandedRowHandleImage() { return defaultImage(ExpandedHandle, false); }
VAImage *CVOutlineCellHandles::defaultHighlightedExpandedRowHandleImage() { return defaultImage(ExpandedHandle, true); }

void CVOutlineCellHandles::setHandleImageTypeHighlighted(VAImage *image, int type, bool highlighted)
{
    if (!validType(type))
        return;
    Images &images = m_handleImages[type];
    VAImage *&slot = highlighted ? images.highlighted : images.normal;
    if (slot == image)
        return;
    slot = image;
    // The printer form follows the normal image alone. A bitmap or null clears it, so a vector
    // image that has been replaced is not still used on paper.
    if (!highlighted)
        images.printer = image && image->isVector() ? image : nullptr;
    updateRowHandleSize();
}

void CVOutlineCellHandles::setHandleImageType(VAImage *image, int type)
{
    setHandleImageTypeHighlighted(image, type, false);
    setHandleImageTypeHighlighted(image, type, true);
}

VAImage *CVOutlineCellHandles::handleImageTypeHighlighted(int type, bool highlighted) const
{
    if (!validType(type))
        return nullptr;
    return highlighted ? m_handleImages[type].highlighted : m_handleImages[type].normal;
}

VAImage *CVOutlineCellHandles::printerImageType(int type) const
{
    // Vector forms print on every kit version this system runs on.
    return validType(type) ? m_handleImages[type].printer : nullptr;
}

// Width and height are maximised separately: images of 10 by 16 and 14 by 9 give 14 by 16, which
// is neither image's own size. A default QSizeF is -1 by -1, so with no images at all the size is
// invalid, not zero.
void CVOutlineCellHandles::updateRowHandleSize()
{
    QSizeF size;
    for (const Images &images : m_handleImages) {
        for (VAImage *image : {images.normal, images.highlighted}) {
            if (!image)
                continue;
            size.setWidth(std::max(size.width(), image->size().width()));
            size.setHeight(std::max(size.height(), image->size().height()));
        }
    }
    m_rowHandleSize = size;
}
