/*
 * Holds the rows, columns and document-level settings of one outline and tells observers of
 * changes to them. The undoable edits register an inverse that calls a matching method, change the
 * member and mostly post a notice; since undo runs those same methods, it registers the redo in
 * turn. Row changes can be queued, and flushQueuedNotifications() then brings the summaries up to
 * date before the rows announce themselves. Rows and columns share the identifier registry of the
 * style context, so that context has to exist before the first of them is made.
 */
#include "Model/CVOutline.h"

#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentDelegate.h"
#include "Model/CVEditorState.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItemState.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSStyleContext.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

using platform::Ref;

namespace {

// With no places the index key is left out, which tells the receiver to treat the row's children
// as changed as a whole.
void postChildrenDidChange(CVOutline *outline, CVItem *item, const QList<qsizetype> &places, bool removed)
{
    QVariantMap userInfo{{QStringLiteral("item"), QVariant::fromValue(item)}};
    if (!places.isEmpty())
        userInfo.insert(removed ? CVOutlineRemovedChildIndexesKey : CVOutlineInsertedChildIndexesKey, QVariant::fromValue(places));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineChildrenDidChangeNotification, outline,
                                                                       userInfo);
}

// Per outline, the rows whose children changed since their last notice only
// by rows added, or only by rows removed, with their places: the window adds
// or drops those rows alone. A row absent had some other change (or none) and
// is announced whole. Kept beside the outlines: only rows being edited have
// an entry, between two flushes.
struct ChildEdits {
    QList<qsizetype> places; // added: places now; removed: places in the last notice
    bool removed = false;
};
using InsertedChildren = QHash<const CVItem *, ChildEdits>;
// Keyed by address, so the destructor must drop its outline's entry: a later outline at the same
// address would inherit it.
QHash<const CVOutline *, InsertedChildren> g_insertedChildren;

// The row announcing a child it just added or removed, and where.
const CVItem *g_insertingInto = nullptr;
// -1 stands for a change without a known place. These three are set just before
// childrenDidChange() and used up by it; the row pointer is compared there, not followed.
qsizetype g_insertedAt = -1;
bool g_insertedWasRemoved = false;

} // namespace

const QString CVScriptCreatedOutlinesStoreCompressed = QStringLiteral("CVScriptCreatedOutlinesStoreCompressed");
const QString CVAutosaveSecondsKey = QStringLiteral("CVAutosaveSeconds");
const QString CVAutosaveSecondsPreferenceDidChange = QStringLiteral("CVAutosaveSecondsPreferenceDidChange");

namespace {
Ref<CVItem> makeGenericItem(CVOutline *outline, const QString &identifier)
{
    return platform::make<CVGenericItem>(outline, identifier);
}

// The receivers get a plain int, although the outline counts in qsizetype.
QVariant indexVariant(qsizetype index)
{
    return QVariant(int(index));
}
} // namespace

CVOutline::CVOutline(CVDocumentInterface *document, ItemFactory itemClass) : CVOutline(document, nullptr, itemClass)
{
}

CVOutline::CVOutline(CVDocumentInterface *document, VSStyleContext *styleContext, ItemFactory itemClass)
    : m_document(document), m_itemClass(itemClass ? itemClass : &makeGenericItem)
{
    CVItemStyleAttributes::registerStyleAttributes();
    // Has to come before the columns below: without a context there is no identifier registry, and
    // registerIdentifierForObject() would hand identifiers back without recording them.
    m_styleContext = styleContext ? Ref<VSStyleContext>(styleContext)
                                  : platform::make<VSStyleContext>(undoManager(), this, QStringLiteral("namedStyles"), nullptr);
    // The order of these calls gives the starting layout: the status column stays outside the
    // list, the note column goes to index 0 and the first text column is appended at index 1.
    _recreateStatusColumn();
    _addNoteColumn();
    _addFirstColumn();
    Ref<CVItem> root = m_itemClass(this, QString());
    setRootItem(root.get());
    m_rootItem->_setIsExpandedGenerateItemChangeNotification(true, false);
    _setUpStyles();
    m_pageAdornment = std::make_unique<CVPageAdornment>(this);
    m_isEditable = true;
    m_shouldPrintColumnHeaders = true;
    m_isAutoSaveDisabled = false;
    m_editorState = std::make_unique<CVEditorState>();
    m_storeCompressed = platform::UserDefaults::standardUserDefaults().boolForKey(CVScriptCreatedOutlinesStoreCompressed);
    m_autosaveInterval = 0;
    observeUndoManager();
    platform::NotificationCenter::defaultCenter().addObserver(this, CVAutosaveSecondsPreferenceDidChange, nullptr,
                                                              [this](const platform::Notification &) { _autosaveOptionDidChange(); });
}

CVOutline::~CVOutline()
{
    g_insertedChildren.remove(this);
    CVItem::_forgetMarkedChildrenOfOutline(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Pending inverses have this outline as their target and would otherwise call it after its
    // end.
    if (platform::UndoManager *um = undoManager())
        um->removeAllActionsWithTarget(this);
    m_hoistedItems.clear();
    m_hoistedItemPointers.clear();
    m_summaryPendingRows.clear();
    m_childStateCounts.clear();
    if (m_rootItem)
        m_rootItem->_detachFromOutline();
    m_rootItem = nullptr;
    // Rows and columns that undo actions (or callers) still hold outlive us:
    // they must forget us, or replaying those actions would reach a dead outline.
    const QSet<CVItem *> outside = std::exchange(m_rowsOutsideTree, {});
    // The set was moved into a local first, so a row that takes itself off the member while
    // detaching cannot disturb this loop.
    for (CVItem *row : outside)
        row->_detachFromOutline();
    // Done while the style context still exists, since the registry is reached through it.
    for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it)
        registerColumnForIdentifier(nullptr, (*it)->identifier());
    if (m_statusColumn)
        registerColumnForIdentifier(nullptr, m_statusColumn->identifier());
    const QSet<CVColumn *> columns = std::exchange(m_allColumns, {});
    for (CVColumn *column : columns)
        column->_setOutline(nullptr);
    _clearBaseStyle();
    // The title may be held elsewhere, so it must stop calling back into this outline.
    if (m_outlineTitle) {
        m_outlineTitle->setDelegate(nullptr);
        m_outlineTitle->setFastDelegate(nullptr);
    }
}

