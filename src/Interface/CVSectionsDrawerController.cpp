/*
 * Builds a side drawer as a dock widget and keeps it in step with a window and a document. A
 * search field sits above a splitter whose upper pane switches between the sections list and the
 * search results, and whose lower pane holds the style palette. The widgets are built in the
 * constructor; setWindowController and setOutline then attach them to a window and an outline.
 * Opening slides the window to make room, docks the drawer and widens the window, and closing
 * reverses this if the window still has the frame last set here. documentWillSave and
 * restoreEditorState copy the drawer's state to and from the outline's editor state, so both do
 * nothing without an outline.
 */
#include "Interface/CVSectionsDrawerController.h"

#include "Interface/CVBatchFindController.h"
#include "Interface/CVSectionsController.h"
#include "Interface/CVStylePaletteController.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The translation context is fixed here, so free functions and members look their strings up under
// the same name.
QString localized(const char *text)
{
    return QCoreApplication::translate("CVSectionsDrawerController", text);
}

// These are the object names of the two stacked pages. currentTabIdentifier reads them back, so a
// page must keep its name for the tab checks to work.
const QString SectionsTab = QStringLiteral("sections");
const QString SearchResultsTab = QStringLiteral("searchResults");

QToolButton *smallButton(const QString &name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip); // "+" and a gear say nothing to a screen reader
    button->setAutoRaise(true);
    return button;
}

} // namespace

CVSectionsDrawerController::CVSectionsDrawerController(QObject *parent) : QObject(parent)
{
    buildDrawer();
}

// Takes things apart in a set order: event filtering stops first, then the notification, then the
// child controllers, and the dock goes last.
CVSectionsDrawerController::~CVSectionsDrawerController()
{
    // eventFilter returns at once when this is null, so events sent during the teardown do not
    // reach members that are being cleared.
    m_drawerObject = nullptr;
    m_splitHandleObject = nullptr;
    if (m_drawer)
        m_drawer->removeEventFilter(this);
    // A token of 0 means that no observer is registered. The callback captures this, so it must be
    // removed before the object is gone.
    if (m_outlineToken)
        platform::NotificationCenter::defaultCenter().removeObserver(m_outlineToken);
    if (m_searchController)
        m_searchController->invalidate();
    // The sections controller is detached from the outline and the window and then deleted here,
    // while this object's members still exist. Leaving it to QObject's child cleanup would delete
    // it only after those members were destroyed.
    if (m_sectionsController) {
        if (m_sectionsController->outlineView())
            m_sectionsController->setOutline(nullptr);
        m_sectionsController->setWindowController(nullptr);
        delete m_sectionsController;
        m_sectionsController = nullptr;
    }
    // A docked drawer has the main window as its parent and is deleted with it. Only a drawer
    // without a parent is deleted here.
    if (m_drawer && !m_drawer->parent())
        delete m_drawer.data();
}

