#pragma once

#include "Interface/Outline/CVOutlineRow.h"

// The row of the displayed root item: always expandable and expanded, never
// hidden, without cells; it knows its view and schedules the view's layout.
class CVRootRow : public CVOutlineRow {
public:
    CVRootRow(CVOutlineView *view, Item *item);
    CVOutlineView *outlineView() const override { return m_view; }
    CVRootRow *rootRow() override { return this; }
    bool isRootRow() const override { return true; }
    void setIsExpanded(bool) override {}
    bool isHidden() const override { return false; }
    void invalidateChildrenHeight() override;
    CVOutlineRow *rowAtPoint(const QPointF &point) override;
    void _clearView() { m_view = nullptr; }

private:
    CVOutlineView *m_view;
};
