/*
 * Gives every delegate message a neutral default, so a subclass overrides just the messages it
 * cares about. Changes are allowed, commands, exits and scrolling are reported as not handled, and
 * the notifications do nothing.
 */
#include "Platform/TextView/TextViewDelegate.h"

namespace platform {

// Virtual and defined out of line, so deleting through a TextViewDelegate pointer runs the
// subclass's destructor.
TextViewDelegate::~TextViewDelegate() = default;

bool TextViewDelegate::textViewShouldChangeTextInRangeReplacementString(TextView *, Range, const QString &)
{
    return true;
}

void TextViewDelegate::textDidBeginEditing(TextView *) {}
void TextViewDelegate::textDidChange(TextView *) {}
void TextViewDelegate::textDidEndEditing(TextView *, TextMovement) {}
void TextViewDelegate::textViewDidChangeSelection(TextView *, Range) {}

bool TextViewDelegate::textViewDoCommandBySelector(TextView *, const QString &)
{
    return false;
}

bool TextViewDelegate::textViewWillExitWithSelectorExitPoint(TextView *, const QString &, QPointF)
{
    return false;
}

UndoManager *TextViewDelegate::undoManagerForTextView(TextView *)
{
    return nullptr;
}

bool TextViewDelegate::textViewScrollRectToVisible(TextView *, const QRectF &)
{
    return false;
}

void TextViewDelegate::textViewDidBecomeFirstResponder(TextView *) {}
void TextViewDelegate::textViewDidResignFirstResponder(TextView *) {}

} // namespace platform