// Ties queuing to the undo manager: queuing starts before an undo or redo and the flush follows
// it. Without an undo manager nothing is observed, and flushing is left to other callers.
void CVOutline::observeUndoManager()
{
    platform::UndoManager *um = undoManager();
    if (!um)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    auto flush = [this](const platform::Notification &) { flushQueuedNotifications(); };
    // What the inverses change is queued too, so an undo announces each row once, in order.
    auto queue = [this](const platform::Notification &) { startQueuingNotifications(); };
    center.addObserver(this, platform::UndoManager::WillUndoChangeNotification, um, queue);
    center.addObserver(this, platform::UndoManager::WillRedoChangeNotification, um, queue);
    // Flushed while the group is still open, so an inverse registered during the flush still joins
    // that group.
    center.addObserver(this, platform::UndoManager::WillCloseUndoGroupNotification, um, flush);
    center.addObserver(this, platform::UndoManager::DidUndoChangeNotification, um, flush);
    center.addObserver(this, platform::UndoManager::DidRedoChangeNotification, um, flush);
}

void CVOutline::finishedLoadingIntoDocument()
{
    if (m_rootItem)
        m_rootItem->finishedLoadingFromArchive();
    if (m_outlineTitle)
        m_outlineTitle->resolveVariableAttachments(0);
    _updateSelectionRelativeStyleNamesForRoot();
    if (m_styleContext && ownsStyleContext())
        m_styleContext->setApplicationDefinedStyleDataSource(this);
    // Notices left from loading are dropped, not posted. This comes before the flag below, which
    // lets itemDidChange() and its siblings start to post.
    cancelQueuedNotifications();
    m_finishedLoading = true;
}

// Goes back to the loading state, in which row changes are neither posted nor kept.
// finishedLoadingIntoDocument() ends it.
void CVOutline::resumeLoading()
{
    m_finishedLoading = false;
    startQueuingNotifications();
}

// Reads the children of a row whose reading was put off, then brings the summaries above it up to
// date. Does nothing for a null row, a row already read or an outline without a reader.
void CVOutline::readChildrenStillToRead(CVItem *row)
{
    if (!row || !row->childrenStillToRead() || !m_childrenStillToReadReader)
        return;
    // A copy, so the function outlives a change to the member made while it runs.
    const std::function<void(CVItem *)> reader = m_childrenStillToReadReader;
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        // Read as the rest of the rows will be: nothing posted, nothing queued.
        const bool finished = m_finishedLoading;
        m_finishedLoading = false;
        // Puts the flag back when the scope ends, also when the reader throws. It restores the
        // earlier value rather than true, as the outline may itself still be loading.
        struct Restore {
            CVOutline &outline;
            bool finished;
            ~Restore() { outline.m_finishedLoading = finished; }
        } restore{*this, finished};
        reader(row);
    }
    // Its summaries and those of the rows above it, as a loaded row's.
    row->finishedLoadingFromArchive();
    CVItem *top = row;
    // Walks up to the child of the root. For root > A > B > row it marks B, then A, and leaves top
    // at A, so one recalculation from A covers the whole path. For a row directly under the root
    // top stays the row, which has already done its own.
    for (CVItem *above = row->parent(); above && above != m_rootItem.get(); above = above->parent()) {
        // The status column is not part of columns(), so it is marked by itself.
        if (CVColumn *status = statusColumn())
            above->summaryValuesNeedRecalculationInColumnRecursively(status, false);
        for (CVColumn *column : columns())
            if (column->summaryClass())
                above->summaryValuesNeedRecalculationInColumnRecursively(column, false);
        top = above;
    }
    if (top != row)
        top->recalculateSummaryValues();
}

// Cuts the outline off from its document while callers may still hold it. The timer stops first,
// because its callback uses the document.
void CVOutline::invalidate()
{
    stopAutosaveTimer();
    cancelQueuedNotifications();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A context handed in by another owner is that owner's to invalidate.
    if (m_styleContext && ownsStyleContext()) {
        m_styleContext->setApplicationDefinedStyleDataSource(nullptr);
        m_styleContext->invalidate();
    }
    // From here undoManager() returns null, so steps that need the undo manager have to come
    // before this.
    m_document = nullptr;
    m_valid = false;
}

bool CVOutline::ownsStyleContext() const
{
    // The cast matters: the VSStyleOwner part of the outline may lie at another address than the
    // outline itself, and the comparison is by address.
    return m_styleContext && m_styleContext->owner() == static_cast<const VSStyleOwner *>(this);
}

VSIdentifierRegistry *CVOutline::identifierRegistry() const
{
    return m_styleContext ? m_styleContext->identifierRegistry() : nullptr;
}

platform::UndoManager *CVOutline::undoManager() const
{
    return m_document ? m_document->undoManager() : nullptr;
}

void CVOutline::setRootItem(CVItem *item)
{
    if (item == m_rootItem.get())
        return;
    m_rootItem = item;
    // The listed rows and the cached counts belong to the old tree, so the next flush walks the
    // new one whole.
    m_summaryWalkWhole = true;
    m_childStateCounts.clear();
    if (!item)
        return;
    // Setting a root is part of building an outline, never an undo step.
    if (platform::UndoManager *um = undoManager()) {
        um->disableUndoRegistration();
        item->setChildrenAreSections(true);
        um->enableUndoRegistration();
    } else {
        item->setChildrenAreSections(true);
    }
    item->setIsExpanded(true);
}

// The status column is kept apart from m_columns, so it is registered here and not by
// insertColumnAtIndex(). The old one gives up its identifier before the new one is made.
void CVOutline::_recreateStatusColumn()
{
    if (m_statusColumn) {
        registerColumnForIdentifier(nullptr, m_statusColumn->identifier());
        m_statusColumn = nullptr;
    }
    m_statusColumn = CVColumn::createStatusColumn(this);
    registerColumnForIdentifier(m_statusColumn.get(), m_statusColumn->identifier());
}

void CVOutline::_addNoteColumn()
{
    auto column = platform::make<CVColumn>(CVRichTextColumnType, this, QString());
    column->setTitle(QString(QLatin1String("")));
    // Equal minimum and maximum widths fix the column at 18.
    column->setMinimumWidth(18);
    column->setMaximumWidth(18);
    column->setWidth(18);
    column->setPlainTextExportWidth(1);
    insertColumnAtIndex(column.get(), 0);
    setNoteColumn(column.get());
}

void CVOutline::_addFirstColumn()
{
    auto column = platform::make<CVColumn>(CVRichTextColumnType, this, QString());
    column->setTitle(QCoreApplication::translate("CVOutline", "Topic"));
    column->setWidth(100);
    column->setPlainTextExportWidth(72);
    // Appended after the note column, then made the outline column once it is in the list, so the
    // notice can give its index.
    addColumn(column.get());
    setOutlineColumn(column.get());
}

// ---- Identifier registry

bool CVOutline::identifierIsReserved(const QString &identifier, const VSIdentifiedObject *object) const
{
    // A removed note column stays the outline's note column, so its
    // identifier must stay its own until it comes back.
    return m_noteColumn && object != static_cast<const VSIdentifiedObject *>(m_noteColumn.get()) && !identifier.isEmpty() && identifier == m_noteColumn->identifier();
}

