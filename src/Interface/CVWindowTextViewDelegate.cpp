#include "Interface/CVWindowTextViewDelegate.h"

#include "Editing/CVTextView.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"

#include <QApplication>
#include <QPainter>

unsigned CVWindowTextViewDelegate::capabilities() const
{
    return RespondsToDidBecomeFirstResponder | RespondsToDidResignFirstResponder | RespondsToDrawBackgroundColorInRect
           | RespondsToContinuousSpellCheckingEnabled;
}

void CVWindowTextViewDelegate::textViewDrawBackgroundColorInRect(CVTextView *view, QPainter *painter,
                                                                 const QRectF &rect)
{
    CVOutlineView *outlineView = m_controller->outlineView();
    CVOutline *outline = m_controller->outline();
    QColor color = outlineView ? outlineView->backgroundColor() : QColor(Qt::white);
    if (outlineView && view == m_controller->noteTextView()) {
        if (CVTableColumn *note = outlineView->noteTextColumn(); note && note->backgroundColor().isValid())
            color = note->backgroundColor();
    } else if (outlineView && outline && outline->isHoisted()) {
        if (CVTableColumn *column = outlineView->outlineColumn(); column && column->backgroundColor().isValid())
            color = column->backgroundColor();
    }
    if (!color.isValid())
        color = Qt::white;
    painter->fillRect(rect, color);
}

bool CVWindowTextViewDelegate::textViewContinuousSpellCheckingEnabled(CVTextView *)
{
    return m_controller->isContinuousSpellCheckingEnabled();
}

void CVWindowTextViewDelegate::textViewSetContinuousSpellCheckingEnabled(CVTextView *, bool enabled)
{
    m_controller->setContinuousSpellCheckingEnabled(enabled);
}

platform::UndoManager *CVWindowTextViewDelegate::undoManagerForTextView(platform::TextView *)
{
    return m_controller->undoManager();
}

void CVWindowTextViewDelegate::textViewDidBecomeFirstResponder(platform::TextView *view)
{
    if (view == m_controller->noteTextView())
        m_controller->noteTextViewDidBecomeFirstResponder();
}

void CVWindowTextViewDelegate::textViewDidResignFirstResponder(platform::TextView *view)
{
    // These views are not field editors: losing the focus ends their editing,
    // unless only the window went to the background.
    if (QApplication::focusWidget() == view)
        return;
    if (view == m_controller->sectionTitleTextView()) {
        m_controller->sectionTitleDidEndEditing();
    } else if (view == m_controller->noteTextView()) {
        view->setSelectedRange(platform::Range(0, 0));
    }
}

void CVWindowTextViewDelegate::textViewDidChangeSelection(platform::TextView *view, platform::Range)
{
    m_controller->textViewSelectionDidChange(view);
}

bool CVWindowTextViewDelegate::textViewDoCommandBySelector(platform::TextView *view, const QString &selector)
{
    if (view == m_controller->sectionTitleTextView())
        return m_controller->sectionTitleDoCommandBySelector(selector);
    if (view == m_controller->noteTextView() && selector == QLatin1String("toggleEditingNote:")) {
        m_controller->toggleEditingNote();
        return true;
    }
    return false;
}
