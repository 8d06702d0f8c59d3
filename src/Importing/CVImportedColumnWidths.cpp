#include "Importing/CVImportedColumnWidths.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Varn/Style/VSStyle.h"

#include <QFontMetricsF>
#include <QHash>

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

bool isPatternSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

bool hasLoneSurrogate(const char16_t *c, const char16_t *end)
{
    for (; c != end; ++c) {
        if (!QChar::isSurrogate(*c))
            continue;
        if (QChar::isLowSurrogate(*c) || c + 1 == end || !QChar::isLowSurrogate(c[1]))
            return true;
        ++c;
    }
    return false;
}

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
    const auto widestWord = [](Measure &measure, const QString &text) {
        double word = 0;
        const auto take = [&](QStringView piece) {
            // Looked up in place: only a word not met before is copied.
            const QString key = QString::fromRawData(piece.data(), piece.size());
            auto it = measure.words.constFind(key);
            if (it == measure.words.constEnd())
                it = measure.words.insert(piece.toString(), measure.metrics.horizontalAdvance(key));
            word = std::max(word, *it);
        };
        const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *const end = begin + text.size();
        // Words end at white space as Qt's "\s" has it (ASCII's six; no
        // other script's spaces). A pattern does not match text that is not
        // UTF-16, so such text was one word whole, and stays so.
        if (hasLoneSurrogate(begin, end)) {
            take(text);
            return word;
        }
        const char16_t *start = nullptr;
        for (const char16_t *c = begin; c != end; ++c) {
            if (!isPatternSpace(*c)) {
                if (!start)
                    start = c;
            } else if (start) {
                take(QStringView(start, c));
                start = nullptr;
            }
        }
        if (start)
            take(QStringView(start, end));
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
