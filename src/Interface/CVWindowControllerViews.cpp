// The window's view stack, the split view between outline and note pane,
// and the note pane itself.
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Interface/CVSplitView.h"
#include "Interface/CVStackViewSeparator.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

// Stacks the window's views from top to bottom (ruler and title when wanted, then the outline) and
// keeps a row's note either inline in the outline or in a pane under it. The editor state holds
// the choice, the pane's height in points and whether it is open; the commands and the divider
// handlers write it, and configureWindowWithDocumentProperties turns it into parents and pixel
// sizes. The list from subviewsForStackView is cached in m_stackedViewsArray, so a change of
// layout has to reset that cache before the stack is reloaded. The outline scroll view is a child
// of the stack or of the split view, and that parent tells which layout is in place.
// _updateNoteView fills the pane from the single selected row.
CVSplitView *CVWindowController::noteSplitView() const
{
    return qobject_cast<CVSplitView *>(m_splitView.data());
}

QScrollArea *CVWindowController::noteScrollView() const
{
    return qobject_cast<QScrollArea *>(m_noteTextScrollView.data());
}

CVStackViewSeparator *CVWindowController::sectionTitleSeparatorView() const
{
    return qobject_cast<CVStackViewSeparator *>(m_sectionTitleSeparator.data());
}

// Factor from stored points to pixels: a note height of 120 at a scale of 1.5 is drawn 180 pixels
// high. Without an outline view it is 1.0, so callers can divide by it without a check of their
// own.
double CVWindowController::pointScale() const
{
    return m_outlineView ? m_outlineView->pointScale() : 1.0;
}

// Zero stands for a closed pane as well as for a missing one; toggleEditingNote and
// editNoteAndSelectRange both read it as "not open".
int CVWindowController::noteHeightInPixels() const
{
    CVSplitView *split = noteSplitView();
    return split && m_noteTextScrollView ? split->heightOfView(m_noteTextScrollView) : 0;
}

// Asks the application afterwards who has the focus, since setFocus reports nothing back. Callers
// use false to fall back to the outline view.
bool CVWindowController::makeFirstResponder(QWidget *view)
{
    if (!view)
        return false;
    view->setFocus(Qt::OtherFocusReason);
    // A view that cannot take the focus yet (its window is not shown) is no refusal.
    return isFirstResponder(view) || !view->isVisible();
}

bool CVWindowController::isFirstResponder(const QWidget *view) const
{
    if (!view)
        return false;
    // The outline view's focus is held by its scroll view for it.
    while (view->focusProxy())
        view = view->focusProxy();
    return QApplication::focusWidget() == view;
}

// ---- The stack

