/*
 * Carries out the outline's edits of whole rows, from deleting, grouping and moving to splitting
 * and setting states. Edits check that their rows hang in this outline and queue notifications.
 * They then reduce the rows to the topmost or bottommost ones, or sort them into an order in which
 * they can be moved one by one. Marks and sequence numbers live on the rows themselves, so guard
 * objects clear the marks when a scope ends. Moving a row means removing and inserting it again,
 * with a strong reference to bridge the gap.
 */
#include "Model/CVStructuralEdits.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSStyle.h"

#include <QSet>

#include <algorithm>

using platform::Ref;

namespace {

// Clears the transient marks however the edit ends.
class IndentMarks {
public:
    explicit IndentMarks(const QList<CVItem *> &rows) : m_rows(rows) {}
    ~IndentMarks()
    {
        for (CVItem *row : m_rows)
            row->setHasBeenIndented(false);
    }

private:
    // Held by reference: the list must outlive the guard.
    const QList<CVItem *> &m_rows;
};

// Marks rows for the length of a scope so that isMarkedTree() and firstMarkedParent() can answer
// for them. The marks are cleared before the outline is told that marking has ended.
class RowMarks {
public:
    RowMarks(CVOutline *outline, const QList<CVItem *> &rows) : m_outline(outline), m_rows(rows)
    {
        m_outline->_beginUsingMark();
        CVOutline::_setItemsAsMarked(m_rows, true);
    }
    ~RowMarks()
    {
        CVOutline::_setItemsAsMarked(m_rows, false);
        m_outline->_endUsingMark();
    }

private:
    CVOutline *m_outline;
    const QList<CVItem *> &m_rows;
};

// Holds sorting back for a scope, so that a series of changes is not sorted halfway through.
class SortingPostponed {
public:
    explicit SortingPostponed(CVOutline *outline) : m_outline(outline) { m_outline->incrementTemporaryPostponeSortingCount(); }
    // Destructors are noexcept by default; without noexcept(false) an exception from the decrement
    // would end the process instead of reaching the caller.
    ~SortingPostponed() noexcept(false)
    {
        // Ending the postponement may sort; an exception already on its way
        // out must not be replaced by another one.
        if (std::uncaught_exceptions() > m_exceptions) {
            try {
                m_outline->decrementTemporaryPostponeSortingCount();
            } catch (...) {
            }
        } else {
            m_outline->decrementTemporaryPostponeSortingCount();
        }
    }

private:
    CVOutline *m_outline;
    // The count at construction tells an exception that began inside this scope from one that was
    // already unwinding when the guard was made.
    int m_exceptions = std::uncaught_exceptions();
};

[[noreturn]] void refuse(const QString &reason)
{
    platform::Exception::raise(platform::Exception::InvalidArgumentException, reason);
}

} // namespace

// ---- Helpers

void CVStructuralEdits::checkRowsBelongToOutline(const CVOutline *outline, const QList<CVItem *> &items)
{
    // A null row, a row of another outline and a row without a parent are refused alike. The edits
    // call this before their first change, so a bad list leaves the tree as it was.
    for (const CVItem *row : items) {
        if (!row || row->outline() != outline || !row->parent() || !row->isDescendantOfItem(outline->rootItem()))
            refuse(QStringLiteral("Invalid attempt to edit a row that is not in the outline."));
    }
}

QList<CVItem *> CVStructuralEdits::withoutRepeats(const QList<CVItem *> &items)
{
    QList<CVItem *> result;
    QSet<const CVItem *> seen;
    for (CVItem *row : items) {
        if (!seen.contains(row)) {
            seen.insert(row);
            result.append(row);
        }
    }
    return result;
}

QList<CVItem *> CVStructuralEdits::sequencedAndSorted(CVOutline *outline, const QList<CVItem *> &items,
                                                      int (CVItem::*compare)(const CVItem *) const)
{
    QList<CVItem *> rows = withoutRepeats(items);
    // The comparisons go by sequence number, so the rows must be numbered before they are sorted.
    outline->_sequenceItems(rows);
    // Stable, so rows that compare equal keep the order they were given in.
    std::stable_sort(rows.begin(), rows.end(), [compare](const CVItem *a, const CVItem *b) { return (a->*compare)(b) < 0; });
    return rows;
}

