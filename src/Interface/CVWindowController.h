#pragma once

#include "Interface/CVWindowCell.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/CVSplitView.h"
#include "Model/CVDocumentDelegate.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/AppKit/VAFindControllerTarget.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/AppKit/VAStackView.h"
#include "Varn/AppKit/VAToolbarItem.h"
#include "Varn/AppKit/VAToolbarWindowController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <typeinfo>
#include <memory>
#include <vector>

class CVColumn;
class CVDocumentInterface;
class CVDrawerControllerInterface;
class CVSummary;
class CVEditorState;
class CVItem;
class CVOutline;
class CVOutlineRange;
class CVOutlineRow;
class CVOutlineView;
class CVOutlineViewCellProtocol;
class CVSectionsDrawerController;
class QAction;
class QMenu;
class CVTableColumn;
class CVTextView;
class CVVariableDomain;
class CVMeasureView;
class CVStackViewSeparator;
class CVWindowTextViewDelegate;
class QScrollArea;
class QWidget;
class VSStyle;
namespace platform {
class DeferredCall;
class Menu;
class MenuItem;
class PrintInfo;
class SpellChecker;
class TextStorage;
class TextView;
} // namespace platform

// The controller of a document's one window. It builds the window in code,
// is the outline view's data source and the document's delegate, and turns
// the document's and the outline's notices into view updates. The document,
// its outline and editor state are reached through document(), never kept.
class CVWindowController : public VAToolbarWindowController,
                           public CVDocumentDelegate,
                           public CVOutlineViewDatasourceProtocol,
                           public VAStackViewDataSource,
                           public CVScrollViewDelegate,
                           public VAFindControllerTarget,
                           public VAFindControllerTargetProvider,
                           public VAToolbarItemDelegate,
                           public CVSplitViewDelegate,
                           public VAInspectableController {
public:
    struct Flags {
        bool outlineInvalid = false;
        bool canHoist = false;
        bool canUnhoist = false;
        bool changingStylePaletteSelection = false;
        bool isEditingTitle = false;
        bool isSettingUpTitleTextView = false;
        bool showRuler = false;
        bool hasUnsavedMetadata = false;
        bool noteSplitViewWasExpanded = false;
    };

    CVWindowController();
    ~CVWindowController() override;

    // The document side, found through document().
    CVDocumentInterface *cvDocument() const;
    CVOutline *outline() const;
    CVEditorState *editorState() const;
    platform::UndoManager *undoManager() const;

    CVOutlineView *outlineView() const { return m_outlineView; }
    CVScrollView *outlineScrollView() const { return m_outlineScrollView; }
    CVTextView *noteTextView() const { return m_noteTextView; }
    CVTextView *sectionTitleTextView() const { return m_sectionTitleTextView; }
    VAStackView *stackView() const { return m_stackView; }
    QWidget *splitView() const { return m_splitView; }
    CVItem *noteItem() const { return m_noteItem.get(); }
    const Flags &flags() const { return m_flags; }
    const CVWindowCell *cellToEditOnNextDisplay() const { return m_cellToEditOnNextDisplay.get(); }
    bool ignoresRemainingValueUndoRedoEvents() const { return m_ignoreRemainingValueUndoRedoEvents; }
    CVOutlineRow *rowEditingOnColumnTypeChange() const;

    void makeOutlineViewFirstResponder();
    // A half-typed cell value or column title into the outline, as a save takes them.
    void commitEditsInProgress();

    // Binding.
    void setDocument(platform::Document *document) override;
    void documentOutlineWillChange();
    void documentOutlineDidChange();
    void startObservingDocumentNotifications();
    void stopObservingDocumentNotifications();
    void startObservingOutlineNotifications();
    void stopObservingOutlineNotifications();
    int observationCount() const { return int(m_documentTokens.size() + m_outlineTokens.size() + m_windowTokens.size()); }

    // Notice handlers.
    void outlineWillChange(const platform::Notification &notification);
    void outlineDidChange(const platform::Notification &notification);
    void editorDidChange(const platform::Notification &notification);
    void itemDidChange(const platform::Notification &notification);
    void childrenDidChange(const platform::Notification &notification);
    void noteDidChange(const platform::Notification &notification);
    void _handleDocumentShouldSaveNotification();
    void _handleLocaleSettingsChangedNotification() { _updateLocaleSpecificSettings(); }

    // CVDocumentDelegate.
    void documentTitleWillUndoOrRedo(CVDocumentInterface *document) override;
    void documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *document, CVItem *item, CVColumn *column,
                                                      int changeType) override;
    bool documentShouldSort(CVDocumentInterface *document) override;

    void editItemColumn(CVItem *item, CVColumn *column);
    void setDocumentEdited(bool edited) override;

    // View state: changes mark the window without dirtying the document.
    void metadataChanged();
    void clearMetadataChanges();

    // Window delegate.
    void windowDidBecomeMain() override;
    void windowWillClose() override;
    // The proposed width with the outline column's edge snapped onto a page
    // break, unless Alt is held or the columns do not track the window.
    QSize windowWillResizeToSize(const QSize &proposed) const;

    // Configuration.
    void configureViewWithColumnsIncludeNoteColumnIncludeNonPrintingColumns(CVOutlineView *view, bool includeNote,
                                                                           bool includeNonPrinting);
    void configureViewWithColumns(CVOutlineView *view, const QList<CVColumn *> &columns);
    void insertColumnIntoViewAtIndexLoadData(CVColumn *column, CVOutlineView *view, int index, bool load);
    void updateTableColumnFromModelColumnForView(CVTableColumn *tableColumn, CVColumn *column, CVOutlineView *view);
    platform::Ref<CVOutlineViewCellProtocol> dataCellPrototypeForModelColumnInOutlineView(CVColumn *column,
                                                                                         CVOutlineView *view);
    void configureViewWithDocumentProperties(CVOutlineView *view);
    void _updateLocaleSpecificSettings();

    // VAStackViewDataSource.
    QList<QWidget *> subviewsForStackView(VAStackView *stackView) override;
    // CVScrollViewDelegate.
    void scrollViewWillScrollToPoint(CVScrollView *scrollView, const QPointF &point) override;

    // The data-source bridge.
    std::uint32_t capabilities() const override;
    Item *rootItemForOutlineView(CVOutlineView *view) override;
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item) override;
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index) override;
    bool outlineViewItemCanHaveExpansion(CVOutlineView *view, Item *item, bool expanding) override;
    bool outlineViewWillRealizeItem(CVOutlineView *view, Item *item) override;
    bool outlineViewIsItemExpanded(CVOutlineView *view, Item *item) override;
    bool outlineViewIsNoteExpanded(CVOutlineView *view, Item *item) override;
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded, Item *item,
                                                          bool recursively) override;
    void outlineViewSetNoteExpandedForItem(CVOutlineView *view, bool expanded, Item *item) override;
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override;
    Item *outlineViewParentOfItem(CVOutlineView *view, Item *item) override;
    int outlineViewIndexOfItemInParent(CVOutlineView *view, Item *item) override;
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
    int outlineViewStateForItemColumn(CVOutlineView *view, Item *item, Item *column) override;
    void outlineViewSetStateForItemsColumn(CVOutlineView *view, int state, const ItemList &items, Item *column) override;
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *view, const ItemList &items, Item *column) override;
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
    void takeValueForVariableIdentifier(const QVariant &value, const QString &identifier) override;
    float outlineViewPageWidth(CVOutlineView *view) override;
    // No page width when the outline, this wide, prints fitted to the paper.
    static float pageWidthForPrintInfo(const platform::PrintInfo &info, double totalColumnWidth = 0);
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
    Item *outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *view, Item *item, Item *previous,
                                                       Item *column) override;
    Item *outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *view, Item *item, Item *column) override;
    Item *outlineViewMergeItemWithNextItemInColumn(CVOutlineView *view, Item *item, Item *next, Item *column) override;
    bool itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex) override;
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
    QMenu *outlineViewMenuForItems(CVOutlineView *view, const ItemList &items) override;
    QMenu *outlineViewMenuForColumn(CVOutlineView *view, Item *column) override;
    AttachmentCellFactory outlineViewAttachmentCellClassForAttachment(CVOutlineView *view,
                                                                     platform::TextAttachment *attachment) override;
    int outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *cell) override;
    QObject *outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *view) override;
    const void *applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *view) override;
    bool isContinuousSpellCheckingEnabled() override;
    void setContinuousSpellCheckingEnabled(bool enabled) override;
    void outlineViewDidEndEditingItem(CVOutlineView *view, Item *item) override;
    bool outlineViewTextViewDoCommandBySelector(CVOutlineView *view, platform::TextView *textView,
                                                const QString &selector) override;
    bool outlineViewValidateAction(CVOutlineView *view, const QString &action) override;
    void outlineViewTextSelectionChanged(CVOutlineView *view, const platform::Notification &notification) override;
    void outlineViewWillDisplay(CVOutlineView *view) override;

    // The path of a row below the hoisted root, without the hoisted part.
    ItemPath adjustedPathFromRootToItem(CVItem *item) const;

