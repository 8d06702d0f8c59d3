#include "Importing/CVTextImporter.h"

#include "Importing/CVImportLimits.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Importing/CVImportedRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QCoreApplication>

#include <algorithm>

using platform::AttributedString;
using platform::Range;
using platform::Ref;

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isFieldSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The number of lines linesFromString() makes, without making them.
qsizetype lineCount(const QString &s)
{
    qsizetype lines = 1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isBreak(s[i]))
            continue;
        if (i + 1 < s.size() && isBreak(s[i + 1]) && s[i + 1] != s[i])
            ++i;
        if (i + 1 < s.size())
            ++lines;
    }
    return lines;
}

qsizetype leadingTabs(const QString &s)
{
    qsizetype t = 0;
    while (t < s.size() && s[t] == QLatin1Char('\t'))
        ++t;
    return t;
}

// Past a list marker and the spaces after it, if one opens the text: a
// bullet ("- ", "* ", "+ ", "\u2022 ") or a number ("1. ", "1) ").
qsizetype afterBullet(const QString &s, qsizetype t)
{
    qsizetype after = t;
    if (t < s.size() && (s[t] == QLatin1Char('-') || s[t] == QLatin1Char('*') || s[t] == QLatin1Char('+') ||
                         s[t] == QChar(0x2022) || s[t] == QChar(0x25E6) || s[t] == QChar(0x25AA))) {
        after = t + 1;
    } else {
        while (after < s.size() && after - t < 9 && s[after] >= QLatin1Char('0') && s[after] <= QLatin1Char('9'))
            ++after;
        if (after > t && after < s.size() && (s[after] == QLatin1Char('.') || s[after] == QLatin1Char(')')))
            ++after;
        else
            after = t;
    }
    if (after == t || after >= s.size() || s[after] != QLatin1Char(' '))
        return t;
    while (after < s.size() && s[after] == QLatin1Char(' '))
        ++after;
    return after;
}

// The indentation of a line of text from elsewhere: a tab is a level, and
// so are `unit` spaces (none when the text indents with tabs only).
qsizetype indentation(const QString &s, int unit, qsizetype *textStart)
{
    qsizetype tabs = 0, spaces = 0, i = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\t'))
            ++tabs;
        else if (s[i] == QLatin1Char(' '))
            ++spaces;
        else
            break;
    }
    *textStart = (unit > 0 || spaces == 0) ? i : leadingTabs(s);
    if (i == s.size())
        *textStart = s.size();
    return tabs + (unit > 0 ? spaces / unit : 0);
}

// The indent unit of a text that indents with spaces: the smallest run of
// leading spaces before text; 0 when no line opens with spaces.
int indentUnit(const QList<AttributedString> &lines)
{
    qsizetype unit = 0;
    for (const AttributedString &line : lines) {
        const QString &s = line.string();
        qsizetype n = 0;
        while (n < s.size() && s[n] == QLatin1Char(' '))
            ++n;
        if (n > 0 && n < s.size() && s[n] != QLatin1Char('\t') && (unit == 0 || n < unit))
            unit = n;
    }
    return int(std::min<qsizetype>(unit, 8));
}

// Where the text of a word processor's list paragraph starts: after its
// marker (a bullet, a dash, "1.", "a)", "iv.") and the tab that follows it.
// -1 for any other paragraph.
qsizetype afterListParagraphMarker(const QString &s)
{
    // TextEdit puts a tab before the marker as well as after it.
    const qsizetype lead = s.startsWith(QLatin1Char('\t')) ? 1 : 0;
    const qsizetype tab = s.indexOf(QLatin1Char('\t'), lead);
    if (tab <= lead || tab > lead + 6)
        return -1;
    const QStringView marker = QStringView(s).mid(lead, tab - lead);
    if (marker.size() == 1 && !marker[0].isLetterOrNumber() && !marker[0].isSpace())
        return tab + 1; // a bullet or a dash
    if (marker == QLatin1String("o"))
        return tab + 1; // Word's second-level bullet, in Courier
    const QChar last = marker.back();
    if (last != QLatin1Char('.') && last != QLatin1Char(')'))
        return -1;
    qsizetype first = marker.front() == QLatin1Char('(') ? 1 : 0;
    if (first >= marker.size() - 1)
        return -1;
    for (qsizetype i = first; i < marker.size() - 1; ++i)
        if (!marker[i].isLetterOrNumber())
            return -1;
    return tab + 1;
}

} // namespace

