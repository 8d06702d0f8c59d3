/*
 * Lays out styled text, paints it into images and a PDF, and checks the resulting pixels and line
 * ranges against what layout reported. layOut() ties a storage, a layout manager and a single
 * container together; render() fetches that container's glyph range and paints backgrounds, then
 * glyphs, into an image with a chosen number of pixels per point. The tests then scan the pixels
 * or compare them with a stored picture. That picture is found through an environment variable, so
 * the reference test needs it set.
 */
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/PatternColor.h"
#include "Platform/Text/Shadow.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>

using namespace platform;

namespace {

AttributeDictionary dejaVu(double size = 12)
{
    return AttributeDictionary{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")}, {FontSizeAttributeName, size}};
}

// Members are destroyed in reverse order, so the storage, which the layout manager receives as a
// bare pointer, is released last. Keep it first.
struct Laid {
    Ref<TextStorage> storage;
    Ref<LayoutManager> layout;
    Ref<TextContainer> container;
};

Laid layOut(const QString &text, double width, const AttributeDictionary &attributes = dejaVu())
{
    // The height of 1e9 points keeps all the text in this one container, so a single glyph range
    // covers it.
    Laid l{make<TextStorage>(text, attributes), make<LayoutManager>(), make<TextContainer>(QSizeF(width, 1e9))};
    l.layout->setTextStorage(l.storage.get());
    l.layout->addTextContainer(l.container);
    return l;
}

// Draws the container's text at scale (device pixels per point) on white.
QImage render(Laid &l, QSize pointSize, double scale)
{
    // Rounding up keeps the last partial pixel: 200 x 100 points at a scale of 300 / 72 is 833.3 x
    // 416.7, which becomes 834 x 417.
    QImage image(QSize(int(std::ceil(pointSize.width() * scale)), int(std::ceil(pointSize.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // scale * 72 is the dpi, and dividing by 0.0254 metres per inch gives dots per metre: a scale
    // of 1 yields 2835.
    image.setDotsPerMeterX(int(std::lround(scale * 72 / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(scale * 72 / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are points, so the layout's positions go in unchanged at any
    // resolution.
    painter.scale(scale, scale);
    const Range glyphs = l.layout->glyphRangeForTextContainer(l.container.get());
    // Backgrounds have to come first, or they would cover the glyphs.
    l.layout->drawBackgroundForGlyphRangeAtPoint(glyphs, QPointF(), &painter);
    l.layout->drawGlyphsForGlyphRangeAtPoint(glyphs, QPointF(), &painter);
    return image;
}

// Collects the line breaks as one vector, so that two layouts, or one layout before and after
// drawing, compare with a single ==.
std::vector<Range> lines(LayoutManager *layout)
{
    std::vector<Range> result;
    for (qsizetype i = 0; i < layout->numberOfLines(); ++i)
        result.push_back(layout->characterRangeOfLineAtIndex(i));
    return result;
}

class SwatchCell : public TextAttachmentCell {
public:
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(TextContainer *, QRectF, QPointF,
                                                                                   qsizetype) override
    {
        // The box is 30 high and starts 4 below the baseline, so it reaches 26 above it; the
        // proposed fragment and position are ignored.
        return QRectF(0, -4, 20, 30);
    }
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *,
                                                                     TextContainer *, qsizetype,
                                                                     LayoutManager *) override
    {
        painter->fillRect(frame, QColor(40, 120, 220));
    }
};

class SwatchAttachment : public TextAttachment {
public:
    SwatchCell cell;
    // The accessor is const but hands out a mutable cell, hence the cast. The cell is a member, so
    // the pointer is good only while the attachment lives.
    TextAttachmentCell *attachmentCell() const override { return const_cast<SwatchCell *>(&cell); }
};

const QString Paragraph = QStringLiteral(
    "The quick brown fox jumps over the lazy dog, and then the dog wakes up and chases the fox across the "
    "field until both of them are tired.");

} // namespace

TEST(LayoutDrawingTest, MeasuredHeightIsTheHeightOfTheDrawnLines)
{
    // A black background turns the lines into solid bands, so the lowest dark row marks the bottom
    // of the text whatever the letters' shapes.
    Laid l = layOut(Paragraph, 200, dejaVu().withValue(BackgroundColorAttributeName, QColor(Qt::black)));
    const double used = l.layout->usedRectForTextContainer(l.container.get()).height();
    ASSERT_GT(l.layout->numberOfLines(), 2);
    const QImage image = render(l, QSize(200, 200), 1);
    // Starting at -1 makes a blank image count as height 0. Rows count from 0, so a last dark row
    // of 41 means a height of 42, hence the + 1 below.
    int lastInked = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                lastInked = y;
    EXPECT_EQ(lastInked + 1, int(std::lround(used)));
}

TEST(LayoutDrawingTest, TheSameParagraphBreaksTheSameOnScreenImageAndPdf)
{
    Laid l = layOut(Paragraph, 180);
    // Taken before any drawing, as the yardstick for the screen, image and PDF passes.
    const std::vector<Range> before = lines(l.layout.get());
    ASSERT_GT(before.size(), 2u);
    const double right = l.layout->usedRectForTextContainer(l.container.get()).right();

    // A 96-dpi screen and a 300-dpi image: ink ends where layout said, scaled.
    for (double dpi : {96.0, 300.0}) {
        const double scale = dpi / 72;
        // The image is 20 points wider than the container, so ink running past the layout's right
        // edge would still land on a pixel and be seen.
        const QImage image = render(l, QSize(200, 100), scale);
        int rightmost = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    rightmost = std::max(rightmost, x);
        EXPECT_LE(rightmost / scale, right) << dpi;
        // The 20 points allow for blank space after the last ink, yet still catch drawing that
        // ignores the scale: at 300 dpi, ink at pixel 170 is only 170 / 4.17, about 41 points.
        EXPECT_GT(rightmost / scale, right - 20) << dpi;
        EXPECT_EQ(lines(l.layout.get()), before) << dpi;
    }

    // A 600-dpi PDF, and a second layout manager made while printing.
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("out.pdf")));
    // The resolution must be set before the scale is read from the writer two lines on; 600 dpi
    // gives 600 / 72, about 8.33 device units per point.
    writer.setResolution(600);
    QPainter painter(&writer);
    painter.scale(LayoutManager::pointScaleForDevice(&writer), LayoutManager::pointScaleForDevice(&writer));
    const Range glyphs = l.layout->glyphRangeForTextContainer(l.container.get());
    l.layout->drawGlyphsForGlyphRangeAtPoint(glyphs, QPointF(36, 36), &painter);
    Laid printed = layOut(Paragraph, 180);
    // The first layout's glyph range serves here too, because both layouts hold the same text. The
    // offsets of 36 and 200 points keep the two copies apart on the page.
    printed.layout->drawGlyphsForGlyphRangeAtPoint(glyphs, QPointF(36, 200), &painter);
    painter.end();
    EXPECT_DOUBLE_EQ(LayoutManager::pointScaleForDevice(&writer), 600.0 / 72);
    EXPECT_EQ(lines(printed.layout.get()), before);
    EXPECT_EQ(lines(l.layout.get()), before);
}

TEST(LayoutDrawingTest, AStyledParagraphMatchesItsReferenceImage)
{
    ParagraphStyle style;
    style.setFirstLineHeadIndent(12);
    style.setLineSpacing(2);
    style.setTabStops({TextTab(RightTabStopType, 230)});
    Laid l = layOut(QStringLiteral("Bold, italic, red; underlined and struck\tright\nshadowed outline  mispelt"), 240,
                    dejaVu().withValue(ParagraphStyleAttributeName, QVariant::fromValue(style)));
    TextStorage &s = *l.storage;
    // Ranges are start and length in the literal above: "Bold" is 0 to 3, "red" 14 to 16, "struck"
    // 34 to 39, and "shadowed" starts at 47, after the line feed at 46. Changing the text means
    // recounting them all.
    s.addAttributeValueRange(FontWeightAttributeName, 700, Range(0, 4));
    s.addAttributeValueRange(FontItalicAttributeName, true, Range(6, 6));
    s.addAttributeValueRange(ForegroundColorAttributeName, QColor(200, 0, 0), Range(14, 3));
    s.addAttributeValueRange(UnderlineStyleAttributeName, int(UnderlineStyleSingle), Range(19, 10));
    s.addAttributeValueRange(UnderlineColorAttributeName, QColor(0, 150, 0), Range(19, 10));
    s.addAttributeValueRange(StrikethroughStyleAttributeName, int(UnderlineStyleDouble), Range(34, 6));
    s.addAttributeValueRange(BackgroundColorAttributeName, QColor(255, 240, 120), Range(41, 5));
    s.addAttributeValueRange(ShadowAttributeName, QVariant::fromValue(Shadow(QSizeF(1.5, 1.5), 0, QColor(0, 0, 0, 110))),
                             Range(47, 8));
    s.addAttributeValueRange(StrokeWidthAttributeName, 3.0, Range(56, 7));
    s.addAttributeValueRange(ObliquenessAttributeName, 0.25, Range(56, 7));
    // The attachment goes in at the end, so none of the ranges counted above shift.
    auto swatch = make<SwatchAttachment>();
    s.insertAttributedStringAtIndex(AttributedString(QString(QChar(AttachmentCharacter)),
                                                     dejaVu().withValue(AttachmentAttributeName,
                                                                        attachmentAttributeValue(swatch))),
                                    s.length());
    // This mark is set on the layout manager, not on the storage, so it affects drawing without
    // becoming part of the text.
    l.layout->addTemporaryAttributeValueForCharacterRange(SpellingStateAttributeName, 1, Range(65, 6));

    const QImage image = render(l, QSize(240, 60), 2).convertToFormat(QImage::Format_RGB32);
    const QString reference = QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR"))
                                  .filePath(QStringLiteral("tests/Platform/Text/fixtures/styled-paragraph.png"));
    // With this variable set, the picture is written first and then read back, so that run
    // compares the drawing with itself and the new file needs a look by eye.
    if (qEnvironmentVariableIsSet("CORVEL_WRITE_REFERENCE_IMAGES"))
        image.save(reference);
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << reference.toStdString();
    // The loop below reads both images with the same coordinates, so unequal sizes have to stop
    // the test here.
    ASSERT_EQ(expected.size(), image.size());
    // Small differences of antialiasing are allowed, not moved or missing strokes.
    qint64 total = 0;
    int farOff = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            // A pixel's difference is that of its worst channel: (200, 0, 0) against (190, 20, 5)
            // gives 20.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            total += d;
            if (d > 96)
                ++farOff;
        }
    EXPECT_LT(double(total) / (image.width() * image.height()), 2.0);
    // At 480 x 120 pixels this allows fewer than 115 strongly different pixels. The mean above
    // catches a slight change everywhere, this count a small part that moved.
    EXPECT_LT(farOff, image.width() * image.height() / 500);
}

// A pattern colour fills glyphs and backgrounds with its tiles; everything
// that wants one colour of it (its readers as QColor) sees the mean colour.
TEST(LayoutDrawing, PatternColoursDrawAsTilesAndReadAsTheirMeanColour)
{
    QImage stripes(2, 1, QImage::Format_ARGB32);
    stripes.setPixel(0, 0, qRgb(255, 0, 0));
    stripes.setPixel(1, 0, qRgb(0, 0, 255));
    const PatternColor pattern(stripes);
    const QVariant value = QVariant::fromValue(pattern);
    // Red and blue each average 127.5 over the two pixels and round up to 128; green stays 0.
    EXPECT_EQ(value.value<QColor>().rgb(), qRgb(128, 0, 128));
    EXPECT_EQ(PatternColor::brushOfValue(value).style(), Qt::TexturePattern);
    EXPECT_EQ(PatternColor::brushOfValue(QColor(Qt::green)).color(), QColor(Qt::green));
    EXPECT_EQ(PatternColor::fromValue(QVariant::fromValue(QBrush(stripes))), pattern);
    EXPECT_TRUE(PatternColor::fromValue(QColor(Qt::red)).isNull());

    // Counts exact matches with alpha masked off, so edge pixels blended with the white paper are
    // left out.
    auto count = [](const QImage &image, QRgb rgb) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
        return n;
    };
    AttributeDictionary text = dejaVu(40);
    text.setValue(ForegroundColorAttributeName, value);
    Laid glyphs = layOut(QStringLiteral("MM"), 200, text);
    QImage drawn = render(glyphs, QSize(200, 60), 1);
    EXPECT_GT(count(drawn, qRgb(255, 0, 0)), 50);
    EXPECT_GT(count(drawn, qRgb(0, 0, 255)), 50);
    // Neither the tile nor the paper holds black, so one black pixel would mean that the glyphs
    // were not filled with the pattern.
    EXPECT_EQ(count(drawn, qRgb(0, 0, 0)), 0);

    // Spaces leave no ink, and the foreground is white besides, so the red and blue counted below
    // can only come from the background.
    AttributeDictionary behind = dejaVu(40);
    behind.setValue(ForegroundColorAttributeName, QColor(Qt::white));
    behind.setValue(BackgroundColorAttributeName, value);
    Laid filled = layOut(QStringLiteral("  "), 200, behind);
    drawn = render(filled, QSize(200, 60), 1);
    EXPECT_GT(count(drawn, qRgb(255, 0, 0)), 100);
    EXPECT_GT(count(drawn, qRgb(0, 0, 255)), 100);
}
