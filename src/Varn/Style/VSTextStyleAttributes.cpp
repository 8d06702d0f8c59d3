/*
 * Builds one shared set of character and paragraph attributes, with their keys, groups, display
 * names, defaults and ranges, and offers it in two ways. registerInto hands the objects to a
 * registry, while the handles defined at the end each fetch a single object by member. Both go
 * through attributes(), which builds the whole set the first time either is used, so a handle and
 * a registry refer to the same objects and neither has to come first. A new attribute needs a
 * member, an entry in all(), a handle here and its extern declaration in the header.
 */
#include "Varn/Style/VSTextStyleAttributes.h"

#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSTabStopsStyleAttribute.h"
#include "Varn/Style/VSVectorStyleAttribute.h"

#include <QColor>

using platform::Ref;

namespace {

// Builds a fresh name table on each call, so no two attributes share one. defaultValue goes to the
// table itself, which is why the enum attributes below are given no default of their own.
Ref<VFEnumNameTable> table(int defaultValue, std::initializer_list<std::pair<const char *, int>> entries)
{
    auto t = platform::make<VFEnumNameTable>(defaultValue);
    for (const auto &[name, value] : entries)
        t->setNameForEnumValue(QString::fromLatin1(name), value);
    return t;
}

// Line styles stay within the low byte, patterns use bits 8 to 10 and affinity uses bit 15. The
// three sets share no bits, so one value of each fits in a single integer without loss: double,
// dash and by-word give 0x09 | 0x0200 | 0x8000 = 0x8209. Keep new values inside their own bits.
Ref<VFEnumNameTable> lineStyleTable()
{
    return table(0, {{"none", 0x00}, {"single", 0x01}, {"thick", 0x02}, {"double", 0x09}});
}
// The default 0 is "solid", so a line with no pattern chosen is unbroken.
Ref<VFEnumNameTable> patternTable()
{
    return table(0, {{"solid", 0x0000}, {"dot", 0x0100}, {"dash", 0x0200}, {"dash-dot", 0x0300},
                     {"dash-dot-dot", 0x0400}});
}
Ref<VFEnumNameTable> affinityTable()
{
    return table(0, {{"by-character", 0x0000}, {"by-word", 0x8000}});
}

// A can't be deduced from the arguments, so each call names it. The arguments are forwarded
// unchanged to the constructor of A.
template <class A, class... Args>
Ref<A> attr(Args &&...args)
{
    return platform::make<A>(std::forward<Args>(args)...);
}

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// Owns the attributes through its Refs; the pointers given out elsewhere are borrowed from here.
// Arguments run key, group name, display name, then the default and, for some numbers, a range.
// The key is what files hold, so changing one cuts off values already written under it, while
// group and display names are separate strings.
struct TextAttributes {
    Ref<VSFontFamilyStyleAttribute> fontFamily = attr<VSFontFamilyStyleAttribute>(
        s("font-family"), s("font"), s("family"), s("DejaVu Sans"));
    Ref<VSNumberStyleAttribute> fontSize = attr<VSNumberStyleAttribute>(
        s("font-size"), s("font"), s("size"), 12.0, VSValueRange{1, 1637}, false);
    Ref<VSNumberStyleAttribute> fontWeight = attr<VSNumberStyleAttribute>(
        s("font-weight"), s("font"), s("weight"), 5.0, VSValueRange{0, 15}, true);
    Ref<VSBoolStyleAttribute> fontItalic = attr<VSBoolStyleAttribute>(s("font-italic"), s("font"), s("italic"), false);
    Ref<VSColorStyleAttribute> fontFill = attr<VSColorStyleAttribute>(
        s("font-fill"), s("font"), s("color"), QColor(Qt::black));
    // QColor() is an invalid colour, which stands for no colour at all and differs from black. The
    // underline, strikethrough and shadow colours start the same way.
    Ref<VSColorStyleAttribute> fontStrokeColor = attr<VSColorStyleAttribute>(
        s("font-stroke-color"), s("font"), s("stroke color"), QColor());
    Ref<VSNumberStyleAttribute> fontStrokeWidth = attr<VSNumberStyleAttribute>(
        s("font-stroke-width"), s("font"), s("stroke width"), 0.0, VSValueRange{-100, 200}, false);
    // No range is passed here, unlike for the font size. The same goes for baseline offset,
    // obliqueness, expansion, the indents and the paragraph and line spacings.
    Ref<VSNumberStyleAttribute> kerning = attr<VSNumberStyleAttribute>(s("kerning"), s("font"), s("kerning"), 0.0);
    Ref<VSNumberStyleAttribute> ligature = attr<VSNumberStyleAttribute>(
        s("ligature"), s("font"), s("ligature"), 1.0, VSValueRange{0, 2}, true);

