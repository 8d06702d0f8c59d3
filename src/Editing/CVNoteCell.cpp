/*
 * Draws a row's note icon and answers presses on it. The outline view's will-draw call records
 * whether the row is the single selection and whether it is highlighted; drawing and the mouse
 * test read those flags later, so that call has to come first. One function picks the image from
 * the flags, the note's text and the view's state, and drawing does nothing when it gets null. The
 * images are looked up once and shared by all note cells.
 */
#include "Editing/CVNoteCell.h"

#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Model/CVTextStorage.h"
#include "Varn/AppKit/VAImage.h"

#include <QPainter>

namespace {

VAImage *noteImage(const char *name)
{
    return VAImage::imageNamedInBundle(QString::fromLatin1(name));
}

struct NoteImages {
    VAImage *note = noteImage("Note");
    VAImage *add = noteImage("Note-Add");
    VAImage *open = noteImage("Note-Open");
    VAImage *closed = noteImage("Note-Closed");
    VAImage *highlighted = noteImage("Note-Highlighted");
    VAImage *highlightedAdd = noteImage("Note-Highlighted-Add");
    VAImage *highlightedOpen = noteImage("Note-Highlighted-Open");
    VAImage *highlightedClosed = noteImage("Note-Highlighted-Closed");
};

const NoteImages &images()
{
    // Filled on the first call and kept for the life of the program, so an image that is null at
    // that moment stays null for every cell.
    static const NoteImages loaded;
    return loaded;
}

// Whether the view edits its note column (both known: no note column edits nothing).
bool isEditingNotes(const CVOutlineViewCellHost *view)
{
    return view->editingColumn() && view->editingColumn() == view->noteTextColumn();
}

} // namespace

CVNoteCell::CVNoteCell()
{
    setType(ImageCellType);
}

CVNoteCell::~CVNoteCell() = default;

platform::Ref<platform::Cell> CVNoteCell::copy() const
{
    return platform::Ref<platform::Cell>::adopt(new CVNoteCell(*this));
}

bool CVNoteCell::noteHasText() const
{
    CVTextStorage *note = representedValue().textStorage();
    return note && note->length() > 0;
}

QSizeF CVNoteCell::cellSizeForBounds(QRectF) const
{
    VAImage *image = images().note;
    return image ? image->size() : QSizeF(12, 12);
}

void CVNoteCell::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                             CVOutlineRowCellHost *row,
                                                                             bool rowSelected, bool highlightCell, bool)
{
    // The null test on the selected item comes before the comparison, so a view without a single
    // selection can't match a row whose item is null too.
    m_drawSelected = rowSelected && view && row && view->singleSelectedItem()
                     && view->singleSelectedItem() == row->item();
    m_drawHighlighted = highlightCell;
}

VAImage *CVNoteCell::imageToDrawInView(QWidget *view) const
{
    const NoteImages &i = images();
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    const bool hasText = noteHasText();
    if (m_drawSelected && host && host->shouldDrawNotesInline()) {
        // An empty note whose column is being edited counts as a note here, so the add image gives
        // way to the open or closed one.
        if (hasText || isEditingNotes(host)) {
            if (m_drawExpanded)
                return m_drawHighlighted ? i.highlightedOpen : i.open;
            return m_drawHighlighted ? i.highlightedClosed : i.closed;
        }
        if (host->canChangeOutlineContent())
            return m_drawHighlighted ? i.highlightedAdd : i.add;
        return nullptr;
    }
    if (!hasText)
        return nullptr;
    return m_drawHighlighted ? i.highlighted : i.note;
}

void CVNoteCell::drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view)
{
    drawWithFrameInViewRowColumn(painter, frame, view, nullptr, nullptr);
}

void CVNoteCell::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *,
                                              CVTableColumn *)
{
    VAImage *image = imageToDrawInView(view);
    if (!painter || !image)
        return;
    // The image's bottom-left corner on the frame's bottom-left corner.
    const QSizeF size = image->size();
    // Drawn at its own size, not scaled to the frame. With a frame at y 10 of height 20 and an
    // image 12 high, the bottom is 30 and the image starts at 18.
    image->drawFlippedInRectFromRect(painter, QRectF(frame.x(), frame.bottom() - size.height(), size.width(),
                                                     size.height()));
}

int CVNoteCell::shouldTrackMouseFromPointInViewCellFrame(QPointF, QWidget *view, QRectF)
{
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    // The same condition as the button branch of imageToDrawInView, so a press is tracked only
    // where the icon acts as a button; elsewhere it selects the row.
    if (m_drawSelected && host && host->shouldDrawNotesInline())
        return CVCellShouldTrackMouse;
    return CVCellShouldSelectRows;
}

CVCellTrackingResult CVNoteCell::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event,
                                                                          QWidget *view, QRectF frame, QPointF *,
                                                                          CVTableColumn *)
{
    if (noteHasText())
        return CVCellTrackingActed; // the view opens or closes the note at once
    if (!trackMouseInRectOfViewUntilMouseUp(event, frame, view, false))
        return CVCellTrackingNothing;
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view)) {
        // Reached only with an empty note. The cell starts or ends the editing itself, so it
        // doesn't return CVCellTrackingActed, which would have the view open or close the note.
        if (isEditingNotes(host))
            host->endEditing();
        else if (host->canChangeOutlineContent())
            host->editNote();
    }
    return CVCellTrackingNothing;
}
