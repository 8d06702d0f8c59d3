// What a style means to the text layer: fonts, colours, decorations and
// paragraph settings as attributes of attributed strings, and back.
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextAttributesMemo.h"

#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/Shadow.h"
#include "Varn/Style/VSAttributeMap.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Platform/Text/PatternColor.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTabStopsStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/Style/VSVectorStyleAttribute.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QVarLengthArray>

#include <array>
#include <cmath>

using platform::Ref;

namespace {

// Reads an attribute through the map: the map may name another attribute to stand for the one
// asked, and it is that attribute's value the style returns. The readers in this file go through
// here or enumValue, so a column's map is honoured for text, paragraph and font alike.
QVariant value(const VSStyle *style, const VSAttributeMap *map, const VSStyleAttribute *attribute)
{
    return style->valueForAttribute(VSAttributeMap::mapped(map, attribute));
}

// The mapped attribute does both steps, reading the value and turning it into its number, since
// another attribute may have its own table of values.
int enumValue(const VSStyle *style, const VSAttributeMap *map, const VSEnumStyleAttribute *attribute)
{
    // The cast is unchecked, so a map must send an enum attribute to another enum attribute.
    const auto *mapped = static_cast<const VSEnumStyleAttribute *>(VSAttributeMap::mapped(map, attribute));
    return mapped->enumValueForValue(style->valueForAttribute(mapped));
}

// Style weights 0..15 against QFont's 100..900, both ways by table.
constexpr std::array<int, 16> kQtWeights = {100, 100, 200, 300, 400, 400, 500, 600,
                                            600, 700, 700, 800, 800, 900, 900, 900};

// Packs a line's kind, pattern and affinity into the one integer the text attributes carry. The
// three must not share bits: createStyleFromTextAttributesContextAttributeMap takes them apart
// again with the masks 0xff, 0x0f00 and 0x8000.
int lineBits(const VSStyle *style, const VSAttributeMap *map, const VSEnumStyleAttribute *line,
             const VSEnumStyleAttribute *pattern, const VSEnumStyleAttribute *affinity)
{
    const int kind = enumValue(style, map, line);
    // Without a kind there is no line, so a pattern or affinity set on its own must not yield a
    // nonzero number; the caller takes zero to mean that no entry is needed.
    if (kind == 0)
        return 0;
    return kind | enumValue(style, map, pattern) | enumValue(style, map, affinity);
}

} // namespace

// Rounds to the nearest step and clamps to the table's ends, so fractional and out-of-range
// weights still find an entry: 8.6 rounds to 9 and gives 700, -2 gives 100, and 40 is held at 15
// and gives 900.
int VSStyle::qtWeightForFontWeight(double weight)
{
    const int index = std::clamp(int(std::lround(weight)), 0, 15);
    return kQtWeights[size_t(index)];
}

// Cuts Qt's scale halfway between its hundreds, so an uneven weight goes to the nearest one: 430
// falls under 450 and gives 5. Several style weights share a QFont weight, so a trip through Qt
// need not return the number it began with: 4 becomes 400 and comes back as 5, while 5 and 9 come
// back unchanged. Each result must map back through kQtWeights to its own hundred.
double VSStyle::fontWeightForQtWeight(int weight)
{
    // The style weight that maps back to the same QFont weight, preferring 5 and 9.
    if (weight <= 150)
        return 1;
    if (weight <= 250)
        return 2;
    if (weight <= 350)
        return 3;
    if (weight <= 450)
        return 5;
    if (weight <= 550)
        return 6;
    if (weight <= 650)
        return 8;
    if (weight <= 750)
        return 9;
    if (weight <= 850)
        return 11;
    return 13;
}

