#pragma once

#include "Model/CVObjectValue.h"
#include "Model/CVSelection.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

class CVOutlineView;
class QMenu;
class QObject;
class VSAttributeMap;
class VSStyle;
class VSStyleAttribute;
class VSStyleContext;
namespace platform {
class AttributedString;
class DraggingInfo;
struct Notification;
class Pasteboard;
class TextAttachment;
class TextAttachmentCell;
class TextView;
class UndoManager;
} // namespace platform

// The one road between an outline view and the model. The view holds items
// and column identifiers as opaque objects compared by address and asks the
// data source for everything else. "Retained" answers come back as Refs.
// Every required message is pure; the optional ones have defaults and are
// sent only when capabilities() names them (read once by setDataSource).
class CVOutlineViewDatasourceProtocol {
public:
    using Item = platform::RefCounted;
    using ItemList = QList<platform::RefCounted *>;
    // A path from the first level under the displayed root down to the item;
    // empty for the displayed root itself, nullopt outside it.
    using ItemPath = std::optional<ItemList>;
    using AttachmentCellFactory = platform::TextAttachmentCell *(*)(platform::TextAttachment *);

    enum Capability : std::uint32_t {
        TextViewDoCommandBySelector = 1u << 0,
        ValidateAction = 1u << 1,
        DidEndEditing = 1u << 2,
        TextSelectionChanged = 1u << 3,
        ShouldDragItems = 1u << 4,
        WillDisplay = 1u << 5,
        DraggingEntered = 1u << 6,
        DraggingExited = 1u << 7,
        DraggingPerformed = 1u << 8,
        // Informal messages.
        ToggleEditingNote = 1u << 9,
        ShouldInvokeHoverActionForItem = 1u << 10,
    };

    virtual ~CVOutlineViewDatasourceProtocol();

    // The messages this object answers beyond the required ones.
    virtual std::uint32_t capabilities() const { return DidEndEditing; }

