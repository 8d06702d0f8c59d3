/*
 * Paints an outline view: backgrounds, grids, selection frames, cells, inline notes, page-break
 * marks and drag feedback. A paint event is mapped from widget pixels to view coordinates and
 * handed to drawRect, which lays out and measures first, collects the rows touching the dirty
 * rect, then paints layers from back to front. A DrawPass carries the painter, the screen-or-paper
 * choice and the shift of a running expansion animation through the layers. The row walk serves
 * the normal pass, the row-styles shelf and the drag image, told apart by its arguments and a
 * member flag. Other methods compute dirty areas, visible columns and the editor's frame.
 */
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/Text/PatternColor.h"

#include "Editing/CVRowStylesCell.h"

#include "Interface/Outline/CVColumnDragState.h"
#include "Interface/Outline/CVRowDragDestination.h"

#include "Editing/CVCheckboxCell.h"
#include "Extensions/Views/CVHover.h"
#include "Editing/CVNoteCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Extensions/TextStorageExtensions.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/StartupTrace.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <utility>
#include <QSet>

#include <cmath>

// What one pass reads over and over.
struct CVOutlineView::DrawPass {
    QPainter *painter = nullptr;
    // When false the pass is treated as print: selection is left out, a box is drawn round the
    // page, and cells wholly outside the clip are skipped.
    bool toScreen = true;
    // Null when no expansion runs. The row walk and the horizontal grid skip this row, and
    // _rowDeltaY returns 0 while it is null.
    CVOutlineRow *animatedRow = nullptr;
    // Rows whose y is greater than this are the ones shifted by deltaY; the animated row itself
    // compares equal and stays put.
    double animatedRowY = 0;
    double deltaY = 0;
};

