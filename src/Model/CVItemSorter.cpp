#include "Model/CVItemSorter.h"
#include "Varn/Style/VSBoolStyleAttribute.h"

#include "Extensions/AttributedStringExtensions.h"

#include <QCollator>

#include "Model/CVColumn.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVHeading.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/DecimalOrderKey.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

using platform::Ref;

const QString CVItemSorter::EmptyValueSortBehaviorKey = QStringLiteral("CVEmptyValueSortBehavior");
std::atomic<quint64> CVItemSorter::s_visitedRowCount{0};

namespace {

bool (*g_stopAsked)() = nullptr;
void (*g_stopped)() = nullptr;

// What a stoppable change has done so far, to put back if it is stopped:
// the ranges of rows it reordered and what else it changed (a column's sort
// order). Null when the sort under way cannot be stopped (a read's).
struct Reordered {
    Ref<CVItem> row;
    std::vector<quint32> order;
    platform::Range range;
};
struct StopScope {
    std::vector<Reordered> reordered;
    std::vector<std::function<void()>> putBacks;
    // Rows whose sort had begun (their mark taken off), reordered or not yet.
    std::vector<Ref<CVItem>> begun;
};
StopScope *g_scope = nullptr;

struct Stopped {};

void stopIfAsked()
{
    if (g_scope && g_stopAsked && g_stopAsked())
        throw Stopped{};
}

struct EmptyValueBehaviorCache {
    int value = CVEmptyValueSortAtEnd;
    bool needsRefresh = true;
    bool observing = false;
};

EmptyValueBehaviorCache &behaviorCache()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static EmptyValueBehaviorCache &cache = *new EmptyValueBehaviorCache;
    return cache;
}

bool isEmptyValue(const CVObjectValue &value)
{
    return value.isNone() || value.isEmpty();
}

} // namespace

const VFEnumNameTable *CVItemSorter::emptyValueSortBehaviorTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const Ref<VFEnumNameTable> &table = *new Ref<VFEnumNameTable>([] {
        auto t = platform::make<VFEnumNameTable>(CVEmptyValueSortAtEnd);
        t->setNameForEnumValue(QStringLiteral("end"), CVEmptyValueSortAtEnd);
        t->setNameForEnumValue(QStringLiteral("beginning"), CVEmptyValueSortAtBeginning);
        t->setNameForEnumValue(QStringLiteral("high"), CVEmptyValueSortHigh);
        t->setNameForEnumValue(QStringLiteral("low"), CVEmptyValueSortLow);
        return t;
    }());
    return table.get();
}

int CVItemSorter::emptyValueSortBehavior()
{
    EmptyValueBehaviorCache &cache = behaviorCache();
    if (!cache.needsRefresh)
        return cache.value;
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    if (!cache.observing) {
        // Only a flag here: the next sort reads the preference again.
        platform::NotificationCenter::defaultCenter().addObserver(&cache, platform::UserDefaults::DidChangeNotification, nullptr,
                                                                  [](const platform::Notification &) { behaviorCache().needsRefresh = true; });
        cache.observing = true;
    }
    cache.value = emptyValueSortBehaviorTable()->enumForName(defaults.stringForKey(EmptyValueSortBehaviorKey));
    cache.needsRefresh = false;
    return cache.value;
}

bool CVItemSorter::allowsChildSorting(const CVItem *row)
{
    // The row style cascades from the level styles above it, so it is read
    // (and made when missing) rather than skipped for rows without one.
    const VSStyle *style = const_cast<CVItem *>(row)->styleForReadingAtDepth(0);
    return (style ? style->valueForAttribute(CVAllowChildSortingStyleAttribute)
                  : CVAllowChildSortingStyleAttribute->defaultValue())
        .toBool();
}

bool CVItemSorter::buildSortOrderings(const CVOutline *outline, QList<CVColumn *> *columns, QList<int> *orderings)
{
    columns->clear();
    orderings->clear();
    if (!outline)
        return false;
    QList<CVColumn *> candidates = outline->columns();
    if (CVColumn *status = outline->statusColumn()) {
        const qsizetype at = candidates.indexOf(outline->outlineColumn());
        candidates.insert(at < 0 ? candidates.size() : at, status);
    }
    for (CVColumn *column : candidates) {
        if (column->sortOrder() != 0) {
            columns->append(column);
            orderings->append(column->sortOrder());
        }
    }
    return !columns->isEmpty();
}

