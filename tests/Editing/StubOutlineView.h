/*
 * Lets cells be drawn and clicked in tests without a real outline view or row. Questions are
 * answered from public members that a test sets beforehand; requests such as ending an edit are
 * counted, for the test to look at afterwards. A test that needs computed answers can override a
 * method again in a subclass of its own.
 */
#pragma once

#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Platform/AppKit/Event.h"

#include <QWidget>

// The outline view and row as cells see them, with settable answers.
class StubOutlineView : public QWidget, public CVOutlineViewCellHost {
public:
    QWidget *outlineViewWidget() override { return this; }
    double leftMarginWidth() const override { return leftMargin; }
    bool isDrawingToScreen() const override { return toScreen; }
    bool shouldDrawOtherBackgroundColors() const override { return otherBackgrounds; }
    bool shouldDrawNotesInline() const override { return notesInline; }
    platform::AttributeDictionary highlightedControlTextAttributes() const override { return highlightAttributes; }
    // The position asked about is ignored.
    double maxYPositionOfPageRowContainingYPosition(double) override { return pageBottom; }
    CVItem *singleSelectedItem() const override { return singleSelected; }
    CVTableColumn *editingColumn() const override { return editing; }
    CVTableColumn *noteTextColumn() const override { return noteColumn; }
    bool canChangeOutlineContent() const override { return canChangeContent; }
    void endEditing() override { ++endEditingCalls; }
    void editNote() override { ++editNoteCalls; }
    // One style for whichever item and depth is asked; null until a test sets it.
    VSStyle *styleForItemDepth(CVItem *, int) override { return itemStyle; }
    bool currentlyDrawingRowStyles() const override { return drawingRowStyles; }
    bool shouldShowRowStyles() const override { return showRowStyles; }
    // Returns at once without waiting for events, so a test decides beforehand how the press ends.
    // The slop is kept for checking, and the offset is written only if the caller wants it.
    int trackMouseDownUntilMouseMovesOffset(const platform::Event &, QSizeF slop, QPointF *offset) override
    {
        lastSlop = slop;
        if (offset)
            *offset = trackOffset;
        return trackAnswer;
    }

    double leftMargin = 0;
    bool toScreen = true;
    bool otherBackgrounds = true;
    bool notesInline = false;
    platform::AttributeDictionary highlightAttributes;
    // So far down that ordinary rows do not reach the end of a page.
    double pageBottom = 1e9;
    CVItem *singleSelected = nullptr;
    CVTableColumn *editing = nullptr;
    CVTableColumn *noteColumn = nullptr;
    bool canChangeContent = true;
    int endEditingCalls = 0;
    int editNoteCalls = 0;
    VSStyle *itemStyle = nullptr;
    bool drawingRowStyles = false;
    bool showRowStyles = false;
    int trackAnswer = 0;
    QPointF trackOffset;
    QSizeF lastSlop;
};

// Holds plain pointers to the view and the item and owns neither, so both must outlive it.
class StubOutlineRow : public CVOutlineRowCellHost {
public:
    explicit StubOutlineRow(StubOutlineView *view) : view(view) {}
    CVOutlineViewCellHost *outlineView() const override { return view; }
    CVItem *item() const override { return rowItem; }
    double indentation() const override { return indent; }
    bool shouldDrawStatus() const override { return status; }
    bool isExpandable() const override { return expandable; }
    bool isExpanded() const override { return expanded; }

    StubOutlineView *view;
    CVItem *rowItem = nullptr;
    double indent = 0;
    bool status = false;
    bool expandable = false;
    bool expanded = false;
};
