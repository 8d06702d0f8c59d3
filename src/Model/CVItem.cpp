/*
 * Implements one row of an outline tree: a node that holds references to its children, a bare
 * pointer to its parent and a bare pointer to its outline. Tree edits register their undo inverse,
 * change the children array, relink the row through _setParentDisableStyleNotifications, and then
 * report the change. A report that the outline does not take at once becomes a flag on the row
 * plus marks on the rows above it. generateChangeNotifications later follows those marks down from
 * the top, helped by a file-level table of marked children. Column values take a similar path
 * through setValueForColumn, which can pass them on to the rows below.
 */
#include "Model/CVItem.h"
#include "Platform/Foundation/LongOperation.h"

#include "Model/CVColumn.h"
#include "Model/CVHeading.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Model/CVValue.h"
#include "Varn/Style/VSStyle.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <typeinfo>

using platform::Ref;

namespace {
// Compares instead of subtracting, and in 64 bits, so that an int level and a quint32 sequence
// number both fit without wrapping. The result is exactly -1, 0 or 1, so the descending
// comparisons can simply negate it.
int compareInts(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The summary is recognised by the address of its shared instance. A null column answers false.
bool isStateSummarisedCheckbox(const CVColumn *column)
{
    return column && column->typeCode() == CVCheckboxColumnType && column->summaryClass() == CVStateSummary::shared();
}

// Per marked row, the children marked under it since its last visit by a
// flush, so that a parent of many children visits those without looking at
// every child. Both held: a row left the tree with its marks keeps them.
struct MarkedChildren {
    // The table is keyed by the bare address of this row; the reference keeps the row alive, so
    // the address cannot pass to another row while the entry stands.
    Ref<CVItem> parent;
    std::vector<Ref<CVItem>> children;
};
// One table serves the rows of all outlines. An entry goes when its row is flushed by
// generateChangeNotifications or when _forgetMarkedChildrenOfOutline drops it; until then it keeps
// the listed rows alive.
QHash<const CVItem *, MarkedChildren> g_markedChildren;
} // namespace

CVItem::CVItem(CVOutline *outline, const QString &identifier) : m_identifier(identifier)
{
    // A new row has no parent yet, so the outline is told that it is out of the tree. The matching
    // joined notice comes when the row gets a parent, is detached from the outline, or dies.
    _setOutline(outline);
    if (m_outline)
        m_outline->_rowLeftTree(this);
}

VFXMLElement *CVItem::conduitSettings() const
{
    return m_conduitSettings.get();
}

void CVItem::setConduitSettings(VFXMLElement *settings)
{
    m_conduitSettings = settings;
}

CVItem::~CVItem()
{
    if (m_outline) {
        m_outline->_rowJoinedTree(this);
        m_outline->_forgetChildStateCounts(this);
    }
    // Registering null under the identifier gives it up. Without this the registry would go on
    // naming a row that is gone.
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->registerItemForIdentifier(nullptr, m_identifier.toString());
    // A child can outlive its parent, for instance in an undo step that holds it. Its parent
    // pointer owns nothing, so it is cleared here, but just where it still names this row.
    for (const auto &child : m_children) {
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
    _forgetStyles();
    // The last child first: a tree goes away in the reverse of the order it
    // was made in, so the styles shared by many rows (a column's, a note
    // column's) lose their latest dependents and listeners first, at the
    // end of their lists, instead of being searched and compacted.
    while (!m_children.empty())
        m_children.pop_back();
}

void CVItem::_setOutline(CVOutline *outline)
{
    // Set before the section flag below, since setChildrenAreSections finds the undo manager and
    // the root row through the outline.
    m_outline = outline;
    if (outline && outline->rootItem() == this)
        setChildrenAreSections(true);
    for (const auto &child : m_children)
        child->_setOutline(outline);
}

// Cuts the row and its whole subtree off from the outline. The notices and the identifier go out
// first, as they need the outline pointer that is cleared afterwards.
void CVItem::_detachFromOutline()
{
    if (m_outline)
        m_outline->_rowJoinedTree(this);
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->registerItemForIdentifier(nullptr, m_identifier.toString());
    m_outline = nullptr;
    m_identifierRegisteredWithOutline = false;
    for (const auto &child : m_children)
        child->_detachFromOutline();
}

CVDocumentInterface *CVItem::document() const
{
    return m_outline ? m_outline->document() : nullptr;
}

platform::UndoManager *CVItem::undoManager() const
{
    return m_outline ? m_outline->undoManager() : nullptr;
}

void CVItem::setLevel(int level)
{
    // Carries on through the subtree, so that each row below ends one level deeper than its parent
    // after a move.
    m_level = level;
    for (const auto &child : m_children)
        child->setLevel(level + 1);
}

QList<CVItem *> CVItem::childrenInRange(platform::Range range) const
{
    QList<CVItem *> result;
    const qsizetype count = qsizetype(m_children.size());
    // The range is clipped at both ends of the array, so one that reaches too far yields fewer
    // rows, or none, and no error.
    for (qsizetype i = std::max<qsizetype>(range.location, 0); i < count && i < range.end(); ++i)
        result.append(m_children[size_t(i)].get());
    return result;
}

qsizetype CVItem::indexOfChild(const CVItem *child) const
{
    // The remembered index is believed only when that slot really holds the child, because it is
    // stale between a change of the array and the renumbering. Otherwise the search below decides,
    // and a row that is no child gives NotFound.
    if (child && child->m_parent == this && child->m_indexInParent < m_children.size() &&
        m_children[child->m_indexInParent].get() == child)
        return qsizetype(child->m_indexInParent);
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child)
            return qsizetype(i);
    }
    return NotFound;
}

// Must follow each insertion or erasure with the lowest changed index; rows before it have not
// shifted. Sibling lookups and the ordering of marked rows in a flush use these indexes.
void CVItem::_renumberChildrenFrom(qsizetype index)
{
    for (size_t i = size_t(std::max<qsizetype>(index, 0)); i < m_children.size(); ++i)
        m_children[i]->m_indexInParent = quint32(i);
}

// ---- Tree queries

bool CVItem::isDescendantOfItem(const CVItem *item) const
{
    // Starts at the parent, so a row is not its own descendant; insertion therefore tests that
    // case separately when it refuses cycles.
    for (const CVItem *ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == item)
            return true;
    }
    return false;
}

QList<CVItem *> CVItem::pathFromRoot() const
{
    QList<CVItem *> path;
    // Stops before the row without a parent, so the root is left out. With root, A and B nested in
    // that order, the path of B is A, B, and the path of the root is empty.
    for (CVItem *row = const_cast<CVItem *>(this); row && row->m_parent; row = row->m_parent)
        path.prepend(row);
    return path;
}

CVItem *CVItem::previousSibling() const
{
    if (!m_parent)
        return nullptr;
    const qsizetype index = m_parent->indexOfChild(this);
    return index != NotFound && index > 0 ? m_parent->m_children[size_t(index - 1)].get() : nullptr;
}

CVItem *CVItem::nextSibling() const
{
    if (!m_parent)
        return nullptr;
    const qsizetype index = m_parent->indexOfChild(this);
    return index != NotFound && index + 1 < qsizetype(m_parent->m_children.size()) ? m_parent->m_children[size_t(index + 1)].get()
                                                                                   : nullptr;
}

