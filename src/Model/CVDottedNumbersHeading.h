#pragma once

#include "Model/CVHeading.h"

// Legal numbering (2.1.3): the row's number after those of its ancestors, as
// long as they number themselves this way too.
class CVDottedNumbersHeading final : public CVHeading {
public:
    static const CVDottedNumbersHeading *shared();
    QString name() const override { return QStringLiteral("Legal"); }
    QString _internalHeadingForItem(CVItem *item) const override;
    QString _internalSampleStringAtLevelStyle(int level, const VSStyle *) const override;
    QString htmlListTypeForStyle(const VSStyle *) const override { return QStringLiteral("1"); }
    bool headingChangedByRepositioningItemWithinParent(CVItem *) const override { return true; }
    bool headingForItemChangedByAncestorHeadingChange(CVItem *) const override { return true; }

private:
    CVDottedNumbersHeading() = default;
};
