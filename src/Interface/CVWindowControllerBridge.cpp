/*
 * Answers the outline view's data source and delegate calls out of the document's outline model.
 * The view hands over rows and columns as plain reference-counted items; the methods cast them to
 * CVItem or CVColumn, pass the call to the model, and give a fallback such as null, 0 or an empty
 * list when a cast fails or there is no outline. Children that a paused read left behind are read
 * when the view asks for their count or is about to realize the row. Commands that name their undo
 * step do so after the model has changed, because the name is taken only while an undo group is
 * open.
 */
#include "Interface/CVWindowController.h"
#include "Model/CVPrintInfoExtensions.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVSelectionStyleNames.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableDomain.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/PrintInfo.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

// Rows are nearly all of one class, told apart by their class alone: a
// dynamic_cast walks CVItem's bases comparing names, per row of every
// expansion notice and selection clean-up.
CVItem *asItem(platform::RefCounted *item)
{
    // An exact class match makes the static_cast valid. Null is tested first because typeid on a
    // dereferenced null pointer throws. A subclass of CVGenericItem fails the comparison and is
    // still found by the dynamic_cast below.
    if (item && typeid(*item) == typeid(CVGenericItem))
        return static_cast<CVGenericItem *>(item);
    return dynamic_cast<CVItem *>(item);
}

// The view's column identifiers are the model columns themselves, so this cast is the whole
// lookup. Null or an object of another class gives null.
CVColumn *asColumn(platform::RefCounted *column)
{
    return dynamic_cast<CVColumn *>(column);
}

// Entries that are not rows are dropped and the order of the rest is kept, so the result can be
// shorter than the input and its indexes need not match.
QList<CVItem *> asItems(const CVOutlineViewDatasourceProtocol::ItemList &items)
{
    QList<CVItem *> rows;
    rows.reserve(items.size());
    for (platform::RefCounted *item : items) {
        if (CVItem *row = asItem(item))
            rows.append(row);
    }
    return rows;
}

CVOutlineViewDatasourceProtocol::ItemList asList(const QList<CVItem *> &rows)
{
    CVOutlineViewDatasourceProtocol::ItemList items;
    items.reserve(rows.size());
    for (CVItem *row : rows)
        items.append(row);
    return items;
}

// The match is exact, with case and the trailing colon. Validation and command handling both ask
// here, so they agree on which commands count as date insertions.
bool isDateInsertion(const QString &selector)
{
    static const QStringList commands{QStringLiteral("insertShortDate:"), QStringLiteral("insertLongDate:"),
                                      QStringLiteral("insertTime:"), QStringLiteral("insertShortDateAndTime:"),
                                      QStringLiteral("insertLongDateAndTime:")};
    return commands.contains(selector);
}

} // namespace

// Does nothing outside an open undo group, so a command that opened none leaves the present action
// name alone. The English name is the translation key, and Qt returns it unchanged when there is
// no translation.
void CVWindowController::setUndoActionName(const QString &englishName) const
{
    platform::UndoManager *um = undoManager();
    if (um && um->groupingLevel() > 0)
        um->setActionName(QCoreApplication::translate("CVWindowController", englishName.toUtf8().constData()));
}

// Optional messages are announced as bits joined with |. A bit and its handler belong together, as
// WillDisplay does with outlineViewWillDisplay, so change them together.
std::uint32_t CVWindowController::capabilities() const
{
    return TextViewDoCommandBySelector | ValidateAction | DidEndEditing | TextSelectionChanged | WillDisplay
           | DraggingEntered | DraggingExited | DraggingPerformed;
}

// Tree and expansion ---------------------------------------------------------

CVOutlineViewDatasourceProtocol::Item *CVWindowController::rootItemForOutlineView(CVOutlineView *)
{
    CVOutline *o = outline();
    // The hoisted root is the top of the tree as the view sees it. outlineViewParentOfItem stops
    // at the same row, so walks down and up agree on where the tree ends.
    return o ? o->hoistedRootItem() : nullptr;
}