// Next row from top to bottom: the first child, else the next sibling of the nearest row at or
// above this one that has one. If A holds B and C and is followed by D, the order is A, B, C, D
// and then null.
CVItem *CVItem::nextItem() const
{
    if (hasChildren())
        return firstChild();
    for (const CVItem *row = this; row; row = row->m_parent) {
        if (CVItem *next = row->nextSibling())
            return next;
    }
    return nullptr;
}

// The reverse of nextItem: the deepest last row under the previous sibling, else the parent. A
// parent that has no parent itself is the root, which is not a row to step to, so the first row
// answers null.
CVItem *CVItem::previousItem() const
{
    if (CVItem *previous = previousSibling())
        return previous->lastItem();
    if (m_parent && m_parent->m_parent)
        return m_parent;
    return nullptr;
}

CVItem *CVItem::nextItemUnderHoistedRoot() const
{
    const CVItem *hoisted = m_outline ? m_outline->hoistedRootItem() : nullptr;
    if (hasChildren())
        return firstChild();
    // The climb ends at the hoisted row before its next sibling is asked for, which keeps the step
    // inside the hoisted branch. With nothing hoisted the pointer is null and this goes as far as
    // nextItem does.
    for (const CVItem *row = this; row && row != hoisted; row = row->m_parent) {
        if (CVItem *next = row->nextSibling())
            return next;
    }
    return nullptr;
}

CVItem *CVItem::previousItemUnderHoistedRoot() const
{
    const CVItem *hoisted = m_outline ? m_outline->hoistedRootItem() : nullptr;
    if (this == hoisted)
        return nullptr;
    if (CVItem *previous = previousSibling())
        return previous->lastItem();
    // The hoisted row is a border like the root: its first child has no previous row.
    if (m_parent && m_parent->m_parent && m_parent != hoisted)
        return m_parent;
    return nullptr;
}

// Follows the last child down to a leaf. A row without children returns itself, which previousItem
// relies on when the previous sibling is a leaf.
CVItem *CVItem::lastItem() const
{
    const CVItem *row = this;
    while (row->hasChildren())
        row = row->m_children.back().get();
    return const_cast<CVItem *>(row);
}

// Counts the rows below and leaves out this row: a row with two children, one of which has a
// child, gives 3.
qsizetype CVItem::recursiveChildrenCount() const
{
    qsizetype count = qsizetype(m_children.size());
    for (const auto &child : m_children)
        count += child->recursiveChildrenCount();
    return count;
}

// The argument is the depth to give this row, and a leaf returns it unchanged. Called with 0 on a
// row that has children and grandchildren but nothing deeper, it gives 2.
int CVItem::maximumDepth(int depth) const
{
    int result = depth;
    for (const auto &child : m_children)
        result = std::max(result, child->maximumDepth(depth + 1));
    return result;
}

// Visits the rows below from top to bottom and returns the first one for which the callback
// answers true; the row itself is not offered. The walk runs over the live arrays, so the callback
// must not insert or remove children.
CVItem *CVItem::iterateDescendents(const std::function<bool(CVItem *)> &callback) const
{
    for (const auto &child : m_children) {
        if (callback(child.get()))
            return child.get();
        if (CVItem *found = child->iterateDescendents(callback))
            return found;
    }
    return nullptr;
}

CVItem *CVItem::lastChildItemWithName(const QString &name) const
{
    // Searched from the end, so of several children with the same text the last one is found.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->stringValueForOutlineColumn() == name)
            return it->get();
    }
    return nullptr;
}

bool CVItem::isVisible() const
{
    QList<CVItem *> path = pathFromRoot();
    CVItem *hoisted = nullptr;
    if (m_outline && !m_outline->hoistedItems().isEmpty()) {
        // Only the innermost hoisted row matters. The hoisted row itself and rows outside its
        // branch count as hidden; for the rest the path is cut to begin at the hoisted row.
        hoisted = m_outline->hoistedItems().constLast();
        const qsizetype index = path.indexOf(hoisted);
        if (hoisted == this || index < 0)
            return false;
        path = path.mid(index);
    }
    // The last entry is the row itself, whose own expansion does not matter: for the path A, B, C
    // just A and B must be open. A hoisted row counts as open even when it is collapsed.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (!path[i]->isExpanded() && path[i] != hoisted)
            return false;
    }
    return true;
}

void CVItem::reveal()
{
    if (isVisible())
        return;
    // Queuing starts before the first ancestor opens, because _reveal may change a whole chain of
    // rows.
    if (m_outline)
        m_outline->startQueuingNotifications();
    _reveal();
}

void CVItem::_reveal()
{
    if (!m_parent)
        return;
    // Opens the parent and then climbs from there, so the row's own expansion stays as it was.
    m_parent->setIsExpanded(true);
    m_parent->_reveal();
}

// ---- Expansion and sections

void CVItem::_setIsExpandedGenerateItemChangeNotification(bool flag, bool notify)
{
    if (m_isExpanded == flag)
        return;
    // Without notify the flag changes silently: no notice goes out, and the row is not marked as
    // modified since the last sync.
    m_isExpanded = flag;
    if (notify)
        itemDidChange();
}

void CVItem::setIsExpandedUpdateRecursively(bool flag, bool recursively)
{
    setIsExpanded(flag);
    platform::longOperationProgress();
    if (recursively) {
        for (const auto &child : m_children)
            child->setIsExpandedUpdateRecursively(flag, true);
    }
}

void CVItem::setNoteExpanded(bool flag)
{
    if (m_noteExpanded == flag)
        return;
    m_noteExpanded = flag;
    itemDidChange();
}

// Keeps the rule that a row whose children are sections stands under parents whose children are
// sections too. Setting the flag therefore goes up to the parent first, and clearing it goes down
// to the children first, so the rule also holds between the steps. The root can never lose the
// flag; trying raises an exception.
void CVItem::setChildrenAreSections(bool flag)
{
    if (m_childrenAreSections == flag)
        return;
    const bool isRoot = m_outline && m_outline->rootItem() == this;
    if (flag) {
        if (m_parent)
            m_parent->setChildrenAreSections(true);
    } else {
        if (isRoot)
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QCoreApplication::translate("CVItem", "Invalid attempt to set the root item's children to not be sections."));
        for (const auto &child : m_children)
            child->setChildrenAreSections(false);
    }
    _setChildrenAreSectionsExactly(flag);
}

void CVItem::_setChildrenAreSectionsExactly(bool flag)
{
    // Past this check the old flag is known to be the opposite of the new one, which is what the
    // inverse captures. A replay that finds the flag already right registers nothing.
    if (m_childrenAreSections == flag)
        return;
    // Every row the change reached registered its own inverse, so each one
    // restores only its flag: replayed while the row still hangs elsewhere
    // (the inverse of a move), it must not climb into that parent.
    cvundo::registerInverse<CVItem>(undoManager(), this, [old = !flag](CVItem &self) { self._setChildrenAreSectionsExactly(old); });
    m_childrenAreSections = flag;
    itemDidChange();
}

// ---- Marks

bool CVItem::isMarkedTree() const
{
    return firstMarkedParent() != nullptr;
}

// Begins with the row itself, so a marked row is its own answer; otherwise the nearest marked row
// above it is found.
CVItem *CVItem::firstMarkedParent() const
{
    for (const CVItem *row = this; row; row = row->m_parent) {
        if (row->m_isMarked)
            return const_cast<CVItem *>(row);
    }
    return nullptr;
}

