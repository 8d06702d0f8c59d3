/*
 * Lifts what a list of styles has in common into one receiving style. Shared leading inherited
 * styles move first, then local attribute values that are equal in the whole list. Whatever moves
 * is removed from the styles, so they end up holding their differences. The order matters, because
 * the attribute pass skips keys that a remaining inherited style defines.
 */
#include "Extensions/VSStyleExtensions.h"

#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"

using platform::Ref;

namespace {

bool takesFromInheritedStyles(const VSStyle *style, const QString &key)
{
    for (const Ref<VSStyle> &inherited : style->inheritedStyles()) {
        if (inherited->associatedStyleDefiningAttributeKey(key))
            return true;
    }
    return false;
}

bool sameFirstInheritedStyle(const VSStyle::StyleList &styles)
{
    VSStyle *first = nullptr;
    for (const Ref<VSStyle> &style : styles) {
        if (style->inheritedStyles().isEmpty())
            return false;
        VSStyle *candidate = style->inheritedStyles().constFirst().get();
        if (first && candidate != first)
            return false;
        first = candidate;
    }
    return first != nullptr;
}

void moveCommonInheritedStyles(VSStyle *receiver, const VSStyle::StyleList &styles)
{
    // Each round takes one entry from each style's list, so the loop ends. Lists A, B and A, C
    // move A to the receiver, then stop at B against C.
    while (sameFirstInheritedStyle(styles)) {
        const Ref<VSStyle> named = styles.constFirst()->inheritedStyles().constFirst();
        VSStyle::StyleList own = receiver->inheritedStyles();
        // An earlier entry for the same style is dropped, so it appears once, at the end.
        own.removeIf([&](const Ref<VSStyle> &each) { return each.get() == named.get(); });
        own.append(named);
        receiver->setInheritedStyles(own);
        for (const Ref<VSStyle> &style : styles) {
            VSStyle::StyleList rest = style->inheritedStyles();
            rest.removeFirst();
            style->setInheritedStyles(rest);
        }
        // The named style now speaks for these keys; the receiver's own values would hide it.
        receiver->removeValuesForKeys(named->nonDefaultAttributeKeys());
    }
}

} // namespace

bool ext::mergeCommonFeaturesOfStyles(VSStyle *receiver, const VSStyle::StyleList &styles)
{
    if (!receiver || styles.isEmpty())
        return false;
    moveCommonInheritedStyles(receiver, styles);
    const VSStyle *first = styles.constFirst().get();
    if (!first->hasLocallyDefinedAttributeKeys())
        return false;
    QStringList common;
    // A key common to the whole list must be in the first style, so its keys suffice as
    // candidates.
    for (const QString &key : first->copyLocallyDefinedAttributeKeys()) {
        if (takesFromInheritedStyles(first, key))
            continue;
        // A key the registry does not know cannot be compared, so it stays where it is.
        const VSStyleAttribute *attribute = first->registry()->attributeWithKey(key);
        const QVariant value = first->localValueForAttributeKey(key);
        bool shared = attribute != nullptr;
        for (qsizetype i = 1; shared && i < styles.size(); ++i) {
            const VSStyle *other = styles[i].get();
            shared = attribute->valuesEqual(value, other->localValueForAttributeKey(key))
                && !takesFromInheritedStyles(other, key);
        }
        if (shared)
            common.append(key);
    }
    bool changed = false;
    // The receiver is filled before the values are removed, as they are read from the first style.
    // The result reports changed values, not moved inherited styles.
    for (const QString &key : common) {
        if (receiver->setValueForAttributeKey(first->localValueForAttributeKey(key), key))
            changed = true;
    }
    if (!common.isEmpty()) {
        for (const Ref<VSStyle> &style : styles)
            style->removeValuesForKeys(common);
    }
    return changed;
}
