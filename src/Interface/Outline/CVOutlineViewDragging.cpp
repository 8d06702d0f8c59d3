// Drag and drop of the outline view: rows dragged out and in (placed between
// rows by the drop position below, then moved or pasted), colours and styles
// dropped on the styles under the pointer, and columns moved by their titles.
#include "Interface/Outline/CVOutlineView.h"

#include "Editing/CVDocumentDraggingSource.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Outline/CVColumnDragState.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowDragDestination.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVObjectValue.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/DraggingDestination.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/DraggingSource.h"
#include "Platform/AppKit/DropTarget.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using platform::DragOperationCopy;
using platform::DragOperationDelete;
using platform::DragOperationGeneric;
using platform::DragOperationLink;
using platform::DragOperationMove;
using platform::DragOperationNone;

// The view as a drop target and as a drag source of the platform layer.
class CVOutlineViewDragAdapter : public platform::DraggingDestination, public platform::DraggingSource {
public:
    // The view holds this adapter through m_dragAdapter, so the pointer back is a plain one; a
    // shared pointer would tie the two in a cycle.
    explicit CVOutlineViewDragAdapter(CVOutlineView *view) : m_view(view) {}
    CVOutlineView *view() const { return m_view; }

    platform::DragOperation draggingEntered(platform::DraggingInfo &info) override
    {
        // The view returns its operations as plain unsigned values, and the cast turns them into
        // the platform's type.
        return platform::DragOperation(m_view->draggingEntered(info));
    }
    platform::DragOperation draggingUpdated(platform::DraggingInfo &info) override
    {
        return platform::DragOperation(m_view->draggingUpdated(info));
    }
    void draggingExited(platform::DraggingInfo &info) override { m_view->draggingExited(&info); }
    bool performDragOperation(platform::DraggingInfo &info) override { return m_view->performDragOperation(info); }

    platform::DragOperationMask draggingSourceOperationMaskForLocal(bool isLocal) override
    {
        return m_view->draggingSourceOperationMaskForLocal(isLocal);
    }
    void draggedImageEndedAtOperation(const QPoint &screenPoint, platform::DragOperation operation) override
    {
        m_view->draggedImageEndedAtOperation(screenPoint, operation);
    }

private:
    CVOutlineView *m_view;
};

namespace {

// The view that started a drag in this process, when it is an outline view.
CVOutlineView *sourceView(const platform::DraggingInfo &info)
{
    // Null for drags from other programs and for local sources of another kind, so callers have to
    // expect no view.
    auto *adapter = dynamic_cast<CVOutlineViewDragAdapter *>(info.draggingSource());
    return adapter ? adapter->view() : nullptr;
}

bool isStyleType(const QString &type)
{
    return CVOutlineView::styleDragTypes().contains(type);
}

// The old desktop's colour on the pasteboard: the widget toolkit's four
// 16-bit channels, or a colour name.
std::optional<QColor> colorFromPasteboard(platform::Pasteboard *pasteboard)
{
    const QByteArray data = pasteboard->dataForType(platform::ColorPboardType);
    // Eight bytes are read as red, green, blue and alpha of two bytes each in the machine's byte
    // order, so ffff 0000 0000 ffff is an opaque red.
    if (data.size() == 8) {
        const auto *channel = reinterpret_cast<const quint16 *>(data.constData());
        return QColor::fromRgba64(channel[0], channel[1], channel[2], channel[3]);
    }
    // Other data is tried as text such as "red". Surrounding white space is trimmed, as it would
    // make the name invalid; text that names no colour gives no value.
    const QColor named(QString::fromUtf8(data).trimmed());
    if (named.isValid())
        return named;
    return std::nullopt;
}

} // namespace