// Returns the identifier that was really recorded, which may differ from the one asked for. A
// reserved identifier is not passed on; the registry is asked with a null one instead.
QString CVOutline::registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object)
{
    VSIdentifierRegistry *registry = identifierRegistry();
    if (!registry)
        return identifier;
    QString recorded = registry->registerIdentifierForObject(identifierIsReserved(identifier, object) ? QString() : identifier, object);
    // A removed note column is no longer in the registry, so the registry may itself choose that
    // column's identifier. It is then given up and a new one is tried until the result is free.
    while (identifierIsReserved(recorded, object)) {
        registry->registerIdentifierForObject(recorded, nullptr);
        recorded = registry->registerIdentifierForObject(registry->createUniqueIdentifier(), object);
    }
    return recorded;
}

// A null item means unregister. The identifier is then dropped only if it belongs to a row at that
// moment, since rows and columns share the registry and it may have passed to a column.
void CVOutline::registerItemForIdentifier(CVItem *item, const QString &identifier)
{
    if (item)
        registerIdentifierForObject(identifier, item);
    else if (VSIdentifierRegistry *registry = identifierRegistry(); registry && dynamic_cast<CVItem *>(registry->objectForIdentifier(identifier)))
        registry->registerIdentifierForObject(identifier, nullptr);
}

// The same rule for columns: a null column frees the identifier only while a column holds it.
void CVOutline::registerColumnForIdentifier(CVColumn *column, const QString &identifier)
{
    if (column)
        registerIdentifierForObject(identifier, column);
    else if (VSIdentifierRegistry *registry = identifierRegistry(); registry && dynamic_cast<CVColumn *>(registry->objectForIdentifier(identifier)))
        registry->registerIdentifierForObject(identifier, nullptr);
}

CVItem *CVOutline::itemForIdentifier(const QString &identifier) const
{
    VSIdentifierRegistry *registry = identifierRegistry();
    return registry ? registry->objectForIdentifierOfType<CVItem>(identifier) : nullptr;
}

// Identifiers without a row are skipped, so the result can be shorter than the input and must not
// be matched to it by index.
QList<CVItem *> CVOutline::itemsForIdentifiers(const QStringList &identifiers) const
{
    QList<CVItem *> items;
    for (const QString &identifier : identifiers) {
        if (CVItem *item = itemForIdentifier(identifier))
            items.append(item);
    }
    return items;
}

CVColumn *CVOutline::columnForIdentifier(const QString &identifier) const
{
    VSIdentifierRegistry *registry = identifierRegistry();
    return registry ? registry->objectForIdentifierOfType<CVColumn>(identifier) : nullptr;
}

QList<CVColumn *> CVOutline::columnsForIdentifiers(const QStringList &identifiers) const
{
    QList<CVColumn *> columns;
    for (const QString &identifier : identifiers) {
        if (CVColumn *column = columnForIdentifier(identifier))
            columns.append(column);
    }
    return columns;
}

// ---- Rows

void CVOutline::_rowMade()
{
    // The 63rd row brings the count to 63 and returns; the 64th goes on to the call.
    if (++m_rowsMadeSinceCall < 64)
        return;
    // Reset before the call, so rows made inside the callback start a new count instead of calling
    // it again at once.
    m_rowsMadeSinceCall = 0;
    m_whileRowsAreMade();
}

Ref<CVItem> CVOutline::newItem()
{
    if (m_whileRowsAreMade)
        _rowMade();
    return m_itemClass(this, QString());
}

Ref<CVItem> CVOutline::newItemWithIdentifier(const QString &identifier)
{
    if (m_whileRowsAreMade)
        _rowMade();
    return m_itemClass(this, identifier);
}

// ---- Columns

QList<CVColumn *> CVOutline::columns() const
{
    // A new list of plain pointers, so a caller can walk it while m_columns changes. The status
    // column is not in it.
    QList<CVColumn *> list;
    list.reserve(qsizetype(m_columns.size()));
    for (const auto &column : m_columns)
        list.append(column.get());
    return list;
}

qsizetype CVOutline::columnCountExcludingNoteColumn() const
{
    const qsizetype count = columnCount();
    // A removed note column is still m_noteColumn, so it is subtracted only when it is really in
    // the list. With three columns, one of them the note column, the result is 2.
    return m_noteColumn && indexOfColumn(m_noteColumn.get()) != NotFound ? count - 1 : count;
}

CVColumn *CVOutline::columnAtIndex(qsizetype index) const
{
    if (index < 0 || index >= columnCount())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Index %1 beyond bounds of %2 columns").arg(QString::number(index), QString::number(columnCount())));
    return m_columns[size_t(index)].get();
}

// Gives NotFound for a null column, for a removed one and for the status column, which is kept
// outside the list.
qsizetype CVOutline::indexOfColumn(const CVColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column)
            return qsizetype(i);
    }
    return NotFound;
}

// Raises a range exception through columnAtIndex() when there is no column, or when the note
// column is the only one.
CVColumn *CVOutline::firstColumnExcludingNoteColumn() const
{
    CVColumn *first = columnAtIndex(0);
    return first == m_noteColumn.get() ? columnAtIndex(1) : first;
}

CVColumn *CVOutline::lastColumn() const
{
    return m_columns.empty() ? nullptr : m_columns.back().get();
}

// Titles need not be unique; the leftmost match wins.
CVColumn *CVOutline::columnWithTitle(const QString &title) const
{
    for (const auto &column : m_columns) {
        if (column->title() == title)
            return column.get();
    }
    return nullptr;
}

QStringList CVOutline::columnNames() const
{
    QStringList names;
    // A null title is listed as an empty one, so the names stay in step with the column indexes.
    for (const auto &column : m_columns)
        names.append(column->title().isNull() ? QString(QLatin1String("")) : column->title());
    return names;
}

bool CVOutline::hasColumnTitles() const
{
    for (const auto &column : m_columns) {
        if (!column->title().isEmpty())
            return true;
    }
    return false;
}

// Pairs the columns by position, not by title. Returns nullopt when counts and identifiers all
// agree and nothing has to be translated. For sources a, b, c against own columns a, x it returns
// a to a and b to x; c has no partner and is left out.
std::optional<QHash<QString, QString>> CVOutline::mappingFromSourceColumns(const QList<CVColumn *> &sourceColumns) const
{
    QHash<QString, QString> mapping;
    bool allEqual = sourceColumns.size() == columnCount();
    for (qsizetype p = 0; p < sourceColumns.size() && p < columnCount(); ++p) {
        const QString &source = sourceColumns[p]->identifier();
        const QString &own = m_columns[size_t(p)]->identifier();
        mapping.insert(source, own);
        if (source != own)
            allEqual = false;
    }
    if (allEqual)
        return std::nullopt;
    return mapping;
}

void CVOutline::reloadApplicationDefinedStyles()
{
    // The palette lists the base, column and root level styles: any change
    // of the columns or of level-style generation changes that list.
    if (m_styleContext)
        m_styleContext->reloadApplicationDefinedStyles();
}

