// The view state kept with the document: the mark of unsaved view changes,
// capture before a save, restore when an outline is bound, and the frames.
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Extensions/TextViewExtensions.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/CVSplitView.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/AppKit/VAWindowCascade.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace {

// A size read from a file: finite, at least the window's minimum, at most the screen.
QSizeF boundedContentSize(QSizeF size, QSizeF minimum, QSizeF maximum)
{
    // A NaN or infinite value becomes the upper bound. std::clamp can't handle NaN: its
    // comparisons are false and the NaN would come back unchanged.
    auto bound = [](double value, double low, double high) {
        if (!std::isfinite(value))
            return high;
        // std::clamp needs low <= high, which fails on a screen smaller than the window's minimum.
        // The larger of the two then serves as upper bound: with a minimum of 900 and a screen of
        // 800, the result is 900.
        return std::clamp(value, low, std::max(low, high));
    };
    return QSizeF(bound(size.width(), minimum.width(), maximum.width()),
                  bound(size.height(), minimum.height(), maximum.height()));
}

// The part of range that lies in a text of length, or the whole text when
// the range does not fit (computed without overflow).
platform::Range rangeFittingText(platform::Range range, qsizetype length)
{
    // The order of the tests matters: location is known to be at most length before the
    // subtraction, so the difference can't be negative. In a text of 10, {8, 5} fails because 5 >
    // 2 and gives {0, 10}; it is not cut down to {8, 2}. {10, 0}, a caret at the end, fits.
    if (range.isNotFound() || range.location < 0 || range.length < 0 || range.location > length
        || range.length > length - range.location)
        return platform::Range(0, length);
    return range;
}

// The drawer opens inside the window and widens it by its width; the size
// kept with the document is the window's without it, as opening the drawer
// again at the next open adds it.
int drawerWidthInWindow(CVSectionsDrawerController *drawer)
{
    return drawer && drawer->isOpen() ? drawer->contentWidth() : 0;
}

QSize windowSizeWithoutDrawer(CVWindowController *controller)
{
    // Pixels, not points; callers divide by the scale themselves. A window 1000 wide with an open
    // drawer of 250 gives 750, and the floor of 1 keeps the width positive.
    const QSize size = controller->window()->size();
    return QSize(std::max(1, size.width() - drawerWidthInWindow(controller->sectionsDrawerController())), size.height());
}

} // namespace

// ---- The mark

void CVWindowController::metadataChanged()
{
    // The mark goes up once. Later calls return here and leave the running autosave timer alone
    // until clearMetadataChanges takes the mark down.
    if (m_flags.hasUnsavedMetadata)
        return;
    m_flags.hasUnsavedMetadata = true;
    if (CVOutline *o = outline())
        o->startAutosaveTimer();
    if (isWindowLoaded())
        synchronizeWindowTitleWithDocumentName();
}

void CVWindowController::clearMetadataChanges()
{
    if (!m_flags.hasUnsavedMetadata)
        return;
    m_flags.hasUnsavedMetadata = false;
    // The timer also serves content changes, so it keeps running while the document still has
    // unsaved ones.
    if (CVOutline *o = outline(); o && !documentHasUnsavedContentChanges())
        o->stopAutosaveTimer();
    if (isWindowLoaded())
        synchronizeWindowTitleWithDocumentName();
}

// Compares in whole pixels, because a stored size is pixels divided by the scale and may be a
// fraction. At scale 1.5, 1000 pixels are stored as 666.67 points, and rounding the product gives
// 1000 again, so an unchanged size sets no mark.
void CVWindowController::windowDidResize()
{
    CVEditorState *state = editorState();
    if (!state || !isWindowLoaded())
        return;
    const QSize content = windowSizeWithoutDrawer(this);
    const double scale = pointScale();
    const QSizeF stored = state->preferredContentSize();
    if (std::lround(stored.width() * scale) != content.width() || std::lround(stored.height() * scale) != content.height())
        metadataChanged();
}

void CVWindowController::scrollViewWillScrollToPoint(CVScrollView *scrollView, const QPointF &point)
{
    // Scrolling to the position already stored sets no mark, and scroll views other than the
    // outline's are ignored.
    CVEditorState *state = editorState();
    if (state && scrollView == m_outlineScrollView && point != state->scrollPosition())
        metadataChanged();
}

void CVWindowController::noteScrollViewWillScrollTo(int y)
{
    // y is in pixels while the stored position is in points: at scale 2, a y of 120 matches a
    // stored 60.
    CVEditorState *state = editorState();
    if (state && double(y) / pointScale() != double(state->notesScrollPosition()))
        metadataChanged();
}

// The selection in the section title is left out because documentWillSave stores a character range
// just for the cell editor or the note pane.
void CVWindowController::textViewSelectionDidChange(platform::TextView *view)
{
    if (view && view != m_sectionTitleTextView)
        metadataChanged();
}