namespace {

// The alpha works out as 0.1 * 255 + 0.5 = 26, so the fill darkens what lies below it instead of
// hiding it.
QColor summaryFillColor()
{
    static const QColor color(0, 0, 0, int(0.1 * 255 + 0.5));
    return color;
}

QColor secondarySelectedColor()
{
    return QColor(212, 212, 212);
}

// Reads the Active group whatever state the window is in. Whether the view has focus is decided
// separately, by _drawsAsFirstResponder.
QColor alternateSelectedColor(const QWidget *view)
{
    return view->palette().color(QPalette::Active, QPalette::Highlight);
}

// Forces SourceOver so that translucent brushes blend with the layers already painted, and
// restores the caller's composition mode afterwards. Contrast _drawOutlineBackgroundColorInRect,
// which replaces pixels.
void fillOver(QPainter *painter, const QRectF &rect, const QBrush &brush)
{
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(rect, brush);
    painter->restore();
}

void fillOver(QPainter *painter, const QRectF &rect, const QColor &color)
{
    fillOver(painter, rect, QBrush(color));
}

// A value that holds no colour comes back as an invalid QColor, so callers test isValid() instead
// of checking the variant.
QColor colorValue(const QVariant &value)
{
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// The clip is intersected with the one already set, so a cell cannot paint outside an outer clip
// either. Saving and restoring happens just for cells that ask for clipping, which keeps the
// common case cheap.
void drawCell(QPainter *painter, CVOutlineViewCellProtocol *cell, const QRectF &frame, CVOutlineView *view,
              CVOutlineRow *row, CVTableColumn *column)
{
    const bool clip = cell->requiresClippingRect();
    if (clip) {
        painter->save();
        painter->setClipRect(frame, Qt::IntersectClip);
    }
    cell->drawWithFrameInViewRowColumn(painter, frame, view, row->cellHost(), column);
    if (clip)
        painter->restore();
}

void drawStyleDivider(QPainter *painter, const QRectF &rect, double y)
{
    fillOver(painter, QRectF(rect.x(), y, rect.width(), 1), QColor(255, 255, 255, int(0.7 * 255 + 0.5)));
}

// Translated on first use and kept for the life of the process, so a later change of language does
// not alter it.
const QString &pageBoundaryLabel()
{
    static const QString label = QCoreApplication::translate("CVOutlineView", "Page Boundary");
    return label;
}

// Draws the vertical break line and a label beside it. The half-unit offset centres the one-unit
// line on a pixel column at scale 1. The painter's transform, font and pen are changed here, so
// the caller wraps the call in save and restore.
void drawHorizontalPageBreakIndicator(QPainter *painter, double x, const QRectF &rect, double visibleTop)
{
    platform::GraphicsContext context(painter);
    CVDrawPageBreakPath(context, QPointF(x + 0.5, rect.top()), QPointF(x + 0.5, rect.bottom()), 1);
    context.saveGState();
    static const CVShadowSettings shadow = CVShadowSettingsCreate(0, 1, 2);
    CVStartShadowing(context, &shadow);
    // Moving the origin to the visible top keeps the label in sight when the view is scrolled.
    // After the quarter turn, text x runs down the screen and text y runs to the left, so the
    // label starts 2 units below the visible top and sits left of the line.
    painter->translate(x, visibleTop);
    painter->rotate(90);
    QFont font = painter->font();
    font.setPointSizeF(9);
    painter->setFont(font);
    painter->setPen(CVPageBreakColor());
    painter->drawText(QPointF(2, QFontMetricsF(font).ascent()), pageBoundaryLabel());
    context.restoreGState();
}

} // namespace

QColor CVOutlineView::columnHoleColor()
{
    return QColor(128, 128, 128);
}

// A negative m_forcedFirstResponder means ask the real focus state; 0 forces the unfocused look
// and a positive value the focused one.
bool CVOutlineView::_drawsAsFirstResponder() const
{
    return m_forcedFirstResponder >= 0 ? m_forcedFirstResponder > 0 : ext::shouldDrawAsFirstResponder(this);
}

// Obeys the same override as _drawsAsFirstResponder, but feeds a different choice: the fill alpha
// of selection frames in _drawRows, 0.2 when true and 0.6 when false. The other method picks their
// colour.
bool CVOutlineView::_isOrContainsFirstResponder() const
{
    return m_forcedFirstResponder >= 0 ? m_forcedFirstResponder > 0 : ext::isOrContainsFirstResponder(this);
}

// ---- Redisplay

void CVOutlineView::setNeedsDisplayInRow(CVOutlineRow *row)
{
    if (row)
        setNeedsDisplayInRect(rectForRow(row));
}

// Marks as little as possible for redraw, trying the cases in order: a gradient selection takes
// the whole view, selected items take their visible rows, selected columns take their visible
// strips, and no selection at all takes the whole view again.
void CVOutlineView::setNeedsDisplayInSelectionRect()
{
    if (!window() || !window()->isVisible())
        return;
    if (m_flags.drawsGradientSelection) {
        setNeedsDisplay();
        return;
    }
    // Walks the rows on view, not the selected items, so the cost depends on what is showing and
    // not on the size of the selection.
    if (!m_selectedItems.isEmpty()) {
        QRectF area;
        for (CVOutlineRow *row : rowsDrawingInRect(visibleRect()))
            if (isRowSelected(row))
                area |= row->rowFrameFromColumnToColumn(firstColumn(), lastColumn());
        // The extra unit above and below matches the growth that editorSelectionFrame gives the
        // editor's frame; without it the frame's edges would be left behind on neighbouring rows.
        if (CVOutlineRow *editing = editingRow())
            area |= editing->rowFrameFromColumnToColumn(firstColumn(), lastColumn()).adjusted(0, -1, 0, 1);
        if (!area.isEmpty())
            setNeedsDisplayInRect(area);
        // Item selection leaves here, so the header update at the end is reached just for column
        // selection or none.
        return;
    }
    CVHeaderView *header = headerView();
    if (!m_selectedColumns.empty()) {
        const QRectF visible = visibleRect();
        for (auto &column : m_selectedColumns)
            setNeedsDisplayInRect(QRectF(column->xPosition(), visible.y(), column->width(), visible.height()));
    } else {
        setNeedsDisplay();
    }
    if (header)
        header->update();
}

// ---- Rows and columns that take part

std::vector<CVOutlineRow *> CVOutlineView::rowsDrawingInRect(const QRectF &rect)
{
    // The result lists a parent before its descendants, in top-to-bottom order, and stays empty
    // without a data source or a root row.
    std::vector<CVOutlineRow *> rows;
    if (!m_dataSource || !m_rootRow)
        return rows;
    appendChildrenOfRowDrawingInRectToArray(m_rootRow.get(), rect, rows);
    return rows;
}

// Appends the children of one row that have something to draw in the rect, then descends into
// expanded ones. Because a parent is pushed before its descendants, the parent's selection frame
// is painted first and the children's cells go on top of it.
void CVOutlineView::appendChildrenOfRowDrawingInRectToArray(CVOutlineRow *row, const QRectF &rect,
                                                           std::vector<CVOutlineRow *> &rows)
{
    const auto &children = row->isRootRow() ? row->children() : row->loadedChildren();
    if (children.empty())
        return;
    // Start at the child whose extent reaches the rect's top; the ones above cannot draw.
    int index = 0;
    // The height map is used just when its size agrees with the child list; otherwise the scan
    // starts at 0 and the per-child tests do the skipping, slower but with the same result.
    if (const CVRowHeightMap *map = row->childMap(); map && map->size() == int(children.size())) {
        // The map works in offsets from the top of the children. With children starting at y 100
        // and a rect top of 250, it is asked for the child that ends after 150. The min keeps the
        // index within the list.
        const double start = row->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex);
        if (rect.top() > start)
            index = std::min(map->indexEndingAfter(rect.top() - start), int(children.size()));
    }
    const bool selectionMatters = !m_selectedItems.isEmpty();
    for (; index < int(children.size()); ++index) {
        CVOutlineRow *child = children[size_t(index)].get();
        const double y = child->yPosition();
        // Siblings are stacked downwards, so the first child starting below the rect ends the
        // scan.
        if (y > rect.bottom())
            break;
        if (y + child->heightForAllComponents() < rect.top())
            continue;
        // A row's own parts lie on both sides of its children, so they are tested as two bands.
        // Touching either one puts the row in the list, even if the rect otherwise covers nothing
        // but its children.
        const QRectF upper(rect.x(), y, rect.width(), child->heightFromComponentToComponent(0, 4));
        const QRectF lower(rect.x(), child->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex),
                           rect.width(), child->heightFromComponentToComponent(5, 6));
        const bool added = rect.intersects(upper) || rect.intersects(lower);
        if (added)
            rows.push_back(child);
        // An animated row is not descended into, so its descendants are left out of the list until
        // the animation ends.
        const bool animated = m_expansionAnimation && m_expansionAnimation->row.get() == child;
        if (child->isExpanded() && !animated) {
            // A selected parent frames its children, so it draws from below too.
            if (!added && selectionMatters && isRowSelected(child))
                rows.push_back(child);
            const QRectF band(rect.x(), child->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex),
                              rect.width(), child->storedHeight(CVOutlineRow::CVOutlineRowChildrenComponentIndex));
            // QRectF::intersects is false for rects that merely share an edge or have no height.
            // The second test accepts those, so a rect that just touches the children still
            // reaches them.
            if (rect.intersects(band) || (band.height() > 0 && band.top() <= rect.bottom() && band.bottom() >= rect.top()))
                appendChildrenOfRowDrawingInRectToArray(child, rect, rows);
        }
    }
}

// Finds the first and last columns touching the rect, and how far the rect cuts into each. For
// columns at 0, 100 and 150 with widths 100, 50 and 80, a rect from 120 to 170 gives start 1 with
// offset 20 and end 2 with offset 60. Columns must be ordered left to right.
void CVOutlineView::findStartColumnOffsetEndColumnOffsetForRect(int *start, double *startOffset, int *end,
                                                               double *endOffset, const QRectF &rect) const
{
    const int count = int(m_tableColumns.size());
    // These defaults stand when the rect misses the columns entirely, and then name the full
    // range. With no columns the end is -1, so loops from start to end do not run.
    int s = 0, e = count - 1;
    double so = 0, eo = 0;
    if (count > 0) {
        const CVTableColumn *first = m_tableColumns.front().get();
        const CVTableColumn *last = m_tableColumns.back().get();
        if (!(rect.right() < first->xPosition() || rect.left() >= last->xPosition() + last->width())) {
            for (int i = 0; i < count; ++i) {
                const CVTableColumn *column = m_tableColumns[size_t(i)].get();
                if (column->xPosition() + column->width() > rect.left()) {
                    s = i;
                    // Negative when the rect begins to the left of the first column.
                    so = rect.x() - column->xPosition();
                    break;
                }
            }
            for (int i = count - 1; i >= 0; --i) {
                const CVTableColumn *column = m_tableColumns[size_t(i)].get();
                if (column->xPosition() < rect.right()) {
                    e = i;
                    const double right = column->xPosition() + column->width();
                    // The end offset remains 0 when the rect reaches or passes the column's right
                    // edge.
                    if (rect.right() < right)
                        eo = right - rect.right();
                    break;
                }
            }
        }
    }
    // Any of the four outputs may be null; drawRect, for example, asks for the two indices alone.
    if (start)
        *start = s;
    if (startOffset)
        *startOffset = so;
    if (end)
        *end = e;
    if (endOffset)
        *endOffset = eo;
}

