/*
 * Shows a value as laid-out text in an outline cell and turns typed text back into a value.
 * Setting a value attaches a text storage to the cell's own layout manager: the value's own
 * storage for rich text, or a local one built from the formatted string. Measuring lays the text
 * out for a width, and the size, drawing and page-break methods then read that layout, so
 * heightForWidthYPositionInOutlineView or minimumHeightForWidth comes before them. The cell is
 * also its layout manager's delegate and passes those questions to its own delegate where that has
 * declared the capability.
 */
#include "Editing/CVLiveTextFieldCell.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Extensions/Views/AttachmentCellHitTesting.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Extensions/TextStorageExtensions.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVFormatter.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Foundation/VFString.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>

using platform::Range;

namespace {

constexpr double InitialContainerWidth = 100;
constexpr double HugeHeight = 1e9;

// Text is measured at one unit per point, as the layout engine does.
QPaintDevice *pointDevice()
{
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Qt wants dots per metre: 72 per inch divided by 0.0254 metres gives about 2835, which
        // makes one pixel one point.
        image->setDotsPerMeterX(qRound(72 / 0.0254));
        image->setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return device;
}

QColor colorOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.value<QColor>() : QColor();
}

// The colours a highlighted cell replaces: none, black, the text colour and
// the disabled text colour; any other colour is the user's and stays.
bool isStandardTextColour(const QColor &color)
{
    // An invalid colour means the text sets none, so it counts as standard and may be replaced on
    // highlighting.
    if (!color.isValid())
        return true;
    const QRgb rgb = color.rgba();
    return rgb == qRgba(0, 0, 0, 255) || rgb == qRgba(128, 128, 128, 255);
}

// Two numbers around one separator, as a month and day typed without a year.
const QRegularExpression &shortDatePattern()
{
    // "3/14" matches and captures the slash, while "3/14/20" does not, because the digits after
    // the first separator must run to the end. The captured separator is used again to add the
    // year.
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\D)\\d+$"));
    return pattern;
}

// Completes a day and month with the current year in the user's short
// format; no date when that does not read.
CVParsedValue shortDateFromString(const QString &string, const QString &separator)
{
    const QString format = CVFixDateFormatString(CVDateFormatter::userShortDateFormat());
    platform::Ref<CVDateFormatter> formatter = CVDateFormatter::plainFormatterWithDateFormat(format, false);
    const int year = platform::CalendarDate::calendarDate().yearOfCommonEra();
    QString completed;
    // The year must have the length the format reads: for 2031, a format with %y gets "31" and
    // others get "2031". So "3/14" becomes "3/14/31" or "3/14/2031".
    if (format.contains(QLatin1String("%y")))
        completed = string + separator + QString::number(year).right(2);
    else
        completed = string + separator + QString::number(year);
    CVObjectValue value;
    QString error;
    if (formatter->getObjectValueForString(&value, completed, &error) && !value.isNone())
        return CVParsedValue::accepted(value);
    return CVParsedValue::refusal(error);
}

// The reader's reason, what was typed, and what the column does read.
QString refusedDateReason(const CVDateFormatter &formatter, const QString &typed, const QString &reason)
{
    // Today's date written by the column's own formatter serves as the example, so it has the form
    // this column reads.
    const QString example = formatter.stringForObjectValue(CVObjectValue(platform::CalendarDate::calendarDate()));
    const QString shown = typed.size() > 40 ? typed.left(40) + VFString::horizontalEllipsisString() : typed;
    // Reason and typed text go in through one arg call, which fills both places at once. Two calls
    // in a row could take a "%2" in the first text for a place to fill.
    QString text = platform::tr("%1: \u201C%2\u201D").arg(reason, shown);
    if (formatter.allowsNaturalLanguage())
        text += QLatin1Char('\n') + platform::tr("Type a date such as %1, or words such as \u201Cnext friday\u201D.").arg(example);
    else
        text += QLatin1Char('\n') + platform::tr("Type a date such as %1.").arg(example);
    return text;
}

// The same for a number: what was typed, and a number the column reads, in its own format.
QString refusedNumberReason(const CVNumberFormatter &formatter, const QString &typed, const QString &reason)
{
    // The mantissa 123450 with exponent -2 is 1234.50. It is then brought within the column's
    // limits, so a maximum of 100 gives the example 100 and a minimum of 5000 gives 5000.
    platform::DecimalNumber example = platform::DecimalNumber::decimalNumberWithMantissaExponentIsNegative(123450, -2, false);
    if (formatter.maximum() && example > *formatter.maximum())
        example = *formatter.maximum();
    if (formatter.minimum() && example < *formatter.minimum())
        example = *formatter.minimum();
    const QString shown = typed.size() > 40 ? typed.left(40) + VFString::horizontalEllipsisString() : typed;
    // A reason that already says what is allowed ends in a full stop; the bare one gets an example.
    if (reason.endsWith(QLatin1Char('.')))
        return platform::tr("%1: \u201C%2\u201D").arg(platform::tr("Number out of range"), shown) + QLatin1Char('\n') + reason;
    return platform::tr("%1: \u201C%2\u201D").arg(reason, shown) + QLatin1Char('\n') +
           platform::tr("Type a number such as %1.").arg(formatter.stringForObjectValue(CVObjectValue(example)));
}

} // namespace

