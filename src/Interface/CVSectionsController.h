/*
 * Feeds a second outline view with the section rows of a CVOutline and steers the main outline
 * from that view. The view pulls rows, titles and styles through the data source overrides, while
 * edits to the outline come the other way as notices that the _...DidChange handlers take up. The
 * outline, the window controller and the drawer controller are handed in by setters after
 * construction, so each can still be null early on. Selection flags and the record of a temporary
 * hoist are the state shared between the selection, drag and timer paths. Several protocol
 * requests are answered inline with a fixed value or do nothing.
 */
#pragma once

#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVScrollView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class CVItem;
class CVOutline;
class CVOutlineCellHandles;
class CVOutlineView;
class CVSectionsDrawerController;
class CVTableColumn;
class CVTextStorage;
class CVWindowController;
class QAction;
class QMenu;
class VSStyle;
namespace platform {
class Timer;
class ToolbarItem;
}

// The drawer's list of sections: the outline's root row (drawn with the
// document's icon) and below it every row whose parent's children are
// sections, in an outline view of its own over a fake root. Selecting
// sections hoists the main outline to them; hoisting elsewhere selects the
// enclosing section here. Also the "SelectSection" pull-down's menus and the
// temporary hoisting while rows are dragged over a section.
class CVSectionsController : public QObject,
                             public CVOutlineViewDatasourceProtocol,
                             public CVScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr float ChildIndentation = 10.0f;
    // The delay for unhoistTimer, whose handler ends a temporary hoist.
    static constexpr double UnhoistDelay = 0.1;

    // QObject has to stay the first base class, because moc requires it of a class with several
    // bases.
    explicit CVSectionsController(QObject *parent = nullptr);
    // Must be defined where platform::Timer is a complete type: TemporaryHoist holds one in a
    // std::unique_ptr, which cannot delete a type that is only forward declared, as it is here. An
    // inline or defaulted destructor in the header would not compile for the same reason.
    ~CVSectionsController() override;

    CVOutlineView *outlineView() const;
    // Null before the view is set up and again once Qt has destroyed it, since the field is a
    // QPointer, so test the result before use.
    CVScrollView *outlineScrollView() const { return m_outlineScrollView; }
    QMenu *sectionActionsMenu() const { return m_sectionActionsMenu; }
    // A borrowed pointer; m_fakeRoot keeps the object alive. It is declared as a plain RefCounted,
    // so do not cast it to CVItem.
    Item *fakeRoot() const { return m_fakeRoot.get(); }

    // Stores the pointer without owning it. It is not cleared when the drawer controller is
    // destroyed, so whoever set it has to reset it or outlive this object.
    void setSectionsDrawerController(CVSectionsDrawerController *controller) { m_drawerController = controller; }
    void setWindowController(CVWindowController *controller);
    CVWindowController *windowController() const { return m_windowController; }
    void setOutline(CVOutline *outline);
    // Lent to the caller, who needs a reference of their own to use the outline after setOutline()
    // has replaced it here.
    CVOutline *outline() const { return m_outline.get(); }
    void restoreEditorState();
    void documentWillSave();

    // Commands.
    void createSection();
    void deleteSection();
    void editTitle();
    void toggleChildrenAreSections();
    void cut();
    void copy();
    void paste();
    void doubleClickAction();
    // Validation: by the action's selector name.
    bool validateAction(const QString &action);
    // Enables, retitles and checks the menu's items as they should show.
    void validateMenu(QMenu *menu);
    CVItem *_actionSection() const;
    CVItem *_selectedSection() const;

    // Section pop-up: "Whole Document", a separator, then every section (nested).
    void _addSectionItemsToMenu(QMenu *menu);
    // Taking the rows as an argument lets one call serve one level of the nesting, with a
    // submenu's own rows passed in for the next.
    void _addSectionItemsToMenu(const QList<CVItem *> &items, QMenu *menu);
    // A pull-down filled anew at every pop-up, its title the section sign.
    QMenu *makeSelectSectionMenu(QWidget *parent);
    // The contents last for one pop-up only, so do not hold on to the menu's actions between
    // openings.
    void _populateSectionsPopUpMenu(QMenu *menu);
    // The "SelectSection" toolbar item: the pull-down, or, for a toolbar that
    // shows labels only, a "Sections" menu (filled as it opens, so it follows
    // later edits of the titles). An item for the palette gets no menus.
    platform::ToolbarItem *makeSelectSectionToolbarItem(bool willBeInserted, bool labelsOnly, bool small);
    // The labels-only counterpart of makeSelectSectionMenu(), for toolbars that have no room for
    // the pull-down itself.
    QMenu *_buildSectionsTextModeMenu(platform::ToolbarItem *item);
    // 1 on, 0 off, -1 mixed for the item standing for row.
    int sectionMenuItemState(CVItem *row) const;
    void _sectionsToolbarPopUpAction(CVItem *row);
    static QString sectionMenuTitle(CVItem *row);

    // Temporary hoisting while a drag rests on a section.
    // The sections view's hover action: the view is the sender, the row the one a drag rests on.
    Q_INVOKABLE void _hoistHoverRow(QObject *sender);
    // Takes the row itself, whereas _hoistHoverRow() gets only the view and has to ask it for the
    // row. That one is invokable through the meta-object, so renaming it would still compile but
    // break a call made by name at run time.
    void _hoistHoverItem(CVItem *item);
    void _setHoistedItemTemporarily(CVItem *item, bool temporarily);
    // The timer passes true, so that the main outline gets back the selection it had before the
    // drag. Pass false where the present selection should stand.
    void _clearTemporaryHoisting(bool restoreSelection);
    // Reads the flag alone. It says nothing about whether the timer is running;
    // hasPendingUnhoist() is the question for that.
    bool hasTemporaryHoist() const { return m_temporaryHoist.active; }
    bool hasPendingUnhoist() const;

    // The main outline's selection handler and the model's notices.
    void _outlineViewSelectionDidChange();
    // Takes a list because several sections can be selected, and so hoisted, together.
    void _setHoistedItems(const QList<CVItem *> &items);
    // Notices come in through the tokens held in m_outlineTokens, so they stop once
    // _stopObservingOutlineNotifications() has run.
    void _outlineDidChange(const platform::Notification &notification);
    void _itemDidChange(CVItem *item);
    // inserted: the places of the only rows added since the last notice.
    void _childrenDidChange(CVItem *item, const QList<qsizetype> &inserted = {}, const QList<qsizetype> &removed = {});
    // The root row has handles of its own, kept in m_rootHandles, because it is drawn with the
    // document's icon and not like the sections below it.
    void _setRowHandlesForRootRow();
    CVOutlineCellHandles *rootRowHandles() const { return m_rootHandles.get(); }
    // Static, so the result cannot depend on one controller or its document; the root row's
    // handles, in contrast, belong to each controller.
    static CVOutlineCellHandles *sectionHandles();

    // The title in the row's colours, weight, slant, background, underline
    // and strikethrough only; outlined text shows its stroke colour.
    platform::Ref<CVTextStorage> _createDisplayValue(CVTextStorage *value, VSStyle *cellStyle) const;

    // CVScrollViewDelegate.
    void scrollViewWillScrollToPoint(CVScrollView *scrollView, const QPointF &point) override;

    // The data source.
    std::uint32_t capabilities() const override;
    // The start of the view's walk. The children asked for next are those of this fake root, which
    // is how the outline's real root can appear as an ordinary row. With a root R whose children A
    // and B are sections, the list shows R with A and B below it, and A's own children only if
    // they are sections too.
    Item *rootItemForOutlineView(CVOutlineView *view) override;
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) override;
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override;
    bool outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding) override;
    bool outlineViewIsItemExpanded(CVOutlineView *view, Item *item) override;
    bool outlineViewIsNoteExpanded(CVOutlineView *view, Item *item) override;
    // Requests to expand or collapse are dropped, here and for notes below, so this view cannot
    // alter the expansion state of rows it shares with the main outline.
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *, bool, Item *, bool) override {}
    void outlineViewSetNoteExpandedForItem(CVOutlineView *, bool, Item *) override {}
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override;
    void outlineViewRevealItem(CVOutlineView *, Item *) override {}
    void outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *view, Item *item, bool recursively) override;
    void outlineViewStartQueuingNotifications(CVOutlineView *view) override;
    void outlineViewFlushQueuedNotifications(CVOutlineView *view) override;
    ItemList outlineViewTopItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    ItemList outlineViewBottomItemsFromArray(CVOutlineView *view, const ItemList &items) override;
    void outlineViewIncrementSortingDelay(CVOutlineView *view) override;
    void outlineViewDecrementSortingDelay(CVOutlineView *view) override;
    CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *view, Item *column, Item *item,
                                                               bool create) override;
    void outlineViewSetObjectValueForColumnByItem(CVOutlineView *, const CVObjectValue &, Item *, Item *) override;
    // The same state for every row and column, and the toggle below does nothing, so a row's real
    // check state never reaches this view through here.
    int outlineViewStateForItemColumn(CVOutlineView *, Item *, Item *) override { return 3; }
    void outlineViewSetStateForItemsColumn(CVOutlineView *, int, const ItemList &, Item *) override;
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *, const ItemList &, Item *) override {}
    Item *statusColumnIdentifierForOutlineView(CVOutlineView *view) override;
    std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *view, Item *item) override;
    VSAttributeMap *outlineViewAttributeMapForColumn(CVOutlineView *, Item *) override { return nullptr; }
    float outlineViewWidthOfColumnAtIndex(CVOutlineView *, int) override;
    // A new width is not stored, so outlineViewWidthOfColumnAtIndex() cannot take it from here.
    void outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *, float, Item *, bool) override {}
    void outlineViewSetTitleForColumn(CVOutlineView *, const QString &, Item *) override;
    // A constant, matched by an empty setter: the list cannot be given a sort order of its own.
    int outlineViewSortOrderForColumn(CVOutlineView *, Item *) override { return 0; }
    void outlineViewSetSortOrderForColumn(CVOutlineView *, int, Item *) override {}
    Item *outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *, Item *) override;
    bool outlineViewRemoveColumn(CVOutlineView *, Item *) override;
    bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *, Item *, unsigned) override;
    void takeValueForVariableIdentifier(const QVariant &, const QString &) override;
    float outlineViewPageWidth(CVOutlineView *) override { return 0; }
    VSStyleContext *styleContextForOutlineView(CVOutlineView *view) override;
    VSStyle *outlineViewBaseStyle(CVOutlineView *view) override;
    VSStyle *outlineViewStyleForItemDepth(CVOutlineView *view, Item *item, unsigned depth) override;
    // Every row reports depth 1, however deeply its section is nested, so styles looked up by this
    // depth do not vary with the level.
    unsigned outlineViewStyleDepthForItem(CVOutlineView *, Item *) override { return 1; }
    VSStyle *outlineViewStyleForColumn(CVOutlineView *view, Item *column) override;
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
    Item *outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *, Item *, Item *, unsigned, bool) override;
    // Null means that no group was made. Grouping, indenting and the moves up, down and left are
    // all inert here; rows change place through outlineViewMoveItemsToParentAtIndex() instead.
    Item *outlineViewGroupItems(CVOutlineView *, const ItemList &) override { return nullptr; }
    void outlineViewUngroupItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewIndentItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewOutdentItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewMoveUpItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewMoveDownItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewMoveLeftItems(CVOutlineView *, const ItemList &) override {}
    void outlineViewMoveItemsToParentAtIndex(CVOutlineView *view, const ItemList &items, Item *parent, int index) override;
    void outlineViewDeleteItems(CVOutlineView *view, const ItemList &items) override;
    Item *outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *, Item *, Item *) override;
    Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *, Item *, Item *, Item *) override;
    Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *, Item *, Item *) override;
    Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *, Item *, Item *, Item *) override;
    // True without looking at the arguments, so a section with a title or children counts as empty
    // enough too.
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
    // One menu whatever rows are clicked: the items are ignored, so its entries have to be brought
    // up to date by validateMenu() before they show.
    QMenu *outlineViewMenuForItems(CVOutlineView *, const ItemList &) override { return m_sectionActionsMenu; }
    QMenu *outlineViewMenuForColumn(CVOutlineView *, Item *) override { return nullptr; }
    AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *,
                                                                     platform::TextAttachment *) override;
    int outlineViewAttachmentCellStyleForCell(CVOutlineView *, platform::TextAttachmentCell *) override { return 0; }
    QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view) override;
    const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view) override;
    // Fixed at false, so the setter below cannot change what the view reads back.
    bool isContinuousSpellCheckingEnabled() override { return false; }
    void setContinuousSpellCheckingEnabled(bool) override;
    void outlineViewDidEndEditingItem(CVOutlineView *, Item *) override {}
    bool outlineViewValidateAction(CVOutlineView *view, const QString &action) override;
    ItemList outlineViewShouldDragItems(CVOutlineView *view, const ItemList &items) override;
    void outlineViewDraggingEntered(CVOutlineView *view, platform::DraggingInfo *info) override;
    void outlineViewDraggingExited(CVOutlineView *view, platform::DraggingInfo *info) override;
    void outlineViewDraggingPerformed(CVOutlineView *view, platform::DraggingInfo *info) override;

