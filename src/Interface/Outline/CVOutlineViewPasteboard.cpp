// The view's pasteboard side: copy writes the action rows through the data
// source (and the selected styles), paste reads rows, styles or nothing.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Editing/CVTextView.h"
#include "Varn/Style/VSStyle.h"

namespace {

// Wraps each raw pointer in a Ref, keeping the order, because the VSStyle batch calls take a
// StyleList. An empty vector gives an empty list.
VSStyle::StyleList refs(const std::vector<VSStyle *> &styles)
{
    VSStyle::StyleList list;
    for (VSStyle *style : styles)
        list.append(platform::Ref<VSStyle>(style));
    return list;
}

} // namespace

// The tests run from most to least specific: the ruler or font pasteboard's name decides first,
// then a style selection, then the action rows. A null pasteboard skips the name tests, so the
// answer depends on the selection alone.
QStringList CVOutlineView::writablePasteboardTypesForActionObjects(platform::Pasteboard *pasteboard) const
{
    if (pasteboard && pasteboard->name() == platform::RulerPboard)
        return {platform::RulerPboardType};
    // A style selection wins over rows: while one exists, only style types are offered, even if
    // there are action items too.
    if ((pasteboard && pasteboard->name() == platform::FontPboard) || hasStyleSelection())
        return VSStyle::writablePasteboardTypes();
    if (!hasActionItem() || !m_dataSource)
        return {};
    return m_dataSource->outlineViewWritableItemPasteboardTypes(const_cast<CVOutlineView *>(this));
}

// With nothing to offer, this returns false before any type is declared, so the pasteboard is left
// as it was and nothing is logged.
bool CVOutlineView::writeActionObjectsToPasteboard(platform::Pasteboard *pasteboard)
{
    const QStringList types = writablePasteboardTypesForActionObjects(pasteboard);
    return !types.isEmpty() && writeActionObjectsToPasteboardTypes(pasteboard, types);
}

bool CVOutlineView::writeActionObjectsToPasteboardTypes(platform::Pasteboard *pasteboard, const QStringList &types)
{
    if (!pasteboard)
        return false;
    // Types are declared before any data is written. No owner is passed, so the data has to be put
    // there within this method instead of being supplied on demand.
    pasteboard->declareTypesOwner(types, nullptr);
    bool written = false;
    // The data source gets the whole type list, ruler and style types included. Its result is only
    // a starting value: the loop below can turn it to true but never back to false.
    if (m_dataSource && hasActionItem())
        written = m_dataSource->outlineViewCopyItemsToPasteboardTypes(this, actionItems(), pasteboard, types);
    const QStringList styleTypes = VSStyle::writablePasteboardTypes();
    // Walks from last to first, so three types are visited as 2, 1, 0. The index is signed: an
    // empty list starts at -1 and the loop body never runs.
    for (qsizetype i = types.size() - 1; i >= 0; --i) {
        if (types[i] == platform::RulerPboardType) {
            // A ruler holds one paragraph style, so only the first effective selection supplies
            // it. With neither an item nor a column there, the ruler type adds nothing.
            const CVSelection first = firstEffectiveSelection();
            VSStyle *style = (first.item() || first.column()) ? styleForSelection(first) : nullptr;
            if (style && ext::setParagraphStyleForType(*pasteboard, style->createParagraphStyleWithAttributeMap(nullptr),
                                                       types[i]))
                written = true;
            continue;
        }
        if (!styleTypes.contains(types[i]))
            continue;
        const std::vector<VSStyle *> styles = effectiveSelectedStyles();
        if (styles.empty())
            continue;
        // Rows' styles travel flattened; selected styles as they are, with the named styles.
        VSStyle::writeStylesToPasteboardFlatten(refs(styles), pasteboard, !hasStyleSelection());
        written = true;
    }
    // One successful write is enough for success; the log line appears only when the data source
    // and all the types produced nothing.
    if (!written)
        platform::log(QStringLiteral("%1: Unable to write any types from %2")
                          .arg(QStringLiteral("-[CVOutlineView writeActionObjectsToPasteboard:types:]"), types.join(QStringLiteral(", "))));
    return written;
}

bool CVOutlineView::writeSelectionToPasteboardTypes(platform::Pasteboard *pasteboard, const QStringList &types)
{
    return writeActionObjectsToPasteboardTypes(pasteboard, types);
}

// The order matters, since readSelectionFromPasteboard passes this list to availableTypeFromArray
// as its preference: ruler first, then the data source's row types, then styles.
QStringList CVOutlineView::readablePasteboardTypes() const
{
    QStringList types{platform::RulerPboardType};
    if (m_dataSource)
        types << m_dataSource->outlineViewAcceptedPasteboardTypes(const_cast<CVOutlineView *>(this));
    types << VSStyle::readablePasteboardTypes();
    return types;
}

bool CVOutlineView::readSelectionFromPasteboard(platform::Pasteboard *pasteboard)
{
    if (!pasteboard)
        return false;
    return readSelectionFromPasteboardType(pasteboard, pasteboard->availableTypeFromArray(readablePasteboardTypes()));
}