// Looks from the index towards the end first and then backwards from just before it. With five
// children, index 2 and rows 2 to 4 marked, it tries 2, 3, 4 and then 1 and 0. A mark on this row
// or above it marks the children too, so the result is then null.
CVItem *CVItem::previousUnmarkedChildFromIndex(qsizetype index) const
{
    const qsizetype count = qsizetype(m_children.size());
    for (qsizetype i = std::max<qsizetype>(index, 0); i < count; ++i) {
        if (!m_children[size_t(i)]->isMarkedTree())
            return m_children[size_t(i)].get();
    }
    for (qsizetype i = std::min(index, count) - 1; i >= 0; --i) {
        if (!m_children[size_t(i)]->isMarkedTree())
            return m_children[size_t(i)].get();
    }
    return nullptr;
}

bool CVItem::hasBeenIndented() const
{
    // Counts for the whole branch: a row also answers true when some row above it has been
    // indented.
    for (const CVItem *row = this; row; row = row->m_parent) {
        if (row->m_hasBeenIndented)
            return true;
    }
    return false;
}

// ---- Sequencing

void CVItem::setShouldIncludeInSequence(bool flag)
{
    if (!flag) {
        m_shouldIncludeInSequence = false;
        return;
    }
    // Flags the rows above as well, since sequenceStartingAtNumber goes down only through flagged
    // children. The climb may stop at the first flagged row because its parents were flagged along
    // with it.
    for (CVItem *row = this; row && !row->m_shouldIncludeInSequence; row = row->m_parent)
        row->m_shouldIncludeInSequence = true;
}

// Numbers this row and its flagged descendants from top to bottom and returns the next free
// number. Started at 5 on a row with one flagged leaf child, the row gets 5, the child 6, and 7 is
// returned. The flags are used up on the way, so a new numbering needs them set again.
quint32 CVItem::sequenceStartingAtNumber(quint32 number)
{
    m_sequenceNumber = number;
    m_shouldIncludeInSequence = false;
    quint32 next = number + 1;
    for (const auto &child : m_children) {
        if (child->m_shouldIncludeInSequence)
            next = child->sequenceStartingAtNumber(next);
    }
    return next;
}

int CVItem::ascendingCompareByLevel(const CVItem *other) const
{
    return compareInts(m_level, other->m_level);
}

int CVItem::descendingCompareByLevel(const CVItem *other) const
{
    return -ascendingCompareByLevel(other);
}

int CVItem::ascendingCompareBySequenceNumber(const CVItem *other) const
{
    return compareInts(m_sequenceNumber, other->m_sequenceNumber);
}

int CVItem::descendingCompareBySequenceNumber(const CVItem *other) const
{
    return -ascendingCompareBySequenceNumber(other);
}

int CVItem::compareByLevelAndSequenceNumber(const CVItem *other) const
{
    // Level decides and the sequence number breaks ties: level 1 with number 9 comes before level
    // 2 with number 3.
    const int c = ascendingCompareByLevel(other);
    return c ? c : ascendingCompareBySequenceNumber(other);
}

int CVItem::compareByAscendingLevelAndDescendingSequenceNumber(const CVItem *other) const
{
    // Shallow rows still come first, but within one level the order is turned round, so number 8
    // precedes number 3.
    const int c = ascendingCompareByLevel(other);
    return c ? c : descendingCompareBySequenceNumber(other);
}

int CVItem::compareByDescendingLevelAndAscendingSequenceNumber(const CVItem *other) const
{
    const int c = descendingCompareByLevel(other);
    return c ? c : ascendingCompareBySequenceNumber(other);
}

int CVItem::compareByDescendingLevelAndDescendingSequenceNumber(const CVItem *other) const
{
    // The exact reverse of compareByLevelAndSequenceNumber. Deeper rows come first, so a row is
    // reached before its parent.
    const int c = descendingCompareByLevel(other);
    return c ? c : descendingCompareBySequenceNumber(other);
}

// ---- Children

void CVItem::insertChildItemAtIndex(CVItem *child, qsizetype index)
{
    if (m_outline)
        m_outline->startQueuingNotifications();
    _insertChildItemAtIndexDisableStyleNotifications(child, index, false);
}

void CVItem::insertChildItemsAtIndex(const QList<CVItem *> &children, qsizetype index)
{
    if (children.isEmpty())
        return;
    // Queuing is started once for the whole batch, before the first row goes in.
    if (m_outline)
        m_outline->startQueuingNotifications();
    _insertChildItemsAtIndexDisableStyleNotifications(children, index, false);
}

void CVItem::removeChildItem(CVItem *child)
{
    if (m_outline)
        m_outline->startQueuingNotifications();
    _removeChildItem(child);
    // Done after the removal, so that the merge deals with the children that remain.
    if (m_outline && m_outline->autogenerateLevelStyles())
        _mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(1, true, true);
}

void CVItem::removeChildItems(const QList<CVItem *> &children)
{
    if (children.isEmpty())
        return;
    if (m_outline)
        m_outline->startQueuingNotifications();
    _removeChildItems(children);
    if (m_outline && m_outline->autogenerateLevelStyles())
        _mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(1, true, true);
}

void CVItem::_insertChildItemAtIndexDisableStyleNotifications(CVItem *child, qsizetype index, bool disable)
{
    // A row hangs in one children array only; inserting one that still has a
    // parent would put it in two.
    if (!child || child->m_parent || child == this || isDescendantOfItem(child) || (m_outline && m_outline->rootItem() == child))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Invalid attempt to insert a row that is already in a tree."));
    // Taken before the row is linked and captured by the inverse below, so the row stays alive for
    // as long as the undo step can be replayed.
    Ref<CVItem> retained(child);
    platform::UndoManager *um = undoManager();
    cvundo::registerInverse<CVItem>(um, this, [retained](CVItem &self) { self.removeChildItem(retained.get()); });
    const qsizetype count = qsizetype(m_children.size());
    // An index below 0 or at or beyond the count means the end: with three children, both -1 and 7
    // become 3. The settled index is also the one reported afterwards.
    if (index < 0 || index >= count)
        index = count;
    m_children.insert(m_children.begin() + index, retained);
    _renumberChildrenFrom(index);
    // A replayed insertion puts the row back at a recorded place; marking the children for sorting
    // could move it away again.
    if (!cvundo::isUndoingOrRedoing(um))
        setChildrenNeedSortingRecursivelyChangingChild(true, false, child);
    child->_setParentDisableStyleNotifications(this, disable);
    _summaryValuesNeedRecalculation(false);
    if (m_outline)
        CVOutlineChildWasInsertedAt(m_outline, this, index);
    // Reported from the index on, because the new row and those it pushed down may show other
    // heading numbers.
    childrenDidChange(index);
}

void CVItem::_addChildItemDisableStyleNotifications(CVItem *child, bool disable)
{
    _insertChildItemAtIndexDisableStyleNotifications(child, -1, disable);
}

void CVItem::_insertChildItemsAtIndexDisableStyleNotifications(const QList<CVItem *> &children, qsizetype index, bool disable)
{
    const qsizetype count = qsizetype(m_children.size());
    if (index < 0 || index > count)
        index = count;
    // The index grows with each row, which keeps the given order: X and Y inserted at 1 into A, B
    // give A, X, Y, B. Each row registers its own inverse.
    for (CVItem *child : children)
        _insertChildItemAtIndexDisableStyleNotifications(child, index++, disable);
}