// ---- Backgrounds

void CVOutlineView::_drawOutlineBackgroundColorInRect(QPainter *painter, const QRectF &rect) const
{
    painter->save();
    // Source mode overwrites pixels, alpha included. A translucent background therefore does not
    // build up when the same area is painted again.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(rect, m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Base));
    painter->restore();
}

void CVOutlineView::fillRectWithBackgroundForColumn(QPainter *painter, const QRectF &rect, CVTableColumn *column) const
{
    const QColor color = column ? column->backgroundColor() : QColor();
    // The view's background is needed beneath a column colour that is missing or translucent; an
    // opaque one would cover it completely, so that fill is skipped.
    if (!color.isValid() || color.alpha() != 255)
        _drawOutlineBackgroundColorInRect(painter, rect);
    if (color.isValid())
        fillOver(painter, rect, color);
}

// Paints three zones: column colours from y0 to y1, the plain background from y1 to the bottom of
// the clip, and the hole colour to the right of the columns. If rows end at 300 and the clip at
// 500, the strip from 300 to 500 gets the plain background.
void CVOutlineView::_drawBackgroundColors(QPainter *painter, double y0, double y1, const QRectF &clip, int start, int end)
{
    CVTableColumn *dragged = m_columnDragState ? m_columnDragState->draggedColumn() : nullptr;
    for (int i = start; i <= end && i < int(m_tableColumns.size()); ++i) {
        CVTableColumn *column = m_tableColumns[size_t(i)].get();
        // The hole left by the dragged column is already painted by drawRect and must survive.
        // Skipping here also skips the strip right of the end column, which drawRect fills in that
        // case too.
        if (column == dragged)
            continue;
        QRectF c(column->xPosition(), y0, column->width() + 1, y1 - y0);
        // The extra unit on the right makes room for the grid line at x + width. The first column
        // also takes one unit to its left, with its right edge unchanged.
        if (i == 0)
            c = QRectF(column->xPosition() - 1, y0, column->width() + 2, y1 - y0);
        if (c.intersects(clip)) {
            fillRectWithBackgroundForColumn(painter, c, column);
            if (m_verticalGridColor.isValid() && column != lastColumn())
                painter->fillRect(QRectF(c.right() - 1, c.y(), 1, c.height()), m_verticalGridColor);
        }
        if (y1 < clip.bottom())
            _drawOutlineBackgroundColorInRect(painter, QRectF(c.x(), y1, c.width(), clip.bottom() - y1));
        if (i == end && c.right() < clip.right())
            painter->fillRect(QRectF(c.right(), clip.y(), clip.right() - c.right(), clip.height()), columnHoleColor());
    }
}

// Gives the vertical shift of a row during an expansion animation. With the animated row at y 200
// and a delta of -30, a row at 240 is drawn at 210 while one at 180 stays where it is. Layout
// positions themselves are not touched.
double CVOutlineView::_rowDeltaY(const DrawPass &pass, CVOutlineRow *row) const
{
    return pass.animatedRow && row->yPosition() > pass.animatedRowY ? pass.deltaY : 0;
}

void CVOutlineView::_drawAlternateRowColors(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &clip)
{
    for (CVOutlineRow *row : rows) {
        // The display index comes from the height map: no renumbering of every row per pass.
        if (row->displayIndex() % 2 != 0)
            continue;
        // The band stops at the gap before the children, so an expanded parent does not tint its
        // descendants, which have display indices of their own.
        const QRectF band(clip.x(), row->yPosition() + _rowDeltaY(pass, row), clip.width(),
                          row->yOffsetForComponent(CVOutlineRow::CVOutlineRowChildrenPreGapComponentIndex));
        if (band.intersects(clip))
            fillOver(pass.painter, band, m_alternateColor);
    }
}

namespace {

// Adds up to two fills behind the note: the base style's colour, then a colour that spans the full
// text, which lands on top. Values that are not rich text have neither and are left alone.
void drawInlineNoteBackground(QPainter *painter, CVOutlineRow *row, CVOutlineView *view, const QColor &viewBackground)
{
    CVOutlineViewCellProtocol *note = row->noteCell();
    const CVObjectValue value = note ? note->representedValue() : CVObjectValue();
    CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
    if (!text)
        return;
    const QRectF frame = row->noteFrame(view);
    if (VSStyle *base = text->baseStyle()) {
        const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
        const QColor color = colorValue(base->valueForAttribute(attribute));
        // A colour equal to the attribute's default counts as not set, and one equal to the view's
        // background would add nothing visible.
        if (color.isValid() && color != colorValue(attribute->defaultValue()) && color != viewBackground)
            fillOver(painter, frame, color);
    }
    const QColor whole = ext::fullRangeBackgroundColor(*text);
    if (whole.isValid() && whole != viewBackground)
        fillOver(painter, frame, whole);
}

} // namespace

// Fills a band for rows whose own style sets a background. The band runs the width of the clip,
// not of the row's text, and covers components 0 to 3, leaving the children to their own bands.
void CVOutlineView::_drawRowBackgrounds(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset,
                                        const QRectF &clip)
{
    const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
    const QColor fallback = colorValue(attribute->defaultValue());
    for (CVOutlineRow *row : rows) {
        const QVariant value = m_dataSource->outlineViewGetAttributeItemDepth(this, attribute, row->item(), 0);
        // A pattern fills with its tiles, never with its mean colour.
        const platform::PatternColor pattern = platform::PatternColor::fromValue(value);
        const QColor color = colorValue(value);
        // The equality tests apply to plain colours alone; a pattern is drawn even if its colour
        // value happens to match the default or the background.
        if (pattern.isNull() && (!color.isValid() || color == fallback || color == m_backgroundColor))
            continue;
        const QRectF band(clip.x() + offset.x(), row->yPosition() + offset.y() + _rowDeltaY(pass, row), clip.width(),
                          row->heightFromComponentToComponent(0, 3));
        if (pattern.isNull())
            fillOver(pass.painter, band, color);
        else
            fillOver(pass.painter, band, pattern.brush());
    }
}

