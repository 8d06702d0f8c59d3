// What the pointer means over a row of a real window.
#include "OutlineWindowFixture.h"

#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVTableColumn.h"

namespace {

using outlinewindow::OutlineWindowFixture;

TEST_F(OutlineWindowFixture, RowHoversCoverTheIndentationTheCellOrOnePoint)
{
    CVOutlineView *view = controller->outlineView();
    CVOutlineRow *row = view->rowForItem(flights);
    view->ensureRowMeasured(row);
    CVTableColumn *topic = view->outlineColumn();
    ASSERT_GT(row->indentation(), 0) << "a child row is indented";
    const QRectF cell = row->dataCellFrameInColumn(topic);

    // In front of the text: the whole indentation, with the row as target.
    platform::Ref<CVHover> indent =
        row->createHoverForPointColumn(QPointF(topic->xPosition() + 1, cell.center().y()), topic);
    ASSERT_TRUE(indent);
    EXPECT_EQ(indent->validRect(), QRectF(topic->xPosition(), row->yPosition(), row->indentation(), row->heightForAllComponents()));
    EXPECT_EQ(indent->target(), static_cast<CVHoverTarget *>(row));

    // Over the cell: the cell's own hover, or the cell's frame.
    platform::Ref<CVHover> over = row->createHoverForPointColumn(cell.center(), topic);
    ASSERT_TRUE(over);
    EXPECT_TRUE(cell.contains(over->validRect().center()));

    // Outside the cell and every area: a point, so the next move asks again.
    CVTableColumn *cost = view->tableColumns().back().get();
    const QRectF costCell = row->dataCellFrameInColumn(cost);
    const QPointF below(costCell.center().x(), costCell.bottom() + 0.5);
    if (!costCell.contains(below) && row->heightForAllComponents() > costCell.bottom() - row->yPosition() + 0.5) {
        platform::Ref<CVHover> none = row->createHoverForPointColumn(below, cost);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->validRect().size(), QSizeF(1, 1));
    }
}

} // namespace
