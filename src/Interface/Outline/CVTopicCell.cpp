/*
 * Forwards topic-only messages to an outline cell that turns out to be a topic cell. Each function
 * goes through one of the two topic() casts, so callers need not test the cell first. On a
 * mismatch the setters drop the message, and the getters answer false, zero or an invalid size.
 */
#include "Interface/Outline/CVTopicCell.h"

#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineCellHandles.h"

namespace CVTopicCell {

namespace {
CVOutlineCell *topic(CVOutlineViewCellProtocol *cell)
{
    // The cast answers null for a null cell as well as for one of another class, so a single test
    // in the caller covers both.
    return dynamic_cast<CVOutlineCell *>(cell);
}
const CVOutlineCell *topic(const CVOutlineViewCellProtocol *cell)
{
    return dynamic_cast<const CVOutlineCell *>(cell);
}
} // namespace

bool isTopicCell(const CVOutlineViewCellProtocol *cell)
{
    return topic(cell) != nullptr;
}

void setRow(CVOutlineViewCellProtocol *cell, CVOutlineRowCellHost *row)
{
    if (CVOutlineCell *t = topic(cell))
        t->setRow(row);
}

void setCheckState(CVOutlineViewCellProtocol *cell, int state)
{
    if (CVOutlineCell *t = topic(cell))
        t->setCheckState(state);
}

void setHandleDrawingMode(CVOutlineViewCellProtocol *cell, int mode)
{
    if (CVOutlineCell *t = topic(cell))
        t->setHandleDrawingMode(mode);
}

void setHeading(CVOutlineViewCellProtocol *cell, const QString &heading)
{
    if (CVOutlineCell *t = topic(cell))
        t->setHeading(heading);
}

QSizeF actualHeadingSize(const CVOutlineViewCellProtocol *cell)
{
    const CVOutlineCell *t = topic(cell);
    // A default QSizeF is -1 by -1, so isValid() tells it from a heading measured as 0 by 0.
    return t ? t->actualHeadingSize() : QSizeF();
}

double headingRenderingWidth(const CVOutlineViewCellProtocol *cell)
{
    const CVOutlineCell *t = topic(cell);
    return t ? t->headingRenderingWidth() : 0;
}

void setHeadingRenderingWidth(CVOutlineViewCellProtocol *cell, double width)
{
    if (CVOutlineCell *t = topic(cell))
        t->setHeadingRenderingWidth(width);
}

double gutterWidthInView(const CVOutlineViewCellProtocol *cell, CVOutlineViewCellHost *view)
{
    const CVOutlineCell *t = topic(cell);
    return t ? t->gutterWidthInView(view) : 0;
}

double handleCenterXOffsetInView(const CVOutlineViewCellProtocol *cell, CVOutlineViewCellHost *view)
{
    const CVOutlineCell *t = topic(cell);
    return t ? t->handleCenterXOffsetInView(view) : 0;
}

QSizeF rowHandleSize(const CVOutlineViewCellProtocol *cell)
{
    const CVOutlineCell *t = topic(cell);
    // A topic cell without handles answers the same invalid size as a cell of another class.
    return t && t->handles() ? t->handles()->rowHandleSize() : QSizeF();
}

} // namespace CVTopicCell
