/*
 * Recognises rich text laid out as the outline's export and rebuilds its rows, columns, notes and
 * status boxes. The text is cut into paragraphs, the opening ones are tested for the export's
 * shape, and a first pass over the rest finds the width of a level and whether boxes occur. A
 * second pass gathers plain Row values, to which continuation lines and notes are joined. The
 * outline is changed only after the bounds have been checked on those values, so NotAnExport and
 * Refused leave it as it was.
 */
#include "Importing/CVRTFExportReader.h"

#include "Importing/CVImportLimits.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextTab.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using platform::AttributedString;
using platform::MutableAttributedString;
using platform::Range;

namespace {

// One paragraph without its newline, with the paragraph style found at its start.
struct Paragraph {
    AttributedString text;
    platform::ParagraphStyle style;
};

// A row as its paragraphs give it.
struct Row {
    // 0 is the margin. The value is provisional until read() has limited it to one more than the
    // row before.
    int level = 0;
    // An index into Marks::statusBoxes, or -1 when the row showed no box.
    int status = -1;
    // Kept to tell a later line of the topic, which starts at this indent, from a note.
    double headIndent = 0;
    std::vector<MutableAttributedString> cells;
    MutableAttributedString note;
    bool hasNote = false;
};

// Empty fields are kept, since a field's position names its column: "a", two tabs and "b" give
// "a", "" and "b". At the very end of the text the result is one empty field, so it is never
// empty.
QList<AttributedString> splitAtTabs(const AttributedString &text, qsizetype from)
{
    QList<AttributedString> fields;
    const QString &s = text.string();
    qsizetype start = from;
    while (true) {
        qsizetype end = s.indexOf(QLatin1Char('\t'), start);
        if (end < 0)
            end = s.size();
        fields.append(text.attributedSubstringFromRange(Range(start, end - start)));
        if (end >= s.size())
            break;
        start = end + 1;
    }
    return fields;
}

// Where the glyph ends when the text has it at position, followed by a tab.
std::optional<qsizetype> afterGlyph(const QString &s, qsizetype position, const QString &glyph)
{
    // An empty glyph would match everywhere, so it counts as absent.
    if (glyph.isEmpty() || !QStringView(s).mid(position).startsWith(glyph))
        return std::nullopt;
    // The tab after the glyph is what makes it a mark: with the glyph "-", a dash and a tab match
    // and give position 2, while "- Topic" does not. It also keeps a glyph from matching as the
    // start of a longer one.
    const qsizetype end = position + glyph.size();
    if (end >= s.size() || s[end] != QLatin1Char('\t'))
        return std::nullopt;
    return end + 1;
}

} // namespace

// The parent is held as a plain pointer and has to outlive the reader; the marks are copied.
CVRTFExportReader::CVRTFExportReader(CVItem *parent, const Marks &marks) : m_parent(parent), m_marks(marks) {}