CVItemSorter::Context CVItemSorter::contextForColumnsOrderings(const QList<CVColumn *> &columns, const QList<int> &orderings)
{
    Context context;
    for (qsizetype i = 0; i < columns.size(); ++i)
        context.push_back({columns[i], i < orderings.size() ? orderings[i] : -1});
    return context;
}

namespace {

// Collation keys order texts as the collator does; the plain ("C") order
// compares characters directly, which its keys would not do case-insensitively.
bool usesSortKeys(const QCollator &collator)
{
    return collator.locale().language() != QLocale::C;
}

// A text as a sort compares it: its characters and, in a language whose
// order is not the plain one, its collation key.
struct SortText {
    QString text;
    std::optional<QCollatorSortKey> key;
};

// Doubles as unsigned integers in the same order (zero of either sign alike).
quint64 orderedBits(double value)
{
    if (value == 0)
        value = 0;
    const quint64 bits = std::bit_cast<quint64>(value);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

// One cell as a sort compares it, worked out once per sort rather than once
// per comparison. Values of one kind whose order integers can carry (numbers,
// durations, dates, checkbox states, pop-up members) compare as three
// integers; texts and anything else compare through `other`.
struct SortKey {
    quint64 high = 0;
    quint64 low = 0;
    quint32 top = 0;
    quint32 other = 0; // a text's index among the texts, else the value's among the values
    quint8 kind = 0;   // CVObjectValue::Kind
    bool empty = true;
    bool exact = false;
};

// What one sort works out of the rows before comparing any.
struct SortKeys {
    size_t keyCount = 0;
    std::vector<SortKey> keys; // row by row, each row's keys in the context's order
    std::vector<SortText> texts;
    std::vector<CVObjectValue> values; // only those compared as values
    const QCollator *collator = nullptr;
    bool collationKeys = false;

    void add(const CVObjectValue &value)
    {
        SortKey &key = keys.emplace_back();
        key.kind = quint8(value.kind());
        key.empty = isEmptyValue(value);
        if (key.empty)
            return;
        switch (value.kind()) {
        case CVObjectValue::Kind::RichText: {
            key.other = quint32(texts.size());
            SortText &text = texts.emplace_back();
            text.text = value.textStorage()->string();
            if (collationKeys)
                text.key = collator->sortKey(text.text);
            return;
        }
        case CVObjectValue::Kind::Decimal: {
            const platform::DecimalOrderKey order = platform::decimalOrderKey(value.decimalNumber());
            key.top = order.top, key.high = order.high, key.low = order.low, key.exact = true;
            return;
        }
        case CVObjectValue::Kind::Checkbox:
            key.top = quint32(value.checkboxState()) ^ 0x80000000u, key.exact = true;
            return;
        case CVObjectValue::Kind::Date: {
            const platform::CalendarDate date = value.calendarDate();
            if (date.isValid())
                key.top = 1, key.low = orderedBits(date.timeIntervalSinceReferenceDate());
            key.exact = true;
            return;
        }
        case CVObjectValue::Kind::PopUpMember:
            // Kept as a value too: a sort value that is not a number compares
            // equal to everything, which only the members' own comparison says.
            if (value.member() && !std::isnan(value.member()->sortValue()))
                key.low = orderedBits(value.member()->sortValue()), key.exact = true;
            break;
        case CVObjectValue::Kind::None:
            break;
        }
        key.other = quint32(values.size());
        values.push_back(value);
    }

    // Both not empty.
    int compareValues(const SortKey &a, const SortKey &b) const
    {
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
        if (a.exact && b.exact) {
            if (a.top != b.top)
                return a.top < b.top ? -1 : 1;
            if (a.high != b.high)
                return a.high < b.high ? -1 : 1;
            return a.low == b.low ? 0 : a.low < b.low ? -1 : 1;
        }
        if (a.kind == quint8(CVObjectValue::Kind::RichText)) {
            // Texts by the user's language, as people expect a list in it to read.
            const SortText &x = texts[a.other], &y = texts[b.other];
            if (x.key && y.key) {
                const int c = x.key->compare(*y.key);
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
            return ext::localizedCaseInsensitiveCompareWithCollator(x.text, y.text, *collator);
        }
        return values[a.other].compare(values[b.other]);
    }
};

// The comparison of one key: +1, -1 or 0 and whether the direction still applies.
int compareKey(const SortKeys &keys, const SortKey &a, const SortKey &b, int behavior, bool *final)
{
    *final = false;
    if (!a.empty && !b.empty)
        return keys.compareValues(a, b);
    if (a.empty && b.empty)
        return 0;
    // +1 when a's side is the empty one.
    const int side = a.empty ? 1 : -1;
    switch (behavior) {
    case CVEmptyValueSortAtEnd:
        *final = true;
        return side;
    case CVEmptyValueSortAtBeginning:
        *final = true;
        return -side;
    case CVEmptyValueSortHigh:
        return side;
    case CVEmptyValueSortLow:
        return -side;
    default:
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("Unable to handle sorting behavior: %1").arg(behavior));
    }
    return 0;
}

// Two rows' keys from the given one on: the first key that decides, in its direction.
int compareRowKeys(const SortKeys &keys, const SortKey *a, const SortKey *b, size_t from, const CVItemSorter::Context &context,
                   int behavior)
{
    for (size_t k = from; k < context.size(); ++k) {
        bool final = false;
        const int result = compareKey(keys, a[k], b[k], behavior, &final);
        if (result != 0)
            return context[k].ordering == 1 && !final ? -result : result;
    }
    return 0;
}

// Ties keep their previous order, whatever the direction; distinct rows
// never compare equal, so the order is strict and total.
int compareWithTieBreak(const SortKeys &keys, const SortKey *a, const SortKey *b, quint32 sequenceA, quint32 sequenceB,
                        const CVItemSorter::Context &context, int behavior)
{
    const int result = compareRowKeys(keys, a, b, 0, context, behavior);
    if (result != 0)
        return result;
    return sequenceA < sequenceB ? -1 : 1;
}

// The first key beside the row's place, so that a sort by one column reads
// nothing else while it compares.
struct SortEntry {
    SortKey key;
    quint32 row;
};

// The order the rows' keys put them in: order[i] is the place before sorting
// of the row that goes to place i.
// One key whose values all compare as integers: the whole comparison,
// empty cells and direction included, folds into three words per row, and
// the sort compares those alone.
struct FoldedEntry {
    quint64 first;
    quint64 high;
    quint64 low;
    quint32 row;
};

bool sortFolded(const SortKeys &keys, const CVItemSorter::Context &context, int behavior, size_t count, std::vector<quint32> *order)
{
    if (keys.keyCount != 1 || behavior < CVEmptyValueSortAtEnd || behavior > CVEmptyValueSortLow)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!keys.keys[i].empty && !keys.keys[i].exact)
            return false;
    const bool descending = context[0].ordering == 1;
    // Empty cells before (0) or after (2) the values (1).
    const bool emptiesLast = behavior == CVEmptyValueSortAtEnd || (behavior == CVEmptyValueSortHigh && !descending)
                             || (behavior == CVEmptyValueSortLow && descending);
    const quint64 emptyGroup = emptiesLast ? 2 : 0;
    std::vector<FoldedEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const SortKey &key = keys.keys[i];
        FoldedEntry &entry = entries[i];
        entry.row = quint32(i);
        if (key.empty) {
            entry.first = emptyGroup << 48, entry.high = 0, entry.low = 0;
            continue;
        }
        // The kind, then the integers; all reversed for a descending sort.
        quint64 value = (quint64(key.kind) << 32) | key.top;
        quint64 high = key.high, low = key.low;
        if (descending)
            value = ~value & 0xFFFFFFFFFFFFull, high = ~high, low = ~low;
        entry.first = (quint64(1) << 48) | value, entry.high = high, entry.low = low;
    }
    std::sort(entries.begin(), entries.end(), [](const FoldedEntry &x, const FoldedEntry &y) {
        if (x.first != y.first)
            return x.first < y.first;
        if (x.high != y.high)
            return x.high < y.high;
        if (x.low != y.low)
            return x.low < y.low;
        return x.row < y.row;
    });
    order->resize(count);
    for (size_t i = 0; i < count; ++i)
        (*order)[i] = entries[i].row;
    return true;
}