// Runs once, from the constructor, before a window is known. The dock therefore starts hidden and
// without a parent, and placeDock gives it to a window later. The other methods use the widgets
// made here without checking most of them for null.
void CVSectionsDrawerController::buildDrawer()
{
    m_drawer = new QDockWidget;
    m_drawer->setObjectName(QStringLiteral("sectionsDrawer"));
    m_drawer->setWindowTitle(localized("Sections"));
    // Without features the user cannot close, float or drag the dock, so showing and hiding it
    // stays with openDrawer and closeDrawer, which keep m_open right.
    m_drawer->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget takes the place of the standard title bar.
    m_drawer->setTitleBarWidget(new QWidget(m_drawer));
    m_drawer->installEventFilter(this);
    m_drawerObject = m_drawer;

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    m_searchField = new VASearchField(content);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(localized("Search"));
    m_searchField->setDelegate(this);
    m_searchField->setSendsSearchStringImmediately(true);
    // The mode numbers double as find scopes: performSearch passes the field's mode straight on as
    // the scope, and _outlineDidChange tests for 1.
    m_searchField->addSearchMode(0, localized("Entire Document"));
    m_searchField->addSearchMode(1, localized("Selected Section"));
    m_searchField->setSearchMode(0);
    m_searchField->installEventFilter(this);
    // A copy of the field's mode, which lets searchFieldDidChooseSearchMode tell a new choice from
    // a repeated one.
    m_findScope = m_searchField->searchMode();
    connect(m_searchField, &VASearchField::searchRequested, this, [this] { performSearch(); });
    layout->addWidget(m_searchField);

    m_splitView = new QSplitter(Qt::Vertical, content);
    m_splitView->setObjectName(QStringLiteral("drawerSplitView"));
    m_splitView->setChildrenCollapsible(true);

    auto *tabs = new QWidget;
    auto *tabsLayout = new QVBoxLayout(tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(2);
    m_tabView = new QStackedWidget(tabs);
    m_tabView->setObjectName(QStringLiteral("drawerTabView"));

    // The sections page: the list and its three buttons.
    m_sectionsController = new CVSectionsController(this);
    m_sectionsController->setSectionsDrawerController(this);
    auto *sectionsPage = new QWidget;
    sectionsPage->setObjectName(SectionsTab);
    auto *sectionsLayout = new QVBoxLayout(sectionsPage);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(2);
    m_sectionsController->outlineScrollView()->setParent(sectionsPage);
    sectionsLayout->addWidget(m_sectionsController->outlineScrollView(), 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_createSectionButton = smallButton(QStringLiteral("createSection"), QStringLiteral("+"), localized("New Section"), sectionsPage);
    // U+2212 is the minus sign, not the keyboard hyphen.
    m_deleteSectionButton = smallButton(QStringLiteral("deleteSection"), QString(QChar(0x2212)), localized("Delete Section"), sectionsPage);
    m_sectionActionsButton = smallButton(QStringLiteral("sectionActions"), QString(), localized("Section Actions"), sectionsPage);
    if (VAImage *gear = VAImage::imageNamedInBundle(QStringLiteral("VAActionGear")))
        m_sectionActionsButton->setIcon(gear->icon());
    m_sectionActionsButton->setMenu(m_sectionsController->sectionActionsMenu());
    // With InstantPopup a press opens the menu directly, so this button needs no clicked
    // connection.
    m_sectionActionsButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_createSectionButton, &QToolButton::clicked, this, [this] { m_sectionsController->createSection(); });
    connect(m_deleteSectionButton, &QToolButton::clicked, this, [this] { m_sectionsController->deleteSection(); });
    buttons->addWidget(m_createSectionButton);
    buttons->addWidget(m_deleteSectionButton);
    buttons->addStretch(1);
    buttons->addWidget(m_sectionActionsButton);
    sectionsLayout->addLayout(buttons);
    m_tabView->addWidget(sectionsPage);

    // The results page.
    m_searchController = new CVBatchFindController(this);
    m_resultsTableView = new QTableView;
    m_resultsTableView->setObjectName(SearchResultsTab);
    m_searchController->setResultsTableView(m_resultsTableView);
    m_searchController->awakeFromNib();
    m_tabView->addWidget(m_resultsTableView);
    // Adding the first page already moves the stack from index -1 to 0. Connecting after both
    // pages are in keeps _tabDidChange from running while the drawer is half built.
    connect(m_tabView, &QStackedWidget::currentChanged, this, [this] { _tabDidChange(); });
    tabsLayout->addWidget(m_tabView, 1);
    m_splitView->addWidget(tabs);

    // The palette pane.
    m_stylePalettePlaceholderView = new QWidget;
    m_stylePalettePlaceholderView->setObjectName(QStringLiteral("stylePalettePane"));
    auto *paneLayout = new QVBoxLayout(m_stylePalettePlaceholderView);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_stylePaletteController = new CVStylePaletteController(this);
    paneLayout->addWidget(m_stylePaletteController->view());
    m_splitView->addWidget(m_stylePalettePlaceholderView);
    // Extra height goes to the upper pane, so the palette keeps its height when the window grows.
    m_splitView->setStretchFactor(0, 1);
    m_splitView->setStretchFactor(1, 0);
    connect(m_splitView, &QSplitter::splitterMoved, this, [this] { splitViewFinishedResizingSubviews(); });
    // Handle 1 is the one between the two panes; QSplitter keeps handle 0 hidden. The filter on it
    // catches the double click that folds the palette.
    if (QSplitterHandle *handle = m_splitView->handle(1)) {
        handle->installEventFilter(this);
        m_splitHandleObject = handle;
    }
    layout->addWidget(m_splitView, 1);

    m_drawer->setWidget(content);
    // The same limits are applied in setContentWidth, eventFilter and restoreEditorState, so a
    // stored width is one the dock can take.
    m_drawer->setMinimumWidth(MinimumContentWidth);
    m_drawer->setMaximumWidth(MaximumContentWidth);
    m_drawer->hide();
    m_tabView->setCurrentIndex(0);
    // Index 0 is already current, so the line above sends no signal and the buttons have to be set
    // up by hand.
    validateUI();
}

// Gives null until there is a controller whose window is loaded. Callers take null to mean that
// there is nothing to move or dock into.
QMainWindow *CVSectionsDrawerController::parentWindow() const
{
    return m_windowController && m_windowController->isWindowLoaded() ? m_windowController->window() : nullptr;
}

// Null detaches: it is passed to both child controllers, the search is invalidated, and the method
// returns before it would ask the controller for its outline view.
void CVSectionsDrawerController::setWindowController(CVWindowController *controller)
{
    m_windowController = controller;
    m_sectionsController->setWindowController(controller);
    m_searchController->setWindowController(controller);
    if (!controller) {
        m_searchController->invalidate();
        return;
    }
    m_stylePaletteController->setOutlineView(controller->outlineView());
}

// Setting the same outline again does nothing, so the search is not reset. For a new one the old
// observer is removed before another is added, which keeps at most one registered. Null is allowed
// and leaves the palette without a style list.
void CVSectionsDrawerController::setOutline(CVOutline *outline)
{
    if (outline == m_outline)
        return;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    if (m_outlineToken)
        center.removeObserver(m_outlineToken);
    m_outlineToken = 0;
    m_outline = outline;
    // The dynamic_cast to const void * yields the address of the complete object, so the observer
    // is tied to the outline as a whole and not to the address of one of its base classes.
    if (m_outline)
        m_outlineToken = center.addObserver(this, CVOutlineDidChangeNotification,
                                            dynamic_cast<const void *>(static_cast<platform::RefCounted *>(m_outline)),
                                            [this](const platform::Notification &n) { _outlineDidChange(n); });
    m_sectionsController->setOutline(outline);
    VSStyleContext *context = outline ? outline->styleContext() : nullptr;
    m_stylePaletteController->inspectNamedStyleList(context ? context->namedStyleList() : nullptr);
    m_searchController->setSearchStringFindScope(QString(), 0);
}

// Reacts only to a change of the root item, and only when the search is limited to scope 1,
// because the rows such a search covers depend on that root. Other outline changes return at once.
void CVSectionsDrawerController::_outlineDidChange(const platform::Notification &notification)
{
    if (notification.userInfo.value(CVOutlineChangeOperationKey).toString() != CVOutlineChangeRootItem)
        return;
    if (m_searchController->findScope() == 1) {
        performSearch();
        // The text and scope are the same; the rows in scope are not.
        m_searchController->_searchOrContentChanged();
    }
}

// Tabs and visibility ------------------------------------------------------------------

QString CVSectionsDrawerController::currentTabIdentifier() const
{
    return m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

// An unknown identifier leaves the current page alone. Choosing the page already shown sends no
// signal, so _tabDidChange does not run.
void CVSectionsDrawerController::selectTabWithIdentifier(const QString &identifier)
{
    for (int i = 0; i < m_tabView->count(); ++i) {
        if (m_tabView->widget(i)->objectName() == identifier) {
            m_tabView->setCurrentIndex(i);
            return;
        }
    }
}

void CVSectionsDrawerController::_tabDidChange()
{
    validateUI();
    if (m_windowController)
        m_windowController->metadataChanged();
}

// m_open can be true without a window, so this tells which page the drawer is set to show, not
// whether it is on screen.
bool CVSectionsDrawerController::sectionsAreVisible() const
{
    return m_open && currentTabIdentifier() == SectionsTab;
}

bool CVSectionsDrawerController::searchIsVisible() const
{
    return m_open && currentTabIdentifier() == SearchResultsTab;
}

// The focus may lie on a child widget inside the search field, so descendants count as well.
bool CVSectionsDrawerController::searchFieldIsFirstResponder() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == m_searchField || m_searchField->isAncestorOf(focus));
}