QList<CVItem *> CVStructuralEdits::hoistingLeftWithout(const CVOutline *outline, const QList<CVItem *> &leaving)
{
    QList<CVItem *> kept;
    for (CVItem *hoisted : outline->hoistedItems()) {
        const bool goes = std::any_of(leaving.begin(), leaving.end(),
                                      [hoisted](const CVItem *row) { return hoisted == row || hoisted->isDescendantOfItem(row); });
        // Hoisted rows are stacked, so the first one that goes takes those after it along: with A,
        // B and C hoisted and B leaving, only A is kept.
        if (goes)
            break;
        kept.append(hoisted);
    }
    return kept;
}

// ---- Set operations on rows

void CVOutline::_setItemsAsMarked(const QList<CVItem *> &items, bool marked)
{
    for (CVItem *row : items)
        row->setIsMarked(marked);
}

QList<CVItem *> CVOutline::topItemsFromArray(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return items;
    const QList<CVItem *> rows = CVStructuralEdits::withoutRepeats(items);
    QList<CVItem *> top;
    RowMarks marks(this, rows);
    // Asking the parent leaves the row's own mark out of the answer. Given A, its child B and an
    // unrelated C, B is dropped, and A and C stay in their given order.
    for (CVItem *row : rows) {
        if (!row->parent() || !row->parent()->isMarkedTree())
            top.append(row);
    }
    return top;
}

QList<CVItem *> CVOutline::bottomItemsFromArray(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return items;
    const QList<CVItem *> rows = CVStructuralEdits::withoutRepeats(items);
    QSet<const CVItem *> ancestors;
    {
        RowMarks marks(this, rows);
        // The nearest marked ancestor is enough, because that one reports the next in its own
        // turn. With A above B above C and all three given, C reports B and B reports A, so only C
        // remains.
        for (CVItem *row : rows) {
            if (CVItem *ancestor = row->parent() ? row->parent()->firstMarkedParent() : nullptr)
                ancestors.insert(ancestor);
        }
    }
    QList<CVItem *> bottom;
    for (CVItem *row : rows) {
        if (!ancestors.contains(row))
            bottom.append(row);
    }
    return bottom;
}

QList<CVItem *> CVOutline::parentsOfItems(const QList<CVItem *> &items)
{
    QList<CVItem *> parents;
    QSet<const CVItem *> seen;
    for (CVItem *row : items) {
        // Null rows and rows without a parent add nothing. Parents come out in the order in which
        // their first given child appears.
        CVItem *parent = row ? row->parent() : nullptr;
        if (parent && !seen.contains(parent)) {
            seen.insert(parent);
            parents.append(parent);
        }
    }
    return parents;
}

void CVOutline::_sequenceItems(const QList<CVItem *> &items)
{
    // The rows are flagged first and then numbered from the root down, so the numbers follow the
    // tree and not the given list.
    for (CVItem *row : items)
        row->setShouldIncludeInSequence(true);
    if (m_rootItem)
        m_rootItem->sequenceStartingAtNumber(0);
}

QList<CVItem *> CVOutline::itemsSortedByPosition(const QList<CVItem *> &items)
{
    return CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::ascendingCompareBySequenceNumber);
}

// ---- Edits

void CVOutline::deleteItems(const QList<CVItem *> &items)
{
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    // Descendants leave along with their topmost ancestor, so only the topmost rows need to be
    // taken from their parents.
    const QList<CVItem *> top = topItemsFromArray(items);
    if (top.isEmpty())
        return;
    startQueuingNotifications();
    // Never stay hoisted on a row that leaves the tree; unhoisting first
    // means undo puts the rows back before it hoists them again.
    const QList<CVItem *> kept = CVStructuralEdits::hoistingLeftWithout(this, top);
    // The kept rows are a leading part of the stack, so comparing sizes is enough to see whether
    // the hoisting changes.
    if (kept.size() != m_hoistedItemPointers.size())
        setHoistedItems(kept);
    for (CVItem *row : top)
        row->parent()->removeChildItem(row);
}

