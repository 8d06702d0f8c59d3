#include "Varn/Style/VSStyle.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleChange.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyleListener.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

using platform::Exception;
using platform::Ref;

namespace {
std::function<void(VSStyle &)> &removeLocalValuesReplacement()
{
    static std::function<void(VSStyle &)> replacement;
    return replacement;
}
} // namespace

VSStyle::VSStyle(VSStyleContext *context) : VSStyle(context, true)
{
}

VSStyle::VSStyle(VSStyleContext *context, const StyleList &cascadeStyles) : VSStyle(context, true)
{
    _setCascadeStyles(cascadeStyles);
}

VSStyle::VSStyle(VSStyleContext *context, bool retainsContext) : m_context(context)
{
    // Text runs hold styles, compared by identity; before any dictionary can
    // hold one, have them hash so, or every run's dictionary shares one bucket.
    static const bool registered = [] {
        platform::AttributeDictionary::registerValueHash(qMetaTypeId<Ref<VSStyle>>(), [](const void *value) {
            return qHash(static_cast<const Ref<VSStyle> *>(value)->get());
        });
        return true;
    }();
    Q_UNUSED(registered);
    if (retainsContext)
        m_contextRetainer = context;
}

VSStyle::~VSStyle()
{
    _unlinkInherited();
    _unlinkCascade();
    // Cell styles come and go with every drawing pass: only a style that
    // registered something pays for the search of the undo stacks.
    if (m_registeredUndo) {
        if (platform::UndoManager *um = undoManager())
            um->removeAllActionsWithTarget(this);
    }
}

VSStyleContext *VSStyle::context() const
{
    return m_context.get();
}

platform::UndoManager *VSStyle::undoManager() const
{
    VSStyleContext *ctx = context();
    return ctx ? ctx->undoManager() : nullptr;
}

VSStyleAttributeRegistry *VSStyle::registry() const
{
    VSStyleContext *ctx = context();
    return ctx ? ctx->registry() : VSStyleAttributeRegistry::sharedRegistry();
}

// ---- Resolution ----

const std::vector<VSStyle *> &VSStyle::resolutionOrder() const
{
    if (m_resolutionValid)
        return m_resolution;
    // Everything reachable, in precedence order, then each style kept at its
    // last place only: shared ancestors sink below all their descendants.
    std::vector<VSStyle *> sequence;
    sequence.push_back(const_cast<VSStyle *>(this));
    for (auto it = m_inheritedStyles.crbegin(); it != m_inheritedStyles.crend(); ++it) {
        const auto &r = (*it)->resolutionOrder();
        sequence.insert(sequence.end(), r.begin(), r.end());
    }
    for (const Ref<VSStyle> &style : m_cascadeStyles) {
        const auto &r = style->resolutionOrder();
        sequence.insert(sequence.end(), r.begin(), r.end());
    }
    std::vector<VSStyle *> reversed;
    reversed.reserve(sequence.size());
    if (sequence.size() <= 32) {
        // Cascades are short: a scan beats a hash set's node per style.
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
            if (std::find(reversed.begin(), reversed.end(), *it) == reversed.end())
                reversed.push_back(*it);
        }
    } else {
        std::unordered_set<VSStyle *> seen;
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
            if (seen.insert(*it).second)
                reversed.push_back(*it);
        }
    }
    m_resolution.assign(reversed.rbegin(), reversed.rend());
    m_resolutionValid = true;
    return m_resolution;
}

QVariant VSStyle::valueForAttributeKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    return attribute ? valueForAttribute(attribute) : QVariant();
}

QVariant VSStyle::localValueForAttribute(const VSStyleAttribute *attribute) const
{
    const QVariant *value = _localValue(attribute->index());
    return value ? *value : QVariant();
}

QVariant VSStyle::localValueForAttributeKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    return attribute ? localValueForAttribute(attribute) : QVariant();
}

bool VSStyle::definesAttributeLocally(const VSStyleAttribute *attribute) const
{
    return _localValue(attribute->index()) != nullptr;
}

