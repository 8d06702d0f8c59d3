/*
 * Ties one outline window to its document. The views are built once when the window loads. After
 * that, notification handlers carry model changes into table columns, rows and text views, while
 * editing requests go from an item and column to a row and table column. Binding runs in a fixed
 * order: observe the document, observe its outline, configure the columns, then become the view's
 * data source. The handler for an outline about to change takes this apart again before a swap.
 * Model and view columns are paired by index, so handlers check an index before using it. Tokens,
 * delegates and storages are released in the destructor, because views may outlive the controller.
 */
#include "Interface/CVWindowController.h"

#include "Editing/CVOutlineViewCellProtocol.h"
#include "Editing/CVTextView.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTextViewHovers.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/TextStorage.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Interface/CVSplitView.h"
#include "Interface/CVStackViewSeparator.h"
#include "Interface/CVWindowTextViewDelegate.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/Foundation/SpellChecker.h"
#include "XML/CVOutlineDocumentXML.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include "Platform/Foundation/Log.h"
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// One handler serves all controllers in the process. As a function-local static it is built on
// first use, so it can be set at any point of start-up. It is empty until then, and callers test
// it before calling.
std::function<void()> &saveOpenDocumentsHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The window manager drives interactive resizes and Qt has no hook before
// them, so the page-break snap runs on the resize event and resizes once.
class ResizeSnapFilter : public QObject {
public:
    explicit ResizeSnapFilter(CVWindowController *controller) : m_controller(controller) {}
    // Returns false in all cases, so the window still handles the event itself; the filter only
    // adds a second resize when the snapped size differs.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A closed window waits for its deletion and may still be resized
        // after its controller is gone.
        CVWindowController *controller = m_controller.get();
        // A resize delivered while the flag is set skips this whole block, so the snap cannot
        // recurse and windowDidResize runs once, after the final size is known.
        if (controller && event->type() == QEvent::Resize && !m_resizing) {
            auto *window = static_cast<QWidget *>(watched);
            const QSize proposed = static_cast<QResizeEvent *>(event)->size();
            const QSize snapped = controller->windowWillResizeToSize(proposed);
            if (snapped != proposed) {
                m_resizing = true; // the snap's own resize is not snapped again
                window->resize(snapped);
                m_resizing = false;
            }
            controller->windowDidResize();
        }
        return false;
    }

private:
    platform::WeakRef<CVWindowController> m_controller;
    bool m_resizing = false;
};

} // namespace

// Replaces the handler for the whole process. The deferred calls look it up when they fire, so a
// handler set after a controller was built is still the one that runs.
void CVWindowController::setSaveOpenDocumentsHandler(std::function<void()> handler)
{
    saveOpenDocumentsHandler() = std::move(handler);
}

// The deferred lambda captures nothing of the controller. It reads the shared handler at the
// moment it runs and does nothing while none is set.
CVWindowController::CVWindowController()
    : m_saveOpenDocuments(std::make_unique<platform::DeferredCall>([] {
          if (saveOpenDocumentsHandler())
              saveOpenDocumentsHandler()();
      }))
{
    setShouldCascadeWindows(false);
    _installWindow3Actions();
    installLongOperationReporter();
}

// The order matters here: observers go first, then delegates and data sources, then the text
// storages, and only then are leftover views deleted. Any of the later steps could otherwise call
// back into a half-destroyed controller.
CVWindowController::~CVWindowController()
{
    queueSaveOpenDocuments();
    // A zero tag means there is no spell document to close. The checker's existence is asked
    // before it is fetched, so that teardown does not request one for nothing.
    if (m_spellDocumentTag && platform::SpellChecker::sharedSpellCheckerExists())
        if (platform::SpellChecker *checker = platform::SpellChecker::sharedSpellChecker())
            checker->closeSpellDocumentWithTag(m_spellDocumentTag);
    // The registered callbacks capture this object, so none may stay behind. The three token lists
    // cover the document, the outline and the window's own view; the removal by observer
    // afterwards catches registrations held under no token in these lists.
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_documentTokens)
        center.removeObserver(token);
    for (auto token : m_outlineTokens)
        center.removeObserver(token);
    for (auto token : m_windowTokens)
        center.removeObserver(token);
    center.removeObserver(this);
    m_documentTokens.clear();
    m_outlineTokens.clear();
    m_windowTokens.clear();
    m_stackedViewsArray.reset();
    // The outline view, its scroll view and the stack were each given this object as data source
    // or delegate. They belong to the window and may go on living, so the pointers are cleared
    // while the controller is still whole.
    if (m_outlineView)
        m_outlineView->setDataSource(nullptr);
    if (m_outlineScrollView)
        m_outlineScrollView->setDelegate(nullptr);
    if (m_stackView)
        m_stackView->setDataSource(nullptr);
    // Only this window's own layout managers leave the model's storage:
    // another window on the same storage detaches its own.
    // The window may be gone already, and the views in it with it; a closed
    // window waiting for its deferred delete still holds a live note view
    // (its scroll area's), whose focus-out at quit must not reach our delegate.
    if (!m_noteTextScrollView)
        m_noteTextView = nullptr;
    // The guard was set to this same view in windowDidLoad. An empty guard means the widget is
    // gone, and the plain pointer has to be cleared before the loops below use it.
    if (!m_titleViewGuard)
        m_sectionTitleTextView = nullptr;
    if (!m_measureViewGuard)
        m_measureView = nullptr;
    // Delegates are cut before the storages are swapped and the views hidden, since both steps can
    // make a view or its layout manager report a change. The delegate object is owned by this
    // controller and dies with it.
    for (CVTextView *textView : {m_noteTextView, m_sectionTitleTextView}) {
        if (textView) {
            textView->setDelegate(nullptr);
            if (textView->layoutManager())
                textView->layoutManager()->setDelegate(nullptr);
        }
    }
    detachTextViewsFromModel();
    // The views may outlive this controller inside their window: their
    // layout machinery goes now, and they are hidden so nothing lays out again.
    for (CVTextView *textView : {m_noteTextView, m_sectionTitleTextView}) {
        if (textView) {
            textView->hide();
            _tearDownTextView(textView);
        }
    }
    m_cellToEditOnNextDisplay.reset();
    m_rowEditingOnColumnTypeChange = nullptr;
    // Asking for the window of a controller that never loaded one would build it during
    // destruction, hence the test first.
    if (QMainWindow *w = isWindowLoaded() ? window() : nullptr) {
        // Iterates over a copy: deleting a child removes it from the window's own list, which
        // would upset a loop running on that list.
        const QObjectList children = w->children();
        for (QObject *child : children) {
            // The filter class has no Q_OBJECT macro, so qobject_cast cannot pick it out and the
            // plain C++ cast is used.
            if (dynamic_cast<ResizeSnapFilter *>(child))
                delete child; // it points back at us
        }
    }
    // Teardown of the views themselves happens with the window.
    if (auto *split = qobject_cast<CVSplitView *>(m_splitView.data()))
        split->setDelegate(nullptr);
    // Views out of the stack have no parent: they go with us.
    if (m_sectionTitleTextView && !m_sectionTitleTextView->parent())
        delete m_sectionTitleTextView;
    if (m_sectionTitleSeparator && !m_sectionTitleSeparator->parent())
        delete m_sectionTitleSeparator.data();
    if (m_measureView && !m_measureView->parent())
        delete m_measureView;
    // The call scheduled at the top of the destructor is dropped first, so the handler runs once,
    // directly, and not a second time from the event loop.
    m_saveOpenDocuments->cancel();
    if (saveOpenDocumentsHandler())
        saveOpenDocumentsHandler()(); // the queued refresh would outlive us
}

