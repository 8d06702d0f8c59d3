/*
 * Stores text beside a list of runs, each holding just its start, so a run's end comes from its
 * neighbour or the string's length. Attribute queries check their arguments, find a run by binary
 * search with runIndexAt, turn it into a range with runRange and clip that where the caller gives
 * a limit. The data sits behind a copy-on-write pointer, and default-made strings share one empty
 * block until written. The run list keeps a single run inline and moves to a heap table when it
 * needs more. Lookup, comparison and slicing rely on the run rules that checkRuns tests.
 */
#include "Platform/Text/AttributedString.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"

#include <QColor>
#include <QDebug>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <ostream>

namespace platform {

AttributedString::Data *AttributedString::sharedEmptyData()
{
    // Held for the process by this reference, so its count never reaches zero.
    static Data *const empty = [] {
        auto *data = new Data;
        // With this extra reference the count is at least 2 while any string holds the block, so a
        // non-const access through the string's pointer detaches first and leaves the block empty.
        data->ref.ref();
        return data;
    }();
    return empty;
}

AttributedString::AttributedString() : d(sharedEmptyData()) {}

AttributedString::AttributedString(const QString &string, const AttributeDictionary &attributes) : d(new Data)
{
    d->string = string;
    // An empty string gets no run, so the attributes passed with it are dropped.
    if (!string.isEmpty())
        d->runs.push_back(Run{0, attributes});
}

AttributedString::~AttributedString() = default;

// ---- Runs

AttributedString::RunList::RunList(const RunList &other)
{
    // Reserving comes first because data() picks inline or heap storage by capacity. The size is
    // set last, once the runs exist. A copy of one run stays inline even when the source had a
    // heap table.
    reserve(other.m_size);
    std::uninitialized_copy(other.begin(), other.end(), data());
    m_size = other.m_size;
}

AttributedString::RunList::RunList(RunList &&other) noexcept
{
    // A heap table changes hands by pointer, and the source goes back to an empty inline list. An
    // inline run lives inside the source object, so it has to be moved and the leftover destroyed.
    if (other.m_capacity > 1) {
        m_many = std::exchange(other.m_many, nullptr);
        m_capacity = std::exchange(other.m_capacity, 1);
        m_size = std::exchange(other.m_size, 0);
    } else if (other.m_size) {
        new (m_one) Run(std::move(other.front()));
        m_size = 1;
        other.clear();
    }
}

AttributedString::RunList &AttributedString::RunList::operator=(const RunList &other)
{
    if (this != &other) {
        // The copy is finished before the old runs are touched, so a failed allocation leaves this
        // list as it was.
        RunList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AttributedString::RunList &AttributedString::RunList::operator=(RunList &&other) noexcept
{
    if (this != &other) {
        // Destroys and rebuilds in place. The self check above is essential, since otherwise the
        // source would be destroyed before being moved from. The move constructor is noexcept, so
        // no half-built list can remain.
        this->~RunList();
        new (this) RunList(std::move(other));
    }
    return *this;
}

AttributedString::RunList::~RunList()
{
    // Runs are destroyed by size and storage is freed by capacity, because the table is raw memory
    // from operator new that may have unused slots.
    std::destroy(begin(), end());
    if (m_capacity > 1)
        ::operator delete(m_many);
}

void AttributedString::RunList::reserve(size_t n)
{
    if (n <= m_capacity)
        return;
    // Capacity at least doubles and the first table has room for 4: asking for 2 from the inline
    // state gives max(2, 2, 4) = 4, and asking for 5 then gives 8.
    const size_t capacity = std::max<size_t>({n, size_t(m_capacity) * 2, 4});
    Run *fresh = static_cast<Run *>(::operator new(capacity * sizeof(Run)));
    Run *old = data();
    std::uninitialized_move(old, old + m_size, fresh);
    std::destroy(old, old + m_size);
    if (m_capacity > 1)
        ::operator delete(m_many);
    // The pointer shares its bytes with the inline run, so it may be written only after that run
    // has been moved out and destroyed. Until the capacity changes too, data() would choose by the
    // old state.
    m_many = fresh;
    m_capacity = quint32(capacity);
}

void AttributedString::RunList::push_back(Run run)
{
    // The run was taken by value, so pushing an element of this same list works even if reserve
    // moves the storage.
    reserve(size_t(m_size) + 1);
    new (data() + m_size) Run(std::move(run));
    ++m_size;
}

void AttributedString::RunList::insert(const Run *pos, const Run *first, const Run *last)
{
    // The position is kept as an index because reserve may move the runs and leave pos dangling.
    const size_t at = size_t(pos - data());
    const size_t count = size_t(last - first);
    if (count == 0)
        return;
    reserve(m_size + count);
    Run *runs = data();
    // Open a gap of count runs at `at`: construct the new tail, shift the rest.
    const size_t tail = m_size - at;
    // Moved runs that land past the old end need construction, the others assignment. With 5 runs,
    // at = 1 and count = 2, runs 3 and 4 are constructed in slots 5 and 6, then runs 1 and 2 are
    // assigned to slots 3 and 4.
    const size_t constructedTail = std::min(tail, count);
    std::uninitialized_move(runs + m_size - constructedTail, runs + m_size, runs + m_size + count - constructedTail);
    // Source and destination can overlap with the destination higher, so the move runs from the
    // back.
    std::move_backward(runs + at, runs + m_size - constructedTail, runs + m_size - constructedTail + count);
    // Slots [at, at + count): those below the old end hold moved-from runs, the rest are raw.
    for (size_t i = 0; i < count; ++i) {
        Run *slot = runs + at + i;
        if (at + i < m_size)
            *slot = first[i];
        else
            new (slot) Run(first[i]);
    }
    m_size += quint32(count);
}

void AttributedString::RunList::erase(const Run *first, const Run *last)
{
    Run *runs = data();
    Run *from = runs + (first - runs);
    Run *to = runs + (last - runs);
    if (from == to)
        return;
    // Later runs slide down and the leftovers at the end are destroyed: erasing [1, 3) of 5 moves
    // runs 3 and 4 to slots 1 and 2 and leaves 3. Capacity stays, and the start values are not
    // adjusted.
    Run *newEnd = std::move(to, runs + m_size, from);
    std::destroy(newEnd, runs + m_size);
    m_size = quint32(newEnd - runs);
}

AttributedString AttributedString::attributedStringWithAttachment(const Ref<TextAttachment> &attachment,
                                                                  const AttributeDictionary &attributes)
{
    // withValue comes last, so an attachment already present in the given attributes is replaced.
    return AttributedString(QString(QChar(AttachmentCharacter)),
                            attributes.withValue(AttachmentAttributeName, attachmentAttributeValue(attachment)));
}

void AttributedString::checkIndex(qsizetype index, const char *where) const
{
    // The length itself is not a valid index, so an empty string has none and a caller that passes
    // this check has at least one run.
    if (index < 0 || index >= length())
        Exception::raise(Exception::RangeException,
                         QStringLiteral("%1: index %2 out of bounds (length %3)")
                             .arg(QLatin1String(where), QString::number(index), QString::number(length())));
}

void AttributedString::checkRange(Range range, const char *where) const
{
    // Comparing with the remaining length avoids the overflow that location + length could cause.
    // For length 5, {5, 0} passes and {3, 3} raises, as 3 > 2.
    if (range.location < 0 || range.length < 0 || range.location > length() || range.length > length() - range.location)
        Exception::raise(Exception::RangeException,
                         QStringLiteral("%1: range {%2, %3} out of bounds (length %4)")
                             .arg(QLatin1String(where), QString::number(range.location),
                                  QString::number(range.length), QString::number(length())));
}

size_t AttributedString::runIndexAt(qsizetype index) const
{
    const auto &runs = d->runs;
    // Finds the first run starting after index, so the one before it holds index. With starts 0,
    // 4, 9, index 4 finds run 2 and returns 1. The first run starts at 0, so the subtraction can't
    // wrap for a valid index.
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](qsizetype i, const Run &r) { return i < r.start; });
    return size_t(it - runs.begin()) - 1;
}

Range AttributedString::runRange(size_t runIndex) const
{
    const auto &runs = d->runs;
    const qsizetype start = runs[runIndex].start;
    const qsizetype end = runIndex + 1 < runs.size() ? runs[runIndex + 1].start : length();
    return Range(start, end - start);
}

AttributeDictionary AttributedString::attributesAtIndex(qsizetype index, Range *effectiveRange) const
{
    checkIndex(index, "attributesAtIndex");
    const size_t i = runIndexAt(index);
    if (effectiveRange)
        *effectiveRange = runRange(i);
    return d->runs[i].attributes;
}

AttributeDictionary AttributedString::attributesAtIndexLongestEffectiveRangeInRange(qsizetype index, Range *longestRange,
                                                                                     Range rangeLimit) const
{
    checkIndex(index, "attributesAtIndexLongestEffectiveRangeInRange");
    checkRange(rangeLimit, "attributesAtIndexLongestEffectiveRangeInRange");
    const size_t i = runIndexAt(index);
    // No neighbours are examined, because adjacent runs never have equal dictionaries.
    if (longestRange)
        *longestRange = runRange(i).intersection(rangeLimit);
    return d->runs[i].attributes;
}

QVariant AttributedString::attributeAtIndex(const QString &name, qsizetype index, Range *effectiveRange) const
{
    checkIndex(index, "attributeAtIndex");
    const size_t i = runIndexAt(index);
    // This range can be narrower than the stretch of equal values, since neighbouring runs may
    // differ in some other attribute.
    if (effectiveRange)
        *effectiveRange = runRange(i);
    return d->runs[i].attributes.value(name);
}

QVariant AttributedString::attributeAtIndexLongestEffectiveRangeInRange(const QString &name, qsizetype index,
                                                                        Range *longestRange, Range rangeLimit) const
{
    checkIndex(index, "attributeAtIndexLongestEffectiveRangeInRange");
    checkRange(rangeLimit, "attributeAtIndexLongestEffectiveRangeInRange");
    const auto &runs = d->runs;
    const size_t i = runIndexAt(index);
    const QVariant value = runs[i].attributes.value(name);
    if (longestRange) {
        auto sameValue = [&](size_t j) {
            const QVariant v = runs[j].attributes.value(name);
            // Absence on both sides counts as equal, and an absent value never matches a present
            // one.
            return v.isValid() == value.isValid() && (!v.isValid() || v == value);
        };
        size_t first = i;
        // Each scan stops once a run's edge reaches the limit. With starts 0, 4, 9, length 12, a
        // value shared by the first two runs, index 5 and limit {2, 10}, the runs join to {0, 9}
        // and clip to {2, 7}.
        while (first > 0 && runs[first].start > rangeLimit.location && sameValue(first - 1))
            --first;
        size_t last = i;
        while (last + 1 < runs.size() && runs[last + 1].start < rangeLimit.end() && sameValue(last + 1))
            ++last;
        const Range whole(runs[first].start, runRange(last).end() - runs[first].start);
        *longestRange = whole.intersection(rangeLimit);
    }
    return value;
}

void AttributedString::enumerateAttributesInRange(
    Range range, const std::function<void(const AttributeDictionary &, Range, bool &)> &block) const
{
    checkRange(range, "enumerateAttributesInRange");
    // An empty range may sit at the very end, where runIndexAt has no run to find.
    if (range.length == 0)
        return;
    // Work on a copy so that the block may edit the original.
    const AttributedString snapshot = *this;
    bool stop = false;
    for (size_t i = snapshot.runIndexAt(range.location); i < snapshot.d->runs.size() && !stop; ++i) {
        const Range r = snapshot.runRange(i).intersection(range);
        if (r.length == 0)
            break;
        block(snapshot.d->runs[i].attributes, r, stop);
    }
}

void AttributedString::enumerateAttributeInRange(const QString &name, Range range,
                                                 const std::function<void(const QVariant &, Range, bool &)> &block) const
{
    checkRange(range, "enumerateAttributeInRange");
    const AttributedString snapshot = *this;
    bool stop = false;
    qsizetype index = range.location;
    while (index < range.end() && !stop) {
        Range r;
        const QVariant value = snapshot.attributeAtIndexLongestEffectiveRangeInRange(name, index, &r, range);
        block(value, r, stop);
        // The stretch contains index, so r.end() lies beyond it and the loop advances. An empty
        // range skips the loop, so the index check is not reached.
        index = r.end();
    }
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const
{
    checkRange(range, "attributedSubstringFromRange");
    if (range.location == 0 && range.length == length())
        return *this;
    AttributedString result;
    // This first write detaches the result from the shared empty data.
    result.d->string = d->string.mid(range.location, range.length);
    if (range.length > 0) {
        for (size_t i = runIndexAt(range.location); i < d->runs.size(); ++i) {
            const Range r = runRange(i).intersection(range);
            if (r.length == 0)
                break;
            // Starts are rebased to the substring. With runs at 0, 4, 9, range {2, 5} gives starts
            // 0 and 2. Neighbours still differ, so no merging is needed.
            result.d->runs.push_back(Run{r.location - range.location, d->runs[i].attributes});
        }
    }
    return result;
}

Range AttributedString::paragraphRangeForRange(Range range) const
{
    const QString &s = d->string;
    const qsizetype len = s.size();
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2029); };
    qsizetype start = std::clamp<qsizetype>(range.location, 0, len);
    // The length is compared with what remains before adding, so a huge length can't overflow, and
    // a negative one collapses to an empty range.
    qsizetype end = std::clamp<qsizetype>(range.length > len - start ? len : start + range.length, start, len);
    if (start > 0 && start < len && s.at(start - 1) == u'\r' && s.at(start) == u'\n')
        --start; // inside a CR LF pair: the pair ends the paragraph before
    while (start > 0 && !isBreak(s.at(start - 1)))
        --start;
    // A range ending just after a break ends there; otherwise run to the next break.
    if (end == start || !isBreak(s.at(end - 1))) {
        // An empty range just after a break belongs to the paragraph that follows: in "a\nb", {2,
        // 0} widens to {2, 1}, while {0, 2} already ends after its break and stays.
        while (end < len && !isBreak(s.at(end)))
            ++end;
        // Without a break the last paragraph ends at the end of the text. Otherwise the break is
        // included, both characters of it for CR LF.
        if (end < len) {
            if (s.at(end) == u'\r' && end + 1 < len && s.at(end + 1) == u'\n')
                ++end;
            ++end;
        }
    } else if (s.at(end - 1) == u'\r' && end < len && s.at(end) == u'\n') {
        // The range ended between CR and LF, so the LF is taken in to keep the pair whole.
        ++end;
    }
    return Range(start, end - start);
}

