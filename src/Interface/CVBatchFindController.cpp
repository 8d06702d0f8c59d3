/*
 * Finds a string in an outline's cells and notes, lists the matches in a table and shows the
 * chosen one in the outline window. A change of string, scope or content records the time and
 * queues one idle notification to the controller itself; its handler either queues again or runs
 * the search, which replaces the list of ranges. The Qt model keeps no results of its own but
 * reads that list through the controller, so it has to be reset after each replacement, and the
 * selection is carried across by hand. awakeFromNib needs the table set beforehand and registers
 * the observer without which nothing is queued; invalidate undoes both.
 */
#include "Interface/CVBatchFindController.h"

#include "Editing/CVOutlineRangeCell.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineFind.h"
#include "Model/CVOutlineRange.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationQueue.h"
#include "Platform/Text/LayoutManager.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

const QString CVBatchFindControllerPerformSearchNotification = QStringLiteral("CVBatchFindControllerPerformSearch");

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVBatchFindController", text);
}

// Stands for the platform's look at its event queue: the application's input
// events are counted as they arrive, and a queued search that sees the count
// move knows the user did something after it was queued.
class InputEventCounter : public QObject {
public:
    // The filter is installed on the first call only, so that call has to come after the
    // application object exists for events to be counted. The application becomes the counter's
    // parent and deletes it.
    static InputEventCounter &shared()
    {
        static InputEventCounter *counter = nullptr;
        if (!counter) {
            counter = new InputEventCounter;
            if (QCoreApplication *app = QCoreApplication::instance()) {
                counter->setParent(app);
                app->installEventFilter(counter);
            }
        }
        return *counter;
    }
    quint64 serial = 0;

protected:
    // Returning false lets every event go on to its receiver. An application-wide filter sees an
    // event again for each object it is delivered to, so one key press can raise the serial by
    // more than one; the serial is fit for comparing with an earlier value, not for counting key
    // presses.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            ++serial;
            break;
        default:
            break;
        }
        return false;
    }
};

bool endsLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// The whole line the match is on: the line a result draws, uncut.
QString lineOfMatch(CVOutlineRange *range)
{
    // In "ab\ncat dog\nx" a match at 7 of length 3 starts on "dog": start walks back to 3, just
    // after the first break, end stays at 10, on the second break, and the result is "cat dog".
    platform::Range match;
    const QString text = range->shownText(&match);
    const qsizetype at = std::clamp<qsizetype>(match.location, 0, text.size());
    qsizetype start = at;
    while (start > 0 && !endsLine(text.at(start - 1)))
        --start;
    // The end never falls before the clamped start, so the length passed to mid is not negative
    // even for a range outside the text. The walk starts at the match's end, so a match that spans
    // a break brings in both lines, and simplified() turns the break into a space.
    qsizetype end = std::max<qsizetype>(at, std::min<qsizetype>(match.end(), text.size()));
    while (end < text.size() && !endsLine(text.at(end)))
        ++end;
    QString line = text.mid(start, end - start).trimmed();
    // U+FFFC is the character that holds the place of an embedded object in text. It becomes a
    // space before simplified() runs, so that it merges with the spaces around it.
    line.replace(QChar(0xFFFC), QLatin1Char(' '));
    return line.simplified();
}

