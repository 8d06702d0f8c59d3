#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QtGlobal>
#include <cstddef>

// What a selection points at: a row, optionally a column (a cell), and a
// style depth (0 the row itself, d its descendants d levels below). The view
// keeps items and columns as opaque objects compared by address; the model
// casts them back to its own rows and columns. Holds both strongly, so a
// selection kept across an edit stays valid.
class CVSelection {
public:
    CVSelection() = default;
    CVSelection(platform::RefCounted *item, int depth) : m_item(item), m_depth(depth) {}
    CVSelection(platform::RefCounted *item, platform::RefCounted *column, int depth)
        : m_item(item), m_column(column), m_depth(depth)
    {
    }
    // The root row at depth 0: the column titles.
    static CVSelection columnTitleSelection(platform::RefCounted *rootItem) { return CVSelection(rootItem, nullptr, 0); }

    platform::RefCounted *item() const { return m_item.get(); }
    platform::RefCounted *column() const { return m_column.get(); }
    int depth() const { return m_depth; }
    bool isEmpty() const { return !m_item; }

    bool operator==(const CVSelection &other) const
    {
        return m_item.get() == other.m_item.get() && m_column.get() == other.m_column.get() && m_depth == other.m_depth;
    }

private:
    platform::Ref<platform::RefCounted> m_item;
    platform::Ref<platform::RefCounted> m_column;
    int m_depth = 0;
};

// Items and columns by address; the depth mixed in last.
inline size_t qHash(const CVSelection &selection, size_t seed = 0)
{
    return ((quintptr(selection.item()) ^ quintptr(selection.column())) >> 4) ^ size_t(selection.depth()) ^ seed;
}
