/*
 * Lays rows out as fixed-width table lines. The walk's start gathers the columns, then titles and
 * rows are written cell by cell, and the walk's end drops the columns again. Padding is not
 * written at once: it is counted in m_firstSpaces, and appendString() turns the count into spaces
 * just before its text. What is still pending when stopLine() comes is dropped, so a line ends
 * without alignment spaces unless something flushes them first.
 */
#include "Exporting/CVPlainTextExporter.h"

#include "Extensions/StringExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFString.h"

#include <algorithm>

// The defaults are read once, here; afterwards only setExportStyle() changes the style.
CVPlainTextExporter::CVPlainTextExporter() : m_style(CVPlainTextExportStyle::defaultStyle())
{
    setShouldExportCollapsedItems(false);
}

platform::CFStringEncoding CVPlainTextExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVPlainTextStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

void CVPlainTextExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_outlineColumns.clear();
    // Note columns get no place in the table, because notes go on lines of their own below the
    // row.
    for (CVColumn *column : outline()->columns())
        if (!column->isNoteColumn())
            m_outlineColumns.append(column);
}

void CVPlainTextExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    // These are plain pointers this class does not own, so they are not kept beyond the walk.
    m_outlineColumns.clear();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVPlainTextExporter::stopLine()
{
    resultString().append(QLatin1Char('\n'));
    m_firstSpaces = 0; // spaces that only align empty columns are never written
}

void CVPlainTextExporter::extendPaddingBy(int count)
{
    if (count > 0)
        m_firstSpaces += count;
}

void CVPlainTextExporter::appendString(const QString &string)
{
    if (m_firstSpaces > 0)
        resultString().append(QString(m_firstSpaces, QLatin1Char(' ')));
    m_firstSpaces = 0;
    resultString().append(string);
}

int CVPlainTextExporter::prefixLength() const
{
    // Each part counts one separating space: with one-character handles and three-character boxes
    // this is 2, or 6 when the status shows.
    int length = m_style.handleLength() + 1;
    if (isStatusVisible())
        length += m_style.checkboxLength() + 1;
    return length;
}

int CVPlainTextExporter::outlineTextWidthForColumnWidth(int width) const
{
    // A column 40 wide at level 2, with 4 spaces per level and a prefix of 6, leaves 40 - (8 + 6)
    // = 26. Deep levels still get 1, so wrapping always has a positive width.
    return std::max(1, width - (m_style.spacesPerLevel * level() + prefixLength()));
}

void CVPlainTextExporter::appendOutlineColumnPrefixForItem(CVItem *item)
{
    if (showsHandleForItem(item) && m_style.handleLength() > 0) {
        QString handle;
        // The choice between expanded and collapsed follows whether this export goes into the
        // children.
        if (!item->hasChildren())
            handle = m_style.noChildrenHandleString;
        else if (walksIntoChildrenOfItem(item))
            handle = m_style.expandedChildrenHandleString;
        else
            handle = m_style.collapsedChildrenHandleString;
        appendString(handle);
        extendPaddingBy(m_style.handleLength() - int(handle.size()) + 1);
    }
    if (isStatusVisible()) {
        const QString box = m_style.stringForCheckboxState(statusStateForItem(item));
        // A state without a box gives an empty text, and the padding below then fills the whole
        // box width.
        appendString(box);
        extendPaddingBy(m_style.checkboxLength() - int(box.size()) + 1);
    }
    const QString heading = item->heading();
    if (!heading.isEmpty())
        appendString(heading + QLatin1Char(' '));
}

QStringList CVPlainTextExporter::lineFragmentsForString(const QString &string, int width)
{
    QStringList lines;
    // Splitting first keeps the text's own line breaks: "a\n\nb" stays three lines, each wrapped
    // separately. The width can arrive as 0 or less from a narrow note area, hence the lower
    // bound.
    for (const QString &piece : string.split(QLatin1Char('\n'))) {
        const QString wrapped = ext::stringByRemovingTrailingNewlines(VFString::stringByWordWrapping(piece, std::max(1, width)));
        lines.append(wrapped.split(QLatin1Char('\n')));
    }
    return lines;
}