std::vector<quint32> sortedOrder(const SortKeys &keys, const CVItemSorter::Context &context, int behavior, size_t count)
{
    std::vector<quint32> folded;
    if (sortFolded(keys, context, behavior, count, &folded))
        return folded;
    const size_t k = keys.keyCount;
    std::vector<SortEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {keys.keys[i * k], quint32(i)};
    const bool descending = context[0].ordering == 1;
    unsigned comparisons = 0;
    std::sort(entries.begin(), entries.end(), [&](const SortEntry &x, const SortEntry &y) {
        if ((++comparisons & 1023) == 0)
            stopIfAsked();
        if (x.row == y.row)
            return false;
        bool final = false;
        int result = compareKey(keys, x.key, y.key, behavior, &final);
        if (result != 0)
            return (descending && !final ? -result : result) < 0;
        if (k > 1)
            result = compareRowKeys(keys, &keys.keys[x.row * k], &keys.keys[y.row * k], 1, context, behavior);
        return result != 0 ? result < 0 : x.row < y.row;
    });
    std::vector<quint32> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = entries[i].row;
    return order;
}

} // namespace

int CVItemSorter::compareRows(CVItem *a, CVItem *b, const Context &context)
{
    if (a == b)
        return 0;
    const QCollator collator = ext::localizedCaseInsensitiveCollator();
    SortKeys keys;
    keys.keyCount = context.size();
    keys.collator = &collator;
    for (CVItem *row : {a, b})
        for (const Key &key : context)
            keys.add(row->valueForColumn(key.column));
    return compareWithTieBreak(keys, keys.keys.data(), keys.keys.data() + context.size(), a->sequenceNumber(), b->sequenceNumber(),
                               context, emptyValueSortBehavior());
}

