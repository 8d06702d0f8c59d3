#pragma once

#include "Editing/CVTextViewDelegate.h"

class CVWindowController;

// The window controller's answers as delegate of its note and section-title
// views (a separate object, as the controller already answers the outline's
// data-source questions under the same names).
class CVWindowTextViewDelegate : public CVTextViewDelegate {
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

private:
    CVWindowController *m_controller; // owns this
};