int CVWindowController::outlineViewNumberOfChildrenOfItem(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    // Reading comes before counting, or the count would leave out the children still to come. This
    // makes the question one that can change the model.
    if (row && row->childrenStillToRead())
        if (CVOutline *o = row->outline())
            o->readChildrenStillToRead(row);
    return row ? int(row->children().size()) : 0;
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewChildOfItemAtIndex(CVOutlineView *, Item *item,
                                                                                         int index)
{
    CVItem *row = asItem(item);
    // With three children the valid indexes are 0 to 2; -1 and 3 give null. Pending children are
    // not read here, so the view has to ask for the count first.
    if (!row || index < 0 || index >= int(row->children().size()))
        return nullptr;
    return row->children()[size_t(index)].get();
}

bool CVWindowController::outlineViewItemCanHaveExpansion(CVOutlineView *, Item *item, bool)
{
    CVItem *row = asItem(item);
    // Children a paused read has still to make count: they are made before the row shows.
    return row && (row->hasChildren() || row->childrenStillToRead());
}

bool CVWindowController::outlineViewWillRealizeItem(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    // The outline is looked up only when the row has children left to read; null therefore also
    // means there is nothing to do. The result is true only when a read took place.
    CVOutline *o = row && row->childrenStillToRead() ? row->outline() : nullptr;
    if (!o)
        return false;
    o->readChildrenStillToRead(row);
    return true;
}

bool CVWindowController::outlineViewIsItemExpanded(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    // An item that is no row counts as expanded, while the note test in outlineViewIsNoteExpanded
    // answers false for it.
    return !row || row->isExpanded();
}

bool CVWindowController::outlineViewIsNoteExpanded(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    return row && row->noteExpanded();
}

void CVWindowController::outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *, bool expanded, Item *item,
                                                                          bool recursively)
{
    if (CVItem *row = asItem(item))
        row->setIsExpandedUpdateRecursively(expanded, recursively);
}

void CVWindowController::outlineViewSetNoteExpandedForItem(CVOutlineView *, bool expanded, Item *item)
{
    if (CVItem *row = asItem(item))
        row->setNoteExpanded(expanded);
}