void CVWindowController::queueSaveOpenDocuments()
{
    m_saveOpenDocuments->schedule();
}

// Finds the interface by a cross-cast from the document and remembers the answer, since nearly all
// handlers here come through this method. A document that lacks the interface gives null, and that
// null is remembered too.
CVDocumentInterface *CVWindowController::cvDocument() const
{
    platform::Document *current = document();
    if (!current)
        return nullptr;
    // The same object of the same class casts to the same place.
    const std::type_info &type = typeid(*current);
    // The address alone is not enough as a key: a new document of another class can be allocated
    // where an old one was, and its interface may sit at another offset. Comparing the dynamic
    // type as well catches that case.
    if (current != m_castDocument || !m_castDocumentType || *m_castDocumentType != type) {
        m_castDocument = current;
        m_castDocumentType = &type;
        m_castDocumentInterface = dynamic_cast<CVDocumentInterface *>(current);
    }
    return m_castDocumentInterface;
}

// Null when there is no document, when the document lacks the interface or when it has no outline
// yet. Callers have to test the result.
CVOutline *CVWindowController::outline() const
{
    CVDocumentInterface *doc = cvDocument();
    return doc ? doc->outline() : nullptr;
}

// Looked up through the current outline on each call, so after an outline swap the answer is the
// new outline's state. Do not hold on to the pointer across a swap.
CVEditorState *CVWindowController::editorState() const
{
    CVOutline *o = outline();
    return o ? o->editorState() : nullptr;
}

platform::UndoManager *CVWindowController::undoManager() const
{
    CVDocumentInterface *doc = cvDocument();
    return doc ? doc->undoManager() : nullptr;
}

CVOutlineRow *CVWindowController::rowEditingOnColumnTypeChange() const
{
    return m_rowEditingOnColumnTypeChange.get();
}

void CVWindowController::makeOutlineViewFirstResponder()
{
    if (m_outlineView)
        m_outlineView->setFocus(Qt::OtherFocusReason);
}

