#include "Exporting/CVMultiColumnRTFExporter.h"

#include "Exporting/CVRTFExportRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

platform::AttributedString CVMultiColumnRTFExporter::attributedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                                            bool includeColumnTitles)
{
    if (items.isEmpty() || !items.first()->outline())
        return {};
    CVOutline *outline = items.first()->outline();
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (column != outline->noteColumn())
            columns.append(column);
    return CVRTFExportRows(items, columns, includeColumnTitles);
}
