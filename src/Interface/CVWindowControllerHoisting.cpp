/*
 * Narrows the outline view to one row's subtree and widens it again, carrying title editing or the
 * selection across the change of root. Both directions change the CVOutline first and then flush
 * the view's queued notifications, so that the view has caught up before editing or selection is
 * restored. Unhoist and Unhoist All share one routine, which reports whether there was a hoist to
 * undo. The path helpers turn a path from the document's root into one relative to the hoisted
 * root, the form in which the view looks up its rows.
 */
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/TextView/TextView.h"

namespace {

// QList<CVItem *> does not convert to a list of base pointers, so the list is copied pointer by
// pointer. The copy holds plain pointers: the caller has to keep the rows alive.
QList<platform::RefCounted *> asItemList(const QList<CVItem *> &rows)
{
    QList<platform::RefCounted *> list;
    list.reserve(rows.size());
    for (CVItem *row : rows)
        list.append(row);
    return list;
}

} // namespace

bool CVWindowController::canHoist() const
{
    // The flag follows selection changes; asking the view keeps it true even
    // before the first change arrives.
    return m_outlineView && m_outlineView->selectedRowCount() == 1;
}

bool CVWindowController::canUnhoist() const
{
    CVOutline *o = outline();
    return o && o->isHoisted();
}

void CVWindowController::hoist(QObject *)
{
    CVOutline *o = outline();
    if (!o || !m_outlineView)
        return;
    const ItemList selected = m_outlineView->selectedItems();
    auto *row = selected.size() == 1 ? dynamic_cast<CVItem *>(selected.first()) : nullptr;
    if (!row)
        return;
    // An attachment that will not stop editing cancels the hoist while nothing has changed yet.
    if (!m_outlineView->stopEditingAnyAttachments())
        return;
    // Read before the root changes, because the reload can end the edit. Only an edit in the
    // outline column is remembered; one in another column is not resumed.
    std::optional<platform::Range> range;
    CVTableColumn *editingColumn = m_outlineView->editingColumn();
    if (platform::TextView *editor = currentFieldEditor(); editor && editingColumn && editingColumn->isOutlineColumn())
        range = editor->selectedRange();
    o->hoistItem(row);
    outlineViewFlushQueuedNotifications(m_outlineView);
    if (m_outlineScrollView)
        m_outlineScrollView->scrollClipViewToPoint(QPointF(0, 0));
    // The hoisted row is now shown as the title, so its editing goes on there with the same range.
    // _unhoist() makes the return trip from m_sectionTitleTextView.
    if (range)
        _editTitleAndSelectRange(*range);
    platform::Toolbar::setAllNeedValidation(); // Hoist and Unhoist change with the root
    setUndoActionName(QStringLiteral("Hoist"));
}

void CVWindowController::unhoist(QObject *)
{
    if (_unhoist(false))
        setUndoActionName(QStringLiteral("Unhoist"));
}

void CVWindowController::unhoistAll(QObject *)
{
    if (_unhoist(true))
        setUndoActionName(QStringLiteral("Unhoist All"));
}

