#pragma once

#include "Model/CVPageAdornment.h"
#include "Model/CVTextStorageDelegate.h"
#include "Model/CVTextStorageFastDelegate.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSStyleContextApplicationDefinedStyleDataSource.h"
#include "Varn/Style/VSStyleListener.h"

#include <QColor>

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class CVColumn;
class CVDocumentInterface;
class CVEditorState;
class CVItem;
class CVOutlineStyle;
class CVSelection;
class CVTextStorage;
class VSStyle;
class VSStyleChange;
class VSIdentifiedObject;
class VSIdentifierRegistry;
class VSStyleContext;

namespace platform {
class AttributedString;
class Timer;
class UndoManager;
}

// The preference of the autosave interval in whole seconds, and the notice that it changed.
extern const QString CVAutosaveSecondsKey;
extern const QString CVAutosaveSecondsPreferenceDidChange;

// The data of one document: the root row and with it the tree, the ordered
// columns (note, outline and user columns), the separate status column, the
// identifier registry shared by rows and columns, and the document-level
// settings. Every structural edit goes through it and it posts every change
// notification of the model.
// Boolean user default: whether new outlines are written compressed.
extern const QString CVScriptCreatedOutlinesStoreCompressed; // "CVScriptCreatedOutlinesStoreCompressed"

