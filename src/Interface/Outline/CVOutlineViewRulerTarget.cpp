/*
 * Answers a ruler's questions about an outline view and writes the ruler's changes back into the
 * view's styles. Reading and writing both start from effectiveSelectedStyles(): the first style
 * supplies the paragraph style shown, and a change goes to the whole list. The range is worked out
 * separately, from one row and one column measured on demand. The view is held through a QPointer,
 * which turns null when the view is destroyed, so methods that call into it test it first and
 * answer with an empty value.
 */
#include "Interface/Outline/CVOutlineViewRulerTarget.h"

#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>

CVMeasureViewTarget::~CVMeasureViewTarget() = default;

CVOutlineViewRulerTarget::CVOutlineViewRulerTarget(CVOutlineView *view) : m_view(view) {}

CVOutlineViewRulerTarget::~CVOutlineViewRulerTarget() = default;

namespace {
// A function-local static is built at its first use, so the hook can be set or read during
// start-up without depending on the order of other static objects.
std::function<void(CVOutlineView *)> &targetChangedHook()
{
    static std::function<void(CVOutlineView *)> hook;
    return hook;
}
} // namespace

void CVOutlineViewRulerTarget::targetChanged(CVOutlineView *view)
{
    // The hook is empty until one is set, and calling an empty std::function throws.
    if (targetChangedHook())
        targetChangedHook()(view);
}

void CVOutlineViewRulerTarget::setTargetChangedHook(std::function<void(CVOutlineView *)> hook)
{
    targetChangedHook() = std::move(hook);
}

bool CVOutlineViewRulerTarget::measureViewWillMakeTarget(QWidget *)
{
    return m_view && m_view->usesRuler() && m_view->hasEffectiveStyleSelection();
}

QWidget *CVOutlineViewRulerTarget::measureViewTargetCoordinateSystemView(QWidget *)
{
    return m_view;
}

std::optional<platform::ParagraphStyle> CVOutlineViewRulerTarget::measureViewParagraphStyle(QWidget *)
{
    if (!m_view)
        return std::nullopt;
    const std::vector<VSStyle *> styles = m_view->effectiveSelectedStyles();
    if (styles.empty() || !styles.front())
        return std::nullopt;
    return styles.front()->createParagraphStyleWithAttributeMap(nullptr);
}

void CVOutlineViewRulerTarget::measureViewSetParagraphStyleExtraMarkers(QWidget *, const platform::ParagraphStyle &style,
                                                                        const std::vector<double> &)
{
    if (!m_view)
        return;
    if (!m_view->canChangeOutlineStyle()) {
        // The ruler takes its markers back from the unchanged styles.
        platform::beep();
        m_view->needsRulerViewUpdate();
        return;
    }
    const std::vector<VSStyle *> styles = m_view->effectiveSelectedStyles();
    // Goes from last to first, so the front style, the one measureViewParagraphStyle() reads, is
    // written last. The list names each style once, so none is set twice.
    for (auto it = styles.rbegin(); it != styles.rend(); ++it)
        if (*it)
            (*it)->setParagraphStyleWithAttributeMap(style, nullptr);
}

double CVOutlineViewRulerTarget::measureViewLineHeight(QWidget *)
{
    if (!m_view)
        return 0;
    VSStyle *style = m_view->styleForSelection(m_view->firstEffectiveSelection());
    return style ? style->textHeightIgnoringLineSpacing() : 0;
}

_CVMeasureRange CVOutlineViewRulerTarget::measureViewRange(QWidget *ruler)
{
    return m_view ? measureViewRangeForSelectedStyles(ruler, m_view->effectiveSelectedStyles()) : _CVMeasureRange();
}

// Picks the row in steps: the first selected row, else the first row under a selected column, else
// the row of the first visible item the first style influences. Only the second case leaves the
// outline column for the selected one.
_CVMeasureRange CVOutlineViewRulerTarget::measureViewRangeForSelectedStyles(QWidget *ruler, const std::vector<VSStyle *> &styles)
{
    CVOutlineView *view = m_view;
    if (!view)
        return {};
    CVOutlineRow *row = view->firstSelectedRow();
    CVTableColumn *column = view->outlineColumn();
    if (!row) {
        if (CVTableColumn *selected = view->selectedColumn()) {
            column = selected;
            row = view->firstRow();
            if (!row) {
                // No rows: the column's own strip, measured by its prototype.
                CVOutlineViewCellProtocol *prototype = column->dataCellPrototype();
                const QRectF strip(column->xPosition(), 0, column->width(), 1);
                return prototype ? prototype->measureViewRangeInViewCellFrame(ruler, view, strip)
                                 : _CVMeasureRange{strip.x(), strip.width()};
            }
        } else if (!styles.empty() && view->dataSource()) {
            if (CVOutlineView::Item *item = view->dataSource()->outlineViewFirstVisibleItemInfluencedByStyle(view, styles.front()))
                row = view->rowForItem(item);
        }
    }
    const auto &columns = view->tableColumns();
    const bool isTableColumn = column && std::any_of(columns.begin(), columns.end(),
                                                     [column](const auto &candidate) { return candidate.get() == column; });
    // Without a usable row, or with a column that is not in the table, there is no cell to
    // measure, so the range spans the whole view.
    if (!row || row->isRootRow() || !isTableColumn) {
        const QRectF bounds = view->bounds();
        return {bounds.x(), bounds.width()};
    }
    // Must come before the cell lookup: a row not yet realized gets its cells here.
    view->ensureRowMeasured(row);
    CVOutlineViewCellProtocol *cell = row->cellForColumn(column);
    const QRectF frame = row->dataCellFrameInColumn(column);
    return cell ? cell->measureViewRangeInViewCellFrame(ruler, view, frame) : _CVMeasureRange{frame.x(), frame.width()};
}