CVLiveTextFieldCell::CVLiveTextFieldCell() : CVLiveTextFieldCell(QString()) {}

CVLiveTextFieldCell::CVLiveTextFieldCell(const QString &text) : CVOutlineViewCellProtocol(text)
{
    setObjectValue(QVariant());
    makeTextSystem();
}

// Copies the settings but not the content: value, local storage, delegate and override attributes
// are absent from the list and start at their defaults. The copy gets a text system of its own, so
// laying out one cell does not disturb the other.
CVLiveTextFieldCell::CVLiveTextFieldCell(const CVLiveTextFieldCell &other)
    : CVOutlineViewCellProtocol(other),
      CVLayoutManagerDelegate(),
      m_formatter(other.m_formatter),
      m_shouldDrawFolded(other.m_shouldDrawFolded),
      m_verticalAlignment(other.m_verticalAlignment),
      m_shouldDrawFullRangeBackgroundColor(other.m_shouldDrawFullRangeBackgroundColor)
{
    // The base copy brought the other cell's represented object along. It is cleared through the
    // base class directly, because this class's own setter would find the new, empty value
    // unchanged and return early.
    platform::Cell::setRepresentedObject(QVariant());
    makeTextSystem();
}

CVLiveTextFieldCell::~CVLiveTextFieldCell()
{
    // The layout manager is reference counted and may live on, so its pointer back to this cell
    // goes first. It must then let go of the text before the local storage is released.
    m_layoutManager->setDelegate(nullptr);
    m_layoutManager->setTextStorage(nullptr);
    m_localTextStorage = nullptr;
}

void CVLiveTextFieldCell::makeTextSystem()
{
    m_layoutManager = platform::make<CVLayoutManager>();
    m_layoutManager->setDelegate(this);
    // The width is a placeholder until layOutForWidth sets a real one. The great height lets text
    // run on without reaching the bottom.
    m_textContainer = platform::make<platform::TextContainer>(QSizeF(InitialContainerWidth, HugeHeight));
    m_layoutManager->addTextContainer(m_textContainer);
}

platform::Ref<platform::Cell> CVLiveTextFieldCell::copy() const
{
    return platform::Ref<platform::Cell>::adopt(new CVLiveTextFieldCell(*this));
}

// ---- Values

void CVLiveTextFieldCell::clearLocalTextStorage()
{
    if (!m_localTextStorage)
        return;
    // Detach before release, and just when the layout manager is showing the local storage, so
    // that a rich text storage attached in its place is left alone.
    if (m_layoutManager->textStorage() == m_localTextStorage.get())
        m_layoutManager->setTextStorage(nullptr);
    m_localTextStorage = nullptr;
}

void CVLiveTextFieldCell::setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                                    VSAttributeMap *attributeMap)
{
    // An equal value ends the call here, so the style and attribute map passed with it are not
    // looked at.
    if (value == m_value)
        return;
    // The old value holds the storage that the layout manager is using, so it is detached before
    // the assignment below can release it.
    if (m_value.isRichText())
        m_layoutManager->setTextStorage(nullptr);
    m_value = value;
    platform::Cell::setRepresentedObject(value.toVariant());
    if (value.isRichText()) {
        // Each of the three branches drops the local storage, which keeps the rule that a local
        // storage exists only for a value that is neither rich text nor none. textStorage() relies
        // on it.
        clearLocalTextStorage();
        m_layoutManager->setTextStorage(value.textStorage());
    } else if (!value.isNone()) {
        const QString string = stringForObjectValue(value);
        clearLocalTextStorage();
        m_localTextStorage = platform::make<CVTextStorage>(string, baseStyle, attributeMap);
        m_layoutManager->setTextStorage(m_localTextStorage.get());
    } else {
        clearLocalTextStorage();
    }
}

void CVLiveTextFieldCell::setRepresentedObject(const QVariant &object)
{
    // Values have to come in through setRepresentedObjectBaseStyleAttributeMap, which also takes
    // the style. Whatever is passed here, the cell is asked to become empty.
    if (object.isValid() && !object.isNull() && !CVObjectValue::fromVariant(object).isNone())
        VBRejectUnusedImplementation("CVLiveTextFieldCell", "setRepresentedObject:");
    setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(), nullptr, nullptr);
}

QVariant CVLiveTextFieldCell::objectValue() const
{
    return m_value.isNone() ? QVariant() : m_value.toVariant();
}

QString CVLiveTextFieldCell::stringValue() const
{
    VSStyledTextStorage *storage = textStorage();
    return storage ? storage->string() : QString();
}

