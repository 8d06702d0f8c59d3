/*
 * Supplies the neutral answers for a delegate that overrides nothing: drawing and notifications do
 * nothing, questions and actions answer false, and lookups return null or no value. A subclass
 * overrides the messages it supports and also reports the optional ones through capabilities(),
 * since that mask is 0 by default.
 */
#include "Editing/CVTextViewDelegate.h"

CVTextViewDelegate::~CVTextViewDelegate() = default;

void CVTextViewDelegate::textViewDrawBackgroundColorInRect(CVTextView *, QPainter *, const QRectF &) {}

bool CVTextViewDelegate::textViewContinuousSpellCheckingEnabled(CVTextView *)
{
    return false;
}

void CVTextViewDelegate::textViewSetContinuousSpellCheckingEnabled(CVTextView *, bool) {}

const void *CVTextViewDelegate::textViewDataStoreIdentifier(CVTextView *)
{
    return nullptr;
}

void CVTextViewDelegate::textViewEndEditingAfterCurrentDragOperation(CVTextView *) {}

bool CVTextViewDelegate::textViewDelegateRespondsToAction(const QString &) const
{
    return false;
}

bool CVTextViewDelegate::textViewDelegatePerformAction(const QString &, QObject *)
{
    return false;
}

bool CVTextViewDelegate::pasteItemsFromPasteboardDraggingInfoDiscardStyles(const platform::Pasteboard &,
                                                                          const platform::DraggingInfo *, bool)
{
    // False tells the caller that no rows were pasted.
    return false;
}

std::optional<QRectF> CVTextViewDelegate::textViewVisibleRectOfDocumentView(CVTextView *)
{
    return std::nullopt;
}
