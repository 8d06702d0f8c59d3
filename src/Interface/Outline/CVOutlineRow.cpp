/*
 * Keeps one row of the outline as a node in a tree: its cells, its loaded children and the heights
 * that place it. A change marks the row and its ancestors as invalid; _layoutStructure then walks
 * down the marked rows, _measure asks the cells for real heights, and _ownGeometryChanged carries
 * a new height up through the parents' child maps. Positions are summed from those maps on
 * request. Cells are made late, when a row marked as needing them is asked for them. A row reaches
 * the view and the data source only through its root row, so a detached row has neither.
 */
#include "Interface/Outline/CVOutlineRow.h"

#include "Platform/Foundation/LongOperation.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVTopicCell.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>
#include <cmath>

using platform::Ref;

// A row is allocated once for every loaded row of the outline: keep it in
// glibc's 160-byte chunk class (a 152-byte object), not the next one up.
static_assert(sizeof(void *) != 8 || sizeof(CVOutlineRow) <= 152);

// Counts the child rows that _layoutStructure looks at: all children on a full look, otherwise
// just the listed ones.
quint64 CVOutlineRow::s_layoutLooks = 0;

namespace {

// The row as its cells see it. Items are opaque to the view; cells that look
// at them get the model's row when there is one.
class RowCellHost final : public CVOutlineRowCellHost {
public:
    // Holds a plain pointer to the row whose Cells contain this host, so a cell must lose the host
    // before it can outlive the row.
    explicit RowCellHost(CVOutlineRow *row) : m_row(row) {}
    CVOutlineViewCellHost *outlineView() const override { return m_row->outlineView(); }
    // Null when the row's item is not a CVItem.
    CVItem *item() const override { return dynamic_cast<CVItem *>(m_row->item()); }
    double indentation() const override { return m_row->indentation(); }
    bool shouldDrawStatus() const override { return m_row->shouldDrawStatus(); }
    bool isExpandable() const override { return m_row->isExpandable(); }
    bool isExpanded() const override { return m_row->isExpanded(); }
    bool isHidden() const override { return m_row->isHidden(); }

private:
    CVOutlineRow *m_row;
};

platform::Ref<CVOutlineViewCellProtocol> copyOf(CVOutlineViewCellProtocol *prototype)
{
    return platform::static_ref_cast<CVOutlineViewCellProtocol>(prototype->copy());
}

} // namespace

// dataCells owns the column cells in their order, and map finds them by column through plain
// pointers, so the two must change together. outlineCell is a second reference to one of
// dataCells, while noteCell has no place in either. The heading is kept here so that an outline
// cell made later can still be given it.
struct CVOutlineRow::Cells {
    explicit Cells(CVOutlineRow *row) : host(row) {}
    RowCellHost host;
    std::vector<Ref<CVOutlineViewCellProtocol>> dataCells;
    QHash<CVTableColumn *, CVOutlineViewCellProtocol *> map;
    Ref<CVOutlineViewCellProtocol> outlineCell;
    Ref<CVOutlineViewCellProtocol> noteCell;
    QString heading;
};

namespace {

// A broken cell must not poison the sums: negative, NaN and infinite heights count as 0.
double saneHeight(double height)
{
    // NaN fails the first test and -3 the second; both are logged and become 0, while a height of
    // 0 passes quietly.
    if (std::isfinite(height) && height >= 0)
        return height;
    platform::log(QStringLiteral("Outline row: a cell answered the height %1; using 0").arg(height));
    return 0;
}

QString cellText(const CVOutlineViewCellProtocol *cell)
{
    return cell->representedValue().stringValue();
}

double styleNumber(VSStyle *style, const VSStyleAttribute *attribute, double fallback)
{
    if (!style)
        return fallback;
    const QVariant value = style->valueForAttribute(attribute);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A value that does not convert to a number, such as an invalid QVariant, gives the fallback
    // and not 0.
    return ok ? number : fallback;
}

} // namespace

// A row without a parent has no data or note to measure, so its height counts as valid from the
// start. _measure and dataChanged pass over such a row as well.
CVOutlineRow::CVOutlineRow(Item *item, CVOutlineRow *parent) : m_parent(parent), m_item(item)
{
    if (!parent)
        m_isDataAndNoteHeightValid = true;
}

CVOutlineRow::~CVOutlineRow()
{
    // The accessibility side is told first, while the row still has its children.
    CVOutlineViewAccessible::rowWillBeDestroyed(this);
    // A child can outlive this row if someone else holds a reference to it. It is therefore left
    // without a parent and with the index -1, which yPosition and the navigation methods read as
    // having no place.
    for (auto &child : m_children) {
        child->breakRetainCycles();
        child->_setParent(nullptr);
        child->m_indexInParent = -1;
    }
}

// Climbs to the top row, the only one that knows the view, so the cost grows with the depth. A row
// whose top is not a root row, as after it has been detached, gets null, and callers have to check
// for that.
CVOutlineView *CVOutlineRow::outlineView() const
{
    const CVOutlineRow *row = this;
    while (row->m_parent)
        row = row->m_parent;
    return row->isRootRow() ? static_cast<const CVRootRow *>(row)->outlineView() : nullptr;
}

CVRootRow *CVOutlineRow::rootRow()
{
    CVOutlineRow *row = this;
    while (row->m_parent)
        row = row->m_parent;
    return row->isRootRow() ? static_cast<CVRootRow *>(row) : nullptr;
}

CVOutlineViewDatasourceProtocol *CVOutlineRow::_dataSource() const
{
    CVOutlineView *view = outlineView();
    return view ? view->dataSource() : nullptr;
}

// Lists the items from the level below the root down to this row: with A under the root and B
// under A, the path of B is [A, B], and the root's own path is empty. A single row without an item
// on the way makes the whole answer nullopt.
std::optional<CVOutlineRow::ItemList> CVOutlineRow::itemPath() const
{
    ItemList path;
    for (const CVOutlineRow *row = this; row->m_parent; row = row->m_parent) {
        if (!row->m_item)
            return std::nullopt;
        path.prepend(row->m_item.get());
    }
    return path;
}

// The walk starts at the parent, so a row is not its own descendant.
bool CVOutlineRow::isDescendantOfRow(const CVOutlineRow *row) const
{
    for (const CVOutlineRow *r = m_parent; r; r = r->m_parent)
        if (r == row)
            return true;
    return false;
}

QString CVOutlineRow::debugDescription() const
{
    return QStringLiteral("row:%1 item:%2 expandable:%3 expanded:%4 children:%5 indent:%6 y:%7")
        .arg(quintptr(this), 0, 16)
        .arg(quintptr(m_item.get()), 0, 16)
        .arg(m_isExpandable)
        .arg(m_isExpanded)
        .arg(m_children.size())
        .arg(double(m_indentation))
        .arg(yPosition());
}

// ---- Cells

CVOutlineViewCellProtocol *CVOutlineRow::_prepareCellsStorage()
{
    if (!m_cells)
        m_cells = std::make_unique<Cells>(this);
    return nullptr;
}

// Gives this row, and on request the loaded rows below it, the cell for one column at one place in
// the cell order. A cell that is already in that place is kept and only gets its value, delegate
// and outline role again. Children without cells are just marked, so theirs are made when they are
// first asked for.
void CVOutlineRow::createDataCellForTableColumnAtIndex(CVTableColumn *column, int index,
                                                        CVOutlineViewDatasourceProtocol *dataSource, bool updateChildren)
{
    // The root row has no cells of its own; its children do.
    if (isRootRow()) {
        if (updateChildren && m_hasLoadedChildren)
            for (auto &child : m_children) {
                if (child->hasCells())
                    child->createDataCellForTableColumnAtIndex(column, index, dataSource, true);
                else
                    child->_recursivelyMarkNeedsRealizing();
            }
        return;
    }
    _prepareCellsStorage();
    auto &cells = m_cells->dataCells;
    index = std::clamp(index, 0, int(cells.size()));
    CVOutlineViewCellProtocol *cell = m_cells->map.value(column);
    if (!cell || index >= int(cells.size()) || cells[size_t(index)].get() != cell) {
        if (cell) {
            // The column had a cell elsewhere in the row: drop it, a column has one cell.
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].get() == cell) {
                    cells.erase(cells.begin() + qsizetype(i));
                    if (int(i) < index)
                        --index;
                    break;
                }
            m_cells->map.remove(column);
        }
        Ref<CVOutlineViewCellProtocol> copy = copyOf(column->dataCellPrototype());
        copy->setShouldDrawFolded(m_shouldDrawFolded);
        cells.insert(cells.begin() + index, copy);
        m_cells->map.insert(column, copy.get());
        cell = copy.get();
        // A new cell can need another height than the row has now.
        dataChanged();
    }
    // With false, the data source is not asked to make a value that is missing; the start of an
    // edit and mouse tracking ask again with true.
    _attachValueForColumnCellCreate(column, cell, false);
    cell->setDelegate(this);
    CVOutlineView *view = outlineView();
    if (view && column == view->outlineColumn()) {
        // Only one cell of the row acts as its outline cell, so an earlier one loses the host
        // before the new one gets it.
        if (m_cells->outlineCell && m_cells->outlineCell.get() != cell)
            CVTopicCell::setRow(m_cells->outlineCell.get(), nullptr);
        m_cells->outlineCell = cell;
        // The host lives in m_cells and lets the cell ask for the row's state while it draws and
        // measures.
        CVTopicCell::setRow(cell, &m_cells->host);
        CVTopicCell::setHandleDrawingMode(cell, m_handleDrawingMode);
        if (dataSource)
            CVTopicCell::setCheckState(cell, dataSource->outlineViewStateForItemColumn(
                                                 view, m_item.get(), dataSource->statusColumnIdentifierForOutlineView(view)));
        CVTopicCell::setHeading(cell, m_cells->heading);
    }
    updateSummaryDataCellsForTableColumnAtIndex(column, index);
    if (updateChildren && m_hasLoadedChildren)
        for (auto &child : m_children) {
            if (child->hasCells())
                child->createDataCellForTableColumnAtIndex(column, index, dataSource, true);
            else
                child->_recursivelyMarkNeedsRealizing();
        }
}

// Only marks the rows, collapsed ones included; dataCells() has the view build the cells when they
// are next needed.
void CVOutlineRow::_recursivelyMarkNeedsRealizing()
{
    m_needsRealizing = true;
    for (auto &child : m_children)
        child->_recursivelyMarkNeedsRealizing();
}

void CVOutlineRow::removeDataCellAtIndex(int index)
{
    if (!m_cells || index < 0 || index >= int(m_cells->dataCells.size()))
        return;
    // This reference keeps the cell alive past the erase, because it still has to be told that the
    // row stops showing it.
    Ref<CVOutlineViewCellProtocol> cell = m_cells->dataCells[size_t(index)];
    m_cells->dataCells.erase(m_cells->dataCells.begin() + index);
    for (auto it = m_cells->map.begin(); it != m_cells->map.end(); ++it)
        if (it.value() == cell.get()) {
            m_cells->map.erase(it);
            break;
        }
    if (m_cells->outlineCell == cell) {
        CVTopicCell::setRow(cell.get(), nullptr);
        m_cells->outlineCell = nullptr;
    }
    cell->rowWillStopDisplayingCell(&m_cells->host);
    cell->setDelegate(nullptr);
    dataChanged();
}

