#include "Model/CVNumbersHeading.h"

const CVNumbersHeading *CVNumbersHeading::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVNumbersHeading &instance = *new CVNumbersHeading;
    return &instance;
}

QString CVNumbersHeading::_internalHeadingForItem(CVItem *item) const
{
    return numberString(positionOfItem(item));
}
