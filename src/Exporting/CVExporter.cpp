/*
 * Drives an export: the public entry point sets the outline, the greatest depth and the counters,
 * then visits each row before its children and calls its end hook after them. Formats add their
 * text in the hooks and read the position from members, which the recursion saves and restores
 * around each level. Work registered through the namespace functions runs after each row's
 * subtree, so the innermost rows reach it first.
 */
#include "Exporting/CVExporter.h"
#include "Exporting/CVExportWalk.h"

#include "Model/CVDateFormatter.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>

namespace CVExportWalk {

namespace {
// One callback for the whole process; null means there is nothing to do between rows.
void (*g_betweenRows)() = nullptr;
} // namespace

void setBetweenRows(void (*work)())
{
    g_betweenRows = work;
}

void betweenRows()
{
    if (g_betweenRows)
        g_betweenRows();
}

} // namespace CVExportWalk

int CVExporter::maximumDepthForItems(const QList<CVItem *> &items)
{
    int depth = 0;
    for (CVItem *item : items)
        depth = std::max(depth, item->maximumDepth(0));
    return depth;
}

void CVExporter::appendRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    if (items.isEmpty() && !m_outlineOfNoRows)
        return;
    // Known before the first hook runs, so a format can use maximumDepth() in its opening text.
    m_maximumDepth = maximumDepthForItems(items);
    // The outline stays alive for the walk: the rows belong to it.
    m_outline = items.isEmpty() ? m_outlineOfNoRows : items.first()->outline();
    // Named so that it lasts through the last hook; an unnamed temporary would end on this line.
    const CVDateFormatter::UserLocaleScope dates;
    willGenerateRepresentationForItems(items);
    if (includeColumnTitles)
        appendColumnTitles();
    startGroup();
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_indexInParent = int(i);
        _appendRepresentationForItem(items[i]);
    }
    endGroup();
    didGenerateRepresentationForItems(items);
    // Dropped only now because the closing hook may still read outline().
    m_outline = nullptr;
}

void CVExporter::willGenerateRepresentationForItems(const QList<CVItem *> &)
{
    m_level = 0;
    m_indexInParent = 0;
    m_indexFromStart = 0;
}

void CVExporter::didGenerateRepresentationForItems(const QList<CVItem *> &) {}

bool CVExporter::walksIntoChildrenOfItem(const CVItem *item) const
{
    return m_shouldExportCollapsedItems || item->isExpanded();
}

void CVExporter::_appendRepresentationForItem(CVItem *item)
{
    startItem(item);
    appendRepresentationForItem(item);
    // Raised before the children are walked: a first row has 0, its first child 1, and the next
    // sibling after two such children 3.
    ++m_indexFromStart;
    if (walksIntoChildrenOfItem(item)) {
        const int level = m_level;
        const int index = m_indexInParent;
        m_indexInParent = 0;
        m_level = level + 1;
        appendRepresentationForChildrenOfItem(item);
        // Put back before endItem, which must see the same level and index as startItem did.
        m_level = level;
        m_indexInParent = index;
    }
    endItem(item);
    didAppendItem();
    CVExportWalk::betweenRows();
}

void CVExporter::appendRepresentationForChildrenOfItem(CVItem *item)
{
    // A row without children gets no group hooks, so no empty group is written.
    if (!item->hasChildren())
        return;
    const int index = m_indexInParent;
    startGroup();
    const auto &children = item->children();
    for (size_t i = 0; i < children.size(); ++i) {
        m_indexInParent = int(i);
        _appendRepresentationForItem(children[i].get());
    }
    m_indexInParent = index;
    endGroup();
}

bool CVExporter::showsHandleForItem(CVItem *item)
{
    VSStyle *style = item->style();
    if (!style)
        return true;
    const QVariant value = style->valueForAttribute(CVItemHandleDrawingModeAttribute);
    int mode = 0;
    if (value.typeId() == QMetaType::QString)
        mode = CVItemHandleDrawingModeAttribute->enumTable()->enumForName(value.toString());
    else if (value.isValid())
        mode = value.toInt();
    // A missing style or value counts as 0, which shows the handle; modes above 0 hide it.
    return mode <= 0;
}

bool CVExporter::isStatusVisible() const
{
    return m_outline && m_outline->editorState() && m_outline->editorState()->isStatusVisible();
}

int CVExporter::statusStateForItem(CVItem *item) const
{
    if (!m_outline || !m_outline->statusColumn())
        return 3;
    return item->stateInColumn(m_outline->statusColumn());
}

bool CVExporter::hasValueInColumn(CVItem *item, CVColumn *column)
{
    bool has = false;
    const CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &has);
    return has && !value.isNone();
}
