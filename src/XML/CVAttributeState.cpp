/*
 * Holds the formatting of a piece of text as separate values, read from an attribute dictionary by
 * the constructor and written back by textAttributes. Kern, baseline offset and ligatures are kept
 * as variants, so that "not set" stays distinct from zero and is left out on writing. The setters
 * for the font family and font name check names against the installed fonts, and the comparisons
 * look at chosen groups of values rather than at the whole state.
 */
#include "XML/CVAttributeState.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"

#include <QFontDatabase>
#include <QFontInfo>

using platform::Ref;

namespace {

// Two unset values are equal, but an unset one differs from 0. Set values are compared as numbers,
// so an integer 1 equals a double 1.0.
bool variantsEqual(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toDouble() == b.toDouble();
}

} // namespace

CVAttributeState::CVAttributeState() : CVAttributeState(platform::AttributeDictionary()) {}

CVAttributeState::CVAttributeState(const platform::AttributeDictionary &attributes)
{
    // The font attributes are used only when a family is given. Otherwise the family comes from
    // the default text font and the size is 12, whatever size that font has.
    if (attributes.contains(platform::FontFamilyAttributeName)) {
        const QFont font = platform::fontFromAttributes(attributes);
        m_fontFamily = font.family();
        m_pointSize = float(font.pointSizeF());
        // Weights from DemiBold up count as bold, so a Medium font does not.
        m_isBold = font.weight() >= QFont::DemiBold;
        m_isItalic = font.italic();
        // Either the attribute says so, or the font the system really picks for this request is
        // fixed pitch.
        m_isFixedPitch = attributes.value(platform::FontFixedPitchAttributeName).toBool() || QFontInfo(font).fixedPitch();
    } else {
        const QFont font = platform::defaultTextFont();
        m_fontFamily = font.family();
        m_pointSize = 12;
        m_isFixedPitch = QFontInfo(font).fixedPitch();
    }
    const QVariant color = attributes.value(platform::ForegroundColorAttributeName);
    // A missing or invalid colour becomes black.
    m_textColor = color.canConvert<QColor>() && color.value<QColor>().isValid() ? color.value<QColor>() : QColor(Qt::black);
    // Different underline styles are reduced to on or off: a value of 2 is read as true and
    // written back as 1.
    m_isUnderlined = attributes.value(platform::UnderlineStyleAttributeName).toInt() != 0;
    m_kern = attributes.value(platform::KernAttributeName);
    m_baselineOffset = attributes.value(platform::BaselineOffsetAttributeName);
    m_ligatures = attributes.value(platform::LigatureAttributeName);
    m_superOrSubscriptLevel = attributes.value(platform::SuperscriptAttributeName).toInt();
}

Ref<CVAttributeState> CVAttributeState::createWithDefaultTextAttributes()
{
    return platform::make<CVAttributeState>(platform::AttributeDictionary());
}

CVAttributeState::~CVAttributeState() = default;

Ref<CVAttributeState> CVAttributeState::copy() const
{
    Ref<CVAttributeState> state = platform::make<CVAttributeState>();
    // Assigned directly, because setFontFamily refuses a family that is not installed and the copy
    // would then keep the default one.
    state->m_fontFamily = m_fontFamily;
    state->setPointSize(m_pointSize);
    state->setTextColor(m_textColor);
    state->setKern(m_kern);
    state->setSuperOrSubscriptLevel(m_superOrSubscriptLevel);
    state->setBaselineOffset(m_baselineOffset);
    state->setLigatures(m_ligatures);
    state->setIsBold(m_isBold);
    state->setIsItalic(m_isItalic);
    state->setIsUnderlined(m_isUnderlined);
    state->setIsFixedPitch(m_isFixedPitch);
    state->setLink(m_link);
    return state;
}

// A family that is empty or not installed is logged and the current one stays, so callers get no
// sign of failure.
void CVAttributeState::setFontFamily(const QString &family)
{
    if (family == m_fontFamily)
        return;
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) {
        platform::log(QStringLiteral("Warning: Can't create font with family: '%1'").arg(family));
        return;
    }
    m_fontFamily = family;
}

