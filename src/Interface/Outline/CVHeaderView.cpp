/*
 * Lays out, measures and paints the strip of column titles, and finds the column under a point.
 * Geometry is in the outline view's points; pointFromWidget() and pointToWidget() convert from and
 * to the strip's own pixels, allowing for zoom and horizontal scrolling. titleFrameForColumn() is
 * shared by measuring, tool tips and drawing, so these agree on the room a title has once the sort
 * images have taken theirs. drawRect() paints column by column from the background up, then the
 * dragged column's picture and the styles shelf over them.
 */
#include "Interface/Outline/CVHeaderView.h"

#include "Interface/Outline/CVColumnDragState.h"

#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Editing/CVRowStylesCell.h"
#include "Editing/CVTextView.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/ParagraphLayout.h"
#include "Platform/Text/TextContainer.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <cmath>

namespace {

// Loaded once for the process; the note set is never drawn by a header.
const CVSortImageSet &sortImages(bool status)
{
    // The first set marks a column's own sort order, the second the status column's; the static
    // makes later calls reuse both.
    static const auto sets = [] {
        std::pair<CVSortImageSet, CVSortImageSet> loaded;
        _CVSortImageSetLoad(loaded.first, QString(), QString());
        _CVSortImageSetLoad(loaded.second, QString(), QStringLiteral("Status"));
        return loaded;
    }();
    return status ? sets.second : sets.first;
}

// The widest word of a column's title as its header cell shows it, in
// points: titles wrap between words only, never inside one.
double widestTitleWord(const CVTableColumn *column)
{
    CVOutlineViewCellProtocol *cell = column ? column->headerCell() : nullptr;
    const CVObjectValue value = cell ? cell->representedValue() : CVObjectValue();
    CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
    // A width of 0 tells the callers that no word sets a minimum; titles that are not rich text
    // end up here too.
    if (!text || text->string().isEmpty())
        return 0;
    const QString title = text->string();
    // Line boundaries are the places where a line may break, so each piece is a word with its
    // trailing spaces, which trimmed() removes before measuring.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, title);
    double widest = 0;
    qsizetype start = 0;
    // toNextBoundary() returns -1 after the last boundary, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // Each piece is measured in the font of its first character.
        const QFont font = platform::ParagraphLayout::layoutFont(platform::fontFromAttributes(text->attributesAtIndex(start)));
        const QFontMetricsF metrics(font, platform::ParagraphLayout::pointDevice());
        widest = std::max(widest, metrics.horizontalAdvance(title.mid(start, end - start).trimmed()));
        start = end;
    }
    if (widest <= 0)
        return 0;
    // The cell's line padding on both sides, and a point for the layout's own rounding.
    auto *live = dynamic_cast<CVLiveTextFieldCell *>(cell);
    const double padding = live && live->textContainer() ? live->textContainer()->lineFragmentPadding() : 5;
    // A widest word of 41.3 with a padding of 5 gives 51.3, rounded up to 52, plus 1: 53.
    return std::ceil(widest + 2 * padding) + 1;
}

// The full title of a column whose title is cut off, as a tool tip.
class TitleTips : public QObject {
public:
    // Being a child of the header, the filter is deleted with it, so m_header needs no check.
    explicit TitleTips(CVHeaderView *header) : QObject(header), m_header(header) { header->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_header || event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        // The event's position is in pixels, while the title frames below are in points.
        const QPointF point = m_header->pointFromWidget(help->pos());
        CVOutlineView *view = m_header->outlineView();
        const auto *all = view ? &view->tableColumns() : nullptr;
        for (size_t i = 0; all && i < all->size(); ++i) {
            const QRectF title = m_header->titleFrameForColumn(qsizetype(i));
            if (point.x() < title.left() || point.x() >= title.right())
                continue;
            // The tip appears when the widest word does not fit. A title that merely wraps is
            // still fully readable and gets none.
            if (widestTitleWord((*all)[i].get()) > title.width()) {
                QToolTip::showText(help->globalPos(), (*all)[i]->title(), m_header);
                return true;
            }
            break;
        }
        QToolTip::hideText();
        // Ignoring the event lets a parent widget offer a tip of its own, while returning true
        // keeps it from the header.
        event->ignore();
        return true;
    }

private:
    CVHeaderView *m_header;
};