// Counts only widgets below the content widget. The content widget itself and the dock around it
// give false, as does null.
bool CVSectionsDrawerController::viewContainedByDrawer(const QWidget *view) const
{
    return view && m_drawer && m_drawer->widget() && m_drawer->widget()->isAncestorOf(view);
}

// All three buttons are off while the results page is current. Creating also needs an editable
// outline, and deleting is left to the sections controller's own check.
void CVSectionsDrawerController::validateUI()
{
    const bool sections = currentTabIdentifier() == SectionsTab;
    m_createSectionButton->setEnabled(sections && m_outline && m_outline->isEditable());
    m_deleteSectionButton->setEnabled(sections && m_sectionsController->validateAction(QStringLiteral("deleteSection:")));
    m_sectionActionsButton->setEnabled(sections);
}

QString CVSectionsDrawerController::toggleSectionsImageName() const
{
    return m_preferredEdge == RightEdge ? QStringLiteral("SectionsRight") : QStringLiteral("Sections");
}

// Only stores the edge, and ignores values other than the two edges. The dock moves when
// openDrawer next calls placeDock.
void CVSectionsDrawerController::setPreferredEdge(int edge)
{
    if (edge != LeftEdge && edge != RightEdge)
        return;
    m_preferredEdge = edge;
}