void CVItem::_removeChildItem(CVItem *child)
{
    // Checked before the inverse is registered, so a refused removal leaves no undo step.
    const qsizetype index = indexOfChild(child);
    if (index == NotFound)
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Invalid attempt to remove a row that is not a child."));
    // The children array may hold the last reference, and the row is still used after it is erased
    // there.
    Ref<CVItem> retained(child);
    // Remembers the exact index, so undo returns the row to its old place, this time with style
    // notifications disabled.
    cvundo::registerInverse<CVItem>(undoManager(), this, [retained, index](CVItem &self) {
        self._insertChildItemAtIndexDisableStyleNotifications(retained.get(), index, true);
    });
    m_children.erase(m_children.begin() + index);
    _renumberChildrenFrom(index);
    child->_setParentDisableStyleNotifications(nullptr, false);
    // The flag tells the summaries that the last child has gone, so there is nothing left to
    // compute from.
    _summaryValuesNeedRecalculation(m_children.empty());
    if (m_outline)
        CVOutlineChildWasRemovedAt(m_outline, this, index);
    childrenDidChange(index);
}

void CVItem::_removeChildItems(const QList<CVItem *> &children)
{
    // Goes from the last row to the first. Undo replays in reverse and so inserts in list order:
    // after B at 1 and C at 2 are removed from A, B, C, B returns to 1 first, and then index 2 is
    // right for C.
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        _removeChildItem(children[i]);
}

// Replaces the whole array as a single undo step, where inserting and removing rows one at a time
// would register a step for each.
void CVItem::_setChildren(const QList<CVItem *> &children)
{
    QList<CVItem *> old;
    // The array is cleared below while the bare pointers stay in use, so these references keep the
    // old rows alive, including those that are also in the new list. The inverse takes a copy for
    // the same reason.
    QList<Ref<CVItem>> oldRetained;
    for (const auto &child : m_children) {
        old.append(child.get());
        oldRetained.append(child);
    }
    cvundo::registerInverse<CVItem>(undoManager(), this, [oldRetained](CVItem &self) {
        QList<CVItem *> rows;
        for (const auto &row : oldRetained)
            rows.append(row.get());
        self._setChildren(rows);
    });
    const bool wasEmpty = m_children.empty();
    // All old rows lose their parent before the new list is linked, so a row found in both lists
    // leaves and joins like the others.
    for (qsizetype i = old.size() - 1; i >= 0; --i)
        old[i]->_setParentDisableStyleNotifications(nullptr, false);
    m_children.clear();
    for (CVItem *child : children)
        m_children.emplace_back(child);
    _renumberChildrenFrom(0);
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        (*it)->_setParentDisableStyleNotifications(this, false);
    // True only when the change emptied the array; a row that had no children before has not lost
    // its last one.
    _summaryValuesNeedRecalculation(m_children.empty() && !wasEmpty);
    childrenDidChange(0);
}

// The one place where a row's parent changes. Identifiers, child state counts, sorting marks,
// queued changes, level, section flag, styles and summaries are brought in line here, and several
// steps depend on whether the parent pointer still holds the old value.
void CVItem::_setParentDisableStyleNotifications(CVItem *parent, bool disable)
{
    // Worked out before the parent changes, as it asks whether the row had none. A row put under a
    // branch that is itself unregistered waits; it is registered along with that branch when the
    // branch joins the tree.
    const bool mustRegister = !m_parent && parent && (parent->m_identifierRegisteredWithOutline || (m_outline && parent == m_outline->rootItem()));
    // Promised styles are made where they are before the row moves, so that
    // relinking them tells what it always told.
    if (parent != m_parent && m_rowStyleCounted)
        _makeCountedStyles();
    // Must run while the parent pointer is still set: for a row without a parent,
    // _recursivelyDeregisterItemIdentifiers clears the flag but leaves the registry entry.
    if (!parent && m_parent)
        _recursivelyDeregisterItemIdentifiers();
    // The parents' counts of child states follow the row.
    const bool moving = parent != m_parent;
    // The old parent gives the row up before the pointer changes and the new parent takes it on
    // afterwards. Setting the same parent again touches neither count.
    if (m_outline && moving)
        m_outline->_childJoinedOrLeft(this, m_parent, false);
    m_parent = parent;
    if (m_outline && moving)
        m_outline->_childJoinedOrLeft(this, parent, true);
    // Rows that still need sorting bring their marks along.
    if (parent && (m_descendantsNeedSorting || (m_childrenNeedSorting && !m_children.empty())))
        _markAncestorsForSorting();
    // And rows with changes still to announce bring theirs (listed again under the new parent).
    if (moving)
        m_listedAsMarked = false;
    if (parent && (_hasQueuedChanges() || m_descendantsHaveQueuedChanges))
        _markAncestorsForQueuedChanges();
    if (m_outline)
        parent ? m_outline->_rowJoinedTree(this) : m_outline->_rowLeftTree(this);
    // Comes after the new parent is stored, because rows without a parent are passed over by the
    // registration.
    if (mustRegister)
        _recursivelyRegisterItemIdentifiers();
    if (parent) {
        // The level reaches the whole subtree before the section flag is settled. A row with
        // sections that lands under a parent without them loses its flag, and so do the rows below
        // it.
        setLevel(parent->m_level + 1);
        if (m_outline && m_outline->rootItem() == this)
            setChildrenAreSections(true);
        else if (m_childrenAreSections && !parent->m_childrenAreSections)
            setChildrenAreSections(false);
    } else {
        setLevel(0);
    }
    _resetStyleCascade(disable);
    // A row joining the tree may bring rows with no summary cells yet.
    if (parent)
        _summarySubtreeNeedsWalk();
}

void CVItem::setChildrenNeedSortingRecursivelyChangingChild(bool flag, bool recursively, CVItem *)
{
    // Sorts at once only when a recursive sort is asked for and the outline allows sorting now;
    // otherwise the need is just recorded. The changed child, the last argument, plays no part in
    // that choice.
    if (flag && recursively && m_outline && m_outline->allowSortingNow())
        sortChildrenIfNeededRecursively(false, true);
    else
        _setChildrenNeedSortingRecursively(flag, recursively);
}

// ---- Change hooks

void CVItem::itemDidChange()
{
    m_modifiedSinceLastSync = true;
    // A false answer means that the outline has not announced the change. The flag then keeps it
    // until generateChangeNotifications, and the marks above lead the flush to this row.
    if (m_outline && !m_outline->itemDidChange(this)) {
        m_itemDidChange = true;
        _markAncestorsForQueuedChanges();
    }
}

void CVItem::noteDidChange()
{
    m_modifiedSinceLastSync = true;
    if (m_outline && !m_outline->noteDidChange(this)) {
        m_noteDidChange = true;
        _markAncestorsForQueuedChanges();
    }
    CVColumn *note = m_outline ? m_outline->noteColumn() : nullptr;
    // A note that changes under a sorted note column may move the row among its siblings, so the
    // parent is told. During undo and redo the recorded order stands.
    if (note && note->sortOrder() != 0 && !cvundo::isUndoingOrRedoing(undoManager()) && m_parent)
        m_parent->setChildrenNeedSortingRecursivelyChangingChild(true, false, this);
}