const std::vector<platform::Ref<CVTableColumn>> &noColumns()
{
    // A lasting empty list lets columns() return a reference even without an outline view.
    static const std::vector<platform::Ref<CVTableColumn>> none;
    return none;
}

} // namespace

void CVHeaderView::setOutlineView(CVOutlineView *view)
{
    // The property marks that the tip filter is installed, so setting the view again does not add
    // a second one.
    if (!property("cvTitleTips").toBool()) {
        setProperty("cvTitleTips", true);
        new TitleTips(this); // owned by the header
    }
    m_outlineView = view;
    _registerForDraggedTypes();
    update();
}

void CVHeaderView::sizeToFit()
{
    // As tall as the tallest title, wrapped at its column's width (the title
    // being edited counts at its editor's height), and never lower than the
    // strip's own height.
    double tallest = 0;
    const auto &all = columns();
    for (size_t i = 0; i < all.size(); ++i) {
        CVTableColumn *column = all[i].get();
        if (m_fieldEditor && column == m_editedColumn.get()) {
            // The title being edited may already have more lines than the stored one, so the
            // editor's height replaces the cell's.
            tallest = std::max(tallest, m_fieldEditor->usedHeight());
            continue;
        }
        CVOutlineViewCellProtocol *cell = column->headerCell();
        // The same width as drawRect() lays the title out with, so the height measured here
        // matches the lines drawn there.
        const double width = std::max(titleFrameForColumn(qsizetype(i)).width(), widestTitleWord(column));
        if (cell && width >= 1)
            tallest = std::max(tallest, cell->heightForWidthYPositionInOutlineView(width, 0, nullptr));
    }
    // The last 4 points are those titleFrameForColumn() takes off again. A tallest title of 30
    // gives 32, then 36, provided the minimum height is not above 32.
    const double fitted = std::max(tallest + 2, CVRowStylesCell::minimumHeight()) + 4;
    m_height = std::max(m_baseHeight, std::ceil(fitted));
    update();
}

bool CVHeaderView::eventFilter(QObject *watched, QEvent *event)
{
    // The flag keeps a resize raised while the editor is being placed from coming back in here and
    // recursing.
    if (watched == m_fieldEditor && event->type() == QEvent::Resize && !m_placingEditor) {
        m_placingEditor = true;
        _fieldEditorFrameDidChange();
        m_placingEditor = false;
    }
    return QWidget::eventFilter(watched, event);
}

bool CVHeaderView::scrollViewMouseMoved(QWidget *, QMouseEvent *event)
{
    // The scroll view's moves are in its own pixels: only those over the header count.
    const QPointF pixels = mapFromGlobal(event->globalPosition());
    // Leaving the strip's area also has to remove a bubble still showing, because these moves
    // belong to the whole scroll view.
    if (!rect().contains(pixels.toPoint())) {
        _clearShelfBubble();
        return false;
    }
    return _updateShelfBubble(pixels);
}

bool CVHeaderView::scrollViewMouseExited(QWidget *, QEvent *)
{
    if (!m_showingBubble)
        return false;
    _clearShelfBubble();
    return true;
}

const std::vector<platform::Ref<CVTableColumn>> &CVHeaderView::columns() const
{
    return m_outlineView ? m_outlineView->tableColumns() : noColumns();
}

bool CVHeaderView::isDrawingToScreen() const
{
    return m_outlineView ? m_outlineView->isDrawingToScreen() : true;
}

void CVHeaderView::setMouseHovering(bool flag)
{
    // drawRect() uses this flag for the column separators, so a real change needs a repaint and a
    // repeated value does not.
    if (m_mouseHovering == flag)
        return;
    m_mouseHovering = flag;
    update();
}

