#pragma once

#include "Varn/Foundation/VFScriptPlaceholder.h"

class CVItem;
class CVOutline;

// A row copied by a script: it keeps the source row, and the copy is made
// only when the placeholder is inserted somewhere, from the source row as it
// is at that moment (its subtree, values and styles).
class CVItemCopyPlaceholder : public VFScriptPlaceholder {
public:
    explicit CVItemCopyPlaceholder(CVItem *originalItem);
    ~CVItemCopyPlaceholder() override;

    CVItem *originalItem() const { return m_originalItem.get(); }
    // A new row of the destination outline, or null when the copy does not read back.
    platform::Ref<CVItem> createCopyWithDestinationOutline(CVOutline *outline) const;

private:
    platform::Ref<CVItem> m_originalItem;
};
