#pragma once

#include "Model/CVSelection.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"

#include <QPointF>
#include <QSizeF>

class CVItem;
class CVOutlineViewCellProtocol;
class CVTableColumn;
class QWidget;
class VSStyle;

namespace platform {
struct Event;
}

// The outline view as its cells see it: the calls cells make of the view
// they draw in. CVOutlineView implements it; the cells live below the view,
// so they reach it only through this. Tests fake it.
class CVOutlineViewCellHost {
public:
    virtual ~CVOutlineViewCellHost();

    // The outline view that is view or contains it (containingOutlineView), or null.
    static CVOutlineViewCellHost *containingOutlineView(QWidget *view);
    // The widget of the view (for hovers, tracking and coordinates).
    virtual QWidget *outlineViewWidget() = 0;

    // Geometry and display state.
    virtual double leftMarginWidth() const = 0;
    virtual bool isDrawingToScreen() const { return true; }
    virtual bool shouldDrawOtherBackgroundColors() const { return true; }
    virtual bool shouldDrawNotesInline() const { return false; }
    // The colours a highlighted cell's standard-coloured text takes; empty when none.
    virtual platform::AttributeDictionary highlightedControlTextAttributes() const { return {}; }
    // The bottom of the page band holding y (made on demand).
    virtual double maxYPositionOfPageRowContainingYPosition(double y) = 0;

    // Style shelf and style selection.
    virtual bool currentlyDrawingRowStyles() const { return false; }
    virtual bool shouldShowRowStyles() const { return false; }
    virtual void setShouldShowRowStyles(bool) {}
    // Empty when no style or colour drag targets a style.
    virtual CVSelection styleDraggingDestination() const { return {}; }
    virtual bool isStyleSelectedForItemDepth(CVItem *, int) const { return false; }
    virtual void selectStyleForItemDepthExtendSelection(CVItem *, int, bool) {}
    // Before a style's name is shown: the names relative to that selection are made current.
    virtual void updateSelectionRelativeStyleNames(const CVSelection &) {}
    // A point of the view's own (points, scrolled) as a pixel of outlineViewWidget().
    virtual QPointF widgetPointForCellPoint(QPointF point) const { return point; }

    // Selection and editing.
    virtual CVItem *singleSelectedItem() const { return nullptr; }
    virtual CVTableColumn *editingColumn() const { return nullptr; }
    virtual CVTableColumn *noteTextColumn() const { return nullptr; }
    virtual bool canChangeOutlineContent() const { return true; }
    virtual void endEditing() {}
    // Clears the row selection (an attachment's name editor takes over).
    virtual void selectNoRow() {}
    // The editing command for the single selected row's note (no sender).
    virtual void editNote() {}

    // What the data source says of row styles (retained by the caller while used).
    virtual VSStyle *styleForItemDepth(CVItem *item, int depth) = 0;
    virtual int styleDepthForItem(CVItem *) { return 0; }
    // The cell style the data source makes for a row's item in a column; null when none.
    virtual platform::Ref<VSStyle> createStyleForItemColumn(CVItem *item, CVTableColumn *column);
    // The cell every row of the column copies; null when none.
    virtual CVOutlineViewCellProtocol *dataCellPrototypeForColumn(CVTableColumn *column) const;

    // Waits after a press until the mouse moves out of the box of twice slop
    // around the press (1 mostly vertically, 2 mostly horizontally) or goes
    // up inside it (0); writes the offset (press point minus current point).
    // The view's own click-or-drag tracking by default.
    virtual int trackMouseDownUntilMouseMovesOffset(const platform::Event &event, QSizeF slop, QPointF *offset);
};
