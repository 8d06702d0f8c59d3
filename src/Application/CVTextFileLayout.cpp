/*
 * Writes a text file's rows back so that unchanged lines keep their own characters. At import,
 * recordImport cuts the text into lines and gives the importer a sink, through which keepRow ties
 * each row to its line, level and number. takeRowsOf ties the kept lines to an outline's items
 * anew. The exporter then takes the rows in order: one that still matches its line is copied,
 * apart from its number, and others are built from their values. Order matters throughout, since
 * indentation and numbering depend on the lines written before.
 */
#include "Application/CVTextFileLayout.h"

#include "Importing/CVTextImporter.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

#include <algorithm>
#include <functional>

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Counts the ancestors below the root, so a top row is at 0 and its child at 1. The exporter
// compares this with its own level().
int depthOf(const CVItem *row)
{
    int depth = 0;
    for (const CVItem *parent = row->parent(); parent && parent->parent(); parent = parent->parent())
        ++depth;
    return depth;
}

} // namespace

// The returned layout has its lines but no rows yet: they arrive as the importer runs and calls
// the sink. The sink shares ownership of the layout but only refers to the importer, which must
// still exist at each call.
std::shared_ptr<CVTextFileLayout> CVTextFileLayout::recordImport(const QString &text, CVTextImporter &importer)
{
    auto layout = std::make_shared<CVTextFileLayout>();
    layout->m_text = text;
    // The lines as the importer cuts them: a CR LF or LF CR pair is one break.
    const QString &s = layout->m_text;
    // The second condition gives empty text one empty line. For "a\r\nb" the entries are {0, 1, 2}
    // and {3, 1, 0}: start, length, break length. A break at the very end adds no empty line after
    // it.
    for (qsizetype position = 0; position < s.size() || layout->m_lines.empty();) {
        qsizetype end = position;
        while (end < s.size() && !isBreak(s[end]))
            ++end;
        qsizetype after = end;
        if (after < s.size()) {
            ++after;
            if (after < s.size() && isBreak(s[after]) && s[after] != s[end])
                ++after;
        }
        layout->m_lines.push_back({position, end - position, after - end});
        if (after >= s.size())
            break;
        position = after;
    }
    importer.setLineSink([kept = layout, &importer](qsizetype line, CVItem *row, int, qsizetype indentation, qsizetype textStart,
                                           qsizetype fieldsStart) {
        // Copied at each line, so the layout ends up with the unit the importer holds at the last
        // one.
        kept->m_indentUnit = importer.indentSpaces();
        kept->keepRow(line, row, depthOf(row), indentation, textStart, fieldsStart);
    });
    return layout;
}

// Calls must come in line order, since the numbering and the common marker build up from one to
// the next. A row with a negative indentation is kept without a marker and leaves both untouched.
void CVTextFileLayout::keepRow(qsizetype line, CVItem *row, int level, qsizetype indentation, qsizetype textStart,
                               qsizetype fieldsStart)
{
    if (!row || line < 0 || size_t(line) >= m_lines.size())
        return;
    Row kept{platform::WeakRef<CVItem>(row), line, level, indentation, textStart, fieldsStart};
    if (indentation < 0) {
        m_rows.insert(row, kept);
        return;
    }
    const QStringView marker = lineText(line).sliced(textStart, fieldsStart - textStart);
    // As the writer numbers lines: after the last line at the same level since a shallower one.
    if (m_readAt.size() > size_t(level) + 1)
        m_readAt.resize(size_t(level) + 1);
    const ReadNumber before = m_readAt.size() > size_t(level) ? m_readAt[size_t(level)] : ReadNumber{};
    ReadNumber now;
    if (const qsizetype digits = numberDigits(marker)) {
        now.number = marker.first(digits).toLongLong();
        now.close = marker[digits];
        now.first = now.number;
        // A run goes on only with the same closing character: after "2. ", a "3. " inherits the
        // run's first number, while "3) " starts its own run. Any step other than one, as in 1. 1.
        // 1., sets m_numbersSkip for the whole file.
        if (before.number >= 0 && before.close == now.close) {
            m_numbersSkip = m_numbersSkip || now.number != before.number + 1;
            now.first = before.first;
        }
        m_numbered = true;
        kept.numberFirst = now.first;
    }
    if (m_readAt.size() <= size_t(level))
        m_readAt.resize(size_t(level) + 1);
    m_readAt[size_t(level)] = now;
    m_rows.insert(row, kept);
    if (!m_markerCommon)
        return;
    // One differing marker empties the common one for good. "1. " and "2. " count as different, so
    // a list that counts up has no common marker.
    if (!m_markerSeen)
        m_marker = marker.toString();
    else if (marker != m_marker) {
        m_markerCommon = false;
        m_marker.clear();
    }
    m_markerSeen = true;
}

