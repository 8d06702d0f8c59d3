#pragma once

#include "Platform/Text/AttributedString.h"

namespace platform {

// An attributed string that can be edited in place. Every edit keeps the run
// invariants of AttributedString (runs merged, none empty). New characters
// given as a plain string take the attributes of the first replaced
// character, or of the character before an insertion point (the one after it
// at the start), never an attachment: one attachment object belongs to one
// character.
class MutableAttributedString : public AttributedString {
public:
    using AttributedString::AttributedString;
    MutableAttributedString() = default;
    MutableAttributedString(const AttributedString &other) : AttributedString(other) {}

    void replaceCharactersInRangeWithString(Range range, const QString &string);
    void replaceCharactersInRangeWithAttributedString(Range range, const AttributedString &string);
    void insertAttributedStringAtIndex(const AttributedString &string, qsizetype index);
    void appendAttributedString(const AttributedString &string);
    void deleteCharactersInRange(Range range);
    void setAttributedString(const AttributedString &string);
    // The whole string as one run of attributes, sharing the string (or a
    // copy without spare room): what a text set whole keeps.
    void setStringWithAttributes(const QString &string, const AttributeDictionary &attributes);

    void setAttributesRange(const AttributeDictionary &attributes, Range range);
    void addAttributeValueRange(const QString &name, const QVariant &value, Range range);
    void addAttributesRange(const AttributeDictionary &attributes, Range range);
    void removeAttributeRange(const QString &name, Range range);
    // Replaces the attributes of each run within range by transform's answer.
    void transformAttributesInRange(Range range,
                                    const std::function<AttributeDictionary(const AttributeDictionary &)> &transform);

    // Removes the attachment attribute from characters in range that are not
    // the attachment character; answers whether it changed anything.
    bool fixAttachmentAttributeInRange(Range range);

    // The attributes a plain string inserted over range takes.
    AttributeDictionary attributesForReplacementOfRange(Range range) const;

private:
    void replaceWithRuns(Range range, const QString &string, const Run *runs, size_t runCount);
    void splitAt(qsizetype position);
    void coalesce(size_t from, size_t to);
    void shiftRuns(size_t from, qsizetype delta);
};

} // namespace platform