// Removes by place and so relies on the rows sharing one cell order.
// recursivelyRemoveDataCellForColumn looks the place up in each row instead.
void CVOutlineRow::recursivelyRemoveDataCellAtIndex(int index)
{
    removeDataCellAtIndex(index);
    if (m_hasLoadedChildren)
        for (auto &child : m_children)
            child->recursivelyRemoveDataCellAtIndex(index);
}

void CVOutlineRow::recursivelyRemoveDataCellForColumn(CVTableColumn *column)
{
    if (m_cells)
        if (CVOutlineViewCellProtocol *cell = m_cells->map.value(column))
            for (size_t i = 0; i < m_cells->dataCells.size(); ++i)
                if (m_cells->dataCells[i].get() == cell) {
                    removeDataCellAtIndex(int(i));
                    break;
                }
    if (m_hasLoadedChildren)
        for (auto &child : m_children)
            child->recursivelyRemoveDataCellForColumn(column);
}

// The target place counts after the cell has been taken out: moving 0 to 2 in [A, B, C] first
// leaves [B, C], and inserting at 2 gives [B, C, A]. The map is keyed by column and needs no
// change.
void CVOutlineRow::moveDataCellAtIndexToIndex(int from, int to)
{
    if (!m_cells)
        return;
    auto &cells = m_cells->dataCells;
    if (from < 0 || from >= int(cells.size()))
        return;
    Ref<CVOutlineViewCellProtocol> cell = cells[size_t(from)];
    cells.erase(cells.begin() + from);
    to = std::clamp(to, 0, int(cells.size()));
    cells.insert(cells.begin() + to, cell);
}

void CVOutlineRow::recursivelyMoveDataCellAtIndexToIndex(int from, int to)
{
    moveDataCellAtIndexToIndex(from, to);
    if (m_hasLoadedChildren)
        for (auto &child : m_children)
            child->recursivelyMoveDataCellAtIndexToIndex(from, to);
}

// A column that does not allow values on parent rows to be edited stays editable on the leaves.
void CVOutlineRow::updateSummaryDataCellsForTableColumnAtIndex(CVTableColumn *column, int index, bool updateChildren)
{
    if (m_cells && index >= 0 && index < int(m_cells->dataCells.size()))
        m_cells->dataCells[size_t(index)]->setEditable(column->canEditNonLeafValues() || isLeaf());
    if (updateChildren && m_hasLoadedChildren)
        for (auto &child : m_children)
            child->updateSummaryDataCellsForTableColumnAtIndex(column, index, true);
}

// The way in to the cells: if the row is marked as needing them, the view builds them first.
// Accessors such as cellForColumn and outlineCell call this for that effect and ignore the result.
// A row without cell storage answers with one shared empty list.
const std::vector<Ref<CVOutlineViewCellProtocol>> &CVOutlineRow::dataCells()
{
    static const std::vector<Ref<CVOutlineViewCellProtocol>> none;
    if (m_needsRealizing)
        if (CVOutlineView *view = outlineView())
            view->_realizeRow(this);
    return m_cells ? m_cells->dataCells : none;
}

CVOutlineViewCellProtocol *CVOutlineRow::cellForColumn(CVTableColumn *column)
{
    dataCells();
    return m_cells ? m_cells->map.value(column) : nullptr;
}

CVOutlineViewCellProtocol *CVOutlineRow::outlineCell()
{
    dataCells();
    return m_cells ? m_cells->outlineCell.get() : nullptr;
}

// Makes the note cell on the first request, from the prototype of the view's note column. The
// answer is null for the root row, for a detached row and for a view without a note column. Code
// that must not make a cell as a side effect, such as _willHide, reads m_cells->noteCell directly.
CVOutlineViewCellProtocol *CVOutlineRow::noteCell()
{
    if (isRootRow())
        return nullptr;
    _prepareCellsStorage();
    if (!m_cells->noteCell) {
        CVOutlineView *view = outlineView();
        CVTableColumn *prototypeColumn = view ? view->noteTextColumn() : nullptr;
        m_cells->noteCell = prototypeColumn ? copyOf(prototypeColumn->dataCellPrototype()) : nullptr;
        if (!m_cells->noteCell)
            return nullptr;
        m_cells->noteCell->setDelegate(this);
        m_cells->noteCell->setShouldDrawFolded(m_shouldDrawFolded);
    }
    return m_cells->noteCell.get();
}

// Empty without an outline cell, and also for a value that is not rich text.
QString CVOutlineRow::outlineCellString()
{
    CVOutlineViewCellProtocol *cell = outlineCell();
    if (!cell)
        return QString();
    const CVObjectValue value = cell->representedValue();
    return value.isRichText() && value.textStorage() ? value.textStorage()->string() : QString();
}

// The heading is stored even while there is no outline cell; createDataCellForTableColumnAtIndex
// hands it on once the cell is made.
void CVOutlineRow::setHeading(const QString &heading)
{
    _prepareCellsStorage();
    m_cells->heading = heading;
    if (m_cells->outlineCell)
        CVTopicCell::setHeading(m_cells->outlineCell.get(), heading);
}

double CVOutlineRow::gutterWidthInView(CVOutlineView *view)
{
    CVOutlineViewCellProtocol *cell = outlineCell();
    return cell ? CVTopicCell::gutterWidthInView(cell, view) : 0;
}

double CVOutlineRow::handleCenterXOffsetInView(CVOutlineView *view)
{
    CVOutlineViewCellProtocol *cell = outlineCell();
    return cell ? CVTopicCell::handleCenterXOffsetInView(cell, view) : 0;
}

QSizeF CVOutlineRow::actualHeadingSize()
{
    CVOutlineViewCellProtocol *cell = outlineCell();
    return cell ? CVTopicCell::actualHeadingSize(cell) : QSizeF();
}

// The note cell is compared first because it has no entry in the map. A cell that belongs to
// another row gives null.
CVTableColumn *CVOutlineRow::_columnForCell(CVOutlineViewCellProtocol *cell)
{
    CVOutlineView *view = outlineView();
    if (!view || !m_cells || !cell)
        return nullptr;
    if (cell == m_cells->noteCell.get())
        return view->noteTextColumn();
    if (cell == m_cells->outlineCell.get())
        return view->outlineColumn();
    for (auto it = m_cells->map.cbegin(); it != m_cells->map.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return nullptr;
}

// Binds the data source's value only if it differs from the one the cell shows, so no style is
// made for an unchanged cell. create goes on to the data source: it is true where a cell must have
// a value to work with, as for a shown note or at the start of an edit.
void CVOutlineRow::_attachValueForColumnCellCreate(CVTableColumn *column, CVOutlineViewCellProtocol *cell, bool create)
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    if (!dataSource || !column || !cell)
        return;
    const CVObjectValue value =
        dataSource->outlineViewObjectValueForColumnByItemCreate(view, column->identifier(), m_item.get(), create);
    if (value == cell->representedValue())
        return;
    Ref<VSStyle> style = dataSource->outlineViewCreateStyleForItemColumn(view, m_item.get(), column->identifier());
    cell->bindObjectValue(value, style.get(), dataSource->outlineViewAttributeMapForColumn(view, column->identifier()));
}

// ---- Children

const std::vector<Ref<CVOutlineRow>> &CVOutlineRow::children()
{
    // An expandable row loads its children on the first request. Code that reads m_children
    // directly sees only what has been loaded so far.
    if (m_isExpandable && !m_hasLoadedChildren)
        updateChildren();
    return m_children;
}

// The new row starts with the view's estimated height, so the rows below it have usable positions
// before _measure finds the real one. The row is not yet among the children: the caller has to
// place it and set its index.
Ref<CVOutlineRow> CVOutlineRow::_createChildRowForItem(Item *item, float indentation)
{
    platform::longOperationProgress();
    auto row = platform::make<CVOutlineRow>(item, this);
    if (CVOutlineView *view = outlineView()) {
        row->m_indentation = indentation;
        row->_storeHeight(CVOutlineRowDataComponentIndex, std::rint(view->estimatedDataHeight()));
    }
    row->m_shouldDrawFolded = m_shouldDrawFolded;
    row->m_handleDrawingMode = m_handleDrawingMode;
    return row;
}