// Reduces the mask to a single operation. Copy|Generic becomes Move within the same document. From
// elsewhere it becomes Copy, because that bit is tested first.
unsigned CVOutlineView::_operationForDropMask(unsigned mask, bool fromThisView, bool sameDocument)
{
    // Within one document a possible move wins outright, and the Copy bit is dropped with the
    // rest. A mask that holds Copy alone is not touched, so a deliberate copy stays a copy.
    if (sameDocument && (mask & (DragOperationGeneric | DragOperationMove)))
        mask = DragOperationMove;
    // When both bits are set, rows dragged within this view are moved and those from elsewhere
    // copied.
    if (mask & DragOperationCopy)
        return fromThisView && (mask & DragOperationMove) ? DragOperationMove : DragOperationCopy;
    if (mask & DragOperationMove)
        return DragOperationMove;
    if (mask & DragOperationLink)
        return DragOperationLink;
    // Generic alone means a move only inside this view; from any other source it is turned down.
    if (mask & DragOperationGeneric)
        return fromThisView ? DragOperationMove : DragOperationNone;
    return DragOperationNone;
}

const QStringList &CVOutlineView::styleDragTypes()
{
    static const QStringList types = {platform::ColorPboardType, VSStylesPasteboardType};
    return types;
}

// Made on first use and then kept, so the hovering begun in draggingEntered(), the target set in
// draggingUpdated() and the one read in performDragOperation() belong to the same object.
CVRowDragDestination *CVOutlineView::rowDragDestination()
{
    if (!m_rowDragDestination)
        m_rowDragDestination = std::make_shared<CVRowDragDestination>(this);
    return m_rowDragDestination.get();
}

void CVOutlineView::_registerForDraggedTypes()
{
    // Without a data source nothing can be dropped; this is also the road of
    // a window torn down at exit, when the type names may be gone already.
    if (!m_dataSource) {
        platform::DropTarget::unregisterDraggedTypes(this);
        return;
    }
    // The adapter is kept between registrations and shared with _rowDraggingSource(), whichever of
    // the two needs it first.
    if (!m_dragAdapter)
        m_dragAdapter = std::make_shared<CVOutlineViewDragAdapter>(this);
    QStringList types;
    if (m_dataSource)
        types << m_dataSource->outlineViewAcceptedPasteboardTypes(this);
    if (types.contains(CVURLDPboardType))
        types << CVMozURLMimeType; // browsers' link flavour reads as ours
    types << styleDragTypes();
    // Only a plain pointer is handed over, so m_dragAdapter must stay alive for as long as the
    // registration lasts.
    platform::DropTarget::registerForDraggedTypes(this, types, m_dragAdapter.get());
}

// ---- Source

unsigned CVOutlineView::draggingSourceOperationMaskForLocal(bool isLocal) const
{
    // Move is offered only to targets in this program. Others may copy the rows or, like a trash,
    // delete them.
    return isLocal ? DragOperationCopy | DragOperationGeneric | DragOperationMove | DragOperationDelete
                   : DragOperationCopy | DragOperationGeneric | DragOperationDelete;
}

void CVOutlineView::draggedImageEndedAtOperation(const QPoint &, unsigned operation)
{
    // Only a drop on a trash deletes; a move taken by another program never does.
    if (operation == DragOperationDelete && !m_draggingItems.isEmpty() && m_dataSource)
        m_dataSource->outlineViewDeleteItems(this, m_draggingItems);
    // Cleared however the drag ended, so that the next drag cannot pick up these items as its own.
    m_draggingItems.clear();
}

const void *CVOutlineView::dataStoreIdentifier()
{
    return m_dataSource ? m_dataSource->applicationUniqueDataStoreIdentifierForOutlineView(this) : nullptr;
}

// Two different views count as the same document when their data stores match. A null identifier
// matches nothing, so two views without a data source are not taken for one document.
bool CVOutlineView::isDraggingFromSameDocument(const platform::DraggingInfo &info)
{
    CVOutlineView *source = sourceView(info);
    const void *mine = dataStoreIdentifier();
    return source && mine && source->dataStoreIdentifier() == mine;
}

