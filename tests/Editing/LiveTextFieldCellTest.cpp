/*
 * Checks CVLiveTextFieldCell from binding to drawing: how it measures and folds text, moves page
 * breaks, parses what was typed, consults its delegate and paints highlights and backgrounds. Most
 * cases bind a string or value through a small fixture and measure at a given width before they
 * ask about breaks or draw, so that the layout matches the frame. Expected heights are multiples
 * of the first line's own height, which keeps them free of fixed font metrics. Drawing is checked
 * by single pixels, by comparison with a blank image or against stored reference images.
 */
#include "Editing/CVLayoutManager.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/TextView/TextView.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"
#include "StubOutlineView.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using platform::make;
using platform::Range;
using platform::Ref;

namespace {

// There is no newline at the end, so the text has exactly count lines; a count of 0 gives an empty
// string.
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list.join(u'\n');
}

// The texts are declared before the cell and so destroyed after it, which keeps the base style,
// passed as a bare pointer, around until the cell's reference is gone.
struct LiveCell {
    CellTexts texts;
    Ref<CVLiveTextFieldCell> cell = make<CVLiveTextFieldCell>();

    // Returns the bound storage so that a test can restyle the text afterwards. Calling it again
    // puts a new text in place of the earlier one.
    Ref<CVTextStorage> bind(const QString &string)
    {
        Ref<CVTextStorage> text = texts.text(string);
        cell->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(text), texts.base.get(), nullptr);
        return text;
    }
    double lineHeight() { return texts.base->textHeight(); }
};

// Records what reaches the column's date formatter.
class SpyDateFormatter : public CVDateFormatter {
public:
    // This format has dashes and a four-digit year, while the short date preference set in the
    // test has slashes and two digits, so a typed string makes clear which of the two should take
    // it.
    SpyDateFormatter() : CVDateFormatter(PlainFormat{}, QStringLiteral("%m-%d-%Y"), false) {}
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override
    {
        seen.append(string);
        return CVDateFormatter::getObjectValueForString(value, string, error);
    }
    // Mutable because the parsing override that appends to it is const.
    mutable QStringList seen;
};

} // namespace

// A width of 0.5 has two answers: the empty height for a text with characters, and 0 for an empty
// one. Checking that the empty height is above 0 keeps the two apart.
TEST(LiveTextFieldCell, WidthBelowOneGivesTheEmptyHeightOnlyForText)
{
    LiveCell c;
    c.bind(QStringLiteral("text"));
    EXPECT_EQ(c.cell->heightForWidthYPositionInOutlineView(0.5, 0, nullptr), c.cell->heightWhenEmpty());
    EXPECT_GT(c.cell->heightWhenEmpty(), 0);
    c.bind(QString());
    EXPECT_EQ(c.cell->heightForWidthYPositionInOutlineView(0.5, 0, nullptr), 0);
}

// Up to three lines are kept whole, longer texts only need their first two. The minimum therefore
// drops from three lines to two when a fourth line is added.
TEST(LiveTextFieldCell, MinimumHeightKeepsThreeLinesOrTheFirstTwo)
{
    struct Case {
        int lines;
        int keptLines;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 2}};
    for (const Case &c : cases) {
        LiveCell live;
        live.bind(lines(c.lines));
        const double line = live.cell->layoutManager()->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr).height();
        EXPECT_DOUBLE_EQ(live.cell->minimumHeightForWidth(300), c.keptLines * line) << c.lines << " lines";
    }
}