// Colours the strip at the left of the outline column. A row without a gutter colour of its own
// takes the base style's, and if that is also unset or the default, nothing is painted for it.
void CVOutlineView::_drawGutterForRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &clip,
                                       const QRectF &frame)
{
    const VSStyleAttribute *attribute = CVItemGutterColorStyleAttribute;
    const QColor fallback = colorValue(attribute->defaultValue());
    QColor baseColor;
    bool baseRead = false;
    for (CVOutlineRow *row : rows) {
        QColor color = colorValue(m_dataSource->outlineViewGetAttributeItemDepth(this, attribute, row->item(), 0));
        if (!color.isValid() || color == fallback) {
            // The base style is looked up at most once per pass. A separate flag is needed because
            // an invalid colour is a legitimate answer and could not serve as the not-yet-read
            // mark.
            if (!baseRead) {
                VSStyle *base = m_dataSource->outlineViewBaseStyle(this);
                baseColor = base ? colorValue(base->valueForAttribute(attribute)) : QColor();
                baseRead = true;
            }
            color = baseColor;
        }
        if (!color.isValid() || color == fallback)
            continue;
        const double d = _rowDeltaY(pass, row);
        const double w = row->gutterWidthInView(this) + 1;
        // Covers the row from its top down to where its children begin. The gap after the children
        // is a second piece, painted below, so that the children's stretch between the two is left
        // to the rows in it.
        const QRectF data(frame.x(), row->yPosition() + d, w,
                          row->yOffsetForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex));
        if (data.intersects(clip))
            fillOver(pass.painter, data, color);
        const double postGap = row->storedHeight(CVOutlineRow::CVOutlineRowPostGapComponentIndex);
        if (postGap > 0) {
            const QRectF post(frame.x(), row->yPositionForComponent(CVOutlineRow::CVOutlineRowPostGapComponentIndex) + d,
                              w, postGap);
            if (post.intersects(clip))
                fillOver(pass.painter, post, color);
        }
    }
}

// ---- Grids

void CVOutlineView::_drawVerticalGrid(QPainter *painter, double y0, double y1, const QRectF &clip, int start, int end)
{
    if (!m_verticalGridColor.isValid())
        return;
    // Starts one column early because a column's line lies just past its right edge. With column 0
    // from 0 to 100 and a rect starting at 100, start is 1, yet the line at 100 belongs to column
    // 0 and would be lost.
    for (int i = start > 0 ? start - 1 : start; i <= end && i < int(m_tableColumns.size()); ++i) {
        CVTableColumn *column = m_tableColumns[size_t(i)].get();
        if (column == lastColumn() || (m_columnDragState && column == m_columnDragState->draggedColumn()))
            continue;
        const QRectF band(column->xPosition(), y0, column->width() + 1, y1 - y0);
        if (band.intersects(clip))
            painter->fillRect(QRectF(column->xPosition() + column->width(), y0, 1, y1 - y0), m_verticalGridColor);
    }
}

// Draws a line along the top of each listed row except the animated one; drawRect adds the closing
// line below the last row. The caller must have checked that the grid colour is valid.
void CVOutlineView::_drawHorizontalGridForRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset,
                                               const QRectF &clip)
{
    for (CVOutlineRow *row : rows) {
        if (row == pass.animatedRow)
            continue;
        pass.painter->fillRect(
            QRectF(clip.x(), row->yPosition() + offset.y() + _rowDeltaY(pass, row), clip.width(), 1),
            m_horizontalGridColor);
    }
}

// ---- The pass

void CVOutlineView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double scale = pointScale();
    const QRectF visible = visibleRect();
    // Scaling comes before translating, so the translation is read in view units. In the other
    // order the scroll offset would be applied as unscaled pixels.
    painter.scale(scale, scale);
    painter.translate(-visible.topLeft());
    const QRectF dirty(event->rect());
    // Undoes the painter's mapping for the dirty rect. At scale 2 with the visible area starting
    // at (0, 300), a dirty rect of (40, 100, 200, 50) becomes (20, 350, 100, 25).
    drawRect(&painter, QRectF(visible.x() + dirty.x() / scale, visible.y() + dirty.y() / scale, dirty.width() / scale,
                              dirty.height() / scale));
    // Collecting the visible rows again costs a walk, so it is done just while tracing is enabled.
    // A first index of -1 reports that no rows were showing.
    if (platform::StartupTrace::enabled()) {
        const std::vector<CVOutlineRow *> rows = rowsDrawingInRect(visible);
        platform::StartupTrace::rowsPainted(int(rows.size()), rows.empty() ? -1 : rows.front()->displayIndex(),
                                            window()->windowTitle());
    }
    m_paintedOnce = true;
    // The exchange clears the flag as it reads it, so one request for idle measuring is scheduled
    // once and not after each paint.
    if (std::exchange(m_idleWaitsForPaint, false))
        scheduleIdleMeasuring();
}

