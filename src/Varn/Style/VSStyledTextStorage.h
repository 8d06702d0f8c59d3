#pragma once

#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleListener.h"

#include <QMetaType>
#include <QHash>
#include <QMultiHash>
#include <QVarLengthArray>

#include <memory>
#include <optional>
#include <utility>

namespace platform {
class FileWrapper;
class Pasteboard;
} // namespace platform
class VFXMLCursor;
class VFXMLDocument;
class VFXMLWhitespaceBehavior;
class VSAttributeMap;
class VSStyleAttribute;
class VSStyleContext;
class VSStyledTextAttachmentCoder;
class VSStyledTextStorageAttachments;

// The text attribute holding a run's style (a platform::Ref<VSStyle>).
extern const QString VSStyleAttributeName; // "VSStyle"
// The pasteboard type of styled text (its XML with the named styles it uses).
extern const QString VSStyledTextStoragePboardType; // "com.varngroup.VarnStyle.styled-text"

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
    // The same for a base style known to answer every value as the current
    // one does: a text of plain runs keeps what it shows (nothing to work
    // out again) and follows the new style from now on.
    void setEquivalentBaseStyle(VSStyle *baseStyle);
    VSAttributeMap *attributeMap() const { return m_attributeMap.get(); }

    // The style of the run at index (never null for an index inside the text).
    platform::Ref<VSStyle> styleAtIndex(qsizetype index, platform::Range *effectiveRange = nullptr) const;
    // The style a run attribute value (of this text's runs or its typing
    // attributes) stands for; null when it holds none.
    platform::Ref<VSStyle> styleForRunAttributeValue(const QVariant &value) const;
    // Gives every character of range the local values of style.
    void setStyleRange(const VSStyle *style, platform::Range range);
    // Sets (an invalid value removes) one value in every run of range.
    void setValueForAttributeRange(const QVariant &value, const VSStyleAttribute *attribute, platform::Range range);

    // A new style holding the local values every run of the text shares (an
    // empty style when the runs differ in all of them); null for an empty text.
    platform::Ref<VSStyle> createFullRangeStyle() const;
    // Whether no run has a style of its own (every run looks as the base
    // style says): the full range style then holds no values.
    bool hasOnlyPlainRuns() const;
    // A new storage with the characters, run styles and attachments of range.
    platform::Ref<VSStyledTextStorage> createStyledSubstringFromRange(platform::Range range) const;

    static platform::AttributeDictionary createTextAttributesFromStyleAttributeMap(const VSStyle *style,
                                                                                   const VSAttributeMap *attributeMap);

    // ---- XML (VSStyledTextStorageXML.cpp) ----
    // <text> holds <run>s; a run holds its style (when it has local values or
    // named styles), then <lit> elements with the characters exactly as they
    // are and one <cell> per attachment. The former element name is read too.
    static const QString NewXMLElementName;           // "text"
    static const QString OldXMLElementName;           // "rich-text"
    static const QString LiteralStringXMLElementName; // "lit"
    static const QString RunXMLElementName;           // "run"
    static const QString AttachmentXMLElementName;    // "cell"
    // Marks the elements whose whitespace is kept exactly (the literal
    // string, the former text element, style values).
    static void addXMLWhitespaceBehaviors(VFXMLWhitespaceBehavior *behavior);
    // Appends the text element; attachments are written by the coder (by
    // themselves when they are placeholders, as an empty cell otherwise).
    void appendXML(VFXMLDocument *document, VSStyledTextAttachmentCoder *coder = nullptr) const;
    // Whether the cursor's next child is a text element.
    static bool canCreateFromNextChildXML(VFXMLCursor *cursor);
    // Reads the next child text element into runs carrying their styles (in
    // the context) and attachments: attachments come from the coder, or are
    // placeholders without one. With discardStyles runs carry no style.
    // Anything else than a text element raises VFXMLLoadError.
    static platform::AttributedString attributedStringFromNextChildXML(VFXMLCursor *cursor, VSStyleContext *context,
                                                                        VSStyledTextStorageAttachments *attachments,
                                                                        VSStyledTextAttachmentCoder *coder,
                                                                        bool discardStyles);
    // The same as a new storage (of a subclass with the same constructor, when asked).
    template <class Storage = VSStyledTextStorage>
    static platform::Ref<Storage> createFromNextChildXML(VFXMLCursor *cursor, VSStyle *baseStyle,
                                                         VSAttributeMap *attributeMap,
                                                         VSStyledTextStorageAttachments *attachments,
                                                         VSStyledTextAttachmentCoder *coder, bool discardStyles)
    {
        return platform::make<Storage>(
            attributedStringFromNextChildXML(cursor, baseStyle ? baseStyle->context() : nullptr, attachments, coder,
                                             discardStyles),
            baseStyle, attributeMap);
    }
    // Adds the file wrapper of every attachment that has one to the folder
    // (once per wrapper; the folder names them).
    void gatherAttachmentsIntoFileWrapper(platform::FileWrapper *fileWrapper) const;

    // ---- Pasteboard (VSStyledTextStoragePasteboard.cpp) ----
    static QStringList readablePasteboardTypes();
    // Declares and writes the styled-text type; plain text too when asked.
    void writeToPasteboard(platform::Pasteboard *pasteboard, VSStyledTextAttachmentCoder *coder,
                           bool includePlainText = true) const;
    // The styled text of the best readable type (styled text, RTF, plain
    // text), its named styles merged into the base style's context; null
    // when the pasteboard has none or its data does not read.
    template <class Storage = VSStyledTextStorage>
    static platform::Ref<Storage> createFromPasteboard(platform::Pasteboard *pasteboard, VSStyle *baseStyle,
                                                       VSAttributeMap *attributeMap,
                                                       VSStyledTextAttachmentCoder *coder)
    {
        std::optional<platform::AttributedString> string =
            attributedStringFromPasteboard(pasteboard, baseStyle ? baseStyle->context() : nullptr, coder);
        return string ? platform::make<Storage>(*string, baseStyle, attributeMap) : platform::Ref<Storage>();
    }
    static std::optional<platform::AttributedString>
    attributedStringFromPasteboard(platform::Pasteboard *pasteboard, VSStyleContext *context,
                                   VSStyledTextAttachmentCoder *coder);

