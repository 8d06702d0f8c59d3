/*
 * Labels items with letters: the item's position becomes a letter string, and the values of its
 * style choose the case.
 */
#include "Model/CVLettersHeading.h"

const CVLettersHeading *CVLettersHeading::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVLettersHeading &instance = *new CVLettersHeading;
    return &instance;
}

QString CVLettersHeading::_internalHeadingForItem(CVItem *item) const
{
    return lettersString(positionOfItem(item), valuesOfItem(item).lowerCase);
}

QString CVLettersHeading::_internalSampleStringAtLevelStyle(int, const VSStyle *style) const
{
    return valuesOfStyle(style).lowerCase ? QStringLiteral("a") : QStringLiteral("A");
}

QString CVLettersHeading::htmlListTypeForStyle(const VSStyle *style) const
{
    // HTML list types are case-sensitive here: "a" gives lower-case letters and "A" upper-case
    // ones.
    return valuesOfStyle(style).lowerCase ? QStringLiteral("a") : QStringLiteral("A");
}
