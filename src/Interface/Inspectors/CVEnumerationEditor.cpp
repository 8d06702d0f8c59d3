/*
 * Feeds an outline view with the members of one enumeration, shown as a flat list with a single
 * text column. The enumeration itself is the root item and its members are the only rows.
 * setEnumeration attaches a list, and the view then pulls rows, names and styles through the data
 * source methods. Edits, moves, pastes and deletions go straight to the enumeration, and these
 * methods do not refresh the view themselves. Rows are brought up to date when the owning outline
 * posts a column type change. Style, undo manager and spell checking are borrowed from the
 * enumeration or its outline, so each lookup copes with their absence.
 */
#include "Interface/Inspectors/CVEnumerationEditor.h"

#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVSelection.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributedString.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>

// Builds the views in code without a parent; the destructor deletes them only if nobody has
// adopted the scroll view by then. awakeFromNib is called by hand and must come last, since it
// uses the outline view made here.
CVEnumerationEditor::CVEnumerationEditor(QObject *parent) : QObject(parent)
{
    m_scrollView = new CVScrollView;
    m_scrollView->setObjectName(QStringLiteral("enumerationScrollView"));
    m_outlineView = new CVOutlineView(QRectF(0, 0, 200, 120));
    m_outlineView->setObjectName(QStringLiteral("enumerationOutlineView"));
    m_outlineView->setLeftMarginWidth(0);
    m_outlineView->setUsesRuler(false);
    m_scrollView->setDocumentView(m_outlineView);
    awakeFromNib();
}

CVEnumerationEditor::~CVEnumerationEditor()
{
    // The observer's callback captures this editor, so it has to go before the object does.
    if (m_token)
        platform::NotificationCenter::defaultCenter().removeObserver(m_token);
    // A scroll view placed in another widget outlives this editor, and its outline view would keep
    // a dangling data source.
    if (m_outlineView)
        m_outlineView->setDataSource(nullptr);
    // With a parent, Qt deletes the scroll view along with that parent; without one, it still
    // belongs to the editor.
    if (m_scrollView && !m_scrollView->parent())
        delete m_scrollView.data();
}

// Sets up the view's one column afresh. The data source is cleared first, so no rows are asked for
// while the columns are replaced.
void CVEnumerationEditor::awakeFromNib()
{
    m_outlineView->setDataSource(nullptr);
    m_outlineView->removeAllTableColumns();
    m_outlineView->setHeaderView(nullptr);
    platform::Ref<CVTableColumn> column = CVTableColumn::createOutlineColumn(m_outlineView);
    column->setShouldAllowRichText(false);
    column->setShouldEditDynamically(false);
    auto title = platform::make<CVLiveTextFieldCell>(QString());
    auto outlineCell = platform::make<CVOutlineCell>();
    // The outline cell draws the row and holds the title cell for the text; the column takes this
    // pair as the pattern for its cells.
    outlineCell->setTitleCell(title.get());
    column->setDataCellPrototype(outlineCell.get());
    m_outlineView->insertColumnAtIndexLoadData(column.get(), 0, false);
    m_outlineView->setOutlineColumn(column.get());
    m_outlineView->setIsTrackingScrollviewWidth(true);
    m_outlineView->sizeToFit();
    m_outlineView->setIsStatusVisible(false);
    // Everything starts out read-only. setEnumeration allows content and structure edits for an
    // editable outline, while style changes stay off for good.
    m_outlineView->setCanChangeOutlineContent(false);
    m_outlineView->setCanChangeOutlineStructure(false);
    m_outlineView->setCanChangeOutlineStyle(false);
}