CVOutlineViewDatasourceProtocol::ItemPath CVWindowController::outlineViewPathToItem(CVOutlineView *, Item *item)
{
    return adjustedPathFromRootToItem(asItem(item));
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewParentOfItem(CVOutlineView *, Item *item)
{
    CVOutline *o = outline();
    CVItem *row = asItem(item);
    // The hoisted root is reported as having no parent even if the model gives it one; otherwise
    // the view could climb out of the part it shows.
    return o && row && row != o->hoistedRootItem() ? row->parent() : nullptr;
}

int CVWindowController::outlineViewIndexOfItemInParent(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    CVItem *parent = row ? row->parent() : nullptr;
    // -1 stands for no row or no parent. The hoisted root gets no special treatment here: if it
    // has a parent in the model, its index there is returned.
    return parent ? int(parent->indexOfChild(row)) : -1;
}

void CVWindowController::outlineViewRevealItem(CVOutlineView *, Item *item)
{
    if (CVItem *row = asItem(item))
        row->reveal();
}

void CVWindowController::outlineViewSortChildrenOfItemIfNeededRecursively(CVOutlineView *, Item *item, bool recursively)
{
    // The view asks when it next shows the rows: a re-sort then follows the
    // edit (or the reading) that upset the order and is no step of its own.
    if (CVItem *row = asItem(item)) {
        // Must exist before the sort starts and lives to the end of this block, so that the whole
        // sort falls inside its scope.
        platform::UndoManager::JoiningNewestStep join(undoManager());
        row->sortChildrenIfNeededRecursively(true, recursively);
    }
}

void CVWindowController::outlineViewStartQueuingNotifications(CVOutlineView *)
{
    if (CVOutline *o = outline())
        o->startQueuingNotifications();
}

// The controller also calls this itself after adding or deleting an attachment row, to bring the
// view up to date at once.
void CVWindowController::outlineViewFlushQueuedNotifications(CVOutlineView *)
{
    if (CVOutline *o = outline())
        o->flushQueuedNotifications();
}

CVOutlineViewDatasourceProtocol::ItemList CVWindowController::outlineViewTopItemsFromArray(CVOutlineView *,
                                                                                           const ItemList &items)
{
    CVOutline *o = outline();
    // The outline chooses the rows and their order, so the answer need not have an entry for every
    // item passed in.
    return o ? asList(o->topItemsFromArray(asItems(items))) : ItemList();
}

CVOutlineViewDatasourceProtocol::ItemList CVWindowController::outlineViewBottomItemsFromArray(CVOutlineView *,
                                                                                              const ItemList &items)
{
    CVOutline *o = outline();
    return o ? asList(o->bottomItemsFromArray(asItems(items))) : ItemList();
}

// This is a count, not a switch: calls can nest, and each one needs its own
// outlineViewDecrementSortingDelay.
void CVWindowController::outlineViewIncrementSortingDelay(CVOutlineView *)
{
    if (CVOutline *o = outline())
        o->incrementTemporaryPostponeSortingCount();
}

void CVWindowController::outlineViewDecrementSortingDelay(CVOutlineView *)
{
    if (CVOutline *o = outline())
        o->decrementTemporaryPostponeSortingCount();
}

// Values, states, headings ----------------------------------------------------

CVObjectValue CVWindowController::outlineViewObjectValueForColumnByItemCreate(CVOutlineView *, Item *column, Item *item,
                                                                              bool create)
{
    CVItem *row = asItem(item);
    CVColumn *col = asColumn(column);
    // The create flag reaches the model unchanged. The null argument means this caller does not
    // ask whether the row had a value.
    return row && col ? row->valueForColumnCreateHasValue(col, create, nullptr) : CVObjectValue();
}

void CVWindowController::outlineViewSetObjectValueForColumnByItem(CVOutlineView *, const CVObjectValue &value,
                                                                  Item *column, Item *item)
{
    // The model's wrong-type error goes to the calling command, which catches it.
    CVItem *row = asItem(item);
    CVColumn *col = asColumn(column);
    if (row && col)
        row->setValueForColumn(value, col);
}

int CVWindowController::outlineViewStateForItemColumn(CVOutlineView *, Item *item, Item *column)
{
    CVItem *row = asItem(item);
    CVColumn *col = asColumn(column);
    // The fallback is 3 when either cast fails, not 0 as in outlineViewSortOrderForColumn.
    return row && col ? row->stateInColumn(col) : 3;
}

void CVWindowController::outlineViewSetStateForItemsColumn(CVOutlineView *, int state, const ItemList &items, Item *column)
{
    if (CVOutline *o = outline())
        o->setStateForItemsColumn(state, asItems(items), asColumn(column));
}

void CVWindowController::outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *, const ItemList &items, Item *column)
{
    if (CVOutline *o = outline())
        o->toggleStateOfItemsColumn(asItems(items), asColumn(column));
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::statusColumnIdentifierForOutlineView(CVOutlineView *)
{
    CVOutline *o = outline();
    // The column object itself serves as the identifier, which asColumn turns back into a column
    // in later calls.
    return o ? o->statusColumn() : nullptr;
}

std::optional<platform::AttributedString> CVWindowController::outlineViewHeadingForItem(CVOutlineView *view, Item *item)
{
    CVItem *row = asItem(item);
    if (!row)
        return std::nullopt;
    const QString heading = row->heading();
    // Only a null string means no heading. An empty one that is not null goes on and gives an
    // empty styled text.
    if (heading.isNull())
        return std::nullopt;
    // Takes the row's style at depth 0 through the call that can make a style, so asking for the
    // styled heading can do more than read.
    auto text = platform::make<CVTextStorage>(heading, outlineViewStyleForItemDepth(view, item, 0), nullptr);
    return text->attributedString();
}

QString CVWindowController::outlineViewHeadingStringForItem(CVOutlineView *, Item *item)
{
    // No text storage a row: the styled form is for readers that draw it.
    CVItem *row = asItem(item);
    return row ? row->heading() : QString();
}

VSAttributeMap *CVWindowController::outlineViewAttributeMapForColumn(CVOutlineView *, Item *)
{
    return nullptr; // columns carry no attribute map of their own
}

float CVWindowController::outlineViewWidthOfColumnAtIndex(CVOutlineView *, int index)
{
    CVOutline *o = outline();
    // The bounds are checked before the lookup: with four columns, 0 to 3 are valid and any other
    // index gives width 0.
    CVColumn *column = o && index >= 0 && index < o->columnCount() ? o->columnAtIndex(index) : nullptr;
    return column ? column->width() : 0;
}

int CVWindowController::outlineViewSortOrderForColumn(CVOutlineView *, Item *column)
{
    CVColumn *col = asColumn(column);
    return col ? col->sortOrder() : 0;
}

void CVWindowController::takeValueForVariableIdentifier(const QVariant &value, const QString &identifier)
{
    if (CVVariableDomain *domain = documentVariableDomain())
        domain->takeValueForIdentifier(value, identifier);
}

// Gives the width available to the layout before scaling, or 0 for no page width. With paper 612
// wide and margins of 72 on both sides, 468 is printable; a scale of 0.5 then gives 936 and a
// scale of 2 gives 234.
float CVWindowController::pageWidthForPrintInfo(const platform::PrintInfo &info, double totalColumnWidth)
{
    const double printable = info.paperSize().width() - info.leftMargin() - info.rightMargin();
    if (info.horizontalPagination() == platform::PrintInfo::FitPagination
        || ext::fitsPageWidth(info, totalColumnWidth, printable))
        return 0; // scaled to fit the page width: no page width
    float scale = info.scalingFactor();
    // A damaged print info must not divide by zero.
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    const float width = float(printable) / scale;
    // Margins wider than the paper make the width negative (100 - 60 - 60 = -20), and a tiny scale
    // can push it to infinity. Both come back as 0, so callers get either a finite positive width
    // or 0.
    return std::isfinite(width) && width > 0 ? width : 0;
}

float CVWindowController::outlineViewPageWidth(CVOutlineView *)
{
    platform::Document *doc = document();
    if (!doc)
        return 0;
    // The width the printing view lays the printing columns out in (the
    // outline column alone when none prints).
    double total = 0;
    // Each printing column counts its width plus 1, and the note column is left out. Printing
    // columns of 200 and 80 give 201 + 81 = 282.
    if (CVOutline *o = outline()) {
        for (CVColumn *column : o->columns())
            if (column->prints() && column != o->noteColumn())
                total += double(column->width()) + 1;
        // Zero here means that no column was counted: because of the added 1, even a printing
        // column of width 0 would have brought the total to 1.
        if (total == 0 && o->outlineColumn())
            total = double(o->outlineColumn()->width()) + 1;
    }
    return pageWidthForPrintInfo(doc->printInfo(), total);
}

// Styles ---------------------------------------------------------------------

VSStyleContext *CVWindowController::styleContextForOutlineView(CVOutlineView *)
{
    CVOutline *o = outline();
    return o ? o->styleContext() : nullptr;
}

VSStyle *CVWindowController::outlineViewBaseStyle(CVOutlineView *)
{
    CVOutline *o = outline();
    return o ? o->baseStyle() : nullptr;
}

// Goes through the call that can make the style when the row only has a promised one. Code that
// just looks up values should use outlineViewStyleForReadingItemDepth, which avoids that.
VSStyle *CVWindowController::outlineViewStyleForItemDepth(CVOutlineView *, Item *item, unsigned depth)
{
    CVItem *row = asItem(item);
    return row ? row->styleForDepth(int(depth)) : nullptr;
}

VSStyle *CVWindowController::outlineViewStyleForReadingItemDepth(CVOutlineView *, Item *item, unsigned depth)
{
    // A promised style answers what the style it would be made from answers.
    CVItem *row = asItem(item);
    return row ? row->styleForReadingAtDepth(int(depth)) : nullptr;
}

unsigned CVWindowController::outlineViewStyleDepthForItem(CVOutlineView *, Item *item)
{
    CVItem *row = asItem(item);
    // The extra 1 is for the row's own level: two defined descendant styles give 3, and a row with
    // none gives 1, the same as an item that is no row.
    return row ? unsigned(row->currentlyDefinedDescendantStyleCount()) + 1 : 1;
}

VSStyle *CVWindowController::outlineViewStyleForColumn(CVOutlineView *, Item *column)
{
    CVColumn *col = asColumn(column);
    return col ? col->style() : nullptr;
}

// The result is a counted reference, so the caller shares ownership of the style.
// outlineViewStyleForColumn, by contrast, returns a plain pointer that the caller must not
// release.
platform::Ref<VSStyle> CVWindowController::outlineViewCreateStyleForItemColumn(CVOutlineView *, Item *item, Item *column)
{
    CVItem *row = asItem(item);
    CVColumn *col = asColumn(column);
    return row && col ? row->createStyleForValueInColumn(col) : nullptr;
}

platform::Ref<VSStyle> CVWindowController::outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *view, Item *item,
                                                                                   unsigned depth)
{
    // Uses the making form of the style lookup, so the row's style may come into being before its
    // flattened copy is made. The caller holds the copy through the returned reference.
    VSStyle *style = outlineViewStyleForItemDepth(view, item, depth);
    return style ? style->createFlattenedStyle() : nullptr;
}

