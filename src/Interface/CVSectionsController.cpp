/*
 * Feeds a list view with the sections of an outline and turns what the user does in that list into
 * hoisting of the document. The view asks for rows, values and styles through the datasource
 * methods. A selection made in the list becomes the outline's hoisted items, while notifications
 * from the outline refresh rows or move the selection under a flag that stops the echo.
 * setOutline() has to come first, since it attaches the observers, the column and the data source.
 * Hovering during a drag hoists temporarily, with the earlier state saved so that it can be put
 * back.
 */
#include "Interface/CVSectionsController.h"

#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineCellHandles.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRowDragDestination.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/AppKit/VAToolbarItem.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "XML/CVXMLFormat.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QToolButton>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVSectionsController", text);
}

// Stands above the outline's root row in the sections view.
class FakeRoot : public platform::RefCounted {
};

// Observers are matched by this text, so the handler added in
// _startObservingOutlineNotifications() hears only what is posted under exactly this name.
const QString CVDocumentNameDidChangeNotificationName = QStringLiteral("CVDocumentNameDidChangeNotification");

// The attributes a section's title shows, in this order.
const QList<const VSStyleAttribute *> &displayAttributes()
{
    // Filled on the first call and not at program start, so the attribute pointers, which are set
    // up elsewhere, are not read while static objects are still being initialized.
    static const QList<const VSStyleAttribute *> attributes{
        VSFontFillColorStyleAttribute,          VSFontWeightStyleAttribute,
        VSFontItalicStyleAttribute,             VSBackgroundColorStyleAttribute,
        VSUnderlineStyleStyleAttribute,         VSUnderlinePatternStyleAttribute,
        VSUnderlineAffinityStyleAttribute,      VSUnderlineColorStyleAttribute,
        VSStrikethroughStyleStyleAttribute,     VSStrikethroughPatternStyleAttribute,
        VSStrikethroughAffinityStyleAttribute,  VSStrikethroughColorStyleAttribute,
        VSFontStrokeWidthStyleAttribute,        VSFontStrokeColorStyleAttribute,
    };
    return attributes;
}

// Values of the section list that never follow the document.
QVariant sectionOverride(const VSStyleAttribute *attribute, bool *overridden)
{
    *overridden = true;
    // Callers have to read the flag and not only the result: for an attribute that is not fixed
    // the result is an empty QVariant and the flag is false.
    if (attribute == static_cast<const VSStyleAttribute *>(CVItemChildIndentationStyleAttribute))
        return double(CVSectionsController::ChildIndentation);
    // An attribute is recognized by its address. The casts bring the pointers to one type, which a
    // braced list in a range loop needs.
    for (const VSStyleAttribute *fixed :
         {static_cast<const VSStyleAttribute *>(CVPreItemSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemPreChildrenSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVPostItemSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemForcePageBreakStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemHandleDrawingModeAttribute)}) {
        if (attribute == fixed)
            return attribute->defaultValue();
    }
    *overridden = false;
    return {};
}

// A list of CVItem pointers does not convert to a list of base class pointers, so each one is
// converted by itself; order and duplicates are kept.
CVOutlineViewDatasourceProtocol::ItemList asList(const QList<CVItem *> &rows)
{
    CVOutlineViewDatasourceProtocol::ItemList items;
    for (CVItem *row : rows)
        items.append(row);
    return items;
}

// The section title cell: drawn a point lower than a topic's.
class SectionsTextFieldCell : public CVLiveTextFieldCell {
public:
    using CVLiveTextFieldCell::CVLiveTextFieldCell;
    // Only the frame handed on for drawing moves: one at y 40 is drawn from y 41 with its size
    // unchanged. The rectangle the caller holds stays as it was.
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override
    {
        CVLiveTextFieldCell::drawWithFrameInViewRowColumn(painter, frame.translated(0, 1), view, row, column);
    }
};

// The outline cell of section rows; its heading cell is a section title cell,
// lifted 2 points beside a title with text.
class SectionsOutlineCell : public CVOutlineCell {
public:
    // The heading uses the same cell class as the title, so both get the same one point shift when
    // they are drawn.
    platform::Ref<CVLiveTextFieldCell> makeHeadingCell() const override
    {
        return platform::make<SectionsTextFieldCell>(QString());
    }
    // The cell's own drawing adds a point again, so the visible lift is one point: a heading
    // rectangle at y 10 is returned as y 8 and drawn from y 9. With an empty title, or a title
    // cell of another class, the rectangle stays as the base class computed it.
    QRectF headingRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) override
    {
        QRectF rect = CVOutlineCell::headingRectForBoundsInView(bounds, view);
        auto *title = dynamic_cast<CVLiveTextFieldCell *>(titleCell());
        if (title && title->textStorage() && title->textStorage()->length() > 0)
            rect.translate(0, -2);
        return rect;
    }
};

// The selected rows in list order; rows not loaded yet are loaded first.
CVOutlineViewDatasourceProtocol::ItemList sortedSelection(CVOutlineView *view)
{
    for (platform::RefCounted *item : view->selectedItems())
        view->rowForItemCreateIfNecessary(item, true);
    return view->sortedSelectedItems();
}

} // namespace

CVSectionsController::CVSectionsController(QObject *parent)
    : QObject(parent), m_fakeRoot(platform::make<FakeRoot>())
{
    // The two views are made apart here; setOutline() puts the outline view into the scroll view
    // when it is first given an outline.
    m_outlineScrollView = new CVScrollView;
    m_outlineScrollView->setObjectName(QStringLiteral("sectionsScrollView"));
    m_outlineView = new CVOutlineView(QRectF(0, 0, 180, 200));
    m_outlineView->setObjectName(QStringLiteral("sectionsOutlineView"));
    // Beside the document's own outline, a reader must hear which list this is.
    m_outlineView->setAccessibleName(QCoreApplication::translate("CVSectionsController", "Sections"));
    // The plain pointer cannot tell that the window has destroyed the view. outlineView() and the
    // destructor ask this guard before they use it.
    m_outlineViewGuard = m_outlineView;
    // Has to exist before an outline is set, because _setupOutlineViewAndLoadData() hands this
    // menu to the outline cell.
    buildActionsMenu();
    m_outlineView->setAllowOnlyDragOnFirstMouse(true);
    m_outlineView->setLeftMarginWidth(0);
    m_outlineView->setUsesRuler(false);
    m_outlineScrollView->setDelegate(this);
    _validateUI();
}

// Null once the view has been destroyed together with its window, so callers have to test the
// result.
CVOutlineView *CVSectionsController::outlineView() const
{
    return m_outlineViewGuard ? m_outlineView : nullptr;
}

CVSectionsController::~CVSectionsController()
{
    // Observers go first: clearing the temporary hoisting changes the outline, and its
    // notifications must not reach an object that is being taken down. The false keeps the main
    // view's selection and scroll position as they are.
    _stopObservingOutlineNotifications();
    _clearTemporaryHoisting(false);
    if (!m_outlineViewGuard)
        m_outlineView = nullptr; // went with its window
    // The view can outlive this controller, and it must not go on asking a data source that is
    // gone.
    if (m_outlineView)
        m_outlineView->setDataSource(nullptr);
    // A scroll view with a parent is deleted by that parent, as Qt's ownership has it; deleting it
    // here as well would free it twice.
    if (m_outlineScrollView && !m_outlineScrollView->parent())
        delete m_outlineScrollView.data();
    // The menu was made without a parent, so no other object deletes it.
    delete m_sectionActionsMenu;
}

void CVSectionsController::buildActionsMenu()
{
    m_sectionActionsMenu = new QMenu(localized("Sections Action Menu"));
    m_sectionActionsMenu->setObjectName(QStringLiteral("sectionActionsMenu"));
    // Each item carries its action text as data, which validateMenu() reads to decide whether the
    // item is enabled. The command itself is called through the member pointer, so the text plays
    // no part in running it.
    auto add = [this](const char *title, const char *action, void (CVSectionsController::*command)()) {
        QAction *item = m_sectionActionsMenu->addAction(localized(title));
        item->setData(QString::fromLatin1(action));
        connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return item;
    };
    // This title is only a starting value: validateMenu() sets it to Show or Hide for the section
    // in question whenever the menu is about to open.
    m_toggleSubsectionsAction = add("Show Subsections", "toggleChildrenAreSections:", &CVSectionsController::toggleChildrenAreSections);
    m_sectionActionsMenu->addSeparator();
    add("Cut", "cut:", &CVSectionsController::cut);
    add("Copy", "copy:", &CVSectionsController::copy);
    add("Paste", "paste:", &CVSectionsController::paste);
    add("Delete", "delete:", &CVSectionsController::deleteSection);
    add("Edit", "editTitle:", &CVSectionsController::editTitle);
    // Validated at opening, because the selection, the right-clicked row and the document can all
    // have changed since the menu was last shown.
    connect(m_sectionActionsMenu, &QMenu::aboutToShow, this, [this] { validateMenu(m_sectionActionsMenu); });
}