void CVOutline::markRowsForSorting()
{
    // Skipped during undo and redo, so that a new sort does not disturb rows the inverses are
    // putting back.
    if (m_rootItem && !cvundo::isUndoingOrRedoing(undoManager()))
        m_rootItem->setChildrenNeedSortingRecursivelyChangingChild(true, true, nullptr);
}

void CVOutline::insertColumnAtIndex(CVColumn *column, qsizetype index)
{
    if (!column)
        return;
    if (indexOfColumn(column) != NotFound)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Invalid attempt to insert a column that is already in the outline."));
    // An index outside the list, such as -1, means append.
    if (index < 0 || index >= columnCount())
        index = columnCount();
    // The inverse holds this reference, so the column lives on while an undo action may need it.
    Ref<CVColumn> retained(column);
    cvundo::registerInverse<CVOutline>(undoManager(), this, [retained](CVOutline &self) { self.removeColumn(retained.get()); });
    column->_setOutline(this);
    registerColumnForIdentifier(column, column->identifier());
    m_columns.insert(m_columns.begin() + index, retained);
    // Posted after the column is in the list, so an observer finds it at the index it is given.
    _outlineAddedColumnAtIndex(index);
    reloadApplicationDefinedStyles();
    if (column->sortOrder() != 0)
        markRowsForSorting();
}

void CVOutline::addColumn(CVColumn *column)
{
    insertColumnAtIndex(column, columnCount());
    reloadApplicationDefinedStyles();
}

void CVOutline::addColumnsFromArray(const QList<CVColumn *> &columns)
{
    if (columns.isEmpty())
        return;
    // Queuing stays on when this returns; a later flush announces the row changes.
    startQueuingNotifications();
    for (CVColumn *column : columns)
        addColumn(column);
}

void CVOutline::removeColumn(CVColumn *column)
{
    if (!column)
        return;
    const qsizetype index = indexOfColumn(column);
    if (index == NotFound)
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Invalid attempt to remove a column that is not in the outline."));
    Ref<CVColumn> retained(column);
    // Takes the index before the column is erased, so undo puts it back in the same place.
    cvundo::registerInverse<CVOutline>(undoManager(), this,
                                       [retained, index](CVOutline &self) { self.insertColumnAtIndex(retained.get(), index); });
    // Clears the stored values of parent rows in this column; during undo or redo the inverses
    // deal with them.
    if (!cvundo::isUndoingOrRedoing(undoManager()) && m_rootItem)
        m_rootItem->recursivelyRemoveInternalValuesForColumnOnlyIfParent(column, false);
    // Done while the column is still in the list, so the notice can give its old index. The note
    // column is not cleared in the same way: it stays m_noteColumn after its removal.
    if (column == m_outlineColumn.get())
        setOutlineColumn(nullptr);
    registerColumnForIdentifier(nullptr, column->identifier());
    m_columns.erase(m_columns.begin() + index);
    _outlineRemovedColumnAtIndex(index);
    reloadApplicationDefinedStyles();
}

// The index is the final place of the column, counted without it. An index outside the list means
// the last place. Returns false, with no undo step and no notice, when the column is already
// there.
bool CVOutline::moveColumnToIndex(CVColumn *column, qsizetype index)
{
    const qsizetype from = indexOfColumn(column);
    if (from == NotFound)
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Invalid attempt to move a column that is not in the outline."));
    if (index < 0 || index >= columnCount())
        index = columnCount() - 1;
    if (from == index)
        return false;
    const bool statusSorts = m_statusColumn && m_statusColumn->sortOrder() != 0;
    // Sorting goes by column order, and the status column has no place of its own in the list. The
    // outline column therefore counts as sorting when the status column sorts.
    const auto sorts = [&](const CVColumn *each) { return each->sortOrder() != 0 || (each == m_outlineColumn.get() && statusSorts); };
    bool sortingAffected = false;
    if (sorts(column)) {
        // The range holds the columns the moved one passes: from 1 to 3 it is 2 to 3, from 3 to 1
        // it is 1 to 2. Rows need a new sort only if a sorting column passes another one.
        const qsizetype low = from < index ? from + 1 : index;
        const qsizetype high = from < index ? index : from - 1;
        for (qsizetype i = low; i <= high && !sortingAffected; ++i)
            sortingAffected = sorts(m_columns[size_t(i)].get());
    }
    Ref<CVColumn> retained(column);
    cvundo::registerInverse<CVOutline>(undoManager(), this, [retained, from](CVOutline &self) { self.moveColumnToIndex(retained.get(), from); });
    // For A B C D and a move from 0 to 2, erasing leaves B C D and inserting at 2 gives B C A D.
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + index, retained);
    _outlineDidMoveColumnAtIndexToIndex(from, index);
    reloadApplicationDefinedStyles();
    if (sortingAffected)
        markRowsForSorting();
    return true;
}

// A null column leaves its key out. A column that is no longer in the list is reported with the
// index NotFound.
void CVOutline::noteOrOutlineColumnDidChange(const QString &operation, CVColumn *oldColumn, CVColumn *newColumn)
{
    QVariantMap info{{CVOutlineChangeOperationKey, operation}};
    if (oldColumn)
        info.insert(QStringLiteral("oldColumnIndex"), indexVariant(indexOfColumn(oldColumn)));
    if (newColumn)
        info.insert(QStringLiteral("newColumnIndex"), indexVariant(indexOfColumn(newColumn)));
    outlineDidChange(info);
}

void CVOutline::setNoteColumn(CVColumn *column)
{
    if (column == m_noteColumn.get())
        return;
    // Holds the old column for the notice below and for the inverse, as the member lets go of it
    // in between.
    Ref<CVColumn> old = m_noteColumn;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old](CVOutline &self) { self.setNoteColumn(old.get()); });
    m_noteColumn = column;
    noteColumnDidChange(old.get());
    reloadApplicationDefinedStyles();
}

void CVOutline::setOutlineColumn(CVColumn *column)
{
    if (column == m_outlineColumn.get())
        return;
    Ref<CVColumn> old = m_outlineColumn;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old](CVOutline &self) { self.setOutlineColumn(old.get()); });
    m_outlineColumn = column;
    outlineColumnDidChange(old.get());
    reloadApplicationDefinedStyles();
}

// ---- Document-level properties

void CVOutline::setStoreCompressed(bool flag)
{
    if (flag == m_storeCompressed)
        return;
    // The early return has shown that the value differs, so the old one must be !flag.
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = !flag](CVOutline &self) { self.setStoreCompressed(old); });
    m_storeCompressed = flag;
    _outlineDidChangeCompression();
}

