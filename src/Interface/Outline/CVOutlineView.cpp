/*
 * Builds and tears down the outline widget, ties it to a data source and a window, and holds its
 * display settings. A typical setter compares, stores, tells the row tree under m_rootRow if rows
 * are affected, then asks for a repaint, a tiling or a layout. Pending layout is carried out by
 * layoutCellsIfNecessary, from a deferred call or just before the window paints. Geometry is kept
 * in points and converted to pixels when a part of the widget is marked for repainting. The root
 * row may be missing, so code here tests it before use.
 */
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Varn/Foundation/VFPreference.h"
#include "Interface/Outline/CVWindowDisplayHook.h"

#include "Interface/Outline/CVCornerView.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Interface/Outline/CVOutlineViewEditorDelegate.h"
#include "Interface/Outline/CVOutlineViewMouseState.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVPageRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Outline/CVTopicCell.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

using platform::Ref;

const QString CVWindowWillDisplayIfNeededNotification = QStringLiteral("CVWindowWillDisplayIfNeededNotification");

namespace {
// Seconds, shared by every outline view in the process; setLiveResizeEndDelay changes it for all
// of them.
double g_liveResizeEndDelay = 0.25;
} // namespace

// The frame's origin stays at zero and only its size is taken. Both deferred calls capture this
// view, so the destructor has to cancel them. Flags not set below keep the false given in their
// declaration, and there is no root row or data source yet.
CVOutlineView::CVOutlineView(const QRectF &frame, QWidget *parent)
    : QWidget(parent), m_frame(QPointF(0, 0), frame.size()),
      m_layoutCall(std::make_unique<platform::DeferredCall>([this] { layoutCellsIfNecessary(); })),
      m_forceLayoutCall(std::make_unique<platform::DeferredCall>([this] { forceLayout(); }))
{
    CVOutlineViewAccessible::installFactory();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Layout runs before every window's paint through this hook.
    CVWindowDisplayHook::install();
    m_headerView = new CVHeaderView(this);
    m_headerView->setOutlineView(this);
    m_headerView->sizeToFit();
    m_headerView->hide();
    m_cornerView = new CVCornerView(this);
    m_cornerView->setOutlineView(this);
    m_cornerView->hide();
    m_leftMarginWidth = 10;
    m_selectionCell = platform::make<CVRowSelectionCell>(QString());
    // The same radius that setDrawsGradientSelection picks for the plain selection; keep the two
    // in step.
    m_selectionCell->setCurveRadius(7);
    m_flags.isStatusVisible = true;
    m_flags.canChangeOutlineContent = true;
    m_flags.canChangeOutlineStructure = true;
    m_flags.canChangeOutlineStyle = true;
    m_flags.canSelectOutlineContent = true;
    m_flags.shouldDrawAlternateRowColors = true;
    m_flags.shouldDrawOtherBackgroundColors = true;
    m_flags.usesRuler = true;
    m_flags.selectsPastedRows = true;
    m_flags.selectsOnRightMouseDown = true;
    m_flags.shouldEditOnFirstMouse = true;
    m_flags.shouldUseLiveResizing =
        platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVOutlineViewShouldUseLiveResizing"));
}

CVOutlineView::~CVOutlineView()
{
    // The editors go first, while the rows they may be attached to still exist.
    m_flags.isEditing = false;
    m_currentFieldEditor = nullptr;
    for (CVOutlineFieldEditor *editor : {m_liveFieldEditorObject.get(), m_regularFieldEditorObject.get()}) {
        if (!editor)
            continue;
        // Filter, delegate and text container are detached before the editors are destroyed, so
        // that their teardown cannot call back into a half-destroyed view.
        editor->removeEventFilter(this);
        editor->setDelegate(nullptr);
        editor->setTextContainer(nullptr);
    }
    m_liveFieldEditorObject.reset();
    m_regularFieldEditorObject.reset();
    m_mouse.reset();
    // Needs m_dataSource and m_undoTarget, both still in place at this point: the undo manager is
    // reached through the data source.
    _removeUndoActions();
    // Drops the window and style context observers together, whose blocks capture this view.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_layoutCall->cancel();
    m_forceLayoutCall->cancel();
    m_liveResizeTimer.reset();
    m_idleTimer.reset();
    m_rightClickedRow = nullptr;
    m_editingColumn = nullptr;
    m_editingRow = nullptr;
    m_autoExpandedNoteRow = nullptr;
    m_pageRows.clear();
    m_noteTextColumn = nullptr;
    m_outlineColumn = nullptr;
    // Columns are counted and may outlive the view through another reference, so their back
    // pointer is cleared before the list lets go of them.
    for (auto &column : m_tableColumns)
        column->_setOutlineView(nullptr);
    m_tableColumns.clear();
    if (m_rootRow) {
        m_rootRow->breakRetainCycles();
        // Another holder may keep the root row alive as well, so it loses its pointer to the view
        // before the reference is released.
        m_rootRow->_clearView();
        m_rootRow = nullptr;
    }
    m_selectionCell = nullptr;
    m_styleContext = nullptr;
}

