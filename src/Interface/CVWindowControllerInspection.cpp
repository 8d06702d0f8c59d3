// What the window tells the inspectors and the style palette is selected.
#include "Interface/CVWindowController.h"

#include "Interface/Inspectors/CVSelectedRowStyles.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Style/VSNamedStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace {

// The selected rows themselves, put in the outline's order only when a pane
// asks for them. No pane shows rows one by one; ordering, retaining and
// listing a million selected rows at every selection change took seconds.
class SelectedRows : public VAInspectedObjectList {
public:
    // Nothing is read from the view here. The rows are those selected when count() or
    // objectAtIndex() is first called, not when the list is created.
    SelectedRows(CVOutlineView *view, CVItem *representative) : m_view(view), m_representative(representative) {}

    qsizetype count() const override
    {
        fill();
        return qsizetype(m_rows.size());
    }
    // The index is not checked: it must be from 0 to count() - 1.
    platform::RefCounted *objectAtIndex(qsizetype index) override
    {
        fill();
        return static_cast<platform::RefCounted *>(m_rows[size_t(index)].get());
    }
    // Answers without fill(), so a pane that needs just one row does not set off the sorting.
    platform::RefCounted *representative() override { return static_cast<platform::RefCounted *>(m_representative.get()); }

private:
    void fill() const
    {
        if (m_filled)
            return;
        // Set before the view is looked at, so an empty result is remembered too and the work is
        // done once at most.
        m_filled = true;
        // If the view is gone before the first request, the list stays empty, while
        // representative() still answers.
        if (!m_view)
            return;
        for (CVOutlineView::Item *opaque : m_view->sortedSelectedItems())
            if (auto *item = dynamic_cast<CVItem *>(opaque))
                m_rows.emplace_back(item);
    }

    // A QPointer turns null when the view is destroyed, so this list may outlive it. The rows are
    // held by Ref and stay alive by themselves.
    QPointer<CVOutlineView> m_view;
    platform::Ref<CVItem> m_representative;
    mutable std::vector<platform::Ref<CVItem>> m_rows;
    mutable bool m_filled = false;
};

} // namespace

// Adds the window and the outline, then the selected styles, and last either the cell in edit or
// the selected rows and columns. Without a valid outline nothing is added.
void CVWindowController::addInspectedObjects(VAInspectedObjects &objects)
{
    CVOutline *o = outline();
    if (m_flags.outlineInvalid || !o)
        return;
    objects.addObject(static_cast<platform::RefCounted *>(this));
    objects.addObject(static_cast<platform::RefCounted *>(o));
    if (drawerContainsView(QApplication::focusWidget()))
        return; // the drawer adds its own
    if (!m_outlineView)
        return;
    // The selected styles: the chits', the rows' and the columns', each once.
    // Rows' styles are offered unmade (a row's style may be only promised):
    // making one per row of a large outline to show what they share took seconds.
    std::vector<VSStyle *> chitStyles, columnStyles;
    // Shared by all three groups, so a style goes to the first group that meets it: chits, then
    // rows, then columns.
    QSet<const VSStyle *> seen;
    for (VSStyle *style : m_outlineView->selectedStyles())
        if (style && !seen.contains(style)) {
            seen.insert(style);
            chitStyles.push_back(style);
        }
    // One pass over the rows: after Select All on a large outline each row
    // touched again is a cache miss.
    std::vector<platform::Ref<CVItem>> rows;
    std::vector<VSStyle *> madeRowStyles;
    const ItemList selected = m_outlineView->selectedItems();
    rows.reserve(size_t(selected.size()));
    CVItem *representative = nullptr;
    for (Item *item : selected) {
        auto *row = dynamic_cast<CVItem *>(item);
        if (!row)
            continue;
        // Chosen before the duplicate check below, so there is a representative even if every row
        // is left out of the style list.
        if (!representative)
            representative = row;
        // Null means that the row's style has not been made. Such a row is kept without a
        // duplicate check, as there is no style to compare yet.
        VSStyle *made = row->madeStyleForDepth(0);
        if (made && seen.contains(made))
            continue;
        if (made) {
            seen.insert(made);
            madeRowStyles.push_back(made);
        }
        rows.emplace_back(row);
    }
    for (const auto &tableColumn : m_outlineView->selectedColumns())
        if (VSStyle *style = outlineViewStyleForColumn(m_outlineView, tableColumn->identifier()); style && !seen.contains(style)) {
            seen.insert(style);
            columnStyles.push_back(style);
        }
    QString name;
    // Only a multiple selection gets a shared name. Three rows with separate styles count 3 and
    // become "Selected rows"; one row alone counts 1, and the name stays empty. Rows are tested
    // before columns, so a mixed selection is named after its rows.
    if (chitStyles.size() + rows.size() + columnStyles.size() > 1) {
        name = m_outlineView->selectedRowCount() > 0      ? QCoreApplication::translate("CVWindowController", "Selected rows")
               : m_outlineView->selectedColumnCount() > 0 ? QCoreApplication::translate("CVWindowController", "Selected columns")
                                                          : QCoreApplication::translate("CVWindowController", "Multiple selection");
        for (VSStyle *style : chitStyles)
            style->setSelectionRelativeName(name);
        for (VSStyle *style : columnStyles)
            style->setSelectionRelativeName(name);
        // The rows' unmade styles get it when made through the inspectors.
        for (VSStyle *made : madeRowStyles)
            made->setSelectionRelativeName(name);
    }
    for (VSStyle *style : chitStyles)
        objects.addObject(static_cast<platform::RefCounted *>(style));
    // The rows are moved away here, so the size test above has to come first and later code uses
    // representative instead.
    if (!rows.empty())
        objects.addObjectList(platform::make<CVSelectedRowStyles>(o, std::move(rows), name).get());
    for (VSStyle *style : columnStyles)
        objects.addObject(static_cast<platform::RefCounted *>(style));
    // During a cell edit, the edited item and column stand in for the selected rows and columns,
    // hence the return at the end of this branch. The selected styles have been added already.
    if (CVOutlineRow *row = m_outlineView->editingRow(); row && m_outlineView->editingColumn()) {
        if (auto *item = dynamic_cast<CVItem *>(row->item()))
            objects.addObject(static_cast<platform::RefCounted *>(item));
        if (auto *column = dynamic_cast<CVColumn *>(m_outlineView->editingColumn()->identifier()))
            objects.addObject(static_cast<platform::RefCounted *>(column));
        return;
    }
    if (representative)
        objects.addObjectList(platform::make<SelectedRows>(m_outlineView, representative).get());
    for (const auto &tableColumn : m_outlineView->selectedColumns()) {
        if (auto *column = dynamic_cast<CVColumn *>(tableColumn->identifier()))
            objects.addObject(static_cast<platform::RefCounted *>(column));
    }
}

