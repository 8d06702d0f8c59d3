/*
 * Lets a test drive an outline view against real model objects and observe or disturb the
 * exchange. The view calls the overrides, which look up the answer in the one outline given to the
 * constructor. The object's own state is small: capability bits, call counters, a hook and a page
 * width that tests reach directly, and a spelling flag behind accessors. Most structural edits are
 * inert, so a test that needs one overrides it in a subclass or changes the outline itself.
 */
#pragma once

#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"

#include <functional>

// Forward declarations are enough for the pointers here. The casts from Item need the complete
// classes, which is why itemOf() and columnOf() are defined in the source file.
class CVColumn;
class CVItem;
class CVOutline;

// The outline view's data source over a real CVOutline, standing in for the
// document window's bridge in outline-view tests and benchmarks: items are the
// outline's CVItems, column identifiers its CVColumns. It counts the tree
// questions the view asks, and a test may make it fail at a chosen point.
class TestOutlineDataSource : public CVOutlineViewDatasourceProtocol {
public:
    // Stores the pointer and asks the outline nothing yet, so rows and columns may still be added
    // afterwards.
    explicit TestOutlineDataSource(CVOutline *outline);
    ~TestOutlineDataSource() override;

    // Gives out a modifiable outline even from a const source, so tests can edit the model behind
    // the view.
    CVOutline *outline() const { return m_outline; }
    // Static, so a test can turn an Item it got from the view into a row without having a source
    // at hand. The caller must know that it is a row: columns travel as Item too.
    static CVItem *itemOf(Item *item);
    static CVColumn *columnOf(Item *column);

    // Read from the field at each call, so a change to m_capabilities shows the next time the view
    // asks.
    std::uint32_t capabilities() const override { return m_capabilities; }
    // Public so that a test can choose the bits. It starts with the one for the end of editing,
    // whose handler in this class is empty and is there for subclasses to replace.
    std::uint32_t m_capabilities = DidEndEditing;
    // Counters of what the view asked.
    mutable int numberOfChildrenCalls = 0;
    // Raised before beforeChild runs. No counter is ever reset by this class, so a test zeroes it
    // or compares the values before and after the step it measures.
    mutable int childCalls = 0;
    // Counts reads through the object value call only; checkbox state reads go to the row directly
    // and are not included.
    mutable int valueCalls = 0;
    // Includes the calls that end without a heading.
    mutable int headingCalls = 0;
    // Called before each child is answered; may throw.
    std::function<void(Item *parent, int index)> beforeChild;
    // Stays zero until a test assigns it; outlineViewPageWidth() returns the current value.
    float pageWidth = 0;

