#include "Interface/Outline/CVStandInTextCell.h"

platform::Ref<CVOutlineViewCell> CVStandInTextCell::copyCell() const
{
    auto copy = platform::make<CVStandInTextCell>(m_outlineCell);
    copy->lineHeight = lineHeight;
    copy->setEditable(isEditable());
    copy->setAlignment(alignment());
    return copy;
}

double CVStandInTextCell::heightForWidthYPositionInOutlineView(double, double, CVOutlineView *)
{
    const QString text = stringValue();
    return lineHeight * (text.count(QLatin1Char('\n')) + 1);
}
