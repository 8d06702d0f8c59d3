/*
 * Turns outline rows into one tab-separated styled text, a line for each row with its cells in the
 * order of the given columns. An optional title line comes first, then the rows depth first, each
 * parent ahead of its children. Cell texts pass through withoutBreaks() so that a cell adds no tab
 * or newline of its own.
 */
#include "Exporting/CVRTFExportRows.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <vector>

using platform::AttributedString;
using platform::MutableAttributedString;

namespace {

// Breaks inside a cell would split the row when read back.
AttributedString withoutBreaks(const AttributedString &cell)
{
    const QString &s = cell.string();
    if (!s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\t')) &&
        !s.contains(QChar(0x2029)) && !s.contains(QChar(0x2028)))
        return cell;
    MutableAttributedString copy(cell);
    // Each break is swapped for exactly one space, so the length holds and i stays valid for both
    // s and copy; a CR LF pair becomes two spaces.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2029) ||
            c == QChar(0x2028))
            copy.replaceCharactersInRangeWithString(platform::Range(i, 1), QStringLiteral(" "));
    }
    return copy;
}

} // namespace

AttributedString CVRTFExportRows(const QList<CVItem *> &items, const QList<CVColumn *> &columns, bool includeColumnTitles)
{
    MutableAttributedString out;
    if (includeColumnTitles) {
        QStringList titles;
        for (CVColumn *column : columns)
            titles.append(column->title());
        out.appendAttributedString(AttributedString(titles.join(QLatin1Char('\t')) + QLatin1Char('\n')));
    }
    struct Entry {
        CVItem *row;
        int level;
    };
    // Items are pushed in reverse so that the first is popped first. The children of A then land
    // above its sibling B and come out before it.
    std::vector<Entry> stack;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        stack.push_back({*it, 0});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (entry.level > 0)
            out.appendAttributedString(AttributedString(QString(entry.level, QLatin1Char('\t'))));
        bool first = true;
        for (CVColumn *column : columns) {
            // The tab depends on the column, not on the cell, so a missing value still leaves
            // later cells in their columns.
            if (!first)
                out.appendAttributedString(AttributedString(QStringLiteral("\t")));
            first = false;
            if (platform::Ref<VSStyledTextStorage> cell = entry.row->attributedStringValueForColumn(column))
                out.appendAttributedString(withoutBreaks(cell->attributedString()));
        }
        out.appendAttributedString(AttributedString(QStringLiteral("\n")));
        const auto &children = entry.row->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.level + 1});
    }
    return out;
}
