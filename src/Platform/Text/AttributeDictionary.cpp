/*
 * Keeps immutable sorted attribute lists in one process-wide table, so that dictionaries with
 * equal content share one reference-counted node. Construction and edits build a fresh entry
 * vector, put it in order where needed and pass it to intern, which finds a live equal node or
 * adds a new one. Lookups are binary searches in the node and take no lock. Copies only raise the
 * count, and the release that brings it to zero removes the node from the table and then deletes
 * it. An empty dictionary has a null node and no place in the table.
 */
#include "Platform/Text/AttributeDictionary.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/Shadow.h"
#include "Platform/Text/TextAttachment.h"

#include <QColor>
#include <QHashFunctions>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

// The shared content behind dictionaries. The count starts at one for whoever called intern. Once
// a node is in the table its entries must not change: other dictionaries may be reading them
// without a lock, and the stored hash would no longer match. The hash is kept so that releaseNode
// can find the node without hashing the values again.
struct AttributeDictionary::Node {
    std::atomic<int> refs{1};
    size_t hash = 0;
    std::vector<Entry> entries; // sorted by key, never empty
};

namespace {

using Node = AttributeDictionary::Node;
using Entry = AttributeDictionary::Entry;

// Never destroyed: dictionaries in static objects may be released after
// other statics are gone.
// Dictionaries may be copied and read on other threads (layout computed off
// the main thread): counts are atomic and the table is locked. A node whose
// count reached zero is never revived; its releaser takes it out of the table.
std::mutex &internMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// Relaxed order is enough because the caller already holds a counted reference, so the count
// cannot reach zero meanwhile.
void retainNode(Node *node) noexcept
{
    if (node)
        node->refs.fetch_add(1, std::memory_order_relaxed);
}

// Adds a reference unless the node is already dying.
bool tryRetainNode(Node *node) noexcept
{
    int count = node->refs.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so the test for zero is made again before each new attempt.
    // A plain fetch_add could raise a zero count to one while the releaser is already on its way
    // to deleting the node.
    while (count > 0) {
        if (node->refs.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

// Keyed by content hash. It is a multimap because different contents can collide, and because a
// dying node can stay beside its equal replacement until its releaser gets the lock.
std::unordered_multimap<size_t, Node *> &internTable()
{
    static auto *table = new std::unordered_multimap<size_t, Node *>();
    return *table;
}

bool isNumeric(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

using ValueHash = size_t (*)(const void *);
struct RegisteredValueHash {
    int type;
    ValueHash hash;
};
// Few entries, registered once at start; read without a lock afterwards.
std::array<std::atomic<RegisteredValueHash *>, 16> registeredValueHashes{};

// Values that compare equal must hash equal; numbers compare across types,
// so all of them hash by their double value.
size_t hashValue(const QVariant &value)
{
    using ::qHash;
    const int type = value.typeId();
    // An int 1 and a double 1.0 compare equal as variants, so both must hash as 1.0; hashing by
    // type would put them in different buckets and intern would miss the match.
    if (isNumeric(type))
        return qHash(value.toDouble());
    switch (type) {
    case QMetaType::QString:
        return qHash(*static_cast<const QString *>(value.constData()));
    case QMetaType::QColor:
        return qHash(static_cast<const QColor *>(value.constData())->rgba64().toArgb32());
    case QMetaType::QUrl:
        return qHash(*static_cast<const QUrl *>(value.constData()));
    case QMetaType::QByteArray:
        return qHash(*static_cast<const QByteArray *>(value.constData()));
    default:
        break;
    }
    // These type ids are not built-in QMetaType constants, so they are compared here instead of in
    // the switch.
    if (type == qMetaTypeId<ParagraphStyle>())
        return qHash(*static_cast<const ParagraphStyle *>(value.constData()));
    if (type == qMetaTypeId<Shadow>())
        return qHash(*static_cast<const Shadow *>(value.constData()));
    // An attachment is hashed by its address, not by its content.
    if (type == qMetaTypeId<Ref<TextAttachment>>())
        return qHash(static_cast<const Ref<TextAttachment> *>(value.constData())->get());
    for (const auto &slot : registeredValueHashes) {
        const RegisteredValueHash *entry = slot.load(std::memory_order_acquire);
        // Slots fill from the front and are never cleared, so the first empty one ends the list.
        if (!entry)
            break;
        if (entry->type == type)
            return entry->hash(value.constData());
    }
    // Values of an unregistered type all hash alike. Lookups stay correct, since entriesEqual
    // decides, but dictionaries that differ only in such values share a bucket and are compared
    // one by one.
    return qHash(type);
}

// Variants that share their storage are equal without running the type's own comparison.
bool valuesEqual(const QVariant &a, const QVariant &b)
{
    if (a.constData() == b.constData() && a.typeId() == b.typeId())
        return true;
    return a == b;
}

bool entriesEqual(const std::vector<Entry> &a, const std::vector<Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !valuesEqual(a[i].second, b[i].second))
            return false;
    }
    return true;
}

// Each step seeds the next, so the result depends on entry order; equal contents hash equally only
// because entries are sorted by key.
size_t hashEntries(const std::vector<Entry> &entries)
{
    size_t h = entries.size();
    for (const Entry &e : entries)
        h = qHashMulti(h, e.first, hashValue(e.second));
    return h;
}

// Takes sorted, unique, valid entries; answers a retained node (null for none).
Node *intern(std::vector<Entry> &&entries)
{
    if (entries.empty())
        return nullptr;
    // Hashing needs only the caller's own entries, so it is done before taking the lock.
    const size_t h = hashEntries(entries);
    std::lock_guard lock(internMutex());
    auto &table = internTable();
    auto [first, last] = table.equal_range(h);
    for (auto it = first; it != last; ++it) {
        // An equal node whose count is already zero is passed over, and a new node is made beside
        // it. The match may hold 1 where the caller gave 1.0, as the two compare equal, so the
        // stored numeric type can be that of an earlier dictionary.
        if (entriesEqual(it->second->entries, entries) && tryRetainNode(it->second))
            return it->second;
    }
    auto *node = new Node;
    node->hash = h;
    // Kept for as long as runs use it: no room for entries it will never get.
    entries.shrink_to_fit();
    node->entries = std::move(entries);
    table.emplace(h, node);
    return node;
}

// Drops one reference. fetch_sub returns the count before the drop, so 1 means this was the last.
void releaseNode(Node *node) noexcept
{
    if (!node || node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    {
        std::lock_guard lock(internMutex());
        auto &table = internTable();
        auto [first, last] = table.equal_range(node->hash);
        for (auto it = first; it != last; ++it) {
            // Matched by address, not content: an equal live node may already stand in the same
            // bucket. The node must leave the table before it is deleted, because intern reads the
            // entries of every node it finds there.
            if (it->second == node) {
                table.erase(it);
                break;
            }
        }
    }
    // Out of the lock: a value may own the last copy of another dictionary
    // (an attachment's cell keeps attributes of its own).
    delete node;
}

// Sorts by key; a later entry with the same key wins; invalid values drop out.
std::vector<Entry> normalized(std::vector<Entry> entries)
{
    // The sort must be stable, or "later entry wins" would not hold for equal keys.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.first < b.first; });
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (auto &e : entries) {
        if (!out.empty() && out.back().first == e.first)
            out.back().second = std::move(e.second);
        else
            out.push_back(std::move(e));
    }
    // Done after duplicates are merged, so a later invalid value also removes an earlier valid
    // one: a=1 followed by a=invalid leaves no a.
    std::erase_if(out, [](const Entry &e) { return !e.second.isValid(); });
    return out;
}

// The pointer leads into the node's entries and is good only while the caller keeps a reference to
// that node.
const Entry *findEntry(const Node *node, const QString &key)
{
    if (!node)
        return nullptr;
    auto it = std::lower_bound(node->entries.begin(), node->entries.end(), key,
                               [](const Entry &e, const QString &k) { return e.first < k; });
    // lower_bound gives the first key not less than the one sought, which may be a different key
    // or the end.
    if (it != node->entries.end() && it->first == key)
        return &*it;
    return nullptr;
}

} // namespace

// intern answers a node already counted for the caller, so m_node takes it over without another
// retain.
AttributeDictionary::AttributeDictionary(std::initializer_list<Entry> entries)
    : m_node(intern(normalized(std::vector<Entry>(entries))))
{
}

AttributeDictionary::AttributeDictionary(const QVariantMap &map)
{
    std::vector<Entry> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.emplace_back(it.key(), it.value());
    m_node = intern(normalized(std::move(entries)));
}

AttributeDictionary::AttributeDictionary(const AttributeDictionary &other) noexcept : m_node(other.m_node)
{
    retainNode(m_node);
}

AttributeDictionary::AttributeDictionary(AttributeDictionary &&other) noexcept
    : m_node(std::exchange(other.m_node, nullptr))
{
}

AttributeDictionary &AttributeDictionary::operator=(const AttributeDictionary &other) noexcept
{
    // Retaining before releasing matters on self-assignment: a count of 1 goes to 2 and back to 1,
    // where the reverse order would delete the node first.
    retainNode(other.m_node);
    releaseNode(std::exchange(m_node, other.m_node));
    return *this;
}

AttributeDictionary &AttributeDictionary::operator=(AttributeDictionary &&other) noexcept
{
    // The source is left with a null node, which is the empty dictionary.
    if (this != &other)
        releaseNode(std::exchange(m_node, std::exchange(other.m_node, nullptr)));
    return *this;
}

AttributeDictionary::~AttributeDictionary()
{
    releaseNode(m_node);
}

qsizetype AttributeDictionary::count() const noexcept
{
    return m_node ? qsizetype(m_node->entries.size()) : 0;
}

bool AttributeDictionary::contains(const QString &key) const
{
    return findEntry(m_node, key) != nullptr;
}

QVariant AttributeDictionary::value(const QString &key) const
{
    const Entry *e = findEntry(m_node, key);
    return e ? e->second : QVariant();
}

QStringList AttributeDictionary::keys() const
{
    QStringList list;
    for (const Entry &e : *this)
        list.append(e.first);
    return list;
}

QVariantMap AttributeDictionary::toVariantMap() const
{
    QVariantMap map;
    for (const Entry &e : *this)
        map.insert(e.first, e.second);
    return map;
}

// Both ends are null for an empty dictionary, so a range loop runs zero times. The pointers last
// as long as the node is referenced.
const AttributeDictionary::Entry *AttributeDictionary::begin() const noexcept
{
    return m_node ? m_node->entries.data() : nullptr;
}

const AttributeDictionary::Entry *AttributeDictionary::end() const noexcept
{
    return m_node ? m_node->entries.data() + m_node->entries.size() : nullptr;
}

// Answers a changed copy; this dictionary and those sharing its node stay as they were. An invalid
// value removes the key.
AttributeDictionary AttributeDictionary::withValue(const QString &key, const QVariant &value) const
{
    if (!value.isValid())
        return without(key);
    // An equal value keeps the current node and avoids the copy and the table lock.
    if (const Entry *e = findEntry(m_node, key); e && valuesEqual(e->second, value))
        return *this;
    std::vector<Entry> entries;
    if (m_node) {
        // Room for one more entry, so the insert below does not reallocate.
        entries.reserve(m_node->entries.size() + 1);
        entries.assign(m_node->entries.begin(), m_node->entries.end());
    }
    // Inserting at the lower bound keeps the entries sorted and unique, so normalized is not
    // needed before intern.
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry &e, const QString &k) { return e.first < k; });
    if (it != entries.end() && it->first == key)
        it->second = value;
    else
        entries.insert(it, Entry(key, value));
    return AttributeDictionary(intern(std::move(entries)));
}

AttributeDictionary AttributeDictionary::without(const QString &key) const
{
    if (!findEntry(m_node, key))
        return *this;
    // Copied because the node may be shared. Removing the only entry leaves an empty vector, for
    // which intern answers null.
    std::vector<Entry> entries = m_node->entries;
    std::erase_if(entries, [&](const Entry &e) { return e.first == key; });
    return AttributeDictionary(intern(std::move(entries)));
}

AttributeDictionary AttributeDictionary::mergedWith(const AttributeDictionary &other) const
{
    if (other.isEmpty() || other == *this)
        return *this;
    if (isEmpty())
        return other;
    std::vector<Entry> entries = m_node->entries;
    // The other's entries go last so that they win in normalized: {a=1, b=2} merged with {b=3,
    // c=4} gives {a=1, b=3, c=4}. Both nodes are dereferenced here, so the empty cases have to
    // return earlier.
    entries.insert(entries.end(), other.m_node->entries.begin(), other.m_node->entries.end());
    return AttributeDictionary(intern(normalized(std::move(entries))));
}

Ref<TextAttachment> AttributeDictionary::attachment() const
{
    const Entry *e = findEntry(m_node, AttachmentAttributeName);
    // The type is checked before the cast below, which reads the variant's raw storage; a value of
    // another type counts as no attachment.
    if (!e || e->second.typeId() != qMetaTypeId<Ref<TextAttachment>>())
        return nullptr;
    return *static_cast<const Ref<TextAttachment> *>(e->second.constData());
}

bool AttributeDictionary::hasParagraphStyle() const
{
    const Entry *e = findEntry(m_node, ParagraphStyleAttributeName);
    return e && e->second.typeId() == qMetaTypeId<ParagraphStyle>();
}

// Falls back to the default style when the key is missing or holds another type; hasParagraphStyle
// tells that case from a stored style.
ParagraphStyle AttributeDictionary::paragraphStyle() const
{
    const Entry *e = findEntry(m_node, ParagraphStyleAttributeName);
    if (!e || e->second.typeId() != qMetaTypeId<ParagraphStyle>())
        return ParagraphStyle::defaultParagraphStyle();
    return *static_cast<const ParagraphStyle *>(e->second.constData());
}

// Counts nodes, not dictionaries: copies count once, empty ones not at all, and a node being
// released counts until it leaves the table.
qsizetype AttributeDictionary::internedCount()
{
    std::lock_guard lock(internMutex());
    return qsizetype(internTable().size());
}

// Register a type before any dictionary holds a value of it, since nodes interned earlier keep
// their old hash and would not be found again. The hash must agree with the type's equality. The
// first registration of a type stays, and a type that finds all 16 slots taken keeps the shared
// fallback hash.
void AttributeDictionary::registerValueHash(int metaTypeId, size_t (*hash)(const void *value))
{
    for (auto &slot : registeredValueHashes) {
        RegisteredValueHash *entry = slot.load(std::memory_order_acquire);
        if (entry && entry->type == metaTypeId)
            return;
        if (!entry) {
            slot.store(new RegisteredValueHash{metaTypeId, hash}, std::memory_order_release); // kept for the process
            return;
        }
    }
    qWarning("AttributeDictionary: too many registered value hashes");
}

// Hashes the identity, so the cost does not grow with the number of entries.
size_t qHash(const AttributeDictionary &dictionary, size_t seed) noexcept
{
    return ::qHash(dictionary.identity(), seed);
}

} // namespace platform