QVariant CVWindowController::outlineViewGetAttributeItemDepth(CVOutlineView *, const VSStyleAttribute *attribute,
                                                              Item *item, unsigned depth)
{
    // Read, not made: a style made for every row shown (Expand All shows them
    // all) made each row relink its texts to it, seconds for a large outline.
    // A promised style answers what its made form would.
    CVItem *row = asItem(item);
    VSStyle *style = row ? row->styleForReadingAtDepth(int(depth)) : nullptr;
    return style ? style->valueForAttribute(attribute) : QVariant();
}

// Finds the first row to refresh after a style change, trying two short cuts before it searches.
// Null means there is no outline, no style or no hoisted root, or that the search found no row.
CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewFirstVisibleItemInfluencedByStyle(CVOutlineView *,
                                                                                                        VSStyle *style)
{
    CVOutline *o = outline();
    if (!o || !style)
        return nullptr;
    CVItem *top = o->hoistedRootItem();
    if (!top)
        return nullptr;
    // The base style needs no search: the first row under the top is the answer. With no children
    // at the top, the code falls through to the general search.
    if (style == o->baseStyle() && top->hasChildren())
        return top->children().front().get();
    // A style owned by a row inside the shown tree narrows the work. The owner is the answer if
    // its own style is influenced; otherwise only the rows below it are searched. A style with
    // another kind of owner, or one whose row lies outside the hoisted part, leaves the search at
    // the top.
    if (auto *owner = dynamic_cast<CVItem *>(style->owner()); owner && owner->isDescendantOfItem(top)) {
        if (owner->style() && owner->style()->isInfluencedByStyle(style))
            return owner;
        top = owner;
    }
    return top->firstVisibleDescendentInfluencedByStyle(style);
}