// A width outside the limits is ignored, not clamped. With the drawer closed the value is only
// stored, for the next opening.
void CVSectionsDrawerController::setContentWidth(int width)
{
    if (width < MinimumContentWidth || width > MaximumContentWidth)
        return;
    m_contentWidth = width;
    if (m_open && m_drawer) {
        if (QMainWindow *window = parentWindow())
            window->resizeDocks({m_drawer}, {width}, Qt::Horizontal);
    }
}

// With the drawer closed this estimates the height it would have: that of the central widget, else
// of the window, else 0. The palette sizing relies on it before the splitter has been laid out.
int CVSectionsDrawerController::contentHeight() const
{
    if (m_open && m_drawer && m_drawer->widget())
        return m_drawer->widget()->height();
    QMainWindow *window = parentWindow();
    return window ? window->centralWidget() ? window->centralWidget()->height() : window->height() : 0;
}

// Opening and closing ------------------------------------------------------------------

void CVSectionsDrawerController::placeDock()
{
    QMainWindow *window = parentWindow();
    if (!window || !m_drawer)
        return;
    const Qt::DockWidgetArea area = m_preferredEdge == RightEdge ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    // The dock is added again only if it is in another window or on the wrong side.
    // removeDockWidget also hides it, which is why openDrawer calls show after placeDock.
    if (m_drawer->parent() != window || window->dockWidgetArea(m_drawer) != area) {
        window->removeDockWidget(m_drawer);
        window->addDockWidget(area, m_drawer);
    }
}

// Does nothing if already open. Without a window it only sets m_open, and neither the geometry nor
// the editor state is touched.
void CVSectionsDrawerController::openDrawer()
{
    if (m_open)
        return;
    QMainWindow *window = parentWindow();
    m_open = true;
    if (!window)
        return;
    // This must come before the window grows, because it records the position and width that
    // closeDrawer later slides back to.
    _slideParentWindowToOpenPosition();
    placeDock();
    // The dock opens inside the window: the window grows by it on its edge.
    const QRect frame = window->geometry();
    const int grow = m_contentWidth;
    // The outer edge moves and the central area keeps its place. With a content width of 200, a
    // window at x 300 and 800 wide becomes x 300, width 1000 on the right, or x 100, width 1000 on
    // the left.
    const QRect grown = m_preferredEdge == RightEdge ? QRect(frame.x(), frame.y(), frame.width() + grow, frame.height())
                                                     : QRect(frame.x() - grow, frame.y(), frame.width() + grow, frame.height());
    m_drawer->show();
    window->resizeDocks({m_drawer}, {m_contentWidth}, Qt::Horizontal);
    window->setGeometry(grown);
    // Kept apart from m_contentWidth, which changes when the user resizes the dock. Closing has to
    // take off exactly what was added here.
    m_grownBy = grow;
    m_parentWindowMovedFrame = grown;
    _drawerDidOpen();
}

void CVSectionsDrawerController::closeDrawer()
{
    if (!m_open)
        return;
    // Cleared before the dock is hidden, so that eventFilter ignores resize events from the
    // closing and the stored width survives.
    m_open = false;
    QMainWindow *window = parentWindow();
    if (!window || !m_drawer) {
        _drawerDidClose();
        return;
    }
    const QRect frame = window->geometry();
    // Any move or resize by the user makes the frames differ. The dock is then hidden but the
    // window keeps the frame the user gave it.
    const bool untouched = frame == m_parentWindowMovedFrame;
    const int width = m_grownBy;
    m_drawer->hide();
    if (untouched) {
        // Back to the window without the dock, then slide back.
        const QRect shrunk = m_preferredEdge == RightEdge
                                 ? QRect(frame.x(), frame.y(), frame.width() - width, frame.height())
                                 : QRect(frame.x() + width, frame.y(), frame.width() - width, frame.height());
        window->setGeometry(shrunk);
        // _slide refuses to run unless the window matches this frame, so it must hold the shrunk
        // frame before the slide back.
        m_parentWindowMovedFrame = shrunk;
        _slideParentWindowToOriginalPosition();
    }
    _drawerDidClose();
}

