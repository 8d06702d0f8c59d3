#include "Exporting/CVStringsExporter.h"

#include "Exporting/CVPlainTextExportStyle.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

namespace {

// A quoted string as strings-file readers take it back.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out.append(QLatin1String("\\\"")); break;
        case '\\': out.append(QLatin1String("\\\\")); break;
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        case '\t': out.append(QLatin1String("\\t")); break;
        default: out.append(c); break;
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

// A comment ends at the first "*/": the note must not close it early.
QString commentText(QString text)
{
    text.replace(QLatin1String("*/"), QLatin1String("* /"));
    return text;
}

} // namespace

platform::CFStringEncoding CVStringsExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVStringsStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

void CVStringsExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    CVOutline *o = outline();
    m_noteColumn = o->noteColumn();
    m_keyColumn = o->columnWithTitle(QStringLiteral("Key"));
    m_valueColumn = o->columnWithTitle(QStringLiteral("Value"));
    // An outline not made from a strings file still says something: its
    // topics are the keys and its first other column the values.
    if (!m_keyColumn)
        m_keyColumn = o->outlineColumn();
    if (!m_valueColumn) {
        for (CVColumn *column : o->columns())
            if (column != m_keyColumn && column != m_noteColumn) {
                m_valueColumn = column;
                break;
            }
    }
    if (!m_valueColumn)
        m_valueColumn = m_keyColumn;
}

void CVStringsExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    m_keyColumn = m_valueColumn = m_noteColumn = nullptr;
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVStringsExporter::appendRepresentationForItem(CVItem *item)
{
    // A checkbox is written as the text exports show it, not as its state's code.
    auto text = [item](CVColumn *column) {
        if (!column)
            return QString();
        if (column->typeCode() == CVCheckboxColumnType)
            return CVPlainTextExportStyle::defaultStyle().stringForCheckboxState(item->stateInColumn(column));
        return item->stringValueForColumn(column);
    };
    appendString(QStringLiteral("/* %1 */\n").arg(commentText(text(m_noteColumn))));
    appendString(QStringLiteral("%1 = %2;\n\n").arg(quoted(text(m_keyColumn)), quoted(text(m_valueColumn))));
}