// Builds the font from family, size, weight and slant only; stroke, obliqueness, expansion and the
// other decorations travel as text attributes instead. QFont wants a point size above zero, so the
// size attribute has to hold one.
QFont VSStyle::fontWithAttributeMap(const VSAttributeMap *attributeMap) const
{
    QFont font(value(this, attributeMap, VSFontFamilyNameStyleAttribute).toString());
    font.setPointSizeF(value(this, attributeMap, VSFontSizeStyleAttribute).toDouble());
    font.setWeight(QFont::Weight(qtWeightForFontWeight(value(this, attributeMap, VSFontWeightStyleAttribute).toDouble())));
    font.setItalic(value(this, attributeMap, VSFontItalicStyleAttribute).toBool());
    // Design metrics: the same text breaks the same way on screen and paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Gives the alignment alone, for callers that do not need a whole paragraph style built.
int VSStyle::textAlignmentWithAttributeMap(const VSAttributeMap *attributeMap) const
{
    return enumValue(this, attributeMap, VSParagraphAlignmentStyleAttribute);
}

// Reads every paragraph setting through the map into a fresh platform object. Alignment, writing
// direction and line break mode are cast straight from the style's numbers, so those numbers must
// agree with the platform's enums. A setting added here also belongs in
// setParagraphStyleWithAttributeMap and createStyleFromTextAttributesContextAttributeMap, or it is
// lost on the way back.
platform::ParagraphStyle VSStyle::createParagraphStyleWithAttributeMap(const VSAttributeMap *attributeMap) const
{
    platform::ParagraphStyle p;
    p.setAlignment(platform::TextAlignment(enumValue(this, attributeMap, VSParagraphAlignmentStyleAttribute)));
    p.setBaseWritingDirection(
        platform::WritingDirection(enumValue(this, attributeMap, VSParagraphBaseWritingDirectionStyleAttribute)));
    p.setLineBreakMode(platform::LineBreakMode(enumValue(this, attributeMap, VSParagraphLineBreakModeStyleAttribute)));
    p.setFirstLineHeadIndent(value(this, attributeMap, VSParagraphFirstLineHeadIndentStyleAttribute).toDouble());
    p.setHeadIndent(value(this, attributeMap, VSParagraphHeadIndentStyleAttribute).toDouble());
    p.setTailIndent(value(this, attributeMap, VSParagraphTailIndentStyleAttribute).toDouble());
    p.setParagraphSpacing(value(this, attributeMap, VSParagraphSpacingStyleAttribute).toDouble());
    p.setParagraphSpacingBefore(value(this, attributeMap, VSParagraphSpacingBeforeStyleAttribute).toDouble());
    p.setLineSpacing(value(this, attributeMap, VSParagraphLineSpacingStyleAttribute).toDouble());
    p.setMinimumLineHeight(value(this, attributeMap, VSParagraphMinimumLineHeightStyleAttribute).toDouble());
    p.setMaximumLineHeight(value(this, attributeMap, VSParagraphMaximumLineHeightStyleAttribute).toDouble());
    p.setLineHeightMultiple(value(this, attributeMap, VSParagraphLineHeightMultipleStyleAttribute).toDouble());
    p.setTabStops(value(this, attributeMap, VSParagraphTabStopsStyleAttribute).value<QList<platform::TextTab>>());
    p.setDefaultTabInterval(value(this, attributeMap, VSParagraphDefaultTabIntervalStyleAttribute).toDouble());
    return p;
}

// Writes back only the settings that differ from what the style already yields under the same map.
// A value that comes from a parent and is left as it was therefore does not become a local value,
// and the style goes on following its parent for it.
void VSStyle::setParagraphStyleWithAttributeMap(const platform::ParagraphStyle &p, const VSAttributeMap *attributeMap)
{
    // Taken once, before the first write, so that every comparison below is made against the style
    // as it was on entry.
    const platform::ParagraphStyle current = createParagraphStyleWithAttributeMap(attributeMap);
    auto set = [&](const VSStyleAttribute *attribute, const QVariant &v, bool differs) {
        // Plain inequality, even for the doubles: a head indent going from 18 to 18.5 is written,
        // 18 to 18 is not.
        if (differs)
            _setValueTidily(v, VSAttributeMap::mapped(attributeMap, attribute));
    };
    set(VSParagraphAlignmentStyleAttribute, int(p.alignment()), p.alignment() != current.alignment());
    set(VSParagraphBaseWritingDirectionStyleAttribute, int(p.baseWritingDirection()),
        p.baseWritingDirection() != current.baseWritingDirection());
    set(VSParagraphLineBreakModeStyleAttribute, int(p.lineBreakMode()), p.lineBreakMode() != current.lineBreakMode());
    set(VSParagraphFirstLineHeadIndentStyleAttribute, p.firstLineHeadIndent(),
        p.firstLineHeadIndent() != current.firstLineHeadIndent());
    set(VSParagraphHeadIndentStyleAttribute, p.headIndent(), p.headIndent() != current.headIndent());
    set(VSParagraphTailIndentStyleAttribute, p.tailIndent(), p.tailIndent() != current.tailIndent());
    set(VSParagraphSpacingStyleAttribute, p.paragraphSpacing(), p.paragraphSpacing() != current.paragraphSpacing());
    set(VSParagraphSpacingBeforeStyleAttribute, p.paragraphSpacingBefore(),
        p.paragraphSpacingBefore() != current.paragraphSpacingBefore());
    set(VSParagraphLineSpacingStyleAttribute, p.lineSpacing(), p.lineSpacing() != current.lineSpacing());
    set(VSParagraphMinimumLineHeightStyleAttribute, p.minimumLineHeight(),
        p.minimumLineHeight() != current.minimumLineHeight());
    set(VSParagraphMaximumLineHeightStyleAttribute, p.maximumLineHeight(),
        p.maximumLineHeight() != current.maximumLineHeight());
    set(VSParagraphLineHeightMultipleStyleAttribute, p.lineHeightMultiple(),
        p.lineHeightMultiple() != current.lineHeightMultiple());
    set(VSParagraphTabStopsStyleAttribute, QVariant::fromValue(p.tabStops()), p.tabStops() != current.tabStops());
    set(VSParagraphDefaultTabIntervalStyleAttribute, p.defaultTabInterval(),
        p.defaultTabInterval() != current.defaultTabInterval());
}

namespace {

// Declared ahead because the tables below call it, while its body stands after them.
platform::AttributeDictionary makeTextAttributes(const VSStyle *style, const VSAttributeMap *attributeMap);

} // namespace

// Every plain text of a column asks for the same style's attributes (a
// hundred thousand rows read are a hundred thousand texts): the last few
// answers are kept while no style they come from changes.
namespace {

// One answer of makeTextAttributes with what it depends on: the style, the map and the generation
// of style values. All three must match for it to be used again, so a change to style values puts
// old entries out of use without anyone having to search for them.
struct KeptTextAttributes {
    const VSStyle *style = nullptr;
    const VSAttributeMap *map = nullptr;
    quint64 generation = 0;
    // Filled in t_kept only; entries of t_keptUnder hold just the marked form.
    platform::AttributeDictionary attributes;
    // The same with the mark of plain runs, made when first asked.
    const void *markedWith = nullptr;
    platform::AttributeDictionary marked;
    // Set in the table of styles seen under the local values of another.
    const VSStyle *values = nullptr;
};
// A column's plain cells share one base style per level of the outline, and
// notes their column's: an imported outline of five text columns six levels
// deep asks for thirty in turn, and a table smaller than that made every
// text work its attributes out again.
constexpr size_t KeptSlots = 64;

// Styles still die after the thread's own storage at exit (statics outlive
// thread_locals), so the table says when it is gone and is left alone then.
thread_local bool t_keptGone = false;
// A ring searched from end to end: next is the slot to be overwritten, whether or not its entry
// was used lately.
struct KeptTable {
    std::array<KeptTextAttributes, KeptSlots> entries;
    size_t next = 0;
    // The body runs before the members are destroyed, so the flag is already up while the entries
    // are torn down. Either of the two tables raises it, and from then on both are left alone.
    ~KeptTable() { t_keptGone = true; }
};
// One table for each thread, so lookups need no lock, and a pointer into it must not be handed to
// another thread.
thread_local KeptTable t_kept;
// Runs of a look shared by many texts (a bold word in a third of the rows)
// over the few base styles of a column.
thread_local KeptTable t_keptUnder;

} // namespace

namespace {

// Tidied run styles by base style: a column's few bases each meet a few looks.
struct KeptRunStyle {
    const VSAttributeMap *map = nullptr;
    quint64 generation = 0;
    platform::AttributeDictionary attributes; // held, so that no other dictionary takes its identity
    // A bare pointer: the entry does not keep the run style alive.
    VSStyle *runStyle = nullptr;
};
// These two bound the table at 16 looks for each of 1024 bases, 16384 entries at most. A full base
// drops its oldest look, while a full table is emptied whole.
constexpr qsizetype KeptLooksPerBase = 16;
constexpr qsizetype KeptRunStyleBases = 1024;

thread_local bool t_runStylesGone = false;
struct KeptRunStyles {
    // Up to four looks of a base sit inside the array itself; only a fifth makes it allocate.
    QHash<const VSStyle *, QVarLengthArray<KeptRunStyle, 4>> byBase;
    ~KeptRunStyles() { t_runStylesGone = true; }
};
thread_local KeptRunStyles t_keptRunStyles;

} // namespace

// Looks up the run style recorded earlier for these attributes over this base. Null means not
// known, and the caller then has to make the style itself and may record it with
// VSKeepRunStyleForAttributes.
VSStyle *VSKeptRunStyleForAttributes(const VSStyle *base, const VSAttributeMap *attributeMap,
                                     const platform::AttributeDictionary &attributes)
{
    if (t_runStylesGone)
        return nullptr;
    // A const search, so that asking about an unknown base does not add an empty entry for it.
    const auto it = t_keptRunStyles.byBase.constFind(base);
    if (it == t_keptRunStyles.byBase.constEnd())
        return nullptr;
    const quint64 generation = VSStyle::valuesGeneration();
    for (const KeptRunStyle &k : *it)
        if (k.attributes == attributes && k.map == attributeMap && k.generation == generation)
            return k.runStyle;
    return nullptr;
}

// Records a run style for VSKeptRunStyleForAttributes to find. The generation is the one the
// caller worked under, not the present one, so the two can be compared here.
void VSKeepRunStyleForAttributes(const VSStyle *base, const VSAttributeMap *attributeMap,
                                 const platform::AttributeDictionary &attributes, VSStyle *runStyle,
                                 quint64 generation)
{
    // If values changed while the run style was being made, it may rest on old ones; nothing is
    // recorded, and the next request works it out anew.
    if (t_runStylesGone || generation != VSStyle::valuesGeneration())
        return;
    auto &byBase = t_keptRunStyles.byBase;
    // Only a base not yet listed can make the table grow, so a known base still records its looks
    // when the table is full, and the 1025th base starts it over.
    if (byBase.size() >= KeptRunStyleBases && !byBase.contains(base))
        byBase.clear();
    auto &kept = byBase[base];
    // Outdated looks go first, so that they do not count against the limit and push out looks
    // still in use. With 16 current ones left, the first is dropped and the new one makes 16
    // again.
    kept.removeIf([&](const KeptRunStyle &k) { return k.generation != generation; });
    if (kept.size() >= KeptLooksPerBase)
        kept.remove(0);
    kept.append(KeptRunStyle{attributeMap, generation, attributes, runStyle});
}

// Drops everything this thread has kept under the style's address. The tables compare addresses,
// so a style made later in the same memory could otherwise be given the attributes of the one
// before it. It only reaches the calling thread's tables.
void VSForgetTextAttributesOfStyle(const VSStyle *style)
{
    // The run styles have a flag of their own, since that table is torn down separately from the
    // other two and one may be gone while the others stand.
    if (!t_runStylesGone && !t_keptRunStyles.byBase.isEmpty())
        t_keptRunStyles.byBase.remove(style);
    if (t_keptGone)
        return;
    for (KeptTextAttributes &k : t_kept.entries)
        if (k.style == style)
            k = KeptTextAttributes();
    // An entry here names two styles, the base and the one whose values lie over it, and is void
    // when either goes.
    for (KeptTextAttributes &k : t_keptUnder.entries)
        if (k.style == style || k.values == style)
            k = KeptTextAttributes();
}

namespace {

// The oldest slot, emptied and named for the style.
KeptTextAttributes &takeSlot(KeptTable &table, const VSStyle *style, const VSAttributeMap *attributeMap,
                             quint64 generation)
{
    // Slots are taken in turn: 64 requests fill the table and the 65th overwrites the first.
    KeptTextAttributes &slot = table.entries[table.next];
    table.next = (table.next + 1) % KeptSlots;
    // Clearing the whole slot matters: a mark or a values pointer left from the previous style
    // would make its marked attributes pass for the new style's.
    slot = KeptTextAttributes();
    slot.style = style;
    slot.map = attributeMap;
    slot.generation = generation;
    return slot;
}

// Finds the entry for this style and map, or works it out into the next slot. The pointer holds
// only until that slot is taken again, so callers copy what they need at once. Callers check
// t_keptGone first, as the table may not be touched after it.
KeptTextAttributes *keptTextAttributes(const VSStyle *style, const VSAttributeMap *attributeMap)
{
    const quint64 generation = VSStyle::valuesGeneration();
    for (KeptTextAttributes &k : t_kept.entries)
        if (k.style == style && k.map == attributeMap && k.generation == generation)
            return &k;
    KeptTextAttributes &slot = takeSlot(t_kept, style, attributeMap, generation);
    slot.attributes = makeTextAttributes(style, attributeMap);
    return &slot;
}

} // namespace

// Answers from the thread's table while it stands; once it is gone, the attributes are worked out
// on each call, with the same result.
platform::AttributeDictionary VSStyle::createTextAttributesWithAttributeMap(const VSAttributeMap *attributeMap) const
{
    if (t_keptGone)
        return makeTextAttributes(this, attributeMap);
    return keptTextAttributes(this, attributeMap)->attributes;
}

// The style's attributes with one more entry that marks plain runs. The marked form is kept beside
// the plain one, so repeated calls with the same mark return the same kept dictionary and do not
// build it again.
platform::AttributeDictionary VSStyle::createMarkedTextAttributesWithAttributeMap(const VSAttributeMap *attributeMap,
                                                                                 const void *mark, const QString &key,
                                                                                 const QVariant &value) const
{
    if (t_keptGone)
        return makeTextAttributes(this, attributeMap).withValue(key, value);
    KeptTextAttributes *k = keptTextAttributes(this, attributeMap);
    // A new slot has a null markedWith, so the mark passed must not be null or it would seem
    // already made. Another mark replaces the kept one, so two marks used by turns on one style
    // rebuild it each time.
    if (k->markedWith != mark) {
        k->marked = k->attributes.withValue(key, value);
        k->markedWith = mark;
    }
    return k->marked;
}

// The marked attributes of text whose look is the local values of one style laid over a base. They
// are kept by base, values, map, generation and mark together, apart from t_kept, so that the many
// looks of runs do not push out the columns' base styles.
platform::AttributeDictionary VSMarkedTextAttributesUnderStyle(const VSStyle *base, const VSStyle *values,
                                                              const VSAttributeMap *attributeMap, const void *mark,
                                                              const QString &key, const QVariant &value)
{
    auto make = [&] {
        // Worked out on a passing style: nothing takes values from it, so no one is told.
        Ref<VSStyle> under = platform::make<VSStyle>(base->context());
        // The local values come from the one style and whatever they leave open falls through to
        // the base. The cast is there because the cascade takes a non-const style.
        under->setStyle(values);
        under->setCascadeStyle(const_cast<VSStyle *>(base));
        // Goes to makeTextAttributes directly: the passing style dies on return, and an entry
        // under its address in t_kept would be of no use to anyone.
        return makeTextAttributes(under.get(), attributeMap).withValue(key, value);
    };
    if (t_keptGone)
        return make();
    const quint64 generation = VSStyle::valuesGeneration();
    for (KeptTextAttributes &k : t_keptUnder.entries)
        if (k.style == base && k.values == values && k.map == attributeMap && k.generation == generation
            && k.markedWith == mark)
            return k.marked;
    // Made before a slot is taken, so the slot is filled in one go with a finished answer.
    platform::AttributeDictionary made = make();
    // Making it may have moved the generation.
    KeptTextAttributes &slot = takeSlot(t_keptUnder, base, attributeMap, VSStyle::valuesGeneration());
    slot.values = values;
    slot.markedWith = mark;
    slot.marked = made;
    return made;
}

namespace {

// Works out the attributes from the style's effective values. Family, size, weight and text colour
// are written for every style; the rest only when they differ from what a missing entry means,
// which keeps plain text's dictionary small. createStyleFromTextAttributesContextAttributeMap
// reads the same keys back, so a new key needs a branch there too.
platform::AttributeDictionary makeTextAttributes(const VSStyle *style, const VSAttributeMap *attributeMap)
{
    using namespace platform;
    const VSAttributeMap *m = attributeMap;
    QVariantMap entries;
    auto add = [&](const QString &key, const QVariant &v) { entries.insert(key, v); };

    add(FontFamilyAttributeName, value(style, m, VSFontFamilyNameStyleAttribute).toString());
    add(FontSizeAttributeName, value(style, m, VSFontSizeStyleAttribute).toDouble());
    add(FontWeightAttributeName, VSStyle::qtWeightForFontWeight(value(style, m, VSFontWeightStyleAttribute).toDouble()));
    if (value(style, m, VSFontItalicStyleAttribute).toBool())
        add(FontItalicAttributeName, true);
    add(ForegroundColorAttributeName, value(style, m, VSFontFillColorStyleAttribute));
    const QVariant backgroundValue = value(style, m, VSBackgroundColorStyleAttribute);
    const QColor background = backgroundValue.value<QColor>();
    // The pattern is tried first and passed on as it came, since reducing it to a QColor would
    // lose it. A plain colour that is fully transparent paints nothing and gets no entry.
    if (!PatternColor::fromValue(backgroundValue).isNull())
        add(BackgroundColorAttributeName, backgroundValue);
    else if (background.isValid() && background.alpha() > 0)
        add(BackgroundColorAttributeName, background);
    if (int bits = lineBits(style, m, VSUnderlineStyleStyleAttribute, VSUnderlinePatternStyleAttribute,
                            VSUnderlineAffinityStyleAttribute)) {
        add(UnderlineStyleAttributeName, bits);
        // The colour goes in only along with a line, and an invalid one is left out, so that no
        // entry claims a colour the style does not have.
        const QColor color = value(style, m, VSUnderlineColorStyleAttribute).value<QColor>();
        if (color.isValid())
            add(UnderlineColorAttributeName, color);
    }
    if (int bits = lineBits(style, m, VSStrikethroughStyleStyleAttribute, VSStrikethroughPatternStyleAttribute,
                            VSStrikethroughAffinityStyleAttribute)) {
        add(StrikethroughStyleAttributeName, bits);
        const QColor color = value(style, m, VSStrikethroughColorStyleAttribute).value<QColor>();
        if (color.isValid())
            add(StrikethroughColorAttributeName, color);
    }
    // For numbers where a missing entry means the neutral value: a kern of 0 adds nothing, 0.5
    // adds an entry.
    auto addNumber = [&](const QString &key, const VSStyleAttribute *attribute, double neutral) {
        const double number = value(style, m, attribute).toDouble();
        if (number != neutral)
            add(key, number);
    };
    addNumber(BaselineOffsetAttributeName, VSBaselineOffsetStyleAttribute, 0);
    if (int superscript = value(style, m, VSBaselineSuperscriptStyleAttribute).toInt())
        add(SuperscriptAttributeName, superscript);
    addNumber(KernAttributeName, VSKerningStyleAttribute, 0);
    // The neutral ligature setting is 1, not 0, so turning ligatures off with 0 does need an
    // entry.
    if (int ligature = value(style, m, VSLigatureStyleAttribute).toInt(); ligature != 1)
        add(LigatureAttributeName, ligature);
    addNumber(ObliquenessAttributeName, VSObliquenessStyleAttribute, 0);
    addNumber(ExpansionAttributeName, VSExpansionStyleAttribute, 0);
    // A stroke colour without a width would draw nothing, so it is looked up only when the width
    // is not zero. The width may be negative, hence the test against zero and not for a positive
    // number.
    const double strokeWidth = value(style, m, VSFontStrokeWidthStyleAttribute).toDouble();
    if (strokeWidth != 0) {
        add(StrokeWidthAttributeName, strokeWidth);
        const QColor color = value(style, m, VSFontStrokeColorStyleAttribute).value<QColor>();
        if (color.isValid())
            add(StrokeColorAttributeName, color);
    }
    // Any one of the three parts is enough for a shadow: a valid colour, an offset other than
    // zero, or a blur above zero. A style offset of (2, 3) is stored as the size (2, -3).
    const QPointF offset = value(style, m, VSShadowVectorStyleAttribute).toPointF();
    const double blur = value(style, m, VSShadowBlurRadiusStyleAttribute).toDouble();
    const QColor shadowColor = value(style, m, VSShadowColorStyleAttribute).value<QColor>();
    if (shadowColor.isValid() || !offset.isNull() || blur > 0) {
        // Style offsets point up for positive y, as the old platform's did; text draws flipped.
        add(ShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(offset.x(), -offset.y()), blur, shadowColor)));
    }
    // Compared as a whole with the default, so a single changed setting brings in the entire
    // paragraph style.
    const ParagraphStyle paragraph = style->createParagraphStyleWithAttributeMap(m);
    if (!(paragraph == ParagraphStyle::defaultParagraphStyle()))
        add(ParagraphStyleAttributeName, QVariant::fromValue(paragraph));

    return AttributeDictionary(entries);
}

} // namespace