class CVOutline : public platform::RefCounted,
                  public VSStyleOwner,
                  public VSStyleContextApplicationDefinedStyleDataSource,
                  public CVTextStorageFastDelegate,
                  public CVTextStorageDelegate {
public:
    using ItemFactory = platform::Ref<CVItem> (*)(CVOutline *outline, const QString &identifier);
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    // The document may be null (an outline holding pasteboard rows); the
    // factory makes the rows (generic rows when null).
    explicit CVOutline(CVDocumentInterface *document, ItemFactory itemClass = nullptr);
    // Shares another outline's style context (rows read for pasting merge
    // their named styles into the destination's); that context stays its
    // owner's: this outline never invalidates it or becomes its data source.
    CVOutline(CVDocumentInterface *document, VSStyleContext *styleContext, ItemFactory itemClass = nullptr);
    bool ownsStyleContext() const;
    ~CVOutline() override;

    void finishedLoadingIntoDocument();
    // Rows still to be read into a loaded outline: back to loading until
    // finishedLoadingIntoDocument is called again.
    void resumeLoading();
    bool hasFinishedLoadingIntoDocument() const { return m_finishedLoading; }
    // Set by a paused read that passed the children of collapsed rows: makes
    // one such row whole at once, ahead of the rest of the read.
    void setChildrenStillToReadReader(std::function<void(CVItem *)> reader) { m_childrenStillToReadReader = std::move(reader); }
    // A row about to be measured or drawn: its children are made first where
    // they are still to be read (no undo, no notices, summaries worked out).
    void readChildrenStillToRead(CVItem *row);
    void invalidate();
    bool isValid() const { return m_valid; }

    CVDocumentInterface *document() const override { return m_document; }
    VSStyleContext *styleContext() const { return m_styleContext.get(); }
    VSIdentifierRegistry *identifierRegistry() const;
    platform::UndoManager *undoManager() const;
    ItemFactory itemClass() const { return m_itemClass; }
    CVItem *rootItem() const { return m_rootItem.get(); }
    void setRootItem(CVItem *item);
    CVEditorState *editorState() const { return m_editorState.get(); }
    CVColumn *statusColumn() const { return m_statusColumn.get(); }
    CVColumn *noteColumn() const { return m_noteColumn.get(); }
    CVColumn *outlineColumn() const { return m_outlineColumn.get(); }
    void _recreateStatusColumn();
    // A new empty note column in front (readers of files that name none).
    void addNoteColumn() { _addNoteColumn(); }

    // Called every few hundred rows made while set: a read that keeps the
    // event loop waiting answers there what cannot wait for its end.
    void setWhileRowsAreMade(std::function<void()> call) { m_whileRowsAreMade = std::move(call); m_rowsMadeSinceCall = 0; }

    // Rows
    platform::Ref<CVItem> newItem();
    platform::Ref<CVItem> newItemWithIdentifier(const QString &identifier);
    CVItem *itemForIdentifier(const QString &identifier) const;
    QList<CVItem *> itemsForIdentifiers(const QStringList &identifiers) const;
    // A null row deregisters the identifier.
    void registerItemForIdentifier(CVItem *item, const QString &identifier);
    // Rows outside the tree (new, removed, kept by undo) and every column made
    // for this outline: the outline detaches them when it goes, so none of
    // them is left pointing at it.
    void _rowLeftTree(CVItem *row) { m_rowsOutsideTree.insert(row); }
    void _rowJoinedTree(CVItem *row) { m_rowsOutsideTree.remove(row); }
    // The rows the next flush's summary walk looks at (see CVItem::_summaryNeedsWalk);
    // a change not listed asks for the whole tree to be walked once.
    void _summaryRowPending(CVItem *row);
    void _summaryWalkWhole() { m_summaryWalkWhole = true; }
    // Counts of the row states of a parent's children under a state-summarised
    // column, kept for parents of many children as their children change, so
    // the parent's state needs no look at each child. Null for few children.
    struct ChildStateCounts {
        quint32 byState[3] = {}; // unchecked, indeterminate, checked; none is left out
        quint32 recompute = 0;
    };
    const ChildStateCounts *_childStateCounts(CVItem *parent, CVColumn *column);
    void _childStateChanged(const CVItem *row, quint32 cellKey, int oldState, int newState)
    {
        if (!m_childStateCounts.isEmpty())
            _countChildState(row, cellKey, oldState, newState);
    }
    bool _keepsChildStateCounts() const { return !m_childStateCounts.isEmpty(); }
    void _childJoinedOrLeft(CVItem *row, CVItem *parent, bool joined);
    void _forgetChildStateCounts(const CVItem *parent);
    void _columnJoined(CVColumn *column) { m_allColumns.insert(column); }
    void _columnLeft(CVColumn *column) { m_allColumns.remove(column); }

    // Columns
    QList<CVColumn *> columns() const;
    qsizetype columnCount() const { return qsizetype(m_columns.size()); }
    qsizetype columnCountExcludingNoteColumn() const;
    // Raises NSRangeException beyond the end.
    CVColumn *columnAtIndex(qsizetype index) const;
    qsizetype indexOfColumn(const CVColumn *column) const;
    CVColumn *firstColumn() const { return columnAtIndex(0); }
    CVColumn *firstColumnExcludingNoteColumn() const;
    CVColumn *lastColumn() const;
    // Null for an identifier that names a row or nothing.
    CVColumn *columnForIdentifier(const QString &identifier) const;
    QList<CVColumn *> columnsForIdentifiers(const QStringList &identifiers) const;
    CVColumn *columnWithTitle(const QString &title) const;
    QStringList columnNames() const;
    bool hasColumnTitles() const;
    // Source identifier -> own identifier by position; nothing when all agree.
    std::optional<QHash<QString, QString>> mappingFromSourceColumns(const QList<CVColumn *> &sourceColumns) const;
    // A null column deregisters the identifier.
    void registerColumnForIdentifier(CVColumn *column, const QString &identifier);
    void insertColumnAtIndex(CVColumn *column, qsizetype index);
    void addColumn(CVColumn *column);
    void addColumnsFromArray(const QList<CVColumn *> &columns);
    void removeColumn(CVColumn *column);
    bool moveColumnToIndex(CVColumn *column, qsizetype index);
    void setNoteColumn(CVColumn *column);
    void setOutlineColumn(CVColumn *column);

    // Document-level properties
    bool storeCompressed() const { return m_storeCompressed; }
    void setStoreCompressed(bool flag);
    bool shouldPrintColumnHeaders() const { return m_shouldPrintColumnHeaders; }
    void setShouldPrintColumnHeaders(bool flag);
    bool autogenerateLevelStyles() const { return !m_disableAutogenerationOfLevelStyles; }
    void setAutogenerateLevelStyles(bool flag);
    bool saveIdentifierEnabled() const { return m_saveIdentifierEnabled; }
    void setSaveIdentifierEnabled(bool flag) { m_saveIdentifierEnabled = flag; }
    const QString &previousSaveIdentifier() const { return m_previousSaveIdentifier; }
    void setPreviousSaveIdentifier(const QString &identifier) { m_previousSaveIdentifier = identifier; }
    // A copy: changing it changes nothing until it is handed to setPageAdornment.
    CVPageAdornment pageAdornment() const { return *m_pageAdornment; }
    void setPageAdornment(const CVPageAdornment &adornment);
    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool flag);

    // Hoisting: the last stacked row is shown as the whole document.
    const QList<CVItem *> &hoistedItems() const { return m_hoistedItemPointers; }
    bool isHoisted() const { return !m_hoistedItemPointers.isEmpty(); }
    CVItem *hoistedRootItem() const;
    void hoistItem(CVItem *item);
    void unhoist();
    void setHoistedItems(const QList<CVItem *> &items);
    void unhoistAll() { setHoistedItems({}); }

    // Structural edits of rows (CVStructuralEdits.cpp). They queue their
    // notices and register inverses through the rows; the caller names the
    // undo step. Rows outside the outline, and moves into a moving row, are
    // refused with NSInvalidArgumentException before anything changes.
    QList<CVItem *> topItemsFromArray(const QList<CVItem *> &items);
    QList<CVItem *> bottomItemsFromArray(const QList<CVItem *> &items);
    static QList<CVItem *> parentsOfItems(const QList<CVItem *> &items);
    QList<CVItem *> itemsSortedByPosition(const QList<CVItem *> &items);
    void _sequenceItems(const QList<CVItem *> &items);
    static void _setItemsAsMarked(const QList<CVItem *> &items, bool marked);
    void _beginUsingMark() { m_isUsingMark = true; }
    void _endUsingMark() { m_isUsingMark = false; }
    bool isUsingMark() const { return m_isUsingMark; }
    void deleteItems(const QList<CVItem *> &items);
    CVItem *groupItems(const QList<CVItem *> &items);
    void ungroupItems(const QList<CVItem *> &items);
    void indentItems(const QList<CVItem *> &items);
    void outdentItems(const QList<CVItem *> &items);
    void moveUpItems(const QList<CVItem *> &items);
    void moveDownItems(const QList<CVItem *> &items);
    void moveLeftItems(const QList<CVItem *> &items);
    void moveItemsToParentAtIndex(const QList<CVItem *> &items, CVItem *parent, qsizetype index);
    CVItem *splitItemColumnAtIndexAddNewItemToChildren(CVItem *item, CVColumn *column, qsizetype index, bool addToChildren);
    void setStateForItemsColumn(int state, const QList<CVItem *> &items, CVColumn *column);
    void toggleStateOfItemsColumn(const QList<CVItem *> &items, CVColumn *column);

    // Sorting control
    void incrementTemporaryPostponeSortingCount() { ++m_temporaryPostponeStoringCount; }
    // Sorts what needs it when the last postponement ends.
    void decrementTemporaryPostponeSortingCount();
    quint32 temporaryPostponeSortingCount() const { return m_temporaryPostponeStoringCount; }
    bool userPostponedSorting() const { return m_userPostponedSorting; }
    void setUserPostponedSorting(bool flag);
    bool allowSortingNow() const;
    void clearSortOrderings();

    void setIsEditableWithUndo(bool flag);

    // Autosave timer; an interval of 0 means the preference's.
    bool startAutosaveTimer() { return _startAutosaveTimerCancellingExistingTimer(false); }
    void stopAutosaveTimer();
    bool isAutosaveTimerRunning() const;
    bool isAutosaveEnabled() const { return !m_isAutoSaveDisabled; }
    void setAutosaveEnabled(bool flag);
    float autosaveInterval() const { return m_autosaveInterval; }
    void setAutosaveInterval(float seconds);
    bool _startAutosaveTimerCancellingExistingTimer(bool cancel);
    bool _restartExistingAutosaveTimer();

    // Passed on to the document's delegate.
    void itemWillUndoOrRedoInColumnChangeType(CVItem *item, CVColumn *column, int changeType);

    // Change notifications
    void startQueuingNotifications() { m_queuingNotifications = true; }
    bool isQueuingNotifications() const { return m_queuingNotifications; }
    void cancelQueuedNotifications() { m_queuingNotifications = false; }
    void flushQueuedNotifications();
    bool itemDidChange(CVItem *item);
    bool noteDidChange(CVItem *item);
    bool childrenDidChange(CVItem *item);
    void _itemDidChange(CVItem *item);
    void _noteDidChange(CVItem *item);
    void _childrenDidChange(CVItem *item);
    void outlineDidChange(const QVariantMap &userInfo);
    void outlineWillChange(const QVariantMap &userInfo);
    // One poster per outline-wide operation, each with its userInfo keys.
    void _outlineAddedColumnAtIndex(qsizetype index);
    void _outlineRemovedColumnAtIndex(qsizetype index);
    void _outlineDidMoveColumnAtIndexToIndex(qsizetype from, qsizetype to);
    void noteColumnDidChange(CVColumn *oldColumn);
    void outlineColumnDidChange(CVColumn *oldColumn);
    void _outlineDidChangeBackgroundColor();
    void _outlineDidChangeAlternateColor();
    void _outlineDidChangeGridColor();
    void _outlineDidChangeCompression();
    void _outlineDidChangeEditableState();
    void _titleChanged();
    // After a change of the hoisting stack: queued row notices go out first.
    void outlineRootDidChange();
    // A flush makes at most this many passes; an observer that keeps
    // re-arming the queue is logged once and its rest waits for the next flush.
    static constexpr int MaximumFlushPasses = 64;

    // Notices from the columns
    void columnDidChange(CVColumn *column);
    void columnDidChangeStyle(CVColumn *column);
    void columnDidChangeWidth(CVColumn *column);
    void columnDidChangeMinimumWidth(CVColumn *column);
    void columnWillChangeType(CVColumn *column);
    void columnDidChangeType(CVColumn *column);
    void columnWillChangeEnumeration(CVColumn *column);
    void columnDidChangeEnumeration(CVColumn *column);
    void columnDidChangeSortOrder(CVColumn *column);
    void columnDidChangeSummaryType(CVColumn *column);

    // Styles, title and colours (CVOutlineStyles.cpp)
    // The root of the style cascade, made on first use.
    CVOutlineStyle *baseStyle() const;
    void _setBaseStyle(CVOutlineStyle *style);
    void _clearBaseStyle();
    // The root row's style.
    VSStyle *columnTitleStyle() const;
    CVSelection createColumnTitleSelection() const;
    void rootItemChangedStyleCount();
    void updateSelectionRelativeStyleNames(const CVSelection &selection);
    // A promised style named for a selection gets its name when it is made:
    // naming must not make it (making relinks the row's texts; Select All
    // would make every row's style).
    void _nameStyleWhenMade(CVItem *row, int depth);
    void _styleWasMade(CVItem *row, int depth, VSStyle *style);
    void _forgetStyleNamesOfRow(CVItem *row);
    static QString selectionRelativeStyleNameForRootRowChildDepth(int depth);
    void _updateSelectionRelativeStyleNamesForRoot();
    // The colour the outline view's background has when the base style sets none.
    static QColor controlBackgroundColor();
    QColor backgroundColor() const;
    // Colour setters take a QColor or a null QVariant (none); anything else
    // raises NSInvalidArgumentException.
    void setBackgroundColor(const QVariant &color);
    const QColor &alternateColor() const { return m_alternateColor; }
    void setAlternateColor(const QVariant &color);
    const QColor &horizontalGridColor() const { return m_horizontalGridColor; }
    void setHorizontalGridColor(const QVariant &color);
    const QColor &verticalGridColor() const { return m_verticalGridColor; }
    void setVerticalGridColor(const QVariant &color);

    int applicationDefinedStyleCountForStyleContext(VSStyleContext *context) override;
    VSStyle *styleContextApplicationDefinedStyleAtIndex(VSStyleContext *context, int index) override;
    bool styleContextShouldAllowUserEdits(VSStyleContext *) override { return isEditable(); }
    void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;
    // The title: by default a centred placeholder of the document's file name,
    // made on first use.
    CVTextStorage *outlineTitle();
    // Undoable; the outline keeps a copy in its base style.
    void setOutlineTitle(const QString &title);
    void setOutlineTitle(const platform::AttributedString &title);
    // The same title object again changes nothing (what undo hands back).
    void setOutlineTitle(CVTextStorage *title);
    // For scripting and the views: null, a string, an attributed string or a
    // text storage; anything else raises NSInvalidArgumentException.
    void setOutlineTitleValue(const QVariant &value);
    // An empty text in the base style, made on first use and shared, for
    // views that must show something where a cell has no text.
    CVTextStorage *blankTextStorage() const;
    // Answers without making a title.
    bool hasDefaultOutlineTitle() const;
    void documentFilenameChanged();
    platform::Ref<CVTextStorage> _createDefaultOutlineTitle() const;
    void fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage) override;
    void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *textStorage) override;

