#pragma once

#include "Editing/CVOutlineViewCellHost.h"
#include "Extensions/Views/CVOutlineViewMarker.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include "Model/CVSelection.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVAttachmentFieldEditor;
class CVColumnDragState;
class CVCornerView;
class CVOutlineFieldEditor;
class CVOutlineViewEditorDelegate;
class CVHeaderView;
class CVOutlineViewDragAdapter;
class CVRowDragDestination;
class CVOutlineRow;
class CVOutlineFieldEditor;
class CVOutlineViewCellProtocol;
struct CVParsedValue;
class CVPageRow;
class CVRootRow;
class CVRowSelectionCell;
class CVScrollView;
class CVTableColumn;
class QMenu;
class QPainter;
class VSStyleContext;
namespace platform {
class DeferredCall;
class DraggingInfo;
struct Event;
class MenuItem;
class DraggingSource;
class Pasteboard;
class TextAttachment;
class TextView;
class Timer;
class ToolbarItem;
class UndoManager;
class UserInterfaceItem;
} // namespace platform

extern const QString CVWindowWillDisplayIfNeededNotification; // "CVWindowWillDisplayIfNeededNotification"
extern const QString CVOutlineViewSelectionDidChangeNotification; // "CVOutlineViewSelectionDidChangeNotification"