CVItem *CVOutline::groupItems(const QList<CVItem *> &items)
{
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    const QList<CVItem *> top = topItemsFromArray(items);
    if (top.isEmpty())
        return nullptr;
    startQueuingNotifications();
    // Outline order decides both which row counts as the last and the order of the children inside
    // the group.
    const QList<CVItem *> rows = itemsSortedByPosition(top);
    CVItem *last = rows.constLast();
    CVItem *parent = last->parent();
    Ref<CVItem> group = newItem();
    // The group goes in at the last row's index while that row is still in place. With a, b, c, d
    // and b and d given, it enters at 3; once b and d have moved into it, the parent holds a, c
    // and the group.
    parent->_insertChildItemAtIndexDisableStyleNotifications(group.get(), parent->indexOfChild(last), false);
    for (CVItem *row : rows) {
        Ref<CVItem> keep(row); // without an undo manager nothing else holds it in between
        row->parent()->_removeChildItem(row);
        group->_addChildItemDisableStyleNotifications(row, false);
    }
    group->_setIsExpandedGenerateItemChangeNotification(true, false);
    // The local reference ends here; from now on the parent's list of children keeps the group
    // alive.
    return group.get();
}

void CVOutline::ungroupItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    for (CVItem *row : items) {
        QList<CVItem *> children;
        // Holds the children between leaving the row and entering its parent.
        QList<Ref<CVItem>> keep;
        for (const auto &child : row->children()) {
            children.append(child.get());
            keep.append(child);
        }
        // Also covers a row given twice: it has no children left the second time.
        if (children.isEmpty())
            continue;
        row->_setChildren({});
        CVItem *parent = row->parent();
        // The children go in directly after their old parent, which stays as their sibling: P
        // holding x and y becomes P, x, y.
        parent->_insertChildItemsAtIndexDisableStyleNotifications(children, parent->indexOfChild(row) + 1, false);
    }
}

void CVOutline::indentItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    const QList<CVItem *> rows = CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::compareByLevelAndSequenceNumber);
    IndentMarks marks(rows);
    for (CVItem *row : rows) {
        CVItem *parent = row->parent();
        const qsizetype index = parent->indexOfChild(row);
        // A first child has no sibling above it to go under, so it stays where it is.
        if (index == 0 || row->hasBeenIndented())
            continue;
        // The sibling above becomes the new parent. With a, b, c and b and c given, b goes under a
        // first; c then finds a directly above it and follows b there.
        CVItem *sibling = parent->children()[size_t(index - 1)].get();
        Ref<CVItem> keep(row);
        parent->_removeChildItem(row);
        sibling->_addChildItemDisableStyleNotifications(row, false);
        row->setHasBeenIndented(true);
        // Expanded, so that the row does not vanish inside a collapsed parent.
        sibling->_setIsExpandedGenerateItemChangeNotification(true, false);
    }
}

void CVOutline::outdentItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // Within one parent the last row goes first, because each is put directly after the parent.
    // With P holding a and b, b lands after P and a then lands between them, which keeps their
    // order.
    const QList<CVItem *> rows =
        CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::compareByAscendingLevelAndDescendingSequenceNumber);
    IndentMarks marks(rows);
    for (CVItem *row : rows) {
        CVItem *parent = row->parent();
        // Children of the root are at the outermost level already and cannot go further out.
        if (parent == m_rootItem.get() || !parent->parent() || row->hasBeenIndented())
            continue;
        const qsizetype index = parent->indexOfChild(row);
        // The siblings below the row become its children, so they still follow it in the outline.
        // With P holding a, b, c and b given, P keeps a, and b comes after P holding c.
        const QList<CVItem *> followers = parent->childrenInRange(platform::Range(index + 1, qsizetype(parent->children().size())));
        const QList<Ref<CVItem>> keep(followers.begin(), followers.end());
        const Ref<CVItem> keepRow(row);
        if (!followers.isEmpty()) {
            parent->_removeChildItems(followers);
            row->_insertChildItemsAtIndexDisableStyleNotifications(followers, -1, false);
        }
        // The row may just have taken in the followers; expanding it keeps them in view.
        row->_setIsExpandedGenerateItemChangeNotification(true, false);
        CVItem *grandparent = parent->parent();
        parent->_removeChildItem(row);
        grandparent->_insertChildItemAtIndexDisableStyleNotifications(row, grandparent->indexOfChild(parent) + 1, false);
        row->setHasBeenIndented(true);
    }
}