// The way back from makeTextAttributes: a new style, owned by the caller, whose local values are
// those the attributes set apart from the defaults. Keys not listed here are passed over without a
// word.
Ref<VSStyle> VSStyle::createStyleFromTextAttributesContextAttributeMap(const platform::AttributeDictionary &attributes,
                                                                      VSStyleContext *context,
                                                                      const VSAttributeMap *attributeMap)
{
    using namespace platform;
    auto style = platform::make<VSStyle>(context);
    const VSAttributeMap *m = attributeMap;
    // Stores a value under the mapped attribute, in that attribute's own normal form. Values it
    // cannot normalize are dropped, and so are those equal to its default, so the style stays as
    // empty as it can and leaves those attributes to whatever it cascades from.
    auto put = [&](const VSStyleAttribute *attribute, const QVariant &v) {
        const VSStyleAttribute *target = VSAttributeMap::mapped(m, attribute);
        const QVariant normalized = target->normalizedValue(v);
        if (normalized.isValid() && !target->valuesEqual(normalized, target->defaultValue()))
            style->_storeLocalValue(target->index(), normalized);
    };
    for (const auto &[key, v] : attributes) {
        if (key == FontFamilyAttributeName)
            put(VSFontFamilyNameStyleAttribute, v);
        else if (key == FontSizeAttributeName)
            put(VSFontSizeStyleAttribute, v);
        else if (key == FontWeightAttributeName)
            put(VSFontWeightStyleAttribute, fontWeightForQtWeight(v.toInt()));
        else if (key == FontItalicAttributeName)
            put(VSFontItalicStyleAttribute, v);
        else if (key == ForegroundColorAttributeName)
            put(VSFontFillColorStyleAttribute, v);
        else if (key == BackgroundColorAttributeName)
            put(VSBackgroundColorStyleAttribute, v);
        else if (key == UnderlineStyleAttributeName || key == StrikethroughStyleAttributeName) {
            const bool underline = key == UnderlineStyleAttributeName;
            // Undoes lineBits by mask: 0x8101 gives the kind 0x01, the pattern 0x100 and the
            // affinity 0x8000. Each part goes through put on its own, so parts at their default
            // are not stored.
            const int bits = v.toInt();
            put(underline ? VSUnderlineStyleStyleAttribute.get() : VSStrikethroughStyleStyleAttribute.get(), bits & 0xff);
            put(underline ? VSUnderlinePatternStyleAttribute.get() : VSStrikethroughPatternStyleAttribute.get(),
                bits & 0x0f00);
            put(underline ? VSUnderlineAffinityStyleAttribute.get() : VSStrikethroughAffinityStyleAttribute.get(),
                bits & 0x8000);
        } else if (key == UnderlineColorAttributeName)
            put(VSUnderlineColorStyleAttribute, v);
        else if (key == StrikethroughColorAttributeName)
            put(VSStrikethroughColorStyleAttribute, v);
        else if (key == BaselineOffsetAttributeName)
            put(VSBaselineOffsetStyleAttribute, v);
        else if (key == SuperscriptAttributeName)
            put(VSBaselineSuperscriptStyleAttribute, v);
        else if (key == KernAttributeName)
            put(VSKerningStyleAttribute, v);
        else if (key == LigatureAttributeName)
            put(VSLigatureStyleAttribute, v);
        else if (key == ObliquenessAttributeName)
            put(VSObliquenessStyleAttribute, v);
        else if (key == ExpansionAttributeName)
            put(VSExpansionStyleAttribute, v);
        else if (key == StrokeWidthAttributeName)
            put(VSFontStrokeWidthStyleAttribute, v);
        else if (key == StrokeColorAttributeName)
            put(VSFontStrokeColorStyleAttribute, v);
        else if (key == ShadowAttributeName && v.canConvert<Shadow>()) {
            const Shadow shadow = v.value<Shadow>();
            // The height is negated again to undo the flip made when writing: the size (2, -3)
            // returns as the offset (2, 3).
            put(VSShadowVectorStyleAttribute, QPointF(shadow.shadowOffset().width(), -shadow.shadowOffset().height()));
            put(VSShadowBlurRadiusStyleAttribute, shadow.shadowBlurRadius());
            put(VSShadowColorStyleAttribute, QVariant::fromValue(shadow.shadowColor()));
        }
    }
    // The paragraph style is one entry holding many settings, so it is unpacked after the loop.
    // Each setting still passes through put, and only those away from their defaults become local
    // values.
    if (attributes.hasParagraphStyle()) {
        const ParagraphStyle p = attributes.paragraphStyle();
        put(VSParagraphAlignmentStyleAttribute, int(p.alignment()));
        put(VSParagraphBaseWritingDirectionStyleAttribute, int(p.baseWritingDirection()));
        put(VSParagraphLineBreakModeStyleAttribute, int(p.lineBreakMode()));
        put(VSParagraphFirstLineHeadIndentStyleAttribute, p.firstLineHeadIndent());
        put(VSParagraphHeadIndentStyleAttribute, p.headIndent());
        put(VSParagraphTailIndentStyleAttribute, p.tailIndent());
        put(VSParagraphSpacingStyleAttribute, p.paragraphSpacing());
        put(VSParagraphSpacingBeforeStyleAttribute, p.paragraphSpacingBefore());
        put(VSParagraphLineSpacingStyleAttribute, p.lineSpacing());
        put(VSParagraphMinimumLineHeightStyleAttribute, p.minimumLineHeight());
        put(VSParagraphMaximumLineHeightStyleAttribute, p.maximumLineHeight());
        put(VSParagraphLineHeightMultipleStyleAttribute, p.lineHeightMultiple());
        put(VSParagraphTabStopsStyleAttribute, QVariant::fromValue(p.tabStops()));
        put(VSParagraphDefaultTabIntervalStyleAttribute, p.defaultTabInterval());
    }
    return style;
}

// One line's height from the font's metrics, with the leading added because ascent and descent
// alone do not include it: 12 + 3 + 1 gives 16. No attribute map is applied.
double VSStyle::textHeightIgnoringLineSpacing() const
{
    const QFontMetricsF metrics(fontWithAttributeMap(nullptr));
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

// Adds the style's own line spacing to the font's height, so 16 with a spacing of 2 gives 18.
// Paragraph spacing and the minimum and maximum line heights do not enter into it.
double VSStyle::textHeight() const
{
    return textHeightIgnoringLineSpacing() + valueForAttribute(VSParagraphLineSpacingStyleAttribute).toDouble();
}