// Switches to another list, or empties the view when given null. Passing the current list again
// does nothing, so the view is not reloaded and the editable state is not read again.
void CVEnumerationEditor::setEnumeration(CVEnumeration *enumeration)
{
    if (enumeration == m_enumeration.get())
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    if (m_token)
        center.removeObserver(m_token);
    // Zero means no observer. Without the reset, a list that has no outline would leave the old
    // token to be removed a second time later.
    m_token = 0;
    // The cached style was made in the old outline's context; editorStyle makes a new one when it
    // is next asked for.
    m_editorStyle = nullptr;
    // The view lets go first, so no row keeps a member of the old list.
    m_outlineView->setDataSource(nullptr);
    m_enumeration = platform::Ref<CVEnumeration>(enumeration);
    CVOutline *outline = enumeration && enumeration->column() ? enumeration->column()->outline() : nullptr;
    if (enumeration) {
        if (outline)
            m_token = center.addObserver(this, CVOutlineDidChangeNotification, outline,
                                         [this](const platform::Notification &n) { _outlineDidChange(n.userInfo); });
        // A list without a column or outline is still shown, but it can't be edited and no changes
        // are observed.
        const bool editable = outline && outline->isEditable();
        m_outlineView->setCanChangeOutlineContent(editable);
        m_outlineView->setCanChangeOutlineStructure(editable);
        m_outlineView->setDataSource(this);
    }
    // Runs for null as well, which is what clears the old rows away.
    m_outlineView->reloadData();
}

// Reacts only to column type changes and ignores the outline's other operations. The changed
// column is not checked, so a type change of another column in the same outline refreshes this
// list too.
void CVEnumerationEditor::_outlineDidChange(const QVariantMap &userInfo)
{
    if (!m_enumeration || userInfo.value(CVOutlineChangeOperationKey).toString() != CVOutlineChangeColumnType)
        return;
    // The empty path is the root. Its children are settled first, so that rows exist for added
    // members before each row is updated by its one-item path.
    m_outlineView->updateChildrenOfItemAtPath({});
    const auto &members = m_enumeration->members();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        m_outlineView->updateItemAtPath({it->get()});
}

// Keeps the given order and drops null items and items that are not members, such as the root.
QList<CVEnumerationMember *> CVEnumerationEditor::members(const ItemList &items) const
{
    QList<CVEnumerationMember *> found;
    for (Item *item : items)
        if (auto *member = dynamic_cast<CVEnumerationMember *>(item))
            found.append(member);
    return found;
}

// Puts a selection into list order. Members given with sort values 3, 1, 2 come back as 1, 2, 3;
// equal values keep their given order. The list is passed by value, so the caller's own stays as
// it was.
QList<CVEnumerationMember *> CVEnumerationEditor::sortedBySortValue(QList<CVEnumerationMember *> members)
{
    std::stable_sort(members.begin(), members.end(),
                     [](CVEnumerationMember *a, CVEnumerationMember *b) { return a->sortValue() < b->sortValue(); });
    return members;
}

CVOutlineViewDatasourceProtocol::Item *CVEnumerationEditor::rootItemForOutlineView(CVOutlineView *)
{
    return m_enumeration.get();
}

int CVEnumerationEditor::outlineViewNumberOfChildrenOfItem(CVOutlineView *, Item *item)
{
    // Only the root has children. A member reports 0, which keeps the list flat.
    return m_enumeration && item == m_enumeration.get() ? int(m_enumeration->memberCount()) : 0;
}

CVOutlineViewDatasourceProtocol::Item *CVEnumerationEditor::outlineViewChildOfItemAtIndex(CVOutlineView *, Item *item,
                                                                                          int index)
{
    // Valid indexes run from 0 to the count less one: with three members, 2 gives the last and 3
    // gives null.
    if (!m_enumeration || item != m_enumeration.get() || index < 0 || index >= m_enumeration->memberCount())
        return nullptr;
    return m_enumeration->members()[size_t(index)].get();
}

