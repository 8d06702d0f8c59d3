/*
 * Draws an outline range as two lines: the line of text around the match, cut to the cell's width
 * with ellipses, and below it the path of rows that leads there. Setting a value only throws the
 * old layout away. The first drawing builds a text system for the match line, and a visible
 * rectangle is worked out from it and kept until the width or the value changes. Drawing then
 * recolours the match and paints just that rectangle. The ellipsis layout and the section image
 * are shared by all cells.
 */
#include "Editing/CVOutlineRangeCell.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Foundation/VFString.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

using platform::Range;

namespace {

// A container this large never wraps the text, so the match line stays one line and its position
// can be measured along x alone.
constexpr double Huge = 1e9;
constexpr qsizetype LongLine = 500;
constexpr qsizetype ContextAroundMatch = 250;
constexpr double SmallSystemFontSize = 11;
constexpr double LabelFontSize = 10;

platform::AttributeDictionary titleAttributes()
{
    platform::AttributeDictionary attributes;
    attributes.setValue(platform::ForegroundColorAttributeName, QGuiApplication::palette().color(QPalette::Text));
    return platform::attributesWithFont(attributes, CVOutlineRangeCell::titleFont());
}

QColor pathColor(bool highlighted)
{
    const QPalette palette = QGuiApplication::palette();
    // On a selected row the path stays readable over the selection colour.
    return highlighted ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Disabled, QPalette::Text);
}

QColor matchColor(bool highlighted)
{
    const QPalette palette = QGuiApplication::palette();
    return highlighted ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Highlight);
}

// Besides CR and LF this counts the Unicode line separator, paragraph separator and next-line
// characters. In a CR LF pair both are terminators, so neither ends up in the shown line.
bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// The one-line text system that draws the ellipsis, shared by every cell.
struct EllipsisLayout {
    platform::Ref<platform::TextStorage> storage;
    platform::Ref<platform::LayoutManager> layoutManager;
    platform::Ref<platform::TextContainer> container;
    double width = 0;

    // Lays the ellipsis out once and measures its first glyph; that width is what the cells set
    // aside at a cut edge.
    EllipsisLayout()
    {
        storage = platform::make<platform::TextStorage>(VFString::horizontalEllipsisString(), titleAttributes());
        layoutManager = platform::make<platform::LayoutManager>();
        container = platform::make<platform::TextContainer>(QSizeF(Huge, Huge));
        container->setLineFragmentPadding(0);
        layoutManager->addTextContainer(container);
        layoutManager->setTextStorage(storage.get());
        width = layoutManager->boundingRectForGlyphRangeInTextContainer(Range(0, 1), container.get()).width();
    }
    void draw(QPainter *painter, QPointF at) const
    {
        layoutManager->drawGlyphsForGlyphRangeAtPoint(Range(0, storage->length()), at, painter);
    }
};

EllipsisLayout &ellipsis()
{
    // Never deleted, so its text objects are not torn down by static destruction when the process
    // exits.
    static EllipsisLayout *layout = new EllipsisLayout; // for the life of the process
    return *layout;
}

VAImage *sectionImage()
{
    // Looked up once, and a failed lookup is remembered too. Callers check for null and draw
    // without the icon.
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("SectionRowHandle"));
    return image;
}

} // namespace

CVOutlineRangeCell::CVOutlineRangeCell() : platform::Cell(QString()) {}

CVOutlineRangeCell::CVOutlineRangeCell(const QImage &)
{
    VBRejectUnusedImplementation("CVOutlineRangeCell", "initImageCell:");
}

// The layout manager is detached from its storage before the members release either of them.
CVOutlineRangeCell::~CVOutlineRangeCell()
{
    discardTextSystem();
}

// Carries over the value and the column title setting only. The copy starts without a text system
// and builds its own when first drawn, so the two cells share no layout.
platform::Ref<platform::Cell> CVOutlineRangeCell::copy() const
{
    auto cell = platform::make<CVOutlineRangeCell>();
    cell->setObjectValue(objectValue());
    cell->setShouldShowColumnTitle(m_shouldShowColumnTitle);
    return cell;
}

