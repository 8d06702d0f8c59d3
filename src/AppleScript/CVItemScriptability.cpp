/*
 * Gives scripts their view of outline rows. registerClass fills the Row class description with
 * elements, properties and aliases, whose closures unwrap the script object and work on the row
 * directly or through the static functions. An inserted value goes through realRow, which yields
 * an actual row, then into the tree, and then through finishInsertion, which tends its styles and
 * applies the properties the script gave with it. Element callbacks take indexes from 0, while
 * specifiers and the index property count from 1.
 */
#include "AppleScript/CVItemScriptability.h"

#include "AppleScript/CVCell.h"
#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVItemCopyPlaceholder.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCodes.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptText.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Foundation/VFScriptPlaceholder.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>

using CVScriptCodes::code;

namespace {

CVItem *row(const CVScriptObject &o)
{
    return o.as<CVItem>();
}

// A null row becomes an invalid variant, the same answer the lookups below give for no match.
QVariant rowObject(CVItem *r)
{
    return r ? CVScriptObject(CVScriptObject::Kind::Row, r).toVariant() : QVariant();
}

QVariantList rowObjects(const QList<CVItem *> &rows)
{
    QVariantList list;
    for (CVItem *r : rows)
        list << rowObject(r);
    return list;
}

// A missing style is the script null object here, not an invalid variant as for rows and cells.
QVariant styleObject(VSStyle *style)
{
    if (!style)
        return CVScriptObject::null();
    // The named kind has to be tested first, since a named style is also a VSStyle and would
    // otherwise be handed out as a plain one.
    if (auto *named = dynamic_cast<VSNamedStyle *>(style))
        return CVScriptObject(CVScriptObject::Kind::NamedStyle, named).toVariant();
    return CVScriptObject(CVScriptObject::Kind::Style, style).toVariant();
}

// A cell object is built anew for each request, so asking twice for the same row and column gives
// two CVCell objects. A null column yields an invalid variant, which lets callers pass on a failed
// column lookup.
QVariant cellObject(CVItem *r, CVColumn *column)
{
    if (!column)
        return QVariant();
    return CVScriptObject(CVScriptObject::Kind::Cell, platform::make<CVCell>(r, column).get()).toVariant();
}

// The text of one of the row's cells, reached by the row's key.
QVariant cellText(const CVScriptObject &o, CVColumn *column, const char *key, const char *actionName)
{
    auto proxy = platform::make<CVCell>(row(o), column)->textScriptProxy(QLatin1String(actionName));
    auto specifier = CVScriptEvaluator::objectSpecifier(o);
    // The text is addressed as the row's own path plus the key. A row without a path still gives
    // its text, only with no specifier attached.
    if (specifier)
        specifier = specifier->appending(CVScriptSpecifier::plainStep(QLatin1String(key)));
    return CVScriptText::wholeObject(std::move(proxy), specifier);
}

void nameAction(CVItem *r, const char *name)
{
    ext::setActionName2(r->undoManager(), platform::tr(name));
}

// The view is reached through the document's window controller. Null means there is no CVDocument,
// no controller or no view, and callers take that as nothing selected.
CVOutlineView *outlineViewOf(CVItem *r)
{
    auto *document = dynamic_cast<CVDocument *>(r->document());
    CVWindowController *controller = document ? CVDocumentScriptability::windowController(document) : nullptr;
    return controller ? controller->outlineView() : nullptr;
}

// Applies the properties through the class description, so they use the setters registered below,
// just as a later change by the script would.
void applyPending(CVItem *r, const QVariantMap &properties)
{
    if (properties.isEmpty())
        return;
    const CVScriptObject object(CVScriptObject::Kind::Row, r);
    CVScriptClassDescription::forObject(object)->applyProperties(object, properties);
}

// Raises when no row can be made, so callers can use the result unchecked. pending is filled only
// for a placeholder; an existing row leaves it empty and finishInsertion then has no properties to
// set.
platform::Ref<CVItem> realRow(const QVariant &value, CVOutline *outline, QVariantMap *pending)
{
    platform::Ref<CVItem> made = CVItemScriptability::_itemForPlaceholder(value, outline);
    if (!made)
        CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Unable to make the row."));
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() == CVScriptObject::Kind::Placeholder) {
        QVariantMap properties = object.as<VFScriptPlaceholder>()->scriptingProperties();
        // An identifier is used when a new row is created, and the property is registered without
        // a setter, so it must not be among those applied later.
        properties.remove(QStringLiteral("scriptIdentifier"));
        *pending = properties;
    }
    return made;
}

