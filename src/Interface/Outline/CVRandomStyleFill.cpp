/*
 * Gives a style random values, each chosen by the kind of its attribute. The handler set by
 * install() decides at each clearing whether fill() or the plain clearing runs. fill() asks
 * randomValueFor() for each registered attribute, and an invalid QVariant means that the attribute
 * is left alone. All draws come from one shared engine, so a value depends on the seed and on the
 * draws made before it.
 */
#include "Interface/Outline/CVRandomStyleFill.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Platform/AppKit/FontManager.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::mt19937 &generator()
{
    static std::mt19937 engine{static_cast<std::mt19937::result_type>(QDateTime::currentMSecsSinceEpoch())};
    return engine;
}

// A bound of 0 gives 0 without a draw, as bound - 1 would wrap around to the largest quint32.
quint32 randomBelow(quint32 bound)
{
    return bound ? std::uniform_int_distribution<quint32>(0, bound - 1)(generator()) : 0;
}

// The preset interval of a number attribute, before the attribute's own range narrows it.
std::pair<double, double> presetInterval(const VSStyleAttribute *attribute)
{
    if (attribute == VSBaselineSuperscriptStyleAttribute.get())
        return {-2, 2};
    if (attribute == VSBaselineOffsetStyleAttribute.get())
        return {-10, 10};
    if (attribute == VSObliquenessStyleAttribute.get())
        return {-1, 1};
    if (attribute == VSExpansionStyleAttribute.get() || attribute == VSShadowBlurRadiusStyleAttribute.get())
        return {0, 10};
    if (attribute == VSParagraphSpacingStyleAttribute.get() || attribute == VSParagraphFirstLineHeadIndentStyleAttribute.get())
        return {-10, 10};
    // Number attributes not singled out above get this wide interval.
    return {-50, 50};
}

QVariant randomValueFor(const VSStyleAttribute *attribute)
{
    if (dynamic_cast<const VSBoolStyleAttribute *>(attribute))
        return bool(randomBelow(2));
    if (dynamic_cast<const VSColorStyleAttribute *>(attribute)) {
        // The steps are 1/1024, so a part reaches 1023/1024 at most and never 1.
        auto part = [] { return double(randomBelow(1024)) / 1024.0; };
        // Declarators are evaluated left to right, so a given seed yields the parts in a fixed
        // order.
        const double r = part(), g = part(), b = part(), a = part();
        return QColor::fromRgbF(float(r), float(g), float(b), float(a));
    }
    if (auto *enumeration = dynamic_cast<const VSEnumStyleAttribute *>(attribute)) {
        VFEnumNameTable *table = enumeration->enumTable();
        if (!table || table->count() == 0)
            return {};
        // The value stored is the enum's name, not its number or its index in the table.
        return table->nameForEnum(table->enumForIndex(int(randomBelow(quint32(table->count())))));
    }
    if (auto *number = dynamic_cast<const VSNumberStyleAttribute *>(attribute)) {
        auto [low, high] = presetInterval(attribute);
        const VSValueRange range = number->valueRange();
        // A range without a positive length doesn't narrow the preset.
        if (range.length > 0) {
            low = std::max(low, range.location);
            high = std::min(high, range.end());
        }
        // Preset and range may not overlap: -50 to 50 against 60 to 100 gives low 60 and high 50,
        // and the value is then 60.
        if (high < low)
            high = low;
        // The factor stays below 1, but rounding still reaches the upper end: from -2 to 2 the
        // largest draw is about 1.9999, which an integral attribute rounds to 2.
        double value = low + (high - low) * double(randomBelow(65536)) / 65536.0;
        if (number->integral())
            value = std::round(value);
        return value;
    }
    if (attribute == VSFontFamilyNameStyleAttribute.get()) {
        const QStringList families = platform::FontManager::sharedFontManager()->availableFontFamilies();
        if (families.isEmpty())
            return {};
        return families.at(int(randomBelow(quint32(families.size()))));
    }
    return {};
}

} // namespace

void CVRandomStyleFill::install()
{
    // The static's initializer runs once, even with several threads calling; the returned true
    // only gives it something to hold.
    static const bool installed = [] {
        VSStyle::setRemoveLocalValuesReplacement([](VSStyle &style) {
            // The modifiers are read at each clearing, not at installation.
            if (CVOutlineView::currentModifiers() & Qt::AltModifier)
                fill(style);
            else
                style.removeLocalValuesWithoutReplacement();
        });
        return true;
    }();
    Q_UNUSED(installed);
}

void CVRandomStyleFill::setSeed(quint32 seed)
{
    generator().seed(seed);
}

void CVRandomStyleFill::fill(VSStyle &style)
{
    VSStyleAttributeRegistry *registry = style.registry();
    if (!registry)
        return;
    const auto attributes = registry->registeredAttributes();
    // The order decides which draw each attribute gets, so changing it changes the result for a
    // fixed seed.
    for (auto it = attributes.crbegin(); it != attributes.crend(); ++it) {
        const QVariant value = randomValueFor(it->get());
        if (value.isValid())
            style.setValueForAttribute(value, it->get());
    }
}