QFont CVOutlineRangeCell::titleFont()
{
    QFont font = platform::defaultTextFont();
    font.setPointSizeF(SmallSystemFontSize);
    font.setBold(true);
    return font;
}

QFont CVOutlineRangeCell::pathFont()
{
    QFont font = platform::defaultTextFont();
    font.setPointSizeF(LabelFontSize);
    return font;
}

double CVOutlineRangeCell::ellipsisWidth()
{
    return ellipsis().width;
}

// ---- Value

void CVOutlineRangeCell::discardTextSystem()
{
    if (m_layoutManager)
        m_layoutManager->setTextStorage(nullptr);
    m_textStorage = nullptr;
    m_layoutManager = nullptr;
    m_textContainer = nullptr;
    // Lets the next update build again, since _rebuildTextSystem sets this flag even when it ends
    // up with no text.
    m_built = false;
    m_focusRange = Range(0, 0);
    // No real width equals -1, so the next drawing cannot mistake the old rectangle for a current
    // one.
    m_cellWidthForCachedVisualRect = -1;
    m_cachedVisualRect = QRectF();
    m_drawLeftEllipsis = m_drawRightEllipsis = false;
}

void CVOutlineRangeCell::setObjectValue(const QVariant &value)
{
    // The layout describes the old value, so it goes before the new one is stored.
    discardTextSystem();
    platform::Cell::setObjectValue(value);
}

void CVOutlineRangeCell::setOutlineRange(CVOutlineRange *range)
{
    // The variant holds a reference, so the cell keeps the range alive. A null range becomes an
    // invalid variant, which outlineRange reads back as null.
    setObjectValue(range ? QVariant::fromValue(platform::Ref<CVOutlineRange>(range)) : QVariant());
}

// The plain pointer is good until the cell's value changes, as the reference stored in the cell is
// what keeps the range alive.
CVOutlineRange *CVOutlineRangeCell::outlineRange() const
{
    const QVariant value = objectValue();
    return value.canConvert<platform::Ref<CVOutlineRange>>() ? value.value<platform::Ref<CVOutlineRange>>().get()
                                                              : nullptr;
}

QString CVOutlineRangeCell::cachedText() const
{
    return m_textStorage ? m_textStorage->string() : QString();
}

// ---- Geometry

QRectF CVOutlineRangeCell::titleRectForBounds(QRectF bounds) const
{
    // Measured on the first call and used for all cells from then on, rounded up to a whole unit.
    static const double height = std::ceil(platform::LayoutManager::defaultLineHeightForFont(titleFont()));
    return QRectF(bounds.x(), bounds.y(), bounds.width(), height);
}

QRectF CVOutlineRangeCell::pathRectForBounds(QRectF bounds) const
{
    static const double height = std::ceil(platform::LayoutManager::defaultLineHeightForFont(pathFont()));
    const QRectF title = titleRectForBounds(bounds);
    // The path line starts on a whole unit: a title at y 10.5 with height 14 ends at 24.5, and the
    // path begins at 25.
    return QRectF(bounds.x(), std::ceil(bounds.y() + title.height()), bounds.width(), height);
}

QSizeF CVOutlineRangeCell::cellSizeForBounds(QRectF bounds) const
{
    return QSizeF(bounds.width(), titleRectForBounds(bounds).height() + pathRectForBounds(bounds).height());
}

QRectF CVOutlineRangeCell::sectionImageRectForBounds(QRectF bounds) const
{
    VAImage *image = sectionImage();
    if (!image || image->size().height() <= 0)
        return QRectF(bounds.topLeft(), QSizeF());
    const double scale = bounds.height() / image->size().height();
    return QRectF(bounds.x(), bounds.y(), std::floor(scale * image->size().width()),
                  std::floor(scale * image->size().height()));
}

QColor CVOutlineRangeCell::highlightColorWithFrameInView(QRectF, QWidget *) const
{
    return QColor();
}

// ---- The match line