// The first matching branch settles the result. A type that is both a style type and a row type is
// read as styles, and a failed style read returns false without trying rows. Only a null
// pasteboard, an empty type or an unrecognized one reaches the log.
bool CVOutlineView::readSelectionFromPasteboardType(platform::Pasteboard *pasteboard, const QString &type)
{
    if (pasteboard && !type.isEmpty()) {
        if (type == platform::RulerPboardType) {
            const std::optional<platform::ParagraphStyle> ruler = ext::paragraphStyleForType(*pasteboard, type);
            const std::vector<VSStyle *> targets = effectiveSelectedStyles();
            if (!ruler || targets.empty())
                return false;
            VSStyle::changeRulerValueAttributeMap(refs(targets), *ruler, nullptr);
            return true;
        }
        if (VSStyle::readablePasteboardTypes().contains(type)) {
            const VSStyle::StyleList pasted =
                VSStyle::readStylesFromPasteboardContext(pasteboard, m_dataSource ? m_dataSource->styleContextForOutlineView(this) : nullptr);
            const std::vector<VSStyle *> targets = effectiveSelectedStyles();
            if (pasted.isEmpty() || targets.empty())
                return false;
            // Pasted styles are applied in list order to all targets. With A and B pasted onto X
            // and Y, both get A first and then B, so B is applied last.
            for (const auto &style : pasted)
                for (VSStyle *target : targets)
                    target->setStyle(style.get());
            return true;
        }
        // Null dragging info marks a plain paste as opposed to a drop, and false keeps the styles
        // that come with the items.
        if (m_dataSource && m_dataSource->outlineViewAcceptedPasteboardTypes(this).contains(type))
            return pasteItemsFromPasteboardDraggingInfoDiscardStyles(pasteboard, nullptr, false);
    }
    platform::log(QStringLiteral("%1 %2 - don't know how to read %3 from pasteboard")
                      .arg(QStringLiteral("CVOutlineView"), QStringLiteral("readSelectionFromPasteboard:type:"), type));
    return false;
}

// An empty type means that direction isn't requested and passes its test, so two empty types also
// return the view. Both directions must pass.
QObject *CVOutlineView::validRequestorForSendTypeReturnType(const QString &sendType, const QString &returnType)
{
    const bool canSend = sendType.isEmpty() || writablePasteboardTypesForActionObjects(nullptr).contains(sendType);
    const bool canTake = returnType.isEmpty() || readablePasteboardTypes().contains(returnType);
    return canSend && canTake ? this : nullptr;
}

// Picks the insertion point, then hands over to _pasteItemsFromPasteboard. The right-clicked row
// is preferred, else the last of the sorted selected rows; without either, items go at the end of
// the root.
bool CVOutlineView::pasteItemsFromPasteboardDraggingInfoDiscardStyles(platform::Pasteboard *pasteboard,
                                                                      platform::DraggingInfo *info, bool discardStyles)
{
    if (!m_rootRow)
        return false;
    CVOutlineRow *anchor = rightClickedRow();
    if (!anchor) {
        const std::vector<CVOutlineRow *> selected = sortedSelectedRows();
        anchor = selected.empty() ? nullptr : selected.back();
    }
    Item *parent = m_rootRow->item();
    int index = m_rootRow->numberOfChildren();
    // Items become the anchor's next siblings: an anchor at index 2 gives child index 3 under the
    // same parent. An anchor with no parent, such as the root, keeps the end-of-root defaults.
    if (anchor && anchor->parent()) {
        parent = anchor->parent()->item();
        index = anchor->indexInParent() + 1;
    }
    return _pasteItemsFromPasteboard(pasteboard, info, parent, index, true, discardStyles);
}

// Needs m_rootRow to be set, which the calling method above checks. False means nothing was
// inserted; once items are in, the result is true even when they can't be selected.
bool CVOutlineView::_pasteItemsFromPasteboard(platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent,
                                              int childIndex, bool expandParent, bool discardStyles)
{
    if (!m_dataSource)
        return false;
    const ItemList pasted = m_dataSource->outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        this, pasteboard, info, parent, childIndex, discardStyles);
    if (pasted.isEmpty())
        return false;
    // Flushed before expanding and again afterwards, so that the row lookup and isExpanded test
    // below run after the queued changes have been delivered.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (expandParent && parent)
        m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, true, parent, false);
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    CVOutlineRow *parentRow = parent == m_rootRow->item() ? m_rootRow.get() : rowForItem(parent);
    // Rows under a collapsed parent aren't selected, and the current edit then goes on
    // undisturbed. The root is exempt from the expansion test.
    if (!selectsPastedRows() || !parentRow || (parentRow != m_rootRow.get() && !parentRow->isExpanded()))
        return true;
    // Text dragged out of an editor of this document: ending its edit now
    // would take the text away before a move removes the dragged part.
    auto *dragged = info ? dynamic_cast<CVTextView *>(platform::TextView::draggingTextView()) : nullptr;
    // The store must be non-null as well as equal, otherwise two views without a store would count
    // as the same document.
    const void *store = dataStoreIdentifier();
    if (dragged && store && dragged->dataStoreIdentifier() == store)
        dragged->setShouldEndEditingAfterCurrentDragOperation(true);
    else
        endEditing();
    // Selection follows the handling of the edit and comes before scrolling, which works on
    // whatever rows are selected at that time.
    setSelectedItems(pasted);
    scrollSelectedRowsToVisible();
    return true;
}
