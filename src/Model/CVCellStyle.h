#pragma once

#include "Varn/Style/VSStyle.h"

class CVColumn;
class CVItem;

// The style of one cell: cascades from its column's style, then its row's
// row style. There is no constructor without them: a cell style without its
// cascade would be a plain style.
class CVCellStyle : public VSStyle {
public:
    CVCellStyle(VSStyleContext *context, CVItem *item, CVColumn *column);

    // A recursive walk passes over the first outline base style it meets, so
    // the base style (reached through both the column and the row) is seen
    // once, after the row's styles.
    int iterateAssociatedStylesIncludeRootRecursivelyContext(const AssociatedStyleCallback &callback, bool includeRoot,
                                                             bool recursively, void *context) override;

protected:
    CVCellStyle(VSStyleContext *context, const StyleList &cascadeStyles);
    ~CVCellStyle() override;
};
