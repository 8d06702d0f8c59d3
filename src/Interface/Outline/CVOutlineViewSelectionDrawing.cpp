/*
 * Paints the outline's selection and its drop feedback: selected rows as gradient blocks, selected
 * columns as tinted frames with rounded bottoms, and a test for when a drop is shown on the row
 * itself. Row drops are read from m_rowDragDestination and style drops from
 * m_styleDragDestination; a set style destination takes over from the plain selection both in the
 * highlighted styles and in the column colours. Colours start from the palette's Active highlight
 * and turn grey when the view does not draw as first responder.
 */
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVRowDragDestination.h"

#include "Extensions/Views/DrawingUtilities.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

std::vector<VSStyle *> CVOutlineView::highlightStyleSet()
{
    std::vector<VSStyle *> styles;
    auto add = [&](VSStyle *style) {
        // Null styles are dropped and a repeated style is kept once, at the place where it was
        // first met.
        if (style && std::find(styles.begin(), styles.end(), style) == styles.end())
            styles.push_back(style);
    };
    // The column is tested beside isEmpty(), so a destination that names a column counts as set
    // whatever isEmpty() reports.
    if (m_styleDragDestination.isEmpty() && !m_styleDragDestination.column()) {
        for (VSStyle *style : selectedStyles())
            add(style);
    } else {
        add(styleForSelection(m_styleDragDestination));
    }
    return styles;
}

platform::AttributeDictionary CVOutlineView::highlightedControlTextAttributes() const
{
    // An empty dictionary leaves the text colours alone. A gradient view gets the highlighted text
    // colour even without focus.
    if (!m_flags.drawsGradientSelection && !_isOrContainsFirstResponder())
        return {};
    static const platform::AttributeDictionary attributes{
        {platform::ForegroundColorAttributeName, QVariant::fromValue(palette().color(QPalette::Active, QPalette::HighlightedText))}};
    return attributes;
}

bool CVOutlineView::_drawDropOnIndicatorForRow(CVOutlineRow *row)
{
    // Only a gradient view shows a drop into a row as the row itself.
    if (!m_flags.drawsGradientSelection || !row || !m_rowDragDestination || row != m_rowDragDestination->destinationRow())
        return false;
    const unsigned index = m_rowDragDestination->destinationIndex();
    // A top-level row accepts index 0 even when it is expanded. A deeper row goes on to the test
    // for visible children, and any other index, such as 2, is refused.
    if (row->parent() == m_rootRow.get() && index == 0)
        return true;
    if (index != 0)
        return false;
    // An expanded row with children would show index 0 as a gap above its first child. Without a
    // data source no row counts as expanded.
    return !row->hasChildren() || !m_dataSource || !m_dataSource->outlineViewIsItemExpanded(this, row->item());
}

