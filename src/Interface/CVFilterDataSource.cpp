/*
 * Serves a filtered picture of an outline by wrapping another data source. The constructor settles
 * the root's list, either by filtering its children or by planting the selected rows; after that
 * the count and child lookups go through one cache, which reads a row's children once and drops
 * those the status test rejects. Expansion is answered from a fixed mode or by the wrapped source,
 * and drops are answered here. The other protocol calls go to the wrapped source, two of them only
 * if it announces the capability. Edits made that way reach the wrapped outline but do not refresh
 * lists already cached.
 */
#include "Interface/CVFilterDataSource.h"

#include "Model/CVObjectValue.h"
#include "Model/CVSelection.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Text/AttributedString.h"
#include "Varn/Style/VSStyle.h"

#include <QMenu>

// Settles the top level before a view asks for anything, so the calls made here pass a null view.
// The selection is used only in this constructor and is not kept; what remains of it is the list
// stored under the root.
CVFilterDataSource::CVFilterDataSource(CVOutlineViewDatasourceProtocol *dataSource, const ItemList &selectedItems,
                                       unsigned statusFilterMask, int itemExpansion, int noteExpansion) :
    m_dataSource(dataSource),
    m_statusFilterMask(statusFilterMask), m_itemExpansion(itemExpansion), m_noteExpansion(noteExpansion)
{
    // Without a source the cache stays empty, and the count and child lookups answer 0 and null.
    if (!m_dataSource)
        return;
    Item *root = m_dataSource->rootItemForOutlineView(nullptr);
    if (!root)
        return;
    // The root serves as a key of the cache, so it is retained just like the rows listed under it.
    m_retainedItems.emplace_back(root);
    if (selectedItems.isEmpty()) {
        _loadFilteredChildrenForItem(root);
        return;
    }
    ItemList top;
    // The wrapped source picks the top rows out of the selection. Each of those is then tested on
    // its own state, not on its ancestors', so a selected row is listed even if its parent's state
    // is masked out.
    for (Item *item : m_dataSource->outlineViewTopItemsFromArray(nullptr, selectedItems)) {
        if (item && _shouldIncludeItem(item)) {
            m_retainedItems.emplace_back(item);
            top.append(item);
        }
    }
    // Planting the list under the root's key makes _childrenForItem find it and skip loading. It
    // is stored even when empty: if the status test rejects each selected row, the root has 0
    // children instead of falling back to the whole outline.
    m_childrenByItem.insert(root, top);
}

CVFilterDataSource::~CVFilterDataSource() = default;

// Tests a single row. A rejected row never enters a list, so walking down from the root does not
// reach its children either, and they need no test of their own.
bool CVFilterDataSource::_shouldIncludeItem(Item *item)
{
    // A zero mask excludes no state, which saves asking the wrapped source about every row.
    if (m_statusFilterMask == 0)
        return true;
    Item *status = m_dataSource->statusColumnIdentifierForOutlineView(nullptr);
    // Keeping the low six bits gives a value from 0 to 63: a state of 64 becomes 0 and, through
    // the unsigned conversion, -1 becomes 63.
    const unsigned state = unsigned(m_dataSource->outlineViewStateForItemColumn(nullptr, item, status)) & 0x3f;
    // The range test has to come first, because shifting a 32-bit 1 by 32 or more is undefined;
    // states 32 to 63 therefore always pass. With mask 5, state 0 gives bit 1 and state 2 gives
    // bit 4, so both are rejected, while state 1 gives bit 2 and passes.
    return !(state < 32 && (m_statusFilterMask & (1u << state)));
}

