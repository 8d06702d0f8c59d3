/*
 * Answers an outline view's questions from a live CVOutline by casting the protocol's Item
 * pointers back to the model's rows and columns. Reads, and setters such as those for values,
 * expansion, titles and widths, pass through to the model. The calls for regrouping, moving,
 * deleting, merging, pasting, dragging and menus are stubs that leave the outline alone and give a
 * fixed or empty answer. A null item means the displayed root when children are counted or
 * fetched, but elsewhere it mostly means there is nothing to do. The calls for child counts,
 * children, values and headings raise their counters first, so a question with an empty answer is
 * counted too.
 */
#include "support/TestOutlineDataSource.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Text/AttributedString.h"
#include "Varn/Style/VSStyle.h"

using platform::Ref;

// Keeps the bare pointer without owning it. The methods use it without a null test, so the outline
// must be real and must outlive this object.
TestOutlineDataSource::TestOutlineDataSource(CVOutline *outline) : m_outline(outline) {}
TestOutlineDataSource::~TestOutlineDataSource() = default;

// Our items are the outline's rows and our columns its columns.
CVItem *TestOutlineDataSource::itemOf(Item *item)
{
    // The cast is unchecked: a column or any other kind of Item passed here gives undefined
    // behaviour. Null stays null, so callers test for it before or after the cast.
    return static_cast<CVItem *>(item);
}

CVColumn *TestOutlineDataSource::columnOf(Item *column)
{
    // Unchecked in the same way as itemOf(). Rows and columns share the Item type, so only the
    // caller knows which of the two casts is right.
    return static_cast<CVColumn *>(column);
}

TestOutlineDataSource::Item *TestOutlineDataSource::rootItemForOutlineView(CVOutlineView *)
{
    // A hoisted row takes the place of the real root. Child lookups with a null item and
    // outlineViewPathToItem() both ask this method, so hoisting confines them to that row's
    // subtree together.
    if (CVItem *hoisted = m_outline->hoistedRootItem())
        return hoisted;
    return m_outline->rootItem();
}

int TestOutlineDataSource::outlineViewNumberOfChildrenOfItem(CVOutlineView *view, Item *item)
{
    // Counted before the lookup, so asking about a leaf or a missing root raises the number as
    // well.
    ++numberOfChildrenCalls;
    // The root is fetched by a virtual call, so a subclass that overrides rootItemForOutlineView()
    // changes what null means here. Its answer must then be a CVItem, because it goes through the
    // unchecked cast.
    CVItem *row = item ? itemOf(item) : itemOf(rootItemForOutlineView(view));
    return row ? int(row->children().size()) : 0;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewChildOfItemAtIndex(CVOutlineView *view, Item *item, int index)
{
    // The order matters to tests: the count rises first, then the hook runs, then the index is
    // checked. A hook that throws therefore leaves its call counted, and the hook also sees
    // indexes that are out of range. It gets the item as the view passed it, so null for the root.
    ++childCalls;
    if (beforeChild)
        beforeChild(item, index);
    CVItem *row = item ? itemOf(item) : itemOf(rootItemForOutlineView(view));
    // With three children, indexes 0 to 2 are answered, while 3 and -1 give null.
    if (!row || index < 0 || size_t(index) >= row->children().size())
        return nullptr;
    // A borrowed pointer: the child list keeps the reference, so the caller must not hold on to
    // the row after it may have left the outline.
    return row->children()[size_t(index)].get();
}

bool TestOutlineDataSource::outlineViewItemCanHaveExpansion(CVOutlineView *, Item *item, bool)
{
    // Null gives false here, although the child count treats null as the root. The flag in the
    // last parameter makes no difference to the answer.
    return item && itemOf(item)->hasChildren();
}

bool TestOutlineDataSource::outlineViewIsItemExpanded(CVOutlineView *, Item *item)
{
    // Null, which stands for the root, counts as expanded. The test comes first so that the row is
    // not dereferenced.
    return !item || itemOf(item)->isExpanded();
}

bool TestOutlineDataSource::outlineViewIsNoteExpanded(CVOutlineView *, Item *item)
{
    // The opposite default from outlineViewIsItemExpanded(): with no row there is no open note.
    return item && itemOf(item)->noteExpanded();
}

void TestOutlineDataSource::outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *, bool expanded, Item *item,
                                                                             bool recursively)
{
    // Null is not taken as the root here, so a recursive call on null expands nothing.
    if (item)
        itemOf(item)->setIsExpandedUpdateRecursively(expanded, recursively);
}

