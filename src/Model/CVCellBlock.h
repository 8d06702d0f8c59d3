#pragma once

#include "Model/CVValue.h"

class CVItem;

// A block of a row's cells. A row's first block has room for every column
// the outline had when its first cell was made; later cells go to further
// blocks chained behind it. Blocks never move and slots are reused, never
// compacted, so a cell keeps its address for as long as its row holds it;
// a cell finds its row through its slot number and the block's header.
struct CVCellBlock {
    static constexpr quint16 MaximumCapacity = 254; // slot numbers are bytes; 255 means detached

    CVItem *row;
    CVCellBlock *next;
    quint16 capacity;
    quint16 used; // slots [0, used) are constructed; a free one has key 0

    CVValue *cells() { return reinterpret_cast<CVValue *>(this + 1); }
    const CVValue *cells() const { return reinterpret_cast<const CVValue *>(this + 1); }

    static const CVCellBlock *ofCell(const CVValue *cell)
    {
        return reinterpret_cast<const CVCellBlock *>(cell - cell->m_slot) - 1;
    }

    static CVCellBlock *make(CVItem *row, quint16 capacity);
    // Destroys the block's cells and frees it (not the blocks behind it).
    static void destroy(CVCellBlock *block);
};

static_assert(sizeof(CVCellBlock) % alignof(CVValue) == 0, "cells follow the header unpadded");
