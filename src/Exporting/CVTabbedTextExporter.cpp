#include "Exporting/CVTabbedTextExporter.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"

#include <QRegularExpression>

#include <algorithm>

CVTabbedTextExporter::CVTabbedTextExporter() : m_style(CVPlainTextExportStyle::defaultStyle())
{
    setShouldExportCollapsedItems(false);
}

platform::CFStringEncoding CVTabbedTextExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVPlainTextStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

QByteArray CVTabbedTextExporter::MORETabbedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                        bool includeColumnTitles)
{
    CVTabbedTextExporter exporter;
    exporter.setEOLString(QStringLiteral("\r"));
    return exporter.representationForItems(items, includeColumnTitles);
}

QString CVTabbedTextExporter::plainStringForItems(const QList<CVItem *> &items)
{
    CVTabbedTextExporter exporter;
    exporter.m_writesRowMarks = false;
    exporter.setShouldExportCollapsedItems(true);
    exporter.setShouldExportNotes(false);
    return exporter.stringRepresentationForItems(items, false);
}

void CVTabbedTextExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_outlineColumns = outline()->columns();
}

void CVTabbedTextExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    m_outlineColumns.clear();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVTabbedTextExporter::stopLine()
{
    resultString().append(m_eolString);
    m_firstTabs = 0;
}

void CVTabbedTextExporter::extendPaddingByTabs(int count)
{
    if (count > 0)
        m_firstTabs += count;
}

void CVTabbedTextExporter::appendString(const QString &string)
{
    if (m_firstTabs > 0)
        resultString().append(QString(m_firstTabs, QLatin1Char('\t')));
    m_firstTabs = 0;
    resultString().append(string);
}

QString CVTabbedTextExporter::withoutLeadingTabs(const QString &line)
{
    qsizetype t = 0;
    while (t < line.size() && line[t] == QLatin1Char('\t'))
        ++t;
    return line.mid(t);
}

bool CVTabbedTextExporter::handleShowsExpanded(const CVItem *item) const
{
    return item->hasChildren() && walksIntoChildrenOfItem(item);
}

void CVTabbedTextExporter::appendHeadingForItem(CVItem *item)
{
    if (const QString heading = item->heading(); !heading.isEmpty())
        appendString(heading + QLatin1Char(' '));
}

void CVTabbedTextExporter::appendHandleForItem(CVItem *item)
{
    QString handle;
    if (!item->hasChildren())
        handle = m_style.noChildrenHandleString;
    else if (handleShowsExpanded(item))
        handle = m_style.expandedChildrenHandleString;
    else
        handle = m_style.collapsedChildrenHandleString;
    appendString(handle + QLatin1Char(' '));
}

void CVTabbedTextExporter::appendCheckboxForItem(CVItem *item)
{
    const QString box = m_style.stringForCheckboxState(statusStateForItem(item));
    appendString(box + QString(std::max(0, m_style.checkboxLength() - int(box.size()) + 1), QLatin1Char(' ')));
}

void CVTabbedTextExporter::appendRepresentationForItem(CVItem *item)
{
    std::vector<QStringList> values;
    qsizetype lines = 1;
    QList<CVColumn *> valueColumns;
    for (CVColumn *column : m_outlineColumns) {
        if (column->isNoteColumn())
            continue;
        valueColumns.append(column);
        QStringList split;
        if (column->typeCode() == 1)
            split = m_style.stringForCheckboxState(item->stateInColumn(column)).split(QLatin1Char('\n'));
        else if (hasValueInColumn(item, column))
            split = item->stringValueForColumn(column).split(QLatin1Char('\n'));
        lines = std::max(lines, split.size());
        values.push_back(split);
    }
    // Every row line starts with a handle and nothing else does: readers
    // take the level from the tabs before the handle, and Corvel tells the
    // rows from the lines of notes by it. So rows whose handle is not drawn
    // get one too, the heading of a numbered row follows the handle, the
    // later lines of a value go one level deeper as rows of their own (at
    // the row's own level they would adopt its children), and the first
    // value's own opening tabs are not written.
    if (!values.empty())
        for (QString &line : values[0])
            line = withoutLeadingTabs(line);
    for (qsizetype i = 0; i < lines; ++i) {
        startLine();
        extendPaddingByTabs(i == 0 ? level() : level() + 1);
        if (i == 0) {
            if (m_writesRowMarks) {
                appendHandleForItem(item);
                if (isStatusVisible())
                    appendCheckboxForItem(item);
            }
            appendHeadingForItem(item);
        } else if (m_writesRowMarks) {
            appendString(QStringLiteral("- "));
        }
        for (size_t c = 0; c < values.size(); ++c) {
            if (i < values[c].size())
                appendString(values[c][i]);
            extendPaddingByTabs(1);
        }
        stopLine();
    }
    appendNoteForItem(item);
}

void CVTabbedTextExporter::appendNoteForItem(CVItem *item)
{
    if (!shouldExportNotes())
        return;
    const QString note = item->stringValueForNoteColumn();
    if (note.isEmpty())
        return;
    // Every line of the note one level deeper than its row: a later line
    // written at the margin would read back as a row that adopts the rows
    // after it.
    // Blank lines and tabs that open a line are left out: either would
    // move the line to another level when read back.
    const QString indent(level() + 1, QLatin1Char('\t'));
    // Compiled once: a note of every eighth row compiled it each time.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : note.split(lineBreaks)) {
        const QString text = withoutLeadingTabs(line);
        if (text.trimmed().isEmpty())
            continue;
        resultString().append(indent);
        resultString().append(text);
        resultString().append(m_eolString);
    }
}

void CVTabbedTextExporter::appendColumnTitles()
{
    startLine();
    for (CVColumn *column : m_outlineColumns) {
        if (column->isNoteColumn())
            continue;
        appendString(column->title());
        extendPaddingByTabs(1);
    }
    // The tab after the last title is written: Corvel tells its own export
    // from a hand-made list by it.
    appendString(QString());
    stopLine();
}