    // Tree, expansion and notification queue.
    virtual Item *rootItemForOutlineView(CVOutlineView *view) = 0;
    virtual int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) = 0;
    virtual Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) = 0;
    virtual bool outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding) = 0;
    // Before a row is first measured or drawn: the item made whole where part of it is still to
    // come; true when that happened just now.
    virtual bool outlineViewWillRealizeItem(CVOutlineView *view, Item *item)
    {
        (void)view, (void)item;
        return false;
    }
    virtual bool outlineViewIsItemExpanded(CVOutlineView *view, Item *item) = 0;
    virtual bool outlineViewIsNoteExpanded(CVOutlineView *view, Item *item) = 0;
    virtual void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded, Item *item,
                                                                  bool recursively) = 0;
    virtual void outlineViewSetNoteExpandedForItem(CVOutlineView *view, bool expanded, Item *item) = 0;
    virtual ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) = 0;
    // The item one step up on its path: the displayed root for its children,
    // nullptr for the displayed root; items outside it never lead to it. Answered
    // from the path unless the data source knows parents.
    virtual Item *outlineViewParentOfItem(CVOutlineView *view, Item *item);
    // Where the item stands among its parent's children when the data source
    // keeps it (the view checks the child at that place), -1 when unknown.
    virtual int outlineViewIndexOfItemInParent(CVOutlineView *view, Item *item);
    virtual void outlineViewRevealItem(CVOutlineView *view, Item *item) = 0;
    virtual void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *view, Item *item, bool recursively) = 0;
    virtual void outlineViewStartQueuingNotifications(CVOutlineView *view) = 0;
    virtual void outlineViewFlushQueuedNotifications(CVOutlineView *view) = 0;
    virtual ItemList outlineViewTopItemsFromArray(CVOutlineView *view, const ItemList &items) = 0;
    virtual ItemList outlineViewBottomItemsFromArray(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewIncrementSortingDelay(CVOutlineView *view) = 0;
    virtual void outlineViewDecrementSortingDelay(CVOutlineView *view) = 0;

    // Cell values and columns.
    virtual CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column, Item *item,
                                                                       bool create) = 0;
    virtual void outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value, Item *column,
                                                          Item *item) = 0;
    virtual int outlineViewStateForItemColumn(CVOutlineView *view, Item *item, Item *column) = 0;
    virtual void outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items, Item *column) = 0;
    virtual void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *view, const ItemList &items, Item *column) = 0;
    virtual Item *statusColumnIdentifierForOutlineView(CVOutlineView *view) = 0;
    // The styled heading number, or nullopt when the item has none.
    virtual std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *view, Item *item) = 0;
    // Its characters alone (null for none): what the view's rows keep. Every
    // row shown asks, so a data source may answer without styling them.
    virtual QString outlineViewHeadingStringForItem(CVOutlineView *view, Item *item);
    virtual VSAttributeMap *outlineViewAttributeMapForColumn(CVOutlineView *view, Item *column) = 0;
    virtual float outlineViewWidthOfColumnAtIndex(CVOutlineView *view, int index) = 0;
    virtual void outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *view, float width, Item *column,
                                                               bool undoable) = 0;
    virtual void outlineViewSetTitleForColumn(CVOutlineView *view, const QString &title, Item *column) = 0;
    virtual int outlineViewSortOrderForColumn(CVOutlineView *view, Item *column) = 0;
    virtual void outlineViewSetSortOrderForColumn(CVOutlineView *view, int order, Item *column) = 0;
    virtual Item *outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *view, Item *column) = 0;
    virtual bool outlineViewRemoveColumn(CVOutlineView *view, Item *column) = 0;
    virtual bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *view, Item *column, unsigned index) = 0;
    virtual void takeValueForVariableIdentifier(const QVariant &value, const QString &identifier) = 0;
    virtual float outlineViewPageWidth(CVOutlineView *view) = 0;

    // Styles.
    virtual VSStyleContext *styleContextForOutlineView(CVOutlineView *view) = 0;
    virtual VSStyle *outlineViewBaseStyle(CVOutlineView *view) = 0;
    virtual VSStyle *outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) = 0;
    // A style whose values are those of the item's style at depth, for reading
    // them only; a data source whose styles are made when first asked for
    // answers it without making the item's.
    virtual VSStyle *outlineViewStyleForReadingItemDepth(CVOutlineView *view, Item *item, unsigned depth)
    {
        return outlineViewStyleForItemDepth(view, item, depth);
    }
    virtual unsigned outlineViewStyleDepthForItem(CVOutlineView *view, Item *item) = 0;
    virtual VSStyle *outlineViewStyleForColumn(CVOutlineView *view, Item *column) = 0;
    virtual platform::Ref<VSStyle> outlineViewCreateStyleForItemColumn(CVOutlineView *view, Item *item, Item *column) = 0;
    virtual platform::Ref<VSStyle> outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                           unsigned depth) = 0;
    virtual QVariant outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute, Item *item,
                                                      unsigned depth) = 0;
    virtual Item *outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *view, VSStyle *style) = 0;
    virtual void outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *view, const CVSelection &selection) = 0;
    // Every selection at once (the whole selection changed); a data source
    // that can name shared ancestors' styles once overrides this.
    virtual void outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *view, const QList<CVSelection> &selections)
    {
        for (const CVSelection &selection : selections)
            outlineViewUpdateSelectionRelativeStyleNames(view, selection);
    }
    // Empty when there is none.
    virtual CVSelection outlineViewCreateColumnTitleSelection(CVOutlineView *view) = 0;

    // Editing commands.
    virtual Item *outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *view, Item *parent, int index,
                                                                 bool addingBelow) = 0;
    virtual Item *outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *view, Item *item, Item *column,
                                                                        unsigned index, bool addToChildren) = 0;
    virtual Item *outlineViewGroupItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewUngroupItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewIndentItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewOutdentItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewMoveUpItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewMoveDownItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewMoveLeftItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual void outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent, int index) = 0;
    virtual void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual Item *outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *view, Item *item, Item *column) = 0;
    virtual Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *view, Item *item, Item *previous,
                                                               Item *column) = 0;
    virtual Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *view, Item *item, Item *column) = 0;
    virtual Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *view, Item *item, Item *next, Item *column) = 0;
    virtual bool itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex) = 0;
    virtual platform::UndoManager *undoManagerForOutlineView(CVOutlineView *view) = 0;

    // Pasteboard, drag and drop.
    virtual QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *view) = 0;
    virtual QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *view) = 0;
    virtual bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *view, const ItemList &items,
                                                       platform::Pasteboard *pasteboard, const QStringList &types) = 0;
    // The new items; empty when nothing was pasted.
    virtual ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
        bool discardStyles) = 0;
    virtual unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *view, platform::DraggingInfo *info,
                                                                           Item *proposedItem, int proposedChildIndex) = 0;

    // Menus, attachments, text and spelling.
    virtual QMenu *outlineViewMenuForItems(CVOutlineView *view, const ItemList &items) = 0;
    virtual QMenu *outlineViewMenuForColumn(CVOutlineView *view, Item *column) = 0;
    virtual AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *view,
                                                                             platform::TextAttachment *attachment) = 0;
    // 1 screen, 2 screen with tags shown, 3 printing.
    virtual int outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *cell) = 0;
    virtual QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view) = 0;
    virtual const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view) = 0;
    virtual bool isContinuousSpellCheckingEnabled() = 0;
    virtual void setContinuousSpellCheckingEnabled(bool enabled) = 0;

    // Declared and required, but sent only while DidEndEditing is in capabilities().
    virtual void outlineViewDidEndEditingItem(CVOutlineView *view, Item *item) = 0;

    // Optional messages.
    virtual bool outlineViewTextViewDoCommandBySelector(CVOutlineView *view, platform::TextView *textView,
                                                        const QString &selector);
    virtual bool outlineViewValidateAction(CVOutlineView *view, const QString &action);
    virtual void outlineViewTextSelectionChanged(CVOutlineView *view, const platform::Notification &notification);
    // Empty cancels the drag.
    virtual ItemList outlineViewShouldDragItems(CVOutlineView *view, const ItemList &items);
    virtual void outlineViewWillDisplay(CVOutlineView *view);
    virtual void outlineViewDraggingEntered(CVOutlineView *view, platform::DraggingInfo *info);
    virtual void outlineViewDraggingExited(CVOutlineView *view, platform::DraggingInfo *info);
    virtual void outlineViewDraggingPerformed(CVOutlineView *view, platform::DraggingInfo *info);

    // Informal messages.
    virtual void toggleEditingNote(CVOutlineView *view);
    virtual bool outlineViewShouldInvokeHoverActionForItem(CVOutlineView *view, Item *item);
};
