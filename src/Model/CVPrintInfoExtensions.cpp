#include "Model/CVPrintInfoExtensions.h"

#include <cmath>

namespace ext {

const QString CVPrintingColumnsKey = QStringLiteral("CVPrintingColumns");
const QString CVTextExportWidthKeyPrefix = QStringLiteral("CVTextExportWidth:");
const QString CVColumnHeaderPrintBehaviorKey = QStringLiteral("CVColumnHeaderPrintBehavior");
const QString CVPageHeaderPrintBehaviorKey = QStringLiteral("CVPageHeaderPrintBehavior");

void setupSharedPrintInfo()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    platform::PrintInfo &info = platform::PrintInfo::sharedPrintInfo();
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    info.setHorizontalPagination(platform::PrintInfo::AutoPagination);
    info.setVerticalPagination(platform::PrintInfo::AutoPagination);
    info.setLeftMargin(36);
    info.setRightMargin(36);
    info.setTopMargin(36);
    info.setBottomMargin(36);
}

QList<CVColumn *> printingColumns(const platform::PrintInfo &info)
{
    QList<CVColumn *> columns;
    for (const auto &column : info.valueForKey(CVPrintingColumnsKey).value<CVPrintingColumns>())
        columns.append(column.get());
    return columns;
}

void setPrintingColumns(platform::PrintInfo &info, const QList<CVColumn *> &columns)
{
    if (columns.isEmpty()) {
        info.setValueForKey(QVariant(), CVPrintingColumnsKey);
        return;
    }
    CVPrintingColumns retained;
    for (CVColumn *column : columns)
        retained.append(platform::Ref<CVColumn>(column));
    info.setValueForKey(QVariant::fromValue(retained), CVPrintingColumnsKey);
}

float textExportWidthForColumn(const platform::PrintInfo &info, const CVColumn *column)
{
    if (!column)
        return CVDefaultTextExportWidth;
    bool ok = false;
    const float width = info.valueForKey(CVTextExportWidthKeyPrefix + column->identifier()).toFloat(&ok);
    return ok && std::isfinite(width) ? width : CVDefaultTextExportWidth;
}

void setTextExportWidthForColumn(platform::PrintInfo &info, float width, const CVColumn *column)
{
    if (column && std::isfinite(width))
        info.setValueForKey(width, CVTextExportWidthKeyPrefix + column->identifier());
}

void clearTextExportWidthsForAllColumns(platform::PrintInfo &info)
{
    const QStringList keys = info.dictionary().keys();
    for (const QString &key : keys) {
        if (key.startsWith(CVTextExportWidthKeyPrefix))
            info.setValueForKey(QVariant(), key);
    }
}

int columnHeaderPrintBehavior(const platform::PrintInfo &info)
{
    return info.valueForKey(CVColumnHeaderPrintBehaviorKey).toInt();
}

void setColumnHeaderPrintBehavior(platform::PrintInfo &info, int behavior)
{
    info.setValueForKey(behavior, CVColumnHeaderPrintBehaviorKey);
}

int pageHeaderPrintBehavior(const platform::PrintInfo &info)
{
    return info.valueForKey(CVPageHeaderPrintBehaviorKey).toInt();
}

void setPageHeaderPrintBehavior(platform::PrintInfo &info, int behavior)
{
    info.setValueForKey(behavior, CVPageHeaderPrintBehaviorKey);
}

} // namespace ext