std::vector<CVTextImporter::ListParagraph> CVTextImporter::listParagraphs(const QList<AttributedString> &lines)
{
    // A word processor writes a list paragraph as its marker, a tab and the
    // text, indented by its level: the levels are the distinct indents of
    // the list paragraphs, in order.
    std::vector<ListParagraph> result(size_t(lines.size()), ListParagraph{-1, 0});
    std::vector<double> indents;
    std::vector<double> indentOf(size_t(lines.size()), 0);
    bool any = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const AttributedString &line = lines[i];
        const qsizetype start = afterListParagraphMarker(line.string());
        if (start < 0)
            continue;
        // Styled text only: in plain text a dash and a tab open a spreadsheet's row as well.
        const QVariant style = line.attributeAtIndex(platform::ParagraphStyleAttributeName, 0);
        if (!style.isValid())
            continue;
        const double indent = style.value<platform::ParagraphStyle>().headIndent();
        result[size_t(i)].textStart = start;
        indentOf[size_t(i)] = indent;
        indents.push_back(indent);
        any = true;
    }
    if (!any)
        return {};
    std::sort(indents.begin(), indents.end());
    std::vector<double> levels;
    for (double indent : indents)
        if (levels.empty() || indent - levels.back() > 0.5)
            levels.push_back(indent);
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i].textStart == 0)
            continue;
        const auto level = std::find_if(levels.begin(), levels.end(), [&](double l) { return indentOf[i] - l <= 0.5; });
        result[i].depth = int(level - levels.begin());
    }
    return result;
}

struct CVTextImporter::Lines {
    QList<AttributedString> lines;
    qsizetype next = 0;
    qsizetype topRowsBefore = 0;
    bool discardStyles = true;
};

CVTextImporter::~CVTextImporter() = default;

CVTextImporter::CVTextImporter(CVItem *parentItem, qsizetype childIndex)
    : m_parent(parentItem), m_outline(parentItem ? parentItem->outline() : nullptr), m_childIndex(childIndex)
{
    if (m_outline)
        for (CVColumn *column : m_outline->columns())
            if (!column->isNoteColumn())
                m_importableColumns.append(column);
}

QList<AttributedString> CVTextImporter::linesFromString(const AttributedString &string)
{
    QList<AttributedString> lines;
    const QString &s = string.string();
    qsizetype position = 0;
    if (s.isEmpty()) {
        lines.append(AttributedString());
        return lines;
    }
    while (position < s.size()) {
        qsizetype end = position;
        while (end < s.size() && !isBreak(s[end]))
            ++end;
        lines.append(string.attributedSubstringFromRange(Range(position, end - position)));
        if (end >= s.size())
            break;
        position = end + 1;
        if (position < s.size() && isBreak(s[position]) && s[position] != s[end])
            ++position;
    }
    return lines;
}

qsizetype CVTextImporter::appendItemsFromString(const QString &string)
{
    return appendItemsFromAttributedString(AttributedString(string), true);
}