// The outline control: the viewport of a CVScrollView. It keeps a virtual
// frame in points (flipped: y grows downwards), shows the rows of a tree of
// opaque items that only its data source understands, and paints through a
// painter scaled by logical DPI / 72. Rows start as cheap skeletons; cells,
// note values and headings are made when a row is first needed.
class CVOutlineView : public QWidget,
                      public CVOutlineViewMarker,
                      public CVOutlineViewCellHost,
                      public CVHoverProvider,
                      public platform::Responder {
    Q_OBJECT
public:
    using Item = platform::RefCounted;
    using ItemList = CVOutlineViewDatasourceProtocol::ItemList;
    using ItemPath = CVOutlineViewDatasourceProtocol::ItemPath;

    struct Flags {
        bool isDraggingRowDestination = false;
        bool isDraggingStyleDestination = false;
        bool isDraggingDestinationAcceptable = false;
        bool isDesiredSelectionXPositionValid = false;
        bool needsFontPanelUpdate = false;
        bool needsTile = false;
        bool needsLayout = false;
        bool isStatusVisible = false;
        bool isEditing = false;
        bool isEditingDynamically = false;
        bool fieldEditorHasChanged = false;
        bool isTrackingScrollviewWidth = false;
        bool isSizingToFit = false;
        bool canChangeOutlineContent = false;
        bool canChangeOutlineStructure = false;
        bool canChangeOutlineStyle = false;
        bool canSelectOutlineContent = false;
        bool shouldDrawAlternateRowColors = false;
        bool shouldDrawOtherBackgroundColors = false;
        bool shouldDrawNotesInline = false;
        bool inlineNotesSpanView = false;
        bool usesRuler = false;
        bool selectsPastedRows = false;
        bool selectsOnRightMouseDown = false;
        bool shouldDrawFolded = false;
        bool shouldUseLiveResizing = false;
        bool isInLiveResize = false;
        bool showRowStyles = false;
        bool currentlyDrawingRowStyles = false;
        bool shouldEditOnFirstMouse = false;
        bool selectionDirty = false;
        bool drawsGradientSelection = false;
        bool allowOnlyDragOnFirstMouse = false;
        bool dataSourceRespondsToTextViewDoCommandBySelector = false;
        bool dataSourceRespondsToValidateAction = false;
        bool dataSourceRespondsToDidEndEditing = false;
        bool dataSourceRespondsToTextSelectionChanged = false;
        bool dataSourceRespondsToShouldDragItems = false;
        bool dataSourceRespondsToWillDisplay = false;
        bool dataSourceRespondsToDraggingEntered = false;
        bool dataSourceRespondsToDraggingExited = false;
        bool dataSourceRespondsToDraggingPerformed = false;
    };

    explicit CVOutlineView(const QRectF &frame = QRectF(0, 0, 100, 100), QWidget *parent = nullptr);
    ~CVOutlineView() override;

    static bool shouldAnimate();

    // The data source (not owned: it usually owns the view's window).
    CVOutlineViewDatasourceProtocol *dataSource() const { return m_dataSource; }
    void setDataSource(CVOutlineViewDatasourceProtocol *dataSource);
    const Flags &flags() const { return m_flags; }
    VSStyleContext *styleContext() const { return m_styleContext.get(); }

    // Geometry in points.
    QRectF frame() const { return m_frame; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    void setFrameSize(const QSizeF &size);
    QRectF visibleRect() const;
    double pointScale() const;
    CVScrollView *enclosingScrollView() const { return m_scrollView; }
    void _setEnclosingScrollView(CVScrollView *scrollView) { m_scrollView = scrollView; }
    // Redisplay in points; every road to the screen passes here.
    virtual void setNeedsDisplayInRect(const QRectF &rect);
    void setNeedsDisplay();
    void setNeedsDisplayFromYPositionHeight(double y, double height);
    void setNeedsDisplayInColumn(CVTableColumn *column);
    // NO for the printing view.
    bool isDrawingToScreen() const override { return true; }

    // Configuration.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor alternateColor() const { return m_alternateColor; }
    void setAlternateColor(const QColor &color);
    QColor horizontalGridColor() const { return m_horizontalGridColor; }
    void setHorizontalGridColor(const QColor &color);
    QColor verticalGridColor() const { return m_verticalGridColor; }
    void setVerticalGridColor(const QColor &color);
    bool isStatusVisible() const { return m_flags.isStatusVisible; }
    void setIsStatusVisible(bool flag);
    int headerDisplayMode() const { return m_headerDisplayMode; }
    void setHeaderDisplayMode(int mode);
    bool shouldDrawNotesInline() const override { return m_flags.shouldDrawNotesInline; }
    void setShouldDrawNotesInline(bool flag);
    bool inlineNotesSpanView() const { return m_flags.inlineNotesSpanView; }
    void setInlineNotesSpanView(bool flag);
    bool shouldDrawFolded() const { return m_flags.shouldDrawFolded; }
    void setShouldDrawFolded(bool flag);
    bool canChangeOutlineContent() const override { return m_flags.canChangeOutlineContent; }
    void setCanChangeOutlineContent(bool flag);
    bool canSelectOutlineContent() const { return m_flags.canSelectOutlineContent; }
    void setCanSelectOutlineContent(bool flag) { m_flags.canSelectOutlineContent = flag; }
    bool canChangeOutlineStructure() const { return m_flags.canChangeOutlineStructure; }
    void setCanChangeOutlineStructure(bool flag) { m_flags.canChangeOutlineStructure = flag; }
    bool canChangeOutlineStyle() const { return m_flags.canChangeOutlineStyle; }
    void setCanChangeOutlineStyle(bool flag) { m_flags.canChangeOutlineStyle = flag; }
    // A list whose styles never change (the drawer's sections) leaves the
    // style commands to the responders after it, so they reach the document.
    bool passesStyleCommandsOn() const { return m_passesStyleCommandsOn; }
    void setPassesStyleCommandsOn(bool flag) { m_passesStyleCommandsOn = flag; }
    // The commands that change, copy or paste styles (the Format menu's).
    static bool isStyleCommand(const QString &action);
    bool shouldDrawAlternateRowColors() const { return m_flags.shouldDrawAlternateRowColors; }
    void setShouldDrawAlternateRowColors(bool flag);
    bool shouldDrawOtherBackgroundColors() const override { return m_flags.shouldDrawOtherBackgroundColors; }
    void setShouldDrawOtherBackgroundColors(bool flag);
    bool shouldEditOnFirstMouse() const { return m_flags.shouldEditOnFirstMouse; }
    void setShouldEditOnFirstMouse(bool flag) { m_flags.shouldEditOnFirstMouse = flag; }
    bool allowOnlyDragOnFirstMouse() const { return m_flags.allowOnlyDragOnFirstMouse; }
    void setAllowOnlyDragOnFirstMouse(bool flag) { m_flags.allowOnlyDragOnFirstMouse = flag; }
    bool selectsOnRightMouseDown() const { return m_flags.selectsOnRightMouseDown; }
    void setSelectsOnRightMouseDown(bool flag) { m_flags.selectsOnRightMouseDown = flag; }
    bool selectsPastedRows() const { return m_flags.selectsPastedRows; }
    void setSelectsPastedRows(bool flag) { m_flags.selectsPastedRows = flag; }
    bool drawsGradientSelection() const { return m_flags.drawsGradientSelection; }
    void setDrawsGradientSelection(bool flag);
    double leftMarginWidth() const override { return m_leftMarginWidth; }
    void setLeftMarginWidth(double width);
    bool usesRuler() const { return m_flags.usesRuler; }
    void setUsesRuler(bool flag);
    bool shouldShowRowStyles() const override { return m_flags.showRowStyles; }
    void setShouldShowRowStyles(bool flag) override;
    bool currentlyDrawingRowStyles() const override { return m_flags.currentlyDrawingRowStyles; }
    // The row-styles shelf over rect's height: the chits' rect of the outline
    // column's header widened leftwards by the gap it leaves at the column's
    // right edge. Empty without an outline column. The header draws its part
    // of the shelf from the same rect.
    QRectF rowStylesShelfRectForRect(const QRectF &rect) const;
    QObject *target() const { return m_nonretainedTarget; }
    void setTarget(QObject *target) { m_nonretainedTarget = target; }
    const QString &doubleAction() const { return m_doubleAction; }
    void setDoubleAction(const QString &action) { m_doubleAction = action; }
    const QString &hoverAction() const { return m_hoverAction; }
    void setHoverAction(const QString &action) { m_hoverAction = action; }
    float desiredSelectionXPosition() const { return m_desiredSelectionXPosition; }

    // Header and corner.
    CVHeaderView *headerView() const;
    CVHeaderView *_headerViewField() const { return m_headerView; }
    void setHeaderView(CVHeaderView *headerView);
    CVCornerView *cornerView() const { return m_cornerView; }
    void setCornerView(CVCornerView *cornerView);
    CVRowSelectionCell *selectionCell() const { return m_selectionCell.get(); }
    QColor headerBaselineColor() const;

    // Rows.
    CVRootRow *rootRow() const { return m_rootRow.get(); }
    CVOutlineRow *firstRow() const;
    CVOutlineRow *lastVisibleRow() const;
    CVOutlineRow *editingRow() const;
    CVTableColumn *editingColumn() const override;
    bool isEditing() const { return m_flags.isEditing; }
    bool isEditingNote() const;
    CVOutlineRow *autoExpandedNoteRow() const;
    CVOutlineRow *rightClickedRow() const;
    Item *rightClickedItem() const;
    CVOutlineViewCellProtocol *cellAtRowColumn(CVOutlineRow *row, CVTableColumn *column) const;
    QSizeF rowHandleSize() const;
    // Selection: rows (by item), columns (in the order added) and styles; at most one kind at a time.
    virtual bool isRowSelected(CVOutlineRow *row) const;
    virtual void selectionDirtied();
    // Ordered by address and shared with the view: const, so that a loop over
    // it does not copy a million entries.
    const ItemList selectedItems() const;
    bool isItemSelected(Item *item) const;
    int selectedRowCount() const;
    CVItem *singleSelectedItem() const override;
    Item *singleSelectedOpaqueItem() const;
    std::vector<CVOutlineRow *> sortedSelectedRows() const;
    ItemList sortedSelectedItems() const;
    CVOutlineRow *firstSelectedRow() const;
    CVOutlineRow *selectedRow() const { return firstSelectedRow(); }
    CVOutlineRow *lastSelectedRow() const;
    Item *selectedItem() const;
    const std::vector<platform::Ref<CVTableColumn>> &selectedColumns() const { return m_selectedColumns; }
    int selectedColumnCount() const { return int(m_selectedColumns.size()); }
    CVTableColumn *selectedColumn() const;
    CVTableColumn *firstSelectedColumn() const;
    CVTableColumn *lastSelectedColumn() const;
    bool isColumnSelected(CVTableColumn *column) const;
    bool hasStyleSelection() const { return !m_itemStyleSelections.empty(); }
    bool isStyleSelectedForItemDepth(CVItem *item, int depth) const override;
    bool isStyleSelectedForOpaqueItemDepth(Item *item, int depth) const;
    bool hasEffectiveStyleSelection() const;
    std::vector<VSStyle *> selectedStyles() const;
    std::vector<VSStyle *> sortedSelectedStyles() const;
    VSStyle *styleForSelection(const CVSelection &selection) const;
    CVSelection firstEffectiveSelection() const;
    std::vector<VSStyle *> effectiveSelectedStyles() const;
    // For reading values only: styles that answer what the selection's styles
    // answer, each once, without making a row's style (the data source's
    // outlineViewStyleForReadingItemDepth).
    VSStyle *styleForReadingSelection(const CVSelection &selection) const;
    std::vector<VSStyle *> effectiveSelectedStylesForReading() const;
    ItemList actionItems() const;
    bool hasActionItem() const;
    void selectRowExtendSelection(CVOutlineRow *row, bool extend);
    void selectRow(CVOutlineRow *row) { selectRowExtendSelection(row, false); }
    void selectNoRow() override { selectRow(nullptr); }
    void selectRows(const std::vector<CVOutlineRow *> &rows);
    // modifiers: Qt::ControlModifier toggles, Qt::ShiftModifier extends a range.
    void selectRowWithModifiers(CVOutlineRow *row, Qt::KeyboardModifiers modifiers);
    void selectRangeFromRowToRow(CVOutlineRow *from, CVOutlineRow *to);
    void selectVisibleChildrenOfRow(CVOutlineRow *row);
    void deselectRow(CVOutlineRow *row);
    void deselectChildrenOfRow(CVOutlineRow *row);
    void deselectAll();
    void setSelectedItems(const ItemList &items);
    void setSelectedItem(Item *item);
    void selectColumnExtendSelection(CVTableColumn *column, bool extend);
    void selectColumns(const std::vector<CVTableColumn *> &columns);
    void deselectColumn(CVTableColumn *column);
    void selectStyleForItemDepthExtendSelection(CVItem *item, int depth, bool extend) override;
    void selectStyleForOpaqueItemDepthExtendSelection(Item *item, int depth, bool extend);
    void deselectStyleForItemDepth(Item *item, int depth);
    void _selectVisibleChildrenOneByOne(CVOutlineRow *row);
    void _addVisibleChildrenToSelection(CVOutlineRow *row);
    void _selectRowExtendSelection(CVOutlineRow *row, bool extend);
    bool _setSelectedItems(const ItemList &items);
    void _deselectAllRows();
    void _deselectAllColumns();
    void _deselectAllStyles();
    void _deselectRow(CVOutlineRow *row);
    void _cleanSelection();
    const ItemList &_selectedItemsInMemoryOrder() const;
    void _selectedItemsChanged() { m_selectedItemsInOrder.reset(); }
    void _selectionDidChange();
    // Moves or ends the edit after rows were rebuilt (CVOutlineViewEditing.cpp).
    virtual void _updateEditingRow();
    void endEditing() override;
    virtual void abortEditingIfNecessary();
    // Refuses (and says why in a sheet) while an attachment editor holds a
    // value it cannot store (CVOutlineViewAttachmentEditing.cpp).
    virtual bool stopEditingAnyAttachments();
    CVAttachmentFieldEditor *focusedAttachmentFieldEditor() const;
    void setEditingRowColumnForTesting(CVOutlineRow *row, CVTableColumn *column);

    // Updates from the data source.
    void updateFromDataSource();
    void reloadData();
    void updateItemAtPath(const ItemList &path);
    void updateRowForItem(CVOutlineRow *row, Item *item);
    // inserted: where the only rows added since the last update are now, so
    // only their rows are made (empty: the children are matched again whole).
    void updateChildrenOfItemAtPath(const ItemList &path, const QList<qsizetype> &inserted = {}, const QList<qsizetype> &removed = {});
    void reloadColumn(CVTableColumn *column);
    void updateSummaryCellsInColumn(CVTableColumn *column);
    bool _itemIsVisible(Item *item);
    static CVOutlineRow *_firstRowWithChildren(const std::vector<CVOutlineRow *> &rows);
    // Revealing, exposing and expansion.
    void exposeItems(const ItemList &items);
    CVOutlineRow *revealSelectAndScrollItemToVisible(Item *item);
    void _setIsExpandedForItemsUpdateRecursively(bool expand, const ItemList &items, bool recursively);
    void _collapseItemsRecursively(const ItemList &items, bool recursively);
    // The swoop of a row's children; the view's begin and terminate operations.
    virtual void beginExpansionAnimationForRowResultExpanded(CVOutlineRow *row, bool expanded);
    virtual void terminateExpansionAnimation();
    // Scrolling.
    void scrollRowToVisible(CVOutlineRow *row);
    void scrollRowToTop(CVOutlineRow *row);
    void scrollColumnToVisible(CVTableColumn *column);
    void scrollSelectedRowsToVisible();

    // ---- Pasteboard (rows through the data source, styles through VSStyle)
    QStringList writablePasteboardTypesForActionObjects(platform::Pasteboard *pasteboard) const;
    bool writeActionObjectsToPasteboard(platform::Pasteboard *pasteboard);
    bool writeActionObjectsToPasteboardTypes(platform::Pasteboard *pasteboard, const QStringList &types);
    bool writeSelectionToPasteboardTypes(platform::Pasteboard *pasteboard, const QStringList &types);
    QStringList readablePasteboardTypes() const;
    bool readSelectionFromPasteboard(platform::Pasteboard *pasteboard);
    bool readSelectionFromPasteboardType(platform::Pasteboard *pasteboard, const QString &type);
    // The view when it can send and take these types (either may be null).
    QObject *validRequestorForSendTypeReturnType(const QString &sendType, const QString &returnType);
    bool pasteItemsFromPasteboardDraggingInfoDiscardStyles(platform::Pasteboard *pasteboard, platform::DraggingInfo *info,
                                                          bool discardStyles);
    bool _pasteItemsFromPasteboard(platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent,
                                   int childIndex, bool expandParent, bool discardStyles);
    CVOutlineRow *rowForItemAtPathCreateIfNecessary(const ItemList &path, bool create);
    CVOutlineRow *rowForItemCreateIfNecessary(Item *item, bool create);
    CVOutlineRow *rowForItem(Item *item) { return rowForItemCreateIfNecessary(item, true); }
    // Cells, note value and heading of a row, made the first time the row is needed.
    void _realizeRow(CVOutlineRow *row);
    // One line of heading text as the topic cell shows it.
    double headingWidthForText(const QString &text) const;
    // Counts the rows given cells (a measure of laziness for tests and benchmarks).
    quint64 realizedRowCount() const { return m_realizedRowCount; }
    // Said once per data source: the data source threw while rows were loaded.
    void _noteDataSourceFailure(const QString &what);

    // Columns.
    const std::vector<platform::Ref<CVTableColumn>> &tableColumns() const { return m_tableColumns; }
    CVTableColumn *outlineColumn() const { return m_outlineColumn.get(); }
    void setOutlineColumn(CVTableColumn *column);
    CVTableColumn *noteTextColumn() const override { return m_noteTextColumn.get(); }
    void setNoteTextColumn(CVTableColumn *column);
    int outlineColumnIndex() const;
    int indexOfTableColumn(const CVTableColumn *column) const;
    CVTableColumn *firstColumn() const;
    CVTableColumn *lastColumn() const;
    CVTableColumn *tableColumnWithIdentifier(Item *identifier) const;
    void insertColumnAtIndexLoadData(CVTableColumn *column, int index, bool load);
    void removeColumnAtIndex(unsigned index);
    void moveColumnAtIndexToIndex(int from, int to);
    void _moveColumnAtIndexToIndex(unsigned from, unsigned to);
    void removeAllTableColumns();
    QRectF frameForColumn(CVTableColumn *column) const;
    CVTableColumn *columnAtPointInRow(const QPointF &point, CVOutlineRow *row) const;
    CVTableColumn *columnAfterColumnWrap(CVTableColumn *column, bool wrap) const;
    CVTableColumn *columnBeforeColumnWrap(CVTableColumn *column, bool wrap) const;
    CVTableColumn *firstEditableColumnInRow(CVOutlineRow *row) const;
    CVTableColumn *lastEditableColumnInRow(CVOutlineRow *row) const;
    CVTableColumn *editableColumnInRowAfterColumnWrap(CVOutlineRow *row, CVTableColumn *column, bool wrap) const;
    CVTableColumn *editableColumnInRowBeforeColumnWrap(CVOutlineRow *row, CVTableColumn *column, bool wrap) const;
    struct CellLocation {
        CVOutlineRow *row = nullptr;
        CVTableColumn *column = nullptr;
    };
    std::optional<CellLocation> nextVisibleEditableLocation(const CellLocation &location) const;
    std::optional<CellLocation> previousVisibleEditableLocation(const CellLocation &location) const;
    void initializeIsTrackingScrollviewWidth();
    bool isTrackingScrollviewWidth() const { return m_flags.isTrackingScrollviewWidth; }
    void setIsTrackingScrollviewWidth(bool flag) { m_flags.isTrackingScrollviewWidth = flag; }
    void resizeWithOldSuperviewSize();
    // The printing view sizes itself to its paper instead.
    virtual void sizeToFit();
    void scrollViewDidTile(CVScrollView *scrollView);
    void updatedColumns();
    // Set while a column is dragged by its title: moves wait until it is dropped.
    bool isDraggingColumn() const { return m_columnDragInProgress; }
    void _setColumnDragInProgress(bool flag) { m_columnDragInProgress = flag; }

    // Layout.
    void scheduleLayout();
    void layoutCellsIfNecessary();
    void layoutCells();
    // A paper layout measures every row from the top (bands depend on every
    // row above) unless deferred: its owner then measures, in order, only as
    // far as the pages it needs (ensureRowMeasured).
    void setDefersPaperMeasuring(bool flag) { m_defersPaperMeasuring = flag; }
    void forceLayout();
    // After a fit: whether a column's width differs from what the rows were last
    // measured for (and remember the widths); only then do all rows measure again.
    bool _columnWidthsChangedSinceFit();
    void scheduleTile();
    void _adjustHeight();
    double _minimumHeight();
    double repositionColumns();
    void sizeToFitAutomaticallyStretching(bool stretch);
    void sizeToFitManualColumnWidthChange(bool force);
    virtual float childIndentationForRow(CVOutlineRow *row);
    virtual int handleDrawingModeForRow(CVOutlineRow *row);
    // The attachment-cell class the rows' texts show an attachment in;
    // empty: the attachment's own (a printing view answers stills for movies).
    virtual QString attachmentCellClassForAttachment(platform::TextAttachment *) { return QString(); }
    QRectF rectForRow(CVOutlineRow *row);
    void repositionRowsAfterYPositionDelta(double y, double delta);
    virtual double maximumHeightForPage(int page) const;
    QSizeF printableSize() const;
    struct PageRecord {
        float start;
        float width;
    };
    static std::vector<PageRecord> calculatePrintingWidths(const std::vector<CVTableColumn *> &columns, double pageWidth);
    // Live resizing: the window's first resize starts it, a quiet delay ends it.
    void viewWillStartLiveResize();
    void viewDidEndLiveResize();
    // Each resize of the window by its user starts or prolongs the live resize,
    // which ends after a quiet delay.
    void windowResizedByUser();
    static void setLiveResizeEndDelay(double seconds);
    bool horizontalScrollerWanted() const { return m_wantsHorizontalScroller; }

    // Page bands.
    const std::vector<platform::Ref<CVPageRow>> &pageRows() const { return m_pageRows; }
    CVPageRow *pageRowContainingYPosition(double y) const;
    CVPageRow *pageRowContainingYPositionCreateIfNecessary(double y, bool create);
    CVPageRow *currentPageRow() const;
    int currentPageRowIndex() const { return int(m_pageRows.size()) - 1; }
    CVPageRow *pageRowAtIndex(int index) const;
    void clearPageRowsFromIndex(int index);
    void terminateCurrentPageAtYPosition(double y);

    // Geometry lookups over the row tree.
    CVOutlineRow *rowAtPoint(const QPointF &point);
    CVOutlineRow *rowAtDisplayIndex(qint64 index);
    // Measures a row (and what it needs) before a caller reads its frames.
    void ensureRowMeasured(CVOutlineRow *row);
    // Measured data heights so far, for rows not yet measured.
    double estimatedDataHeight() const;
    void _noteMeasuredDataHeight(double height);
    // Idle measuring of the rows never shown, a few ms a slice. Scheduled
    // slices go no further than idleMeasuringReach() rows above and below the
    // visible rows and then rest: farther rows are measured when a scroll is
    // about to show them. A slice run by hand (reach 0) goes everywhere.
    void scheduleIdleMeasuring();
    bool runIdleMeasuringSlice(double budgetSeconds, qint64 reach = 0);
    bool isIdleMeasuringDone() const;
    bool isIdleMeasuringResting() const;
    static qint64 idleMeasuringReach();
    static void setIdleMeasuringReach(qint64 rows);

    // Window.
    void windowWillDisplayIfNeeded();
    void _windowChangedKeyState();
    void _applicationDefinedStylesChanged();
    void _updateShouldDrawFoldedForRow(CVOutlineRow *row);
    virtual void _updateFieldEditorFrame();
    int layoutPassCount() const { return m_layoutPasses; }

    // Drawing: one pass paints into any painter (screen, image, printer), in points.
    void drawRect(QPainter *painter, const QRectF &rect);
    std::vector<CVOutlineRow *> rowsDrawingInRect(const QRectF &rect);
    void appendChildrenOfRowDrawingInRectToArray(CVOutlineRow *row, const QRectF &rect, std::vector<CVOutlineRow *> &rows);
    void findStartColumnOffsetEndColumnOffsetForRect(int *start, double *startOffset, int *end, double *endOffset,
                                                     const QRectF &rect) const;
    void fillRectWithBackgroundForColumn(QPainter *painter, const QRectF &rect, CVTableColumn *column) const;
    QRectF editorSelectionFrame();
    void setNeedsDisplayInSelectionRect();
    void setNeedsDisplayInRow(CVOutlineRow *row);
    QImage dragImageForRowRowFrame(CVOutlineRow *row, QRectF *rowFrame);
    static QColor columnHoleColor();
    // Selection feedback.
    std::vector<VSStyle *> highlightStyleSet();
    platform::AttributeDictionary highlightedControlTextAttributes() const override;
    // Drag feedback the drag layers set.
    CVSelection styleDraggingDestination() const override { return m_styleDragDestination; }
    void _setStyleDragDestination(const CVSelection &selection) { m_styleDragDestination = selection; }
    void _setDraggingItems(const ItemList &items) { m_draggingItems = items; }
    void _setRightClickedRow(CVOutlineRow *row);
    void _setIsDraggingStyleDestination(bool flag) { m_flags.isDraggingStyleDestination = flag; }

    // ---- Dragging (CVOutlineViewDragging.cpp): rows, colours and styles
    // dragged onto the view, rows dragged out of it, and column moves.
    // Operations are the old masks (Copy 1, Link 2, Generic 4, Move 16, Delete 32).
    static const QStringList &styleDragTypes();
    CVRowDragDestination *rowDragDestination();
    // Source side.
    unsigned draggingSourceOperationMaskForLocal(bool isLocal) const;
    void draggedImageEndedAtOperation(const QPoint &screenPoint, unsigned operation);
    const ItemList &draggingItems() const { return m_draggingItems; }
    const void *dataStoreIdentifier();
    bool isDraggingFromSameDocument(const platform::DraggingInfo &info);
    ItemList draggedItemsToBeMoved(const platform::DraggingInfo &info);
    // What runs a row drag started here: it moves rows within the document,
    // and a drop on a trash deletes them.
    platform::DraggingSource *_rowDraggingSource();
    // Drags the files a source promises (an attachment dragged out of a cell)
    // with the image whose origin is viewLocation moved by offset (points);
    // answers the operation the drop took.
    unsigned dragImageAtOffsetPromisedFilesOfTypesSource(const QImage &image, QPointF viewLocation, QSizeF offset,
                                                         const QStringList &fileTypes, platform::DraggingSource *source);
    // Destination side.
    unsigned draggingEntered(platform::DraggingInfo &info);
    unsigned draggingUpdated(platform::DraggingInfo &info);
    void draggingExited(platform::DraggingInfo *info);
    bool performDragOperation(platform::DraggingInfo &info);
    unsigned styleDraggingUpdatedSelection(platform::DraggingInfo &info, const CVSelection &selection);
    // The operation shown for a validated mask: rows dragged within this view move.
    // A mask with Generic or Move from a source of the window's own document
    // is a move (sameDocument); then the first of Copy, Move, Link, Generic.
    static unsigned _operationForDropMask(unsigned mask, bool sourceIsThisView, bool sameDocument = false);
    // Whether the drag's source answers a document and it is this window's.
    bool _isDraggingFromWindowDocument(const platform::DraggingInfo &info) const;
    bool isDraggingStyleDestination() const { return m_flags.isDraggingStyleDestination; }
    bool isDraggingRowDestination() const { return m_flags.isDraggingRowDestination; }
    bool isDraggingDestinationAcceptable() const { return m_flags.isDraggingDestinationAcceptable; }
    QString _typeForPasteboardIsStyleType(platform::Pasteboard *pasteboard, bool *isStyleType);
    void _setIsRowDraggingDestination(bool flag);
    void _setStyleDragDestinationSelection(bool flag, const CVSelection &selection);
    std::vector<VSStyle *> _dragDestinationStyles();
    // Registers the data source's accepted types and the style types for drops.
    void _registerForDraggedTypes();
    // Column moves by dragging their titles.
    void prepareToDragColumn(CVTableColumn *column);
    void dragColumnToXPosition(double x);
    void stopDraggingColumn(CVTableColumn *column);
    CVColumnDragState *columnDragState() const { return m_columnDragState.get(); }
    // While the header resizes a column the page-break marks show.
    void _setHeaderIsResizingColumn(bool flag) { m_headerResizingColumn = flag; }
    bool _drawsHorizontalPageBreaks() const { return m_flags.isInLiveResize || m_headerResizingColumn; }
    // The running expansion: rows below rowY are drawn moved by deltaY.
    struct ExpansionAnimation {
        platform::Ref<CVOutlineRow> row;
        QWidget *view = nullptr;
        double rowY = 0;
        double deltaY = 0;
    };
    const std::optional<ExpansionAnimation> &expansionAnimation() const { return m_expansionAnimation; }
    // How far the rows below the animated row are drawn moved now.
    double _expansionAnimationDeltaY() const;
    // Test seam: a fixed focus state for the selection colours (-1 follows the window).
    void _setForcedFirstResponder(int state) { m_forcedFirstResponder = state; }
    bool _drawsAsFirstResponder() const;
    bool _isOrContainsFirstResponder() const;

    // What cells ask of the view.
    QWidget *outlineViewWidget() override { return this; }
    void updateSelectionRelativeStyleNames(const CVSelection &selection) override; // CVOutlineViewStyleBubble.cpp
    QPointF widgetPointForCellPoint(QPointF point) const override { return widgetPointFromViewPoint(point); }
    double maxYPositionOfPageRowContainingYPosition(double y) override;
    VSStyle *styleForItemDepth(CVItem *item, int depth) override;
    platform::Ref<VSStyle> createStyleForItemColumn(CVItem *item, CVTableColumn *column) override;
    CVOutlineViewCellProtocol *dataCellPrototypeForColumn(CVTableColumn *column) const override;
    int styleDepthForItem(CVItem *item) override;
    int trackMouseDownUntilMouseMovesOffset(const platform::Event &event, QSizeF slop, QPointF *offset) override;

    // ---- Commands (CVOutlineViewActions.cpp, CVOutlineViewStyleActions.cpp)
    // Each command is an action name ("addItem:") that menus, toolbar items,
    // keys and the field editor send down the responder chain. A guarded
    // command asks validateAction() first and beeps when refused. Exceptions
    // of the data source stop at the command and are logged.
    bool respondsToAction(const QString &action) const override;
    bool performAction(const QString &action, QObject *sender) override;
    bool validateAction(const QString &action);
    bool validateMenuItem(platform::MenuItem &item) override;
    bool validateToolbarItem(platform::ToolbarItem &item) override;
    bool validateUserInterfaceItem(platform::UserInterfaceItem &item) override;
    // The modifiers of the event being dispatched (an override for tests).
    static Qt::KeyboardModifiers currentModifiers();
    static void setModifiersOverride(std::optional<Qt::KeyboardModifiers> modifiers);
    // Row creation.
    void addItem(QObject *sender);
    void addItemAbove(QObject *sender);
    void addItemAndIndent(QObject *sender);
    void addItemAndOutdent(QObject *sender);
    void insertNewline(QObject *sender);
    void splitEditedItem(QObject *sender);
    // Deleting, cut, copy and paste.
    void delete_(QObject *sender);
    void deleteItem(QObject *sender);
    void deleteBackward(QObject *sender);
    void deleteForward(QObject *sender);
    void cut(QObject *sender);
    void copy(QObject *sender);
    void paste(QObject *sender);
    void pasteAsPlainText(QObject *sender);
    // Columns.
    void addColumn(QObject *sender);
    void removeColumn(QObject *sender);
    void selectNextColumn(QObject *sender);
    void selectPreviousColumn(QObject *sender);
    void takeColumnTitlesFromRow(QObject *sender);
    void _removeSelectedColumnsWithMoveSelector(const QString &moveAction);
    // Structure.
    void indent(QObject *sender);
    void outdent(QObject *sender);
    void group(QObject *sender);
    void ungroup(QObject *sender);
    void reorganizeUp(QObject *sender);
    void reorganizeDown(QObject *sender);
    void reorganizeLeft(QObject *sender);
    void reorganizeRight(QObject *sender);
    // Expansion.
    void expandSelection(QObject *sender);
    void expandSelectionCompletely(QObject *sender);
    void collapseSelection(QObject *sender);
    void collapseSelectionCompletely(QObject *sender);
    void collapseSelectionOrParent(QObject *sender);
    void collapseSelectionOrParentCompletely(QObject *sender);
    void expandAll(QObject *sender);
    void collapseAll(QObject *sender);
    void collapseNote(QObject *sender);
    // Status.
    void checkSelection(QObject *sender);
    void uncheckSelection(QObject *sender);
    void removeStatusFromSelection(QObject *sender);
    void calculatedStatusForSelection(QObject *sender);
    Item *_columnIdentifierForStatusAction() const;
    // Editing and moving.
    void edit(QObject *sender);
    void editNote(QObject *sender);
    // The note cell's add button: the same command (it had none, and a click on it did nothing).
    void editNote() override { editNote(nullptr); }
    void stopEditing(QObject *sender);
    void insertTab(QObject *sender);
    void insertBacktab(QObject *sender);
    void moveLeft(QObject *sender);
    void moveRight(QObject *sender);
    void moveUp(QObject *sender);
    void moveDown(QObject *sender);
    void moveUpAndModifySelection(QObject *sender);
    void moveDownAndModifySelection(QObject *sender);
    void moveToBeginningOfLine(QObject *sender);
    void moveToEndOfLine(QObject *sender);
    void moveToBeginningOfDocument(QObject *sender);
    void moveToEndOfDocument(QObject *sender);
    void scrollPageUp(QObject *sender);
    void scrollPageDown(QObject *sender);
    void selectAll(QObject *sender);
    void deselectAll(QObject *sender);
    // Toggles.
    void toggleContinuousSpellChecking(QObject *sender);
    void showGuessPanel(QObject *sender);
    void toggleShowRowStyles(QObject *sender);
    void toggleRecording(QObject *sender);
    // Whether this window's document owns the running audio recording.
    bool isRecordingDocument();
    // A recorder is installed and the edited text (or the outline column) takes attachments.
    bool recordingIsPossible();
    // Text format and styles.
    void alignLeft(QObject *sender);
    void alignRight(QObject *sender);
    void alignCenter(QObject *sender);
    void alignJustified(QObject *sender);
    void changeFont(QObject *sender);
    void changeColor(QObject *sender);
    void changeDocumentBackgroundColor(QObject *sender);
    void underline(QObject *sender);
    void outline(QObject *sender);
    void toggleBaseWritingDirection(QObject *sender);
    void deleteLocalStyles(QObject *sender);
    void _deleteSelectedStyles();
    void copyFont(QObject *sender);
    void copyRuler(QObject *sender);
    void pasteFont(QObject *sender);
    void pasteRuler(QObject *sender);
    std::vector<VSStyle *> _effectiveSelectedStylesWithFirstInFirstPosition() const;

    // Whether any selected row passes the test (order does not matter: any one decides).
    bool _anySelectedRowPasses(const std::function<bool(CVOutlineRow *)> &test) const;
    platform::UndoManager *_dataSourceUndoManager();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _observeWindow();
    struct DrawPass;
    void _drawOutlineBackgroundColorInRect(QPainter *painter, const QRectF &rect) const;
    void _drawBackgroundColors(QPainter *painter, double y0, double y1, const QRectF &clip, int start, int end);
    void _drawAlternateRowColors(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &clip);
    void _drawRowBackgrounds(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset, const QRectF &clip);
    void _drawGutterForRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &clip, const QRectF &frame);
    void _drawVerticalGrid(QPainter *painter, double y0, double y1, const QRectF &clip, int start, int end);
    void _drawHorizontalGridForRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset, const QRectF &clip);
    void _drawRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset, const QRectF &clip, int start,
                   int end, const std::vector<VSStyle *> &highlightStyles, const QRectF &stylesRect, bool showSelection);
    void _drawHorizontalPageBreakIndicators(QPainter *painter, const QRectF &rect);
    void _drawGradientSelectionInRect(QPainter *painter, const QRectF &rect);
    void _drawSelectedColumnsInRect(QPainter *painter, const QRectF &rect, int start, int end);
    bool _drawDropOnIndicatorForRow(CVOutlineRow *row);
    double _rowDeltaY(const DrawPass &pass, CVOutlineRow *row) const;
    void _drawDebugHover(QPainter *painter);
    void _drawRowStylesShelf(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &rect, const QRectF &clip);
    void _measureRowsIn(double top, double bottom);
    bool _measureOne(CVOutlineRow *row);
    void _restartIdleMeasuring();
    void _removeUndoActions();