QList<QWidget *> CVWindowController::subviewsForStackView(VAStackView *stackView)
{
    CVEditorState *state = editorState();
    // With no editor state the notes count as inline, so the outline's scroll view goes into the
    // stack without the split view.
    const bool inline_ = !state || state->notesDisplayedInline();
    // Built only when the cache is empty. Whatever changes the ruler, the title or the note layout
    // must reset m_stackedViewsArray, or the old list is returned here.
    if (!m_stackedViewsArray) {
        auto list = std::make_unique<QList<QWidget *>>();
        if (m_flags.showRuler) {
            // The ruler is made once and kept when it is hidden later, so the observer and the
            // menu connections below are not added a second time on each rebuild.
            if (!m_measureView) {
                // In the window from the start, so it can take its place among the Tab stops.
                m_measureView = new CVMeasureView(stackView);
                m_measureViewGuard = m_measureView;
                const CVMeasureUnit *unit = state ? CVMeasureUnit::unitNamed(state->rulerMeasurementUnits()) : nullptr;
                // A unit name that is not found, or a missing editor state, gives points.
                m_measureView->setMeasurementUnit(unit ? unit : CVMeasureUnit::points());
                m_windowTokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                    this, CVMeasureViewChangedUnits, static_cast<const void *>(m_measureView),
                    [this](const platform::Notification &) { _measureViewChangedUnits(); }));
                QMenu *styles = m_measureView->stylesMenu();
                // The ruler is the context object of both menu connections, so Qt drops them when
                // the ruler is destroyed.
                QObject::connect(styles, &QMenu::aboutToShow, m_measureView,
                                 [this, styles] { _measureViewPopulateStylesPullDown(styles); });
                QObject::connect(styles, &QMenu::triggered, m_measureView,
                                 [this](QAction *item) { _measureViewChangeStyle(item); });
            }
            // Rounded up so that the scaled ruler is not cut off: a thickness of 25 at a scale of
            // 1.25 is 31.25, which gives 32 pixels.
            const int thickness = int(std::ceil(m_measureView->requiredThickness() * pointScale()));
            if (m_measureView->height() != thickness)
                m_measureView->setFixedHeight(thickness);
            // Tab goes from the outline to the ruler, which then shows and edits the rows' style.
            if (m_outlineView && m_measureView->window() == m_outlineView->window()) {
                // Qt orders only widgets that take the focus; the ruler takes it once it has a target.
                const Qt::FocusPolicy policy = m_measureView->focusPolicy();
                m_measureView->setFocusPolicy(Qt::TabFocus);
                QWidget::setTabOrder(m_outlineView, m_measureView);
                // Then its buttons, left to right as drawn, while the ruler still has the lent focus:
                // Qt moves the ruler alone, and they stayed behind where Tab never came.
                QWidget *previous = m_measureView;
                QWidget *controls[] = {m_measureView->stylesPullDownButton(), m_measureView->alignmentButton(0),
                                       m_measureView->alignmentButton(1), m_measureView->alignmentButton(2),
                                       m_measureView->alignmentButton(3), m_measureView->lineSpacingPullDownButton(),
                                       m_measureView->unitsPopUpButton()};
                for (QWidget *control : controls) {
                    QWidget::setTabOrder(previous, control);
                    previous = control;
                }
                // Given back only after the loop, because its first setTabOrder call starts from
                // the ruler and Qt would ignore that call for a widget that takes no focus.
                m_measureView->setFocusPolicy(policy);
                // The column titles are the outline's: the ruler keeps the rows' style while they have the keys.
                if (CVHeaderView *titles = m_outlineView->headerView())
                    CVMeasureView::setResponderDelegate(titles, m_outlineView);
            }
            list->append(m_measureView);
        }
        if (m_sectionTitleTextView && shouldDisplayTitle()) {
            // The text has to be current before it is measured below.
            _synchronizeTitleTextView();
            // While this is set, sectionTitleTextViewFrameDidChange returns at once. Otherwise a
            // resize of the title below could drop the cache and reload the stack in the middle of
            // this build.
            m_flags.isSettingUpTitleTextView = true;
            // Clears the flag on every way out of the block; left set, it would make later changes
            // of the title's frame go unnoticed.
            struct Clear {
                bool &flag;
                ~Clear() { flag = false; }
            } clear{m_flags.isSettingUpTitleTextView};
            // The width comes first, since the height used by wrapped text depends on it.
            if (m_stackView && m_sectionTitleTextView->width() != m_stackView->width())
                m_sectionTitleTextView->resize(m_stackView->width(), m_sectionTitleTextView->height());
            const double used = m_sectionTitleTextView->usedHeight();
            // Keeps an empty title at least one line high; the inset counts twice, for top and
            // bottom. With 18 used, a line of 20 and an inset of 4 the minimum is 28, and at a
            // scale of 1.5 the title gets 42 pixels.
            const double minimum = _minimumHeightForStorage(m_sectionTitleTextView->textStorage())
                                   + 2 * m_sectionTitleTextView->textContainerInset().height();
            m_sectionTitleTextView->setFixedHeight(int(std::ceil(std::max(used, minimum) * pointScale())));
            list->append(m_sectionTitleTextView);
            if (m_sectionTitleSeparator)
                list->append(m_sectionTitleSeparator);
        }
        // The content goes last, because the last view is the one made to expand below. The split
        // view stands in for the scroll view here, which is then its upper child.
        list->append(inline_ ? static_cast<QWidget *>(m_outlineScrollView) : m_splitView.data());
        m_stackedViewsArray = std::move(list);
    }
    if (!m_stackedViewsArray->isEmpty() && m_stackedViewsArray->last())
        m_stackedViewsArray->last()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return *m_stackedViewsArray;
}

double CVWindowController::_minimumHeightForStorage(platform::TextStorage *storage) const
{
    auto *styled = dynamic_cast<VSStyledTextStorage *>(storage);
    const VSStyle *style = styled ? styled->baseStyle() : nullptr;
    if (!style && outline())
        style = outline()->baseStyle();
    if (!style)
        return 0;
    // An empty storage is measured as one space, so it still counts as one line. A trailing line
    // break adds a line.
    const QString text = storage && storage->length() > 0 ? storage->string() : QStringLiteral(" ");
    const QFont font = platform::fontFromAttributes(
        VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(style, styled ? styled->attributeMap() : nullptr));
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.height() * std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1));
}