// The items may belong to a second view on the same document. An empty list tells
// performDragOperation() to paste from the pasteboard instead of moving.
CVOutlineView::ItemList CVOutlineView::draggedItemsToBeMoved(const platform::DraggingInfo &info)
{
    if (!isDraggingFromSameDocument(info))
        return {};
    // The source view cannot be null here, as the test above has already required it.
    return sourceView(info)->draggingItems();
}

// Source and target are the same adapter object, which is how sourceView() recognises a drag that
// an outline view began.
platform::DraggingSource *CVOutlineView::_rowDraggingSource()
{
    if (!m_dragAdapter)
        m_dragAdapter = std::make_shared<CVOutlineViewDragAdapter>(this);
    return m_dragAdapter.get();
}

// Unlike isDraggingFromSameDocument(), this asks the drag source for its document and compares
// that with the document of this view's window, so the source need not be an outline view. A
// source that is no CVDocumentDraggingSource gives false.
bool CVOutlineView::_isDraggingFromWindowDocument(const platform::DraggingInfo &info) const
{
    auto *source = dynamic_cast<CVDocumentDraggingSource *>(info.draggingSource());
    CVDocumentInterface *sourceDocument = source ? source->draggingSourceDocument() : nullptr;
    if (!sourceDocument)
        return false;
    platform::Application *application = platform::Application::shared();
    // The way leads from the window to its controller and on to the document; a missing link
    // anywhere ends in a null document and the answer false.
    auto *controller = application ? dynamic_cast<platform::WindowController *>(application->responderForWindow(window()))
                                   : nullptr;
    platform::Document *document = controller ? controller->document() : nullptr;
    return document && dynamic_cast<CVDocumentInterface *>(document) == sourceDocument;
}

unsigned CVOutlineView::dragImageAtOffsetPromisedFilesOfTypesSource(const QImage &image, QPointF viewLocation,
                                                                    QSizeF offset, const QStringList &fileTypes,
                                                                    platform::DraggingSource *source)
{
    if (!source)
        return DragOperationNone;
    // The image keeps its place under the pointer.
    const QPointF origin = viewLocation + QPointF(offset.width(), offset.height()) - visibleRect().topLeft();
    // The origin is in view points and is scaled to widget pixels before it is compared with the
    // pointer. An origin of (100, 50) at scale 1.5 lies at pixel (150, 75), so a pointer at (160,
    // 85) holds the image at (10, 10).
    const QPoint hotSpot = (QPointF(mapFromGlobal(QCursor::pos())) - origin * pointScale()).toPoint();
    platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    return platform::DragSession::dragPromisedFilesOfTypes(this, fileTypes, source, QPixmap::fromImage(image), hotSpot,
                                                           pasteboard.get());
}

// ---- Destination

QString CVOutlineView::_typeForPasteboardIsStyleType(platform::Pasteboard *pasteboard, bool *isStyle)
{
    // Set at once, so that the flag has a definite value on every way out.
    if (isStyle)
        *isStyle = false;
    if (!pasteboard)
        return QString();
    if (m_dataSource) {
        // The data source's types come first: a pasteboard that offers both rows and a style is
        // treated as rows.
        const QString type = pasteboard->availableTypeFromArray(m_dataSource->outlineViewAcceptedPasteboardTypes(this));
        if (!type.isEmpty())
            return type;
        // A browser link is reported under the type the data source knows, so that callers need no
        // case of their own for it.
        if (pasteboard->types().contains(CVMozURLMimeType) &&
            m_dataSource->outlineViewAcceptedPasteboardTypes(this).contains(CVURLDPboardType))
            return CVURLDPboardType;
    }
    // From here on the flag is true even if no style type is found either; the type is then empty,
    // so callers have to look at both.
    if (isStyle)
        *isStyle = true;
    return pasteboard->availableTypeFromArray(styleDragTypes());
}