void CVItem::childrenDidChange(qsizetype index)
{
    m_modifiedSinceLastSync = true;
    if (m_outline && !m_outline->childrenDidChange(this)) {
        m_childrenDidChange = true;
        _markAncestorsForQueuedChanges();
    }
    // Every row from the change on may have a new heading number.
    // Observers told at once may edit the children: re-check the bound each step.
    // Siblings mostly take their scheme from this row's level style: read once.
    CVSiblingHeadingClasses schemes;
    for (size_t i = size_t(std::max<qsizetype>(index, 0)); i < m_children.size(); ++i) {
        // Held during the step, because an observer told about the change may remove this very
        // child.
        const Ref<CVItem> child = m_children[i];
        if (child->m_rowStyleCounted && child->nearestMadeStyleForDepth(0)
            && schemes.forStyle(child->nearestMadeStyleForDepth(0))->headingChangedByRepositioningItemWithinParent(child.get()))
            child->_positionChanged();
    }
}

void CVItem::_positionChanged()
{
    // A row without a style object has never shown a heading.
    if (!m_rowStyleCounted || !CVItemHeadingClassForStyle(nearestMadeStyleForDepth(0))->headingChangedByRepositioningItemWithinParent(this))
        return;
    itemDidChange();
    // Walks a copy of the array, since the notice just sent may have led an observer to change the
    // children.
    for (const auto &child : Children(m_children))
        child->_ancestorHeadingChanged();
}

void CVItem::_ancestorHeadingChanged()
{
    // The descent ends at the first row whose scheme does not take in its parents' headings, so
    // most trees are left after one level.
    if (!m_rowStyleCounted || !CVItemHeadingClassForStyle(nearestMadeStyleForDepth(0))->headingForItemChangedByAncestorHeadingChange(this))
        return;
    itemDidChange();
    for (const auto &child : Children(m_children))
        child->_ancestorHeadingChanged();
}

// Like itemDidChange, for a new cell value. It can also ask for the text styles to be coalesced,
// and it tells the parent when the column is summarised or sorted. Coalescing waits for the flush
// if the notice is queued and happens here if the outline took it at once.
void CVItem::itemValueDidChangeCoalesceStylesInSummaryColumn(bool sortOnChange, bool coalesce, CVColumn *summaryColumn)
{
    m_modifiedSinceLastSync = true;
    if (m_outline && !m_outline->itemDidChange(this)) {
        m_itemValueDidChange = true;
        if (coalesce)
            m_needsCoalesceStyles = true;
        _markAncestorsForQueuedChanges();
    } else if (m_outline && coalesce) {
        _coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(false, true);
    }
    // Most values neither summarise nor sort: the undo manager is not asked for them.
    if ((!summaryColumn && !sortOnChange) || !m_parent || cvundo::isUndoingOrRedoing(undoManager()))
        return;
    if (summaryColumn)
        m_parent->summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(summaryColumn, false);
    if (sortOnChange)
        m_parent->setChildrenNeedSortingRecursivelyChangingChild(true, false, this);
}

void CVItem::generateChangeNotifications()
{
    // An observer may let go of the last reference to this row while it is still being announced.
    platform::Ref<CVItem> keepAlive(this);
    platform::longOperationProgress();
    // Each flag is cleared before its notice goes out, so that an observer
    // changing this row again is announced in the next pass, not lost.
    if (m_itemDidChange || m_itemValueDidChange) {
        m_itemDidChange = false;
        // A changed row and a changed value share one notice. Styles are coalesced before it goes
        // out, so that observers see the result.
        if (m_itemValueDidChange) {
            m_itemValueDidChange = false;
            if (m_needsCoalesceStyles) {
                m_needsCoalesceStyles = false;
                _coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(false, true);
            }
        }
        if (m_outline)
            m_outline->_itemDidChange(this);
    }
    if (m_noteDidChange) {
        m_noteDidChange = false;
        if (m_outline)
            m_outline->_noteDidChange(this);
    }
    if (m_childrenDidChange) {
        m_childrenDidChange = false;
        if (m_outline)
            m_outline->_childrenDidChange(this);
    }
    // Only marked rows have changes below them. The mark goes before the walk
    // does, so a row marked again by an observer is visited in the next pass.
    if (!m_descendantsHaveQueuedChanges)
        return;
    m_descendantsHaveQueuedChanges = false;
    // Observers may change the tree; walk a snapshot of the rows to visit, in
    // the children's order. A few listed among many are visited from the list
    // (rows that moved away since are no longer this row's); else every child is looked at.
    std::vector<Ref<CVItem>> listed;
    if (auto it = g_markedChildren.find(this); it != g_markedChildren.end()) {
        // Moved out and erased before any child is visited: observers may mark rows during the
        // walk, which inserts into the table and would invalidate the iterator.
        listed = std::move(it->children);
        g_markedChildren.erase(it);
    }
    // The entry is gone, so these rows must be free to be listed again. A row that moved away is
    // skipped, as its flag now speaks for its new parent's list.
    for (const auto &child : listed)
        if (child->m_parent == this)
            child->m_listedAsMarked = false;
    const auto isMarked = [](const CVItem *child) { return child->_hasQueuedChanges() || child->m_descendantsHaveQueuedChanges; };
    Children marked;
    // The list is used when fewer than one child in eight is on it. With 100 children, 12 listed
    // rows give 96 and are taken from the list, while 13 give 104 and every child is looked at.
    if (listed.size() * 8 < m_children.size()) {
        for (auto &child : listed)
            if (child->m_parent == this && isMarked(child.get()))
                marked.push_back(std::move(child));
        // Rows are listed in the order they were marked, so they are sorted back into the
        // children's order.
        std::sort(marked.begin(), marked.end(),
                  [](const Ref<CVItem> &a, const Ref<CVItem> &b) { return a->m_indexInParent < b->m_indexInParent; });
        // A row that left and came back between two flushes is listed twice, since moving clears
        // its listed flag. Equal indexes are neighbours after the sort, so the repeat drops out
        // here.
        marked.erase(std::unique(marked.begin(), marked.end(),
                                 [](const Ref<CVItem> &a, const Ref<CVItem> &b) { return a.get() == b.get(); }),
                     marked.end());
    } else {
        for (const auto &child : m_children)
            if (isMarked(child.get()))
                marked.push_back(child);
    }
    for (const auto &child : marked)
        child->generateChangeNotifications();
}

void CVItem::_markAncestorsForQueuedChanges()
{
    // A marked row has every row above it marked, or is still to be visited
    // by a flush in progress (which clears each row before it goes below);
    // and it is in its parent's list.
    CVItem *child = this;
    for (CVItem *above = m_parent; above; child = above, above = above->m_parent) {
        // Done before the test that ends the climb, so a row under a parent that is already marked
        // still gets into that parent's list.
        if (!child->m_listedAsMarked) {
            child->m_listedAsMarked = true;
            MarkedChildren &list = g_markedChildren[above];
            if (!list.parent)
                list.parent = Ref<CVItem>(above);
            list.children.emplace_back(child);
        }
        // The rows above this one were marked earlier, so the climb can stop. Many changes under
        // one parent then cost one step each instead of a walk to the root.
        if (above->m_descendantsHaveQueuedChanges)
            break;
        above->m_descendantsHaveQueuedChanges = true;
    }
}