// Call this once the row is in the tree. A replacement passes false for defaultStyles and skips
// the default setup, but still gets the style cleanup.
void finishInsertion(CVItem *inserted, const QVariantMap &pending, bool defaultStyles)
{
    if (defaultStyles)
        inserted->setupDefaultStyles(true);
    inserted->recursivelyCleanupStylesAfterImport();
    // Properties come last, so what the script asked for is set after the default styles and the
    // cleanup, not before them.
    applyPending(inserted, pending);
}

// Checks the range itself because children() is indexed with an unsigned value, where -1 would
// turn into a huge index. With three children, index 3 raises and reports bounds of 0 to 2.
CVItem *childAt(CVItem *parent, qsizetype index)
{
    if (index < 0 || index >= qsizetype(parent->children().size()))
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Index %1 beyond bounds [0 .. %2]")
                                       .arg(QString::number(index), QString::number(qsizetype(parent->children().size()) - 1)));
    return parent->children().at(size_t(index)).get();
}

CVCell *cellArgument(const QVariant &value, const char *message)
{
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() != CVScriptObject::Kind::Cell)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QString::fromLatin1(message));
    return object.as<CVCell>();
}

} // namespace

// Builds the path from the top down by recursion. The row without a parent stands for the document
// itself, which ends the chain: the first child of the third top-level row becomes the document,
// children 3, children 1. If one ancestor can't be addressed, the whole path is given up.
std::optional<CVScriptSpecifier> CVItemScriptability::objectSpecifier(CVItem *r)
{
    CVItem *parent = r->parent();
    if (!parent) {
        auto *document = dynamic_cast<CVDocument *>(r->document());
        if (!document)
            return std::nullopt;
        return CVDocumentScriptability::objectSpecifier(document);
    }
    const qsizetype index = parent->indexOfChild(r);
    if (index < 0 || index >= qsizetype(parent->children().size()))
        return std::nullopt;
    const std::optional<CVScriptSpecifier> container = objectSpecifier(parent);
    if (!container)
        return std::nullopt;
    return container->appending(CVScriptSpecifier::indexStep(QStringLiteral("children"), index + 1));
}