// One column, "searchResult"; each row carries its outline range.
class ResultsModel : public QAbstractTableModel {
public:
    explicit ResultsModel(CVBatchFindController *controller)
        : QAbstractTableModel(controller), m_controller(controller), m_pathCell(platform::make<CVOutlineRangeCell>())
    {
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : m_controller->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An invalid index has row -1, for which resultAtRow answers null, so this one check
        // covers both bad indexes and rows past the end.
        CVOutlineRange *range = m_controller->resultAtRow(index.row());
        if (!range)
            return {};
        if (role == Qt::UserRole)
            return QVariant::fromValue(platform::Ref<CVOutlineRange>(range));
        // No display text: the list has no type-ahead selection.
        if (role == Qt::ToolTipRole) {
            platform::Range match;
            const QString text = range->shownText(&match);
            return text.mid(match.location, match.length);
        }
        // A reader hears what a result draws, the line of the match and the
        // rows it is in; the match alone ("the", five times) told nothing.
        if (role == Qt::AccessibleTextRole)
            return lineOfMatch(range);
        if (role == Qt::AccessibleDescriptionRole) {
            // The one cell serves every row, so it is loaded for this query and emptied
            // afterwards; otherwise it would go on holding a range after a later search had
            // dropped it from the results.
            m_pathCell->setObjectValue(QVariant::fromValue(platform::Ref<CVOutlineRange>(range)));
            const QString path = m_pathCell->pathString();
            m_pathCell->setObjectValue(QVariant());
            return path;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_controller->headerTitle();
        return {};
    }
    // Nothing is changed between the two calls because the controller has already put the new
    // ranges in place. A model reset empties the attached selection model without emitting
    // selectionChanged, so a caller that wants the selection kept has to save it before and set it
    // again after.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    CVBatchFindController *m_controller;
    platform::Ref<CVOutlineRangeCell> m_pathCell;
};

// Draws each result through the shared match cell.
class ResultDelegate : public QStyledItemDelegate {
public:
    explicit ResultDelegate(QObject *parent)
        : QStyledItemDelegate(parent), m_cell(platform::make<CVOutlineRangeCell>())
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        // The delegate's cell is shared by all rows: it takes this row's range and highlight here
        // and is emptied once drawn, so no state may be expected to last from one paint to the
        // next.
        m_cell->setObjectValue(index.data(Qt::UserRole));
        m_cell->setHighlighted(selected);
        // The cell measures in points, as the outline does; the table in pixels.
        const double scale = scaleFor(option.widget);
        painter->save();
        painter->scale(scale, scale);
        // The frame is divided by the scale the painter multiplies by, so the drawing lands on the
        // table's own pixels. At a scale of 1.25 a row at y 50, 25 high, is passed as y 40, 20
        // high.
        m_cell->drawWithFrameInView(painter, QRectF(QPointF(option.rect.topLeft()) / scale, QSizeF(option.rect.size()) / scale),
                                    const_cast<QWidget *>(option.widget));
        painter->restore();
        m_cell->setObjectValue(QVariant());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), rowHeightInPixels(option.widget));
    }
    static double scaleFor(const QWidget *widget) { return platform::LayoutManager::pointScaleForDevice(widget); }
    // Rounded up so that a fractional height does not cut off the last pixel line: 30 points at a
    // scale of 1.25 are 37.5 and give 38.
    int rowHeightInPixels(const QWidget *widget) const { return int(std::ceil(m_cell->cellSize().height() * scaleFor(widget))); }
    CVOutlineRangeCell *cell() const { return m_cell.get(); }

private:
    platform::Ref<CVOutlineRangeCell> m_cell;
};

} // namespace

quint64 CVBatchFindController::inputEventSerial()
{
    return InputEventCounter::shared().serial;
}

CVBatchFindController::CVBatchFindController(QObject *parent) : QObject(parent)
{
    // Starts the counting now, before the first search is queued, rather than at the first
    // comparison.
    InputEventCounter::shared();
    m_model = new ResultsModel(this);
}

CVBatchFindController::~CVBatchFindController()
{
    // The queued notification, the observer and the table's connections all refer to this object,
    // so they have to go before it does.
    invalidate();
}

void CVBatchFindController::setWindowController(CVWindowController *controller)
{
    m_windowController = controller;
}

void CVBatchFindController::setResultsTableView(QTableView *table)
{
    m_resultsTableView = table;
}

