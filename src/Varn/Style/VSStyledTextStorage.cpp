#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSNewStyleListener.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSAttributeMap.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextAttributesMemo.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <mutex>
#include <algorithm>
#include <vector>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Range;
using platform::Ref;

const QString VSStyleAttributeName = QStringLiteral("VSStyle");

namespace {

// The attributes a style gives; a run keeps the others (links, attachments, ...).
const QStringList &displayAttributeNames()
{
    using namespace platform;
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QStringList &names = *new QStringList{
        FontFamilyAttributeName, FontSizeAttributeName, FontWeightAttributeName, FontItalicAttributeName,
        FontFixedPitchAttributeName, ForegroundColorAttributeName, BackgroundColorAttributeName,
        UnderlineStyleAttributeName, UnderlineColorAttributeName, StrikethroughStyleAttributeName,
        StrikethroughColorAttributeName, BaselineOffsetAttributeName, SuperscriptAttributeName,
        KernAttributeName, LigatureAttributeName, ObliquenessAttributeName, ExpansionAttributeName,
        StrokeWidthAttributeName, StrokeColorAttributeName, ShadowAttributeName, ParagraphStyleAttributeName,
    };
    return names;
}

// Runs whose style holds nothing of its own (no values, no named styles) all
// carry this one marker: their look is the base style's, so their attribute
// dictionary is the same for every text of one look and is shared through
// interning. A style of its own per plain run (and with it a dictionary per
// text, since the dictionary names the style) was most of a plain text's cost.
VSStyle *plainRunMarker()
{
    static Ref<VSStyle> *const marker = new Ref<VSStyle>(platform::make<VSStyle>(nullptr)); // kept for the process
    return marker->get();
}

bool sameLocalValues(const VSStyle *a, const VSStyle *b);
size_t localValuesHash(const VSStyle *style);

// In the same way a run whose style holds local values only carries one
// process-wide style for those values (no context, no cascade, never
// changed), so the bold word of a hundred thousand texts over one base style
// has one dictionary and no style per text. A style of its own per styled
// run, and with it a dictionary of its own, was most of a rich text's cost.
// Kept for the process: a look is a few values, and looks are few.
struct SharedRunStyles {
    std::mutex mutex;
    QMultiHash<size_t, VSStyle *> byValues;
    QSet<const VSStyle *> members;
};

SharedRunStyles &sharedRunStyles()
{
    static auto *const styles = new SharedRunStyles; // never destroyed, as the marker
    return *styles;
}

bool isSharedRunStyle(const VSStyle *style)
{
    if (!style || style->context() || !style->cascadeStyles().isEmpty())
        return false;
    SharedRunStyles &shared = sharedRunStyles();
    std::lock_guard lock(shared.mutex);
    return shared.members.contains(style);
}

// Null for a style that cannot be shared: one inheriting named styles, which belong to one context.
VSStyle *sharedRunStyleFor(const VSStyle *style)
{
    if (!style->inheritedStyles().isEmpty())
        return nullptr;
    const size_t hash = localValuesHash(style);
    SharedRunStyles &shared = sharedRunStyles();
    std::lock_guard lock(shared.mutex);
    for (auto it = shared.byValues.constFind(hash); it != shared.byValues.constEnd() && it.key() == hash; ++it) {
        if (sameLocalValues(it.value(), style))
            return it.value();
    }
    Ref<VSStyle> made = platform::make<VSStyle>(nullptr);
    made->setStyle(style);
    made->disableUndo();
    VSStyle *kept = made.get();
    kept->retain();
    shared.byValues.insert(hash, kept);
    shared.members.insert(kept);
    return kept;
}

VSStyle *styleOf(const AttributeDictionary &attributes)
{
    // Found in place: a copy of the value would copy and release the style's reference.
    const auto *end = attributes.end();
    const auto *entry = std::lower_bound(attributes.begin(), end, VSStyleAttributeName,
                                         [](const AttributeDictionary::Entry &e, const QString &key) { return e.first < key; });
    if (entry == end || entry->first != VSStyleAttributeName)
        return nullptr;
    const QVariant &v = entry->second;
    // Asked for every run of every text: the type the runs hold read without a conversion.
    if (v.metaType() == QMetaType::fromType<Ref<VSStyle>>())
        return static_cast<const Ref<VSStyle> *>(v.constData())->get();
    return v.canConvert<Ref<VSStyle>>() ? v.value<Ref<VSStyle>>().get() : nullptr;
}

bool sameLocalValues(const VSStyle *a, const VSStyle *b)
{
    if (a->inheritedStyles() != b->inheritedStyles())
        return false;
    // Attributes rather than their keys: asked for every styled run read,
    // the key lists and look-ups by key were most of matching a run's style.
    const QList<VSStyleAttribute *> aAttributes = a->locallyDefinedAttributes();
    const QList<VSStyleAttribute *> bAttributes = b->locallyDefinedAttributes();
    if (aAttributes.size() != bAttributes.size())
        return false;
    for (qsizetype i = 0; i < aAttributes.size(); ++i) {
        const VSStyleAttribute *aAttribute = aAttributes[i];
        const VSStyleAttribute *bAttribute = bAttributes[i];
        if (aAttribute != bAttribute && aAttribute->key() != bAttribute->key())
            return false;
        if (a->localValueForAttribute(aAttribute) != b->localValueForAttribute(bAttribute))
            return false;
    }
    return true;
}

// Equal local values hash alike; values whose text form says nothing (offsets,
// tab stops) only widen a bucket, which sameLocalValues then decides.
size_t localValuesHash(const VSStyle *style)
{
    size_t hash = qHash(style->inheritedStyles().size());
    for (const VSStyleAttribute *attribute : style->locallyDefinedAttributes()) {
        const QVariant value = style->localValueForAttribute(attribute);
        hash = hash * 31 + size_t(attribute->index());
        hash = hash * 31 + qHash(value.canConvert<QString>() ? value.toString() : QString());
    }
    return hash;
}

struct Run {
    AttributeDictionary attributes;
    Range range;
};

// A pass mostly meets one run: no table for it.
using Runs = QVarLengthArray<Run, 2>;

Runs runsInRange(const AttributedString &string, Range range)
{
    Runs runs;
    if (range.length == 0)
        return runs;
    string.enumerateAttributesInRange(range, [&](const AttributeDictionary &a, Range r, bool &) {
        runs.push_back(Run{a, r});
    });
    return runs;
}

} // namespace

