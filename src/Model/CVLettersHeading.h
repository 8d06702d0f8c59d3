/*
 * Declares the lettered heading style, reached through one shared instance because its constructor
 * is private.
 */
#pragma once

#include "Model/CVHeading.h"

// a, b, ..., z, ba, bb, ... (or upper case).
class CVLettersHeading final : public CVHeading {
public:
    static const CVLettersHeading *shared();
    QString name() const override { return QStringLiteral("Letters"); }
    QString _internalHeadingForItem(CVItem *item) const override;
    QString _internalSampleStringAtLevelStyle(int, const VSStyle *style) const override;
    QString htmlListTypeForStyle(const VSStyle *style) const override;
    // The letters come from the item's position, so a move among its siblings can change them.
    bool headingChangedByRepositioningItemWithinParent(CVItem *) const override { return true; }

private:
    CVLettersHeading() = default;
};