// The hash is keyed by address, which a new item may reuse after the old one is gone. The weak
// reference must therefore still lead to this very item before its line is used.
const CVTextFileLayout::Row *CVTextFileLayout::rowOf(const CVItem *row) const
{
    const auto it = m_rows.constFind(row);
    return it == m_rows.constEnd() || it->row.get() != row ? nullptr : &*it;
}

QStringView CVTextFileLayout::markerOf(const Row &row) const
{
    if (row.indentation < 0)
        return QStringView();
    return lineText(row.line).sliced(row.textStart, row.fieldsStart - row.textStart);
}

// Returns the length of the number, or 0 when the marker is not a number: "12. " gives 2, while "-
// " and "12." without a space give 0.
qsizetype CVTextFileLayout::numberDigits(QStringView marker)
{
    // The importer takes up to nine digits, "." or ")", then spaces.
    qsizetype digits = 0;
    while (digits < marker.size() && digits < 9 && marker[digits] >= QLatin1Char('0') && marker[digits] <= QLatin1Char('9'))
        ++digits;
    if (digits == 0 || digits + 1 >= marker.size() ||
        (marker[digits] != QLatin1Char('.') && marker[digits] != QLatin1Char(')')))
        return 0;
    for (qsizetype i = digits + 1; i < marker.size(); ++i)
        if (marker[i] != QLatin1Char(' '))
            return 0;
    return digits;
}

// The view points into m_text and is valid only while the layout lives. The index is not checked,
// so it has to come from a kept Row.
QStringView CVTextFileLayout::lineText(qsizetype line) const
{
    const Line &l = m_lines[size_t(line)];
    return QStringView(m_text).sliced(l.start, l.length);
}

QStringView CVTextFileLayout::lineBreakAfter(qsizetype line) const
{
    const Line &l = m_lines[size_t(line)];
    return QStringView(m_text).sliced(l.start + l.length, l.breakLength);
}

