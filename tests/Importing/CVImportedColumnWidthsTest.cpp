// Column widths fitted to the words of imported rows: the fitting walk takes
// short cuts (words looked up in place, words that cannot be the widest not
// laid out), so its widths are held against the plain rule: every word of
// every cell, split at "\s+" and laid out in the font of the column's first
// cell met.
#include "Exporting/ExchangeFixture.h"
#include "Importing/CVImportedColumnWidths.h"
#include "Varn/Style/VSStyle.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The rule as first written, walk order and all (the first cell met names the font).
std::vector<float> plainRuleWidths(CVOutline *outline)
{
    // Only rich text columns other than note columns are measured. The others get no entry in
    // widest, read as 0 at the end and so keep their widths.
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn() && column->typeCode() == CVRichTextColumnType)
            columns.append(column);
    QHash<CVColumn *, double> widest;
    QHash<CVColumn *, QFont> fonts;
    const QRegularExpression spaces(QStringLiteral("\\s+"));
    struct Entry {
        CVItem *row;
        int depth;
    };
    std::vector<Entry> stack;
    for (const auto &child : outline->rootItem()->children())
        stack.push_back({child.get(), 0});
    while (!stack.empty()) {
        // The last sibling pushed is taken first, so the walk begins at the last top row. The
        // order matters because the first cell with text decides the column's font.
        const Entry entry = stack.back();
        stack.pop_back();
        for (const auto &child : entry.row->children())
            stack.push_back({child.get(), entry.depth + 1});
        for (CVColumn *column : columns) {
            // The result is capped at 320, so a column that has got there cannot change any more.
            if (widest.value(column) >= 320)
                continue;
            const QString text = entry.row->stringValueForColumn(column);
            if (text.isEmpty())
                continue;
            if (!fonts.contains(column)) {
                const platform::Ref<VSStyle> style = entry.row->createStyleForValueInColumn(column);
                QFont font = style ? style->fontWithAttributeMap(nullptr) : QFont();
                // A 12 point font is laid out at 12 pixels, so the screen's resolution plays no
                // part. The lower bound keeps a size such as 0.3 from rounding to 0 pixels.
                if (font.pointSizeF() > 0)
                    font.setPixelSize(std::max(1, qRound(font.pointSizeF())));
                fonts.insert(column, font);
            }
            const QFontMetricsF metrics(fonts.value(column));
            double word = 0;
            for (const QString &piece : text.split(spaces, Qt::SkipEmptyParts))
                word = std::max(word, metrics.horizontalAdvance(piece));
            // Topics need room for their indent: at depth 2 this adds 36 + 32 = 68, and the 12
            // below makes it 80. A top cell of white space alone has word 0 and still asks for 48.
            if (column == outline->outlineColumn())
                word += 36 + 16 * entry.depth;
            widest[column] = std::max(widest.value(column), word + 12);
        }
    }
    std::vector<float> widths;
    for (CVColumn *column : outline->columns()) {
        const double width = std::min(std::ceil(widest.value(column)), 320.0);
        // Fitting only widens. The outline column has its minimum width raised, and another column
        // keeps its width unless the fitted one is larger.
        if (column == outline->outlineColumn())
            widths.push_back(std::max(column->minimumWidth(), width > 0 ? float(width) : 0.f));
        else
            widths.push_back(width > column->width() ? float(width) : column->width());
    }
    return widths;
}

// Runs the real fitting, which changes the outline, then reads the same figure for each column, in
// the same order, as plainRuleWidths returns.
std::vector<float> fittedWidths(CVOutline *outline)
{
    CVFitImportedColumnsToWords(outline);
    std::vector<float> widths;
    for (CVColumn *column : outline->columns())
        widths.push_back(column == outline->outlineColumn() ? column->minimumWidth() : column->width());
    return widths;
}

