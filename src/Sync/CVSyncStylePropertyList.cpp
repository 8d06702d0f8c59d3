/*
 * Converts styles to property lists and back for synchronised records. Writing goes through
 * plistValue and reading through styleValue; both answer an invalid QVariant for what they cannot
 * carry, and the callers then skip that attribute. The two share the text formats for colours and
 * offsets, so a change to one needs the same change in the other. applyToStyle builds a temporary
 * style with createStyle and hands its values to the target.
 */
#include "Sync/CVSyncStylePropertyList.h"

#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContext.h"

#include <QColor>
#include <QLocale>
#include <QPointF>

using platform::PropertyListDictionary;

namespace {

const QString InheritKey = QStringLiteral("inherit");

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QVariant plistValue(const VSStyleAttribute *attribute, const QVariant &value)
{
    switch (attribute->kind()) {
    case VSStyleAttribute::Kind::Number:
        return value.toDouble();
    case VSStyleAttribute::Kind::Boolean:
        return value.toBool();
    case VSStyleAttribute::Kind::Color: {
        // A value held as anything but a plain QColor is left out of the list. Opaque pure red is
        // written as "1 0 0 1".
        if (value.typeId() != QMetaType::QColor)
            return {};
        const QColor colour = value.value<QColor>();
        if (!colour.isValid())
            return {};
        return QStringLiteral("%1 %2 %3 %4")
            .arg(number(colour.redF()), number(colour.greenF()), number(colour.blueF()), number(colour.alphaF()));
    }
    case VSStyleAttribute::Kind::Vector: {
        const QPointF p = value.toPointF();
        return QStringLiteral("%1 %2").arg(number(p.x()), number(p.y()));
    }
    case VSStyleAttribute::Kind::String:
    case VSStyleAttribute::Kind::Enumeration:
    case VSStyleAttribute::Kind::FontFamily:
        return value.toString();
    case VSStyleAttribute::Kind::TabStops:
        return {};
    }
    return {};
}

QVariant styleValue(const VSStyleAttribute *attribute, const QVariant &value)
{
    switch (attribute->kind()) {
    case VSStyleAttribute::Kind::Number:
        return value.canConvert<double>() ? QVariant(value.toDouble()) : QVariant();
    case VSStyleAttribute::Kind::Boolean:
        return value.typeId() == QMetaType::Bool ? value : QVariant();
    case VSStyleAttribute::Kind::Color: {
        const QStringList parts = value.toString().split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != 4)
            return {};
        double channel[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            channel[i] = parts[i].toDouble(&ok);
            // One bad channel refuses the whole colour instead of being clamped: "1 0 0 2" gives
            // no value because the last channel is above 1.
            if (!ok || channel[i] < 0 || channel[i] > 1)
                return {};
        }
        return QColor::fromRgbF(float(channel[0]), float(channel[1]), float(channel[2]), float(channel[3]));
    }
    case VSStyleAttribute::Kind::Vector: {
        const QStringList parts = value.toString().split(u' ', Qt::SkipEmptyParts);
        bool okX = false, okY = false;
        // Past the end, value() gives an empty string whose conversion fails, so "3" alone is
        // refused without reading out of range. The size test below turns away a third part.
        const double x = parts.value(0).toDouble(&okX), y = parts.value(1).toDouble(&okY);
        return parts.size() == 2 && okX && okY ? QVariant(QPointF(x, y)) : QVariant();
    }
    case VSStyleAttribute::Kind::String:
    case VSStyleAttribute::Kind::Enumeration:
    case VSStyleAttribute::Kind::FontFamily:
        return value.typeId() == QMetaType::QString ? value : QVariant();
    case VSStyleAttribute::Kind::TabStops:
        return {};
    }
    return {};
}

} // namespace

PropertyListDictionary CVSyncStylePropertyList::createPropertyList(const VSStyle *style)
{
    PropertyListDictionary list;
    if (!style)
        return list;
    for (VSStyleAttribute *attribute : style->locallyDefinedAttributes()) {
        const QVariant value = plistValue(attribute, style->localValueForAttribute(attribute));
        if (value.isValid())
            list.insert(attribute->key(), value);
    }
    QVariantList inherited;
    for (const platform::Ref<VSStyle> &parent : style->inheritedStyles())
        if (const auto *named = dynamic_cast<const VSNamedStyle *>(parent.get()))
            inherited.append(named->identifier());
    if (!inherited.isEmpty())
        list.insert(InheritKey, inherited);
    return list;
}

platform::Ref<VSStyle> CVSyncStylePropertyList::createStyle(const PropertyListDictionary &propertyList, VSStyle *cascadeFrom)
{
    VSStyleContext *context = cascadeFrom->context();
    // The new style takes over the cascade of cascadeFrom, not cascadeFrom itself as a parent.
    // cascadeFrom is dereferenced without a check and must not be null.
    platform::Ref<VSStyle> style = platform::make<VSStyle>(context, cascadeFrom->cascadeStyles());
    style->disableUndo();
    VSStyleAttributeRegistry *registry = style->registry();
    for (const auto &[key, value] : propertyList) {
        if (key == InheritKey) {
            VSStyle::StyleList inherited;
            VSNamedStyleList *named = context ? context->namedStyleList() : nullptr;
            // Identifiers that match no named style in the context are skipped, so the named
            // styles must exist before a list that inherits from them is read.
            for (const QVariant &identifier : value.toList())
                if (VSNamedStyle *found = named ? named->namedStyleWithIdentifier(identifier.toString()) : nullptr)
                    inherited.append(platform::Ref<VSStyle>(found));
            style->setInheritedStyles(inherited);
            continue;
        }
        VSStyleAttribute *attribute = registry ? registry->attributeWithKey(key) : nullptr;
        if (!attribute)
            continue;
        const QVariant converted = styleValue(attribute, value);
        if (converted.isValid())
            style->setValueForAttribute(converted, attribute);
    }
    return style;
}

void CVSyncStylePropertyList::applyToStyle(const PropertyListDictionary &propertyList, VSStyle *target,
                                           bool allowRedundantValues)
{
    if (!target)
        return;
    const platform::Ref<VSStyle> made = createStyle(propertyList, target);
    // Redundancy is judged against the cascade taken from the target, so the values must be
    // dropped here, before they are handed over.
    if (!allowRedundantValues)
        made->removeRedundantValues();
    target->setStyle(made.get());
}