// Drops the entries of one outline, whose references would otherwise keep its rows alive.
void CVItem::_forgetMarkedChildrenOfOutline(const CVOutline *outline)
{
    for (auto it = g_markedChildren.begin(); it != g_markedChildren.end();) {
        if (it->parent->m_outline == outline) {
            // Only a row still under this parent was flagged for this list; one that moved may be
            // listed under its new parent and keeps its flag.
            for (const auto &child : it->children)
                if (child->m_parent == it->parent.get())
                    child->m_listedAsMarked = false;
            it = g_markedChildren.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Synchronisation settings

void CVItem::_setConduitSettings(VFXMLElement *settings)
{
    m_conduitSettings = settings;
}

VFXMLElement *CVItem::settingElementForKeyInConduit(const QString &key, const QString &conduit) const
{
    if (!m_conduitSettings)
        return nullptr;
    for (VFXMLElement *each : m_conduitSettings->childElementsNamed(QStringLiteral("conduit"))) {
        if (each->attributeNamed(QStringLiteral("name")) != conduit)
            continue;
        for (VFXMLElement *setting : each->childElementsNamed(QStringLiteral("setting"))) {
            if (setting->attributeNamed(QStringLiteral("name")) == key)
                return setting;
        }
        // The first conduit element with the name decides; a later one of the same name is not
        // searched. Writing a value picks the same element.
        return nullptr;
    }
    return nullptr;
}

QString CVItem::valueForKeyInConduit(const QString &key, const QString &conduit) const
{
    VFXMLElement *setting = settingElementForKeyInConduit(key, conduit);
    QString value(QLatin1String(""));
    if (setting) {
        // Joins the text of the setting and of the elements nested in it, in the order of the
        // walk.
        setting->applyFunctionRecursive([&value](VFXMLElement *element) {
            for (const VFXMLNode &child : element->children()) {
                if (child.isString())
                    value += child.string();
            }
        });
    }
    return value;
}

void CVItem::setValueForKeyInConduit(const QString &value, const QString &key, const QString &conduit)
{
    VFXMLElement *setting = settingElementForKeyInConduit(key, conduit);
    // A null string stands for no setting at all, which differs from a setting without text.
    // Undoing the first write therefore removes the element again.
    const QString old = setting ? valueForKeyInConduit(key, conduit) : QString();
    // Removing what is not there, or writing the same text, leaves no undo step and creates no
    // elements.
    if ((value.isNull() && !setting) || (setting && !value.isNull() && value == old))
        return;
    cvundo::registerInverse<CVItem>(undoManager(), this,
                                    [old, key, conduit](CVItem &self) { self.setValueForKeyInConduit(old, key, conduit); });
    if (!m_conduitSettings)
        m_conduitSettings = platform::make<VFXMLElement>(QStringLiteral("conduit-settings"));
    VFXMLElement *conduitElement = nullptr;
    for (VFXMLElement *each : m_conduitSettings->childElementsNamed(QStringLiteral("conduit"))) {
        if (each->attributeNamed(QStringLiteral("name")) == conduit) {
            conduitElement = each;
            break;
        }
    }
    if (!conduitElement) {
        conduitElement = m_conduitSettings->appendElement(QStringLiteral("conduit"));
        conduitElement->setAttributeString(QStringLiteral("name"), conduit.isNull() ? QString(QLatin1String("")) : conduit);
    }
    // Null takes out just the setting; the conduit element stays, even if nothing is left in it.
    if (value.isNull()) {
        if (setting)
            conduitElement->removeChild(VFXMLNode(setting));
        return;
    }
    if (!setting) {
        setting = conduitElement->appendElement(QStringLiteral("setting"));
        setting->setAttributeString(QStringLiteral("name"), key.isNull() ? QString(QLatin1String("")) : key);
    }
    // The old content goes completely, nested elements included, and an empty value leaves the
    // bare element.
    setting->removeAllChildren();
    if (!value.isEmpty())
        setting->appendString(value);
}

// ---- Identifier registry

void CVItem::_recursivelyRegisterItemIdentifiers()
{
    // A row without a parent, such as the root, is passed over, but the walk still goes on to its
    // children.
    if (m_parent && m_outline)
        m_outline->registerItemForIdentifier(this, m_identifier.toString());
    for (const auto &child : m_children)
        child->_recursivelyRegisterItemIdentifiers();
}

void CVItem::_recursivelyDeregisterItemIdentifiers()
{
    if (m_parent && m_outline && m_identifierRegisteredWithOutline)
        m_outline->registerItemForIdentifier(nullptr, m_identifier.toString());
    m_identifierRegisteredWithOutline = false;
    for (const auto &child : m_children)
        child->_recursivelyDeregisterItemIdentifiers();
}

void CVItem::addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *, const QString &identifier)
{
    // The registry may record the row under another identifier than the one it had, and the row
    // then takes that one over. The flag is set here, by the callback, and not by the code that
    // asks for the registration.
    if (m_identifier != identifier)
        m_identifier = VSCompactIdentifier(identifier);
    m_identifierRegisteredWithOutline = true;
}

void CVItem::removedFromIdentifierRegistry(VSIdentifierRegistry *)
{
    m_identifierRegisteredWithOutline = false;
}

QString CVItem::identifierRecordedByRegistry(const VSIdentifierRegistry *registry) const
{
    // A row is only ever recorded by its outline's registry.
    if (!m_identifierRegisteredWithOutline || !m_outline || m_outline->identifierRegistry() != registry)
        return QString();
    return identifier();
}

// ---- Values

CVObjectValue CVItem::valueForColumn(CVColumn *column)
{
    // Asks for the cell to be created if it is missing, so even a plain read through here can
    // change the row. Readers that must leave the row as it is use _valueForReadingInColumn.
    return valueForColumnCreateHasValue(column, true, nullptr);
}

CVObjectValue CVItem::valueForOutlineColumn()
{
    return valueForColumn(m_outline ? m_outline->outlineColumn() : nullptr);
}

CVObjectValue CVItem::valueForNoteColumn()
{
    return valueForColumn(m_outline ? m_outline->noteColumn() : nullptr);
}

CVObjectValue CVItem::valueForFirstColumn()
{
    return valueForColumn(m_outline && m_outline->columnCount() > 0 ? m_outline->firstColumn() : nullptr);
}

CVObjectValue CVItem::_valueForReadingInColumn(CVColumn *column)
{
    bool has = false;
    // The flag tells a missing cell from one that holds nothing. Only a missing cell gets the
    // default of the column's type, and that value is returned without being stored.
    const CVObjectValue value = valueForColumnCreateHasValue(column, false, &has);
    // A text never set reads as nothing, as its empty text would.
    if (has || !column || column->typeCode() == CVRichTextColumnType)
        return value;
    return column->type()->createDefaultValueInOutline(m_outline);
}

QString CVItem::stringValueForColumn(CVColumn *column)
{
    // Reading makes no cell: an export of a large outline made an empty note
    // (with its style listener) and a status cell for nearly every row.
    return column ? column->formattedStringForValue(_valueForReadingInColumn(column)) : QString();
}

QString CVItem::stringValueForOutlineColumn()
{
    return stringValueForColumn(m_outline ? m_outline->outlineColumn() : nullptr);
}

QString CVItem::stringValueForNoteColumn()
{
    return stringValueForColumn(m_outline ? m_outline->noteColumn() : nullptr);
}

QString CVItem::stringValueForFirstColumn()
{
    return stringValueForColumn(m_outline && m_outline->columnCount() > 0 ? m_outline->firstColumn() : nullptr);
}

namespace {

// Whether the row holds this value under the column already. Compared in place where the row
// keeps its own cells: a copy of the cell's value was made and dropped for every value read.
bool holdsValueForColumn(CVItem *item, CVColumn *column, const CVObjectValue &value)
{
    // Tests for exactly this class: a subclass may answer for its values in its own way and so
    // takes the virtual call below.
    if (typeid(*item) == typeid(CVGenericItem)) {
        const CVValue *cell = static_cast<CVGenericItem *>(item)->existingValueForKey(column->cellKey());
        // A missing cell equals no value, so clearing a cell that does not exist counts as no
        // change.
        return cell ? cell->objectValue() == value : value.isNone();
    }
    bool hasValue = false;
    return item->valueForColumnCreateHasValue(column, false, &hasValue) == value;
}

} // namespace

void CVItem::setValueForColumn(const CVObjectValue &value, CVColumn *column)
{
    if (!column)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("No column given."));
    // An unchanged value ends here, before the type check, with no notice and no queuing.
    if (holdsValueForColumn(this, column, value))
        return;
    // No value passes for every column type, since it clears the cell. The check comes before
    // anything is changed, so a refused value leaves the row as it was.
    if (!value.isNone() && !column->type()->acceptsValue(value)) {
        const QString expected = CVObjectValue::typeNameForKind(column->type()->valueClass());
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QCoreApplication::translate("CVItem", "Values is of the wrong type.  Was expecting a %1, but got a %2")
                                       .arg(expected, value.typeName()));
    }
    if (m_outline)
        m_outline->startQueuingNotifications();
    // The column decides from the value whether the rows below get it too.
    const bool recursively = column->shouldRecursivelySetValue(value);
    _setValueForColumnRecursivelyUpdateParentSummary(value, column, recursively, column->summaryClass() != nullptr);
}

