/*
 * Lays out and draws the text of one header or footer slot for one page. Preparation comes first:
 * it builds a resolved copy of the slot's text and settles the fitted width, which the height and
 * the drawing then read. Sizes stay in unscaled layout units until the painter is scaled at
 * drawing time, so the same layout serves for measuring and for paper.
 */
#include "Interface/Printing/CVPageAdornmentRenderer.h"

#include "Editing/CVLayoutManager.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Model/CVPageAdornment.h"
#include "Platform/Text/TextContainer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double HugeHeight = 1000000;
}

CVPageAdornmentRenderer::CVPageAdornmentRenderer(const QString &type, const QString &location)
    : CVLiveTextFieldCell(QString()), m_type(type), m_location(location)
{
    if (platform::TextContainer *container = textContainer())
        container->setLineFragmentPadding(0);
}

CVPageAdornmentRenderer::~CVPageAdornmentRenderer() = default;

void CVPageAdornmentRenderer::prepareWithAdornmentPageMaximumWidth(CVPageAdornment &adornment, int page,
                                                                   double maximumWidth)
{
    CVTextStorage *text = adornment.createdValueOfTypeAtLocationPageNumber(m_type, m_location, page);
    // Before the first preparation there is no shown text, so only an empty slot counts as
    // unchanged.
    const bool sameText = m_shown ? m_shown->string() == text->string() : text->string().isEmpty();
    if (maximumWidth == m_maximumWidth && !text->containsAttachments() && sameText)
        return;
    // Variables are resolved in a new storage, so the adornment's own text keeps its attachments
    // for the next page.
    auto shown = platform::make<CVTextStorage>(text->attributedString(), text->baseStyle(), text->attributeMap());
    shown->resolveVariableAttachments(1);
    m_shown = shown;
    setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(shown), text->baseStyle(), text->attributeMap());
    const double width = std::max(0.0, maximumWidth);
    heightForWidthYPositionInOutlineView(width, 0, nullptr);
    // The first layout finds the longest line, the second wraps to it. With 400 allowed and a
    // longest line of 120.3 the fitted width is 121; rounding up keeps that line from breaking.
    const double fitted = std::min(width, std::ceil(ext::widthOfLongestLine(layoutManager())));
    m_maximumWidth = maximumWidth;
    heightForWidthYPositionInOutlineView(fitted, 0, nullptr);
    m_fittedWidth = fitted;
}

double CVPageAdornmentRenderer::unscaledHeight() const
{
    if (!m_shown || m_shown->length() == 0)
        return 0;
    return cellSizeForBounds(QRectF(0, 0, m_fittedWidth, HugeHeight)).height();
}

QRectF CVPageAdornmentRenderer::drawAtYOffsetPageInfoAlignmentInView(QPainter *painter, double y0, const PageInfo &info,
                                                                     int alignment, QWidget *view)
{
    const double w = m_fittedWidth;
    const double h = unscaledHeight();
    const double s = info.scale;
    double y = y0;
    // Keeps the bottom edge at y0 + h: with y0 700, h 20 and scale 0.5 the text runs from 710 to
    // 720.
    if (alignment == 1)
        y = y0 + h * (1 - s);
    double x = 0;
    if (m_location == CVPageAdornment::LeftHeaderFooterName)
        x = info.leftMargin;
    else if (m_location == CVPageAdornment::CenterHeaderFooterName)
        x = info.leftMargin + (info.paperWidth - info.leftMargin - info.rightMargin - w * s) * 0.5;
    else if (m_location == CVPageAdornment::RightHeaderFooterName)
        x = info.paperWidth - info.rightMargin - w * s;
    if (painter && h > 0) {
        painter->save();
        painter->translate(x, y);
        painter->scale(s, s);
        drawWithFrameInViewRowColumn(painter, QRectF(0, 0, w, h), view, nullptr, nullptr);
        painter->restore();
    }
    return QRectF(x, y, w * s, h * s);
}
