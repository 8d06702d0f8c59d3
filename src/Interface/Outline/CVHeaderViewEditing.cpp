// Editing a column title in place with the header's own text editor.
#include "Interface/Outline/CVHeaderView.h"

#include "Editing/CVTextView.h"
#include "Editing/CVTextViewDelegate.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DropTarget.h"
#include "Platform/Foundation/Log.h"
#include "Platform/TextView/TextViewDelegate.h"

#include <QApplication>
#include <QPointer>

#include <cmath>

// The header as the title editor's delegate.
class CVHeaderView::TitleEditorDelegate : public CVTextViewDelegate {
public:
    explicit TitleEditorDelegate(CVHeaderView *header) : m_header(header) {}

    unsigned capabilities() const override
    {
        return RespondsToDidResignFirstResponder | RespondsToContinuousSpellCheckingEnabled |
               RespondsToDataStoreIdentifier | RespondsToEndEditingAfterCurrentDragOperation;
    }
    void textDidEndEditing(platform::TextView *, platform::TextMovement movement) override
    {
        m_header->textDidEndEditing(movement);
    }
    bool textViewDoCommandBySelector(platform::TextView *, const QString &selector) override
    {
        if (selector != QLatin1String("cancelOperation:"))
            return false;
        // Escape ends the edit like any other way out: the typed title is kept.
        m_header->endEditing();
        return true;
    }
    void textViewDidResignFirstResponder(platform::TextView *view) override
    {
        // Focus moving elsewhere in the window ends the edit; the window
        // merely losing focus to another program does not.
        QWidget *window = view->window();
        // A Qt window remembers its focus widget while it is inactive. If that is still the
        // editor, only the window lost focus and the edit goes on; if it is another widget, the
        // edit ends and the title is stored.
        if (window && window->focusWidget() != view)
            m_header->textDidEndEditing(platform::TextMovement::Other);
    }
    bool textViewContinuousSpellCheckingEnabled(CVTextView *) override
    {
        CVOutlineView *view = m_header->outlineView();
        CVOutlineViewDatasourceProtocol *source = view ? view->dataSource() : nullptr;
        // Without a view or a data source there is no setting to read, and spell checking counts
        // as off.
        return source && source->isContinuousSpellCheckingEnabled();
    }
    void textViewSetContinuousSpellCheckingEnabled(CVTextView *, bool enabled) override
    {
        CVOutlineView *view = m_header->outlineView();
        if (CVOutlineViewDatasourceProtocol *source = view ? view->dataSource() : nullptr)
            source->setContinuousSpellCheckingEnabled(enabled);
    }
    const void *textViewDataStoreIdentifier(CVTextView *) override
    {
        CVOutlineView *view = m_header->outlineView();
        return view ? view->dataStoreIdentifier() : nullptr;
    }
    void textViewEndEditingAfterCurrentDragOperation(CVTextView *) override
    {
        if (CVOutlineView *view = m_header->outlineView())
            view->endEditing();
    }

private:
    CVHeaderView *m_header; // owns this
};

// Made here, where the editor's delegate is a complete type.
CVHeaderView::CVHeaderView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    // Reached with Tab, so that its keys serve without a mouse; a click
    // still leaves the focus in the outline view.
    setFocusPolicy(Qt::TabFocus);
}

CVHeaderView::~CVHeaderView()
{
    _stopAutoscroll();
    _clearShelfBubble();
    _stopListeningToStyles();
    platform::DropTarget::unregisterDraggedTypes(this);
    // The editor is a child and outlives this object's members.
    if (m_fieldEditor) {
        // QWidget's destructor deletes the child editor after m_editorDelegate has gone, so a
        // delegate pointer left in it would dangle, and its last events would be filtered by a
        // header already half destroyed.
        m_fieldEditor->removeEventFilter(this);
        m_fieldEditor->setDelegate(nullptr);
    }
}

