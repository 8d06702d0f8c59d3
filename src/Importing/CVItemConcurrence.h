#pragma once

#include <QVariant>

class CVItem;

// A node of a Concurrence outline ("text", "children") into a row.
class CVItemConcurrence {
public:
    // Sets the row's topic from "text" and appends a new row per child node,
    // loaded the same way; nodes that are not dictionaries are passed over.
    static void loadConcurrencePlist(CVItem *item, const QVariant &node);
};