protected:
    void windowDidLoad() override;

    // The editing requests the outline view carries out. Kept here as one
    // seam so they can be watched; the view's in-place editing answers them.
    virtual void outlineViewEditItemAtPathColumn(const ItemList &path, CVTableColumn *column);
    virtual void outlineViewAbortEditing();
    virtual void outlineViewEndEditing();
    virtual void outlineViewEditRowColumn(CVOutlineRow *row, CVTableColumn *column);
    virtual void outlineViewSetFieldEditorSelectedRange(qsizetype location, qsizetype length);
    virtual void outlineViewDeselectAll();
    virtual void editTitle();
    virtual void editNote();
    virtual void synchronizeSectionTitle();
    virtual void updateNoteView() { _updateNoteView(); }
    virtual void configureWindowWithDocumentPropertiesAndUpdateStackView();
    virtual void columnSortOrderChanged(bool populate); // CVWindowControllerSorting.cpp
    virtual void needsRulerViewUpdate() {}

    // What only the application's document knows.
    virtual QString documentSynchronizationIdentifier() const { return QString(); }
    virtual void preventPendingSaveOperation() {}
    virtual CVVariableDomain *documentVariableDomain() const { return nullptr; }
    virtual QObject *attachmentReadingContext() const { return nullptr; }
    // Notice names the document posts.
    QString m_documentOutlineWillChangeName = QStringLiteral("CVDocumentOutlineWillChangeNotification");
    QString m_documentOutlineDidChangeName = QStringLiteral("CVDocumentOutlineDidChangeNotification");
    QString m_documentWillSaveName = QStringLiteral("CVDocumentWillSaveNotification");
    QString m_documentWantsToSaveName = QStringLiteral("CVDocumentWantsToSaveNotification");

    // Names the open undo group; outside a group the name is dropped.
    void setUndoActionName(const QString &englishName) const;

