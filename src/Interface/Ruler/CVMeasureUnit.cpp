#include "Interface/Ruler/CVMeasureUnit.h"




const CVMeasureUnit *CVMeasureUnit::unitNamed(const QString &name)
{
    static const CVMeasureUnit all[] = {
        CVMeasureUnit(QStringLiteral("Inches"), 72.0),
        CVMeasureUnit(QStringLiteral("Centimeters"), 72.0 / 2.54),
        CVMeasureUnit(QStringLiteral("Points"), 1.0),
        CVMeasureUnit(QStringLiteral("Picas"), 12.0),
    };
    for (const CVMeasureUnit &unit : all) {
        if (unit.name() == name)
            return &unit;
    }
    return nullptr;
}

const CVMeasureUnit *CVMeasureUnit::points()
{
    return unitNamed(QStringLiteral("Points"));
}