bool AttributedString::containsAttachments() const
{
    // The character search goes first, so text without an attachment character never has its runs
    // scanned.
    return d->string.contains(QChar(AttachmentCharacter)) &&
        std::any_of(d->runs.begin(), d->runs.end(),
                    [](const Run &r) { return r.attributes.contains(AttachmentAttributeName); });
}

Ref<TextAttachment> AttributedString::attachmentAtIndex(qsizetype index) const
{
    return attributesAtIndex(index).attachment();
}

bool AttributedString::isEqualToAttributedString(const AttributedString &other) const
{
    // Untouched copies share their data and are equal without comparing text.
    if (d == other.d)
        return true;
    if (d->string != other.d->string || d->runs.size() != other.d->runs.size())
        return false;
    // Run by run comparison suffices because merged neighbours leave just one way to split the
    // same attributed text.
    for (size_t i = 0; i < d->runs.size(); ++i) {
        if (d->runs[i].start != other.d->runs[i].start || !(d->runs[i].attributes == other.d->runs[i].attributes))
            return false;
    }
    return true;
}

bool AttributedString::checkRuns() const
{
    const auto &runs = d->runs;
    if (length() == 0)
        return runs.empty();
    if (runs.empty() || runs.front().start != 0)
        return false;
    for (size_t i = 1; i < runs.size(); ++i) {
        // Strictly rising starts below the length mean that no run is empty, the last one
        // included.
        if (runs[i].start <= runs[i - 1].start || runs[i].start >= length())
            return false;
        if (runs[i].attributes == runs[i - 1].attributes)
            return false;
    }
    return true;
}

