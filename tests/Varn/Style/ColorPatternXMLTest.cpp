/*
 * Checks how an image pattern is stored in a color element and read back. The helpers write a
 * small image through VSColorXML into a fresh document and find the element again under the root.
 * The tests then compare the image and the bytes after a round trip, feed in damaged or oversized
 * pattern text that must fall back to the plain colour, and validate the written element with the
 * external tool xmllint.
 */
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Style/VSColorXML.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using platform::Ref;

namespace {

Ref<VFXMLDocument> newDocument()
{
    return platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), nullptr,
                                         VFXMLDocument::UTF8StringEncoding);
}

QImage checker()
{
    // Two of the eight pixels are black, which is where the mean of 6 / 8 = 0.75 expected below
    // comes from.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    return image;
}

QByteArray writePattern(const QImage &image)
{
    Ref<VFXMLDocument> document = newDocument();
    VSColorXML::appendPatternXML(document.get(), image);
    return document->xmlData();
}

// The pointer belongs to the document's tree, so the caller must keep the document alive while
// using it.
const VFXMLElement *colorElement(const Ref<VFXMLDocument> &document)
{
    return document->rootElement()->firstChildNamed(QStringLiteral("color"));
}

QString base64Png(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

TEST(ColorPatternXML, APatternSurvivesWriteReadWriteWithItsMeanColour)
{
    const QByteArray first = writePattern(checker());
    Ref<VFXMLDocument> read = platform::make<VFXMLDocument>(first, nullptr);
    const QImage back = VSColorXML::patternFromElement(colorElement(read));
    ASSERT_FALSE(back.isNull());
    // QImage's == also compares the pixel format, and a decoded PNG need not come back as ARGB32,
    // so both sides are brought to one format first.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), checker());
    EXPECT_EQ(writePattern(back), first);

    // Readers without patterns see the mean colour: 6 white and 2 black pixels.
    const std::optional<QColor> plain = VSColorXML::colorFromElement(colorElement(read));
    ASSERT_TRUE(plain);
    // With 8-bit channels 0.75 is not exact: 191 / 255 is about 0.749, hence the tolerance.
    EXPECT_NEAR(plain->redF(), 0.75, 0.002);
    EXPECT_EQ(plain->alpha(), 255);
    // A plain colour has no pattern.
    Ref<VFXMLDocument> document = newDocument();
    VSColorXML::appendXML(document.get(), QColor(Qt::red));
    EXPECT_TRUE(VSColorXML::patternFromElement(colorElement(document)).isNull());
}

TEST(ColorPatternXML, BadOrOversizedPatternsReadAsTheirPlainColour)
{
    // One pixel beyond the allowed side, so the image is valid in every way but its width.
    QImage wide(VSColorXML::MaximumPatternSide + 1, 1, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    // The cases fail at different stages: the base64 itself, bytes that are no image, a truncated
    // PNG, too many pixels and too much text. Forty base64 characters hold 30 bytes, which ends
    // inside the PNG header chunk, as the signature and that chunk take 8 + 25 = 33.
    const QString cases[] = {
        QStringLiteral("not base64 !!"),
        QString::fromLatin1(QByteArray("plain text, not an image").toBase64()),
        base64Png(checker()).left(40), // cut short
        base64Png(wide),
        QString(VSColorXML::MaximumPatternTextLength + 4, u'A'),
    };
    for (const QString &pattern : cases) {
        SCOPED_TRACE(pattern.left(30).toStdString());
        Ref<VFXMLDocument> document = newDocument();
        // Attributes go to the element pushed last, so they must be set before the pop.
        document->pushElement(QStringLiteral("color"));
        document->setAttributeString(QStringLiteral("r"), QStringLiteral("0.5"));
        document->setAttributeString(QStringLiteral("g"), QStringLiteral("0.25"));
        document->setAttributeString(QStringLiteral("b"), QStringLiteral("1"));
        document->setAttributeString(QStringLiteral("pattern"), pattern);
        document->popElement();
        EXPECT_TRUE(VSColorXML::patternFromElement(colorElement(document)).isNull());
        const std::optional<QColor> plain = VSColorXML::colorFromElement(colorElement(document));
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->rgb(), QColor::fromRgbF(0.5f, 0.25f, 1.0f).rgb());
    }
}

TEST(ColorPatternXML, PatternColoursAreValidAgainstOurDTD)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // A missing tool fails the test rather than skipping it, so the validation can't silently go
    // undone.
    if (xmllint.isEmpty())
        FAIL() << "xmllint is not installed";
    QByteArray xml = writePattern(checker());
    // The colour element alone, as the root the DTD fragment declares.
    const qsizetype start = xml.indexOf("<color");
    // The element has no children and closes itself; adding 2 takes in the closing characters.
    const qsizetype end = xml.indexOf("/>", start) + 2;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("color.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n" + xml.mid(start, end - start) + "\n");
    // Closing flushes the buffered text to disk before the other process opens the file.
    file.close();
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--dtdvalid"),
                         qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/resources/xmloutline-v3-styles.dtd"),
                         file.fileName()});
    // Also false when the process could not start, so the exit code is read only after a real run.
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}