// Returns false, with nothing touched, when there is no hoist, so the callers name an undo action
// only for a real change. Either an edit or a selection is remembered, never both.
bool CVWindowController::_unhoist(bool all)
{
    CVOutline *o = outline();
    if (!o || !o->isHoisted())
        return false;

    // What is in edit now, to be resumed once the view shows the new root.
    QList<CVItem *> editPath;
    platform::Ref<CVTableColumn> editColumn;
    std::optional<platform::Range> editRange;
    QList<CVItem *> rowsToSelect;
    platform::TextView *editor = currentFieldEditor();
    if (m_flags.isEditingTitle && m_sectionTitleTextView && m_outlineView) {
        // The title stands for the hoisted root, so its path is taken while that row is still the
        // root.
        editPath = o->hoistedRootItem()->pathFromRoot();
        editColumn = m_outlineView->outlineColumn();
        editRange = m_sectionTitleTextView->selectedRange();
    } else if (editor && m_outlineView && m_outlineView->editingRow() && m_outlineView->editingColumn()) {
        if (auto *row = dynamic_cast<CVItem *>(m_outlineView->editingRow()->item())) {
            editPath = row->pathFromRoot();
            editColumn = m_outlineView->editingColumn();
            editRange = editor->selectedRange();
        }
    } else if (m_outlineView) {
        for (platform::RefCounted *item : m_outlineView->selectedItems())
            if (auto *row = dynamic_cast<CVItem *>(item))
                rowsToSelect.append(row);
        // With no row selected, the row that was hoisted gets selected, which shows the user where
        // the wider view was entered from.
        if (rowsToSelect.isEmpty())
            rowsToSelect.append(o->hoistedRootItem());
    }
    // Keep the rows alive across the reload.
    std::vector<platform::Ref<CVItem>> keep(rowsToSelect.begin(), rowsToSelect.end());
    keep.insert(keep.end(), editPath.begin(), editPath.end());

    // The running edit has to end before the root changes under it. If moving the focus did not
    // end it, it is ended explicitly.
    makeOutlineViewFirstResponder();
    if (currentFieldEditor())
        outlineViewEndEditing();

    if (all)
        o->setHoistedItems({});
    else
        o->unhoist();
    if (m_outlineView)
        outlineViewFlushQueuedNotifications(m_outlineView);

    if (!rowsToSelect.isEmpty() && m_outlineView) {
        m_outlineView->setSelectedItems(asItemList(rowsToSelect));
        m_outlineView->scrollSelectedRowsToVisible();
    } else if (editRange && editColumn && m_outlineView && !editPath.isEmpty()) {
        CVItem *row = editPath.last();
        // Another hoist may still be in force after a single step. With A and then A/B hoisted and
        // A/B/C in edit, Unhoist leaves A hoisted and the path becomes B/C.
        ItemPath adjusted = stripHoistedRootFromPath(asItemList(editPath));
        // No path means the row lies outside the current root, and an empty one means it is that
        // root; neither has a view row to edit.
        if (adjusted && !adjusted->isEmpty() && row->isVisible()) {
            if (CVOutlineRow *viewRow = m_outlineView->rowForItemAtPathCreateIfNecessary(*adjusted, true))
                startEditingRowColumnRange(viewRow, editColumn.get(), *editRange);
        }
    }
    platform::Toolbar::setAllNeedValidation();
    return true;
}

// Moves the hoist so that an item outside it comes into view, at about the same depth as before.
void CVWindowController::rehoistForItem(CVItem *item)
{
    CVOutline *o = outline();
    if (!o || !item || !o->isHoisted())
        return;
    CVItem *hoistedRoot = o->hoistedRootItem();
    if (item->isDescendantOfItem(hoistedRoot))
        return;
    const qsizetype depth = hoistedRoot->pathFromRoot().size();
    o->unhoistAll();
    const QList<CVItem *> path = item->pathFromRoot();
    // The root row has no ancestor to hoist: the whole document shows it.
    if (path.isEmpty())
        return;
    // With a depth of 2, an item at A/B/C/D yields B. An item at A yields A itself, so its parent
    // is taken instead: the item should appear as a row, not as the title.
    CVItem *candidate = path.at(std::min(path.size(), depth) - 1);
    if (candidate == item)
        candidate = item->parent();
    // Climbs until the candidate's parent has sections for children, or until the root row is
    // reached.
    while (candidate && candidate->parent() && !candidate->parent()->childrenAreSections())
        candidate = candidate->parent();
    // Hoisting the root row would show the whole document under a title and
    // leave Unhoist enabled for nothing; unhoisted is what the user sees then.
    if (!candidate || candidate == o->rootItem())
        return;
    o->hoistItem(candidate);
}

CVWindowController::ItemPath CVWindowController::stripHoistedRootFromPath(const ItemList &path) const
{
    CVOutline *o = outline();
    if (!o || o->hoistedItems().isEmpty())
        return path;
    return removePrefixFromPath(asItemList(o->hoistedItems().constLast()->pathFromRoot()), path);
}

// Rows are compared by identity. With prefix A/B, the path A/B/C gives C, A/B gives an empty path
// and A/C gives nullopt, so callers must tell empty from missing.
CVWindowController::ItemPath CVWindowController::removePrefixFromPath(const ItemList &prefix, const ItemList &path)
{
    if (path.size() < prefix.size())
        return std::nullopt;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (path.at(i) != prefix.at(i))
            return std::nullopt;
    return path.mid(prefix.size());
}