bool CVOutlineView::shouldAnimate()
{
    // The preference object is looked up once, but its value is read on every call, so a changed
    // setting takes effect without a restart.
    static VFPreference *preference = VFPreference::preferenceForKey(QStringLiteral("CVOutlineViewShouldAnimate"));
    return preference->boolValue();
}

// ---- The data source

void CVOutlineView::setDataSource(CVOutlineViewDatasourceProtocol *dataSource)
{
    if (dataSource == m_dataSource)
        return;
    // Undo actions, the open edit and the hiding of rows are dealt with while m_dataSource still
    // names the old source, because cleaning up the undo actions goes through it.
    _removeUndoActions();
    abortEditingIfNecessary();
    if (m_rootRow)
        m_rootRow->willHide();
    if (m_styleContext) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_styleContextToken);
        m_styleContextToken = {};
        m_styleContext = nullptr;
    }
    m_dataSource = dataSource;
    // A new source may report its own first failure; without this reset it would stay silent after
    // one failure of its predecessor.
    m_loggedDataSourceFailure = false;
    if (m_dataSource) {
        // The observer is bound to this particular context, which is why the old token was removed
        // above before the context was replaced. A source may answer no context, and then nothing
        // is observed.
        m_styleContext = m_dataSource->styleContextForOutlineView(this);
        if (m_styleContext)
            m_styleContextToken = platform::NotificationCenter::defaultCenter().addObserver(
                this, VSStyleContextApplicationDefinedStylesChanged, m_styleContext.get(),
                [this](const platform::Notification &) { _applicationDefinedStylesChanged(); });
    }
    // Capabilities are read once, here. Setting the same source again returns early, so a source
    // that changes its answer later is not asked again. Without a source the mask is 0 and every
    // flag below becomes false.
    const std::uint32_t caps = m_dataSource ? m_dataSource->capabilities() : 0;
    using P = CVOutlineViewDatasourceProtocol;
    m_flags.dataSourceRespondsToTextViewDoCommandBySelector = caps & P::TextViewDoCommandBySelector;
    m_flags.dataSourceRespondsToValidateAction = caps & P::ValidateAction;
    m_flags.dataSourceRespondsToDidEndEditing = caps & P::DidEndEditing;
    m_flags.dataSourceRespondsToTextSelectionChanged = caps & P::TextSelectionChanged;
    m_flags.dataSourceRespondsToShouldDragItems = caps & P::ShouldDragItems;
    m_flags.dataSourceRespondsToWillDisplay = caps & P::WillDisplay;
    m_flags.dataSourceRespondsToDraggingEntered = caps & P::DraggingEntered;
    m_flags.dataSourceRespondsToDraggingExited = caps & P::DraggingExited;
    m_flags.dataSourceRespondsToDraggingPerformed = caps & P::DraggingPerformed;
    for (auto it = m_tableColumns.rbegin(); it != m_tableColumns.rend(); ++it)
        (*it)->dataSourceChanged();
    // Registration and the reload come last, when the source, its style context and the capability
    // flags all belong to the new source.
    _registerForDraggedTypes();
    updateFromDataSource();
}

