#include "Model/CVItemSorter.h"

#include "Extensions/AttributedStringExtensions.h"

#include <QCollator>

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>
#include <numeric>
#include <optional>

using platform::Ref;

const QString CVItemSorter::EmptyValueSortBehaviorKey = QStringLiteral("CVEmptyValueSortBehavior");

namespace {

struct EmptyValueBehaviorCache {
    int value = CVEmptyValueSortAtEnd;
    bool needsRefresh = true;
    bool observing = false;
};

EmptyValueBehaviorCache &behaviorCache()
{
    static EmptyValueBehaviorCache cache;
    return cache;
}

bool isEmptyValue(const CVObjectValue &value)
{
    return value.isNone() || value.isEmpty();
}

} // namespace

const VFEnumNameTable *CVItemSorter::emptyValueSortBehaviorTable()
{
    static const Ref<VFEnumNameTable> table = [] {
        auto t = platform::make<VFEnumNameTable>(CVEmptyValueSortAtEnd);
        t->setNameForEnumValue(QStringLiteral("end"), CVEmptyValueSortAtEnd);
        t->setNameForEnumValue(QStringLiteral("beginning"), CVEmptyValueSortAtBeginning);
        t->setNameForEnumValue(QStringLiteral("high"), CVEmptyValueSortHigh);
        t->setNameForEnumValue(QStringLiteral("low"), CVEmptyValueSortLow);
        return t;
    }();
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
    return const_cast<CVItem *>(row)->style()->valueForAttribute(CVAllowChildSortingStyleAttribute).toBool();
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

// One value as a sort compares it, worked out once per sort rather than once
// per comparison: whether it counts as empty, and a text's characters (and,
// in a language whose order is not the plain one, its collation key).
struct Prepared {
    const CVObjectValue *value = nullptr;
    QString text;
    std::optional<QCollatorSortKey> key;
    bool empty = true;
    bool richText = false;
};

Prepared prepare(const CVObjectValue &value, const QCollator *keys)
{
    Prepared p;
    p.value = &value;
    p.empty = isEmptyValue(value);
    p.richText = value.isRichText();
    if (p.richText && !p.empty) {
        p.text = value.textStorage()->string();
        if (keys)
            p.key = keys->sortKey(p.text);
    }
    return p;
}

// Collation keys order texts as the collator does; the plain ("C") order
// compares characters directly, which its keys would not do case-insensitively.
bool usesSortKeys(const QCollator &collator)
{
    return collator.locale().language() != QLocale::C;
}

int comparePrepared(const Prepared *a, const Prepared *b, quint32 sequenceA, quint32 sequenceB,
                    const CVItemSorter::Context &context, int behavior, const QCollator &collator)
{
    for (size_t k = 0; k < context.size(); ++k) {
        const bool aEmpty = a[k].empty;
        const bool bEmpty = b[k].empty;
        int result = 0;
        bool final = false;
        if (!aEmpty && !bEmpty) {
            // Texts by the user's language, as people expect a list in it to read.
            if (a[k].richText && b[k].richText) {
                if (a[k].key && b[k].key) {
                    const int c = a[k].key->compare(*b[k].key);
                    result = c < 0 ? -1 : (c > 0 ? 1 : 0);
                } else {
                    result = ext::localizedCaseInsensitiveCompareWithCollator(a[k].text, b[k].text, collator);
                }
            } else {
                result = a[k].value->compare(*b[k].value);
            }
        } else if (aEmpty && bEmpty) {
            continue;
        } else {
            // +1 when a's side is the empty one.
            const int side = aEmpty ? 1 : -1;
            switch (behavior) {
            case CVEmptyValueSortAtEnd:
                result = side, final = true;
                break;
            case CVEmptyValueSortAtBeginning:
                result = -side, final = true;
                break;
            case CVEmptyValueSortHigh:
                result = side;
                break;
            case CVEmptyValueSortLow:
                result = -side;
                break;
            default:
                platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                           QStringLiteral("Unable to handle sorting behavior: %1").arg(behavior));
            }
        }
        if (result != 0)
            return context[k].ordering == 1 && !final ? -result : result;
    }
    // Ties keep their previous order, whatever the direction; distinct rows
    // never compare equal, so the order is strict and total.
    return sequenceA < sequenceB ? -1 : 1;
}

} // namespace

