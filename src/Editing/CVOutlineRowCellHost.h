#pragma once

class CVItem;
class CVOutlineViewCellHost;

// A loaded row of the outline view as its cells see it. CVOutlineRow
// implements it; cells keep it unretained and the row clears it when it
// replaces or drops the cell.
class CVOutlineRowCellHost {
public:
    virtual ~CVOutlineRowCellHost();

    virtual CVOutlineViewCellHost *outlineView() const = 0;
    virtual CVItem *item() const = 0;
    // The x offset of the row's content (its depth's indentation).
    virtual double indentation() const = 0;
    // Whether the row shows its status checkbox.
    virtual bool shouldDrawStatus() const = 0;
    virtual bool isExpandable() const = 0;
    virtual bool isExpanded() const = 0;
    virtual bool isHidden() const { return false; }
};