void CVBatchFindController::awakeFromNib()
{
    if (QTableView *table = m_resultsTableView) {
        auto *delegate = new ResultDelegate(table);
        // setModel gives the table a new selection model, so it has to come before the connection
        // to selectionModel() below.
        table->setModel(m_model);
        table->setItemDelegate(delegate);
        table->setObjectName(table->objectName().isEmpty() ? QStringLiteral("searchResults") : table->objectName());
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setShowGrid(false);
        table->setAccessibleName(localized("Search Results"));
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Row height: the cell's natural height, with 8 points between rows.
        table->verticalHeader()->setDefaultSectionSize(delegate->rowHeightInPixels(table) + 8);
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { tableViewSelectionDidChange(); });
        // A click on the row already selected changes no selection, so the click is handled as
        // well to show that match again. A click on another row reaches the outline by both ways.
        connect(table, &QTableView::clicked, this, [this] { selectMatchRange(); });
        connect(table, &QTableView::doubleClicked, this, [this] { selectAndEditMatchRange(); });
    }
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    m_searchToken = center.addObserver(this, CVBatchFindControllerPerformSearchNotification, this,
                                       [this](const platform::Notification &) { _performQueuedSearch(); });
    // From here on _queueSearch accepts requests. Until then a search string is stored but queues
    // nothing.
    m_hasSearchNotification = true;
    m_disableSelectionChanged = false;
    _updateUI();
}

void CVBatchFindController::invalidate()
{
    // The flag makes a second call skip this part, as happens when the owner invalidates the
    // controller and the destructor does so again. The name and sender together pick out this
    // controller's own request and leave those of other controllers queued.
    if (m_hasSearchNotification) {
        platform::NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            platform::Notification(CVBatchFindControllerPerformSearchNotification, static_cast<const void *>(this)),
            platform::NotificationQueue::CoalescingOnName | platform::NotificationQueue::CoalescingOnSender);
        platform::NotificationCenter::defaultCenter().removeObserver(m_searchToken);
        m_hasSearchNotification = false;
    }
    m_searchQueued = false;
    if (QTableView *table = m_resultsTableView) {
        table->disconnect(this);
        if (table->selectionModel())
            table->selectionModel()->disconnect(this);
        // The model is taken off only if it is still this controller's, so a model set by someone
        // else since stays in place.
        if (table->model() == m_model)
            table->setModel(nullptr);
    }
    m_resultsTableView = nullptr;
}

void CVBatchFindController::setSearchStringFindScope(const QString &string, int scope)
{
    const bool sameString = (string.isEmpty() && m_searchString.isEmpty()) || string == m_searchString;
    // Setting the same string and scope again must not reach _searchOrContentChanged, which would
    // restart the delay of a search already waiting.
    if (sameString && scope == m_findScope)
        return;
    m_searchString = string;
    m_findScope = scope;
    if (windowController())
        windowController()->metadataChanged();
    _searchOrContentChanged();
}

void CVBatchFindController::itemDidChange(CVItem *)
{
    // An empty string matches nothing whatever the rows hold, so no search is needed. Otherwise
    // the whole scope is searched again, whichever row changed.
    if (!m_searchString.isEmpty())
        _searchOrContentChanged();
}

void CVBatchFindController::childrenDidChange(CVItem *)
{
    if (!m_searchString.isEmpty())
        _searchOrContentChanged();
}

void CVBatchFindController::restoreEditorState()
{
    CVEditorState *state = windowController() ? windowController()->editorState() : nullptr;
    // Only the first stored term is used. It takes the same path as typed text, so the results
    // appear after the delay and not on return.
    if (state && !state->findTerms().isEmpty())
        setSearchStringFindScope(state->findTerms().first(), state->findScope());
}

CVOutlineRange *CVBatchFindController::resultAtRow(int row) const
{
    // The pointer is borrowed from m_matchingRanges: the next search can release it, so a caller
    // that may set off a search has to hold a reference of its own.
    return row >= 0 && row < m_matchingRanges.size() ? m_matchingRanges.at(row).get() : nullptr;
}

QString CVBatchFindController::headerTitle() const
{
    if (m_searchString.isEmpty())
        return localized("Search Results");
    // The count is of the last search that ran, so while a new string waits for its search the
    // title still gives the old number. No results read "0 matches".
    if (m_matchingRanges.size() == 1)
        return localized("1 match");
    return localized("%1 matches").arg(m_matchingRanges.size());
}

// Debounce ---------------------------------------------------------------------