void CVOutlineRangeCell::_rebuildTextSystem()
{
    // Set before the checks, so a value that gives no text is not tried again at each new width.
    m_built = true;
    ++m_textSystemBuilds;
    CVOutlineRange *range = outlineRange();
    if (!range || !range->item() || !range->column())
        return;
    Range match;
    const QString text = range->shownText(&match);
    // A match that does not lie within the text leaves the cell without a text system. The path
    // line is still drawn.
    if (match.location < 0 || match.length < 0 || match.location + match.length > text.size())
        return;

    // Walks back to just after the previous terminator, or to the start of the text.
    qsizetype lineStart = match.location;
    while (lineStart > 0 && !isLineTerminator(text.at(lineStart - 1)))
        --lineStart;
    // Starts from the last character of the match, so a match over several lines runs on to the
    // end of its last line.
    qsizetype contentsEnd = match.length > 0 ? match.end() - 1 : match.location;
    while (contentsEnd < text.size() && !isLineTerminator(text.at(contentsEnd)))
        ++contentsEnd;
    // A match that ends in a terminator stops the loop on that character, and this puts it back.
    // In "ab\ncd" with "b\n" matched, the loop stays at 2 and the end becomes 3.
    contentsEnd = std::max(contentsEnd, match.end());

    qsizetype start = lineStart;
    qsizetype end = contentsEnd;
    // Bounds the layout work on very long lines. For a match of 4 characters at 1000 in a line of
    // 3000, the excerpt runs from 750 to 1254 and the match sits at 250 in it. The match itself is
    // not shortened.
    if (end - start > LongLine) {
        start = std::max(start, match.location - ContextAroundMatch);
        end = std::min(end, match.end() + ContextAroundMatch);
    }
    m_textStorage = platform::make<platform::TextStorage>(text.mid(start, end - start), titleAttributes());
    // Relative to the excerpt and not to the whole text; all later measuring and colouring uses
    // these positions.
    m_focusRange = Range(match.location - start, match.length);
    m_layoutManager = platform::make<platform::LayoutManager>();
    m_textContainer = platform::make<platform::TextContainer>(QSizeF(Huge, Huge));
    m_textContainer->setLineFragmentPadding(0);
    m_layoutManager->addTextContainer(m_textContainer);
    m_layoutManager->setTextStorage(m_textStorage.get());
}

// An empty range gives a rectangle of no width at its position, as tall as the line, so an empty
// match can be placed like any other. The index is held to the last character because the position
// may be the end of the text.
QRectF CVOutlineRangeCell::glyphBounds(Range range) const
{
    if (range.length <= 0) {
        const QPointF at = m_layoutManager->locationForGlyphAtIndex(range.location);
        const QRectF line = m_layoutManager->lineFragmentUsedRectForGlyphAtIndexEffectiveRange(
            std::min(range.location, std::max<qsizetype>(m_textStorage->length() - 1, 0)), nullptr);
        return QRectF(line.x() + at.x(), line.y(), 0, line.height());
    }
    return m_layoutManager->boundingRectForGlyphRangeInTextContainer(range, m_textContainer.get());
}

