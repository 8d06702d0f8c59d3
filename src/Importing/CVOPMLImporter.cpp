#include "Importing/CVOPMLImporter.h"

#include "Importing/CVImportLimits.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLString.h"
#include "XML/CVOPMLRecord.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <vector>

using platform::Ref;

// The parsed document: elements with their attributes (in file order),
// element children and character data.
struct CVOPMLImporter::Element {
    QString name;
    QString qualifiedName;
    QString namespaceUri;
    QList<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    QString text;
};

namespace {

using Element = CVOPMLImporter::Element;

// Where the OPML exporter lists the columns (attribute name, title, kind).
const QString ColumnsNamespace = QStringLiteral("http://www.varngroup.com/namespace/Corvel/opml-columns");

// Stands for an entity no one declared: the value holding it is left out.
// Two noncharacters, which no honest text holds side by side.
const QString UnresolvedMark = QString::fromUtf16(u"\uFDD0\uFDD1");

// Resolves the HTML names that OPML files from the web use; any other name
// marks its value as one to leave out.
class EntityResolver : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        const QString known = VFStringForEntityName(name);
        return known.isEmpty() ? UnresolvedMark : known;
    }
};

struct Parsed {
    std::unique_ptr<Element> document;
    QString failureReason;
};

Parsed parse(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    EntityResolver resolver;
    reader.setEntityResolver(&resolver);
    reader.setEntityExpansionLimit(4096);
    auto document = std::make_unique<Element>();
    std::vector<Element *> stack{document.get()};
    qsizetype outlines = 0;
    int outlineDepth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const bool isOutline = reader.name() == QLatin1String("outline");
            if (isOutline && ++outlineDepth > CVImportLimits::MaxDepth)
                return {nullptr, CVImportLimits::tooDeepReason()};
            if (isOutline && ++outlines > CVImportLimits::MaxRows)
                return {nullptr, CVImportLimits::tooManyRowsReason()};
            // Other elements nest only a few levels in any OPML.
            if (int(stack.size()) - outlineDepth > 64)
                return {nullptr, QString()};
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            element->namespaceUri = reader.namespaceUri().toString();
            element->qualifiedName = reader.qualifiedName().toString();
            // Head elements are written back as read, prefixes and all.
            if (!isOutline)
                for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations())
                    element->attributes.append({declaration.prefix().isEmpty()
                                                    ? QStringLiteral("xmlns")
                                                    : QStringLiteral("xmlns:") + declaration.prefix().toString(),
                                                declaration.namespaceUri().toString()});
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QString value = attribute.value().toString();
                if (!value.contains(UnresolvedMark))
                    element->attributes.append({attribute.qualifiedName().toString(), value});
            }
            Element *raw = element.get();
            stack.back()->children.push_back(std::move(element));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (stack.back()->name == QLatin1String("outline"))
                --outlineDepth;
            if (stack.back()->text.contains(UnresolvedMark))
                stack.back()->text.clear();
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && stack.size() > 1)
                stack.back()->text.append(reader.text());
            break;
        case QXmlStreamReader::EntityReference:
            return {}; // an entity no one resolved
        default:
            break;
        }
    }
    if (reader.hasError())
        return {};
    return {std::move(document), QString()};
}

const Element *firstChildNamed(const Element &element, QLatin1String name, const QString &namespaceUri = QString())
{
    for (const auto &child : element.children)
        if (child->name == name && child->namespaceUri == namespaceUri)
            return child.get();
    return nullptr;
}

QString attributeValue(const Element &element, QLatin1String name)
{
    for (const auto &[attribute, value] : element.attributes)
        if (attribute == name)
            return value;
    return QString();
}

CVOPMLRecord::HeadElement headElementFrom(const Element &element)
{
    CVOPMLRecord::HeadElement kept;
    kept.name = element.qualifiedName.isEmpty() ? element.name : element.qualifiedName;
    for (const auto &[name, value] : element.attributes)
        kept.attributes.append({name, value});
    kept.text = element.text;
    for (const auto &child : element.children)
        kept.children.append(headElementFrom(*child));
    return kept;
}

bool isRowAttribute(const QString &name)
{
    return name == QLatin1String("text") || name == QLatin1String("_status") || name == QLatin1String("_note");
}

int itemStateForString(const QString &name)
{
    if (name == QLatin1String("unchecked"))
        return 0;
    if (name == QLatin1String("indeterminate"))
        return 1;
    if (name == QLatin1String("checked"))
        return 2;
    return 3;
}

} // namespace

CVOPMLImporter::CVOPMLImporter(CVOutline *outline) : m_outline(outline) {}

CVOPMLImporter::~CVOPMLImporter() = default;