VSStyledTextStorage::VSStyledTextStorage(const QString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap)
    : m_baseStyle(baseStyle ? Ref<VSStyle>(baseStyle) : platform::make<VSStyle>(nullptr)),
      m_attributeMap(attributeMap)
{
    {
        const VSNewStyleListener fresh(this);
        m_baseStyle->addListener(this);
    }
    // Every cell read is one plain run: it takes what a pass would give it
    // (the base style's attributes and the plain mark), without the pass.
    if (string.contains(QChar(platform::AttachmentCharacter)))
        setAttributedString(AttributedString(string));
    else
        setInitialContents(string, _plainRunAttributes());
}

VSStyledTextStorage::VSStyledTextStorage(const AttributedString &string, VSStyle *baseStyle,
                                         VSAttributeMap *attributeMap)
    : m_baseStyle(baseStyle ? Ref<VSStyle>(baseStyle) : platform::make<VSStyle>(nullptr)),
      m_attributeMap(attributeMap)
{
    {
        const VSNewStyleListener fresh(this);
        m_baseStyle->addListener(this);
    }
    // One run carrying nothing (every plain text a file holds) takes what a
    // pass would give it, as above; anything else goes through a pass, which
    // gives every run its style and attributes.
    if (string.runCount() == 1 && string.attributesAtIndex(0).isEmpty() &&
        !string.string().contains(QChar(platform::AttachmentCharacter)))
        setInitialContents(string.string(), _plainRunAttributes());
    else
        setAttributedString(string);
}

VSStyledTextStorage::~VSStyledTextStorage()
{
    m_baseStyle->removeListener(this);
}

void VSStyledTextStorage::setBaseStyle(VSStyle *baseStyle)
{
    Ref<VSStyle> style = baseStyle ? Ref<VSStyle>(baseStyle) : platform::make<VSStyle>(nullptr);
    if (style == m_baseStyle)
        return;
    m_baseStyle->removeListener(this);
    m_baseStyle = style;
    m_baseStyle->addListener(this);
    m_askedRunStyles.reset();
    _refreshDisplayAttributes();
}

