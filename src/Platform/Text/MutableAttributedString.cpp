/*
 * Edits a string together with the attribute runs that cover it. A run records only its start and
 * reaches to the next run's start, so inserting, dropping or moving a run changes its neighbour's
 * extent. Text edits with a range end in replaceWithRuns and attribute edits in
 * transformAttributesInRange. Both cut runs at the edges of the range, change what lies between,
 * and then merge equal neighbours; until that merge the runs may break the invariants. Setting the
 * whole string skips this and assigns a new value.
 */
#include "Platform/Text/MutableAttributedString.h"

#include "Platform/Text/AttributeNames.h"

#include <algorithm>

namespace platform {

namespace {

// Replacing into an empty string grows it with room to spare (about half as
// much again); a text that is set whole is kept at its size instead.
QString withoutSpareRoom(const QString &string)
{
    // Up to 8 spare characters are tolerated, because sharing the buffer then costs less than a
    // copy: size 100 with capacity 104 is shared, with capacity 150 it is copied.
    constexpr qsizetype Slack = 8;
    if (string.capacity() - string.size() <= Slack)
        return string;
    return QString(string.constData(), string.size());
}

} // namespace

// With run A at 0 and run B at 5 in a text of 10, replacing from 5 takes B, inserting at 5 takes
// A, and inserting at 0 takes A. An empty string gives an empty dictionary.
AttributeDictionary MutableAttributedString::attributesForReplacementOfRange(Range range) const
{
    AttributeDictionary attributes;
    if (range.length > 0 && range.location < length())
        attributes = d->runs[runIndexAt(range.location)].attributes;
    else if (range.location > 0 && range.location <= length())
        attributes = d->runs[runIndexAt(range.location - 1)].attributes;
    else if (length() > 0)
        attributes = d->runs.front().attributes;
    return attributes.without(AttachmentAttributeName);
}

void MutableAttributedString::replaceCharactersInRangeWithString(Range range, const QString &string)
{
    checkRange(range, "replaceCharactersInRangeWithString");
    std::vector<Run> runs;
    // An empty string brings no run, since a run without characters would break the invariants.
    // The new run starts at 0, counted from the inserted string.
    if (!string.isEmpty())
        runs.push_back(Run{0, attributesForReplacementOfRange(range)});
    replaceWithRuns(range, string, runs.data(), runs.size());
}

void MutableAttributedString::replaceCharactersInRangeWithAttributedString(Range range, const AttributedString &string)
{
    checkRange(range, "replaceCharactersInRangeWithAttributedString");
    // Copy first: string may share data with the receiver.
    const AttributedString source = string;
    const Data &sourceData = dataOf(source);
    replaceWithRuns(range, sourceData.string, sourceData.runs.begin(), sourceData.runs.size());
}

void MutableAttributedString::insertAttributedStringAtIndex(const AttributedString &string, qsizetype index)
{
    replaceCharactersInRangeWithAttributedString(Range(index, 0), string);
}

void MutableAttributedString::appendAttributedString(const AttributedString &string)
{
    replaceCharactersInRangeWithAttributedString(Range(length(), 0), string);
}

void MutableAttributedString::deleteCharactersInRange(Range range)
{
    checkRange(range, "deleteCharactersInRange");
    replaceWithRuns(range, QString(), nullptr, 0);
}

void MutableAttributedString::setAttributedString(const AttributedString &string)
{
    AttributedString::operator=(string);
}

void MutableAttributedString::setStringWithAttributes(const QString &string, const AttributeDictionary &attributes)
{
    AttributedString::operator=(AttributedString(withoutSpareRoom(string), attributes));
}

void MutableAttributedString::setAttributesRange(const AttributeDictionary &attributes, Range range)
{
    transformAttributesInRange(range, [&](const AttributeDictionary &) { return attributes; });
}

void MutableAttributedString::addAttributeValueRange(const QString &name, const QVariant &value, Range range)
{
    transformAttributesInRange(range, [&](const AttributeDictionary &a) { return a.withValue(name, value); });
}

void MutableAttributedString::addAttributesRange(const AttributeDictionary &attributes, Range range)
{
    transformAttributesInRange(range, [&](const AttributeDictionary &a) { return a.mergedWith(attributes); });
}

void MutableAttributedString::removeAttributeRange(const QString &name, Range range)
{
    transformAttributesInRange(range, [&](const AttributeDictionary &a) { return a.without(name); });
}

void MutableAttributedString::transformAttributesInRange(
    Range range, const std::function<AttributeDictionary(const AttributeDictionary &)> &transform)
{
    checkRange(range, "transformAttributesInRange");
    if (range.length == 0)
        return;
    // After the two cuts each run lies wholly inside or outside the range, so p and q bound
    // exactly the runs to change. With runs at 0 and 10 in a text of 20 and a range of 5 to 15,
    // the starts become 0, 5, 10, 15, with p 1 and q 3.
    splitAt(range.location);
    splitAt(range.end());
    auto &runs = d->runs;
    auto byStart = [](const Run &r, qsizetype pos) { return r.start < pos; };
    const size_t p = size_t(std::lower_bound(runs.begin(), runs.end(), range.location, byStart) - runs.begin());
    const size_t q = size_t(std::lower_bound(runs.begin(), runs.end(), range.end(), byStart) - runs.begin());
    // Runs often share dictionaries: transform each distinct one once.
    const void *lastIn = nullptr;
    AttributeDictionary lastOut;
    for (size_t i = p; i < q; ++i) {
        // Only the preceding run's dictionary is remembered, so one that returns after a different
        // one is transformed again. The i == p test forces the first call whatever identity()
        // answers.
        if (runs[i].attributes.identity() != lastIn || i == p) {
            lastIn = runs[i].attributes.identity();
            lastOut = transform(runs[i].attributes);
        }
        runs[i].attributes = lastOut;
    }
    // Reaches one run beyond the range on both sides, as the new attributes may now equal those of
    // either neighbour.
    coalesce(p > 0 ? p - 1 : 0, q);
}

bool MutableAttributedString::fixAttachmentAttributeInRange(Range range)
{
    checkRange(range, "fixAttachmentAttributeInRange");
    // Strays are collected first and removed afterwards, because removal splits and merges the
    // very runs being enumerated. If four characters carry the attribute and only the third is the
    // attachment character, the strays are (0, 2) and (3, 1).
    std::vector<Range> strays;
    enumerateAttributeInRange(AttachmentAttributeName, range, [&](const QVariant &value, Range r, bool &) {
        if (!value.isValid())
            return;
        qsizetype i = r.location;
        while (i < r.end()) {
            if (string().at(i) == QChar(AttachmentCharacter)) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < r.end() && string().at(i) != QChar(AttachmentCharacter))
                ++i;
            strays.emplace_back(start, i - start);
        }
    });
    for (const Range &r : strays)
        removeAttributeRange(AttachmentAttributeName, r);
    return !strays.empty();
}