// A break inside the text must leave at least two lines on either side, so texts of up to three
// lines move whole to the next page. With five lines, a break at 1.5 has one full line above it
// and goes to the top, one at 4.5 goes back to 3 so that two lines follow, and one at 2.5 is
// returned unchanged.
TEST(LiveTextFieldCell, PageBreakAdjustmentKeepsLinesTogether)
{
    struct Case {
        int lines;
        double breakInLines; // proposed break, in lines below the frame's top
        // When set, a break below the text is not left alone either: it moves up before the last
        // two lines, to 3 for five lines, or to the top for three lines or fewer.
        bool skipTail;
        double expectedInLines; // 0: the frame's top
    } cases[] = {
        {1, 0.5, false, 0},  {1, 1.5, false, 1.5}, {1, 1.5, true, 0},
        {2, 1.5, false, 0},  {2, 3, false, 3},     {2, 3, true, 0},
        {3, 2.5, false, 0},  {3, 3.5, false, 3.5}, {3, 10, true, 0},
        {5, 4.5, false, 3},  {5, 2.5, false, 2.5}, {5, 1.5, false, 0}, {5, 10, true, 3}, {5, 5.5, false, 5.5},
    };
    for (const Case &c : cases) {
        LiveCell live;
        live.bind(lines(c.lines));
        // Measured at the same width as the frame below, so the break is judged on the lines that
        // frame would show.
        live.cell->heightForWidthYPositionInOutlineView(300, 0, nullptr);
        const double line = live.cell->layoutManager()->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr).height();
        const QRectF frame(0, 100, 300, c.lines * line);
        // The table counts in lines from the frame's top at 100, so {5, 4.5, false, 3} proposes
        // 100 + 4.5 * line and expects 100 + 3 * line.
        EXPECT_DOUBLE_EQ(live.cell->adjustPageBreakPositionInRectSkipTail(100 + c.breakInLines * line, frame, c.skipTail),
                         100 + c.expectedInLines * line)
            << c.lines << " lines, break " << c.breakInLines << (c.skipTail ? " skipping the tail" : "");
    }
    // With no lines to keep together the proposed 150 stands; skipping the tail still gives the
    // frame's top, 100.
    LiveCell empty;
    empty.bind(QString());
    EXPECT_EQ(empty.cell->adjustPageBreakPositionInRectSkipTail(150, QRectF(0, 100, 10, 10), false), 150);
    EXPECT_EQ(empty.cell->adjustPageBreakPositionInRectSkipTail(150, QRectF(0, 100, 10, 10), true), 100);
}

TEST(LiveTextFieldCell, ShortDatesTakeThePinnedYearAndFullDatesGoAsTyped)
{
    platform::ManualClock clock;
    // Pins the year that a date typed without one will receive.
    clock.setNow(QDateTime(QDate(2031, 5, 1), QTime(12, 0), QTimeZone::utc()));
    platform::Clock::setShared(&clock);
    // The value comes first and the key second.
    platform::UserDefaults::standardUserDefaults().setStringForKey(QStringLiteral("%m/%d/%y"),
                                                                   QStringLiteral("NSShortDateFormatString"));
    Ref<SpyDateFormatter> formatter = make<SpyDateFormatter>();
    LiveCell live;
    live.cell->setFormatter(formatter.get());
    platform::TextView editor;
    editor.setRichText(false);

    // The blanks around the date are tolerated, and the missing year comes from the clock: the
    // result is 7 March 2031.
    editor.setString(QStringLiteral(" 3/7 "));
    CVParsedValue parsed = live.cell->objectValueFromFieldEditor(&editor);
    ASSERT_FALSE(parsed.isRefused()) << parsed.reason.toStdString();
    ASSERT_TRUE(parsed.value.isDate());
    EXPECT_EQ(parsed.value.calendarDate().yearOfCommonEra(), 2031);
    EXPECT_EQ(parsed.value.calendarDate().monthOfYear(), 3);
    EXPECT_EQ(parsed.value.calendarDate().dayOfMonth(), 7);
    EXPECT_TRUE(formatter->seen.isEmpty()) << "the short date needs the column's formatter only when it fails";

    // Dashes do not fit the slashed short format, so the string goes on to the column's formatter
    // exactly as typed and keeps its own year instead of 2031.
    editor.setString(QStringLiteral("3-7-2025"));
    parsed = live.cell->objectValueFromFieldEditor(&editor);
    EXPECT_EQ(formatter->seen, QStringList{QStringLiteral("3-7-2025")});
    ASSERT_TRUE(parsed.value.isDate());
    EXPECT_EQ(parsed.value.calendarDate().yearOfCommonEra(), 2025);
    // The clock is a local object and both settings are shared with other tests, so they are
    // withdrawn here.
    platform::Clock::setShared(nullptr);
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSShortDateFormatString"));
}

