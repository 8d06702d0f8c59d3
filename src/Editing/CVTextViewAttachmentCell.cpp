#include "Editing/CVTextViewAttachmentCell.h"

CVTextViewAttachmentCell::~CVTextViewAttachmentCell() = default;

QMenu *CVTextViewAttachmentCell::menuForEventInRectOfViewLayoutManager(const QMouseEvent *, const QRectF &,
                                                                      CVTextView *, platform::LayoutManager *)
{
    return nullptr;
}