int CVItemSorter::compareValues(const CVObjectValue *a, const CVObjectValue *b, quint32 sequenceA, quint32 sequenceB,
                                const Context &context, int behavior, const QCollator &collator)
{
    std::vector<Prepared> prepared;
    prepared.reserve(context.size() * 2);
    for (size_t k = 0; k < context.size(); ++k)
        prepared.push_back(prepare(a[k], nullptr));
    for (size_t k = 0; k < context.size(); ++k)
        prepared.push_back(prepare(b[k], nullptr));
    return comparePrepared(prepared.data(), prepared.data() + context.size(), sequenceA, sequenceB, context, behavior,
                           collator);
}

int CVItemSorter::compareRows(CVItem *a, CVItem *b, const Context &context)
{
    if (a == b)
        return 0;
    std::vector<CVObjectValue> values;
    values.reserve(context.size() * 2);
    for (const Key &key : context)
        values.push_back(a->valueForColumn(key.column));
    for (const Key &key : context)
        values.push_back(b->valueForColumn(key.column));
    return compareValues(values.data(), values.data() + context.size(), a->sequenceNumber(), b->sequenceNumber(), context,
                         emptyValueSortBehavior(), ext::localizedCaseInsensitiveCollator());
}

void CVItemSorter::sortChildrenInRange(CVItem *row, platform::Range range, const Context &context, bool recursively, bool onlyIfNeeded)
{
    if (!row->hasChildren())
        return;
    const qsizetype count = qsizetype(row->m_children.size());
    range.location = std::clamp<qsizetype>(range.location, 0, count);
    range.length = std::clamp<qsizetype>(range.length, 0, count - range.location);
    if ((!onlyIfNeeded || row->m_childrenNeedSorting) && allowsChildSorting(row)) {
        for (qsizetype i = 0; i < count; ++i)
            row->m_children[size_t(i)]->setSequenceNumber(quint32(i));
        row->m_childrenNeedSorting = false;
        const int behavior = emptyValueSortBehavior();
        const QCollator collator = ext::localizedCaseInsensitiveCollator();
        // The order is worked out on the side and applied in one step, so a
        // failing comparison leaves the children as they were.
        const size_t n = size_t(range.length);
        const size_t k = context.size();
        std::vector<CVObjectValue> values(n * k);
        for (size_t i = 0; i < n; ++i) {
            CVItem *child = row->m_children[size_t(range.location) + i].get();
            for (size_t j = 0; j < k; ++j)
                values[i * k + j] = child->valueForColumn(context[j].column);
        }
        const QCollator *keys = usesSortKeys(collator) ? &collator : nullptr;
        std::vector<Prepared> prepared;
        prepared.reserve(n * k);
        for (const CVObjectValue &value : values)
            prepared.push_back(prepare(value, keys));
        std::vector<quint32> order(n);
        std::iota(order.begin(), order.end(), quint32(0));
        std::sort(order.begin(), order.end(), [&](quint32 x, quint32 y) {
            return x != y && comparePrepared(&prepared[x * k], &prepared[y * k], x, y, context, behavior, collator) < 0;
        });
        bool moved = false;
        for (size_t i = 0; i < n && !moved; ++i)
            moved = order[i] != i;
        if (moved) {
            const auto first = row->m_children.begin() + range.location;
            CVItem::Children previous(first, first + range.length);
            cvundo::registerInverse<CVItem>(row->undoManager(), row,
                                            [previous, range](CVItem &self) { undoSortRange(&self, previous, range); });
            for (size_t i = 0; i < n; ++i)
                row->m_children[size_t(range.location) + i] = previous[order[i]];
            row->_renumberChildrenFrom(range.location);
            row->childrenDidChange(range.location);
        }
    }
    if (recursively) {
        const CVItem::Children children = row->m_children;
        for (const auto &child : children)
            sortChildrenInRange(child.get(), platform::Range(0, qsizetype(child->m_children.size())), context, true, onlyIfNeeded);
    }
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
        for (const auto &child : m_children)
            child->_setChildrenNeedSortingRecursively(flag, true);
    }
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
    CVItemSorter::sortChildrenInRange(this, platform::Range(0, qsizetype(m_children.size())), context, recursively, onlyIfNeeded);
}

void CVItem::sortItemsByColumnOrdering(const QList<CVItem *> &items, CVColumn *column, int ordering)
{
    const CVItemSorter::Context context{{column, ordering}};
    if (m_outline)
        m_outline->startQueuingNotifications();
    const QSet<const CVItem *> set(items.begin(), items.end());
    CVItemSorter::sortItems(this, set, context);
}

void CVItem::_undoSortRange(const QList<CVItem *> &children, platform::Range range)
{
    CVItemSorter::undoSortRange(this, Children(children.begin(), children.end()), range);
}