platform::AttributedString CVLiveTextFieldCell::attributedStringValue() const
{
    VSStyledTextStorage *storage = textStorage();
    return storage ? storage->attributedString() : platform::AttributedString();
}

VSStyledTextStorage *CVLiveTextFieldCell::textStorage() const
{
    // The local storage exists for formatted values, and the value's own storage serves rich text.
    // The result is null for an empty cell, which is different from a storage of length 0, and
    // callers treat the two differently.
    if (m_localTextStorage)
        return m_localTextStorage.get();
    return m_value.isRichText() ? m_value.textStorage() : nullptr;
}

void CVLiveTextFieldCell::setDelegate(CVLiveTextFieldCellDelegate *delegate)
{
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    // The capabilities are read once, here. A delegate that changes them later is not asked again,
    // and setting the same delegate again does not refresh them.
    m_delegateCapabilities = delegate ? delegate->capabilities() : 0;
}

void CVLiveTextFieldCell::setFormatter(CVFormatter *formatter)
{
    m_formatter = formatter;
}

void CVLiveTextFieldCell::setShouldDrawFolded(bool folded)
{
    if (folded == m_shouldDrawFolded)
        return;
    m_shouldDrawFolded = folded;
    // Folding changes what is shown of the text, so its layout is marked as out of date; an empty
    // cell has nothing to mark.
    if (hasText())
        m_layoutManager->invalidateLayoutForCharacterRangeActualCharacterRange(Range(0, textStorage()->length()),
                                                                              nullptr);
}

void CVLiveTextFieldCell::_setOverrideTextAttributes(const platform::AttributeDictionary &attributes)
{
    if (attributes == m_overrideAttributes)
        return;
    m_overrideAttributes = attributes;
    // Temporary attributes from the previous setting are cleared over the whole text. The new ones
    // are put on by applyOverrideColours at the next drawing.
    if (VSStyledTextStorage *storage = textStorage())
        m_layoutManager->setTemporaryAttributesForCharacterRange(platform::AttributeDictionary(),
                                                                Range(0, storage->length()));
}

// ---- Measuring

bool CVLiveTextFieldCell::hasText() const
{
    VSStyledTextStorage *storage = textStorage();
    return storage && storage->length() > 0;
}

double CVLiveTextFieldCell::baseTextHeight() const
{
    VSStyledTextStorage *storage = textStorage();
    if (storage && storage->baseStyle())
        return storage->baseStyle()->textHeight();
    return platform::LayoutManager::defaultLineHeightForFont(platform::defaultTextFont());
}

double CVLiveTextFieldCell::defaultLineHeight()
{
    return m_delegate ? m_delegate->defaultLineHeightForCell(this) : 12;
}

void CVLiveTextFieldCell::resetTextContainers()
{
    // Removes from the end until one is left, which is m_textContainer, the first one added.
    while (m_layoutManager->textContainers().size() > 1)
        m_layoutManager->removeTextContainerAtIndex(qsizetype(m_layoutManager->textContainers().size()) - 1);
}

// Starts again from the single first container, lays out the text, and lets the delegate add
// containers for further page bands. The result stays in the layout manager for the measuring and
// drawing methods.
void CVLiveTextFieldCell::layOutForWidth(double width, double height)
{
    const QSizeF size(width, height);
    if (m_textContainer->containerSize() != size)
        m_textContainer->setContainerSize(size);
    resetTextContainers();
    VSStyledTextStorage *storage = textStorage();
    if (!storage)
        return;
    ext::forceLayoutForCharacterRange(m_layoutManager.get(), Range(0, storage->length()));
    // Text that overflows a page band asks the delegate for the next band's container.
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::DidCompleteLayoutForTextContainer)) {
        // The delegate is called at least once, and with atEnd true when the text fits. The loop
        // goes on while text is left over and the delegate has added a container, since without a
        // new one another layout would change nothing. The count is an upper bound on the rounds.
        for (int guard = 0; guard < 10000; ++guard) {
            const bool atEnd = m_layoutManager->firstUnlaidCharacterIndex() >= storage->length();
            const size_t before = m_layoutManager->textContainers().size();
            m_delegate->cellDidCompleteLayoutForTextContainerAtEnd(this, m_layoutManager->textContainers().back().get(),
                                                                   atEnd);
            if (atEnd || m_layoutManager->textContainers().size() == before)
                break;
            ext::forceLayoutForCharacterRange(m_layoutManager.get(), Range(0, storage->length()));
        }
    }
}

// Ignores the bounds and reports the layout as it stands, rounded up to whole units so that a
// height of 14.2 gives 15. The width must have been applied by layOutForWidth beforehand.
QSizeF CVLiveTextFieldCell::cellSizeForBounds(QRectF) const
{
    if (m_shouldDrawFolded && hasText()) {
        // Folded, the first line alone counts, and its right edge includes any indent at the left.
        const QRectF line = m_layoutManager->lineFragmentUsedRectForGlyphAtIndexEffectiveRange(0, nullptr);
        return QSizeF(std::ceil(line.right()), std::ceil(line.height()));
    }
    return QSizeF(std::ceil(ext::maxWidthOfTextContainers(m_layoutManager.get())),
                  std::ceil(ext::totalHeightUsed(m_layoutManager.get())));
}