CVItem *CVSectionsController::asRow(Item *item) const
{
    // Null for the fake root, for null and for an object that is no CVItem, such as a column.
    // Callers can therefore filter a mixed list with this one test.
    return item == m_fakeRoot.get() ? nullptr : dynamic_cast<CVItem *>(item);
}

// The row standing for a parent in the list: the hoisted root for the top.
CVItem *CVSectionsController::parentRow(Item *item) const
{
    CVItem *row = asRow(item);
    if (row)
        return row;
    // While the document is hoisted this is the hoisted row and not the document's root, so a
    // section added or pasted at the top level lands inside the part being shown.
    return m_outline ? m_outline->hoistedRootItem() : nullptr;
}

// Binding ------------------------------------------------------------------------

void CVSectionsController::setWindowController(CVWindowController *controller)
{
    // Has to be worked out before the member is overwritten. Replacing one controller by another
    // does not count as detaching.
    const bool detaching = m_windowController && !controller;
    m_windowController = controller;
    if (detaching) {
        m_outlineView->setContextMenuPolicy(Qt::DefaultContextMenu);
        // The window controller is already null here, so clearing puts back the outline's hoisting
        // and leaves the main view alone.
        _clearTemporaryHoisting(false);
    }
}

void CVSectionsController::setOutline(CVOutline *outline)
{
    // Setting the same outline again must not reload the list or disturb its selection.
    if (outline == m_outline.get())
        return;
    // This drops every token held, so it has to run before the new observers are added; the other
    // way round it would remove the new ones too.
    _stopObservingOutlineNotifications();
    m_outline = platform::Ref<CVOutline>(outline);
    _startObservingOutlineNotifications();
    if (m_outlineScrollView->documentView() != m_outlineView)
        m_outlineScrollView->setDocumentView(m_outlineView);
    if (m_outline) {
        _setupOutlineViewAndLoadData(true);
    } else {
        // Without an outline there is nothing to show. Taking away the source and the columns
        // keeps the view from asking for rows of the earlier outline.
        m_outlineView->setDataSource(nullptr);
        m_outlineView->removeAllTableColumns();
    }
    _configureSectionsViewWithDocumentProperties();
    // The settings from here on make the list one for navigating and arranging: contents and
    // styles cannot be changed in it, while its structure can if the document is editable.
    m_outlineView->setShouldDrawFolded(true);
    m_outlineView->setCanChangeOutlineContent(false);
    m_outlineView->setCanSelectOutlineContent(false);
    m_outlineView->setDrawsGradientSelection(true);
    m_outlineView->setSelectsOnRightMouseDown(false);
    m_outlineView->setSelectsPastedRows(false);
    m_outlineView->setIsStatusVisible(false);
    m_outlineView->setCanChangeOutlineStyle(false);
    // The Format menu acts on the document's outline while the list has the focus.
    m_outlineView->setPassesStyleCommandsOn(true);
    // Comes after loading, because the columns and cells made there carry the common section
    // handles, and the root row needs its own.
    _setRowHandlesForRootRow();
}

void CVSectionsController::_configureSectionsViewWithDocumentProperties()
{
    if (!m_outline)
        return;
    m_outlineView->setBackgroundColor(m_outline->backgroundColor());
    // validateAction() and createSection() read this setting back from the view, so in a document
    // that is not editable they refuse to add or delete sections.
    m_outlineView->setCanChangeOutlineStructure(m_outline->isEditable());
}

void CVSectionsController::_setupOutlineViewAndLoadData(bool load)
{
    m_outlineView->setHeaderView(nullptr);
    m_outlineView->setCornerView(nullptr);
    // The view has no data source while its old columns are taken away, so it cannot ask this
    // controller for values in between. The source is set again before the new column is built.
    m_outlineView->setDataSource(nullptr);
    m_outlineView->removeAllTableColumns();
    m_outlineView->setDataSource(this);
    CVColumn *modelColumn = m_outline->outlineColumn();
    platform::Ref<CVTableColumn> column = CVTableColumn::createOutlineColumn(m_outlineView);
    column->setEditable(false);
    column->setTitle(m_outline->outlineTitle() ? m_outline->outlineTitle()->string() : QString());
    // The view's column is tied to the model's by this identifier. The datasource methods cast the
    // column they receive to CVColumn and answer with nothing when that fails.
    column->setIdentifier(modelColumn);
    auto title = platform::make<SectionsTextFieldCell>(QString());
    // The outline may have no outline column. The list still gets its one column then, only
    // without the model's alignment, formatter and colors.
    if (modelColumn) {
        title->setAlignment(platform::TextAlignment(int(modelColumn->alignment())));
        title->setFormatter(modelColumn->formatter());
    }
    auto outlineCell = platform::make<SectionsOutlineCell>();
    outlineCell->setTitleCell(title.get());
    // These handles are for ordinary sections; _setRowHandlesForRootRow() replaces them on the
    // root row afterwards.
    outlineCell->setHandles(sectionHandles());
    outlineCell->setTitleCellVerticalAlignment(1);
    outlineCell->setMenu(m_sectionActionsMenu);
    column->setDataCellPrototype(outlineCell.get());
    column->setShouldEditDynamically(false);
    column->setShouldAllowRichText(false);
    if (modelColumn) {
        column->setBackgroundColor(modelColumn->backgroundColor().value<QColor>());
        column->setUsesFieldEditor(modelColumn->usesFieldEditor());
        column->setAlignment(int(modelColumn->alignment()));
        column->setCanEditNonLeafValues(!modelColumn->summaryClass());
    }
    column->setShouldShowSummaryValues(true);
    column->setCanBeRemoved(false);
    column->setIsNoteColumn(false);
    m_outlineView->setOutlineColumn(column.get());
    m_outlineView->insertColumnAtIndexLoadData(column.get(), 0, load);
    m_outlineView->setShouldEditOnFirstMouse(false);
    m_outlineView->setIsTrackingScrollviewWidth(true);
    m_outlineView->updatedColumns();
    // The view knows its actions by these texts alone: a double click leads to
    // doubleClickAction(), and hovering during a drag to _hoistHoverRow(), which starts the
    // temporary hoisting.
    m_outlineView->setTarget(this);
    m_outlineView->setDoubleAction(QStringLiteral("doubleClickAction:"));
    m_outlineView->setHoverAction(QStringLiteral("_hoistHoverRow:"));
    if (load)
        m_outlineView->reloadData();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // A changed column type runs this method again without _stopObservingOutlineNotifications().
    // If the old token stayed, each selection change would be handled twice.
    if (m_selectionToken)
        center.removeObserver(m_selectionToken);
    m_selectionToken = center.addObserver(this, CVOutlineViewSelectionDidChangeNotification,
                                          static_cast<const void *>(m_outlineView),
                                          [this](const platform::Notification &) { _outlineViewSelectionDidChange(); });
}

void CVSectionsController::_startObservingOutlineNotifications()
{
    if (!m_outline)
        return;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The cast to void gives the address of the whole object, the same one whichever base class a
    // pointer names. The sender is passed as a bare address, so a pointer to an inner base could
    // fail to match.
    const void *sender = dynamic_cast<const void *>(static_cast<platform::RefCounted *>(m_outline.get()));
    // A notification without an item gives null here, which the handlers test for.
    auto itemOf = [](const platform::Notification &n) { return n.userInfo.value(QStringLiteral("item")).value<CVItem *>(); };
    m_outlineTokens.push_back(center.addObserver(this, CVOutlineDidChangeNotification, sender,
                                                 [this](const platform::Notification &n) { _outlineDidChange(n); }));
    m_outlineTokens.push_back(center.addObserver(this, CVOutlineItemDidChangeNotification, sender,
                                                 [this, itemOf](const platform::Notification &n) { _itemDidChange(itemOf(n)); }));
    m_outlineTokens.push_back(center.addObserver(this, CVOutlineChildrenDidChangeNotification, sender,
                                                 [this, itemOf](const platform::Notification &n) {
                                                     // Index lists missing from the notification arrive
                                                     // as empty ones, so the view is then told of the
                                                     // changed parent without any particular places.
                                                     _childrenDidChange(
                                                         itemOf(n), n.userInfo.value(CVOutlineInsertedChildIndexesKey).value<QList<qsizetype>>(),
                                                         n.userInfo.value(CVOutlineRemovedChildIndexesKey).value<QList<qsizetype>>());
                                                 }));
    // The root row stands for the document, so a new document name refreshes that row and gives
    // its cell the document icon again. An outline without a document has no name to watch.
    if (m_outline->document()) {
        const void *document = dynamic_cast<const void *>(m_outline->document());
        m_outlineTokens.push_back(center.addObserver(this, CVDocumentNameDidChangeNotificationName, document,
                                                     [this](const platform::Notification &) {
                                                         _updateOutlineTitle();
                                                         _setRowHandlesForRootRow();
                                                     }));
    }
}