void CVItem::setStringForColumn(const QString &string, CVColumn *column)
{
    if (!column)
        return;
    // Text that names no state leaves a checkbox as it was.
    if (column->typeCode() == CVCheckboxColumnType && CVColumn::checkboxStateForString(string) < 0)
        return;
    setValueForColumn(column->columnValueFromStringInItem(string, this), column);
}

Ref<VSStyledTextStorage> CVItem::attributedStringValueForColumn(CVColumn *column)
{
    const CVObjectValue value = valueForColumn(column);
    if (value.isNone())
        return nullptr;
    // Rich text is handed out as the stored object itself, not as a copy, so edits to it reach the
    // cell.
    if (CVTextStorage *text = value.textStorage())
        return Ref<VSStyledTextStorage>(text);
    // Other values become a new text made from the formatted string and the row's style; changing
    // it does not change the cell.
    return platform::make<VSStyledTextStorage>(stringValueForColumn(column), style(), nullptr);
}

Ref<VSStyledTextStorage> CVItem::attributedStringValueForOutlineColumn()
{
    return attributedStringValueForColumn(m_outline ? m_outline->outlineColumn() : nullptr);
}

void CVItem::setAttributedStringValueForColumn(const platform::AttributedString &string, CVColumn *column)
{
    if (!column)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("No column given."));
    if (column->typeCode() == CVCheckboxColumnType && CVColumn::checkboxStateForString(string.string()) < 0)
        return;
    // Held for the whole call, as the conversion receives only a bare pointer to the style it
    // takes as its base.
    const Ref<VSStyle> cellStyle = createStyleForValueInColumn(column);
    setValueForColumn(column->columnValueFromAttributedStringBaseStyle(string, cellStyle.get()), column);
}

void CVItem::_setValueForColumnRecursivelyUpdateParentSummary(const CVObjectValue &value, CVColumn *column, bool recursively,
                                                             bool updateParentSummary)
{
    // Applies to rich text set by an edit. A replayed text is not linked into the styles again
    // here, just as its attachments are left alone further down.
    if (CVTextStorage *text = value.textStorage(); text && !cvundo::isUndoingOrRedoing(undoManager())) {
        // The text leaving first, so that the one entering is linked as it leaves things.
        if (typeid(*this) == typeid(CVGenericItem)) {
            // Looked at in place: a row read from a file has no text there yet.
            const CVValue *cell = static_cast<CVGenericItem *>(this)->existingValueForKey(column->cellKey());
            if (CVTextStorage *current = cell ? cell->objectValue().textStorage() : nullptr; current && current != text) {
                // The cell may hold the last other reference to the old text, so it is kept alive
                // while it is being unlinked.
                const Ref<CVTextStorage> leaving(current);
                _cellTextWillLeave(current);
            }
        } else {
            bool hasValue = false;
            const CVObjectValue current = valueForColumnCreateHasValue(column, false, &hasValue);
            if (current.isRichText() && current.textStorage() != text)
                _cellTextWillLeave(current.textStorage());
        }
        _adoptTextIntoCellStyleForColumn(text, column);
    }
    const bool changed = concreteSetValueForColumn(value, column);
    // New rich text: foreign attachments become ours and addresses links; a
    // replayed value stays exactly as it was recorded.
    if (CVTextStorage *text = value.textStorage(); text && !cvundo::isUndoingOrRedoing(undoManager())) {
        text->replaceTextAttachments();
        text->findURLAttachments();
    }
    // Only the row where the change began tells its parent. The rows below are set with this
    // switched off, because their parents receive the value in the same pass.
    if (changed && updateParentSummary && column->summaryClass() && m_parent)
        m_parent->summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(column, false);
    if (!recursively)
        return;
    // In such a column a row without a checkbox state keeps having none. The walk skips it and the
    // rows below it.
    const bool skipNone = isStateSummarisedCheckbox(column);
    // A copy, because setting a value may send notices that change the children during the walk.
    const Children children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (skipNone && (*it)->stateInColumn(column) == CVItemStateNone)
            continue;
        (*it)->_setValueForColumnRecursivelyUpdateParentSummary(value, column, true, false);
    }
}

int CVItem::stateInColumn(CVColumn *column)
{
    return _valueForReadingInColumn(column).checkboxState();
}

void CVItem::setStateInColumn(int state, CVColumn *column)
{
    if (state != CVItemStateRecompute) {
        setValueForColumn(CVObjectValue::checkbox(state), column);
        return;
    }
    // A recompute request only makes sense with children to compute from;
    // without them the row settles on unchecked instead of keeping -1.
    if (!hasChildren()) {
        setValueForColumn(CVObjectValue::checkbox(CVItemStateUnchecked), column);
        return;
    }
    // The request is stored as the row's state first; the forced recalculation then works the
    // state out from the children.
    setValueForColumn(CVObjectValue::checkbox(CVItemStateRecompute), column);
    recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(column, true, true);
}

void CVItem::toggleStateInColumn(CVColumn *column)
{
    const int state = stateInColumn(column);
    // A mixed row becomes checked and, toggled again, unchecked. A row without a state starts as
    // unchecked, so its first toggle gives it a box and the second one ticks it.
    switch (state) {
    case CVItemStateUnchecked:
    case CVItemStateIndeterminate:
        setStateInColumn(CVItemStateChecked, column);
        break;
    case CVItemStateChecked:
    case CVItemStateNone:
        setStateInColumn(CVItemStateUnchecked, column);
        break;
    default:
        setValueForColumn(CVObjectValue::checkbox(state), column);
        break;
    }
}

