/*
 * Shapes one paragraph of an attributed string into a QTextLayout measured at 72 dots per inch, so
 * that one layout unit is one point. The constructor drops the terminator, walks the attribute
 * runs to work out fonts, metrics and attachment frames, and then turns the paragraph style into a
 * QTextOption. Text, base font, options and per-run formats all go into m_layout, in which no
 * lines are created here. Fonts pass through layoutFont() so that measuring and shaping agree, and
 * two helpers lay out small probe texts to learn how Qt scales tabs and how wide the attachment
 * glyph is.
 */
#include "Platform/Text/ParagraphLayout.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Exists only to answer metric queries. With a null paint engine nothing can be drawn on it, but
// fonts and layouts can still take their resolution from it.
class PointDevice final : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1 << 24;
        case PdmWidthMM:
        case PdmHeightMM:
            // The millimetre size follows from the pixel size at 72 dots per inch: 16777216 * 25.4
            // / 72 gives about 5.9 million, which still fits an int. Change it together with the
            // width and the resolution.
            return int((1 << 24) * 25.4 / 72);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as a fixed-point number, so a ratio of 1 is reported as the
            // scale factor itself.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

constexpr char16_t AttachmentStandIn = 0x25A1;

// U+2028 is not listed: a line separator breaks a line inside the paragraph and stays in its text.
bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// A missing attribute, a value that is no number, a NaN and an infinity all give the fallback, so
// the std::clamp calls on the results never see a NaN.
double finiteOr(const QVariant &value, double fallback)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// QTextLayout scales tab positions by the ratio of the layout's resolution
// to the screen's; this undoes it, so that tab stops stay in points.
double tabScale()
{
    // Measured on the first call and kept for the life of the process. The probe is a single tab
    // with one stop at 720. If the cursor after it lands at 960, the scale is 0.75, and a stop
    // wanted at 100 is set at 75 and lands at 100 again.
    static const double scale = [] {
        QTextLayout layout(QStringLiteral("\t"), ParagraphLayout::layoutFont(defaultTextFont()),
                           ParagraphLayout::pointDevice());
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setTabs({QTextOption::Tab(720, QTextOption::LeftTab)});
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        int end = 1;
        const double x = line.isValid() ? line.cursorToX(&end) : 720;
        // A position near zero means the probe gave no usable line or stop; a scale of 1 then
        // leaves tabs as they are instead of dividing by almost nothing.
        return x > 1 ? 720 / x : 1.0;
    }();
    return scale;
}

QTextOption::Tab qtTab(const TextTab &tab)
{
    QTextOption::Tab t;
    t.position = tab.location() * tabScale();
    switch (tab.tabStopType()) {
    case LeftTabStopType:
        t.type = QTextOption::LeftTab;
        break;
    case RightTabStopType:
        t.type = QTextOption::RightTab;
        break;
    case CenterTabStopType:
        t.type = QTextOption::CenterTab;
        break;
    case DecimalTabStopType:
        t.type = QTextOption::DelimiterTab;
        // The decimal point is a full stop whatever the locale.
        t.delimiter = QLatin1Char('.');
        break;
    }
    return t;
}

// The advance of the stand-in in font, so that letter spacing can make it exactly
// as wide as an attachment cell.
double objectCharacterAdvance(const QFont &font)
{
    static QHash<QString, double> cache;
    const QString key = font.key();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // Measured between letters: alone, the character shapes differently.
    QTextLayout layout(QStringLiteral("a") + QChar(AttachmentStandIn) + QStringLiteral("a"), font,
                       ParagraphLayout::pointDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // Cursor positions 1 and 2 lie on either side of the middle character, so their distance is
    // its advance between the two letters.
    int from = 1, to = 2;
    const double advance = line.isValid() ? line.cursorToX(&to) - line.cursorToX(&from) : 0;
    // Attachments of many widths would let the cache grow without end. Dropping everything costs
    // only new measurements.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, advance);
    return advance;
}

} // namespace

QPaintDevice *ParagraphLayout::pointDevice()
{
    static PointDevice device;
    return &device;
}

QFont ParagraphLayout::layoutFont(const QFont &font)
{
    // Binding the font to the 72 dpi device makes a pixel equal a point: a 12 point font is shaped
    // 12 units high, whatever the screen's resolution.
    QFont f(font, pointDevice());
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::ForceOutline));
    return f;
}

