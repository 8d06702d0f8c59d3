#pragma once

#include <QSizeF>
#include <QString>

class CVOutlineRowCellHost;
class CVOutlineViewCellHost;
class CVOutlineViewCellProtocol;

// The topic cell's own messages (row, check state, handle mode, heading and
// gutter metrics), sent only to a cell that is a topic cell.
namespace CVTopicCell {
bool isTopicCell(const CVOutlineViewCellProtocol *cell);
void setRow(CVOutlineViewCellProtocol *cell, CVOutlineRowCellHost *row);
void setCheckState(CVOutlineViewCellProtocol *cell, int state);
void setHandleDrawingMode(CVOutlineViewCellProtocol *cell, int mode);
void setHeading(CVOutlineViewCellProtocol *cell, const QString &heading);
QSizeF actualHeadingSize(const CVOutlineViewCellProtocol *cell);
double headingRenderingWidth(const CVOutlineViewCellProtocol *cell);
void setHeadingRenderingWidth(CVOutlineViewCellProtocol *cell, double width);
double gutterWidthInView(const CVOutlineViewCellProtocol *cell, CVOutlineViewCellHost *view);
double handleCenterXOffsetInView(const CVOutlineViewCellProtocol *cell, CVOutlineViewCellHost *view);
QSizeF rowHandleSize(const CVOutlineViewCellProtocol *cell);
} // namespace CVTopicCell
