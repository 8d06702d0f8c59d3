/*
 * Passes the callbacks of the outline's text editors on to the view in m_view, which keeps the
 * editing state and makes the decisions. Text changes, selection changes and commands go to the
 * view's own handlers, while spell checking is read from and written to its data source. Actions
 * the editor does not perform itself go through the view's _sendCommand(), and so up the responder
 * chain first. The two rectangle methods convert between the editor's widget coordinates and the
 * view's points, in opposite directions.
 */
#include "Interface/Outline/CVOutlineViewEditorDelegate.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Editing/CVTextView.h"
#include "Platform/TextView/TextView.h"

// Each bit announces an optional callback implemented below, so a bit and its method have to be
// added or removed together.
unsigned CVOutlineViewEditorDelegate::capabilities() const
{
    return RespondsToContinuousSpellCheckingEnabled | RespondsToEndEditingAfterCurrentDragOperation | RespondsToPasteItems
           | RespondsToDataStoreIdentifier;
}

void CVOutlineViewEditorDelegate::textDidChange(platform::TextView *view)
{
    m_view->_textDidChange(view);
}

void CVOutlineViewEditorDelegate::textDidEndEditing(platform::TextView *view, platform::TextMovement)
{
    m_view->_textDidEndEditing(view);
}

void CVOutlineViewEditorDelegate::textViewDidChangeSelection(platform::TextView *view, platform::Range)
{
    m_view->textViewDidChangeSelection(view);
}

bool CVOutlineViewEditorDelegate::textViewDoCommandBySelector(platform::TextView *view, const QString &selector)
{
    return m_view->textViewDoCommandBySelector(view, selector);
}

// Vertical exits of a field editor arrive here, while a note's editor is asked in the view's
// textViewDoCommandBySelector(); both end in the same move. True means the edit has gone to
// another cell or note, and other selectors get false.
bool CVOutlineViewEditorDelegate::textViewWillExitWithSelectorExitPoint(platform::TextView *view,
                                                                        const QString &selector, QPointF exitPoint)
{
    if (selector == QLatin1String("moveUp:") || selector == QLatin1String("moveDown:"))
        return m_view->_moveVerticallyFromTextView(view, selector == QLatin1String("moveUp:"), exitPoint);
    return false;
}

platform::UndoManager *CVOutlineViewEditorDelegate::undoManagerForTextView(platform::TextView *view)
{
    return m_view->undoManagerForTextView(view);
}

bool CVOutlineViewEditorDelegate::textViewContinuousSpellCheckingEnabled(CVTextView *)
{
    // Without a data source spell checking reads as off, and the setter below drops the new value.
    CVOutlineViewDatasourceProtocol *source = m_view->dataSource();
    return source && source->isContinuousSpellCheckingEnabled();
}

void CVOutlineViewEditorDelegate::textViewSetContinuousSpellCheckingEnabled(CVTextView *, bool enabled)
{
    if (CVOutlineViewDatasourceProtocol *source = m_view->dataSource())
        source->setContinuousSpellCheckingEnabled(enabled);
}

void CVOutlineViewEditorDelegate::textViewEndEditingAfterCurrentDragOperation(CVTextView *view)
{
    m_view->textViewEndEditingAfterCurrentDragOperation(view);
}

const void *CVOutlineViewEditorDelegate::textViewDataStoreIdentifier(CVTextView *)
{
    return m_view->dataStoreIdentifier();
}

bool CVOutlineViewEditorDelegate::textViewDelegateRespondsToAction(const QString &) const
{
    // Whatever the editor passes up goes up the view's chain; a command nobody
    // takes beeps there.
    return true;
}

bool CVOutlineViewEditorDelegate::textViewDelegatePerformAction(const QString &action, QObject *sender)
{
    return m_view->_sendCommand(action, sender);
}

bool CVOutlineViewEditorDelegate::pasteItemsFromPasteboardDraggingInfoDiscardStyles(
    const platform::Pasteboard &pasteboard, const platform::DraggingInfo *draggingInfo, bool discardStyles)
{
    return m_view->pasteItemsFromPasteboardDraggingInfoDiscardStyles(const_cast<platform::Pasteboard *>(&pasteboard),
                                                                     const_cast<platform::DraggingInfo *>(draggingInfo),
                                                                     discardStyles);
}

std::optional<QRectF> CVOutlineViewEditorDelegate::textViewVisibleRectOfDocumentView(CVTextView *view)
{
    if (!m_view->enclosingScrollView())
        return std::nullopt;
    // Layout comes first, so that the visible rectangle and the editor's position are read from
    // current geometry.
    m_view->layoutCellsIfNecessary();
    const QRectF visible = m_view->visibleRect();
    const QPointF topLeft = view->mapFrom(m_view, m_view->widgetPointFromViewPoint(visible.topLeft()));
    // Only the corner went through the point mapping, so the size is scaled separately: at a scale
    // of 2, 300 by 200 points become 600 by 400.
    const double scale = m_view->pointScale();
    return QRectF(topLeft, visible.size() * scale);
}

bool CVOutlineViewEditorDelegate::textViewScrollRectToVisible(platform::TextView *view, const QRectF &rect)
{
    CVScrollView *scroll = m_view->enclosingScrollView();
    if (!scroll)
        return false;
    // The reverse conversion, from editor to view widget to view points, with the size divided by
    // the scale: 30 by 20 at a scale of 2 scrolls to 15 by 10.
    const QPointF topLeft = m_view->viewPointFromWidgetPoint(view->mapTo(m_view, rect.topLeft()));
    const double scale = m_view->pointScale();
    scroll->scrollRectToVisible(QRectF(topLeft, rect.size() / scale));
    return true;
}