CVOutlineViewDatasourceProtocol::ItemPath CVEnumerationEditor::outlineViewPathToItem(CVOutlineView *, Item *item)
{
    // The root has no path of its own, and a member's path is just the member, without the root in
    // front. _outlineDidChange builds its paths in the same form.
    if (!item || item == m_enumeration.get())
        return std::nullopt;
    return ItemList{item};
}

CVObjectValue CVEnumerationEditor::outlineViewObjectValueForColumnByItemCreate(CVOutlineView *, Item *, Item *item,
                                                                               bool)
{
    auto *member = dynamic_cast<CVEnumerationMember *>(item);
    // A new text storage is made on each call, so editing it leaves the member alone until the set
    // method below is called. Items that are not members give empty text.
    return CVObjectValue(platform::make<CVTextStorage>(member ? member->name() : QString()));
}

void CVEnumerationEditor::outlineViewSetObjectValueForColumnByItem(CVOutlineView *, const CVObjectValue &value,
                                                                   Item *, Item *item)
{
    // Only the plain string is kept, as the name. The column argument can be ignored because there
    // is just one.
    if (auto *member = dynamic_cast<CVEnumerationMember *>(item))
        member->setName(value.stringValue());
}

std::optional<platform::AttributedString> CVEnumerationEditor::outlineViewHeadingForItem(CVOutlineView *, Item *)
{
    return std::nullopt;
}

// Makes the style on first use and keeps it until the list changes. It takes only the context of
// the outline's base style, not that style itself, so callers share one plain style. Null when the
// list has no column or outline.
VSStyle *CVEnumerationEditor::editorStyle()
{
    if (!m_editorStyle && m_enumeration && m_enumeration->column() && m_enumeration->column()->outline()) {
        VSStyle *base = m_enumeration->column()->outline()->baseStyle();
        m_editorStyle = platform::make<VSStyle>(base->context());
    }
    return m_editorStyle.get();
}

VSStyleContext *CVEnumerationEditor::styleContextForOutlineView(CVOutlineView *)
{
    VSStyle *style = editorStyle();
    return style ? style->context() : nullptr;
}

VSStyle *CVEnumerationEditor::outlineViewBaseStyle(CVOutlineView *) { return editorStyle(); }

VSStyle *CVEnumerationEditor::outlineViewStyleForItemDepth(CVOutlineView *, Item *, unsigned depth)
{
    // Only depth 0 has a style. The two methods below that go through here turn null into an empty
    // reference or an invalid QVariant.
    return depth == 0 ? editorStyle() : nullptr;
}

VSStyle *CVEnumerationEditor::outlineViewStyleForColumn(CVOutlineView *, Item *) { return editorStyle(); }

platform::Ref<VSStyle> CVEnumerationEditor::outlineViewCreateStyleForItemColumn(CVOutlineView *, Item *, Item *)
{
    // Despite the method's name this is a further reference to the shared style, so a change made
    // to it would show wherever that style is used.
    return platform::Ref<VSStyle>(editorStyle());
}

platform::Ref<VSStyle> CVEnumerationEditor::outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                                      unsigned depth)
{
    VSStyle *style = outlineViewStyleForItemDepth(view, item, depth);
    return style ? style->createFlattenedStyle() : platform::Ref<VSStyle>();
}

QVariant CVEnumerationEditor::outlineViewGetAttributeItemDepth(CVOutlineView *view, const VSStyleAttribute *attribute,
                                                               Item *item, unsigned depth)
{
    VSStyle *style = outlineViewStyleForItemDepth(view, item, depth);
    return style ? style->valueForAttribute(attribute) : QVariant();
}

CVSelection CVEnumerationEditor::outlineViewCreateColumnTitleSelection(CVOutlineView *)
{
    if (m_enumeration && m_enumeration->column() && m_enumeration->column()->outline())
        return m_enumeration->column()->outline()->createColumnTitleSelection();
    return CVSelection();
}