bool CVOPMLImporter::importFile(platform::FileWrapper *wrapper)
{
    if (!wrapper || !wrapper->isRegularFile())
        return false;
    if (wrapper->regularFileSize() > CVImportLimits::MaxFileBytes) {
        m_failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    return importData(wrapper->regularFileContents());
}

bool CVOPMLImporter::importData(const QByteArray &data)
{
    m_failureReason.clear();
    if (data.size() > CVImportLimits::MaxFileBytes) {
        m_failureReason = CVImportLimits::tooLargeReason();
        platform::log(QStringLiteral("CVOPMLImporter: ") + m_failureReason);
        return false;
    }
    Parsed parsed = parse(data);
    const std::unique_ptr<Element> document = std::move(parsed.document);
    if (!document) {
        m_failureReason = parsed.failureReason;
        platform::log(QStringLiteral("CVOPMLImporter: The file is not well-formed OPML. ") + m_failureReason);
        return false;
    }
    if (const QString reason = checkColumns(*document); !reason.isEmpty()) {
        m_failureReason = reason;
        platform::log(QStringLiteral("CVOPMLImporter: ") + reason);
        return false;
    }
    m_record = std::make_shared<CVOPMLRecord>();
    m_outline->startQueuingNotifications();
    if (CVColumn *topic = m_outline->outlineColumn()) {
        topic->setTypeCode(CVRichTextColumnType);
        topic->setTitle(QStringLiteral("text"));
    }
    for (const auto &child : document->children) {
        processOPMLElement(*child);
        m_outline->editorState()->setIsStatusVisible(m_usesStatus);
        applyExpansionState();
    }
    CVOPMLRecord::setRecordForOutline(m_outline, std::move(m_record));
    return true;
}

QString CVOPMLImporter::checkColumns(const Element &document) const
{
    // Every name of every body's outlines becomes a column: count them
    // before the outline changes.
    QSet<QString> names;
    std::vector<const Element *> stack{&document};
    while (!stack.empty()) {
        const Element *current = stack.back();
        stack.pop_back();
        for (const auto &child : current->children) {
            if (child->name == QLatin1String("outline"))
                for (const auto &attribute : child->attributes)
                    names.insert(attribute.first);
            stack.push_back(child.get());
        }
    }
    if (const Element *opml = document.children.empty() ? nullptr : document.children.front().get())
        if (const Element *head = firstChildNamed(*opml, QLatin1String("head")))
            if (const Element *list = firstChildNamed(*head, QLatin1String("columns"), ColumnsNamespace))
                for (const auto &child : list->children)
                    names.insert(attributeValue(*child, QLatin1String("attribute")));
    names.remove(QString());
    names.remove(QStringLiteral("text"));
    names.remove(QStringLiteral("_status"));
    names.remove(QStringLiteral("_note"));
    if (names.size() + m_outline->columns().size() > CVImportLimits::MaxColumns)
        return CVImportLimits::tooManyColumnsReason();
    return QString();
}

void CVOPMLImporter::processOPMLElement(const Element &element)
{
    for (const auto &[name, value] : element.attributes) {
        if (name == QLatin1String("version"))
            m_record->version = value;
        else
            m_record->opmlAttributes.append({name, value});
    }
    // Prefixes declared on the head or the body go on the opml element, the
    // one of the three that is written back as read.
    for (const auto &child : element.children)
        if (child->name == QLatin1String("head") || child->name == QLatin1String("body"))
            for (const auto &attribute : child->attributes)
                if (attribute.first.startsWith(QLatin1String("xmlns"))
                    && std::none_of(m_record->opmlAttributes.cbegin(), m_record->opmlAttributes.cend(),
                                    [&](const CVOPMLRecord::Attribute &a) { return a.name == attribute.first; }))
                    m_record->opmlAttributes.append({attribute.first, attribute.second});
    for (const auto &child : element.children) {
        if (child->name == QLatin1String("head"))
            processHeadElement(*child);
        else if (child->name == QLatin1String("body"))
            processBodyElement(*child);
    }
}

void CVOPMLImporter::processHeadElement(const Element &head)
{
    // What the exporter makes afresh (the expansion state, the column list)
    // is not kept; the title and every other element are written back.
    for (const auto &child : head.children) {
        const bool own = child->namespaceUri == head.namespaceUri;
        if (own && child->name == QLatin1String("title") && !m_record->hasTitle) {
            m_record->hasTitle = true;
            m_record->title = child->text;
        } else if (!(own && child->name == QLatin1String("expansionState"))
                   && !(child->namespaceUri == ColumnsNamespace && child->name == QLatin1String("columns"))) {
            m_record->headElements.append(headElementFrom(*child));
        }
    }
    if (const Element *list = firstChildNamed(head, QLatin1String("columns"), ColumnsNamespace)) {
        QList<ListedColumn> columns;
        for (const auto &child : list->children) {
            if (child->name != QLatin1String("column") || child->namespaceUri != ColumnsNamespace)
                continue;
            const QString attribute = attributeValue(*child, QLatin1String("attribute"));
            if (!attribute.isEmpty())
                columns.append({attribute, attributeValue(*child, QLatin1String("title")),
                                attributeValue(*child, QLatin1String("type")) == QLatin1String("checkbox")});
        }
        m_listedColumns = columns;
    }
    const Element *state = firstChildNamed(head, QLatin1String("expansionState"));
    if (!state)
        return;
    QList<int> numbers;
    for (const QString &piece : state->text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.trimmed().toInt(&ok);
        if (ok)
            numbers.append(number);
    }
    m_expandedItemIndexes = numbers;
}

void CVOPMLImporter::processBodyElement(const Element &body)
{
    findPotentialColumns(body);
    createExtraColumns();
    for (const auto &child : body.children)
        if (child->name == QLatin1String("outline"))
            addOutlineElementToItem(*child, m_outline->rootItem());
}

void CVOPMLImporter::findPotentialColumns(const Element &element)
{
    std::vector<const Element *> stack{&element};
    while (!stack.empty()) {
        const Element *current = stack.back();
        stack.pop_back();
        for (const auto &child : current->children) {
            if (child->name != QLatin1String("outline"))
                continue;
            for (const auto &attribute : child->attributes)
                m_outlineAttributeNames.insert(attribute.first);
            stack.push_back(child.get());
        }
    }
}

void CVOPMLImporter::createExtraColumns()
{
    // Columns the head lists come first, in its order, with their titles
    // and kinds; the remaining names follow sorted, titled with the name.
    QStringList names;
    for (const QString &name : std::as_const(m_outlineAttributeNames))
        if (!isRowAttribute(name))
            names.append(name);
    for (const ListedColumn &listed : std::as_const(m_listedColumns)) {
        if (listed.attribute == QLatin1String("text")) {
            if (CVColumn *topic = m_outline->outlineColumn(); topic && !listed.title.isEmpty())
                topic->setTitle(listed.title);
            continue;
        }
        if (isRowAttribute(listed.attribute) || m_columnsByAttribute.contains(listed.attribute))
            continue;
        const Ref<CVColumn> column = platform::make<CVColumn>(
            listed.isCheckbox ? CVCheckboxColumnType : CVRichTextColumnType, m_outline, QString());
        column->setTitle(listed.title);
        m_outline->addColumn(column.get());
        m_columnsByAttribute.insert(listed.attribute, column.get());
        m_record->setColumnAttribute(column->identifier(), listed.attribute, column->title());
    }
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        if (m_columnsByAttribute.contains(name))
            continue;
        if (CVColumn *existing = m_outline->columnWithTitle(name)) {
            m_columnsByAttribute.insert(name, existing); // a second body adds no second column of a name
            continue;
        }
        const Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, m_outline, QString());
        column->setTitle(name);
        m_outline->addColumn(column.get());
        m_columnsByAttribute.insert(name, column.get());
        m_record->setColumnAttribute(column->identifier(), name, column->title());
    }
}