void CVSectionsController::_stopObservingOutlineNotifications()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    for (auto token : m_outlineTokens)
        center.removeObserver(token);
    m_outlineTokens.clear();
    // This token belongs to the list's own selection and not to the outline, yet it goes too.
    // _setupOutlineViewAndLoadData() adds it again for the next outline; the zero tells it that
    // there is nothing to remove.
    if (m_selectionToken) {
        center.removeObserver(m_selectionToken);
        m_selectionToken = 0;
    }
}

CVOutlineCellHandles *CVSectionsController::sectionHandles()
{
    // Made once, on the first call, and shared by all controllers. Collapsed and expanded rows
    // have the same image, because a section that shows subsections is reported as expanded at all
    // times.
    static platform::Ref<CVOutlineCellHandles> handles = [] {
        auto made = platform::make<CVOutlineCellHandles>();
        VAImage *leaf = VAImage::imageNamedInBundle(QStringLiteral("SectionRowHandle"));
        VAImage *parent = VAImage::imageNamedInBundle(QStringLiteral("SectionWithChildrenRowHandle"));
        made->setHandleImageType(leaf, CVOutlineCellHandles::LeafHandle);
        made->setHandleImageType(parent, CVOutlineCellHandles::CollapsedHandle);
        made->setHandleImageType(parent, CVOutlineCellHandles::ExpandedHandle);
        return made;
    }();
    return handles.get();
}

void CVSectionsController::_setRowHandlesForRootRow()
{
    // Every outline file has the outline type's icon here.
    auto handles = platform::make<CVOutlineCellHandles>();
    VAImage *icon = VAImage::imageNamedInBundle(QStringLiteral("OutlineDocumentIcon"));
    // All three types get the same icon, so the root row looks the same whichever of them it is
    // drawn with.
    for (int type = 0; type < 3; ++type)
        handles->setHandleImageType(icon, type);
    // The member holds a reference, because the cell is given only a bare pointer and the local
    // one ends with this call.
    m_rootHandles = handles;
    if (!m_outline)
        return;
    // The row is made if the view has none yet; otherwise the handles would have no cell to go to.
    // Only this row's cell is changed.
    if (CVOutlineRow *row = m_outlineView->rowForItemCreateIfNecessary(m_outline->rootItem(), true)) {
        if (auto *cell = dynamic_cast<CVOutlineCell *>(row->outlineCell()))
            cell->setHandles(m_rootHandles.get());
        m_outlineView->setNeedsDisplayInRow(row);
    }
}

// Editor state ----------------------------------------------------------------------

void CVSectionsController::restoreEditorState()
{
    if (!m_outline)
        return;
    if (CVEditorState *state = m_outline->editorState())
        m_outlineScrollView->scrollClipViewToPoint(QPointF(0, state->drawerScrollPosition()));
    // The hoisted row may be a topic that the list does not show, so the walk goes up to the
    // nearest row that is a section. If there is none the walk ends at null and the root is
    // selected instead. With nothing hoisted the hoisted root is the root itself, and the walk is
    // skipped.
    CVItem *row = m_outline->hoistedRootItem();
    if (row != m_outline->rootItem()) {
        while (row && !row->isSection())
            row = row->parent();
    }
    // Selected under the flag, since an ordinary selection would hoist the section found here and
    // lose a deeper hoisting that is in force.
    _selectSectionElsewhere(row ? row : m_outline->rootItem());
}

void CVSectionsController::documentWillSave()
{
    // Runs before anything is stored, so that a hoisting that only belongs to a drag in progress
    // does not end up in the file. The main view gets its selection and scroll position back as
    // well.
    _clearTemporaryHoisting(true);
    // The position is stored as a whole number without sign: 12.7 becomes 12. A negative value is
    // raised to zero first, because converting it directly is undefined in C++.
    if (m_outline && m_outline->editorState())
        m_outline->editorState()->setDrawerScrollPosition(quint32(std::max(0.0, m_outlineView->visibleRect().y())));
}

void CVSectionsController::scrollViewWillScrollToPoint(CVScrollView *scrollView, const QPointF &point)
{
    if (scrollView != m_outlineScrollView || !m_outline || !m_windowController)
        return;
    CVEditorState *state = m_outline->editorState();
    // Rounded just as documentWillSave() does it: with 12 stored, moving from 12.2 to 12.8 is no
    // change, while 13.0 is. Scrolling to the stored position, as restoreEditorState() does,
    // therefore does not mark the document.
    if (state && quint32(std::max(0.0, point.y())) != state->drawerScrollPosition())
        m_windowController->metadataChanged();
}

// Selection and hoisting ------------------------------------------------------------

void CVSectionsController::_selectSectionElsewhere(CVItem *item)
{
    // The former value is put back instead of false, so that a call made inside another one does
    // not lift the outer protection. The flag covers only handlers that run while
    // setSelectedItems() is at work.
    const bool saved = m_flags.selectionChangeWasInitiatedElsewhere;
    m_flags.selectionChangeWasInitiatedElsewhere = true;
    m_outlineView->setSelectedItems(item ? ItemList{item} : ItemList());
    m_flags.selectionChangeWasInitiatedElsewhere = saved;
}

void CVSectionsController::_outlineViewSelectionDidChange()
{
    if (m_flags.selectionChangeWasInitiatedElsewhere || !m_outline)
        return;
    // In the order the list shows them.
    QList<CVItem *> rows;
    // The fake root is left out, and the order matters, because the hoisted items are passed on in
    // the order collected here.
    for (Item *item : sortedSelection(m_outlineView)) {
        if (CVItem *row = asRow(item))
            rows.append(row);
    }
    _setHoistedItems(rows);
    // An empty selection means the whole document, so the root row is selected to show that. This
    // call is not under the flag: if the handler runs again it finds the root as its one row,
    // clears the hoisting once more and ends.
    if (rows.isEmpty())
        m_outlineView->setSelectedItems({m_outline->rootItem()});
}

void CVSectionsController::_setHoistedItems(const QList<CVItem *> &items)
{
    if (!m_outline)
        return;
    // The root alone stands for the whole document, which the outline expresses as no hoisted
    // items. Other lists are passed on as they are: two selected sections A and B hoist both.
    if (items.size() == 1 && items.first() == m_outline->rootItem())
        m_outline->setHoistedItems({});
    else
        m_outline->setHoistedItems(items);
    _validateUI();
}

void CVSectionsController::_outlineDidChange(const platform::Notification &notification)
{
    const QString operation = notification.userInfo.value(CVOutlineChangeOperationKey).toString();
    if (!m_outline)
        return;
    if (operation == CVOutlineChangeRootItem) {
        // Starts at the last hoisted row and climbs to one whose parent shows its children as
        // sections. With C in B in A, where A shows sections and B does not, C fails because of B,
        // and B is chosen because of A. The root has no parent, so a walk without a match ends at
        // null and selects the root.
        CVItem *row = m_outline->hoistedItems().isEmpty() ? nullptr : m_outline->hoistedItems().last();
        while (row && !(row->parent() && row->parent()->childrenAreSections()))
            row = row->parent();
        _selectSectionElsewhere(row ? row : m_outline->rootItem());
    } else if (operation == CVOutlineChangeColumnType) {
        const int index = notification.userInfo.value(CVOutlineChangeColumnIndexKey).toInt();
        // The index comes with the notification and is checked against the current columns.
        // Changes to columns other than the outline column do not matter, since the list shows
        // only that one.
        CVColumn *column = index >= 0 && index < m_outline->columnCount() ? m_outline->columnAtIndex(index) : nullptr;
        if (column && column == m_outline->outlineColumn()) {
            // Editing has to end before the rebuild, which removes the column and the cell being
            // edited. The rebuild also brings new cells, so the root row's handles are set again
            // after it.
            m_outlineView->abortEditingIfNecessary();
            _setupOutlineViewAndLoadData(true);
            _setRowHandlesForRootRow();
        }
    } else if (operation == CVOutlineChangeTitle) {
        _updateOutlineTitle();
    }
}

void CVSectionsController::_updateOutlineTitle()
{
    if (!m_outline)
        return;
    // A path starts at the document's root, so the root row's own path is the root alone.
    m_outlineView->updateItemAtPath({m_outline->rootItem()});
}

void CVSectionsController::_itemDidChange(CVItem *item)
{
    if (!item || !m_outline || !item->isSection())
        return;
    // A row that was not made yet needs no refresh: it reads the item's present state when it is
    // made. That is why false is passed here.
    CVOutlineRow *row = m_outlineView->rowForItemCreateIfNecessary(item, false);
    if (!row)
        return;
    ItemPath path = outlineViewPathToItem(m_outlineView, item);
    if (!path)
        return;
    // Compares what the item should show with what the row shows now. If they agree, redrawing the
    // row is enough. If they differ, as when a row with three children begins to show them as
    // sections, its children in the list have to be rebuilt.
    const bool hasSectionChildren = item->childrenAreSections() && item->hasChildren();
    if (hasSectionChildren == row->hasChildren())
        m_outlineView->updateItemAtPath(*path);
    else
        m_outlineView->updateChildrenOfItemAtPath(*path);
}

