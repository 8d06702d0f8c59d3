/*
 * Checks reading, bounding and drawing of a one-page PDF whose left half is red and right half
 * blue. The two colours show in a single row of pixels whether the page was scaled, placed or
 * clipped correctly. Data that is no PDF must be refused by the factory, and must give an
 * unreadable but usable object when passed straight to the constructor.
 */
#include <gtest/gtest.h>

#include "Extensions/Views/CVPDFDocument.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "support/PDFPages.h"

#include <QPainter>

using pdfpages::twoColourPage;

TEST(CVPDFDocument, ReadsTheFirstPageAndRefusesWhatIsNoPDF)
{
    const QByteArray page = twoColourPage(100, 50);
    std::unique_ptr<CVPDFDocument> document = CVPDFDocument::createWithData(page);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageSize(), QSizeF(100, 50));
    const QImage image = document->renderFirstPage(QSize(200, 100));
    ASSERT_EQ(image.size(), QSize(200, 100));
    // The samples lie at a tenth and nine tenths of the width, well away from the colour change at
    // x = 100.
    EXPECT_EQ(image.pixelColor(20, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(180, 50), QColor(Qt::blue));
    EXPECT_TRUE(document->renderFirstPage(QSize()).isNull());

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // The last entry holds a complete page behind 2048 spaces, so it is refused for the position
    // of its header alone.
    const Case refused[] = {
        {"empty", QByteArray()},
        {"a header only", QByteArray("%PDF-1.4\n")},
        {"a PNG", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"header too late", QByteArray(2048, ' ') + page},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CVPDFDocument::createWithData(c.bytes), nullptr);
        // The constructor cannot return null, so such an object has to answer with an empty size
        // and a null image.
        CVPDFDocument direct(c.bytes);
        EXPECT_FALSE(direct.isReadable());
        EXPECT_TRUE(direct.pageSize().isEmpty());
        EXPECT_TRUE(direct.renderFirstPage(QSize(10, 10)).isNull());
    }
}

TEST(CVPDFDocument, RenderingsAreBoundedInSideAndArea)
{
    struct Case {
        QSize wish;
        QSize made;
    };
    // For 20000 by 10 the factor is 8192 / 20000 = 0.4096, which turns 10 into 4. The square
    // shrinks from 64,000,000 to 33,547,264 pixels although its sides are below 8192. In the last
    // case the width would fall to 0.08 and is held at 1.
    const Case cases[] = {
        {{200, 100}, {200, 100}},
        {{20000, 10}, {8192, 4}},                     // one side too long: scaled to fit
        {{8000, 8000}, {5792, 5792}},                 // too many pixels: scaled by area
        {{0, 10}, {}},
        {{1, 100000}, {1, 8192}},                     // never below a pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.wish.width()).arg(c.wish.height()).toStdString());
        const QSize made = CVPDFDocument::boundedRenderSize(c.wish);
        EXPECT_EQ(made, c.made);
        // Widened before multiplying, so that a size wrongly left unbounded cannot overflow int
        // and pass.
        EXPECT_LE(qint64(made.width()) * made.height(), CVPDFDocument::MaxRenderPixels);
    }
}

TEST(CVPDFDocument, DrawsAtTheDevicesResolutionInsideItsRect)
{
    CVPDFDocument document(twoColourPage(40, 20));
    // Four device pixels a point, as a printer has many: the halves meet without a blended column.
    QImage image(240, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(4, 4);
        platform::GraphicsContext context(&painter);
        CVDrawPDFDocument(context, &document, QRectF(10, 5, 40, 20));
    }
    // Scaled by four, the rect covers x from 40 to 199 and y from 20 to 99, and the colours meet
    // at x = 120.
    for (int x = 40; x < 200; ++x) {
        const QColor c = image.pixelColor(x, 60);
        EXPECT_TRUE(c == QColor(Qt::red) || c == QColor(Qt::blue)) << x;
    }
    EXPECT_EQ(image.pixelColor(119, 60), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(120, 60), QColor(Qt::blue));
    // Nothing outside the rect.
    EXPECT_EQ(image.pixelColor(39, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, 19), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
}
