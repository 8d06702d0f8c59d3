#pragma once

#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QRectF>
#include <QString>

namespace platform {

class TextView;
class UndoManager;

// Why editing in a field editor ended.
enum class TextMovement { Other = 0, Return, Tab, Backtab, Cancel };

// What a text view asks and tells its delegate (not retained). Every message
// has a default answer, so a delegate implements only what it needs.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate();

    // Asked before every change the user makes; false leaves the text alone.
    virtual bool textViewShouldChangeTextInRangeReplacementString(TextView *view, Range range,
                                                                  const QString &replacement);
    virtual void textDidBeginEditing(TextView *view);
    virtual void textDidChange(TextView *view);
    virtual void textDidEndEditing(TextView *view, TextMovement movement);
    virtual void textViewDidChangeSelection(TextView *view, Range oldSelectedRange);
    // Every command ("moveUp:", "insertNewline:", ...) is offered here first;
    // true means the delegate handled it.
    virtual bool textViewDoCommandBySelector(TextView *view, const QString &selector);
    // A vertical move ("moveUp:", "moveDown:", "scrollPageUp:", "scrollPageDown:")
    // would leave the text of a field editor at exitPoint (in the text
    // container; x is the caret's). True: the delegate leaves, the view does
    // not move.
    virtual bool textViewWillExitWithSelectorExitPoint(TextView *view, const QString &selector, QPointF exitPoint);
    // The undo manager of the view's edits; null means the text storage's own.
    virtual UndoManager *undoManagerForTextView(TextView *view);
    // rect (in the view's pixels) should become visible; true when the host
    // scrolled it. Otherwise the view scrolls its enclosing scroll area.
    virtual bool textViewScrollRectToVisible(TextView *view, const QRectF &rect);
    virtual void textViewDidBecomeFirstResponder(TextView *view);
    virtual void textViewDidResignFirstResponder(TextView *view);
};

} // namespace platform