void TestOutlineDataSource::outlineViewSetNoteExpandedForItem(CVOutlineView *, bool expanded, Item *item)
{
    if (item)
        itemOf(item)->setNoteExpanded(expanded);
}

TestOutlineDataSource::ItemPath TestOutlineDataSource::outlineViewPathToItem(CVOutlineView *view, Item *item)
{
    // Fetched once, before the climb, so every ancestor is compared with the same root, the
    // hoisted one if there is one.
    Item *root = rootItemForOutlineView(view);
    ItemList path;
    // Climbs from the item to the root and prepends each row, which leaves the path in top-down
    // order. For root > A > B > C, asking for C gives A, B, C. With A hoisted it gives B, C, and a
    // sibling of A has no path at all.
    for (CVItem *row = itemOf(item); row; row = row->parent()) {
        // Tested before the prepend, so the root is never part of a path and its own path is an
        // empty list, which is not the same answer as nullopt.
        if (row == root)
            return path;
        path.prepend(row);
    }
    // The climb ran out of parents without meeting the root: the item was null or lies outside the
    // displayed subtree.
    return std::nullopt;
}

void TestOutlineDataSource::outlineViewRevealItem(CVOutlineView *, Item *item)
{
    if (item)
        itemOf(item)->reveal();
}

// Sorting and notification queuing do nothing here, so a start without a matching flush has no
// effect on this class.
void TestOutlineDataSource::outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *, Item *, bool) {}
void TestOutlineDataSource::outlineViewStartQueuingNotifications(CVOutlineView *) {}
void TestOutlineDataSource::outlineViewFlushQueuedNotifications(CVOutlineView *) {}

TestOutlineDataSource::ItemList TestOutlineDataSource::outlineViewTopItemsFromArray(CVOutlineView *, const ItemList &items)
{
    // The list comes back unfiltered and in its order: a row and its own child, passed together,
    // are both returned.
    return items;
}

TestOutlineDataSource::ItemList TestOutlineDataSource::outlineViewBottomItemsFromArray(CVOutlineView *,
                                                                                     const ItemList &items)
{
    return items;
}

void TestOutlineDataSource::outlineViewIncrementSortingDelay(CVOutlineView *) {}
void TestOutlineDataSource::outlineViewDecrementSortingDelay(CVOutlineView *) {}

CVObjectValue TestOutlineDataSource::outlineViewObjectValueForColumnByItemCreate(CVOutlineView *, Item *column, Item *item,
                                                                                  bool create)
{
    // Counted before the null test, so a call without a row or column still adds one.
    ++valueCalls;
    if (!column || !item)
        return CVObjectValue();
    // The create flag goes on to the row as the view gave it; this class makes no value of its
    // own.
    return itemOf(item)->valueForColumnCreateHasValue(columnOf(column), create, nullptr);
}

void TestOutlineDataSource::outlineViewSetObjectValueForColumnByItem(CVOutlineView *, const CVObjectValue &value,
                                                                     Item *column, Item *item)
{
    if (column && item)
        itemOf(item)->setValueForColumn(value, columnOf(column));
}

int TestOutlineDataSource::outlineViewStateForItemColumn(CVOutlineView *, Item *item, Item *column)
{
    // A fixed answer when there is no cell to ask; the model is not touched.
    if (!item || !column)
        return 3;
    // Asks the row directly instead of going through the value call above, so checkbox reads do
    // not raise valueCalls. It passes false for the create flag.
    return itemOf(item)->valueForColumnCreateHasValue(columnOf(column), false, nullptr).checkboxState();
}

void TestOutlineDataSource::outlineViewSetStateForItemsColumn(CVOutlineView *, int state, const ItemList &items,
                                                              Item *column)
{
    // Every row gets a checkbox value made from the same state. The rows are used without a null
    // test, so the list must hold real rows only.
    for (Item *item : items)
        itemOf(item)->setValueForColumn(CVObjectValue::checkbox(state), columnOf(column));
}

// Leaves every checkbox as it was; use the state setter above to change one.
void TestOutlineDataSource::outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *, const ItemList &, Item *) {}

TestOutlineDataSource::Item *TestOutlineDataSource::statusColumnIdentifierForOutlineView(CVOutlineView *)
{
    return m_outline->statusColumn();
}

std::optional<platform::AttributedString> TestOutlineDataSource::outlineViewHeadingForItem(CVOutlineView *, Item *item)
{
    ++headingCalls;
    if (!item)
        return std::nullopt;
    const QString heading = itemOf(item)->heading();
    // An empty heading and a missing row both end as nullopt, so the view never receives an empty
    // string.
    if (heading.isEmpty())
        return std::nullopt;
    return platform::AttributedString(heading);
}