qsizetype CVTextImporter::appendItemsFromAttributedString(const AttributedString &string, bool discardStyles)
{
    m_failureReason.clear();
    if (!m_outline)
        return 0;
    if (lineCount(string.string()) > CVImportLimits::MaxRows) {
        m_failureReason = CVImportLimits::tooManyRowsReason();
        return 0;
    }
    QList<AttributedString> lines = linesFromString(string);
    // Only a whole text from its start is told apart as an export.
    const bool start = m_lastTabLocation < 0 && m_topLevelItems.isEmpty();
    if (start && !m_shouldSetColumnTitles && !m_marks.handles.isEmpty()) {
        if (const std::optional<QStringList> tabbed = tabbedLinesOfPlainExport(lines)) {
            lines.clear();
            for (const QString &line : *tabbed)
                lines.append(AttributedString(line));
            m_readsMarks = m_readsNotes = m_shouldSetColumnTitles = true;
        } else {
            const QString &text = string.string();
            const bool carriageReturns = text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
            bool titles = false;
            m_readsMarks = isExport(lines, carriageReturns, &titles, &m_readsNotes);
            m_shouldSetColumnTitles = titles;
        }
    }
    if (start && !m_readsMarks)
        m_indentUnit = indentUnit(lines);
    m_listParagraphs = m_readsMarks ? std::vector<ListParagraph>() : listParagraphs(lines);
    m_failureReason = checkBounds(lines);
    if (!m_failureReason.isEmpty())
        return 0;
    m_lines = std::make_unique<Lines>(Lines{std::move(lines), 0, m_topLevelItems.size(), discardStyles});
    if (!readLines(m_readsMarks ? 0 : m_pauseAfterRows)) {
        // The first rows show in every column the whole text makes.
        qsizetype columns = 0;
        forEachRemainingField([&](int, qsizetype column, const QString &) { columns = std::max(columns, column + 1); });
        addColumnsIfNecessary(columns);
        return m_topLevelItems.size() - m_lines->topRowsBefore;
    }
    return finishLines();
}

void CVTextImporter::forEachRemainingField(const std::function<void(int, qsizetype, const QString &)> &field) const
{
    if (!m_lines || m_readsMarks)
        return;
    // processLine's walk for text from elsewhere, on copies of its state.
    int level = m_level;
    qsizetype lastTabLocation = m_lastTabLocation;
    const QList<AttributedString> &lines = m_lines->lines;
    for (qsizetype i = m_lines->next; i < lines.size(); ++i) {
        const QString &s = lines[i].string();
        const ListParagraph list = size_t(i) < m_listParagraphs.size() ? m_listParagraphs[size_t(i)] : ListParagraph{-1, 0};
        qsizetype textStart = list.textStart;
        qsizetype t = list.depth >= 0 ? list.depth : indentation(s, m_indentUnit, &textStart);
        if (textStart == s.size())
            continue; // an empty row
        if (lastTabLocation >= 0 && t > lastTabLocation)
            ++level;
        else if (lastTabLocation >= 0 && t < lastTabLocation)
            level = int(std::max<qsizetype>(0, level - (lastTabLocation - t)));
        lastTabLocation = t;
        t = list.depth >= 0 ? textStart : afterBullet(s, textStart);
        const QList<QStringView> fields = fieldsOfLine(s, t);
        for (qsizetype column = 0; column < fields.size(); ++column)
            field(level, column, fields[column].isEmpty() ? QString() : fields[column].toString());
    }
}

QList<QStringView> CVTextImporter::fieldsOfLine(QStringView line, qsizetype start)
{
    QList<QStringView> fields;
    while (true) {
        qsizetype end = line.indexOf(QLatin1Char('\t'), start);
        if (end < 0)
            end = line.size();
        qsizetype first = start, last = end - 1;
        while (first <= last && isFieldSpace(line[first]))
            ++first;
        while (last >= first && isFieldSpace(line[last]))
            --last;
        fields.append(first <= last ? line.sliced(first, last - first + 1) : QStringView());
        if (end >= line.size())
            break;
        start = end + 1;
    }
    return fields;
}

void CVTextImporter::forEachRemainingText(const std::function<void(CVColumn *, const QString &, int)> &sink) const
{
    forEachRemainingField([&](int level, qsizetype column, const QString &text) {
        if (!text.isEmpty() && column < m_importableColumns.size())
            sink(m_importableColumns[column], text, level);
    });
}