TEST(LiveTextFieldCell, ARefusedStringIsARefusalAndEmptyTextClears)
{
    Ref<CVNumberFormatter> formatter = make<CVNumberFormatter>();
    LiveCell live;
    live.cell->setFormatter(formatter.get());
    platform::TextView editor;
    editor.setRichText(false);
    // Refusal and absence of a value are separate answers. "abc" is refused and has no value,
    // blanks are accepted and also have none, which clears the field, and "12" is accepted with a
    // value.
    struct Case {
        QString typed;
        bool refused;
        bool none;
    } cases[] = {{QStringLiteral("abc"), true, true}, {QStringLiteral("  "), false, true},
                 {QStringLiteral("12"), false, false}};
    for (const Case &c : cases) {
        editor.setString(c.typed);
        const CVParsedValue parsed = live.cell->objectValueFromFieldEditor(&editor);
        EXPECT_EQ(parsed.isRefused(), c.refused) << c.typed.toStdString();
        EXPECT_EQ(parsed.value.isNone(), c.none) << c.typed.toStdString();
        if (c.refused)
            EXPECT_FALSE(parsed.reason.isEmpty());
    }
    // The same refusal has to come from a plain string, with no field editor involved.
    EXPECT_TRUE(live.cell->objectValueFromString(QStringLiteral("abc")).isRefused());
}

// A value that is not text is shown through a storage the cell makes for itself, while a bound
// text is laid out from its own storage. The local one then has no purpose and is dropped.
TEST(LiveTextFieldCell, BindingTheSameValueTwiceDoesNothingAndTextDropsTheLocalCopy)
{
    LiveCell live;
    const CVObjectValue number(platform::DecimalNumber(5));
    live.cell->setRepresentedObjectBaseStyleAttributeMap(number, live.texts.base.get(), nullptr);
    CVTextStorage *local = live.cell->localTextStorage();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->string(), QStringLiteral("5"));
    // A separately built but equal value. Getting the same storage pointer back shows that
    // equality of value, not identity, decides whether anything is rebuilt.
    live.cell->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(platform::DecimalNumber(5)),
                                                         live.texts.base.get(), nullptr);
    EXPECT_EQ(live.cell->localTextStorage(), local);
    Ref<CVTextStorage> text = live.bind(QStringLiteral("live"));
    EXPECT_EQ(live.cell->localTextStorage(), nullptr);
    EXPECT_EQ(live.cell->layoutManager()->textStorage(), text.get());
    // A represented object other than null is refused.
    EXPECT_THROW(live.cell->setRepresentedObject(CVObjectValue(text).toVariant()), platform::Exception);
}

// The copy gets a layout manager of its own and no text, so it cannot disturb the original and
// shows nothing until it is bound.
TEST(LiveTextFieldCell, ACopyDrawsNothingUntilBound)
{
    LiveCell live;
    live.bind(QStringLiteral("Shown text"));
    Ref<CVLiveTextFieldCell> copy = platform::static_ref_cast<CVLiveTextFieldCell>(live.cell->copy());
    EXPECT_EQ(copy->stringValue(), QString());
    EXPECT_NE(copy->layoutManager(), live.cell->layoutManager());
    auto draw = [](CVLiveTextFieldCell *cell) {
        cell->heightForWidthYPositionInOutlineView(200, 0, nullptr);
        return reference::render(QSizeF(200, 20), [&](QPainter &p) {
            cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 200, 20), nullptr, nullptr, nullptr);
        });
    };
    // The rendered image has two pixels per point, so a frame of 200 by 20 is compared with an
    // image of 400 by 40.
    QImage blank(400, 40, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_EQ(draw(copy.get()), blank);
    copy->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(live.texts.text(QStringLiteral("Bound"))),
                                                    live.texts.base.get(), nullptr);
    EXPECT_NE(draw(copy.get()), blank);
}