void CVSectionsController::_childrenDidChange(CVItem *item, const QList<qsizetype> &inserted, const QList<qsizetype> &removed)
{
    if (!item || !m_outline)
        return;
    // Children of a row that does not show them as sections have no effect on the commands offered
    // here.
    if (item->childrenAreSections())
        _validateUI();
    // The sections shown are the row's children in their places, so rows added or removed keep theirs.
    if (ItemPath path = outlineViewPathToItem(m_outlineView, item))
        m_outlineView->updateChildrenOfItemAtPath(*path, inserted, removed);
}

void CVSectionsController::_validateUI()
{
    // The drawer's buttons ask validateAction() when the drawer validates.
}

// Display copies ---------------------------------------------------------------------

platform::Ref<CVTextStorage> CVSectionsController::_createDisplayValue(CVTextStorage *value, VSStyle *cellStyle) const
{
    // Builds a separate text for the list, so the document's own text is not changed. Its style is
    // a new one that takes over only the attributes in displayAttributes(); without a value or a
    // style the result is null.
    if (!value || !cellStyle)
        return nullptr;
    auto style = platform::make<VSStyle>(cellStyle->context());
    const QList<const VSStyleAttribute *> &attributes = displayAttributes();
    const VSStyleAttribute *fill = VSFontFillColorStyleAttribute;
    const VSStyleAttribute *strokeWidth = VSFontStrokeWidthStyleAttribute;
    const VSStyleAttribute *strokeColor = VSFontStrokeColorStyleAttribute;
    for (qsizetype i = attributes.size() - 1; i >= 0; --i) {
        const VSStyleAttribute *attribute = attributes.at(i);
        // Stroke width and stroke color are not copied. They only serve the choice of the fill
        // color below.
        if (attribute == strokeWidth || attribute == strokeColor)
            continue;
        QVariant v = cellStyle->valueForAttribute(attribute);
        // Outlined text may have a fill that can hardly be seen, and without its stroke it would
        // vanish from the list. With a stroke width above zero, a fill of alpha 0 and a stroke of
        // alpha 1, the stroke color becomes the fill. A fill of alpha 0.5 beside a stroke of alpha
        // 0.3 is kept.
        if (attribute == fill && cellStyle->valueForAttribute(strokeWidth).toDouble() > 0) {
            const QColor fillColor = v.value<QColor>();
            const QColor stroke = cellStyle->valueForAttribute(strokeColor).value<QColor>();
            if (fillColor.alphaF() < 1 && fillColor.alphaF() < stroke.alphaF())
                v = QVariant::fromValue(stroke);
        }
        style->setValueForAttribute(v, attribute);
    }
    // The new text takes the plain string with a single style, so attributes set on parts of the
    // original, attachments among them, do not come along.
    auto display = platform::make<CVTextStorage>(value->string(), style.get(), value->attributeMap());
    // The title keeps its attachments (icons of files, links) in their places.
    if (value->containsAttachments()) {
        const QString &string = value->string();
        display->beginEditing();
        // Each attachment sits at an object replacement character, U+FFFC. The string was copied
        // unchanged, so an index in the original holds for the copy. In a string with the
        // character at 1 and 3, the search sets both, finds nothing from 4 on and ends with -1.
        for (qsizetype i = string.indexOf(QChar(0xFFFC)); i >= 0; i = string.indexOf(QChar(0xFFFC), i + 1)) {
            if (platform::Ref<platform::TextAttachment> attachment = value->attributedString().attachmentAtIndex(i))
                display->addAttributeValueRange(platform::AttachmentAttributeName,
                                                platform::attachmentAttributeValue(attachment), platform::Range(i, 1));
        }
        display->endEditing();
    }
    return display;
}

CVObjectValue CVSectionsController::outlineViewObjectValueForColumnByItemCreate(CVOutlineView *, Item *column, Item *item,
                                                                               bool create)
{
    CVItem *row = asRow(item);
    auto *modelColumn = dynamic_cast<CVColumn *>(column);
    if (!row || !m_outline || !modelColumn)
        return {};
    const bool isRoot = row == m_outline->rootItem();
    // The root row has no title of its own in the column: it shows the outline's title. Other rows
    // show their value in the outline column.
    CVObjectValue value = isRoot ? CVObjectValue(m_outline->outlineTitle())
                                 : row->valueForColumnCreateHasValue(modelColumn, create, nullptr);
    if (value.isNone())
        return {};
    platform::Ref<CVTextStorage> text(value.textStorage());
    platform::Ref<VSStyle> cellStyle;
    if (text) {
        // A value's own base style need not follow its row: the cell style does.
        cellStyle = isRoot ? text->createFullRangeStyle() : row->createStyleForValueInColumn(modelColumn);
    } else {
        // A value that is not text is written out by its column and takes the row's style. The
        // style of this new text then serves as the cell style, so both branches go through the
        // same display copy.
        text = platform::make<CVTextStorage>(modelColumn->stringValueOfColumnValue(value), row->style(), nullptr);
        cellStyle = platform::Ref<VSStyle>(text->baseStyle());
    }
    platform::Ref<CVTextStorage> display = _createDisplayValue(text.get(), cellStyle.get());
    return display ? CVObjectValue(display.get()) : CVObjectValue();
}

std::optional<platform::AttributedString> CVSectionsController::outlineViewHeadingForItem(CVOutlineView *view, Item *item)
{
    CVItem *row = asRow(item);
    if (!row)
        return std::nullopt;
    const QString heading = row->heading();
    // Only a null heading means that there is none. An empty string that is not null goes on and
    // becomes an empty heading.
    if (heading.isNull())
        return std::nullopt;
    VSStyle *style = outlineViewStyleForItemDepth(view, item, 0);
    // The heading goes through the same display copy as the title, so color, weight and the stroke
    // rule match between the two.
    auto text = platform::make<CVTextStorage>(heading, style, nullptr);
    platform::Ref<CVTextStorage> display = _createDisplayValue(text.get(), style);
    return display->attributedString();
}

// Tree ------------------------------------------------------------------------------------

