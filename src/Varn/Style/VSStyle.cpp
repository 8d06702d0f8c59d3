/*
 * Stores attribute values per style and resolves the ones a style lacks through its inherited and
 * cascade styles. A style holds references to these parents and remembers the slot it fills in
 * each parent's list of dependents, so a link can be cut without a search. Lookups follow a cached
 * order of ancestors, shared between styles, that is dropped when links change. Edits go through
 * _applyEdits or _setCascadeStyles: old values are gathered and listeners warned, then the data
 * changes, then the differences are sent. Copying and flattening write values directly, without
 * undo.
 */
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextAttributesMemo.h"
#include "Varn/Style/VSNewStyleListener.h"

#include <atomic>

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleChange.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyleListener.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <memory>
#include <optional>
#include <unordered_set>

using platform::Exception;
using platform::Ref;

// The header of a block whose pointers follow it in the same allocation. Its four 32-bit fields
// take 16 bytes, which keeps the pointer array behind them aligned.
struct VSStyle::DependentBlock {
    quint32 count;    // slots in use, holes included
    quint32 capacity;
    quint32 holes;
    quint32 unused;
    VSStyle **items() { return reinterpret_cast<VSStyle **>(this + 1); }
    VSStyle *const *items() const { return reinterpret_cast<VSStyle *const *>(this + 1); }
};

// Most styles that have dependents have one (a row style's is its cell
// style): that one is kept in the pointer itself, tagged, with no block.
namespace {
// The address of a style is even, so its lowest bit is free to say that the pointer is the
// dependent itself and not a block.
constexpr quintptr SingleDependentTag = 1;

bool holdsSingleDependent(const void *dependents)
{
    return reinterpret_cast<quintptr>(dependents) & SingleDependentTag;
}

VSStyle *singleDependent(const void *dependents)
{
    return reinterpret_cast<VSStyle *>(reinterpret_cast<quintptr>(dependents) & ~SingleDependentTag);
}
} // namespace

// Listeners beside the first, in the order added. A style many texts listen
// to (a column's, or the one shared by a column's plain cells) has thousands:
// past a few, a compact set of them answers whether one is already there, so
// adding (which refuses duplicates) does not search the list. Removal searches
// from both ends and leaves a hole that compaction later closes.
class VSStyleListenerList {
public:
    bool empty() const { return m_live == 0; }
    size_t size() const { return m_live; }
    bool contains(VSStyleListener *listener)
    {
        // Up to eight listeners are scanned in place while no index exists. Beyond that the index
        // is brought up to date first; findSlot may answer a free slot, so what it finds still has
        // to be compared with the listener.
        if (m_live <= IndexThreshold && !m_slots)
            return std::find(m_items.begin() + qsizetype(m_first), m_items.end(), listener) != m_items.end();
        catchUp();
        return m_slots[findSlot(listener)] == listener;
    }
    // The index takes listeners when next asked: a read adds every text it
    // makes to its style's list, and a probe each (a cache miss in a table of
    // millions) was a few percent of making the rows.
    void append(VSStyleListener *listener)
    {
        // No check for duplicates is made, so the caller has to know that the listener is absent.
        // m_indexed stays behind, which is how catchUp later finds the new entries.
        m_items.push_back(listener);
        ++m_live;
    }
    void prepend(VSStyleListener *listener)
    {
        // Closing the holes makes position 0 the real front. Indexing the pending entries before
        // the insertion lets m_indexed cover the whole list afterwards, when each entry has
        // shifted up by one.
        compact();
        if (m_slots)
            catchUp();
        m_items.insert(m_items.begin(), listener);
        ++m_live;
        if (m_slots) {
            insertSlot(listener);
            m_indexed = m_items.size();
        }
    }
    bool remove(VSStyleListener *listener)
    {
        // The index tells at once whether the listener is there at all. Its slot becomes a
        // tombstone and not an empty slot, since an empty one would cut short the probes for
        // listeners stored beyond it.
        if (m_slots || m_live > IndexThreshold) {
            catchUp();
            const size_t slot = findSlot(listener);
            if (m_slots[slot] != listener)
                return false;
            m_slots[slot] = tombstone();
        }
        // From both ends at once: outlines closing take their latest texts off
        // first, rows making their own styles their texts in the order added.
        size_t front = m_first, back = m_items.size();
        // Stands for "not found" until a match is seen, as no entry has that position. With
        // entries 0 to 4 the loop looks at 4 and 0, then 3 and 1, then 2.
        size_t at = back;
        while (front < back) {
            if (m_items[back - 1] == listener) {
                at = back - 1;
                break;
            }
            if (m_items[front] == listener) {
                at = front;
                break;
            }
            --back;
            ++front;
        }
        if (at == m_items.size()) // not indexed and not there
            return false;
        m_items[at] = nullptr;
        // A list that runs empty gives up its index as well and starts over with plain scans.
        if (--m_live == 0) {
            m_items.clear();
            m_first = 0;
            m_slots.reset();
            m_capacity = m_used = m_indexed = 0;
            return true;
        }
        // At least one listener is left, so this loop and the one that advances m_first both come
        // to an end. The trimmed tail may have been indexed, which is why m_indexed is brought
        // down too.
        while (!m_items.back())
            m_items.pop_back();
        m_indexed = std::min(m_indexed, m_items.size());
        while (!m_items[m_first])
            ++m_first;
        // Holes are closed once they outnumber both eight and the live listeners: with 10 live
        // ones it takes 11 holes. The cost of moving entries is thus spread over many removals.
        if (m_items.size() - m_live > std::max<size_t>(IndexThreshold, m_live))
            compact();
        return true;
    }
    VSStyleListener *takeFirst()
    {
        if (m_live == 0)
            return nullptr;
        // Removal moves m_first past holes, so this entry holds a listener as long as m_live is
        // not zero.
        VSStyleListener *first = m_items[m_first];
        remove(first);
        return first;
    }
    template <class F>
    void forEach(F &&f) const
    {
        // The callback must not change the list, since an insertion can move the array being
        // walked; _listenerList makes a copy for that reason.
        for (size_t i = m_first; i < m_items.size(); ++i) {
            if (m_items[i])
                f(m_items[i]);
        }
    }

private:
    static constexpr size_t IndexThreshold = 8;
    static VSStyleListener *tombstone() { return reinterpret_cast<VSStyleListener *>(quintptr(1)); }
    size_t hashOf(VSStyleListener *listener) const
    {
        // The shift drops low bits that alignment tends to make equal. The mask works only because
        // m_capacity is a power of two.
        return size_t((quintptr(listener) >> 4) * 0x9E3779B97F4A7C15ull) & (m_capacity - 1);
    }
    // The listener's slot, or the empty slot it would take.
    size_t findSlot(VSStyleListener *listener) const
    {
        // Remembers the first tombstone passed, so that an absent listener can reuse it. The probe
        // still runs on to an empty slot, because the listener may lie further along; the limit of
        // three quarters leaves such a slot to stop at.
        size_t free = size_t(-1);
        for (size_t i = hashOf(listener);; i = (i + 1) & (m_capacity - 1)) {
            VSStyleListener *held = m_slots[i];
            if (held == listener)
                return i;
            if (!held)
                return free != size_t(-1) ? free : i;
            if (held == tombstone() && free == size_t(-1))
                free = i;
        }
    }
    // Indexes the listeners appended since the index was last brought up to date.
    void catchUp()
    {
        // Holes among the pending entries are counted too, so the number may be too high but not
        // too low. In 16 slots 12 used ones fit, and a thirteenth leads to a rebuild.
        const size_t pending = m_items.size() - m_indexed;
        if (!m_slots || (m_used + pending) * 4 > m_capacity * 3) {
            rebuildIndex();
            return;
        }
        for (size_t i = m_indexed; i < m_items.size(); ++i) {
            if (m_items[i])
                insertSlot(m_items[i]);
        }
        m_indexed = m_items.size();
    }
    void insertSlot(VSStyleListener *listener)
    {
        // A rebuild takes its listeners from m_items, so this one has to be in the list before the
        // call.
        if ((m_used + 1) * 4 > m_capacity * 3) { // three quarters full, tombstones counted
            rebuildIndex();
            return;
        }
        const size_t slot = findSlot(listener);
        // A reused tombstone is already counted in m_used; a slot that was empty adds to it.
        if (!m_slots[slot])
            ++m_used;
        m_slots[slot] = listener;
    }
    void compact()
    {
        if (m_first == 0 && m_items.size() == m_live)
            return;
        std::vector<VSStyleListener *> kept;
        kept.reserve(m_live);
        forEach([&kept](VSStyleListener *l) { kept.push_back(l); });
        m_items = std::move(kept);
        m_first = 0;
        // The index holds listeners and not positions, but m_indexed is a position and has to
        // follow the move. A rebuild also gets rid of the tombstones.
        if (m_slots)
            rebuildIndex();
    }
    void rebuildIndex()
    {
        m_capacity = 16;
        // At least twice the live count, so a fresh index is half full at most: 13 listeners get
        // 32 slots.
        while (m_capacity < m_live * 2)
            m_capacity *= 2;
        m_slots.reset(new VSStyleListener *[m_capacity]());
        m_used = 0;
        forEach([this](VSStyleListener *l) {
            m_slots[findSlot(l)] = l;
            ++m_used;
        });
        m_indexed = m_items.size();
    }