void CVOutlineView::_removeUndoActions()
{
    // There is nothing to remove until some action has been registered, since m_undoTarget is null
    // up to then. The manager itself may also be absent.
    if (m_dataSource && m_undoTarget)
        if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this))
            undo->removeAllActionsWithTarget(m_undoTarget);
}

void CVOutlineView::_noteDataSourceFailure(const QString &what)
{
    // Loading many rows can fail many times for one cause, so only the first failure of a source
    // is logged.
    if (m_loggedDataSourceFailure)
        return;
    m_loggedDataSourceFailure = true;
    platform::log(QStringLiteral("Outline view: the data source failed %1; showing the rows read so far").arg(what));
}

// ---- Geometry

void CVOutlineView::setFrameSize(const QSizeF &size)
{
    if (m_frame.size() == size)
        return;
    m_frame.setSize(size);
    // Inside a scroll view the new size can change how the parts are arranged, so the scroll view
    // tiles; a bare view has only itself to repaint.
    if (m_scrollView)
        m_scrollView->tile();
    else
        update();
}

double CVOutlineView::pointScale() const
{
    // Pixels per point: at 96 logical dots per inch this is 96 / 72, or about 1.33.
    return logicalDpiY() / 72.0;
}

QRectF CVOutlineView::visibleRect() const
{
    // A view outside a scroll view counts as wholly visible, with its origin at zero.
    if (!m_scrollView)
        return bounds();
    const QSizeF size = m_scrollView->contentSize();
    return QRectF(m_scrollView->scrollOrigin(), size);
}