// Reads the children from the wrapped source, filters them and stores the result. The returned
// reference points into the hash, so it must be used before anything else is inserted, since a
// later insertion may move the stored lists.
const CVFilterDataSource::ItemList &CVFilterDataSource::_loadFilteredChildrenForItem(Item *item)
{
    ItemList children;
    // The count is taken once, so the wrapped source has to keep the same children in the same
    // order until the loop ends.
    const int count = m_dataSource->outlineViewNumberOfChildrenOfItem(nullptr, item);
    for (int index = 0; index < count; ++index) {
        Item *child = m_dataSource->outlineViewChildOfItemAtIndex(nullptr, item, index);
        // Null children are skipped too, so the lists hold only real rows and can be shorter than
        // the wrapped source's count.
        if (child && _shouldIncludeItem(child)) {
            m_retainedItems.emplace_back(child);
            children.append(child);
        }
    }
    // The iterator returned by insert leads to the stored list; a reference to the local one would
    // dangle. Empty results are stored as well, so a row with nothing to show is not read again.
    return *m_childrenByItem.insert(item, children);
}

// The one way into the cache after construction. A hit is returned as it stands, with no check
// whether the outline or the row states have changed since it was read.
const CVFilterDataSource::ItemList &CVFilterDataSource::_childrenForItem(Item *item)
{
    const auto it = m_childrenByItem.constFind(item);
    if (it != m_childrenByItem.constEnd())
        return *it;
    // The key is a bare pointer, so the row must live as long as its entry; otherwise another row
    // allocated at the same address would be handed this list. A row already retained as
    // somebody's child is added a second time, which costs only one more reference. A null item
    // has nothing to retain and gets its own entry under the null key.
    if (item)
        m_retainedItems.emplace_back(item);
    return _loadFilteredChildrenForItem(item);
}

// This count sets the range the child lookup accepts, 0 to count - 1. The first question about a
// row triggers the loading.
int CVFilterDataSource::outlineViewNumberOfChildrenOfItem(CVOutlineView *, Item *item)
{
    return m_dataSource ? int(_childrenForItem(item).size()) : 0;
}

// The index counts within the filtered list. If the wrapped source has A, B and C and B is
// filtered out, index 1 gives C and index 2 gives null.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewChildOfItemAtIndex(CVOutlineView *, Item *item, int index)
{
    if (!m_dataSource)
        return nullptr;
    const ItemList &children = _childrenForItem(item);
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

// A forced mode gives the same answer for every row and neither reads nor changes the expansion
// kept by the wrapped source, so the document's own open and closed rows stay as they are.
bool CVFilterDataSource::outlineViewIsItemExpanded(CVOutlineView *view, Item *item)
{
    if (m_itemExpansion == 1)
        return true;
    if (m_itemExpansion == 2)
        return false;
    return m_dataSource->outlineViewIsItemExpanded(view, item);
}

// Works like the row version but with a separate mode: itemExpansion 2 with noteExpansion 1
// answers false for a row and true for its note.
bool CVFilterDataSource::outlineViewIsNoteExpanded(CVOutlineView *view, Item *item)
{
    if (m_noteExpansion == 1)
        return true;
    if (m_noteExpansion == 2)
        return false;
    return m_dataSource->outlineViewIsNoteExpanded(view, item);
}

// The wrapped source is not asked, so the types it would accept do not show through here.
QStringList CVFilterDataSource::outlineViewAcceptedPasteboardTypes(CVOutlineView *)
{
    return {};
}

// Returns the operations the drag source permits, whatever row and index are proposed. Without
// drag info the result is 0, meaning no operation.
unsigned CVFilterDataSource::outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *,
                                                                                   platform::DraggingInfo *info, Item *,
                                                                                   int)
{
    return info ? unsigned(info->draggingSourceOperationMask()) : 0;
}

// capabilities() announces this call whatever the wrapped source supports, so that source's own
// bit has to be tested before passing on. If it lacks the bit, the action counts as allowed.
bool CVFilterDataSource::outlineViewValidateAction(CVOutlineView *view, const QString &action)
{
    if (m_dataSource->capabilities() & ValidateAction)
        return m_dataSource->outlineViewValidateAction(view, action);
    return true;
}

// Needs the same capability test; without the bit, the end of editing simply goes unreported.
void CVFilterDataSource::outlineViewDidEndEditingItem(CVOutlineView *view, Item *item)
{
    if (m_dataSource->capabilities() & DidEndEditing)
        m_dataSource->outlineViewDidEndEditingItem(view, item);
}

// ---- Passed on unchanged