private:
    void _reloadColumnAtIndex(int index);
    CVTableColumn *tableColumnAtIndex(int index, const char *operation) const;
    bool isEditingColumnTitleOrSectionTitle() const;

    // document() cast once per document and class: the rows' change notices and
    // the data source's answers ask for the outline once per row. Keyed by the
    // class too, since a document being freed is no longer the class it was.
    mutable const platform::Document *m_castDocument = nullptr;
    mutable const std::type_info *m_castDocumentType = nullptr;
    mutable CVDocumentInterface *m_castDocumentInterface = nullptr;

    QPointer<CVScrollView> m_outlineScrollView;
    CVOutlineView *m_outlineView = nullptr;
    QPointer<QWidget> m_splitView;
    CVTextView *m_noteTextView = nullptr;
    QPointer<QWidget> m_noteTextScrollView;
    VAStackView *m_stackView = nullptr;
    CVTextView *m_sectionTitleTextView = nullptr;
    QPointer<QWidget> m_sectionTitleSeparator;
    std::unique_ptr<QList<QWidget *>> m_stackedViewsArray;
    platform::Ref<CVItem> m_noteItem;
    std::unique_ptr<CVWindowCell> m_cellToEditOnNextDisplay;
    bool m_ignoreRemainingValueUndoRedoEvents = false;
    int m_newTitledItemCount = 0;
    platform::Ref<CVOutlineRow> m_rowEditingOnColumnTypeChange;
    Flags m_flags;

    std::vector<platform::NotificationCenter::Token> m_documentTokens;
    std::vector<platform::NotificationCenter::Token> m_outlineTokens;
    std::vector<platform::NotificationCenter::Token> m_windowTokens;
    std::unique_ptr<platform::DeferredCall> m_saveOpenDocuments;
    bool m_snapping = false;