// Overriding a delegate method is not enough for an optional question: the matching capability bit
// must be set too. The line height is the exception and is asked for with no bit set.
TEST(LiveTextFieldCell, DelegateAnswersOnlyWhatItOffers)
{
    struct Delegate : CVLiveTextFieldCellDelegate {
        unsigned caps = 0;
        int invalidated = 0;
        unsigned capabilities() const override { return caps; }
        void cellLayoutManagerDidInvalidateLayout(CVLiveTextFieldCell *, platform::LayoutManager *) override
        {
            ++invalidated;
        }
        int cellAttachmentCellStyleForCell(CVLiveTextFieldCell *, platform::TextAttachmentCell *) override { return 3; }
        double defaultLineHeightForCell(CVLiveTextFieldCell *) override { return 21; }
    } delegate;
    LiveCell live;
    live.cell->setDelegate(&delegate);
    // No text at all: the delegate's line height, asked without a test.
    EXPECT_EQ(live.cell->heightWhenEmpty(), 21);
    // The bit is still missing, so the cell answers its own default of 1 although the delegate
    // would say 3.
    EXPECT_EQ(live.cell->layoutManagerAttachmentCellStyleForCell(nullptr, nullptr), 1);
    delegate.caps = CVLiveTextFieldCellDelegate::AttachmentCellStyleForCell;
    // The delegate is removed and set again so that the cell takes note of the changed
    // capabilities.
    live.cell->setDelegate(nullptr);
    live.cell->setDelegate(&delegate);
    EXPECT_EQ(live.cell->layoutManagerAttachmentCellStyleForCell(nullptr, nullptr), 3);
    live.cell->setDelegate(nullptr);
}

TEST(LiveTextFieldCell, FoldedTextEndsInAnEllipsisAtTheFrameEdgeAndMeasuresOneLine)
{
    LiveCell live;
    live.bind(QStringLiteral("A folded title that is much too long for its narrow column and wraps"));
    live.cell->setShouldDrawFolded(true);
    const double height = live.cell->heightForWidthYPositionInOutlineView(160, 0, nullptr);
    const double line = live.cell->layoutManager()->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr).height();
    // The text would wrap at 160, but folded it measures a single line, rounded up to a whole
    // point.
    EXPECT_DOUBLE_EQ(height, std::ceil(line));
    double ellipsisX = -1;
    const Range shown = live.cell->_glyphRangeToDrawInRectDrawEllipsis(QRectF(0, 0, 160, 40), &ellipsisX);
    EXPECT_GT(shown.length, 0);
    EXPECT_GT(ellipsisX, 100);
    // Start plus width must stay within the frame's 160, while the check above, beyond 100, shows
    // that the ellipsis sits towards the right edge and not after the first few letters.
    EXPECT_LE(ellipsisX + CVLiveTextFieldCell::ellipsisWidthForFont(QFont(QStringLiteral("DejaVu Sans"), 12)), 160);
    EXPECT_TRUE(reference::matches(reference::render(QSizeF(160, 20), [&](QPainter &p) {
        live.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 160, 20), nullptr, nullptr, nullptr);
    }), QStringLiteral("live-folded")));

    // A text that fits draws no ellipsis.
    live.bind(QStringLiteral("Short"));
    live.cell->heightForWidthYPositionInOutlineView(160, 0, nullptr);
    // The variable still holds the position from the folded title, so the call itself must write a
    // negative value to report that no ellipsis is needed.
    live.cell->_glyphRangeToDrawInRectDrawEllipsis(QRectF(0, 0, 160, 40), &ellipsisX);
    EXPECT_LT(ellipsisX, 0);
}

TEST(LiveTextFieldCell, HighlightKeepsACustomTextColour)
{
    LiveCell live;
    StubOutlineView view;
    view.highlightAttributes = platform::AttributeDictionary().withValue(platform::ForegroundColorAttributeName,
                                                                         QColor(Qt::white));
    Ref<CVTextStorage> text = live.bind(QStringLiteral("plain custom"));
    // Covers "custom", characters 6 to 11, and leaves "plain " in the base colour.
    text->setValueForAttributeRange(QColor(200, 0, 0), VSFontFillColorStyleAttribute, Range(6, 6));
    // The row is selected and the cell highlighted but not being edited, the state in which the
    // view's highlight attributes are laid over the text as temporary attributes.
    live.cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&view, nullptr, true, true, false);
    live.cell->heightForWidthYPositionInOutlineView(200, 0, nullptr);
    const QImage image = reference::render(QSizeF(200, 20), [&](QPainter &p) {
        p.fillRect(QRectF(0, 0, 200, 20), QColor(40, 80, 160)); // the selection behind
        live.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 200, 20), &view, nullptr, nullptr);
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("live-highlighted")));
    EXPECT_EQ(live.cell->layoutManager()->temporaryAttributesAtCharacterIndexEffectiveRange(0, nullptr)
                  .value(platform::ForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::white));
    // Index 7 lies inside "custom": no temporary colour is put there, so the red set on the
    // storage is what gets drawn.
    EXPECT_FALSE(live.cell->layoutManager()->temporaryAttributesAtCharacterIndexEffectiveRange(7, nullptr)
                     .value(platform::ForegroundColorAttributeName).isValid());
}