CVFilterDataSource::Item *CVFilterDataSource::rootItemForOutlineView(CVOutlineView *view)
{
    // The constructor made this call with a null view. A planted selection is found only if the
    // same object comes back here, because the cache compares pointers.
    return m_dataSource->rootItemForOutlineView(view);
}

// The wrapped source decides without knowing the filter, so a row whose children are all left out
// here may still be reported as expandable.
bool CVFilterDataSource::outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding)
{
    return m_dataSource->outlineViewItemCanHaveExpansion(view, item, expanding);
}

bool CVFilterDataSource::outlineViewWillRealizeItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewWillRealizeItem(view, item);
}

// Changes the expansion in the wrapped source only. In modes 1 and 2 outlineViewIsItemExpanded
// goes on giving its forced answer afterwards.
void CVFilterDataSource::outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded,
                                                                          Item *item, bool recursively)
{
    m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(view, expanded, item, recursively);
}

void CVFilterDataSource::outlineViewSetNoteExpandedForItem(CVOutlineView *view, bool expanded, Item *item)
{
    m_dataSource->outlineViewSetNoteExpandedForItem(view, expanded, item);
}

// The path is not adjusted for rows left out, nor for selected rows lifted to the top level.
CVFilterDataSource::ItemPath CVFilterDataSource::outlineViewPathToItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewPathToItem(view, item);
}

// Not the reverse of the child lookup. If B lies under A and only B is selected, B is listed here
// as a child of the root, yet its parent is still whatever the wrapped source says.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewParentOfItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewParentOfItem(view, item);
}

void CVFilterDataSource::outlineViewRevealItem(CVOutlineView *view, Item *item)
{
    m_dataSource->outlineViewRevealItem(view, item);
}

// The sort takes place in the wrapped source. A list read before it keeps its old order; one first
// read afterwards has the new order.
void CVFilterDataSource::outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *view, Item *item,
                                                                          bool recursively)
{
    m_dataSource->outlineViewSortChildrenOfItemIfNeededRecursively(view, item, recursively);
}

// No queue is kept here, so a start passed on through this object and a flush sent straight to the
// wrapped source act on the same one.
void CVFilterDataSource::outlineViewStartQueuingNotifications(CVOutlineView *view)
{
    m_dataSource->outlineViewStartQueuingNotifications(view);
}

void CVFilterDataSource::outlineViewFlushQueuedNotifications(CVOutlineView *view)
{
    m_dataSource->outlineViewFlushQueuedNotifications(view);
}

// The result is not filtered and can include rows the mask leaves out. The constructor applies the
// status test itself after making this call.
CVFilterDataSource::ItemList CVFilterDataSource::outlineViewTopItemsFromArray(CVOutlineView *view,
                                                                              const ItemList &items)
{
    return m_dataSource->outlineViewTopItemsFromArray(view, items);
}

CVFilterDataSource::ItemList CVFilterDataSource::outlineViewBottomItemsFromArray(CVOutlineView *view,
                                                                                 const ItemList &items)
{
    return m_dataSource->outlineViewBottomItemsFromArray(view, items);
}

void CVFilterDataSource::outlineViewIncrementSortingDelay(CVOutlineView *view)
{
    m_dataSource->outlineViewIncrementSortingDelay(view);
}

void CVFilterDataSource::outlineViewDecrementSortingDelay(CVOutlineView *view)
{
    m_dataSource->outlineViewDecrementSortingDelay(view);
}

// Values are read through on each call and not cached, unlike the child lists, so a changed cell
// shows its new value even in a row listed earlier.
CVObjectValue CVFilterDataSource::outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column,
                                                                              Item *item, bool create)
{
    return m_dataSource->outlineViewObjectValueForColumnByItemCreate(view, column, item, create);
}

void CVFilterDataSource::outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value,
                                                                  Item *column, Item *item)
{
    m_dataSource->outlineViewSetObjectValueForColumnByItem(view, value, column, item);
}

// Gives the present state, unmasked. It can differ from the one the row was filtered by, which was
// read when its parent's list was loaded.
int CVFilterDataSource::outlineViewStateForItemColumn(CVOutlineView *view, Item *item, Item *column)
{
    return m_dataSource->outlineViewStateForItemColumn(view, item, column);
}