void VSStyledTextStorage::setEquivalentBaseStyle(VSStyle *baseStyle)
{
    // Runs with styles of their own cascade from the base: those are rebased by a full pass.
    // Shared run styles cascade from nothing: what they show stays as it is.
    bool plain = baseStyle && baseStyle != m_baseStyle.get();
    if (plain) {
        for (const Run &run : runsInRange(attributedString(), Range(0, length()))) {
            const VSStyle *style = styleOf(run.attributes);
            if (style != plainRunMarker() && !isSharedRunStyle(style)) {
                plain = false;
                break;
            }
        }
    }
    if (!plain) {
        setBaseStyle(baseStyle);
        return;
    }
    m_baseStyle->removeListener(this);
    m_baseStyle = Ref<VSStyle>(baseStyle);
    m_baseStyle->addListener(this);
    m_askedRunStyles.reset();
}

Ref<VSStyle> VSStyledTextStorage::styleAtIndex(qsizetype index, Range *effectiveRange) const
{
    const QVariant v = attributeAtIndex(VSStyleAttributeName, index, effectiveRange);
    return styleForRunAttributeValue(v);
}

VSStyle *VSStyledTextStorage::_runStyleAtIndex(qsizetype index, Range *effectiveRange) const
{
    return styleOf(attributesAtIndex(index, effectiveRange));
}

Ref<VSStyle> VSStyledTextStorage::styleForRunAttributeValue(const QVariant &value) const
{
    Ref<VSStyle> style = value.canConvert<Ref<VSStyle>>() ? value.value<Ref<VSStyle>>() : Ref<VSStyle>();
    if (style.get() != plainRunMarker() && !isSharedRunStyle(style.get()))
        return style;
    // Asked for, a plain or shared run shows as a style of this text holding
    // the run's values and cascading from the base style, the same object
    // for every run of that look in the text.
    if (!m_askedRunStyles)
        m_askedRunStyles = std::make_unique<std::vector<std::pair<const VSStyle *, Ref<VSStyle>>>>();
    for (const auto &[shared, own] : *m_askedRunStyles)
        if (shared == style.get())
            return own;
    Ref<VSStyle> own = platform::make<VSStyle>(m_baseStyle->context());
    if (style.get() != plainRunMarker())
        own->setStyle(style.get());
    own->setCascadeStyle(m_baseStyle.get());
    m_askedRunStyles->emplace_back(style.get(), own);
    return own;
}

void VSStyledTextStorage::setStyleRange(const VSStyle *style, Range range)
{
    _applyStyles(range, [style](VSStyle *) { return Ref<VSStyle>(const_cast<VSStyle *>(style)); });
}

void VSStyledTextStorage::setValueForAttributeRange(const QVariant &value, const VSStyleAttribute *attribute,
                                                    Range range)
{
    _applyStyles(range, [&](VSStyle *old) {
        Ref<VSStyle> changed = platform::make<VSStyle>(m_baseStyle->context());
        if (old)
            changed->setStyle(old);
        changed->setValueForAttribute(value, attribute);
        return changed;
    });
}

Ref<VSStyle> VSStyledTextStorage::createFullRangeStyle() const
{
    if (length() == 0)
        return {};
    Ref<VSStyle> result;
    const VSStyle *previous = nullptr;
    for (const Run &run : runsInRange(attributedString(), Range(0, length()))) {
        const VSStyle *style = styleOf(run.attributes);
        if (!style || style == previous)
            continue;
        previous = style;
        if (!result) {
            result = platform::make<VSStyle>(m_baseStyle->context());
            result->setStyle(style);
            continue;
        }
        QStringList differing;
        for (const QString &key : result->copyLocallyDefinedAttributeKeys()) {
            if (result->localValueForAttributeKey(key) != style->localValueForAttributeKey(key))
                differing.append(key);
        }
        if (!differing.isEmpty())
            result->removeValuesForKeys(differing);
        if (!result->inheritedStyles().isEmpty() && result->inheritedStyles() != style->inheritedStyles())
            result->setInheritedStyles({});
    }
    return result;
}

bool VSStyledTextStorage::hasOnlyPlainRuns() const
{
    // Asked once for each text set while a file is read: run by run in place,
    // without the snapshot and the callback an enumeration makes.
    const platform::AttributedString &string = attributedString();
    for (qsizetype index = 0, end = string.length(); index < end;) {
        Range run;
        const VSStyle *style = styleOf(string.attributesAtIndex(index, &run));
        if (style && style != plainRunMarker() && !style->isEmpty())
            return false;
        index = run.end();
    }
    return true;
}

Ref<VSStyledTextStorage> VSStyledTextStorage::createStyledSubstringFromRange(Range range) const
{
    return platform::make<VSStyledTextStorage>(attributedSubstringFromRange(range), m_baseStyle.get(),
                                               m_attributeMap.get());
}

