/*
 * Declares a heading type without fields of its own, reached through one shared instance because
 * the constructor is private.
 */
#pragma once

#include "Model/CVHeading.h"

// I, II, III, IV, ... (or lower case).
class CVRomanNumeralsHeading final : public CVHeading {
public:
    static const CVRomanNumeralsHeading *shared();
    QString name() const override { return QStringLiteral("Roman"); }
    QString _internalHeadingForItem(CVItem *item) const override;
    QString _internalSampleStringAtLevelStyle(int, const VSStyle *style) const override;
    QString htmlListTypeForStyle(const VSStyle *style) const override;
    // The numeral comes from the row's position, so a move among its siblings changes it.
    bool headingChangedByRepositioningItemWithinParent(CVItem *) const override { return true; }

private:
    CVRomanNumeralsHeading() = default;
};
