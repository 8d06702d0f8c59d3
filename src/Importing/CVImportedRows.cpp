/*
 * Helps file readers build an outline: it tracks the latest row at each depth, sets cell values on
 * the row's base style, copies a subtree and expands finished rows. The level list starts with the
 * root and grows by at most one entry per row, so a depth resolves by clamping to the list. Depths
 * repeats that arithmetic without rows, and the two have to change together for its verdict to
 * match addRowAtDepth.
 */
#include "Importing/CVImportedRows.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributedString.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"

#include <algorithm>
#include <vector>

CVImportedRows::CVImportedRows(CVItem *root, int maxDepth, qsizetype maxRows)
    : m_entries({root}), m_maxDepth(maxDepth), m_maxRows(maxRows)
{
}

// With root, A and B listed (size 3), depth 7 gives 2 and depth -1 gives 0; the root entry keeps
// the upper bound from going below 0.
int CVImportedRows::clampedDepth(int depth) const
{
    return std::clamp(depth, 0, int(m_entries.size()) - 1);
}

CVItem *CVImportedRows::parentForDepth(int depth) const
{
    return m_entries.at(clampedDepth(depth));
}

CVItem *CVImportedRows::addRowAtDepth(CVItem *row, int depth)
{
    const int parentDepth = clampedDepth(depth);
    m_entries.at(parentDepth)->addChildItem(row);
    const int own = parentDepth + 1;
    if (own > m_maxDepth)
        return nullptr; // loaders ask fitsAtDepth() first; the list never grows past the bound
    if (own == m_entries.size()) {
        m_entries.append(row);
        return nullptr;
    }
    CVItem *replaced = m_entries.at(own);
    m_entries[own] = row;
    return replaced;
}

// With a bound of 2, add(0) and add(1) raise the entries to 2 and 3, and add(2) then gives row
// depth 3 and fails, leaving the entries as they were.
bool CVImportedRows::Depths::add(int depth)
{
    const int own = std::clamp(depth, 0, m_entries - 1) + 1;
    if (own > m_maxDepth)
        return false;
    m_entries = std::max(m_entries, own + 1);
    return true;
}

bool CVImportedRows::countRows(qsizetype rows)
{
    m_rows += rows;
    return m_rows <= m_maxRows;
}

platform::Ref<CVItem> CVCreateCopyOfItem(CVItem *item)
{
    CVOutline *outline = item ? item->outline() : nullptr;
    if (!outline)
        return nullptr;
    CVXMLExporter exporter(outline, CVXMLExporter::SaveToOperation);
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({item});
    if (!data)
        return nullptr;
    const platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(*data);
    if (!wrapper)
        return nullptr;
    // The copy is read into a scratch outline that shares the source's style context; its
    // notifications are queued and then dropped once the importer is gone.
    const platform::Ref<CVOutline> temporary = platform::make<CVOutline>(nullptr, outline->styleContext());
    temporary->startQueuingNotifications();
    platform::Ref<CVItem> copy;
    {
        CVXMLImporter importer(temporary.get(), outline, true, false);
        if (importer.loadXMLDocumentFromFileWrapper(wrapper.get()) && !importer.topLevelItems().isEmpty()) {
            copy = importer.topLevelItems().first();
            copy->finishedLoadingFromArchive();
        }
    }
    temporary->cancelQueuedNotifications();
    return copy;
}

void CVSetReadStringForColumn(CVItem *item, const QString &string, CVColumn *column)
{
    if (!item || !column)
        return;
    if (column->typeCode() == CVRichTextColumnType || column->typeCode() == CVLegacyPlainTextColumnType) {
        const platform::Ref<VSStyle> base = item->baseStyleForTextInColumn(column);
        item->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(string, base.get())), column);
        return;
    }
    item->setStringForColumn(string, column);
}

void CVSetReadAttributedStringForColumn(CVItem *item, const platform::AttributedString &string, CVColumn *column)
{
    if (!item || !column)
        return;
    // Only rich text cells get a storage built here; legacy plain text goes through the row's own
    // setter, unlike in the string version.
    if (column->typeCode() != CVRichTextColumnType) {
        item->setAttributedStringValueForColumn(string, column);
        return;
    }
    const platform::Ref<VSStyle> base = item->baseStyleForTextInColumn(column);
    item->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(string, base.get(), nullptr)), column);
}

void CVExpandReadRows(const QList<CVItem *> &rows)
{
    // An explicit stack replaces recursion, so deep nesting costs heap and not call stack; the raw
    // pointers hold because the loop adds and removes no rows.
    std::vector<CVItem *> pending(rows.begin(), rows.end());
    while (!pending.empty()) {
        CVItem *row = pending.back();
        pending.pop_back();
        if (!row->hasChildren())
            continue;
        row->_setIsExpandedGenerateItemChangeNotification(true, false);
        for (const platform::Ref<CVItem> &child : row->children())
            pending.push_back(child.get());
    }
}