public:
    // ---- In-place editing, field-editor delegate, deletions at cell edges,
    // mouse and keys (CVOutlineViewEditing.cpp, CVOutlineViewEditorCommands.cpp,
    // CVOutlineViewDeletions.cpp, CVOutlineViewMouse.cpp, CVOutlineViewKeys.cpp)
    platform::TextView *fieldEditor() const;
    CVOutlineFieldEditor *liveFieldEditor();
    CVOutlineFieldEditor *regularFieldEditor();
    bool isEditingDynamically() const { return m_flags.isEditingDynamically; }
    // A null row is the first top-level row, a null column the row's first editable one.
    void editRowColumnRangeWithEvent(CVOutlineRow *row, CVTableColumn *column, platform::Range range,
                                     const platform::Event *event);
    void editRowColumnWithEvent(CVOutlineRow *row, CVTableColumn *column, const platform::Event *event);
    void editNoteRangeWithEvent(CVOutlineRow *row, platform::Range range, const platform::Event *event);
    void editItemAtPathColumn(const ItemList &path, Item *columnIdentifier);
    void editItemAtPath(const ItemList &path) { editItemAtPathColumn(path, nullptr); }
    void editItem(Item *item);
    void abortEditing();
    void pushPartialEditsForSaving();
    void setAutoExpandedNoteRow(CVOutlineRow *row);
    void textViewEndEditingAfterCurrentDragOperation(platform::TextView *textView);
    void _editCellForItemAtPathColumnRangeWithEvent(const ItemList &path, CVTableColumn *column, platform::Range range,
                                                    const platform::Event *event);
    void _setupFieldEditorForItemColumn(platform::TextView *editor);
    void _textDidChange(platform::TextView *editor);
    void _textDidEndEditing(platform::TextView *editor);
    void _pushRegularCellContentsRowColumn(CVOutlineViewCellProtocol *cell, CVOutlineRow *row, CVTableColumn *column);
    // What the field editor holds, read by the cell; false when it changed nothing to store.
    bool _typedValueRowColumn(CVOutlineViewCellProtocol *cell, CVOutlineRow *row, CVTableColumn *column,
                              CVParsedValue *parsed);
    void _showRefusalRowColumn(const QString &reason, CVOutlineRow *row, CVTableColumn *column);
    // Whether the edited cell refuses what was typed (said under the cell); the edit stays open.
    bool _refusesTypedValue();
    void _endedEditingRowColumn(CVOutlineRow *row, CVTableColumn *column);
    void _disconnectFieldEditor();
    // The field editor's caret (or selection) in its own text.
    void setFieldEditorSelectedRange(platform::Range range);
    // Field-editor delegate.
    bool textViewDoCommandBySelector(platform::TextView *textView, const QString &selector);
    void textViewDidChangeSelection(platform::TextView *textView);
    platform::UndoManager *undoManagerForTextView(platform::TextView *textView);
    bool _moveVerticallyFromTextView(platform::TextView *textView, bool up, QPointF exitPoint);
    void _needsFontPanelUpdate();
    int fontPanelUpdateCount() const { return m_fontPanelUpdates; }
    // Why the last typed value was refused (shown as a tooltip at the cell).
    const QString &lastRefusalReason() const { return m_lastRefusalReason; }
    void _performFontPanelUpdate();
    void needsRulerViewUpdate();
    // color: a QColor or a platform::PatternColor.
    void _setFontFillColorStyles(const QVariant &color, const std::vector<VSStyle *> &styles);
    // Text-movement code 20 goes right; anything else left.
    enum { CVMoveRight = 20, CVMoveLeft = 19 };
    void _moveInDirectionAvoidingColumn(int direction, CVTableColumn *avoid);
    // Sends an editing command up the responder chain from the view; false when nobody took it.
    bool _sendCommand(const QString &action, QObject *sender = nullptr);
    // Deletions at cell edges.
    bool _deleteBackwardInTextView(platform::TextView *textView);
    bool _deleteForwardInTextView(platform::TextView *textView);
    void _deleteBackwardInEmptyCell(QObject *sender);
    void _deleteForwardInEmptyCell(QObject *sender);
    void _deleteInNonLiveEditingCell(QObject *sender);
    void _deleteBackwardInNonLiveEditingCell(QObject *sender);
    void _deleteForwardInNonLiveEditingCell(QObject *sender);
    void _deleteActionItemsSelectingItem(Item *item);
    Item *_closestItemBeforeActionItems();
    Item *_closestItemAfterActionItems();
    CVOutlineRow *_previousVisibleUnselectedRow(CVOutlineRow *row);
    CVOutlineRow *_nextVisibleUnselectedRow(CVOutlineRow *row);
    CVOutlineRow *_previousVisibleUnselectedRowFallbackToFirstVisibleUnselectedRow(CVOutlineRow *row);
    CVOutlineRow *_nextVisibleUnselectedRowFallbackToLastVisibleUnselectedRow(CVOutlineRow *row);
    void _deleteColumns(const ItemList &identifiers);
    void _toggleSelectedItems(const ItemList &items);
    void _toggleSelectedColumnIdentifiers(const ItemList &identifiers);
    void _toggleSelectionInItemColumnIdentifierRange(Item *item, Item *columnIdentifier, platform::Range range);
    // Whether one of the selected rows answers yes to a per-row test by name
    // ("isIndentable", "canMoveUp", "canMoveDown", "isOutdentable", "isLeaf", ...).
    bool _validateSelectionWithSelector(const QString &selector);
    // The counted object the view's own undo actions name (made on first use).
    const platform::RefCounted *_undoTargetObject();
    // Mouse.
    CVOutlineViewCellProtocol *hitCellForPoint(QPointF point, QRectF *cellFrame, CVOutlineRow **row,
                                               CVTableColumn **column);
    QRectF frameForRow(CVOutlineRow *row);
    QPointF viewPointFromWidgetPoint(QPointF widgetPoint) const;
    QPointF widgetPointFromViewPoint(QPointF viewPoint) const;
    void mouseDown(const platform::Event &event);
    void mouseMultiSelectFromRowWithEvent(CVOutlineRow *row, const platform::Event &event);
    void rightMouseDown(const platform::Event &event);
    QMenu *menuForEvent(const platform::Event &event);
    QMenu *menu();
    void _selectRowForEvent(const platform::Event &event);
    // Hovers: the driver asks the view under the mouse (points).
    platform::Ref<CVHover> createHoverForPoint(const QPointF &point) override;
    void _startDragWithOffset(const platform::Event &event, QPointF offset);
    // Runs a context menu (tests answer for the user); an empty runner restores QMenu::exec.
    using MenuRunner = std::function<void(QMenu *menu, QPoint globalPosition)>;
    static void setMenuRunner(MenuRunner runner);
    // Runs a row drag (tests answer for the user); an empty runner restores QDrag::exec.
    using RowDragRunner = std::function<void(CVOutlineView *view, const QImage &image, const ItemList &items)>;
    static void setRowDragRunner(RowDragRunner runner);
    // Keys.
    void keyDown(QKeyEvent *event);
    void _toggleOrPopUpWithEvent(QKeyEvent *event);
    void becomeFirstResponder();
    void resignFirstResponder();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _makeFieldEditor(std::unique_ptr<CVOutlineFieldEditor> &slot, bool live);
    void _placeFieldEditorWidget();
    void _continueMouseTracking(const QPointF &point, bool released);
    void _dragSelectTo(const QPointF &point);
    void _autoscrollTick();
    void _resolvePendingClick(bool moved, QPointF point);
    struct MouseState;
    bool _fieldEditorEvent(QObject *watched, QEvent *event);
    // The key event being handled (for the keyboard preferences), or null.
    const QKeyEvent *_currentKeyEvent() const;
    void _noteKeyEvent(const QKeyEvent *event);
    std::unique_ptr<MouseState> m_mouse;
    platform::Ref<platform::RefCounted> m_hoverTarget;
    std::unique_ptr<CVOutlineViewEditorDelegate> m_editorDelegate;
    std::unique_ptr<CVOutlineFieldEditor> m_liveFieldEditorObject;
    std::unique_ptr<CVOutlineFieldEditor> m_regularFieldEditorObject;
    platform::Ref<platform::RefCounted> m_regularEditorStorage;
    QRectF m_editorFrame;
    std::unique_ptr<QKeyEvent> m_keyEvent;
    std::unique_ptr<platform::DeferredCall> m_keyEventClear;
    int m_fontPanelUpdates = 0;
    QString m_lastRefusalReason;
    platform::TextView *m_currentFieldEditor = nullptr;
    platform::Ref<platform::RefCounted> m_undoToken;
    std::unique_ptr<platform::DeferredCall> m_fontPanelCall;
    bool m_endingEdit = false;