void CVItemSorter::sortChildrenInRange(CVItem *row, platform::Range range, const Context &context, bool recursively, bool onlyIfNeeded)
{
    if (!row->hasChildren())
        return;
    const bool sorts = !onlyIfNeeded || row->m_childrenNeedSorting;
    const bool descends = recursively && (!onlyIfNeeded || row->m_descendantsNeedSorting);
    if (sorts || descends)
        ++s_visitedRowCount;
    const qsizetype count = qsizetype(row->m_children.size());
    range.location = std::clamp<qsizetype>(range.location, 0, count);
    range.length = std::clamp<qsizetype>(range.length, 0, count - range.location);
    if (sorts && allowsChildSorting(row)) {
        const size_t n = size_t(range.length);
        const size_t begin = size_t(range.location);
        for (size_t i = 0; i < begin; ++i)
            row->m_children[i]->setSequenceNumber(quint32(i));
        for (size_t i = begin + n; i < size_t(count); ++i)
            row->m_children[i]->setSequenceNumber(quint32(i));
        row->m_childrenNeedSorting = false;
        if (g_scope)
            g_scope->begun.emplace_back(row);
        const int behavior = emptyValueSortBehavior();
        const QCollator collator = ext::localizedCaseInsensitiveCollator();
        // Each cell is read once, in one pass over the rows, and worked out
        // into what comparing needs; the order is then found on the side and
        // applied in one step, so a failing comparison leaves the children as
        // they were.
        SortKeys keys;
        keys.keyCount = context.size();
        keys.collator = &collator;
        keys.collationKeys = usesSortKeys(collator);
        keys.keys.reserve(n * context.size());
        // While the rows are at hand (in the order they were made, as a rule,
        // which is also their order in memory): whether any of them shows a
        // heading that moving changes. Read after the row's cells, which
        // reading may make.
        CVSiblingHeadingClasses schemes;
        bool headingsMove = false;
        for (size_t i = 0; i < n; ++i) {
            stopIfAsked();
            CVItem *child = row->m_children[begin + i].get();
            child->setSequenceNumber(quint32(begin + i));
            for (const Key &key : context)
                keys.add(child->valueForColumn(key.column));
            headingsMove = headingsMove || headingMovesWithPosition(child, &schemes);
        }
        for (size_t i = begin + n; i < size_t(count) && !headingsMove; ++i)
            headingsMove = headingMovesWithPosition(row->m_children[i].get(), &schemes);
        const std::vector<quint32> order = context.empty() || n < 2 ? std::vector<quint32>() : sortedOrder(keys, context, behavior, n);
        bool moved = false;
        for (size_t i = 0; i < order.size() && !moved; ++i)
            moved = order[i] != i;
        if (moved) {
            // The inverse is the permutation itself: undoing moves the rows back
            // without holding a second list of them.
            cvundo::registerInverse<CVItem>(row->undoManager(), row,
                                            [order, range](CVItem &self) { undoSortPermutation(&self, order, range, true); });
            permuteChildren(row, range, order, false);
            childrenReordered(row, range.location, headingsMove);
            if (g_scope)
                g_scope->reordered.push_back({Ref<CVItem>(row), order, range});
        }
    }
    if (descends) {
        // Only down to the rows that are marked: nothing else can need it.
        row->m_descendantsNeedSorting = false;
        CVItem::Children pending;
        if (onlyIfNeeded) {
            for (const auto &child : row->m_children)
                if (child->hasChildren() && (child->m_childrenNeedSorting || child->m_descendantsNeedSorting))
                    pending.push_back(child);
        } else {
            pending = row->m_children;
        }
        try {
            for (const auto &child : pending)
                sortChildrenInRange(child.get(), platform::Range(0, qsizetype(child->m_children.size())), context, true,
                                    onlyIfNeeded);
        } catch (...) {
            // What was not reached is sorted next time.
            row->m_descendantsNeedSorting = true;
            row->_markAncestorsForSorting();
            throw;
        }
    }
}