public:
    // ---- Utility drawer (CVWindowControllerDrawer.cpp) ----
    CVSectionsDrawerController *sectionsDrawerController() const;
    void makeNamedStyleFromSelectedStyle();
    void toggleSectionsVisibility(QObject *sender);
    void toggleBatchFind(QObject *sender);
    // The ruler's "Styles" pull-down: filled anew at each pop-up; an item's
    // data is its effect bits (an unsigned number) or a named style.
    void _measureViewPopulateStylesPullDown(QMenu *menu);
    void _measureViewChangeStyle(QAction *item);
    void _measureViewChangedUnits() { metadataChanged(); }
    // Each style gets exactly the effects of the bits (1 bold, 2 italic,
    // 4 underline, 8 strikethrough, 16 outlined, 32 shadowed); the others go.
    static void applyEffectBitsToStyles(unsigned bits, const QList<VSStyle *> &styles, VSStyleContext *context);
    // The styles the ruler's pull-down and the palette act on.
    QList<VSStyle *> firstResponderEffectiveSelectedStyles() const;
    void _stylePaletteChangedSelectionWithStyles(const QList<VSStyle *> &styles);
    // Drags over the outline reach the sections list (its temporary hoisting).
    void outlineViewDraggingEntered(CVOutlineView *view, platform::DraggingInfo *info) override;
    void outlineViewDraggingExited(CVOutlineView *view, platform::DraggingInfo *info) override;
    void outlineViewDraggingPerformed(CVOutlineView *view, platform::DraggingInfo *info) override;
    // Shows a find result: edits the cell with the range selected (through
    // the in-place editing seam).
    void editItemColumnAndSelectRange(CVItem *item, CVColumn *column, platform::Range range);

private:
    void _sectionsDrawerWindowDidLoad();
    void _sectionsDrawerOutlineDidChange();
    void _sectionsDrawerOutlineWillChange();
    void _sectionsDrawerItemDidChange(CVItem *item);
    void _sectionsDrawerChildrenDidChange(CVItem *item);
    void _stylePaletteChangedSelection();
    CVSectionsDrawerController *m_sectionsDrawer = nullptr; // a child of the window
    QPointer<QObject> m_sectionsDrawerGuard;
    platform::NotificationCenter::Token m_stylePaletteToken = 0;

public:
    // The reopen-list refresh (the application sets it); requests coalesce.
    static void setSaveOpenDocumentsHandler(std::function<void()> handler);
    void queueSaveOpenDocuments();

public:
    // Pasteboard and drops: whether a file drop asks before embedding (a folder is among the paths).
    static bool _shouldOfferToLinkFiles(const QStringList &paths);

    // ---- Sorting, column types and summaries, hoisting, find and spelling,
    // attaching files, validation and the toolbar (CVWindowController{Sorting,
    // ColumnTypes,Hoisting,Find,Attachments,Validation,Toolbar}.cpp).
