#pragma once

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/RefCounted.h"

// What a selection points at: a row, optionally a column (a cell), and a
// style depth (0 the row itself, d its descendants d levels below). Holds
// both strongly, so a selection kept across an edit stays valid.
class CVSelection {
public:
    CVSelection() = default;
    CVSelection(CVItem *item, CVColumn *column, int depth) : m_item(item), m_column(column), m_depth(depth) {}
    // The root row at depth 0: the column titles.
    static CVSelection columnTitleSelection(CVItem *rootItem) { return CVSelection(rootItem, nullptr, 0); }

    CVItem *item() const { return m_item.get(); }
    CVColumn *column() const { return m_column.get(); }
    int depth() const { return m_depth; }
    bool isEmpty() const { return !m_item; }

    bool operator==(const CVSelection &other) const
    {
        return m_item.get() == other.m_item.get() && m_column.get() == other.m_column.get() && m_depth == other.m_depth;
    }

private:
    platform::Ref<CVItem> m_item;
    platform::Ref<CVColumn> m_column;
    int m_depth = 0;
};
