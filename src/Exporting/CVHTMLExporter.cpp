/*
 * Turns the walk's hooks into HTML appended to one result string. The opening hook gathers the
 * value columns and chooses lists or a table from their number; the later hooks follow that
 * choice, so the tags they open and close match. In a list a row's item stays open while its
 * children are written, whereas a table row is complete before the walk goes on to them.
 */
#include "Exporting/CVHTMLExporter.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

namespace {

QString escaped(const QString &text)
{
    // Escaping goes first, or the break tags put in below would be escaped too. CR LF is replaced
    // before its single characters, so the pair gives one break, not two.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return html;
}

// Ballot boxes read the same in every font that a mail is shown in.
QString boxForState(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("\u2610");
    case 1:
        return QStringLiteral("\u229F");
    case 2:
        return QStringLiteral("\u2611");
    // An empty result tells the caller to leave out the space after the box as well.
    default:
        return QString();
    }
}

} // namespace

CVHTMLExporter::CVHTMLExporter()
{
    setShouldExportCollapsedItems(false);
}

void CVHTMLExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    for (CVColumn *column : outline()->columns())
        if (!column->isNoteColumn())
            m_columns.append(column);
    // The note column is not counted: a topic column with notes is still written as lists.
    m_asTable = m_columns.size() > 1;
    resultString().append(QStringLiteral("<meta charset=\"utf-8\">"));
    if (m_asTable)
        resultString().append(QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">\n"));
}

void CVHTMLExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    if (m_asTable)
        resultString().append(QStringLiteral("</table>\n"));
    // The opening hook only appends, so columns left here would appear twice in a second walk.
    m_columns.clear();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVHTMLExporter::appendColumnTitles()
{
    QString &out = resultString();
    if (!m_asTable) {
        if (!m_columns.isEmpty() && !m_columns.first()->title().isEmpty())
            out += QStringLiteral("<p><b>%1</b></p>\n").arg(escaped(m_columns.first()->title()));
        return;
    }
    out += QStringLiteral("<tr>");
    for (CVColumn *column : m_columns)
        out += QStringLiteral("<th align=\"left\">%1</th>").arg(escaped(column->title()));
    out += QStringLiteral("</tr>\n");
}

void CVHTMLExporter::startGroup()
{
    // Runs for the top rows and again for each walked row with children, whose list then nests
    // inside its open item.
    if (!m_asTable)
        resultString().append(QStringLiteral("<ul>\n"));
}

void CVHTMLExporter::endGroup()
{
    if (!m_asTable)
        resultString().append(QStringLiteral("</ul>\n"));
}

QString CVHTMLExporter::cellText(CVItem *item, CVColumn *column) const
{
    if (column->typeCode() == CVCheckboxColumnType)
        return boxForState(item->stateInColumn(column));
    if (!hasValueInColumn(item, column))
        return QString();
    return escaped(item->stringValueForColumn(column));
}

QString CVHTMLExporter::noteHTML(CVItem *item) const
{
    if (!shouldExportNotes())
        return QString();
    const QString note = item->stringValueForNoteColumn();
    if (note.isEmpty())
        return QString();
    return QStringLiteral("<p style=\"margin:0.2em 0 0.4em 0\"><i>%1</i></p>").arg(escaped(note));
}

void CVHTMLExporter::appendRepresentationForItem(CVItem *item)
{
    QString topic;
    if (isStatusVisible())
        if (const QString box = boxForState(statusStateForItem(item)); !box.isEmpty())
            topic = box + QLatin1Char(' ');
    // Without an outline column a list row keeps just its box and note.
    CVColumn *outlineColumn = outline()->outlineColumn();
    QString &out = resultString();
    if (!m_asTable) {
        // The list item stays open for the children's list; endItem closes it.
        out += QStringLiteral("<li>") + topic + (outlineColumn ? cellText(item, outlineColumn) : QString()) + noteHTML(item);
        return;
    }
    out += QStringLiteral("<tr>");
    // The level becomes padding in the topic cell, 3em for level 2. One arg call fills all the
    // places, so a "%2" typed in a row is not taken for a place to fill.
    for (CVColumn *column : m_columns) {
        if (column == outlineColumn)
            out += QStringLiteral("<td valign=\"top\" style=\"padding-left:%1em\">%2%3%4</td>")
                       .arg(QString::number(1.5 * level()), topic, cellText(item, column), noteHTML(item));
        else
            out += QStringLiteral("<td valign=\"top\">%1</td>").arg(cellText(item, column));
    }
    out += QStringLiteral("</tr>\n");
}

void CVHTMLExporter::endItem(CVItem *)
{
    if (!m_asTable)
        resultString().append(QStringLiteral("</li>\n"));
}
