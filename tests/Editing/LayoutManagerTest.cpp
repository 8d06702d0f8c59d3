/*
 * Checks CVLayoutManager on top of a styled text storage and one container 300 wide: the notices
 * it sends to attachment cells, the rectangles it reports, the backgrounds it paints, and its
 * hovers, accessibility answers and relayout. A shared fixture builds that chain, and the cases
 * then change the text, the style or the selection and ask the layout manager again. Attachment
 * cells write what they are told into a vector owned by the test, so the order of notices can be
 * compared as plain strings. Painted results are read back as single pixels of a small image.
 */
#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVLayoutManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextContainerView.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <vector>

using platform::make;
using platform::Range;
using platform::Ref;

namespace {

// Turns each layout notice into a line of text such as "laid A at 1" or "stop A". With a null log
// the notices are dropped, but size and style still answer.
class LoggingCell : public platform::TextAttachmentCell, public CVAttachmentCellProtocol {
public:
    QString name;
    // Borrowed, so the vector has to outlive the cell: a stop notice can come as late as the
    // teardown of the layout manager.
    std::vector<QString> *log = nullptr;
    // The selection test switches this between 1 and 2 to show and hide the highlight behind the
    // cell.
    int style = 1;
    QSizeF cellSize() const override { return QSizeF(10, 10); }
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *, QRectF, QObject *,
                                                                           platform::TextContainer *,
                                                                           qsizetype index) override
    {
        if (log)
            log->push_back(QStringLiteral("laid %1 at %2").arg(name, QString::number(index)));
    }
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *) override
    {
        if (log)
            log->push_back(QStringLiteral("stop %1").arg(name));
    }
    qsizetype characterIndexInLayoutManager(platform::LayoutManager *) override { return 0; }
    int attachmentCellStyleForLayoutManager(platform::LayoutManager *) override { return style; }
};

// Holds its cell by value, so the cell lives exactly as long as the attachment and its address can
// be compared with what laidAttachmentCells returns.
class LoggingAttachment : public platform::TextAttachment {
public:
    LoggingAttachment(QString name, std::vector<QString> *log)
    {
        cell.name = name;
        cell.log = log;
    }
    LoggingCell cell;
    // The accessor is const but hands out a mutable cell, hence the cast; ownership stays with the
    // attachment.
    platform::TextAttachmentCell *attachmentCell() const override { return const_cast<LoggingCell *>(&cell); }
};

// The result is one character long, so inserting it moves the text behind it by exactly one index.
platform::AttributedString attachmentString(const Ref<platform::TextAttachment> &attachment)
{
    return platform::AttributedString(
        QString(QChar(platform::AttachmentCharacter)),
        platform::AttributeDictionary().withValue(platform::AttachmentAttributeName,
                                                  platform::attachmentAttributeValue(attachment)));
}

// Lets a test set the selection and the first responder state directly, with no real text view
// behind the container.
class FakeTextView : public platform::TextContainerView {
public:
    Range selection;
    bool firstResponder = true;
    Range selectedRange() const override { return selection; }
    bool shouldDrawAsFirstResponder() const override { return firstResponder; }
};

// Members are destroyed in reverse order, so the references to the container and the layout
// manager go before the storage, and the storage before the base style and context, which are
// handed on as bare pointers.
struct Text {
    Ref<VSStyleContext> context = make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    Ref<VSStyle> base = make<VSStyle>(context.get());
    Ref<VSStyledTextStorage> storage;
    Ref<CVLayoutManager> layout = make<CVLayoutManager>();
    // The height is far more than the short texts here need, so only the width of 300 limits a
    // line.
    Ref<platform::TextContainer> container = make<platform::TextContainer>(QSizeF(300, 1e7));

