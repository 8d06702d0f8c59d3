#include "Importing/CVImportedColumnWidths.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Varn/Style/VSStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Room for the handle and a level's indentation beside the topic's text,
// and the cell's margins.
constexpr double TopicGutter = 36;
constexpr double IndentPerLevel = 16;
constexpr double CellMargins = 12;
// A long address or a run of characters without a space wraps all the same.
constexpr double MaximumWidth = 320;

} // namespace

void CVFitImportedColumnsToWords(CVOutline *outline)
{
    if (!outline)
        return;
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn() && column->typeCode() == CVRichTextColumnType)
            columns.append(column);
    if (columns.isEmpty())
        return;
    // Lengths are points: the text engine lays out at a unit a point.
    QHash<CVColumn *, double> widest;
    QHash<CVColumn *, QFontMetricsF> metrics;
    const QRegularExpression spaces(QStringLiteral("\\s+"));
    struct Entry {
        CVItem *row;
        int depth;
    };
    std::vector<Entry> stack;
    for (const auto &child : outline->rootItem()->children())
        stack.push_back({child.get(), 0});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        for (const auto &child : entry.row->children())
            stack.push_back({child.get(), entry.depth + 1});
        for (CVColumn *column : columns) {
            const QString text = entry.row->stringValueForColumn(column);
            if (text.isEmpty())
                continue;
            auto found = metrics.constFind(column);
            if (found == metrics.constEnd()) {
                const platform::Ref<VSStyle> style = entry.row->createStyleForValueInColumn(column);
                QFont font = style ? style->fontWithAttributeMap(nullptr) : QFont();
                if (font.pointSizeF() > 0)
                    font.setPixelSize(std::max(1, qRound(font.pointSizeF())));
                found = metrics.insert(column, QFontMetricsF(font));
            }
            double word = 0;
            for (const QString &piece : text.split(spaces, Qt::SkipEmptyParts))
                word = std::max(word, found->horizontalAdvance(piece));
            if (column == outline->outlineColumn())
                word += TopicGutter + IndentPerLevel * entry.depth;
            widest[column] = std::max(widest.value(column), word + CellMargins);
        }
    }
    for (CVColumn *column : columns) {
        const double width = std::min(std::ceil(widest.value(column)), MaximumWidth);
        if (width <= 0)
            continue;
        if (column == outline->outlineColumn()) {
            if (width > column->minimumWidth())
                column->setMinimumWidth(float(width));
        } else if (width > column->width()) {
            column->setWidth(float(width));
        }
    }
}
