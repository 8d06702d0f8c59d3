/*
 * Numbers rows with Roman numerals taken from their position, and lets the style's values pick
 * upper or lower case alike for headings, samples and the HTML list type.
 */
#include "Model/CVRomanNumeralsHeading.h"

const CVRomanNumeralsHeading *CVRomanNumeralsHeading::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVRomanNumeralsHeading &instance = *new CVRomanNumeralsHeading;
    return &instance;
}

QString CVRomanNumeralsHeading::_internalHeadingForItem(CVItem *item) const
{
    // The position is raised by one before conversion: position 3 asks for 4, so IV or iv.
    return romanString(positionOfItem(item) + 1, valuesOfItem(item).lowerCase);
}

QString CVRomanNumeralsHeading::_internalSampleStringAtLevelStyle(int, const VSStyle *style) const
{
    return valuesOfStyle(style).lowerCase ? QStringLiteral("i") : QStringLiteral("I");
}

QString CVRomanNumeralsHeading::htmlListTypeForStyle(const VSStyle *style) const
{
    return valuesOfStyle(style).lowerCase ? QStringLiteral("i") : QStringLiteral("I");
}
