/*
 * Walks a property-list node depth first, making one outline row per dictionary child and filling
 * its topic from the node's text.
 */
#include "Importing/CVItemConcurrence.h"

#include "Importing/CVImportedRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/PropertyListDictionary.h"

void CVItemConcurrence::loadConcurrencePlist(CVItem *item, const QVariant &node)
{
    // The property-list reader bounds the nesting, so the recursion is bounded too.
    const platform::PropertyListDictionary dictionary = platform::PropertyListDictionary::fromVariant(node);
    CVOutline *outline = item->outline();
    const QVariant text = dictionary.value(QStringLiteral("text"));
    // The root row has no parent, so a text on the top node is passed over when loading into the
    // root.
    if (text.typeId() == QMetaType::QString && item->parent())
        CVSetReadStringForColumn(item, text.toString(), outline->outlineColumn());
    for (const QVariant &child : dictionary.value(QStringLiteral("children")).toList()) {
        if (!platform::PropertyListDictionary::isDictionary(child))
            continue;
        const platform::Ref<CVItem> row = outline->newItem();
        // Joining the parent first matters: the recursive call sets text only on a row with a
        // parent.
        item->addChildItem(row.get());
        loadConcurrencePlist(row.get(), child);
    }
}