void CVSectionsDrawerController::_drawerDidOpen()
{
    CVEditorState *state = m_outline ? m_outline->editorState() : nullptr;
    // Reports a change only if the stored mode says closed. When restoreEditorState opens the
    // drawer for mode 1 or 2, this step therefore adds no report.
    if (m_windowController && state && state->drawerDisplayMode() == 0)
        m_windowController->metadataChanged();
}

void CVSectionsDrawerController::_drawerDidClose()
{
    if (!m_windowController)
        return;
    CVOutlineView *main = m_windowController->outlineView();
    QWidget *focus = QApplication::focusWidget();
    // The focus may have been in the drawer that was just hidden, so it goes to the main outline
    // view unless that view or one of its children already has it.
    if (main && !(focus && (focus == main || main->isAncestorOf(focus))))
        m_windowController->makeOutlineViewFirstResponder();
    m_windowController->metadataChanged();
}

// Works out where the window must stand for the drawer to fit beside it on the screen. It moves
// nothing and reads no members. An edge that is neither left nor right returns the default target.
CVSectionsDrawerController::SlideTarget CVSectionsDrawerController::openingSlideTarget(const QRectF &frame,
                                                                                     const QRectF &visible, int edge,
                                                                                     double contentWidth)
{
    SlideTarget target;
    // Leaves 10 points beyond the drawer's own width.
    const double d = contentWidth + 10;
    const double startX = frame.x();
    const double startWidth = frame.width();
    if (edge == LeftEdge) {
        // With the screen from 0 to 1440 and a content width of 200, the target x is 210. A window
        // at x 100 and 800 wide slides there and keeps its width, since 1230 points remain. A
        // window already at 210 or beyond stays put.
        target.x = visible.x() + d;
        target.width = std::min(startWidth, visible.x() + visible.width() - target.x);
        target.slides = startX < target.x;
    } else if (edge == RightEdge) {
        // With the same screen, a window at x 600 and 800 wide moves to 1440 - 210 - 800 = 430.
        // One that is already further left keeps its x.
        target.x = std::min(startX, visible.x() + visible.width() - d - startWidth);
        target.width = startWidth;
        // The window is too wide to make room by moving alone, so it is also narrowed. At 1300
        // wide the x would be -70, so it becomes x 0 and width 1230.
        if (target.x < visible.x()) {
            target.width = startWidth - (visible.x() - target.x);
            target.x = visible.x();
        }
        target.slides = !(target.x == startX && target.width == startWidth);
    }
    return target;
}

// Lists the frames between the start and the target, without the start itself; y and height stay
// as they are. Going from x 100 to 210 gives 150, 200 and 210. The list is empty when nothing has
// to change.
std::vector<QRectF> CVSectionsDrawerController::slideFrames(const QRectF &from, double targetX, double targetWidth)
{
    std::vector<QRectF> frames;
    double x = from.x();
    double width = from.width();
    // x moves 50 points a step; the width at most 10000 (in practice at once).
    while (x != targetX || width != targetWidth) {
        // min and max stop each step exactly on the target, so the exact comparison in the loop
        // condition does end the loop.
        x = x < targetX ? std::min(targetX, x + 50) : std::max(targetX, x - 50);
        width = width < targetWidth ? std::min(targetWidth, width + 10000) : std::max(targetWidth, width - 10000);
        frames.emplace_back(x, from.y(), width, from.height());
    }
    return frames;
}

void CVSectionsDrawerController::_slideParentWindowToOpenPosition()
{
    QMainWindow *window = parentWindow();
    if (!window)
        return;
    const QRect frame = window->geometry();
    // Holding the current frame here lets the check in _slide pass. The original x and width are
    // recorded even if no slide follows.
    m_parentWindowMovedFrame = frame;
    m_parentOriginalX = frame.x();
    m_parentOriginalWidth = frame.width();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen the window's own frame stands in for the visible area.
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(frame);
    const SlideTarget target = openingSlideTarget(frame, visible, m_preferredEdge, m_contentWidth);
    m_lastSlideFrames.clear();
    if (target.slides)
        _slide(target.x, target.width);
}