AttributeDictionary VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(const VSStyle *style,
                                                                                   const VSAttributeMap *attributeMap)
{
    return style ? style->createTextAttributesWithAttributeMap(attributeMap) : AttributeDictionary();
}

Ref<VSStyle> VSStyledTextStorage::_canonicalStyle(const VSStyle *style, CanonicalIndex &index) const
{
    if (style->isEmpty())
        return Ref<VSStyle>(plainRunMarker());
    if (VSStyle *shared = sharedRunStyleFor(style))
        return Ref<VSStyle>(shared);
    if (!index.built) {
        index.built = true;
        QSet<VSStyle *> seen;
        for (const Run &run : runsInRange(attributedString(), Range(0, length()))) {
            VSStyle *existing = styleOf(run.attributes);
            if (existing && existing->cascadeStyles().size() == 1 && existing->cascadeStyles().front() == m_baseStyle
                && !seen.contains(existing)) {
                seen.insert(existing);
                index.styles.insert(localValuesHash(existing), existing);
                index.made.push_back(Ref<VSStyle>(existing)); // a pass may take it off its last run
            }
        }
    }
    const size_t hash = localValuesHash(style);
    for (auto it = index.styles.constFind(hash); it != index.styles.constEnd() && it.key() == hash; ++it) {
        if (sameLocalValues(it.value(), style))
            return Ref<VSStyle>(it.value());
    }
    Ref<VSStyle> fresh = platform::make<VSStyle>(m_baseStyle->context());
    fresh->setStyle(style);
    fresh->setCascadeStyle(m_baseStyle.get());
    index.styles.insert(hash, fresh.get());
    index.made.push_back(fresh);
    return fresh;
}

AttributeDictionary VSStyledTextStorage::_plainRunAttributes() const
{
    // The same for every plain text of one base style: kept with the style's own.
    static const QVariant *const marker = new QVariant(QVariant::fromValue(Ref<VSStyle>(plainRunMarker())));
    return m_baseStyle->createMarkedTextAttributesWithAttributeMap(m_attributeMap.get(), marker, VSStyleAttributeName,
                                                                   *marker);
}

AttributeDictionary VSStyledTextStorage::_attributesWithStyle(const AttributeDictionary &old, VSStyle *style,
                                                              CanonicalIndex &index) const
{
    // What the style gives (its run style included) is made once per style
    // and pass; the run keeps its other attributes. One new dictionary at
    // most: a run that has only style-given attributes takes the cached one.
    const AttributeDictionary *cached = nullptr;
    for (const auto &entry : index.fewDisplayAttributes) {
        if (entry.first == style) {
            cached = &entry.second;
            break;
        }
    }
    if (!cached) {
        if (auto it = index.moreDisplayAttributes.constFind(style); it != index.moreDisplayAttributes.constEnd())
            cached = &*it;
    }
    if (!cached) {
        AttributeDictionary given;
        if (style == plainRunMarker()) {
            given = _plainRunAttributes();
        } else if (isSharedRunStyle(style)) {
            const QVariant mark = QVariant::fromValue(Ref<VSStyle>(style));
            given = VSMarkedTextAttributesUnderStyle(m_baseStyle.get(), style, m_attributeMap.get(), style,
                                                     VSStyleAttributeName, mark);
        } else {
            given = createTextAttributesFromStyleAttributeMap(style, m_attributeMap.get());
            given.setValue(VSStyleAttributeName, QVariant::fromValue(Ref<VSStyle>(style)));
        }
        constexpr qsizetype FewStyles = 8; // past these, a table: long texts of many styles
        if (index.fewDisplayAttributes.size() < FewStyles) {
            index.fewDisplayAttributes.append({style, given});
            cached = &index.fewDisplayAttributes.back().second;
        } else {
            cached = &*index.moreDisplayAttributes.insert(style, given);
        }
    }
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QSet<QString> &replaced = *new QSet<QString>([] {
        QSet<QString> names(displayAttributeNames().begin(), displayAttributeNames().end());
        names.insert(VSStyleAttributeName);
        return names;
    }());
    bool keepsAll = true;
    bool keepsAny = false;
    for (const AttributeDictionary::Entry &entry : old) {
        const bool drop = replaced.contains(entry.first);
        keepsAll = keepsAll && !drop;
        keepsAny = keepsAny || !drop;
    }
    AttributeDictionary result;
    if (keepsAll) {
        result = old;
    } else if (keepsAny) {
        QVariantMap kept;
        for (const AttributeDictionary::Entry &entry : old)
            if (!replaced.contains(entry.first))
                kept.insert(entry.first, entry.second);
        result = AttributeDictionary(kept);
    }
    return result.mergedWith(*cached);
}

