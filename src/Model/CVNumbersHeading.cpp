#include "Model/CVNumbersHeading.h"

const CVNumbersHeading *CVNumbersHeading::shared()
{
    static const CVNumbersHeading instance;
    return &instance;
}

QString CVNumbersHeading::_internalHeadingForItem(CVItem *item) const
{
    return numberString(positionOfItem(item));
}
