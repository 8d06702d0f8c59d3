/*
 * Declares a data source that can take the place of the one it wraps, since it implements the same
 * protocol and a view needs no special case for it. Its state is of two kinds: settings fixed at
 * construction, and filtered child lists that build up as rows are asked about and are not
 * discarded while the object lives. The count and child methods draw on the same lists, so their
 * answers agree even if the document changes between two calls. The private helpers form a chain:
 * lookup, then loading on a miss, then the test of each child.
 */
#pragma once

#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"

#include <QHash>

#include <vector>

// The data source of printing views: it stands in front of the document
// window's data source and shows only the rows the print options ask for.
// Rows whose status checkbox state is filtered out go with their subtrees;
// printing the selection shows the selection's top rows at the top level;
// rows and notes can be forced open or closed. Every other question goes to
// the wrapped source unchanged, variables included, so page numbers and
// times reach the document.
//
// A row's filtered children are read the first time they are asked for and
// kept: the filter shows the outline as it was then. It lives only as long
// as one printing view; the wrapped source must outlive it.
class CVFilterDataSource : public CVOutlineViewDatasourceProtocol
{
public:
    // selectedItems: the rows to print, in outline order (empty: the whole
    // outline). statusFilterMask: bit 1 << state leaves rows in that state
    // out. itemExpansion and noteExpansion: 1 all open, 2 all closed, else as
    // the wrapped source says.
    CVFilterDataSource(CVOutlineViewDatasourceProtocol *dataSource, const ItemList &selectedItems,
                       unsigned statusFilterMask, int itemExpansion, int noteExpansion);
    // Releases the retained rows but leaves the wrapped source alone, which is held by a plain
    // pointer.
    ~CVFilterDataSource() override;
    // A copy would share the wrapped source but load its remaining lists at other times, so the
    // two could disagree about the same row.
    CVFilterDataSource(const CVFilterDataSource &) = delete;
    CVFilterDataSource &operator=(const CVFilterDataSource &) = delete;

    // Null if the filter was built without a source. Changes made through this pointer go past the
    // filter and do not update the lists it has cached.
    CVOutlineViewDatasourceProtocol *dataSource() const { return m_dataSource; }
    // There is no setter because lists already cached were filtered with this value and would not
    // be filtered again.
    unsigned statusFilterMask() const { return m_statusFilterMask; }
    // Unlike the mask, the expansion modes play no part in building the lists: the children of a
    // row that is forced closed can still be counted and fetched.
    int itemExpansion() const { return m_itemExpansion; }
    int noteExpansion() const { return m_noteExpansion; }

    // Fixed, and not merged with the wrapped source's bits. A view may make both announced calls
    // in any case, since each tests that source's own bit before passing on. If another optional
    // call is to be announced, it needs its bit here and the same test in its override.
    std::uint32_t capabilities() const override { return ValidateAction | DidEndEditing; }