void CVOutline::moveUpItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // Rows go from the top down, so that neighbours do not swap with each other. With a, b, c and
    // b and c given, b moves to give b, a, c, and c then moves to give b, c, a.
    for (CVItem *row : CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::ascendingCompareBySequenceNumber)) {
        CVItem *parent = row->parent();
        const qsizetype index = parent->indexOfChild(row);
        if (index > 0) {
            Ref<CVItem> keep(row);
            parent->_removeChildItem(row);
            parent->_insertChildItemAtIndexDisableStyleNotifications(row, index - 1, false);
        }
    }
}

void CVOutline::moveDownItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // Rows go from the bottom up, the mirror of moveUpItems(). With a, b, c and a and b given, b
    // moves to give a, c, b, and a then moves to give c, a, b.
    for (CVItem *row : CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::descendingCompareBySequenceNumber)) {
        CVItem *parent = row->parent();
        const qsizetype index = parent->indexOfChild(row);
        if (index + 1 < qsizetype(parent->children().size())) {
            Ref<CVItem> keep(row);
            parent->_removeChildItem(row);
            // The removal has shifted the next sibling down to index, so index + 1 is the place
            // just past it.
            parent->_insertChildItemAtIndexDisableStyleNotifications(row, index + 1, false);
        }
    }
}

void CVOutline::moveLeftItems(const QList<CVItem *> &items)
{
    if (items.isEmpty())
        return;
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // Unlike outdentItems(), this leaves the later siblings with the old parent. Of two rows in
    // one parent the later goes first, since each is put directly after that parent and the
    // earlier one then lands in front of it.
    for (CVItem *row :
         CVStructuralEdits::sequencedAndSorted(this, items, &CVItem::compareByDescendingLevelAndDescendingSequenceNumber)) {
        CVItem *parent = row->parent();
        CVItem *grandparent = parent->parent();
        // A child of the root has no grandparent to move to.
        if (!grandparent)
            continue;
        Ref<CVItem> keep(row);
        parent->_removeChildItem(row);
        grandparent->_insertChildItemAtIndexDisableStyleNotifications(row, grandparent->indexOfChild(parent) + 1, false);
    }
}

void CVOutline::moveItemsToParentAtIndex(const QList<CVItem *> &items, CVItem *parent, qsizetype index)
{
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    if (!parent || parent->outline() != this || (parent != m_rootItem.get() && !parent->isDescendantOfItem(m_rootItem.get())))
        refuse(QStringLiteral("Invalid attempt to move rows to a parent that is not in the outline."));
    const QList<CVItem *> top = topItemsFromArray(items);
    for (const CVItem *row : top) {
        // A row cannot hang below itself. This is checked for all rows before the first one is
        // removed.
        if (parent == row || parent->isDescendantOfItem(row))
            refuse(QStringLiteral("Invalid attempt to move rows into one of themselves."));
    }
    if (top.isEmpty())
        return;
    startQueuingNotifications();
    const QList<CVItem *> rows = itemsSortedByPosition(top);
    const qsizetype count = qsizetype(parent->children().size());
    // An index outside 0 to count stands for the end.
    if (index < 0 || index > count)
        index = count;
    // The index counts children with the moving rows still in place, so it goes stale once they
    // are removed. The first child at or after it that stays is remembered instead. With a, b, c,
    // d and a and b moving to index 3, the anchor is d; it sits at 1 after the removal, and the
    // result is c, a, b, d.
    CVItem *anchor = nullptr;
    if (index < count) {
        RowMarks marks(this, rows);
        for (qsizetype i = index; i < count && !anchor; ++i) {
            CVItem *child = parent->children()[size_t(i)].get();
            // The parent is neither a moving row nor below one, as checked above, so a mark found
            // here can only come from the child itself.
            if (!child->isMarkedTree())
                anchor = child;
        }
    }
    const QList<Ref<CVItem>> keep(rows.begin(), rows.end());
    for (CVItem *row : rows)
        row->parent()->_removeChildItem(row);
    // Without an anchor no staying child follows, so the rows go to the end.
    const qsizetype position = anchor ? parent->indexOfChild(anchor) : qsizetype(parent->children().size());
    // Declared after the strong references, so it ends before them: any sorting runs while the
    // rows are still held.
    SortingPostponed postponed(this);
    parent->_insertChildItemsAtIndexDisableStyleNotifications(rows, position, false);
}