// Empty fields at the end are dropped, as valuesOf does for an item. The two lists are compared
// whole, so "a\t\t" still equals a row with only its first column filled.
QStringList CVTextFileLayout::fieldsOf(const Row &row) const
{
    QStringList fields;
    const QStringView s = lineText(row.line);
    if (row.fieldsStart >= s.size())
        return fields;
    for (QStringView field : CVTextImporter::fieldsOfLine(s, row.fieldsStart))
        fields.append(field.toString());
    while (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

// With a unit of 2, an indentation of 3 gives six spaces; with a unit of 0 it gives three tabs.
QString CVTextFileLayout::indentFor(qsizetype indentation) const
{
    return m_indentUnit > 0 ? QString(indentation * m_indentUnit, QLatin1Char(' '))
                            : QString(indentation, QLatin1Char('\t'));
}

// The layout must not be null, since every row written is looked up in it.
CVTextFileExporter::CVTextFileExporter(std::shared_ptr<CVTextFileLayout> layout, QString lineBreak, bool finalLineBreak)
    : m_layout(std::move(layout)), m_lineBreak(std::move(lineBreak)), m_finalLineBreak(finalLineBreak)
{
    setShouldExportCollapsedItems(true);
}

namespace {

QList<CVColumn *> valueColumnsOf(CVOutline *outline)
{
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn())
            columns.append(column);
    return columns;
}

// A column without a value adds an empty string, so the values after it stay in their places: a
// row with only its third column filled gives "", "", "x". A row without any text gives an empty
// list.
QStringList valuesOf(CVItem *item, const QList<CVColumn *> &columns)
{
    QStringList values;
    for (CVColumn *column : columns) {
        bool has = false;
        const CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &has);
        values.append(has && !value.isNone() ? item->stringValueForColumn(column) : QString());
    }
    while (!values.isEmpty() && values.last().isEmpty())
        values.removeLast();
    return values;
}

QString noteOf(CVItem *item, CVOutline *outline)
{
    CVColumn *note = outline->noteColumn();
    if (!note)
        return QString();
    bool has = false;
    const CVObjectValue value = item->valueForColumnCreateHasValue(note, false, &has);
    return has && !value.isNone() ? item->stringValueForColumn(note) : QString();
}

// A line of tab-separated fields has no place for a break or tab inside a value, for a note or for
// a status. The first one found in the subtree ends the search.
bool holdsMoreThanText(CVItem *item, CVOutline *outline, const QList<CVColumn *> &columns, bool statusShown)
{
    for (const QString &value : valuesOf(item, columns))
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\t')))
            return true;
    if (!noteOf(item, outline).isEmpty())
        return true;
    if (statusShown && outline->statusColumn() && item->stateInColumn(outline->statusColumn()) != 0)
        return true;
    for (const platform::Ref<CVItem> &child : item->children())
        if (holdsMoreThanText(child.get(), outline, columns, statusShown))
            return true;
    return false;
}

} // namespace

// Has no lines and no rows, so rowOf finds nothing and the exporter builds each line anew from
// this unit and marker. A negative unit becomes 0, which means tabs.
std::shared_ptr<CVTextFileLayout> CVTextFileLayout::withoutLines(int indentUnit, const QString &marker)
{
    auto layout = std::make_shared<CVTextFileLayout>();
    layout->m_indentUnit = std::max(0, indentUnit);
    layout->m_marker = marker;
    layout->m_markerSeen = !marker.isEmpty();
    return layout;
}

// Goes over the rows in two passes. The first gives a row the next free line with the same level
// and values; the second fills the gaps between those matches. With lines A, B, C at one level and
// rows A, X, C, the first pass ties A and C, and X then takes B's line. A null outline leaves no
// rows tied.
void CVTextFileLayout::takeRowsOf(CVOutline *outline)
{
    std::vector<Row> read;
    read.reserve(size_t(m_rows.size()));
    for (const Row &row : std::as_const(m_rows))
        read.push_back(row);
    // QHash returns its values in no set order, while both passes treat a position in read as the
    // order in the file.
    std::sort(read.begin(), read.end(), [](const Row &a, const Row &b) { return a.line < b.line; });
    // Lines by what they read as, each list in line order.
    QHash<QPair<int, QStringList>, std::vector<size_t>> linesReadingAs;
    for (size_t i = 0; i < read.size(); ++i)
        linesReadingAs[{read[i].level, fieldsOf(read[i])}].push_back(i);
    QHash<QPair<int, QStringList>, size_t> nextOf;
    m_rows.clear();
    if (!outline)
        return;
    const QList<CVColumn *> columns = valueColumnsOf(outline);
    size_t after = 0; // the lines before it are taken or passed
    // Every row in order, with the line it took (-1: none yet).
    struct Visited {
        CVItem *row;
        int level;
        qsizetype taken;
    };
    std::vector<Visited> visited;
    const std::function<void(CVItem *, int)> visit = [&](CVItem *parent, int level) {
        for (const platform::Ref<CVItem> &child : parent->children()) {
            const QPair<int, QStringList> key{level, valuesOf(child.get(), columns)};
            const auto lines = linesReadingAs.constFind(key);
            qsizetype taken = -1;
            if (lines != linesReadingAs.constEnd()) {
                size_t &next = nextOf[key];
                while (next < lines->size() && (*lines)[next] < after)
                    ++next;
                if (next < lines->size()) {
                    Row row = read[(*lines)[next]];
                    row.row = platform::WeakRef<CVItem>(child.get());
                    m_rows.insert(child.get(), row);
                    taken = qsizetype((*lines)[next]);
                    after = (*lines)[next] + 1;
                    ++next;
                }
            }
            visited.push_back({child.get(), level, taken});
            visit(child.get(), level + 1);
        }
    };
    visit(outline->rootItem(), 0);
    // A row edited since the read matches no line by its values: between the
    // same two rows that did, it takes a line left there at its level, so its
    // line keeps its own indentation and marker rather than the file's common ones.
    for (size_t i = 0; i < visited.size();) {
        if (visited[i].taken >= 0) {
            ++i;
            continue;
        }
        // Rows i..j-1 took none; the lines between those taken around them are theirs to take, in order.
        size_t j = i;
        while (j < visited.size() && visited[j].taken < 0)
            ++j;
        const size_t from = i > 0 ? size_t(visited[i - 1].taken) + 1 : 0;
        const size_t to = j < visited.size() ? size_t(visited[j].taken) : read.size();
        QHash<int, std::vector<size_t>> leftAt;
        for (size_t line = from; line < to; ++line)
            leftAt[read[line].level].push_back(line);
        QHash<int, size_t> nextAt;
        size_t past = from; // the lines before it are taken or passed
        for (; i < j; ++i) {
            const auto left = leftAt.constFind(visited[i].level);
            if (left == leftAt.constEnd())
                continue;
            size_t &next = nextAt[visited[i].level];
            // past is shared by all levels in the gap, so the lines handed out keep rising even
            // where the rows change level.
            while (next < left->size() && (*left)[next] < past)
                ++next;
            if (next >= left->size())
                continue;
            Row row = read[(*left)[next]];
            row.row = platform::WeakRef<CVItem>(visited[i].row);
            m_rows.insert(visited[i].row, row);
            past = (*left)[next] + 1;
            ++next;
        }
    }
}

