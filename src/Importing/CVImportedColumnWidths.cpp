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
    // A column's font and the advance of each word met in it: imported rows
    // repeat their words, and laying out a word is what this walk costs.
    struct Measure {
        QFontMetricsF metrics;
        QHash<QString, double> words;
    };
    QHash<CVColumn *, Measure> metrics;
    const QRegularExpression spaces(QStringLiteral("\\s+"));
    const auto widestWord = [&spaces](Measure &measure, const QString &text) {
        double word = 0;
        const auto take = [&](QStringView piece) {
            const QString key = QString::fromRawData(piece.data(), piece.size());
            auto it = measure.words.constFind(key);
            if (it == measure.words.constEnd())
                it = measure.words.insert(piece.toString(), measure.metrics.horizontalAdvance(key));
            word = std::max(word, *it);
        };
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii) {
            for (const QString &piece : text.split(spaces, Qt::SkipEmptyParts))
                take(piece);
            return word;
        }
        // Where the pattern's white space is ASCII's six.
        const auto isSpace = [](QChar c) { return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D); };
        qsizetype start = -1;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isSpace(text.at(i))) {
                if (start < 0)
                    start = i;
            } else if (start >= 0) {
                take(QStringView(text).mid(start, i - start));
                start = -1;
            }
        }
        return word;
    };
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
            // Past the widest a column takes, nothing wider changes it.
            if (widest.value(column) >= MaximumWidth)
                continue;
            const QString text = entry.row->stringValueForColumn(column);
            if (text.isEmpty())
                continue;
            auto found = metrics.find(column);
            if (found == metrics.end()) {
                const platform::Ref<VSStyle> style = entry.row->createStyleForValueInColumn(column);
                QFont font = style ? style->fontWithAttributeMap(nullptr) : QFont();
                if (font.pointSizeF() > 0)
                    font.setPixelSize(std::max(1, qRound(font.pointSizeF())));
                found = metrics.insert(column, Measure{QFontMetricsF(font), {}});
            }
            double word = widestWord(*found, text);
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