// Matches the loaded rows with the data source's present children. A row whose item is still there
// is reused with its cells and its own children, a new item gets a new row, and the rows left over
// are detached. If A, B, C become C, A, D, the rows of C and A are kept, D gets a new one and B
// goes.
void CVOutlineRow::updateChildren()
{
    // Set before the data source is asked, so that a call to children() on the way does not start
    // a second load.
    m_hasLoadedChildren = true;
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    // The shortcut either does the whole update or leaves the rows as they were.
    if (dataSource && _updateChildrenLessSome(view, dataSource))
        return;

    // Where each current child is now, for the redisplay of those that go.
    std::vector<double> oldY(m_children.size());
    {
        // The old places are summed up here because they can no longer be worked out once
        // m_children has been emptied.
        const double start = yPositionForComponent(CVOutlineRowChildrenComponentIndex);
        double y = start;
        for (size_t i = 0; i < m_children.size(); ++i) {
            oldY[i] = y;
            y += m_children[i]->heightForAllComponents();
        }
    }
    QHash<const void *, CVOutlineRow *> byItem;
    std::vector<CVOutlineRow *> duplicates;
    // When two rows show one item, the later row takes the entry and the earlier one is listed to
    // go. If the data source answers that item twice again, the second answer finds the entry used
    // up and gets a new row.
    for (auto &child : m_children) {
        auto it = byItem.find(child->item());
        if (it != byItem.end())
            duplicates.push_back(it.value());
        byItem.insert(child->item(), child.get());
    }
    // Keeps the old rows alive through the matching, since byItem, duplicates and gone hold only
    // plain pointers to them.
    std::vector<Ref<CVOutlineRow>> old = std::move(m_children);
    m_children.clear();
    bool changed = false;
    // Siblings share one indentation: read through the parent's style once,
    // not once a row (a million rows shown made a million style reads).
    std::optional<float> childIndentation;

    if (dataSource && view) {
        try {
            const int count = dataSource->outlineViewNumberOfChildrenOfItem(view, m_item.get());
            // Most parents hold a few children: grown by doubling, their slots were a third unused.
            m_children.reserve(size_t(std::max(count, 0)));
            for (int i = 0; i < count; ++i) {
                Item *childItem = dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), i);
                if (!childItem)
                    continue; // a nil child shows nothing
                auto it = byItem.find(childItem);
                if (it != byItem.end()) {
                    CVOutlineRow *row = it.value();
                    // Each entry is used once, so what remains in byItem after the loop are the
                    // rows without an item.
                    byItem.erase(it);
                    const size_t position = m_children.size();
                    m_children.push_back(Ref<CVOutlineRow>(row));
                    // A reused row is a change only if it sits in another place than before.
                    if (!(position < old.size() && old[position].get() == row))
                        changed = true;
                } else {
                    if (!childIndentation)
                        childIndentation = isRootRow() ? 0 : m_indentation + view->childIndentationForRow(this);
                    Ref<CVOutlineRow> row = _createChildRowForItem(childItem, *childIndentation);
                    view->updateRowForItem(row.get(), childItem);
                    m_children.push_back(row);
                    changed = true;
                }
            }
        } catch (...) {
            // Rows matched before the failure stay; the old rows not reached by then are treated
            // as gone.
            view->_noteDataSourceFailure(QStringLiteral("while loading the children of a row"));
        }
    }
    // Rows whose items are gone: hide, redisplay their old area, detach.
    std::vector<CVOutlineRow *> gone = duplicates;
    for (auto it = byItem.cbegin(); it != byItem.cend(); ++it)
        gone.push_back(it.value());
    for (CVOutlineRow *row : gone) {
        if (view) {
            // The order matters: the cells are told while they still have their host and delegate,
            // then those links are cut, and then the row loses its parent.
            row->_willHide(view);
            const int oldIndex = row->m_indexInParent;
            // Only a row that was on show leaves an area to repaint. oldY goes by the place the
            // row had before the update, and one unit is added above and below.
            if (!isHidden() && m_isExpanded && oldIndex >= 0 && size_t(oldIndex) < oldY.size())
                view->setNeedsDisplayFromYPositionHeight(oldY[size_t(oldIndex)] - 1, row->_currentTotalHeight() + 2);
        }
        row->breakRetainCycles();
        row->_setParent(nullptr);
        row->m_indexInParent = -1;
    }
    // Positions and map entries are addressed by these indexes, so they are set before the
    // geometry is rebuilt.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->m_indexInParent = int(i);
    if (!gone.empty()) {
        changed = true;
        if (view)
            view->selectionDirtied();
    }
    old.clear();
    // The index by item can still hold old places; childRowForItemCreateIfNecessary builds it
    // again when it needs it.
    _dropChildIndex();
    _rebuildChildMap();
    _layoutAllChildren();
    _recomputeChildHeadingWidth();
    if (changed)
        invalidateChildrenHeight();
    if (!isRootRow())
        setIsExpandable(!m_children.empty());
    // Comes last because it passes the height and row count of the rebuilt map on to the parent.
    _ownGeometryChanged();
}

// Walks the old and the new list side by side. For rows A, B, C, D and new items A, D, the search
// for D passes B and C, notes them as gone and then matches. False means that nothing has been
// changed, so the caller can still do the full match.
bool CVOutlineRow::_updateChildrenLessSome(CVOutlineView *view, CVOutlineViewDatasourceProtocol *dataSource)
{
    // Children that are the rows shown less some, in the same order (a Return
    // undone, rows deleted or cut) are matched in one pass, without hashing
    // every sibling; anything else goes the whole way.
    const size_t oldCount = m_children.size();
    std::vector<size_t> gone;
    try {
        const int count = dataSource->outlineViewNumberOfChildrenOfItem(view, m_item.get());
        // A list as long as the old one or longer cannot be the old one less some rows.
        if (count < 0 || size_t(count) >= oldCount)
            return false;
        size_t j = 0;
        for (int i = 0; i < count; ++i) {
            Item *childItem = dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), i);
            if (!childItem)
                return false;
            while (j < oldCount && m_children[j]->item() != childItem) {
                gone.push_back(j++);
                // Skipping more rows than the lengths differ by means that an item is new or has
                // moved. When A, B, C become B, A, only one row may go: B passes A, then the
                // search for A passes C as the second and gives up.
                if (gone.size() > oldCount - size_t(count))
                    return false;
            }
            if (j == oldCount)
                return false;
            ++j;
        }
        // What is left after the last match has gone too.
        while (j < oldCount)
            gone.push_back(j++);
    } catch (...) {
        return false;
    }
    _removeChildRowsAt(view, gone);
    return true;
}

// Takes the places, counted in the old list, of children that the data source has already dropped.
// It asks for the count and the neighbours of the removed rows instead of going through all
// children. If they do not fit, it returns false before any row has been touched.
bool CVOutlineRow::removeChildRows(const QList<qsizetype> &indexes)
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    if (!m_hasLoadedChildren || !dataSource || indexes.isEmpty())
        return false;
    const size_t oldCount = m_children.size();
    const size_t removed = size_t(indexes.size());
    std::vector<size_t> gone;
    gone.reserve(removed);
    try {
        // The children must be the rows shown less the ones removed: the count,
        // and the rows on each side of each one removed, say so (a filtering
        // data source that showed fewer goes the whole way).
        const int count = dataSource->outlineViewNumberOfChildrenOfItem(view, m_item.get());
        if (count < 0 || size_t(count) + removed != oldCount)
            return false;
        // With A to E on show and places 1 and 3 removed, the data source must hold A, C, E. For
        // place 1 its children 0 and 1 have to be A and C; for place 3 its children 1 and 2 have
        // to be C and E. Between two removed places that adjoin there is no neighbour to compare.
        for (size_t n = 0; n < removed; ++n) {
            const qsizetype index = indexes[qsizetype(n)];
            // The places must rise strictly, which also rules out a place given twice;
            // _removeChildRowsAt relies on that order.
            if (index < 0 || size_t(index) >= oldCount || (n > 0 && index <= indexes[qsizetype(n) - 1]))
                return false;
            gone.push_back(size_t(index));
            // The row before now sits n places up, the row after n + 1.
            if (index > 0 && (n == 0 || indexes[qsizetype(n) - 1] != index - 1)
                && dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), int(index - 1 - qsizetype(n)))
                       != m_children[size_t(index) - 1]->item())
                return false;
            if (size_t(index) + 1 < oldCount && (n + 1 == removed || indexes[qsizetype(n) + 1] != index + 1)
                && dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), int(index - qsizetype(n)))
                       != m_children[size_t(index) + 1]->item())
                return false;
        }
    } catch (...) {
        return false;
    }
    _removeChildRowsAt(view, gone);
    return true;
}

// gone must have at least one place and rise, and the view must not be null. The old positions are
// read first, then the remaining rows close up, then the removed ones are detached, and the
// heights are settled at the end.
void CVOutlineRow::_removeChildRowsAt(CVOutlineView *view, const std::vector<size_t> &gone)
{
    const size_t oldCount = m_children.size();
    const size_t first = gone.front();
    // Where the rows that go were, for their redisplay.
    std::vector<std::pair<double, double>> goneArea;
    goneArea.reserve(gone.size());
    bool widestGoes = false;
    for (size_t index : gone) {
        const CVOutlineRow *row = m_children[index].get();
        goneArea.emplace_back(row->yPositionForComponent(CVOutlineRowPreGapComponentIndex), row->_currentTotalHeight());
        // Only a row as wide as the common heading column can make that column narrower by going.
        widestGoes |= row->m_headingTextWidth > 0 && row->m_headingTextWidth >= m_childHeadingWidth;
    }
    // The index by item follows the rows that stay instead of being made again,
    // unless two rows show one item (a data source answering it twice).
    if (m_childMap && m_childMap->indexByItem && size_t(m_childMap->indexByItem->size()) != oldCount)
        _dropChildIndex();
    if (m_childMap && m_childMap->indexByItem)
        for (size_t index : gone)
            m_childMap->indexByItem->remove(m_children[index]->item());
    // Keeps the removed rows alive until their cells have been told and their links cut.
    std::vector<Ref<CVOutlineRow>> removed;
    removed.reserve(gone.size());
    // Closes the gaps in a single pass: with 1 and 3 gone from A to E, C moves to 1 and E to 2.
    // The pass starts at the first gone place, so the target stays behind the source and no row is
    // moved onto itself.
    size_t to = first, next = 0;
    for (size_t from = first; from < oldCount; ++from) {
        if (next < gone.size() && gone[next] == from) {
            ++next;
            removed.push_back(std::move(m_children[from]));
        } else {
            m_children[to++] = std::move(m_children[from]);
        }
    }
    m_children.resize(to);
    // Only the rows after the first gone move: their places, in the index too.
    for (size_t i = first; i < m_children.size(); ++i) {
        m_children[i]->m_indexInParent = int(i);
        if (m_childMap && m_childMap->indexByItem)
            m_childMap->indexByItem->insert(m_children[i]->item(), int(i));
    }
    for (size_t n = 0; n < removed.size(); ++n) {
        CVOutlineRow *row = removed[n].get();
        row->_willHide(view);
        if (!isHidden() && m_isExpanded)
            view->setNeedsDisplayFromYPositionHeight(goneArea[n].first - 1, goneArea[n].second + 2);
        row->breakRetainCycles();
        row->_setParent(nullptr);
        row->m_indexInParent = -1;
    }
    view->selectionDirtied();
    // The geometry of the rows that stay is kept; the map loses the others.
    if (m_children.empty())
        m_childMap.reset();
    else if (m_childMap && m_childMap->size() == int(oldCount))
        m_childMap->remove(gone);
    else
        _rebuildChildMap();
    // The siblings' common heading column narrows only when its widest row goes.
    if (widestGoes)
        _recomputeChildHeadingWidth();
    invalidateChildrenHeight();
    if (!isRootRow())
        setIsExpandable(!m_children.empty());
    _ownGeometryChanged();
}