double CVLiveTextFieldCell::heightForWidthYPositionInOutlineView(double width, double yPosition,
                                                                 CVOutlineViewCellHost *view)
{
    // No text can be laid out in less than one unit, so a cell with text answers with a single
    // line's height instead of wrapping endlessly.
    if (width < 1)
        return hasText() ? heightWhenEmpty() : 0;
    // The first container reaches to the end of the page row: with the row ending at 700 and the
    // cell at 640, it is 60 high, and the rest of the text needs further containers. Outside an
    // outline there is no such limit.
    const double available = view ? view->maxYPositionOfPageRowContainingYPosition(yPosition) - yPosition : HugeHeight;
    layOutForWidth(width, available);
    return cellSizeForBounds(QRectF(0, 0, width, HugeHeight)).height();
}

// A cell without a storage has no style to ask, so the delegate's line height is used; with one,
// the base style's height applies.
double CVLiveTextFieldCell::heightWhenEmpty()
{
    if (!textStorage())
        return defaultLineHeight();
    return baseTextHeight();
}

QList<QRectF> CVLiveTextFieldCell::firstLineFragments(int count) const
{
    QList<QRectF> lines;
    const qsizetype glyphs = m_layoutManager->numberOfGlyphs();
    qsizetype glyph = 0;
    while (glyph < glyphs && lines.size() < count) {
        Range range;
        const QRectF rect = m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(glyph, &range);
        // A line of no length would leave the glyph index where it is, so it ends the loop.
        if (range.length <= 0 || rect.isNull())
            break;
        lines.append(rect);
        glyph = range.end();
    }
    return lines;
}

// The least height worth putting at the bottom of a page. One line gives its own height, and
// exactly three give all three, as splitting them would leave one alone. Two lines, or four and
// more, give the first two. With lines of 14, three lines need 42 and five need 28.
double CVLiveTextFieldCell::minimumHeightForWidth(double width)
{
    if (!hasText())
        return 0;
    layOutForWidth(width, 1000000);
    // Four are asked for so that exactly three lines can be told from a longer text.
    const QList<QRectF> lines = firstLineFragments(4);
    if (lines.isEmpty())
        return 0;
    if (lines.size() == 1)
        return lines[0].height();
    if (lines.size() == 3)
        return lines[2].bottom() - lines[0].top();
    return lines[1].bottom() - lines[0].top();
}

// Finds the text's height first and then places it in the bounds by the vertical alignment. The
// width is passed through unchanged, except for a folded cell without text, which gives an empty
// rectangle at the corner.
QRectF CVLiveTextFieldCell::titleRectForBounds(QRectF bounds) const
{
    double height = 0;
    VSStyledTextStorage *storage = textStorage();
    if (m_shouldDrawFolded) {
        if (!hasText())
            return QRectF(bounds.topLeft(), QSizeF());
        const Range range = _glyphRangeToDrawInRectDrawEllipsis(bounds);
        height = m_layoutManager->boundingRectForGlyphRangeInTextContainer(range, m_textContainer.get()).height();
    } else if (storage) {
        height = storage->length() > 0 ? ext::totalHeightUsed(m_layoutManager.get()) : baseTextHeight();
    } else {
        height = const_cast<CVLiveTextFieldCell *>(this)->defaultLineHeight();
    }
    double offset = 0;
    if (m_verticalAlignment == AlignCentered)
        offset = std::rint((bounds.height() - height) * 0.5);
    else if (m_verticalAlignment == AlignBottom)
        offset = bounds.height() - height;
    // Text taller than its bounds starts at the top, so its first line stays visible and the
    // overflow is at the bottom.
    if (offset < 0)
        offset = 0;
    return QRectF(bounds.x(), bounds.y() + offset, bounds.width(), height);
}

double CVLiveTextFieldCell::firstLineCenterlineOffset(QRectF frame)
{
    double lineHeight;
    if (!textStorage())
        lineHeight = defaultLineHeight();
    else if (hasText())
        lineHeight = m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr).height();
    else
        lineHeight = baseTextHeight();
    return (titleRectForBounds(frame).y() + 0.5 * lineHeight) - frame.y();
}

// The width is measured once for each font key. Hinting is turned off here and again when the
// ellipsis is drawn, so the space kept free matches what is painted.
double CVLiveTextFieldCell::ellipsisWidthForFont(const QFont &font)
{
    static QHash<QString, double> widths; // for the life of the process
    const QString key = font.key();
    auto it = widths.constFind(key);
    if (it != widths.constEnd())
        return *it;
    QFont measured(font);
    measured.setHintingPreference(QFont::PreferNoHinting);
    const double width = QFontMetricsF(measured, pointDevice()).horizontalAdvance(VFString::horizontalEllipsisString());
    widths.insert(key, width);
    return width;
}

