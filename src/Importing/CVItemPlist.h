#pragma once

#include <QVariant>

class CVColumn;
class CVItem;

// Any property-list value as rows: a dictionary's keys and an array's
// indexes become child rows, other values the row's Value cell.
class CVItemPlist {
public:
    static void loadGenericPlistWithValueColumn(CVItem *item, const QVariant &value, CVColumn *valueColumn);
    // The text a leaf value shows: its string value, else its description.
    static QString stringForValue(const QVariant &value);
};