bool CVTextImporter::readLines(qsizetype pauseAfterRows)
{
    Lines &text = *m_lines;
    const qsizetype stop = pauseAfterRows > 0 ? std::min(text.lines.size(), text.next + pauseAfterRows) : text.lines.size();
    for (; text.next < stop; ++text.next) {
        const qsizetype i = text.next;
        const AttributedString &line = text.lines[i];
        if (m_shouldSetColumnTitles) {
            m_shouldSetColumnTitles = false;
            setColumnTitlesFromLine(line.string());
            continue;
        }
        m_listParagraph = size_t(i) < m_listParagraphs.size() ? m_listParagraphs[size_t(i)] : ListParagraph{-1, 0};
        m_lineIndex = i;
        processLine(line, text.discardStyles);
    }
    return text.next >= text.lines.size();
}

void CVTextImporter::readRemainingRows()
{
    if (!m_lines)
        return;
    readLines(0);
    finishLines();
}

qsizetype CVTextImporter::finishLines()
{
    const qsizetype before = m_lines->topRowsBefore;
    m_lines = nullptr;
    m_listParagraph = {-1, 0};
    m_listParagraphs.clear();
    flushNote();
    if (m_readsMarks) {
        // The export writes the children of expanded rows only.
        CVExpandReadRows(m_topLevelItems.mid(before));
    }
    m_parent->recursivelyCleanupStylesAfterImport();
    return m_topLevelItems.size() - before;
}

bool CVTextImporter::isExport(const QList<AttributedString> &lines, bool carriageReturns, bool *firstLineTitles,
                              bool *notesUnderRows) const
{
    // Only what a hand-made list does not have marks the exports: the
    // tabbed export's title line ends with a tab, the MORE export (without
    // titles) ends its lines with carriage returns alone. Then the export
    // writes the first row at the margin, and every row at the margin with
    // its handle; notes and deeper rows follow indented.
    *firstLineTitles = false;
    *notesUnderRows = false;
    qsizetype first = 0;
    if (!lines.isEmpty()) {
        const QString &s = lines.first().string();
        if (!s.isEmpty() && leadingTabs(s) == 0 && afterHandle(s, 0) == 0)
            first = 1;
    }
    if (first == 1 ? !lines.first().string().endsWith(QLatin1Char('\t')) : !carriageReturns)
        return false;
    if (first >= lines.size() || leadingTabs(lines[first].string()) != 0 ||
        afterHandle(lines[first].string(), 0) == 0)
        return false;
    bool handlesBelow = false;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QString &s = lines[i].string();
        const qsizetype t = leadingTabs(s);
        if (t == 0 && !s.isEmpty() && afterHandle(s, 0) == 0)
            return false;
        handlesBelow = handlesBelow || (t > 0 && t < s.size() && afterHandle(s, t) > t);
    }
    *firstLineTitles = first == 1;
    // Lines without handle under a row are its note only where the text
    // shows it is the export: its title line, or handles below the margin.
    // A list of bulleted rows with plain lines under them keeps them as rows.
    *notesUnderRows = *firstLineTitles || handlesBelow;
    return true;
}