// The counterpart of removeChildRows, with the places counted in the new list. A false answer
// comes before any row is made or moved.
bool CVOutlineRow::insertChildRows(const QList<qsizetype> &indexes)
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    if (!m_hasLoadedChildren || !dataSource || indexes.isEmpty())
        return false;
    const size_t oldCount = m_children.size();
    const size_t added = size_t(indexes.size());
    std::vector<Item *> items;
    items.reserve(added);
    try {
        // The rows shown must be the children less the ones added: the count,
        // and the neighbours of each added one, say so (a filtering data source
        // that hides one of them goes the whole way).
        const int count = dataSource->outlineViewNumberOfChildrenOfItem(view, m_item.get());
        if (count < 0 || size_t(count) != oldCount + added)
            return false;
        // With A, B, C on show and places 1 and 3 added, the data source holds A, X, B, Y, C. X
        // must lie between A and B, and Y between B and C. Taking off n, the number of added
        // places already passed, turns a place in the new list into one in the old list.
        for (size_t n = 0; n < added; ++n) {
            const qsizetype index = indexes[qsizetype(n)];
            if (index < 0 || index >= count || (n > 0 && index <= indexes[qsizetype(n) - 1]))
                return false;
            Item *child = dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), int(index));
            if (!child)
                return false;
            items.push_back(child);
            if (index > 0 && (n == 0 || indexes[qsizetype(n) - 1] != index - 1)
                && dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), int(index - 1))
                       != m_children[size_t(index) - 1 - n]->item())
                return false;
            if (index + 1 < count && (n + 1 == added || indexes[qsizetype(n) + 1] != index + 1)
                && dataSource->outlineViewChildOfItemAtIndex(view, m_item.get(), int(index + 1))
                       != m_children[size_t(index) - n]->item())
                return false;
        }
    } catch (...) {
        return false;
    }
    const float childIndentation = isRootRow() ? 0 : m_indentation + view->childIndentationForRow(this);
    std::vector<Ref<CVOutlineRow>> made;
    made.reserve(added);
    std::vector<int> places;
    std::vector<double> heights;
    std::vector<std::int64_t> counts;
    float widest = m_childHeadingWidth;
    for (Item *item : items) {
        Ref<CVOutlineRow> row = _createChildRowForItem(item, childIndentation);
        view->updateRowForItem(row.get(), item);
        widest = std::max(widest, row->m_headingTextWidth);
        heights.push_back(row->heightForAllComponents());
        // A new row counts as one, plus the rows on show beneath it if it is expanded.
        counts.push_back(1 + ((row->m_isExpanded && row->m_childMap) ? row->m_childMap->totalCount() : 0));
        made.push_back(std::move(row));
    }
    for (qsizetype index : indexes)
        places.push_back(int(index));
    // Merged from the end: only the rows from the first place on move.
    const size_t first = size_t(places.front());
    m_children.resize(oldCount + added);
    // Fills from the end so that no row is overwritten before it has moved. For A, B, C with X at
    // 1 and Y at 3, place 4 takes C, 3 takes Y, 2 takes B and 1 takes X, while A stays where it
    // is.
    size_t from = oldCount, next = added;
    for (size_t to = oldCount + added; to-- > first;) {
        if (next > 0 && size_t(places[next - 1]) == to)
            m_children[to] = std::move(made[--next]);
        else
            m_children[to] = std::move(m_children[--from]);
    }
    for (size_t i = first; i < m_children.size(); ++i)
        m_children[i]->m_indexInParent = int(i);
    // The rows' index by item follows the move instead of being made again.
    if (m_childMap && m_childMap->indexByItem) {
        QHash<const void *, int> &byItem = *m_childMap->indexByItem;
        // Two rows showing one item (a data source answering it twice): made again when asked.
        bool shared = size_t(byItem.size()) != oldCount;
        for (Item *item : items)
            shared |= byItem.contains(item);
        if (shared) {
            _dropChildIndex();
        } else {
            // Only the rows from the first place on have new places (a walk
            // of the whole index was most of a redone Return among many).
            for (size_t i = first; i < m_children.size(); ++i)
                byItem.insert(m_children[i]->item(), int(i));
        }
    }
    if (!m_childMap)
        m_childMap = std::make_unique<ChildMaps>();
    // The three lists run in parallel, with one entry for each added row in rising order of place.
    m_childMap->insert(places, heights, counts);
    for (int place : places)
        _noteChildNeedsLayout(m_children[size_t(place)].get());
    // Added rows can only widen the siblings' common heading column.
    if (widest != m_childHeadingWidth) {
        m_childHeadingWidth = widest;
        for (auto &child : m_children)
            child->dataChanged();
    }
    invalidateChildrenHeight();
    if (!isRootRow())
        setIsExpandable(true);
    _ownGeometryChanged();
    return true;
}

// Writes the height and the row count of each child into the map. The count is the child itself
// plus, when it is expanded, the total of its own map, so a child open over 3 rows counts 4. A row
// without children has no map at all, and readers have to allow for that.
void CVOutlineRow::_rebuildChildMap()
{
    if (m_children.empty()) {
        m_childMap.reset();
        return;
    }
    if (!m_childMap)
        m_childMap = std::make_unique<ChildMaps>();
    m_childMap->assign(
        int(m_children.size()), [this](int i) { return m_children[size_t(i)]->heightForAllComponents(); },
        [this](int i) {
            const CVOutlineRow *child = m_children[size_t(i)].get();
            return 1 + ((child->m_isExpanded && child->m_childMap) ? child->m_childMap->totalCount() : 0);
        });
}

// Forgets the loaded children, so that children() asks the data source afresh if the row is still
// expandable.
void CVOutlineRow::invalidateChildren()
{
    for (auto &child : m_children) {
        child->breakRetainCycles();
        child->_setParent(nullptr);
        child->m_indexInParent = -1;
    }
    m_children.clear();
    m_childMap.reset();
    m_hasLoadedChildren = false;
    m_isChildrenHeightValid = false;
    if (m_parent)
        m_parent->_noteChildNeedsLayout(this);
    _ownGeometryChanged();
}

// Asks the data source, so the number can differ from the rows loaded so far.
int CVOutlineRow::numberOfChildren()
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    return dataSource ? dataSource->outlineViewNumberOfChildrenOfItem(view, m_item.get()) : 0;
}

// Looks only among the children already loaded. Up to 16 of them are searched from the back,
// unless an index exists; for more, an index by item is built once and kept until a change drops
// it. When two rows show one item, both ways find the later one.
CVOutlineRow *CVOutlineRow::childRowForItemCreateIfNecessary(Item *item, bool)
{
    if (m_children.empty() || !item)
        return nullptr;
    // A few children are searched: a hash for each small parent was most of
    // Expand All's time on a million rows (one made per parent shown).
    constexpr size_t SearchedUpTo = 16;
    // Without the children's maps (only while they are being released) the search is the fallback too.
    if (!m_childMap || (m_children.size() <= SearchedUpTo && !m_childMap->indexByItem)) {
        for (size_t i = m_children.size(); i-- > 0;)
            if (m_children[i]->item() == item)
                return m_children[i].get();
        return nullptr;
    }
    auto &index = m_childMap->indexByItem;
    if (!index) {
        // Built once per re-match; the last of equal pointers wins, as a backwards search would find it.
        index = std::make_unique<QHash<const void *, int>>();
        index->reserve(qsizetype(m_children.size()));
        for (size_t i = 0; i < m_children.size(); ++i)
            index->insert(m_children[i]->item(), int(i));
    }
    const int found = index->value(item, -1);
    return found >= 0 ? m_children[size_t(found)].get() : nullptr;
}

bool CVOutlineRow::canMoveDown() const
{
    return m_parent && m_indexInParent >= 0 && m_indexInParent + 1 < int(m_parent->m_children.size());
}

bool CVOutlineRow::isOutdentable() const
{
    // A child of the root row has no level above it to move to.
    return m_parent && !m_parent->isRootRow();
}

// ---- State

void CVOutlineRow::setIsExpandable(bool flag)
{
    if (m_isExpandable == flag)
        return;
    m_isExpandable = flag;
    // Components 0 to 4 run from the gap above the row to the gap before its children, so the
    // children are not repainted for this.
    _markAreaForRedisplay(yPosition(), heightFromComponentToComponent(0, 4));
}

void CVOutlineRow::setIsExpanded(bool flag)
{
    if (m_isExpanded == flag)
        return;
    // The destructor runs as the method returns, so the accessibility side hears of the change
    // after the flag and the geometry have been settled.
    const struct Announce {
        CVOutlineRow *row;
        ~Announce() { CVOutlineViewAccessible::rowExpansionChanged(row); }
    } announce{this};
    CVOutlineView *view = outlineView();
    // Depends on the ancestors alone, so one reading serves for the whole method. A hidden row
    // changes its flag and heights but has nothing on screen to repaint.
    const bool hidden = isHidden();
    if (!hidden && view) {
        _markAreaForRedisplay(yPosition(), heightFromComponentToComponent(0, 4));
        if (flag) {
            // The children's final heights are not known yet; _layoutStructure repaints from their
            // start when it next visits this row.
            m_forceDisplayChildrenOnNextLayoutOfExpandedChildren = true;
        } else {
            double y = yPositionForComponent(CVOutlineRowChildrenPreGapComponentIndex);
            // Read while m_isExpanded is still true, because _heightForComponents leaves the
            // children of a collapsed row out.
            double height = heightFromComponentToComponent(4, 6);
            CVOutlineRow *editing = view->editingRow();
            if (editing && editing->isDescendantOfRow(this)) {
                // If a row beneath is being edited, the area grows by one unit above and below, as
                // in _markAreaForRedisplay.
                y -= 1;
                height += 2;
            }
            view->setNeedsDisplayFromYPositionHeight(y, height);
            _notifyChildrenOfHiding(view);
        }
    }
    m_isExpanded = flag;
    // _setChildrenShouldDrawFolded does not go below a collapsed row, so the children may have
    // missed a change and catch up when the row opens.
    if (!hidden && flag)
        _setChildrenShouldDrawFolded(m_shouldDrawFolded);
    invalidateChildrenHeight();
    _ownGeometryChanged();
    // After closing, what follows has moved up, so the view is repainted from this row to its end.
    if (!flag && view && !hidden)
        view->setNeedsDisplayFromYPositionHeight(yPosition(), view->bounds().height() - yPosition());
}

void CVOutlineRow::_setChildrenShouldDrawFolded(bool flag)
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        (*it)->setShouldDrawFoldedIgnoringCell(flag, nullptr);
        if ((*it)->m_isExpanded)
            (*it)->_setChildrenShouldDrawFolded(flag);
    }
}

// The row is measured again only if the flag changes whether the note is really on show. A note
// that disappears here also loses its cell, and noteCell() makes a new one next time;
// setNoteExpanded keeps the cell.
void CVOutlineRow::setNoteExpandableRecursively(bool flag, bool recursively)
{
    if (m_noteExpandable != flag) {
        const bool wasShown = shouldDrawInlineNote();
        m_noteExpandable = flag;
        if (wasShown != shouldDrawInlineNote()) {
            if (wasShown && m_cells && m_cells->noteCell) {
                m_cells->noteCell->rowWillStopDisplayingCell(&m_cells->host);
                m_cells->noteCell->setDelegate(nullptr);
                m_cells->noteCell = nullptr;
            }
            dataChanged();
            CVOutlineViewAccessible::rowNoteShownChanged(this);
        }
    }
    if (recursively)
        for (auto &child : m_children)
            child->setNoteExpandableRecursively(flag, true);
}

void CVOutlineRow::setNoteExpanded(bool flag)
{
    if (m_noteExpanded == flag)
        return;
    CVOutlineView *view = outlineView();
    // An edit in the note ends before the flag changes, while the note still counts as open.
    if (!flag && view && view->editingRow() == this && view->editingColumn()
        && view->editingColumn() == view->noteTextColumn())
        view->endEditing();
    const bool wasShown = shouldDrawInlineNote();
    m_noteExpanded = flag;
    if (wasShown != shouldDrawInlineNote()) {
        if (wasShown && m_cells && m_cells->noteCell)
            m_cells->noteCell->rowWillStopDisplayingCell(&m_cells->host);
        dataChanged();
    }
    // The open/close button a reader holds is named for the note's state.
    CVOutlineViewAccessible::rowNoteShownChanged(this);
}