VSAttributeMap *TestOutlineDataSource::outlineViewAttributeMapForColumn(CVOutlineView *, Item *)
{
    return nullptr;
}

float TestOutlineDataSource::outlineViewWidthOfColumnAtIndex(CVOutlineView *, int index)
{
    CVColumn *column = m_outline->columnAtIndex(index);
    // An index for which the outline has no column is answered with a width of zero.
    return column ? column->width() : 0;
}

void TestOutlineDataSource::outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *, float width, Item *column,
                                                                          bool undoable)
{
    // The undoable flag is handed to the column, which decides what to record; nothing is
    // registered here.
    if (column)
        columnOf(column)->setWidthIsUndoable(width, undoable);
}

void TestOutlineDataSource::outlineViewSetTitleForColumn(CVOutlineView *, const QString &title, Item *column)
{
    if (column)
        columnOf(column)->setTitle(title);
}

int TestOutlineDataSource::outlineViewSortOrderForColumn(CVOutlineView *, Item *column)
{
    return column ? columnOf(column)->sortOrder() : 0;
}

void TestOutlineDataSource::outlineViewSetSortOrderForColumn(CVOutlineView *, int order, Item *column)
{
    if (column)
        columnOf(column)->setSortOrder(order);
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewCreateNewColumnAfterColumnWithIdentifier(CVOutlineView *,
                                                                                                      Item *)
{
    return nullptr;
}

bool TestOutlineDataSource::outlineViewRemoveColumn(CVOutlineView *, Item *column)
{
    // Only an answer: true for any column, false for null. The outline keeps the column either
    // way.
    return column != nullptr;
}

bool TestOutlineDataSource::outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *, Item *, unsigned)
{
    return false;
}

void TestOutlineDataSource::takeValueForVariableIdentifier(const QVariant &, const QString &) {}

float TestOutlineDataSource::outlineViewPageWidth(CVOutlineView *)
{
    // Returns the public field, so a test sets the width by assigning to it.
    return pageWidth;
}

VSStyleContext *TestOutlineDataSource::styleContextForOutlineView(CVOutlineView *)
{
    return m_outline->styleContext();
}

VSStyle *TestOutlineDataSource::outlineViewBaseStyle(CVOutlineView *)
{
    return nullptr;
}

VSStyle *TestOutlineDataSource::outlineViewStyleForItemDepth(CVOutlineView *, Item *item, unsigned depth)
{
    return item ? itemOf(item)->styleForDepth(int(depth)) : nullptr;
}

unsigned TestOutlineDataSource::outlineViewStyleDepthForItem(CVOutlineView *, Item *item)
{
    // As the window answers: the row's own style and each level style it defines.
    const auto *row = dynamic_cast<const CVItem *>(item); // subclasses may serve items of their own
    // The row's own style counts as one, so a row that defines two level styles answers 3. Null
    // and items that are not CVItems both fail the dynamic_cast and answer 1, where itemOf() would
    // be undefined for the latter.
    return row ? unsigned(row->currentlyDefinedDescendantStyleCount()) + 1 : 1;
}

VSStyle *TestOutlineDataSource::outlineViewStyleForColumn(CVOutlineView *, Item *column)
{
    return column ? columnOf(column)->style() : nullptr;
}

Ref<VSStyle> TestOutlineDataSource::outlineViewCreateStyleForItemColumn(CVOutlineView *, Item *item, Item *)
{
    // Wraps the style the row already reports instead of building one here. The column is not
    // looked at, so each column of a row gets the same answer.
    return item ? Ref<VSStyle>(itemOf(item)->style()) : Ref<VSStyle>();
}

Ref<VSStyle> TestOutlineDataSource::outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *, Item *item, unsigned depth)
{
    if (!item)
        return nullptr;
    // Passes false for the create argument, so a mere question does not ask the row to add a
    // style. The result may be null and has to be tested.
    VSStyle *style = itemOf(item)->styleForDepthCreateIfAbsent(int(depth), false);
    return style ? style->createFlattenedStyle() : Ref<VSStyle>();
}

QVariant TestOutlineDataSource::outlineViewGetAttributeItemDepth(CVOutlineView *, const VSStyleAttribute *attribute,
                                                                 Item *item, unsigned depth)
{
    if (!item)
        return QVariant();
    VSStyle *style = itemOf(item)->styleForDepthCreateIfAbsent(int(depth), false);
    // A missing row and a missing style look alike to the caller: both give an invalid QVariant.
    return style ? style->valueForAttribute(attribute) : QVariant();
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *, VSStyle *)
{
    return nullptr;
}

