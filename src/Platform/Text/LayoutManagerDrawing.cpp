// Drawing of LayoutManager: backgrounds, selection, and our own glyph-run
// pass, which draws what QTextLayout cannot express (baseline shifts,
// shadows, obliqueness, strokes, coloured and double lines).

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManagerPrivate.h"
#include "Platform/Text/PatternColor.h"
#include "Platform/Text/Shadow.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Passed to rectsForRange in place of a container index by the background pass. The selection pass
// also reads it as containerIndex's answer for a container it can't draw in.
constexpr size_t AnyContainer = std::numeric_limits<size_t>::max();

// An invalid QColor means "not set" here, and callers test isValid() to move on to their next
// fallback.
QColor colorValue(const QVariant &value)
{
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// Missing, non-numeric, NaN and infinite values all become 0, which callers read as "no effect",
// so the clamps and transforms below get finite numbers.
double doubleValue(const QVariant &value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

void fillRects(QPainter *painter, const QList<QRectF> &rects, QPointF origin, const QBrush &brush)
{
    // Last first, as the selection and background passes always did.
    for (auto it = rects.crbegin(); it != rects.crend(); ++it)
        painter->fillRect(it->translated(origin), brush);
}

// A background value as the brush that fills it: a pattern tiles its image.
QBrush backgroundBrush(const QVariant &value)
{
    const QBrush brush = PatternColor::brushOfValue(value);
    // A fully transparent colour becomes an empty brush, so callers can skip the rectangle work
    // with one test for Qt::NoBrush.
    if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0)
        return QBrush();
    return brush;
}

// The low byte of style picks none, thick or double, and the bits under 0x0f00 pick the dash
// pattern, so the two combine freely. y is the centre of the line, or of the pair for a double
// one. The x2 <= x1 test also stops a segment whose extent was never measured (left still
// +infinity, right -infinity).
void drawDecorationLine(QPainter *painter, int style, double x1, double x2, double y, double thickness,
                        const QColor &color)
{
    if ((style & 0xff) == UnderlineStyleNone || x2 <= x1)
        return;
    QPen pen(color);
    pen.setWidthF((style & 0xff) == UnderlineStyleThick ? thickness * 2 : thickness);
    // QPen's default square cap would carry the line half its width past x1 and x2, into the
    // neighbouring segments.
    pen.setCapStyle(Qt::FlatCap);
    switch (style & 0x0f00) {
    case UnderlinePatternDot:
        pen.setStyle(Qt::DotLine);
        break;
    case UnderlinePatternDash:
        pen.setStyle(Qt::DashLine);
        break;
    case UnderlinePatternDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case UnderlinePatternDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    painter->setPen(pen);
    // The gap between the two lines is as wide as one line: with thickness 1 and y 20 they are
    // centred on 19 and 21 and leave 19.5 to 20.5 open.
    if ((style & 0xff) == UnderlineStyleDouble) {
        painter->drawLine(QPointF(x1, y - thickness), QPointF(x2, y - thickness));
        painter->drawLine(QPointF(x1, y + thickness), QPointF(x2, y + thickness));
    } else {
        painter->drawLine(QPointF(x1, y), QPointF(x2, y));
    }
}

void drawSpellingMark(QPainter *painter, double x1, double x2, double y)
{
    QPen pen(QColor(230, 0, 0));
    pen.setWidthF(1.2);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(x1, y), QPointF(x2, y));
}

// Joins the outlines of a run into one path for filling and stroking. pathForGlyph gives each
// outline around its own origin, so it must be moved to the glyph's position.
QPainterPath glyphPath(const QGlyphRun &run)
{
    QPainterPath path;
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
        path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i]));
    return path;
}

} // namespace

// The range that comes back from the conversion indexes the storage's characters directly. Storage
// backgrounds are filled first and temporary ones second, so a temporary background covers the
// stored one.
void LayoutManager::drawBackgroundForGlyphRangeAtPoint(Range glyphRange, QPointF origin, QPainter *painter)
{
    if (!painter || !m_storage)
        return;
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(glyphRange, nullptr);
    if (range.length == 0)
        return;
    m_storage->attributedString().enumerateAttributeInRange(
        BackgroundColorAttributeName, range, [&](const QVariant &value, Range run, bool &) {
            const QBrush brush = backgroundBrush(value);
            if (brush.style() != Qt::NoBrush)
                fillRects(painter, rectsForRange(run, AnyContainer, false), origin, brush);
        });
    // Temporary attributes are read only when they reach the end of the range, so the enumeration
    // can't run past them.
    if (m_temporaryAttributes.length() >= range.end())
        m_temporaryAttributes.enumerateAttributeInRange(
            BackgroundColorAttributeName, range, [&](const QVariant &value, Range run, bool &) {
                const QBrush brush = backgroundBrush(value);
                if (brush.style() != Qt::NoBrush)
                    fillRects(painter, rectsForRange(run, AnyContainer, false), origin, brush);
            });
}