VSStyle *VSStyle::associatedStyleDefiningAttributeKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    if (!attribute)
        return nullptr;
    for (VSStyle *style : resolutionOrder()) {
        if (style->_localValue(attribute->index()))
            return style;
    }
    return nullptr;
}

QStringList VSStyle::copyLocallyDefinedAttributeKeys() const
{
    QStringList keys;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes())
        keys.append(attribute->key());
    return keys;
}

QList<VSStyleAttribute *> VSStyle::locallyDefinedAttributes() const
{
    QList<VSStyleAttribute *> result;
    if (m_valueCount == 0)
        return result;
    VSStyleAttributeRegistry *reg = registry();
    VSStyleAttributeRegistry *shared = VSStyleAttributeRegistry::sharedRegistry();
    for (int i = 0; i < int(m_values.size()); ++i) {
        if (!m_values[i].isValid())
            continue;
        VSStyleAttribute *attribute = reg->attributeWithIndex(i);
        if (!attribute)
            attribute = shared->attributeWithIndex(i);
        if (attribute)
            result.append(attribute);
    }
    return result;
}

QStringList VSStyle::nonDefaultAttributeKeys() const
{
    std::vector<bool> defined;
    for (const VSStyle *style : resolutionOrder()) {
        if (defined.size() < style->m_values.size())
            defined.resize(style->m_values.size(), false);
        for (size_t i = 0; i < style->m_values.size(); ++i) {
            if (style->m_values[i].isValid())
                defined[i] = true;
        }
    }
    QStringList keys;
    VSStyleAttributeRegistry *reg = registry();
    for (size_t i = 0; i < defined.size(); ++i) {
        if (!defined[i])
            continue;
        const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i));
        if (attribute && !attribute->valuesEqual(valueForAttribute(attribute), attribute->defaultValue()))
            keys.append(attribute->key());
    }
    return keys;
}

// ---- Editing ----

QVariant VSStyle::_normalizedOrRaise(const VSStyleAttribute *attribute, const QVariant &value)
{
    if (!value.isValid())
        return {};
    QVariant normalized = attribute->normalizedValue(value);
    if (!normalized.isValid())
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Invalid value for the style attribute \"%1\"").arg(attribute->key()));
    return normalized;
}

const VSStyleAttribute *VSStyle::_attributeForKey(const QString &key) const
{
    const VSStyleAttribute *attribute = registry()->attributeWithKey(key);
    if (!attribute)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Unknown style attribute \"%1\"").arg(key));
    return attribute;
}

bool VSStyle::setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute)
{
    if (!attribute)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("A style attribute is required"));
    return _applyEdits({ValueEdit{attribute, _normalizedOrRaise(attribute, value)}}, nullptr);
}

bool VSStyle::setValueForAttributeKey(const QVariant &value, const QString &key)
{
    return setValueForAttribute(value, _attributeForKey(key));
}

void VSStyle::removeValuesForKeys(const QStringList &keys)
{
    std::vector<ValueEdit> edits;
    for (const QString &key : keys) {
        if (const VSStyleAttribute *attribute = registry()->attributeWithKey(key))
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::setInheritedStyles(const StyleList &styles)
{
    _applyEdits({}, &styles);
}

void VSStyle::setStyle(const VSStyle *other)
{
    if (!other || other == this) {
        if (!other)
            removeLocalValuesWithoutReplacement();
        return;
    }
    std::vector<ValueEdit> edits;
    const size_t count = std::max(m_values.size(), other->m_values.size());
    VSStyleAttributeRegistry *reg = registry();
    VSStyleAttributeRegistry *otherReg = other->registry();
    for (size_t i = 0; i < count; ++i) {
        const QVariant *mine = _localValue(int(i));
        const QVariant *theirs = other->_localValue(int(i));
        if (!mine && !theirs)
            continue;
        const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i));
        if (!attribute)
            attribute = otherReg->attributeWithIndex(int(i));
        if (attribute)
            edits.push_back(ValueEdit{attribute, theirs ? *theirs : QVariant()});
    }
    _applyEdits(std::move(edits), &other->m_inheritedStyles);
}