// Brings the views in line with the editor state: first the parent of the outline scroll view,
// then the height of the pane. Both branches compare the wanted layout with the present one, so a
// repeated call moves nothing but still applies the stored height. It does not reload the stack;
// the method below does that.
void CVWindowController::configureWindowWithDocumentProperties()
{
    CVEditorState *state = editorState();
    CVSplitView *split = noteSplitView();
    drawerSetOutline(outline());
    if (!state || !split || !m_outlineScrollView || !m_stackView)
        return;
    const bool splitInWindow = m_outlineScrollView->parentWidget() == split;
    if (state->notesDisplayedInline() && splitInWindow) {
        // The focus moves before the split view is hidden, so that it does not stay in a pane
        // nobody can see.
        if (m_noteTextView && isFirstResponder(m_noteTextView))
            makeOutlineViewFirstResponder();
        // Taken before the move, so that the scroll view fills the place of the split view until
        // the stack lays itself out again.
        const QRect frame = split->geometry();
        m_outlineScrollView->setParent(m_stackView);
        m_outlineScrollView->setGeometry(frame);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        m_outlineScrollView->show();
        // The cached list still ends with the split view; the next one ends with the scroll view.
        m_stackedViewsArray.reset();
        split->hide();
        // The pane's attachments (a playing sound, a movie) leave with it.
        if (platform::LayoutManager *layout = m_noteTextView ? m_noteTextView->layoutManager() : nullptr)
            layout->notifyCellsOfRemoval();
    } else if (!state->notesDisplayedInline() && !splitInWindow) {
        const QRect frame = m_outlineScrollView->geometry();
        split->setParent(m_stackView);
        split->setGeometry(frame);
        // Index 0 puts the outline above the note pane. The collapse and stretch settings below,
        // the divider limits and the order of the sizes in splitViewResizeSubviewsWithOldSize all
        // count on this.
        split->insertWidget(0, m_outlineScrollView);
        split->setCollapsible(0, false);
        split->setCollapsible(1, true);
        // The outline takes the spare height, the pane none.
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        m_outlineScrollView->show();
        m_stackedViewsArray.reset();
    }
    if (!state->notesDisplayedInline()) {
        // A closed pane gets height 0 while the stored height stays as it was, ready for the next
        // opening.
        const int note = state->isNoteExpanded() ? int(std::lround(state->noteHeight() * pointScale())) : 0;
        split->setHeightOfView(note, m_noteTextScrollView);
        // Its attachments learn where they are drawn now, or that they are not.
        if (m_noteTextView && note > 0)
            m_noteTextView->notifyAttachmentCellsOfLayout();
        else if (platform::LayoutManager *layout = m_noteTextView ? m_noteTextView->layoutManager() : nullptr)
            layout->notifyCellsOfRemoval();
        // A pane that has just grown may cover the selected row, so it is scrolled back into view.
        // With several rows selected the position is left alone.
        if (m_outlineView && m_outlineView->selectedRowCount() == 1)
            m_outlineView->scrollSelectedRowsToVisible();
    }
}

// Rebuilds the stack around the focus: the focused widget is noted first, and gets the focus back
// afterwards if it is still shown in this window. Otherwise the outline view gets it.
void CVWindowController::configureWindowWithDocumentPropertiesAndUpdateStackView()
{
    // A guarded pointer, because the rebuild may delete the focused widget; it is then null and
    // nothing is restored.
    QPointer<QWidget> responder = QApplication::focusWidget();
    // Focus in another window is not this one's to restore.
    if (responder && window() && !window()->isAncestorOf(responder))
        responder = nullptr;
    configureWindowWithDocumentProperties();
    m_stackedViewsArray.reset();
    if (m_stackView)
        m_stackView->reloadSubviews();
    if (!responder)
        return;
    QWidget *target = responder;
    // The note text view, for instance, is hidden along with the split view when the notes go
    // inline.
    if (!target->isVisibleTo(window()) || !window()->isAncestorOf(target))
        target = m_outlineView;
    if (QApplication::focusWidget() != target && !makeFirstResponder(target))
        makeOutlineViewFirstResponder();
}

// The title's height is worked out only while the list is built, so a changed frame needs a new
// list.
void CVWindowController::sectionTitleTextViewFrameDidChange()
{
    if (m_flags.isSettingUpTitleTextView)
        return;
    m_stackedViewsArray.reset();
    if (m_stackView)
        m_stackView->reloadSubviews();
}