public:
    // Sorting menus. The menus are the window's own Keep Sorted and Sort Once.
    static bool addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(platform::Menu *menu, CVColumn *column,
                                                                                 const QString &action, bool includeLabel,
                                                                                 bool includeNone);
    static void _updateSortingMenuForOutline(platform::Menu *keepSorted, platform::Menu *sortOnce, bool populate,
                                             CVOutline *outline);
    // Fills the two menus from this window's outline; false without one.
    bool updateSortingMenus(platform::Menu &keepSorted, platform::Menu &sortOnce);
    // The filler the application's menu delegate calls for a window's menus.
    static bool updateSortingMenusForWindow(QWidget *window, platform::Menu &keepSorted, platform::Menu &sortOnce);
    // The menu bar's Column Type and Summary Type menus (identifiers
    // "ColumnType" and "SummaryType"), for the first selected column.
    void updateColumnMenu(platform::Menu &menu);
    static bool updateColumnMenuForWindow(QWidget *window, platform::Menu &menu);
    void changeColumnSortOrder(QObject *sender);
    void sortSelectionByColumn(QObject *sender);
    void clearSorting(QObject *sender);
    void togglePostponeSorting(QObject *sender);

    // Column types and summaries.
    static platform::MenuItem *_columnTypeMenuItem(CVColumn *column, int typeCode);
    static platform::MenuItem *_summaryTypeMenuItem(CVColumn *column, const CVSummary *summary);
    static void setColumnTypeForColumns(int typeCode, const QList<CVColumn *> &columns);
    static void setSummaryClassForColumns(const CVSummary *summary, const QList<CVColumn *> &columns);
    // The summary a menu item stands for (none for "None").
    static const CVSummary *summaryOfMenuItem(const platform::UserInterfaceItem &item);
    void changeColumnType(QObject *sender);
    void changeSummaryType(QObject *sender);
    QList<CVColumn *> selectedModelColumns() const;

    // Hoisting.
    void hoist(QObject *sender);
    void unhoist(QObject *sender);
    void unhoistAll(QObject *sender);
    bool _unhoist(bool all);
    void rehoistForItem(CVItem *item);
    ItemPath stripHoistedRootFromPath(const ItemList &path) const;
    static ItemPath removePrefixFromPath(const ItemList &prefix, const ItemList &path);
    bool canHoist() const;
    bool canUnhoist() const;

    // Find and spelling across the rows below the hoisted row.
    using FieldEditorCallback = std::function<bool(platform::TextView *textView, bool forward, bool firstTry)>;
    using InteriorCallback = std::function<platform::Ref<CVOutlineRange>(CVOutline *outline, const QList<CVItem *> &items,
                                                                         const QList<CVColumn *> &columns,
                                                                         const CVOutlineRange *startingCell,
                                                                         bool ignoreStartingCell, bool forward, bool wrap)>;
    using MatchedInteriorCallback = std::function<void(platform::TextView *textView, bool forward)>;
    bool scanContentInteriorMatchedInteriorForwardWrap(const FieldEditorCallback &fieldEditor,
                                                       const InteriorCallback &interior,
                                                       const MatchedInteriorCallback &matchedInterior, bool forward,
                                                       bool wrap);
    platform::Ref<CVOutlineRange> _startingCellForFind(bool *startedInText) const;
    QList<CVItem *> scannedItems() const;
    QList<CVColumn *> scannedColumns() const;
    bool findPatternBackwardsWrap(VAFindPattern *pattern, bool backwards, bool wrap) override;
    void replaceSelectionWithString(const QString &string) override;
    void replaceAllOfPattern(VAFindPattern *pattern) override;
    QString selectedString() const override;
    VAFindControllerTarget *varnFindControllerTarget() override { return this; }
    void checkSpelling(QObject *sender);
    // The spelling panel's Correct: the found word, still selected, becomes
    // the panel's word. Ignore: the word is passed over in this document.
    void changeSpelling(QObject *sender);
    void ignoreSpelling(QObject *sender);
    // The words this document ignores are kept under this tag.
    int spellDocumentTag() const;
    // Diagnostics.
    void logXMLRepresentation();
    void logGeometry();
    // The checker spelling uses (tests give their own).
    void setSpellCheckerForTesting(platform::SpellChecker *checker) { m_spellCheckerForTesting = checker; }
    void setSearchStringFindScope(const QString &string, int scope);

    // Attaching a file.
    void placeAttachment(QObject *sender);
    void _placeAttachmentOpenPanelDidEnd(const QString &filename, int returnCode);
    int layoutManagerAttachmentCellStyleForCell() const;
    static void _tearDownTextView(platform::TextView *textView);

    // Validation and the view toggles.
    // While the drawer has the focus, the style commands reach the outline view.
    bool respondsToAction(const QString &action) const override;
    bool performAction(const QString &action, QObject *sender) override;
    bool _focusIsInDrawer() const;
    bool validateMenuItem(platform::MenuItem &item) override;
    bool validateToolbarItem(platform::ToolbarItem &item) override;
    bool validateToolbarItem(VAToolbarItem &item) override;
    bool _topicColumnIsText() const;
    void toggleRulerView(QObject *sender);

    // The toolbar.
    QString toolbarConfigurationName() const override;
    QString toolbarIdentifier() const override;
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &toolbar,
                                                                               const QString &identifier,
                                                                               bool willBeInserted) override;
    void toolbarWillSetDisplayMode(platform::Toolbar &toolbar, int mode) override;
    void toolbarWillSetSizeMode(platform::Toolbar &toolbar, int mode) override;
    QStringList toolbarSelectableItemIdentifiers(platform::Toolbar &toolbar) override;
    static void registerToolbarConfiguration();

    // The drawer as the window's commands see it: one set here (tests), else
    // the window's utility drawer.
    CVDrawerControllerInterface *drawerController() const;
    void setDrawerController(CVDrawerControllerInterface *drawer) { m_drawerController = drawer; }