// Paints the layers in order, each over the last, so moving a call changes what covers what.
// Layout and measuring come before anything that reads row positions, and column picking comes
// before anything that loops from start to end.
void CVOutlineView::drawRect(QPainter *painter, const QRectF &requested)
{
    QRectF rect = requested;
    platform::GraphicsContext context(painter);
    DrawPass pass;
    pass.painter = painter;
    // Both the view and the painter must be aimed at the screen; either one saying otherwise
    // switches the pass to print rules.
    pass.toScreen = isDrawingToScreen() && ext::isDrawingToScreen(painter);
    // A pending layout runs first (a live resize waits for its end).
    if (m_flags.needsLayout && !m_flags.isInLiveResize)
        layoutCellsIfNecessary();
    // Pattern colours line up with the view's origin whatever part redraws.
    CVSetPatternColorReferencePoint(bounds().topLeft(), this);
    // Besides saving work, this return protects the code below, which dereferences the last column
    // without a check.
    if (m_tableColumns.empty()) {
        _drawOutlineBackgroundColorInRect(painter, rect);
        return;
    }
    // The edited cell's frame reaches outside its row: it is drawn whole.
    if (m_flags.isEditing && editingRow()) {
        const QRectF editor = editorSelectionFrame();
        if (editor.intersects(rect))
            rect |= editor;
    }
    const CVTableColumn *last = lastColumn();
    // Row bands stop one unit past the last column. With columns ending at 400 and a rect reaching
    // 600, clip ends at 401 and the rest keeps the hole colour. The max gives a zero width when
    // the rect lies wholly to the right.
    const double clipRight = std::min(rect.right(), double(last->xPosition() + last->width() + 1));
    const QRectF clip(rect.x(), rect.y(), std::max(0.0, clipRight - rect.x()), rect.height());
    // Rows below an expanding or collapsing row are drawn moved by the animation.
    if (m_expansionAnimation) {
        ExpansionAnimation &animation = *m_expansionAnimation;
        pass.animatedRow = animation.row.get();
        pass.animatedRowY = animation.rowY;
        // The delta is computed once and stored in both places, so the rows in this pass share a
        // single shift even though the animation moves on.
        animation.deltaY = _expansionAnimationDeltaY();
        pass.deltaY = animation.deltaY;
    }
    // Rows are measured before their frames are read.
    _measureRowsIn(rect.top(), rect.bottom());
    int start = 0, end = 0;
    findStartColumnOffsetEndColumnOffsetForRect(&start, nullptr, &end, nullptr, rect);
    // Holes where the dragged column was and where a sliding one goes.
    if (m_columnDragState) {
        const QRectF b = bounds();
        // Painted before the column backgrounds, which skip the dragged column and so leave this
        // hole visible.
        if (CVTableColumn *dragged = m_columnDragState->draggedColumn()) {
            const int index = indexOfTableColumn(dragged);
            if (index >= start && index <= end) {
                painter->fillRect(QRectF(dragged->xPosition() - 1, b.y(), dragged->width() + 2, b.height()), columnHoleColor());
                const double lastRight = last->xPosition() + last->width();
                if (rect.right() > lastRight)
                    painter->fillRect(QRectF(lastRight, b.y(), rect.right() - lastRight, b.height()), columnHoleColor());
            }
        }
        if (CVTableColumn *sliding = m_columnDragState->slidingColumn()) {
            const int index = indexOfTableColumn(sliding);
            if (index >= start && index <= end)
                painter->fillRect(QRectF(m_columnDragState->slidingColumnFinalXPosition() - 1, b.y(), sliding->width() + 2,
                                         b.height()),
                                  columnHoleColor());
        }
    }
    const double allHeight = m_rootRow ? m_rootRow->heightForAllComponents() : 0;
    // Column colours and vertical lines end at the last row when the rows are shorter than the
    // rect.
    const double bottom = std::min(rect.bottom(), allHeight);
    if (m_flags.shouldDrawOtherBackgroundColors)
        _drawBackgroundColors(painter, rect.top(), bottom, rect, start, end);
    else
        _drawOutlineBackgroundColorInRect(painter, rect);
    // Collected after measuring, since heights decide which rows fall in the rect, and then shared
    // by the layers below so that they agree on the set.
    const std::vector<CVOutlineRow *> rows = rowsDrawingInRect(rect);
    // The alternation reads display indices from the height map: no numbering pass.
    if (m_alternateColor.isValid() && m_flags.shouldDrawAlternateRowColors)
        _drawAlternateRowColors(pass, rows, clip);
    if (m_flags.shouldDrawOtherBackgroundColors && m_dataSource) {
        _drawRowBackgrounds(pass, rows, QPointF(), clip);
        const int outlineIndex = outlineColumnIndex();
        if (m_outlineColumn && outlineIndex >= start && outlineIndex <= end)
            _drawGutterForRows(pass, rows, clip,
                               QRectF(m_outlineColumn->xPosition() - 1, rect.top(), m_outlineColumn->width() + 2,
                                      rect.bottom()));
    }
    // Printed: a box round the page; on screen: a line under the last row.
    if (!pass.toScreen) {
        const QRectF b = bounds();
        // The box follows the view's bounds and not the dirty rect, with its right and bottom
        // lines pulled in by one unit to stay inside.
        if (m_horizontalGridColor.isValid()) {
            painter->fillRect(QRectF(b.x(), b.y(), b.width(), 1), m_horizontalGridColor);
            painter->fillRect(QRectF(b.x(), b.bottom() - 1, b.width(), 1), m_horizontalGridColor);
        }
        if (m_verticalGridColor.isValid()) {
            painter->fillRect(QRectF(b.x(), b.y(), 1, b.height()), m_verticalGridColor);
            painter->fillRect(QRectF(b.right() - 1, b.y(), 1, b.height()), m_verticalGridColor);
        }
    } else if (m_horizontalGridColor.isValid()) {
        painter->fillRect(QRectF(rect.x(), allHeight, clip.width(), 1), m_horizontalGridColor);
    }
    // _drawBackgroundColors has drawn these lines already, but alternate colours and row
    // backgrounds run across the full clip and may have covered them, so they are drawn again on
    // top.
    _drawVerticalGrid(painter, rect.top(), bottom, rect, start, end);
    if (m_horizontalGridColor.isValid())
        _drawHorizontalGridForRows(pass, rows, QPointF(), clip);
    std::vector<VSStyle *> highlightStyles;
    if (m_flags.showRowStyles || m_flags.isDraggingStyleDestination)
        highlightStyles = highlightStyleSet();
    // The selection shows on screen only, and not while a column's style is the drop target.
    const bool columnStyleDestination = m_styleDragDestination.column() && !m_styleDragDestination.item();
    // Gradient selections have their own painter below. Frames are also dropped during an
    // expansion, when rows are drawn away from the positions their layout gives.
    bool showSelection = pass.toScreen && !m_expansionAnimation && !m_flags.drawsGradientSelection && !columnStyleDestination;
    if (m_flags.drawsGradientSelection && pass.toScreen && !m_expansionAnimation)
        _drawGradientSelectionInRect(painter, rect);
    _drawRows(pass, rows, QPointF(), clip, start, end, highlightStyles, QRectF(), showSelection);
    // Column selection gives way while an item is the target of a style drag.
    if (!m_styleDragDestination.item())
        _drawSelectedColumnsInRect(painter, rect, start, end);
    if (_drawsHorizontalPageBreaks())
        _drawHorizontalPageBreakIndicators(painter, rect);
    if (m_flags.showRowStyles || m_flags.isDraggingStyleDestination)
        _drawRowStylesShelf(pass, rows, rect, clip);
    // Where dragged rows would go.
    if (m_flags.isDraggingRowDestination && m_flags.isDraggingDestinationAcceptable && m_rowDragDestination &&
        !_drawDropOnIndicatorForRow(m_rowDragDestination->destinationRow()))
        m_rowDragDestination->drawDraggingIndication(painter);
    // The dragged column's picture follows the pointer.
    if (m_columnDragState)
        m_columnDragState->drawCachedColumnInView(painter, this);
    // The hover driver frames its valid rect when hover debugging is on.
    _drawDebugHover(painter);
}