void CVHeaderView::enterEvent(QEnterEvent *event)
{
    setMouseHovering(true);
    QWidget::enterEvent(event);
}

void CVHeaderView::leaveEvent(QEvent *event)
{
    _clearShelfBubble();
    setMouseHovering(false);
    QWidget::leaveEvent(event);
}

// ---- Geometry

QPointF CVHeaderView::pointFromWidget(QPointF pixels) const
{
    const double scale = m_outlineView ? m_outlineView->pointScale() : 1.0;
    // The strip scrolls sideways with the outline but not vertically, so y gets no offset. At
    // scale 2 and scrolled to 100, pixel 50 is point 125.
    const double x = m_outlineView ? m_outlineView->visibleRect().x() : 0.0;
    return QPointF(pixels.x() / scale + x, pixels.y() / scale);
}

QPointF CVHeaderView::pointToWidget(QPointF point) const
{
    const double scale = m_outlineView ? m_outlineView->pointScale() : 1.0;
    const double x = m_outlineView ? m_outlineView->visibleRect().x() : 0.0;
    // The exact inverse of pointFromWidget(): point 125 gives (125 - 100) * 2 = 50. A change to
    // one needs the same change in the other.
    return QPointF((point.x() - x) * scale, point.y() * scale);
}

QRectF CVHeaderView::headerCellFrameForTableColumn(const CVTableColumn *column) const
{
    if (!column)
        return QRectF();
    const QRectF bounds = headerBounds();
    const auto &all = columns();
    const bool first = !all.empty() && all.front().get() == column;
    // The first column's frame reaches over the view's left border line.
    return first ? QRectF(column->xPosition() - 1, bounds.y(), column->width() + 1, bounds.height())
                 : QRectF(column->xPosition(), bounds.y(), column->width(), bounds.height());
}

QRectF CVHeaderView::cellFrameAtIndex(qsizetype index) const
{
    const auto &all = columns();
    if (index < 0 || index >= qsizetype(all.size()))
        return QRectF();
    const CVTableColumn *column = all[size_t(index)].get();
    const QRectF bounds = headerBounds();
    // One point wider than headerCellFrameForTableColumn(), so that the separator falls on the
    // point after the column. A column at 120 with a width of 80 gets 120 to 201, and its
    // separator covers 200 to 201.
    return index == 0 ? QRectF(column->xPosition() - 1, bounds.y(), column->width() + 2, bounds.height())
                      : QRectF(column->xPosition(), bounds.y(), column->width() + 1, bounds.height());
}

QRectF CVHeaderView::titleFrameForColumn(qsizetype index) const
{
    const auto &all = columns();
    if (index < 0 || index >= qsizetype(all.size()))
        return QRectF();
    const CVTableColumn *column = all[size_t(index)].get();
    const QRectF cell = headerCellFrameForTableColumn(column);
    // A cell at 120, 80 wide and 23 high, leaves a title frame at 123, 74 wide and 19 high. The
    // max calls keep very narrow or low cells from going negative.
    QRectF frame(cell.x() + 3, cell.y(), std::max(0.0, cell.width() - 6), std::max(0.0, cell.height() - 4));
    // Without a painter the sort images are not drawn; the call just takes their room off the
    // right side.
    frame = processSortIndicators(column, nullptr, frame);
    return column->headerCell() ? column->headerCell()->titleRectForBounds(frame) : frame;
}

qsizetype CVHeaderView::columnIndexAtPoint(QPointF point) const
{
    const auto &all = columns();
    // Takes the first column whose right edge is not left of the point. A point before the first
    // column therefore gives 0, one on a shared edge the left column, and one past the last
    // NotFound.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->xPosition() + all[i]->width() >= point.x())
            return qsizetype(i);
    return NotFound;
}

CVTableColumn *CVHeaderView::tableColumnAtPoint(QPointF point) const
{
    const auto &all = columns();
    for (const auto &column : all) {
        const QRectF frame = headerCellFrameForTableColumn(column.get());
        // Half-open, unlike columnIndexAtPoint(): a point on a shared edge belongs to the right
        // column.
        if (point.x() >= frame.left() && point.x() < frame.right())
            return column.get();
    }
    // A point outside the frames, on either side, counts as the last column, so the result is null
    // just when there are no columns.
    return all.empty() ? nullptr : all.back().get();
}