    explicit Text(const QString &string)
    {
        // Family and size are set before the storage is built on this style, so the text has its
        // font from the start.
        base->setValueForAttribute(QStringLiteral("DejaVu Sans"), VSFontFamilyNameStyleAttribute);
        base->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
        storage = make<VSStyledTextStorage>(string, base.get(), nullptr);
        layout->setTextStorage(storage.get());
        layout->addTextContainer(container);
    }
    // Paints backgrounds but no glyphs, so a sampled pixel is either the white fill or a
    // background colour. The default range is cut down to the glyphs that exist: for a text of 14
    // glyphs, (0, 1000) becomes (0, 14).
    QImage draw(Range range = Range(0, 1000))
    {
        QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const Range glyphs = range.intersection(Range(0, layout->numberOfGlyphs()));
        layout->drawBackgroundForGlyphRangeAtPoint(glyphs, QPointF(0, 0), &painter);
        return image;
    }
    // Container coordinates serve directly as image coordinates because draw paints at the origin
    // and at one pixel per unit.
    QPoint centreOf(Range range)
    {
        return layout->boundingRectForGlyphRangeInTextContainer(range, container.get()).center().toPoint();
    }
};

} // namespace

TEST(LayoutManager, NoticesTellOnlyTheCellsThatChanged)
{
    std::vector<QString> log;
    {
        Text plain(QStringLiteral("no attachments"));
        EXPECT_FALSE(plain.layout->wantsToNotifyCellsOfLayout());
    }
    Text text(QStringLiteral("x"));
    Ref<LoggingAttachment> a = make<LoggingAttachment>(QStringLiteral("A"), &log);
    Ref<LoggingAttachment> b = make<LoggingAttachment>(QStringLiteral("B"), &log);
    // A lands behind the "x" at index 1 and B behind A at index 2, the indexes the notices are
    // expected to report.
    text.storage->replaceCharactersInRangeWithAttributedString(Range(1, 0), attachmentString(a));
    text.storage->replaceCharactersInRangeWithAttributedString(Range(2, 0), attachmentString(b));
    ASSERT_TRUE(text.layout->wantsToNotifyCellsOfLayout());
    text.layout->notifyCellsOfLayoutInRectView(QRectF(0, 0, 300, 100), nullptr);
    EXPECT_EQ(log, (std::vector<QString>{"laid A at 1", "laid B at 2"}));

    // Swapped: both stay, in the new order, and nobody is told it stopped.
    log.clear();
    platform::AttributedString swapped = attachmentString(b);
    // This edit replaces both attachments with B, so A is out of the storage until the next line
    // puts it back at index 2. No notice pass runs in between, and so no stop for A is expected.
    text.storage->replaceCharactersInRangeWithAttributedString(Range(1, 2), attachmentString(b));
    text.storage->replaceCharactersInRangeWithAttributedString(Range(2, 0), attachmentString(a));
    text.layout->notifyCellsOfLayoutInRectView(QRectF(0, 0, 300, 100), nullptr);
    EXPECT_EQ(log, (std::vector<QString>{"laid B at 1", "laid A at 2"}));
    const auto cells = text.layout->laidAttachmentCells();
    // An assertion, not an expectation, so that a wrong count ends the test before the indexing
    // below.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], &b->cell);
    EXPECT_EQ(cells[1], &a->cell);

    // A deleted attachment's cell alone hears that it stopped.
    log.clear();
    // Takes out B at index 1, which moves A from 2 to 1. The laid notice for A is expected before
    // the stop for B.
    text.storage->replaceCharactersInRangeWithString(Range(1, 1), QString());
    text.layout->notifyCellsOfLayoutInRectView(QRectF(0, 0, 300, 100), nullptr);
    EXPECT_EQ(log, (std::vector<QString>{"laid A at 1", "stop B"}));

    // Going away tells the rest.
    log.clear();
    // Detaching the storage and then dropping the fixture's reference must together tell A once,
    // not twice.
    text.layout->setTextStorage(nullptr);
    text.layout = nullptr;
    EXPECT_EQ(log, (std::vector<QString>{"stop A"}));
}

// With a trailing newline the caret is still expected on the line that the newline ends, not on a
// line below it.
TEST(LayoutManager, InsertionPointAfterTheLastCharacterIsZeroWidthAtItsRightEdge)
{
    for (const QString &string : {QStringLiteral("ab"), QStringLiteral("ab\n")}) {
        Text text(string);
        const qsizetype n = text.layout->numberOfGlyphs();
        // The qualified name bypasses virtual dispatch, so the expected edge comes from the base
        // class and not from the method under test.
        const QRectF last = text.layout->LayoutManager::boundingRectForGlyphRangeInTextContainer(
            Range(n - 1, 1), text.container.get());
        // An empty range starting at the glyph count is the place behind the last glyph, for
        // instance (2, 0) when "ab" has two glyphs.
        const QRectF caret = text.layout->boundingRectForGlyphRangeInTextContainer(Range(n, 0), text.container.get());
        EXPECT_EQ(caret.width(), 0) << string.size();
        EXPECT_EQ(caret.x(), last.right()) << string.size();
        EXPECT_EQ(caret.y(), last.y()) << string.size();
    }
}