void CVHeaderView::editHeaderForTableColumn(CVTableColumn *column)
{
    if (!column || column->isNoteColumn() || !m_outlineView)
        return;
    // A running edit is stored first, since the members that describe it are filled anew below.
    if (isEditing())
        _finishTitleEdit(platform::TextMovement::Other);
    // Selection and focus come before the permission check: in a document whose content may not
    // change, the column is still selected but no editor opens.
    m_outlineView->selectColumnExtendSelection(column, false);
    m_outlineView->setFocus(Qt::OtherFocusReason);
    if (!m_outlineView->canChangeOutlineContent())
        return;
    const qsizetype index = m_outlineView->indexOfTableColumn(column);
    if (index < 0)
        return;

    // The editor types into a storage made for this edit from the column's title and style. The
    // data source hears of the new title only in _finishTitleEdit.
    m_fieldEditorTextStorage = platform::make<CVTextStorage>(column->title(), column->columnTitleStyle());
    m_editedColumn = platform::Ref<CVTableColumn>(column);
    if (!m_editorDelegate)
        m_editorDelegate = std::make_shared<TitleEditorDelegate>(this);
    auto *editor = new CVTextView(this);
    editor->replaceTextStorage(m_fieldEditorTextStorage.get());
    editor->setFieldEditor(true);
    editor->setDrawsBackground(false);
    editor->setRichText(false);
    editor->setImportsGraphics(false);
    editor->setWidthTracksTextView(true);
    editor->setVerticallyResizable(true);
    editor->setEditable(m_outlineView->canChangeOutlineContent());
    editor->setAllowsUndo(true);
    editor->setDelegate(m_editorDelegate.get());
    editor->setAccessibleName(QCoreApplication::translate("CVHeaderView", "Column title"));
    // Set before the placement below, because _placeFieldEditor does nothing while this is null.
    m_fieldEditor = editor;
    editor->installEventFilter(this);
    _placeFieldEditor();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // The whole title starts out selected, so typing replaces it.
    editor->setSelectedRange(platform::Range(0, m_fieldEditorTextStorage->length()));
    // The title shows whole: the outline view scrolls its column into view.
    m_outlineView->scrollColumnToVisible(column);
    // Placed a second time because scrolling may have moved the column under the editor. The first
    // placement keeps it from showing at a default position.
    _placeFieldEditor();
    m_outlineView->setNeedsDisplay();
    update();
}

// Lays the editor over the edited title. The frame is worked out in points and set in pixels, and
// the call does nothing when no title is being edited.
void CVHeaderView::_placeFieldEditor()
{
    if (!m_fieldEditor || !m_outlineView || !m_editedColumn)
        return;
    const QRectF frame = titleFrameForColumn(m_outlineView->indexOfTableColumn(m_editedColumn.get()));
    const double scale = m_outlineView->pointScale();
    // Titles sit on the strip's bottom line; a title of several lines grows upwards.
    const double height = std::max(frame.height(), m_fieldEditor->usedHeight());
    // The bottom edge stays put while the top rises, but never above 1. With a frame from 24 to 38
    // and 28 points of text, the top is min(24, 10) = 10. With a frame from 4 to 18 the same text
    // gives min(4, -10), held at 1.
    const double top = std::max(1.0, std::min(frame.y(), frame.bottom() - height));
    const QPointF origin = pointToWidget(QPointF(frame.x(), top));
    // The origin rounds down and the size rounds up, so a width of 99.2 pixels becomes 100 and
    // does not clip the text.
    const QRect pixels(int(std::floor(origin.x())), int(std::floor(origin.y())), int(std::ceil(frame.width() * scale)),
                       int(std::ceil(height * scale)));
    if (m_fieldEditor->geometry() != pixels)
        m_fieldEditor->setGeometry(pixels);
}

void CVHeaderView::_fieldEditorFrameDidChange()
{
    if (!m_fieldEditor || !m_outlineView)
        return;
    // The scroll view lays out again only when sizeToFit really changed the height. The editor is
    // placed last, against the header's new size.
    const double before = m_height;
    sizeToFit();
    if (m_height != before)
        if (CVScrollView *scrollView = m_outlineView->enclosingScrollView())
            scrollView->tile();
    _placeFieldEditor();
}