void CVOutlineRow::updateNoteExpansion()
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    bool open = false;
    if (m_noteExpandable && view) {
        CVOutlineRow *autoRow = view->autoExpandedNoteRow();
        // The automatically opened row is compared by item, so a row made anew for the same item
        // still counts. Otherwise the data source decides.
        open = (autoRow && autoRow->item() == m_item.get())
            || (dataSource && dataSource->outlineViewIsNoteExpanded(view, m_item.get()));
    }
    setNoteExpanded(open);
}

void CVOutlineRow::setShouldDrawStatusRecursively(bool flag, bool recursively)
{
    if (m_shouldDrawStatus != flag) {
        m_shouldDrawStatus = flag;
        dataChanged();
    }
    if (recursively)
        for (auto &child : m_children)
            child->setShouldDrawStatusRecursively(flag, true);
}

// ignoring is a cell that must keep its present state. If it is the note cell, the data cells are
// left alone as well; if it is a data cell, the other data cells and the note still follow the
// flag.
void CVOutlineRow::setShouldDrawFoldedIgnoringCell(bool flag, CVOutlineViewCellProtocol *ignoring)
{
    m_shouldDrawFolded = flag;
    if (m_cells) {
        if (m_cells->noteCell && ignoring != m_cells->noteCell.get())
            m_cells->noteCell->setShouldDrawFolded(flag);
        if (!m_cells->noteCell || ignoring != m_cells->noteCell.get())
            for (auto it = m_cells->dataCells.rbegin(); it != m_cells->dataCells.rend(); ++it)
                if (it->get() != ignoring)
                    (*it)->setShouldDrawFolded(flag);
    }
    dataChanged();
}

void CVOutlineRow::setHandleDrawingMode(int mode)
{
    // Kept in the row because an outline cell or a child row made later takes its mode from here.
    m_handleDrawingMode = unsigned(mode) & 3u;
    if (m_cells && m_cells->outlineCell)
        CVTopicCell::setHandleDrawingMode(m_cells->outlineCell.get(), mode);
    dataChanged();
}

// ---- Hiding and teardown

bool CVOutlineRow::isHidden() const
{
    // Only the ancestors count, so a collapsed row can itself be visible. A row without a parent
    // answers false, detached rows included.
    for (const CVOutlineRow *row = m_parent; row; row = row->m_parent)
        if (!row->m_isExpanded)
            return true;
    return false;
}

void CVOutlineRow::willHide()
{
    _willHide(outlineView());
}

// Tells the cells of this row and of the expanded rows beneath it that they go off screen. The
// view is passed in, which spares a climb to the root for each row. It may be null, as during
// _releaseLoadedChildrenWhile, and the selection is then left alone.
void CVOutlineRow::_willHide(CVOutlineView *view)
{
    // Stays set until _notifyCellsOfLayoutChange gives the cells their rects again.
    m_cellsNeedLayoutNotification = true;
    if (m_cells) {
        for (auto it = m_cells->dataCells.rbegin(); it != m_cells->dataCells.rend(); ++it)
            (*it)->rowWillStopDisplayingCell(&m_cells->host);
        if (shouldDrawInlineNote() && m_cells->noteCell)
            m_cells->noteCell->rowWillStopDisplayingCell(&m_cells->host);
    }
    if (m_isExpanded)
        _notifyChildrenOfHiding(view);
    if (view)
        view->selectionDirtied();
}

// Does for each child what _willHide does, but without calling it, so that the view hears
// selectionDirtied once for each parent and not once for each row.
void CVOutlineRow::_notifyChildrenOfHiding(CVOutlineView *view)
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CVOutlineRow *child = it->get();
        child->m_cellsNeedLayoutNotification = true;
        if (child->m_cells) {
            for (auto c = child->m_cells->dataCells.rbegin(); c != child->m_cells->dataCells.rend(); ++c)
                (*c)->rowWillStopDisplayingCell(&child->m_cells->host);
            if (child->shouldDrawInlineNote() && child->m_cells->noteCell)
                child->m_cells->noteCell->rowWillStopDisplayingCell(&child->m_cells->host);
        }
        if (child->m_isExpanded)
            child->_notifyChildrenOfHiding(view);
    }
    // Hidden children may be selected: one coalesced clean-up.
    if (view && !m_children.empty())
        view->selectionDirtied();
}

// Cells point back at their row as delegate and, for the outline cell, through the host. Both
// links have to go before the row is detached, since the cells may live longer; the cells
// themselves stay in the row.
void CVOutlineRow::breakRetainCycles()
{
    if (!m_cells)
        return;
    if (m_cells->noteCell)
        m_cells->noteCell->setDelegate(nullptr);
    for (auto &cell : m_cells->dataCells)
        cell->setDelegate(nullptr);
    if (m_cells->outlineCell)
        CVTopicCell::setRow(m_cells->outlineCell.get(), nullptr);
}

// Takes the loaded rows down in portions, from the last child backwards and the deepest rows
// first, asking more() before each one goes. False means that it was stopped with rows left over.
// Finished rows have already been popped, so another call carries on from there.
bool CVOutlineRow::_releaseLoadedChildrenWhile(const std::function<bool()> &more)
{
    // The maps no longer match the children; nothing lays these rows out again.
    m_childMap.reset();
    while (!m_children.empty()) {
        CVOutlineRow *last = m_children.back().get();
        if (!last->_releaseLoadedChildrenWhile(more) || !more())
            return false;
        last->_willHide(nullptr);
        last->breakRetainCycles();
        last->_setParent(nullptr);
        last->m_indexInParent = -1;
        m_children.pop_back();
    }
    return true;
}

void CVOutlineRow::_dropCells()
{
    // Lets the cells go but keeps m_cells, and with it the heading and the host. m_needsRealizing
    // has the next dataCells() call build new cells, and m_cellsDropped lets _measure run although
    // the height is still marked as valid.
    if (!m_cells || m_cellsDropped)
        return;
    // The cell storage and its host stay: only the cells go.
    breakRetainCycles();
    m_cells->dataCells.clear();
    m_cells->map.clear();
    m_cells->outlineCell = nullptr;
    m_cells->noteCell = nullptr;
    m_cellsDropped = true;
    m_needsRealizing = true;
}

CVOutlineRowCellHost *CVOutlineRow::cellHost()
{
    _prepareCellsStorage();
    return &m_cells->host;
}

// ---- Navigation

CVOutlineRow *CVOutlineRow::nextRow()
{
    // Follows tree order through expanded and collapsed rows alike: the first child, else the next
    // sibling, else the next sibling of the nearest ancestor that has one. Nothing is loaded here,
    // so children not yet loaded are passed over.
    if (!m_children.empty())
        return m_children.front().get();
    CVOutlineRow *row = this;
    while (row->m_parent && row->m_indexInParent >= 0) {
        CVOutlineRow *parent = row->m_parent;
        if (row->m_indexInParent + 1 < int(parent->m_children.size()))
            return parent->m_children[size_t(row->m_indexInParent + 1)].get();
        row = parent;
    }
    return nullptr;
}

CVOutlineRow *CVOutlineRow::previousRow()
{
    if (!m_parent || m_indexInParent < 0)
        return nullptr;
    // The parent comes just before its first child, but the root row does not count as a row to go
    // to.
    if (m_indexInParent == 0)
        return m_parent->isRootRow() ? nullptr : m_parent;
    CVOutlineRow *row = m_parent->m_children[size_t(m_indexInParent - 1)].get();
    // The row before is the last and deepest one under the previous sibling; children() may load
    // levels on the way down.
    while (!row->children().empty())
        row = row->m_children.back().get();
    return row;
}

CVOutlineRow *CVOutlineRow::nextVisibleRow()
{
    // Differs from nextRow in entering the children only if the row is expanded, and in loading
    // them if need be.
    if (m_isExpanded && !children().empty())
        return m_children.front().get();
    CVOutlineRow *row = this;
    while (row->m_parent && row->m_indexInParent >= 0) {
        CVOutlineRow *parent = row->m_parent;
        if (row->m_indexInParent + 1 < int(parent->m_children.size()))
            return parent->m_children[size_t(row->m_indexInParent + 1)].get();
        row = parent;
    }
    return nullptr;
}

CVOutlineRow *CVOutlineRow::previousVisibleRow()
{
    if (!m_parent || m_indexInParent < 0)
        return nullptr;
    if (m_indexInParent == 0)
        return m_parent->isRootRow() ? nullptr : m_parent;
    CVOutlineRow *row = m_parent->m_children[size_t(m_indexInParent - 1)].get();
    // The descent stops at a collapsed row: a previous sibling that is closed over ten children is
    // itself the answer.
    while (row->m_isExpanded && !row->children().empty())
        row = row->m_children.back().get();
    return row;
}

CVOutlineRow *CVOutlineRow::nextVisibleLeafRow()
{
    CVOutlineRow *row = nextVisibleRow();
    // A parent on the way is skipped but still leads on: an expanded one to its children, a
    // collapsed one past them.
    while (row && !row->isLeaf())
        row = row->nextVisibleRow();
    return row;
}

CVOutlineRow *CVOutlineRow::previousVisibleLeafRow()
{
    CVOutlineRow *row = previousVisibleRow();
    while (row && !row->isLeaf())
        row = row->previousVisibleRow();
    return row;
}

// Adds the rows beneath in display order, a parent before its children, and leaves this row itself
// out. Unloaded children of an expanded row are loaded on the way.
void CVOutlineRow::appendDescendantsIfExpanded(std::vector<CVOutlineRow *> &rows)
{
    if (!m_isExpanded)
        return;
    for (auto &child : children()) {
        rows.push_back(child.get());
        child->appendDescendantsIfExpanded(rows);
    }
}

void CVOutlineRow::updateRowNumber(unsigned *counter)
{
    // The row takes the number before it is raised: starting from 0, a row with two open leaf
    // children gets 0 and the children get 1 and 2. Rows under a collapsed one keep their old
    // numbers.
    m_rowNumber = (*counter)++;
    if (m_isExpanded)
        for (auto &child : children())
            child->updateRowNumber(counter);
}

// Finds the place among the shown rows from the counts in the maps, without walking the rows. The
// root answers -1, so its first child is at -1 + 1 + 0 = 0. If that child is open over 3 rows,
// countBefore gives 4 for the next sibling, which is then at 4. The ancestors must be expanded for
// the number to be a place on show.
qint64 CVOutlineRow::displayIndex() const
{
    if (!m_parent)
        return -1;
    if (m_indexInParent < 0 || !m_parent->m_childMap)
        return -1;
    const qint64 before = m_parent->m_childMap->countBefore(m_indexInParent);
    return m_parent->displayIndex() + 1 + before;
}