CVOutlineViewDatasourceProtocol::Item *
CVEnumerationEditor::outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *, Item *parent, int index, bool)
{
    // Members can't have children, so a parent other than the list is refused.
    if (!m_enumeration || parent != m_enumeration.get())
        return nullptr;
    auto member = platform::make<CVEnumerationMember>(QString());
    m_enumeration->insertMembersAtIndex({member.get()}, index);
    return member.get(); // the list keeps it
}

void CVEnumerationEditor::outlineViewMoveItemsToParentAtIndex(CVOutlineView *, const ItemList &items, Item *parent,
                                                              int index)
{
    if (!m_enumeration || parent != m_enumeration.get())
        return;
    // Sorting first makes the moved members land in list order, whatever order they were selected
    // in.
    m_enumeration->moveMembersToIndex(sortedBySortValue(members(items)), index);
}

// Moves the items to the gap before the first given member's predecessor. In A B C D, C stands at
// 2 and goes to index 1, giving A C B D. The first member stays put, as does one that is not in
// this list.
void CVEnumerationEditor::outlineViewMoveUpItems(CVOutlineView *view, const ItemList &items)
{
    const QList<CVEnumerationMember *> given = members(items);
    if (!m_enumeration || given.isEmpty())
        return;
    const auto &all = m_enumeration->members();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto &m) { return m.get() == given.first(); });
    if (it == all.end())
        return;
    const int i = int(it - all.begin());
    if (i > 0)
        outlineViewMoveItemsToParentAtIndex(view, items, m_enumeration.get(), i - 1);
}

// Index i + 1 is the gap right behind the member and would leave it in place, hence i + 2. In A B
// C D, B stands at 1 and goes to index 3, giving A C B D. C may go to 4, the end; D would need 5
// and stays.
void CVEnumerationEditor::outlineViewMoveDownItems(CVOutlineView *view, const ItemList &items)
{
    const QList<CVEnumerationMember *> given = members(items);
    if (!m_enumeration || given.isEmpty())
        return;
    const auto &all = m_enumeration->members();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto &m) { return m.get() == given.first(); });
    if (it == all.end())
        return;
    const int i = int(it - all.begin());
    // The index counts the members before the move.
    if (i + 2 <= int(all.size()))
        outlineViewMoveItemsToParentAtIndex(view, items, m_enumeration.get(), i + 2);
}

void CVEnumerationEditor::outlineViewDeleteItems(CVOutlineView *, const ItemList &items)
{
    if (!m_enumeration)
        return;
    const QList<CVEnumerationMember *> doomed = members(items);
    // Held, so a member stays alive until its removal has been told.
    QList<platform::Ref<CVEnumerationMember>> held;
    for (CVEnumerationMember *member : doomed)
        held.append(platform::Ref<CVEnumerationMember>(member));
    // The loop walks a list of its own, so removals from the enumeration don't upset it.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        m_enumeration->removeMember(*it);
}

platform::UndoManager *CVEnumerationEditor::undoManagerForOutlineView(CVOutlineView *)
{
    // The view works with the enumeration's undo manager instead of keeping one for itself.
    return m_enumeration ? m_enumeration->undoManager() : nullptr;
}

QStringList CVEnumerationEditor::outlineViewAcceptedPasteboardTypes(CVOutlineView *)
{
    return {platform::StringPboardType};
}

QStringList CVEnumerationEditor::outlineViewWritableItemPasteboardTypes(CVOutlineView *)
{
    static const QStringList types{platform::StringPboardType};
    return types;
}

bool CVEnumerationEditor::outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &items,
                                                                platform::Pasteboard *pasteboard,
                                                                const QStringList &types)
{
    // The caller must ask for the string type, the only one written here; otherwise the pasteboard
    // is left untouched.
    if (!pasteboard || !types.contains(platform::StringPboardType))
        return false;
    QStringList names;
    // Names are written in list order, one per line, which is the form the paste method splits
    // again: Red and Blue become "Red\nBlue".
    for (CVEnumerationMember *member : sortedBySortValue(members(items)))
        names.append(member->name());
    // The string is set at once, so no owner is needed to supply it later.
    pasteboard->declareTypesOwner({platform::StringPboardType}, nullptr);
    pasteboard->setStringForType(names.join(u'\n'), platform::StringPboardType);
    return true;
}