void VSStyle::mergeStyle(const VSStyle *other)
{
    mergeStyleOnlyMissingOnlyLocal(other, false, false);
}

void VSStyle::mergeStyleOnlyMissingOnlyLocal(const VSStyle *other, bool onlyMissing, bool onlyLocal)
{
    if (!other || other == this)
        return;
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : other->locallyDefinedAttributes()) {
        if (onlyMissing && definesAttributeLocally(attribute))
            continue;
        edits.push_back(ValueEdit{attribute, other->localValueForAttribute(attribute)});
    }
    StyleList inherited = m_inheritedStyles;
    if (!onlyLocal) {
        for (const Ref<VSStyle> &style : other->m_inheritedStyles) {
            if (!inherited.contains(style))
                inherited.append(style);
        }
    }
    _applyEdits(std::move(edits), &inherited);
}

void VSStyle::removeRedundantValues()
{
    // What the style takes without a local value is the first definer after
    // itself in its resolution order.
    const auto &order = resolutionOrder();
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes()) {
        QVariant inherited = attribute->defaultValue();
        for (size_t i = 1; i < order.size(); ++i) {
            if (const QVariant *value = order[i]->_localValue(attribute->index())) {
                inherited = *value;
                break;
            }
        }
        if (attribute->valuesEqual(localValueForAttribute(attribute), inherited))
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::removeAttributesBasedOnStyleComparison(const VSStyle *other, bool comparison)
{
    if (!other)
        return;
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes()) {
        const bool equal = attribute->valuesEqual(localValueForAttribute(attribute), other->valueForAttribute(attribute));
        if (equal == comparison)
            edits.push_back(ValueEdit{attribute, QVariant()});
    }
    _applyEdits(std::move(edits), nullptr);
}

void VSStyle::removeLocalValues()
{
    if (const auto &replacement = removeLocalValuesReplacement())
        replacement(*this);
    else
        removeLocalValuesWithoutReplacement();
}

void VSStyle::removeLocalValuesWithoutReplacement()
{
    std::vector<ValueEdit> edits;
    for (VSStyleAttribute *attribute : locallyDefinedAttributes())
        edits.push_back(ValueEdit{attribute, QVariant()});
    const StyleList none;
    _applyEdits(std::move(edits), &none);
}

void VSStyle::setRemoveLocalValuesReplacement(std::function<void(VSStyle &)> replacement)
{
    removeLocalValuesReplacement() = std::move(replacement);
}

Ref<VSStyle> VSStyle::createFlattenedStyle() const
{
    auto flat = platform::make<VSStyle>(context());
    for (const VSStyle *style : resolutionOrder()) {
        for (size_t i = 0; i < style->m_values.size(); ++i) {
            if (style->m_values[i].isValid() && !flat->_localValue(int(i)))
                flat->_storeLocalValue(int(i), style->m_values[i]);
        }
    }
    return flat;
}

Ref<VSStyle> VSStyle::copy() const
{
    auto style = platform::make<VSStyle>(context(), m_cascadeStyles);
    style->m_values = m_values;
    style->m_valueCount = m_valueCount;
    style->m_inheritedStyles = m_inheritedStyles;
    style->_linkInherited();
    style->_invalidateResolution();
    style->m_undoEnabled = m_undoEnabled;
    return style;
}

QList<VSStyle *> VSStyle::stylesInheritingThisStyle() const
{
    QList<VSStyle *> result;
    for (VSStyle *dependent : m_dependents) {
        if (dependent && !result.contains(dependent)
            && std::any_of(dependent->m_inheritedStyles.cbegin(), dependent->m_inheritedStyles.cend(),
                           [this](const Ref<VSStyle> &s) { return s.get() == this; }))
            result.append(dependent);
    }
    return result;
}

// ---- Influence ----