void LayoutManager::drawSelectionForGlyphRangeInTextContainerAtPoint(Range selectedGlyphRange,
                                                                     TextContainer *container, QPointF origin,
                                                                     const QColor &color, QPainter *painter)
{
    const size_t ci = containerIndex(container);
    if (!painter || ci == AnyContainer)
        return;
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(selectedGlyphRange, nullptr);
    if (range.length == 0)
        return;
    QList<QRectF> rects;
    // Grows each rectangle to whole units so that edges don't blur: one from x 10.3 to 20.6
    // becomes 10 to 21.
    for (const QRectF &r : rectsForRange(range, ci, true))
        rects.append(r.toAlignedRect());
    fillRects(painter, rects, origin, color);
}

void LayoutManager::drawGlyphsForGlyphRangeAtPoint(Range glyphRange, QPointF origin, QPainter *painter)
{
    if (!painter || !m_storage)
        return;
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(glyphRange, nullptr);
    if (range.length == 0)
        return;
    // Lines must exist before they are walked, so layout is brought up to the last character
    // wanted. The range isn't empty here, so end() - 1 is a character inside it.
    layOutUpToCharacter(range.end() - 1);
    forEachLineInRange(range, [&](const Paragraph &p, const Line &line) {
        // Line starts count from the paragraph, so they are turned into storage indexes and cut to
        // the range. With a paragraph at 100, a line at 20 of length 30 and a range of 110 to 130,
        // characters 120 to 130 are drawn.
        drawLine(p, line, Range(p.start + line.start, line.length).intersection(range), origin, painter);
    });
}

