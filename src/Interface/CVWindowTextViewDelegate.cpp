/*
 * Answers the calls that the window's note and section-title text views and their layout managers
 * make, mostly by passing them on to the window controller. Where the two views need different
 * treatment, the view passed in is compared with the controller's own pointers. Layout calls that
 * need a view map the manager back to one through textViewOfLayoutManager, and a manager that
 * belongs to neither view is ignored or refused. The controller pointer is the only state kept
 * here.
 */
#include "Interface/CVWindowTextViewDelegate.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVTextView.h"
#include "Platform/Text/TextAttachmentCell.h"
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

// The note view takes the colour of the note column. The other view takes the outline column's
// colour, but only while the outline is hoisted. Without a valid column colour the outline view's
// background stays in use, and without an outline view the result is white.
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
    // The outline view's own background may be invalid too, so the fallback is tested once more
    // after the column colours.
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
    // Reached only when the focus has really moved elsewhere. The title reports the end of its
    // editing, while the note just drops its selection to an empty range at the start.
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
    // Returning true marks the selector as handled here; for the note view this is the one
    // selector taken over.
    if (view == m_controller->noteTextView() && selector == QLatin1String("toggleEditingNote:")) {
        m_controller->toggleEditingNote();
        return true;
    }
    return false;
}

CVTextView *CVWindowTextViewDelegate::textViewOfLayoutManager(const platform::LayoutManager *manager) const
{
    if (!manager)
        return nullptr;
    // Either view may be null, so the pointer is tested before its layout manager is compared.
    for (CVTextView *view : {m_controller->sectionTitleTextView(), m_controller->noteTextView()})
        if (view && view->layoutManager() == manager)
            return view;
    return nullptr;
}

int CVWindowTextViewDelegate::layoutManagerAttachmentCellStyleForCell(CVLayoutManager *, platform::TextAttachmentCell *)
{
    return m_controller->layoutManagerAttachmentCellStyleForCell();
}

void CVWindowTextViewDelegate::layoutManagerDidCompleteLayoutForTextContainerAtEnd(platform::LayoutManager *manager,
                                                                                  platform::TextContainer *, bool)
{
    if (CVTextView *view = textViewOfLayoutManager(manager))
        view->notifyAttachmentCellsOfLayout();
}

void CVWindowTextViewDelegate::layoutManagerDidInvalidateLayout(platform::LayoutManager *manager)
{
    if (CVTextView *view = textViewOfLayoutManager(manager))
        view->update();
}

bool CVWindowTextViewDelegate::layoutManagerDoCommandWithAttachmentCell(CVLayoutManager *manager, const QString &command,
                                                                       platform::TextAttachmentCell *cell)
{
    CVTextView *view = textViewOfLayoutManager(manager);
    auto *attachmentCell = dynamic_cast<CVAttachmentCellProtocol *>(cell);
    if (!view || !attachmentCell || !view->respondsToAction(command))
        return false;
    // A negative index, or one at or past the end of the text, means the cell has no character in
    // this view, and the command is refused before the selection is touched.
    const qsizetype index = attachmentCell->characterIndexInLayoutManager(manager);
    if (index < 0 || index >= view->string().size())
        return false;
    // The attachment's single character is selected first, so the action runs with that attachment
    // as the view's selection.
    view->setSelectedRange(platform::Range(index, 1));
    view->performAction(command, nullptr);
    return true;
}