// One line carries three kinds of background: red from the base style, blue set on characters 5 to
// 8, and green as a temporary attribute on characters 10 to 13. Only the red may be missing from
// the picture.
TEST(LayoutManager, BackgroundRunsInTheBaseStyleColourAreNotDrawn)
{
    Text text(QStringLiteral("base blue temp"));
    text.base->setValueForAttribute(QColor(Qt::red), VSBackgroundColorStyleAttribute);
    text.storage->setValueForAttributeRange(QColor(Qt::blue), VSBackgroundColorStyleAttribute, Range(5, 4));
    text.layout->addTemporaryAttributeValueForCharacterRange(platform::BackgroundColorAttributeName,
                                                            QColor(Qt::green), Range(10, 4));
    ASSERT_EQ(text.storage->attributedString().attributeAtIndex(platform::BackgroundColorAttributeName, 0).value<QColor>(),
              QColor(Qt::red))
        << "the base colour reaches the text, so leaving it out is the layout manager's doing";
    QImage image = text.draw();
    EXPECT_EQ(image.pixelColor(text.centreOf(Range(0, 4))), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(text.centreOf(Range(5, 4))), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(text.centreOf(Range(10, 4))), QColor(Qt::green));

    // With the switch off, the blue run is left out as well and its centre shows the white fill.
    text.layout->setDrawsBackground(false);
    image = text.draw();
    EXPECT_EQ(image.pixelColor(text.centreOf(Range(5, 4))), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(text.centreOf(Range(10, 4))), QColor(Qt::green)) << "temporary backgrounds stay";
}

TEST(LayoutManager, SelectionColourFollowsTheFirstResponderAndTagAttachmentsHideIt)
{
    std::vector<QString> log;
    Text text(QStringLiteral("select me"));
    FakeTextView view;
    text.container->setTextView(&view);
    view.selection = Range(0, 6);
    // Read from the palette, so the expected colour follows whatever theme the test runs under.
    const QColor active = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    struct Case {
        bool firstResponder;
        QColor colour;
    } cases[] = {{true, active}, {false, QColor(212, 212, 212)}};
    for (const Case &c : cases) {
        view.firstResponder = c.firstResponder;
        EXPECT_EQ(text.draw().pixelColor(text.centreOf(Range(0, 6))), c.colour) << c.firstResponder;
    }

    Ref<LoggingAttachment> attachment = make<LoggingAttachment>(QStringLiteral("T"), &log);
    // Inserting at 0 pushes "select me" one place to the right, so Range(0, 1) is the attachment
    // alone.
    text.storage->replaceCharactersInRangeWithAttributedString(Range(0, 0), attachmentString(attachment));
    view.selection = Range(0, 1);
    view.firstResponder = true;
    const QPoint at = text.centreOf(Range(0, 1));
    // Style 1 leaves the active highlight visible at the attachment's centre; style 2 suppresses
    // it, leaving white.
    for (int style : {1, 2}) {
        attachment->cell.style = style;
        EXPECT_EQ(text.draw().pixelColor(at), style == 2 ? QColor(Qt::white) : active) << style;
    }
    // The view is declared after the fixture and is destroyed first, so the container must let go
    // of it here.
    text.container->setTextView(nullptr);
}