// Makes position the start of a run, with both halves keeping the same attributes: runs at 0 and
// 10 cut at 4 become 0, 4, 10. The two ends of the text are borders already. Callers must coalesce
// afterwards.
void MutableAttributedString::splitAt(qsizetype position)
{
    if (position <= 0 || position >= length())
        return;
    const size_t i = runIndexAt(position);
    auto &runs = d->runs;
    if (runs[i].start != position)
        runs.insert(runs.begin() + qsizetype(i) + 1, Run{position, runs[i].attributes});
}

// Merges equal neighbours among runs[from..to] (inclusive, clamped).
void MutableAttributedString::coalesce(size_t from, size_t to)
{
    auto &runs = d->runs;
    if (runs.empty())
        return;
    to = std::min(to, runs.size() - 1);
    if (from >= to)
        return;
    // Compacts in place: out is the last run kept. A run equal to it is skipped, which extends the
    // kept one, and a different run moves down behind it. For A, A, B the result is A, B and the
    // leftover third slot is erased.
    size_t out = from;
    for (size_t i = from + 1; i <= to; ++i) {
        if (runs[i].attributes == runs[out].attributes)
            continue;
        ++out;
        if (out != i)
            runs[out] = std::move(runs[i]);
    }
    runs.erase(runs.begin() + qsizetype(out) + 1, runs.begin() + qsizetype(to) + 1);
}