void CVOutlineView::_setIsRowDraggingDestination(bool flag)
{
    // Repaints only on a change, as the drag handlers can ask for the same state again and again.
    if (m_flags.isDraggingRowDestination == flag)
        return;
    m_flags.isDraggingRowDestination = flag;
    setNeedsDisplay();
    if (m_headerView)
        m_headerView->update();
}

void CVOutlineView::_setStyleDragDestinationSelection(bool flag, const CVSelection &selection)
{
    // The target is compared as well as the flag, so moving from one cell to another repaints
    // while moving within a cell does not.
    if (m_flags.isDraggingStyleDestination == flag && m_styleDragDestination == selection)
        return;
    m_flags.isDraggingStyleDestination = flag;
    m_styleDragDestination = selection;
    setNeedsDisplay();
    if (m_headerView)
        m_headerView->reloadData();
}

unsigned CVOutlineView::draggingEntered(platform::DraggingInfo &info)
{
    if (m_dataSource && m_flags.dataSourceRespondsToDraggingEntered)
        m_dataSource->outlineViewDraggingEntered(this, &info);
    bool style = false;
    const QString type = _typeForPasteboardIsStyleType(info.draggingPasteboard().get(), &style);
    if (style && !canChangeOutlineStyle())
        return DragOperationNone;
    // Only row drags hover over a row destination; colours and styles are tracked through a
    // selection instead.
    if (!style && !type.isEmpty()) {
        _setIsRowDraggingDestination(true);
        rowDragDestination()->startHoveringAtPoint(info.draggedImageLocation() / pointScale() + visibleRect().topLeft());
    }
    // The first answer comes from the same code as the later ones, so entering and moving follow
    // the same rules.
    return draggingUpdated(info);
}

