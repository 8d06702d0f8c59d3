#include "Exporting/CVPlainTextExporter.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

namespace {

QList<CVColumn *> exportedColumns(CVOutline *outline)
{
    QList<CVColumn *> result;
    for (CVColumn *column : outline->columns())
        if (column != outline->noteColumn())
            result.append(column);
    return result;
}

// A cell's own line breaks and tabs would make new rows and columns when read back.
QString flattened(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028) ||
            c == QChar(0x2029))
            c = QLatin1Char(' ');
    return text;
}

void appendRow(QString &out, CVItem *row, int level, const QList<CVColumn *> &columns)
{
    // Iterative: pasted outlines can be deep.
    struct Entry {
        CVItem *row;
        int level;
    };
    std::vector<Entry> stack {{row, level}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        out.append(QString(entry.level, QLatin1Char('\t')));
        QStringList cells;
        for (CVColumn *column : columns)
            cells.append(flattened(entry.row->stringValueForColumn(column)));
        while (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        out.append(cells.join(QLatin1Char('\t')));
        out.append(QLatin1Char('\n'));
        const auto &children = entry.row->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.level + 1});
    }
}

} // namespace

QString CVPlainTextExporter::externalStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    if (items.isEmpty() || !items.first()->outline())
        return QString();
    CVOutline *outline = items.first()->outline();
    const QList<CVColumn *> columns = exportedColumns(outline);
    QString out;
    if (includeColumnTitles) {
        QStringList titles;
        for (CVColumn *column : columns)
            titles.append(flattened(column->title()));
        out.append(titles.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
    for (CVItem *row : items)
        appendRow(out, row, 0, columns);
    return out;
}