// Builds the views without any outline in them; documentOutlineDidChange fills them later. The
// text delegate comes before the text views, and the stack gets its data source before it is
// reloaded.
void CVWindowController::windowDidLoad()
{
    VAToolbarWindowController::windowDidLoad();
    QMainWindow *w = window();
    w->resize(720, 560);
    w->setMinimumSize(240, 160);

    m_stackView = new VAStackView(w);
    m_stackView->setObjectName(QStringLiteral("stackView"));
    // Both text views and their layout managers receive a bare pointer to this object below, so it
    // must exist before them, and the destructor has to clear those pointers again.
    m_textViewDelegate = std::make_unique<CVWindowTextViewDelegate>(this);

    m_outlineScrollView = new CVScrollView(m_stackView);
    m_outlineScrollView->setObjectName(QStringLiteral("outlineScrollView"));
    m_outlineView = new CVOutlineView(QRectF(0, 0, 400, 300));
    m_outlineView->setObjectName(QStringLiteral("outlineView"));
    m_outlineView->setAllowOnlyDragOnFirstMouse(true);
    m_outlineScrollView->setDocumentView(m_outlineView);

    // The split view (outline above the note pane) joins the stack only while
    // notes are shown in the pane; until then it holds the note pane alone.
    auto *split = new CVSplitView(Qt::Vertical, m_stackView);
    split->setObjectName(QStringLiteral("splitView"));
    split->setDelegate(this);
    split->setDrawsPatternRelativeToRect(true);
    m_splitView = split;
    auto *noteScroll = new QScrollArea;
    noteScroll->setObjectName(QStringLiteral("noteScrollView"));
    noteScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area stretches the note view to its own width, which suits the missing horizontal
    // scroll bar: text wraps to the pane instead of running out of reach.
    noteScroll->setWidgetResizable(true);
    noteScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the outline to the note itself: no silent stop on its frame.
    noteScroll->setFocusPolicy(Qt::NoFocus);
    m_noteTextScrollView = noteScroll;
    m_noteTextView = new CVTextView;
    m_noteTextView->setObjectName(QStringLiteral("noteTextView"));
    m_noteTextView->setImportsGraphics(true);
    m_noteTextView->setAllowsUndo(true);
    m_noteTextView->setRichText(true);
    m_noteTextView->setTextContainerInset(QSizeF(4, 4));
    m_noteTextView->setDelegate(m_textViewDelegate.get());
    m_noteTextView->layoutManager()->setDelegate(m_textViewDelegate.get());
    CVTextViewHovers::install(m_noteTextView);
    // The scroll area takes ownership of the note view here. That is why the destructor asks
    // whether the scroll area still exists before it touches the view.
    noteScroll->setWidget(m_noteTextView);
    split->addWidget(noteScroll);
    // Index 0 is the note pane, because it is alone in the split view at this moment.
    split->setCollapsible(0, true);
    QObject::connect(noteScroll->verticalScrollBar(), &QScrollBar::valueChanged, noteScroll,
                     [this](int value) { noteScrollViewWillScrollTo(value); });
    // Scrolling by wheel or scroller is view state as well.
    for (QScrollBar *bar : {m_outlineScrollView->horizontalScrollBar(), m_outlineScrollView->verticalScrollBar()})
        QObject::connect(bar, &QScrollBar::valueChanged, m_outlineScrollView, [this] {
            scrollViewWillScrollToPoint(m_outlineScrollView, m_outlineScrollView->scrollOrigin());
        });
    split->hide();

    // Created without a parent. While it stays out of the stack nothing else owns it, and the
    // destructor deletes it by testing for a missing parent; the separator below follows the same
    // rule.
    m_sectionTitleTextView = new CVTextView;
    m_sectionTitleTextView->setObjectName(QStringLiteral("sectionTitleTextView"));
    // Its text is the hoisted row's; a reader needs to hear what the field is.
    m_sectionTitleTextView->setAccessibleName(QCoreApplication::translate("CVWindowController", "Section title"));
    m_sectionTitleTextView->setMinimumSize(1, 12);
    m_sectionTitleTextView->setEditable(true);
    m_sectionTitleTextView->setRichText(true);
    m_sectionTitleTextView->setImportsGraphics(true);
    m_sectionTitleTextView->setAllowsUndo(true);
    m_sectionTitleTextView->setTextContainerInset(QSizeF(4, 3));
    m_sectionTitleTextView->setDelegate(m_textViewDelegate.get());
    m_sectionTitleTextView->layoutManager()->setDelegate(m_textViewDelegate.get());
    CVTextViewHovers::install(m_sectionTitleTextView);
    m_sectionTitleTextView->hide();
    m_titleViewGuard = m_sectionTitleTextView;
    m_sectionTitleSeparator = new CVStackViewSeparator;
    m_sectionTitleSeparator->hide();

    // Each window carries the application's menus; their commands travel the
    // responder chain from the focused view through this controller.
    platform::MainMenu::installMenuBar(w);

    m_outlineScrollView->setDelegate(this);
    m_stackView->setDataSource(this);
    w->setCentralWidget(m_stackView);
    // Being a child of the window is also how the destructor finds the filter again, as no member
    // points to it.
    auto *snap = new ResizeSnapFilter(this);
    snap->setParent(w); // goes with the window
    w->installEventFilter(snap);

    // Kept apart from the outline tokens because the view stays the same when documents or
    // outlines change. Naming the view as sender keeps selection changes of other windows out.
    m_windowTokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        this, CVOutlineViewSelectionDidChangeNotification, static_cast<const void *>(m_outlineView),
        [this](const platform::Notification &) { outlineViewSelectionDidChange(); }));

    m_stackView->reloadSubviews();
    _sectionsDrawerWindowDidLoad();
    makeOutlineViewFirstResponder();
    _updateNoteView();
    queueSaveOpenDocuments();
}

// Binding ------------------------------------------------------------------

void CVWindowController::setDocument(platform::Document *newDocument)
{
    // The old outline is released while document() still returns the old document, since outline()
    // and the other lookups go through it. After the base class has switched, they would answer
    // for the new one.
    if (document()) {
        documentOutlineWillChange();
        stopObservingDocumentNotifications();
    }
    if (newDocument) {
        VAToolbarWindowController::setDocument(newDocument);
        // Follows the base class call because the observers take their sender from document().
        startObservingDocumentNotifications();
        // A document may arrive before its outline does. Binding then waits for the
        // outline-did-change notification observed just above.
        if (outline())
            documentOutlineDidChange();
        // Attaching a document is no edit. Binding clears the mark itself, but this call also
        // covers a document that has no outline yet.
        clearMetadataChanges();
    } else {
        if (m_outlineView)
            m_outlineView->setDataSource(nullptr);
        VAToolbarWindowController::setDocument(nullptr);
    }
}

// Undoes the binding while the old outline is still reachable. It runs both when the document
// announces an outline swap and when setDocument replaces the document.
void CVWindowController::documentOutlineWillChange()
{
    if (m_outlineView) {
        // The data source goes before the columns, so that removing columns cannot make the view
        // ask for cells of an outline that is about to go.
        m_outlineView->setDataSource(nullptr);
        m_outlineView->removeAllTableColumns();
    }
    stopObservingOutlineNotifications();
    _sectionsDrawerOutlineWillChange();
    // Stays set until documentOutlineDidChange has bound the next outline and made this object the
    // data source again.
    m_flags.outlineInvalid = true;
    detachTextViewsFromModel();
    // The inspectors let go of the outline's objects before it goes.
    VAInspectorRegistry::sharedInspector()->updateInspectionSetNow();
}

void CVWindowController::detachTextViewsFromModel()
{
    // This window's own views leave the model's storages (which may outlive
    // them only as long as their document); another window detaches its own.
    m_noteItem = nullptr;
    // A view that has lost its layout manager is passed over by both tests.
    for (CVTextView *textView : {m_noteTextView, m_sectionTitleTextView}) {
        // A storage that is not a CVTextStorage did not come from the model and may stay. This
        // also makes the method harmless to repeat: after the first call the view holds a plain
        // storage and the second call skips it.
        if (textView && textView->layoutManager() && !dynamic_cast<CVTextStorage *>(textView->textStorage()))
            continue;
        if (textView && textView->layoutManager())
            textView->replaceTextStorage(platform::make<platform::TextStorage>().get());
    }
}