unsigned CVOutlineView::draggingUpdated(platform::DraggingInfo &info)
{
    if (!canChangeOutlineStructure())
        return DragOperationNone;
    // Widget pixels become view coordinates by undoing the scale and adding the scrolled distance:
    // 300 pixels at scale 1.5, with the view scrolled by 100, give 300.
    const QPointF point = info.draggingLocation() / pointScale() + visibleRect().topLeft();
    const double x = point.x();
    const double y = point.y();
    // Done before the row is looked up, since a pending layout would leave the row positions out
    // of date.
    layoutCellsIfNecessary();
    CVOutlineRow *under = rowAtPoint(point);
    bool style = false;
    const QString type = _typeForPasteboardIsStyleType(info.draggingPasteboard().get(), &style);
    if (style && !canChangeOutlineStyle())
        return DragOperationNone;
    if (type == platform::ColorPboardType || type == VSStylesPasteboardType) {
        // Stays empty when the pointer is over no row, and styleDraggingUpdatedSelection() then
        // refuses the drop.
        CVSelection target;
        if (under) {
            // The frame is used right below, so the row's height has to be measured first.
            ensureRowMeasured(under);
            const QRectF frame = rectForRow(under).adjusted(-4, -4, 4, 4);
            if (frame.contains(point)) {
                CVTableColumn *column = columnAtPointInRow(point, under);
                // Only a cell of the outline column can show the shelf of styles, so the cast is
                // tried for that column alone.
                auto *topic = column && column == m_outlineColumn.get()
                                  ? dynamic_cast<CVOutlineCell *>(under->cellForColumn(column))
                                  : nullptr;
                const QRectF cellFrame = topic ? under->dataCellFrameInColumn(column) : QRectF();
                // The narrowest target wins: first a style on the shelf, with a margin of 4 points
                // around it, then the cell, and the whole row only where there is no column.
                if (topic && m_flags.showRowStyles &&
                    topic->_stylesRectForBoundsInView(cellFrame, this).adjusted(-4, -4, 4, 4).contains(point))
                    target = topic->selectionForDragLocationInViewFrame(point, this, cellFrame); // a chit of the shelf
                else if (column && column == m_noteTextColumn.get())
                    target = CVSelection(under->item(), column->identifier(), 0);
                else if (column)
                    target = CVSelection(under->item(), column->identifier(), 0);
                else
                    target = CVSelection(under->item(), 0);
            }
        }
        return styleDraggingUpdatedSelection(info, target);
    }
    if (style || type.isEmpty())
        return DragOperationNone;

    CVRowDragDestination *destination = rowDragDestination();
    // The drop place is a parent row and a position among its children. Both are settled below,
    // from the vertical and the horizontal place of the pointer.
    CVOutlineRow *destinationRow = nullptr;
    unsigned index = 0;
    CVOutlineRow *row = under;
    bool overNothing = false;
    if (!row) {
        const double left = m_outlineColumn ? m_outlineColumn->xPosition() : 0;
        // Without an outline column the right edge of -1 lies left of the left edge, so the range
        // is empty.
        const double right = m_outlineColumn ? left + m_outlineColumn->width() : -1;
        // In the free space below the rows, but within the outline column, the drop counts as next
        // to the last visible row. An outline with no rows takes it into the root at position 0.
        if (m_outlineColumn && x >= left && x <= right) {
            row = lastVisibleRow();
            if (!row)
                destinationRow = m_rootRow.get();
        }
        overNothing = true;
    }
    if (row) {
        ensureRowMeasured(row);
        const double dataY = row->yPositionForComponent(1);
        const double bandHeight = row->heightFromComponentToComponent(1, 3);
        // The middle of the band decides between before and after: with the band starting at 100
        // and 20 high, 110 and beyond is below.
        bool below = y >= dataY + 0.5 * bandHeight;
        // The climbing limit: the nearest common strict ancestor with the next visible row.
        CVOutlineRow *limit = m_rootRow.get();
        // If A1 is the last child of A and B follows, the nearest common ancestor is the root, so
        // the drop may climb out of A. If A2 follows A1, the limit is A, since a place further out
        // would not lie between the two rows. After the last row the limit stays the root.
        if (CVOutlineRow *next = row->nextVisibleRow()) {
            QSet<CVOutlineRow *> ancestors;
            for (CVOutlineRow *a = row->parent(); a; a = a->parent())
                ancestors.insert(a);
            for (CVOutlineRow *a = next->parent(); a; a = a->parent())
                if (ancestors.contains(a)) {
                    limit = a;
                    break;
                }
        }
        const double dx = x - (m_outlineColumn ? m_outlineColumn->xPosition() : 0);
        CVOutlineRow *s = row;
        index = 0;
        // Climbs outwards from the row until the pointer is far enough to the right for the level
        // reached, or until the limit or a row without a parent stops it.
        while (s) {
            // The threshold is half an indentation to the right of the handle's centre. With the
            // centre at 30 and an indentation of 20 it is 40: a pointer at 45 drops into this row,
            // one at 35 goes a level further out.
            const double t = s->handleCenterXOffsetInView(this) + 0.5 * double(childIndentationForRow(s));
            if (dx > t) {
                destinationRow = s;
                // While the pointer is still above the lower end of this row's band, the drop
                // makes a first child, and the step past a sibling further down is called off.
                if (y < s->yPositionForComponent(1) + s->heightFromComponentToComponent(1, 3)) {
                    index = 0;
                    below = false;
                }
                break;
            }
            CVOutlineRow *parent = s->parent();
            if (!parent) {
                destinationRow = s;
                break;
            }
            // Remembers where the row just left stands in its parent, which is the position
            // directly before it.
            index = unsigned(s->indexInParent());
            s = parent;
            if (s == limit) {
                destinationRow = s;
                break;
            }
        }
        // In the lower half the place moves behind the row: next to child 2, the upper half gives
        // position 2 and the lower half 3.
        if (below && destinationRow && destinationRow->hasChildren())
            ++index;
    }

    unsigned operation = DragOperationNone;
    bool refused = !destinationRow || (destinationRow != m_rootRow.get() && overNothing && !under && !row);
    if (overNothing && destinationRow != m_rootRow.get() && !row)
        refused = true;
    if (!refused) {
        // Filled only for drags within one document. Rows from elsewhere are inserted as copies
        // and cannot contain the destination.
        const ItemList moving = draggedItemsToBeMoved(info);
        if (!moving.isEmpty()) {
            QSet<const Item *> dragged;
            for (Item *item : moving)
                dragged.insert(item);
            for (CVOutlineRow *a = destinationRow; a; a = a->parent())
                if (dragged.contains(a->item())) {
                    refused = true; // never into itself or its descendants
                    break;
                }
        }
    }
    // The data source is asked only about places that passed the tests above, and its mask is then
    // reduced to one operation.
    if (!refused && m_dataSource) {
        const unsigned mask = m_dataSource->outlineViewValidateDropProposedItemProposedChildIndex(
            this, &info, destinationRow->item(), int(index));
        operation = _operationForDropMask(mask, sourceView(info) == this, _isDraggingFromWindowDocument(info));
    }
    if (operation == DragOperationNone) {
        // The old mark is removed once, on the change from acceptable to not, and not again with
        // each further move of the pointer.
        if (m_flags.isDraggingDestinationAcceptable) {
            m_flags.isDraggingDestinationAcceptable = false;
            destination->clearDestination();
            setNeedsDisplay();
        }
    } else if (destination->setDestinationRowIndex(destinationRow, index) || !m_flags.isDraggingDestinationAcceptable) {
        // The new place is set as the first part of the condition, so it is stored even when the
        // flag was false; a repaint follows only if the place or the flag changed.
        m_flags.isDraggingDestinationAcceptable = true;
        setNeedsDisplay();
    }
    destination->dragUpdatedAtPoint(point);
    // The flag read here is the one performDragOperation() checks later, so a place that is
    // refused now cannot take the drop.
    return m_flags.isDraggingDestinationAcceptable ? operation : DragOperationNone;
}