void CVSectionsDrawerController::_slideParentWindowToOriginalPosition()
{
    // Nothing to undo if the window is back at its old x and width. Otherwise, a window opened on
    // the left from x 100, with a content width of 200, slid to 210, grew to x 10, shrank back to
    // 210 on closing, and now slides through 160 and 110 to 100.
    if (m_parentWindowMovedFrame.x() == int(m_parentOriginalX) && m_parentWindowMovedFrame.width() == int(m_parentOriginalWidth))
        return;
    m_lastSlideFrames.clear();
    _slide(m_parentOriginalX, m_parentOriginalWidth);
}

void CVSectionsDrawerController::_slide(double targetX, double targetWidth)
{
    QMainWindow *window = parentWindow();
    if (!window)
        return;
    // A window the user moved or resized since the last slide stays put.
    if (window->geometry() != m_parentWindowMovedFrame)
        return;
    // The steps are worked out once from the starting frame. Each frame is recorded as it is set,
    // so the record always holds the last position asked for.
    for (const QRectF &step : slideFrames(QRectF(window->geometry()), targetX, targetWidth)) {
        const QRect frame = step.toRect();
        window->setGeometry(frame);
        m_lastSlideFrames.push_back(frame);
        m_parentWindowMovedFrame = frame;
    }
}

// Commands --------------------------------------------------------------------------------

