#pragma once

#include "Interface/Outline/CVOutlineViewCell.h"

// A plain text cell for the column header and prototypes until the editing
// layer's live text cells land: one line per paragraph at a fixed line height.
class CVStandInTextCell : public CVOutlineViewCell {
public:
    explicit CVStandInTextCell(bool outlineCell = false) : m_outlineCell(outlineCell) {}
    platform::Ref<CVOutlineViewCell> copyCell() const override;
    double heightForWidthYPositionInOutlineView(double width, double y, CVOutlineView *view) override;
    double heightWhenEmpty() override { return lineHeight; }
    bool isOutlineCell() const override { return m_outlineCell; }
    double lineHeight = 14;

private:
    bool m_outlineCell;
};