// Walks the range in segments within which both the layout run and the temporary attributes stay
// the same, and draws each one whole: an attachment cell, or else shadow, glyphs, underline,
// strikethrough and spelling mark, in that order. pos and end are storage indexes; rel is the same
// place counted from the paragraph, which the QTextLine and runAt need.
void LayoutManager::drawLine(const Paragraph &p, const Line &line, Range range, QPointF origin, QPainter *painter)
{
    const ParagraphLayout &pl = *p.layout;
    // An empty paragraph has no QTextLine to ask for glyphs.
    if (line.textLine < 0)
        return;
    const QTextLine ql = pl.textLayout().lineAt(line.textLine);
    qsizetype pos = range.location;
    // A line's length can include the paragraph terminator, so the walk is capped at the layout's
    // own text length.
    const qsizetype end = std::min(range.end(), p.start + pl.textLength());
    while (pos < end) {
        const qsizetype rel = pos - p.start;
        const ParagraphLayout::Run &run = pl.runAt(rel);
        Range tempRange(pos, end - pos);
        const AttributeDictionary temp = temporaryAttributesAtCharacterIndexEffectiveRange(pos, &tempRange);
        // The nearest border ends the segment: from pos 10, with the range ending at 30, the run
        // at 25 and the temporary attributes at 18, it stops at 18. The max with pos + 1 keeps a
        // temporary range that ends at or before pos from stalling the loop.
        const qsizetype segEnd = std::min({end, p.start + run.start + run.length, std::max(tempRange.end(), pos + 1)});
        const qsizetype segLength = segEnd - pos;
        const AttributeDictionary &attrs = run.attributes;

        // Takes the extremes over every character, because in right-to-left or mixed text the
        // first and last characters need not be the outer edges. cursorToX may move the cursor it
        // is given, hence the copies a and b.
        double left = std::numeric_limits<double>::infinity(), right = -left;
        for (qsizetype i = rel; i < rel + segLength; ++i) {
            int a = int(i), b = int(i + 1);
            const double x1 = ql.cursorToX(&a, QTextLine::Leading), x2 = ql.cursorToX(&b, QTextLine::Leading);
            left = std::min({left, x1, x2});
            right = std::max({right, x1, x2});
        }

        if (run.attachment) {
            if (TextAttachmentCell *cell = run.attachment->attachmentCell()) {
                // cellFrame is measured upwards from the baseline while the painter's y grows
                // downwards. With the baseline at 50, a cellFrame y of -4 and a height of 20, the
                // cell spans 34 to 54, so 4 units hang below the baseline.
                const QRectF frame(left + run.cellFrame.x(), line.baseline - run.cellFrame.y() - run.cellFrame.height(),
                                   run.cellFrame.width(), run.cellFrame.height());
                // Whatever the cell sets on the painter is undone before the next segment.
                painter->save();
                cell->drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
                    painter, frame.translated(origin), m_drawingView, m_containers[line.container].get(), pos, this);
                painter->restore();
            }
            pos = segEnd;
            continue;
        }

        // A temporary colour wins over the stored one, and black is the last resort.
        // foregroundValue moves along with the colour, so that the pattern is looked up in the
        // value that supplied it.
        QVariant foregroundValue = temp.value(ForegroundColorAttributeName);
        QColor foreground = colorValue(foregroundValue);
        if (!foreground.isValid()) {
            foregroundValue = attrs.value(ForegroundColorAttributeName);
            foreground = colorValue(foregroundValue);
        }
        if (!foreground.isValid())
            foreground = Qt::black;
        // A pattern fills the glyphs with its image; lines and shadows take its mean colour.
        const PatternColor foregroundPattern = PatternColor::fromValue(foregroundValue);
        const QBrush foregroundBrush = foregroundPattern.isNull() ? QBrush(foreground) : foregroundPattern.brush();
        // A positive shift raises the text, since y grows downwards.
        const QPointF shifted = origin + QPointF(0, -run.shift);
        const QList<QGlyphRun> glyphs = ql.glyphRuns(int(rel), int(segLength));
        const double obliqueness = std::clamp(doubleValue(attrs.value(ObliquenessAttributeName)), -4.0, 4.0);
        const double strokeWidth = std::clamp(doubleValue(attrs.value(StrokeWidthAttributeName)), -100.0, 100.0);
        // pointSizeF() is -1 for a font sized in pixels, so 12 stands in when the stroke width is
        // worked out.
        const double fontSize = run.font.pointSizeF() > 0 ? run.font.pointSizeF() : 12;

        painter->save();
        // Shears around the baseline: the two translations keep points on it in place while those
        // above lean right. At obliqueness 0.2 a point 10 units above moves 2 to the right. The
        // transform holds until restore(), so shadow and decoration lines are slanted too.
        if (obliqueness != 0) {
            const double baseline = origin.y() + line.baseline - run.shift;
            QTransform skew;
            skew.translate(0, baseline);
            skew.shear(-obliqueness, 0);
            skew.translate(0, -baseline);
            painter->setTransform(skew, true);
        }
        // A zero stroke width draws the glyph run directly; any other needs outlines. Positive
        // strokes only, negative fills first and then strokes. The width is a percentage of the
        // font size: -3 at 12 points fills and adds a stroke of 0.36.
        auto drawGlyphs = [&](QPointF at, const QBrush &fill) {
            for (const QGlyphRun &g : glyphs) {
                if (strokeWidth != 0) {
                    const QPainterPath path = glyphPath(g).translated(at);
                    QBrush stroke = PatternColor::brushOfValue(attrs.value(StrokeColorAttributeName));
                    if (stroke.style() == Qt::NoBrush)
                        stroke = fill;
                    if (strokeWidth < 0)
                        painter->fillPath(path, fill);
                    painter->strokePath(path, QPen(stroke, std::abs(strokeWidth) / 100 * fontSize));
                } else {
                    painter->setPen(QPen(fill, 0));
                    painter->drawGlyphRun(at, g);
                }
            }
        };
        const QVariant shadowValue = attrs.value(ShadowAttributeName);
        // The shadow goes first so that the glyphs cover it. Without a valid colour of its own it
        // is black at one third opacity (85 of 255).
        if (shadowValue.canConvert<Shadow>()) {
            const Shadow shadow = shadowValue.value<Shadow>();
            QColor color = shadow.shadowColor().isValid() ? shadow.shadowColor() : QColor(0, 0, 0, 85);
            drawGlyphs(shifted + QPointF(shadow.shadowOffset().width(), shadow.shadowOffset().height()), QBrush(color));
        }
        drawGlyphs(shifted, foregroundBrush);

        const QFontMetricsF fm(run.font, ParagraphLayout::pointDevice());
        // Includes the shift, so the lines follow raised or lowered text.
        const double baseline = origin.y() + line.baseline - run.shift;
        const double thickness = std::max(0.5, fm.lineWidth());
        int underline = attrs.value(UnderlineStyleAttributeName).toInt();
        QColor underlineColor = colorValue(attrs.value(UnderlineColorAttributeName));
        // Presence alone decides: a temporary style of 0 hides a stored underline. The colour is
        // replaced with it, so a missing temporary colour falls back to the foreground, not to the
        // stored underline colour.
        if (temp.contains(UnderlineStyleAttributeName)) {
            underline = temp.value(UnderlineStyleAttributeName).toInt();
            underlineColor = colorValue(temp.value(UnderlineColorAttributeName));
        }
        drawDecorationLine(painter, underline, origin.x() + left, origin.x() + right, baseline + fm.underlinePos(),
                           thickness, underlineColor.isValid() ? underlineColor : foreground);
        // strikeOutPos() is a distance above the baseline and so is subtracted, where
        // underlinePos() is added.
        const int strike = attrs.value(StrikethroughStyleAttributeName).toInt();
        const QColor strikeColor = colorValue(attrs.value(StrikethroughColorAttributeName));
        drawDecorationLine(painter, strike, origin.x() + left, origin.x() + right, baseline - fm.strikeOutPos(),
                           thickness, strikeColor.isValid() ? strikeColor : foreground);
        if (temp.value(SpellingStateAttributeName).toInt() != 0)
            drawSpellingMark(painter, origin.x() + left, origin.x() + right, baseline + fm.underlinePos() + 1);
        painter->restore();
        pos = segEnd;
    }
}

} // namespace platform