    std::vector<VSStyleListener *> m_items; // null where one was removed
    size_t m_first = 0;                     // no listener before it
    size_t m_live = 0;
    std::unique_ptr<VSStyleListener *[]> m_slots; // when many: open addressing, null empty
    size_t m_capacity = 0;
    size_t m_used = 0;    // slots holding a listener or a tombstone
    size_t m_indexed = 0; // m_items before it are in the index (with m_slots)
};

// Data allocated on first need, so that a plain style stays small. cascadeSlots and inheritedSlots
// run parallel to their style lists: entry i is the slot this style fills among the dependents of
// parent i.
struct VSStyle::Extras {
    platform::WeakRef<VSStyleContext> weakContext; // for a style that does not keep its context
    StyleList inheritedStyles;
    std::vector<quint32> inheritedSlots;
    std::vector<Ref<VSStyle>> cascade;  // every cascade style, when there are more than two
    std::vector<quint32> cascadeSlots;
    QString containerKey;               // when the table of keys is full
    VSStyleListenerList listeners; // those not in m_watcher, in the order added
    QString selectionRelativeName;
};

namespace {
// Being local to the function, the static is built on first use, whatever order other static
// objects are set up in.
std::function<void(VSStyle &)> &removeLocalValuesReplacement()
{
    static std::function<void(VSStyle &)> replacement;
    return replacement;
}

// Getters return references, so a style without extras needs a lasting empty string to refer to.
const QString &emptyString()
{
    static const QString empty;
    return empty;
}

const VSStyle::StyleList &emptyStyleList()
{
    static const VSStyle::StyleList empty;
    return empty;
}

// Owners name a style's place with a handful of keys: a byte indexes them.
constexpr quint8 KeyInExtras = 255;
std::deque<QString> &containerKeyTable()
{
    static auto *keys = new std::deque<QString>; // never shrinks: references stay valid
    return *keys;
}

// The answer counts from one, which leaves 0 to mean no key. The table takes up to 254 keys; a new
// key after that gets KeyInExtras and is stored with the style itself.
quint8 containerKeyIndex(const QString &key)
{
    std::deque<QString> &keys = containerKeyTable();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key)
            return quint8(i + 1);
    }
    if (keys.size() + 1 >= KeyInExtras)
        return KeyInExtras;
    keys.push_back(key);
    return quint8(keys.size());
}
} // namespace

// ---- Shared lookup orders ----

namespace {
// Maps a hash to the orders that have it. Different orders can share a hash, so a search also has
// to compare their contents.
std::unordered_multimap<size_t, void *> &lookupTable()
{
    // Kept past the end of static destruction: process-wide styles may go after it.
    static auto *table = new std::unordered_multimap<size_t, void *>;
    return *table;
}

size_t hashStyles(const std::vector<VSStyle *> &styles)
{
    // Each step mixes in the result so far, so the same styles in another sequence normally hash
    // differently: precedence is part of what makes an order.
    size_t h = styles.size();
    for (VSStyle *style : styles)
        h = (h ^ (reinterpret_cast<quintptr>(style) >> 4)) * 0x9E3779B97F4A7C15ull;
    return h;
}
} // namespace

// The one list with the given styles, made when none exists; counted.
const VSStyle::LookupOrder *VSStyle::_internLookup(const std::vector<VSStyle *> &styles)
{
    static LookupOrder empty{1, 0, 0};
    if (styles.empty())
        return &empty; // never freed: releasing it stops at one
    const size_t hash = hashStyles(styles);
    auto range = lookupTable().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        auto *order = static_cast<LookupOrder *>(it->second);
        if (order->count == styles.size() && std::equal(styles.begin(), styles.end(), order->styles())) {
            // Styles with the same ancestry share one order. Each holder accounts for one
            // reference, which _releaseLookup gives back.
            ++order->refs;
            return order;
        }
    }
    // The styles follow the header in one allocation. They are plain pointers: a style that holds
    // an order also keeps the styles in it alive, through the references to its parents.
    void *memory = ::operator new(sizeof(LookupOrder) + styles.size() * sizeof(VSStyle *));
    auto *order = new (memory) LookupOrder{1, quint32(styles.size()), hash};
    std::copy(styles.begin(), styles.end(), reinterpret_cast<VSStyle **>(order + 1));
    lookupTable().emplace(hash, order);
    return order;
}

void VSStyle::_releaseLookup(const LookupOrder *lookup)
{
    auto *order = const_cast<LookupOrder *>(lookup);
    // A null order and the shared empty one are passed over. The last holder takes the entry out
    // of the table before freeing it, or a later search would read freed memory.
    if (!order || order->count == 0 || --order->refs > 0)
        return;
    auto range = lookupTable().equal_range(order->hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == order) {
            lookupTable().erase(it);
            break;
        }
    }
    ::operator delete(order);
}

VSStyle::VSStyle(VSStyleContext *context) : VSStyle(context, true)
{
}

VSStyle::VSStyle(VSStyleContext *context, const StyleList &cascadeStyles) : VSStyle(context, true)
{
    // The style has no owner, listener or dependent yet, so this links it to its parents without
    // sending notices.
    _setCascadeStyles(cascadeStyles);
}

namespace {
std::atomic<quint64> g_madeCount{0};
}

quint64 VSStylesMadeCount()
{
    return g_madeCount.load(std::memory_order_relaxed);
}

VSStyle::VSStyle(VSStyleContext *context, bool retainsContext) : m_context(context)
{
    g_madeCount.fetch_add(1, std::memory_order_relaxed);
    // Text runs hold styles, compared by identity; before any dictionary can
    // hold one, have them hash so, or every run's dictionary shares one bucket.
    static const bool registered = [] {
        platform::AttributeDictionary::registerValueHash(qMetaTypeId<Ref<VSStyle>>(), [](const void *value) {
            return qHash(static_cast<const Ref<VSStyle> *>(value)->get());
        });
        return true;
    }();
    Q_UNUSED(registered);
    m_retainsContext = retainsContext;
    if (!context)
        return;
    // A style that its context owns would close a circle of references by retaining it, so it
    // keeps a weak one instead.
    if (retainsContext)
        context->retain();
    else
        _extras().weakContext.reset(context);
}

namespace {
std::atomic<quint64> g_valuesGeneration{1};
}

// A stamp to compare cached values against: a different number means they may be stale. A style
// without dependents does not raise it when it changes; its own text attributes are forgotten
// instead.
quint64 VSStyle::valuesGeneration()
{
    return g_valuesGeneration.load(std::memory_order_relaxed);
}

void VSStyle::noteValuesChanged()
{
    g_valuesGeneration.fetch_add(1, std::memory_order_relaxed);
}