std::uint32_t CVSectionsController::capabilities() const
{
    // Names the optional messages this controller answers, among them the three dragging messages
    // that stop, start and settle the temporary hoisting.
    return ValidateAction | DidEndEditing | ShouldDragItems | DraggingEntered | DraggingExited | DraggingPerformed;
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::rootItemForOutlineView(CVOutlineView *)
{
    // The view does not show its root item as a row. Giving it the fake root makes the document's
    // root an ordinary row, the one that stands for the whole document.
    return m_fakeRoot.get();
}

int CVSectionsController::outlineViewNumberOfChildrenOfItem(CVOutlineView *, Item *item)
{
    // The fake root has one child, the document's root, or none while no outline is set.
    if (item == m_fakeRoot.get())
        return m_outline ? 1 : 0;
    CVItem *row = asRow(item);
    // A row's children are shown all together or not at all: a section with five children that are
    // no sections counts as a leaf here.
    return row && row->childrenAreSections() ? int(row->children().size()) : 0;
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewChildOfItemAtIndex(CVOutlineView *, Item *item,
                                                                                          int index)
{
    if (item == m_fakeRoot.get())
        return index == 0 && m_outline ? m_outline->rootItem() : nullptr;
    CVItem *row = asRow(item);
    if (!row || index < 0 || index >= int(row->children().size()))
        return nullptr;
    // A borrowed pointer: the parent row goes on owning the child. Whether children appear as
    // sections is decided by the count above, so only the range is checked here.
    return row->children()[size_t(index)].get();
}

bool CVSectionsController::outlineViewItemCanHaveExpansion(CVOutlineView *, Item *item, bool expanding)
{
    // Asked about collapsing, this answers no for every item, so rows cannot be folded in the
    // list. Subsections are hidden through the row's own setting instead, in
    // toggleChildrenAreSections().
    if (item == m_fakeRoot.get())
        return expanding;
    CVItem *row = asRow(item);
    return expanding && row && row->childrenAreSections();
}

bool CVSectionsController::outlineViewIsItemExpanded(CVOutlineView *, Item *item)
{
    if (item == m_fakeRoot.get())
        return true;
    CVItem *row = asRow(item);
    return row && row->childrenAreSections();
}

bool CVSectionsController::outlineViewIsNoteExpanded(CVOutlineView *, Item *)
{
    return false;
}

CVOutlineViewDatasourceProtocol::ItemPath CVSectionsController::outlineViewPathToItem(CVOutlineView *, Item *item)
{
    // An empty path and no path differ: the fake root has the empty one, while a row that is null
    // or belongs to another outline has none, and callers then leave the view alone.
    if (item == m_fakeRoot.get())
        return ItemList();
    CVItem *row = asRow(item);
    if (!row || !m_outline || row->outline() != m_outline.get())
        return std::nullopt;
    // The root is put first by hand and the steps below it follow: section B inside section A
    // gives root, A, B. The fake root is not part of a path.
    ItemList path{m_outline->rootItem()};
    for (CVItem *step : row->pathFromRoot())
        path.append(step);
    return path;
}

void CVSectionsController::outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *, Item *item, bool recursively)
{
    CVItem *row = asRow(item);
    // The fake root cannot be sorted, so a request for it is taken as one for the document's root.
    if (!row && m_outline)
        row = m_outline->rootItem();
    if (row)
        row->sortChildrenIfNeededRecursively(true, recursively);
}

void CVSectionsController::outlineViewStartQueuingNotifications(CVOutlineView *)
{
    // The outline does the queuing itself, so changes this controller listens for are held back
    // too until the flush.
    if (m_outline)
        m_outline->startQueuingNotifications();
}

void CVSectionsController::outlineViewFlushQueuedNotifications(CVOutlineView *)
{
    if (m_outline)
        m_outline->flushQueuedNotifications();
}

CVOutlineViewDatasourceProtocol::ItemList CVSectionsController::outlineViewTopItemsFromArray(CVOutlineView *,
                                                                                             const ItemList &items)
{
    // The outline is given model rows only; the fake root and foreign objects drop out here. The
    // same is done for the bottom items below.
    QList<CVItem *> rows;
    for (Item *item : items)
        if (CVItem *row = asRow(item))
            rows.append(row);
    return m_outline ? asList(m_outline->topItemsFromArray(rows)) : ItemList();
}

CVOutlineViewDatasourceProtocol::ItemList CVSectionsController::outlineViewBottomItemsFromArray(CVOutlineView *,
                                                                                                const ItemList &items)
{
    QList<CVItem *> rows;
    for (Item *item : items)
        if (CVItem *row = asRow(item))
            rows.append(row);
    return m_outline ? asList(m_outline->bottomItemsFromArray(rows)) : ItemList();
}

void CVSectionsController::outlineViewIncrementSortingDelay(CVOutlineView *)
{
    // The outline keeps a count, so delays can be nested; each increment needs its decrement
    // before sorting is free again.
    if (m_outline)
        m_outline->incrementTemporaryPostponeSortingCount();
}

void CVSectionsController::outlineViewDecrementSortingDelay(CVOutlineView *)
{
    if (m_outline)
        m_outline->decrementTemporaryPostponeSortingCount();
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::statusColumnIdentifierForOutlineView(CVOutlineView *)
{
    return m_outline ? m_outline->statusColumn() : nullptr;
}

// Messages this list never expects ------------------------------------------------------

void CVSectionsController::outlineViewSetObjectValueForColumnByItem(CVOutlineView *, const CVObjectValue &, Item *, Item *)
{
    // The list is set up with contents that cannot be changed and a column that cannot be edited
    // or removed, so the messages in this group are not expected from it.
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:setObjectValue:forColumn:byItem:");
}

void CVSectionsController::outlineViewSetStateForItemsColumn(CVOutlineView *, int, const ItemList &, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:setState:forItems:column:");
}

void CVSectionsController::outlineViewSetTitleForColumn(CVOutlineView *, const QString &, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:setTitle:forColumn:");
}

float CVSectionsController::outlineViewWidthOfColumnAtIndex(CVOutlineView *, int)
{
    // No return statement follows, so the rejection must not come back to this function. Replacing
    // it with a plain log call would leave the caller with an undefined value.
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:widthOfColumnAtIndex:");
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewCreateNewColumnAfterColumnWithIdentifier(
    CVOutlineView *, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:createNewColumnAfterColumnWithIdentifier:");
}

bool CVSectionsController::outlineViewRemoveColumn(CVOutlineView *, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:removeColumn:");
}

bool CVSectionsController::outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *, Item *, unsigned)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:moveColumnWithIdentifier:toIndex:");
}

CVOutlineViewDatasourceProtocol::Item *
CVSectionsController::outlineViewSplitItemColumnAtIndexAddNewItemToChildren(CVOutlineView *, Item *, Item *, unsigned, bool)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:splitItem:column:atIndex:addNewItemToChildren:");
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *,
                                                                                                          Item *, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:mergeableItemBeforeItem:fromColumn:");
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *,
                                                                                                          Item *, Item *,
                                                                                                          Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:mergeItem:withPreviousItem:inColumn:");
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *,
                                                                                                         Item *, Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:mergeableItemAfterItem:fromColumn:");
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewMergeItemWithNextItemInColumn(CVOutlineView *,
                                                                                                      Item *, Item *,
                                                                                                      Item *)
{
    VBRejectUnusedImplementation("CVSectionsController", "outlineView:mergeItem:withNextItem:inColumn:");
}

void CVSectionsController::takeValueForVariableIdentifier(const QVariant &, const QString &)
{
    VBRejectUnusedImplementation("CVSectionsController", "takeValue:forVariableIdentifier:");
}

void CVSectionsController::setContinuousSpellCheckingEnabled(bool)
{
    VBRejectUnusedImplementation("CVSectionsController", "setContinuousSpellCheckingEnabled:");
}

// Styles -------------------------------------------------------------------------------

VSStyleContext *CVSectionsController::styleContextForOutlineView(CVOutlineView *)
{
    return m_outline ? m_outline->styleContext() : nullptr;
}

VSStyle *CVSectionsController::outlineViewBaseStyle(CVOutlineView *)
{
    return m_outline ? m_outline->baseStyle() : nullptr;
}

VSStyle *CVSectionsController::outlineViewStyleForItemDepth(CVOutlineView *, Item *item, unsigned depth)
{
    // Only depth 0 has a style in this list; a request for the style of a deeper level gets null.
    if (depth != 0 || !m_outline)
        return nullptr;
    if (item == m_fakeRoot.get())
        return m_outline->baseStyle();
    CVItem *row = asRow(item);
    if (!row)
        return nullptr;
    if (row == m_outline->rootItem()) {
        // Kept until the next request, as an autoreleased answer would be.
        static platform::Ref<VSStyle> titleStyle;
        // One holder serves all controllers, so the pointer is good only until the next request
        // for a root row's style. A caller that keeps it longer has to take a reference of its
        // own.
        titleStyle = m_outline->outlineTitle() ? m_outline->outlineTitle()->createFullRangeStyle() : nullptr;
        return titleStyle.get();
    }
    return row->style();
}

VSStyle *CVSectionsController::outlineViewStyleForColumn(CVOutlineView *, Item *column)
{
    auto *modelColumn = dynamic_cast<CVColumn *>(column);
    return modelColumn ? modelColumn->style() : nullptr;
}

platform::Ref<VSStyle> CVSectionsController::outlineViewCreateStyleForItemColumn(CVOutlineView *, Item *item, Item *column)
{
    if (!m_outline)
        return nullptr;
    if (item == m_fakeRoot.get())
        return platform::Ref<VSStyle>(m_outline->baseStyle());
    CVItem *row = asRow(item);
    auto *modelColumn = dynamic_cast<CVColumn *>(column);
    return row && modelColumn ? row->createStyleForValueInColumn(modelColumn) : nullptr;
}

platform::Ref<VSStyle> CVSectionsController::outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                                     unsigned depth)
{
    VSStyle *style = outlineViewStyleForItemDepth(view, item, depth);
    if (!style)
        return nullptr;
    // The fixed values are written to the flattened copy, so the row's own style stays as the
    // document has it. They have to come after flattening, which fills the copy from the row.
    platform::Ref<VSStyle> flat = style->createFlattenedStyle();
    for (const VSStyleAttribute *attribute :
         {static_cast<const VSStyleAttribute *>(CVItemChildIndentationStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVPreItemSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemPreChildrenSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVPostItemSpaceStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemForcePageBreakStyleAttribute),
          static_cast<const VSStyleAttribute *>(CVItemHandleDrawingModeAttribute)}) {
        bool overridden = false;
        // The flag is not looked at, because sectionOverride() has a value for each of these six
        // attributes. The two lists have to stay in step: an attribute added only here would be
        // set to an empty value.
        flat->setValueForAttribute(sectionOverride(attribute, &overridden), attribute);
    }
    return flat;
}

QVariant CVSectionsController::outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute,
                                                                Item *item, unsigned)
{
    bool overridden = false;
    // The list's fixed spacing and indentation win over the document's style. Other attributes
    // come from the row's style at depth 0, whatever depth was asked for.
    QVariant value = sectionOverride(attribute, &overridden);
    if (overridden)
        return value;
    VSStyle *style = outlineViewStyleForItemDepth(view, item, 0);
    return style ? style->valueForAttribute(attribute) : QVariant();
}

CVSelection CVSectionsController::outlineViewCreateColumnTitleSelection(CVOutlineView *)
{
    return m_outline ? m_outline->createColumnTitleSelection() : CVSelection();
}

// Structure ---------------------------------------------------------------------------

static void nameUndoStep(CVOutline *outline, const char *name)
{
    platform::UndoManager *um = outline ? outline->undoManager() : nullptr;
    // A name belongs to an open undo group. With none open, as while registration is off, there is
    // no step to name.
    if (um && um->groupingLevel() > 0)
        um->setActionName(QCoreApplication::translate("CVSectionsController", name));
}