void CVHeaderView::endEditing()
{
    if (!isEditing())
        return;
    // Taking the focus normally ends the edit by way of textViewDidResignFirstResponder, which is
    // why isEditing is asked again below.
    if (m_outlineView)
        m_outlineView->setFocus(Qt::OtherFocusReason);
    // Without a window that takes focus the edit still ends here.
    if (isEditing())
        _finishTitleEdit(platform::TextMovement::Other);
}

void CVHeaderView::textDidEndEditing(platform::TextMovement movement)
{
    if (!isEditing())
        return;
    // Held here because _finishTitleEdit empties m_editedColumn, and the column is still needed to
    // find its neighbour.
    platform::Ref<CVTableColumn> edited = m_editedColumn;
    _finishTitleEdit(movement);
    if (!m_outlineView || !edited)
        return;
    if (movement != platform::TextMovement::Tab && movement != platform::TextMovement::Backtab)
        return;
    // Tab and Backtab go on round the titles, the note column's excepted.
    const bool forward = movement == platform::TextMovement::Tab;
    CVTableColumn *next = edited.get();
    // The step count is bounded by the number of columns, so the search ends even if no other
    // title can be edited. With the columns note, A, B, a Tab from B wraps to the note column,
    // passes over it and stops at A.
    for (size_t steps = 0; steps < m_outlineView->tableColumns().size(); ++steps) {
        next = forward ? m_outlineView->columnAfterColumnWrap(next, true) : m_outlineView->columnBeforeColumnWrap(next, true);
        if (!next || !next->isNoteColumn())
            break;
    }
    // The loop can also stop on null or run out on the note column, and neither opens an editor.
    if (next && !next->isNoteColumn())
        editHeaderForTableColumn(next);
}

// The one place where a title edit is stored and taken down. Callers reach it with an edit
// running, and the movement makes no difference here: textDidEndEditing acts on it afterwards.
void CVHeaderView::_finishTitleEdit(platform::TextMovement)
{
    // Taken apart first, so that the focus change below cannot end it twice.
    QPointer<CVTextView> editor = std::exchange(m_fieldEditor, nullptr);
    platform::Ref<CVTextStorage> storage = std::move(m_fieldEditorTextStorage);
    platform::Ref<CVTableColumn> column = std::move(m_editedColumn);
    const QString title = storage ? QString(storage->string()) : QString();
    if (editor) {
        // Detached before hiding, because hiding a focused widget moves the focus and would call
        // the delegate again.
        editor->setDelegate(nullptr);
        editor->hide();
        editor->deleteLater(); // it may be the widget whose event is being handled
    }
    if (m_outlineView && column) {
        CVOutlineViewDatasourceProtocol *dataSource = m_outlineView->dataSource();
        if (dataSource && column->identifier()) {
            // A data source that throws gets a log entry, and the rest of the clean-up still runs.
            try {
                dataSource->outlineViewSetTitleForColumn(m_outlineView, title, column->identifier());
            } catch (const std::exception &error) {
                platform::log(QStringLiteral("Changing a column title failed: %1").arg(QString::fromUtf8(error.what())));
            }
        }
        // The QPointer turns null if the editor was destroyed during the data source's call, hence
        // the second test.
        if (editor && editor->hasFocus())
            m_outlineView->setFocus(Qt::OtherFocusReason);
    }
    // With m_fieldEditor already null, the header is measured without an editor, and the scroll
    // view then lays out to the result.
    sizeToFit();
    if (m_outlineView) {
        if (CVScrollView *scrollView = m_outlineView->enclosingScrollView())
            scrollView->tile();
        m_outlineView->setNeedsDisplay();
    }
    update();
}

void CVHeaderView::moveDown()
{
    if (!m_outlineView)
        return;
    // The focus leaves the header even if there is no row or no selected column to edit.
    m_outlineView->setFocus(Qt::OtherFocusReason);
    CVOutlineRow *first = m_outlineView->firstRow();
    CVTableColumn *column = m_outlineView->selectedColumn();
    if (first && column)
        m_outlineView->editRowColumnWithEvent(first, column, nullptr);
}
