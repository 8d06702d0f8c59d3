#pragma once

#include "Extensions/Views/CVHoverTarget.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVHover;
class CVOutlineRowCellHost;
class CVOutlineView;
class CVOutlineViewCellProtocol;
class CVRootRow;
class CVTableColumn;

// One loaded item of the view's tree. A row starts as a skeleton (state bits,
// heights, children): its cells, note value and heading are made only when it
// is first measured, drawn, hit-tested, edited or asked for a cell. Its y is
// not stored: it is the parent's children start plus the earlier siblings'
// heights, read from the parent's height map, so a height change walks up
// the parent chain only and the rows below move without being visited.
class CVOutlineRow : public platform::RefCounted, public CVLiveTextFieldCellDelegate, public CVHoverTarget {
public:
    using Item = platform::RefCounted;
    using ItemList = CVOutlineViewDatasourceProtocol::ItemList;

    enum Component {
        CVOutlineRowPreGapComponentIndex = 0,
        CVOutlineRowDataComponentIndex = 1,
        CVOutlineRowNotePreGapComponentIndex = 2,
        CVOutlineRowNoteComponentIndex = 3,
        CVOutlineRowChildrenPreGapComponentIndex = 4,
        CVOutlineRowChildrenComponentIndex = 5,
        CVOutlineRowPostGapComponentIndex = 6,
    };

    CVOutlineRow(Item *item, CVOutlineRow *parent);
    ~CVOutlineRow() override;

    // Identity.
    Item *item() const { return m_item.get(); }
    CVOutlineRow *parent() const { return m_parent; }
    virtual CVOutlineView *outlineView() const;
    virtual CVRootRow *rootRow();
    virtual bool isRootRow() const { return false; }
    std::optional<ItemList> itemPath() const;
    bool isDescendantOfRow(const CVOutlineRow *row) const;
    int indexInParent() const { return m_indexInParent; }
    QString debugDescription() const;

    // Cells (made on first use; a skeleton row has none).
    bool hasCells() const { return m_cells != nullptr && !m_cellsDropped; }
    // A row measured far off screen lets go of its cells and their text
    // layouts, keeping its heights: memory stays that of a skeleton, and the
    // cells are made and laid out again (same heights) when it is next needed.
    void _dropCells();
    bool _cellsWereDropped() const { return m_cellsDropped; }
    void _setCellsDropped(bool flag) { m_cellsDropped = flag; }
    void createDataCellForTableColumnAtIndex(CVTableColumn *column, int index, CVOutlineViewDatasourceProtocol *dataSource,
                                             bool updateChildren = false);
    void removeDataCellAtIndex(int index);
    void recursivelyRemoveDataCellAtIndex(int index);
    // By the column's own cell: right even when indices and cells disagree.
    void recursivelyRemoveDataCellForColumn(CVTableColumn *column);
    void moveDataCellAtIndexToIndex(int from, int to);
    void recursivelyMoveDataCellAtIndexToIndex(int from, int to);
    void updateSummaryDataCellsForTableColumnAtIndex(CVTableColumn *column, int index, bool updateChildren = false);
    const std::vector<platform::Ref<CVOutlineViewCellProtocol>> &dataCells();
    CVOutlineViewCellProtocol *cellForColumn(CVTableColumn *column);
    CVOutlineViewCellProtocol *outlineCell();
    CVOutlineViewCellProtocol *noteCell();
    QString outlineCellString();
    void setHeading(const QString &heading);
    double gutterWidthInView(CVOutlineView *view);
    double handleCenterXOffsetInView(CVOutlineView *view);
    CVTableColumn *_columnForCell(CVOutlineViewCellProtocol *cell);
    void _attachValueForColumnCellCreate(CVTableColumn *column, CVOutlineViewCellProtocol *cell, bool create);
    // The row update's deferred steps: data cells, note value, heading.
    void _setNeedsRealizing(bool flag) { m_needsRealizing = flag; }
    void _recursivelyMarkNeedsRealizing();
    bool needsRealizing() const { return m_needsRealizing; }