// Draws selection feedback, cells and notes for the given rows. drawRect passes the visible
// columns, the shelf passes the outline column alone with its flag set, and the drag image passes
// one row with an offset. The list order matters, since a parent's frame must lie under its
// children's cells.
void CVOutlineView::_drawRows(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, QPointF offset, const QRectF &clip,
                              int start, int end, const std::vector<VSStyle *> &highlightStyles, const QRectF &stylesRect,
                              bool showSelection)
{
    QPainter *painter = pass.painter;
    // Set by _drawRowStylesShelf for the length of its call. It turns off note backgrounds,
    // selection feedback, summary fills and notes, and turns on the dividers.
    const bool shelf = m_flags.currentlyDrawingRowStyles;
    // Selection inputs, once per walk.
    const QColor alternate = alternateSelectedColor(this);
    const QColor viewColor = _drawsAsFirstResponder() ? alternate : secondarySelectedColor();
    const QColor secondary = secondarySelectedColor();
    const double focusedAlpha = _isOrContainsFirstResponder() ? 0.2 : 0.6;
    CVOutlineRow *dropRow = nullptr;
    bool dropItemSelected = false;
    if (!m_styleDragDestination.isEmpty() && m_styleDragDestination.item() && m_styleDragDestination.depth() == 0) {
        // Passing false asks for no new row, so the result can be null; no row in the list then
        // counts as the drop row.
        dropRow = rowForItemCreateIfNecessary(m_styleDragDestination.item(), false);
        dropItemSelected = isItemSelected(m_styleDragDestination.item());
    }
    // A selected row none of whose ancestors is selected: asked of the rows
    // drawn only, so a pass with every row selected costs what it shows.
    auto isTopSelected = [this](CVOutlineRow *row) {
        for (CVOutlineRow *ancestor = row->parent(); ancestor && !ancestor->isRootRow(); ancestor = ancestor->parent())
            if (isRowSelected(ancestor))
                return false;
        return true;
    };
    // Built before the loop because the influence test below needs the same list for row after
    // row.
    VSStyle::StyleList highlights;
    for (VSStyle *style : highlightStyles)
        highlights.append(platform::Ref<VSStyle>(style));
    // A set, so that checking a row against the dragged items does not scan the whole list for
    // each one.
    QSet<const Item *> dragging;
    for (Item *item : m_draggingItems)
        dragging.insert(item);
    CVRowSelectionCell *cell = m_selectionCell.get();
    // One selection cell is shared by the frames drawn here. Alpha and bottom style are set per
    // call, and the bottom style goes back to 0 so that it does not carry over to the next user.
    // Without a cell nothing is framed.
    auto frameWith = [&](const QRectF &frame, double alpha, int bottomStyle, const QColor &color) {
        if (!cell)
            return;
        cell->setFillAlpha(float(alpha));
        cell->setBottomStyle(bottomStyle);
        cell->drawWithFrameInViewSelectionColor(painter, frame, this, color);
        cell->setBottomStyle(0);
    };
    const bool gradient = m_flags.drawsGradientSelection;

    for (CVOutlineRow *row : rows) {
        if (row == pass.animatedRow)
            continue;
        // The row's code below keeps using layout coordinates; the translation moves the result.
        // It is undone by the restore at the end of the loop body, so no early continue may be
        // added between the two.
        const QPointF rowOffset(offset.x(), offset.y() + _rowDeltaY(pass, row));
        painter->save();
        painter->translate(rowOffset);
        const bool selected = isRowSelected(row);
        const bool editedRow = m_flags.isEditing && row == editingRow();
        // The inline note's background: its text's base style, then a colour over all its text.
        if (m_flags.shouldDrawOtherBackgroundColors && !shelf && row->shouldDrawInlineNote() && m_dataSource)
            drawInlineNoteBackground(painter, row, this, m_backgroundColor);
        // A forced page break, on screen only.
        if (pass.toScreen && m_dataSource) {
            const QVariant force = m_dataSource->outlineViewGetAttributeItemDepth(
                this, static_cast<const VSStyleAttribute *>(CVItemForcePageBreakStyleAttribute), row->item(), 0);
            if (force.toBool()) {
                const double y = row->yPosition() + 0.5;
                platform::GraphicsContext context(painter);
                CVDrawPageBreakPath(context, QPointF(clip.x(), y), QPointF(clip.x() + clip.width(), y), 1);
            }
        }
        // Selection feedback.
        if (!shelf) {
            const bool draggedHere = !gradient && dragging.contains(row->item());
            const bool rightClicked = row == m_rightClickedRow.get();
            const bool dropOn = _drawDropOnIndicatorForRow(row);
            // Marks an unselected row that is being dragged, right-clicked or dropped on. This
            // comes before the showSelection test, so the mark appears even when ordinary
            // selection frames are off, as with the gradient style.
            if (!selected && (draggedHere || rightClicked || dropOn)) {
                QRectF frame = row->selectionFrameIncludingChildren(false);
                // Grows the frame by a unit left, right and above. A frame of (10, 20, 100, 30)
                // becomes (9, 19, 102, 31), so its bottom edge stays at 50.
                if (gradient)
                    frame = QRectF(frame.x() - 1, frame.y() - 1, frame.width() + 2, frame.height() + 1);
                frameWith(frame, gradient ? 0.2 : 0, 0, viewColor);
            } else if (showSelection) {
                // True when the row's style is affected by one of the highlighted styles; such a
                // row is framed although it is not selected.
                bool influenced = false;
                if (!highlights.isEmpty() && m_dataSource)
                    if (VSStyle *style = m_dataSource->outlineViewStyleForItemDepth(this, row->item(), 0))
                        influenced = style->isInfluencedByAnyOfStyles(highlights);
                const bool isDrop = row == dropRow;
                if (selected || editedRow || isDrop || influenced) {
                    // The colour is picked in order of strength: the drop row gets the highlight
                    // colour, a selected row gets it if the drop item is itself selected, and
                    // other rows go grey while a destination exists unless a highlighted style
                    // influences them.
                    const bool hasDestination = !m_styleDragDestination.isEmpty() || m_styleDragDestination.column();
                    QColor color;
                    if (isDrop)
                        color = alternate;
                    else if (selected && hasDestination)
                        color = dropItemSelected ? alternate : secondary;
                    else
                        color = hasDestination && !influenced ? secondary : viewColor;
                    // Dragging onto a style overrides whatever was picked above.
                    if (m_flags.isDraggingStyleDestination)
                        color = secondary;
                    // While a row is edited the frame hugs the editor instead of the row, with no
                    // fill, unless a style drag is showing its target.
                    if (editedRow && !hasDestination) {
                        frameWith(editorSelectionFrame(), 0, 0, color);
                    } else if (selected && row->isExpanded() && isTopSelected(row)) {
                        // An expanded selected row gets two frames: a filled one round its own
                        // part, then an unfilled one that takes in the children. Limiting this to
                        // the topmost selected ancestor avoids nested outlines when descendants
                        // are selected too.
                        frameWith(row->selectionFrameIncludingChildren(false), focusedAlpha, 1, color);
                        frameWith(row->selectionFrameIncludingChildren(true), 0, 0, color);
                    } else if (selected || !m_styleDragDestination.column()) {
                        frameWith(row->selectionFrameIncludingChildren(false), focusedAlpha, 0, color);
                    }
                    if (isDrop || (selected && dropItemSelected)) {
                        CVTableColumn *noteColumn = noteTextColumn();
                        // When the target is the note column, the frame goes round the inline
                        // note, and a row without one gets no extra frame. Other targets frame the
                        // row's data.
                        const bool noteTarget = noteColumn && m_styleDragDestination.column()
                                                && m_styleDragDestination.column() == noteColumn->identifier();
                        if (!noteTarget)
                            frameWith(row->dataSelectionFrame(), focusedAlpha, 0, alternate);
                        else if (row->shouldDrawInlineNote())
                            frameWith(row->noteFrame(this), focusedAlpha, 0, alternate);
                    }
                }
            }
        }
        // Cells.
        ensureRowMeasured(row);
        for (int i = start; i <= end && i < int(m_tableColumns.size()); ++i) {
            CVTableColumn *column = m_tableColumns[size_t(i)].get();
            if (m_columnDragState && column == m_columnDragState->draggedColumn())
                continue;
            CVOutlineViewCellProtocol *dataCell = row->cellForColumn(column);
            if (!dataCell)
                continue;
            const QRectF frame = row->dataCellFrameInColumn(column);
            // On paper a clip hides text but a PDF keeps it for search and
            // copy: a cell wholly off the page (a parent's, over its
            // children on the next page) is not drawn at all.
            if (!pass.toScreen && !frame.intersects(clip))
                continue;
            // Marks the summary cells of parent rows in columns whose parent values cannot be
            // edited. Selected rows are left out unless they are being edited, so the fill does
            // not mix with the selection colour.
            if (!shelf && (!selected || editedRow) && column->shouldShowSummaryValues() && !column->canEditNonLeafValues()
                && !row->isLeaf() && pass.toScreen)
                fillOver(painter, row->cellFrameFromComponentToComponentInColumn(1, 1, column), summaryFillColor());
            const bool editingThis = editedRow && column == editingColumn();
            // The field editor draws the text it covers; a cell edited without one draws itself.
            if (editingThis && column != m_outlineColumn.get() && m_currentFieldEditor)
                continue;
            // Placed after the fill and the editing test: a parent row has nothing to show in a
            // column without summaries.
            if (!row->isLeaf() && !column->shouldShowSummaryValues())
                continue;
            if (column == m_outlineColumn.get())
                if (auto *outlineCell = dynamic_cast<CVOutlineCell *>(dataCell))
                    outlineCell->setShouldDrawTitle(!editingThis);
            if (auto *note = dynamic_cast<CVNoteCell *>(dataCell); note && m_dataSource)
                note->setDrawExpanded(m_dataSource->outlineViewIsNoteExpanded(this, row->item()));
            // The cell is told its row, selection and editing state just before drawing; the order
            // matters to cells that set up their look from it.
            dataCell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(this, row->cellHost(), selected,
                                                                                 gradient && selected, editingThis);
            drawCell(painter, dataCell, frame, this, row, column);
        }
        // The inline note.
        if (!shelf && row->shouldDrawInlineNote() && !(editedRow && editingColumn() == noteTextColumn())) {
            CVOutlineViewCellProtocol *note = row->noteCell();
            // Applies the cells' paper rule to notes: one wholly outside the clip is dropped
            // rather than clipped.
            if (note && !pass.toScreen && !row->noteFrame(this).intersects(clip))
                note = nullptr;
            if (note && !note->representedValue().stringValue().isEmpty()) {
                note->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(this, row->cellHost(), selected,
                                                                                 gradient && selected, false);
                drawCell(painter, note, row->noteFrame(this), this, row, noteTextColumn());
            }
        }
        // The shelf's divider under each row.
        if (shelf)
            drawStyleDivider(painter, stylesRect, row->yPosition());
        painter->restore();
    }
}