// ---- Capture

void CVWindowController::outlineViewPushPartialEditsForSaving()
{
    if (m_outlineView)
        m_outlineView->pushPartialEditsForSaving();
}

// Goes further than outlineViewPushPartialEditsForSaving: an edit in the column header is ended as
// well.
void CVWindowController::commitEditsInProgress()
{
    if (!m_outlineView)
        return;
    m_outlineView->pushPartialEditsForSaving();
    if (CVHeaderView *header = m_outlineView->headerView(); header && header->isEditing())
        header->endEditing();
}

// Copies the state of the views into the editor state so that it goes out with the document. An
// autosave skips the push of partial edits, but the view state is captured all the same.
void CVWindowController::documentWillSave()
{
    CVEditorState *state = editorState();
    CVOutline *o = outline();
    if (!documentIsAutosaving())
        outlineViewPushPartialEditsForSaving();
    ext::safeStopCoalescing(m_noteTextView);
    ext::safeStopCoalescing(currentFieldEditor());
    ext::safeStopCoalescing(m_sectionTitleTextView);
    // With no window, state or outline there is nothing to capture here, yet the drawer still gets
    // its call, as it does at the normal end.
    if (!isWindowLoaded() || !state || !o) {
        drawerDocumentWillSave();
        return;
    }
    // Sizes are stored in points, so they hold at another scale: 900 pixels at scale 1.5 become
    // 600. setWindowFrameAtOpen multiplies them back.
    const double scale = pointScale();
    const QSize content = windowSizeWithoutDrawer(this);
    state->setPreferredContentSize(QSizeF(content.width() / scale, content.height() / scale));
    // Already in the outline view's own coordinates, so it isn't divided by the scale. The restore
    // hands it straight back to the scroll view.
    if (m_outlineView)
        state->setScrollPosition(m_outlineView->visibleRect().topLeft());
    state->setRulerVisible(m_flags.showRuler);
    if (m_measureView && m_measureView->measurementUnit())
        state->setRulerMeasurementUnits(m_measureView->measurementUnit()->name());
    // With inline notes the stored position stays as it was. Otherwise it is cut to whole points
    // and kept at zero or above, since the field is unsigned: 125 pixels at scale 2 give 62.
    if (!state->notesDisplayedInline()) {
        if (QScrollArea *scroll = noteScrollView())
            state->setNotesScrollPosition(quint32(std::max(0.0, std::floor(scroll->verticalScrollBar()->value() / scale))));
    }
    QStringList hoisted;
    for (CVItem *item : o->hoistedItems())
        hoisted.append(item->identifier());
    state->setHoistedItemIDs(hoisted);
    QStringList rows;
    if (m_outlineView) {
        for (Item *opaque : m_outlineView->sortedSelectedItems()) {
            // Selected objects that aren't a CVItem have no identifier to store and are skipped.
            if (auto *item = dynamic_cast<CVItem *>(opaque))
                rows.append(item->identifier());
        }
    }
    state->setSelectedItemIDs(rows);

    // Picks the columns to store, in order of precedence: the column of the cell in edit, then the
    // note column if the note pane has the focus, else the selected columns. In the first two
    // cases text is set too. Together with a single stored row, a single column makes
    // restoreEditorStateAtOpen reopen the text for editing.
    std::vector<CVTableColumn *> columns;
    platform::TextView *text = nullptr;
    if (m_outlineView && m_outlineView->editingColumn()) {
        columns.push_back(m_outlineView->editingColumn());
        text = currentFieldEditor();
    } else if (m_outlineView && state->notesDisplayedInline()) {
        for (const auto &column : m_outlineView->selectedColumns())
            columns.push_back(column.get());
    } else if (m_outlineView && m_noteTextView && isFirstResponder(m_noteTextView)
               && m_outlineView->noteTextColumn()) {
        columns.push_back(m_outlineView->noteTextColumn());
        text = m_noteTextView;
    } else if (m_outlineView) {
        for (const auto &column : m_outlineView->selectedColumns())
            columns.push_back(column.get());
    }
    QStringList columnIDs;
    for (CVTableColumn *column : columns) {
        if (auto *model = dynamic_cast<CVColumn *>(column->identifier()))
            columnIDs.append(model->identifier());
    }
    state->setSelectedColumnIDs(columnIDs);
    // Without a text in edit the range is stored as not found, which rangeFittingText later turns
    // into the whole text.
    state->setSelectedCharacterRange(text ? text->selectedRange() : platform::Range::notFound());
    drawerDocumentWillSave();
}

// ---- Frames