// The status counts only while the editor state shows it. A null outline gives false.
bool CVTextFileExporter::outlineHoldsMoreThanText(CVOutline *outline)
{
    if (!outline)
        return false;
    const QList<CVColumn *> columns = valueColumnsOf(outline);
    const bool statusShown = outline->editorState() && outline->editorState()->isStatusVisible();
    for (const platform::Ref<CVItem> &row : outline->rootItem()->children())
        if (holdsMoreThanText(row.get(), outline, columns, statusShown))
            return true;
    return false;
}

// Clearing m_writtenAt stops numbers from an earlier run being counted on. The value columns are
// looked up once here for all the rows that follow.
void CVTextFileExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_writtenAt.clear();
    m_valueColumns = valueColumnsOf(outline());
}

// appendLine holds back the last line's break, so whether the text ends with one is settled here.
void CVTextFileExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    if (m_anyLine && m_finalLineBreak)
        resultString().append(m_pendingBreak);
    m_valueColumns.clear();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

// A break is written only once another line follows. A line from the file brings its own, so mixed
// breaks survive; a last line that had none gets m_lineBreak if it is no longer last.
void CVTextFileExporter::appendLine(QStringView text, QStringView ownBreak)
{
    if (m_anyLine)
        resultString().append(m_pendingBreak);
    m_anyLine = true;
    resultString().append(text);
    m_pendingBreak = ownBreak.isEmpty() ? m_lineBreak : ownBreak.toString();
}

// The importer reads a line one level deeper than the line before when it
// is indented further, however much, and up by the difference when less.
int CVTextFileExporter::levelReadAt(qsizetype indentation) const
{
    // The first line reads as level 0 however far it is indented. After a line with indentation 4
    // at level 2, indentation 7 reads as level 3, 3 as level 1 and 0 as level 0.
    if (m_lastIndentation < 0)
        return 0;
    if (indentation > m_lastIndentation)
        return m_lastLevel + 1;
    return std::max(0, m_lastLevel - int(m_lastIndentation - indentation));
}

