/*
 * Makes the postponed copy of a scripted row by a pasteboard round trip: the source row is
 * exported to data, then read back as rows of the destination outline.
 */
#include "AppleScript/CVItemCopyPlaceholder.h"

#include "Editing/CVOutlinePasteboard.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "XML/CVXMLExporter.h"

CVItemCopyPlaceholder::CVItemCopyPlaceholder(CVItem *originalItem)
    : VFScriptPlaceholder(QStringLiteral("row")), m_originalItem(originalItem)
{
}

CVItemCopyPlaceholder::~CVItemCopyPlaceholder() = default;

platform::Ref<CVItem> CVItemCopyPlaceholder::createCopyWithDestinationOutline(CVOutline *outline) const
{
    // The exporter works on the source row's outline, so a row since taken out of its outline
    // can't be copied.
    if (!outline || !m_originalItem || !m_originalItem->outline())
        return nullptr;
    // The save-to operation: the writer leaves the source document's state alone.
    CVXMLExporter exporter(m_originalItem->outline(), 2);
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({m_originalItem.get()});
    if (!data)
        return nullptr;
    const auto rows = CVOutlinePasteboard::itemsFromPasteboardData(*data, outline, false);
    if (!rows || rows->isEmpty())
        return nullptr;
    return rows->first();
}