// The background covers all six characters, making it the only run in the text. The switch decides
// whether that colour also fills the part of the frame the text does not reach.
TEST(LiveTextFieldCell, ASingleBackgroundRunFillsTheFrameUnlessSwitchedOff)
{
    for (bool full : {true, false}) {
        LiveCell live;
        Ref<CVTextStorage> text = live.bind(QStringLiteral("Marked"));
        text->setValueForAttributeRange(QColor(255, 230, 0), VSBackgroundColorStyleAttribute, Range(0, 6));
        live.cell->setShouldDrawFullRangeBackgroundColor(full);
        live.cell->heightForWidthYPositionInOutlineView(120, 0, nullptr);
        // At two pixels per point the image is 240 by 60, so the pixel (230, 55) sampled below is
        // the point (115, 27.5), close to the bottom right corner.
        const QImage image = reference::render(QSizeF(120, 30), [&](QPainter &p) {
            live.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 120, 30), nullptr, nullptr, nullptr);
        });
        // The far corner of the frame, past the text.
        EXPECT_EQ(image.pixelColor(230, 55), full ? QColor(255, 230, 0) : QColor(Qt::white)) << full;
        EXPECT_TRUE(reference::matches(image, full ? QStringLiteral("live-background-full")
                                                   : QStringLiteral("live-background-off")));
    }
}

// Padding is taken off on both sides, so a frame at 10 with width 100 starts at 10 + padding and
// keeps 100 - 2 * padding. A frame only 4 wide has nothing left, and its width stops at 0 instead
// of turning negative.
TEST(LiveTextFieldCell, MeasureRangeStaysInsideThePadding)
{
    LiveCell live;
    const double padding = live.cell->textContainer()->lineFragmentPadding();
    EXPECT_EQ(live.cell->measureViewRangeInViewCellFrame(nullptr, nullptr, QRectF(10, 0, 100, 10)),
              (_CVMeasureRange{10 + padding, 100 - 2 * padding}));
    EXPECT_EQ(live.cell->measureViewRangeInViewCellFrame(nullptr, nullptr, QRectF(10, 0, 4, 10)).width, 0);
}

TEST(LiveTextFieldCell, TextOverflowingAPageBandContinuesInTheContainerTheDelegateAdds)
{
    struct Bands : CVLiveTextFieldCellDelegate {
        int told = 0;
        unsigned capabilities() const override { return DidCompleteLayoutForTextContainer; }
        void cellDidCompleteLayoutForTextContainerAtEnd(CVLiveTextFieldCell *cell, platform::TextContainer *,
                                                        bool atEnd) override
        {
            ++told;
            // Text is left over only when atEnd is false, so the overflow gets a second container
            // and the notice for the last container adds none.
            if (!atEnd)
                cell->layoutManager()->addTextContainer(make<platform::TextContainer>(QSizeF(300, 1e9)));
        }
    } bands;
    LiveCell live;
    live.cell->setDelegate(&bands);
    live.bind(lines(5));
    StubOutlineView view;
    view.pageBottom = 40; // the band ends 40 points below the row's top
    const double height = live.cell->heightForWidthYPositionInOutlineView(300, 0, &view);
    const double line = live.cell->layoutManager()->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr).height();
    EXPECT_EQ(live.cell->layoutManager()->textContainers().size(), 2u);
    // At least one notice for each of the two containers.
    EXPECT_GE(bands.told, 2);
    // The first band's whole height, then the rest of the lines.
    const int firstBandLines = int(40 / line);
    // The first band counts in full even if its lines do not fill it. With a line height of 15,
    // int(40 / 15) = 2 lines fit, and the height is 40 + 3 * 15 = 85.
    EXPECT_NEAR(height, 40 + (5 - firstBandLines) * line, 1);
    // A new measurement starts again from one container.
    view.pageBottom = 1e9;
    // The page now ends far below the text, so nothing overflows, and the container added during
    // the earlier measurement must be gone.
    live.cell->heightForWidthYPositionInOutlineView(300, 0, &view);
    EXPECT_EQ(live.cell->layoutManager()->textContainers().size(), 1u);
    live.cell->setDelegate(nullptr);
}