void CVBatchFindController::_searchOrContentChanged()
{
    // Each change restarts the delay, even when a request is already queued. With changes at 10.0
    // and 10.2 seconds, a notification handled at 10.3 finds 0.1 elapsed and queues again; the
    // search can run from 10.55 on.
    m_lastQueueTimeInterval = platform::Clock::shared().seconds();
    _queueSearch();
}

void CVBatchFindController::_queueSearch()
{
    if (m_searchQueued || !m_hasSearchNotification)
        return;
    // Taken anew at each queueing, so input is only compared over the time since the latest
    // request, not since the first change.
    m_queuedAtEventSerial = inputEventSerial();
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        platform::Notification(CVBatchFindControllerPerformSearchNotification, static_cast<const void *>(this)),
        platform::NotificationQueue::PostWhenIdle,
        platform::NotificationQueue::CoalescingOnName | platform::NotificationQueue::CoalescingOnSender);
    m_searchQueued = true;
}

void CVBatchFindController::_performQueuedSearch()
{
    // Cleared first, because _queueSearch returns at once while the flag is set and the request
    // would then be lost.
    m_searchQueued = false;
    const double elapsed = platform::Clock::shared().seconds() - m_lastQueueTimeInterval;
    if (elapsed < SearchDelay || inputEventSerial() != m_queuedAtEventSerial) {
        _queueSearch();
        return;
    }
    _performSearch();
}

void CVBatchFindController::_performSearchIfNeeded()
{
    // Runs a waiting search at once, so that a click acts on results for the current string. The
    // queued notification is removed first, or the same search would run a second time.
    if (!m_searchQueued)
        return;
    platform::NotificationQueue::defaultQueue().dequeueNotificationsMatching(
        platform::Notification(CVBatchFindControllerPerformSearchNotification, static_cast<const void *>(this)),
        platform::NotificationQueue::CoalescingOnName | platform::NotificationQueue::CoalescingOnSender);
    m_searchQueued = false;
    _performSearch();
}

void CVBatchFindController::_performSearch()
{
    // The order matters: the selected range has to be saved before the list that owns it is
    // replaced, and can be selected again only once the reset model shows the new rows. Without a
    // window or outline the list becomes empty.
    _preserveSelection();
    CVOutline *outline = windowController() ? windowController()->outline() : nullptr;
    m_matchingRanges = _rangesMatchingStringScopeInOutline(m_searchString, m_findScope, outline);
    _updateUI();
    _restoreSelection();
}

QList<platform::Ref<CVOutlineRange>> CVBatchFindController::_rangesMatchingStringScopeInOutline(const QString &string,
                                                                                                int scope,
                                                                                                CVOutline *outline)
{
    if (string.isEmpty() || !outline)
        return {};
    QList<CVColumn *> columns = outline->columns();
    // The note column is moved to the end wherever it stands: note, A, B becomes A, B, note.
    if (CVColumn *note = outline->noteColumn()) {
        columns.removeAll(note);
        columns.append(note);
    }
    // A scope other than 0 or 1 throws, but only once there is a string and an outline; with
    // either missing the result is empty before the scope is looked at.
    CVItem *scopeRow = nullptr;
    if (scope == 0)
        scopeRow = outline->rootItem();
    else if (scope == 1)
        scopeRow = outline->hoistedRootItem();
    else
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"),
                                  QStringLiteral("Unrecognized find scope: %1").arg(scope));
    if (!scopeRow)
        return {};
    QList<CVItem *> rows;
    scopeRow->iterateDescendents([&rows](CVItem *row) {
        rows.append(row);
        return false;
    });
    // Literal text: the user's string is never read as an expression.
    auto pattern = platform::make<VAFindPattern>(string, true, false, false, false);
    return CVOutlineFind::rangesMatchingPattern(pattern.get(), rows, columns);
}

// Selection --------------------------------------------------------------------

void CVBatchFindController::_preserveSelection()
{
    m_preservedFindRange = platform::Ref<CVOutlineRange>(_selectedFindRange());
}