void CVWindowController::setShowRuler(bool show)
{
    if (m_flags.showRuler == show)
        return;
    // Set before the rebuild, because subviewsForStackView reads it to decide whether the ruler is
    // in the list.
    m_flags.showRuler = show;
    metadataChanged();
    configureWindowWithDocumentPropertiesAndUpdateStackView();
}

// ---- The split view's delegate

bool CVWindowController::splitViewCanCollapseSubview(CVSplitView *splitView, QWidget *)
{
    // Says yes for either pane; the outline is kept from collapsing by setCollapsible(0, false)
    // where the split view is set up.
    return splitView == noteSplitView();
}

// Upper limit for the divider: the column header and 60 points of rows stay visible. A header of
// 20 at a scale of 1.5 gives (20 + 60) * 1.5 = 120 pixels. Other split views and dividers keep the
// proposed value.
double CVWindowController::splitViewConstrainMinCoordinate(CVSplitView *splitView, double proposed, int index)
{
    if (splitView != noteSplitView() || index != 0)
        return proposed;
    const double header = m_outlineView && m_outlineView->headerView() ? m_outlineView->headerView()->headerHeight() : 0;
    return (header + 60) * pointScale();
}

// Lower limit for the divider, 80 scaled points above the bottom: in a split view 600 pixels high
// at a scale of 1.5 that is 480.
double CVWindowController::splitViewConstrainMaxCoordinate(CVSplitView *splitView, double proposed, int index)
{
    if (splitView != noteSplitView() || index != 0)
        return proposed;
    return splitView->height() - 80 * pointScale();
}

// The pane keeps its height and the outline takes the change, down to its minimum; then the pane
// shrinks too. With a note of 200 and a minimum of 80, a usable height of 500 gives 300 and 200, a
// height of 200 gives 80 and 120, and a height of 60 gives 60 and 0. Returns true only when the
// sizes were set here.
bool CVWindowController::splitViewResizeSubviewsWithOldSize(CVSplitView *splitView, QSize)
{
    if (splitView != noteSplitView() || splitView->count() != 2)
        return false;
    const int usable = std::max(0, splitView->height() - splitView->handleWidth());
    const double header = m_outlineView && m_outlineView->headerView() ? m_outlineView->headerView()->headerHeight() : 0;
    const int minimum = int(std::ceil((header + 60) * pointScale()));
    const QList<int> before = splitView->sizesBeforeResize();
    // The sizes from before the resize are used, so that sizes already shared out anew do not
    // alter the pane's height. The current ones serve only when there are not two earlier sizes.
    int note = before.size() == 2 ? before[1] : splitView->sizes().value(1);
    // The first real size (the window was just laid out): the pane as stored.
    if (CVEditorState *state = editorState(); state && before.size() == 2 && before[0] + before[1] <= 0)
        note = state->isNoteExpanded() ? int(std::lround(state->noteHeight() * pointScale())) : 0;
    int outlineHeight = usable - note;
    if (outlineHeight < minimum) {
        outlineHeight = minimum;
        note = usable - outlineHeight;
        // Too little room even for the outline's minimum: the pane closes and the outline takes
        // all there is.
        if (note < 0) {
            note = 0;
            outlineHeight = usable;
        }
    }
    splitView->setSizes({outlineHeight, note});
    return true;
}

// Opens or closes the pane. Closing does not touch the stored note height, so the next double
// click opens it to the same size.
void CVWindowController::splitViewDoubleClick(CVSplitView *splitView)
{
    CVEditorState *state = editorState();
    if (splitView != noteSplitView() || !state)
        return;
    const bool open = !state->isNoteExpanded();
    state->setIsNoteExpanded(open);
    platform::LayoutManager *layout = m_noteTextView ? m_noteTextView->layoutManager() : nullptr;
    if (open) {
        splitView->setHeightOfView(int(std::lround(state->noteHeight() * pointScale())), m_noteTextScrollView);
        if (m_noteTextView)
            m_noteTextView->notifyAttachmentCellsOfLayout();
    } else {
        splitView->setHeightOfView(0, m_noteTextScrollView);
        if (m_noteTextView && isFirstResponder(m_noteTextView))
            makeOutlineViewFirstResponder();
        if (layout)
            layout->notifyCellsOfRemoval();
    }
}