CVOutlineViewDatasourceProtocol::Item *CVSectionsController::outlineViewCreateChildOfItemAtIndexAddingBelow(
    CVOutlineView *, Item *parent, int index, bool addingBelow)
{
    CVItem *under = parentRow(parent);
    if (!under || !m_outline)
        return nullptr;
    platform::Ref<CVItem> row = m_outline->newItem();
    // Inserted before its default styles are set up, so that setupDefaultStyles() works on a row
    // that already has its parent and neighbors.
    under->insertChildItemAtIndex(row.get(), index);
    row->setupDefaultStyles(addingBelow);
    nameUndoStep(m_outline.get(), "Add Section");
    // The parent holds the new row from here on; the local reference ends with this call.
    return row.get();
}

void CVSectionsController::outlineViewMoveItemsToParentAtIndex(CVOutlineView *, const ItemList &items, Item *parent,
                                                               int index)
{
    if (!m_outline)
        return;
    QList<CVItem *> rows;
    for (Item *item : items)
        if (CVItem *row = asRow(item))
            rows.append(row);
    // The top level means the document's root here, unlike in parentRow(), which new and pasted
    // rows use and which gives the hoisted root.
    CVItem *to = asRow(parent);
    if (!to)
        to = m_outline->rootItem();
    m_outline->moveItemsToParentAtIndex(rows, to, index);
}

void CVSectionsController::outlineViewDeleteItems(CVOutlineView *, const ItemList &items)
{
    if (!m_outline)
        return;
    QList<CVItem *> rows;
    // The root row stands for the document and is left out, even when it is selected together with
    // sections.
    for (Item *item : items)
        if (CVItem *row = asRow(item); row && row != m_outline->rootItem())
            rows.append(row);
    // Taken before deleting, since the hoisted row may be among the deleted ones and lose its
    // parent. If A is hoisted and the only child of P, deleting A leaves P empty and the outline
    // is unhoisted. With nothing hoisted the root has no parent, and this step is skipped.
    platform::Ref<CVItem> hoistedParent(m_outline->hoistedRootItem() ? m_outline->hoistedRootItem()->parent() : nullptr);
    m_outline->deleteItems(rows);
    if (hoistedParent && !hoistedParent->hasChildren() && m_outline->isHoisted())
        m_outline->unhoist();
}

platform::UndoManager *CVSectionsController::undoManagerForOutlineView(CVOutlineView *)
{
    return m_outline ? m_outline->undoManager() : nullptr;
}

QStringList CVSectionsController::outlineViewAcceptedPasteboardTypes(CVOutlineView *)
{
    // The order is one of preference: pasting takes the first of these types that the pasteboard
    // offers.
    return {CVXMLItemPboardType, CV2ItemPboardType, CVExcelTabbedText1PboardType};
}

QStringList CVSectionsController::outlineViewWritableItemPasteboardTypes(CVOutlineView *)
{
    return CVOutlinePasteboard::writablePasteboardTypes();
}

bool CVSectionsController::outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &items,
                                                                 platform::Pasteboard *pasteboard,
                                                                 const QStringList &types)
{
    QList<CVItem *> rows;
    for (Item *item : items)
        if (CVItem *row = asRow(item))
            rows.append(row);
    return m_outline && CVOutlinePasteboard::writeItemsToPasteboardTypes(m_outline.get(), rows, pasteboard, types);
}

CVOutlineViewDatasourceProtocol::ItemList
CVSectionsController::outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
    CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
    bool discardStyles)
{
    if (!m_outline || !pasteboard)
        return {};
    QString type;
    const QStringList offered = pasteboard->types();
    // This list's order decides and not the pasteboard's: if the XML items and tabbed text are
    // both offered, the XML items are taken. With no match nothing is pasted and no undo step is
    // named.
    for (const QString &candidate : outlineViewAcceptedPasteboardTypes(view)) {
        if (offered.contains(candidate)) {
            type = candidate;
            break;
        }
    }
    if (type.isEmpty())
        return {};
    CVItem *under = parentRow(parent);
    // Stays empty for a paste command and is filled for a drop, which lets the paste code tell the
    // two apart.
    std::optional<platform::DragOperationMask> mask;
    if (info)
        mask = info->draggingSourceOperationMask();
    const QList<CVItem *> pasted = CVOutlinePasteboard::pasteItemsFromPasteboard(pasteboard, mask, type, under, child,
                                                                                 discardStyles);
    nameUndoStep(m_outline.get(), "Paste Items");
    return asList(pasted);
}

unsigned CVSectionsController::outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *,
                                                                                     platform::DraggingInfo *info,
                                                                                     Item *proposedItem, int)
{
    // Zero refuses the drop. The level of the fake root lies beside the document's own row, where
    // no section can go; elsewhere the operations the source allows are passed on unchanged.
    if (proposedItem == m_fakeRoot.get() || !info)
        return 0;
    return unsigned(info->draggingSourceOperationMask());
}

CVOutlineViewDatasourceProtocol::ItemList CVSectionsController::outlineViewShouldDragItems(CVOutlineView *,
                                                                                           const ItemList &items)
{
    // The root row stands for the document: it never moves, wherever it is in the selection.
    if (!m_outline)
        return {};
    // One root row among the items refuses the whole drag: with the root and two sections
    // selected, the two sections stay as well.
    for (Item *item : items) {
        if (item == m_outline->rootItem() || item == m_fakeRoot.get())
            return {};
    }
    return items;
}

CVOutlineViewDatasourceProtocol::AttachmentCellFactory
CVSectionsController::outlineViewAttachmentCellClassForAttachment(CVOutlineView *, platform::TextAttachment *)
{
    return nullptr;
}

QObject *CVSectionsController::outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *)
{
    return nullptr;
}

const void *CVSectionsController::applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *)
{
    // The address of the outline names the data behind the list, so lists of the same outline give
    // the same identifier.
    return m_outline.get();
}

// Commands and validation ---------------------------------------------------------------------

CVItem *CVSectionsController::_selectedSection() const
{
    const ItemList items = sortedSelection(m_outlineView);
    // With several sections selected this is the lowest one in the list. It is null when nothing
    // is selected.
    return items.isEmpty() ? nullptr : asRow(items.last());
}

CVItem *CVSectionsController::_actionSection() const
{
    // The right-clicked row comes first, because a right click does not select in this list: the
    // menu acts on the row under the pointer even while another one is selected.
    if (CVItem *row = asRow(m_outlineView->rightClickedItem()))
        return row;
    return _selectedSection();
}

bool CVSectionsController::validateAction(const QString &action)
{
    CVItem *section = _actionSection();
    const bool isRoot = m_outline && section == m_outline->rootItem();
    if (action == QLatin1String("copy:") || action == QLatin1String("cut:") || action == QLatin1String("delete:")
        || action == QLatin1String("paste:"))
        return !isRoot && section;
    // Beyond a section that is not the root, these also need a structure that may be changed.
    // deleteSection() tests itself with this action and not with the plain delete one.
    if (action == QLatin1String("deleteSection:") || action == QLatin1String("toggleChildrenAreSections:"))
        return section && !isRoot && m_outlineView->canChangeOutlineStructure();
    if (action == QLatin1String("editTitle:"))
        return m_outline && m_outline->isEditable();
    // Actions not named above are allowed here, while outlineViewValidateAction() refuses the ones
    // it does not know.
    return true;
}

bool CVSectionsController::outlineViewValidateAction(CVOutlineView *, const QString &action)
{
    static const QStringList gated{QStringLiteral("copy:"),         QStringLiteral("cut:"),
                                   QStringLiteral("delete:"),       QStringLiteral("deleteBackward:"),
                                   QStringLiteral("deleteForward:"), QStringLiteral("deleteItem:"),
                                   QStringLiteral("deselectAll:"),  QStringLiteral("paste:")};
    // These are refused only when the row concerned is the root; having no selection does not
    // refuse them.
    if (gated.contains(action))
        return !(m_outline && _actionSection() == m_outline->rootItem());
    // The view may add a row only while createSection() is at work, which sets this flag for as
    // long as it runs.
    if (action == QLatin1String("addItem:"))
        return m_flags.isCreatingSection;
    return false;
}

void CVSectionsController::validateMenu(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        const QString action = item->data().toString();
        // Separators carry no action text and keep their state.
        if (action.isEmpty())
            continue;
        if (action == QLatin1String("toggleChildrenAreSections:")) {
            CVItem *section = _actionSection();
            item->setText(section && section->childrenAreSections() ? localized("Hide Subsections")
                                                                     : localized("Show Subsections"));
        }
        item->setEnabled(validateAction(action));
    }
}