    // Children.
    const std::vector<platform::Ref<CVOutlineRow>> &children();
    const std::vector<platform::Ref<CVOutlineRow>> &loadedChildren() const { return m_children; }
    void updateChildren();
    // Rows for children added at `indexes` (their places now, ascending) and
    // only for them; false when the rows shown do not fit that, for updateChildren.
    bool insertChildRows(const QList<qsizetype> &indexes);
    // The same for children removed from `indexes` (their places among the rows shown, ascending).
    bool removeChildRows(const QList<qsizetype> &indexes);
    void invalidateChildren();
    bool hasChildren() const { return !m_children.empty(); }
    bool hasLoadedChildren() const { return m_hasLoadedChildren; }
    int numberOfChildren();
    CVOutlineRow *childRowForItemCreateIfNecessary(Item *item, bool create);
    bool isLeaf() const { return !m_isExpandable; }
    bool isNotAlreadyExpanded() const { return m_isExpandable && !m_isExpanded; }
    bool canMoveUp() const { return m_indexInParent > 0; }
    bool isIndentable() const { return canMoveUp(); }
    bool canMoveDown() const;
    bool isOutdentable() const;

    // State.
    bool isExpandable() const { return m_isExpandable; }
    void setIsExpandable(bool flag);
    bool isExpanded() const { return m_isExpanded; }
    virtual void setIsExpanded(bool flag);
    bool noteExpandable() const { return m_noteExpandable; }
    void setNoteExpandableRecursively(bool flag, bool recursively);
    bool noteExpanded() const { return m_noteExpanded; }
    void setNoteExpanded(bool flag);
    void updateNoteExpansion();
    bool shouldDrawInlineNote() const { return m_noteExpandable && m_noteExpanded; }
    bool shouldDrawStatus() const { return m_shouldDrawStatus; }
    void setShouldDrawStatusRecursively(bool flag, bool recursively);
    bool shouldDrawFolded() const { return m_shouldDrawFolded; }
    void setShouldDrawFoldedIgnoringCell(bool flag, CVOutlineViewCellProtocol *ignoring);
    int handleDrawingMode() const { return m_handleDrawingMode; }
    void setHandleDrawingMode(int mode);
    float indentation() const { return m_indentation; }

    // Hiding and teardown.
    virtual bool isHidden() const;
    void willHide();
    void _willHide(CVOutlineView *view);
    void _notifyChildrenOfHiding(CVOutlineView *view);
    void breakRetainCycles();
    // Drops the loaded rows below this one, the last and deepest first, while
    // `more()` allows, so that a long teardown goes in short steps; true once
    // none is left. For rows that are never shown or laid out again.
    bool _releaseLoadedChildrenWhile(const std::function<bool()> &more);
    void _setParent(CVOutlineRow *parent)
    {
        m_parent = parent;
        m_listedForLayout = false;
    }

    // Navigation.
    CVOutlineRow *nextRow();
    CVOutlineRow *previousRow();
    CVOutlineRow *nextVisibleRow();
    CVOutlineRow *previousVisibleRow();
    CVOutlineRow *nextVisibleLeafRow();
    CVOutlineRow *previousVisibleLeafRow();
    void appendDescendantsIfExpanded(std::vector<CVOutlineRow *> &rows);
    void updateRowNumber(unsigned *counter);
    unsigned rowNumber() const { return m_rowNumber; }
    // Position among the displayed rows, from the height map's counts (root -1).
    qint64 displayIndex() const;
    void addSelectedRowsToArray(std::vector<CVOutlineRow *> &rows, CVOutlineView *view);
    // -1 when the other row lies below, else 1: never equal.
    int compareYPosition(const CVOutlineRow *other) const;

    // Editing hooks.
    void prepareToEditInColumnCell(CVTableColumn *column, CVOutlineViewCellProtocol *cell);
    void finishedEditingInColumn(CVTableColumn *column);
    void prepareForTrackMouseColumnCell(CVTableColumn *column, CVOutlineViewCellProtocol *cell);
    void _updateCellFoldingEditingColumn(bool folded, CVTableColumn *column);