// Carries the result of a resize back into the editor state, the reverse of what
// configureWindowWithDocumentProperties does.
void CVWindowController::splitViewFinishedResizingSubviews(CVSplitView *splitView)
{
    CVEditorState *state = editorState();
    if (splitView != noteSplitView() || !state)
        return;
    if (splitView->isSubviewCollapsed(m_noteTextScrollView)) {
        if (m_noteTextView && isFirstResponder(m_noteTextView))
            makeOutlineViewFirstResponder();
        // The stored height is left alone here; writing 0 would lose the size to reopen to.
        state->setIsNoteExpanded(false);
    } else {
        state->setIsNoteExpanded(true);
        // Back from pixels to whole points, rounded down: 181 pixels at a scale of 1.5 are 120.67,
        // stored as 120. The limit at 0 guards the conversion to an unsigned number.
        state->setNoteHeight(quint32(std::max(0.0, std::floor(noteHeightInPixels() / pointScale()))));
    }
    if (m_outlineView && m_outlineView->selectedRowCount() == 1)
        m_outlineView->scrollSelectedRowsToVisible();
}

// ---- The note pane

void CVWindowController::setNoteItem(CVItem *item)
{
    m_noteItem = item;
}

// Shows the note of the single selected row, or a blank text that cannot be edited. It does
// nothing while the notes are inline or the split view is not in the stack, so the pane must be in
// place before this is called.
void CVWindowController::_updateNoteView()
{
    CVEditorState *state = editorState();
    CVOutline *o = outline();
    if (!m_noteTextView || !m_outlineView || !o || !state || state->notesDisplayedInline()
        || !m_stackView || !m_stackView->stackedSubviews().contains(m_splitView.data()))
        return;
    // With no row or several rows selected the item is null, which leads to the blank text below.
    setNoteItem(m_outlineView->selectedRowCount() == 1 ? m_outlineView->singleSelectedItem() : nullptr);
    // A reader names the pane for the row whose note it shows.
    m_noteTextView->setAccessibleName(
        m_noteItem && o->outlineColumn()
            ? QCoreApplication::translate("CVWindowController", "Note of %1")
                  .arg(CVOutlineViewAccessible::spokenText(m_noteItem->valueForColumn(o->outlineColumn())))
            : QCoreApplication::translate("CVWindowController", "Note"));
    CVColumn *noteColumn = o->noteColumn();
    m_noteTextView->setEditable(o->isEditable() && m_noteItem);
    platform::LayoutManager *layout = m_noteTextView->layoutManager();
    if (!layout)
        return;
    if (noteColumn && m_noteItem) {
        bool hasValue = false;
        CVTextStorage *note = m_noteItem->valueForColumnCreateHasValue(noteColumn, true, &hasValue).textStorage();
        if (note) {
            // The note is already shown: returning here keeps the selection, as this method can
            // run again while the user is in the text.
            if (layout->textStorage() == note)
                return;
            m_noteTextView->replaceTextStorage(note);
            // A newly shown note starts with the insertion point at its end.
            m_noteTextView->setSelectedRange(platform::Range(note->length(), 0));
            return;
        }
    }
    // Reached without a single row, a note column or a text for the note. The attachments are told
    // before the storage is exchanged, while the layout manager still holds the old text.
    layout->notifyCellsOfRemoval();
    if (CVTextStorage *blank = o->blankTextStorage(); blank && layout->textStorage() != blank)
        m_noteTextView->replaceTextStorage(blank);
    // Needed even after the earlier call: a row whose note has no text storage left the view
    // editable there, and typing would go into the outline's blank text.
    m_noteTextView->setEditable(false);
    m_noteTextView->setSelectedRange(platform::Range(0, 0));
}

// Changes only the state; the views move when configureWindowWithDocumentProperties next runs.
void CVWindowController::displayNotesInPane()
{
    if (CVEditorState *state = editorState()) {
        state->setNotesDisplayedInline(false);
        state->setIsNoteExpanded(true);
    }
}

void CVWindowController::displayNotesInline()
{
    if (CVEditorState *state = editorState())
        state->setNotesDisplayedInline(true);
}

void CVWindowController::editNote()
{
    editNoteAndSelectRange(platform::Range(platform::Range::NotFound, 0));
}