void CVAttributeState::setFontName(const QString &name)
{
    // A font name is a family, or a family and a style joined by a hyphen
    // ("Helvetica-BoldOblique").
    QString family;
    QString style;
    // The whole name is tried first, so an installed family with a hyphen in its own name is not
    // split. Otherwise the name is cut at its last hyphen, and a hyphen in first place does not
    // count.
    if (QFontDatabase::hasFamily(name)) {
        family = name;
    } else if (const qsizetype dash = name.lastIndexOf(QLatin1Char('-')); dash > 0
               && QFontDatabase::hasFamily(name.left(dash))) {
        family = name.left(dash);
        style = name.mid(dash + 1);
    }
    // For an unknown name the family stays as it was, but bold and italic are cleared.
    if (family.isEmpty()) {
        m_isBold = false;
        m_isItalic = false;
        return;
    }
    setFontFamily(family);
    // The style part is searched for words in any case: "BoldOblique" gives bold and italic,
    // "SemiBold" gives bold. A plain family name leaves the style empty, which clears both flags.
    m_isBold = style.contains(QLatin1String("Bold"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("Black"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
    m_isItalic = style.contains(QLatin1String("Italic"), Qt::CaseInsensitive)
        || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
}

QString CVAttributeState::textColorString() const
{
    // Written with alpha first, so opaque red is "#ffff0000". An invalid colour gives a null
    // string.
    return m_textColor.isValid() ? m_textColor.name(QColor::HexArgb) : QString();
}

void CVAttributeState::setTextColorString(const QString &string)
{
    const QColor color = QColor::fromString(string);
    // Text that is not a colour passes on an invalid colour, which textAttributes later writes as
    // black.
    setTextColor(color.isValid() ? color : QColor());
}

QFont CVAttributeState::font() const
{
    QFont font(m_fontFamily);
    // Qt needs a size above zero, and a font sized in pixels reports -1 points, so such values
    // become 12.
    font.setPointSizeF(m_pointSize > 0 ? m_pointSize : 12);
    font.setBold(m_isBold);
    font.setItalic(m_isItalic);
    font.setFixedPitch(m_isFixedPitch);
    return font;
}

// Colour, underline and font are written in each case, with underline 0 when off. The remaining
// values are added only when set, or for the superscript level when not 0, so a missing key means
// the default.
platform::AttributeDictionary CVAttributeState::textAttributes() const
{
    platform::AttributeDictionary attributes;
    attributes.setValue(platform::ForegroundColorAttributeName, m_textColor.isValid() ? m_textColor : QColor(Qt::black));
    attributes.setValue(platform::UnderlineStyleAttributeName, m_isUnderlined ? 1 : 0);
    attributes = platform::attributesWithFont(attributes, font());
    if (m_superOrSubscriptLevel != 0)
        attributes.setValue(platform::SuperscriptAttributeName, m_superOrSubscriptLevel);
    if (m_kern.isValid())
        attributes.setValue(platform::KernAttributeName, m_kern.toDouble());
    if (m_ligatures.isValid())
        attributes.setValue(platform::LigatureAttributeName, m_ligatures.toInt());
    if (!m_link.isNull())
        attributes.setValue(platform::LinkAttributeName, m_link);
    if (m_baselineOffset.isValid())
        attributes.setValue(platform::BaselineOffsetAttributeName, m_baselineOffset.toDouble());
    return attributes;
}

bool CVAttributeState::areFontPropertiesEqual(const CVAttributeState *other) const
{
    if (!other)
        return false;
    // Adds baseline offset, kern and ligatures to the narrower test below. Bold, italic,
    // underline, link and superscript level are not compared, so states that differ only in those
    // count as equal.
    return areHTMLFontPropertiesEqual(other) && variantsEqual(m_baselineOffset, other->m_baselineOffset)
        && variantsEqual(m_kern, other->m_kern) && variantsEqual(m_ligatures, other->m_ligatures);
}

bool CVAttributeState::areHTMLFontPropertiesEqual(const CVAttributeState *other) const
{
    if (!other)
        return false;
    // Colours are compared as text, so two invalid ones match, and so do two colours with the same
    // 8-bit channels that were specified in different ways.
    return m_fontFamily == other->m_fontFamily && m_pointSize == other->m_pointSize
        && textColorString() == other->textColorString();
}

QVariantMap CVAttributeState::debugDictionary() const
{
    // Unlike textAttributes, this lists values that are not set as well, with an invalid colour
    // shown as an empty string.
    return {
        {QStringLiteral("class"), QStringLiteral("CVAttributeState")},
        {QStringLiteral("fontFamily"), m_fontFamily},
        {QStringLiteral("pointSize"), m_pointSize},
        {QStringLiteral("textColor"), textColorString()},
        {QStringLiteral("kern"), m_kern},
        {QStringLiteral("superOrSubscriptLevel"), m_superOrSubscriptLevel},
        {QStringLiteral("baselineOffset"), m_baselineOffset},
        {QStringLiteral("ligatures"), m_ligatures},
        {QStringLiteral("link"), m_link},
        {QStringLiteral("isBold"), bool(m_isBold)},
        {QStringLiteral("isItalic"), bool(m_isItalic)},
        {QStringLiteral("isUnderlined"), bool(m_isUnderlined)},
        {QStringLiteral("isFixedPitch"), bool(m_isFixedPitch)},
    };
}