void CVOutlineRow::addSelectedRowsToArray(std::vector<CVOutlineRow *> &rows, CVOutlineView *view)
{
    // Collapsed rows are searched too, so a selected row that is hidden is still found. The result
    // is in tree order.
    if (view && view->isRowSelected(this))
        rows.push_back(this);
    for (auto &child : m_children)
        child->addSelectedRowsToArray(rows, view);
}

int CVOutlineRow::compareYPosition(const CVOutlineRow *other) const
{
    return other->yPosition() > yPosition() ? -1 : 1;
}

// ---- Editing hooks

void CVOutlineRow::prepareToEditInColumnCell(CVTableColumn *column, CVOutlineViewCellProtocol *cell)
{
    // The edit needs a value to work on, so the data source is asked to make a missing one.
    if (cell && cell->representedValue().isNone())
        _attachValueForColumnCellCreate(column, cell, true);
    CVOutlineView *view = outlineView();
    if (view && column && column == view->noteTextColumn()) {
        CVOutlineViewCellProtocol *note = noteCell();
        // An empty note has height only while it is being edited, so the row must be measured
        // again to make room for it.
        if (note && cellText(note).isEmpty())
            dataChanged();
        if (CVOutlineViewDatasourceProtocol *dataSource = view->dataSource())
            dataSource->outlineViewSetNoteExpandedForItem(view, true, m_item.get());
    }
    // The cells are unfolded for the length of the edit; finishedEditingInColumn folds them again.
    if (m_shouldDrawFolded)
        _updateCellFoldingEditingColumn(false, column);
}

void CVOutlineRow::finishedEditingInColumn(CVTableColumn *column)
{
    CVOutlineView *view = outlineView();
    if (view && column && column == view->noteTextColumn()) {
        CVOutlineViewCellProtocol *note = noteCell();
        // A note left empty gives up its line and is marked as closed in the data source.
        if (note && cellText(note).isEmpty()) {
            dataChanged();
            if (CVOutlineViewDatasourceProtocol *dataSource = view->dataSource())
                dataSource->outlineViewSetNoteExpandedForItem(view, false, m_item.get());
        }
    }
    if (m_shouldDrawFolded)
        _updateCellFoldingEditingColumn(true, column);
}

void CVOutlineRow::prepareForTrackMouseColumnCell(CVTableColumn *column, CVOutlineViewCellProtocol *cell)
{
    if (cell && cell->representedValue().isNone())
        _attachValueForColumnCellCreate(column, cell, true);
}

void CVOutlineRow::_updateCellFoldingEditingColumn(bool folded, CVTableColumn *column)
{
    CVOutlineView *view = outlineView();
    // An edit of the note changes the note cell alone, any other edit the data cells.
    if (view && column && column == view->noteTextColumn()) {
        if (CVOutlineViewCellProtocol *note = noteCell())
            note->setShouldDrawFolded(folded);
        return;
    }
    const auto &cells = dataCells();
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        (*it)->setShouldDrawFolded(folded);
}

unsigned CVOutlineRow::capabilities() const
{
    return LayoutManagerDidInvalidateLayout | DidCompleteLayoutForTextContainer | ShouldDrawAttachmentHighlighted
           | AttachmentCellStyleForCell | AttachmentCellClassForAttachment;
}

QString CVOutlineRow::cellAttachmentCellClassForAttachment(CVLiveTextFieldCell *, platform::TextAttachment *attachment)
{
    CVOutlineView *view = outlineView();
    return view ? view->attachmentCellClassForAttachment(attachment) : QString();
}

int CVOutlineRow::cellAttachmentCellStyleForCell(CVLiveTextFieldCell *, platform::TextAttachmentCell *attachment)
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    // Without a data source attachments show as links, as in any live text cell.
    return dataSource ? dataSource->outlineViewAttachmentCellStyleForCell(view, attachment) : 1;
}

void CVOutlineRow::cellLayoutManagerDidInvalidateLayout(CVLiveTextFieldCell *, platform::LayoutManager *)
{
    // Invalidations that arrive while _measure is at work are ignored; otherwise measuring could
    // mark the row as changed again.
    if (!m_isLayingOut)
        dataChanged();
}

double CVOutlineRow::defaultLineHeightForCell(CVLiveTextFieldCell *)
{
    CVOutlineView *view = outlineView();
    CVOutlineViewDatasourceProtocol *dataSource = view ? view->dataSource() : nullptr;
    // Read, not made: drawing a row's empty cells made its style.
    VSStyle *style = dataSource ? dataSource->outlineViewStyleForReadingItemDepth(view, m_item.get(), 0) : nullptr;
    return style ? style->textHeight() : 0;
}

bool CVOutlineRow::cellShouldDrawAttachmentHighlightedInView(CVLiveTextFieldCell *, platform::TextAttachmentCell *, QWidget *)
{
    CVOutlineView *view = outlineView();
    return view && view->drawsGradientSelection() && view->isRowSelected(this);
}

// ---- Heights and positions

double CVOutlineRow::_heightForComponents(unsigned mask) const
{
    // Bit k stands for component k, from the gap above the row (0) to the gap below it (6). Inner
    // gaps count only next to something on show. With an upper gap of 1, data 18, note gap 4, no
    // note and a lower gap of 2, a collapsed row is 1 + 18 + 2 = 21 high; a note of 30 makes it 1
    // + 18 + 4 + 30 + 2 = 55.
    double sum = 0;
    for (int k = 0; k < 7; ++k) {
        if (!(mask & (1u << k)))
            continue;
        if (k == CVOutlineRowNotePreGapComponentIndex && !(_height(CVOutlineRowNoteComponentIndex) > 0))
            continue;
        if (k == CVOutlineRowChildrenPreGapComponentIndex
            && !(m_isExpanded && m_childrenHeight > 0))
            continue;
        if (k == CVOutlineRowChildrenComponentIndex && !m_isExpanded)
            continue;
        sum += _height(k);
    }
    return sum;
}

double CVOutlineRow::heightFromComponentToComponent(int first, int last) const
{
    // Both ends belong to the range, which is cut to 0 to 6. An empty range gives 0;
    // yOffsetForComponent(0) depends on that, as it asks for 0 to -1.
    if (first > last)
        return 0;
    unsigned mask = 0;
    for (int k = std::max(first, 0); k <= std::min(last, 6); ++k)
        mask |= 1u << k;
    return _heightForComponents(mask);
}

double CVOutlineRow::yPosition() const
{
    // The position is worked out anew each time: every ancestor adds its own offset and one look
    // into its child map. If the parent's children start at 100 and the earlier siblings are 20
    // and 40 high, the row is at 160. The root and a row without a place answer 0.
    if (!m_parent)
        return 0;
    if (m_indexInParent < 0)
        return 0;
    const double start = m_parent->yPositionForComponent(CVOutlineRowChildrenComponentIndex);
    return m_parent->m_childMap ? start + m_parent->m_childMap->heightBefore(m_indexInParent) : start;
}

double CVOutlineRow::yPositionForComponent(int component) const
{
    return yPosition() + yOffsetForComponent(component);
}

double CVOutlineRow::yOffsetForComponent(int component) const
{
    if (component != CVOutlineRowChildrenComponentIndex)
        return heightFromComponentToComponent(0, component - 1);
    // The children start after their pre gap even before the children are counted.
    double offset = heightFromComponentToComponent(0, 3);
    if (m_isExpanded)
        offset += _height(CVOutlineRowChildrenPreGapComponentIndex);
    return offset;
}

// Adds up the stored heights, including gaps that _heightForComponents leaves out, so it can be
// more than the row takes on screen. It is used to repaint the area of removed rows, where some
// excess only costs a little painting.
double CVOutlineRow::_currentTotalHeight() const
{
    double sum = 0;
    for (int k = 0; k < 7; ++k)
        sum += _height(k);
    return sum;
}

double CVOutlineRow::_currentHeightToChildren() const
{
    double sum = 0;
    for (int k = 0; k <= 4; ++k)
        sum += _height(k);
    return sum;
}

// ---- Invalidation

void CVOutlineRow::dataChanged()
{
    // The root has no data of its own. Any other row keeps its old height in use until _measure
    // replaces it, and the call to the parent marks the way up to the root.
    if (!m_parent)
        return;
    m_isDataAndNoteHeightValid = false;
    m_parent->invalidateChildrenHeight();
}

// Marks the path up to the root and lists each row on it with its parent. _layoutStructure, coming
// from the top, can then follow the lists down without looking at the siblings that have not
// changed.
void CVOutlineRow::invalidateChildrenHeight()
{
    m_isChildrenHeightValid = false;
    if (m_parent) {
        m_parent->_noteChildNeedsLayout(this);
        m_parent->invalidateChildrenHeight();
    }
}

// Marks the descendants for measuring and layout but leaves this row's own data height valid. The
// ancestors are told once from here, while _invalidateLayout goes through the levels beneath
// without climbing.
void CVOutlineRow::invalidateLayout()
{
    m_isChildrenHeightValid = false;
    _layoutAllChildren();
    for (auto &child : m_children)
        child->_invalidateLayout();
    if (m_parent) {
        m_parent->_noteChildNeedsLayout(this);
        m_parent->invalidateChildrenHeight();
    }
}

void CVOutlineRow::_invalidateLayout()
{
    m_isChildrenHeightValid = false;
    if (m_parent)
        m_isDataAndNoteHeightValid = false;
    _layoutAllChildren();
    for (auto &child : m_children)
        child->_invalidateLayout();
}

void CVOutlineRow::_noteChildNeedsLayout(CVOutlineRow *child)
{
    if (child->m_listedForLayout || !m_childMap || m_childMap->layoutAll)
        return;
    // Past an eighth of the children a look at all of them costs no more.
    std::vector<Ref<CVOutlineRow>> &listed = m_childMap->toLayout;
    // With 1000 children the switch comes when 126 are listed, as 1000 / 8 is 125. With 400 the
    // lower limit of 64 decides, since it is already more than 50.
    if (listed.size() >= 64 && listed.size() > m_children.size() / 8) {
        _layoutAllChildren();
        return;
    }
    // Keeps the row from being listed twice; _layoutStructure clears it on its visit.
    child->m_listedForLayout = true;
    listed.emplace_back(child);
}

// ---- Geometry bookkeeping

void CVOutlineRow::_setHeightForComponent(double height, int component)
{
    // Rounded to whole units, so that sums over a great many rows stay exact.
    _storeHeight(component, std::nearbyint(height));
}

void CVOutlineRow::_storeHeight(int component, double height)
{
    // The children's total has a double of its own: a float holds whole numbers exactly only up to
    // 16,777,216, which the sum of many rows can pass. The other six components share m_heights
    // without a hole, so component 4 uses slot 4 and component 6 uses slot 5.
    if (component == CVOutlineRowChildrenComponentIndex)
        m_childrenHeight = height;
    else
        m_heights[component - (component > CVOutlineRowChildrenComponentIndex)] = float(height);
}