void CVOPMLImporter::addOutlineElementToItem(const Element &top, CVItem *topParent)
{
    // Depth first without recursion; the parser bounded the depth already.
    struct Entry {
        const Element *element;
        CVItem *parent;
    };
    std::vector<Entry> stack{{&top, topParent}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        const Ref<CVItem> item = m_outline->newItem();
        // A value the cell shows otherwise than the file has it (an address
        // shown as a link, an empty attribute as no value) is kept as read.
        auto keep = [&](const QString &name, const QString &value, const QString &shown) {
            if (value != shown || value.isEmpty())
                m_record->keepValue(item.get(), {name, value, shown});
        };
        for (const auto &[name, value] : entry.element->attributes) {
            if (name == QLatin1String("text")) {
                item->setStringForColumn(value, m_outline->outlineColumn());
                keep(name, value, item->stringValueForOutlineColumn());
            } else if (name == QLatin1String("_status")) {
                m_usesStatus = true;
                const int state = itemStateForString(value);
                item->setStateInColumn(state, m_outline->statusColumn());
                // The exporter names states its own way, and leaves unchecked rows without.
                static const char *const names[] = {"unchecked", "indeterminate", "checked", "none"};
                if (state == 0 || value != QLatin1String(names[state]))
                    m_record->keepValue(item.get(), {name, value, QString::number(state)});
            } else if (name == QLatin1String("_note")) {
                if (m_outline->noteColumn()) {
                    item->setStringForColumn(value, m_outline->noteColumn());
                    keep(name, value, item->stringValueForNoteColumn());
                }
            } else if (CVColumn *column = m_columnsByAttribute.value(name)) {
                bool isState = false;
                const int state = column->typeCode() == CVCheckboxColumnType ? value.toInt(&isState) : 0;
                if (isState && state >= 0 && state <= 3)
                    item->setStateInColumn(state, column);
                else if (column->typeCode() != CVCheckboxColumnType)
                    item->setStringForColumn(value, column);
                keep(name, value, item->stringValueForColumn(column));
            }
        }
        entry.parent->addChildItem(item.get());
        const auto &children = entry.element->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->name == QLatin1String("outline"))
                stack.push_back({it->get(), item.get()});
    }
}

void CVOPMLImporter::applyExpansionState()
{
    if (!m_expandedItemIndexes || m_expandedItemIndexes->isEmpty())
        return;
    QList<int> remaining = *m_expandedItemIndexes;
    int number = 0;
    std::vector<CVItem *> stack;
    const auto &top = m_outline->rootItem()->children();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty() && !remaining.isEmpty()) {
        CVItem *item = stack.back();
        stack.pop_back();
        if (number == remaining.first()) {
            item->setIsExpanded(true);
            remaining.removeFirst();
        }
        ++number;
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
}