    // The hoisted row if the outline has one, else its root. An override of this method also moves
    // the starting point of child lookups with a null item and of paths.
    Item *rootItemForOutlineView(CVOutlineView *view) override;
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) override;
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override;
    // The answer depends only on whether the row has children; the expanding flag is ignored.
    bool outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding) override;
    bool outlineViewIsItemExpanded(CVOutlineView *view, Item *item) override;
    bool outlineViewIsNoteExpanded(CVOutlineView *view, Item *item) override;
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded, Item *item,
                                                          bool recursively) override;
    void outlineViewSetNoteExpandedForItem(CVOutlineView *view, bool expanded, Item *item) override;
    // An empty path means the item is the displayed root itself, while nullopt means it cannot be
    // reached from there. Callers must keep the two apart.
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override;
    void outlineViewRevealItem(CVOutlineView *view, Item *item) override;
    // This call, the notification pair and the sorting delay pair further down are empty, so the
    // view sees children in the order the model holds them.
    void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *view, Item *item, bool recursively) override;
    void outlineViewStartQueuingNotifications(CVOutlineView *view) override;
    void outlineViewFlushQueuedNotifications(CVOutlineView *view) override;
    ItemList outlineViewTopItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    ItemList outlineViewBottomItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    void outlineViewIncrementSortingDelay(CVOutlineView *view) override;
    void outlineViewDecrementSortingDelay(CVOutlineView *view) override;
    // Takes the column before the item, whereas outlineViewStateForItemColumn() takes the item
    // first. Both are Item pointers, so the compiler accepts a swapped pair and the unchecked
    // casts then go wrong.
    CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column, Item *item,
                                                               bool create) override;
    void outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value, Item *column,
                                                  Item *item) override;
    int outlineViewStateForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    void outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items, Item *column) override;
    // Empty here, unlike the state setter before it, which writes to the rows.
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *view, const ItemList &items, Item *column) override;
    Item *statusColumnIdentifierForOutlineView(CVOutlineView *view) override;
    std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *view, Item *item) override;
    VSAttributeMap *outlineViewAttributeMapForColumn(CVOutlineView *view, Item *column) override;
    // Goes by position, unlike the width setter, which is given the column itself.
    float outlineViewWidthOfColumnAtIndex(CVOutlineView *view, int index) override;
    void outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *view, float width, Item *column, bool undoable) override;
    void outlineViewSetTitleForColumn(CVOutlineView *view, const QString &title, Item *column) override;
    int outlineViewSortOrderForColumn(CVOutlineView *view, Item *column) override;
    void outlineViewSetSortOrderForColumn(CVOutlineView *view, int order, Item *column) override;
    // Creating and moving columns are refused with null and false; removal answers true for any
    // column but does not alter the outline.
    Item *outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *view, Item *column) override;
    bool outlineViewRemoveColumn(CVOutlineView *view, Item *column) override;
    bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *view, Item *column, unsigned index) override;
    void takeValueForVariableIdentifier(const QVariant &value, const QString &identifier) override;
    float outlineViewPageWidth(CVOutlineView *view) override;
    VSStyleContext *styleContextForOutlineView(CVOutlineView *view) override;
    VSStyle *outlineViewBaseStyle(CVOutlineView *view) override;
    VSStyle *outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    // At least 1, since a row's own style is counted along with the level styles it defines.
    unsigned outlineViewStyleDepthForItem(CVOutlineView *view, Item *item) override;
    VSStyle *outlineViewStyleForColumn(CVOutlineView *view, Item *column) override;
    platform::Ref<VSStyle> outlineViewCreateStyleForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    // Gives an empty Ref when the row has no style at that depth, so the caller has to test it.
    platform::Ref<VSStyle> outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    QVariant outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute, Item *item,
                                              unsigned depth) override;
    Item *outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *view, VSStyle *style) override;
    void outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *view, const CVSelection &selection) override;
    // Calls the single-selection method once for each entry, so a subclass that overrides that one
    // sees these updates as well.
    void outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *view, const QList<CVSelection> &selections) override;
    CVSelection outlineViewCreateColumnTitleSelection(CVOutlineView *view) override;
    // The calls that would make a row, by adding, splitting or grouping, all return null.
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
    void outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent, int index) override;
    void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) override;
    Item *outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *view, Item *item, Item *column) override;
    // Returns the item it was given without merging, as does the version for the next row; the two
    // lookups for a mergeable neighbour return null.
    Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *view, Item *item, Item *previous, Item *column) override;
    Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *view, Item *item, Item *column) override;
    Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *view, Item *item, Item *next, Item *column) override;
    bool itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex) override;
    platform::UndoManager *undoManagerForOutlineView(CVOutlineView *view) override;
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *view) override;
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *view) override;
    bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *view, const ItemList &items, platform::Pasteboard *pasteboard,
                                               const QStringList &types) override;
    ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
        bool discardStyles) override;
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *view, platform::DraggingInfo *info,
                                                                   Item *proposedItem, int proposedChildIndex) override;
    QMenu *outlineViewMenuForItems(CVOutlineView *view, const ItemList &items) override;
    QMenu *outlineViewMenuForColumn(CVOutlineView *view, Item *column) override;
    AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *view,
                                                                     platform::TextAttachment *attachment) override;
    int outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *cell) override;
    QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view) override;
    // Returns the outline's address, meant for comparison only; it is the same for every source
    // over that outline.
    const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view) override;
    bool isContinuousSpellCheckingEnabled() override { return m_spelling; }
    // Kept in this object alone: the outline is not told, and a second source over it has a flag
    // of its own.
    void setContinuousSpellCheckingEnabled(bool enabled) override { m_spelling = enabled; }
    void outlineViewDidEndEditingItem(CVOutlineView *view, Item *item) override;

private:
    // Not owned. The default destructor leaves the outline alone, and whoever made it must keep it
    // alive for as long as a view may ask.
    CVOutline *m_outline;
    bool m_spelling = false;
};
