#include "Interface/Outline/CVTopicCell.h"

#include "Editing/CVOutlineViewCellProtocol.h"

// Until the editing layer's topic cell lands, no cell is a topic cell: rows
// keep their heading and state themselves, and the handle has a fixed size.
namespace CVTopicCell {

bool isTopicCell(const CVOutlineViewCellProtocol *)
{
    return false;
}

void setRow(CVOutlineViewCellProtocol *, CVOutlineRowCellHost *) {}
void setCheckState(CVOutlineViewCellProtocol *, int) {}
void setHandleDrawingMode(CVOutlineViewCellProtocol *, int) {}
void setHeading(CVOutlineViewCellProtocol *, const QString &) {}

QSizeF actualHeadingSize(const CVOutlineViewCellProtocol *)
{
    return {};
}

double headingRenderingWidth(const CVOutlineViewCellProtocol *)
{
    return 0;
}

void setHeadingRenderingWidth(CVOutlineViewCellProtocol *, double) {}

double gutterWidthInView(const CVOutlineViewCellProtocol *, CVOutlineViewCellHost *)
{
    return 0;
}

double handleCenterXOffsetInView(const CVOutlineViewCellProtocol *, CVOutlineViewCellHost *)
{
    return 0;
}

QSizeF rowHandleSize(const CVOutlineViewCellProtocol *)
{
    return QSizeF(9, 9);
}

} // namespace CVTopicCell