void CVOutlineView::_drawGradientSelectionInRect(QPainter *painter, const QRectF &rect)
{
    QColor base = palette().color(QPalette::Active, QPalette::Highlight).toRgb();
    float hue = 0, s = 0, b = 0, alpha = 1;
    base.getHsvF(&hue, &s, &b, &alpha);
    QColor light = QColor::fromHsvF(hue, std::max(0.f, s - 0.12f), std::min(1.f, b + 0.3f), alpha);
    // Saturation of 0.04 or less drops to 0, so a grey highlight is not tinted by the added 0.12.
    // With s 0.6 and b 0.8, light becomes 0.48 and 1 (capped from 1.1), and dark becomes 0.72 and
    // 0.755.
    QColor dark = QColor::fromHsvF(hue, s > 0.04f ? std::min(1.f, s + 0.12f) : 0.f, std::max(0.f, b - 0.045f), alpha);
    if (!_drawsAsFirstResponder()) {
        // Away from the key window the gradient turns grey.
        auto grey = [](const QColor &color) {
            const int g = qGray(color.rgb());
            return QColor(g, g, g, color.alpha());
        };
        base = grey(base);
        light = grey(light);
        dark = grey(dark);
    }
    CVTableColumn *first = firstColumn();
    CVTableColumn *last = lastColumn();
    if (!first)
        return;
    auto paintBlock = [&](CVOutlineRow *top, CVOutlineRow *bottom) {
        // Uniting the first and last row's frames covers the whole run, and the block is then
        // widened by one unit on each side.
        QRectF block = top->rowFrameFromComponentToComponentFromColumnToColumn(0, 1, first, last)
                       | bottom->rowFrameFromComponentToComponentFromColumnToColumn(0, 1, first, last);
        block = QRectF(block.x() - 1, block.y(), block.width() + 2, block.height());
        if (!block.intersects(rect))
            return;
        // A block at y 100 with height 40 gets a base-coloured line from 100 to 101 and the
        // gradient from 101 to 140.
        painter->fillRect(QRectF(block.x(), block.y(), block.width(), 1), base);
        const QRectF rest(block.x(), block.y() + 1, block.width(), block.height() - 1);
        painter->fillRect(rest, CVLinearColorGradient(rest.topLeft(), rest.bottomLeft(), light, dark));
    };
    CVOutlineRow *runStart = nullptr, *runEnd = nullptr;
    // Walks the rows in the full bounds, not just in rect, so a run keeps its real ends and its
    // gradient does not restart at the edge of a partial repaint. Selected rows 2, 3, 4 and 6 give
    // two blocks.
    for (CVOutlineRow *row : rowsDrawingInRect(bounds())) {
        if (isRowSelected(row)) {
            if (!runStart)
                runStart = row;
            runEnd = row;
        } else if (runStart) {
            paintBlock(runStart, runEnd);
            runStart = runEnd = nullptr;
        }
    }
    // A run that reaches the last row has no unselected row after it to close it.
    if (runStart)
        paintBlock(runStart, runEnd);
}

void CVOutlineView::_drawSelectedColumnsInRect(QPainter *painter, const QRectF &, int start, int end)
{
    if (m_selectedColumns.empty() && m_styleDragDestination.isEmpty() && !m_styleDragDestination.column())
        return;
    if (m_headerView && m_headerView->isEditing())
        return; // the header's title editor shows which column it is

    const QColor alternate = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor secondary(212, 212, 212);
    const QColor viewColor = _drawsAsFirstResponder() ? alternate : secondary;
    // This alpha scales the fill only; the outline is stroked in the full colour.
    const double alpha = _isOrContainsFirstResponder() ? 0.2 : 0.6;
    const bool hasDestination = !m_styleDragDestination.isEmpty() || m_styleDragDestination.column();
    // Stays null when the drop names no column. Columns that are selected then still get drawn, in
    // the secondary grey.
    CVTableColumn *destination = hasDestination && m_styleDragDestination.column()
                                     ? tableColumnWithIdentifier(m_styleDragDestination.column())
                                     : nullptr;
    for (int i = start; i <= end && i < int(m_tableColumns.size()); ++i) {
        CVTableColumn *column = m_tableColumns[size_t(i)].get();
        QColor color;
        if (!hasDestination) {
            if (!column->isSelected())
                continue;
            color = viewColor;
        } else if (column == destination) {
            color = alternate;
        } else if (column->isSelected()) {
            color = destination && destination->isSelected() ? alternate : secondary;
        } else {
            continue;
        }
        QRectF frame = column->columnFrame();
        // setY moves only the top edge and so changes the height, which is why the height is set
        // afterwards. The half-unit inset centres the one-unit stroke on whole pixels.
        frame.setY(frame.y() - 1);
        frame.setHeight(std::rint(m_frame.height() - 1));
        frame.adjust(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        {
            // The braces end the context's life before the painter it draws through is restored.
            platform::GraphicsContext context(painter);
            context.setLineWidth(1);
            CVAppendRectWithRoundedBottom(context, frame, 7, false);
            QColor fill = color;
            fill.setAlphaF(fill.alphaF() * alpha);
            CVFillAndStrokePath(context, fill, color);
        }
        painter->restore();
    }
}
