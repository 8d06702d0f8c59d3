/*
 * Supplies the default page-break rule: y stands if the cell's minimum height fits above it,
 * otherwise the break moves to the cell's top.
 */
#include "Interface/Outline/CVOutlineViewCell.h"

CVOutlineViewCell::~CVOutlineViewCell() = default;

double CVOutlineViewCell::adjustPageBreakPositionInRectSkipTail(double y, const QRectF &frame, bool)
{
    return frame.top() + minimumHeightForWidth(frame.width()) <= y ? y : frame.top();
}