// ---- Row-styles shelf

void CVOVDrawStyleShelfBorders(QPainter *painter, const QRectF &rect)
{
    const QColor border(0, 0, 0, int(0.25 * 255 + 0.5));
    fillOver(painter, QRectF(rect.x(), rect.y(), 1, rect.height()), border);
    fillOver(painter, QRectF(rect.right() - 1, rect.y(), 1, rect.height()), border);
}

// Places the shelf inside the outline column, mirroring the styles' right margin on their left.
// With the column ending at 300 and the styles from 240 to 290, the gap is 10 and the shelf runs
// from 230 to 300. Without an outline column the rect is empty.
QRectF CVOutlineView::rowStylesShelfRectForRect(const QRectF &rect) const
{
    if (!m_outlineColumn)
        return QRectF();
    // The styles the header shows: the column titles' style, then one per level below the root.
    int count = 0;
    if (m_dataSource) {
        if (!m_dataSource->outlineViewCreateColumnTitleSelection(const_cast<CVOutlineView *>(this)).isEmpty())
            ++count;
        if (m_rootRow) {
            const unsigned depth =
                m_dataSource->outlineViewStyleDepthForItem(const_cast<CVOutlineView *>(this), m_rootRow->item());
            // A depth of 4 adds 3 styles; depths of 0 and 1 add none. Testing before subtracting
            // keeps the unsigned value from wrapping.
            count += depth > 1 ? int(depth) - 1 : 0;
        }
    }
    CVHeaderView *header = headerView();
    // Without a header view, a frame 20 units high at the column's position stands in for the
    // header cell.
    const QRectF headerFrame = header ? header->headerCellFrameForTableColumn(m_outlineColumn.get())
                                      : QRectF(m_outlineColumn->xPosition(), 0, m_outlineColumn->width(), 20);
    const QRectF styles = CVRowStylesCell::stylesRectForBoundsStyleCount(headerFrame, count);
    const double columnRight = m_outlineColumn->xPosition() + m_outlineColumn->width();
    const double gap = columnRight - styles.right();
    return QRectF(styles.x() - gap, rect.top(), columnRight - styles.x() + gap, rect.height());
}