// Rows as lines: leading tabs give the depth, "|" parts the cells of the topic and further columns.
void fill(exchange::Outline &made, const QStringList &lines, int extraColumns)
{
    std::vector<CVColumn *> columns{made.outline->outlineColumn()};
    for (int i = 0; i < extraColumns; ++i)
        columns.push_back(made.addColumn(QStringLiteral("Column %1").arg(i + 2)));
    // parents[d] is the parent for a row at depth d, with the root at 0.
    std::vector<CVItem *> parents{made.root()};
    for (const QString &line : lines) {
        qsizetype depth = 0;
        while (depth < line.size() && line.at(depth) == u'\t')
            ++depth;
        // A line may go at most one level below the line before it: three tabs after a top row
        // count as one. The resize then forgets the deeper parents of earlier branches.
        depth = std::min(depth, qsizetype(parents.size()) - 1);
        parents.resize(size_t(depth) + 1);
        const platform::Ref<CVItem> row = made.outline->newItem();
        parents.back()->addChildItem(row.get());
        const QStringList cells = line.mid(depth).split(QLatin1Char('|'));
        for (qsizetype i = 0; i < cells.size() && i < qsizetype(columns.size()); ++i)
            if (!cells[i].isEmpty())
                row->setStringForColumn(cells[i], columns[size_t(i)]);
        parents.push_back(row.get());
    }
}

TEST(ImportedColumnWidths, FittedWidthsAreThePlainRulesForEveryKindOfText)
{
    QStringList many;
    // The tab count is the smaller of i % 7 and i % 4, so row 10 gets 2 and row 7 gets none. The
    // third column stays empty throughout.
    for (int i = 0; i < 1500; ++i)
        many << QString(i % 7, QLatin1Char('\t')).left(i % 4) + QStringLiteral("Row %1 alpha beta|%2 gamma").arg(i).arg(i * 7919);
    // From depth 17 the indent alone reaches the bound, since 36 + 16 * 17 + 12 = 320.
    QStringList deep;
    for (int i = 0; i < 40; ++i)
        deep << QString(i, QLatin1Char('\t')) + QStringLiteral("level %1").arg(i);
    // Half a surrogate pair cannot be written as an escape in a literal, so it is joined in as a
    // QChar.
    const QChar lone(0xD800);
    struct Case {
        const char *name;
        QStringList lines;
        int extraColumns;
    };
    const Case cases[] = {
        {"short words", {QStringLiteral("a b c"), QStringLiteral("\td e"), QStringLiteral("f")}, 0},
        {"one wide word past the bound", {QStringLiteral("x"), QStringLiteral("\thttps://example.org/a/very/long/address/that/never/breaks/anywhere/at/all")}, 1},
        {"CJK without spaces and with an ideographic one", {QStringLiteral("漢字仮名交じり文\u3000日本語"), QStringLiteral("\t中文 文本|한국어 텍스트")}, 1},
        {"combining marks", {QStringLiteral("e\u0301e\u0301e\u0301 a\u0308\u0304"), QStringLiteral("\u0915\u094D\u0937 \u0646\u0633\u062A")}, 0},
        {"tabs, line breaks and other spaces inside cells", {QStringLiteral("a\u00A0wide\u00A0joined\u00A0phrase"), QStringLiteral("x\u2003y\u2003z|p\u000Bq\u000Cr")}, 1},
        {"empty rows and empty cells", {QString(), QStringLiteral("\t|only second"), QStringLiteral("\t\t"), QStringLiteral("last|")}, 2},
        {"white space only", {QStringLiteral("   "), QStringLiteral("\t \r\n ")}, 0},
        {"surrogate pairs and a lone surrogate", {QStringLiteral("\U0001F600\U0001F600 \U00010348"), QStringLiteral("ab ") + lone + QStringLiteral(" cd efgh")}, 0},
        {"several columns, repeated words", many, 2},
        {"deep nesting", deep, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal outlines are needed: after fitting, the plain rule would start from widths
        // already raised and could hide a difference.
        exchange::Outline plain, fitted;
        fill(plain, c.lines, c.extraColumns);
        fill(fitted, c.lines, c.extraColumns);
        EXPECT_EQ(fittedWidths(fitted.outline.get()), plainRuleWidths(plain.outline.get()));
    }
}

} // namespace