std::optional<QStringList> CVPlainTextExporter::lineFragmentsForItem(CVItem *item, CVColumn *column)
{
    int width = column->plainTextExportWidth();
    if (column->isOutlineColumn())
        width = outlineTextWidthForColumnWidth(width);
    QString text;
    if (column->typeCode() == 1) {
        text = m_style.stringForCheckboxState(item->stateInColumn(column));
    } else {
        // No value means no fragments, so the caller only pads the cell; an empty text would still
        // count as one line.
        if (!hasValueInColumn(item, column))
            return std::nullopt;
        text = item->stringValueForColumn(column);
    }
    return lineFragmentsForString(text, width);
}

void CVPlainTextExporter::appendRepresentationForItem(CVItem *item)
{
    std::vector<QStringList> fragments;
    // Starting at 1 gives a row whose cells are all empty a line too.
    qsizetype lines = 1;
    for (CVColumn *column : m_outlineColumns) {
        fragments.push_back(lineFragmentsForItem(item, column).value_or(QStringList()));
        lines = std::max(lines, fragments.back().size());
    }
    for (qsizetype i = 0; i < lines; ++i) {
        startLine();
        for (qsizetype c = 0; c < m_outlineColumns.size(); ++c) {
            CVColumn *column = m_outlineColumns[c];
            int width = column->plainTextExportWidth();
            if (i < fragments[c].size()) {
                if (column->isOutlineColumn()) {
                    extendPaddingBy(m_style.spacesPerLevel * level());
                    // Continuation lines pad by the prefix's width, so wrapped text starts under
                    // the first line's text.
                    if (i == 0)
                        appendOutlineColumnPrefixForItem(item);
                    else
                        extendPaddingBy(prefixLength());
                    width = outlineTextWidthForColumnWidth(width);
                }
                const QString &fragment = fragments[c][i];
                if (!fragment.isEmpty())
                    appendString(fragment);
                // A fragment longer than its column, such as an unbreakable word, gets no fill and
                // pushes the following cells right.
                if (fragment.size() < width)
                    extendPaddingBy(width - int(fragment.size()));
            } else {
                extendPaddingBy(width);
            }
            extendPaddingBy(m_style.spaceBetweenColumns);
        }
        stopLine();
    }

    if (!shouldExportNotes())
        return;
    const QString note = item->stringValueForNoteColumn();
    if (note.isEmpty())
        return;
    // Notes start one level deeper than the row's text and run to the last column's right edge.
    // With the outline column 40 wide and a text width of 26, the indent is 40 + 4 - 26 = 18 and
    // the width 22; a following column of 10 with a gap of 2 makes it 34.
    int indent = 0, width = 0;
    bool pastOutline = false;
    for (CVColumn *column : m_outlineColumns) {
        const int columnWidth = column->plainTextExportWidth();
        if (column->isOutlineColumn()) {
            const int textWidth = outlineTextWidthForColumnWidth(columnWidth);
            indent += columnWidth + m_style.spacesPerLevel - textWidth;
            width = textWidth - m_style.spacesPerLevel;
            pastOutline = true;
        } else if (!pastOutline || width == 0) {
            indent += columnWidth + m_style.spaceBetweenColumns;
        } else {
            width += columnWidth + m_style.spaceBetweenColumns;
        }
    }
    for (const QString &line : lineFragmentsForString(note, width)) {
        startLine();
        extendPaddingBy(indent);
        appendString(line);
        stopLine();
    }
}

void CVPlainTextExporter::appendColumnTitles()
{
    startLine();
    for (CVColumn *column : m_outlineColumns) {
        const int width = column->plainTextExportWidth();
        // The lower bound matters because left() returns the whole string for a negative count.
        const QString title = column->title().left(std::max(0, width));
        if (!title.isEmpty())
            appendString(title);
        extendPaddingBy(width - int(title.size()));
        extendPaddingBy(m_style.spaceBetweenColumns);
    }
    // The title line keeps its padding to the last column's edge: Corvel
    // tells its own export from a hand-made list by it.
    if (m_firstSpaces == 0)
        m_firstSpaces = 1;
    // Appending an empty string flushes the pending spaces, which stopLine() would otherwise
    // discard.
    appendString(QString());
    stopLine();
}