protected:
    // What find, hoisting, attaching and the captured view state need of the
    // outline view's in-place editing and of the note and title editors: one
    // seam to watch in tests. The field editor while a cell is edited.
    virtual platform::TextView *currentFieldEditor() const;
    virtual bool startEditingRowColumnRange(CVOutlineRow *row, CVTableColumn *column, platform::Range range);
    virtual platform::TextView *editNoteAndSelectRange(CVItem *item, platform::Range range);
    virtual void _editTitleAndSelectRange(platform::Range range);
    // The open panel's answer for Attach File; the real one runs a sheet.
    virtual void runAttachmentOpenPanel(std::function<void(const QString &filename, int returnCode)> completion);
    virtual void showAttachmentAlert();
    // The Add Row command the outline view carries out.
    virtual bool outlineViewAddItem();

private:
    void _installWindow3Actions();
    void _updateSectionTitleSeparatorColor();
    void _rebuildActionButtonItem(platform::Toolbar &toolbar);
    platform::TextView *_currentTextViewForFind() const;
    CVDrawerControllerInterface *m_drawerController = nullptr;
    mutable std::shared_ptr<CVDrawerControllerInterface> m_sectionsDrawerAdapter; // shared: deletable where incomplete
    platform::SpellChecker *m_spellCheckerForTesting = nullptr;
    mutable int m_spellDocumentTag = 0;
    bool m_window3ActionsInstalled = false;
    int m_pendingToolbarDisplayMode = -1;
    // ---- View stack, split view and note pane
