/*
 * Gives a cell a style that cascades from its column and its row, and adapts the recursive walk to
 * the base style that both of them lead to.
 */
#include "Model/CVCellStyle.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutlineStyle.h"

namespace {
// A missing item, or a column that is missing or has no style, leaves out its entry, so the list
// holds two, one or no styles. The column comes first.
VSStyle::StyleList cascadeFor(CVItem *item, CVColumn *column)
{
    VSStyle::StyleList styles;
    if (column && column->style())
        styles.append(platform::Ref<VSStyle>(column->style()));
    if (item)
        styles.append(platform::Ref<VSStyle>(item->style()));
    return styles;
}
} // namespace

CVCellStyle::CVCellStyle(VSStyleContext *context, CVItem *item, CVColumn *column)
    : VSStyle(context, cascadeFor(item, column))
{
}

CVCellStyle::CVCellStyle(VSStyleContext *context, const StyleList &cascadeStyles) : VSStyle(context, cascadeStyles)
{
}

CVCellStyle::~CVCellStyle() = default;

int CVCellStyle::iterateAssociatedStylesIncludeRootRecursivelyContext(const AssociatedStyleCallback &callback,
                                                                      bool includeRoot, bool recursively,
                                                                      void *context)
{
    if (!recursively)
        return VSStyle::iterateAssociatedStylesIncludeRootRecursivelyContext(callback, includeRoot, false, context);
    bool passedOver = false;
    // The flag lives for one walk, so each recursive walk skips one outline style anew; a second
    // one met in the same walk does reach the callback.
    AssociatedStyleCallback filter = [&passedOver, &callback](VSStyle *style, void *ctx) {
        if (!passedOver && dynamic_cast<CVOutlineStyle *>(style)) {
            passedOver = true;
            return 0;
        }
        return callback(style, ctx);
    };
    return VSStyle::iterateAssociatedStylesIncludeRootRecursivelyContext(filter, includeRoot, true, context);
}