unsigned CVOutlineView::styleDraggingUpdatedSelection(platform::DraggingInfo &info, const CVSelection &selection)
{
    // A column without an item also counts as a target.
    const bool has = !selection.isEmpty() || selection.column();
    _setStyleDragDestinationSelection(true, selection);
    m_flags.isDraggingDestinationAcceptable = has;
    if (!has)
        return DragOperationNone;
    const unsigned mask = info.draggingSourceOperationMask();
    // Copy is preferred when several bits are set, in line with performDragOperation(), which
    // merges styles when the Copy bit is there.
    if (mask & DragOperationCopy)
        return DragOperationCopy;
    if (mask & DragOperationMove)
        return DragOperationMove;
    if (mask & DragOperationGeneric)
        return DragOperationGeneric;
    return DragOperationNone;
}

// Turns the drop target into the styles to change. An item is looked at before a column, and an
// empty target or a missing data source gives an empty list.
std::vector<VSStyle *> CVOutlineView::_dragDestinationStyles()
{
    std::vector<VSStyle *> styles;
    const CVSelection &selection = m_styleDragDestination;
    if (!m_dataSource)
        return styles;
    if (Item *item = selection.item()) {
        CVOutlineRow *row = rowForItemCreateIfNecessary(item, false);
        CVTableColumn *column = selection.column() ? tableColumnWithIdentifier(selection.column()) : nullptr;
        // A drop on a selected row at depth 0 reaches all selected rows. On an unselected row, or
        // at another depth, it concerns that row alone.
        const bool spreads = row && isRowSelected(row) && selection.depth() == 0;
        if (column && column->shouldAllowRichText()) {
            // The cell's own style colours the whole cell text of each row.
            const ItemList rows = spreads ? sortedSelectedItems() : ItemList{item};
            // Goes from the last row to the first and leaves out rows for which the data source
            // gives no style.
            for (qsizetype i = rows.size() - 1; i >= 0; --i) {
                platform::Ref<VSStyle> style = m_dataSource->outlineViewCreateStyleForItemColumn(this, rows[i], column->identifier());
                if (style)
                    styles.push_back(style.get());
            }
            return styles;
        }
        if (spreads)
            return effectiveSelectedStyles();
        if (VSStyle *style = m_dataSource->outlineViewStyleForItemDepth(this, item, unsigned(selection.depth())))
            styles.push_back(style);
        return styles;
    }
    if (Item *columnIdentifier = selection.column()) {
        CVTableColumn *column = tableColumnWithIdentifier(columnIdentifier);
        // As with rows, a drop on a column that is part of the selection applies to the whole
        // selection.
        if (column && isColumnSelected(column))
            return effectiveSelectedStyles();
        if (VSStyle *style = m_dataSource->outlineViewStyleForColumn(this, columnIdentifier))
            styles.push_back(style);
    }
    return styles;
}