public:
    CVSplitView *noteSplitView() const;
    QScrollArea *noteScrollView() const;
    CVMeasureView *measureView() const { return m_measureView; }
    CVStackViewSeparator *sectionTitleSeparatorView() const;
    CVWindowTextViewDelegate *textViewDelegate() const { return m_textViewDelegate.get(); }
    void configureWindowWithDocumentProperties();
    void sectionTitleTextViewFrameDidChange();
    double _minimumHeightForStorage(platform::TextStorage *storage) const;
    void setNoteItem(CVItem *item);
    void _updateNoteView();
    void displayNotesInPane();
    void displayNotesInline();
    platform::TextView *editNoteAndSelectRange(platform::Range range);
    void toggleEditingNote();
    void toggleEditingNote(CVOutlineView *) override { toggleEditingNote(); }
    bool isEditingNoteText() const;
    // Whether the view (or the proxy that takes its focus) has the focus.
    bool isFirstResponder(const QWidget *view) const;
    void noteTextViewDidBecomeFirstResponder() { m_flags.noteSplitViewWasExpanded = true; }
    // Pixels per point of the window's views.
    double pointScale() const;
    int noteHeightInPixels() const;
    void setShowRuler(bool show);
    // CVSplitViewDelegate (for the note split view only).
    void splitViewDoubleClick(CVSplitView *splitView) override;
    void splitViewFinishedResizingSubviews(CVSplitView *splitView) override;
    bool splitViewCanCollapseSubview(CVSplitView *splitView, QWidget *view) override;
    double splitViewConstrainMinCoordinate(CVSplitView *splitView, double proposed, int index) override;
    double splitViewConstrainMaxCoordinate(CVSplitView *splitView, double proposed, int index) override;
    bool splitViewResizeSubviewsWithOldSize(CVSplitView *splitView, QSize oldSize) override;

    // The utility drawer's part (CVWindowControllerDrawer.cpp); nothing
    // while the window has no drawer.
    virtual void drawerSetOutline(CVOutline *outline);
    virtual void drawerDocumentWillSave();
    virtual void drawerRestoreEditorState();
    virtual bool drawerContainsView(QWidget *view) const;
    virtual void setPaletteSelectedStyles(const std::vector<VSStyle *> &styles);

    // ---- Window and section titles
    QString windowTitleForDocumentDisplayName(const QString &displayName) const override;
    void synchronizeWindowTitleWithDocumentName() override;
    bool shouldDisplayTitle() const;
    void _synchronizeTitleTextView();
    void _synchronizeOutlineAccessibleName();
    QString _currentSectionTitleForDisplay() const;
    // Return, Escape and Tab in the section title; false for anything else.
    bool sectionTitleDoCommandBySelector(const QString &selector);
    void sectionTitleDidEndEditing();
    int newTitledItemCount() const { return m_newTitledItemCount; }

    // ---- Editor state
    void documentWillSave();
    void restoreEditorStateAtOpen();
    // Around binding the window anew to the same outline with more rows below
    // what it shows (the rest of a file read after the first frame): the row
    // at the top stays where it is on screen. Rows above it not measured yet
    // are estimated, so the saved scroll position alone could show others.
    void noteTopRowBeforeMoreRows();
    void keepTopRowAfterMoreRows();
    void setWindowFrameAtOpen();
    void windowDidResize();
    QRect windowWillUseStandardFrame(const QRect &defaultFrame);
    void noteScrollViewWillScrollTo(int y);
    void textViewSelectionDidChange(platform::TextView *view);
    // The text being edited after a restore (tests).
    platform::TextView *restoredTextView() const { return m_restoredTextView; }

    // ---- Inspection and selection
    struct SelectionInfo {
        unsigned namedStyleCount = 0;
        unsigned rowStyleCount = 0;
        unsigned columnStyleCount = 0;
        unsigned baseStyleCount = 0;
        unsigned kindCount = 0;
    };
    void addInspectedObjects(VAInspectedObjects &objects) override;
    void outlineViewSelectionDidChange();
    SelectionInfo _computeSelectionInfo(const std::vector<VSStyle *> &styles) const;

    // ---- Long-operation indicator (one per process)
    void startingLongOperation(const QString &title);
    static void startingLongOperationControlSizeInWindow(const QString &title, int controlSize, QWidget *window);
    static QWidget *startingLongOperationControlSize(const QString &title, int controlSize);
    static void continuingLongOperation(const QString &title);
    static void longOperationTick();
    // Lets the layers below show their long operations (Expand All, Select
    // All) with the indicator over the operation's window.
    static void installLongOperationReporter();
    static void finishedLongOperation();
    static void finishedLongOperationForWindow(QWidget *window);

    // ---- Audio notes
    // Stops the running recording when it is made for this window's document.
    void _stopRecordingForDocument();
    // Shows an audio note's status texts over its document's window.
    static void showRecordingStatusForDocument(CVDocumentInterface *document, const QString &text);

protected:
    virtual bool documentIsAutosaving() const { return false; }
    // The commit of the field editor's half-typed value before a real save
    // (the view's in-place editing).
    virtual void outlineViewPushPartialEditsForSaving();
    virtual bool documentIsTemplate() const { return false; }
    virtual bool documentHasUnsavedContentChanges() const;
    virtual void beepForRefusal();

private:
    void detachTextViewsFromModel();
    bool makeFirstResponder(QWidget *view);
    void setNotesSplitHeight(int pixels);
    QWidget *m_stackFocus = nullptr;
    CVMeasureView *m_measureView = nullptr;
    QPointer<QWidget> m_measureViewGuard;
    QPointer<QWidget> m_titleViewGuard;
    std::unique_ptr<CVWindowTextViewDelegate> m_textViewDelegate;
    platform::TextView *m_restoredTextView = nullptr;
    qint64 m_topRowBeforeMoreRows = -1; // its display index, and how far the top of the window is below it
    double m_topRowOffsetBeforeMoreRows = 0;
    // Between those two: the window shown stays where it is (an untitled one would cascade again).
    bool m_takingMoreRows = false;
    bool m_noteStorageGivenUp = false;
    bool m_titleStorageGivenUp = false;
};