VSStyle::~VSStyle()
{
    VSForgetTextAttributesOfStyle(this); // nothing takes values from a style that goes
    // The slots are given back while the references to the parents still exist, since cutting a
    // link writes to the parent's block.
    _unlinkInherited();
    _unlinkCascade();
    // Cell styles come and go with every drawing pass: only a style that
    // registered something pays for the search of the undo stacks.
    if (m_registeredUndo) {
        // The undo manager is reached through the context, which a style that does not retain it
        // finds in its extras. This therefore has to come before the extras are deleted.
        if (platform::UndoManager *um = undoManager())
            um->removeAllActionsWithTarget(this);
    }
    // The order names ancestors by plain pointer, so it goes before the references that keep them
    // alive.
    _releaseLookup(m_lookup);
    m_lookup = nullptr;
    if (m_values) {
        // The values were built in place in raw memory, so they are destroyed one by one before
        // the block is freed.
        QVariant *values = m_values->values();
        for (quint32 i = 0; i < m_values->size; ++i)
            values[i].~QVariant();
        ::operator delete(m_values);
        m_values = nullptr;
    }
    // A tagged pointer names another style and is not an allocation of this one.
    if (!holdsSingleDependent(m_dependents))
        ::operator delete(m_dependents);
    m_dependents = nullptr;
    // The styles it takes values from go before its context, as they keep theirs.
    Extras *extras = std::exchange(m_extras, nullptr);
    delete extras;
    m_cascade[1] = nullptr;
    m_cascade[0] = nullptr;
    if (m_retainsContext && m_context)
        m_context->release();
}

VSStyleContext *VSStyle::context() const
{
    // When the context is not retained, the plain pointer may outlive its object and is only
    // tested for null. The weak reference tells whether the context still exists.
    if (m_retainsContext || !m_context)
        return m_context;
    return m_extras ? m_extras->weakContext.get() : nullptr;
}

VSStyle::Extras &VSStyle::_extras()
{
    if (!m_extras)
        m_extras = new Extras;
    return *m_extras;
}

bool VSStyle::CascadeList::contains(const VSStyle *style) const
{
    return std::any_of(begin(), end(), [style](const Ref<VSStyle> &s) { return s.get() == style; });
}

VSStyle::CascadeList VSStyle::cascadeStyles() const
{
    return CascadeList(_cascadeBegin(), _cascadeCount());
}

qsizetype VSStyle::_cascadeCount() const
{
    // Counts of 0, 1 and 2 are exact and go with the inline array; 3 means that the whole list,
    // however long, is in the extras. _cascadeBegin and _cascadeSlots make the same choice, and
    // the three have to stay in step.
    return m_cascadeCount > 2 ? qsizetype(m_extras->cascade.size()) : m_cascadeCount;
}

const Ref<VSStyle> *VSStyle::_cascadeBegin() const
{
    return m_cascadeCount > 2 ? m_extras->cascade.data() : m_cascade;
}

quint32 *VSStyle::_cascadeSlots()
{
    return m_cascadeCount > 2 ? m_extras->cascadeSlots.data() : m_cascadeSlot;
}

const VSStyle::StyleList &VSStyle::inheritedStyles() const
{
    return m_extras ? m_extras->inheritedStyles : emptyStyleList();
}

const QString &VSStyle::containerKey() const
{
    if (m_containerKeyIndex == 0)
        return emptyString();
    if (m_containerKeyIndex == KeyInExtras)
        return m_extras->containerKey;
    return containerKeyTable()[m_containerKeyIndex - 1];
}

const QString &VSStyle::selectionRelativeName() const
{
    return m_extras ? m_extras->selectionRelativeName : emptyString();
}

void VSStyle::setSelectionRelativeName(const QString &name)
{
    // Storing an empty name is no reason to allocate extras.
    if (!m_extras && name.isEmpty())
        return;
    _extras().selectionRelativeName = name;
}

platform::UndoManager *VSStyle::undoManager() const
{
    VSStyleContext *ctx = context();
    return ctx ? ctx->undoManager() : nullptr;
}

VSStyleAttributeRegistry *VSStyle::registry() const
{
    // A style without a context, or whose context is gone, still resolves its keys through the
    // shared registry.
    VSStyleContext *ctx = context();
    return ctx ? ctx->registry() : VSStyleAttributeRegistry::sharedRegistry();
}

// ---- Resolution ----

namespace {
// Each style kept at its last place only: shared ancestors sink below all
// their descendants.
std::vector<VSStyle *> keepLastPlaces(const std::vector<VSStyle *> &sequence)
{
    // Reads from the end and keeps the first sight of each style: A, C, B, C is taken up as C, B,
    // A and turned round to A, B, C.
    std::vector<VSStyle *> reversed;
    reversed.reserve(sequence.size());
    if (sequence.size() <= 32) {
        // Cascades are short: a scan beats a hash set's node per style.
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
            if (std::find(reversed.begin(), reversed.end(), *it) == reversed.end())
                reversed.push_back(*it);
        }
    } else {
        std::unordered_set<VSStyle *> seen;
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
            if (seen.insert(*it).second)
                reversed.push_back(*it);
        }
    }
    return std::vector<VSStyle *>(reversed.rbegin(), reversed.rend());
}
} // namespace

// Everything reachable, in precedence order: the inherited styles (the last
// one first), then the cascade styles, each followed by what it takes from.
void VSStyle::_appendResolution(std::vector<VSStyle *> &out) const
{
    // An ancestor is added once for each path that leads to it. The recursion ends because
    // _checkNoCycle refuses lists that lead back to the style.
    out.push_back(const_cast<VSStyle *>(this));
    const StyleList &inherited = inheritedStyles();
    for (auto it = inherited.crbegin(); it != inherited.crend(); ++it)
        (*it)->_appendResolution(out);
    for (const Ref<VSStyle> &style : cascadeStyles())
        style->_appendResolution(out);
}

std::vector<VSStyle *> VSStyle::resolutionOrder() const
{
    std::vector<VSStyle *> sequence;
    _appendResolution(sequence);
    return keepLastPlaces(sequence);
}

// The resolution order after this style, without the styles that never held
// a value: a lookup finds the same there. Keeping a style at its last place
// commutes with leaving styles out, so each parent's own lookup serves.
const VSStyle::LookupOrder *VSStyle::_lookup() const
{
    // Stays valid until _invalidateResolution drops it, which has to happen after each change of
    // links and when an ancestor holds its first value.
    if (m_lookup)
        return m_lookup;
    std::vector<VSStyle *> sequence;
    auto add = [&sequence](const VSStyle *parent) {
        // A parent's own order starts behind the parent, so the parent is put in front of it,
        // provided it has ever held a value.
        if (parent->m_hasHeldValues)
            sequence.push_back(const_cast<VSStyle *>(parent));
        const LookupOrder *order = parent->_lookupOrder();
        sequence.insert(sequence.end(), order->styles(), order->styles() + order->count);
    };
    const StyleList &inherited = inheritedStyles();
    for (auto it = inherited.crbegin(); it != inherited.crend(); ++it)
        add(it->get());
    for (const Ref<VSStyle> &style : cascadeStyles())
        add(style.get());
    m_lookup = _internLookup(keepLastPlaces(sequence));
    return m_lookup;
}

QVariant VSStyle::valueForAttributeKey(const QString &key) const
{
    // An unknown key gives an invalid value here, whereas setValueForAttributeKey raises an
    // exception for it.
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    return attribute ? valueForAttribute(attribute) : QVariant();
}

QVariant VSStyle::localValueForAttribute(const VSStyleAttribute *attribute) const
{
    const QVariant *value = _localValue(attribute->index());
    return value ? *value : QVariant();
}

QVariant VSStyle::localValueForAttributeKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    return attribute ? localValueForAttribute(attribute) : QVariant();
}

bool VSStyle::definesAttributeLocally(const VSStyleAttribute *attribute) const
{
    return _localValue(attribute->index()) != nullptr;
}

VSStyle *VSStyle::associatedStyleDefiningAttributeKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    if (!attribute)
        return nullptr;
    if (_localValue(attribute->index()))
        return const_cast<VSStyle *>(this);
    // The order goes by precedence, so the first style with a value is the one that counts. Null
    // is the answer when no style in the chain defines the attribute.
    const LookupOrder *order = _lookupOrder();
    for (quint32 i = 0; i < order->count; ++i) {
        if (order->styles()[i]->_localValue(attribute->index()))
            return order->styles()[i];
    }
    return nullptr;
}

