#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"

class VAImage;

// The note column's cell: shows that a row has a note and, with notes shown
// inline, is the button that opens, closes or adds the single selected
// row's note. The represented value is the row's note text.
class CVNoteCell : public CVOutlineViewCellProtocol {
public:
    CVNoteCell();
    platform::Ref<platform::Cell> copy() const override;

    bool requireFirstLineCenterlineAlignment() const override { return true; }

    void setObjectValue(const QVariant &) override {}
    QString stringValue() const override { return QString(); }
    bool drawSelected() const { return m_drawSelected; }
    bool drawHighlighted() const { return m_drawHighlighted; }
    bool drawExpanded() const { return m_drawExpanded; }
    void setDrawExpanded(bool expanded) { m_drawExpanded = expanded; }

    // The size of the "Note" image, whatever the bounds.
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    // The image a draw in that view would show; none when nothing is drawn.
    VAImage *imageToDrawInView(QWidget *view) const;

    void outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                       CVOutlineRowCellHost *row, bool rowSelected,
                                                                       bool highlightCell, bool isEditingCell) override;
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override;
    void drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view) override;
    int shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame) override;
    CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                  QRectF frame, QPointF *dragOffset,
                                                                  CVTableColumn *column) override;

protected:
    ~CVNoteCell() override;
    CVNoteCell(const CVNoteCell &) = default;

private:
    bool noteHasText() const;

    bool m_drawSelected = false;
    bool m_drawHighlighted = false;
    bool m_drawExpanded = false;
};
