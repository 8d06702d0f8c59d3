#include "Exporting/CVStringsExporter.h"

#include "Model/CVItem.h"
#include "Model/CVOutline.h"

platform::CFStringEncoding CVStringsExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVStringsStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

void CVStringsExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_keyColumn = outline()->columnWithTitle(QStringLiteral("Key"));
    m_valueColumn = outline()->columnWithTitle(QStringLiteral("Value"));
    m_noteColumn = outline()->noteColumn();
}

void CVStringsExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    m_keyColumn = m_valueColumn = m_noteColumn = nullptr;
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVStringsExporter::appendRepresentationForItem(CVItem *item)
{
    auto text = [item](CVColumn *column) { return column ? item->stringValueForColumn(column) : QString(); };
    appendString(QStringLiteral("/* %1 */\n").arg(text(m_noteColumn)));
    appendString(QStringLiteral("\"%1\" = \"%2\"\n\n").arg(text(m_keyColumn), text(m_valueColumn)));
}