void CVOutline::setShouldPrintColumnHeaders(bool flag)
{
    cvundo::registerInverse<CVOutline>(undoManager(), this,
                                       [old = bool(m_shouldPrintColumnHeaders)](CVOutline &self) { self.setShouldPrintColumnHeaders(old); });
    m_shouldPrintColumnHeaders = flag;
}

void CVOutline::setAutogenerateLevelStyles(bool flag)
{
    if (flag == autogenerateLevelStyles())
        return;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = !flag](CVOutline &self) { self.setAutogenerateLevelStyles(old); });
    // Stored the other way round, as a flag that disables; the getter and this setter have to keep
    // the same sense.
    m_disableAutogenerationOfLevelStyles = !flag;
    reloadApplicationDefinedStyles();
}

void CVOutline::setPageAdornment(const CVPageAdornment &adornment)
{
    if (&adornment == m_pageAdornment.get())
        return;
    // The inverse takes a copy of the adornment, because the assignment below destroys the old
    // object.
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = *m_pageAdornment](CVOutline &self) { self.setPageAdornment(old); });
    m_pageAdornment = std::make_unique<CVPageAdornment>(adornment);
}

void CVOutline::setIsEditable(bool flag)
{
    if (flag == m_isEditable)
        return;
    // This change leaves no undo step; setIsEditableWithUndo() is the form that does.
    m_isEditable = flag;
    _outlineDidChangeEditableState();
}

CVItem *CVOutline::hoistedRootItem() const
{
    // The item hoisted last is the root on view; without one it is the root row.
    return m_hoistedItemPointers.isEmpty() ? m_rootItem.get() : m_hoistedItemPointers.constLast();
}

// ---- Hoisting

void CVOutline::hoistItem(CVItem *item)
{
    if (!item)
        return;
    if (m_isEditable)
        cvundo::registerInverse<CVOutline>(undoManager(), this, [](CVOutline &self) { self.unhoist(); });
    // The two lists mirror each other, one owning the rows and one giving plain pointers, and have
    // to change together.
    m_hoistedItems.emplace_back(item);
    m_hoistedItemPointers.append(item);
    outlineRootDidChange();
}

void CVOutline::unhoist()
{
    if (m_hoistedItems.empty())
        return;
    // Taken before the pop, so the row stays alive for the inverse.
    Ref<CVItem> last = m_hoistedItems.back();
    if (m_isEditable)
        cvundo::registerInverse<CVOutline>(undoManager(), this, [last](CVOutline &self) { self.hoistItem(last.get()); });
    m_hoistedItems.pop_back();
    m_hoistedItemPointers.removeLast();
    outlineRootDidChange();
}

void CVOutline::setHoistedItems(const QList<CVItem *> &items)
{
    if (items == m_hoistedItemPointers)
        return;
    if (m_isEditable) {
        // Owning references, so rows deleted later can still be hoisted again by undo. The inverse
        // turns them back into plain pointers when it runs.
        QList<Ref<CVItem>> old(m_hoistedItems.begin(), m_hoistedItems.end());
        cvundo::registerInverse<CVOutline>(undoManager(), this, [old](CVOutline &self) {
            QList<CVItem *> rows;
            for (const auto &row : old)
                rows.append(row.get());
            self.setHoistedItems(rows);
        });
    }
    m_hoistedItems.assign(items.begin(), items.end());
    m_hoistedItemPointers = items;
    outlineRootDidChange();
}

// ---- Sorting control

bool CVOutline::allowSortingNow() const
{
    // A postponement by the user or by a caller wins over the delegate, which is then not asked.
    // Without a document or delegate sorting is allowed.
    if (m_userPostponedSorting || m_temporaryPostponeStoringCount > 0)
        return false;
    if (m_document) {
        if (CVDocumentDelegate *delegate = m_document->delegate())
            return delegate->documentShouldSort(m_document);
    }
    return true;
}

// Ends one postponement. They nest: from 2 the count drops to 1 and nothing is sorted yet, and
// from 1 it drops to 0 and the rows that waited are sorted. An extra call at 0 is ignored, so the
// count cannot run below zero.
void CVOutline::decrementTemporaryPostponeSortingCount()
{
    if (m_temporaryPostponeStoringCount == 0)
        return;
    --m_temporaryPostponeStoringCount;
    if (m_rootItem && allowSortingNow() && !cvundo::isUndoingOrRedoing(undoManager()))
        m_rootItem->sortChildrenIfNeededRecursively(true, true);
}

void CVOutline::setUserPostponedSorting(bool flag)
{
    if (flag == m_userPostponedSorting)
        return;
    m_userPostponedSorting = flag;
    // No column is named, so the notice goes out without a column key and the rows are marked for
    // sorting as a whole.
    columnDidChangeSortOrder(nullptr);
}

void CVOutline::clearSortOrderings()
{
    // The loop below does not reach the status column, which is kept outside the list.
    if (m_statusColumn)
        m_statusColumn->setSortOrder(0);
    for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it)
        (*it)->setSortOrder(0);
}

// ---- Editable state

void CVOutline::setIsEditableWithUndo(bool flag)
{
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = bool(m_isEditable)](CVOutline &self) { self.setIsEditableWithUndo(old); });
    setIsEditable(flag);
}

// ---- Autosave timer

bool CVOutline::isAutosaveTimerRunning() const
{
    return m_autosaveTimer && m_autosaveTimer->isActive();
}

// Returns true only when a new timer was started. With cancel set, the old timer is gone even if
// the later tests then refuse a new one.
bool CVOutline::_startAutosaveTimerCancellingExistingTimer(bool cancel)
{
    if (isAutosaveTimerRunning()) {
        // A running timer keeps its schedule, so frequent edits do not put autosave off.
        if (!cancel)
            return false;
        stopAutosaveTimer();
    }
    if (!m_isEditable || m_isAutoSaveDisabled)
        return false;
    // An interval of 0 means use the preference. A negative preference is raised to 0, and a
    // negative interval of the outline's own is kept; either way no timer starts.
    double interval = m_autosaveInterval;
    if (interval == 0)
        interval = double(std::max<qint64>(0, platform::UserDefaults::standardUserDefaults().integerForKey(CVAutosaveSecondsKey)));
    if (!(interval > 0))
        return false;
    m_autosaveTimer = platform::TimerSource::shared().createTimer();
    // The timer repeats, so each run looks the document up again, as invalidate() may have cleared
    // it.
    m_autosaveTimer->start(interval, true, [this] {
        if (m_document)
            m_document->performAutosave();
    });
    return true;
}

// A changed setting gives a running timer the new interval, but does not start autosave where none
// was running.
bool CVOutline::_restartExistingAutosaveTimer()
{
    if (!isAutosaveTimerRunning())
        return false;
    return _startAutosaveTimerCancellingExistingTimer(true);
}

void CVOutline::stopAutosaveTimer()
{
    if (m_autosaveTimer)
        m_autosaveTimer->stop();
    m_autosaveTimer.reset();
}