private:
    void _setUpStyles();
    void _addNoteColumn();
    void _addFirstColumn();
    QString registerIdentifierForObject(const QString &identifier, VSIdentifiedObject *object);
    bool identifierIsReserved(const QString &identifier, const VSIdentifiedObject *object) const;
    void postColumnChange(const QString &operation, CVColumn *column, const QVariantMap &extra = {});
    void noteOrOutlineColumnDidChange(const QString &operation, CVColumn *oldColumn, CVColumn *newColumn);
    void markRowsForSorting();
    void reloadApplicationDefinedStyles();
    void observeUndoManager();
    // The one place a flush brings summaries up to date before posting.
    void recalculateSummariesForFlush();
    void _autosaveOptionDidChange();

    CVDocumentInterface *m_document = nullptr; // not retained
    ItemFactory m_itemClass = nullptr;
    std::function<void()> m_whileRowsAreMade;
    int m_rowsMadeSinceCall = 0;
    void _rowMade();
    platform::Ref<CVItem> m_rootItem;
    QSet<CVItem *> m_rowsOutsideTree;   // not retained
    std::vector<platform::Ref<CVItem>> m_summaryPendingRows;
    QHash<QPair<const CVItem *, quint32>, ChildStateCounts> m_childStateCounts; // parents not retained
    void _countChildState(const CVItem *row, quint32 cellKey, int oldState, int newState);
    // The summarised columns (column, cell key, summary) the last walk covered:
    // a column that gained a summary has cells to make in every row.
    std::vector<std::tuple<const CVColumn *, quint32, const void *>> m_summaryColumnsWalked;
    QSet<CVColumn *> m_allColumns;      // not retained
    QHash<const CVItem *, quint64> m_stylesToNameWhenMade; // a bit per depth from 1 (depth 0: a flag on the row); rows not retained
    std::vector<platform::Ref<CVColumn>> m_columns;
    platform::Ref<CVColumn> m_outlineColumn;
    platform::Ref<CVColumn> m_noteColumn;
    platform::Ref<CVColumn> m_statusColumn;
    std::vector<platform::Ref<CVItem>> m_hoistedItems;
    QList<CVItem *> m_hoistedItemPointers;
    std::unique_ptr<CVPageAdornment> m_pageAdornment;
    std::unique_ptr<CVEditorState> m_editorState;
    std::unique_ptr<platform::Timer> m_autosaveTimer;
    platform::Ref<VSStyleContext> m_styleContext;
    mutable platform::Ref<CVOutlineStyle> m_baseStyle;
    platform::Ref<CVTextStorage> m_outlineTitle;
    mutable platform::Ref<CVTextStorage> m_blankTextStorage;
    QColor m_alternateColor;
    QColor m_horizontalGridColor;
    QColor m_verticalGridColor;
    quint32 m_temporaryPostponeStoringCount = 0;
    float m_autosaveInterval = 0;
    QString m_previousSaveIdentifier;
    bool m_valid = true;
    bool m_isEditable : 1 = true;
    bool m_isUsingMark : 1 = false;
    bool m_shouldPrintColumnHeaders : 1 = true;
    bool m_disableAutogenerationOfLevelStyles : 1 = false;
    bool m_userPostponedSorting : 1 = false;
    bool m_storeCompressed : 1 = false;
    bool m_isAutoSaveDisabled : 1 = false;
    bool m_saveIdentifierEnabled : 1 = false;
    bool m_finishedLoading : 1 = false;
    bool m_summaryWalkWhole : 1 = true;
    std::function<void(CVItem *)> m_childrenStillToReadReader;
    bool m_queuingNotifications : 1 = false;
    bool m_loggedFlushLoop : 1 = false;
};