void CVWindowController::outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *, const CVSelection &selection)
{
    if (CVOutline *o = outline())
        o->updateSelectionRelativeStyleNames(selection);
}

void CVWindowController::outlineViewUpdateSelectionRelativeStyleNamesForSelections(CVOutlineView *,
                                                                                const QList<CVSelection> &selections)
{
    if (CVOutline *o = outline())
        CVUpdateSelectionRelativeStyleNames(o, selections);
}

CVSelection CVWindowController::outlineViewCreateColumnTitleSelection(CVOutlineView *)
{
    CVOutline *o = outline();
    return o ? o->createColumnTitleSelection() : CVSelection();
}

// Structure commands -------------------------------------------------------------

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewCreateChildOfItemAtIndexAddingBelow(
    CVOutlineView *, Item *parent, int index, bool addingBelow)
{
    CVOutline *o = outline();
    // A null parent means the hoisted root. A parent that is not null but is no row makes the call
    // fail instead of landing at the top level.
    CVItem *under = parent ? asItem(parent) : (o ? o->hoistedRootItem() : nullptr);
    if (!under || !under->outline())
        return nullptr;
    // The local reference keeps the new row alive until insertChildItemAtIndex has given it a
    // parent. The row comes from the parent's own outline, so both belong to the same one.
    platform::Ref<CVItem> row = under->outline()->newItem();
    under->insertChildItemAtIndex(row.get(), index);
    // Done after the insertion, when the row already has its parent and its place among the
    // siblings.
    row->setupDefaultStyles(addingBelow);
    setUndoActionName(QStringLiteral("Add Item"));
    return row.get(); // the parent keeps it
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewSplitItemColumnAtIndexAddNewItemToChildren(
    CVOutlineView *view, Item *item, Item *column, unsigned index, bool addToChildren)
{
    CVOutline *o = outline();
    CVItem *row = asItem(item);
    CVColumn *col = asColumn(column);
    CVItem *newRow = o && row && col ? o->splitItemColumnAtIndexAddNewItemToChildren(row, col, index, addToChildren) : nullptr;
    // A new row implies that the outline, row and column were all present, so col can be used
    // below without another test.
    if (newRow) {
        ItemPath path = outlineViewPathToItem(view, newRow);
        CVTableColumn *tableColumn = m_outlineView ? m_outlineView->tableColumnWithIdentifier(col) : nullptr;
        // Editing moves to the very start of the new row's text. If the path or the table column
        // can't be found, the split still stands and only the editing is left out.
        if (path && tableColumn) {
            outlineViewEditItemAtPathColumn(*path, tableColumn);
            outlineViewSetFieldEditorSelectedRange(0, 0);
        }
    }
    // Reached even when nothing was split, as in the commands below; setUndoActionName takes the
    // name only if an undo group is open.
    setUndoActionName(QStringLiteral("Split Text"));
    return newRow;
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewGroupItems(CVOutlineView *, const ItemList &items)
{
    CVOutline *o = outline();
    // Null comes back when there is no outline, so the caller must test the group before selecting
    // or editing it.
    CVItem *group = o ? o->groupItems(asItems(items)) : nullptr;
    setUndoActionName(QStringLiteral("Group"));
    return group;
}

void CVWindowController::outlineViewUngroupItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->ungroupItems(asItems(items));
    setUndoActionName(QStringLiteral("Ungroup"));
}

void CVWindowController::outlineViewIndentItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->indentItems(asItems(items));
    setUndoActionName(QStringLiteral("Indent"));
}