    // Answered here.
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) override;
    // The returned row stays valid as long as the filter does, because every listed row is
    // retained. Indexes outside the filtered list give null.
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override;
    // Says nothing about whether there are children to show: in mode 1 even a row with an empty
    // list counts as expanded.
    bool outlineViewIsItemExpanded(CVOutlineView *view, Item *item) override;
    // Depends on noteExpansion alone when that is 1 or 2; whether the row itself is open or closed
    // plays no part.
    bool outlineViewIsNoteExpanded(CVOutlineView *view, Item *item) override;
    // Nothing is dropped on paper.
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *view) override;
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *view, platform::DraggingInfo *info,
                                                                   Item *proposedItem, int proposedChildIndex) override;
    bool outlineViewValidateAction(CVOutlineView *view, const QString &action) override;
    void outlineViewDidEndEditingItem(CVOutlineView *view, Item *item) override;

    // Passed on.
    Item *rootItemForOutlineView(CVOutlineView *view) override;
    bool outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding) override;
    bool outlineViewWillRealizeItem(CVOutlineView *view, Item *item) override;
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded, Item *item,
                                                          bool recursively) override;
    void outlineViewSetNoteExpandedForItem(CVOutlineView *view, bool expanded, Item *item) override;
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override;
    Item *outlineViewParentOfItem(CVOutlineView *view, Item *item) override;
    void outlineViewRevealItem(CVOutlineView *view, Item *item) override;
    void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *view, Item *item, bool recursively) override;
    void outlineViewStartQueuingNotifications(CVOutlineView *view) override;
    void outlineViewFlushQueuedNotifications(CVOutlineView *view) override;
    ItemList outlineViewTopItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    ItemList outlineViewBottomItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    void outlineViewIncrementSortingDelay(CVOutlineView *view) override;
    void outlineViewDecrementSortingDelay(CVOutlineView *view) override;
    CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column, Item *item,
                                                              bool create) override;
    void outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value, Item *column,
                                                  Item *item) override;
    // Takes the row before the column, while the object value calls take the column first. Both
    // are Item pointers, so the compiler does not notice if they are swapped.
    int outlineViewStateForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    void outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items,
                                           Item *column) override;
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *view, const ItemList &items,
                                                      Item *column) override;
    // Columns are identified by an Item just as rows are. With a non-zero mask the filter asks the
    // wrapped source for this one at each row test and does not keep it.
    Item *statusColumnIdentifierForOutlineView(CVOutlineView *view) override;
    std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *view, Item *item) override;
    QString outlineViewHeadingStringForItem(CVOutlineView *view, Item *item) override;
    VSAttributeMap *outlineViewAttributeMapForColumn(CVOutlineView *view, Item *column) override;
    float outlineViewWidthOfColumnAtIndex(CVOutlineView *view, int index) override;
    void outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *view, float width, Item *column,
                                                       bool undoable) override;
    void outlineViewSetTitleForColumn(CVOutlineView *view, const QString &title, Item *column) override;
    int outlineViewSortOrderForColumn(CVOutlineView *view, Item *column) override;
    void outlineViewSetSortOrderForColumn(CVOutlineView *view, int order, Item *column) override;
    Item *outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *view, Item *column) override;
    bool outlineViewRemoveColumn(CVOutlineView *view, Item *column) override;
    bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *view, Item *column, unsigned index) override;
    // The identifier is not looked at here, so supporting a new variable needs no change in this
    // class.
    void takeValueForVariableIdentifier(const QVariant &value, const QString &identifier) override;
    float outlineViewPageWidth(CVOutlineView *view) override;
    VSStyleContext *styleContextForOutlineView(CVOutlineView *view) override;
    VSStyle *outlineViewBaseStyle(CVOutlineView *view) override;
    VSStyle *outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    VSStyle *outlineViewStyleForReadingItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    unsigned outlineViewStyleDepthForItem(CVOutlineView *view, Item *item) override;
    VSStyle *outlineViewStyleForColumn(CVOutlineView *view, Item *column) override;
    platform::Ref<VSStyle> outlineViewCreateStyleForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    platform::Ref<VSStyle> outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                     unsigned depth) override;
    QVariant outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute, Item *item,
                                              unsigned depth) override;
    Item *outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *view, VSStyle *style) override;
    void outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *view, const CVSelection &selection) override;
    void outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *view, const QList<CVSelection> &selections) override;
    CVSelection outlineViewCreateColumnTitleSelection(CVOutlineView *view) override;
    // The editing calls from here on do not touch the cached lists. To see their result through a
    // filter, construct a new one afterwards.
    Item *outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *view, Item *parent, int index,
                                                         bool addingBelow) override;
    Item *outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *view, Item *item, Item *column,
                                                                unsigned index, bool addToChildren) override;
    Item *outlineViewGroupItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewUngroupItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewIndentItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewOutdentItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveUpItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveDownItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveLeftItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent,
                                             int index) override;
    void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) override;
    Item *outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *view, Item *item, Item *column) override;
    Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *view, Item *item, Item *previous,
                                                       Item *column) override;
    Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *view, Item *item, Item *column) override;
    Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *view, Item *item, Item *next, Item *column) override;
    bool itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex) override;
    platform::UndoManager *undoManagerForOutlineView(CVOutlineView *view) override;
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *view) override;
    // The mask is not applied to the items: the wrapped source gets the rows the caller names and
    // is not told which of their descendants are left out here.
    bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *view, const ItemList &items,
                                               platform::Pasteboard *pasteboard, const QStringList &types) override;
    ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
        bool discardStyles) override;
    QMenu *outlineViewMenuForItems(CVOutlineView *view, const ItemList &items) override;
    QMenu *outlineViewMenuForColumn(CVOutlineView *view, Item *column) override;
    AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *view,
                                                                      platform::TextAttachment *attachment) override;
    int outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *cell) override;
    QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view) override;
    const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view) override;
    bool isContinuousSpellCheckingEnabled() override;
    void setContinuousSpellCheckingEnabled(bool enabled) override;

private:
    // True keeps the row. Both the item and the wrapped source must be non-null, which the callers
    // check beforehand. Only the row's own state counts, not that of its ancestors or children.
    bool _shouldIncludeItem(Item *item);
    // Does not look in the cache first, so it is meant for a row without an entry:
    // _childrenForItem has just made sure of that, and in the constructor the cache is still
    // empty.
    const ItemList &_loadFilteredChildrenForItem(Item *item);
    // Needs a wrapped source, since a miss reads from it. The reference leads into
    // m_childrenByItem, and callers finish with it before another lookup can insert and move the
    // lists.
    const ItemList &_childrenForItem(Item *item);

    // Borrowed, with no reference taken, unlike the rows in m_retainedItems. It is set once and
    // never replaced, which the cache relies on, as its lists all come from this one source.
    CVOutlineViewDatasourceProtocol *m_dataSource;
    // A missing entry means the row has not been read yet; an empty list means it was read and has
    // nothing to show. Treating the two alike would read such rows again on every question, and
    // would undo a selection whose rows were all filtered out.
    QHash<const Item *, ItemList> m_childrenByItem;
    // Keeps every row the lists name alive as long as the filter.
    std::vector<platform::Ref<Item>> m_retainedItems;
    // Bit n stands for state n, so a value of 3 leaves out states 0 and 1 and keeps state 2.
    unsigned m_statusFilterMask;
    // Compared only with 1 and 2 and not range-checked, so 0 and 7, for example, both defer to the
    // wrapped source.
    int m_itemExpansion;
    int m_noteExpansion;
};