// The range start to start + length must lie within text, because characters are read by index. A
// length of 0 stands for an empty paragraph and still yields one run, so that callers have a font
// and metrics for its line.
ParagraphLayout::ParagraphLayout(const AttributedString &text, qsizetype start, qsizetype length,
                                 TextContainer *container)
{
    const QString &string = text.string();
    qsizetype textLength = length;
    // Strips every separator at the end, so a CR LF pair goes as a whole: "ab\r\n" has length 4
    // and textLength 2, while the runs still cover all 4 characters.
    while (textLength > 0 && isParagraphSeparator(string.at(start + textLength - 1)))
        --textLength;
    m_textLength = textLength;
    // QTextLayout gives U+FFFC no glyph and no width outside a text document;
    // a plain stand-in glyph, never drawn, carries the cell's width instead.
    QString paragraphText = string.mid(start, textLength);
    // One character replaces one character, so positions in the layout remain positions in the
    // paragraph.
    paragraphText.replace(QChar(AttachmentCharacter), QChar(AttachmentStandIn));

    // The first character's style governs the whole paragraph; styles on later runs are not looked
    // at.
    const AttributeDictionary first = length > 0 ? text.attributesAtIndex(start) : AttributeDictionary();
    m_style = first.paragraphStyle();

    struct Span {
        qsizetype start, length;
        QFont font;
    };
    std::vector<Span> spans;
    qsizetype position = start;
    const qsizetype end = start + length;
    const QFont base = layoutFont(defaultTextFont());
    // The second condition lets an empty paragraph enter the loop once; the break near the end
    // stops it after that one run.
    while (position < end || (length == 0 && m_runs.empty())) {
        Run run;
        Range effective(position, 0);
        // An empty paragraph has no character of its own. After a final newline its position
        // equals text.length(), so the last character lends its attributes: with 5 characters,
        // position 5 reads index 4.
        if (length > 0)
            run.attributes = text.attributesAtIndex(position, &effective);
        else if (text.length() > 0)
            run.attributes = text.attributesAtIndex(std::min(position, text.length() - 1));
        run.start = position - start;
        // The effective range can reach past the paragraph and is cut at its end. For a paragraph
        // from 10 to 20 and attributes from 14 to 30, the run starts at 4 and has length 6.
        run.length = length > 0 ? std::min(effective.end(), end) - position : 0;
        QFont font = layoutFont(fontFromAttributes(run.attributes, base));
        const double kern = finiteOr(run.attributes.value(KernAttributeName), 0);
        if (kern != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, std::clamp(kern, -1000.0, 1000.0));
        const double expansion = finiteOr(run.attributes.value(ExpansionAttributeName), 0);
        // The attribute is the natural logarithm of the width factor, whereas QFont wants a
        // percentage: 0.1 gives 100 * 1.105, rounded to 111. The bounds are those QFont accepts.
        if (expansion != 0)
            font.setStretch(std::clamp(int(std::lround(100 * std::exp(expansion))), 1, 4000));
        run.font = font;
        const QFontMetricsF metrics(font, pointDevice());
        run.ascent = metrics.ascent();
        run.descent = metrics.descent();
        run.leading = std::max(0.0, metrics.leading());
        run.shift = std::clamp(finiteOr(run.attributes.value(BaselineOffsetAttributeName), 0), -1e4, 1e4);
        const int superscript = std::clamp(run.attributes.value(SuperscriptAttributeName).toInt(), -8, 8);
        // Each level moves the baseline by 0.4 of the point size, on top of any explicit offset:
        // level 1 at 12 points adds 4.8, level -1 takes off 4.8.
        run.shift += superscript * font.pointSizeF() * 0.4;
        run.attachment = run.attributes.attachment();
        // An attachment counts only on a run of exactly one attachment character. On any other run
        // the reference is cleared below, and the characters are laid out as ordinary text.
        if (run.attachment && run.length == 1 && string.at(position) == QChar(AttachmentCharacter)) {
            if (TextAttachmentCell *cell = run.attachment->attachmentCell()) {
                // No line exists yet, so the cell gets empty geometry. The index is the
                // character's position in the whole string, not in the paragraph.
                QRectF frame = cell->cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
                    container, QRectF(), QPointF(), position);
                // A cell's frame is not bound to be sensible: non-finite values become 0, the rest
                // are limited, and negative sizes become 0, so one cell cannot spoil the line's
                // arithmetic.
                auto clean = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0; };
                frame = QRectF(clean(frame.x()), clean(frame.y()), std::max(0.0, clean(frame.width())),
                               std::max(0.0, clean(frame.height())));
                run.cellFrame = frame;
                // The stand-in's advance grows with its size (no hinting), so a
                // scaled copy is exactly as wide as the cell.
                font = layoutFont(defaultTextFont());
                font.setPointSizeF(100);
                const double advance = objectCharacterAdvance(font);
                // Scales in proportion from a reference of 100 points: if the glyph is 60 wide
                // there and the cell 30, the size is 50. The lower bounds avoid a division by zero
                // and a size of 0, which QFont rejects.
                double size = std::max(1e-3, 100 * frame.width() / std::max(advance, 1e-3));
                font.setPointSizeF(size);
                // Sizes are quantised; one correction step lands within rounding of the width.
                const double reached = objectCharacterAdvance(font);
                if (reached > 1e-3 && std::abs(reached - frame.width()) > 1e-3) {
                    // If 50 points came out as 29.7 instead of 30, the size becomes 50 * 30 /
                    // 29.7, about 50.5.
                    size *= frame.width() / reached;
                    font.setPointSizeF(std::max(1e-3, size));
                }
                // The frame is relative to the baseline with y up: y = -3 and height 20 give
                // ascent 17 and descent 3. A frame wholly above the baseline gives a negative
                // descent. Only the local font was resized; run.font keeps the text's font.
                run.ascent = frame.y() + frame.height();
                run.descent = -frame.y();
                run.leading = 0;
            }
        } else {
            run.attachment = Ref<TextAttachment>();
        }
        // Formats stop where the layout's text stops. A run that holds only the terminator stays
        // in m_runs but adds no span.
        const qsizetype formatEnd = std::min(run.start + run.length, textLength);
        if (formatEnd > run.start)
            spans.push_back({run.start, formatEnd - run.start, font});
        m_runs.push_back(std::move(run));
        if (length == 0)
            break;
        position = effective.end() < end ? effective.end() : end;
    }

    switch (m_style.baseWritingDirection()) {
    case RightToLeftWritingDirection:
        m_rightToLeft = true;
        break;
    case LeftToRightWritingDirection:
        m_rightToLeft = false;
        break;
    case NaturalWritingDirection:
        m_rightToLeft = paragraphText.isRightToLeft();
        break;
    }

    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setTextDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    switch (m_style.alignment()) {
    case LeftTextAlignment:
        // Without AlignAbsolute, Qt would swap left and right in a right-to-left paragraph.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case RightTextAlignment:
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case CenterTextAlignment:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case JustifiedTextAlignment:
        option.setAlignment(Qt::AlignJustify);
        break;
    case NaturalTextAlignment:
        option.setAlignment((m_rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
        break;
    }
    switch (m_style.lineBreakMode()) {
    case LineBreakByWordWrapping:
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    case LineBreakByCharWrapping:
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    default:
        // Clipping and the truncating modes keep the text on one unbroken line; nothing is cut off
        // at this point.
        option.setWrapMode(QTextOption::NoWrap);
        break;
    }
    QList<QTextOption::Tab> tabs;
    for (const TextTab &tab : m_style.tabStops())
        tabs.append(qtTab(tab));
    option.setTabs(tabs);
    // An interval of 0 falls back to 28 points. The distance needs the same scaling as the
    // explicit stops.
    option.setTabStopDistance((m_style.defaultTabInterval() > 0 ? m_style.defaultTabInterval() : 28) * tabScale());

    m_layout.setText(paragraphText);
    m_layout.setFont(m_runs.empty() ? base : m_runs.front().font);
    m_layout.setTextOption(option);
    // One plain run is the layout's own font: formats would only make Qt
    // build and index a format collection for every paragraph.
    const bool onePlainRun = m_runs.size() == 1 && !m_runs.front().attachment && spans.size() == 1
                             && spans.front().start == 0 && spans.front().length == paragraphText.size();
    if (!onePlainRun) {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(spans.size()));
        for (const Span &span : spans) {
            QTextLayout::FormatRange range;
            range.start = int(span.start);
            range.length = int(span.length);
            // FontPropertiesAll makes the span's font replace the layout's font completely, not
            // just in the properties set explicitly.
            range.format.setFont(span.font, QTextCharFormat::FontPropertiesAll);
            formats.append(range);
        }
        m_layout.setFormats(formats);
    }
    // Keeps the shaping results after layout ends, so later position queries and drawing need not
    // shape the text again.
    m_layout.setCacheEnabled(true);
}

const ParagraphLayout::Run &ParagraphLayout::runAt(qsizetype position) const
{
    // Finds the first run that starts after position and steps back one. With starts 0, 4 and 9,
    // position 5 finds 9 and returns the run at 4. Positions past the end give the last run,
    // negative ones the first. It relies on m_runs never being empty, which the constructor
    // ensures.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                               [](qsizetype p, const Run &run) { return p < run.start; });
    if (it != m_runs.begin())
        --it;
    return *it;
}

} // namespace platform