std::optional<QStringList> CVTextImporter::tabbedLinesOfPlainExport(const QList<AttributedString> &lines) const
{
    const int perLevel = m_marks.spacesPerLevel, handleWidth = m_marks.handleWidth, boxWidth = m_marks.statusBoxWidth;
    if (perLevel < 0 || handleWidth <= 0 || lines.size() < 2)
        return std::nullopt;
    for (const AttributedString &line : lines)
        if (line.string().contains(QLatin1Char('\t')))
            return std::nullopt;
    auto spaces = [](const QString &s, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < std::min(to, s.size()); ++i)
            if (s[i] != QLatin1Char(' '))
                return false;
        return true;
    };
    auto leading = [](const QString &s) {
        qsizetype n = 0;
        while (n < s.size() && s[n] == QLatin1Char(' '))
            ++n;
        return n;
    };
    // A row's line: its level's spaces, then a handle padded to the handle width.
    auto rowHandle = [&](const QString &s, qsizetype n) -> QString {
        if (n == s.size() || (perLevel > 0 ? n % perLevel != 0 : n != 0))
            return QString();
        for (const QString &handle : m_marks.handles)
            if (!handle.isEmpty() && handle.size() <= handleWidth && QStringView(s).mid(n).startsWith(handle) &&
                spaces(s, n + handle.size(), n + handleWidth + 1))
                return handle;
        return QString();
    };
    auto rowBox = [&](const QString &s, qsizetype at) -> int {
        for (qsizetype i = 0; i < m_marks.statusBoxes.size(); ++i) {
            const QString &box = m_marks.statusBoxes[i];
            if (!box.isEmpty() && box.size() <= boxWidth && QStringView(s).mid(at).startsWith(box) &&
                spaces(s, at + box.size(), at + boxWidth + 1))
                return int(i);
        }
        return -1;
    };

    // The export's title line keeps its padding; a hand-made list's first line has none.
    const QString &titleLine = lines.first().string();
    if (!rowHandle(titleLine, 0).isEmpty() || !titleLine.endsWith(QLatin1Char(' ')))
        return std::nullopt;
    // The status boxes are the export's when every row has one.
    bool status = boxWidth > 0;
    qsizetype rowCount = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &s = lines[i].string();
        const qsizetype n = leading(s);
        if (rowHandle(s, n).isEmpty())
            continue;
        ++rowCount;
        status = status && rowBox(s, n + handleWidth + 1) >= 0;
    }
    if (rowCount == 0)
        return std::nullopt;
    const qsizetype prefix = handleWidth + 1 + (status ? boxWidth + 1 : 0);

    struct Row {
        int level;
        QString handle;
        int state;
        qsizetype textStart;
        QStringList content; // the row's line and the lines continuing its values
        QStringList note;
    };
    std::vector<Row> rows;
    bool inNote = false;
    bool deeper = false; // a row below the margin, or a note
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &s = lines[i].string();
        const qsizetype n = leading(s);
        if (const QString handle = rowHandle(s, n); !handle.isEmpty()) {
            const int level = perLevel > 0 ? int(n / perLevel) : 0;
            if (level > (rows.empty() ? 0 : rows.back().level + 1))
                return std::nullopt;
            rows.push_back({level, handle, status ? rowBox(s, n + handleWidth + 1) : -1, n + prefix, {s}, {}});
            deeper = deeper || level > 0;
            inNote = false;
            continue;
        }
        if (rows.empty())
            return std::nullopt;
        Row &row = rows.back();
        // The note starts one level deeper than the row's text; a blank line of it keeps its indentation.
        const qsizetype noteIndent = perLevel * (row.level + 1) + prefix;
        if (inNote || n == noteIndent) {
            if (n < noteIndent)
                return std::nullopt;
            row.note.append(s.mid(noteIndent));
            inNote = deeper = true;
            continue;
        }
        if (n < row.textStart || n == s.size())
            return std::nullopt;
        row.content.append(s);
    }

    // Columns start where the titles do: split there only when two spaces or
    // more separate the titles and every value keeps to its column.
    std::vector<qsizetype> starts{0};
    bool split = true;
    if (m_marks.spacesBetweenColumns < 2 || titleLine.isEmpty() || titleLine[0] == QLatin1Char(' '))
        split = false;
    for (qsizetype p = 2; split && p < titleLine.size(); ++p)
        if (titleLine[p] != QLatin1Char(' ') && titleLine[p - 1] == QLatin1Char(' ') && titleLine[p - 2] == QLatin1Char(' '))
            starts.push_back(p);
    auto segment = [&](const QString &s, size_t c, qsizetype from) {
        const qsizetype end = c + 1 < starts.size() ? starts[c + 1] : s.size();
        return s.mid(from, std::max<qsizetype>(0, end - from)).trimmed();
    };
    const QString doubleSpace = QStringLiteral("  ");
    for (const Row &row : rows) {
        if (!split)
            break;
        if (starts.size() > 1 && row.textStart >= starts[1])
            split = false;
        for (const QString &s : row.content)
            for (size_t c = 0; split && c < starts.size(); ++c) {
                if (c > 0 && starts[c] - 1 < s.size() && s[starts[c] - 1] != QLatin1Char(' '))
                    split = false;
                else if (segment(s, c, c == 0 ? row.textStart : starts[c]).contains(doubleSpace))
                    split = false;
            }
    }
    if (!split)
        starts.assign(1, 0);
    // Lines continuing rows at the margin are how a hand-written list wraps
    // too; rows at the margin alone read as the tabbed export's already.
    if (!deeper && starts.size() < 2)
        return std::nullopt;

    QStringList tabbed;
    QStringList titles;
    for (size_t c = 0; c < starts.size(); ++c)
        titles.append(split ? segment(titleLine, c, starts[c]) : titleLine.trimmed());
    tabbed.append(titles.join(QLatin1Char('\t')));
    for (const Row &row : rows) {
        QStringList values;
        for (size_t c = 0; c < starts.size(); ++c) {
            QStringList pieces;
            for (const QString &s : row.content) {
                const QString piece =
                    split ? segment(s, c, c == 0 ? row.textStart : starts[c]) : s.mid(row.textStart).trimmed();
                if (!piece.isEmpty())
                    pieces.append(piece);
            }
            values.append(pieces.join(QLatin1Char(' ')));
        }
        QString line = QString(row.level, QLatin1Char('\t')) + row.handle + QLatin1Char(' ');
        if (row.state >= 0)
            line += m_marks.statusBoxes[row.state] + QLatin1Char(' ');
        tabbed.append(line + values.join(QLatin1Char('\t')));
        for (const QString &noteLine : row.note)
            tabbed.append(QString(row.level + 1, QLatin1Char('\t')) + noteLine);
    }
    return tabbed;
}