// Chooses which part of the laid-out line is shown at this width. It places a window around the
// match, takes room for ellipses from it and trims it to whole glyphs. Nothing is recomputed while
// the width stays the same.
void CVOutlineRangeCell::_updateVisualRectForDrawingWidth(double width)
{
    if (width == m_cellWidthForCachedVisualRect)
        return;
    ++m_visualRectUpdates;
    if (!m_built)
        _rebuildTextSystem();
    m_cellWidthForCachedVisualRect = width;
    m_cachedVisualRect = QRectF();
    m_drawLeftEllipsis = m_drawRightEllipsis = false;
    if (!m_textStorage || m_textStorage->length() == 0)
        return;

    // The longest beginning of the match that fits.
    qsizetype low = 0;
    qsizetype high = m_focusRange.length;
    for (int step = 0; low < high && step < 32; ++step) {
        // Rounding up makes sure that low moves whenever a length fits. With 10 characters of
        // which 6 fit, the tries are 5, 8, 6 and 7, and low ends at 6. Rounded down, two
        // neighbouring bounds would repeat the same try.
        const qsizetype mid = (low + high + 1) / 2;
        if (glyphBounds(Range(m_focusRange.location, mid)).width() <= width)
            low = mid;
        else
            high = mid - 1;
    }
    const QString string = m_textStorage->string();
    // Spaces at the end of the fitting part would pull the centring away from the visible
    // characters.
    while (low > 1 && string.at(m_focusRange.location + low - 1).isSpace())
        --low;
    // One character of the match is kept as the target even in a cell too narrow for it.
    if (low == 0 && m_focusRange.length > 0)
        low = 1;
    const QRectF shownMatch = glyphBounds(Range(m_focusRange.location, low));
    // An empty match may stand after the last character, where there is no glyph to ask about.
    const qsizetype firstGlyph = std::min(m_focusRange.location, m_textStorage->length() - 1);
    const QRectF line = m_layoutManager->lineFragmentUsedRectForGlyphAtIndexEffectiveRange(firstGlyph, nullptr);

    QRectF visual = line;
    if (line.width() > width) {
        visual.setWidth(width);
        // Centres the match, but does not start the window after the match or run it past the
        // line's end, nor begin before the line. With a line from 0 to 500 and a width of 100, a
        // match 20 wide at 300 gives 260; at 480 centring would give 440, and the line's end
        // limits it to 400.
        visual.moveLeft(std::max(line.x(), std::min({shownMatch.x() + shownMatch.width() * 0.5 - width * 0.5,
                                                     shownMatch.x(), line.right() - width})));
    }
    const double e = ellipsisWidth();
    // Judged before the left ellipsis takes its gap point, so a line shown to its end gets no right ellipsis.
    const bool cutOnTheRight = visual.right() < line.right();
    if (visual.x() > line.x()) {
        m_drawLeftEllipsis = true;
        // The ellipsis and a gap of 1 come off the width. With an ellipsis 10 wide, a window at
        // 260 of width 100 becomes one at 270 of width 89, and drawing starts it 11 into the cell,
        // so it still ends at 100.
        visual = QRectF(visual.x() + e, visual.y(), visual.width() - (e + 1), visual.height());
    }
    if (cutOnTheRight) {
        m_drawRightEllipsis = true;
        visual.setWidth(visual.width() - (e + 1));
    }

    // Whole glyphs only.
    const double middle = line.y() + line.height() * 0.5;
    double fraction = 0;
    qsizetype glyph = m_layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        QPointF(visual.x(), middle), m_textContainer.get(), &fraction);
    // A fraction strictly between 0 and 1 means that the left edge cuts through a glyph. The edge
    // moves to that glyph's right side while the right edge stays put.
    if (fraction > 0 && fraction < 1) {
        const double right = visual.right();
        const double after = glyphBounds(Range(glyph, 1)).right();
        visual = QRectF(after, visual.y(), right - after, visual.height());
    }
    glyph = m_layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        QPointF(visual.right(), middle), m_textContainer.get(), &fraction);
    // At the right edge the cut glyph is dropped by pulling the edge back to its left side.
    if (fraction > 0 && fraction < 1)
        visual.setWidth(glyphBounds(Range(glyph, 1)).x() - visual.x());
    // In a very narrow cell the ellipses and the trimming can take more than there is.
    if (visual.width() < 0)
        visual.setWidth(0);
    m_cachedVisualRect = visual;
}

// ---- The path line

