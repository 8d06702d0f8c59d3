#pragma once

class CVColumn;
class CVItem;

// The rules of joining two rows that lie next to each other in reading order
// (Delete at the start or end of a cell).
class CVItemMerger {
public:
    // Whether the row's cell in the column is in the way of a join.
    static bool cellBlocksJoin(CVItem *row, CVColumn *column);
    // Whether a join of `going` into `survivor` at the column would lose
    // content: the columns before it are checked on `going`, the rest on
    // `survivor` (a rich-text column at the join itself is joined, not checked).
    static bool joinIsBlocked(CVItem *survivor, CVItem *going, CVColumn *column);
    // Raises NSInvalidArgumentException for rows that cannot be joined at all.
    static CVItem *join(CVItem *survivor, CVItem *going, CVColumn *column);
};