void CVOutlineRow::_setIndentation(float indentation)
{
    if (m_indentation == indentation)
        return;
    m_indentation = indentation;
    m_isDataAndNoteHeightValid = false;
}

void CVOutlineRow::_setEstimatedHeight(double height)
{
    // Once a row has been measured, an estimate no longer replaces its height.
    if (m_isMeasured)
        return;
    _storeHeight(CVOutlineRowDataComponentIndex, std::nearbyint(height));
    _ownGeometryChanged();
}

void CVOutlineRow::_setHeadingTextWidth(float width)
{
    if (m_headingTextWidth == width)
        return;
    const float old = m_headingTextWidth;
    // Stored before the parent is told, because _recomputeChildHeadingWidth reads the widths from
    // the children.
    m_headingTextWidth = width;
    if (m_parent && m_indexInParent >= 0)
        m_parent->_childHeadingWidthChanged(old, width);
}

// Avoids looking at all siblings where it can: a wider heading is the new maximum at once, and a
// narrower one matters only if it was as wide as the maximum. With 30, 50 and 50, shrinking one 50
// to 40 starts a recount that still finds 50 and changes nothing.
void CVOutlineRow::_childHeadingWidthChanged(float oldWidth, float newWidth)
{
    if (newWidth > m_childHeadingWidth) {
        const float previous = m_childHeadingWidth;
        m_childHeadingWidth = newWidth;
        if (previous != newWidth)
            for (auto &child : m_children)
                child->dataChanged();
    } else if (oldWidth == m_childHeadingWidth && newWidth < oldWidth) {
        _recomputeChildHeadingWidth();
    }
}

void CVOutlineRow::_recomputeChildHeadingWidth()
{
    float widest = 0;
    for (auto &child : m_children)
        widest = std::max(widest, child->m_headingTextWidth);
    if (widest == m_childHeadingWidth)
        return;
    // Siblings line their topics up after one heading column: all re-lay and redraw.
    m_childHeadingWidth = widest;
    for (auto &child : m_children)
        child->dataChanged();
}

// Takes the children's height from the map, writes this row's height and count into the parent's
// map and climbs on as long as one of the two has changed. A collapsed ancestor ends the climb,
// because its own height and count do not include the rows beneath it.
void CVOutlineRow::_ownGeometryChanged()
{
    m_childrenHeight = (m_isExpanded && m_childMap) ? m_childMap->totalHeight() : 0.0;
    // A row that is just being added or released may have no entry in the parent's map.
    if (m_parent && m_indexInParent >= 0 && m_parent->m_childMap && m_indexInParent < m_parent->m_childMap->size()) {
        const std::int64_t count = 1 + ((m_isExpanded && m_childMap) ? m_childMap->totalCount() : 0);
        const bool a = m_parent->m_childMap->setHeight(m_indexInParent, heightForAllComponents());
        const bool b = m_parent->m_childMap->setCount(m_indexInParent, count);
        if (a || b)
            m_parent->_ownGeometryChanged();
    }
}

void CVOutlineRow::_childGeometryChanged(int)
{
    _ownGeometryChanged();
}

void CVOutlineRow::_markAreaForRedisplay(double y, double height)
{
    CVOutlineView *view = outlineView();
    // A row that has a parent but no place among its siblings has no position to repaint.
    if (!view || (m_parent && m_indexInParent < 0) || isHidden())
        return;
    // The row being edited is repainted with one unit more above and below.
    if (view->editingRow() == this) {
        y -= 1;
        height += 2;
    }
    view->setNeedsDisplayFromYPositionHeight(y, height);
}

// Walks down to the rows marked for layout, using the list in the child map unless all children
// have to be looked at. It loads the children of expanded rows but does not measure any cells;
// _measure does that. A collapsed row becomes valid without a look at its children, which keep
// their own marks for the time it opens.
void CVOutlineRow::_layoutStructure()
{
    if (m_isExpanded) {
        const auto &rows = children();
        if (!m_childMap || m_childMap->layoutAll) {
            if (m_childMap) {
                // Cleared before the visit, so that a request for a full look made during it is
                // not wiped out afterwards.
                m_childMap->layoutAll = false;
                m_childMap->toLayout.clear();
            }
            s_layoutLooks += rows.size();
            for (auto &child : rows) {
                child->m_listedForLayout = false;
                if (!child->m_isChildrenHeightValid)
                    child->_layoutStructure();
            }
        } else if (!m_childMap->toLayout.empty()) {
            // In the children's order, as a look at all of them would visit them.
            std::vector<Ref<CVOutlineRow>> listed = std::move(m_childMap->toLayout);
            m_childMap->toLayout.clear();
            std::sort(listed.begin(), listed.end(),
                      [](const Ref<CVOutlineRow> &a, const Ref<CVOutlineRow> &b) { return a->m_indexInParent < b->m_indexInParent; });
            s_layoutLooks += listed.size();
            for (auto &child : listed) {
                // Rows dropped since they were listed are no longer ours to lay out.
                if (child->m_parent != this || child->m_indexInParent < 0)
                    continue;
                child->m_listedForLayout = false;
                if (!child->m_isChildrenHeightValid)
                    child->_layoutStructure();
            }
        }
        if (m_forceDisplayChildrenOnNextLayoutOfExpandedChildren) {
            m_forceDisplayChildrenOnNextLayoutOfExpandedChildren = false;
            if (CVOutlineView *view = outlineView())
                _markAreaForRedisplay(yPositionForComponent(CVOutlineRowChildrenComponentIndex),
                                      view->bounds().height());
        }
    }
    m_isChildrenHeightValid = true;
}

// Replaces the estimated or outdated heights by those the cells and the style give. The answer is
// false if there was nothing to do: for the root, without a view, or when the heights are valid
// and the cells are still there.
bool CVOutlineRow::_measure(CVOutlineView *view)
{
    if (!m_parent || (m_isDataAndNoteHeightValid && !m_cellsDropped) || !view)
        return false;
    // The cells must exist before the heading width is handed to the outline cell below.
    if (m_needsRealizing)
        view->_realizeRow(this);
    CVOutlineViewDatasourceProtocol *dataSource = view->dataSource();
    // The old height and place are read before anything changes, to tell afterwards how much has
    // to be repainted.
    const double before = heightForAllComponents();
    const double y = yPosition();
    const float headingWidth = m_parent->m_childHeadingWidth;
    // Siblings share one heading width, and the cell has to have it before it is asked for its
    // height.
    if (CVOutlineViewCellProtocol *topic = m_cells ? m_cells->outlineCell.get() : nullptr)
        if (CVTopicCell::headingRenderingWidth(topic) != headingWidth)
            CVTopicCell::setHeadingRenderingWidth(topic, headingWidth);
    Ref<VSStyle> style =
        dataSource ? dataSource->outlineViewCopyFlattenedStyleForItemDepth(view, m_item.get(), 0) : Ref<VSStyle>();
    // Applies only when the view is not drawing to the screen: the current page then ends at the
    // top of this row.
    if (!view->isDrawingToScreen() && style && style->valueForAttribute(CVItemForcePageBreakStyleAttribute).toBool())
        view->terminateCurrentPageAtYPosition(y);
    // The gaps are stored before the cells are measured, because the y positions passed to the
    // cells include them. Without a number in the style the gap above the row is 1 and the others
    // are 0.
    _setHeightForComponent(styleNumber(style.get(), CVPreItemSpaceStyleAttribute, 1), CVOutlineRowPreGapComponentIndex);
    _setHeightForComponent(styleNumber(style.get(), CVItemToNoteSpaceStyleAttribute, 0),
                           CVOutlineRowNotePreGapComponentIndex);
    _setHeightForComponent(styleNumber(style.get(), CVItemPreChildrenSpaceStyleAttribute, 0),
                           CVOutlineRowChildrenPreGapComponentIndex);
    _setHeightForComponent(styleNumber(style.get(), CVPostItemSpaceStyleAttribute, 0), CVOutlineRowPostGapComponentIndex);
    // The old value is put back instead of false, so a nested pass does not end the protection of
    // the outer one.
    const bool layingOut = m_isLayingOut;
    m_isLayingOut = true;
    _layoutDataAndNoteCells(view);
    m_isLayingOut = layingOut;
    m_isMeasured = true;
    _ownGeometryChanged();
    const double after = heightForAllComponents();
    // A new height moves what follows, so the repaint runs from one unit above the row to the end
    // of the view: with y at 200 and a view 1000 high, from 199 over 801 units. If the height is
    // the same, the row's own area is enough.
    if (after != before)
        view->setNeedsDisplayFromYPositionHeight(y - 1, view->bounds().height() - y + 1);
    else
        _markAreaForRedisplay(y, after);
    // Reports the height without the children: components 0 to 3 plus the gap below the row.
    view->_noteMeasuredDataHeight(heightFromComponentToComponent(0, 3) + _height(CVOutlineRowPostGapComponentIndex));
    _notifyCellsOfLayoutChange(view);
    return true;
}

// Asks each column's cell for its height at the column's width, stores the largest as the data
// height and then settles the note. tallest receives the cell that decided; it stays null if no
// cell is higher than 0 or if the row is being edited.
double CVOutlineRow::_layoutDataAndNoteCellsWithoutBreaking(CVOutlineView *view, CVOutlineViewCellProtocol **tallest)
{
    // Set at the start, so that a dataChanged call during the pass leaves the row invalid instead
    // of being overwritten at the end.
    m_isDataAndNoteHeightValid = true;
    if (tallest)
        *tallest = nullptr;
    double height = 0;
    dataCells();
    const auto &columns = view->tableColumns();
    if (view->editingRow() == this) {
        height = _heightOfDataCellsExcludingColumn(nullptr);
    } else {
        const double y = yPositionForComponent(CVOutlineRowDataComponentIndex);
        for (const auto &column : columns) {
            CVOutlineViewCellProtocol *cell = m_cells ? m_cells->map.value(column.get()) : nullptr;
            if (!cell)
                continue;
            const double h = saneHeight(cell->heightForWidthYPositionInOutlineView(column->width(), y, view));
            if (h > height) {
                height = h;
                if (tallest)
                    *tallest = cell;
            }
        }
    }
    // The stored height is at least that of the row handle, while the height returned is that of
    // the cells alone.
    _setHeightForComponent(std::max(height, view->rowHandleSize().height()), CVOutlineRowDataComponentIndex);

    double note = 0;
    if (shouldDrawInlineNote()) {
        CVOutlineViewCellProtocol *cell = noteCell();
        if (cell && cell->representedValue().isNone())
            _attachValueForColumnCellCreate(view->noteTextColumn(), cell, true);
        const CVObjectValue value = cell ? cell->representedValue() : CVObjectValue();
        if (cell && !cellText(cell).isEmpty()) {
            // With a note height of 0 the gap before the note would be left out, and the cell
            // would get a y that is too small. Any positive number serves here; the real height
            // replaces it below.
            _storeHeight(CVOutlineRowNoteComponentIndex, 1);
            const double y = yPositionForComponent(CVOutlineRowNoteComponentIndex);
            note = saneHeight(cell->heightForWidthYPositionInOutlineView(noteWidth(view), y, view));
        } else if (view->editingRow() == this && view->editingColumn() == view->noteTextColumn()) {
            CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
            // An empty note takes up one line while it is being edited. In other cases it stores
            // 0, which also removes the gap before it.
            note = text && text->baseStyle() ? text->baseStyle()->textHeight() : defaultLineHeightForCell(nullptr);
        }
    }
    _setHeightForComponent(note, CVOutlineRowNoteComponentIndex);
    return height;
}

