/*
 * Presents one pop-up list to an outline view through the datasource protocol, letting the view
 * show, edit, reorder, paste and delete its members. The view passes itself and untyped items into
 * each call, and the private helpers turn those items back into typed members. Requests that need
 * a second level, a second column, folding or a status have inline answers that refuse or do
 * nothing. The overrides left without a body are the ones that depend on the list or on the
 * editor's styles. List and style are held by reference, the two views weakly.
 */
#pragma once

#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Platform/Foundation/RefCounted.h"

#include <QObject>
#include <QPointer>

// Declared by name alone, so the inline bodies below can pass pointers to the list and its members
// around but can't call into them.
class CVEnumeration;
class CVEnumerationMember;
class CVOutlineView;
class CVScrollView;
class VSStyle;

// The data source of the small outline view in which the column type
// inspector lists a pop-up list's members: a flat tree whose root is the
// list and whose rows are the members, one column, no status, notes,
// headings, sorting or column commands. The list registers its own undo.
class CVEnumerationEditor : public QObject, public CVOutlineViewDatasourceProtocol {
    Q_OBJECT
public:
    // A parent given here owns the editor in the usual Qt way and deletes it along with itself.
    explicit CVEnumerationEditor(QObject *parent = nullptr);
    ~CVEnumerationEditor() override;

    // Reads a QPointer, so the result is null before a view is set and again after the view has
    // been destroyed. Callers have to check it each time instead of keeping the pointer.
    CVOutlineView *outlineView() const { return m_outlineView; }
    // The view's scroll view (owned by whoever places it).
    CVScrollView *scrollView() const { return m_scrollView; }

    // Lends the pointer without a new reference. A caller that keeps it past the next
    // setEnumeration needs a reference of its own.
    CVEnumeration *enumeration() const { return m_enumeration.get(); }
    void setEnumeration(CVEnumeration *enumeration);
    void _outlineDidChange(const QVariantMap &userInfo);