void CVItemSorter::undoSortPermutation(CVItem *row, const std::vector<quint32> &order, platform::Range range, bool inverse)
{
    if (range.location < 0 || range.end() > qsizetype(row->m_children.size()) || qsizetype(order.size()) != range.length)
        platform::Exception::raise(platform::Exception::RangeException, QStringLiteral("The sorted rows no longer fit their parent."));
    cvundo::registerInverse<CVItem>(row->undoManager(), row,
                                    [order, range, inverse](CVItem &self) { undoSortPermutation(&self, order, range, !inverse); });
    CVSiblingHeadingClasses schemes;
    bool headingsMove = false;
    for (size_t i = size_t(range.location); i < row->m_children.size() && !headingsMove; ++i)
        headingsMove = headingMovesWithPosition(row->m_children[i].get(), &schemes);
    permuteChildren(row, range, order, inverse);
    childrenReordered(row, range.location, headingsMove);
}

bool CVItemSorter::headingMovesWithPosition(CVItem *row, CVSiblingHeadingClasses *schemes)
{
    // A row without a style object has never shown a heading.
    const VSStyle *style = row->m_rowStyleCounted ? row->nearestMadeStyleForDepth(0) : nullptr;
    return style && schemes->forStyle(style)->headingChangedByRepositioningItemWithinParent(row);
}

void CVItemSorter::childrenReordered(CVItem *row, qsizetype index, bool headingsMove)
{
    // Telling the outline calls nobody while it queues its notices, and then
    // no child has anything to announce: the children need not be visited.
    CVOutline *outline = row->m_outline;
    if (headingsMove || (outline && outline->hasFinishedLoadingIntoDocument() && !outline->isQueuingNotifications())) {
        row->childrenDidChange(index);
        return;
    }
    row->m_modifiedSinceLastSync = true;
    if (outline && !outline->childrenDidChange(row)) {
        row->m_childrenDidChange = true;
        row->_markAncestorsForQueuedChanges();
    }
}