void MutableAttributedString::shiftRuns(size_t from, qsizetype delta)
{
    if (delta == 0)
        return;
    auto &runs = d->runs;
    for (size_t i = from; i < runs.size(); ++i)
        runs[i].start += delta;
}


// Starts in newRuns count from the beginning of string. newRuns must not point into this object's
// own runs, which are cut and erased before it is read.
void MutableAttributedString::replaceWithRuns(Range range, const QString &string, const Run *newRuns, size_t newRunCount)
{
    const qsizetype oldLength = length();
    const qsizetype delta = string.size() - range.length;
    Data &data = *d;
    auto &runs = data.runs;

    // Typing: an insertion that matches the run before (or, at a run's start,
    // the run after) only moves the following runs.
    if (range.length == 0 && newRunCount == 1 && oldLength > 0) {
        const AttributeDictionary &attributes = newRuns[0].attributes;
        if (range.location > 0) {
            const size_t h = runIndexAt(range.location - 1);
            if (runs[h].attributes == attributes) {
                data.string.insert(range.location, string);
                shiftRuns(h + 1, delta);
                return;
            }
        }
        // The new text joins the front of this run, so its start stays and only later runs move.
        // Positions inside a run were already handled by the check on the character before.
        if (range.location < oldLength) {
            const size_t h = runIndexAt(range.location);
            if (runs[h].start == range.location && runs[h].attributes == attributes) {
                data.string.insert(range.location, string);
                shiftRuns(h + 1, delta);
                return;
            }
        }
    }
    // Deleting inside one run that survives.
    if (string.isEmpty() && range.length > 0) {
        const size_t h = runIndexAt(range.location);
        const Range run = runRange(h);
        // The run must keep at least one character. With runs at 0, 5 and 9, deleting 5 to 7 just
        // moves 9 to 7, but deleting 5 to 9 removes a run and may bring equal neighbours together,
        // which needs the full path below.
        if (range.end() <= run.end() && (range.location > run.location || range.end() < run.end())) {
            data.string.remove(range.location, range.length);
            shiftRuns(h + 1, delta);
            return;
        }
    }

    // The cuts use positions in the old text, so they come before the string changes. For a pure
    // insertion p equals q and nothing is erased.
    splitAt(range.location);
    splitAt(range.end());
    auto byStart = [](const Run &r, qsizetype pos) { return r.start < pos; };
    const size_t p = size_t(std::lower_bound(runs.begin(), runs.end(), range.location, byStart) - runs.begin());
    const size_t q = size_t(std::lower_bound(runs.begin(), runs.end(), range.end(), byStart) - runs.begin());
    runs.erase(runs.begin() + qsizetype(p), runs.begin() + qsizetype(q));
    if (newRunCount == 1 && range.location == 0) {
        runs.insert(runs.begin() + qsizetype(p), newRuns[0]); // a text set whole: no copy list
    } else {
        std::vector<Run> inserted;
        inserted.reserve(newRunCount);
        for (size_t i = 0; i < newRunCount; ++i)
            inserted.push_back(Run{newRuns[i].start + range.location, newRuns[i].attributes});
        runs.insert(runs.begin() + qsizetype(p), inserted.data(), inserted.data() + inserted.size());
    }
    // Only the runs behind the inserted ones still hold old positions.
    shiftRuns(p + newRunCount, delta);
    if (range.location == 0 && range.length == oldLength)
        data.string = withoutSpareRoom(string); // a new text (every cell read): share it
    else
        data.string.replace(range.location, range.length, string);
    const size_t after = p + newRunCount;
    // The back border is merged first: that can only remove the run at after, so p stays valid for
    // the front border. In the other order a merge at the front would move after by one.
    coalesce(after > 0 ? after - 1 : 0, after);
    coalesce(p > 0 ? p - 1 : 0, p);
}

} // namespace platform