// Needs exactly one selected row, otherwise returns null. In the pane it opens the pane, loads the
// note and takes the focus; inline it starts the field editor in the note column.
platform::TextView *CVWindowController::editNoteAndSelectRange(platform::Range range)
{
    CVEditorState *state = editorState();
    if (!m_outlineView || !state || m_outlineView->selectedRowCount() != 1)
        return nullptr;
    CVOutlineRow *row = m_outlineView->firstSelectedRow();
    if (!state->notesDisplayedInline() && m_stackView && m_stackView->stackedSubviews().contains(m_splitView.data())) {
        m_outlineView->scrollRowToVisible(row);
        state->setIsNoteExpanded(true);
        if (noteHeightInPixels() <= 0) // the notice may not have reached us
            configureWindowWithDocumentProperties();
        // The range is set last, because loading another note puts the selection at its end and
        // would overwrite it.
        _updateNoteView();
        makeFirstResponder(m_noteTextView);
        m_noteTextView->setSelectedRange(range);
        return m_noteTextView;
    }
    makeOutlineViewFirstResponder();
    CVTableColumn *note = m_outlineView->noteTextColumn();
    if (!row || !note)
        return nullptr;
    outlineViewEditRowColumn(row, note);
    outlineViewSetFieldEditorSelectedRange(range.location, range.length);
    return m_noteTextView; // the field editor is the view's own
}

// Inline, the outline view knows whether a note is being edited; in the pane, having the focus
// counts as editing.
bool CVWindowController::isEditingNoteText() const
{
    CVEditorState *state = editorState();
    if (!state || !m_outlineView)
        return false;
    if (state->notesDisplayedInline())
        return m_outlineView->isEditingNote();
    return m_noteTextView && isFirstResponder(m_noteTextView);
}

// Goes from the row to its note, or from the note back to the first editable cell of the row. With
// several rows selected and a note among them, it opens or closes the inline notes and starts no
// editing.
void CVWindowController::toggleEditingNote()
{
    CVEditorState *state = editorState();
    if (!state || !m_outlineView)
        return;
    const bool inPane = !state->notesDisplayedInline();
    // Asked once at the start, since the steps below move the focus and change what is open.
    const bool editingNote = isEditingNoteText();
    bool remembered = false;
    // The pane opens for a note to edit, and closes again when it opened only for that one.
    if (inPane) {
        if (editingNote && !m_flags.noteSplitViewWasExpanded) {
            state->setIsNoteExpanded(false);
        } else if (!editingNote) {
            // Read before the state changes, because expanding may open the pane at once and the
            // height would no longer tell whether it was open before.
            remembered = noteHeightInPixels() > 0;
            state->setIsNoteExpanded(true);
        }
    }
    if (editingNote) {
        // Back from the note to the row's first cell.
        CVOutlineRow *row = m_outlineView->firstSelectedRow();
        if (!inPane) {
            if (auto *item = row ? dynamic_cast<CVItem *>(row->item()) : nullptr)
                item->setNoteExpanded(false);
        }
        makeOutlineViewFirstResponder();
        if (row) {
            if (CVTableColumn *column = m_outlineView->firstEditableColumnInRow(row)) {
                outlineViewEditRowColumn(row, column);
                outlineViewSetFieldEditorSelectedRange(platform::Range::NotFound, 2);
            }
        }
    } else {
        // Several rows: their inline notes open or close together, as the first one with a note decides.
        bool noteFound = false;
        if (m_outlineView->selectedRowCount() > 1) {
            CVOutline *o = outline();
            bool decided = false;
            bool newState = false;
            // The first row with a note sets the direction for the rest. If A is open, B closed
            // and C has no note, A decides on closing: A closes, B stays closed and C is skipped.
            for (Item *opaque : m_outlineView->sortedSelectedItems()) {
                auto *item = dynamic_cast<CVItem *>(opaque);
                if (!item || !o || !o->noteColumn() || item->stringValueForColumn(o->noteColumn()).isEmpty())
                    continue;
                noteFound = true;
                if (!decided) {
                    newState = !item->noteExpanded();
                    decided = true;
                }
                // In pane mode the rows' inline state is left alone, but a note that was found
                // still prevents the editing below.
                if (!inPane)
                    item->setNoteExpanded(newState);
            }
            if (!noteFound) {
                // None of the rows has a note: the selection shrinks to the first one, because
                // editNoteAndSelectRange accepts only a single selected row.
                CVOutlineRow *first = m_outlineView->firstSelectedRow();
                m_outlineView->setSelectedItem(first ? first->item() : nullptr);
            }
        }
        if (!noteFound)
            editNoteAndSelectRange(platform::Range(platform::Range::NotFound, 2));
    }
    // Remembered so that leaving the note closes a pane that was closed before.
    m_flags.noteSplitViewWasExpanded = inPane && !editingNote ? remembered : false;
}