void CVItemSorter::permuteChildren(CVItem *row, platform::Range range, const std::vector<quint32> &order, bool inverse)
{
    // References are moved, not copied, and every row is renumbered in the
    // order the rows were in (their order in memory after a load or a sort
    // undone), not in the new one.
    const auto first = row->m_children.begin() + range.location;
    const size_t n = size_t(range.length);
    const quint32 base = quint32(range.location);
    CVItem::Children moved(n);
    if (inverse) {
        for (size_t i = 0; i < n; ++i) {
            first[qsizetype(i)]->m_indexInParent = base + order[i];
            moved[order[i]] = std::move(first[qsizetype(i)]);
        }
    } else {
        std::vector<quint32> place(n);
        for (size_t i = 0; i < n; ++i)
            place[order[i]] = quint32(i);
        for (size_t i = 0; i < n; ++i) {
            first[qsizetype(i)]->m_indexInParent = base + place[i];
            moved[place[i]] = std::move(first[qsizetype(i)]);
        }
    }
    std::move(moved.begin(), moved.end(), first);
}

void CVItemSorter::undoSortRange(CVItem *row, const std::vector<Ref<CVItem>> &children, platform::Range range)
{
    if (range.location < 0 || range.end() > qsizetype(row->m_children.size()) || qsizetype(children.size()) != range.length)
        platform::Exception::raise(platform::Exception::RangeException, QStringLiteral("The sorted rows no longer fit their parent."));
    const auto first = row->m_children.begin() + range.location;
    CVItem::Children current(first, first + range.length);
    cvundo::registerInverse<CVItem>(row->undoManager(), row, [current, range](CVItem &self) { undoSortRange(&self, current, range); });
    std::copy(children.begin(), children.end(), first);
    row->_renumberChildrenFrom(range.location);
    row->childrenDidChange(range.location);
}

void CVItemSorter::sortItems(CVItem *row, const QSet<const CVItem *> &items, const Context &context)
{
    stopIfAsked();
    const CVItem::Children children = row->m_children;
    for (const auto &child : children)
        sortItems(child.get(), items, context);
    const qsizetype count = qsizetype(row->m_children.size());
    for (qsizetype start = 0; start < count;) {
        if (!items.contains(row->m_children[size_t(start)].get())) {
            ++start;
            continue;
        }
        qsizetype end = start + 1;
        while (end < count && items.contains(row->m_children[size_t(end)].get()))
            ++end;
        if (end - start >= 2)
            sortChildrenInRange(row, platform::Range(start, end - start), context, false, false);
        start = end;
    }
}

// ---- The rows' sorting entry points

void CVItem::_setChildrenNeedSortingRecursively(bool flag, bool recursively)
{
    m_childrenNeedSorting = flag;
    if (recursively) {
        std::vector<CVItem *> pending{this};
        while (!pending.empty()) {
            CVItem *row = pending.back();
            pending.pop_back();
            row->m_childrenNeedSorting = flag;
            row->m_descendantsNeedSorting = flag && !row->m_children.empty();
            for (const auto &child : row->m_children)
                pending.push_back(child.get());
        }
    }
    if (flag)
        _markAncestorsForSorting();
}

void CVItem::_markAncestorsForSorting()
{
    // A marked row has every row above it marked, or is still to be visited
    // by a walk in progress (which clears each row before it goes below).
    for (CVItem *above = m_parent; above && !above->m_descendantsNeedSorting; above = above->m_parent)
        above->m_descendantsNeedSorting = true;
}

void CVItem::sortChildrenIfNeededRecursively(bool onlyIfNeeded, bool recursively)
{
    if (cvundo::isUndoingOrRedoing(undoManager()) || !hasChildren() || !m_outline || !m_outline->allowSortingNow())
        return;
    QList<CVColumn *> columns;
    QList<int> orderings;
    if (!CVItemSorter::buildSortOrderings(m_outline, &columns, &orderings))
        return;
    _sortChildrenByColumnsOrderingsRecursivelyOnlyIfNeeded(columns, orderings, recursively, onlyIfNeeded);
}

void CVItem::sortChildrenByColumnsOrderingsRecursively(const QList<CVColumn *> &columns, const QList<int> &orderings, bool recursively)
{
    if (hasChildren())
        _sortChildrenByColumnsOrderingsRecursivelyOnlyIfNeeded(columns, orderings, recursively, false);
}