    // Cell delegate answers.
    unsigned capabilities() const override;
    void cellLayoutManagerDidInvalidateLayout(CVLiveTextFieldCell *cell, platform::LayoutManager *manager) override;
    double defaultLineHeightForCell(CVLiveTextFieldCell *cell) override;
    void cellDidCompleteLayoutForTextContainerAtEnd(CVLiveTextFieldCell *cell, platform::TextContainer *container,
                                                    bool atEnd) override;
    bool cellShouldDrawAttachmentHighlightedInView(CVLiveTextFieldCell *cell, platform::TextAttachmentCell *attachment,
                                                   QWidget *view) override;
    // The data source's answer (tags, links, or names on paper).
    int cellAttachmentCellStyleForCell(CVLiveTextFieldCell *cell, platform::TextAttachmentCell *attachment) override;
    QString cellAttachmentCellClassForAttachment(CVLiveTextFieldCell *cell, platform::TextAttachment *attachment) override;
    // What the row's cells see of it (made with the cells).
    CVOutlineRowCellHost *cellHost();

    // Geometry: heights are whole points, y in doubles.
    double storedHeight(int component) const { return _height(component); }
    double _heightForComponents(unsigned mask) const;
    double heightFromComponentToComponent(int first, int last) const;
    double heightForAllComponents() const { return _heightForComponents(0x7f); }
    double yPosition() const;
    double yPositionForComponent(int component) const;
    double yOffsetForComponent(int component) const;
    double maxYPosition() const { return yPosition() + heightForAllComponents(); }
    double _currentTotalHeight() const;
    double _currentHeightToChildren() const;
    QSizeF actualHeadingSize();
    bool isDataAndNoteHeightValid() const { return m_isDataAndNoteHeightValid; }
    bool isChildrenHeightValid() const { return m_isChildrenHeightValid; }
    bool isMeasured() const { return m_isMeasured; }
    void _setChildrenHeightValid() { m_isChildrenHeightValid = true; }

    // Invalidation.
    void dataChanged();
    virtual void invalidateChildrenHeight();
    void invalidateLayout();
    void _invalidateLayout();

    // Layout (the view's pass drives these).
    void _setHeightForComponent(double height, int component);
    void _setIndentation(float indentation);
    void _layoutStructure();
    // Children looked at by layout passes since the start, for tests.
    static quint64 layoutLookCount() { return s_layoutLooks; }
    bool _measure(CVOutlineView *view);
    double _layoutDataAndNoteCellsWithoutBreaking(CVOutlineView *view, CVOutlineViewCellProtocol **tallest = nullptr);
    void _layoutDataAndNoteCells(CVOutlineView *view);
    double _heightOfDataCellsExcludingColumn(CVTableColumn *column);
    void _notifyCellsOfLayoutChange(CVOutlineView *view);
    void _recursivelyNotifyCellsOfLayoutChange(CVOutlineView *view);
    void _childGeometryChanged(int index);
    void _ownGeometryChanged();
    void _setEstimatedHeight(double height);
    void _setHeadingTextWidth(float width);
    float childHeadingWidth() const { return m_childHeadingWidth; }
    void _childHeadingWidthChanged(float oldWidth, float newWidth);
    void _recomputeChildHeadingWidth();
    CVOutlineRow *_childContainingYPosition(double y);
    const CVRowHeightMap *childMap() const { return m_childMap.get(); }

    // Frames and hit tests.
    QRectF cellFrameFromComponentToComponentInColumn(int first, int last, CVTableColumn *column) const;
    QRectF dataCellFrameInColumn(CVTableColumn *column);
    double yCenterForCheckboxes(CVTableColumn *column);
    QRectF rowFrameFromComponentToComponentFromColumnToColumn(int first, int last, CVTableColumn *from, CVTableColumn *to) const;
    QRectF rowFrameFromColumnToColumn(CVTableColumn *from, CVTableColumn *to) const;
    QRectF noteFrame(CVOutlineView *view);
    double noteWidth(CVOutlineView *view);
    double _noteXPosition();
    QRectF dataSelectionFrame();
    QRectF selectionFrameIncludingChildren(bool includeChildren);
    QRectF editorFrameForColumnMinimumHeight(CVTableColumn *column, double *minimumHeight);
    virtual CVOutlineRow *rowAtPoint(const QPointF &point);

