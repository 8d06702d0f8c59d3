// The outline view as the ruler's target, in a real window.
#include "OutlineWindowFixture.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewRulerTarget.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

namespace {

using outlinewindow::OutlineWindowFixture;

class OutlineViewRulerTargetTest : public OutlineWindowFixture {
protected:
    QWidget ruler;
};

// Only a view that uses the ruler and has a style selection takes it.
TEST_F(OutlineViewRulerTargetTest, TakesTheRulerOnlyWhenItUsesOneAndStylesAreSelected)
{
    CVOutlineViewRulerTarget target(view());
    view()->selectRow(view()->rowForItem(flights));
    ASSERT_TRUE(view()->hasEffectiveStyleSelection());
    const bool uses = view()->usesRuler();
    view()->setUsesRuler(false);
    EXPECT_FALSE(target.measureViewWillMakeTarget(&ruler));
    view()->setUsesRuler(true);
    EXPECT_TRUE(target.measureViewWillMakeTarget(&ruler));
    EXPECT_EQ(target.measureViewTargetCoordinateSystemView(&ruler), view());
    view()->setUsesRuler(uses);
}

// The ruler shows the selected row's paragraph style, spans its topic cell
// and gives an edited style back to the selected rows.
TEST_F(OutlineViewRulerTargetTest, ShowsSpansAndEditsTheSelectedRowsStyle)
{
    CVOutlineViewRulerTarget target(view());
    EXPECT_FALSE(target.measureViewParagraphStyle(&ruler).has_value()) << "nothing selected";
    CVOutlineRow *row = view()->rowForItem(flights);
    view()->selectRow(row);
    std::optional<platform::ParagraphStyle> style = target.measureViewParagraphStyle(&ruler);
    ASSERT_TRUE(style.has_value());
    EXPECT_GT(target.measureViewLineHeight(&ruler), 0);

    const _CVMeasureRange range = target.measureViewRange(&ruler);
    const QRectF cell = row->dataCellFrameInColumn(view()->outlineColumn());
    EXPECT_GE(range.start, cell.left() - 1);
    EXPECT_LE(range.start + range.width, cell.right() + 1);
    EXPECT_GT(range.width, 0);

    style->setAlignment(platform::RightTextAlignment);
    document->step([&] { target.measureViewSetParagraphStyleExtraMarkers(&ruler, *style, {}); });
    VSEnumStyleAttribute *alignment = VSParagraphAlignmentStyleAttribute;
    EXPECT_EQ(alignment->enumValueForValue(flights->style()->valueForAttribute(alignment)), int(platform::RightTextAlignment));
}

// Without rows or selection the ruler spans the whole view.
TEST_F(OutlineViewRulerTargetTest, WithoutARowTheViewsBounds)
{
    CVOutlineViewRulerTarget target(view());
    const _CVMeasureRange range = target.measureViewRangeForSelectedStyles(&ruler, {});
    EXPECT_EQ(range.start, view()->bounds().x());
    EXPECT_EQ(range.width, view()->bounds().width());
}

} // namespace
