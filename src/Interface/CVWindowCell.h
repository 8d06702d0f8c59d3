#pragma once

#include "Platform/Foundation/RefCounted.h"

class CVColumn;
class CVItem;

// A cell of the outline as a {row, column} pair. Both are retained, so a
// queued cell stays safe to look at after its row left the outline.
struct CVWindowCell {
    platform::Ref<CVItem> item;
    platform::Ref<CVColumn> column;
};