QString CVOutlineRangeCell::pathString() const
{
    // Joins the topics of the rows from the root down, for example "Book > Chapter", and may add
    // the column's title as " : Notes". Without a range or a row the path is empty.
    CVOutlineRange *range = outlineRange();
    if (!range || !range->item())
        return QString();
    QString path;
    CVColumn *outlineColumn = range->item()->outline() ? range->item()->outline()->outlineColumn() : nullptr;
    const QList<CVItem *> chain = range->item()->pathFromRoot();
    for (qsizetype i = 0; i < chain.size(); ++i) {
        CVItem *row = chain.at(i);
        const QString topic =
            outlineColumn ? outlineColumn->stringValueOfColumnValue(row->valueForColumn(outlineColumn)) : QString();
        path += i == 0 ? topic : QStringLiteral(" > ") + topic;
        // The path ends with the first row whose children are not sections, so a match deeper down
        // shows the section that contains it and not each row in between.
        if (!row->childrenAreSections())
            break;
    }
    if (m_shouldShowColumnTitle && range->column() && !range->column()->title().isEmpty())
        path += QStringLiteral(" : ") + range->column()->title();
    return path;
}

// ---- Drawing

void CVOutlineRangeCell::drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *view)
{
    if (!painter)
        return;
    if (view)
        setControlView(view);
    const bool highlighted = isHighlighted();
    const QRectF title = titleRectForBounds(frame);
    // Must come before the drawing below, which relies on the text system, the rectangle and the
    // ellipsis flags it leaves behind.
    _updateVisualRectForDrawingWidth(title.width());
    if (m_textStorage && m_textStorage->length() > 0) {
        double x = title.x();
        const double y = title.y();
        if (m_drawLeftEllipsis) {
            ellipsis().draw(painter, QPointF(x, y));
            x += ellipsisWidth() + 1;
        }
        // The match's colour follows the highlight without a new layout.
        m_layoutManager->setTemporaryAttributesForCharacterRange(platform::AttributeDictionary(),
                                                                Range(0, m_textStorage->length()));
        m_layoutManager->addTemporaryAttributeValueForCharacterRange(platform::ForegroundColorAttributeName,
                                                                     matchColor(highlighted), m_focusRange);
        const QRectF visual = m_cachedVisualRect;
        painter->save();
        painter->translate(x, y);
        // The clip is set between the two moves, while the origin is still the place where the
        // visible part begins. Intersecting keeps any clip the view has already set.
        painter->setClipRect(QRectF(0, 0, visual.width(), visual.height()), Qt::IntersectClip);
        // Shifts the line so that the window's left edge falls on that origin: with a window at
        // 270, the glyph at 270 lands where the clip starts and all before it is cut off.
        painter->translate(-visual.x(), -visual.y());
        m_layoutManager->drawGlyphsForGlyphRangeAtPoint(Range(0, m_layoutManager->numberOfGlyphs()), QPointF(),
                                                        painter);
        painter->restore();
        // Placed after the width that was really shown, so it follows the last whole glyph and may
        // stop short of the cell's edge.
        if (m_drawRightEllipsis)
            ellipsis().draw(painter, QPointF(x + visual.width() + 1, y));
    }

    const QRectF pathRect = pathRectForBounds(frame);
    const QRectF icon = sectionImageRectForBounds(pathRect);
    if (VAImage *image = sectionImage()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        image->drawFlippedInRectFromRect(painter, icon);
        painter->restore();
    }
    const QRectF textRect = pathRect.adjusted(icon.width() + 3, 0, 0, 0);
    // Once the icon and its gap have used up the width, there is no room for a path.
    if (textRect.width() <= 0)
        return;
    QFont font = pathFont();
    font.setHintingPreference(QFont::PreferNoHinting);
    // The painter's device may not be 72 dpi; fonts here are in points of the frame.
    const int dpi = painter->device() ? painter->device()->logicalDpiY() : 72;
    // Undoes the device's scaling of point sizes: at 96 dpi a size of 10 becomes 7.5, which comes
    // out 10 units high again. A device that reports no resolution counts as 72.
    font.setPointSizeF(font.pointSizeF() * 72.0 / (dpi > 0 ? dpi : 72));
    // Measured for the painter's own device, so the text is cut at the width it will really have.
    // Cutting in the middle keeps both the start of the path and its last row readable.
    const QString elided = QFontMetricsF(font, painter->device()).elidedText(pathString(), Qt::ElideMiddle,
                                                                               textRect.width());
    painter->save();
    painter->setFont(font);
    painter->setPen(pathColor(highlighted));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
    painter->restore();
}