// Takes back the state that entering and moving have set, so that no mark stays behind and the old
// place cannot accept a drop. The data source hears of it last, after the view is in order again.
void CVOutlineView::draggingExited(platform::DraggingInfo *info)
{
    m_flags.isDraggingDestinationAcceptable = false;
    rowDragDestination()->clearDestination();
    _setStyleDragDestinationSelection(false, CVSelection());
    _setIsRowDraggingDestination(false);
    setNeedsDisplay();
    if (m_dataSource && m_flags.dataSourceRespondsToDraggingExited)
        m_dataSource->outlineViewDraggingExited(this, info);
}

bool CVOutlineView::performDragOperation(platform::DraggingInfo &info)
{
    // Relies on the verdict of the last draggingUpdated(), which has also stored the target;
    // without an accepted place nothing is changed.
    if (!m_flags.isDraggingDestinationAcceptable)
        return false;
    const unsigned mask = info.draggingSourceOperationMask();
    platform::Ref<platform::Pasteboard> pasteboard = info.draggingPasteboard();
    bool style = false;
    const QString type = _typeForPasteboardIsStyleType(pasteboard.get(), &style);
    platform::UndoManager *undo = m_dataSource ? m_dataSource->undoManagerForOutlineView(this) : nullptr;
    if (type == platform::ColorPboardType || type == VSStylesPasteboardType) {
        // Collected before the target selection is cleared further down, as the styles are found
        // through it.
        const std::vector<VSStyle *> targets = _dragDestinationStyles();
        bool done = true;
        if (type == platform::ColorPboardType) {
            if (std::optional<QColor> color = colorFromPasteboard(pasteboard.get())) {
                for (VSStyle *target : targets)
                    target->setValueForAttribute(QVariant::fromValue(*color), VSFontFillColorStyleAttribute);
                if (undo)
                    ext::setActionName2(undo, QCoreApplication::translate("CVOutlineView", "Change Foreground Color"));
            }
        } else if (!(mask & (DragOperationCopy | DragOperationGeneric | DragOperationMove))) {
            done = false;
        } else {
            const VSStyle::StyleList dropped = VSStyle::readStylesFromPasteboardContext(
                pasteboard.get(), m_dataSource ? m_dataSource->styleContextForOutlineView(this) : nullptr);
            // With the Copy bit the dropped style is merged into the targets; otherwise it is set
            // in place of their own.
            const bool merge = mask & DragOperationCopy;
            // Several dropped styles are applied in order, so later ones act on what earlier ones
            // left.
            for (const auto &source : dropped)
                for (VSStyle *target : targets) {
                    if (merge)
                        target->mergeStyle(source.get());
                    else
                        target->setStyle(source.get());
                }
        }
        _setStyleDragDestinationSelection(false, CVSelection());
        _setIsRowDraggingDestination(false);
        m_flags.isDraggingDestinationAcceptable = false;
        if (!done)
            return false;
        if (m_dataSource && m_flags.dataSourceRespondsToDraggingPerformed)
            m_dataSource->outlineViewDraggingPerformed(this, &info);
        return true;
    }
    // Reached when the pasteboard holds neither a row type nor a style type, so only the marks are
    // taken away.
    if (style) {
        _setStyleDragDestinationSelection(false, CVSelection());
        _setIsRowDraggingDestination(false);
        return false;
    }

    CVRowDragDestination *destination = rowDragDestination();
    // The place comes from the last draggingUpdated() and must be read before clearDestination()
    // below.
    Item *parent = destination->destinationItem();
    const int index = int(destination->destinationIndex());
    bool result = false;
    if (m_dataSource && parent) {
        // Has to be known before the rows arrive, because afterwards the parent has children in
        // either case.
        const bool wasEmpty = m_dataSource->outlineViewNumberOfChildrenOfItem(this, parent) == 0;
        // A source that allows only copying leaves this list empty even within one document, and
        // the rows are pasted as new ones.
        const ItemList moving = (mask & (DragOperationGeneric | DragOperationMove)) ? draggedItemsToBeMoved(info) : ItemList{};
        if (!moving.isEmpty()) {
            m_dataSource->outlineViewMoveItemsToParentAtIndex(this, moving, parent, index);
            // A parent that had no children until now is expanded, so that the rows just dropped
            // can be seen.
            if (wasEmpty && m_dataSource->outlineViewNumberOfChildrenOfItem(this, parent) > 0)
                m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, true, parent, false);
            result = true;
        } else if (mask & (DragOperationGeneric | DragOperationMove | DragOperationCopy | DragOperationLink)) {
            result = _pasteItemsFromPasteboard(pasteboard.get(), &info, parent, index, wasEmpty, false);
        }
    }
    destination->clearDestination();
    m_flags.isDraggingDestinationAcceptable = false;
    _setIsRowDraggingDestination(false);
    setSelectedItems(selectedItems());
    if (result) {
        if (m_flags.dataSourceRespondsToDraggingPerformed)
            m_dataSource->outlineViewDraggingPerformed(this, &info);
        if (undo)
            ext::setActionName2(undo, QCoreApplication::translate("CVOutlineView", "Drag Operation"));
    }
    // A drop from this view onto itself is finished here. With the list empty,
    // draggedImageEndedAtOperation() has nothing left to delete afterwards.
    if (CVOutlineView *source = sourceView(info); source == this)
        m_draggingItems.clear();
    return result;
}