CVOutlineViewDatasourceProtocol::ItemList
CVEnumerationEditor::outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
    CVOutlineView *, platform::Pasteboard *pasteboard, platform::DraggingInfo *, Item *, int child, bool)
{
    if (!m_enumeration || !pasteboard)
        return {};
    const QString text = pasteboard->stringForType(platform::StringPboardType);
    // Only a null string stops here. An empty one splits into a single empty piece and adds one
    // member with an empty name.
    if (text.isNull())
        return {};
    QList<platform::Ref<CVEnumerationMember>> made;
    QList<CVEnumerationMember *> added;
    for (QString piece : text.split(u'\n')) {
        // Handles Windows line ends: "A\r\nB" splits into "A\r" and "B", and the first loses its
        // trailing return.
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        // This list keeps the new members alive until the enumeration has taken them; the parallel
        // list holds plain pointers for the insert call and the result.
        made.append(platform::make<CVEnumerationMember>(piece));
        added.append(made.last().get());
    }
    // A drop on the list itself comes with an index outside the members: it appends.
    const int index = child >= 0 && child <= m_enumeration->memberCount() ? child : -1;
    // An index equal to the count is valid, being the gap after the last member. With three
    // members 0 to 3 pass unchanged, while 4 becomes -1.
    m_enumeration->insertMembersAtIndex(added, index);
    ItemList result;
    for (CVEnumerationMember *member : added)
        result.append(member);
    return result;
}

unsigned CVEnumerationEditor::outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *,
                                                                                    platform::DraggingInfo *info,
                                                                                    Item *proposedItem, int)
{
    // Zero refuses the drop. Only the list itself is a target, and the check belongs here because
    // the paste method does not look at its parent item.
    if (!info || !m_enumeration || proposedItem != m_enumeration.get())
        return 0;
    // All operations the drag source offers are accepted.
    return unsigned(info->draggingSourceOperationMask());
}

// The setting lives in the outline's editor state, so this list shares it with the outline.
// Without an outline or state it reads as off, and setting it does nothing.
bool CVEnumerationEditor::isContinuousSpellCheckingEnabled()
{
    CVOutline *outline = m_enumeration && m_enumeration->column() ? m_enumeration->column()->outline() : nullptr;
    return outline && outline->editorState() && outline->editorState()->isContinuousSpellCheckingEnabled();
}

void CVEnumerationEditor::setContinuousSpellCheckingEnabled(bool enabled)
{
    CVOutline *outline = m_enumeration && m_enumeration->column() ? m_enumeration->column()->outline() : nullptr;
    if (outline && outline->editorState())
        outline->editorState()->setIsContinuousSpellCheckingEnabled(enabled);
}

// Actions are refused unless listed, and the match is exact, including case and the final colon. A
// new action for this view has to be added here to be enabled.
bool CVEnumerationEditor::outlineViewValidateAction(CVOutlineView *, const QString &action)
{
    static const QStringList allowed{
        QStringLiteral("copy:"),         QStringLiteral("cut:"),          QStringLiteral("delete:"),
        QStringLiteral("addItem:"),      QStringLiteral("addItemAbove:"), QStringLiteral("deleteBackward:"),
        QStringLiteral("deleteForward:"), QStringLiteral("deleteItem:"),  QStringLiteral("deselectAll:"),
        QStringLiteral("edit:"),         QStringLiteral("paste:"),        QStringLiteral("reorganizeUp:"),
        QStringLiteral("reorganizeDown:"), QStringLiteral("toggleContinuousSpellChecking:")};
    return allowed.contains(action);
}