void CVOutlineView::_drawRowStylesShelf(DrawPass &pass, const std::vector<CVOutlineRow *> &rows, const QRectF &rect,
                                        const QRectF &clip)
{
    const QRectF shelf = rowStylesShelfRectForRect(rect);
    if (shelf.isEmpty())
        return;
    QPainter *painter = pass.painter;
    fillOver(painter, shelf, QColor(0, 0, 0, int(0.1 * 255 + 0.5)));
    const int outline = outlineColumnIndex();
    // The flag must be raised before the row walk and cleared right after it; left on, the next
    // normal pass would lose its selection and notes.
    m_flags.currentlyDrawingRowStyles = true;
    _drawRows(pass, rows, QPointF(), clip, outline, outline, {}, shelf, false);
    m_flags.currentlyDrawingRowStyles = false;
    // The row walk puts a divider at each row's y, so the lower edge of the last row needs this
    // one.
    drawStyleDivider(painter, shelf, m_rootRow ? m_rootRow->heightForAllComponents() : 0);
    CVOVDrawStyleShelfBorders(painter, shelf);
}

// ---- Page breaks

void CVOutlineView::_drawHorizontalPageBreakIndicators(QPainter *painter, const QRectF &rect)
{
    if (!m_dataSource)
        return;
    const double pageWidth = m_dataSource->outlineViewPageWidth(this);
    if (pageWidth <= 0)
        return;
    const double visibleTop = visibleRect().top();
    for (size_t c = 0; c < m_tableColumns.size(); ++c) {
        CVTableColumn *column = m_tableColumns[c].get();
        if (!column->prints())
            continue;
        const unsigned count = column->pageBreakOffsetCount();
        for (unsigned i = 0; i < count; ++i) {
            // Turns a print position into a view position. A break at 700 in a column that prints
            // from 500 and shows at x 40 lands at 700 - 500 + 40 = 240.
            double x = column->pageBreakOffsetAtIndex(i) - column->printLocation() + column->xPosition();
            // The remainder tells how far past a page edge the column ends. With pages 400 wide
            // and a column printing from 500, a width of 299 gives 800 and a remainder of 0, while
            // 300 gives 801 and a remainder of 1, which moves the line one unit left.
            const double r = std::fmod(column->printLocation() + column->width() + 1, pageWidth);
            if (r > 0.1)
                x -= 1;
            // The final break of the last column is drawn just when the remainder is below 1, that
            // is, when the column ends at a page edge.
            if (c + 1 == m_tableColumns.size() && i + 1 == count && std::abs(r) >= 1)
                continue;
            painter->save();
            drawHorizontalPageBreakIndicator(painter, x, rect, visibleTop);
            painter->restore();
        }
    }
}

// ---- Editing frame and drag image

QRectF CVOutlineView::editorSelectionFrame()
{
    CVOutlineRow *row = editingRow();
    CVTableColumn *column = editingColumn();
    // With no edit under way the result is an empty rect, which intersects nothing, so callers can
    // use it unchecked.
    if (!row || !column)
        return QRectF();
    // The frames read below depend on the row's height, so it has to be measured first.
    ensureRowMeasured(row);
    if (column == noteTextColumn())
        return row->noteFrame(this);
    const QRectF cellFrame = row->dataCellFrameInColumn(column);
    CVOutlineViewCellProtocol *cell = row->cellForColumn(column);
    QRectF frame = cell ? cell->editorFrameForRect(cellFrame) : cellFrame;
    // A checkbox takes the full column width. setX moves the left edge and keeps the right one,
    // changing the width, so setWidth must come after it. The top is raised by one unit and the
    // bottom stays.
    if (dynamic_cast<CVCheckboxCell *>(cell)) {
        frame.setX(column->xPosition());
        frame.setWidth(column->width());
        frame.setTop(frame.top() - 1);
    } else {
        frame.adjust(0, -1, 0, 1);
    }
    // Falls back to the cell's own frame if the editor frame has collapsed to nothing.
    if (frame.width() <= 0 || frame.height() <= 0)
        frame = cellFrame;
    return frame;
}

// Renders one row as a translucent silhouette for dragging. A null row or a view without columns
// gives a null image, and rowFrame is then left untouched.
QImage CVOutlineView::dragImageForRowRowFrame(CVOutlineRow *row, QRectF *rowFrame)
{
    if (!row || m_tableColumns.empty())
        return QImage();
    ensureRowMeasured(row);
    int start = 0, end = 0;
    findStartColumnOffsetEndColumnOffsetForRect(&start, nullptr, &end, nullptr, visibleRect());
    const QRectF f = row->rowFrameFromComponentToComponentFromColumnToColumn(1, 3, m_tableColumns[size_t(start)].get(),
                                                                               m_tableColumns[size_t(end)].get());
    double indent = m_leftMarginWidth + row->indentation();
    if (m_outlineColumn)
        indent += m_outlineColumn->xPosition();
    // Optional output, in view coordinates: the row's frame moved right by the margin, the
    // indentation and the outline column's position.
    if (rowFrame)
        *rowFrame = QRectF(f.x() + indent, f.y(), f.width(), f.height());
    // Rounded up so that a fractional edge is not cut off, and kept at 1 or more because a
    // zero-sized QImage is null and cannot be painted on.
    const QSize size(std::max(1, int(std::ceil(f.width()))), std::max(1, int(std::ceil(f.height()))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the masking step below depends on the untouched
    // ones being transparent.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const QRectF clip(-indent, 0, f.width(), f.height());
        DrawPass pass;
        pass.painter = &painter;
        // Screen rules keep _drawRows from dropping cells by the paper clip test. The animation
        // fields stay at their defaults, so the row is not shifted.
        pass.toScreen = true;
        painter.translate(0, 0);
        // The offset brings the row's data part to the top of the image and moves it left by the
        // indent, so the text starts near the left edge.
        _drawRows(pass, {row}, QPointF(-indent, -row->yPositionForComponent(CVOutlineRow::CVOutlineRowDataComponentIndex)),
                  clip, start, end, {}, QRectF(), false);
        // SourceIn keeps the shape and replaces the colour: an opaque pixel becomes black with
        // alpha 128, and a transparent one stays transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, f.width(), f.height()), QColor(0, 0, 0, 128));
    }
    return image;
}

void CVOutlineView::_drawDebugHover(QPainter *painter)
{
    if (!CVHoverDriver::debugHover())
        return;
    CVHover *hover = CVHoverDriver::shared().currentHover();
    // The hover driver is shared between views, so a hover belonging to another one is ignored
    // here.
    if (!hover || hover->view() != this)
        return;
    painter->save();
    painter->setPen(QPen(Qt::red, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(hover->validRect());
    painter->restore();
}