// The reverse of levelReadAt: after indentation 4 at level 2, level 3 needs 5 and level 1 needs 3.
// One line can go only one level deeper than the last, so appendNewLine asks levelReadAt what the
// result will really read as.
qsizetype CVTextFileExporter::indentationReadingAs(int level) const
{
    if (m_lastIndentation < 0)
        return level;
    if (level > m_lastLevel)
        return m_lastIndentation + 1;
    return std::max<qsizetype>(0, m_lastIndentation - (m_lastLevel - level));
}

// Borrows a marker from the nearest neighbour: the last line written at this level, then the next
// sibling's line, then the last line one level up, and at last the file's common marker. first is
// where a new run of numbers starts; it stays -1 where numbered() has a line to count on from or
// should leave the marker alone.
QString CVTextFileExporter::newRowMarker(int level, CVItem *item, qint64 *first) const
{
    *first = -1;
    if (m_writtenAt.size() > size_t(level) && m_writtenAt[size_t(level)].set)
        return m_writtenAt[size_t(level)].marker;
    if (item && item->parent()) {
        const auto &siblings = item->parent()->children();
        for (size_t i = 0; i + 1 < siblings.size(); ++i) {
            if (siblings[i].get() != item)
                continue;
            const CVTextFileLayout::Row *next = m_layout->rowOf(siblings[i + 1].get());
            if (next && next->indentation >= 0) {
                *first = next->numberFirst;
                return m_layout->markerOf(*next).toString();
            }
            break;
        }
    }
    // Where numbers count up, a first child under "3. " becomes "1. ", not "3. " again.
    if (level > 0 && m_writtenAt.size() >= size_t(level) && m_writtenAt[size_t(level) - 1].set) {
        *first = 1;
        return m_writtenAt[size_t(level) - 1].marker;
    }
    return m_layout->marker();
}

// Brings the marker's number up to date and records it for the next line at this level. After "4.
// ", a marker "9. " becomes "5. ". At the start of a run first decides: if the row read as "5. "
// is deleted, "6. " with first 5 is written as "5. ".
QString CVTextFileExporter::numbered(int level, QStringView marker, qint64 first)
{
    // Dropping the deeper levels makes a sub-list under the next parent start its numbering again.
    if (m_writtenAt.size() > size_t(level) + 1)
        m_writtenAt.resize(size_t(level) + 1);
    const WrittenMarker before = m_writtenAt.size() > size_t(level) ? m_writtenAt[size_t(level)] : WrittenMarker{};
    QString result = marker.toString();
    const qsizetype digits = CVTextFileLayout::numberDigits(marker);
    if (digits > 0 && m_layout->numbersCountUp()) {
        const qsizetype beforeDigits = CVTextFileLayout::numberDigits(before.marker);
        qint64 number = -1;
        if (before.number >= 0 && before.marker[beforeDigits] == marker[digits])
            number = before.number + 1;
        else if (first >= 0)
            number = first;
        const QString written = QString::number(number);
        // Past nine digits the importer would read the number as text.
        if (number >= 0 && written.size() <= 9)
            result = written + marker.sliced(digits).toString();
    }
    if (m_writtenAt.size() <= size_t(level))
        m_writtenAt.resize(size_t(level) + 1);
    const qsizetype resultDigits = CVTextFileLayout::numberDigits(result);
    // Read from the text as written, so a marker left unchanged is counted on from too. A marker
    // without a number stores -1, which ends the run.
    m_writtenAt[size_t(level)] = {true, result, resultDigits > 0 ? QStringView(result).first(resultDigits).toLongLong() : -1};
    return result;
}