protected:
    // What the window does; overridable so tests watch it.
    virtual void windowEditTitle();

private:
    // Pair with the stop call whenever m_outline changes; otherwise notices about the old outline
    // would go on arriving here.
    void _startObservingOutlineNotifications();
    void _stopObservingOutlineNotifications();
    void _setupOutlineViewAndLoadData(bool load);
    void _configureSectionsViewWithDocumentProperties();
    void _selectSectionElsewhere(CVItem *item);
    void _updateOutlineTitle();
    void _validateUI();
    // Runs when unhoistTimer fires. Passing true undoes the drag's effect on the main outline,
    // selection included.
    void _unhoistTimerFired() { _clearTemporaryHoisting(true); }
    // Item pointers from the view may stand for a column or the fake root as well as a row, so
    // convert through here before using CVItem members.
    CVItem *asRow(Item *item) const;
    CVItem *parentRow(Item *item) const;
    void buildActionsMenu();

    // Owned here, because the outline has no such object and nothing in it would keep this one
    // alive.
    platform::Ref<platform::RefCounted> m_fakeRoot;
    QPointer<CVScrollView> m_outlineScrollView;
    // Watches the same widget as m_outlineView. Qt clears this pointer when the widget is
    // destroyed, but the raw one keeps its old value, so test the guard first. The two must be set
    // together.
    QPointer<QWidget> m_outlineViewGuard;
    CVOutlineView *m_outlineView = nullptr; // valid while the guard is
    QMenu *m_sectionActionsMenu = nullptr;
    QAction *m_toggleSubsectionsAction = nullptr;
    // Not owned, and not cleared when the window controller goes away.
    CVWindowController *m_windowController = nullptr;
    CVSectionsDrawerController *m_drawerController = nullptr;
    // A counted reference: the outline stays alive while this controller shows it, even if other
    // holders let go.
    platform::Ref<CVOutline> m_outline;
    platform::Ref<CVOutlineCellHandles> m_rootHandles;
    struct Flags {
        // Selection passes both ways between the two outlines. This marks a change made here to
        // follow the main outline, which must not be taken for a user's choice and hoist the main
        // outline again.
        bool selectionChangeWasInitiatedElsewhere = false;
        bool isCreatingSection = false;
    } m_flags;
    struct TemporaryHoist {
        // Kept apart from the lists, since an empty list can also be a valid record, for instance
        // when nothing was selected.
        bool active = false;
        std::unique_ptr<platform::Timer> unhoistTimer;
        // Counted references, here and for the selection below, so a row removed from the outline
        // during the drag does not leave a dangling pointer.
        QList<platform::Ref<CVItem>> hoistedItems;
        QList<platform::Ref<CVItem>> mainOutlineViewOriginalSelectedItems;
        // Saved along with the selection, because selecting the old rows again would not by itself
        // bring back the old scroll position.
        QPointF mainOutlineViewOriginalScrollPoint;
    } m_temporaryHoist;
    // One token for each registration about the outline, kept so that all of them can be ended
    // together.
    std::vector<platform::NotificationCenter::Token> m_outlineTokens;
    // Separate from the tokens above, so selection can be observed and released independently of
    // the outline. It is 0 until a registration is stored.
    platform::NotificationCenter::Token m_selectionToken = 0;
};