void CVWindowController::outlineViewOutdentItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->outdentItems(asItems(items));
    setUndoActionName(QStringLiteral("Outdent"));
}

void CVWindowController::outlineViewMoveUpItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->moveUpItems(asItems(items));
    setUndoActionName(QStringLiteral("Move Up"));
}

void CVWindowController::outlineViewMoveDownItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->moveDownItems(asItems(items));
    setUndoActionName(QStringLiteral("Move Down"));
}

void CVWindowController::outlineViewMoveLeftItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->moveLeftItems(asItems(items));
    setUndoActionName(QStringLiteral("Move Left"));
}

// Sets no action name, and neither does outlineViewDeleteItems, so a caller that wants one must
// set it. A null parent goes to the model as null; it is not replaced by the hoisted root as it is
// when a child is created.
void CVWindowController::outlineViewMoveItemsToParentAtIndex(CVOutlineView *, const ItemList &items, Item *parent, int index)
{
    if (CVOutline *o = outline())
        o->moveItemsToParentAtIndex(asItems(items), asItem(parent), index);
}

void CVWindowController::outlineViewDeleteItems(CVOutlineView *, const ItemList &items)
{
    if (CVOutline *o = outline())
        o->deleteItems(asItems(items));
}

// Only looks for a merge partner and leaves the merging to
// outlineViewMergeItemWithPreviousItemInColumn, which takes the partner as its previous argument.
// The calls for the next row are split in the same way.
CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewMergeableItemBeforeItemFromColumn(CVOutlineView *,
                                                                                                        Item *item,
                                                                                                        Item *column)
{
    CVItem *row = asItem(item);
    return row ? row->previousMergeableItemFromColumn(asColumn(column)) : nullptr;
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewMergeItemWithPreviousItemInColumn(CVOutlineView *,
                                                                                                        Item *item,
                                                                                                        Item *previous,
                                                                                                        Item *column)
{
    CVItem *row = asItem(item);
    return row ? row->mergePreviousItemInColumn(asItem(previous), asColumn(column)) : nullptr;
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewMergeableItemAfterItemFromColumn(CVOutlineView *,
                                                                                                       Item *item,
                                                                                                       Item *column)
{
    CVItem *row = asItem(item);
    return row ? row->nextMergeableItemFromColumn(asColumn(column)) : nullptr;
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewMergeItemWithNextItemInColumn(CVOutlineView *,
                                                                                                    Item *item, Item *next,
                                                                                                    Item *column)
{
    CVItem *row = asItem(item);
    return row ? row->mergeNextItemInColumn(asItem(next), asColumn(column)) : nullptr;
}

// The column at columnIndex is left out of the emptiness test, so text in that column alone does
// not block a deletion. An item that is no row gives false.
bool CVWindowController::itemIsEmptyEnoughToDeleteExceptColumnIndex(Item *item, int columnIndex)
{
    CVItem *row = asItem(item);
    return row && row->isEmptyEnoughToDeleteExceptIndex(columnIndex);
}

platform::UndoManager *CVWindowController::undoManagerForOutlineView(CVOutlineView *)
{
    return undoManager();
}

// Column messages ------------------------------------------------------------------

void CVWindowController::outlineViewSetColumnWidthIdentifierIsUndoable(CVOutlineView *view, float width, Item *column,
                                                                       bool undoable)
{
    if (view != m_outlineView)
        return; // another view's widths are its own
    if (CVColumn *col = asColumn(column))
        col->setWidthIsUndoable(width, undoable);
}

void CVWindowController::outlineViewSetTitleForColumn(CVOutlineView *, const QString &title, Item *column)
{
    CVColumn *col = asColumn(column);
    // An unchanged title is not set again, so ending a title edit without a change leaves the
    // model alone.
    if (col && col->title() != title)
        col->setTitle(title);
    setUndoActionName(QStringLiteral("Change Column Title"));
}

void CVWindowController::outlineViewSetSortOrderForColumn(CVOutlineView *, int order, Item *column)
{
    if (CVColumn *col = asColumn(column))
        col->setSortOrder(order);
    setUndoActionName(QStringLiteral("Sort Order"));
}

CVOutlineViewDatasourceProtocol::Item *CVWindowController::outlineViewCreateNewColumnAfterColumnWithIdentifier(
    CVOutlineView *, Item *column)
{
    CVOutline *o = outline();
    if (!o)
        return nullptr;
    // Type code 0 is the one the attachment code treats as rich text. The reference holds the
    // column until the outline takes it over below.
    auto newColumn = platform::make<CVColumn>(0, o, QString());
    const QString format = QCoreApplication::translate("CVWindowController", "Untitled #%1");
    // Takes the lowest free number: with #1 and #3 in use the new column gets #2. The comparison
    // is made on the translated title, the one the user sees, and the loop ends because the
    // outline has a finite number of columns.
    for (int n = 1;; ++n) {
        const QString title = format.arg(n);
        if (!o->columnWithTitle(title)) {
            newColumn->setTitle(title);
            break;
        }
    }
    // The new column goes right after the given one: after index 1 it lands at 2. A null or
    // unknown column fails the test below, and the new one is added at the end.
    const qsizetype index = o->indexOfColumn(asColumn(column));
    if (column && index >= 0 && index < o->columnCount())
        o->insertColumnAtIndex(newColumn.get(), index + 1);
    else
        o->addColumn(newColumn.get());
    setUndoActionName(QStringLiteral("Add Column"));
    return newColumn.get(); // the outline keeps it
}

bool CVWindowController::outlineViewRemoveColumn(CVOutlineView *, Item *column)
{
    CVColumn *col = asColumn(column);
    if (!col)
        return false;
    CVOutline *o = outline();
    // The note column is never taken out, yet the answer for it is still true: the result says
    // that the identifier was a column, not that a removal took place.
    if (!col->isNoteColumn() && o) {
        o->removeColumn(col);
        setUndoActionName(QStringLiteral("Remove Column"));
    }
    return true;
}

bool CVWindowController::outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *, Item *column, unsigned index)
{
    CVOutline *o = outline();
    CVColumn *col = asColumn(column);
    if (!o || !col || !o->moveColumnToIndex(col, index))
        return false; // a refused move keeps the previous name
    setUndoActionName(QStringLiteral("Move Column"));
    return true;
}

// Pasteboard, drops and menus: CVWindowControllerOutlineDelegate.cpp.

// Attachments, spelling and the rest ------------------------------------------------

CVOutlineViewDatasourceProtocol::AttachmentCellFactory
CVWindowController::outlineViewAttachmentCellClassForAttachment(CVOutlineView *, platform::TextAttachment *)
{
    return nullptr; // every attachment keeps its own cell
}

int CVWindowController::outlineViewAttachmentCellStyleForCell(CVOutlineView *view, platform::TextAttachmentCell *)
{
    // Drawing that does not go to the screen gets style 3, whatever the tag setting. A missing
    // view is treated like the screen.
    if (view && !view->isDrawingToScreen())
        return 3;
    CVEditorState *state = editorState();
    // On screen the answer is 2 while attachment tags are shown and 1 otherwise, also without an
    // editor state. layoutManagerAttachmentCellStyleForCell uses the same numbers, so change both
    // together.
    return state && state->showsAttachmentTags() ? 2 : 1;
}

QObject *CVWindowController::outlineViewStyledTextViewReadingAttachmentContext(CVOutlineView *)
{
    return attachmentReadingContext();
}

const void *CVWindowController::applicationUniqueDataStoreIdentifierForOutlineView(CVOutlineView *)
{
    // The outline's address is the identifier: views on the same outline get the same value, and
    // different live outlines get different ones. Use it for comparison only.
    return outline();
}

bool CVWindowController::isContinuousSpellCheckingEnabled()
{
    CVEditorState *state = editorState();
    return state && state->isContinuousSpellCheckingEnabled();
}

void CVWindowController::setContinuousSpellCheckingEnabled(bool enabled)
{
    // Without an editor state the setting is dropped, and isContinuousSpellCheckingEnabled goes on
    // answering false.
    if (CVEditorState *state = editorState())
        state->setIsContinuousSpellCheckingEnabled(enabled);
}

void CVWindowController::outlineViewDidEndEditingItem(CVOutlineView *, Item *)
{
    metadataChanged();
}

// Arrives with every text selection change the view reports, so whatever metadataChanged costs is
// paid that often.
void CVWindowController::outlineViewTextSelectionChanged(CVOutlineView *, const platform::Notification &)
{
    metadataChanged();
}

bool CVWindowController::outlineViewValidateAction(CVOutlineView *view, const QString &action)
{
    if (!isDateInsertion(action))
        return true;
    CVTableColumn *tableColumn = view ? view->editingColumn() : nullptr;
    CVColumn *column = tableColumn ? asColumn(tableColumn->identifier()) : nullptr;
    // No column in editing counts as type 0, so a date command stays enabled then. Only a column
    // of a type other than 0 and 2 turns it down.
    const int type = column ? column->typeCode() : 0;
    return type == 2 || type == 0;
}

bool CVWindowController::outlineViewTextViewDoCommandBySelector(CVOutlineView *view, platform::TextView *,
                                                                const QString &selector)
{
    // False leaves the command to the text view's own handling; true says it has been dealt with
    // here.
    if (!isDateInsertion(selector) || !view)
        return false;
    CVTableColumn *tableColumn = view->editingColumn();
    CVColumn *column = tableColumn ? asColumn(tableColumn->identifier()) : nullptr;
    if (!column || column->typeCode() != 2)
        return false; // rich text inserts the date text itself
    // Holds on to the view row, because it is needed again after the edit has been aborted and the
    // view might let go of it by then.
    platform::Ref<CVOutlineRow> row(view->editingRow());
    CVItem *item = row ? asItem(row->item()) : nullptr;
    // The order matters: aborting drops the text typed so far, the date is then stored as the
    // value, and the edit is reopened last so that it starts from the new date. All five date
    // commands store the same full date value here.
    outlineViewAbortEditing();
    if (item)
        item->setValueForColumn(CVObjectValue(platform::CalendarDate::calendarDate()), column);
    outlineViewEditRowColumn(row.get(), tableColumn);
    return true;
}

void CVWindowController::outlineViewWillDisplay(CVOutlineView *)
{
    // Cleared ahead of the early return, so each display resets it whether or not a cell is
    // waiting.
    m_ignoreRemainingValueUndoRedoEvents = false;
    if (!m_cellToEditOnNextDisplay)
        return;
    // The request is moved out of the member before editing starts. A display set off by that edit
    // then finds the member empty and does not begin the same edit again, and a new request made
    // meanwhile is kept for the next display.
    std::unique_ptr<CVWindowCell> cell = std::move(m_cellToEditOnNextDisplay);
    // A row that left the outline meanwhile is dropped silently.
    if (cell->item && cell->item->isCurrentlyInOutline())
        editItemColumn(cell->item.get(), cell->column.get());
}