void CVOutline::setAutosaveEnabled(bool flag)
{
    // Enabling does not start a timer; it lets the next start request through.
    m_isAutoSaveDisabled = !flag;
    if (!flag && isAutosaveTimerRunning())
        stopAutosaveTimer();
}

void CVOutline::setAutosaveInterval(float seconds)
{
    if (seconds == m_autosaveInterval)
        return;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = m_autosaveInterval](CVOutline &self) { self.setAutosaveInterval(old); });
    m_autosaveInterval = seconds;
    // The time already waited is lost: the new interval counts from now.
    _restartExistingAutosaveTimer();
}

void CVOutline::_autosaveOptionDidChange()
{
    _restartExistingAutosaveTimer();
}

void CVOutline::itemWillUndoOrRedoInColumnChangeType(CVItem *item, CVColumn *column, int changeType)
{
    if (m_document) {
        if (CVDocumentDelegate *delegate = m_document->delegate())
            delegate->documentItemWillUndoOrRedoInColumnChangeType(m_document, item, column, changeType);
    }
}

// ---- Change notifications

void CVOutline::flushQueuedNotifications()
{
    // An observer may drop the last reference to the outline while the notices go out.
    Ref<CVOutline> keepAlive(this);
    // An observer may make changes that queue again, so passes go on until one ends with queuing
    // off. The limit breaks a loop in which observers keep answering each other.
    for (int pass = 0; m_queuingNotifications; ++pass) {
        if (pass == MaximumFlushPasses) {
            // Queuing stays on, so the rows keep their flags for the next flush.
            if (!m_loggedFlushLoop) {
                m_loggedFlushLoop = true;
                platform::log(QStringLiteral("Change notifications kept being queued while they were flushed; "
                                             "stopped after %1 passes").arg(MaximumFlushPasses));
            }
            return;
        }
        // Queuing ends before the notices go out, so finding it on again after the pass shows that
        // something new was queued.
        cancelQueuedNotifications();
        if (!m_rootItem)
            return;
        // Comes before the notices, so observers read summaries that are up to date.
        recalculateSummariesForFlush();
        // An observer may replace the root row during the walk.
        Ref<CVItem> root = m_rootItem;
        root->generateChangeNotifications();
    }
    // What is left belongs to rows that left the tree with their notices.
    g_insertedChildren.remove(this);
}

// Lists a row for the next flush and keeps it alive until then, even if it leaves the tree.
// Repeats are allowed here and dropped by recalculateSummariesForFlush().
void CVOutline::_summaryRowPending(CVItem *row)
{
    m_summaryPendingRows.emplace_back(row);
}

namespace {
// Parents with fewer children combine their states by reading them.
constexpr size_t CountedChildren = 64;

// Adds delta to the counter of one state. A state outside the range from unchecked to checked,
// other than recompute, has no counter and is ignored.
void addState(CVOutline::ChildStateCounts &counts, int state, int delta)
{
    quint32 *slot = state == CVItemStateRecompute ? &counts.recompute
                    : (state >= CVItemStateUnchecked && state <= CVItemStateChecked) ? &counts.byState[state]
                                                                                     : nullptr;
    // A delta of -1 becomes 0xffffffff, and unsigned addition wraps: 5 + 0xffffffff gives 4.
    if (slot)
        *slot += quint32(delta);
}
} // namespace

// Returns how many children are in each state, counted once and then kept up to date by the
// methods below. A null result means fewer than 64 children or a null argument, and the caller has
// to read the children itself.
const CVOutline::ChildStateCounts *CVOutline::_childStateCounts(CVItem *parent, CVColumn *column)
{
    if (!parent || !column || parent->children().size() < CountedChildren)
        return nullptr;
    const QPair<const CVItem *, quint32> key(parent, column->cellKey());
    if (auto it = m_childStateCounts.constFind(key); it != m_childStateCounts.constEnd())
        return &it.value();
    ChildStateCounts counts;
    for (const auto &child : parent->children()) {
        CVItem::_countSummaryRowVisited();
        addState(counts, child->stateInColumn(column), 1);
    }
    // The pointer goes into the hash, so use it before another entry is added or removed.
    return &m_childStateCounts.insert(key, counts).value();
}

// Moves one child from its old counter to its new one, so a large parent need not read its
// children again. With 3 unchecked and 61 checked, checking one gives 2 and 62. Without an entry
// nothing is done, as the next _childStateCounts() counts afresh.
void CVOutline::_countChildState(const CVItem *row, quint32 cellKey, int oldState, int newState)
{
    if (oldState == newState || !row || !row->parent())
        return;
    auto it = m_childStateCounts.find(qMakePair(static_cast<const CVItem *>(row->parent()), cellKey));
    if (it == m_childStateCounts.end())
        return;
    addState(it.value(), oldState, -1);
    addState(it.value(), newState, 1);
}

// Takes the parent as an argument, because row->parent() may not match it at the time of the call.
// Call it once for each join or leave: the counts are adjusted, not checked, and a call left out
// or repeated would make them drift.
void CVOutline::_childJoinedOrLeft(CVItem *row, CVItem *parent, bool joined)
{
    if (m_childStateCounts.isEmpty() || !row || !parent)
        return;
    auto count = [&](CVColumn *column) {
        auto it = m_childStateCounts.find(qMakePair(static_cast<const CVItem *>(parent), column->cellKey()));
        if (it != m_childStateCounts.end())
            addState(it.value(), row->stateInColumn(column), joined ? 1 : -1);
    };
    if (CVColumn *status = statusColumn())
        count(status);
    for (CVColumn *column : columns())
        if (column->summaryClass())
            count(column);
}

// The keys hold plain pointers, so entries of a parent that goes away must not stay: another row
// could later get the same address. A parent has one entry for each column counted, hence the walk
// through the whole hash.
void CVOutline::_forgetChildStateCounts(const CVItem *parent)
{
    if (m_childStateCounts.isEmpty())
        return;
    for (auto it = m_childStateCounts.begin(); it != m_childStateCounts.end();)
        it = it.key().first == parent ? m_childStateCounts.erase(it) : std::next(it);
}

