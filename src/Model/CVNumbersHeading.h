/*
 * Labels a row with its position among its siblings, through one shared instance that adds no
 * fields of its own.
 */
#pragma once

#include "Model/CVHeading.h"

// 1, 2, 3, ... among the siblings.
class CVNumbersHeading final : public CVHeading {
public:
    static const CVNumbersHeading *shared();
    QString name() const override { return QStringLiteral("Numeric"); }
    QString _internalHeadingForItem(CVItem *item) const override;
    QString _internalSampleStringAtLevelStyle(int, const VSStyle *) const override { return QStringLiteral("1"); }
    QString htmlListTypeForStyle(const VSStyle *) const override { return QStringLiteral("1"); }
    // The label is the position itself, so a move among siblings makes it stale.
    bool headingChangedByRepositioningItemWithinParent(CVItem *) const override { return true; }

private:
    CVNumbersHeading() = default;
};