void CVSectionsDrawerController::toggleSections(QObject *sender)
{
    // Only the presence of the property counts, not its value. The Alt key is read from the system
    // at this moment, not from the last event handled.
    const bool fromItem = sender && sender->property("toolbarItemIdentifier").isValid();
    toggleSectionsWithModifiers(fromItem, QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

void CVSectionsDrawerController::toggleSectionsWithModifiers(bool fromToolbarItem, bool alternate)
{
    if (fromToolbarItem && alternate) {
        const int edge = m_preferredEdge;
        // Closing comes before the edge changes because closeDrawer uses m_preferredEdge to choose
        // the side to shrink. The drawer is then closed, so the code below opens it on the other
        // edge.
        closeDrawer();
        m_preferredEdge = edge == LeftEdge ? RightEdge : LeftEdge;
    }
    // Signals are blocked so that clearing the text cannot start performSearch, which would change
    // the page before the visibility test below.
    m_searchField->blockSignals(true);
    m_searchField->setText(QString());
    m_searchField->blockSignals(false);
    if (sectionsAreVisible()) {
        closeDrawer();
        return;
    }
    // Read before the page switch, so the answer is not affected by it. If the user was in the
    // search field, the focus moves on to the sections list.
    const bool searchHadFocus = searchFieldIsFirstResponder();
    selectTabWithIdentifier(SectionsTab);
    if (searchHadFocus)
        m_sectionsController->outlineView()->setFocus();
    openDrawer();
}

// Closes only when the drawer is open and the search field has the focus. In other cases it opens
// the drawer if needed and moves the focus to the field, so a first call from elsewhere never
// closes it.
void CVSectionsDrawerController::toggleBatchFind(QObject *)
{
    if (m_open && searchFieldIsFirstResponder()) {
        closeDrawer();
        return;
    }
    openDrawer();
    m_searchField->setFocus();
    m_searchField->selectAll();
}

void CVSectionsDrawerController::setSearchStringFindScope(const QString &string, int scope)
{
    m_searchController->setSearchStringFindScope(string, scope);
    // The controller already has the string, so the field is filled silently to avoid a second
    // search.
    m_searchField->blockSignals(true);
    m_searchField->setText(string);
    m_searchField->blockSignals(false);
    openDrawer();
    m_searchField->selectAll();
}

// Empty text leads back to the sections page, but it is still passed on, so the controller learns
// that the search was cleared.
void CVSectionsDrawerController::performSearch()
{
    const QString text = m_searchField->text();
    selectTabWithIdentifier(text.isEmpty() ? SectionsTab : SearchResultsTab);
    m_searchController->setSearchStringFindScope(text, m_searchField->searchMode());
}

void CVSectionsDrawerController::searchFieldDidChooseSearchMode(VASearchField *field, int mode)
{
    if (mode == m_findScope)
        return;
    // Stored before the field is updated, so a repeated call with the same mode returns at the
    // top. With an empty field the mode is kept for later and no search runs.
    m_findScope = mode;
    field->setSearchMode(mode);
    if (!field->text().isEmpty())
        performSearch();
    if (m_windowController)
        m_windowController->metadataChanged();
}

bool CVSectionsDrawerController::searchFieldValidateMenuItem(VASearchField *, QAction *item)
{
    // Item data 1 is the mode limited to a section. Its title changes only if the hoisted item has
    // a parent whose children are not sections; without an outline or a hoisted item it stays
    // "Selected Section".
    if (item->data().toInt() == 1) {
        CVItem *hoisted = m_outline ? m_outline->hoistedRootItem() : nullptr;
        CVItem *parent = hoisted ? hoisted->parent() : nullptr;
        item->setText(!parent || parent->childrenAreSections() ? localized("Selected Section")
                                                               : localized("Hoisted Rows Only"));
    }
    return true;
}

// Watches three objects: the search field for Escape, the dock for resizing and the splitter
// handle for double clicks. Returning true consumes the event; the rest goes to the base class.
bool CVSectionsDrawerController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_drawerObject)
        return false;
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Cancel clears the search.
        m_searchField->clear();
        performSearch();
        return true;
    }
    if (watched == m_drawerObject && event->type() == QEvent::Resize && m_open && m_drawer) {
        // setContentWidth stores the width before resizing the dock, so a resize that ends at that
        // width is not reported again. Changes of height alone are skipped too.
        if (m_drawer->width() != m_contentWidth && m_drawer->isVisible()) {
            m_contentWidth = std::clamp(m_drawer->width(), int(MinimumContentWidth), int(MaximumContentWidth));
            if (m_windowController)
                m_windowController->metadataChanged();
        }
    }
    if (watched == m_splitHandleObject && event->type() == QEvent::MouseButtonDblClick) {
        splitViewDoubleClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Rows and drags from the window ---------------------------------------------------------

void CVSectionsDrawerController::itemDidChange(CVItem *item)
{
    // Row changes are passed on only while the results page is showing.
    if (searchIsVisible())
        m_searchController->itemDidChange(item);
}

void CVSectionsDrawerController::childrenDidChange(CVItem *item)
{
    if (searchIsVisible())
        m_searchController->childrenDidChange(item);
}

void CVSectionsDrawerController::outlineViewDraggingEntered(CVOutlineView *view)
{
    // The three drag methods reach the sections controller only while its list is showing.
    if (sectionsAreVisible())
        m_sectionsController->outlineViewDraggingEntered(view, nullptr);
}

void CVSectionsDrawerController::outlineViewDraggingExited(CVOutlineView *view)
{
    if (sectionsAreVisible())
        m_sectionsController->outlineViewDraggingExited(view, nullptr);
}

void CVSectionsDrawerController::outlineViewDraggingPerformed(CVOutlineView *view)
{
    if (sectionsAreVisible())
        m_sectionsController->outlineViewDraggingPerformed(view, nullptr);
}

// The palette pane -------------------------------------------------------------------------

int CVSectionsDrawerController::stylePalettePaneHeight() const
{
    // The second pane is the palette; its size is 0 when it is collapsed.
    const QList<int> sizes = m_splitView->sizes();
    return sizes.size() > 1 ? sizes[1] : 0;
}

void CVSectionsDrawerController::setStylePalettePaneHeight(int height)
{
    QList<int> sizes = m_splitView->sizes();
    if (sizes.size() < 2)
        return;
    // Before the drawer is first laid out its panes have no height yet: the
    // palette then takes its part of the room the drawer will have, and the
    // sections list keeps what it needs to show.
    int total = sizes[0] + sizes[1];
    // Sizes of 0 and 0 with a content height of 600 and a handle of 5 give a total of 595. If the
    // sections need 100, a height of 150 fits under 495 and the panes become 445 and 150.
    if (total <= height)
        total = std::max(total, contentHeight() - m_splitView->handleWidth());
    // minimumSizeHint can be negative when there is no hint, so at least 1 is kept for the
    // sections.
    const int sectionsNeed = std::max(1, m_splitView->widget(0)->minimumSizeHint().height());
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    height = std::clamp(height, 0, std::max(0, total - sectionsNeed));
    m_splitView->setSizes({total - height, height});
}

void CVSectionsDrawerController::splitViewDoubleClick()
{
    CVEditorState *state = m_outline ? m_outline->editorState() : nullptr;
    if (!state)
        return;
    state->setStylePaletteExpanded(!state->stylePaletteExpanded());
    const qint64 stored = state->stylePaletteHeight();
    // Both values are 64 bits wide, so a very large stored height is capped to the room available
    // before it is narrowed to int.
    const qint64 available = std::max(0, contentHeight() - m_splitView->handleWidth());
    setStylePalettePaneHeight(state->stylePaletteExpanded() ? int(std::min(stored, available)) : 0);
    // setSizes does not send splitterMoved, so the result is recorded by hand. The height read
    // back is the one the splitter really gave.
    splitViewFinishedResizingSubviews();
}

void CVSectionsDrawerController::splitViewFinishedResizingSubviews()
{
    CVEditorState *state = m_outline ? m_outline->editorState() : nullptr;
    if (!state)
        return;
    const int height = stylePalettePaneHeight();
    // A collapsed pane clears only the expanded flag. The last height stays stored, so a double
    // click can bring it back.
    if (height != 0) {
        state->setStylePaletteExpanded(true);
        state->setStylePaletteHeight(quint32(height));
    } else {
        state->setStylePaletteExpanded(false);
    }
    if (m_windowController)
        m_windowController->metadataChanged();
}

// Editor state ----------------------------------------------------------------------------

void CVSectionsDrawerController::documentWillSave()
{
    CVEditorState *state = m_outline ? m_outline->editorState() : nullptr;
    if (!state)
        return;
    // The stored modes are 0 for closed, 1 for the sections page and 2 for the results page;
    // restoreEditorState reads them the same way.
    int mode = 0;
    if (m_open)
        mode = currentTabIdentifier() == SectionsTab ? 1 : currentTabIdentifier() == SearchResultsTab ? 2 : 0;
    state->setDrawerDisplayMode(mode);
    // The max keeps a negative width from turning into a huge unsigned number.
    state->setDrawerWidth(quint32(std::max(0, m_contentWidth)));
    state->setDrawerPreferredEdge(m_preferredEdge);
    m_sectionsController->documentWillSave();
    const QString text = m_searchField->text();
    // The list holds at most one entry, the whole text of the field, and restoring reads only the
    // first.
    state->setFindTerms(text.isEmpty() ? QStringList() : QStringList{text});
    state->setFindScope(m_searchField->searchMode());
}

// The order matters: edge and width are set before the drawer opens because openDrawer uses them,
// and the scope is set before the search because performSearch reads it from the field.
void CVSectionsDrawerController::restoreEditorState()
{
    CVEditorState *state = m_outline ? m_outline->editorState() : nullptr;
    if (!state)
        return;
    // Each stored value that the drawer cannot show is ignored on its own.
    const int edge = state->drawerPreferredEdge();
    if (edge == LeftEdge || edge == RightEdge)
        m_preferredEdge = edge;
    const quint32 width = state->drawerWidth();
    if (width >= quint32(MinimumContentWidth) && width <= quint32(MaximumContentWidth))
        m_contentWidth = int(width);
    switch (state->drawerDisplayMode()) {
    case 0:
        closeDrawer();
        break;
    case 1:
        // The call below is a toggle and would close a drawer that already shows its sections,
        // hence the test.
        if (!sectionsAreVisible())
            toggleSectionsWithModifiers(false, false);
        break;
    case 2:
        if (!searchIsVisible()) {
            toggleBatchFind(nullptr);
            // toggleBatchFind opens the drawer but does not choose a page, so the results page is
            // selected here.
            selectTabWithIdentifier(SearchResultsTab);
        }
        break;
    default:
        break;
    }
    if (state->stylePaletteExpanded()) {
        // Compared unsigned-wide: a stored height too large for the drawer is ignored, not wrapped.
        const qint64 available = contentHeight() - m_splitView->handleWidth();
        if (qint64(state->stylePaletteHeight()) <= available)
            setStylePalettePaneHeight(int(state->stylePaletteHeight()));
    } else {
        setStylePalettePaneHeight(0);
    }
    m_sectionsController->restoreEditorState();
    // Any stored scope other than 1 falls back to the entire document.
    const int scope = state->findScope() == 1 ? 1 : 0;
    m_searchField->setSearchMode(scope);
    m_findScope = scope;
    if (!state->findTerms().isEmpty()) {
        // Filled silently, so the search is started by the explicit call below and not by the
        // change of text.
        m_searchField->blockSignals(true);
        m_searchField->setText(state->findTerms().first());
        m_searchField->blockSignals(false);
        performSearch();
    }
}