// Binds the current outline. Columns and document properties are set up before the data source, so
// the first load finds the columns in place. Nothing happens when the document still has no
// outline.
void CVWindowController::documentOutlineDidChange()
{
    CVOutline *o = outline();
    if (!o)
        return;
    // The rest of the rows change nothing unsaved: the mark says what it said before them.
    const bool markKept = m_takingMoreRows && m_flags.hasUnsavedMetadata;
    window(); // binding needs the views
    setWindowFrameAtOpen();
    // From here on the handlers are live, so the configuring and restoring below can already reach
    // editorDidChange and set the unsaved mark.
    startObservingOutlineNotifications();
    configureViewWithColumnsIncludeNoteColumnIncludeNonPrintingColumns(m_outlineView, true, true);
    configureViewWithDocumentProperties(m_outlineView);
    configureWindowWithDocumentPropertiesAndUpdateStackView();
    m_outlineView->setDataSource(this);
    m_flags.outlineInvalid = false;
    m_flags.canUnhoist = o->isHoisted();
    makeOutlineViewFirstResponder();
    synchronizeWindowTitleWithDocumentName();
    // With notes shown inline there is no note pane to fill.
    if (editorState() && !editorState()->notesDisplayedInline())
        _updateNoteView();
    _sectionsDrawerOutlineDidChange();
    restoreEditorStateAtOpen();
    // Comes after the restored editor state because that work may have set the unsaved mark. A
    // mark that was there before more rows arrived is put back just after.
    clearMetadataChanges();
    if (markKept)
        metadataChanged();
}

void CVWindowController::startObservingDocumentNotifications()
{
    // Starting twice must not leave two sets of callbacks, or each notification would be handled
    // twice.
    stopObservingDocumentNotifications();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The cast to void gives the address of the complete object. With several base classes the
    // same document has different addresses depending on the pointer's type, and senders only
    // match if both sides use the same one.
    const void *sender = dynamic_cast<const void *>(document());
    m_documentTokens.push_back(center.addObserver(this, m_documentOutlineWillChangeName, sender,
                                                  [this](const platform::Notification &) { documentOutlineWillChange(); }));
    m_documentTokens.push_back(center.addObserver(this, m_documentOutlineDidChangeName, sender,
                                                  [this](const platform::Notification &) { documentOutlineDidChange(); }));
    m_documentTokens.push_back(center.addObserver(this, m_documentWillSaveName, sender,
                                                  [this](const platform::Notification &) {
                                                      // Clearing comes second, so a mark set while
                                                      // documentWillSave runs is cleared as well.
                                                      documentWillSave();
                                                      clearMetadataChanges();
                                                  }));
}

void CVWindowController::stopObservingDocumentNotifications()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_documentTokens)
        center.removeObserver(token);
    m_documentTokens.clear();
}

// Needs an outline to name as sender and returns without observers when there is none. Called
// again after a swap, it first drops the tokens of the previous outline.
void CVWindowController::startObservingOutlineNotifications()
{
    stopObservingOutlineNotifications();
    CVOutline *o = outline();
    if (!o)
        return;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The address of the complete object again, for the same reason as with the document sender.
    const void *sender = dynamic_cast<const void *>(static_cast<platform::RefCounted *>(o));
    const void *documentSender = dynamic_cast<const void *>(document());
    // Registers a member function for one notification and files its token, so that
    // stopObservingOutlineNotifications can remove the whole set together.
    auto add = [&](const QString &name, const void *from, void (CVWindowController::*handler)(const platform::Notification &)) {
        m_outlineTokens.push_back(
            center.addObserver(this, name, from, [this, handler](const platform::Notification &n) { (this->*handler)(n); }));
    };
    // Sent by the document, yet filed with the outline tokens: while no outline is bound, a wish
    // to save is not handled here.
    m_outlineTokens.push_back(center.addObserver(this, m_documentWantsToSaveName, documentSender,
                                                 [this](const platform::Notification &) { _handleDocumentShouldSaveNotification(); }));
    add(CVOutlineWillChangeNotification, sender, &CVWindowController::outlineWillChange);
    add(CVOutlineDidChangeNotification, sender, &CVWindowController::outlineDidChange);
    add(CVOutlineItemDidChangeNotification, sender, &CVWindowController::itemDidChange);
    add(CVOutlineNoteDidChangeNotification, sender, &CVWindowController::noteDidChange);
    add(CVOutlineChildrenDidChangeNotification, sender, &CVWindowController::childrenDidChange);
    // The editor state is a sender of its own. Since its token goes with the outline's, a new
    // outline brings its own state under observation.
    if (CVEditorState *state = o->editorState())
        add(CVEditorDidChangeNotification, static_cast<const void *>(state),
            &CVWindowController::editorDidChange);
}

void CVWindowController::stopObservingOutlineNotifications()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_outlineTokens)
        center.removeObserver(token);
    m_outlineTokens.clear();
}

// Notices --------------------------------------------------------------------

CVTableColumn *CVWindowController::tableColumnAtIndex(int index, const char *operation) const
{
    // The view's columns follow the model's; a stale index names nothing.
    if (!m_outlineView || index < 0 || index >= int(m_outlineView->tableColumns().size())) {
        // The operation text serves the log alone. With three columns, a removal at index 5 logs
        // "Ignored column removal for column index 5 of 3 columns" and returns null, so callers
        // must test the result. Without a view the count is logged as 0.
        platform::log(QStringLiteral("Ignored %1 for column index %2 of %3 columns")
                                    .arg(QLatin1String(operation))
                                    .arg(index)
                                    .arg(m_outlineView ? int(m_outlineView->tableColumns().size()) : 0));
        return nullptr;
    }
    return m_outlineView->tableColumns()[size_t(index)].get();
}