CVRTFExportReader::Result CVRTFExportReader::read(const AttributedString &text)
{
    m_failureReason.clear();
    CVOutline *outline = m_parent ? m_parent->outline() : nullptr;
    if (!outline)
        return NotAnExport;

    QList<Paragraph> paragraphs;
    {
        const QString &s = text.string();
        qsizetype start = 0;
        while (start < s.size()) {
            // Empty paragraphs are kept, because the one after the title line is part of the shape
            // tested below. A newline at the very end adds no paragraph.
            qsizetype end = s.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = s.size();
            Paragraph p{text.attributedSubstringFromRange(Range(start, end - start)), platform::ParagraphStyle::defaultParagraphStyle()};
            if (start < s.size()) {
                // For an empty paragraph this is the style of its newline.
                const QVariant style = text.attributeAtIndex(platform::ParagraphStyleAttributeName, start);
                if (style.canConvert<platform::ParagraphStyle>())
                    p.style = style.value<platform::ParagraphStyle>();
            }
            paragraphs.append(p);
            start = end + 1;
            // A row can take several paragraphs for wrapped values and its note, so this limit is
            // four times the row bound and only stops runaway input early. The rows themselves are
            // counted later.
            if (paragraphs.size() > CVImportLimits::MaxRows * 4) {
                m_failureReason = CVImportLimits::tooManyRowsReason();
                return Refused;
            }
        }
    }

    // The gutter of a row's paragraph: where its fields start, whether it
    // had the level's tab, and its status box.
    struct Gutter {
        qsizetype fields;
        bool levelTab;
        int status;
    };
    // Steps over the marks from left to right. With the handle "-" and the box "o", the text tab,
    // "-", tab, "o", tab, "Topic" has its level tab at 0, its handle at 1 and its box at 3, so the
    // fields start at 5. No handle means no row. Without withBoxes a box would be read as the
    // first field.
    const auto gutter = [&](const QString &s, bool withBoxes) -> std::optional<Gutter> {
        Gutter g{0, false, -1};
        qsizetype position = 0;
        if (s.startsWith(QLatin1Char('\t'))) {
            g.levelTab = true;
            position = 1;
        }
        std::optional<qsizetype> after;
        for (const QString &handle : m_marks.handles)
            if ((after = afterGlyph(s, position, handle)))
                break;
        if (!after)
            return std::nullopt;
        position = *after;
        if (withBoxes) {
            bool boxed = false;
            for (qsizetype i = 0; i < m_marks.statusBoxes.size() && !boxed; ++i)
                if (const std::optional<qsizetype> box = afterGlyph(s, position, m_marks.statusBoxes[i])) {
                    position = *box;
                    g.status = int(i);
                    boxed = true;
                }
            // A row without a box keeps the box's tab.
            if (!boxed && position < s.size() && s[position] == QLatin1Char('\t'))
                ++position;
        }
        g.fields = position;
        return g;
    };

    qsizetype index = 0;
    QStringList titles;
    // A title line has text at the margin and no handle. Anything else leaves titles empty, which
    // ends in NotAnExport below.
    if (!paragraphs.isEmpty() && !gutter(paragraphs[0].text.string(), false) &&
        !paragraphs[0].text.string().startsWith(QLatin1Char('\t')) && !paragraphs[0].text.string().isEmpty()) {
        titles = paragraphs[0].text.string().split(QLatin1Char('\t'));
        index = 1;
        while (index < paragraphs.size() && paragraphs[index].text.string().trimmed().isEmpty())
            ++index;
    }
    // The first column has no stop of its own, so entry j is the start of column j + 1.
    QList<double> columnStarts;
    if (!paragraphs.isEmpty())
        for (const platform::TextTab &stop : paragraphs[0].style.tabStops())
            columnStarts.append(stop.location());
    // The order of the tests matters: index is at least 2 only if a second paragraph exists, so
    // paragraphs[1] is read after that test.
    if (titles.isEmpty() || index < 2 || !paragraphs[1].text.string().isEmpty() || index >= paragraphs.size())
        return NotAnExport;
    const std::optional<Gutter> first = gutter(paragraphs[index].text.string(), false);
    // The first row has to be at the margin. The parent stack built further down relies on it
    // starting at level 0.
    if (!first || first->levelTab)
        return NotAnExport;
    // A handle width of zero or less turns this test off. Otherwise a stop within half a point
    // will do: for a width of 18, a stop at 18.3 passes and one at 19 does not.
    bool handleStop = m_marks.handleWidth <= 0;
    for (const platform::TextTab &stop : paragraphs[index].style.tabStops())
        handleStop = handleStop || std::abs(stop.location() - m_marks.handleWidth) < 0.5;
    if (!handleStop)
        return NotAnExport;

    // A status box follows the handle on some row when the status column showed;
    // the indentation of one level is the nearest stop of a level tab.
    bool withBoxes = false;
    double unit = 0;
    int columns = int(titles.size());
    for (qsizetype i = index; i < paragraphs.size(); ++i) {
        const QString &s = paragraphs[i].text.string();
        // Boxes are looked for here before it is known whether there are any. That is harmless, as
        // only the status and the level tab are used; the fields position could be one tab too far
        // for a row whose first value is empty.
        if (const std::optional<Gutter> g = gutter(s, true)) {
            withBoxes = withBoxes || g->status >= 0;
            const QList<platform::TextTab> &stops = paragraphs[i].style.tabStops();
            if (g->levelTab && !stops.isEmpty() && stops.first().location() > 0.5 &&
                (unit == 0 || stops.first().location() < unit))
                unit = stops.first().location();
        }
    }

    std::vector<Row> rows;
    for (qsizetype i = index; i < paragraphs.size(); ++i) {
        const Paragraph &p = paragraphs[i];
        const QString &s = p.text.string();
        if (std::optional<Gutter> g = gutter(s, withBoxes)) {
            Row row;
            if (g->levelTab && unit > 0 && !p.style.tabStops().isEmpty()) {
                // With a unit of 36 points, a first stop at 72 gives level 2. The lower limit is 1
                // because a level tab means the row is below the margin; the upper one keeps the
                // conversion to int in range.
                const double levels = std::round(p.style.tabStops().first().location() / unit);
                row.level = int(std::clamp(levels, 1.0, double(CVImportLimits::MaxDepth + 1)));
            }
            row.status = g->status;
            row.headIndent = p.style.headIndent();
            for (const AttributedString &field : splitAtTabs(p.text, g->fields))
                row.cells.emplace_back(field);
            columns = std::max(columns, int(row.cells.size()));
            rows.push_back(std::move(row));
            continue;
        }
        if (rows.empty())
            continue;
        Row &row = rows.back();
        if (s.startsWith(QLatin1Char('\t'))) {
            // The next line of values wrapped in their columns. Each tab stops at
            // its column's start (the title line's stops), or, for the first
            // column, where the row's text starts. The break was a line's end
            // when the text before it ends with a space, else the value's own.
            const QList<AttributedString> fragments = splitAtTabs(p.text, 1);
            const QList<platform::TextTab> &stops = p.style.tabStops();
            // Fragment k follows tab k, so stop k tells its column. With title stops at 200 and
            // 300, a line whose stops are 36 and 300 puts its first fragment in column 0, as 36
            // matches no title stop, and its second in column 2.
            qsizetype column = 0;
            for (qsizetype k = 0; k < fragments.size(); ++k) {
                if (k < stops.size()) {
                    for (qsizetype j = 0; j < columnStarts.size(); ++j)
                        if (std::abs(columnStarts[j] - stops[k].location()) < 0.5)
                            column = j + 1;
                } else if (k > 0) {
                    // More fragments than stops: without a position to go by, the fragment takes
                    // the next column.
                    ++column;
                }
                // Skipped so that a column with no further text does not gain a line break.
                if (fragments[k].length() == 0)
                    continue;
                if (size_t(column) >= row.cells.size())
                    row.cells.resize(size_t(column) + 1);
                MutableAttributedString &cell = row.cells[size_t(column)];
                // "Buy milk " and "and eggs" join into one line, while "Buy milk" without the
                // space gets a line break first. The break takes the attributes of the cell's last
                // character, so the length is tested before that character is looked up.
                if (cell.length() > 0 && !cell.string().back().isSpace())
                    cell.appendAttributedString(AttributedString(QStringLiteral("\n"), cell.attributesAtIndex(cell.length() - 1)));
                cell.appendAttributedString(fragments[k]);
            }
            columns = std::max(columns, int(row.cells.size()));
            continue;
        }
        const bool oneColumn = columns <= 1;
        // Once a note has begun, later paragraphs belong to it even at the row's own indent.
        if (oneColumn && !row.hasNote && std::abs(p.style.firstLineHeadIndent() - row.headIndent) < 0.5 &&
            !row.cells.empty()) {
            MutableAttributedString &topic = row.cells.front();
            topic.appendAttributedString(AttributedString(QStringLiteral("\n")));
            topic.appendAttributedString(p.text);
            continue;
        }
        if (row.hasNote)
            row.note.appendAttributedString(AttributedString(QStringLiteral("\n")));
        row.note.appendAttributedString(p.text);
        // Set for a blank paragraph too, so blank lines inside a note survive as line breaks.
        row.hasNote = true;
    }
    // Blank paragraphs at a note's end are the export's own spacing.
    for (Row &row : rows)
        while (row.hasNote && row.note.string().endsWith(QLatin1Char('\n')))
            row.note = MutableAttributedString(row.note.attributedSubstringFromRange(Range(0, row.note.length() - 1)));

    if (qsizetype(rows.size()) > CVImportLimits::MaxRows) {
        m_failureReason = CVImportLimits::tooManyRowsReason();
        return Refused;
    }
    if (columns > CVImportLimits::MaxColumns) {
        m_failureReason = CVImportLimits::tooManyColumnsReason();
        return Refused;
    }
    // Levels rise one at a time, as a walk of the outline writes them.
    int previous = 0;
    for (Row &row : rows) {
        // Levels 0, 3, 3 become 0, 1, 2. The parent stack below needs this: a jump of two levels
        // would leave it with a null entry.
        row.level = std::min(row.level, previous + 1);
        previous = row.level;
        if (row.level >= CVImportLimits::MaxDepth) {
            m_failureReason = CVImportLimits::tooDeepReason();
            return Refused;
        }
    }

    QList<CVColumn *> importable;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn())
            importable.append(column);
    // The number in the name counts from the columns already there: with one column present and
    // three needed, "Column 1" and "Column 2" are added. Those the title line reaches are renamed
    // right after.
    for (qsizetype i = importable.size(); i < columns; ++i) {
        const platform::Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        column->setTitle(QCoreApplication::translate("CVTextImporter", "Column %1").arg(i));
        outline->addColumn(column.get());
        importable.append(column.get());
    }
    for (qsizetype i = 0; i < titles.size() && i < importable.size(); ++i)
        importable[i]->setTitle(titles[i]);

    // Entry n is the parent for a row at level n. After a row A at level 0 the stack is the parent
    // and A; a row at level 1 goes under A, and the next at level 0 cuts the stack back to the
    // parent.
    std::vector<CVItem *> parents{m_parent};
    QList<CVItem *> made;
    for (const Row &row : rows) {
        const platform::Ref<CVItem> item = outline->newItem();
        made.append(item.get());
        parents.resize(size_t(row.level) + 1);
        parents.back()->addChildItem(item.get());
        parents.push_back(item.get());
        for (size_t c = 0; c < row.cells.size() && c < size_t(importable.size()); ++c) {
            const QString trimmed = row.cells[c].string().trimmed();
            if (trimmed.isEmpty())
                continue;
            // The trimmed text starts with a character that is no space, so its first occurrence
            // is where the leading space ends. Cutting the range from the cell rather than storing
            // the trimmed string keeps the styles.
            const qsizetype from = row.cells[c].string().indexOf(trimmed);
            item->setAttributedStringValueForColumn(row.cells[c].attributedSubstringFromRange(Range(from, trimmed.size())),
                                                    importable[c]);
        }
        // A row followed only by blank paragraphs has hasNote set but nothing worth storing.
        if (row.hasNote && !row.note.string().trimmed().isEmpty() && outline->noteColumn())
            item->setAttributedStringValueForColumn(row.note, outline->noteColumn());
        if (row.status >= 0 && outline->statusColumn()) {
            // The box's index is used as the state, so the order of Marks::statusBoxes has to
            // match the column's states.
            item->setStateInColumn(row.status, outline->statusColumn());
            m_readStatusBoxes = true;
        }
    }
    // The export writes the children of expanded rows only.
    for (CVItem *row : made)
        if (row->hasChildren())
            row->_setIsExpandedGenerateItemChangeNotification(true, false);
    m_parent->recursivelyCleanupStylesAfterImport();
    return Read;
}