void TestOutlineDataSource::outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *, const CVSelection &selection)
{
    m_outline->updateSelectionRelativeStyleNames(selection);
}

// Two selections make two calls, in list order, and an empty list makes none.
void TestOutlineDataSource::outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *view,
                                                                                    const QList<CVSelection> &selections)
{
    // Through the one-selection call, which test data sources built on this one override.
    for (const CVSelection &selection : selections)
        outlineViewUpdateSelectionRelativeStyleNames(view, selection);
}

CVSelection TestOutlineDataSource::outlineViewCreateColumnTitleSelection(CVOutlineView *)
{
    return m_outline->createColumnTitleSelection();
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewCreateChildOfItemAtIndexAddingBelow(CVOutlineView *, Item *,
                                                                                                 int, bool)
{
    return nullptr;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewSplitItemColumnAtIndexAddNewItemToChildren(
    CVOutlineView *, Item *, Item *, unsigned, bool)
{
    return nullptr;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewGroupItems(CVOutlineView *, const ItemList &)
{
    return nullptr;
}

// None of the calls from here to the delete call changes the tree. A subclass whose tests need
// such an edit has to override the method.
void TestOutlineDataSource::outlineViewUngroupItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewIndentItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewOutdentItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewMoveUpItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewMoveDownItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewMoveLeftItems(CVOutlineView *, const ItemList &) {}
void TestOutlineDataSource::outlineViewMoveItemsToParentAtIndex(CVOutlineView *, const ItemList &, Item *, int) {}
void TestOutlineDataSource::outlineViewDeleteItems(CVOutlineView *, const ItemList &) {}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *, Item *,
                                                                                               Item *)
{
    return nullptr;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *, Item *item,
                                                                                               Item *, Item *)
{
    // Nothing is merged: the row comes back as it was, and the previous row is ignored. The
    // matching call for the next row does the same.
    return item;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *, Item *,
                                                                                              Item *)
{
    return nullptr;
}

TestOutlineDataSource::Item *TestOutlineDataSource::outlineViewMergeItemWithNextItemInColumn(CVOutlineView *, Item *item,
                                                                                           Item *, Item *)
{
    return item;
}

bool TestOutlineDataSource::itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *, int)
{
    return false;
}

platform::UndoManager *TestOutlineDataSource::undoManagerForOutlineView(CVOutlineView *)
{
    // The outline's own manager, so the view and the model work with one and the same undo
    // history.
    return m_outline->undoManager();
}

QStringList TestOutlineDataSource::outlineViewAcceptedPasteboardTypes(CVOutlineView *)
{
    // With no accepted and no writable types, this source offers the pasteboard nothing; the copy
    // and paste calls below answer false and an empty list to match.
    return {};
}

QStringList TestOutlineDataSource::outlineViewWritableItemPasteboardTypes(CVOutlineView *)
{
    return {};
}

bool TestOutlineDataSource::outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &, platform::Pasteboard *,
                                                                  const QStringList &)
{
    return false;
}

TestOutlineDataSource::ItemList TestOutlineDataSource::outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
    CVOutlineView *, platform::Pasteboard *, platform::DraggingInfo *, Item *, int, bool)
{
    return {};
}

unsigned TestOutlineDataSource::outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *,
                                                                                      platform::DraggingInfo *, Item *, int)
{
    // The same answer for every drop, whatever row or index is proposed.
    return 0;
}

QMenu *TestOutlineDataSource::outlineViewMenuForItems(CVOutlineView *, const ItemList &)
{
    return nullptr;
}

QMenu *TestOutlineDataSource::outlineViewMenuForColumn(CVOutlineView *, Item *)
{
    return nullptr;
}

TestOutlineDataSource::AttachmentCellFactory TestOutlineDataSource::outlineViewAttachmentCellClassForAttachment(
    CVOutlineView *, platform::TextAttachment *)
{
    return nullptr;
}

int TestOutlineDataSource::outlineViewAttachmentCellStyleForCell(CVOutlineView *, platform::TextAttachmentCell *)
{
    return 1;
}

QObject *TestOutlineDataSource::outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *)
{
    return nullptr;
}

const void *TestOutlineDataSource::applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *)
{
    // The outline's address is the identity, so two data sources over one outline give the same
    // identifier and two outlines alive together never do.
    return m_outline;
}

void TestOutlineDataSource::outlineViewDidEndEditingItem(CVOutlineView *, Item *) {}
