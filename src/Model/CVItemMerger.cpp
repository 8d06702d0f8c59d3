/*
 * Folds one row into a neighbouring one: cells from the join column on move across, then the
 * children, and the emptied row leaves the tree. The rows' own methods first find the nearest
 * visible neighbour and ask whether a join there would lose content; the merge methods then only
 * choose which row survives. The join does not repeat that content check, so a caller that skips
 * it overwrites cells.
 */
#include "Model/CVItemMerger.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSStyle.h"

using platform::Ref;

bool CVItemMerger::cellBlocksJoin(CVItem *row, CVColumn *column)
{
    const CVObjectValue value = row->valueForColumn(column);
    // A checkbox has its own test: only a checked or indeterminate state counts as content, so an
    // unchecked box never blocks.
    if (column->typeCode() == CVCheckboxColumnType) {
        const int state = value.checkboxState();
        return state == CVItemStateIndeterminate || state == CVItemStateChecked;
    }
    return !column->type()->isEmptyValue(value);
}

bool CVItemMerger::joinIsBlocked(CVItem *survivor, CVItem *going, CVColumn *column)
{
    CVOutline *outline = survivor->outline();
    const qsizetype at = outline->indexOfColumn(column);
    const QList<CVColumn *> columns = outline->columns();
    // This mirrors what join overwrites. With three columns and a join at index 1, the going row
    // is checked in column 0, whose value is not carried over, and the survivor in columns 1 and
    // 2, which are replaced.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        CVColumn *each = columns[i];
        // A column the outline does not hold has every cell checked on the going row, since join
        // then copies none of them.
        if (at == CVOutline::NotFound || i < at) {
            if (cellBlocksJoin(going, each))
                return true;
        } else if (!(each == column && each->typeCode() == CVRichTextColumnType) && cellBlocksJoin(survivor, each)) {
            return true;
        }
    }
    return false;
}

CVItem *CVItemMerger::join(CVItem *survivor, CVItem *going, CVColumn *column)
{
    // A null survivor yields a null outline, which the first test below refuses before the
    // survivor is dereferenced.
    CVOutline *outline = survivor ? survivor->outline() : nullptr;
    // A row cannot take in itself or one of its own ancestors, and both rows
    // must hang in the tree: refused before anything changes.
    if (!outline || !going || going == survivor || going->outline() != outline || !going->parent() || !survivor->parent() ||
        survivor->isDescendantOfItem(going) || !column)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Invalid attempt to join rows that cannot be joined."));
    // Holds the row while it is out of any parent's child list, here and until the return.
    Ref<CVItem> keep(going);
    const bool expanded = survivor->isExpanded() || going->isExpanded();
    outline->startQueuingNotifications();
    const qsizetype first = outline->indexOfColumn(column);
    for (qsizetype c = first; c != CVOutline::NotFound && c < outline->columnCount(); ++c) {
        CVColumn *each = outline->columnAtIndex(c);
        const CVObjectValue value = going->valueForColumn(each);
        if (each->typeCode() != CVRichTextColumnType) {
            survivor->setValueForColumn(value, each);
            continue;
        }
        CVTextStorage *goingText = value.textStorage();
        // Empty text is skipped, so the survivor keeps its own text in this column, unlike the
        // other column types, where an empty value is copied too.
        if (!goingText || goingText->length() == 0)
            continue;
        // Runs at most once: after the move both rows share a parent, and the final removal below
        // asks for the parent afresh.
        if (going->parent() != survivor->parent()) {
            going->parent()->_removeChildItem(going);
            survivor->parent()->_insertChildItemAtIndexDisableStyleNotifications(going, 0, false);
        }
        Ref<VSStyle> style = survivor->createStyleForValueInColumn(each);
        platform::AttributedString start;
        // Only the join column begins with the survivor's text: "ab" and "cd" give "abcd" there,
        // while in a later rich-text column "cd" replaces "ab".
        if (each == column) {
            if (CVTextStorage *own = survivor->valueForColumn(each).textStorage())
                start = own->attributedSubstringFromRange(platform::Range(0, own->length()));
        }
        auto joined = platform::make<CVTextStorage>(start, style.get(), goingText->attributeMap());
        joined->appendAttributedString(goingText->attributedSubstringFromRange(platform::Range(0, goingText->length())));
        survivor->setValueForColumn(joined, each);
    }
    // The children are listed first because removing them changes the list being walked; the
    // second list keeps each alive between its two parents.
    QList<CVItem *> children;
    QList<Ref<CVItem>> keepChildren;
    for (const auto &child : going->children()) {
        children.append(child.get());
        keepChildren.append(child);
    }
    for (CVItem *child : children) {
        going->_removeChildItem(child);
        survivor->_insertChildItemAtIndexDisableStyleNotifications(child, -1, false);
    }
    going->parent()->_removeChildItem(going);
    survivor->setIsExpanded(expanded);
    return survivor;
}

// ---- The rows' entry points

CVItem *CVItem::previousMergeableItemFromColumn(CVColumn *column)
{
    CVItem *above = previousItemUnderHoistedRoot();
    while (above && !above->isVisible())
        above = above->previousItemUnderHoistedRoot();
    // The search ends at the nearest visible row: if that one is blocked the answer is null, and
    // no row further up is tried.
    if (!above || !m_outline || CVItemMerger::joinIsBlocked(above, this, column))
        return nullptr;
    return above;
}

CVItem *CVItem::nextMergeableItemFromColumn(CVColumn *column)
{
    CVItem *below = nextItemUnderHoistedRoot();
    while (below && !below->isVisible())
        below = below->nextItemUnderHoistedRoot();
    if (!below || !m_outline || CVItemMerger::joinIsBlocked(this, below, column))
        return nullptr;
    return below;
}

CVItem *CVItem::mergePreviousItemInColumn(CVItem *item, CVColumn *column)
{
    return CVItemMerger::join(item, this, column);
}

CVItem *CVItem::mergeNextItemInColumn(CVItem *item, CVColumn *column)
{
    return CVItemMerger::join(this, item, column);
}

// An index matching no column, such as -1, exempts nothing, so all cells are checked. Child rows
// are not considered.
bool CVItem::isEmptyEnoughToDeleteExceptIndex(qsizetype columnIndex)
{
    if (!m_outline)
        return true;
    const QList<CVColumn *> columns = m_outline->columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i != columnIndex && CVItemMerger::cellBlocksJoin(this, columns[i]))
            return false;
    }
    return true;
}