// An existing row is returned as it is, without regard to destination. A placeholder must be for a
// row; it yields either a copy of its source row or a new row of the destination outline. Other
// values raise, and null comes back only when the making itself fails.
platform::Ref<CVItem> CVItemScriptability::_itemForPlaceholder(const QVariant &value, CVOutline *destination)
{
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() == CVScriptObject::Kind::Row)
        return object.as<CVItem>();
    if (object.kind() != CVScriptObject::Kind::Placeholder)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Only rows can be put among rows, but got a %1").arg(object.className()));
    auto *placeholder = object.as<VFScriptPlaceholder>();
    if (placeholder->targetClass() != QLatin1String("row"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Only rows can be put among rows, but got a %1").arg(placeholder->targetClass()));
    platform::Ref<CVItem> made;
    if (auto *copy = dynamic_cast<CVItemCopyPlaceholder *>(placeholder)) {
        made = copy->createCopyWithDestinationOutline(destination);
    } else {
        // Only the identifier is read here, because it has to be known when the row is created.
        // The other properties wait for realRow and finishInsertion.
        const QString identifier = placeholder->scriptingProperties().value(QStringLiteral("scriptIdentifier")).toString();
        made = identifier.isEmpty() ? destination->newItem() : destination->newItemWithIdentifier(identifier);
    }
    if (!made)
        return nullptr;
    // Ties the placeholder to the row it became, which happens only after the row was really made.
    placeholder->setTarget(made.get());
    return made;
}

QList<CVItem *> CVItemScriptability::descendents(CVItem *r)
{
    QList<CVItem *> list;
    r->iterateDescendents([&list](CVItem *each) {
        list << each;
        // Returning false keeps the walk going; true would end it at this row, which is how
        // convertDescendentIndexToItemLocation finds its place.
        return false;
    });
    return list;
}

QList<CVItem *> CVItemScriptability::leaves(CVItem *r)
{
    QList<CVItem *> list;
    r->iterateDescendents([&list](CVItem *each) {
        if (!each->hasChildren())
            list << each;
        return false;
    });
    return list;
}

// Lists each section followed by its own sections. The descent stops at a row whose children are
// not sections, so those children and anything under them are left out.
QList<CVItem *> CVItemScriptability::sections(CVItem *r)
{
    QList<CVItem *> list;
    if (!r->childrenAreSections())
        return list;
    for (const auto &child : r->children()) {
        list << child.get();
        list << sections(child.get());
    }
    return list;
}

QList<CVItem *> CVItemScriptability::ancestors(CVItem *r)
{
    QList<CVItem *> list;
    // Nearest first. The test on p->parent() leaves out the root, which scripts know as the
    // document: for C inside B inside A at the top level, the list is B, A.
    for (CVItem *p = r->parent(); p && p->parent(); p = p->parent())
        list << p;
    return list;
}

// Turns a position in the descendents list into a parent and a child index, which is what tree
// edits need. For a walk of A, A1, A2, B, with A1 and A2 inside A, index 2 gives A and 1, while
// index 4 gives null and NotFound.
std::pair<CVItem *, qsizetype> CVItemScriptability::convertDescendentIndexToItemLocation(CVItem *r, qsizetype index)
{
    qsizetype count = 0;
    // The counter is compared before it is raised, so the first row visited has index 0. A
    // negative index skips the walk, as it could never match.
    CVItem *found = index < 0 ? nullptr : r->iterateDescendents([&](CVItem *) { return count++ == index; });
    if (!found)
        return {nullptr, NotFound};
    return {found->parent(), found->parent()->indexOfChild(found)};
}

void CVItemScriptability::insertInChildrenAtIndex(CVItem *parent, const QVariant &value, qsizetype index)
{
    QVariantMap pending;
    // A value that can't become a row raises here, before the parent's children are changed.
    platform::Ref<CVItem> child = realRow(value, parent->outline(), &pending);
    parent->insertChildItemAtIndex(child.get(), index);
    finishInsertion(child.get(), pending, true);
    nameAction(parent, "Insert Row");
}

void CVItemScriptability::removeFromChildrenAtIndex(CVItem *parent, qsizetype index)
{
    // The reference keeps the row alive while its parent lets go of it. An index out of range
    // raises in childAt.
    platform::Ref<CVItem> child = childAt(parent, index);
    parent->removeChildItem(child.get());
    nameAction(parent, "Remove Row");
}

void CVItemScriptability::insertInDescendentsAtIndex(CVItem *r, const QVariant &value, qsizetype index)
{
    QVariantMap pending;
    platform::Ref<CVItem> made = realRow(value, r->outline(), &pending);
    // The new row takes the parent and place of the row now at this index, so it may land deep in
    // the tree. An index past the last descendent finds no parent, and the row then becomes a
    // direct child of r.
    const auto [parent, at] = convertDescendentIndexToItemLocation(r, index);
    if (parent)
        parent->insertChildItemAtIndex(made.get(), at);
    else
        r->addChildItem(made.get());
    finishInsertion(made.get(), pending, true);
    nameAction(r, "Insert Row");
}

void CVItemScriptability::appendToDescendents(CVItem *r, const QVariant &value)
{
    QVariantMap pending;
    platform::Ref<CVItem> made = realRow(value, r->outline(), &pending);
    r->addChildItem(made.get());
    finishInsertion(made.get(), pending, true);
    nameAction(r, "Insert Row");
}

void CVItemScriptability::replaceInDescendentsAtIndex(CVItem *r, const QVariant &value, qsizetype index)
{
    // Resolved first, so an index out of range does nothing at all: no row is made and no
    // placeholder is used up.
    const auto [parent, at] = convertDescendentIndexToItemLocation(r, index);
    if (!parent)
        return;
    QVariantMap pending;
    platform::Ref<CVItem> made = realRow(value, r->outline(), &pending);
    platform::Ref<CVItem> old = childAt(parent, at);
    // The old row goes first, so that the same index then names the gap it left.
    parent->removeChildItem(old.get());
    parent->insertChildItemAtIndex(made.get(), at);
    finishInsertion(made.get(), pending, false);
}

void CVItemScriptability::removeFromDescendentsAtIndex(CVItem *r, qsizetype index)
{
    // An index out of range is ignored here, while removeFromChildrenAtIndex raises for one.
    const auto [parent, at] = convertDescendentIndexToItemLocation(r, index);
    if (!parent)
        return;
    platform::Ref<CVItem> old = childAt(parent, at);
    parent->removeChildItem(old.get());
    nameAction(r, "Remove Row");
}

// Counts from 1. The root has no siblings and gives NotFound.
qint64 CVItemScriptability::indexAmongSiblings(CVItem *r)
{
    CVItem *parent = r->parent();
    if (!parent)
        return NotFound;
    const qsizetype index = parent->indexOfChild(r);
    return index < 0 || index >= qsizetype(parent->children().size()) ? NotFound : index + 1;
}

void CVItemScriptability::setIndexAmongSiblings(CVItem *r, qint64 n)
{
    CVItem *parent = r->parent();
    if (!parent || n == indexAmongSiblings(r))
        return;
    // Between the removal and the insertion no parent holds the row, so this reference has to keep
    // it alive.
    platform::Ref<CVItem> keep(r);
    parent->removeChildItem(r);
    // Counted without the row itself, hence the + 1 for negative positions below. With four
    // siblings three remain: 2 gives 1, 9 is cut to 3 (the end), -1 gives 3, -4 gives 0, and 0
    // means the front.
    const qint64 remaining = qint64(parent->children().size());
    qint64 target = 0;
    if (n > 0)
        target = std::min(n - 1, remaining);
    else if (n < 0)
        target = std::max<qint64>(remaining + n + 1, 0);
    parent->insertChildItemAtIndex(r, qsizetype(target));
    nameAction(r, "Change Row Order");
}

QString CVItemScriptability::scriptState(CVItem *r)
{
    const int s = r->stateInColumn(r->outline()->statusColumn());
    // State 3 has a code of its own; the others are offsets from CVS0, which setScriptState turns
    // back by subtraction.
    return CVScriptCodes::toString(s == 3 ? code("CVno") : code("CVS0") + quint32(s));
}

void CVItemScriptability::setScriptState(CVItem *r, const QVariant &value)
{
    const quint32 given = CVScriptCodes::fromVariant(value);
    int state = 3;
    // Both codes mean state 3, though reading the state back gives CVno for either.
    if (given != code("CVS3") && given != code("CVno")) {
        // The subtraction is unsigned, so a code below CVS0 wraps to a very large number and fails
        // the same test as one too far above. State 1 can't be set by a script, although
        // scriptState has no such limit when reading.
        const quint32 difference = given - code("CVS0");
        if (difference > 3 || difference == 1)
            platform::Exception::raise(CVScriptErrors::OperationNotSupportedForKeyException,
                                       platform::tr("Invalid state: %1").arg(CVScriptCodes::hex(difference)));
        state = int(difference);
    }
    r->setStateInColumn(state, r->outline()->statusColumn());
    nameAction(r, "Change Status");
}

// The local helpers hold the description by reference because they run only during this call. The
// closures that are stored capture no locals by reference, as they are called long after it
// returns.
void CVItemScriptability::registerClass()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Row);
    c.objectSpecifier = [](const CVScriptObject &o) { return objectSpecifier(row(o)); };

    CVScriptClassDescription::Element children;
    children.elementClass = QStringLiteral("row");
    children.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (const auto &child : row(o)->children())
            list << rowObject(child.get());
        return list;
    };
    children.count = [](const CVScriptObject &o) { return qsizetype(row(o)->children().size()); };
    children.atIndex = [](const CVScriptObject &o, qsizetype i) { return rowObject(childAt(row(o), i)); };
    // Searches direct children only; the descendents element finds rows at any depth.
    children.withUniqueID = [](const CVScriptObject &o, const QString &identifier) -> QVariant {
        for (const auto &child : row(o)->children())
            if (child->identifier() == identifier)
                return rowObject(child.get());
        return QVariant();
    };
    children.insertAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) { insertInChildrenAtIndex(row(o), v, i); };
    // Appending shares the insertion path and relies on insertChildItemAtIndex taking -1 as the
    // end.
    children.append = [](const CVScriptObject &o, const QVariant &v) { insertInChildrenAtIndex(row(o), v, -1); };
    children.removeAtIndex = [](const CVScriptObject &o, qsizetype i) { removeFromChildrenAtIndex(row(o), i); };
    children.replaceAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        removeFromChildrenAtIndex(row(o), i);
        insertInChildrenAtIndex(row(o), v, i);
        // Both steps above set an action name of their own, so this one must come last to be the
        // name that stays.
        nameAction(row(o), "Replace Row");
    };
    c.elements.insert(QStringLiteral("children"), children);
    c.aliases.insert(QStringLiteral("rows"), QStringLiteral("children"));

    CVScriptClassDescription::Element descendentList;
    descendentList.elementClass = QStringLiteral("row");
    descendentList.list = [](const CVScriptObject &o) { return rowObjects(descendents(row(o))); };
    descendentList.count = [](const CVScriptObject &o) { return row(o)->recursiveChildrenCount(); };
    // An index out of range gives an invalid variant, whereas the children element raises.
    descendentList.atIndex = [](const CVScriptObject &o, qsizetype i) -> QVariant {
        const auto [parent, at] = convertDescendentIndexToItemLocation(row(o), i);
        return parent ? rowObject(parent->children().at(size_t(at)).get()) : QVariant();
    };
    descendentList.withUniqueID = [](const CVScriptObject &o, const QString &identifier) -> QVariant {
        // The lookup covers the whole outline, so a row found outside this one's subtree has to be
        // turned down.
        CVItem *found = row(o)->outline()->itemForIdentifier(identifier);
        return found && found->isDescendantOfItem(row(o)) ? rowObject(found) : QVariant();
    };
    descendentList.insertAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        insertInDescendentsAtIndex(row(o), v, i);
    };
    descendentList.append = [](const CVScriptObject &o, const QVariant &v) { appendToDescendents(row(o), v); };
    descendentList.removeAtIndex = [](const CVScriptObject &o, qsizetype i) { removeFromDescendentsAtIndex(row(o), i); };
    descendentList.replaceAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        replaceInDescendentsAtIndex(row(o), v, i);
    };
    c.elements.insert(QStringLiteral("descendents"), descendentList);
    c.aliases.insert(QStringLiteral("allRows"), QStringLiteral("descendents"));

    // These elements get a list callback and nothing else, so their indexes and counts have no
    // callbacks of their own and there is no way to edit through them. The walk is captured by
    // value because the stored closure outlives this helper.
    auto listOnly = [&c](const char *key, std::function<QList<CVItem *>(CVItem *)> walk) {
        CVScriptClassDescription::Element e;
        e.list = [walk](const CVScriptObject &o) { return rowObjects(walk(row(o))); };
        c.elements.insert(QLatin1String(key), e);
    };
    listOnly("leaves", leaves);
    listOnly("sections", sections);
    listOnly("ancestors", ancestors);
    listOnly("precedingSiblings", [](CVItem *r) -> QList<CVItem *> {
        if (!r->parent())
            return {};
        // The row's own index is also the number of siblings before it: the row at index 2 gets
        // the two at 0 and 1.
        return r->parent()->childrenInRange(platform::Range(0, r->parent()->indexOfChild(r)));
    });
    listOnly("followingSiblings", [](CVItem *r) -> QList<CVItem *> {
        if (!r->parent())
            return {};
        // Starts just after the row. At index 2 of five, at is 3 and the length 2; for the last
        // row the length is 0.
        const qsizetype at = r->parent()->indexOfChild(r) + 1;
        return r->parent()->childrenInRange(platform::Range(at, qsizetype(r->parent()->children().size()) - at));
    });
    listOnly("selectedRows", [](CVItem *r) -> QList<CVItem *> {
        QList<CVItem *> list;
        CVOutlineView *view = outlineViewOf(r);
        if (!view)
            return list;
        // Goes through the descendents and not the view's selection, so the result follows the
        // outline's order and leaves out selected rows elsewhere, as well as r itself.
        for (CVItem *each : descendents(r))
            if (view->isItemSelected(each))
                list << each;
        return list;
    });

    CVScriptClassDescription::Element cells;
    cells.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (CVColumn *column : row(o)->outline()->columns())
            list << cellObject(row(o), column);
        return list;
    };
    cells.count = [](const CVScriptObject &o) { return row(o)->outline()->columnCount(); };
    cells.atIndex = [](const CVScriptObject &o, qsizetype i) { return cellObject(row(o), row(o)->outline()->columnAtIndex(i)); };
    cells.withUniqueID = [](const CVScriptObject &o, const QString &identifier) -> QVariant {
        CVOutline *outline = row(o)->outline();
        CVColumn *column = outline->columnForIdentifier(identifier);
        // The status column's identifier finds nothing here. An unknown identifier ends the same
        // way, through cellObject's test for a null column.
        return column == outline->statusColumn() ? QVariant() : cellObject(row(o), column);
    };
    cells.withName = [](const CVScriptObject &o, const QString &name) -> QVariant {
        // Titles may repeat, in which case the first column in outline order wins.
        for (CVColumn *column : row(o)->outline()->columns())
            if (column->title() == name)
                return cellObject(row(o), column);
        return QVariant();
    };
    // A row's cells are fixed by the outline's columns, so inserting and replacing both come down
    // to writing the source cell's value into the column at that index; no cell is added or moved.
    auto setCell = [](CVItem *r, qsizetype i, CVCell *source) {
        CVColumn *column = r->outline()->columnAtIndex(i);
        platform::make<CVCell>(r, column)->setValue(source->value());
        nameAction(r, "Change Cell Contents");
    };
    cells.replaceAtIndex = [setCell](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        setCell(row(o), i, cellArgument(v, "Can only replace cells with other cells"));
    };
    cells.insertAtIndex = [setCell](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        setCell(row(o), i, cellArgument(v, "Argument must be a cell"));
    };
    cells.removeAtIndex = [](const CVScriptObject &o, qsizetype i) {
        // Removing a cell only clears it, by storing an empty value; the column stays.
        row(o)->setValueForColumn(CVObjectValue(), row(o)->outline()->columnAtIndex(i));
        nameAction(row(o), "Change Cell Contents");
    };
    c.elements.insert(QStringLiteral("columnValueArray"), cells);
    c.aliases.insert(QStringLiteral("cells"), QStringLiteral("columnValueArray"));

    CVScriptClassDescription::Element levelStyles;
    levelStyles.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (VSStyle *style : row(o)->childStyles())
            list << styleObject(style);
        return list;
    };
    // Element 0 is the style for depth 1, and replacing uses the same shift. The scriptStyles
    // element below has no shift and starts at depth 0.
    levelStyles.atIndex = [](const CVScriptObject &o, qsizetype i) { return styleObject(row(o)->styleForDepth(int(i) + 1)); };
    levelStyles.replaceAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        CVDocumentScriptability::_CVScriptSetStyle(row(o)->styleForDepth(int(i) + 1), v, QStringLiteral("a row's level"));
    };
    c.elements.insert(QStringLiteral("scriptLevelStyles"), levelStyles);
    c.aliases.insert(QStringLiteral("levelStyles"), QStringLiteral("scriptLevelStyles"));
    CVScriptClassDescription::Element styles;
    styles.count = [](const CVScriptObject &o) { return qsizetype(row(o)->currentlyDefinedStyleDepth()); };
    styles.atIndex = [](const CVScriptObject &o, qsizetype i) { return styleObject(row(o)->styleForDepth(int(i))); };
    c.elements.insert(QStringLiteral("scriptStyles"), styles);

    // The empty setter is what sets these apart from the entries made by rw.
    auto ro = [&c](const char *key, CVScriptClassDescription::Getter get) {
        c.properties.insert(QLatin1String(key), {std::move(get), {}});
    };
    auto rw = [&c](const char *key, CVScriptClassDescription::Getter get, CVScriptClassDescription::Setter set) {
        c.properties.insert(QLatin1String(key), {std::move(get), std::move(set)});
    };
    ro("scriptIdentifier", [](const CVScriptObject &o) { return QVariant(row(o)->identifier()); });
    c.aliases.insert(QStringLiteral("id"), QStringLiteral("scriptIdentifier"));
    rw("indexAmongSiblings", [](const CVScriptObject &o) { return QVariant(indexAmongSiblings(row(o))); },
       [](const CVScriptObject &o, const QVariant &v) {
           if (!CVScriptValues::isNumber(v))
               platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("Index must be a number"));
           // The clamp bounds the number so that the sums in setIndexAmongSiblings can't overflow.
           setIndexAmongSiblings(row(o), CVScriptValues::clampedInteger(v, -2147483647LL, 2147483647LL));
       });
    c.aliases.insert(QStringLiteral("index"), QStringLiteral("indexAmongSiblings"));
    ro("scriptLevel", [](const CVScriptObject &o) { return QVariant(row(o)->level()); });
    c.aliases.insert(QStringLiteral("level"), QStringLiteral("scriptLevel"));
    rw("scriptStyle", [](const CVScriptObject &o) { return styleObject(row(o)->style()); },
       [](const CVScriptObject &o, const QVariant &v) { CVDocumentScriptability::_CVScriptSetStyle(row(o)->style(), v, QStringLiteral("a row")); });
    // The same style object as scriptStyle, but without a setter under this key.
    ro("columnTitleStyle", [](const CVScriptObject &o) { return styleObject(row(o)->style()); });
    rw("scriptState", [](const CVScriptObject &o) { return QVariant(scriptState(row(o))); },
       [](const CVScriptObject &o, const QVariant &v) { setScriptState(row(o), v); });
    c.aliases.insert(QStringLiteral("state"), QStringLiteral("scriptState"));
    rw("scriptSelected",
       [](const CVScriptObject &o) {
           CVOutlineView *view = outlineViewOf(row(o));
           return QVariant(view && view->isItemSelected(row(o)));
       },
       [](const CVScriptObject &o, const QVariant &v) {
           CVOutlineView *view = outlineViewOf(row(o));
           bool flag = false;
           // With no outline view, or a value that can't be read as a boolean, the request is
           // dropped without an error.
           if (!view || !CVScriptValues::coerceToBool(v, &flag))
               return;
           // The selection is set as a whole, so the current list is taken, this row added or
           // removed, and the list handed back. If the row is already as asked, the view is left
           // untouched.
           CVOutlineView::ItemList items = view->selectedItems();
           const bool selected = items.contains(row(o));
           if (flag && !selected)
               items << row(o);
           else if (!flag && selected)
               items.removeAll(row(o));
           else
               return;
           view->setSelectedItems(items);
       });
    c.aliases.insert(QStringLiteral("selected"), QStringLiteral("scriptSelected"));
    rw("scriptTopic",
       [](const CVScriptObject &o) { return cellText(o, row(o)->outline()->outlineColumn(), "scriptTopic", "Change Topic"); },
       [](const CVScriptObject &o, const QVariant &v) {
           platform::make<CVCell>(row(o), row(o)->outline()->outlineColumn())->setText(v);
           nameAction(row(o), "Change Topic");
       });
    c.aliases.insert(QStringLiteral("topic"), QStringLiteral("scriptTopic"));
    rw("scriptNote",
       [](const CVScriptObject &o) { return cellText(o, row(o)->outline()->noteColumn(), "scriptNote", "Change Note"); },
       [](const CVScriptObject &o, const QVariant &v) {
           platform::make<CVCell>(row(o), row(o)->outline()->noteColumn())->setText(v);
           nameAction(row(o), "Change Note");
       });
    c.aliases.insert(QStringLiteral("note"), QStringLiteral("scriptNote"));
    ro("topicCell", [](const CVScriptObject &o) { return cellObject(row(o), row(o)->outline()->outlineColumn()); });
    ro("noteCell", [](const CVScriptObject &o) { return cellObject(row(o), row(o)->outline()->noteColumn()); });
    ro("hasChildren", [](const CVScriptObject &o) { return QVariant(row(o)->hasChildren()); });
    rw("isExpanded", [](const CVScriptObject &o) { return QVariant(row(o)->isExpanded()); },
       [](const CVScriptObject &o, const QVariant &v) {
           bool flag = false;
           // A value that isn't a boolean is ignored, unlike a bad index, which raises.
           if (CVScriptValues::coerceToBool(v, &flag))
               row(o)->setIsExpanded(flag);
       });
    c.aliases.insert(QStringLiteral("expanded"), QStringLiteral("isExpanded"));
}