// Recalculates along the listed rows where it can and over the whole tree where it must. The full
// walk is for a new root, a changed set of summarised columns, or a root that is not a
// CVGenericItem.
void CVOutline::recalculateSummariesForFlush()
{
    // The inverses of an undo or redo restore the stored summaries; the rows
    // they listed wait for the next flush.
    if (!m_rootItem || cvundo::isUndoingOrRedoing(undoManager()))
        return;
    std::vector<CVColumn *> summarised;
    if (CVColumn *status = statusColumn())
        summarised.push_back(status);
    const QList<CVColumn *> all = columns();
    // From the last column to the first, after the status column.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (all[i]->summaryClass())
            summarised.push_back(all[i]);
    // Describes the columns as they are now. If a column is added, moved or gets another summary
    // class, the tuples differ from those of the last walk and the listed rows alone are not
    // enough.
    std::vector<std::tuple<const CVColumn *, quint32, const void *>> walked;
    for (CVColumn *column : summarised)
        walked.emplace_back(column, column->cellKey(), column->summaryClass());
    // Cleared before walking: what the walk itself changes is listed afresh.
    const std::vector<Ref<CVItem>> pending = std::exchange(m_summaryPendingRows, {});
    for (const Ref<CVItem> &row : pending)
        row->_clearSummaryWalkPending();
    m_rootItem->_clearSummaryWalkPending();
    if (m_summaryWalkWhole || walked != m_summaryColumnsWalked) {
        m_summaryWalkWhole = false;
        // The counts may belong to columns that are no longer summarised, and the full walk can
        // count again.
        m_childStateCounts.clear();
        m_summaryColumnsWalked = std::move(walked);
        m_rootItem->recalculateSummaryValues();
        return;
    }
    // Each listed row under its parent now, the last first, as the whole walk goes.
    CVGenericItem::PendingSummaryChildren children;
    // A row that has since lost its parent or moved to another outline is left out.
    for (const Ref<CVItem> &row : pending)
        if (CVItem *parent = row->parent(); parent && parent->outline() == this)
            children[parent].push_back(row.get());
    for (auto &[parent, rows] : children) {
        // Sorting also brings repeats side by side, which std::unique needs: places 2, 5, 2 become
        // 5, 2, 2 and then 5, 2. This relies on siblings having different, current values of
        // m_indexInParent.
        std::sort(rows.begin(), rows.end(), [](const CVItem *a, const CVItem *b) { return a->m_indexInParent > b->m_indexInParent; });
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    // The item factory may supply a root of another class, which cannot take the listed children.
    auto *root = dynamic_cast<CVGenericItem *>(m_rootItem.get());
    if (!root) {
        m_rootItem->recalculateSummaryValues();
        return;
    }
    const Ref<CVItem> retained(root);
    for (CVColumn *column : summarised)
        root->recalculatePendingSummaryValuesForColumn(column, children);
}

// Returns true when the change is dealt with, either posted or dropped because the outline is
// loading. False means that notices are queued, and the row has to remember the change for the
// flush.
bool CVOutline::itemDidChange(CVItem *item)
{
    if (!m_finishedLoading)
        return true;
    if (m_queuingNotifications)
        return false;
    _itemDidChange(item);
    return true;
}

// Follows the same rule as itemDidChange(), for the note of a row.
bool CVOutline::noteDidChange(CVItem *item)
{
    if (!m_finishedLoading)
        return true;
    if (m_queuingNotifications)
        return false;
    _noteDidChange(item);
    return true;
}

// Call it right before childrenDidChange() for the same parent. Another insertion or removal in
// between would overwrite the place.
void CVOutlineChildWasInsertedAt(CVOutline *, CVItem *parent, qsizetype index)
{
    g_insertingInto = parent;
    g_insertedAt = index;
    g_insertedWasRemoved = false;
}

void CVOutlineChildWasRemovedAt(CVOutline *, CVItem *parent, qsizetype index)
{
    g_insertingInto = parent;
    g_insertedAt = index;
    g_insertedWasRemoved = true;
}

// Posts or queues a change to a row's children, with the places if they are known. Returns true
// and false in the same sense as itemDidChange().
bool CVOutline::childrenDidChange(CVItem *item)
{
    const qsizetype insertedAt = item == g_insertingInto ? g_insertedAt : -1;
    const bool removed = g_insertedWasRemoved;
    // Used up at once, also while loading, so that a later change to the same row is not taken for
    // this insertion.
    g_insertingInto = nullptr;
    if (!m_finishedLoading)
        return true;
    if (m_queuingNotifications) {
        // A row's first change since its notice starts its record; later ones
        // keep it only while every change is of the same kind.
        const bool pending = item->hasPendingChildrenChange();
        // A change without a place, such as a new order, cannot be described by places. Dropping
        // the record makes the row be announced whole.
        if (insertedAt < 0) {
            if (auto outline = g_insertedChildren.find(this); outline != g_insertedChildren.end())
                outline->remove(item);
        } else if (!pending) {
            g_insertedChildren[this].insert(item, {{insertedAt}, removed});
        } else if (auto outline = g_insertedChildren.find(this); outline != g_insertedChildren.end()) {
            // A row with a pending change but no record has already lost it and stays without one
            // until its notice is posted.
            if (auto it = outline->find(item); it != outline->end()) {
                QList<qsizetype> &indexes = it->places;
                // Added places count in the current list and removed ones in the list of the last
                // notice, so one record cannot hold both kinds.
                if (it->removed != removed) {
                    outline->erase(it);
                } else if (!removed) {
                    // Rows added before at or after this place moved down by one.
                    auto at = std::lower_bound(indexes.begin(), indexes.end(), insertedAt);
                    // With places 2 and 5, a row added at 3 moves 5 to 6 and the record becomes 2,
                    // 3, 6.
                    for (auto later = at; later != indexes.end(); ++later)
                        ++*later;
                    indexes.insert(at, insertedAt);
                } else {
                    // A place among the rows left: each row gone at or before it moves it one on.
                    qsizetype place = insertedAt;
                    // With old places 1 and 3 gone, a removal at 2 steps past both, from 2 to 3
                    // and from 3 to 4. The rows left were 0, 2, 4, 5, so old place 4 is right and
                    // the record becomes 1, 3, 4.
                    auto at = indexes.begin();
                    for (; at != indexes.end() && *at <= place; ++at)
                        ++place;
                    indexes.insert(at, place);
                }
            }
        }
        return false;
    }
    // The notice goes out now, so an older record of this row must not reach the next one.
    if (auto outline = g_insertedChildren.find(this); outline != g_insertedChildren.end())
        outline->remove(item);
    postChildrenDidChange(this, item, insertedAt < 0 ? QList<qsizetype>() : QList<qsizetype>{insertedAt}, removed);
    return true;
}

void CVOutline::_itemDidChange(CVItem *item)
{
    if (!item)
        return;
    if (!item->parent()) {
        // The root row's style is the column-title style.
        if (item == m_rootItem.get() && m_styleContext)
            m_styleContext->reloadApplicationDefinedStyles();
        // A row outside the tree has no parent either and is not announced.
        return;
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineItemDidChangeNotification, this,
                                                                       QVariantMap{{QStringLiteral("item"), QVariant::fromValue(item)}});
}

void CVOutline::_noteDidChange(CVItem *item)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineNoteDidChangeNotification, this,
                                                                       QVariantMap{{QStringLiteral("item"), QVariant::fromValue(item)}});
}

