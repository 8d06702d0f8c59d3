#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QSizeF>

class VAImage;

// The row handle images of topic cells: for each handle type (0 leaf,
// 1 collapsed, 2 expanded) a normal and a highlighted image and a printer
// form. Images live as long as the process; the set keeps plain pointers.
class CVOutlineCellHandles : public platform::RefCounted {
public:
    enum CVRowHandleType { LeafHandle = 0, CollapsedHandle = 1, ExpandedHandle = 2 };

    CVOutlineCellHandles(); // the default images
    // The shared set made from the default images.
    static CVOutlineCellHandles *defaultOutlineHandles();
    static VAImage *defaultCollapsedRowHandleImage();
    static VAImage *defaultHighlightedCollapsedRowHandleImage();
    static VAImage *defaultExpandedRowHandleImage();
    static VAImage *defaultHighlightedExpandedRowHandleImage();

    void setHandleImageTypeHighlighted(VAImage *image, int type, bool highlighted);
    void setHandleImageType(VAImage *image, int type);
    VAImage *handleImageTypeHighlighted(int type, bool highlighted) const;
    // The form drawn on paper: the vector form of the normal image (none for a bitmap).
    VAImage *printerImageType(int type) const;
    QSizeF rowHandleSize() const { return m_rowHandleSize; }

protected:
    ~CVOutlineCellHandles() override;

private:
    void updateRowHandleSize();

    struct Images {
        VAImage *normal = nullptr;
        VAImage *highlighted = nullptr;
        VAImage *printer = nullptr;
    };
    Images m_handleImages[3];
    QSizeF m_rowHandleSize;
};