void CVTextFileExporter::appendNewLine(int level, const QStringList &fields, const CVTextFileLayout::Row *was, CVItem *item)
{
    // An empty line leaves m_lastIndentation and m_lastLevel alone, so the next line is still
    // measured against the last one with text.
    if (fields.isEmpty()) {
        appendLine(QStringView(), was ? m_layout->lineBreakAfter(was->line) : QStringView());
        return;
    }
    const qsizetype indentation = indentationReadingAs(level);
    const int readAs = levelReadAt(indentation);
    QString line;
    // An edited line keeps its indentation and marker where they still read as its level.
    if (was && was->indentation == indentation) {
        line = m_layout->lineText(was->line).first(was->textStart).toString() + numbered(readAs, m_layout->markerOf(*was), was->numberFirst);
    } else if (was && was->indentation >= 0) {
        line = m_layout->indentFor(indentation) + numbered(readAs, m_layout->markerOf(*was), was->numberFirst);
    } else {
        qint64 first = -1;
        const QString marker = newRowMarker(readAs, item, &first);
        line = m_layout->indentFor(indentation) + numbered(readAs, marker, first);
    }
    line += fields.join(QLatin1Char('\t'));
    appendLine(line, was ? m_layout->lineBreakAfter(was->line) : QStringView());
    // Has to come before m_lastIndentation changes, because levelReadAt measures against the line
    // before this one.
    m_lastLevel = levelReadAt(indentation);
    m_lastIndentation = indentation;
}

void CVTextFileExporter::appendRepresentationForItem(CVItem *item)
{
    const int depth = level();
    QStringList values = valuesOf(item, m_valueColumns);
    const CVTextFileLayout::Row *was = m_layout->rowOf(item);
    const bool oneLine = std::none_of(values.cbegin(), values.cend(), [](const QString &value) {
        return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\t'));
    });
    // The line is then copied from the file's text, which also keeps empty fields at its end that
    // the comparison ignores.
    if (was && oneLine && was->level == depth && m_layout->fieldsOf(*was) == values) {
        if (was->indentation < 0) {
            appendLine(m_layout->lineText(was->line), m_layout->lineBreakAfter(was->line));
        } else {
            // An unchanged line can read differently after a changed one. Take a line with
            // indentation 3 that was level 1 under a row at 0: behind a new sibling written with
            // indentation 1 it would read as level 2, so it is built again.
            if (levelReadAt(was->indentation) == depth) {
                const QStringView text = m_layout->lineText(was->line);
                const QStringView marker = m_layout->markerOf(*was);
                const QString written = numbered(depth, marker, was->numberFirst);
                if (written == marker)
                    appendLine(text, m_layout->lineBreakAfter(was->line));
                else
                    appendLine(text.first(was->textStart).toString() + written + text.sliced(was->fieldsStart).toString(),
                               m_layout->lineBreakAfter(was->line));
                m_lastIndentation = was->indentation;
                m_lastLevel = depth;
            } else {
                appendNewLine(depth, values, was, item);
            }
        }
    } else if (oneLine) {
        appendNewLine(depth, values, was, item);
    } else {
        // Only the first line of each value stays on the row's line.
        QList<QStringList> lines;
        // Turns columns of lines into lines of columns: "a\nb" and "c" give the lines a, c and b.
        // With "a" and "x\ny" the second line is padded to "", "y", so y stays in its column.
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QStringList split = QString(values[c]).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                          .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                          .replace(QLatin1Char('\t'), QLatin1Char(' '))
                                          .split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < split.size(); ++i) {
                if (lines.size() <= i)
                    lines.append(QStringList());
                while (lines[i].size() < c)
                    lines[i].append(QString());
                lines[i].append(split[i]);
            }
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            while (!lines[i].isEmpty() && lines[i].last().trimmed().isEmpty())
                lines[i].removeLast();
            // The row's own line is written even when empty, as its place in the file; later empty
            // ones are left out.
            if (i > 0 && lines[i].isEmpty())
                continue;
            // Only the first line stands for the item. The others pass no row and no item, and go
            // one level deeper.
            appendNewLine(i == 0 ? depth : depth + 1, lines[i], i == 0 ? was : nullptr, i == 0 ? item : nullptr);
        }
    }
    // Each line of the note that is not blank becomes a line of its own one level below the row,
    // with tabs turned into spaces because a tab would start another field.
    const QString note = noteOf(item, outline());
    if (!note.isEmpty())
        for (const QString &line : QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                appendNewLine(depth + 1, {QString(line).replace(QLatin1Char('\t'), QLatin1Char(' ')).trimmed()}, nullptr, nullptr);
}
