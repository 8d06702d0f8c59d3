#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"

// A plain text cell for column headers and prototypes until the editing
// layer's live text cells land: one line per paragraph at a fixed line height.
class CVStandInTextCell : public CVOutlineViewCellProtocol {
public:
    CVStandInTextCell() = default;
    platform::Ref<platform::Cell> copy() const override;
    double heightForWidthYPositionInOutlineView(double width, double y, CVOutlineViewCellHost *view) override;
    double heightWhenEmpty() override { return lineHeight; }
    double lineHeight = 14;

protected:
    CVStandInTextCell(const CVStandInTextCell &) = default;
};