    // Qt::transparent is a valid colour with zero alpha, so unlike the stroke colour this default
    // passes QColor::isValid().
    Ref<VSColorStyleAttribute> backgroundColor = attr<VSColorStyleAttribute>(
        s("background-color"), s("text"), s("background color"), QColor(Qt::transparent));
    // The Ref that lineStyleTable() returns lasts only until this initializer ends. After that the
    // table lives only through the hold the attribute has on it, as with the other enum
    // attributes.
    Ref<VSEnumStyleAttribute> underline = attr<VSEnumStyleAttribute>(
        s("underline"), s("text"), s("underline"), lineStyleTable().get());
    Ref<VSEnumStyleAttribute> underlinePattern = attr<VSEnumStyleAttribute>(
        s("underline-pattern"), s("text"), s("underline pattern"), patternTable().get());
    Ref<VSEnumStyleAttribute> underlineAffinity = attr<VSEnumStyleAttribute>(
        s("underline-affinity"), s("text"), s("underline affinity"), affinityTable().get());
    Ref<VSColorStyleAttribute> underlineColor = attr<VSColorStyleAttribute>(
        s("underline-color"), s("text"), s("underline color"), QColor());
    // Strikethrough repeats the four underline attributes with tables of its own, so the two kinds
    // of line are set independently.
    Ref<VSEnumStyleAttribute> strikethrough = attr<VSEnumStyleAttribute>(
        s("strikethrough"), s("text"), s("strikethrough"), lineStyleTable().get());
    Ref<VSEnumStyleAttribute> strikethroughPattern = attr<VSEnumStyleAttribute>(
        s("strikethrough-pattern"), s("text"), s("strikethrough pattern"), patternTable().get());
    Ref<VSEnumStyleAttribute> strikethroughAffinity = attr<VSEnumStyleAttribute>(
        s("strikethrough-affinity"), s("text"), s("strikethrough affinity"), affinityTable().get());
    Ref<VSColorStyleAttribute> strikethroughColor = attr<VSColorStyleAttribute>(
        s("strikethrough-color"), s("text"), s("strikethrough color"), QColor());
    Ref<VSNumberStyleAttribute> baselineOffset = attr<VSNumberStyleAttribute>(
        s("baseline-offset"), s("text"), s("baseline offset"), 0.0);
    Ref<VSNumberStyleAttribute> superscript = attr<VSNumberStyleAttribute>(
        s("superscript"), s("text"), s("superscript"), 0.0, VSValueRange{-10, 20}, true);
    Ref<VSNumberStyleAttribute> obliqueness = attr<VSNumberStyleAttribute>(
        s("obliqueness"), s("text"), s("obliqueness"), 0.0);
    Ref<VSNumberStyleAttribute> expansion = attr<VSNumberStyleAttribute>(
        s("expansion"), s("text"), s("expansion"), 0.0);
    // The zero offset and blur radius draw nothing by themselves, because the default shadow
    // colour below is no colour.
    Ref<VSVectorStyleAttribute> shadowVector = attr<VSVectorStyleAttribute>(
        s("shadow-offset"), s("shadow"), s("offset"), QPointF(0, 0));
    Ref<VSNumberStyleAttribute> shadowBlurRadius = attr<VSNumberStyleAttribute>(
        s("shadow-blur-radius"), s("shadow"), s("blur radius"), 0.0, VSValueRange{0, 100}, false);
    Ref<VSColorStyleAttribute> shadowColor = attr<VSColorStyleAttribute>(
        s("shadow-color"), s("shadow"), s("color"), QColor());

