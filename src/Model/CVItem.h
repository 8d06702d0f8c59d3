#pragma once

#include "Model/CVObjectValue.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSCompactIdentifier.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSStyleListener.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CVColumn;
class CVDocumentInterface;
class CVEnumeration;
class CVOutline;
class CVTextStorage;
class CVValue;
class VFXMLElement;
class VSStyle;
class VSStyleChange;
class VSStyledTextStorage;

namespace platform {
class AttributedString;
class UndoManager;
}

// One row: a node of the outline's tree. Holds no cells itself; the concrete
// row class (CVGenericItem) keeps them.
class CVItem : public platform::RefCounted, public VSIdentifiedObject, public VSStyleOwner {
public:
    using Children = std::vector<platform::Ref<CVItem>>;
    static constexpr qsizetype NotFound = platform::Range::NotFound;

    ~CVItem() override;

    // Creation and life
    void _setOutline(CVOutline *outline);
    // The outline is going away: forget it and its registry in the subtree
    // (rows kept alive by undo actions must not reach back into it).
    void _detachFromOutline();

    // Accessors
    CVOutline *outline() const { return m_outline; }
    CVDocumentInterface *document() const;
    platform::UndoManager *undoManager() const;
    CVItem *parent() const { return m_parent; }
    const Children &children() const { return m_children; }
    QString identifier() const { return m_identifier.toString(); }
    int level() const { return m_level; }
    void setLevel(int level);
    quint32 sequenceNumber() const { return m_sequenceNumber; }
    void setSequenceNumber(quint32 number) { m_sequenceNumber = number; }
    bool hasChildren() const { return !m_children.empty(); }
    // A read paused before the first frame passed this row's children (it was
    // collapsed): they are made right after, or when a view first needs the row.
    bool childrenStillToRead() const { return m_childrenStillToRead; }
    void _setChildrenStillToRead(bool flag) { m_childrenStillToRead = flag; }
    CVItem *firstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    QList<CVItem *> childrenInRange(platform::Range range) const;
    qsizetype indexOfChild(const CVItem *child) const;
    bool isCurrentlyInOutline() const { return m_identifierRegisteredWithOutline; }
    bool _isIdentifierRegistered() const { return m_identifierRegisteredWithOutline; }

    // Tree queries
    bool isDescendantOfItem(const CVItem *item) const;
    QList<CVItem *> pathFromRoot() const;
    CVItem *previousSibling() const;
    CVItem *nextSibling() const;
    CVItem *nextItem() const;
    CVItem *previousItem() const;
    CVItem *nextItemUnderHoistedRoot() const;
    CVItem *previousItemUnderHoistedRoot() const;
    CVItem *lastItem() const;
    qsizetype recursiveChildrenCount() const;
    int maximumDepth(int depth) const;
    // Preorder over the descendants; a true answer stops the walk at that row.
    CVItem *iterateDescendents(const std::function<bool(CVItem *)> &callback) const;
    CVItem *lastChildItemWithName(const QString &name) const;
    bool isVisible() const;
    void reveal();