protected:
    ~VSStyledTextStorage() override;
    // True during the pass that follows a change of the base style.
    bool isRefreshingDisplayAttributes() const;
    void fixAttributesInRange(platform::Range range) override;

private:
    void styleWillChangeInstigator(VSStyle *style, VSStyle *instigator) override;
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

    // The text's own styles by a hash of their local values, made once per
    // pass, so finding a run style's twin does not walk every run each time.
    struct CanonicalIndex {
        bool built = false;
        QMultiHash<size_t, VSStyle *> styles;
        std::vector<platform::Ref<VSStyle>> made; // keeps the indexed styles alive for the pass
        // What each style gives, computed once per style and pass: most
        // passes meet one or two styles, kept without a table.
        QVarLengthArray<std::pair<VSStyle *, platform::AttributeDictionary>, 2> fewDisplayAttributes;
        QHash<VSStyle *, platform::AttributeDictionary> moreDisplayAttributes;
    };
    // The one style of the text with local values equal to style's, or a new one.
    platform::Ref<VSStyle> _canonicalStyle(const VSStyle *style, CanonicalIndex &index) const;
    // What a run without a style of its own shows: the base style's attributes and the plain mark.
    platform::AttributeDictionary _plainRunAttributes() const;
    platform::AttributeDictionary _attributesWithStyle(const platform::AttributeDictionary &old, VSStyle *style,
                                                       CanonicalIndex &index) const;
    void _applyStyles(platform::Range range, const std::function<platform::Ref<VSStyle>(VSStyle *)> &transform);
    void _refreshDisplayAttributes();

    // The run style as stored: a plain run's is a marker shared by all texts.
    VSStyle *_runStyleAtIndex(qsizetype index, platform::Range *effectiveRange) const;

    platform::Ref<VSStyle> m_baseStyle;
    platform::Ref<VSAttributeMap> m_attributeMap;
    // What styleAtIndex shows for plain and shared runs (by the style the run
    // carries), made when asked; most texts are never asked.
    mutable std::unique_ptr<std::vector<std::pair<const VSStyle *, platform::Ref<VSStyle>>>> m_askedRunStyles;
};

Q_DECLARE_METATYPE(platform::Ref<VSStyle>)