// Posts the queued change of one row. take() also removes the record, so the next change starts a
// new one; without a record it gives empty places, and the row is announced whole.
void CVOutline::_childrenDidChange(CVItem *item)
{
    ChildEdits edits;
    if (auto outline = g_insertedChildren.find(this); outline != g_insertedChildren.end())
        edits = outline->take(item);
    postChildrenDidChange(this, item, edits.places, edits.removed);
}

void CVOutline::outlineDidChange(const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineDidChangeNotification, this, userInfo);
}

void CVOutline::outlineWillChange(const QVariantMap &userInfo)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineWillChangeNotification, this, userInfo);
}

void CVOutline::_outlineAddedColumnAtIndex(qsizetype index)
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeAddColumn}, {CVOutlineChangeColumnIndexKey, indexVariant(index)}});
}

void CVOutline::_outlineRemovedColumnAtIndex(qsizetype index)
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeRemoveColumn}, {CVOutlineChangeColumnIndexKey, indexVariant(index)}});
}

void CVOutline::_outlineDidMoveColumnAtIndexToIndex(qsizetype from, qsizetype to)
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeMoveColumn},
                      {CVOutlineChangeSourceIndexKey, indexVariant(from)},
                      {CVOutlineChangeDestinationIndexKey, indexVariant(to)}});
}

void CVOutline::noteColumnDidChange(CVColumn *oldColumn)
{
    noteOrOutlineColumnDidChange(QStringLiteral("changeNoteColumn"), oldColumn, m_noteColumn.get());
}

void CVOutline::outlineColumnDidChange(CVColumn *oldColumn)
{
    noteOrOutlineColumnDidChange(QStringLiteral("changeOutlineColumn"), oldColumn, m_outlineColumn.get());
}

void CVOutline::_outlineDidChangeBackgroundColor()
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeBackgroundColor}});
}

void CVOutline::_outlineDidChangeAlternateColor()
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeAlternateColor}});
}

void CVOutline::_outlineDidChangeGridColor()
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeGridColor}});
}

void CVOutline::_outlineDidChangeCompression()
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangedCompression}, {QStringLiteral("storeCompressed"), bool(m_storeCompressed)}});
}

void CVOutline::_outlineDidChangeEditableState()
{
    outlineDidChange({{CVOutlineChangeOperationKey, QStringLiteral("setIsEditable")}, {QStringLiteral("isEditable"), bool(m_isEditable)}});
}

void CVOutline::_titleChanged()
{
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeTitle}});
}

void CVOutline::outlineRootDidChange()
{
    // Rows changed before the root are announced before it. Queuing is then turned on again,
    // because the caller was still in the middle of its changes.
    if (m_queuingNotifications) {
        flushQueuedNotifications();
        startQueuingNotifications();
    }
    outlineDidChange({{CVOutlineChangeOperationKey, CVOutlineChangeRootItem}});
}

// Posts nothing for a column outside the list, such as the status column or one not yet inserted.
// The operation and index are inserted last, so they win over equal keys in extra.
void CVOutline::postColumnChange(const QString &operation, CVColumn *column, const QVariantMap &extra)
{
    const qsizetype index = indexOfColumn(column);
    if (index == NotFound)
        return;
    QVariantMap info = extra;
    info.insert(CVOutlineChangeOperationKey, operation);
    info.insert(CVOutlineChangeColumnIndexKey, indexVariant(index));
    outlineDidChange(info);
}

void CVOutline::columnDidChange(CVColumn *column)
{
    postColumnChange(CVOutlineColumnDidChange, column);
}

void CVOutline::columnDidChangeStyle(CVColumn *column)
{
    postColumnChange(CVOutlineColumnDidChangeStyle, column);
}

void CVOutline::columnDidChangeWidth(CVColumn *column)
{
    postColumnChange(QStringLiteral("outlineColumnDidChangeWidth"), column, {{QStringLiteral("newWidth"), double(column->width())}});
}

void CVOutline::columnDidChangeMinimumWidth(CVColumn *column)
{
    postColumnChange(QStringLiteral("outlineColumnDidChangeMinimumWidth"), column, {{QStringLiteral("newWidth"), double(column->width())}});
}

// Goes out as a will-change notice with the same operation key that columnDidChangeType() uses
// afterwards, so an observer can pair the two.
void CVOutline::columnWillChangeType(CVColumn *column)
{
    const qsizetype index = indexOfColumn(column);
    if (index == NotFound)
        return;
    outlineWillChange({{CVOutlineChangeOperationKey, CVOutlineChangeColumnType}, {CVOutlineChangeColumnIndexKey, indexVariant(index)}});
}

void CVOutline::columnDidChangeType(CVColumn *column)
{
    postColumnChange(CVOutlineChangeColumnType, column);
}

void CVOutline::columnWillChangeEnumeration(CVColumn *column)
{
    // A new enumeration is announced as a change of type, before and after.
    columnWillChangeType(column);
}

void CVOutline::columnDidChangeEnumeration(CVColumn *column)
{
    // Undo and redo skip this work, as their inverses restore the stored summaries.
    if (!cvundo::isUndoingOrRedoing(undoManager()) && m_rootItem) {
        if (column->summaryClass()) {
            // Queuing starts first, so that the rows touched by the two calls below are announced
            // together at the next flush. The old values of the parent rows have to go before new
            // ones are worked out.
            startQueuingNotifications();
            m_rootItem->recursivelyRemoveInternalValuesForColumnOnlyIfParent(column, true);
            m_rootItem->recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(column, true, true);
        }
        // Members sort by their sort value, which the new enumeration may change.
        if (column->sortOrder() != 0)
            markRowsForSorting();
    }
    columnDidChangeType(column);
}

void CVOutline::columnDidChangeSortOrder(CVColumn *column)
{
    QVariantMap info{{CVOutlineChangeOperationKey, CVColumnSortOrderChanged}};
    // The value under this key is the column itself, not its index as in postColumnChange(). The
    // key is missing when no column is named.
    if (column)
        info.insert(CVOutlineChangeColumnIndexKey, QVariant::fromValue(column));
    outlineDidChange(info);
    if (column && m_rootItem)
        m_rootItem->columnChangedSortOrdering(column);
    // Marks the rows and does not sort them here. During undo and redo markRowsForSorting() does
    // nothing.
    markRowsForSorting();
}

void CVOutline::columnDidChangeSummaryType(CVColumn *column)
{
    if (m_rootItem) {
        // The rows are told of the new summary during undo and redo too; only the recalculation
        // below is left to the inverses then.
        m_rootItem->columnChangedSummary(column);
        if (!cvundo::isUndoingOrRedoing(undoManager())) {
            startQueuingNotifications();
            m_rootItem->recursivelyRemoveInternalValuesForColumnOnlyIfParent(column, true);
            m_rootItem->recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(column, true, true);
        }
    }
    // Posted last, after the parent rows have their new values.
    postColumnChange(QStringLiteral("changeSummaryType"), column);
}
