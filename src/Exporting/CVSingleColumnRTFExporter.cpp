#include "Exporting/CVSingleColumnRTFExporter.h"

#include "Exporting/CVRTFExportRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

platform::AttributedString CVSingleColumnRTFExporter::attributedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                                             bool includeColumnTitles)
{
    if (items.isEmpty() || !items.first()->outline())
        return {};
    CVOutline *outline = items.first()->outline();
    return CVRTFExportRows(items, {outline->outlineColumn()}, includeColumnTitles);
}