qsizetype CVHeaderView::columnToResizeAtPoint(QPointF point) const
{
    const auto &all = columns();
    for (size_t i = 0; i < all.size(); ++i) {
        // Note columns offer no edge to drag.
        if (all[i]->isNoteColumn())
            continue;
        const double edge = headerCellFrameForTableColumn(all[i].get()).right();
        // For an edge at 200 the grip reaches from 198 to 202, both included. Where two grips
        // overlap, the column further left wins.
        if (point.x() >= edge - 2 && point.x() <= edge + 2)
            return qsizetype(i);
    }
    return NotFound;
}

QRectF CVHeaderView::processSortIndicator(const CVSortImageSet &set, QPainter *painter, QRectF rect, int order) const
{
    if (order == 0)
        return rect;
    // -1 means ascending; other values than 0 count as descending.
    VAImage *image = order == -1 ? set.ascending : set.descending;
    if (!image)
        return rect;
    const QSizeF size = image->size();
    // In a rect from 120 to 200 a 9-point image starts at 200 - 9 - 3 = 188, and the rect handed
    // back ends there, 68 wide.
    const double x = rect.right() - size.width() - 3;
    // Centres the image vertically in the rect.
    const double y = rect.bottom() - (rect.height() - size.height()) / 2 - size.height();
    if (painter)
        image->drawFlippedInRectFromRect(painter, QRectF(QPointF(x, y), size));
    return QRectF(rect.x(), rect.y(), std::max(0.0, x - rect.x()), rect.height());
}

QRectF CVHeaderView::processSortIndicators(const CVTableColumn *column, QPainter *painter, QRectF rect) const
{
    CVOutlineViewDatasourceProtocol *source = m_outlineView ? m_outlineView->dataSource() : nullptr;
    if (!column || !source)
        return rect;
    auto *identifier = column->identifier();
    // The column's own image goes in first; the narrowed rect then puts the status image to its
    // left.
    rect = processSortIndicator(sortImages(false), painter, rect,
                                identifier ? source->outlineViewSortOrderForColumn(m_outlineView, identifier) : 0);
    if (column->isOutlineColumn()) {
        // The status column has no header of its own: its order shows beside the topic's.
        if (auto *status = source->statusColumnIdentifierForOutlineView(m_outlineView))
            rect = processSortIndicator(sortImages(true), painter, rect,
                                        source->outlineViewSortOrderForColumn(m_outlineView, status));
    }
    return rect;
}

// ---- Drawing

void CVHeaderView::paintEvent(QPaintEvent *event)
{
    _placeFieldEditor(); // the editor follows horizontal scrolling
    QPainter painter(this);
    // Titles are laid out in the outline view's points and follow its
    // horizontal scrolling, so they stay over their columns.
    const double scale = m_outlineView ? m_outlineView->pointScale() : 1.0;
    const double x = m_outlineView ? m_outlineView->visibleRect().x() : 0.0;
    // Scale before translate, so that a point p lands at (p - x) * scale, the same as in
    // pointToWidget().
    painter.scale(scale, scale);
    painter.translate(-x, 0);
    const QRectF dirty(event->rect());
    // The dirty rect arrives in pixels and is turned back into points, because drawRect() compares
    // it with column frames.
    drawRect(&painter, QRectF(x + dirty.x() / scale, dirty.y() / scale, dirty.width() / scale, dirty.height() / scale));
}