    // Hovers (CVOutlineRowHovers.cpp): what the pointer at a point of the
    // view means in this row and column; the row is the hover's target.
    platform::Ref<CVHover> createHoverForPointColumn(const QPointF &point, CVTableColumn *column);
    void hoverInvalidated(unsigned) override {}

protected:
    friend class CVOutlineView;
    void _rebuildChildMap();
    bool _updateChildrenLessSome(CVOutlineView *view, CVOutlineViewDatasourceProtocol *dataSource);
    // Drops the rows at `gone` (ascending, not empty); the data source already agrees.
    void _removeChildRowsAt(CVOutlineView *view, const std::vector<size_t> &gone);
    CVOutlineViewCellProtocol *_prepareCellsStorage();
    void _setChildrenShouldDrawFolded(bool flag);
    platform::Ref<CVOutlineRow> _createChildRowForItem(Item *item, float indentation);
    void _markAreaForRedisplay(double y, double height);
    CVOutlineViewDatasourceProtocol *_dataSource() const;

    // The children's geometry and, once a look-up asks for it, each child's
    // index by item: one pointer in a row, none of it in a leaf.
    // The children whose structure went stale since the last pass over them,
    // so a pass looks at those and not at every sibling; all of them until a
    // pass has, and again after the children are made whole or many listed.
    struct ChildMaps : CVRowHeightMap {
        std::unique_ptr<QHash<const void *, int>> indexByItem;
        std::vector<platform::Ref<CVOutlineRow>> toLayout;
        bool layoutAll = true;
    };
    void _noteChildNeedsLayout(CVOutlineRow *child);
    void _layoutAllChildren()
    {
        if (m_childMap) {
            m_childMap->layoutAll = true;
            m_childMap->toLayout.clear();
        }
    }
    double _height(int component) const
    {
        return component == CVOutlineRowChildrenComponentIndex ? m_childrenHeight
                                                               : m_heights[component - (component > CVOutlineRowChildrenComponentIndex)];
    }
    void _storeHeight(int component, double height);
    void _dropChildIndex()
    {
        if (m_childMap)
            m_childMap->indexByItem.reset();
    }

    struct Cells;
    CVOutlineRow *m_parent = nullptr;
    platform::Ref<Item> m_item;
    std::unique_ptr<Cells> m_cells;
    std::vector<platform::Ref<CVOutlineRow>> m_children;
    std::unique_ptr<ChildMaps> m_childMap;
    // A double: the children's height passes 2^24 points (floats' whole
    // numbers) at about 800,000 rows. The row's own components, whole points
    // far below that, are floats (a row is a million times in a large outline).
    double m_childrenHeight = 0;
    float m_heights[6] = {0, 0, 0, 0, 0, 0};
    float m_indentation = 0;
    // The one-line width of this row's heading text, and the widest among the children.
    float m_headingTextWidth = 0;
    float m_childHeadingWidth = 0;
    unsigned m_rowNumber = 0;
    int m_indexInParent = -1;
    bool m_isLayingOut : 1 = false;
    bool m_hasLoadedChildren : 1 = false;
    bool m_isExpandable : 1 = false;
    bool m_isExpanded : 1 = false;
    bool m_noteExpandable : 1 = false;
    bool m_noteExpanded : 1 = false;
    bool m_shouldDrawStatus : 1 = false;
    bool m_isChildrenHeightValid : 1 = false;
    bool m_isDataAndNoteHeightValid : 1 = false;
    bool m_shouldDrawFolded : 1 = false;
    unsigned m_handleDrawingMode : 2 = 0;
    bool m_forceDisplayChildrenOnNextLayoutOfExpandedChildren : 1 = false;
    bool m_cellsNeedLayoutNotification : 1 = false;
    bool m_needsRealizing : 1 = false;
    bool m_isMeasured : 1 = false;
    bool m_cellsDropped : 1 = false;
    bool m_listedForLayout : 1 = false; // in the parent's toLayout

    static quint64 s_layoutLooks;
};