// Closes an open cell edit before a column changes type, while the cell still matches the old
// type. Other operations need no preparation and return at once.
void CVWindowController::outlineWillChange(const platform::Notification &notification)
{
    if (notification.userInfo.value(CVOutlineChangeOperationKey).toString() != CVOutlineChangeColumnType)
        return;
    bool ok = false;
    const int index = notification.userInfo.value(CVOutlineChangeColumnIndexKey).toInt(&ok);
    CVTableColumn *tableColumn = ok ? tableColumnAtIndex(index, "column type change") : nullptr;
    // An edit in another column is left alone here; with no edit at all the editing column is null
    // and cannot match either.
    if (!tableColumn || tableColumn != m_outlineView->editingColumn())
        return;
    // Remembered so that outlineDidChange can open the same row again once the column has its new
    // type.
    m_rowEditingOnColumnTypeChange = m_outlineView->editingRow();
    platform::UndoManager *um = undoManager();
    // During undo or redo the open edit is dropped, not ended: committing its text would write a
    // fresh change into the model in the middle of the one being undone.
    if (um && (um->isUndoing() || um->isRedoing()))
        outlineViewAbortEditing();
    else
        outlineViewEndEditing();
}

void CVWindowController::_reloadColumnAtIndex(int index)
{
    if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column reload"))
        m_outlineView->reloadColumn(tableColumn);
}

// Brings the view up to date after a model change, choosing the work by the operation name in the
// notification. The model has already changed at this point while the view's columns have not, so
// the two counts can differ during adding and removing.
void CVWindowController::outlineDidChange(const platform::Notification &notification)
{
    CVOutline *o = outline();
    if (!o || !m_outlineView)
        return;
    const QVariantMap &info = notification.userInfo;
    const QString operation = info.value(CVOutlineChangeOperationKey).toString();
    bool hasIndex = false;
    const int index = info.value(CVOutlineChangeColumnIndexKey).toInt(&hasIndex);
    // A missing index reads as 0, which is a real column, so the flag decides whether a model
    // column is looked up. After a removal this is the column that moved into the gap, or null if
    // the last one went.
    CVColumn *modelColumn = hasIndex && index >= 0 && index < o->columnCount() ? o->columnAtIndex(index) : nullptr;
    // Branches that leave column positions and widths alone turn this off; the column branches
    // keep it on and refresh the ruler once at the end.
    bool rulerUpdate = true;

    if (operation == CVOutlineChangeAddColumn) {
        // An index equal to the number of view columns is allowed and appends. With three columns,
        // index 3 adds at the end, while 4 would leave a gap and is logged instead.
        if (modelColumn && index <= int(m_outlineView->tableColumns().size()))
            insertColumnIntoViewAtIndexLoadData(modelColumn, m_outlineView, index, true);
        else
            platform::log(QStringLiteral("Ignored a column added at index %1").arg(index));
        columnSortOrderChanged(true);
    } else if (operation == CVOutlineChangeRemoveColumn) {
        // The lookup rejects negative and too large values, so the conversion to unsigned cannot
        // wrap around.
        if (tableColumnAtIndex(index, "column removal"))
            m_outlineView->removeColumnAtIndex(unsigned(index));
        columnSortOrderChanged(true);
        m_outlineView->scheduleTile();
    } else if (operation == CVOutlineChangeMoveColumn) {
        const int from = info.value(CVOutlineChangeSourceIndexKey).toInt();
        const int to = info.value(CVOutlineChangeDestinationIndexKey).toInt();
        // Both ends are checked before the view is touched; one stale index leaves the column
        // order as it is.
        if (tableColumnAtIndex(from, "column move") && tableColumnAtIndex(to, "column move"))
            m_outlineView->moveColumnAtIndexToIndex(from, to);
    } else if (operation == CVOutlineColumnDidChange) {
        if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column change"); tableColumn && modelColumn) {
            updateTableColumnFromModelColumnForView(tableColumn, modelColumn, m_outlineView);
            m_outlineView->updatedColumns();
        }
        columnSortOrderChanged(true);
    } else if (operation == QLatin1String("outlineColumnDidChangeWidth")) {
        if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column width change")) {
            tableColumn->setWidth(info.value(QStringLiteral("newWidth")).toDouble());
            m_outlineView->sizeToFitManualColumnWidthChange(true);
        }
    } else if (operation == QLatin1String("outlineColumnDidChangeMinimumWidth")) {
        if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column minimum width change"); tableColumn && modelColumn)
            tableColumn->setMinimumWidth(modelColumn->minimumWidth());
    } else if (operation == QLatin1String("setIsEditable")) {
        const bool editable = info.value(QStringLiteral("isEditable")).toBool();
        m_outlineView->setCanChangeOutlineContent(editable);
        m_outlineView->setCanChangeOutlineStructure(editable);
        m_outlineView->setCanChangeOutlineStyle(editable);
        synchronizeWindowTitleWithDocumentName();
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeBackgroundColor) {
        m_outlineView->setBackgroundColor(o->backgroundColor());
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeAlternateColor) {
        m_outlineView->setAlternateColor(o->alternateColor());
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeGridColor) {
        m_outlineView->setHorizontalGridColor(o->horizontalGridColor());
        m_outlineView->setVerticalGridColor(o->verticalGridColor());
        _updateSectionTitleSeparatorColor();
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeColumnType) {
        // outlineWillChange closed only an edit in the changing column. One in another column may
        // still be open and is dropped before cells are replaced.
        m_outlineView->abortEditingIfNecessary();
        if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column type change"); tableColumn && modelColumn) {
            updateTableColumnFromModelColumnForView(tableColumn, modelColumn, m_outlineView);
            m_outlineView->reloadColumn(tableColumn);
            synchronizeSectionTitle();
            if (m_rowEditingOnColumnTypeChange) {
                // Moved into a local first: the row stays alive during the call, and the member no
                // longer holds it if opening the editor leads to another column change.
                platform::Ref<CVOutlineRow> row = std::move(m_rowEditingOnColumnTypeChange);
                outlineViewEditRowColumn(row.get(), tableColumn);
            }
        }
        // Cleared even when the column was not found, so a later type change cannot reopen a row
        // remembered from this one.
        m_rowEditingOnColumnTypeChange = nullptr;
        rulerUpdate = false;
    } else if (operation == CVOutlineColumnDidChangeStyle) {
        // The view is asked for its note column directly instead of by index. Other columns go
        // through the checked lookup.
        if (modelColumn && modelColumn->isNoteColumn()) {
            if (CVTableColumn *note = m_outlineView->noteTextColumn())
                note->setBackgroundColor(modelColumn->backgroundColor().value<QColor>());
        } else if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "column style change"); tableColumn && modelColumn) {
            tableColumn->setBackgroundColor(modelColumn->backgroundColor().value<QColor>());
        }
        rulerUpdate = false;
    } else if (operation == QLatin1String("changeNoteColumn") || operation == QLatin1String("changeOutlineColumn")) {
        // Gives a column a fresh cell prototype and reloads it. The column that takes over the
        // role also gets its editing settings, and for an outline column change it becomes the
        // view's outline column; the one losing the role needs neither.
        auto refresh = [&](int at, bool isNew) {
            CVTableColumn *tableColumn = tableColumnAtIndex(at, "note or outline column change");
            CVColumn *column = tableColumn && at < o->columnCount() ? o->columnAtIndex(at) : nullptr;
            if (!column)
                return;
            tableColumn->setDataCellPrototype(dataCellPrototypeForModelColumnInOutlineView(column, m_outlineView).get());
            if (isNew) {
                if (operation == QLatin1String("changeOutlineColumn"))
                    m_outlineView->setOutlineColumn(tableColumn);
                tableColumn->setShouldEditDynamically(column->typeCode() == 0);
                tableColumn->setShouldAllowRichText(column->typeCode() == 0);
            }
            m_outlineView->reloadColumn(tableColumn);
        };
        // The key is tested because a missing value would read as index 0 and refresh the first
        // column by mistake. The old column goes first, and either key may be absent.
        if (info.contains(QStringLiteral("oldColumnIndex")))
            refresh(info.value(QStringLiteral("oldColumnIndex")).toInt(), false);
        if (info.contains(QStringLiteral("newColumnIndex")))
            refresh(info.value(QStringLiteral("newColumnIndex")).toInt(), true);
    } else if (operation == QLatin1String("changeSummaryType")) {
        if (CVTableColumn *tableColumn = tableColumnAtIndex(index, "summary change"); tableColumn && modelColumn) {
            const CVSummary *summary = modelColumn->summaryClass();
            // There are three cases. Without a summary, values are allowed to show and parent rows
            // are editable; with the hidden summary nothing shows and parents are locked; with any
            // other summary the values show and parents are locked.
            tableColumn->setShouldShowSummaryValues(summary != CVHiddenSummary::shared());
            tableColumn->setCanEditNonLeafValues(!summary);
            m_outlineView->updateSummaryCellsInColumn(tableColumn);
        }
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeRootItem) {
        // The selection refers to rows under the old root, so it is dropped before the reload
        // replaces them.
        outlineViewDeselectAll();
        m_outlineView->reloadData();
        synchronizeWindowTitleWithDocumentName();
        m_flags.canUnhoist = o->isHoisted();
        // Hoisting from the sections list or a script, too: Hoist and Unhoist follow.
        platform::Toolbar::setAllNeedValidation();
        if (editorState() && editorState()->titleDisplayMode() == 0)
            configureWindowWithDocumentPropertiesAndUpdateStackView();
        rulerUpdate = false;
    } else if (operation == CVColumnSortOrderChanged) {
        columnSortOrderChanged(true);
        rulerUpdate = false;
    } else if (operation == CVOutlineChangeTitle) {
        synchronizeSectionTitle();
        rulerUpdate = false;
    } else {
        rulerUpdate = false; // compression and anything unknown: nothing
    }
    if (rulerUpdate)
        needsRulerViewUpdate();
}