    // CVOutlineViewDatasourceProtocol.
    std::uint32_t capabilities() const override { return 0; }
    Item *rootItemForOutlineView(CVOutlineView *view) override;
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) override;
    // The index counts members below the root, so the valid range follows from
    // outlineViewNumberOfChildrenOfItem for the same item.
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override;
    // No item can be expanded, which is what makes the tree flat for the view. The two queries
    // below agree with it, and the expansion setters are empty because there is no state for them
    // to change.
    bool outlineViewItemCanHaveExpansion(CVOutlineView *, Item *, bool) override { return false; }
    bool outlineViewIsItemExpanded(CVOutlineView *, Item *) override { return false; }
    bool outlineViewIsNoteExpanded(CVOutlineView *, Item *) override { return false; }
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *, bool, Item *, bool) override {}
    void outlineViewSetNoteExpandedForItem(CVOutlineView *, bool, Item *) override {}
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override;
    void outlineViewRevealItem(CVOutlineView *, Item *) override {}
    // Member order is the list's own order, so a request to sort changes nothing. The sort order
    // reported further down is likewise fixed at 0, and its setter ignores what it is given.
    void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *, Item *, bool) override {}
    // Queue and flush are empty as a pair: this source holds nothing back, so a caller that
    // brackets its changes with them gets no batching from here.
    void outlineViewStartQueuingNotifications(CVOutlineView *) override {}
    void outlineViewFlushQueuedNotifications(CVOutlineView *) override {}
    // In a flat list no member lies inside another, so there is nothing to filter out. Given the
    // second and fourth member, both this and the next method return the same two in the same
    // order.
    ItemList outlineViewTopItemsFromArray(CVOutlineView *, const ItemList &items) override { return items; }
    ItemList outlineViewBottomItemsFromArray(CVOutlineView *, const ItemList &items) override { return items; }
    // No delay is counted, so increments and decrements need not balance for this source.
    void outlineViewIncrementSortingDelay(CVOutlineView *) override {}
    void outlineViewDecrementSortingDelay(CVOutlineView *) override {}
    CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column, Item *item,
                                                               bool create) override;
    void outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value, Item *column,
                                                  Item *item) override;
    // The same state for each row and column. The set and toggle methods below store nothing, so
    // the answer stays 3 whatever the view asks for.
    int outlineViewStateForItemColumn(CVOutlineView *, Item *, Item *) override { return 3; }
    void outlineViewSetStateForItemsColumn(CVOutlineView *, int, const ItemList &, Item *) override {}
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *, const ItemList &, Item *) override {}
    Item *statusColumnIdentifierForOutlineView(CVOutlineView *) override { return nullptr; }
    std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *, Item *) override;
    VSAttributeMap *outlineViewAttributeMapForColumn(CVOutlineView *, Item *) override { return nullptr; }
    // A fixed width for whichever index is asked. A new width reported through the next method
    // isn't kept, so a later query gives 50 again.
    float outlineViewWidthOfColumnAtIndex(CVOutlineView *, int) override { return 50; }
    void outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *, float, Item *, bool) override {}
    void outlineViewSetTitleForColumn(CVOutlineView *, const QString &, Item *) override {}
    int outlineViewSortOrderForColumn(CVOutlineView *, Item *) override { return 0; }
    void outlineViewSetSortOrderForColumn(CVOutlineView *, int, Item *) override {}
    // The column set is fixed: creating gives null, removing and moving give false, and the caller
    // must take these as refusals.
    Item *outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *, Item *) override { return nullptr; }
    bool outlineViewRemoveColumn(CVOutlineView *, Item *) override { return false; }
    bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *, Item *, unsigned) override { return false; }
    void takeValueForVariableIdentifier(const QVariant &, const QString &) override {}
    float outlineViewPageWidth(CVOutlineView *) override { return 0; }
    VSStyleContext *styleContextForOutlineView(CVOutlineView *view) override;
    VSStyle *outlineViewBaseStyle(CVOutlineView *view) override;
    VSStyle *outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    // One depth for each row, matching a tree in which the members are the single level below the
    // root.
    unsigned outlineViewStyleDepthForItem(CVOutlineView *, Item *) override { return 1; }
    VSStyle *outlineViewStyleForColumn(CVOutlineView *view, Item *column) override;
    // Returns a Ref, so the caller gets a reference of its own. The style getters above return
    // plain pointers, which the caller only borrows.
    platform::Ref<VSStyle> outlineViewCreateStyleForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    platform::Ref<VSStyle> outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                   unsigned depth) override;
    QVariant outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute, Item *item,
                                              unsigned depth) override;
    Item *outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *, VSStyle *) override { return nullptr; }
    void outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *, const CVSelection &) override {}
    CVSelection outlineViewCreateColumnTitleSelection(CVOutlineView *view) override;
    Item *outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *view, Item *parent, int index,
                                                         bool addingBelow) override;
    // Null tells the view that no item was made, so a member can't be split in two.
    Item *outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *, Item *, Item *, unsigned,
                                                                bool) override
    {
        return nullptr;
    }
    // Grouping, ungrouping, indenting and outdenting would all need a level below the members, so
    // they are refused or ignored. Moving up and down stays meaningful because it changes only the
    // order.
    Item *outlineViewGroupItems(CVOutlineView *, const ItemList &) override { return nullptr; }
    void outlineViewUngroupItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewIndentItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewOutdentItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewMoveUpItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveDownItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewMoveLeftItems(CVOutlineView *, const ItemList &) override {}
    // Only the root can hold members, so the index is a position among all of them.
    void outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent, int index) override;
    void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) override;
    // The four merge methods find no partner and merge nothing, so joining two rows leaves both
    // members as they were.
    Item *outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *, Item *, Item *) override { return nullptr; }
    Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *, Item *, Item *, Item *) override
    {
        return nullptr;
    }
    Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *, Item *, Item *) override { return nullptr; }
    Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *, Item *, Item *, Item *) override { return nullptr; }
    // Answers true without looking at the item, so text left in a member doesn't hold up a
    // deletion that asks here first.
    bool itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *, int) override { return true; }
    platform::UndoManager *undoManagerForOutlineView(CVOutlineView *view) override;
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *view) override;
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *view) override;
    bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *view, const ItemList &items,
                                               platform::Pasteboard *pasteboard, const QStringList &types) override;
    ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
        bool discardStyles) override;
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *view, platform::DraggingInfo *info,
                                                                   Item *proposedItem, int proposedChildIndex) override;
    QMenu *outlineViewMenuForItems(CVOutlineView *, const ItemList &) override { return nullptr; }
    QMenu *outlineViewMenuForColumn(CVOutlineView *, Item *) override { return nullptr; }
    AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *,
                                                                     platform::TextAttachment *) override
    {
        return nullptr;
    }
    int outlineViewAttachmentCellStyleForCell(CVOutlineView *, platform::TextAttachmentCell *) override { return 1; }
    QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *) override { return nullptr; }
    // The list's address serves as its identity. Two editors showing the same list give the same
    // value, and it changes when another list is set. Compare it only; it is not meant to be read
    // through.
    const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *) override
    {
        return m_enumeration.get();
    }
    bool isContinuousSpellCheckingEnabled() override;
    void setContinuousSpellCheckingEnabled(bool enabled) override;
    void outlineViewDidEndEditingItem(CVOutlineView *, Item *) override {}
    bool outlineViewValidateAction(CVOutlineView *view, const QString &action) override;

private:
    void awakeFromNib();
    VSStyle *editorStyle();
    QList<CVEnumerationMember *> members(const ItemList &items) const;
    // Takes its list by value, so the caller's list keeps its own order and the sorted one is the
    // result.
    static QList<CVEnumerationMember *> sortedBySortValue(QList<CVEnumerationMember *> members);

    // Weak on purpose: the scroll view belongs to whoever places it and may go before the editor
    // does. A QPointer then turns null instead of dangling.
    QPointer<CVScrollView> m_scrollView;
    QPointer<CVOutlineView> m_outlineView;
    platform::Ref<CVEnumeration> m_enumeration;
    platform::Ref<VSStyle> m_editorStyle;
    quint64 m_token = 0;
};