namespace {
// Where the text after the first of `marks` that stands at `t` and is followed
// by a space begins; `t` when none does. `which` gets the mark's index.
qsizetype afterMark(const QStringList &marks, const QString &s, qsizetype t, qsizetype *which)
{
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const QString &mark = marks[i];
        if (mark.isEmpty() || !QStringView(s).mid(t).startsWith(mark))
            continue;
        qsizetype after = t + mark.size();
        if (after >= s.size() || s[after] != QLatin1Char(' '))
            continue;
        while (after < s.size() && s[after] == QLatin1Char(' '))
            ++after;
        *which = i;
        return after;
    }
    return t;
}
} // namespace

qsizetype CVTextImporter::afterHandle(const QString &s, qsizetype t) const
{
    qsizetype which = -1;
    return afterMark(m_marks.handles, s, t, &which);
}

qsizetype CVTextImporter::afterStatusBox(const QString &s, qsizetype t, int *state) const
{
    qsizetype which = -1;
    qsizetype after = afterMark(m_marks.statusBoxes, s, t, &which);
    if (which >= 0)
        *state = int(which);
    return after;
}

QString CVTextImporter::checkBounds(const QList<AttributedString> &lines) const
{
    // The same walk as the import, on the numbers only: a text past a bound
    // adds nothing rather than being flattened or merged.
    int level = m_level;
    qsizetype lastTabLocation = m_lastTabLocation;
    qsizetype lastRowTabs = m_lastRow ? m_lastRowTabs : -1;
    qsizetype fields = m_importableColumns.size();
    bool titles = m_shouldSetColumnTitles;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &s = lines[i].string();
        const ListParagraph list = size_t(i) < m_listParagraphs.size() ? m_listParagraphs[size_t(i)] : ListParagraph{-1, 0};
        qsizetype textStart = list.textStart;
        const qsizetype t = list.depth >= 0 ? list.depth
                            : m_readsMarks  ? leadingTabs(s)
                                            : indentation(s, m_indentUnit, &textStart);
        if (!m_readsMarks && textStart == s.size())
            continue; // an empty row at the current level
        if (titles) {
            titles = false;
            fields = std::max(fields, s.count(QLatin1Char('\t')) + 1);
        } else if (t < s.size()) {
            if (m_readsNotes && lastRowTabs >= 0 && t > lastRowTabs && afterHandle(s, t) == t)
                continue; // a line of a note
            lastRowTabs = t;
            if (lastTabLocation >= 0 && t > lastTabLocation)
                ++level;
            else if (lastTabLocation >= 0 && t < lastTabLocation)
                level = int(std::max<qsizetype>(0, level - (lastTabLocation - t)));
            lastTabLocation = t;
            if (level >= CVImportLimits::MaxDepth)
                return CVImportLimits::tooDeepReason();
            const qsizetype start = m_readsMarks ? afterHandle(s, t) : list.depth >= 0 ? textStart : afterBullet(s, textStart);
            fields = std::max(fields, s.mid(start).count(QLatin1Char('\t')) + 1);
        }
        if (m_shouldAddColumns && fields > CVImportLimits::MaxColumns)
            return CVImportLimits::tooManyColumnsReason();
    }
    return QString();
}