void CVWindowController::setWindowFrameAtOpen()
{
    // Sizes the window from the stored state. The limits are converted to points first, because
    // the preferred size is in points, and the result is scaled back to pixels for the resize.
    CVEditorState *state = editorState();
    if (!state || !isWindowLoaded())
        return;
    QMainWindow *w = window();
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 900);
    const double scale = pointScale();
    const QSizeF minimum(w->minimumWidth() / scale, w->minimumHeight() / scale);
    const QSizeF size = boundedContentSize(state->preferredContentSize(), minimum,
                                           QSizeF(available.width() / scale, available.height() / scale));
    // Read before the resize and set again after it, so that a change of size leaves the corner
    // where it was.
    const QPoint topLeft = w->pos();
    // Bound again (a revert) with the drawer open, the window keeps room for it.
    w->resize(int(std::lround(size.width() * scale)) + drawerWidthInWindow(sectionsDrawerController()),
              int(std::lround(size.height() * scale)));
    w->move(topLeft);
    // Only a document without a file name is placed by the cascade, starting 15% in and 5% down:
    // on an available area of 1920 x 1080 at the origin, that is (288, 54). While more rows are
    // being taken in, the window stays where the user has it.
    if (document() && document()->fileName().isEmpty() && !m_takingMoreRows) {
        QRect frame(available.left() + int(std::rint(0.15 * available.width())),
                    available.top() + int(std::rint(0.05 * available.height())), w->width(), w->height());
        frame = VAWindowCascade::sharedWindowCascade()->nextWindowFrameFromStartingFrameAvoidingWindows(frame, {},
                                                                                                      available);
        w->setGeometry(frame);
    }
}

// Works out the frame that just holds the whole outline: content plus chrome and scroll bars,
// capped at the default frame, with the window's present corner kept.
QRect CVWindowController::windowWillUseStandardFrame(const QRect &defaultFrame)
{
    if (!isWindowLoaded() || !m_outlineView || !m_outlineScrollView)
        return defaultFrame;
    QMainWindow *w = window();
    const double scale = pointScale();
    // The chrome around the outline: menu bar, toolbar, ruler, title, note pane.
    const QSize extra = w->size() - m_outlineScrollView->size();
    const int scroller = m_outlineScrollView->verticalScrollBar()->sizeHint().width();
    const double header = m_outlineView->headerView() ? m_outlineView->headerView()->headerHeight() : 0;
    double rows = 0;
    if (CVOutlineRow *root = m_outlineView->rootRow())
        rows = root->heightForAllComponents();
    // An outline with few or no rows still gets room for 60 points beyond the header height.
    rows = std::max(rows, header + 60);
    const double contentWidth = m_outlineView->frame().width();
    const int largest = defaultFrame.width() - extra.width() - scroller;
    // A horizontal scroll bar takes height only when the content is wider than the space left.
    // With a default width of 1400, chrome of 20 and a vertical bar of 15, that happens above 1365
    // pixels.
    const int hScroller = contentWidth * scale > largest ? m_outlineScrollView->horizontalScrollBar()->sizeHint().height() : 0;
    const int width = int(std::ceil(contentWidth * scale)) + scroller + extra.width();
    const int height = int(std::ceil((rows + header) * scale)) + hScroller + extra.height();
    QRect frame = w->geometry();
    frame.setSize(QSize(std::min(width, defaultFrame.width()), std::min(height, defaultFrame.height())));
    return frame;
}

// ---- Restore

void CVWindowController::noteTopRowBeforeMoreRows()
{
    // First half of a pair with keepTopRowAfterMoreRows, which must follow to take
    // m_takingMoreRows down again. An index of -1 means no row was noted.
    m_topRowBeforeMoreRows = -1;
    m_takingMoreRows = isWindowLoaded();
    if (!m_outlineView || !m_outlineScrollView || !isWindowLoaded())
        return;
    const QRectF visible = m_outlineView->visibleRect();
    if (const CVOutlineRow *row = m_outlineView->rowAtPoint(QPointF(visible.x(), visible.top()))) {
        m_topRowBeforeMoreRows = row->displayIndex();
        // How far the top row is scrolled out of view: a row at 200 with the visible area starting
        // at 212 gives 12.
        m_topRowOffsetBeforeMoreRows = visible.top() - row->yPosition();
    }
}

void CVWindowController::keepTopRowAfterMoreRows()
{
    m_takingMoreRows = false;
    // Taking the index also resets it, so one note is used for one scroll at most.
    const qint64 index = std::exchange(m_topRowBeforeMoreRows, -1);
    if (index < 0 || !m_outlineView || !m_outlineScrollView)
        return;
    // Row positions are read below, so the layout has to take in the added rows first. The row is
    // found by display index, which means the same row only if those before it are unchanged.
    m_outlineView->layoutCellsIfNecessary();
    if (const CVOutlineRow *row = m_outlineView->rowAtDisplayIndex(index)) {
        const QRectF visible = m_outlineView->visibleRect();
        m_outlineScrollView->scrollClipViewToPoint(QPointF(visible.x(), row->yPosition() + m_topRowOffsetBeforeMoreRows));
    }
}

