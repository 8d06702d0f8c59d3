#pragma once

#include "Platform/TextView/TextViewDelegate.h"

#include <optional>

class CVTextView;
class QObject;
class QPainter;

namespace platform {
class DraggingInfo;
class Pasteboard;
} // namespace platform

// What the system's text views ask of their delegate beyond the text view
// base: the outline view, its header, the window controller, the pop-up list
// editor and the page-layout views answer it. Every message has a default;
// the optional ones are announced by capabilities(), which the view reads once
// when the delegate is set.
class CVTextViewDelegate : public platform::TextViewDelegate {
public:
    enum Capability : unsigned {
        RespondsToDidBecomeFirstResponder = 1u << 0,
        RespondsToDidResignFirstResponder = 1u << 1,
        RespondsToDrawBackgroundColorInRect = 1u << 2,
        RespondsToContinuousSpellCheckingEnabled = 1u << 3, // both the getter and the setter
        RespondsToDataStoreIdentifier = 1u << 4,
        RespondsToEndEditingAfterCurrentDragOperation = 1u << 5,
        // The host of a field editor pastes rows.
        RespondsToPasteItems = 1u << 6,
    };

    ~CVTextViewDelegate() override;

    virtual unsigned capabilities() const { return 0; }

    // Draws the background of rect (points) first; a delegate that answers it
    // replaces the view's default colour.
    virtual void textViewDrawBackgroundColorInRect(CVTextView *view, QPainter *painter, const QRectF &rect);
    virtual bool textViewContinuousSpellCheckingEnabled(CVTextView *view);
    virtual void textViewSetContinuousSpellCheckingEnabled(CVTextView *view, bool enabled);
    virtual const void *textViewDataStoreIdentifier(CVTextView *view);
    virtual void textViewEndEditingAfterCurrentDragOperation(CVTextView *view);

    // The delegate as a responder of the host's commands, named as actions
    // ("moveLeft:", "insertTab:", "stopEditing:", "paste:", "toggleEditingNote:",
    // "scrollPageDown:", ...). A host with a data source sends
    // "toggleEditingNote:" there first.
    virtual bool textViewDelegateRespondsToAction(const QString &action) const;
    virtual bool textViewDelegatePerformAction(const QString &action, QObject *sender);

    // Pastes the pasteboard's rows (the field editor's host); draggingInfo is
    // the drop being performed, or null.
    virtual bool pasteItemsFromPasteboardDraggingInfoDiscardStyles(const platform::Pasteboard &pasteboard,
                                                                   const platform::DraggingInfo *draggingInfo,
                                                                   bool discardStyles);

    // The visible rectangle of the document view the field editor sits in (the
    // outline view), in the editor's own coordinates (pixels), after the host
    // laid out its cells; none without such a host. The editor then scrolls
    // through textViewScrollRectToVisible.
    virtual std::optional<QRectF> textViewVisibleRectOfDocumentView(CVTextView *view);
};