// Gives the height the data would need if one column were empty: that column's cell counts with
// its empty height, the others with their full height. With cells of 18 and 54, the second one
// excluded and 18 high when empty, the answer is 18. Null excludes no column.
double CVOutlineRow::_heightOfDataCellsExcludingColumn(CVTableColumn *column)
{
    if (!m_parent)
        return 0;
    CVOutlineView *view = outlineView();
    if (!view)
        return 0;
    dataCells();
    const auto &columns = view->tableColumns();
    const double y = yPositionForComponent(CVOutlineRowDataComponentIndex);
    double height = 0;

    for (const auto &c : columns) {
        CVOutlineViewCellProtocol *cell = m_cells ? m_cells->map.value(c.get()) : nullptr;
        if (!cell)
            continue;
        const double h = c.get() == column ? saneHeight(cell->heightWhenEmpty())
                                           : saneHeight(cell->heightForWidthYPositionInOutlineView(c->width(), y, view));
        height = std::max(height, h);
    }
    return height;
}

void CVOutlineRow::_notifyCellsOfLayoutChange(CVOutlineView *view)
{
    // Gives the cells the rects that follow from the new heights and clears the mark that
    // _willHide sets.
    if (m_cells) {
        const auto &columns = view->tableColumns();
        for (size_t i = columns.size(); i-- > 0;)
            if (CVOutlineViewCellProtocol *cell = m_cells->map.value(columns[i].get()))
                cell->rowDidLayoutCellInRectColumn(&m_cells->host, dataCellFrameInColumn(columns[i].get()),
                                                   columns[i].get());
        if (shouldDrawInlineNote() && m_cells->noteCell)
            m_cells->noteCell->rowDidLayoutCellInRectColumn(&m_cells->host, noteFrame(view), view->noteTextColumn());
    }
    m_cellsNeedLayoutNotification = false;
}

void CVOutlineRow::_recursivelyNotifyCellsOfLayoutChange(CVOutlineView *view)
{
    _notifyCellsOfLayoutChange(view);
    if (m_isExpanded)
        for (auto &child : m_children)
            child->_recursivelyNotifyCellsOfLayoutChange(view);
}

// ---- Frames and hit tests

QRectF CVOutlineRow::cellFrameFromComponentToComponentInColumn(int first, int last, CVTableColumn *column) const
{
    // QRectF::united ignores a null rect, so a span with one column missing is just the frame of
    // the other.
    if (!column)
        return QRectF();
    return QRectF(column->xPosition(), yPositionForComponent(first), column->width(),
                  heightFromComponentToComponent(first, last));
}

QRectF CVOutlineRow::dataCellFrameInColumn(CVTableColumn *column)
{
    QRectF frame = cellFrameFromComponentToComponentInColumn(1, 1, column);
    CVOutlineViewCellProtocol *prototype = column ? column->dataCellPrototype() : nullptr;
    // Only a column whose cells line up with the first line of text gets a frame of the cell's own
    // size; otherwise the cell fills the data area.
    if (!prototype || !prototype->requireFirstLineCenterlineAlignment())
        return frame;
    CVOutlineView *view = outlineView();
    const double c = view ? yCenterForCheckboxes(view->outlineColumn()) : frame.height() / 2;
    const QSizeF size = prototype->cellSizeForBounds(frame);
    const double x = frame.x() + std::nearbyint((frame.width() - size.width()) / 2);
    // If the first line's centre is within 2 units of the row's, the cell is centred in the row:
    // heights of 21 and 14 give 3.5 - 0.01, which rounds to 3, so a half goes to the smaller
    // offset. In a row 60 high with the line's centre at 10, a cell 14 high gets 10 - 7 = 3 and
    // sits beside the first line.
    const double offset = std::abs(c - frame.height() / 2) <= 2 ? (frame.height() - size.height()) / 2 - 0.01
                                                               : c - size.height() / 2;
    return QRectF(x, frame.y() + std::nearbyint(offset), size.width(), size.height());
}

double CVOutlineRow::yCenterForCheckboxes(CVTableColumn *column)
{
    CVOutlineViewCellProtocol *cell = outlineCell();
    const QRectF frame = cellFrameFromComponentToComponentInColumn(1, 1, column);
    return cell ? cell->firstLineCenterlineOffset(frame) : frame.height() / 2;
}

// The union of the two frames also covers the columns that lie between them.
QRectF CVOutlineRow::rowFrameFromComponentToComponentFromColumnToColumn(int first, int last, CVTableColumn *from,
                                                                       CVTableColumn *to) const
{
    return cellFrameFromComponentToComponentInColumn(first, last, from)
        .united(cellFrameFromComponentToComponentInColumn(first, last, to));
}

QRectF CVOutlineRow::rowFrameFromColumnToColumn(CVTableColumn *from, CVTableColumn *to) const
{
    return rowFrameFromComponentToComponentFromColumnToColumn(0, 6, from, to);
}

double CVOutlineRow::_noteXPosition()
{
    CVOutlineView *view = outlineView();
    CVTableColumn *column = view ? view->outlineColumn() : nullptr;
    if (!column)
        return 0;
    CVOutlineViewDatasourceProtocol *dataSource = view->dataSource();
    const double indent = dataSource
        ? dataSource->outlineViewGetAttributeItemDepth(view, CVItemChildIndentationStyleAttribute, m_item.get(), 0)
              .toDouble()
        : 0;
    // The column's left edge, the gutter and the item's child indentation together: 40 + 30 + 20
    // puts the note at 90. Without a data source the indentation counts as 0.
    return column->xPosition() + gutterWidthInView(view) + indent;
}

double CVOutlineRow::noteWidth(CVOutlineView *view)
{
    CVTableColumn *column = view->inlineNotesSpanView() ? view->lastColumn() : view->outlineColumn();
    if (!column)
        return 0;
    // The right edge of the column less the left edge of the note. With the note at 90 and a last
    // column from 300 to 400 the width is 310; if notes do not span the view and the outline
    // column ends at 300, it is 210.
    return column->xPosition() + column->width() - _noteXPosition();
}

QRectF CVOutlineRow::noteFrame(CVOutlineView *view)
{
    return QRectF(_noteXPosition(), yPositionForComponent(CVOutlineRowNoteComponentIndex), noteWidth(view),
                  _height(CVOutlineRowNoteComponentIndex));
}

QRectF CVOutlineRow::dataSelectionFrame()
{
    CVOutlineView *view = outlineView();
    if (!view)
        return QRectF();
    QRectF frame = cellFrameFromComponentToComponentInColumn(1, 1, view->outlineColumn());
    // Moves the left edge only; the right edge stays, so the indentation makes the frame narrower.
    frame.setLeft(frame.left() + double(m_indentation));
    CVTableColumn *last = view->lastColumn();
    if (last && last != view->outlineColumn())
        frame = frame.united(cellFrameFromComponentToComponentInColumn(1, 1, last));
    return frame;
}

QRectF CVOutlineRow::selectionFrameIncludingChildren(bool includeChildren)
{
    CVOutlineView *view = outlineView();
    if (!view)
        return QRectF();
    // Components 1 to 3 take in the note, unlike the frame in dataSelectionFrame; the gaps above
    // and below the row stay out.
    QRectF frame = cellFrameFromComponentToComponentInColumn(1, 3, view->outlineColumn());
    frame.setLeft(frame.left() + double(m_indentation));
    CVTableColumn *last = view->lastColumn();
    if (last && last != view->outlineColumn())
        frame = frame.united(cellFrameFromComponentToComponentInColumn(1, 3, last));
    // The last child is enough: through its own last child it reaches the lowest row on show, and
    // the union covers what lies between.
    if (includeChildren && m_isExpanded && !m_children.empty())
        frame = frame.united(m_children.back()->selectionFrameIncludingChildren(true));
    return frame;
}

// minimumHeight may be null if only the frame is wanted. For the note it becomes one line of the
// text's base style, or 0 without one. For a data column it is what the other columns need, with
// the edited one taken as empty.
QRectF CVOutlineRow::editorFrameForColumnMinimumHeight(CVTableColumn *column, double *minimumHeight)
{
    CVOutlineView *view = outlineView();
    if (view && column && column == view->noteTextColumn()) {
        CVOutlineViewCellProtocol *cell = noteCell();
        if (cell && cell->representedValue().isNone())
            _attachValueForColumnCellCreate(column, cell, true);
        if (minimumHeight) {
            const CVObjectValue value = cell ? cell->representedValue() : CVObjectValue();
            CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
            *minimumHeight = text && text->baseStyle() ? text->baseStyle()->textHeight() : 0;
        }
        return noteFrame(view);
    }
    if (minimumHeight)
        *minimumHeight = _heightOfDataCellsExcludingColumn(column);
    return dataCellFrameInColumn(column);
}

CVOutlineRow *CVOutlineRow::_childContainingYPosition(double y)
{
    // Looks at one level only and gives null if y lies past the last child.
    if (!m_childMap || m_children.empty())
        return nullptr;
    const double start = yPositionForComponent(CVOutlineRowChildrenComponentIndex);
    const int index = m_childMap->indexEndingAfter(y - start);
    return index < int(m_children.size()) ? m_children[size_t(index)].get() : nullptr;
}

CVOutlineRow *CVOutlineRow::rowAtPoint(const QPointF &point)
{
    const double y = point.y();
    // A row answers for components 0 to 3, from the gap above it to the end of its note. The root
    // has no area of its own, and x plays no part.
    if (m_parent && y < yPosition() + heightFromComponentToComponent(0, 3))
        return this;
    if (!m_isExpanded || !m_childMap)
        return nullptr;
    // The first child in order that answers: descend to the child whose extent holds y;
    // when that child declines (y in its post gap), the next sibling starts below y and answers.
    const double start = yPositionForComponent(CVOutlineRowChildrenComponentIndex);
    // If A reaches from 0 to 50 with a lower gap of 2, y 49 finds A first. Neither A nor its
    // children hold that point, so A gives null and B, which starts at 50, takes it, because a row
    // checks only that y lies above its lower edge. Below the last child there is no sibling left,
    // and the answer is null.
    int index = y < start ? 0 : m_childMap->indexEndingAfter(y - start);
    for (; index < int(m_children.size()); ++index)
        if (CVOutlineRow *row = m_children[size_t(index)]->rowAtPoint(point))
            return row;
    return nullptr;
}