// Counts the styles by kind. A named style counts as named whatever its owner, because that test
// comes first, and a style that fits no kind is not counted. The base style counts only if it
// belongs to this window's outline.
CVWindowController::SelectionInfo CVWindowController::_computeSelectionInfo(const std::vector<VSStyle *> &styles) const
{
    SelectionInfo info;
    CVOutline *o = outline();
    for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
        VSStyle *style = *it;
        if (!style)
            continue;
        if (dynamic_cast<VSNamedStyle *>(style))
            ++info.namedStyleCount;
        else if (dynamic_cast<CVItem *>(style->owner()))
            ++info.rowStyleCount;
        else if (dynamic_cast<CVColumn *>(style->owner()))
            ++info.columnStyleCount;
        else if (o && dynamic_cast<CVOutline *>(style->owner()) == o && style == o->baseStyle())
            ++info.baseStyleCount;
    }
    // Counts kinds, not styles: two row styles and one column style give 2.
    info.kindCount = unsigned(info.namedStyleCount > 0) + unsigned(info.rowStyleCount > 0)
                     + unsigned(info.columnStyleCount > 0) + unsigned(info.baseStyleCount > 0);
    return info;
}

// Refreshes the metadata, the note view and the inspectors on every change. The palette comes
// last, because several kinds of selection leave it as it is.
void CVWindowController::outlineViewSelectionDidChange()
{
    metadataChanged();
    if (!m_outlineView)
        return;
    const int selected = m_outlineView->selectedRowCount();
    _updateNoteView();
    platform::NotificationCenter::defaultCenter().postNotificationName(VAInspectorSelectionDidChangeNotification,
                                                                       nullptr);
    // Set ahead of the returns below, so the flag stays current when the palette is not updated.
    m_flags.canHoist = selected == 1;
    // A selection change caused by setting the palette comes back here and stops, which prevents a
    // loop.
    if (m_flags.changingStylePaletteSelection)
        return;
    // The palette follows only the root's styles: a selected row below the
    // root settles it without making every selected row's style to look.
    CVItem *root = outline() ? outline()->rootItem() : nullptr;
    if (selected > 0) {
        for (Item *item : m_outlineView->selectedItems()) {
            if (auto *row = dynamic_cast<CVItem *>(item); row && row != root)
                return;
        }
    }
    const std::vector<VSStyle *> styles = m_outlineView->effectiveSelectedStyles();
    const SelectionInfo info = _computeSelectionInfo(styles);
    // The palette needs exactly one kind, and not a named style. The base style alone gives 1 and
    // goes on; rows with columns give 2 and nothing gives 0, and both stop.
    if (info.namedStyleCount > 0 || info.kindCount != 1)
        return;
    if (info.rowStyleCount > 0) {
        // One style owned by a row other than the root is enough to leave the palette alone.
        for (VSStyle *style : styles) {
            if (dynamic_cast<CVItem *>(style->owner()) != root)
                return;
        }
    }
    m_flags.changingStylePaletteSelection = true;
    try {
        setPaletteSelectedStyles(styles);
    } catch (...) {
        // Were the flag left set after an exception, every later change would return early and the
        // palette would stop following the selection.
        m_flags.changingStylePaletteSelection = false;
        throw;
    }
    m_flags.changingStylePaletteSelection = false;
}