bool VSStyle::isInfluencedByStyle(const VSStyle *style) const
{
    if (!style)
        return false;
    auto *self = const_cast<VSStyle *>(this);
    return self->iterateAssociatedStylesIncludeRootRecursivelyContext(
               [style](VSStyle *s, void *) { return s == style ? 1 : 0; }, true, true, nullptr)
        != 0;
}

bool VSStyle::isInfluencedByAnyOfStyles(const StyleList &styles) const
{
    for (const Ref<VSStyle> &style : styles) {
        if (isInfluencedByStyle(style.get()))
            return true;
    }
    return false;
}

int VSStyle::iterateAssociatedStylesIncludeRootRecursivelyContext(const AssociatedStyleCallback &callback,
                                                                  bool includeRoot, bool recursively,
                                                                  void *context)
{
    if (includeRoot) {
        if (int answer = callback(this, context))
            return answer;
    }
    // Copies: a callback may edit the lists.
    const StyleList inherited = m_inheritedStyles;
    const StyleList cascade = m_cascadeStyles;
    for (const StyleList *list : {&inherited, &cascade}) {
        for (const Ref<VSStyle> &style : *list) {
            const int answer = recursively
                ? style->iterateAssociatedStylesIncludeRootRecursivelyContext(callback, true, true, context)
                : callback(style.get(), context);
            if (answer)
                return answer;
        }
    }
    return 0;
}

// ---- Owner, listeners, notifications ----

void VSStyle::setOwnerContainerKey(VSStyleOwner *owner, const QString &containerKey)
{
    m_owner = owner;
    m_containerKey = owner ? containerKey : QString();
}