    // The default is 4, "natural", and not the first entry: 0 would mean "left".
    Ref<VSEnumStyleAttribute> alignment = attr<VSEnumStyleAttribute>(
        s("paragraph-alignment"), s("paragraph"), s("alignment"),
        table(4, {{"left", 0}, {"right", 1}, {"center", 2}, {"justified", 3}, {"natural", 4}}).get());
    // Natural is -1 here, because 0 already means left-to-right. Code that treats 0 as unset would
    // force a direction.
    Ref<VSEnumStyleAttribute> writingDirection = attr<VSEnumStyleAttribute>(
        s("writing-direction"), s("paragraph"), s("writing direction"),
        table(-1, {{"natural", -1}, {"left-to-right", 0}, {"right-to-left", 1}}).get());
    // Here 0 is both the first entry and the default, "word".
    Ref<VSEnumStyleAttribute> lineBreakMode = attr<VSEnumStyleAttribute>(
        s("line-break"), s("paragraph"), s("line break"),
        table(0, {{"word", 0}, {"character", 1}, {"clip", 2}, {"truncate-head", 3}, {"truncate-tail", 4},
                  {"truncate-middle", 5}}).get());
    Ref<VSNumberStyleAttribute> firstLineHeadIndent = attr<VSNumberStyleAttribute>(
        s("first-line-head-indent"), s("paragraph"), s("first line indent"), 0.0);
    Ref<VSNumberStyleAttribute> headIndent = attr<VSNumberStyleAttribute>(
        s("head-indent"), s("paragraph"), s("head indent"), 0.0);
    Ref<VSNumberStyleAttribute> tailIndent = attr<VSNumberStyleAttribute>(
        s("tail-indent"), s("paragraph"), s("tail indent"), 0.0);
    Ref<VSNumberStyleAttribute> paragraphSpacing = attr<VSNumberStyleAttribute>(
        s("paragraph-spacing"), s("paragraph"), s("spacing after"), 0.0);
    Ref<VSNumberStyleAttribute> paragraphSpacingBefore = attr<VSNumberStyleAttribute>(
        s("paragraph-spacing-before"), s("paragraph"), s("spacing before"), 0.0);
    Ref<VSNumberStyleAttribute> lineSpacing = attr<VSNumberStyleAttribute>(
        s("line-spacing"), s("paragraph"), s("line spacing"), 0.0);
    Ref<VSNumberStyleAttribute> minimumLineHeight = attr<VSNumberStyleAttribute>(
        s("minimum-line-height"), s("paragraph"), s("minimum line height"), 0.0, VSValueRange{0, 10000}, false);
    Ref<VSNumberStyleAttribute> maximumLineHeight = attr<VSNumberStyleAttribute>(
        s("maximum-line-height"), s("paragraph"), s("maximum line height"), 0.0, VSValueRange{0, 10000}, false);
    Ref<VSNumberStyleAttribute> lineHeightMultiple = attr<VSNumberStyleAttribute>(
        s("line-height-multiple"), s("paragraph"), s("line height multiple"), 0.0, VSValueRange{0, 100}, false);
    // No default is passed: the constructor asks the platform's default paragraph style for its
    // tab stops, so building this set calls into the platform.
    Ref<VSTabStopsStyleAttribute> tabStops = attr<VSTabStopsStyleAttribute>(s("tab-stops"), s("paragraph"), s("tabs"));
    Ref<VSNumberStyleAttribute> defaultTabInterval = attr<VSNumberStyleAttribute>(
        s("default-tab-interval"), s("paragraph"), s("default tab interval"), 0.0, VSValueRange{0, 10000}, false);

    // Lists the members in the order they are declared, which is also the order registerInto adds
    // them. Nothing ties the two lists together: a member left out here would still work through
    // its handle but would not be registered by registerInto. The pointers are borrowed and stay
    // good as long as the struct does.
    std::vector<VSStyleAttribute *> all() const
    {
        return {fontFamily.get(), fontSize.get(), fontWeight.get(), fontItalic.get(), fontFill.get(),
                fontStrokeColor.get(), fontStrokeWidth.get(), kerning.get(), ligature.get(),
                backgroundColor.get(), underline.get(), underlinePattern.get(), underlineAffinity.get(),
                underlineColor.get(), strikethrough.get(), strikethroughPattern.get(),
                strikethroughAffinity.get(), strikethroughColor.get(), baselineOffset.get(), superscript.get(),
                obliqueness.get(), expansion.get(), shadowVector.get(), shadowBlurRadius.get(),
                shadowColor.get(), alignment.get(), writingDirection.get(), lineBreakMode.get(),
                firstLineHeadIndent.get(), headIndent.get(), tailIndent.get(), paragraphSpacing.get(),
                paragraphSpacingBefore.get(), lineSpacing.get(), minimumLineHeight.get(),
                maximumLineHeight.get(), lineHeightMultiple.get(), tabStops.get(), defaultTabInterval.get()};
    }
};

// Made on first use and kept for the process, like the registry that holds them.
const TextAttributes &attributes()
{
    // The language runs this initialization once, even when several threads arrive together. Since
    // the object is never deleted, its Refs are not released at exit, and destructors of other
    // static objects can still use the attributes. No attribute constructor may call back into
    // attributes(), as re-entering an initialization in progress is undefined.
    static const TextAttributes *instance = new TextAttributes;
    return *instance;
}

} // namespace