// Lists already loaded are not filtered again: a row moved into an excluded state stays listed,
// and one left out earlier does not come back.
void CVFilterDataSource::outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items,
                                                           Item *column)
{
    m_dataSource->outlineViewSetStateForItemsColumn(view, state, items, column);
}

void CVFilterDataSource::outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *view, const ItemList &items,
                                                                      Item *column)
{
    m_dataSource->outlineViewToggleCheckBoxStateForItemsColumn(view, items, column);
}

CVFilterDataSource::Item *CVFilterDataSource::statusColumnIdentifierForOutlineView(CVOutlineView *view)
{
    return m_dataSource->statusColumnIdentifierForOutlineView(view);
}

std::optional<platform::AttributedString> CVFilterDataSource::outlineViewHeadingForItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewHeadingForItem(view, item);
}

QString CVFilterDataSource::outlineViewHeadingStringForItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewHeadingStringForItem(view, item);
}

VSAttributeMap *CVFilterDataSource::outlineViewAttributeMapForColumn(CVOutlineView *view, Item *column)
{
    return m_dataSource->outlineViewAttributeMapForColumn(view, column);
}

// Columns are not filtered, so a column index means the same here and in the wrapped source,
// unlike a child index.
float CVFilterDataSource::outlineViewWidthOfColumnAtIndex(CVOutlineView *view, int index)
{
    return m_dataSource->outlineViewWidthOfColumnAtIndex(view, index);
}

void CVFilterDataSource::outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *view, float width, Item *column,
                                                                       bool undoable)
{
    m_dataSource->outlineViewSetColumnWidthIdentifierIsUndoable(view, width, column, undoable);
}

void CVFilterDataSource::outlineViewSetTitleForColumn(CVOutlineView *view, const QString &title, Item *column)
{
    m_dataSource->outlineViewSetTitleForColumn(view, title, column);
}

int CVFilterDataSource::outlineViewSortOrderForColumn(CVOutlineView *view, Item *column)
{
    return m_dataSource->outlineViewSortOrderForColumn(view, column);
}

void CVFilterDataSource::outlineViewSetSortOrderForColumn(CVOutlineView *view, int order, Item *column)
{
    m_dataSource->outlineViewSetSortOrderForColumn(view, order, column);
}

CVFilterDataSource::Item *CVFilterDataSource::outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *view,
                                                                                                  Item *column)
{
    return m_dataSource->outlineViewCreateNewColumnAfterColumnWithIdentifier(view, column);
}

bool CVFilterDataSource::outlineViewRemoveColumn(CVOutlineView *view, Item *column)
{
    return m_dataSource->outlineViewRemoveColumn(view, column);
}

bool CVFilterDataSource::outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *view, Item *column, unsigned index)
{
    return m_dataSource->outlineViewMoveColumnWithIdentifierToIndex(view, column, index);
}

void CVFilterDataSource::takeValueForVariableIdentifier(const QVariant &value, const QString &identifier)
{
    m_dataSource->takeValueForVariableIdentifier(value, identifier);
}

float CVFilterDataSource::outlineViewPageWidth(CVOutlineView *view)
{
    return m_dataSource->outlineViewPageWidth(view);
}

VSStyleContext *CVFilterDataSource::styleContextForOutlineView(CVOutlineView *view)
{
    return m_dataSource->styleContextForOutlineView(view);
}

VSStyle *CVFilterDataSource::outlineViewBaseStyle(CVOutlineView *view)
{
    return m_dataSource->outlineViewBaseStyle(view);
}

VSStyle *CVFilterDataSource::outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth)
{
    return m_dataSource->outlineViewStyleForItemDepth(view, item, depth);
}

VSStyle *CVFilterDataSource::outlineViewStyleForReadingItemDepth(CVOutlineView *view, Item *item, unsigned depth)
{
    return m_dataSource->outlineViewStyleForReadingItemDepth(view, item, depth);
}