TEST(LayoutManager, APointRightOfTheLastCharacterHoversOverTheRestOfTheLine)
{
    Text text(QStringLiteral("hello"));
    QWidget view;
    // The frame covers x from 10 to 310 and y from 20 to 60, so (250, 25) lies inside and (250,
    // 90) below it. Its origin is also the offset applied to the word's rectangle, which is in
    // container coordinates.
    const QRectF frame(10, 20, 300, 40);
    const QRectF word =
        text.layout->boundingRectForGlyphRangeInTextContainer(Range(0, 5), text.container.get()).translated(10, 20);
    Ref<CVHover> hover = text.layout->createHoverForPointInRectOfViewContainer(QPointF(250, 25), frame, &view,
                                                                               text.container.get());
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->target(), static_cast<CVHoverTarget *>(text.layout.get()));
    EXPECT_TRUE(hover->validRect().contains(QPointF(250, 25)));
    EXPECT_NEAR(hover->validRect().left(), word.right(), 1);
    EXPECT_NEAR(hover->validRect().right(), frame.right(), 1);
    EXPECT_EQ(hover->cursor(), Qt::IBeamCursor);

    // Outside the frame: nothing; an empty text: the whole frame.
    EXPECT_FALSE(text.layout->createHoverForPointInRectOfViewContainer(QPointF(250, 90), frame, &view,
                                                                       text.container.get()));
    // The braces matter: with QString() in their place this line would declare a function.
    Text empty(QString{});
    hover = empty.layout->createHoverForPointInRectOfViewContainer(QPointF(50, 25), frame, &view,
                                                                   empty.container.get());
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->validRect(), frame);
}

TEST(LayoutManager, AccessibilityLinesOfAThreeLineText)
{
    Text text(QStringLiteral("one\ntwo\nthree"));
    // Line questions are answered in plain indexes, so no view and an empty frame are enough here.
    auto ask = [&](const char *attribute, QVariant parameter) {
        return text.layout->accessibilityAttributeValueForParameterInViewCellFrameTextContainer(
            QString::fromLatin1(attribute), parameter, nullptr, QRectF(), text.container.get());
    };
    struct LineCase {
        int index;
        int line;
    } lines[] = {{0, 0}, {3, 0}, {4, 1}, {9, 2}, {12, 2}};
    for (const LineCase &c : lines)
        EXPECT_EQ(ask("AXLineForIndex", c.index).toInt(), c.line) << c.index;
    struct RangeCase {
        int line;
        QVariantList range;
    } ranges[] = {{0, {0, 4}}, {1, {4, 4}}, {2, {8, 5}}, {7, {8, 5}}};
    for (const RangeCase &c : ranges)
        EXPECT_EQ(ask("AXRangeForLine", c.line).toList(), c.range) << c.line;
    EXPECT_FALSE(ask("AXSomethingElse", 0).isValid());

    // Positions and bounds, without a view: the cell frame's coordinates.
    const QRectF frame(100, 50, 300, 100);
    const QRectF two = text.layout->boundingRectForGlyphRangeInTextContainer(Range(4, 3), text.container.get());
    const QVariant bounds = text.layout->accessibilityAttributeValueForParameterInViewCellFrameTextContainer(
        QStringLiteral("AXBoundsForRange"), QVariantList{4, 3}, nullptr, frame, text.container.get());
    EXPECT_EQ(bounds.toRectF(), two.translated(100, 50));
    // The centre of "two", characters 4 to 6, falls on its middle letter, so the answer is the
    // single character at index 5.
    const QVariant at = text.layout->accessibilityAttributeValueForParameterInViewCellFrameTextContainer(
        QStringLiteral("AXRangeForPosition"), two.translated(100, 50).center(), nullptr, frame, text.container.get());
    EXPECT_EQ(at.toList(), (QVariantList{5, 1}));
}

TEST(LayoutManager, AChangedAttachmentCellMeasuresTheTextAgainOnlyForAnIndexInside)
{
    Text text(QStringLiteral("some text"));
    // Laying out all nine characters first puts the index at 9, so a later fall to 0 can only come
    // from the call under test.
    text.layout->ensureLayoutForCharacterRange(Range(0, 9));
    ASSERT_EQ(text.layout->firstUnlaidCharacterIndex(), 9);
    // The length itself, 9, already counts as outside; the last index inside is 8.
    for (qsizetype outside : {Range::NotFound, qsizetype(9), qsizetype(-1)}) {
        text.layout->attachmentCellChangedCharacterIndex(nullptr, outside);
        EXPECT_EQ(text.layout->firstUnlaidCharacterIndex(), 9) << outside;
    }
    // An index inside discards the layout from the very start of the text, not just from character
    // 4.
    text.layout->attachmentCellChangedCharacterIndex(nullptr, 4);
    EXPECT_EQ(text.layout->firstUnlaidCharacterIndex(), 0);
    EXPECT_EQ(text.storage->string(), QStringLiteral("some text"));
}