void VSStyledTextStorage::_applyStyles(Range range, const std::function<Ref<VSStyle>(VSStyle *)> &transform)
{
    if (range.length == 0)
        return;
    QHash<VSStyle *, Ref<VSStyle>> replaced; // old run style -> its replacement, so equal runs stay one style
    CanonicalIndex index;
    beginEditing();
    for (const Run &run : runsInRange(attributedString(), range)) {
        VSStyle *old = styleOf(run.attributes);
        Ref<VSStyle> style = replaced.value(old);
        if (!style) {
            style = _canonicalStyle(transform(old).get(), index);
            replaced.insert(old, style);
        }
        const AttributeDictionary want = _attributesWithStyle(run.attributes, style.get(), index);
        if (!(want == run.attributes))
            setAttributesRange(want, run.range);
    }
    endEditing();
}

void VSStyledTextStorage::fixAttributesInRange(Range range)
{
    platform::TextStorage::fixAttributesInRange(range);
    // Every run of the edited range gets a style of this storage (characters
    // from elsewhere bring theirs or plain attributes) and the attributes its
    // style gives now: a replayed edit may bring back attributes computed
    // from an older base style.
    QHash<VSStyle *, Ref<VSStyle>> rebased;
    CanonicalIndex index;
    for (const Run &run : runsInRange(attributedString(), range)) {
        VSStyle *style = styleOf(run.attributes);
        Ref<VSStyle> own(style);
        if ((!style && run.attributes.isEmpty()) || (style && style->isEmpty())) {
            own = Ref<VSStyle>(plainRunMarker()); // nothing of its own: no style to make
        } else if (isSharedRunStyle(style)) {
            // Good in any text: only what it gives is worked out again.
        } else if (!style || style->cascadeStyles().size() != 1 || style->cascadeStyles().front() != m_baseStyle) {
            own = rebased.value(style);
            // Attributes from elsewhere: their look over this base may have been worked out for another text.
            const bool foreign = !style && !run.attributes.contains(platform::AttachmentAttributeName);
            if (!own && foreign)
                own = Ref<VSStyle>(VSKeptRunStyleForAttributes(m_baseStyle.get(), m_attributeMap.get(), run.attributes));
            if (!own) {
                const quint64 generation = VSStyle::valuesGeneration();
                Ref<VSStyle> source(style);
                if (!source) {
                    source = VSStyle::createStyleFromTextAttributesContextAttributeMap(
                        run.attributes, m_baseStyle->context(), m_attributeMap.get());
                    source->removeAttributesBasedOnStyleComparison(m_baseStyle.get(), true);
                }
                own = _canonicalStyle(source.get(), index);
                if (style)
                    rebased.insert(style, own);
                else if (foreign && (own.get() == plainRunMarker() || isSharedRunStyle(own.get())))
                    VSKeepRunStyleForAttributes(m_baseStyle.get(), m_attributeMap.get(), run.attributes, own.get(),
                                                generation);
            }
        }
        const AttributeDictionary want = _attributesWithStyle(run.attributes, own.get(), index);
        if (!(want == run.attributes))
            setAttributesRange(want, run.range);
    }
}

namespace {
// The texts refreshing now, innermost last: held on the thread for the
// refresh rather than in every text (a model holds many).
thread_local std::vector<const VSStyledTextStorage *> t_refreshing;
} // namespace

bool VSStyledTextStorage::isRefreshingDisplayAttributes() const
{
    return std::find(t_refreshing.rbegin(), t_refreshing.rend(), this) != t_refreshing.rend();
}

void VSStyledTextStorage::_refreshDisplayAttributes()
{
    if (length() == 0)
        return;
    // Derived from the base style, whose own changes are what undo replays.
    platform::UndoManager::DisabledRegistration off(undoManager());
    t_refreshing.push_back(this);
    struct Unlist {
        ~Unlist() { t_refreshing.pop_back(); }
    } unlist;
    beginEditing();
    editedRangeChangeInLength(EditedAttributes, Range(0, length()), 0);
    endEditing();
}

void VSStyledTextStorage::styleWillChangeInstigator(VSStyle *, VSStyle *) {}

void VSStyledTextStorage::styleDidChange(VSStyle *, const VSStyleChange &)
{
    _refreshDisplayAttributes();
}
