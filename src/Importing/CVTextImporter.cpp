#include "Importing/CVTextImporter.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Text/AttributedString.h"

#include <vector>

using platform::AttributedString;
using platform::Range;
using platform::Ref;

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029) || c == QChar(0x2028);
}

QList<CVColumn *> fieldColumns(CVOutline *outline)
{
    QList<CVColumn *> result;
    for (CVColumn *column : outline->columns())
        if (column != outline->noteColumn())
            result.append(column);
    return result;
}

} // namespace

CVTextImporter::CVTextImporter(CVItem *parentItem, qsizetype childIndex) : m_parent(parentItem), m_childIndex(childIndex)
{
}

qsizetype CVTextImporter::appendItemsFromString(const QString &string)
{
    return append(AttributedString(string), true);
}

qsizetype CVTextImporter::appendItemsFromAttributedString(const AttributedString &string, bool discardStyles)
{
    return append(string, discardStyles);
}

CVColumn *CVTextImporter::columnForField(qsizetype field)
{
    CVOutline *outline = m_parent->outline();
    QList<CVColumn *> columns = fieldColumns(outline);
    while (columns.size() <= field && columns.size() < MaxColumns) {
        auto column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        outline->addColumn(column.get());
        columns = fieldColumns(outline);
    }
    return columns.value(std::min(field, columns.size() - 1));
}

qsizetype CVTextImporter::append(const AttributedString &text, bool plain)
{
    CVOutline *outline = m_parent ? m_parent->outline() : nullptr;
    if (!outline)
        return 0;
    const QString &s = text.string();
    std::vector<Ref<CVItem>> tops;
    std::vector<CVItem *> path; // the last row made at each level
    bool titlesPending = m_shouldSetColumnTitles;
    qsizetype start = 0;
    while (start < s.size()) {
        qsizetype end = start;
        while (end < s.size() && !isLineBreak(s[end]))
            ++end;
        const qsizetype next = (end + 1 < s.size() && s[end] == QLatin1Char('\r') && s[end + 1] == QLatin1Char('\n')) ? end + 2 : end + 1;
        qsizetype at = start;
        int level = 0;
        while (at < end && s[at] == QLatin1Char('\t')) {
            ++at;
            ++level;
        }
        if (at == end) { // blank or tabs only
            start = next;
            continue;
        }
        // Fields: the tab-separated stretches after the indentation.
        std::vector<Range> fields;
        for (qsizetype f = at; f <= end;) {
            qsizetype e = f;
            while (e < end && s[e] != QLatin1Char('\t'))
                ++e;
            fields.push_back(Range(f, e - f));
            f = e + 1;
        }
        if (qsizetype(fields.size()) > MaxColumns) { // the rest stays in the last column, tabs and all
            fields[MaxColumns - 1] = Range(fields[MaxColumns - 1].location, end - fields[MaxColumns - 1].location);
            fields.resize(MaxColumns);
        }
        if (titlesPending) {
            titlesPending = false;
            for (size_t i = 0; i < fields.size(); ++i)
                if (CVColumn *column = columnForField(qsizetype(i)))
                    column->setTitle(s.mid(fields[i].location, fields[i].length));
            start = next;
            continue;
        }
        Ref<CVItem> row = outline->newItem();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].length == 0)
                continue;
            CVColumn *column = columnForField(qsizetype(i));
            if (!column)
                break;
            const AttributedString field = text.attributedSubstringFromRange(fields[i]);
            if (plain || column != outline->outlineColumn())
                row->setStringForColumn(field.string(), column);
            else
                row->setAttributedStringValueForColumn(field, column);
        }
        level = std::min({level, int(path.size()), MaxDepth});
        path.resize(size_t(level));
        if (level == 0)
            tops.push_back(row);
        else
            path.back()->addChildItem(row.get());
        path.push_back(row.get());
        start = next;
    }
    if (tops.empty())
        return 0;
    QList<CVItem *> rows;
    for (const Ref<CVItem> &row : tops)
        rows.append(row.get());
    const qsizetype count = qsizetype(m_parent->children().size());
    const qsizetype index = (m_childIndex < 0 || m_childIndex > count) ? count : m_childIndex;
    m_parent->insertChildItemsAtIndex(rows, index);
    m_childIndex = index + rows.size();
    m_topLevelItems.append(rows);
    return rows.size();
}