    // Expansion and sections
    bool isExpanded() const { return m_isExpanded && hasChildren(); }
    // The flag alone, also before the children are read.
    bool _isMarkedExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool flag) { _setIsExpandedGenerateItemChangeNotification(flag, true); }
    void _setIsExpandedGenerateItemChangeNotification(bool flag, bool notify);
    void setIsExpandedUpdateRecursively(bool flag, bool recursively);
    bool noteExpanded() const { return m_noteExpanded; }
    void setNoteExpanded(bool flag);
    bool childrenAreSections() const { return m_childrenAreSections; }
    bool isSection() const { return m_parent && m_parent->childrenAreSections(); }
    void setChildrenAreSections(bool flag);
    // This row's flag alone, without climbing or clearing (what undo replays).
    void _setChildrenAreSectionsExactly(bool flag);

    // Marks
    bool isMarked() const { return m_isMarked; }
    void setIsMarked(bool flag) { m_isMarked = flag; }
    bool isMarkedTree() const;
    CVItem *firstMarkedParent() const;
    CVItem *previousUnmarkedChildFromIndex(qsizetype index) const;
    bool hasBeenIndented() const;
    void setHasBeenIndented(bool flag) { m_hasBeenIndented = flag; }

    // Sequencing
    bool shouldIncludeInSequence() const { return m_shouldIncludeInSequence; }
    void setShouldIncludeInSequence(bool flag);
    quint32 sequenceStartingAtNumber(quint32 number);
    int ascendingCompareByLevel(const CVItem *other) const;
    int descendingCompareByLevel(const CVItem *other) const;
    int ascendingCompareBySequenceNumber(const CVItem *other) const;
    int descendingCompareBySequenceNumber(const CVItem *other) const;
    int compareByLevelAndSequenceNumber(const CVItem *other) const;
    int compareByAscendingLevelAndDescendingSequenceNumber(const CVItem *other) const;
    int compareByDescendingLevelAndAscendingSequenceNumber(const CVItem *other) const;
    int compareByDescendingLevelAndDescendingSequenceNumber(const CVItem *other) const;

    // Children; the public forms start notification queuing first.
    void insertChildItemAtIndex(CVItem *child, qsizetype index);
    void insertChildItemsAtIndex(const QList<CVItem *> &children, qsizetype index);
    void addChildItem(CVItem *child) { insertChildItemAtIndex(child, -1); }
    void removeChildItem(CVItem *child);
    void removeChildItems(const QList<CVItem *> &children);
    void _insertChildItemAtIndexDisableStyleNotifications(CVItem *child, qsizetype index, bool disable);
    void _addChildItemDisableStyleNotifications(CVItem *child, bool disable);
    void _insertChildItemsAtIndexDisableStyleNotifications(const QList<CVItem *> &children, qsizetype index, bool disable);
    void _removeChildItem(CVItem *child);
    void _removeChildItems(const QList<CVItem *> &children);
    void _setChildren(const QList<CVItem *> &children);
    void _setParentDisableStyleNotifications(CVItem *parent, bool disable);

    // Sorting (the work is CVItemSorter's). Marking with flag and recursion
    // both set sorts at once when the outline allows sorting now. Every row
    // above one whose children need sorting is marked too, so that sorting
    // what needs it walks only down to the marked rows.
    bool childrenNeedSorting() const { return m_childrenNeedSorting; }
    bool descendantsNeedSorting() const { return m_descendantsNeedSorting; }
    void setChildrenNeedSortingRecursivelyChangingChild(bool flag, bool recursively, CVItem *changingChild);
    void _setChildrenNeedSortingRecursively(bool flag, bool recursively);
    void _markAncestorsForSorting();
    bool _hasQueuedChanges() const
    {
        return m_itemDidChange || m_itemValueDidChange || m_noteDidChange || m_childrenDidChange;
    }
    void _markAncestorsForQueuedChanges();
    // Drops the lists of marked children kept for the rows of an outline going away.
    static void _forgetMarkedChildrenOfOutline(const CVOutline *outline);
    void sortChildrenIfNeededRecursively(bool onlyIfNeeded, bool recursively);
    void sortChildrenByColumnsOrderingsRecursively(const QList<CVColumn *> &columns, const QList<int> &orderings, bool recursively);
    void _sortChildrenByColumnsOrderingsRecursivelyOnlyIfNeeded(const QList<CVColumn *> &columns, const QList<int> &orderings,
                                                               bool recursively, bool onlyIfNeeded);
    // Sorts the given rows among their adjacent selected siblings only.
    void sortItemsByColumnOrdering(const QList<CVItem *> &items, CVColumn *column, int ordering);
    void _undoSortRange(const QList<CVItem *> &children, platform::Range range);

    // Change hooks
    void itemDidChange();
    void noteDidChange();
    // The heading the scheme of this row's style gives it (null for none).
    QString heading();
    // The row moved among its siblings: a row whose scheme numbers by position
    // announces itself, and its descendants whose headings include its own.
    void _positionChanged();
    void _ancestorHeadingChanged();
    void childrenDidChange(qsizetype index);
    void itemValueDidChangeCoalesceStylesInSummaryColumn(bool sortOnChange, bool coalesce, CVColumn *summaryColumn);
    // Announces the queued changes of this row and of the marked rows below
    // it: a flush visits only the paths down to rows that changed.
    void generateChangeNotifications();
    bool modifiedSinceLastSync() const { return m_modifiedSinceLastSync; }
    void setModifiedSinceLastSync(bool flag) { m_modifiedSinceLastSync = flag; }
    bool hasPendingItemChange() const { return m_itemDidChange || m_itemValueDidChange; }
    bool hasPendingChildrenChange() const { return m_childrenDidChange; }
    bool descendantsHaveQueuedChanges() const { return m_descendantsHaveQueuedChanges; }
    // Synchronisation settings read from a file, kept as they were read.
    VFXMLElement *conduitSettings() const;
    void setConduitSettings(VFXMLElement *settings);

    // Synchronisation settings: an element "conduit-settings" holding one
    // "conduit" (attribute "name") per conduit, each holding one "setting"
    // (attribute "name") per key. Readers keep it as read; it is made on the
    // first stored setting.
    VFXMLElement *_conduitSettings() const { return m_conduitSettings.get(); }
    void _setConduitSettings(VFXMLElement *settings);
    // Empty when the setting is missing.
    QString valueForKeyInConduit(const QString &key, const QString &conduit) const;
    // Undoable; a null value removes the setting but keeps its conduit element.
    void setValueForKeyInConduit(const QString &value, const QString &key, const QString &conduit);

    // Identifier registry
    void _recursivelyRegisterItemIdentifiers();
    void _recursivelyDeregisterItemIdentifiers();
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *registry, const QString &identifier) override;
    void removedFromIdentifierRegistry(VSIdentifierRegistry *registry) override;
    bool remembersIdentifierRegistration() const override { return true; }
    QString identifierRecordedByRegistry(const VSIdentifierRegistry *registry) const override;

    // The cell store of the concrete row class.
    virtual void columnChangedSummary(CVColumn *column) = 0;
    virtual void columnChangedSortOrdering(CVColumn *column) = 0;
    virtual void recursivelyRemoveInternalValuesForColumnOnlyIfParent(CVColumn *column, bool onlyIfParent) = 0;
    virtual void recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(CVColumn *column, bool onlyIfParent, bool force) = 0;
    virtual void summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(CVColumn *column, bool removingLastChild) = 0;
    virtual bool concreteSetValueForColumn(const CVObjectValue &value, CVColumn *column) = 0;
    virtual CVObjectValue valueForColumnCreateHasValue(CVColumn *column, bool create, bool *hasValue) = 0;
    virtual CVValue *internalValueForColumn(CVColumn *column) = 0;
    virtual CVColumn *columnForValue(const CVValue *value) const = 0;

    // Values (through the cell store)
    CVObjectValue valueForColumn(CVColumn *column);
    CVObjectValue valueForOutlineColumn();
    CVObjectValue valueForNoteColumn();
    CVObjectValue valueForFirstColumn();
    // What a cell reads as; a cell never set reads as its column's default
    // and is not made.
    CVObjectValue _valueForReadingInColumn(CVColumn *column);
    QString stringValueForColumn(CVColumn *column);
    QString stringValueForOutlineColumn();
    QString stringValueForNoteColumn();
    QString stringValueForFirstColumn();
    // Raises NSInvalidArgumentException for a value of the wrong kind.
    void setValueForColumn(const CVObjectValue &value, CVColumn *column);
    void setStringForColumn(const QString &string, CVColumn *column);
    // Null for no value; a rich-text value itself; any other value as a new
    // styled text of its string in the row style.
    platform::Ref<VSStyledTextStorage> attributedStringValueForColumn(CVColumn *column);
    platform::Ref<VSStyledTextStorage> attributedStringValueForOutlineColumn();
    // Converted by the column in this row's cell style, then set.
    void setAttributedStringValueForColumn(const platform::AttributedString &string, CVColumn *column);
    void _setValueForColumnRecursivelyUpdateParentSummary(const CVObjectValue &value, CVColumn *column, bool recursively,
                                                          bool updateParentSummary);
    int stateInColumn(CVColumn *column);
    void setStateInColumn(int state, CVColumn *column);
    void toggleStateInColumn(CVColumn *column);

    // Joining rows (CVItemMerger.cpp): the row a join at the start (end) of
    // this row's cell would join into (take in), or null when content is in
    // the way; the joins answer the surviving row.
    CVItem *previousMergeableItemFromColumn(CVColumn *column);
    CVItem *nextMergeableItemFromColumn(CVColumn *column);
    CVItem *mergePreviousItemInColumn(CVItem *item, CVColumn *column);
    CVItem *mergeNextItemInColumn(CVItem *item, CVColumn *column);
    bool isEmptyEnoughToDeleteExceptIndex(qsizetype columnIndex);

    // Summaries
    void recalculateSummaryValues();
    void _summaryValuesNeedRecalculation(bool removingLastChild);
    void summaryValuesNeedRecalculationInColumnRecursively(CVColumn *column, bool recursively);
    void finishedLoadingFromArchive();
    // This row may have a summary cell to make or work out again: it and the
    // rows above it join the outline's list, so a flush walks only them.
    // A moved row is listed again even when already listed (under its old parent).
    void _summaryNeedsWalk(bool moved = false);
    void _summarySubtreeNeedsWalk();
    bool _isSummaryWalkPending() const { return m_summaryPending; }
    void _clearSummaryWalkPending() { m_summaryPending = false; }
    // Rows the summary passes have visited since the start, for tests.
    static quint64 summaryRowsVisitedForTesting();
    static void _countSummaryRowVisited();

    // Recursive value operations
    void recursivelyRemoveValuesForColumn(CVColumn *column);
    void recursivelyReplaceValueWithValueInColumn(const CVObjectValue &oldValue, const CVObjectValue &newValue, CVColumn *column);
    void recursivelyReplaceEnumerationValuesInColumnWithMembersFromEnumeration(CVColumn *column, CVEnumeration *enumeration);
    QStringList valuesFromColumn(CVColumn *column);

    // Type conversion of one column's existing cells in this subtree.
    virtual void convertValuesWithFormatterForColumn(const class CVFormatter *oldFormatter, CVColumn *column) = 0;
    CVObjectValue createConvertedValueFormatterForColumn(const CVObjectValue &value, const CVFormatter *oldFormatter,
                                                         CVColumn *column);

    // Styles (CVItemStyles.cpp). Depth 0 is the row style, depth d >= 1 the
    // level style d - 1, which styles the descendants d levels below. Each
    // cascades from the parent's style one depth further down, or from the
    // outline's base style without a parent.
    //
    // A style exists for the row once asked for (hasStyle and the depth counts
    // answer so), but while it would hold nothing it is a promise: its object
    // is made, linked as it would always have been, when something asks for
    // the object. Until then it answers what the nearest made style above it
    // answers (a promised style holds nothing), and it hears that style's
    // changes as a dependent would.
    VSStyle *style() { return styleForDepthCreateIfAbsent(0, true); }
    bool hasStyle() const { return m_rowStyleCounted; }
    bool hasStyleForDepth(int depth) const;
    VSStyle *styleForDepth(int depth) { return styleForDepthCreateIfAbsent(depth, true); }
    VSStyle *styleForDepthCreateIfAbsent(int depth, bool create);
    VSStyle *styleForDescendantAtLevelCreateIfAbsent(int level, bool create);
    // The style object at depth when made, else null (never makes it).
    VSStyle *madeStyleForDepth(int depth) const;
    // Whatever the style at depth answers, without making it: the style when
    // made, else the nearest made style it takes values from (null without one).
    VSStyle *nearestMadeStyleForDepth(int depth) const;
    // The same after counting the style as styleForDepth does.
    VSStyle *styleForReadingAtDepth(int depth);
    QList<VSStyle *> childStyles() const;
    QList<VSStyle *> allStyles();
    int currentlyDefinedStyleDepth() const { return int(m_levelStyleCount) + 1; }
    int currentlyDefinedDescendantStyleCount() const { return int(m_levelStyleCount); }
    qsizetype depthForStyle(const VSStyle *style) const;
    // A new cell style cascading from the column's style and the row style;
    // for the note column, the note column's own style.
    platform::Ref<VSStyle> createStyleForValueInColumn(CVColumn *column);
    // The base style of a text entering the column's cell of this row: the
    // note column's style for notes; otherwise, while the cell's style would
    // hold nothing, one valueless style shared by the cells of the column that
    // cascade alike (made into a cell style of the row when it gets values).
    platform::Ref<VSStyle> baseStyleForTextInColumn(CVColumn *column);
    // A text is about to leave one of this row's cells (undo may bring it
    // back): its base is tied to the row's own style from now on.
    void _cellTextWillLeave(CVTextStorage *text);
    void _resetStyleCascade(bool disableNotifications);
    void _forgetStyles();
    // Gives a rich text entering the column a cell style of this row, so it
    // draws with the row's look and follows it; the text's own base values stay.
    void _adoptTextIntoCellStyleForColumn(CVTextStorage *text, CVColumn *column);
    bool isInfluencedByAnyOfStyles(const QList<platform::Ref<VSStyle>> &styles);
    CVItem *firstVisibleDescendentInfluencedByStyle(const VSStyle *style) const;
    void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;
    QString ownerNameForStyle(VSStyle *style) override;
    void forEachImplicitDependentOfStyle(VSStyle *style, const ImplicitStyleVisitor &visit) override;
    void implicitStyleDidChange(int depth, const VSStyleChange &change) override;

    // Style tidying (CVItemStyleTidying.cpp)
    void _coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(bool recursively, bool undoFlag);
    void _mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(int depth, bool propagate,
                                                                                         bool undoFlag);
    void removeRedundantStyleValues();
    void recursivelyCleanupStylesAfterImport();
    void setupDefaultStyles(bool preferPreviousSibling);