QStringList VSStyle::copyLocallyDefinedAttributeKeys() const
{
    QStringList keys;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes())
        keys.append(attribute->key());
    return keys;
}

QList<VSStyleAttribute *> VSStyle::locallyDefinedAttributes() const
{
    QList<VSStyleAttribute *> result;
    if (!hasLocallyDefinedAttributeKeys())
        return result;
    VSStyleAttributeRegistry *reg = registry();
    VSStyleAttributeRegistry *shared = VSStyleAttributeRegistry::sharedRegistry();
    const QVariant *values = m_values->values();
    for (int i = 0; i < int(m_values->size); ++i) {
        if (!values[i].isValid())
            continue;
        // An index this style's registry does not know is tried in the shared one. If neither
        // knows it, the value is left out of the answer but stays stored.
        VSStyleAttribute *attribute = reg->attributeWithIndex(i);
        if (!attribute)
            attribute = shared->attributeWithIndex(i);
        if (attribute)
            result.append(attribute);
    }
    return result;
}

QStringList VSStyle::nonDefaultAttributeKeys() const
{
    // Marks the indexes that have a value somewhere in the chain, so attributes defined nowhere
    // are passed over without a comparison. The effective value decides afterwards: a local value
    // equal to the default does not list its key.
    std::vector<bool> defined;
    auto mark = [&defined](const VSStyle *style) {
        if (!style->m_values)
            return;
        if (defined.size() < style->m_values->size)
            defined.resize(style->m_values->size, false);
        for (quint32 i = 0; i < style->m_values->size; ++i) {
            if (style->m_values->values()[i].isValid())
                defined[i] = true;
        }
    };
    mark(this);
    const LookupOrder *order = _lookupOrder();
    for (quint32 i = 0; i < order->count; ++i)
        mark(order->styles()[i]);
    QStringList keys;
    VSStyleAttributeRegistry *reg = registry();
    for (size_t i = 0; i < defined.size(); ++i) {
        if (!defined[i])
            continue;
        const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i));
        if (attribute && !attribute->valuesEqual(valueForAttribute(attribute), attribute->defaultValue()))
            keys.append(attribute->key());
    }
    return keys;
}
// ---- Editing ----

QVariant VSStyle::_normalizedOrRaise(const VSStyleAttribute *attribute, const QVariant &value)
{
    // An invalid value is a request to remove the local one and passes through. A valid value the
    // attribute cannot take raises, so that a mistake does not end up as a removal.
    if (!value.isValid())
        return {};
    QVariant normalized = attribute->normalizedValue(value);
    if (!normalized.isValid())
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Invalid value for the style attribute \"%1\"").arg(attribute->key()));
    return normalized;
}

const VSStyleAttribute *VSStyle::_attributeForKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    if (!attribute)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Unknown style attribute \"%1\"").arg(key));
    return attribute;
}

bool VSStyle::setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute)
{
    if (!attribute)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("A style attribute is required"));
    // The answer tells whether anything changed: setting the value already held locally answers
    // false.
    return _applyEdits({ValueEdit{attribute, _normalizedOrRaise(attribute, value)}}, nullptr);
}

bool VSStyle::setValueForAttributeKey(const QVariant &value, const QString &key)
{
    return setValueForAttribute(value, _attributeForKey(key));
}

void VSStyle::removeValuesForKeys(const QStringList &keys)
{
    // Unknown keys are skipped. The removals go into one edit, so they make a single undo
    // registration and one round of notices.
    std::vector<ValueEdit> edits;
    for (const QString &key : keys) {
        if (const VSStyleAttribute *attribute = registry()->attributeWithKey(key))
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::setInheritedStyles(const StyleList &styles)
{
    _applyEdits({}, &styles);
}

void VSStyle::setStyle(const VSStyle *other)
{
    // A null style clears this one, local values and inherited styles alike; passing the style
    // itself changes nothing.
    if (!other || other == this) {
        if (!other)
            removeLocalValuesWithoutReplacement();
        return;
    }
    std::vector<ValueEdit> edits;
    // Runs over the longer of the two value blocks, so values that only this style has are met
    // too. They become edits with an invalid value, that is, removals.
    const size_t count = std::max(m_values ? m_values->size : 0u, other->m_values ? other->m_values->size : 0u);
    VSStyleAttributeRegistry *reg = registry();
    VSStyleAttributeRegistry *otherReg = other->registry();
    for (size_t i = 0; i < count; ++i) {
        const QVariant *mine = _localValue(int(i));
        const QVariant *theirs = other->_localValue(int(i));
        if (!mine && !theirs)
            continue;
        const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i));
        if (!attribute)
            attribute = otherReg->attributeWithIndex(int(i));
        if (attribute)
            edits.push_back(ValueEdit{attribute, theirs ? *theirs : QVariant()});
    }
    // Inherited styles are replaced along with the values in the same edit, while the cascade
    // stays as it is.
    const StyleList inherited = other->inheritedStyles();
    _applyEdits(std::move(edits), &inherited);
}

void VSStyle::mergeStyle(const VSStyle *other)
{
    mergeStyleOnlyMissingOnlyLocal(other, false, false);
}

void VSStyle::mergeStyleOnlyMissingOnlyLocal(const VSStyle *other, bool onlyMissing, bool onlyLocal)
{
    if (!other || other == this)
        return;
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : other->locallyDefinedAttributes()) {
        // With onlyMissing a value held locally wins over the other style's, but one that is
        // merely inherited does not.
        if (onlyMissing && definesAttributeLocally(attribute))
            continue;
        edits.push_back(ValueEdit{attribute, other->localValueForAttribute(attribute)});
    }
    StyleList inherited = inheritedStyles();
    if (!onlyLocal) {
        for (const Ref<VSStyle> &style : other->inheritedStyles()) {
            // Added at the end, where they outrank the inherited styles already present, because
            // the last one is looked up first.
            if (!inherited.contains(style))
                inherited.append(style);
        }
    }
    _applyEdits(std::move(edits), &inherited);
}

