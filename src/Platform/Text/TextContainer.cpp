/*
 * Keeps a container's size and padding within finite, non-negative limits and notifies the layout
 * manager, when there is one, of real changes only.
 */
#include "Platform/Text/TextContainer.h"

#include "Platform/Text/LayoutManager.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Bad sizes (negative, NaN, absurd) from callers never reach line breaking.
double sanitizedLength(double value)
{
    // Infinity is refused along with NaN and gives 0, not the upper limit.
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, 1e12);
}

} // namespace

TextContainer::TextContainer(QSizeF containerSize)
    : m_size(sanitizedLength(containerSize.width()), sanitizedLength(containerSize.height()))
{
}

TextContainer::~TextContainer() = default;

void TextContainer::setContainerSize(QSizeF size)
{
    const QSizeF clean(sanitizedLength(size.width()), sanitizedLength(size.height()));
    // Compared after cleaning, so a width of -5 followed by NaN counts as no change.
    if (clean == m_size)
        return;
    // Stored before the notice, so a layout manager that reads the container back sees the new
    // size.
    m_size = clean;
    changedGeometry();
}

void TextContainer::setLineFragmentPadding(double padding)
{
    const double clean = std::min(sanitizedLength(padding), 1e6);
    if (clean == m_lineFragmentPadding)
        return;
    m_lineFragmentPadding = clean;
    changedGeometry();
}

void TextContainer::changedGeometry()
{
    if (m_layoutManager)
        m_layoutManager->textContainerChangedGeometry(this);
}

} // namespace platform

#include "Platform/Text/TextContainerView.h"

platform::TextContainerView::~TextContainerView() = default;