// A selected nested row keeps the style depth the wrapped source gives it, even though the view
// finds it directly under the root.
unsigned CVFilterDataSource::outlineViewStyleDepthForItem(CVOutlineView *view, Item *item)
{
    return m_dataSource->outlineViewStyleDepthForItem(view, item);
}

VSStyle *CVFilterDataSource::outlineViewStyleForColumn(CVOutlineView *view, Item *column)
{
    return m_dataSource->outlineViewStyleForColumn(view, column);
}

// The Ref is returned by value and nothing is kept here, so this object has no part in how long
// the style lives.
platform::Ref<VSStyle> CVFilterDataSource::outlineViewCreateStyleForItemColumn(CVOutlineView *view, Item *item,
                                                                               Item *column)
{
    return m_dataSource->outlineViewCreateStyleForItemColumn(view, item, column);
}

platform::Ref<VSStyle> CVFilterDataSource::outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                                     unsigned depth)
{
    return m_dataSource->outlineViewCopyFlattenedStyleForItemDepth(view, item, depth);
}

QVariant CVFilterDataSource::outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute,
                                                              Item *item, unsigned depth)
{
    return m_dataSource->outlineViewGetAttributeItemDepth(view, attribute, item, depth);
}

// The search does not know the mask, so the row it returns may be one that is left out here.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *view,
                                                                                           VSStyle *style)
{
    return m_dataSource->outlineViewFirstVisibleItemInfluencedByStyle(view, style);
}

void CVFilterDataSource::outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *view, const CVSelection &selection)
{
    m_dataSource->outlineViewUpdateSelectionRelativeStyleNames(view, selection);
}

void CVFilterDataSource::outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *view,
                                                                                const QList<CVSelection> &selections)
{
    m_dataSource->outlineViewUpdateSelectionRelativeStyleNamesForSelections(view, selections);
}

CVSelection CVFilterDataSource::outlineViewCreateColumnTitleSelection(CVOutlineView *view)
{
    return m_dataSource->outlineViewCreateColumnTitleSelection(view);
}

// The index is passed on without conversion, so it counts among the wrapped source's children.
// With A, B and C and B left out, C is at 1 here but at 2 there.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *view,
                                                                                             Item *parent, int index,
                                                                                             bool addingBelow)
{
    return m_dataSource->outlineViewCreateChildOfItemAtIndexAddingBelow(view, parent, index, addingBelow);
}

CVFilterDataSource::Item *
CVFilterDataSource::outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *view, Item *item, Item *column,
                                                                          unsigned index, bool addToChildren)
{
    return m_dataSource->outlineViewSplitItemColumnAtIndexAddNewItemToChildren(view, item, column, index,
                                                                               addToChildren);
}

// Grouping, like the indenting and moving calls below, rearranges the wrapped outline only; cached
// lists keep the former arrangement.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewGroupItems(CVOutlineView *view, const ItemList &items)
{
    return m_dataSource->outlineViewGroupItems(view, items);
}

void CVFilterDataSource::outlineViewUngroupItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewUngroupItems(view, items);
}

void CVFilterDataSource::outlineViewIndentItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewIndentItems(view, items);
}

void CVFilterDataSource::outlineViewOutdentItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewOutdentItems(view, items);
}

void CVFilterDataSource::outlineViewMoveUpItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewMoveUpItems(view, items);
}

void CVFilterDataSource::outlineViewMoveDownItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewMoveDownItems(view, items);
}

void CVFilterDataSource::outlineViewMoveLeftItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewMoveLeftItems(view, items);
}

void CVFilterDataSource::outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent,
                                                             int index)
{
    m_dataSource->outlineViewMoveItemsToParentAtIndex(view, items, parent, index);
}

// Deleted rows stay in the cached lists, and m_retainedItems keeps them alive, so row pointers a
// view got from the child lookup remain valid.
void CVFilterDataSource::outlineViewDeleteItems(CVOutlineView *view, const ItemList &items)
{
    m_dataSource->outlineViewDeleteItems(view, items);
}

