#include "Model/CVDottedNumbersHeading.h"

#include "Model/CVItem.h"

#include <QStringList>

const CVDottedNumbersHeading *CVDottedNumbersHeading::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVDottedNumbersHeading &instance = *new CVDottedNumbersHeading;
    return &instance;
}

QString CVDottedNumbersHeading::_internalHeadingForItem(CVItem *item) const
{
    // Walks up while the parent numbers itself this way too; the root adds nothing.
    QStringList numbers;
    for (CVItem *row = item; row && row->parent(); row = row->parent()) {
        numbers.prepend(numberString(positionOfItem(row)));
        if (valuesOfItem(row->parent()).type != name())
            break;
    }
    return numbers.join(u'.');
}

QString CVDottedNumbersHeading::_internalSampleStringAtLevelStyle(int level, const VSStyle *) const
{
    QString sample = QStringLiteral("1");
    for (int i = 1; i < level; ++i)
        sample += QStringLiteral(".1");
    return sample;
}