// Gives the glyphs of the first line that a folded cell shows, and where the ellipsis goes if text
// was cut. An ellipsisX of -1 means no ellipsis, and ellipsisAttributes is then left untouched.
// Both pointers may be null. The layout must be up to date.
Range CVLiveTextFieldCell::_glyphRangeToDrawInRectDrawEllipsis(QRectF rect, double *ellipsisX,
                                                              platform::AttributeDictionary *ellipsisAttributes) const
{
    if (ellipsisX)
        *ellipsisX = -1;
    VSStyledTextStorage *storage = textStorage();
    if (!storage || storage->length() == 0)
        return Range(0, 0);
    Range first;
    const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(0, &first);
    const Range characters = m_layoutManager->characterRangeForGlyphRangeActualGlyphRange(first, nullptr);
    // The first line holds the whole text, so nothing is hidden and no ellipsis is needed.
    if (characters.location == 0 && characters.length >= storage->length())
        return first;
    // The font is taken from the last character of the first line, before it is known how many of
    // its glyphs will be shown.
    const qsizetype lastCharacter = std::max<qsizetype>(characters.end() - 1, 0);
    const platform::AttributeDictionary attributes = storage->attributedString().attributesAtIndex(lastCharacter);
    const QFont font = platform::fontFromAttributes(attributes);
    const double ellipsis = ellipsisWidthForFont(font);
    // Looks up the glyph at the place where the ellipsis has to begin. In a width of 100 with an
    // ellipsis of 12 that is x = 88; if glyph 14 is there, glyphs 0 to 13 are shown and the
    // ellipsis starts where glyph 14 did.
    const qsizetype glyph = m_layoutManager->glyphIndexForPointInTextContainer(
        QPointF(rect.width() - ellipsis, 0.5 * line.height()), m_textContainer.get());
    // Not even one glyph fits beside the ellipsis, so the line is drawn without it instead of
    // showing nothing but dots.
    if (glyph == 0)
        return first;
    const Range shown(first.location, glyph);
    if (ellipsisX)
        *ellipsisX = line.x() + m_layoutManager->locationForGlyphAtIndex(glyph).x();
    // The override goes over the text's own attributes so that the ellipsis follows a highlight.
    // The background is left out, as the ellipsis is drawn as plain text.
    if (ellipsisAttributes)
        *ellipsisAttributes = attributes.mergedWith(m_overrideAttributes).without(platform::BackgroundColorAttributeName);
    return shown;
}

// ---- Drawing

void CVLiveTextFieldCell::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                                      CVOutlineRowCellHost *, bool,
                                                                                      bool highlightCell, bool)
{
    // Runs before drawing. An unhighlighted cell gets an empty set, which takes away the colours
    // of an earlier highlight.
    if (highlightCell && view)
        _setOverrideTextAttributes(view->highlightedControlTextAttributes());
    else
        _setOverrideTextAttributes(platform::AttributeDictionary());
}

// Puts the override attributes on the text as temporary ones, so the stored text is not changed.
// The caller must have checked that there is a storage.
void CVLiveTextFieldCell::applyOverrideColours()
{
    VSStyledTextStorage *storage = textStorage();
    const Range whole(0, storage->length());
    if (m_overrideAttributes.isEmpty()) {
        m_layoutManager->removeTemporaryAttributeForCharacterRange(platform::ForegroundColorAttributeName, whole);
        return;
    }
    storage->attributedString().enumerateAttributeInRange(
        platform::ForegroundColorAttributeName, whole, [&](const QVariant &value, Range run, bool &) {
            // Runs in a colour of their own get an empty set, which also removes an override left
            // from earlier. Black text turns to the highlight colour while red text stays red.
            if (isStandardTextColour(colorOf(value)))
                m_layoutManager->setTemporaryAttributesForCharacterRange(m_overrideAttributes, run);
            else
                m_layoutManager->setTemporaryAttributesForCharacterRange(platform::AttributeDictionary(), run);
        });
}

void CVLiveTextFieldCell::drawGlyphRange(QPainter *painter, Range range, QPointF origin, bool drawsBackground)
{
    // The flag stays on the layout manager between calls, so it is set before each background
    // pass. Backgrounds come before glyphs, or they would cover them.
    m_layoutManager->setDrawsBackground(drawsBackground);
    m_layoutManager->drawBackgroundForGlyphRangeAtPoint(range, origin, painter);
    m_layoutManager->drawGlyphsForGlyphRangeAtPoint(range, origin, painter);
}