// The neighbour is looked for in the wrapped outline, so it can be a row that is not shown between
// the filtered ones.
CVFilterDataSource::Item *CVFilterDataSource::outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *view,
                                                                                           Item *item, Item *column)
{
    return m_dataSource->outlineViewMergeableItemBeforeItemFromColumn(view, item, column);
}

CVFilterDataSource::Item *CVFilterDataSource::outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *view,
                                                                                           Item *item, Item *previous,
                                                                                           Item *column)
{
    return m_dataSource->outlineViewMergeItemWithPreviousItemInColumn(view, item, previous, column);
}

CVFilterDataSource::Item *CVFilterDataSource::outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *view,
                                                                                          Item *item, Item *column)
{
    return m_dataSource->outlineViewMergeableItemAfterItemFromColumn(view, item, column);
}

CVFilterDataSource::Item *CVFilterDataSource::outlineViewMergeItemWithNextItemInColumn(CVOutlineView *view, Item *item,
                                                                                       Item *next, Item *column)
{
    return m_dataSource->outlineViewMergeItemWithNextItemInColumn(view, item, next, column);
}

bool CVFilterDataSource::itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex)
{
    return m_dataSource->itemIsEmptyEnoughToDeleteExceptColumnIndex(item, columnIndex);
}

platform::UndoManager *CVFilterDataSource::undoManagerForOutlineView(CVOutlineView *view)
{
    return m_dataSource->undoManagerForOutlineView(view);
}

// The writable types do come from the wrapped source, although the accepted ones are empty: rows
// can be copied out of the view while it announces nothing it would take in.
QStringList CVFilterDataSource::outlineViewWritableItemPasteboardTypes(CVOutlineView *view)
{
    return m_dataSource->outlineViewWritableItemPasteboardTypes(view);
}

bool CVFilterDataSource::outlineViewCopyItemsToPasteboardTypes(CVOutlineView *view, const ItemList &items,
                                                               platform::Pasteboard *pasteboard,
                                                               const QStringList &types)
{
    return m_dataSource->outlineViewCopyItemsToPasteboardTypes(view, items, pasteboard, types);
}

// The empty list of accepted types does not block a direct call to this method; the paste then
// goes into the wrapped outline, with the child index counted there.
CVFilterDataSource::ItemList
CVFilterDataSource::outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
    CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
    bool discardStyles)
{
    return m_dataSource->outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        view, pasteboard, info, parent, child, discardStyles);
}

// The menu is neither stored nor deleted here, so its ownership is whatever the wrapped source
// lays down.
QMenu *CVFilterDataSource::outlineViewMenuForItems(CVOutlineView *view, const ItemList &items)
{
    return m_dataSource->outlineViewMenuForItems(view, items);
}

QMenu *CVFilterDataSource::outlineViewMenuForColumn(CVOutlineView *view, Item *column)
{
    return m_dataSource->outlineViewMenuForColumn(view, column);
}

CVFilterDataSource::AttachmentCellFactory
CVFilterDataSource::outlineViewAttachmentCellClassForAttachment(CVOutlineView *view,
                                                                platform::TextAttachment *attachment)
{
    return m_dataSource->outlineViewAttachmentCellClassForAttachment(view, attachment);
}

int CVFilterDataSource::outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *cell)
{
    return m_dataSource->outlineViewAttachmentCellStyleForCell(view, cell);
}

QObject *CVFilterDataSource::outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view)
{
    return m_dataSource->outlineViewStyledTextViewReadingAttachmentContext(view);
}

// A view on this filter and a view on the wrapped source get their identifier from the same place,
// so whatever is stored under it is shared between them.
const void *CVFilterDataSource::applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view)
{
    return m_dataSource->applicationUniqueDataStoreIdentifierForOutlineView(view);
}

// The setting belongs to the wrapped source: switching it through this object changes it for every
// other reader of that source.
bool CVFilterDataSource::isContinuousSpellCheckingEnabled()
{
    return m_dataSource->isContinuousSpellCheckingEnabled();
}

void CVFilterDataSource::setContinuousSpellCheckingEnabled(bool enabled)
{
    m_dataSource->setContinuousSpellCheckingEnabled(enabled);
}