CVItem *CVOutline::splitItemColumnAtIndexAddNewItemToChildren(CVItem *item, CVColumn *column, qsizetype index, bool addToChildren)
{
    if (!column)
        return nullptr;
    CVStructuralEdits::checkRowsBelongToOutline(this, {item});
    startQueuingNotifications();
    Ref<CVItem> added = newItem();
    // When a step fails, the new row is taken out of the tree before the exception goes on to the
    // caller.
    try {
        CVItem *parent = item->parent();
        parent->_insertChildItemAtIndexDisableStyleNotifications(added.get(), parent->indexOfChild(item) + 1, false);
        added->setupDefaultStyles(true);
        const qsizetype first = indexOfColumn(column);
        // The split column and those after it are carried over to the new row; columns before it
        // stay as they are. A column that is not in the outline skips the loop.
        for (qsizetype c = first; c != NotFound && c < columnCount(); ++c) {
            CVColumn *each = columnAtIndex(c);
            const CVObjectValue value = item->valueForColumn(each);
            // Only text can be divided. Other values move over whole, leaving an empty value
            // behind.
            if (each->typeCode() != CVRichTextColumnType) {
                added->setValueForColumn(value, each);
                item->setValueForColumn(CVObjectValue(), each);
                continue;
            }
            CVTextStorage *text = value.textStorage();
            const qsizetype length = text ? text->length() : 0;
            // Only the split column is cut at index; later text columns are cut at 0 and so move
            // whole. "Hello world" cut at 5 leaves "Hello" and carries " world". A negative index
            // counts as 0, and one at or past the end carries nothing.
            const qsizetype split = each == column ? std::max<qsizetype>(index, 0) : 0;
            platform::AttributedString carried;
            if (split < length) {
                item->setValueForColumn(platform::make<CVTextStorage>(text->attributedSubstringFromRange(platform::Range(0, split)),
                                                                      text->baseStyle(), text->attributeMap()),
                                        each);
                carried = text->attributedSubstringFromRange(platform::Range(split, length - split));
            }
            Ref<VSStyle> style = added->createStyleForValueInColumn(each);
            // Set even when nothing is carried, so the new row gets a text, if an empty one, on
            // its own base style.
            added->setValueForColumn(platform::make<CVTextStorage>(carried, style.get(), text ? text->attributeMap() : nullptr), each);
        }
        // The new row began as the next sibling and now becomes the item's first child; the local
        // reference holds it in between.
        if (addToChildren) {
            added->parent()->_removeChildItem(added.get());
            item->_insertChildItemAtIndexDisableStyleNotifications(added.get(), 0, false);
        }
        // Flushed inside the try, so an exception raised while notifying also takes the new row
        // out again.
        flushQueuedNotifications();
    } catch (...) {
        if (CVItem *parent = added->parent())
            parent->_removeChildItem(added.get());
        throw;
    }
    return added.get();
}

void CVOutline::setStateForItemsColumn(int state, const QList<CVItem *> &items, CVColumn *column)
{
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // With a summary in the column, an ordinary state goes only to the bottommost of the given
    // rows. The None and Recompute states go to each given row once, ancestors included.
    const bool summarised = column && column->summaryClass() && state != CVItemStateNone && state != CVItemStateRecompute;
    for (CVItem *row : summarised ? bottomItemsFromArray(items) : CVStructuralEdits::withoutRepeats(items))
        row->setStateInColumn(state, column);
}

void CVOutline::toggleStateOfItemsColumn(const QList<CVItem *> &items, CVColumn *column)
{
    CVStructuralEdits::checkRowsBelongToOutline(this, items);
    startQueuingNotifications();
    // Keeps sorting from running between two toggles.
    SortingPostponed postponed(this);
    for (CVItem *row : bottomItemsFromArray(items))
        row->toggleStateInColumn(column);
}
