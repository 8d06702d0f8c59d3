#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QSizeF>
#include <QWidget>

#include <vector>

class CVKeynoteThemeCell;

// The grid of theme cells in the theme chooser: rows x columns copies of a
// prototype cell, a click selecting one (its state on, the others off).
// Draws no background of its own.
class CVKeynoteThemeMatrix : public QWidget {
    Q_OBJECT
public:
    explicit CVKeynoteThemeMatrix(QWidget *parent = nullptr);
    ~CVKeynoteThemeMatrix() override;

    CVKeynoteThemeCell *prototype() const { return m_prototype.get(); }
    void setPrototype(CVKeynoteThemeCell *cell);

    int numberOfRows() const { return m_rows; }
    int numberOfColumns() const { return m_columns; }
    // Keeps the cells that still fit, adds prototype copies for the rest.
    void renewRowsColumns(int rows, int columns);
    void removeRow(int row);
    CVKeynoteThemeCell *cellAtRowColumn(int row, int column) const;

    QSizeF cellSize() const { return m_cellSize; }
    void setCellSize(const QSizeF &size) { m_cellSize = size; }
    QSizeF intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(const QSizeF &spacing) { m_spacing = spacing; }
    // Resizes the view to hold every cell with the spacing between them.
    void sizeToCells();

    CVKeynoteThemeCell *selectedCell() const;
    int selectedRow() const { return m_selectedRow; }
    int selectedColumn() const { return m_selectedColumn; }
    // -1 deselects.
    void selectCellAtRowColumn(int row, int column);
    QRectF cellFrameAtRowColumn(int row, int column) const;

signals:
    // A click chose a cell.
    void action();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    platform::Ref<CVKeynoteThemeCell> m_prototype;
    std::vector<platform::Ref<CVKeynoteThemeCell>> m_cells; // row-major
    int m_rows = 0;
    int m_columns = 0;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
    QSizeF m_cellSize{124, 120};
    QSizeF m_spacing{18, 18};
};