void CVItem::_sortChildrenByColumnsOrderingsRecursivelyOnlyIfNeeded(const QList<CVColumn *> &columns, const QList<int> &orderings,
                                                                   bool recursively, bool onlyIfNeeded)
{
    const CVItemSorter::Context context = CVItemSorter::contextForColumnsOrderings(columns, orderings);
    if (m_outline)
        m_outline->startQueuingNotifications();
    const auto sort = [&] {
        CVItemSorter::sortChildrenInRange(this, platform::Range(0, qsizetype(m_children.size())), context, recursively, onlyIfNeeded);
    };
    // Every row sorted that needs it; stopped, the rows are marked again.
    if (!parent() && recursively)
        CVItemSorter::setRowsLeftUnsorted(m_outline, false);
    // A read's own sort is not the user's change: nothing to put back.
    if (m_outline && m_outline->hasFinishedLoadingIntoDocument())
        CVItemSorter::runStoppable(undoManager(), sort, {}, onlyIfNeeded);
    else
        sort();
}

namespace {

// Few and short-lived: only an ending, as a rule, follows a stopped sort.
std::vector<platform::WeakRef<CVOutline>> &outlinesLeftUnsorted()
{
    static std::vector<platform::WeakRef<CVOutline>> outlines;
    return outlines;
}

} // namespace

bool CVItemSorter::rowsLeftUnsorted(const CVOutline *outline)
{
    const auto &outlines = outlinesLeftUnsorted();
    return outline && std::any_of(outlines.begin(), outlines.end(), [&](const auto &each) { return each.get() == outline; });
}

void CVItemSorter::setRowsLeftUnsorted(CVOutline *outline, bool flag)
{
    auto &outlines = outlinesLeftUnsorted();
    std::erase_if(outlines, [&](const auto &each) { return !each.get() || each.get() == outline; });
    if (outline && flag)
        outlines.emplace_back(outline);
}

void CVItemSorter::setStopAsked(bool (*asked)(), void (*stopped)())
{
    g_stopAsked = asked;
    g_stopped = stopped;
}

void CVItemSorter::runStoppable(platform::UndoManager *um, const std::function<void()> &change, std::function<void()> putBack,
                                bool followsAnEdit)
{
    if (g_scope) {
        if (putBack)
            g_scope->putBacks.push_back(std::move(putBack));
        change();
        return;
    }
    StopScope scope;
    if (putBack)
        scope.putBacks.push_back(std::move(putBack));
    g_scope = &scope;
    try {
        change();
    } catch (const Stopped &) {
        g_scope = nullptr;
        // Stopped part way, the outline goes back to how it was before: half
        // a sort, kept without its undo, is an outline the user never chose.
        for (auto it = scope.reordered.rbegin(); it != scope.reordered.rend(); ++it) {
            undoSortPermutation(it->row.get(), it->order, it->range, true);
            scope.begun.push_back(it->row);
        }
        // Unsorted again, also those stopped before any reordering: sorted
        // next time, should the ending not follow, and as its backup is read.
        for (const Ref<CVItem> &row : scope.begun) {
            row->m_childrenNeedSorting = true;
            row->_markAncestorsForSorting();
            setRowsLeftUnsorted(row->m_outline, true);
        }
        for (auto it = scope.putBacks.rbegin(); it != scope.putBacks.rend(); ++it)
            (*it)();
        if (!followsAnEdit)
            cvundo::takeBackHeldBurst(um);
        if (g_stopped)
            g_stopped();
        return;
    } catch (...) {
        g_scope = nullptr;
        throw;
    }
    g_scope = nullptr;
}

void CVItem::sortItemsByColumnOrdering(const QList<CVItem *> &items, CVColumn *column, int ordering)
{
    const CVItemSorter::Context context{{column, ordering}};
    if (m_outline)
        m_outline->startQueuingNotifications();
    const QSet<const CVItem *> set(items.begin(), items.end());
    CVItemSorter::runStoppable(undoManager(), [&] { CVItemSorter::sortItems(this, set, context); });
}

void CVItem::_undoSortRange(const QList<CVItem *> &children, platform::Range range)
{
    CVItemSorter::undoSortRange(this, Children(children.begin(), children.end()), range);
}
