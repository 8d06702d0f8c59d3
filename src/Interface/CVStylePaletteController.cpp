/*
 * Links a list of named styles to the ruler and to the outline view. A change of selection tells
 * the rulers to read again; they then ask for the last selected style's paragraph settings and
 * line height, and send edits back to be written to every selected style. A click goes the other
 * way, applying the clicked style to what is selected in the outline. Edits from either route are
 * refused with a beep when the outline doesn't allow style changes.
 */
#include "Interface/CVStylePaletteController.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewRulerTarget.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <QCoreApplication>
#include <QTableWidget>

namespace {

// One handler is shared by all palettes, which is why the palette passes itself as the argument.
std::function<void(CVStylePaletteController *)> &targetChangedHandler()
{
    static std::function<void(CVStylePaletteController *)> handler;
    return handler;
}

} // namespace

CVStylePaletteController::CVStylePaletteController(QObject *parent) : VSStylePaletteController(parent) {}

void CVStylePaletteController::setTargetChangedHandler(std::function<void(CVStylePaletteController *)> handler)
{
    targetChangedHandler() = std::move(handler);
}

void CVStylePaletteController::setOutlineView(CVOutlineView *view)
{
    m_outlineView = view;
}

// The guarded pointer turns null when the view is destroyed, so callers must test the result each
// time.
CVOutlineView *CVStylePaletteController::_outlineView() const
{
    return qobject_cast<CVOutlineView *>(m_outlineView.data());
}

// With no outline view set there is nothing to forbid the change, so the answer is yes.
bool CVStylePaletteController::canChangeStyles() const
{
    CVOutlineView *view = _outlineView();
    return !view || view->canChangeOutlineStyle();
}

void CVStylePaletteController::awakeFromNib()
{
    VSStylePaletteController::awakeFromNib();
    setShouldEndEditingOnCancelAction(true);
    // The list answers the ruler through its controller: with the list
    // focused, the ruler shows and edits the selected styles.
    CVMeasureView::setResponderDelegate(listView(), this);
}

// The base class handles the new selection first, so the handler and the rulers are told only
// after that.
void CVStylePaletteController::tableViewSelectionDidChange()
{
    VSStylePaletteController::tableViewSelectionDidChange();
    if (targetChangedHandler())
        targetChangedHandler()(this);
    // A ruler showing the palette's styles reloads them.
    CVMeasureView::targetChanged(static_cast<const QObject *>(this));
}

void CVStylePaletteController::tableViewDidClickStyle(VSNamedStyle *style)
{
    CVOutlineView *view = _outlineView();
    // With no outline selection the click ends here silently; the beep below is kept for a
    // selection that may not be changed.
    if (!style || !view || !view->hasEffectiveStyleSelection())
        return;
    if (!view->canChangeOutlineStyle()) {
        platform::beep();
        return;
    }
    VSStyle::StyleList targets;
    for (VSStyle *target : view->effectiveSelectedStyles())
        targets.append(platform::Ref<VSStyle>(target));
    VSStyleContext *context = namedStyleList() ? namedStyleList()->context() : nullptr;
    platform::UndoManager *um = context ? context->undoManager() : nullptr;
    // The group makes the change to several targets one undo step, and it is named before it
    // closes. Without an undo manager the style is still applied.
    if (um)
        um->beginUndoGrouping();
    VSStyle::applyNamedStyleToStyles(style, targets);
    if (um) {
        um->setActionName(QCoreApplication::translate("CVStylePaletteController", "Apply Style"));
        um->endUndoGrouping();
    }
}

void CVStylePaletteController::_align(int alignment, const char *undoName)
{
    const QList<VSNamedStyle *> selected = selectedStyles();
    if (selected.isEmpty())
        return;
    // A read-only outline's named styles are refused as its other styles are.
    if (!canChangeStyles()) {
        platform::beep();
        return;
    }
    VSStyle::StyleList styles;
    for (VSNamedStyle *style : selected)
        styles.append(platform::Ref<VSStyle>(style));
    VSStyle::changeAlignmentValueAttributeMap(styles, alignment, nullptr);
    VSStyleContext *context = namedStyleList() ? namedStyleList()->context() : nullptr;
    platform::UndoManager *um = context ? context->undoManager() : nullptr;
    // No group is opened here, so the name is set only if one is open after the change.
    if (um && um->groupingLevel() > 0)
        um->setActionName(QCoreApplication::translate("CVStylePaletteController", undoName));
}

bool CVStylePaletteController::measureViewWillMakeTarget() const
{
    return !selectedStyles().isEmpty();
}

// With several styles selected the last one speaks for all; no selection gives no value, matching
// measureViewWillMakeTarget.
std::optional<platform::ParagraphStyle> CVStylePaletteController::measureViewParagraphStyle() const
{
    const QList<VSNamedStyle *> selected = selectedStyles();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.last()->createParagraphStyleWithAttributeMap(nullptr);
}

double CVStylePaletteController::measureViewLineHeight() const
{
    const QList<VSNamedStyle *> selected = selectedStyles();
    return selected.isEmpty() ? 0 : selected.last()->textHeightIgnoringLineSpacing();
}

QWidget *CVStylePaletteController::measureViewTargetCoordinateSystemView() const
{
    return m_outlineView;
}

void CVStylePaletteController::measureViewSetParagraphStyle(const platform::ParagraphStyle &paragraphStyle)
{
    if (!canChangeStyles()) {
        platform::beep();
        CVMeasureView::targetChanged(static_cast<const QObject *>(this)); // its markers go back
        return;
    }
    // The selection is copied before writing, so the loop is unaffected if the list changes
    // meanwhile. It runs backwards, starting with the style the ruler shows.
    const QList<VSNamedStyle *> selected = selectedStyles();
    for (qsizetype i = selected.size() - 1; i >= 0; --i)
        selected.at(i)->setParagraphStyleWithAttributeMap(paragraphStyle, nullptr);
}

_CVMeasureRange CVStylePaletteController::measureViewRange() const
{
    // The cast is needed because the overload taking a ruler isn't const; null stands for no
    // particular ruler.
    return const_cast<CVStylePaletteController *>(this)->measureViewRange(nullptr);
}

_CVMeasureRange CVStylePaletteController::measureViewRange(QWidget *ruler)
{
    CVOutlineView *view = _outlineView();
    // The span is measured in the outline view, so without one the range is empty.
    if (!view)
        return {};
    std::vector<VSStyle *> styles;
    for (VSNamedStyle *style : selectedStyles())
        styles.push_back(style);
    return CVOutlineViewRulerTarget(view).measureViewRangeForSelectedStyles(ruler, styles);
}

// This and the similar overloads below answer the same for any ruler, so they drop the argument
// and forward.
bool CVStylePaletteController::measureViewWillMakeTarget(QWidget *)
{
    return measureViewWillMakeTarget();
}

QWidget *CVStylePaletteController::measureViewTargetCoordinateSystemView(QWidget *)
{
    return measureViewTargetCoordinateSystemView();
}

std::optional<platform::ParagraphStyle> CVStylePaletteController::measureViewParagraphStyle(QWidget *)
{
    return measureViewParagraphStyle();
}

void CVStylePaletteController::measureViewSetParagraphStyleExtraMarkers(QWidget *, const platform::ParagraphStyle &style,
                                                                        const std::vector<double> &)
{
    measureViewSetParagraphStyle(style); // extra markers mean nothing to named styles
}

double CVStylePaletteController::measureViewLineHeight(QWidget *)
{
    return measureViewLineHeight();
}