// Applies the override colours, settles the background, and then draws either the folded first
// line with its ellipsis or the containers one below the other. It draws from the existing layout
// and does not measure again.
void CVLiveTextFieldCell::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                                       CVOutlineRowCellHost *, CVTableColumn *)
{
    if (!painter || !hasText())
        return;
    if (view)
        setControlView(view);
    VSStyledTextStorage *storage = textStorage();
    applyOverrideColours();

    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    // Inside an outline the outline decides about backgrounds; elsewhere they are drawn on the
    // screen alone.
    bool drawsBackground = host ? host->shouldDrawOtherBackgroundColors() : ext::isDrawingToScreen(painter);
    if (drawsBackground) {
        const QColor whole = ext::fullRangeBackgroundColor(*storage);
        if (whole.isValid()) {
            const QColor base =
                storage->baseStyle() ? colorOf(storage->baseStyle()->valueForAttribute(VSBackgroundColorStyleAttribute))
                                     : QColor();
            // One colour for the full range fills the frame, not just the area behind the glyphs.
            // It is left out when transparent, when it equals the base style's background, or when
            // the cell is set not to draw it.
            if (whole.alpha() > 0 && whole != base && m_shouldDrawFullRangeBackgroundColor)
                painter->fillRect(frame, whole);
            // Turned off even if nothing was filled, because the runs would otherwise paint the
            // same colour again behind the text.
            drawsBackground = false;
        }
    }

    m_layoutManager->setDrawingView(view);
    if (m_shouldDrawFolded) {
        double ellipsisX = -1;
        platform::AttributeDictionary ellipsisAttributes;
        const Range range = _glyphRangeToDrawInRectDrawEllipsis(frame, &ellipsisX, &ellipsisAttributes);
        drawGlyphRange(painter, range, frame.topLeft(), drawsBackground);
        if (ellipsisX >= 0) {
            // Drawn on the first line's baseline, in the last shown character's attributes.
            const qsizetype hidden = range.end();
            const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(hidden, nullptr);
            const double baseline = line.y() + m_layoutManager->locationForGlyphAtIndex(hidden).y();
            QFont font = platform::fontFromAttributes(ellipsisAttributes);
            font.setHintingPreference(QFont::PreferNoHinting);
            const int dpi = painter->device() ? painter->device()->logicalDpiY() : 72;
            // Text is laid out at one unit per point, but the painter scales point sizes by the
            // device's resolution. At 96 dots per inch, 12 points become 9, which paints 12 units
            // high again.
            font.setPointSizeF(font.pointSizeF() * 72.0 / (dpi > 0 ? dpi : 72));
            painter->save();
            painter->setFont(font);
            QColor color = colorOf(ellipsisAttributes.value(platform::ForegroundColorAttributeName));
            painter->setPen(color.isValid() ? color : QColor(Qt::black));
            painter->drawText(QPointF(frame.x() + ellipsisX, frame.y() + baseline), VFString::horizontalEllipsisString());
            painter->restore();
        }
        return;
    }
    // A text continued over page bands draws only the containers of the band
    // being drawn: text clipped away would still be in a PDF, twice.
    const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    double y = frame.y();
    for (const platform::Ref<platform::TextContainer> &container : m_layoutManager->textContainers()) {
        const double height = container->containerSize().height();
        const QRectF box(frame.x(), y, frame.width(), height);
        // A painter without clipping has a null rectangle here, and then every container is drawn.
        if (clip.isNull() || clip.intersects(box)) {
            const Range range = m_layoutManager->glyphRangeForTextContainer(container.get());
            drawGlyphRange(painter, range, QPointF(frame.x(), y), drawsBackground);
        }
        // Added for skipped containers too, since the bands follow one another: after a container
        // 60 high, the next starts 60 below the frame's top.
        y += height;
    }
}

// ---- Values from text

CVParsedValue CVLiveTextFieldCell::objectValueFromFieldEditor(platform::TextView *fieldEditor)
{
    // Without an editor there is no typed text to read, so the base class answers.
    if (!fieldEditor)
        return CVOutlineViewCellProtocol::objectValueFromFieldEditor(fieldEditor);
    return objectValueFromTypedString(fieldEditor->string(), fieldEditor->isRichText());
}

// Reads typed text by what the column holds. With a formatter the text is trimmed and parsed, and
// a refusal gets a fuller reason; without one, the text itself becomes the value unless the editor
// is a rich one.
CVParsedValue CVLiveTextFieldCell::objectValueFromTypedString(const QString &typed, bool richTextEditor)
{
    if (m_formatter) {
        const QString string = VFString::stringByRemovingSurroundingWhitespace(typed);
        // Clearing the field is accepted and gives the empty value, so the formatter never has to
        // judge an empty string.
        if (string.isEmpty())
            return CVParsedValue::accepted(CVObjectValue());
        if (auto *dates = dynamic_cast<CVDateFormatter *>(m_formatter.get())) {
            const QRegularExpressionMatch match = shortDatePattern().match(string);
            // A day and month without a year are tried first. If that is refused, the text goes on
            // to the column's own formatter, and it is that formatter's reason the user sees.
            if (match.hasMatch()) {
                CVParsedValue date = shortDateFromString(string, match.captured(1));
                if (!date.isRefused())
                    return date;
            }
            CVParsedValue date = objectValueFromString(string);
            if (date.isRefused())
                date.reason = refusedDateReason(*dates, string, date.reason);
            return date;
        }
        CVParsedValue parsed = objectValueFromString(string);
        // A refusal from a formatter that is neither for dates nor for numbers keeps its reason as
        // it is.
        if (parsed.isRefused())
            if (auto *numbers = dynamic_cast<CVNumberFormatter *>(m_formatter.get()))
                parsed.reason = refusedNumberReason(*numbers, string, parsed.reason);
        return parsed;
    }
    if (richTextEditor)
        return CVOutlineViewCellProtocol::objectValueFromFieldEditor(nullptr); // the live edit is in the model already
    return CVParsedValue::accepted(CVObjectValue(platform::make<CVTextStorage>(typed)));
}