// ---- Column moves

void CVOutlineView::prepareToDragColumn(CVTableColumn *column)
{
    // A column move runs through three calls: this one selects the column alone and sets up the
    // drag state, dragColumnToXPosition() follows the pointer, and stopDraggingColumn() ends it.
    if (!column)
        return;
    selectColumnExtendSelection(column, false);
    m_columnDragState = std::make_shared<CVColumnDragState>(column, this);
    m_columnDragInProgress = true;
}

void CVOutlineView::dragColumnToXPosition(double x)
{
    // Without a prepared drag there is no state to move, and the call merely repaints the view and
    // its header, which are redrawn together to keep the titles in step with the cells.
    if (m_columnDragState)
        m_columnDragState->setDraggedColumnXPosition(x);
    setNeedsDisplay();
    if (m_headerView)
        m_headerView->update();
}

void CVOutlineView::stopDraggingColumn(CVTableColumn *)
{
    // The sliding is stopped while the state object still exists; the view lets go of it on the
    // next line. The column passed in is not needed, as the state was made for one column.
    if (m_columnDragState)
        m_columnDragState->stopSlidingColumn();
    m_columnDragState.reset();
    m_columnDragInProgress = false;
    setNeedsDisplay();
    if (m_headerView)
        m_headerView->update();
}