// Puts the stored state back in a fixed order: selection or edit, layout, scroll positions, ruler,
// drawer. Selecting and scrolling can set the unsaved mark through the callbacks above, so the
// mark is cleared at the very end.
void CVWindowController::restoreEditorStateAtOpen()
{
    CVEditorState *state = editorState();
    CVOutline *o = outline();
    m_restoredTextView = nullptr;
    if (!state || !o || !m_outlineView)
        return;
    const QStringList rows = state->selectedItemIDs();
    const QStringList columns = state->selectedColumnIDs();
    const platform::Range range = state->selectedCharacterRange();
    bool restored = false;
    // One row with one column is read as a text that was in edit. A locked outline takes the plain
    // selection further down instead.
    if (rows.size() == 1 && columns.size() == 1 && o->isEditable()) {
        CVItem *item = o->itemForIdentifier(rows.first());
        CVColumn *column = o->columnForIdentifier(columns.first());
        // While the outline is hoisted, an item outside the hoisted part isn't opened.
        if (item && column && (!o->isHoisted() || item->isDescendantOfItem(o->hoistedRootItem()))) {
            platform::TextView *text = nullptr;
            if (column->isNoteColumn()) {
                // The item is selected first because the call for the note takes a range but no
                // item. With inline notes the text is then in the field editor.
                m_outlineView->setSelectedItem(item);
                text = editNoteAndSelectRange(platform::Range(platform::Range::NotFound, 0));
                if (state->notesDisplayedInline())
                    text = currentFieldEditor();
            } else if (ItemPath path = adjustedPathFromRootToItem(item)) {
                if (CVTableColumn *tableColumn = m_outlineView->tableColumnWithIdentifier(column)) {
                    outlineViewEditItemAtPathColumn(*path, tableColumn);
                    text = currentFieldEditor();
                }
            }
            // Set even if no text view came up, so the selection branch below doesn't run on top
            // of this one.
            restored = true;
            if (text && text->textStorage()) {
                text->setSelectedRange(rangeFittingText(range, text->textStorage()->length()));
                m_restoredTextView = text;
            } else {
                // No text view to measure against, so the range is passed on without being fitted
                // to a length.
                const platform::Range fitted = range.isNotFound() ? platform::Range(platform::Range::NotFound, 0) : range;
                outlineViewSetFieldEditorSelectedRange(fitted.location, fitted.length);
            }
        }
    }
    // Rows take precedence over columns, and identifiers the outline no longer knows are dropped.
    // If none of the rows is found, the selection is left as it is.
    if (!restored) {
        if (!rows.isEmpty()) {
            ItemList items;
            for (const QString &identifier : rows) {
                if (CVItem *item = o->itemForIdentifier(identifier))
                    items.append(item);
            }
            if (!items.isEmpty())
                m_outlineView->setSelectedItems(items);
        } else if (!columns.isEmpty()) {
            m_outlineView->deselectAll();
            // Runs from last to first, each time extending the selection, so the first stored
            // column is selected last.
            for (qsizetype i = columns.size() - 1; i >= 0; --i) {
                CVColumn *column = o->columnForIdentifier(columns[i]);
                if (CVTableColumn *tableColumn = column ? m_outlineView->tableColumnWithIdentifier(column) : nullptr)
                    m_outlineView->selectColumnExtendSelection(tableColumn, true);
            }
        }
    }
    // The layout comes before the scroll, so that the stored position is applied to rows already
    // in place.
    m_outlineView->layoutCellsIfNecessary();
    if (m_outlineScrollView) {
        const QPointF point = state->scrollPosition();
        if (std::isfinite(point.x()) && std::isfinite(point.y()))
            m_outlineScrollView->scrollClipViewToPoint(QPointF(std::max(0.0, point.x()), std::max(0.0, point.y())));
    }
    if (!state->notesDisplayedInline()) {
        _updateNoteView();
        // The whole note is laid out before the scroll bar is set. QScrollBar cuts a value to its
        // range, so a position deep in a note not yet laid out could be lost.
        if (m_noteTextView && m_noteTextView->layoutManager() && m_noteTextView->textStorage())
            m_noteTextView->layoutManager()->ensureLayoutForCharacterRange(
                platform::Range(0, m_noteTextView->textStorage()->length()));
        if (QScrollArea *scroll = noteScrollView())
            scroll->verticalScrollBar()->setValue(int(std::lround(state->notesScrollPosition() * pointScale())));
    }
    // The ruler is only turned on here; a stored false doesn't hide one already showing.
    if (state->rulerVisible())
        setShowRuler(true);
    drawerRestoreEditorState();
    clearMetadataChanges();
}