void VSStyle::removeRedundantValues()
{
    // What the style takes without a local value is the first definer after
    // itself in its resolution order.
    const LookupOrder *order = _lookupOrder();
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes()) {
        // The default counts when no ancestor has a value. Only the nearest definer matters: a
        // local 12 stays if the nearest ancestor says 10, even though a more distant one says 12
        // as well.
        QVariant inherited = attribute->defaultValue();
        for (quint32 i = 0; i < order->count; ++i) {
            if (const QVariant *value = order->styles()[i]->_localValue(attribute->index())) {
                inherited = *value;
                break;
            }
        }
        if (attribute->valuesEqual(localValueForAttribute(attribute), inherited))
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::removeAttributesBasedOnStyleComparison(const VSStyle *other, bool comparison)
{
    if (!other)
        return;
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes()) {
        const bool equal = attribute->valuesEqual(localValueForAttribute(attribute), other->valueForAttribute(attribute));
        // True removes the values that match the other style, false those that differ. The other
        // side of the comparison is its effective value, which may come from one of its own
        // ancestors.
        if (equal == comparison)
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::removeLocalValues()
{
    // An installed function takes over the whole operation. It can call
    // removeLocalValuesWithoutReplacement for the plain behaviour without coming back here.
    if (const auto &replacement = removeLocalValuesReplacement())
        replacement(*this);
    else
        removeLocalValuesWithoutReplacement();
}

void VSStyle::removeLocalValuesWithoutReplacement()
{
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes())
        edits.push_back(ValueEdit{attribute, QVariant()});
    // An empty list and not a null pointer: null would leave the inherited styles in place.
    const StyleList none;
    _applyEdits(std::move(edits), &none);
}

void VSStyle::setRemoveLocalValuesReplacement(std::function<void(VSStyle &)> replacement)
{
    removeLocalValuesReplacement() = std::move(replacement);
}

Ref<VSStyle> VSStyle::createFlattenedStyle() const
{
    // The new style gets no parents, so later changes to the ancestors do not reach it.
    auto flat = platform::make<VSStyle>(context());
    auto take = [&flat](const VSStyle *style) {
        if (!style->m_values)
            return;
        for (quint32 i = 0; i < style->m_values->size; ++i) {
            const QVariant &value = style->m_values->values()[i];
            // Styles are taken in order of precedence, so the first value stored under an index
            // stays and later ones are passed over.
            if (value.isValid() && !flat->_localValue(int(i)))
                flat->_storeLocalValue(int(i), value);
        }
    };
    take(this);
    const LookupOrder *order = _lookupOrder();
    for (quint32 i = 0; i < order->count; ++i)
        take(order->styles()[i]);
    return flat;
}

Ref<VSStyle> VSStyle::copy() const
{
    auto style = platform::make<VSStyle>(context(), cascadeStyles().toList());
    style->_copyValuesFrom(this);
    if (!inheritedStyles().isEmpty()) {
        // The list is set without _applyEdits, so no undo is registered for the copy. The links
        // and the cached order then have to be brought up to date by hand.
        style->_extras().inheritedStyles = inheritedStyles();
        style->_linkInherited();
    }
    style->_invalidateResolution();
    style->m_undoEnabled = m_undoEnabled;
    return style;
}

QList<VSStyle *> VSStyle::stylesInheritingThisStyle() const
{
    QList<VSStyle *> result;
    // Dependents include styles that merely cascade to this one, so the inherited list of each is
    // checked. A style that does both is met twice and added once.
    _forEachDependent([this, &result](VSStyle *dependent) {
        const StyleList &inherited = dependent->inheritedStyles();
        if (!result.contains(dependent)
            && std::any_of(inherited.cbegin(), inherited.cend(),
                           [this](const Ref<VSStyle> &s) { return s.get() == this; }))
            result.append(dependent);
    });
    return result;
}
// ---- Influence ----

bool VSStyle::isInfluencedByStyle(const VSStyle *style) const
{
    if (!style)
        return false;
    auto *self = const_cast<VSStyle *>(this);
    // The callback's nonzero answer ends the walk at the first match. The root is included, so a
    // style counts as influenced by itself.
    return self->iterateAssociatedStylesIncludeRootRecursivelyContext(
               [style](VSStyle *s, void *) { return s == style ? 1 : 0; }, true, true, nullptr)
        != 0;
}

bool VSStyle::isInfluencedByAnyOfStyles(const StyleList &styles) const
{
    for (const Ref<VSStyle> &style : styles) {
        if (isInfluencedByStyle(style.get()))
            return true;
    }
    return false;
}

int VSStyle::iterateAssociatedStylesIncludeRootRecursivelyContext(const AssociatedStyleCallback &callback,
                                                                  bool includeRoot, bool recursively,
                                                                  void *context)
{
    // The flag concerns the starting style alone; the recursion passes true so that the parents
    // themselves are visited. A style reached by two paths is visited twice.
    if (includeRoot) {
        if (int answer = callback(this, context))
            return answer;
    }
    // Copies: a callback may edit the lists.
    const StyleList inherited = inheritedStyles();
    const StyleList cascade = cascadeStyles().toList();
    for (const StyleList *list : {&inherited, &cascade}) {
        for (const Ref<VSStyle> &style : *list) {
            const int answer = recursively
                ? style->iterateAssociatedStylesIncludeRootRecursivelyContext(callback, true, true, context)
                : callback(style.get(), context);
            if (answer)
                return answer;
        }
    }
    return 0;
}

// ---- Owner, listeners, notifications ----

VSStyleOwner *VSStyle::owner() const
{
    return m_watcherIsOwner ? static_cast<VSStyleOwner *>(m_watcher) : nullptr;
}

// A style has an owner (rows' styles) or a listener (a text's cell style),
// rarely both: one pointer holds the owner, or else the first listener.
void VSStyle::setOwnerContainerKey(VSStyleOwner *owner, const QString &containerKey)
{
    if (owner) {
        // The displaced listener was the first one, so it goes to the front of the list and the
        // order is kept. A former owner is simply overwritten.
        if (m_watcher && !m_watcherIsOwner)
            _extras().listeners.prepend(m_watcher);
        m_watcher = owner;
        m_watcherIsOwner = true;
    } else if (m_watcherIsOwner) {
        // The oldest listener moves up into the freed pointer. A null m_watcher is taken to mean
        // that nobody listens, which addListener and the edits below rely on.
        m_watcher = nullptr;
        m_watcherIsOwner = false;
        if (m_extras)
            m_watcher = m_extras->listeners.takeFirst();
    }
    // A key without an owner has no meaning and is dropped.
    if (!owner || containerKey.isEmpty()) {
        m_containerKeyIndex = 0;
        return;
    }
    m_containerKeyIndex = containerKeyIndex(containerKey);
    if (m_containerKeyIndex == KeyInExtras)
        _extras().containerKey = containerKey;
}void VSStyle::addListener(VSStyleListener *listener)
{
    if (!listener)
        return;
    // A text listens to its style: one listener needs no extras.
    if (!m_watcher) {
        m_watcher = listener;
        return;
    }
    // The first listener is kept outside the extras, so the check in the list would miss it.
    if (!m_watcherIsOwner && m_watcher == listener)
        return;
    VSStyleListenerList &listeners = _extras().listeners;
    if (VSNewStyleListener::isNew(listener) || !listeners.contains(listener))
        listeners.append(listener);
}

void VSStyle::removeListener(VSStyleListener *listener)
{
    // Listeners are kept once each.
    if (m_extras && m_extras->listeners.remove(listener))
        return;
    // The next listener in order takes the freed place, as it does when an owner goes.
    if (!m_watcherIsOwner && m_watcher == listener) {
        m_watcher = nullptr;
        if (m_extras)
            m_watcher = m_extras->listeners.takeFirst();
    }
}

void VSStyle::enableChangeNotifications()
{
    // Disabling can be nested, and one enabling call too many leaves the count at zero.
    if (m_changeNotificationsDisabled > 0)
        --m_changeNotificationsDisabled;
}

// ---- Cascade ----

void VSStyle::setCascadeStyle(VSStyle *style)
{
    StyleList styles;
    if (style)
        styles.append(Ref<VSStyle>(style));
    setCascadeStyles(styles);
}

void VSStyle::setCascadeStyles(const StyleList &styles)
{
    // Unlike setInheritedStyles, this registers no undo.
    _setCascadeStyles(styles);
}

void VSStyle::_checkNoCycle(const StyleList &styles) const
{
    // Only a style something takes values from can be reached from another.
    const bool reachable = _hasDependents();
    // Callers run this check before they change anything, so a refused list leaves the style as it
    // was.
    for (const Ref<VSStyle> &style : styles) {
        if (!style)
            Exception::raise(Exception::InvalidArgumentException, QStringLiteral("A style list holds no style"));
        if (style.get() == this || (reachable && style->_takesValuesFrom(this)))
            Exception::raise(Exception::InvalidArgumentException,
                             QStringLiteral("A style cannot take values from itself"));
    }
}

// Whether the style is reached from this one through cascades and inherited styles.
bool VSStyle::_takesValuesFrom(const VSStyle *style) const
{
    // Shared ancestors are expanded once, thanks to the set; following each path separately could
    // multiply the work in a hierarchy with many common parents.
    std::vector<const VSStyle *> stack{this};
    std::unordered_set<const VSStyle *> seen{this};
    while (!stack.empty()) {
        const VSStyle *current = stack.back();
        stack.pop_back();
        if (current == style)
            return true;
        auto visit = [&](const Ref<VSStyle> &parent) {
            if (seen.insert(parent.get()).second)
                stack.push_back(parent.get());
        };
        for (const Ref<VSStyle> &parent : current->inheritedStyles())
            visit(parent);
        for (const Ref<VSStyle> &parent : current->cascadeStyles())
            visit(parent);
    }
    return false;
}
// A column's style has a dependent per cell of the column: removal must not
// search or shift. A removed dependent leaves a hole, filled in by compaction
// once holes are the majority, which keeps the order dependents were added in.

quint32 VSStyle::_addDependent(VSStyle *style)
{
    // The answer is the slot that the caller has to remember and hand to _removeDependentAt later.
    if (!m_dependents) {
        m_dependents = reinterpret_cast<DependentBlock *>(reinterpret_cast<quintptr>(style) | SingleDependentTag);
        return 0;
    }
    DependentBlock *block = holdsSingleDependent(m_dependents) ? nullptr : m_dependents;
    // Capacities run 3, 7, 15 and so on. Holes are copied along with the rest, since closing them
    // here would falsify the slots that dependents remember.
    if (!block || block->count == block->capacity) {
        // Odd capacities fill the allocator's 16-byte steps.
        const quint32 capacity = block ? block->capacity * 2 + 1 : 3;
        void *memory = ::operator new(sizeof(DependentBlock) + capacity * sizeof(VSStyle *));
        auto *grown = new (memory) DependentBlock{block ? block->count : 1, capacity, block ? block->holes : 0, 0};
        if (block) {
            std::copy(block->items(), block->items() + block->count, grown->items());
            ::operator delete(block);
        } else {
            grown->items()[0] = singleDependent(m_dependents); // stays in slot 0
        }
        m_dependents = block = grown;
    }
    block->items()[block->count] = style;
    return block->count++;
}

bool VSStyle::_hasDependents() const
{
    return m_dependents && (holdsSingleDependent(m_dependents) || m_dependents->count > m_dependents->holes);
}

// A style that takes from this one both as cascade and as inherited style fills two slots and is
// visited twice. The callback must not add or remove dependents, because that can replace the
// block being walked.
template <class F>
void VSStyle::_forEachDependent(F &&f) const
{
    if (!m_dependents)
        return;
    if (holdsSingleDependent(m_dependents)) {
        f(singleDependent(m_dependents));
        return;
    }
    for (quint32 i = 0; i < m_dependents->count; ++i) {
        if (VSStyle *dependent = m_dependents->items()[i])
            f(dependent);
    }
}

void VSStyle::_removeDependentAt(quint32 slot)
{
    if (holdsSingleDependent(m_dependents)) {
        m_dependents = nullptr; // slot 0, the only one
        return;
    }
    DependentBlock *block = m_dependents;
    VSStyle **items = block->items();
    items[slot] = nullptr;
    ++block->holes;
    // Holes at the end are cut off at once, as no other entry has to move for that. A block with
    // nothing left is freed.
    while (block->count > 0 && !items[block->count - 1]) {
        --block->count;
        --block->holes;
    }
    if (block->count == 0) {
        ::operator delete(block);
        m_dependents = nullptr;
        return;
    }
    // With 40 entries it takes 21 holes, with 20 entries 17. Each dependent that moves is told its
    // new slot; otherwise its later removal would clear the entry of another style.
    if (block->holes > 16 && block->holes * 2 > block->count) {
        quint32 kept = 0;
        for (quint32 i = 0; i < block->count; ++i) {
            VSStyle *dependent = items[i];
            if (!dependent)
                continue;
            if (i != kept) {
                dependent->_dependentSlotMoved(this, i, kept);
                items[kept] = dependent;
            }
            ++kept;
        }
        block->count = kept;
        block->holes = 0;
    }
}

void VSStyle::_dependentSlotMoved(const VSStyle *parent, quint32 from, quint32 to)
{
    const Ref<VSStyle> *cascade = _cascadeBegin();
    quint32 *positions = _cascadeSlots();
    for (qsizetype i = 0, count = _cascadeCount(); i < count; ++i) {
        // Parent and old slot are compared together, as the same parent may be both a cascade and
        // an inherited style, with a slot for each.
        if (cascade[i].get() == parent && positions[i] == from) {
            positions[i] = to;
            return;
        }
    }
    if (!m_extras)
        return;
    for (size_t i = 0; i < m_extras->inheritedSlots.size(); ++i) {
        if (m_extras->inheritedStyles[qsizetype(i)].get() == parent && m_extras->inheritedSlots[i] == from) {
            m_extras->inheritedSlots[i] = to;
            return;
        }
    }
}
// Each parent keeps this style in its dependents; the style keeps where.
void VSStyle::_linkCascade()
{
    // The style list, the slot array and the count have to be in place and agree before this runs.
    const Ref<VSStyle> *cascade = _cascadeBegin();
    quint32 *positions = _cascadeSlots();
    for (qsizetype i = 0, count = _cascadeCount(); i < count; ++i)
        positions[i] = cascade[i]->_addDependent(this);
}

void VSStyle::_unlinkCascade()
{
    // The slot numbers are left as they are and mean nothing until _linkCascade writes new ones.
    const Ref<VSStyle> *cascade = _cascadeBegin();
    quint32 *positions = _cascadeSlots();
    for (qsizetype i = 0, count = _cascadeCount(); i < count; ++i)
        cascade[i]->_removeDependentAt(positions[i]);
}

void VSStyle::_linkInherited()
{
    if (!m_extras)
        return;
    m_extras->inheritedSlots.clear();
    for (const Ref<VSStyle> &style : m_extras->inheritedStyles)
        m_extras->inheritedSlots.push_back(style->_addDependent(this));
}

void VSStyle::_unlinkInherited()
{
    if (!m_extras)
        return;
    for (size_t i = 0; i < m_extras->inheritedSlots.size(); ++i)
        m_extras->inheritedStyles[qsizetype(i)]->_removeDependentAt(m_extras->inheritedSlots[i]);
    // With no slots left, a further call finds nothing to remove, so no slot is given back twice.
    m_extras->inheritedSlots.clear();
}

void VSStyle::_collectDependents(std::vector<Ref<VSStyle>> &out) const
{
    std::unordered_set<const VSStyle *> seen{this};
    std::vector<const VSStyle *> queue{this};
    for (size_t i = 0; i < queue.size(); ++i) {
        queue[i]->_forEachDependent([&](VSStyle *dependent) {
            // The references keep a dependent alive through the notices, even if a handler lets go
            // of it. The set lists each style once, however many paths lead to it, and leaves out
            // the starting one.
            if (seen.insert(dependent).second) {
                queue.push_back(dependent);
                out.emplace_back(dependent);
            }
        });
    }
}

void VSStyle::_invalidateResolution()
{
    if (!_hasDependents()) {
        VSForgetTextAttributesOfStyle(this);
        _releaseLookup(m_lookup); // nothing takes values from it (every fresh style)
        m_lookup = nullptr;
        return;
    }
    // With dependents, raising the generation number takes the place of forgetting text attributes
    // style by style.
    noteValuesChanged();
    // Indirect dependents are included, since their cached orders also contain what this style
    // takes from.
    std::unordered_set<VSStyle *> seen{this};
    std::vector<VSStyle *> queue{this};
    for (size_t i = 0; i < queue.size(); ++i) {
        VSStyle *style = queue[i];
        _releaseLookup(style->m_lookup);
        style->m_lookup = nullptr;
        style->_forEachDependent([&](VSStyle *dependent) {
            if (seen.insert(dependent).second)
                queue.push_back(dependent);
        });
    }
}

// A style that never held a value is left out of lookups: the first value
// puts it in those of every style that takes values from it.
void VSStyle::_noteHoldsValues()
{
    // The flag stays set when the values are removed again, so a style that goes back and forth
    // between having values and having none does not cause new lookups each time.
    if (m_hasHeldValues)
        return;
    m_hasHeldValues = true;
    if (_hasDependents())
        _invalidateResolution();
}

void VSStyle::_storeLocalValue(int index, const QVariant &value)
{
    if (_hasDependents())
        noteValuesChanged();
    else
        VSForgetTextAttributesOfStyle(this);
    const quint32 size = m_values ? m_values->size : 0;
    if (quint32(index) >= size) {
        // Removing a value that has no slot changes nothing. Otherwise the block grows to exactly
        // index + 1 slots: storing at index 5 in a block of 3 makes 6, with the first three moved
        // over.
        if (!value.isValid())
            return;
        void *memory = ::operator new(sizeof(ValueBlock) + size_t(index + 1) * sizeof(QVariant));
        auto *grown = new (memory) ValueBlock{quint32(index + 1), m_values ? m_values->count : 0};
        QVariant *to = grown->values();
        // The new memory holds no objects yet, so each slot is constructed before anything is
        // assigned to it.
        for (quint32 i = 0; i < grown->size; ++i)
            new (to + i) QVariant();
        if (m_values) {
            QVariant *from = m_values->values();
            for (quint32 i = 0; i < size; ++i) {
                to[i] = std::move(from[i]);
                from[i].~QVariant();
            }
            ::operator delete(m_values);
        }
        m_values = grown;
    }
    if (value.isValid())
        _noteHoldsValues();
    QVariant &slot = m_values->values()[index];
    const bool had = slot.isValid();
    slot = value;
    // The arithmetic is unsigned: a first value adds 1, replacing one adds 0, and removing one
    // adds 0 - 1, which wraps round and lowers the count by one.
    m_values->count += quint32(value.isValid()) - quint32(had);
}

void VSStyle::_copyValuesFrom(const VSStyle *other)
{
    if (!other->m_values)
        return;
    // Starts at the highest index, so a style without values gets its block in about the final
    // size with the first store and does not grow it again for the rest.
    for (quint32 i = other->m_values->size; i > 0; --i) {
        const QVariant &value = other->m_values->values()[i - 1];
        if (value.isValid())
            _storeLocalValue(int(i - 1), value);
    }
}

std::vector<VSStyleListener *> VSStyle::_listenerList() const
{
    // A copy, so listeners can be added or removed while it is walked. The listener in m_watcher
    // leads, being the first; an owner is left out, as it is told separately.
    std::vector<VSStyleListener *> listeners;
    if (m_watcher && !m_watcherIsOwner)
        listeners.push_back(m_watcher);
    if (m_extras) {
        listeners.reserve(m_extras->listeners.size() + 1);
        m_extras->listeners.forEach([&listeners](VSStyleListener *l) { listeners.push_back(l); });
    }
    return listeners;
}

namespace {

// The styles told of one change, with the effective values before it.
struct Notice {
    Ref<VSStyle> style;
    std::vector<QVariant> oldValues;
};

// The styles an owner keeps without objects under one made style, which
// answers for them: its values before the change, and whom to tell.
struct ImplicitNotice {
    Ref<VSStyle> source;
    std::vector<QVariant> oldValues;
    std::vector<std::pair<VSStyleOwner *, int>> targets;
};

// Has to run before the change. The old values run parallel to the candidates, and they are read
// only if the owner names at least one target.
void collectImplicit(VSStyle *source, const std::vector<const VSStyleAttribute *> &candidates,
                     std::vector<ImplicitNotice> &out)
{
    VSStyleOwner *owner = source->owner();
    if (!owner)
        return;
    ImplicitNotice notice{Ref<VSStyle>(source), {}, {}};
    owner->forEachImplicitDependentOfStyle(source, [&notice](VSStyleOwner *target, int tag) {
        notice.targets.emplace_back(target, tag);
    });
    if (notice.targets.empty())
        return;
    notice.oldValues.reserve(candidates.size());
    for (const VSStyleAttribute *attribute : candidates)
        notice.oldValues.push_back(source->valueForAttribute(attribute));
    out.push_back(std::move(notice));
}

// Runs after the change and reads the new values from the source style. A target is told even when
// no attribute moved and the change has no entries.
void sendImplicit(VSStyle *instigator, const std::vector<const VSStyleAttribute *> &candidates,
                  const std::vector<ImplicitNotice> &notices)
{
    for (const ImplicitNotice &notice : notices) {
        VSStyleChange change(instigator);
        for (size_t c = 0; c < candidates.size(); ++c) {
            QVariant newValue = notice.source->valueForAttribute(candidates[c]);
            if (!candidates[c]->valuesEqual(notice.oldValues[c], newValue))
                change.addEntry(candidates[c], notice.oldValues[c], newValue);
        }
        for (const auto &[owner, tag] : notice.targets)
            owner->implicitStyleDidChange(tag, change);
    }
}

bool hasNoticeTargets(const VSStyle *style)
{
    return style->changeNotificationsEnabled();
}

// The owner hears before the listeners, in the same sequence as for the notices after the change.
void sendWill(VSStyle *style, VSStyle *instigator, const std::vector<VSStyleListener *> &listeners, VSStyleOwner *owner)
{
    if (owner)
        owner->styleWillChangeInstigator(style, instigator);
    for (VSStyleListener *listener : listeners)
        listener->styleWillChangeInstigator(style, instigator);
}

} // namespace

// One edit of local values and/or inherited styles, with undo and notices.
bool VSStyle::_applyEdits(std::vector<ValueEdit> edits, const StyleList *newInheritedStyles)
{
    // Keep only what changes.
    std::vector<ValueEdit> changes;
    for (ValueEdit &edit : edits) {
        const QVariant *current = _localValue(edit.attribute->index());
        // An invalid value in an edit means removal, which changes something just when a local
        // value exists. Of several changing edits to one attribute the first is kept.
        const bool same = current ? (edit.value.isValid() && edit.attribute->valuesEqual(*current, edit.value))
                                  : !edit.value.isValid();
        if (!same && std::none_of(changes.begin(), changes.end(),
                                  [&](const ValueEdit &e) { return e.attribute == edit.attribute; }))
            changes.push_back(std::move(edit));
    }
    const bool inheritedChanged = newInheritedStyles && *newInheritedStyles != inheritedStyles();
    if (changes.empty() && !inheritedChanged)
        return false;
    // Checked before any notice, undo registration or change, so an exception leaves everything as
    // it was.
    if (inheritedChanged)
        _checkNoCycle(*newInheritedStyles);

    // The attributes whose effective values may move.
    std::vector<const VSStyleAttribute *> candidates;
    // The edited attributes come first, in the order of the changes. The notices below rely on
    // this to recognise a local edit by its position.
    for (const ValueEdit &edit : changes)
        candidates.push_back(edit.attribute);
    if (inheritedChanged) {
        std::vector<bool> seen;
        for (const ValueEdit &edit : changes) {
            if (int(seen.size()) <= edit.attribute->index())
                seen.resize(edit.attribute->index() + 1, false);
            seen[edit.attribute->index()] = true;
        }
        auto collect = [&](const VSStyle *style) {
            for (VSStyleAttribute *attribute : style->locallyDefinedAttributes()) {
                if (int(seen.size()) <= attribute->index())
                    seen.resize(attribute->index() + 1, false);
                if (!seen[attribute->index()]) {
                    seen[attribute->index()] = true;
                    candidates.push_back(attribute);
                }
            }
        };
        // Both lists matter: an attribute can lose the value of a style that leaves, or gain one
        // from a style that arrives.
        for (const StyleList *list : std::initializer_list<const StyleList *>{&inheritedStyles(), newInheritedStyles}) {
            for (const Ref<VSStyle> &inherited : *list) {
                collect(inherited.get());
                const LookupOrder *order = inherited->_lookupOrder();
                for (quint32 i = 0; i < order->count; ++i)
                    collect(order->styles()[i]);
            }
        }
    }

    // A handler may drop the last outside reference to the style; this one holds it until the
    // method returns.
    Ref<VSStyle> protect(this);
    // Before the old values are taken: lookups pass a style only once it holds values.
    if (std::any_of(changes.begin(), changes.end(), [](const ValueEdit &edit) { return edit.value.isValid(); }))
        _noteHoldsValues();
    std::vector<Notice> notices;
    std::vector<ImplicitNotice> implicitNotices;
    // A style nobody hears (every styled run's style as it is read) has no
    // old values to gather: they went to no one.
    const bool heard = m_watcher || _hasDependents();
    if (heard && changeNotificationsEnabled()) {
        std::vector<Ref<VSStyle>> affected{Ref<VSStyle>(this)};
        std::vector<Ref<VSStyle>> dependents;
        _collectDependents(dependents);
        collectImplicit(this, candidates, implicitNotices);
        for (Ref<VSStyle> &dependent : dependents) {
            // A silenced dependent is not told, but what it answers for is.
            const bool told = hasNoticeTargets(dependent.get());
            if (!told && !dependent->owner())
                continue;
            // New inherited styles can touch any attribute, so no dependent is ruled out. Where
            // nothing moved, the comparison after the change simply adds no entry.
            bool reached = inheritedChanged;
            // A value edit reaches a dependent only where nothing ranked above
            // this style defines the attribute.
            for (size_t c = 0; !reached && c < candidates.size(); ++c) {
                const int index = candidates[c]->index();
                if (dependent->_localValue(index))
                    continue;
                // Whichever is met first decides: this style means the edit shows through, another
                // style with a value of its own means it is hidden.
                const LookupOrder *order = dependent->_lookupOrder();
                for (quint32 i = 0; i < order->count; ++i) {
                    const VSStyle *style = order->styles()[i];
                    if (style == this) {
                        reached = true;
                        break;
                    }
                    if (style->_localValue(index))
                        break;
                }
            }
            if (!reached)
                continue;
            // Comes before the move below, which empties the reference.
            collectImplicit(dependent.get(), candidates, implicitNotices);
            if (told)
                affected.push_back(std::move(dependent));
        }
        for (Ref<VSStyle> &style : affected) {
            Notice notice{style, {}};
            notice.oldValues.reserve(candidates.size());
            for (const VSStyleAttribute *attribute : candidates)
                notice.oldValues.push_back(style->valueForAttribute(attribute));
            notices.push_back(std::move(notice));
        }
        // Sent after the old values of all the styles are gathered, so nothing a handler does can
        // get into them.
        for (const Notice &notice : notices)
            sendWill(notice.style.get(), this, notice.style->_listenerList(), notice.style->owner());
    }

    // The inverse, registered before the change as the platform does.
    platform::UndoManager *um = m_undoEnabled ? undoManager() : nullptr;
    if (um && um->isUndoRegistrationEnabled()) {
        std::vector<ValueEdit> inverse;
        // Where no local value exists, the inverse holds an invalid one, so undoing removes the
        // new value again.
        for (const ValueEdit &edit : changes)
            inverse.push_back(ValueEdit{edit.attribute, localValueForAttribute(edit.attribute)});
        std::optional<StyleList> oldInherited;
        if (inheritedChanged)
            oldInherited = inheritedStyles();
        // Undoing runs through this same method, which registers its own inverse, and that serves
        // as the redo.
        um->registerUndo<VSStyle>(this, [inverse = std::move(inverse), oldInherited](VSStyle &style) {
            style._applyEdits(inverse, oldInherited ? &*oldInherited : nullptr);
        });
        m_registeredUndo = true;
    }

    // Cached orders name styles and not values, so an edit of values alone leaves them as they
    // are.
    for (const ValueEdit &edit : changes)
        _storeLocalValue(edit.attribute->index(), edit.value);
    if (inheritedChanged) {
        const StyleList newList = *newInheritedStyles; // the argument may alias a list we change
        // The links are cut while the old list and its slots still match. The new list is then
        // stored and linked before the cached orders are dropped.
        _unlinkInherited();
        if (m_extras || !newList.isEmpty())
            _extras().inheritedStyles = newList;
        _linkInherited();
        _invalidateResolution();
    }

    for (const Notice &notice : notices) {
        VSStyleChange change(this);
        const bool isInstigator = notice.style.get() == this;
        for (size_t c = 0; c < candidates.size(); ++c) {
            QVariant newValue = notice.style->valueForAttribute(candidates[c]);
            // On the edited style a local edit is reported even if the effective value stays the
            // same: a local 12 set over an inherited 12 still gives an entry.
            const bool localEdit = isInstigator && c < changes.size();
            if (localEdit || !candidates[c]->valuesEqual(notice.oldValues[c], newValue))
                change.addEntry(candidates[c], notice.oldValues[c], newValue);
        }
        VSStyle *style = notice.style.get();
        if (VSStyleOwner *owner = style->owner())
            owner->styleDidChange(style, change);
        const auto listeners = style->_listenerList(); // a listener may remove itself
        for (VSStyleListener *listener : listeners)
            listener->styleDidChange(style, change);
    }
    sendImplicit(this, candidates, implicitNotices);
    return true;
}

void VSStyle::_setCascadeStyles(const StyleList &styles)
{
    // The same styles in the same order need no work; a different order does, since it changes
    // precedence.
    if (cascadeStyles() == styles)
        return;
    _checkNoCycle(styles);
    const StyleList newList = styles;

    std::vector<const VSStyleAttribute *> candidates;
    std::vector<Notice> notices;
    std::vector<ImplicitNotice> implicitNotices;
    Ref<VSStyle> protect(this);
    // A style nobody hears (no owner, listener or dependent: a style being
    // made) has no notices to work out.
    const bool heard = m_watcher || _hasDependents();
    if (heard && changeNotificationsEnabled()) {
        std::vector<bool> seen;
        VSStyleAttributeRegistry *reg = registry();
        auto collect = [&](const VSStyle *style) {
            if (!style->m_values)
                return;
            for (size_t i = 0; i < style->m_values->size; ++i) {
                if (!style->m_values->values()[i].isValid())
                    continue;
                if (seen.size() <= i)
                    seen.resize(i + 1, false);
                if (seen[i])
                    continue;
                seen[i] = true;
                if (const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i)))
                    candidates.push_back(attribute);
            }
        };
        const StyleList oldList = cascadeStyles().toList();
        for (const StyleList *list : std::initializer_list<const StyleList *>{&oldList, &newList}) {
            for (const Ref<VSStyle> &cascade : *list) {
                collect(cascade.get());
                const LookupOrder *order = cascade->_lookupOrder();
                for (quint32 i = 0; i < order->count; ++i)
                    collect(order->styles()[i]);
            }
        }
        // The style itself comes first, followed by all that depend on it. Precedence rules nobody
        // out here, unlike a value edit in _applyEdits.
        std::vector<Ref<VSStyle>> affected{Ref<VSStyle>(this)};
        _collectDependents(affected);
        for (Ref<VSStyle> &style : affected) {
            // Also done for a silenced style, whose implicit dependents are still told.
            collectImplicit(style.get(), candidates, implicitNotices);
            if (!hasNoticeTargets(style.get()))
                continue;
            Notice notice{style, {}};
            for (const VSStyleAttribute *attribute : candidates)
                notice.oldValues.push_back(style->valueForAttribute(attribute));
            notices.push_back(std::move(notice));
        }
        for (const Notice &notice : notices)
            sendWill(notice.style.get(), this, notice.style->_listenerList(), notice.style->owner());
    }

    // Reads the current count and slots, so it has to come before the new list is stored.
    _unlinkCascade();
    // Five styles, for example, all go into the extras and the inline pair is emptied. With two or
    // fewer the lists in the extras are cleared instead, which lets go of the old parents.
    if (newList.size() > 2) {
        Extras &extras = _extras();
        extras.cascade.assign(newList.begin(), newList.end());
        extras.cascadeSlots.assign(size_t(newList.size()), 0);
        m_cascade[0] = nullptr;
        m_cascade[1] = nullptr;
    } else {
        m_cascade[0] = newList.size() > 0 ? newList[0] : nullptr;
        m_cascade[1] = newList.size() > 1 ? newList[1] : nullptr;
        if (m_extras) {
            m_extras->cascade.clear();
            m_extras->cascadeSlots.clear();
        }
    }
    // Set before linking, because _linkCascade uses it to choose between the inline arrays and the
    // extras.
    m_cascadeCount = quint8(std::min<qsizetype>(newList.size(), 3)); // three: all in m_extras
    _linkCascade();
    _invalidateResolution();

    for (const Notice &notice : notices) {
        VSStyleChange change(this);
        // No local value was edited, so an entry needs a real difference in the effective value,
        // on this style as on its dependents.
        for (size_t c = 0; c < candidates.size(); ++c) {
            QVariant newValue = notice.style->valueForAttribute(candidates[c]);
            if (!candidates[c]->valuesEqual(notice.oldValues[c], newValue))
                change.addEntry(candidates[c], notice.oldValues[c], newValue);
        }
        VSStyle *style = notice.style.get();
        if (VSStyleOwner *owner = style->owner())
            owner->styleDidChange(style, change);
        const auto listeners = style->_listenerList();
        for (VSStyleListener *listener : listeners)
            listener->styleDidChange(style, change);
    }
    sendImplicit(this, candidates, implicitNotices);
}
