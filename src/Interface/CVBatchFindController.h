#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CVItem;
class CVOutline;
class CVOutlineRange;
class CVWindowController;
class QAbstractTableModel;
#include <QTableView>

extern const QString CVBatchFindControllerPerformSearchNotification; // "CVBatchFindControllerPerformSearch"

// The drawer's results list: every match of the search text in the rich-text
// cells and notes of the document, one table row per match. Searching is
// debounced: a change asks for a search, and the search runs once the user
// has paused for 0.35 s and no input reached the application since the
// request was queued.
class CVBatchFindController : public QObject {
    Q_OBJECT
public:
    static constexpr double SearchDelay = 0.35;

    explicit CVBatchFindController(QObject *parent = nullptr);
    ~CVBatchFindController() override;

    // Outlets, then set-up.
    // Held weakly: a search queued as the window closes finds it gone.
    void setWindowController(CVWindowController *controller);
    CVWindowController *windowController() const { return m_windowController.get(); }
    void setResultsTableView(QTableView *table);
    QTableView *resultsTableView() const { return m_resultsTableView; }
    void awakeFromNib();

    void setSearchStringFindScope(const QString &string, int scope);
    const QString &searchString() const { return m_searchString; }
    int findScope() const { return m_findScope; }
    void itemDidChange(CVItem *item);
    void childrenDidChange(CVItem *item);
    void restoreEditorState();
    void invalidate();

    // The table's click and double click.
    void selectMatchRange();
    void selectAndEditMatchRange();
    void tableViewSelectionDidChange();

    int numberOfRowsInTableView() const { return int(m_matchingRanges.size()); }
    CVOutlineRange *resultAtRow(int row) const;
    const QList<platform::Ref<CVOutlineRange>> &matchingRanges() const { return m_matchingRanges; }
    QString headerTitle() const;
    bool isSearchQueued() const { return m_searchQueued; }

    // Every match of the string in the rows of the scope (0 below the root
    // row, 1 below the hoisted root), rows depth first, the note column last.
    // The string is matched as plain text, never as a pattern.
    static QList<platform::Ref<CVOutlineRange>> _rangesMatchingStringScopeInOutline(const QString &string, int scope,
                                                                                   CVOutline *outline);

    // Counts input events the application received; the debounce compares it.
    static quint64 inputEventSerial();

    void _searchOrContentChanged();
    void _performSearchIfNeeded();
    void _performSearch();
    CVOutlineRange *_selectedFindRange() const;
    void _selectMatchRangeAndEdit(CVOutlineRange *range, bool edit);

protected:
    // The window's editing of a shown result; overridable so tests watch it.
    virtual void editNoteAndSelectRange(platform::Range range);
    virtual void editCellAndSelectRange(CVItem *item, CVOutlineRange *range);

private:
    void _queueSearch();
    void _performQueuedSearch();
    void _preserveSelection();
    void _restoreSelection();
    void _updateUI();

    platform::WeakRef<CVWindowController> m_windowController;
    QPointer<QTableView> m_resultsTableView;
    QAbstractTableModel *m_model = nullptr;
    int m_findScope = 0;
    QString m_searchString;
    QList<platform::Ref<CVOutlineRange>> m_matchingRanges;
    platform::Ref<CVOutlineRange> m_preservedFindRange;
    bool m_hasSearchNotification = false;
    platform::NotificationCenter::Token m_searchToken = 0;
    double m_lastQueueTimeInterval = 0;
    quint64 m_queuedAtEventSerial = 0;
    bool m_searchQueued = false;
    bool m_disableSelectionChanged = false;
};