void CVHeaderView::drawRect(QPainter *painter, QRectF rect)
{
    if (!m_outlineView)
        return;
    const bool screen = isDrawingToScreen();
    const QRectF bounds = headerBounds();
    // Covers the part of the strip that no column reaches; when not drawing to the screen it is
    // left unpainted.
    if (screen)
        painter->fillRect(rect, CVOutlineView::columnHoleColor());
    QColor separator = m_outlineView->verticalGridColor();
    // Without a vertical grid colour the separators appear while the mouse is over the strip,
    // showing where the columns end.
    if (!separator.isValid() && m_mouseHovering)
        separator = m_outlineView->headerBaselineColor();
    const QColor horizontalGrid = m_outlineView->horizontalGridColor();
    const QColor selection = m_outlineView->palette().color(QPalette::Highlight);
    const bool focused = hasFocus() || m_outlineView->hasFocus();
    // One cell serves the whole loop, so each use sets the bottom style and fill alpha again
    // before drawing.
    platform::Ref<CVRowSelectionCell> selectionCell = platform::make<CVRowSelectionCell>(QString());
    selectionCell->setCurveRadius(7);

    const bool styleDrag = m_outlineView->isDraggingStyleDestination();
    // The column titles' own style, when selected or under a style drag, frames the whole strip.
    CVRootRow *root = m_outlineView->rootRow();
    const CVSelection destination = styleDrag ? m_outlineView->styleDraggingDestination() : CVSelection();
    // The titles' style is addressed as the root item at depth 0.
    const bool titleStyleDropped = root && destination.item() == root->item() && destination.depth() == 0;
    const bool titleStyleSelected =
        titleStyleDropped || (root && m_outlineView->isStyleSelectedForOpaqueItemDepth(root->item(), 0));
    // A drop aimed at a row's style leaves the columns unmarked; one aimed at a
    // column marks it and greys the other selected columns unless it is selected too.
    const bool columnHighlights = !(styleDrag && destination.item());
    CVTableColumn *dropColumn = styleDrag && !destination.item() && destination.column()
                                    ? m_outlineView->tableColumnWithIdentifier(destination.column())
                                    : nullptr;
    const QColor alternate = m_outlineView->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor secondary(212, 212, 212);
    const auto &all = columns();
    // The titles' style may give the strip a background of its own.
    QColor headerBackground;
    if (VSStyle *titles = all.empty() ? nullptr : all.front()->columnTitleStyle()) {
        const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
        const QVariant value = titles->valueForAttribute(attribute);
        // A background equal to the attribute's default counts as none, and headerBackground stays
        // invalid.
        if (value != attribute->defaultValue())
            headerBackground = value.value<QColor>();
    }
    const bool opaqueBackground = headerBackground.isValid() && headerBackground.alpha() == 255;
    CVColumnDragState *drag = m_outlineView->columnDragState();
    for (size_t i = 0; i < all.size(); ++i) {
        CVTableColumn *column = all[i].get();
        if (drag && column == drag->draggedColumn())
            continue; // its picture follows the pointer instead
        const QRectF frame = cellFrameAtIndex(qsizetype(i));
        if (!frame.intersects(rect) && frame.width() > 0 && !rect.contains(frame.topLeft()))
            continue;
        if (m_outlineView->shouldDrawOtherBackgroundColors()) {
            // An opaque title background would hide the column's own, so that one is skipped; a
            // translucent one needs it underneath.
            if (!opaqueBackground)
                m_outlineView->fillRectWithBackgroundForColumn(painter, frame, column);
            if (headerBackground.isValid()) {
                painter->save();
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter->fillRect(frame, headerBackground);
                painter->restore();
            }
        } else if (screen) {
            painter->fillRect(frame, m_outlineView->palette().color(QPalette::Base));
        }
        // Away from the screen the strip draws its own left border line, once, along with the
        // first column.
        if (!screen && i == 0 && separator.isValid())
            painter->fillRect(QRectF(bounds.x(), bounds.y(), 1, bounds.height()), separator);
        if (titleStyleSelected) {
            painter->save();
            // The frame spans the whole strip but is drawn in slices, one per column. Drawn once
            // beforehand, it would be covered by the column backgrounds.
            painter->setClipRect(frame, Qt::IntersectClip);
            selectionCell->setBottomStyle(0);
            selectionCell->setFillAlpha(focused ? 0.2f : 0.6f);
            // Columns may reach past the strip's bounds; the frame then closes at the last
            // column's right edge.
            const double right = std::max(bounds.width(), all.back()->xPosition() + double(all.back()->width()));
            selectionCell->drawWithFrameInViewSelectionColor(
                painter, QRectF(bounds.x() + 1, bounds.y() + 1, right - 2, bounds.height() - 3), this,
                titleStyleDropped ? m_outlineView->palette().color(QPalette::Active, QPalette::Highlight) : selection);
            painter->restore();
        }
        if (screen)
            painter->fillRect(QRectF(frame.x(), frame.bottom() - 1, frame.width(), 1), m_outlineView->headerBaselineColor());
        // During a style drag the column shows its normal tab and title even if its title is being
        // edited.
        const bool editingThis = column->isSelected() && isEditing() && !styleDrag;
        if (editingThis) {
            // The editor sits in a plain frame instead of the tab.
            const QRectF title = titleFrameForColumn(qsizetype(i));
            selectionCell->setBottomStyle(0);
            selectionCell->setFillAlpha(0);
            selectionCell->drawWithFrameInViewSelectionColor(
                painter, QRectF(frame.x() + 1, frame.y() + 1, title.right() - frame.x() - 3, frame.height() - 3), this,
                selection);
        } else if (columnHighlights && (column->isSelected() || column == dropColumn)) {
            QColor colour = selection;
            // With a drop column, other selected columns turn grey, unless the drop column is
            // itself selected: then the whole selection is marked as the target.
            if (dropColumn)
                colour = column == dropColumn || dropColumn->isSelected() ? alternate : secondary;
            // The tab leaves out the frame's extra points. A first column at 0, 120 wide, has a
            // frame from -1 to 121 and a tab from 0 to 120; one at 120, 80 wide, gets 120 to 200.
            const QRectF tab = i == 0 ? QRectF(frame.x() + 1, frame.y() + 1, frame.width() - 2, frame.height() - 1)
                                      : QRectF(frame.x(), frame.y() + 1, frame.width() - 1, frame.height() - 1);
            selectionCell->setBottomStyle(1);
            selectionCell->setFillAlpha(focused ? 0.4f : 1.2f);
            selectionCell->drawWithFrameInViewSelectionColor(painter, tab, this, colour);
        }
        // On screen the last column gets a closing line just while the mouse is over the strip.
        const bool lastOnScreen = screen && i + 1 == all.size();
        if (separator.isValid() && !(lastOnScreen && !m_mouseHovering))
            painter->fillRect(QRectF(frame.x() + frame.width() - 1, frame.y(), 1, frame.height()), separator);
        // The editor shows the text of the edited title, so drawing the cell as well would double
        // it.
        CVOutlineViewCellProtocol *cell = editingThis ? nullptr : column->headerCell();
        if (cell) {
            // A word wider than its column is cut at the column's edge, not broken.
            const QRectF title = titleFrameForColumn(qsizetype(i));
            // Laying out in the wider rect keeps a long word on one line, and the clip to the
            // title's width then cuts it.
            QRectF laidOut = title;
            laidOut.setWidth(std::max(title.width(), widestTitleWord(column)));
            painter->save();
            painter->setClipRect(QRectF(title.x(), frame.y(), title.width(), frame.height()), Qt::IntersectClip);
            // A selected column's title draws highlighted, as a selected row's cells do.
            cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(m_outlineView, nullptr, column->isSelected(),
                                                                               false, false);
            cell->drawWithFrameInViewRowColumn(painter, laidOut, m_outlineView, nullptr, column);
            painter->restore();
        }
        if (!screen && horizontalGrid.isValid())
            painter->fillRect(QRectF(frame.x(), frame.y(), frame.width(), 1), horizontalGrid);
        if (screen)
            processSortIndicators(column, painter, frame);
    }
    // Drawn after the loop, so the moving picture lies over the other columns' titles.
    if (drag)
        drag->drawCachedColumnHeaderInView(painter, this);
    _drawStylesShelf(painter, rect);
}