// ---- Summaries

void CVItem::recalculateSummaryValues()
{
    if (!m_outline)
        return;
    // The status column is recalculated whether or not it names a summary, unlike the columns in
    // the loop below.
    if (CVColumn *status = m_outline->statusColumn())
        recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(status, false, false);
    const QList<CVColumn *> columns = m_outline->columns();
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        if (columns[i]->summaryClass())
            recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(columns[i], false, false);
    }
}

void CVItem::_summaryValuesNeedRecalculation(bool removingLastChild)
{
    // While the document is loading nothing is noted here; finishedLoadingFromArchive marks the
    // columns and recalculates afterwards.
    if (!m_outline || !m_outline->hasFinishedLoadingIntoDocument())
        return;
    if (CVColumn *status = m_outline->statusColumn())
        summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(status, removingLastChild);
    const QList<CVColumn *> columns = m_outline->columns();
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        if (columns[i]->summaryClass())
            summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(columns[i], removingLastChild);
    }
}

namespace {
// Counts across all outlines and is not reset here, so a test has to compare the values before and
// after.
quint64 g_summaryRowsVisited = 0;
}

quint64 CVItem::summaryRowsVisitedForTesting()
{
    return g_summaryRowsVisited;
}

void CVItem::_countSummaryRowVisited()
{
    ++g_summaryRowsVisited;
}

// Lists this row and the rows above it for the next summary walk, stopping at the first one
// already pending. After a move the pending flag may date from the old place, so the row is listed
// again regardless.
void CVItem::_summaryNeedsWalk(bool moved)
{
    if (!m_outline)
        return;
    // A tree being read is walked whole when it is done.
    if (!m_outline->hasFinishedLoadingIntoDocument()) {
        m_outline->_summaryWalkWhole();
        return;
    }
    const CVItem *root = m_outline->rootItem();
    for (CVItem *row = this; row; row = row->m_parent) {
        // A listed row has its rows above it listed too.
        if (row->m_summaryPending && !moved)
            return;
        // Just the moved row needs the forced listing; from its parent up the pending flags can be
        // believed again.
        moved = false;
        row->m_summaryPending = true;
        if (row->m_parent)
            m_outline->_summaryRowPending(row);
        else if (row != root)
            return; // out of the tree: listed again when it joins
    }
}

void CVItem::_summarySubtreeNeedsWalk()
{
    _summaryNeedsWalk(true);
    if (!m_outline || !m_outline->hasFinishedLoadingIntoDocument())
        return;
    // Uses its own stack instead of recursion, so a very deep tree does not use up the call stack.
    // Each row below is listed even if it is pending already, as it has moved too.
    std::vector<CVItem *> below;
    for (const auto &child : m_children)
        below.push_back(child.get());
    while (!below.empty()) {
        CVItem *row = below.back();
        below.pop_back();
        row->m_summaryPending = true;
        m_outline->_summaryRowPending(row);
        for (const auto &child : row->m_children)
            below.push_back(child.get());
    }
}

void CVItem::summaryValuesNeedRecalculationInColumnRecursively(CVColumn *column, bool recursively)
{
    // A row without children has nothing to summarise, and the recursion ends here.
    if (!hasChildren())
        return;
    summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(column, false);
    if (recursively) {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            (*it)->summaryValuesNeedRecalculationInColumnRecursively(column, true);
    }
}

void CVItem::finishedLoadingFromArchive()
{
    if (!m_outline)
        return;
    if (CVColumn *status = m_outline->statusColumn())
        summaryValuesNeedRecalculationInColumnRecursively(status, true);
    for (CVColumn *column : m_outline->columns()) {
        if (column->summaryClass())
            summaryValuesNeedRecalculationInColumnRecursively(column, true);
    }
    // Comes once, after the marks of all summarised columns are in place.
    recalculateSummaryValues();
}

// ---- Recursive value operations

void CVItem::recursivelyRemoveValuesForColumn(CVColumn *column)
{
    setValueForColumn(CVObjectValue(), column);
    // The array is copied because clearing a value sends notices, and observers may then edit the
    // children.
    for (const auto &child : Children(m_children))
        child->recursivelyRemoveValuesForColumn(column);
}

void CVItem::recursivelyReplaceValueWithValueInColumn(const CVObjectValue &oldValue, const CVObjectValue &newValue, CVColumn *column)
{
    if (m_outline)
        m_outline->startQueuingNotifications();
    bool hasValue = false;
    // The left side fills the flag before the right side reads it. Requiring a real cell keeps a
    // replacement of no value from filling rows that have no cell in this column.
    if (valueForColumnCreateHasValue(column, false, &hasValue) == oldValue && hasValue)
        setValueForColumn(newValue, column);
    for (const auto &child : Children(m_children))
        child->recursivelyReplaceValueWithValueInColumn(oldValue, newValue, column);
}

void CVItem::recursivelyReplaceEnumerationValuesInColumnWithMembersFromEnumeration(CVColumn *column, CVEnumeration *enumeration)
{
    bool hasValue = false;
    const CVObjectValue current = valueForColumnCreateHasValue(column, false, &hasValue);
    // The member is looked up by its name in the new enumeration. Rows without a member, and all
    // rows when no enumeration is given, stay as they are.
    if (CVEnumerationMember *member = current.member(); member && enumeration)
        setValueForColumn(CVObjectValue(enumeration->memberForString(member->name())), column);
    for (const auto &child : Children(m_children))
        child->recursivelyReplaceEnumerationValuesInColumnWithMembersFromEnumeration(column, enumeration);
}

QStringList CVItem::valuesFromColumn(CVColumn *column)
{
    QStringList values;
    valuesFromColumnInto(column, values);
    // Done once over the whole list; the first occurrence stays, so b, a, b becomes b, a in the
    // order of the rows.
    values.removeDuplicates();
    return values;
}

void CVItem::valuesFromColumnInto(CVColumn *column, QStringList &values)
{
    const QString string = stringValueForColumn(column);
    if (!string.isEmpty())
        values.append(string);
    for (const auto &child : m_children)
        child->valuesFromColumnInto(column, values);
}

CVObjectValue CVItem::createConvertedValueFormatterForColumn(const CVObjectValue &value, const CVFormatter *oldFormatter, CVColumn *column)
{
    // The value goes through the text that the old formatter showed, so the new column type reads
    // what the user saw. Without a formatter the value's own string is used.
    const QString text = oldFormatter ? oldFormatter->stringForObjectValue(value) : value.stringValue();
    if (text.isEmpty())
        return column->type()->createDefaultValueInOutline(m_outline, createStyleForValueInColumn(column).get());
    // The same parser that setStringForColumn uses for text given to a cell. Text the new type
    // cannot read comes back as no value, apart from the checkbox case below.
    const CVObjectValue converted = column->columnValueFromStringInItem(text, this);
    // A column turned into checkboxes keeps a box for every cell that said
    // something: ticked unless it reads as zero.
    if (converted.isNone() && column->typeCode() == CVCheckboxColumnType)
        return CVObjectValue::checkbox(text.at(0) != u'0' ? CVItemStateChecked : CVItemStateUnchecked);
    return converted;
}

QString CVItem::heading()
{
    // Nothing is kept on the row, so a change of position needs no update of stored text, just the
    // notices sent by childrenDidChange.
    return CVHeading::headingStringForItem(this);
}