void CVTextImporter::setColumnTitlesFromLine(const QString &line)
{
    QStringList fields = line.split(QLatin1Char('\t'));
    // The tabbed export ends its title line with a tab: no column follows it.
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    addColumnsIfNecessary(fields.size());
    for (qsizetype i = 0; i < fields.size() && i < m_importableColumns.size(); ++i)
        m_importableColumns[i]->setTitle(fields[i]);
}

void CVTextImporter::processLine(const AttributedString &line, bool discardStyles)
{
    const QString &s = line.string();
    qsizetype textStart = m_listParagraph.textStart;
    // Exports indent with tabs alone; other text with tabs or its indent unit
    // of spaces; a word processor's list paragraph by its list level.
    qsizetype t = m_listParagraph.depth >= 0 ? m_listParagraph.depth
                  : m_readsMarks             ? leadingTabs(s)
                                             : indentation(s, m_indentUnit, &textStart);
    if ((m_readsMarks ? t : textStart) == s.size()) {
        // The export writes no empty lines; a stray one is no row of it.
        if (m_readsMarks)
            return;
        CVItem *empty = addItemAtLevel(m_level, {AttributedString()}, discardStyles);
        if (m_lineSink)
            m_lineSink(m_lineIndex, empty, m_level, -1, s.size(), s.size());
        return;
    }
    // In the export only rows open with a handle: a line under a row without
    // one is a line of that row's note.
    if (m_readsNotes && m_lastRow && t > m_lastRowTabs && afterHandle(s, t) == t) {
        m_note += (m_note.isEmpty() ? QString() : QStringLiteral("\n")) + s.mid(t);
        return;
    }
    if (m_lastTabLocation >= 0 && t > m_lastTabLocation)
        ++m_level;
    else if (m_lastTabLocation >= 0 && t < m_lastTabLocation)
        m_level = int(std::max<qsizetype>(0, m_level - (m_lastTabLocation - t)));
    m_lastTabLocation = t;
    const qsizetype rowTabs = t;

    int status = -1;
    if (m_readsMarks) {
        const qsizetype handle = afterHandle(s, t);
        // A status box is the export's only right after a handle.
        if (handle > t && !m_marks.statusBoxes.isEmpty())
            t = afterStatusBox(s, handle, &status);
        else
            t = handle;
    } else {
        t = m_listParagraph.depth >= 0 ? textStart : afterBullet(s, textStart);
    }

    flushNote();
    CVItem *row = nullptr;
    if (discardStyles) {
        // Plain texts need no styled piece per field: each is cut from the line once, trimmed.
        std::vector<Range> fields;
        for (qsizetype start = t;;) {
            qsizetype end = s.indexOf(QLatin1Char('\t'), start);
            if (end < 0)
                end = s.size();
            fields.push_back(Range(start, end - start));
            if (end >= s.size())
                break;
            start = end + 1;
        }
        row = addPlainItemAtLevel(m_level, s, fields);
    } else {
        QList<AttributedString> fields;
        qsizetype start = t;
        while (true) {
            qsizetype end = s.indexOf(QLatin1Char('\t'), start);
            if (end < 0)
                end = s.size();
            fields.append(line.attributedSubstringFromRange(Range(start, end - start)));
            if (end >= s.size())
                break;
            start = end + 1;
        }
        row = addItemAtLevel(m_level, fields, discardStyles);
    }
    m_lastRow = row;
    m_lastRowTabs = rowTabs;
    if (m_lineSink && !m_readsMarks)
        m_lineSink(m_lineIndex, row, m_level, rowTabs, textStart, t);
    if (status >= 0 && m_outline->statusColumn()) {
        row->setStateInColumn(status, m_outline->statusColumn());
        m_readStatusBoxes = true;
    }
}

