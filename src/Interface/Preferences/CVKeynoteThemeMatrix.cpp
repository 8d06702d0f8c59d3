/*
 * Lays theme cells out in rows and columns, paints them and turns a mouse press into a selection.
 * The cells sit in one vector whose length is rows times columns, and lookup, painting and hit
 * testing all rely on that. Changing the shape or the cell size does not resize the widget, so
 * sizeToCells has to follow. Selecting from code is silent, while a press on a cell also emits
 * action().
 */
#include "Interface/Preferences/CVKeynoteThemeMatrix.h"

#include "Interface/Preferences/CVKeynoteThemeCell.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

CVKeynoteThemeMatrix::CVKeynoteThemeMatrix(QWidget *parent)
    : QWidget(parent)
    , m_prototype(platform::make<CVKeynoteThemeCell>())
{
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

CVKeynoteThemeMatrix::~CVKeynoteThemeMatrix() = default;

void CVKeynoteThemeMatrix::setPrototype(CVKeynoteThemeCell *cell) { m_prototype = cell; }

void CVKeynoteThemeMatrix::renewRowsColumns(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    std::vector<platform::Ref<CVKeynoteThemeCell>> cells;
    cells.reserve(size_t(rows) * size_t(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The index uses the old column count, as m_columns changes only after the loop.
            // Growing 2 x 3 to 3 x 4 takes cell (1, 2) from index 1 * 3 + 2 = 5 and puts it at 1 *
            // 4 + 2 = 6. Kept cells still hold their old picture, title and state.
            if (r < m_rows && c < m_columns)
                cells.push_back(m_cells[size_t(r) * size_t(m_columns) + size_t(c)]);
            else
                cells.push_back(platform::Ref<CVKeynoteThemeCell>(
                    static_cast<CVKeynoteThemeCell *>(m_prototype->copy().get())));
        }
    m_cells = std::move(cells);
    m_rows = rows;
    m_columns = columns;
    // Has to come after the new cells and counts are stored, because selectCellAtRowColumn checks
    // against them.
    if (m_selectedRow >= rows || m_selectedColumn >= columns)
        selectCellAtRowColumn(-1, -1);
    update();
}

void CVKeynoteThemeMatrix::removeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    // With 3 columns, removing row 1 erases indexes 3 to 5.
    const auto first = m_cells.begin() + std::ptrdiff_t(row) * m_columns;
    m_cells.erase(first, first + m_columns);
    --m_rows;
    // A selection below the removed row moves up with its cell: row 3 becomes 2 when row 1 goes.
    if (m_selectedRow == row)
        selectCellAtRowColumn(-1, -1);
    else if (m_selectedRow > row)
        --m_selectedRow;
    update();
}

CVKeynoteThemeCell *CVKeynoteThemeMatrix::cellAtRowColumn(int row, int column) const
{
    // Null outside the grid, so the -1, -1 of an empty selection gives a null selectedCell().
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return nullptr;
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)].get();
}

void CVKeynoteThemeMatrix::sizeToCells()
{
    // Spacing counts only between cells: 3 columns of 124 with gaps of 18 take 3 * 124 + 2 * 18 =
    // 408. The max keeps an empty grid at 0 instead of a negative size.
    const qreal width = m_columns * m_cellSize.width() + std::max(m_columns - 1, 0) * m_spacing.width();
    const qreal height = m_rows * m_cellSize.height() + std::max(m_rows - 1, 0) * m_spacing.height();
    resize(int(std::ceil(width)), int(std::ceil(height)));
}

CVKeynoteThemeCell *CVKeynoteThemeMatrix::selectedCell() const
{
    return cellAtRowColumn(m_selectedRow, m_selectedColumn);
}

void CVKeynoteThemeMatrix::selectCellAtRowColumn(int row, int column)
{
    // If either index is out of range both become -1, so the selection is never half set.
    if (!cellAtRowColumn(row, column))
        row = column = -1;
    // Turning every cell off first also clears a state that a cell was copied with.
    for (const auto &cell : m_cells)
        cell->setState(platform::Cell::OffState);
    m_selectedRow = row;
    m_selectedColumn = column;
    if (CVKeynoteThemeCell *cell = selectedCell())
        cell->setState(platform::Cell::OnState);
    update();
}

QRectF CVKeynoteThemeMatrix::cellFrameAtRowColumn(int row, int column) const
{
    return QRectF(column * (m_cellSize.width() + m_spacing.width()), row * (m_cellSize.height() + m_spacing.height()),
                  m_cellSize.width(), m_cellSize.height());
}

void CVKeynoteThemeMatrix::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            cellAtRowColumn(r, c)->drawInteriorWithFrameInView(&painter, cellFrameAtRowColumn(r, c), this);
}

void CVKeynoteThemeMatrix::mousePressEvent(QMouseEvent *event)
{
    // A press in the spacing matches no cell and leaves the selection alone; one on the selected
    // cell emits action() again.
    const QPointF point = event->position();
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (cellFrameAtRowColumn(r, c).contains(point)) {
                selectCellAtRowColumn(r, c);
                emit action();
                return;
            }
}
