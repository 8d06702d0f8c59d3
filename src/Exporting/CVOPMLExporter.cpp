#include "Exporting/CVOPMLExporter.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFXMLString.h"

#include <vector>

namespace {

const QString TextAttribute = QStringLiteral("text");
const QString StatusAttribute = QStringLiteral("_status");
const QString NoteAttribute = QStringLiteral("_note");
// The head's list of columns, which the OPML importer reads back; other
// readers pass over an element of a namespace they do not know.
const QString ColumnsNamespace = QStringLiteral("http://www.varngroup.com/namespace/Corvel/opml-columns");

QString stringForItemState(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("unchecked");
    case 1:
        return QStringLiteral("indeterminate");
    case 2:
        return QStringLiteral("checked");
    case 3:
        return QStringLiteral("none");
    default:
        return QString();
    }
}

} // namespace

platform::CFStringEncoding CVOPMLExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVOPMLStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

QByteArray CVOPMLExporter::OPMLRepresentationForItems(const QList<CVItem *> &items, bool,
                                                      const QString &exportedDocumentName)
{
    CVOPMLExporter exporter;
    exporter.setExportedDocumentName(exportedDocumentName);
    return exporter.representationForItems(items, false);
}

QString CVOPMLExporter::expansionStringForItems(const QList<CVItem *> &items)
{
    QString result;
    int number = 0;
    // Depth first without recursion: imported outlines can be deep.
    std::vector<CVItem *> stack(items.rbegin(), items.rend());
    while (!stack.empty()) {
        CVItem *item = stack.back();
        stack.pop_back();
        if (item->isExpanded()) {
            if (!result.isEmpty())
                result.append(QLatin1Char(','));
            result.append(QString::number(number));
        }
        ++number;
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
    return result;
}

QString CVOPMLExporter::escaped(const QString &text) const
{
    // Mask 21: "&", "<" and '"' as entities, characters the encoding cannot
    // hold as character references. Tabs as references too, or a reader's
    // attribute normalisation turns them into spaces.
    QString out = VFXMLCreateStringWithEntityReferencesInCFEncoding(
        text, VFXMLBasicEntityMask | VFXMLQuotEntityMask | VFXMLCharacterReferenceEntityMask, QStringLiteral("&#10;"),
        encoding());
    out.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    return out;
}

namespace {

// Characters every XML reader takes in a name, old and new rules alike:
// ASCII letters and digits, "_", "-", ".", and letters, digits and marks of
// the basic plane inside the ranges XML allows for names.
bool isNameCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
    if (c > 0xFFFF)
        return false;
    const bool inRanges = (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
        || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
    if (!inRanges)
        return false;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool canStartName(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const QChar::Category category = QChar::category(c);
    return category != QChar::Number_DecimalDigit && category != QChar::Mark_NonSpacing
        && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing;
}

} // namespace

QString CVOPMLExporter::uniqueAttributeNameFromString(const QString &title)
{
    // Compatibility forms first, so that a superscript two still counts as "2".
    QString name;
    for (const char32_t c : title.normalized(QString::NormalizationForm_KC).toUcs4())
        if (isNameCharacter(c))
            name.append(QString::fromUcs4(&c, 1));
    if (!name.isEmpty() && !canStartName(name.toUcs4().first()))
        name.prepend(QLatin1Char('_'));
    // Names beginning with "xml" are reserved (xmlns would declare a namespace).
    if (name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("column");
    QString candidate = name;
    for (int i = 1; m_usedAttributeNames.contains(candidate); ++i)
        candidate = name + QString::number(i);
    m_usedAttributeNames.insert(candidate);
    return candidate;
}

void CVOPMLExporter::createAttributeMapping()
{
    m_attributeNamesByColumnIdentifier.clear();
    m_usedAttributeNames.clear();
    CVOutline *o = outline();
    if (o->outlineColumn())
        m_attributeNamesByColumnIdentifier.insert(o->outlineColumn()->identifier(), TextAttribute);
    if (o->noteColumn())
        m_attributeNamesByColumnIdentifier.insert(o->noteColumn()->identifier(), NoteAttribute);
    if (o->statusColumn())
        m_attributeNamesByColumnIdentifier.insert(o->statusColumn()->identifier(), StatusAttribute);
    // A row writes these three itself: a column named the same would repeat
    // an attribute, which no XML reader accepts.
    m_usedAttributeNames = {TextAttribute, StatusAttribute, NoteAttribute};
    for (CVColumn *column : m_extraColumnsToExport)
        m_attributeNamesByColumnIdentifier.insert(column->identifier(), uniqueAttributeNameFromString(column->title()));
}

QString CVOPMLExporter::attributeNameForColumn(const CVColumn *column) const
{
    return column ? m_attributeNamesByColumnIdentifier.value(column->identifier()) : QString();
}

void CVOPMLExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_extraColumnsToExport.clear();
    for (CVColumn *column : outline()->columns())
        if (!column->isNoteColumn() && !column->isOutlineColumn())
            m_extraColumnsToExport.append(column);
    createAttributeMapping();

    QString &out = resultString();
    out.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n")
                   .arg(platform::TextEncoding::convertEncodingToIANACharSetName(encoding()).toUpper()));
    out.append(QStringLiteral("<opml version=\"1.0\">\n"));
    indentToLevel(1);
    out.append(QStringLiteral("<head>\n"));
    if (!m_exportedDocumentName.isEmpty()) {
        indentToLevel(2);
        out.append(QStringLiteral("<title>") + escaped(m_exportedDocumentName) + QStringLiteral("</title>\n"));
    }
    indentToLevel(2);
    out.append(QStringLiteral("<expansionState>") + expansionStringForItems(items) + QStringLiteral("</expansionState>\n"));
    appendColumnList();
    indentToLevel(1);
    out.append(QStringLiteral("</head>\n"));
    indentToLevel(1);
    out.append(QStringLiteral("<body>\n"));
}

void CVOPMLExporter::appendColumnList()
{
    // Titles in any script, their order and the checkbox kind: what the
    // attribute names alone cannot carry back.
    QList<CVColumn *> columns;
    if (outline()->outlineColumn())
        columns.append(outline()->outlineColumn());
    columns.append(m_extraColumnsToExport);
    QString &out = resultString();
    indentToLevel(2);
    out.append(QStringLiteral("<corvel:columns xmlns:corvel=\"%1\">\n").arg(ColumnsNamespace));
    for (CVColumn *column : columns) {
        indentToLevel(3);
        out.append(QStringLiteral("<corvel:column attribute=\"%1\" title=\"%2\"")
                       .arg(attributeNameForColumn(column), escaped(column->title())));
        if (column->typeCode() == CVCheckboxColumnType)
            out.append(QStringLiteral(" type=\"checkbox\""));
        out.append(QStringLiteral("/>\n"));
    }
    indentToLevel(2);
    out.append(QStringLiteral("</corvel:columns>\n"));
}

void CVOPMLExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    indentToLevel(1);
    resultString().append(QStringLiteral("</body>\n</opml>\n"));
    m_extraColumnsToExport.clear();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVOPMLExporter::startItem(CVItem *)
{
    indentToLevel(level() + 2);
    resultString().append(QStringLiteral("<outline"));
}

void CVOPMLExporter::appendAttribute(const QString &name, const QString &value)
{
    QString &out = resultString();
    out.append(QLatin1Char(' '));
    out.append(name);
    out.append(QStringLiteral("=\""));
    out.append(escaped(value));
    out.append(QLatin1Char('"'));
}

void CVOPMLExporter::appendRepresentationForItem(CVItem *item)
{
    const QString text = item->stringValueForOutlineColumn();
    if (!text.isEmpty())
        appendAttribute(TextAttribute, text);
    const int state = statusStateForItem(item);
    if (state != 0) {
        const QString name = stringForItemState(state);
        if (!name.isEmpty())
            appendAttribute(StatusAttribute, name);
    }
    const QString note = item->stringValueForNoteColumn();
    if (!note.isEmpty())
        appendAttribute(NoteAttribute, note);
    for (CVColumn *column : m_extraColumnsToExport) {
        const QString value = item->stringValueForColumn(column);
        if (!value.isEmpty())
            appendAttribute(attributeNameForColumn(column), value);
    }
    resultString().append(item->hasChildren() ? QStringLiteral(">\n") : QStringLiteral("/>\n"));
}

void CVOPMLExporter::endItem(CVItem *item)
{
    if (!item->hasChildren())
        return;
    indentToLevel(level() + 2);
    resultString().append(QStringLiteral("</outline>\n"));
}
