/*
 * Routes the editing callbacks of a text view to the outline view: changes of text and selection,
 * the end of editing, key commands, undo lookup, spell checking, pasting and scrolling each arrive
 * as an override of the text view delegate interface. The object keeps no state besides a plain
 * pointer to the view, so nothing has to be kept in step between the two.
 */
#pragma once

#include "Editing/CVTextViewDelegate.h"

class CVOutlineView;

// The outline view as delegate of its two field editors: every message goes
// to the view. A separate object so the view's widget class stays as it is.
class CVOutlineViewEditorDelegate : public CVTextViewDelegate {
public:
    explicit CVOutlineViewEditorDelegate(CVOutlineView *view) : m_view(view) {}

    unsigned capabilities() const override;
    void textDidChange(platform::TextView *view) override;
    void textDidEndEditing(platform::TextView *view, platform::TextMovement movement) override;
    void textViewDidChangeSelection(platform::TextView *view, platform::Range oldSelectedRange) override;
    bool textViewDoCommandBySelector(platform::TextView *view, const QString &selector) override;
    bool textViewWillExitWithSelectorExitPoint(platform::TextView *view, const QString &selector,
                                               QPointF exitPoint) override;
    platform::UndoManager *undoManagerForTextView(platform::TextView *view) override;
    bool textViewContinuousSpellCheckingEnabled(CVTextView *view) override;
    void textViewSetContinuousSpellCheckingEnabled(CVTextView *view, bool enabled) override;
    void textViewEndEditingAfterCurrentDragOperation(CVTextView *view) override;
    const void *textViewDataStoreIdentifier(CVTextView *view) override;
    bool textViewDelegateRespondsToAction(const QString &action) const override;
    bool textViewDelegatePerformAction(const QString &action, QObject *sender) override;
    bool pasteItemsFromPasteboardDraggingInfoDiscardStyles(const platform::Pasteboard &pasteboard,
                                                           const platform::DraggingInfo *draggingInfo,
                                                           bool discardStyles) override;
    // The optional keeps "no answer" apart from an empty rectangle, so an implementation must not
    // return an empty rectangle to mean that it has nothing to say.
    std::optional<QRectF> textViewVisibleRectOfDocumentView(CVTextView *view) override;
    bool textViewScrollRectToVisible(platform::TextView *view, const QRectF &rect) override;

private:
    // A plain pointer, because an owning one back to the owner would form a cycle. It is set once,
    // in the constructor, and is stored without a null check.
    CVOutlineView *m_view; // owns this
};