void CVOutlineView::setNeedsDisplayInRect(const QRectF &rect)
{
    if (rect.isEmpty())
        return;
    const QRectF visible = visibleRect();
    const QRectF part = rect.intersected(visible);
    if (part.isEmpty())
        return;
    const double scale = pointScale();
    // The widget is only a viewport, so the scroll origin is subtracted before scaling. With y
    // 100, height 20, a visible top of 90 and a scale of 4/3, the band runs from 13.33 to 40. It
    // is rounded outwards to 13 to 40, then widened by one pixel to 12 to 41, so antialiased edges
    // are repainted too.
    const QRectF onScreen((part.x() - visible.x()) * scale, (part.y() - visible.y()) * scale, part.width() * scale,
                          part.height() * scale);
    update(onScreen.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void CVOutlineView::setNeedsDisplay()
{
    setNeedsDisplayInRect(bounds());
}

void CVOutlineView::setNeedsDisplayFromYPositionHeight(double y, double height)
{
    setNeedsDisplayInRect(QRectF(0, y, m_frame.width(), height));
}

void CVOutlineView::setNeedsDisplayInColumn(CVTableColumn *column)
{
    if (column)
        setNeedsDisplayInRect(frameForColumn(column));
}

// ---- Configuration

void CVOutlineView::setBackgroundColor(const QColor &requested)
{
    QColor color = requested;
    // Nearly transparent colours are raised to an alpha of 0.1 before the comparison below, so
    // asking twice for alpha 0 counts as no change the second time. An invalid colour means no
    // colour and passes through unraised.
    if (color.isValid() && color.alphaF() < 0.1)
        color.setAlphaF(0.1);
    if (!color.isValid() && !m_backgroundColor.isValid())
        return;
    if (color == m_backgroundColor)
        return;
    // The window stays opaque (X11 windows cannot turn translucent later): a
    // translucent colour paints over the window's own background.
    m_backgroundColor = color;
    setNeedsDisplay();
}

void CVOutlineView::setAlternateColor(const QColor &color)
{
    if ((!color.isValid() && !m_alternateColor.isValid()) || color == m_alternateColor)
        return;
    m_alternateColor = color;
    setNeedsDisplay();
}

void CVOutlineView::setHorizontalGridColor(const QColor &color)
{
    if ((!color.isValid() && !m_horizontalGridColor.isValid()) || color == m_horizontalGridColor)
        return;
    m_horizontalGridColor = color;
    setNeedsDisplay();
    // The header and corner are repainted along with the rows; headerBaselineColor, for one, is
    // derived from this colour.
    if (m_headerView)
        m_headerView->update();
    if (m_cornerView)
        m_cornerView->update();
}

void CVOutlineView::setVerticalGridColor(const QColor &color)
{
    if ((!color.isValid() && !m_verticalGridColor.isValid()) || color == m_verticalGridColor)
        return;
    m_verticalGridColor = color;
    setNeedsDisplay();
    if (m_headerView)
        m_headerView->update();
    if (m_cornerView)
        m_cornerView->update();
}

void CVOutlineView::setIsStatusVisible(bool flag)
{
    if (m_flags.isStatusVisible == flag)
        return;
    m_flags.isStatusVisible = flag;
    // Rows take the new state before layout is scheduled, so the layout measures them with it.
    if (m_rootRow)
        m_rootRow->setShouldDrawStatusRecursively(flag, true);
    scheduleLayout();
}

void CVOutlineView::setHeaderDisplayMode(int mode)
{
    if (m_headerDisplayMode == mode)
        return;
    m_headerDisplayMode = mode;
    if (m_scrollView)
        m_scrollView->tile();
}

void CVOutlineView::setShouldDrawNotesInline(bool flag)
{
    if (m_flags.shouldDrawNotesInline == flag)
        return;
    // A note being edited is about to lose its place in the rows, so its edit ends while notes are
    // still drawn inline. Edits in other columns go on.
    if (!flag && isEditing() && m_editingColumn && m_editingColumn == m_noteTextColumn)
        endEditing();
    m_flags.shouldDrawNotesInline = flag;
    if (m_rootRow)
        m_rootRow->setNoteExpandableRecursively(flag, true);
    scheduleLayout();
}

void CVOutlineView::setInlineNotesSpanView(bool flag)
{
    if (m_flags.inlineNotesSpanView == flag)
        return;
    m_flags.inlineNotesSpanView = flag;
    // The note being edited changes its width: edit it again where the caret was.
    const bool editingNote = isEditingNote();
    // The selection has to be read before endEditing, which gives up the editor. If no editor is
    // current, the range is NotFound.
    const platform::Range range =
        editingNote && m_currentFieldEditor ? m_currentFieldEditor->selectedRange() : platform::Range(platform::Range::NotFound, 0);
    endEditing();
    // Layout is run at once rather than scheduled, so the note has its new width before the editor
    // is placed in it again.
    forceLayout();
    if (editingNote && selectedRow()) {
        editNoteRangeWithEvent(selectedRow(), range, nullptr);
        if (platform::TextView *editor = m_currentFieldEditor)
            editor->scrollRangeToVisible(editor->selectedRange());
    }
}

void CVOutlineView::setShouldDrawFolded(bool flag)
{
    if (m_flags.shouldDrawFolded == flag)
        return;
    // An attachment editor holding a value that it cannot store refuses to stop. The setting then
    // stays as it was, so callers should read shouldDrawFolded back instead of assuming success.
    if (!stopEditingAnyAttachments())
        return;
    m_flags.shouldDrawFolded = flag;
    if (m_rootRow)
        _updateShouldDrawFoldedForRow(m_rootRow.get());
    scheduleLayout();
}

void CVOutlineView::setCanChangeOutlineContent(bool flag)
{
    m_flags.canChangeOutlineContent = flag;
    // Text that may be changed must also be selectable. The reverse does not hold: turning changes
    // off leaves selecting as it was.
    if (flag)
        m_flags.canSelectOutlineContent = true;
}

void CVOutlineView::setShouldDrawAlternateRowColors(bool flag)
{
    if (m_flags.shouldDrawAlternateRowColors == flag)
        return;
    m_flags.shouldDrawAlternateRowColors = flag;
    setNeedsDisplay();
}

void CVOutlineView::setShouldDrawOtherBackgroundColors(bool flag)
{
    if (m_flags.shouldDrawOtherBackgroundColors == flag)
        return;
    m_flags.shouldDrawOtherBackgroundColors = flag;
    setNeedsDisplay();
}

void CVOutlineView::setDrawsGradientSelection(bool flag)
{
    if (m_flags.drawsGradientSelection == flag)
        return;
    m_flags.drawsGradientSelection = flag;
    // The gradient selection uses the tighter corner, 3 against 7.
    m_selectionCell->setCurveRadius(flag ? 3 : 7);
    setNeedsDisplay();
}

void CVOutlineView::setLeftMarginWidth(double width)
{
    if (m_leftMarginWidth == width)
        return;
    m_leftMarginWidth = width;
    // Every row's horizontal position depends on the margin. Before a root row exists the value is
    // just stored for later.
    if (m_rootRow)
        m_rootRow->invalidateLayout();
}

void CVOutlineView::setUsesRuler(bool flag)
{
    if (m_flags.usesRuler == flag)
        return;
    m_flags.usesRuler = flag;
    needsRulerViewUpdate();
}

void CVOutlineView::setShouldShowRowStyles(bool flag)
{
    if (m_flags.showRowStyles == flag)
        return;
    // The shelf's chits are what showed a style selection: it goes with them.
    const bool droppedStyles = !flag && hasStyleSelection();
    if (flag)
        endEditing();
    else
        _deselectAllStyles();
    m_flags.showRowStyles = flag;
    setNeedsDisplay();
    if (CVHeaderView *header = headerView())
        header->reloadData();
    if (m_cornerView)
        m_cornerView->update();
    // The window's toggle shows the shelf's state.
    if (QWidget *win = window())
        for (auto *toolbar : win->findChildren<platform::Toolbar *>())
            toolbar->setNeedsValidation();
    if (droppedStyles)
        _selectionDidChange();
    CVOutlineViewAccessible::rowStylesShownChanged(this);
}

// ---- Header, corner, queries

CVHeaderView *CVOutlineView::headerView() const
{
    // Mode 1 never shows a header. Mode 2 leaves it out when the view has exactly the outline and
    // note columns; a third column brings it back. The widget stays in m_headerView either way, so
    // callers must expect null here even though a header exists.
    if (m_headerDisplayMode == 1)
        return nullptr;
    if (m_headerDisplayMode == 2 && m_tableColumns.size() == 2) {
        bool plain = true;
        for (auto &column : m_tableColumns)
            if (!column->isOutlineColumn() && !column->isNoteColumn())
                plain = false;
        if (plain)
            return nullptr;
    }
    return m_headerView;
}

void CVOutlineView::setHeaderView(CVHeaderView *headerView)
{
    if (m_headerView == headerView)
        return;
    // The header given up stays a widget over the rows' top unless hidden:
    // it would take the clicks meant for the first row.
    if (m_headerView) {
        // The old header is detached and hidden but not deleted here. Passing null leaves the view
        // without a header.
        m_headerView->setOutlineView(nullptr);
        m_headerView->hide();
    }
    m_headerView = headerView;
    if (m_headerView)
        m_headerView->setOutlineView(this);
}

void CVOutlineView::setCornerView(CVCornerView *cornerView)
{
    if (m_cornerView && m_cornerView != cornerView)
        m_cornerView->hide();
    m_cornerView = cornerView;
}

QColor CVOutlineView::headerBaselineColor() const
{
    return m_horizontalGridColor.isValid() ? m_horizontalGridColor : QColor(160, 160, 160);
}

CVOutlineRow *CVOutlineView::firstRow() const
{
    if (!m_rootRow)
        return nullptr;
    const auto &children = m_rootRow->children();
    return children.empty() ? nullptr : children.front().get();
}

// Follows the last child downwards for as long as rows are open. If the last top-level row is open
// and its own last child is closed, that child is the answer. A closed or empty root gives null,
// because the root itself is not a visible row.
CVOutlineRow *CVOutlineView::lastVisibleRow() const
{
    if (!m_rootRow)
        return nullptr;
    CVOutlineRow *row = m_rootRow.get();
    while (row->isExpanded() && row->isExpandable() && !row->children().empty())
        row = row->children().back().get();
    return row == m_rootRow.get() ? nullptr : row;
}

CVOutlineRow *CVOutlineView::editingRow() const
{
    // The row and column references may outlast an edit, so isEditing decides whether they count.
    return m_flags.isEditing ? m_editingRow.get() : nullptr;
}

CVTableColumn *CVOutlineView::editingColumn() const
{
    return m_flags.isEditing ? m_editingColumn.get() : nullptr;
}

bool CVOutlineView::isEditingNote() const
{
    // Goes through editingRow, so a column left over from a finished edit does not pass for a note
    // edit.
    return editingRow() && m_editingColumn && m_editingColumn == m_noteTextColumn;
}

CVOutlineRow *CVOutlineView::autoExpandedNoteRow() const
{
    return m_autoExpandedNoteRow.get();
}

CVOutlineRow *CVOutlineView::rightClickedRow() const
{
    return m_rightClickedRow.get();
}

CVOutlineView::Item *CVOutlineView::rightClickedItem() const
{
    return m_rightClickedRow ? m_rightClickedRow->item() : nullptr;
}

CVOutlineViewCellProtocol *CVOutlineView::cellAtRowColumn(CVOutlineRow *row, CVTableColumn *column) const
{
    if (!row || !column)
        return nullptr;
    // The note column has no entry among a row's column cells; the row keeps its note cell
    // separately.
    if (column == m_noteTextColumn.get())
        return row->noteCell();
    // By the column's own cell, not by index: a column inserted without loading
    // has no cell yet, and an index would name another column's cell.
    return row->cellForColumn(column);
}

QSizeF CVOutlineView::rowHandleSize() const
{
    // Row handles belong to the outline column, so without that column, or without its prototype
    // cell, the size is empty.
    CVOutlineViewCellProtocol *prototype = m_outlineColumn ? m_outlineColumn->dataCellPrototype() : nullptr;
    return prototype ? CVTopicCell::rowHandleSize(prototype) : QSizeF();
}

void CVOutlineView::setEditingRowColumnForTesting(CVOutlineRow *row, CVTableColumn *column)
{
    m_editingRow = row;
    m_editingColumn = column;
    // Sets the editing state without opening an editor; a null row clears it.
    m_flags.isEditing = row != nullptr;
}

// ---- Window

void CVOutlineView::_observeWindow()
{
    QWidget *win = window();
    // Called on every show and reparenting, so a repeated call for the same window must do
    // nothing. A view without a parent is its own window and is not observed.
    if (win == this || win == m_observedWindow)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    if (m_observedWindow) {
        center.removeObserver(m_windowToken);
        m_observedWindow->removeEventFilter(this);
    }
    m_observedWindow = win;
    m_windowToken = center.addObserver(this, CVWindowWillDisplayIfNeededNotification, win,
                                       [this](const platform::Notification &) { windowWillDisplayIfNeeded(); });
    win->installEventFilter(this);
    connect(win, &QObject::destroyed, this, [this] { m_observedWindow = nullptr; });
}

bool CVOutlineView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        _observeWindow();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        _windowChangedKeyState();
        break;
    case QEvent::ShortcutOverride:
        // A named style's key outranks a menu item with the same key while the view has the focus.
        if (VSStyleContext *context = styleContext())
            if (VSNamedStyleList *list = context->namedStyleList();
                list && list->canHandleKeyDown(static_cast<QKeyEvent *>(event)) && hasEffectiveStyleSelection()) {
                // Accepting a shortcut override makes Qt deliver the key as an ordinary key press
                // instead of triggering the matching shortcut. A style key is claimed only when
                // there are styles it could apply to.
                event->accept();
                return true;
            }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool CVOutlineView::eventFilter(QObject *watched, QEvent *event)
{
    // The field editor's events are looked at first, and one it consumes goes no further. A window
    // resize is merely noticed and still reaches the window.
    if (_fieldEditorEvent(watched, event))
        return true;
    // A live resize is the user's: the window system resizing a window already
    // on screen. A window being opened, restored or resized by the program
    // (its size at open, zoom, a drawer) shows no page guides.
    if (watched == m_observedWindow && event->type() == QEvent::Resize && event->spontaneous() && m_paintedOnce
        && m_observedWindow->isVisible())
        windowResizedByUser();
    return QWidget::eventFilter(watched, event);
}

void CVOutlineView::windowResizedByUser()
{
    if (!m_flags.isInLiveResize)
        viewWillStartLiveResize();
    if (!m_liveResizeTimer)
        m_liveResizeTimer = platform::TimerSource::shared().createTimer();
    // Each resize restarts the delay. With 0.25 seconds and resizes at 0, 0.2 and 0.4, the live
    // resize ends at 0.65.
    m_liveResizeTimer->start(g_liveResizeEndDelay, false, [this] { viewDidEndLiveResize(); });
}

void CVOutlineView::setLiveResizeEndDelay(double seconds)
{
    g_liveResizeEndDelay = seconds;
}

void CVOutlineView::viewWillStartLiveResize()
{
    // Page break marks are drawn while this flag is set, hence the full repaint here and again
    // when it is cleared.
    m_flags.isInLiveResize = true;
    setNeedsDisplay();
}

void CVOutlineView::viewDidEndLiveResize()
{
    m_flags.isInLiveResize = false;
    setNeedsDisplay();
    // Only columns that follow the scroll view's width make a window resize change how text wraps;
    // otherwise the measured rows remain valid.
    if (m_flags.isTrackingScrollviewWidth && m_rootRow)
        m_rootRow->invalidateLayout();
    layoutCellsIfNecessary();
    // Has to follow the layout, which may have moved or resized the cell being edited.
    if (m_flags.isEditing)
        _updateFieldEditorFrame();
}

void CVOutlineView::windowWillDisplayIfNeeded()
{
    // The data source goes first, so changes it makes now are laid out in this same pass and not
    // one paint late.
    if (m_dataSource && m_flags.dataSourceRespondsToWillDisplay)
        m_dataSource->outlineViewWillDisplay(this);
    layoutCellsIfNecessary();
}

// ---- What cells ask of the view

double CVOutlineView::maxYPositionOfPageRowContainingYPosition(double y)
{
    CVPageRow *band = pageRowContainingYPositionCreateIfNecessary(y, true);
    // Without a band the limit lies 1e9 points below y, far enough that text is not cut.
    return band ? band->maxYPosition() : y + 1e9;
}

VSStyle *CVOutlineView::styleForItemDepth(CVItem *item, int depth)
{
    // A negative depth is raised to 0 before the conversion, since -1 as unsigned would become a
    // huge depth.
    return m_dataSource ? m_dataSource->outlineViewStyleForItemDepth(this, item, unsigned(std::max(depth, 0))) : nullptr;
}

platform::Ref<VSStyle> CVOutlineView::createStyleForItemColumn(CVItem *item, CVTableColumn *column)
{
    if (!m_dataSource || !column)
        return nullptr;
    return m_dataSource->outlineViewCreateStyleForItemColumn(this, item, column->identifier());
}

CVOutlineViewCellProtocol *CVOutlineView::dataCellPrototypeForColumn(CVTableColumn *column) const
{
    return column ? column->dataCellPrototype() : nullptr;
}

int CVOutlineView::styleDepthForItem(CVItem *item)
{
    return m_dataSource ? int(m_dataSource->outlineViewStyleDepthForItem(this, item)) : 0;
}

void CVOutlineView::_windowChangedKeyState()
{
    setNeedsDisplay();
}

void CVOutlineView::_applicationDefinedStylesChanged()
{
    // These styles are visible only on the shelf or while a style is being dragged over the view;
    // otherwise there is nothing to refresh.
    if (!m_flags.showRowStyles && !m_flags.isDraggingStyleDestination)
        return;
    if (CVHeaderView *header = headerView())
        header->reloadData();
    setNeedsDisplay();
}

void CVOutlineView::_updateShouldDrawFoldedForRow(CVOutlineRow *row)
{
    if (!row)
        return;
    // The cell being edited is spared when folding is switched on, so its text stays whole under
    // the editor. When folding is switched off no cell needs sparing.
    CVOutlineViewCellProtocol *except = (m_flags.shouldDrawFolded && isEditing()) ? cellAtRowColumn(m_editingRow.get(), m_editingColumn.get())
                                                                        : nullptr;
    row->setShouldDrawFoldedIgnoringCell(m_flags.shouldDrawFolded, except);
    // Descends only through open rows and the children they have loaded, so rows under a closed
    // one are not updated by this walk.
    if (row->isExpanded())
        for (auto &child : row->loadedChildren())
            _updateShouldDrawFoldedForRow(child.get());
}