void CVTextImporter::flushNote()
{
    if (m_lastRow && !m_note.isEmpty() && m_outline->noteColumn())
        m_lastRow->setStringForColumn(m_note, m_outline->noteColumn());
    m_note.clear();
}

void CVTextImporter::addColumnsIfNecessary(qsizetype count)
{
    if (!m_shouldAddColumns)
        return;
    for (qsizetype i = m_importableColumns.size(); i < count; ++i) {
        const Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, m_outline, QString());
        column->setTitle(QCoreApplication::translate("CVTextImporter", "Column %1").arg(i));
        m_outline->addColumn(column.get());
        m_importableColumns.append(column.get());
    }
}

CVItem *CVTextImporter::addItemAtLevel(int level, const QList<AttributedString> &fields, bool discardStyles)
{
    addColumnsIfNecessary(fields.size());
    const Ref<CVItem> item = m_outline->newItem();
    addItemAtLevel(item.get(), level);
    for (qsizetype i = 0; i < fields.size() && i < m_importableColumns.size(); ++i) {
        const QString &s = fields[i].string();
        qsizetype first = 0, last = s.size() - 1;
        while (first <= last && isFieldSpace(s[first]))
            ++first;
        while (last >= first && isFieldSpace(s[last]))
            --last;
        if (first > last)
            continue;
        const AttributedString field =
            (first == 0 && last == s.size() - 1) ? fields[i] : fields[i].attributedSubstringFromRange(Range(first, last - first + 1));
        CVColumn *column = m_importableColumns[i];
        if (discardStyles)
            CVSetReadStringForColumn(item.get(), field.string(), column);
        else
            CVSetReadAttributedStringForColumn(item.get(), field, column);
    }
    return item.get();
}

CVItem *CVTextImporter::addPlainItemAtLevel(int level, const QString &line, const std::vector<Range> &fields)
{
    addColumnsIfNecessary(qsizetype(fields.size()));
    const Ref<CVItem> item = m_outline->newItem();
    addItemAtLevel(item.get(), level);
    for (size_t i = 0; i < fields.size() && qsizetype(i) < m_importableColumns.size(); ++i) {
        qsizetype first = fields[i].location, last = fields[i].location + fields[i].length - 1;
        while (first <= last && isFieldSpace(line[first]))
            ++first;
        while (last >= first && isFieldSpace(line[last]))
            --last;
        if (first > last)
            continue;
        CVSetReadStringForColumn(item.get(), line.mid(first, last - first + 1), m_importableColumns[qsizetype(i)]);
    }
    return item.get();
}

void CVTextImporter::addItemAtLevel(CVItem *item, int level)
{
    const size_t k = std::min(size_t(std::max(level, 0)), m_lastItemsByLevel.size());
    if (k > 0) {
        m_lastItemsByLevel[k - 1]->addChildItem(item);
        m_lastItemsByLevel.resize(k);
        m_lastItemsByLevel.push_back(item);
        return;
    }
    m_lastItemsByLevel.assign(1, item);
    const qsizetype count = qsizetype(m_parent->children().size());
    const qsizetype index = (m_childIndex < 0 || m_childIndex > count) ? count : m_childIndex;
    m_parent->insertChildItemAtIndex(item, index);
    m_childIndex = index + 1;
    m_topLevelItems.append(item);
}
