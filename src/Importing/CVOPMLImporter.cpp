#include "Importing/CVOPMLImporter.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <vector>

using platform::Ref;

// The parsed document: elements with their attributes (in file order),
// element children and character data.
struct CVOPMLImporter::Element {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    QString text;
};

namespace {

using Element = CVOPMLImporter::Element;

// Resolves the HTML names that OPML files from the web use; others fail the read.
class EntityResolver : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override { return VFStringForEntityName(name); }
};

// No document of OPML is this large: it bounds what the importer keeps in memory.
constexpr qsizetype MaxElements = 2'000'000;

std::unique_ptr<Element> parse(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    EntityResolver resolver;
    reader.setEntityResolver(&resolver);
    reader.setEntityExpansionLimit(4096);
    auto document = std::make_unique<Element>();
    std::vector<Element *> stack{document.get()};
    qsizetype count = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) > CVOPMLImporter::MaxDepth + 3 || ++count > MaxElements)
                return nullptr;
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                element->attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            Element *raw = element.get();
            stack.back()->children.push_back(std::move(element));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && stack.size() > 1)
                stack.back()->text.append(reader.text());
            break;
        case QXmlStreamReader::EntityReference:
            return nullptr; // an entity no one resolved
        default:
            break;
        }
    }
    if (reader.hasError())
        return nullptr;
    return document;
}

const Element *firstChildNamed(const Element &element, QLatin1String name)
{
    for (const auto &child : element.children)
        if (child->name == name)
            return child.get();
    return nullptr;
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
    return importData(wrapper->regularFileContents());
}

bool CVOPMLImporter::importData(const QByteArray &data)
{
    const std::unique_ptr<Element> document = parse(data);
    if (!document) {
        platform::log(QStringLiteral("CVOPMLImporter: The file is not well-formed OPML"));
        return false;
    }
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
    return true;
}

void CVOPMLImporter::processOPMLElement(const Element &element)
{
    for (const auto &child : element.children) {
        if (child->name == QLatin1String("head"))
            processHeadElement(*child);
        else if (child->name == QLatin1String("body"))
            processBodyElement(*child);
    }
}

void CVOPMLImporter::processHeadElement(const Element &head)
{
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
    QStringList names;
    for (const QString &name : std::as_const(m_outlineAttributeNames))
        if (name != QLatin1String("text") && name != QLatin1String("_status") && name != QLatin1String("_note"))
            names.append(name);
    std::sort(names.begin(), names.end());
    if (names.size() > MaxExtraColumns)
        names.resize(MaxExtraColumns);
    for (const QString &name : names) {
        if (m_outline->columnWithTitle(name))
            continue; // a second body adds no second column of a name
        const Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, m_outline, QString());
        column->setTitle(name);
        m_outline->addColumn(column.get());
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
        for (const auto &[name, value] : entry.element->attributes) {
            if (name == QLatin1String("text")) {
                item->setStringForColumn(value, m_outline->outlineColumn());
            } else if (name == QLatin1String("_status")) {
                m_usesStatus = true;
                item->setStateInColumn(itemStateForString(value), m_outline->statusColumn());
            } else if (name == QLatin1String("_note")) {
                if (m_outline->noteColumn())
                    item->setStringForColumn(value, m_outline->noteColumn());
            } else if (CVColumn *column = m_outline->columnWithTitle(name)) {
                item->setStringForColumn(value, column);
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
