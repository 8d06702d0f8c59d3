#pragma once

#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleListener.h"

#include <QMetaType>

class VSAttributeMap;
class VSStyleAttribute;

// The text attribute holding a run's style (a platform::Ref<VSStyle>).
extern const QString VSStyleAttributeName; // "VSStyle"

// A rich text whose runs each carry a style cascading from the storage's base
// style. The text-layer attributes of a run (font, colours, paragraph style,
// ...) are computed from its style, so layout reads plain attributes, and are
// computed again when the base style changes.
//
// Run styles are values: the storage never changes a style it holds, it
// replaces it, and equal styles are one object, so runs of equal formatting
// merge after every edit and recorded edits restore the very styles they saw.
class VSStyledTextStorage : public platform::TextStorage, private VSStyleListener {
public:
    VSStyledTextStorage(const QString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap);
    // Runs that carry a style keep it (rebased on baseStyle); others get a
    // style from their text attributes, less what the base style gives anyway.
    VSStyledTextStorage(const platform::AttributedString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap);

    VSStyle *baseStyle() const { return m_baseStyle.get(); }
    void setBaseStyle(VSStyle *baseStyle);
    VSAttributeMap *attributeMap() const { return m_attributeMap.get(); }

    // The style of the run at index (never null for an index inside the text).
    platform::Ref<VSStyle> styleAtIndex(qsizetype index, platform::Range *effectiveRange = nullptr) const;
    // Gives every character of range the local values of style.
    void setStyleRange(const VSStyle *style, platform::Range range);
    // Sets (an invalid value removes) one value in every run of range.
    void setValueForAttributeRange(const QVariant &value, const VSStyleAttribute *attribute, platform::Range range);

    // A new style holding the local values every run of the text shares (an
    // empty style when the runs differ in all of them); null for an empty text.
    platform::Ref<VSStyle> createFullRangeStyle() const;
    // A new storage with the characters, run styles and attachments of range.
    platform::Ref<VSStyledTextStorage> createStyledSubstringFromRange(platform::Range range) const;

    static platform::AttributeDictionary createTextAttributesFromStyleAttributeMap(const VSStyle *style,
                                                                                   const VSAttributeMap *attributeMap);

protected:
    ~VSStyledTextStorage() override;
    // True during the pass that follows a change of the base style.
    bool isRefreshingDisplayAttributes() const { return m_refreshingDisplayAttributes; }
    void fixAttributesInRange(platform::Range range) override;

private:
    void styleWillChangeInstigator(VSStyle *style, VSStyle *instigator) override;
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

    // The one style of the text with local values equal to style's, or a new one.
    platform::Ref<VSStyle> _canonicalStyle(const VSStyle *style) const;
    platform::AttributeDictionary _attributesWithStyle(const platform::AttributeDictionary &old, VSStyle *style) const;
    void _applyStyles(platform::Range range, const std::function<platform::Ref<VSStyle>(VSStyle *)> &transform);
    void _refreshDisplayAttributes();

    platform::Ref<VSStyle> m_baseStyle;
    platform::Ref<VSAttributeMap> m_attributeMap;
    bool m_refreshingDisplayAttributes = false;
};

Q_DECLARE_METATYPE(platform::Ref<VSStyle>)
