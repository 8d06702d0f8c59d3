/*
 * Measures text by its newlines alone, never wrapping to the width: two newlines at the default 14
 * give 42.
 */
#include "Interface/Outline/CVStandInTextCell.h"

platform::Ref<platform::Cell> CVStandInTextCell::copy() const
{
    return platform::Ref<platform::Cell>::adopt(new CVStandInTextCell(*this));
}

double CVStandInTextCell::heightForWidthYPositionInOutlineView(double, double, CVOutlineViewCellHost *)
{
    const QString text = representedValue().stringValue();
    return lineHeight * double(text.count(QLatin1Char('\n')) + 1);
}