QString debugDescription(const AttributeDictionary &attributes)
{
    QStringList parts;
    for (const auto &[key, value] : attributes) {
        QString text;
        // Colours are handled before the general string conversion so that the alpha channel shows
        // in the output.
        if (value.typeId() == QMetaType::QColor)
            text = value.value<QColor>().name(QColor::HexArgb);
        else if (value.canConvert<QString>())
            text = value.toString();
        else
            text = QString::fromLatin1(value.typeName());
        parts.append(key + u'=' + text);
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QString debugDescription(const AttributedString &string)
{
    QString out;
    string.enumerateAttributesInRange(Range(0, string.length()), [&](const AttributeDictionary &a, Range r, bool &) {
        // Both arguments go in with one call, so a "%2" inside the text is not taken for a
        // placeholder. Output looks like "ab"{NSKern=1}"c"{}.
        out += QStringLiteral("\"%1\"%2").arg(string.string().mid(r.location, r.length), debugDescription(a));
    });
    // An empty string has no runs to visit, so it is shown as a pair of quotes.
    return out.isEmpty() ? QStringLiteral("\"\"") : out;
}

void PrintTo(const AttributeDictionary &attributes, std::ostream *os)
{
    *os << debugDescription(attributes).toStdString();
}

void PrintTo(const AttributedString &string, std::ostream *os)
{
    *os << debugDescription(string).toStdString();
}

} // namespace platform