// The plain reading, without trimming or extra explanation. A column without a formatter accepts
// anything and wraps it in a new text storage.
CVParsedValue CVLiveTextFieldCell::objectValueFromString(const QString &string)
{
    if (!m_formatter)
        return CVParsedValue::accepted(CVObjectValue(platform::make<CVTextStorage>(string)));
    CVObjectValue value;
    QString error;
    if (!m_formatter->getObjectValueForString(&value, string, &error))
        return CVParsedValue::refusal(error);
    return CVParsedValue::accepted(value);
}

// The opposite direction to objectValueFromString, used when a value is set to make the text that
// is shown.
QString CVLiveTextFieldCell::stringForObjectValue(const CVObjectValue &value)
{
    if (!m_formatter)
        return value.stringValue();
    return m_formatter->stringForObjectValue(value);
}

// ---- Mouse, hovers, notices

CVCellTrackingResult CVLiveTextFieldCell::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event,
                                                                                   QWidget *view, QRectF frame,
                                                                                   QPointF *dragOffset, CVTableColumn *)
{
    QRectF rect;
    qsizetype index = 0;
    // An attachment under the mouse gets the event first. If it handles it, the row neither starts
    // editing nor a drag; if it declines, the click is treated like one on text.
    if (auto *cell = dynamic_cast<CVAttachmentCellProtocol *>(
            ext::attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
                m_layoutManager.get(), event.location, frame, &rect, &index, m_textContainer.get()))) {
        if (cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(event, rect, view, index, true,
                                                                                  m_layoutManager.get()))
            return CVCellTrackingNothing;
    }
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    if (!host)
        return CVCellTrackingEditOrSelect;
    // Waits to see whether the mouse leaves a 5 by 5 tolerance before it is released. A result of
    // 1 means a drag; anything else is a click that edits or selects.
    const int moved = host->trackMouseDownUntilMouseMovesOffset(event, QSizeF(5, 5), dragOffset);
    return moved == 1 ? CVCellTrackingDragBegan : CVCellTrackingEditOrSelect;
}

platform::Ref<CVHover> CVLiveTextFieldCell::createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view)
{
    return m_layoutManager->createHoverForPointInRectOfViewContainer(point, frame, view, m_textContainer.get());
}

QMenu *CVLiveTextFieldCell::menuForEventInRectOfView(const platform::Event &event, QRectF rect, QWidget *view)
{
    QRectF frame;
    auto *cell = dynamic_cast<CVAttachmentCellProtocol *>(
        ext::attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
            m_layoutManager.get(), event.location, rect, &frame, nullptr, m_textContainer.get()));
    // Plain text offers no menu of its own, so null is returned.
    if (!cell)
        return nullptr;
    return cell->menuForEventInRectOfViewLayoutManager(event, frame, view, m_layoutManager.get());
}

void CVLiveTextFieldCell::rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *row, QRectF frame, CVTableColumn *)
{
    // Finding the visible range costs work, so it is skipped when no cell wants the notice.
    if (!m_layoutManager->wantsToNotifyCellsOfLayout())
        return;
    // A folded cell reports the glyphs it shows, so attachments hidden behind the ellipsis are not
    // told that they have a place.
    const Range range = m_shouldDrawFolded ? _glyphRangeToDrawInRectDrawEllipsis(titleRectForBounds(frame))
                                           : Range(0, m_layoutManager->numberOfGlyphs());
    CVOutlineViewCellHost *host = row ? row->outlineView() : nullptr;
    m_layoutManager->notifyCellsOfLayoutInRectGlyphRangeView(frame, range, host ? host->outlineViewWidget() : nullptr);
}

void CVLiveTextFieldCell::rowWillStopDisplayingCell(CVOutlineRowCellHost *)
{
    m_layoutManager->notifyCellsOfRemoval();
}