void CVWindowController::editorDidChange(const platform::Notification &notification)
{
    // Any change of the editor state counts as unsaved, including operations not handled below and
    // changes that arrive while no view exists.
    metadataChanged();
    const QString change = notification.userInfo.value(CVEditorChangeOperationKey).toString();
    CVEditorState *state = editorState();
    if (state && m_outlineView) {
        if (change == CVEditorChangeStatusIndicator || change == CVEditorChangeColumnHeaderDisplayMode
            || change == CVEditorChangeInlineNotesSpanDocument) {
            configureViewWithDocumentProperties(m_outlineView);
        } else if (change == CVEditorChangeNoteHeight) {
            configureWindowWithDocumentPropertiesAndUpdateStackView();
        } else if (change == CVEditorChangeNotesDisplayedInline) {
            m_outlineView->setShouldDrawNotesInline(state->notesDisplayedInline());
            // The stack is arranged first, so that the pane is in place before the note is put
            // into it.
            configureWindowWithDocumentPropertiesAndUpdateStackView();
            if (!state->notesDisplayedInline())
                updateNoteView();
        } else if (change == CVEditorChangeFoldedEditingEnabled) {
            m_outlineView->setShouldDrawFolded(state->foldedEditingEnabled());
        } else if (change == CVEditorChangeTitleDisplayMode) {
            synchronizeWindowTitleWithDocumentName();
            configureWindowWithDocumentPropertiesAndUpdateStackView();
        }
    }
    VAInspectorRegistry::sharedInspector()->updateInspector();
}