void CVSectionsController::createSection()
{
    if (!m_outline || !m_outlineView->canChangeOutlineStructure())
        return;
    // Has to be taken back on every way out, or the view would go on accepting the add action.
    // That is why the catch block resets it before passing the exception on.
    m_flags.isCreatingSection = true;
    try {
        // A selected section that shows subsections becomes the parent; one that does not gets the
        // new section as a sibling, so its own parent is taken. With the root or nothing selected
        // the hoisted root is the parent.
        CVItem *under = _selectedSection();
        if (!under || under == m_outline->rootItem())
            under = m_outline->hoistedRootItem();
        else if (!under->childrenAreSections())
            under = under->parent();
        int index = under ? int(under->children().size()) : 0;
        // The end of the parent's children is the default. For a sibling it is the place right
        // after the selected one: if that has index 1 among five children, the index changes from
        // 5 to 2.
        if (CVItem *selected = _selectedSection(); selected && selected->parent() == under)
            index = int(under->indexOfChild(selected)) + 1;
        Item *made = outlineViewCreateChildOfItemAtIndexAddingBelow(m_outlineView, under, index, true);
        // The hoisted root may be a plain topic whose children the list does not show. Without
        // this the new section would exist but not appear.
        if (made && m_outline->rootItem() != under && !under->childrenAreSections())
            under->setChildrenAreSections(true);
        // An ordinary selection, so the selection handler hoists the new section and the document
        // shows it.
        if (made)
            m_outlineView->setSelectedItems({made});
        editTitle();
    } catch (...) {
        m_flags.isCreatingSection = false;
        throw;
    }
    m_flags.isCreatingSection = false;
}

void CVSectionsController::deleteSection()
{
    if (!validateAction(QStringLiteral("deleteSection:"))) {
        platform::beep();
        return;
    }
    CVItem *section = _actionSection();
    // Goes through the datasource method, because that also unhoists when the hoisted part becomes
    // empty. The validation above has made sure that there is a section and that it is not the
    // root.
    outlineViewDeleteItems(m_outlineView, {section});
    nameUndoStep(m_outline.get(), "Delete");
}

void CVSectionsController::editTitle()
{
    if (!m_outline || !m_outline->isEditable()) {
        platform::beep();
        return;
    }
    // A right-clicked section is selected first, which also hoists it, so that the section to be
    // edited is the one the document shows.
    if (CVItem *section = _actionSection())
        m_outlineView->setSelectedItems({section});
    windowEditTitle();
}

void CVSectionsController::windowEditTitle()
{
    // The window's title editor takes it from here once it is shown.
}

void CVSectionsController::toggleChildrenAreSections()
{
    CVItem *section = _actionSection();
    if (!section || !m_outline || section == m_outline->rootItem())
        return;
    section->setChildrenAreSections(!section->childrenAreSections());
}

void CVSectionsController::cut()
{
    copy();
    // copy() has already beeped if there was nothing to copy, so this test keeps deleteSection()
    // from beeping again. It makes its own check of whether the structure may be changed.
    if (validateAction(QStringLiteral("cut:")))
        deleteSection();
}

void CVSectionsController::copy()
{
    if (!validateAction(QStringLiteral("copy:"))) {
        platform::beep();
        return;
    }
    platform::Pasteboard *pasteboard = platform::Pasteboard::generalPasteboard();
    // Takes the one section the command is for, not the whole selection; the check above rules out
    // null and the root.
    outlineViewCopyItemsToPasteboardTypes(m_outlineView, {_actionSection()}, pasteboard,
                                          CVOutlinePasteboard::writablePasteboardTypes());
}

void CVSectionsController::paste()
{
    if (!validateAction(QStringLiteral("paste:"))) {
        platform::beep();
        return;
    }
    CVItem *section = _actionSection();
    CVItem *parent = section ? section->parent() : nullptr;
    // The pasted sections become siblings right after the section: at index 2, pasting starts at
    // 3. The check above has ruled out the root, which has no parent. The null dragging info marks
    // this as a paste and not a drop.
    const int index = parent ? int(parent->indexOfChild(section)) + 1 : 0;
    outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        m_outlineView, platform::Pasteboard::generalPasteboard(), nullptr, parent, index, false);
}

void CVSectionsController::doubleClickAction()
{
    // Tested here so that a double click in a document that cannot be edited stays silent;
    // editTitle() would beep.
    if (m_outline && m_outline->isEditable())
        editTitle();
}

// Section pop-up ------------------------------------------------------------------------------

QString CVSectionsController::sectionMenuTitle(CVItem *row)
{
    QString title = row ? row->stringValueForOutlineColumn() : QString();
    // A menu item has a single line, so line feeds, carriage returns and the Unicode line and
    // paragraph separators each become a space. A carriage return with a line feed gives two.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title.replace(QChar(0x2028), QLatin1Char(' '));
    title.replace(QChar(0x2029), QLatin1Char(' '));
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Also reached for a null row. A title made up of spaces only is not empty and stays as it is.
    if (title.isEmpty())
        title = localized("Untitled Section");
    // Shortened in the middle past a screen-friendly length.
    constexpr int MaximumLength = 60;
    // A title of 60 units stays whole. From 61 on, the first 29 and the last 29 are kept around an
    // ellipsis, which gives 59.
    if (title.size() > MaximumLength)
        title = title.left(MaximumLength / 2 - 1) + QChar(0x2026) + title.right(MaximumLength / 2 - 1);
    return title;
}

int CVSectionsController::sectionMenuItemState(CVItem *row) const
{
    if (!m_outline || !row)
        return 0;
    CVItem *hoisted = m_outline->hoistedRootItem();
    // The root is checked only while nothing is hoisted, and it gets no mixed mark, although each
    // hoisted section lies below it.
    if (row == m_outline->rootItem())
        return hoisted == m_outline->rootItem() ? 1 : 0;
    if (row == hoisted)
        return 1;
    // Marks the sections above the hoisted one: with C hoisted inside B, C gives 1, B gives -1 and
    // a section beside them gives 0.
    if (hoisted && hoisted->isDescendantOfItem(row))
        return -1;
    return 0;
}

void CVSectionsController::_addSectionItemsToMenu(QMenu *menu)
{
    if (!m_outline)
        return;
    QAction *whole = menu->addAction(localized("Whole Document"));
    // The handler holds a reference, since the row may leave the outline between filling the menu
    // and choosing from it. _sectionsToolbarPopUpAction() then checks that the row still belongs.
    platform::Ref<CVItem> root(m_outline->rootItem());
    whole->setCheckable(true);
    whole->setChecked(sectionMenuItemState(root.get()) == 1);
    connect(whole, &QAction::triggered, this, [this, root] { _sectionsToolbarPopUpAction(root.get()); });
    menu->addSeparator();
    QList<CVItem *> children;
    for (const auto &child : m_outline->rootItem()->children())
        children.append(child.get());
    _addSectionItemsToMenu(children, menu);
}

void CVSectionsController::_addSectionItemsToMenu(const QList<CVItem *> &items, QMenu *menu)
{
    // Loaded once for all menus. If the image is missing the icon is empty, and such items have
    // neither a check mark nor a dash.
    static QIcon mixed = [] {
        VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("MixedStateDash"));
        return image ? image->icon() : QIcon();
    }();
    for (CVItem *row : items) {
        const QString title = sectionMenuTitle(row);
        QAction *item = new QAction(title, menu);
        platform::Ref<CVItem> keep(row);
        connect(item, &QAction::triggered, this, [this, keep] { _sectionsToolbarPopUpAction(keep.get()); });
        item->setData(QVariant::fromValue(static_cast<void *>(row)));
        const int state = sectionMenuItemState(row);
        // State 1 gives a check mark and 0 an unchecked item; -1 makes the item uncheckable and
        // shows the dash icon instead.
        item->setCheckable(state >= 0);
        item->setChecked(state == 1);
        if (state < 0)
            item->setIcon(mixed); // menus here have no mixed mark
        // Calls itself for the children and ends at rows that show no subsections, so the submenus
        // follow the nesting of the list.
        if (row->childrenAreSections() && row->hasChildren()) {
            auto *submenu = new QMenu(title, menu);
            item->setMenu(submenu);
            QList<CVItem *> children;
            for (const auto &child : row->children())
                children.append(child.get());
            _addSectionItemsToMenu(children, submenu);
        }
        menu->addAction(item);
    }
}

void CVSectionsController::_populateSectionsPopUpMenu(QMenu *menu)
{
    // The loop runs over a copy of the menu's actions, so removing them on the way does no harm.
    // Only actions the menu owns are deleted; others belong to another object.
    for (QAction *action : menu->actions()) {
        menu->removeAction(action);
        if (action->parent() == menu)
            delete action;
    }
    _addSectionItemsToMenu(menu);
}

QMenu *CVSectionsController::makeSelectSectionMenu(QWidget *parent)
{
    auto *menu = new QMenu(QString(QChar(0x00A7)), parent);
    menu->setObjectName(QStringLiteral("SelectSection"));
    // The menu starts empty and is filled anew at each opening, so titles and check marks are
    // those of the moment. The connection ends with the menu or with this controller, whichever
    // goes first.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { _populateSectionsPopUpMenu(menu); });
    return menu;
}

