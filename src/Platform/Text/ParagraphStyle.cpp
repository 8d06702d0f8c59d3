/*
 * Keeps a paragraph style's values within what layout can use. Setters with a limited range
 * replace an unknown enumerator with the default and a negative length with 0, so readers need no
 * checks of their own. Tab stops stay sorted through every change, and the hash covers the fields
 * that equality compares.
 */
#include "Platform/Text/ParagraphStyle.h"

#include <QHashFunctions>

#include <algorithm>

namespace platform {

namespace {

// Negative spacings and heights make no sense for layout; they are clamped
// so that values read from files cannot turn lines inside out.
double nonNegative(double value)
{
    // Written as a test for greater than 0 so that a NaN, which fails every comparison, also
    // becomes 0.
    return value > 0 ? value : 0;
}

} // namespace

ParagraphStyle::ParagraphStyle()
{
    m_tabStops.reserve(12);
    // The stops lie at 28, 56 and so on up to 336 points, already in order.
    for (int i = 1; i <= 12; ++i)
        m_tabStops.append(TextTab(LeftTabStopType, 28.0 * i));
}

const ParagraphStyle &ParagraphStyle::defaultParagraphStyle()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const ParagraphStyle &style = *new ParagraphStyle;
    return style;
}

void ParagraphStyle::setAlignment(TextAlignment alignment)
{
    // An integer read from elsewhere can be cast to the enum with any value; 9, for example,
    // becomes natural alignment.
    m_alignment = (alignment >= LeftTextAlignment && alignment <= NaturalTextAlignment) ? alignment
                                                                                          : NaturalTextAlignment;
}

void ParagraphStyle::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = (mode >= LineBreakByWordWrapping && mode <= LineBreakByTruncatingMiddle)
        ? mode
        : LineBreakByWordWrapping;
}

void ParagraphStyle::setBaseWritingDirection(WritingDirection direction)
{
    m_baseWritingDirection = (direction >= NaturalWritingDirection && direction <= RightToLeftWritingDirection)
        ? direction
        : NaturalWritingDirection;
}

void ParagraphStyle::setTabStops(QList<TextTab> tabs)
{
    // The sort is stable, so stops that compare equal keep the order they were given in.
    std::stable_sort(tabs.begin(), tabs.end());
    m_tabStops = std::move(tabs);
}

void ParagraphStyle::addTabStop(const TextTab &tab)
{
    // Inserting at the upper bound keeps the list sorted without a new sort and puts the stop
    // after its equals. Duplicates are kept.
    m_tabStops.insert(std::upper_bound(m_tabStops.begin(), m_tabStops.end(), tab), tab);
}

void ParagraphStyle::removeTabStop(const TextTab &tab)
{
    // Removes only the first equal stop and does nothing when there is none; the order of the rest
    // is unaffected.
    m_tabStops.removeOne(tab);
}

void ParagraphStyle::setDefaultTabInterval(double interval)
{
    m_defaultTabInterval = nonNegative(interval);
}

void ParagraphStyle::setLineSpacing(double spacing)
{
    m_lineSpacing = nonNegative(spacing);
}

void ParagraphStyle::setParagraphSpacing(double spacing)
{
    m_paragraphSpacing = nonNegative(spacing);
}

void ParagraphStyle::setParagraphSpacingBefore(double spacing)
{
    m_paragraphSpacingBefore = nonNegative(spacing);
}

void ParagraphStyle::setMinimumLineHeight(double height)
{
    m_minimumLineHeight = nonNegative(height);
}

void ParagraphStyle::setMaximumLineHeight(double height)
{
    m_maximumLineHeight = nonNegative(height);
}

void ParagraphStyle::setLineHeightMultiple(double multiple)
{
    m_lineHeightMultiple = nonNegative(multiple);
}

size_t qHash(const ParagraphStyle &style, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, int(style.alignment()), int(style.lineBreakMode()),
                          int(style.baseWritingDirection()), style.headIndent(), style.tailIndent(),
                          style.firstLineHeadIndent(), style.defaultTabInterval(), style.lineSpacing());
    // Each step takes the previous result as its seed. A field added to the class enters
    // operator== by itself but must be added here by hand; leaving it out only costs collisions.
    h = qHashMulti(h, style.paragraphSpacing(), style.paragraphSpacingBefore(), style.minimumLineHeight(),
                   style.maximumLineHeight(), style.lineHeightMultiple());
    return qHashRange(style.tabStops().begin(), style.tabStops().end(), h);
}

} // namespace platform