void CVWindowController::itemDidChange(const platform::Notification &notification)
{
    metadataChanged();
    CVOutline *o = outline();
    auto *item = notification.userInfo.value(QStringLiteral("item")).value<CVItem *>();
    _sectionsDrawerItemDidChange(item);
    if (!o || !item || !m_outlineView)
        return;
    // The hoisted root has no row of its own; its text stands in the section title. An item
    // outside the hoisted part has no path and leaves the view alone.
    if (item == o->hoistedRootItem()) {
        synchronizeSectionTitle();
    } else if (ItemPath path = adjustedPathFromRootToItem(item); path && !path->isEmpty()) {
        m_outlineView->updateItemAtPath(*path);
    }
}

void CVWindowController::childrenDidChange(const platform::Notification &notification)
{
    CVOutline *o = outline();
    auto *item = notification.userInfo.value(QStringLiteral("item")).value<CVItem *>();
    _sectionsDrawerChildrenDidChange(item);
    if (!o || !m_outlineView)
        return;
    // Outside the hoisted rows, or the hoisted root itself: the top.
    ItemPath path = item ? adjustedPathFromRootToItem(item) : ItemPath(ItemList());
    // Outside the hoisted rows the rows added or removed are no children of the top's: no places.
    const QList<qsizetype> inserted =
        path ? notification.userInfo.value(CVOutlineInsertedChildIndexesKey).value<QList<qsizetype>>() : QList<qsizetype>();
    const QList<qsizetype> removed =
        path ? notification.userInfo.value(CVOutlineRemovedChildIndexesKey).value<QList<qsizetype>>() : QList<qsizetype>();
    // For an item outside the hoisted rows the path falls back to empty, which names the top, and
    // both index lists are empty. For the hoisted root the path is empty as well, but it is a real
    // match, so its index lists are passed on.
    m_outlineView->updateChildrenOfItemAtPath(path.value_or(ItemList()), inserted, removed);
}

void CVWindowController::noteDidChange(const platform::Notification &notification)
{
    auto *item = notification.userInfo.value(QStringLiteral("item")).value<CVItem *>();
    // The first test matters after a detach: a notification without an item would otherwise equal
    // the cleared note item.
    if (item && item == m_noteItem.get())
        updateNoteView();
}

// Climbs from the item through its parents to the hoisted root and collects the rows in top-down
// order, leaving the root out. In a chain A, B, C, D hoisted at B, item D gives C, D and item B
// gives an empty path. Item A never meets B on its way up and gives no path, which callers must
// tell apart from an empty one.
CVWindowController::ItemPath CVWindowController::adjustedPathFromRootToItem(CVItem *item) const
{
    CVOutline *o = outline();
    if (!o || !item)
        return std::nullopt;
    CVItem *top = o->hoistedRootItem();
    ItemList path;
    for (CVItem *row = item; row; row = row->parent()) {
        if (row == top)
            return path;
        path.prepend(row);
    }
    return std::nullopt;
}

// The focus widget is the application's, so a title being edited in another window matches neither
// test and answers false here.
bool CVWindowController::isEditingColumnTitleOrSectionTitle() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (m_sectionTitleTextView && focus == m_sectionTitleTextView)
        return true;
    CVHeaderView *header = m_outlineView ? m_outlineView->_headerViewField() : nullptr;
    return header && header->isAncestorOf(focus);
}

void CVWindowController::_handleDocumentShouldSaveNotification()
{
    if (!isEditingColumnTitleOrSectionTitle())
        return;
    // Moving the focus ends the title edit, which commits it.
    makeOutlineViewFirstResponder();
    // If the field still has the focus, the edit did not end and its text is not in the model, so
    // the save is held back.
    if (isEditingColumnTitleOrSectionTitle())
        preventPendingSaveOperation();
}

// Document delegate ----------------------------------------------------------

bool CVWindowController::documentShouldSort(CVDocumentInterface *)
{
    // Sorting would move rows away under an open cell editor, so it waits while a row is being
    // edited. Without a view nothing stands in its way.
    return !m_outlineView || !m_outlineView->editingRow();
}

void CVWindowController::documentTitleWillUndoOrRedo(CVDocumentInterface *)
{
    // Unhoisting comes first because the title field shows the hoisted row's text as long as an
    // item is hoisted.
    if (CVOutline *o = outline())
        o->unhoistAll();
    editTitle();
}

void CVWindowController::documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *, CVItem *item,
                                                                      CVColumn *column, int changeType)
{
    // One undo step can touch many cells. Once an editor has been opened for the first matching
    // cell, the flag makes the remaining events pass without moving it.
    if (m_ignoreRemainingValueUndoRedoEvents || !item || !column)
        return;
    CVOutline *o = outline();
    // This combination opens an editor at once, in the section title when the cell belongs to the
    // hoisted root's outline column and in the row otherwise. Everything else is only queued
    // further down.
    if (changeType == 1 && column->typeCode() == 0) {
        if (o && item == o->hoistedRootItem() && column == o->outlineColumn())
            editTitle();
        else
            editItemColumn(item, column);
        m_ignoreRemainingValueUndoRedoEvents = true;
        return;
    }
    if (column->summaryClass() && item->hasChildren())
        return; // a summarised parent is never edited
    // A later event replaces the queued cell, so with several changes the last one is kept.
    m_cellToEditOnNextDisplay = std::make_unique<CVWindowCell>(CVWindowCell{platform::Ref<CVItem>(item), platform::Ref<CVColumn>(column)});
}

void CVWindowController::editItemColumn(CVItem *item, CVColumn *column)
{
    CVOutline *o = outline();
    if (!o || !item || !column || !m_outlineView)
        return;
    rehoistForItem(item); // the row must be visible to be edited
    // Notes are not edited as ordinary cells: the item is selected and scrolled into view, then
    // editNote takes over.
    if (column->isNoteColumn()) {
        m_outlineView->revealSelectAndScrollItemToVisible(item);
        editNote();
        return;
    }
    // Worked out after rehoisting, because the path is relative to the hoisted root and an earlier
    // one could be wrong or missing.
    ItemPath path = adjustedPathFromRootToItem(item);
    // The model column itself serves as the table column's identifier, so no index is needed here.
    // If either lookup fails, no edit starts.
    CVTableColumn *tableColumn = m_outlineView->tableColumnWithIdentifier(column);
    if (path && tableColumn)
        outlineViewEditItemAtPathColumn(*path, tableColumn);
}