platform::ToolbarItem *CVSectionsController::makeSelectSectionToolbarItem(bool willBeInserted, bool labelsOnly, bool small)
{
    auto *item = new VAToolbarItem(QStringLiteral("SelectSection"));
    const QString label = localized("Sections");
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setToolTip(label);
    // There are three forms: a toolbar that shows only labels gets a text menu, any other toolbar
    // gets a button with a menu, and an item that is not inserted gets a button without one.
    if (willBeInserted && labelsOnly) {
        _buildSectionsTextModeMenu(item);
        return item;
    }
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("SelectSectionPullDown"));
    button->setText(QString(QChar(0x00A7)));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    if (willBeInserted) {
        if (small) {
            QFont font = button->font();
            // Has to happen before the size is taken below. A font of 10 points becomes 8.5.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            button->setFont(font);
        }
        // The button is the menu's parent, so the menu is deleted along with it.
        button->setMenu(makeSelectSectionMenu(button));
    }
    button->adjustSize();
    // The width is twice the natural height: a button 24 high becomes 48 by 24. Equal smallest and
    // largest sizes keep the toolbar from stretching it.
    const QSize size(2 * button->height(), button->height());
    button->resize(size);
    item->setView(button);
    item->setMinSize(size);
    item->setMaxSize(size);
    return item;
}

QMenu *CVSectionsController::_buildSectionsTextModeMenu(platform::ToolbarItem *item)
{
    auto *menu = new QMenu(item->label());
    menu->setObjectName(QStringLiteral("SelectSectionTextMode"));
    QPointer<QMenu> guard(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { _populateSectionsPopUpMenu(menu); });
    // The menu has no parent, so it is tied to the life of the toolbar item here. The guard covers
    // the case that the menu has been deleted earlier by something else.
    connect(item, &QObject::destroyed, menu, [guard] {
        if (guard)
            guard->deleteLater();
    });
    // Filled at once and not only at opening, so the menu has its entries as soon as the item
    // receives it.
    _populateSectionsPopUpMenu(menu);
    item->setMenu(menu);
    auto *form = new QAction(item->label(), item);
    form->setMenu(menu);
    // The old action is deleted later and not at once, because it may still be in use in the event
    // being handled.
    if (QAction *old = item->menuFormRepresentation())
        old->deleteLater();
    item->setMenuFormRepresentation(form);
    return menu;
}

void CVSectionsController::_sectionsToolbarPopUpAction(CVItem *row)
{
    // The row was kept by the menu and may have been deleted from the outline since. The root is
    // let through without that check.
    if (!row || !m_outline || (row != m_outline->rootItem() && !row->isCurrentlyInOutline()))
        return;
    // The list's selection handler hoists.
    m_outlineView->setSelectedItems({row});
}

// Temporary hoisting ------------------------------------------------------------------------

bool CVSectionsController::hasPendingUnhoist() const
{
    // The timer object is kept and used again after its first use, so only a running timer means
    // that unhoisting is pending.
    return m_temporaryHoist.unhoistTimer && m_temporaryHoist.unhoistTimer->isActive();
}

void CVSectionsController::_hoistHoverRow(QObject *sender)
{
    CVOutlineView *view = outlineView();
    // Hover messages from another sender, or after the view is gone, are ignored. Where the drag
    // is over no section, null goes on and the hoisting stays as it is.
    if (!view || sender != view)
        return;
    CVRowDragDestination *destination = view->rowDragDestination();
    _hoistHoverItem(destination ? asRow(destination->destinationItem()) : nullptr);
}

void CVSectionsController::_hoistHoverItem(CVItem *item)
{
    if (item)
        _setHoistedItemTemporarily(item, true);
}

void CVSectionsController::_setHoistedItemTemporarily(CVItem *item, bool)
{
    if (!m_outline)
        return;
    CVOutlineView *main = m_windowController ? m_windowController->outlineView() : nullptr;
    // The state is saved only at the first hover of a drag. Hovering over A and then over B still
    // leads back to what was shown before A. References are kept, since rows may be deleted in the
    // meantime.
    if (!m_temporaryHoist.active) {
        m_temporaryHoist.active = true;
        m_temporaryHoist.hoistedItems.clear();
        for (CVItem *row : m_outline->hoistedItems())
            m_temporaryHoist.hoistedItems.append(platform::Ref<CVItem>(row));
        m_temporaryHoist.mainOutlineViewOriginalSelectedItems.clear();
        if (main) {
            for (Item *selected : main->selectedItems())
                if (auto *row = dynamic_cast<CVItem *>(selected))
                    m_temporaryHoist.mainOutlineViewOriginalSelectedItems.append(platform::Ref<CVItem>(row));
            m_temporaryHoist.mainOutlineViewOriginalScrollPoint = main->visibleRect().topLeft();
        }
    }
    platform::UndoManager *um = m_outline->undoManager();
    // Hoisting by hovering is not an act of the user's to be undone. Registration is off until
    // this object goes out of scope at the end of the method.
    platform::UndoManager::DisabledRegistration off(um);
    if (!item || item == m_outline->rootItem())
        m_outline->unhoistAll();
    else
        m_outline->hoistItem(item);
}

void CVSectionsController::outlineViewDraggingEntered(CVOutlineView *, platform::DraggingInfo *)
{
    // Coming back into the list before the delay has run out cancels the return, and the temporary
    // hoisting goes on.
    if (m_temporaryHoist.unhoistTimer)
        m_temporaryHoist.unhoistTimer->stop();
}

void CVSectionsController::outlineViewDraggingExited(CVOutlineView *, platform::DraggingInfo *)
{
    if (!m_temporaryHoist.active)
        return;
    if (!m_temporaryHoist.unhoistTimer)
        m_temporaryHoist.unhoistTimer = platform::TimerSource::shared().createTimer();
    // Leaving does not unhoist at once, so a drag can go on into the main view and drop into the
    // section it opened. The timer fires once and does not repeat.
    m_temporaryHoist.unhoistTimer->start(UnhoistDelay, false, [this] { _unhoistTimerFired(); });
}

void CVSectionsController::outlineViewDraggingPerformed(CVOutlineView *, platform::DraggingInfo *)
{
    if (!m_outline)
        return;
    // Both have to be read before _clearTemporaryHoisting(), which resets the flag and puts the
    // earlier hoisting back.
    const bool wasTemporary = m_temporaryHoist.active;
    const QList<CVItem *> reached = m_outline->hoistedItems();
    QList<platform::Ref<CVItem>> keep;
    // The references keep the rows alive while the list of bare pointers is still needed after
    // clearing.
    for (CVItem *row : reached)
        keep.append(platform::Ref<CVItem>(row));
    _clearTemporaryHoisting(false);
    // After a drop the section reached stays open. The earlier state was restored first and
    // registration is on again by now, so this counts as an ordinary change of hoisting made from
    // there.
    if (wasTemporary)
        m_outline->setHoistedItems(reached);
}

void CVSectionsController::_clearTemporaryHoisting(bool restoreSelection)
{
    // Without a temporary hoisting this does nothing, so it can be called when saving, detaching
    // and being destroyed without asking first.
    if (!m_temporaryHoist.active)
        return;
    if (m_temporaryHoist.unhoistTimer)
        m_temporaryHoist.unhoistTimer->stop();
    // The saved state is copied and reset before the outline is touched, so code that runs because
    // of the change below finds no temporary hoisting still active.
    const QList<platform::Ref<CVItem>> saved = m_temporaryHoist.hoistedItems;
    const QList<platform::Ref<CVItem>> selection = m_temporaryHoist.mainOutlineViewOriginalSelectedItems;
    const QPointF point = m_temporaryHoist.mainOutlineViewOriginalScrollPoint;
    m_temporaryHoist.active = false;
    m_temporaryHoist.hoistedItems.clear();
    m_temporaryHoist.mainOutlineViewOriginalSelectedItems.clear();
    m_temporaryHoist.mainOutlineViewOriginalScrollPoint = QPointF();
    if (!m_outline)
        return;
    platform::UndoManager::DisabledRegistration off(m_outline->undoManager());
    QList<CVItem *> rows;
    // Rows deleted during the drag are left out. If none remains the list is empty, and the whole
    // document is shown.
    for (const auto &row : saved)
        if (row->isCurrentlyInOutline())
            rows.append(row.get());
    m_outline->setHoistedItems(rows);
    CVOutlineView *main = m_windowController ? m_windowController->outlineView() : nullptr;
    if (restoreSelection && main) {
        ItemList items;
        for (const auto &row : selection)
            if (row->isCurrentlyInOutline())
                items.append(row.get());
        main->setSelectedItems(items);
        // Laid out before scrolling, since the hoisting has just changed the rows and the saved
        // point refers to the height of the restored ones.
        main->layoutCells();
        if (CVScrollView *scroll = main->enclosingScrollView())
            scroll->scrollClipViewToPoint(point);
    }
}