private:

    CVOutlineViewDatasourceProtocol *m_dataSource = nullptr;
    platform::Ref<VSStyleContext> m_styleContext;
    CVHeaderView *m_headerView = nullptr;
    CVCornerView *m_cornerView = nullptr;
    platform::Ref<CVRowSelectionCell> m_selectionCell;
    platform::Ref<CVRootRow> m_rootRow;
    std::vector<platform::Ref<CVTableColumn>> m_tableColumns;
    platform::Ref<CVTableColumn> m_outlineColumn;
    platform::Ref<CVTableColumn> m_noteTextColumn;
    QColor m_backgroundColor;
    QColor m_alternateColor;
    QColor m_horizontalGridColor;
    QColor m_verticalGridColor;
    int m_headerDisplayMode = 0;
    std::vector<platform::Ref<CVPageRow>> m_pageRows;
    QObject *m_nonretainedTarget = nullptr;
    QString m_doubleAction;
    QString m_hoverAction;
    platform::Ref<CVOutlineRow> m_editingRow;
    platform::Ref<CVTableColumn> m_editingColumn;
    float m_desiredSelectionXPosition = 0;
    platform::Ref<CVOutlineRow> m_autoExpandedNoteRow;
    platform::Ref<CVOutlineRow> m_rightClickedRow;
    double m_leftMarginWidth = 0;
    Flags m_flags;
    bool m_passesStyleCommandsOn = false;

    QRectF m_frame;
    CVScrollView *m_scrollView = nullptr;
    QWidget *m_observedWindow = nullptr;
    platform::NotificationCenter::Token m_windowToken{};
    platform::NotificationCenter::Token m_styleContextToken{};
    std::unique_ptr<platform::DeferredCall> m_layoutCall;
    std::unique_ptr<platform::DeferredCall> m_forceLayoutCall;
    std::vector<float> m_fittedColumnWidths;
    std::unique_ptr<platform::Timer> m_liveResizeTimer;
    std::unique_ptr<platform::Timer> m_idleTimer;
    bool m_columnDragInProgress = false;
    bool m_wantsHorizontalScroller = false;
    bool m_loggedDataSourceFailure = false;
    quint64 m_realizedRowCount = 0;
    platform::Ref<CVOutlineRow> m_idleDown;
    platform::Ref<CVOutlineRow> m_idleUp;
    bool m_idleStarted = false;
    qint64 m_idleWalkedDown = 0;
    qint64 m_idleWalkedUp = 0;
    bool m_paintedOnce = false;
    bool m_idleWaitsForPaint = false;
    bool m_inLayoutPass = false;
    bool m_defersPaperMeasuring = false;
    int m_layoutPasses = 0;
    // Drawing and selection state.
    CVSelection m_styleDragDestination;
    ItemList m_draggingItems;
    std::shared_ptr<CVRowDragDestination> m_rowDragDestination;
    std::shared_ptr<CVColumnDragState> m_columnDragState;
    std::shared_ptr<CVOutlineViewDragAdapter> m_dragAdapter;
    std::optional<ExpansionAnimation> m_expansionAnimation;
    bool m_headerResizingColumn = false;
    int m_forcedFirstResponder = -1;
    QHash<const Item *, platform::Ref<Item>> m_selectedItems;
    mutable std::optional<ItemList> m_selectedItemsInOrder; // dropped on every change of m_selectedItems
    std::vector<platform::Ref<CVTableColumn>> m_selectedColumns;
    QSet<CVSelection> m_itemStyleSelections;
    std::unique_ptr<platform::DeferredCall> m_cleanSelectionCall;
public:
    // The counted object that the view's own undo actions name as their target
    // (a widget is not counted); set by whoever registers them.
    const platform::RefCounted *m_undoTarget = nullptr;
    double m_measuredHeightSum = 0;
    quint64 m_measuredCount = 0;
};

// The row-styles shelf's left and right edges, for the view and its header.
void CVOVDrawStyleShelfBorders(QPainter *painter, const QRectF &rect);
