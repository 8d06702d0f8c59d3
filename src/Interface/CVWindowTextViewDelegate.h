#pragma once

#include "Editing/CVLayoutManagerDelegate.h"
#include "Editing/CVTextViewDelegate.h"

class CVWindowController;

// The window controller's answers as delegate of its note and section-title
// views and of their layout managers (a separate object, as the controller
// already answers the outline's data-source questions under the same names).
class CVWindowTextViewDelegate : public CVTextViewDelegate, public CVLayoutManagerDelegate {
public:
    explicit CVWindowTextViewDelegate(CVWindowController *controller) : m_controller(controller) {}

    unsigned capabilities() const override;
    void textViewDrawBackgroundColorInRect(CVTextView *view, QPainter *painter, const QRectF &rect) override;
    bool textViewContinuousSpellCheckingEnabled(CVTextView *view) override;
    void textViewSetContinuousSpellCheckingEnabled(CVTextView *view, bool enabled) override;
    platform::UndoManager *undoManagerForTextView(platform::TextView *view) override;
    void textViewDidBecomeFirstResponder(platform::TextView *view) override;
    void textViewDidResignFirstResponder(platform::TextView *view) override;
    void textViewDidChangeSelection(platform::TextView *view, platform::Range oldSelectedRange) override;
    bool textViewDoCommandBySelector(platform::TextView *view, const QString &selector) override;

    // Layout managers of the two views: attachment cells learn where they
    // are drawn, views redraw after invalidation, and cell commands run in
    // the view that shows the cell.
    int layoutManagerAttachmentCellStyleForCell(CVLayoutManager *manager, platform::TextAttachmentCell *cell) override;
    void layoutManagerDidCompleteLayoutForTextContainerAtEnd(platform::LayoutManager *manager,
                                                            platform::TextContainer *container, bool atEnd) override;
    void layoutManagerDidInvalidateLayout(platform::LayoutManager *manager) override;
    bool layoutManagerDoCommandWithAttachmentCell(CVLayoutManager *manager, const QString &command,
                                                  platform::TextAttachmentCell *cell) override;

private:
    CVTextView *textViewOfLayoutManager(const platform::LayoutManager *manager) const;

    CVWindowController *m_controller; // owns this
};
