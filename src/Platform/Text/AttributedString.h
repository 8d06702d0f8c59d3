#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"

#include <QSharedDataPointer>
#include <QString>

#include <functional>
#include <iosfwd>
#include <vector>

namespace platform {

class TextAttachment;

// Characters with runs of attributes. A value type with implicit sharing:
// copies are cheap and independent, so attributed strings are passed and
// returned by value. Runs cover the whole string, are never empty, and two
// neighbours never hold equal attributes (an empty string has no runs).
// Indexes and ranges are UTF-16 positions; a position or range outside the
// string raises "NSRangeException".
class AttributedString {
public:
    AttributedString();
    explicit AttributedString(const QString &string, const AttributeDictionary &attributes = {});
    AttributedString(const AttributedString &) = default;
    AttributedString(AttributedString &&) noexcept = default;
    AttributedString &operator=(const AttributedString &) = default;
    AttributedString &operator=(AttributedString &&) noexcept = default;
    ~AttributedString();

    // One attachment character carrying the attachment and the given attributes.
    static AttributedString attributedStringWithAttachment(const Ref<TextAttachment> &attachment,
                                                           const AttributeDictionary &attributes = {});

    const QString &string() const { return d->string; }
    qsizetype length() const { return d->string.size(); }

    // The attributes at index; effectiveRange (when given) receives the run
    // that holds index, which is also the longest range of equal attributes.
    AttributeDictionary attributesAtIndex(qsizetype index, Range *effectiveRange = nullptr) const;
    // As above, the range clipped to rangeLimit.
    AttributeDictionary attributesAtIndexLongestEffectiveRangeInRange(qsizetype index, Range *longestRange,
                                                                      Range rangeLimit) const;
    // One attribute; effectiveRange receives the run of index.
    QVariant attributeAtIndex(const QString &name, qsizetype index, Range *effectiveRange = nullptr) const;
    // One attribute; longestRange receives the widest range within rangeLimit
    // around index over which the attribute's value stays equal.
    QVariant attributeAtIndexLongestEffectiveRangeInRange(const QString &name, qsizetype index, Range *longestRange,
                                                          Range rangeLimit) const;

    // Calls block for each run meeting range, clipped to it, in order; block may set stop.
    void enumerateAttributesInRange(Range range,
                                    const std::function<void(const AttributeDictionary &, Range, bool &stop)> &block) const;
    // Calls block for each stretch of range over which the attribute's value
    // stays equal (an invalid QVariant where absent), in order.
    void enumerateAttributeInRange(const QString &name, Range range,
                                   const std::function<void(const QVariant &, Range, bool &stop)> &block) const;

    AttributedString attributedSubstringFromRange(Range range) const;

    // range widened to whole paragraphs (each ends after its line feed,
    // carriage return, CR LF pair or paragraph separator); clamped to the string.
    Range paragraphRangeForRange(Range range) const;

    bool containsAttachments() const;
    Ref<TextAttachment> attachmentAtIndex(qsizetype index) const;

    bool isEqualToAttributedString(const AttributedString &other) const;
    bool operator==(const AttributedString &other) const { return isEqualToAttributedString(other); }

    // Diagnostics: the number of runs, and whether the run invariants hold.
    qsizetype runCount() const { return qsizetype(d->runs.size()); }
    bool checkRuns() const;

protected:
    struct Run {
        qsizetype start;
        AttributeDictionary attributes;
    };
    // The runs of a string, the first kept inline: most texts have one run,
    // and then need no table of their own. The size of a std::vector.
    class RunList {
    public:
        RunList() noexcept {}
        RunList(const RunList &other);
        RunList(RunList &&other) noexcept;
        RunList &operator=(const RunList &other);
        RunList &operator=(RunList &&other) noexcept;
        ~RunList();

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        Run *begin() { return data(); }
        Run *end() { return data() + m_size; }
        const Run *begin() const { return data(); }
        const Run *end() const { return data() + m_size; }
        Run &operator[](size_t i) { return data()[i]; }
        const Run &operator[](size_t i) const { return data()[i]; }
        Run &front() { return data()[0]; }
        const Run &front() const { return data()[0]; }
        Run &back() { return data()[m_size - 1]; }
        const Run &back() const { return data()[m_size - 1]; }

        void push_back(Run run);
        // Inserts [first, last) (which must not point into this list) before pos.
        void insert(const Run *pos, const Run *first, const Run *last);
        void insert(const Run *pos, Run run) { insert(pos, &run, &run + 1); }
        void erase(const Run *first, const Run *last);
        void clear() { erase(begin(), end()); }

    private:
        Run *data() { return m_capacity > 1 ? m_many : reinterpret_cast<Run *>(m_one); }
        const Run *data() const { return m_capacity > 1 ? m_many : reinterpret_cast<const Run *>(m_one); }
        // Room for at least n runs; positions stay valid as indexes.
        void reserve(size_t n);

        union {
            alignas(Run) unsigned char m_one[sizeof(Run)];
            Run *m_many;
        };
        quint32 m_size = 0;
        quint32 m_capacity = 1; // 1: the one run inline
    };
    struct Data : QSharedData {
        QString string;
        RunList runs;
    };

    static const Data &dataOf(const AttributedString &string) { return *string.d; }
    // The data of every string made empty: made once, never written (writes detach).
    static Data *sharedEmptyData();
    // Index of the run holding index (index < length).
    size_t runIndexAt(qsizetype index) const;
    Range runRange(size_t runIndex) const;
    void checkIndex(qsizetype index, const char *where) const;
    void checkRange(Range range, const char *where) const;

    QSharedDataPointer<Data> d;
};

// Readable forms for test failure messages (GoogleTest finds these).
QString debugDescription(const AttributeDictionary &attributes);
QString debugDescription(const AttributedString &string);
void PrintTo(const AttributeDictionary &attributes, std::ostream *os);
void PrintTo(const AttributedString &string, std::ostream *os);

} // namespace platform