// Each registry passed in gets the same objects, not copies, so a change to one attribute shows in
// all of them. The first call may also be what builds the set.
void VSTextStyleAttributes::registerInto(VSStyleAttributeRegistry *registry)
{
    for (VSStyleAttribute *attribute : attributes().all())
        registry->addStyleAttribute(attribute);
}

// constinit makes the compiler refuse a handle that needs code run at startup, so handles are
// ready before any dynamic initializer in another source file. The lambda captures nothing and
// builds the set only when called. A const at namespace scope is local to its file unless declared
// extern first, so the header's declaration is what makes each handle visible elsewhere. The
// lambda returns the base class, so the compiler does not compare Type with the member's own type:
// they must be matched by hand.
#define VS_TEXT_ATTRIBUTE(Type, Name, member) \
    constinit const VSAttributeHandle<Type> Name([]() -> VSStyleAttribute * { return attributes().member.get(); });

// Handle names and member names often differ, and neither is the key:
// VSParagraphBaseWritingDirectionStyleAttribute fetches writingDirection, whose key is
// "writing-direction". Renaming a handle or a member therefore leaves the keys as they are.
VS_TEXT_ATTRIBUTE(VSFontFamilyStyleAttribute, VSFontFamilyNameStyleAttribute, fontFamily)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSFontSizeStyleAttribute, fontSize)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSFontWeightStyleAttribute, fontWeight)
VS_TEXT_ATTRIBUTE(VSBoolStyleAttribute, VSFontItalicStyleAttribute, fontItalic)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSFontFillColorStyleAttribute, fontFill)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSFontStrokeColorStyleAttribute, fontStrokeColor)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSFontStrokeWidthStyleAttribute, fontStrokeWidth)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSKerningStyleAttribute, kerning)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSLigatureStyleAttribute, ligature)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSBackgroundColorStyleAttribute, backgroundColor)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSUnderlineStyleStyleAttribute, underline)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSUnderlinePatternStyleAttribute, underlinePattern)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSUnderlineAffinityStyleAttribute, underlineAffinity)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSUnderlineColorStyleAttribute, underlineColor)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSStrikethroughStyleStyleAttribute, strikethrough)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSStrikethroughPatternStyleAttribute, strikethroughPattern)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSStrikethroughAffinityStyleAttribute, strikethroughAffinity)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSStrikethroughColorStyleAttribute, strikethroughColor)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSBaselineOffsetStyleAttribute, baselineOffset)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSBaselineSuperscriptStyleAttribute, superscript)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSObliquenessStyleAttribute, obliqueness)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSExpansionStyleAttribute, expansion)
VS_TEXT_ATTRIBUTE(VSVectorStyleAttribute, VSShadowVectorStyleAttribute, shadowVector)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSShadowBlurRadiusStyleAttribute, shadowBlurRadius)
VS_TEXT_ATTRIBUTE(VSColorStyleAttribute, VSShadowColorStyleAttribute, shadowColor)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSParagraphAlignmentStyleAttribute, alignment)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSParagraphBaseWritingDirectionStyleAttribute, writingDirection)
VS_TEXT_ATTRIBUTE(VSEnumStyleAttribute, VSParagraphLineBreakModeStyleAttribute, lineBreakMode)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphFirstLineHeadIndentStyleAttribute, firstLineHeadIndent)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphHeadIndentStyleAttribute, headIndent)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphTailIndentStyleAttribute, tailIndent)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphSpacingStyleAttribute, paragraphSpacing)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphSpacingBeforeStyleAttribute, paragraphSpacingBefore)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphLineSpacingStyleAttribute, lineSpacing)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphMinimumLineHeightStyleAttribute, minimumLineHeight)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphMaximumLineHeightStyleAttribute, maximumLineHeight)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphLineHeightMultipleStyleAttribute, lineHeightMultiple)
VS_TEXT_ATTRIBUTE(VSTabStopsStyleAttribute, VSParagraphTabStopsStyleAttribute, tabStops)
VS_TEXT_ATTRIBUTE(VSNumberStyleAttribute, VSParagraphDefaultTabIntervalStyleAttribute, defaultTabInterval)