protected:
    CVItem(CVOutline *outline, const QString &identifier);

    Children m_children;

private:
    friend class CVItemSorter;
    friend class CVOutline;
    void _renumberChildrenFrom(qsizetype index);
    VFXMLElement *settingElementForKeyInConduit(const QString &key, const QString &conduit) const;
    void _reveal();
    void valuesFromColumnInto(CVColumn *column, QStringList &values);

    VSStyle *_cascadeStyleForDepth(int depth);
    QString _containerKeyForDepth(int depth) const;
    void _countStyleForDepth(int depth);
    VSStyle *_makeStyleForDepth(int depth);
    void _makeCountedStyles();
    void _relinkCellTextsBelow(int depth);
    void _visitPromisedStyles(int depth, const ImplicitStyleVisitor &visit);
    void _styleValuesDidChange(const VSStyleChange &change);
    void _recursivelyCleanupStylesBottomUp();

    CVOutline *m_outline = nullptr; // not retained
    platform::Ref<VSStyle> m_style;                    // null while promised
    std::vector<platform::Ref<VSStyle>> m_childStyles; // the made level styles (null where promised)
    CVItem *m_parent = nullptr;     // not retained
    VSCompactIdentifier m_identifier; // one word for the identifiers the system makes
    platform::Ref<VFXMLElement> m_conduitSettings;
    int m_level = 0;
    quint32 m_sequenceNumber = 0;
    // Position among the parent's children, kept by every change of a children
    // array, so walking siblings never searches.
    quint32 m_indexInParent = 0;
    bool m_isExpanded : 1 = false;
    bool m_noteExpanded : 1 = false;
    bool m_childrenAreSections : 1 = false;
    bool m_itemDidChange : 1 = false;
    bool m_itemValueDidChange : 1 = false;
    bool m_needsCoalesceStyles : 1 = false;
    bool m_noteDidChange : 1 = false;
    bool m_childrenDidChange : 1 = false;
    bool m_isMarked : 1 = false;
    bool m_hasBeenIndented : 1 = false;
    bool m_shouldIncludeInSequence : 1 = false;
    bool m_identifierRegisteredWithOutline : 1 = false;
    bool m_childrenNeedSorting : 1 = false;
    bool m_descendantsNeedSorting : 1 = false; // some row below has m_childrenNeedSorting (or had)
    bool m_descendantsHaveQueuedChanges : 1 = false; // some row below has a queued change (or had)
    bool m_listedAsMarked : 1 = false; // in its parent's list of marked children
    bool m_modifiedSinceLastSync : 1 = false;
    bool m_rowStyleCounted : 1 = false; // the row style exists (made or promised)
    bool m_childrenStillToRead : 1 = false;
    bool m_namesRowStyleWhenMade : 1 = false; // a selection named the promised row style (see CVOutline)
    bool m_summaryPending : 1 = false; // in the outline's list of rows for the next summary walk (or a detached top)
    quint16 m_levelStyleCount = 0;      // level styles that exist, made or promised
};

#include <QMetaType>
Q_DECLARE_METATYPE(CVItem *)