void VSStyle::addListener(VSStyleListener *listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void VSStyle::removeListener(VSStyleListener *listener)
{
    // Listeners are kept once each. Searched from the back: a style many texts
    // listen to (a note column's) loses the latest first when an outline goes.
    const auto it = std::find(m_listeners.rbegin(), m_listeners.rend(), listener);
    if (it != m_listeners.rend())
        m_listeners.erase(std::next(it).base());
}

void VSStyle::enableChangeNotifications()
{
    if (m_changeNotificationsDisabled > 0)
        --m_changeNotificationsDisabled;
}

// ---- Cascade ----

void VSStyle::setCascadeStyle(VSStyle *style)
{
    StyleList styles;
    if (style)
        styles.append(Ref<VSStyle>(style));
    setCascadeStyles(styles);
}

void VSStyle::setCascadeStyles(const StyleList &styles)
{
    _setCascadeStyles(styles);
}

void VSStyle::_checkNoCycle(const StyleList &styles) const
{
    for (const Ref<VSStyle> &style : styles) {
        if (!style)
            Exception::raise(Exception::InvalidArgumentException, QStringLiteral("A style list holds no style"));
        const auto &order = style->resolutionOrder();
        if (std::find(order.begin(), order.end(), this) != order.end())
            Exception::raise(Exception::InvalidArgumentException,
                             QStringLiteral("A style cannot take values from itself"));
    }
}

// A column's style has a dependent per cell of the column: removal must not
// search or shift. A removed dependent leaves a hole, filled in by compaction
// once holes are the majority, which keeps the order dependents were added in.
quint32 VSStyle::_addDependent(VSStyle *style)
{
    m_dependents.push_back(style);
    return quint32(m_dependents.size() - 1);
}

void VSStyle::_removeDependentAt(quint32 slot)
{
    m_dependents[slot] = nullptr;
    ++m_dependentHoles;
    while (!m_dependents.empty() && !m_dependents.back()) {
        m_dependents.pop_back();
        --m_dependentHoles;
    }
    if (m_dependentHoles > 16 && m_dependentHoles * 2 > m_dependents.size()) {
        size_t kept = 0;
        for (size_t i = 0; i < m_dependents.size(); ++i) {
            VSStyle *dependent = m_dependents[i];
            if (!dependent)
                continue;
            if (i != kept) {
                dependent->_dependentSlotMoved(this, quint32(i), quint32(kept));
                m_dependents[kept] = dependent;
            }
            ++kept;
        }
        m_dependents.resize(kept);
        m_dependentHoles = 0;
    }
}

void VSStyle::_dependentSlotMoved(const VSStyle *parent, quint32 from, quint32 to)
{
    const qsizetype cascadeCount = m_cascadeStyles.size();
    for (size_t i = 0; i < m_parentSlots.size(); ++i) {
        const qsizetype n = qsizetype(i);
        const VSStyle *style = n < cascadeCount ? m_cascadeStyles[n].get() : m_inheritedStyles[n - cascadeCount].get();
        if (style == parent && m_parentSlots[i] == from) {
            m_parentSlots[i] = to;
            return;
        }
    }
}

// Slots: the cascade styles' first, then the inherited styles'.
void VSStyle::_linkCascade()
{
    std::vector<quint32> positions;
    positions.reserve(size_t(m_cascadeStyles.size()) + m_parentSlots.size());
    for (const Ref<VSStyle> &style : m_cascadeStyles)
        positions.push_back(style->_addDependent(this));
    positions.insert(positions.end(), m_parentSlots.begin(), m_parentSlots.end());
    m_parentSlots = std::move(positions);
}

void VSStyle::_unlinkCascade()
{
    const size_t count = std::min(size_t(m_cascadeStyles.size()), m_parentSlots.size());
    for (size_t i = 0; i < count; ++i)
        m_cascadeStyles[qsizetype(i)]->_removeDependentAt(m_parentSlots[i]);
    m_parentSlots.erase(m_parentSlots.begin(), m_parentSlots.begin() + qsizetype(count));
}

void VSStyle::_linkInherited()
{
    for (const Ref<VSStyle> &style : m_inheritedStyles)
        m_parentSlots.push_back(style->_addDependent(this));
}

void VSStyle::_unlinkInherited()
{
    const size_t cascadeCount = size_t(m_cascadeStyles.size());
    for (size_t i = cascadeCount; i < m_parentSlots.size(); ++i)
        m_inheritedStyles[qsizetype(i - cascadeCount)]->_removeDependentAt(m_parentSlots[i]);
    m_parentSlots.resize(std::min(cascadeCount, m_parentSlots.size()));
}

void VSStyle::_collectDependents(std::vector<Ref<VSStyle>> &out) const
{
    std::unordered_set<const VSStyle *> seen{this};
    std::vector<const VSStyle *> queue{this};
    for (size_t i = 0; i < queue.size(); ++i) {
        for (VSStyle *dependent : queue[i]->m_dependents) {
            if (dependent && seen.insert(dependent).second) {
                queue.push_back(dependent);
                out.emplace_back(dependent);
            }
        }
    }
}

void VSStyle::_invalidateResolution()
{
    if (m_dependents.empty()) {
        m_resolutionValid = false; // nothing takes values from it (every fresh style)
        return;
    }
    std::unordered_set<VSStyle *> seen{this};
    std::vector<VSStyle *> queue{this};
    for (size_t i = 0; i < queue.size(); ++i) {
        queue[i]->m_resolutionValid = false;
        for (VSStyle *dependent : queue[i]->m_dependents) {
            if (dependent && seen.insert(dependent).second)
                queue.push_back(dependent);
        }
    }
}

void VSStyle::_storeLocalValue(int index, const QVariant &value)
{
    if (index >= int(m_values.size())) {
        if (!value.isValid())
            return;
        m_values.resize(index + 1);
    }
    const bool had = m_values[index].isValid();
    m_values[index] = value;
    m_valueCount += int(value.isValid()) - int(had);
}

namespace {

// The styles told of one change, with the effective values before it.
struct Notice {
    Ref<VSStyle> style;
    std::vector<QVariant> oldValues;
};

bool hasNoticeTargets(const VSStyle *style)
{
    return style->changeNotificationsEnabled();
}

void sendWill(VSStyle *style, VSStyle *instigator, const std::vector<VSStyleListener *> &listeners, VSStyleOwner *owner)
{
    if (owner)
        owner->styleWillChangeInstigator(style, instigator);
    for (VSStyleListener *listener : listeners)
        listener->styleWillChangeInstigator(style, instigator);
}

} // namespace

// One edit of local values and/or inherited styles, with undo and notices.
bool VSStyle::_applyEdits(std::vector<ValueEdit> edits, const StyleList *newInheritedStyles)
{
    // Keep only what changes.
    std::vector<ValueEdit> changes;
    for (ValueEdit &edit : edits) {
        const QVariant *current = _localValue(edit.attribute->index());
        const bool same = current ? (edit.value.isValid() && edit.attribute->valuesEqual(*current, edit.value))
                                  : !edit.value.isValid();
        if (!same && std::none_of(changes.begin(), changes.end(),
                                  [&](const ValueEdit &e) { return e.attribute == edit.attribute; }))
            changes.push_back(std::move(edit));
    }
    const bool inheritedChanged = newInheritedStyles && *newInheritedStyles != m_inheritedStyles;
    if (changes.empty() && !inheritedChanged)
        return false;
    if (inheritedChanged)
        _checkNoCycle(*newInheritedStyles);

    // The attributes whose effective values may move.
    std::vector<const VSStyleAttribute *> candidates;
    for (const ValueEdit &edit : changes)
        candidates.push_back(edit.attribute);
    if (inheritedChanged) {
        std::vector<bool> seen;
        for (const ValueEdit &edit : changes) {
            if (int(seen.size()) <= edit.attribute->index())
                seen.resize(edit.attribute->index() + 1, false);
            seen[edit.attribute->index()] = true;
        }
        for (const StyleList *list : std::initializer_list<const StyleList *>{&m_inheritedStyles, newInheritedStyles}) {
            for (const Ref<VSStyle> &inherited : *list) {
                for (const VSStyle *style : inherited->resolutionOrder()) {
                    for (VSStyleAttribute *attribute : style->locallyDefinedAttributes()) {
                        if (int(seen.size()) <= attribute->index())
                            seen.resize(attribute->index() + 1, false);
                        if (!seen[attribute->index()]) {
                            seen[attribute->index()] = true;
                            candidates.push_back(attribute);
                        }
                    }
                }
            }
        }
    }

    Ref<VSStyle> protect(this);
    std::vector<Notice> notices;
    if (changeNotificationsEnabled()) {
        std::vector<Ref<VSStyle>> affected{Ref<VSStyle>(this)};
        std::vector<Ref<VSStyle>> dependents;
        _collectDependents(dependents);
        for (Ref<VSStyle> &dependent : dependents) {
            if (!hasNoticeTargets(dependent.get()))
                continue;
            bool reached = inheritedChanged;
            // A value edit reaches a dependent only where nothing ranked above
            // this style defines the attribute.
            for (size_t c = 0; !reached && c < candidates.size(); ++c) {
                for (const VSStyle *style : dependent->resolutionOrder()) {
                    if (style == this) {
                        reached = true;
                        break;
                    }
                    if (style->_localValue(candidates[c]->index()))
                        break;
                }
            }
            if (reached)
                affected.push_back(std::move(dependent));
        }
        for (Ref<VSStyle> &style : affected) {
            Notice notice{style, {}};
            notice.oldValues.reserve(candidates.size());
            for (const VSStyleAttribute *attribute : candidates)
                notice.oldValues.push_back(style->valueForAttribute(attribute));
            notices.push_back(std::move(notice));
        }
        for (const Notice &notice : notices)
            sendWill(notice.style.get(), this, notice.style->m_listeners, notice.style->m_owner);
    }

    // The inverse, registered before the change as the platform does.
    platform::UndoManager *um = m_undoEnabled ? undoManager() : nullptr;
    if (um && um->isUndoRegistrationEnabled()) {
        std::vector<ValueEdit> inverse;
        for (const ValueEdit &edit : changes)
            inverse.push_back(ValueEdit{edit.attribute, localValueForAttribute(edit.attribute)});
        std::optional<StyleList> oldInherited;
        if (inheritedChanged)
            oldInherited = m_inheritedStyles;
        um->registerUndo<VSStyle>(this, [inverse = std::move(inverse), oldInherited](VSStyle &style) {
            style._applyEdits(inverse, oldInherited ? &*oldInherited : nullptr);
        });
        m_registeredUndo = true;
    }

    for (const ValueEdit &edit : changes)
        _storeLocalValue(edit.attribute->index(), edit.value);
    if (inheritedChanged) {
        const StyleList newList = *newInheritedStyles; // the argument may alias a list we change
        _unlinkInherited();
        m_inheritedStyles = newList;
        _linkInherited();
        _invalidateResolution();
    }

    for (const Notice &notice : notices) {
        VSStyleChange change(this);
        const bool isInstigator = notice.style.get() == this;
        for (size_t c = 0; c < candidates.size(); ++c) {
            QVariant newValue = notice.style->valueForAttribute(candidates[c]);
            const bool localEdit = isInstigator && c < changes.size();
            if (localEdit || !candidates[c]->valuesEqual(notice.oldValues[c], newValue))
                change.addEntry(candidates[c], notice.oldValues[c], newValue);
        }
        VSStyle *style = notice.style.get();
        if (style->m_owner)
            style->m_owner->styleDidChange(style, change);
        const auto listeners = style->m_listeners; // a listener may remove itself
        for (VSStyleListener *listener : listeners)
            listener->styleDidChange(style, change);
    }
    return true;
}

void VSStyle::_setCascadeStyles(const StyleList &styles)
{
    if (styles == m_cascadeStyles)
        return;
    _checkNoCycle(styles);
    const StyleList newList = styles;

    std::vector<const VSStyleAttribute *> candidates;
    std::vector<Notice> notices;
    Ref<VSStyle> protect(this);
    // A style nobody hears (no owner, listener or dependent: a style being
    // made) has no notices to work out.
    const bool heard = m_owner || !m_listeners.empty() || !m_dependents.empty();
    if (heard && changeNotificationsEnabled()) {
        std::vector<bool> seen;
        VSStyleAttributeRegistry *reg = registry();
        for (const StyleList *list : std::initializer_list<const StyleList *>{&m_cascadeStyles, &newList}) {
            for (const Ref<VSStyle> &cascade : *list) {
                for (const VSStyle *style : cascade->resolutionOrder()) {
                    for (size_t i = 0; i < style->m_values.size(); ++i) {
                        if (!style->m_values[i].isValid())
                            continue;
                        if (seen.size() <= i)
                            seen.resize(i + 1, false);
                        if (seen[i])
                            continue;
                        seen[i] = true;
                        if (const VSStyleAttribute *attribute = reg->attributeWithIndex(int(i)))
                            candidates.push_back(attribute);
                    }
                }
            }
        }
        std::vector<Ref<VSStyle>> affected{Ref<VSStyle>(this)};
        _collectDependents(affected);
        for (Ref<VSStyle> &style : affected) {
            if (!hasNoticeTargets(style.get()))
                continue;
            Notice notice{style, {}};
            for (const VSStyleAttribute *attribute : candidates)
                notice.oldValues.push_back(style->valueForAttribute(attribute));
            notices.push_back(std::move(notice));
        }
        for (const Notice &notice : notices)
            sendWill(notice.style.get(), this, notice.style->m_listeners, notice.style->m_owner);
    }

    _unlinkCascade();
    m_cascadeStyles = newList;
    _linkCascade();
    _invalidateResolution();

    for (const Notice &notice : notices) {
        VSStyleChange change(this);
        for (size_t c = 0; c < candidates.size(); ++c) {
            QVariant newValue = notice.style->valueForAttribute(candidates[c]);
            if (!candidates[c]->valuesEqual(notice.oldValues[c], newValue))
                change.addEntry(candidates[c], notice.oldValues[c], newValue);
        }
        VSStyle *style = notice.style.get();
        if (style->m_owner)
            style->m_owner->styleDidChange(style, change);
        const auto listeners = style->m_listeners;
        for (VSStyleListener *listener : listeners)
            listener->styleDidChange(style, change);
    }
}