// Moves a proposed page break so that at least two lines stay on either side, or returns the
// frame's top to move the whole text to the next page. For five lines of 10 starting at 100, a
// break at 145 moves up to 130, which leaves two lines below, and one at 115 becomes 100.
double CVLiveTextFieldCell::adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool skipTail)
{
    if (!hasText())
        return skipTail ? frame.y() : proposedY;
    const qsizetype glyphs = m_layoutManager->numberOfGlyphs();
    Range lastRange;
    const QRectF last =
        m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(glyphs - 1, &lastRange).translated(0, frame.y());
    // The text ends above the break, so nothing is split. With skipTail the break must still move
    // up to take the last lines along.
    if (proposedY >= last.bottom() && !skipTail)
        return proposedY;
    // The last line is also the first, and a single line cannot be divided. Past this point there
    // are at least two lines, which the lookups below depend on.
    if (lastRange.location == 0)
        return frame.y();
    double y = proposedY;
    const QRectF previous =
        m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(lastRange.location - 1, nullptr)
            .translated(0, frame.y());
    // The break may not lie below the top of the last line but one, so the final two lines go over
    // together.
    if (y > previous.top())
        y = previous.top();
    Range firstRange;
    m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(0, &firstRange);
    const QRectF second =
        m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(firstRange.end(), nullptr).translated(0, frame.y());
    // At least two lines fit above the break. Three lines never pass this test, since the last but
    // one starts above the end of the second, and so they move as a whole.
    if (y >= second.bottom())
        return y;
    return frame.y();
}

// The measurable part is the frame without the container's padding on both sides: a frame at 20,
// 100 wide, with padding 5 gives 25 and 90. A frame narrower than its padding gives width 0.
_CVMeasureRange CVLiveTextFieldCell::measureViewRangeInViewCellFrame(QWidget *, QWidget *, QRectF frame)
{
    const double padding = m_textContainer->lineFragmentPadding();
    const double start = frame.x() + padding;
    const double width = (frame.right() - padding) - start;
    return {start, width < 0 ? 0 : width};
}

QVariant CVLiveTextFieldCell::accessibilityAttributeValueForParameterInViewCellFrame(const QString &attribute,
                                                                                    const QVariant &parameter,
                                                                                    QWidget *view, QRectF frame)
{
    return m_layoutManager->accessibilityAttributeValueForParameterInViewCellFrameTextContainer(
        attribute, parameter, view, frame, m_textContainer.get());
}

// ---- Layout-manager delegate

void CVLiveTextFieldCell::layoutManagerDidInvalidateLayout(platform::LayoutManager *layoutManager)
{
    // The delegate is asked only if it declared this when it was set; the methods below use the
    // same test and otherwise return a default.
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::LayoutManagerDidInvalidateLayout))
        m_delegate->cellLayoutManagerDidInvalidateLayout(this, layoutManager);
}

QString CVLiveTextFieldCell::layoutManagerAttachmentCellClassForAttachment(CVLayoutManager *,
                                                                           platform::TextAttachment *attachment)
{
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::AttachmentCellClassForAttachment))
        return m_delegate->cellAttachmentCellClassForAttachment(this, attachment);
    return {};
}

void CVLiveTextFieldCell::layoutManagerAttachmentCellStoppedEditing(CVLayoutManager *layoutManager,
                                                                    platform::TextAttachmentCell *cell)
{
    if (!m_delegate || !(m_delegateCapabilities & CVLiveTextFieldCellDelegate::AttachmentStoppedEditing))
        return;
    auto *attachmentCell = dynamic_cast<CVAttachmentCellProtocol *>(cell);
    // A cell of another kind cannot say where it is, so the delegate gets NotFound and must be
    // ready for it.
    const qsizetype index = attachmentCell ? attachmentCell->characterIndexInLayoutManager(layoutManager) : Range::NotFound;
    m_delegate->cellAttachmentStoppedEditingCharacterIndex(this, cell, index);
}

int CVLiveTextFieldCell::layoutManagerAttachmentCellStyleForCell(CVLayoutManager *, platform::TextAttachmentCell *cell)
{
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::AttachmentCellStyleForCell))
        return m_delegate->cellAttachmentCellStyleForCell(this, cell);
    // The default is 1 here, not the 2 of the delegate interface, so a lone selected attachment in
    // a cell still gets the selection fill.
    return 1;
}

bool CVLiveTextFieldCell::layoutManagerDoCommandWithAttachmentCell(CVLayoutManager *, const QString &command,
                                                                   platform::TextAttachmentCell *cell)
{
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::DoCommandWithAttachmentCell))
        return m_delegate->cellDoCommandWithAttachmentCell(this, command, cell);
    return false;
}

bool CVLiveTextFieldCell::layoutManagerShouldDrawAttachmentHighlightedInView(CVLayoutManager *,
                                                                             platform::TextAttachmentCell *cell,
                                                                             QWidget *view)
{
    if (m_delegate && (m_delegateCapabilities & CVLiveTextFieldCellDelegate::ShouldDrawAttachmentHighlighted))
        return m_delegate->cellShouldDrawAttachmentHighlightedInView(this, cell, view);
    return false;
}