// The autosave timer and the unsaved mark follow the edit state for synchronised documents too;
// what is withheld from those is the base class's edited mark.
void CVWindowController::setDocumentEdited(bool edited)
{
    if (CVOutline *o = outline()) {
        if (edited) {
            o->startAutosaveTimer();
            metadataChanged();
        } else {
            o->stopAutosaveTimer();
            clearMetadataChanges();
        }
    }
    if (isWindowLoaded())
        synchronizeWindowTitleWithDocumentName();
    // A synchronised document never shows the edited mark.
    if (documentSynchronizationIdentifier().isEmpty())
        VAToolbarWindowController::setDocumentEdited(edited);
}

// Window delegate -------------------------------------------------------------

void CVWindowController::windowDidBecomeMain()
{
    columnSortOrderChanged(true);
    queueSaveOpenDocuments();
    // The pointer may already rest on a row: its hover shows without a move.
    if (!m_outlineView)
        return;
    // The timer fires after this method has returned, and the view may be deleted by then. It is
    // both the timer's context, which drops the call, and a guarded pointer that can be tested.
    QPointer<CVOutlineView> view = m_outlineView;
    // A zero delay lets the activation finish first, so visibility and pointer position are read
    // as they are once the event loop runs again.
    QTimer::singleShot(0, view, [view] {
        if (!view || !view->isVisible())
            return;
        const QPoint local = view->mapFromGlobal(QCursor::pos());
        if (view->rect().contains(local))
            CVHoverDriver::shared().updateHoverFromPointInView(view, view->viewPointFromWidgetPoint(local));
    });
}

void CVWindowController::windowWillClose()
{
    if (isWindowLoaded())
        finishedLongOperationForWindow(window());
    _stopRecordingForDocument();
    columnSortOrderChanged(false);
}

// Returns the size the window should take so that the outline column ends at a page break. Only
// the width is adjusted, and only while the view tracks the scroll view's width; holding Alt
// leaves the proposal untouched.
QSize CVWindowController::windowWillResizeToSize(const QSize &proposed) const
{
    if (!isWindowLoaded() || !m_outlineView || !m_outlineView->isTrackingScrollviewWidth())
        return proposed;
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier)
        return proposed;
    CVTableColumn *column = m_outlineView->outlineColumn();
    if (!column)
        return proposed;
    // window() is not const because it may load the window. The check at the top has ruled that
    // out.
    const int currentWidth = const_cast<CVWindowController *>(this)->window()->width();
    const double c = column->width();
    // The column takes up the whole change in window width. With a 300 wide column, a 720 wide
    // window and 740 proposed, the column is asked to snap 320; if it answers 312, the window
    // becomes 312 - 300 + 720 = 732 wide.
    const double snapped = column->snapToPageBreak(c + proposed.width() - currentWidth);
    return QSize(int(std::lround(snapped - c + currentWidth)), proposed.height());
}

// Editing requests --------------------------------------------------------------

void CVWindowController::outlineViewEditItemAtPathColumn(const ItemList &path, CVTableColumn *column)
{
    if (!m_outlineView)
        return;
    // Rows are loaded on demand, so the item may have none yet; the second argument has it
    // created.
    CVOutlineRow *row = m_outlineView->rowForItemAtPathCreateIfNecessary(path, true);
    if (row)
        outlineViewEditRowColumn(row, column);
}

void CVWindowController::outlineViewAbortEditing()
{
    if (m_outlineView)
        m_outlineView->abortEditingIfNecessary();
}

void CVWindowController::outlineViewEndEditing()
{
    if (m_outlineView)
        m_outlineView->endEditing();
}

void CVWindowController::outlineViewEditRowColumn(CVOutlineRow *row, CVTableColumn *column)
{
    // No event is passed because the edit does not start from a click or key press. A missing row
    // or column makes the request a no-op.
    if (m_outlineView && row && column)
        m_outlineView->editRowColumnWithEvent(row, column, nullptr);
}

void CVWindowController::outlineViewSetFieldEditorSelectedRange(qsizetype location, qsizetype length)
{
    if (m_outlineView)
        m_outlineView->setFieldEditorSelectedRange(platform::Range(location, length));
}

void CVWindowController::outlineViewDeselectAll()
{
    if (m_outlineView)
        m_outlineView->deselectAll();
}



// ---- Diagnostics

void CVWindowController::logXMLRepresentation()
{
    // The label below marks the start and end of the dump, which makes a long document easy to
    // find in the log.
    CVOutline *o = outline();
    if (!o)
        return;
    const char *selector = "logXMLRepresentation:";
    platform::log(QStringLiteral("> %1").arg(QLatin1String(selector)));
    platform::log(QStringLiteral("xml:\n%1").arg(QString::fromUtf8(CVOutlineXML::xmlRepresentation(o))));
    platform::log(QStringLiteral("<  %1").arg(QLatin1String(selector)));
}

void CVWindowController::logGeometry()
{
    if (!m_outlineView || !m_outlineView->rootRow())
        return;
    // Only rows laid out so far: logging must not load the rest of a large outline.
    std::function<void(CVOutlineRow *, int)> logRow = [&logRow](CVOutlineRow *row, int depth) {
        // Two spaces per level, so a row at depth 3 is indented by six. The function calls itself
        // through the captured reference, which holds because all calls finish before the variable
        // goes out of scope.
        platform::log(QString(depth * 2, QLatin1Char(' ')) + row->debugDescription()
                      + QStringLiteral(" height:%1").arg(row->heightForAllComponents()));
        for (const platform::Ref<CVOutlineRow> &child : row->loadedChildren())
            logRow(child.get(), depth + 1);
    };
    logRow(m_outlineView->rootRow(), 0);
}