void CVBatchFindController::_restoreSelection()
{
    QTableView *table = m_resultsTableView;
    const bool saved = m_disableSelectionChanged;
    // Selecting a row here is not the user's choice: unguarded, it would reach
    // tableViewSelectionDidChange and move the outline after every search. The former value is put
    // back at the end, so a caller that had already set the flag keeps it set.
    m_disableSelectionChanged = true;
    int found = -1;
    if (m_preservedFindRange && m_preservedFindRange->item()->isCurrentlyInOutline()
        && m_preservedFindRange->item()->isVisible()) {
        for (int i = 0; i < m_matchingRanges.size(); ++i) {
            // Each search's results are compared by content, not by pointer, since the saved range
            // comes from the list before. If none is equal, or its row has left the outline or is
            // not visible, the selection is cleared.
            if (m_matchingRanges.at(i)->isEqual(m_preservedFindRange.get())) {
                found = i;
                break;
            }
        }
    }
    if (table) {
        if (found >= 0)
            table->selectRow(found);
        else
            table->clearSelection();
    }
    m_preservedFindRange = nullptr;
    m_disableSelectionChanged = saved;
}

CVOutlineRange *CVBatchFindController::_selectedFindRange() const
{
    QTableView *table = m_resultsTableView;
    if (!table || !table->selectionModel())
        return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return resultAtRow(rows.first().row());
}

void CVBatchFindController::_updateUI()
{
    static_cast<ResultsModel *>(m_model)->reset();
}

void CVBatchFindController::tableViewSelectionDidChange()
{
    if (!m_disableSelectionChanged)
        _selectMatchRangeAndEdit(_selectedFindRange(), false);
}

void CVBatchFindController::selectMatchRange()
{
    // The search comes before the selection is read, because it can replace the ranges and drop
    // the selection. If the clicked match is gone, the range is null and nothing is shown.
    _performSearchIfNeeded();
    _selectMatchRangeAndEdit(_selectedFindRange(), false);
}

void CVBatchFindController::selectAndEditMatchRange()
{
    _performSearchIfNeeded();
    _selectMatchRangeAndEdit(_selectedFindRange(), true);
}

void CVBatchFindController::_selectMatchRangeAndEdit(CVOutlineRange *range, bool edit)
{
    if (!range || !windowController())
        return;
    // The range belongs to the results list, which a search set off below can replace, so a
    // reference is held until the end.
    platform::Ref<CVOutlineRange> keep(range);
    CVItem *item = range->item();
    // A result kept while the list was hidden may name a row that has left
    // the outline: search again rather than show a detached row.
    if (!item->isCurrentlyInOutline() || item->outline() != windowController()->outline()) {
        _performSearch();
        return;
    }
    // Scope 0 searches from the root, so a match can lie outside the hoisted rows; the hoist is
    // dealt with before the view is asked to reveal the row.
    windowController()->rehoistForItem(item);
    CVOutlineView *view = windowController()->outlineView();
    CVOutlineRow *row = view ? view->revealSelectAndScrollItemToVisible(item) : nullptr;
    CVColumn *column = range->column();
    // For a note, a single click only brings the note into view, under its row when notes are
    // shown inline or else by expanding the note, while editing selects the match in it. The
    // return keeps a note match from also being edited as a cell.
    if (column->isNoteColumn()) {
        if (edit) {
            editNoteAndSelectRange(range->range());
        } else if (CVEditorState *state = windowController()->editorState()) {
            if (state->notesDisplayedInline()) {
                if (view)
                    view->setAutoExpandedNoteRow(row);
            } else {
                state->setIsNoteExpanded(true);
            }
        }
        return;
    }
    if (edit)
        editCellAndSelectRange(item, range);
}

void CVBatchFindController::editNoteAndSelectRange(platform::Range range)
{
    // Only the range within the note is handed on, not the row; _selectMatchRangeAndEdit has
    // already revealed and selected that row.
    if (windowController())
        windowController()->editNoteAndSelectRange(range);
}

void CVBatchFindController::editCellAndSelectRange(CVItem *item, CVOutlineRange *range)
{
    if (windowController())
        windowController()->editItemColumnAndSelectRange(item, range->column(), range->range());
}
