// A pattern colour (an image dropped on a colour well) kept in a style
// survives the native file: written as a Base64 PNG in the colour element,
// read back as the same pattern, and written again byte for byte.
#include "XMLTestSupport.h"

#include "Platform/Text/PatternColor.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFile>

using namespace xmltest;

namespace {

// Five green pixels and one red one, so the image is not uniform. Their arithmetic mean is about
// (58, 168, 35), which is the colour of no single pixel; a fallback taken from one pixel would
// show up.
QImage tile()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(20, 200, 40));
    image.setPixel(1, 1, qRgb(250, 10, 10));
    return image;
}

// Reads the first row's own value only, so a background inherited from another style cannot pass
// for the one under test.
QVariant background(CVOutline *outline)
{
    CVItem *first = outline->rootItem()->children()[0].get();
    return first->style()->localValueForAttribute(VSBackgroundColorStyleAttribute);
}

} // namespace

TEST(CVXMLPatternColorTest, APatternBackgroundSurvivesWriteReadWriteAndStaysValid)
{
    Fixture f = makeRichFixture();
    CVItem *first = f.outline->rootItem()->children()[0].get();
    const platform::PatternColor pattern(tile());
    first->style()->setValueForAttribute(QVariant::fromValue(pattern), VSBackgroundColorStyleAttribute);
    // Checks the value in memory first, so that a later mismatch points at the file and not at the
    // style.
    ASSERT_EQ(platform::PatternColor::fromValue(background(f.outline.get())), pattern);

    Ref<platform::FileWrapper> written = writeDocument(f.outline.get(), Container::Flat, f.printInfo);
    const QByteArray bytes = indexBytes(written.get());
    EXPECT_TRUE(bytes.contains("pattern=\""));

    Ref<CVOutline> read = readDocument(written.get());
    ASSERT_TRUE(read);
    const QVariant value = background(read.get());
    const platform::PatternColor back = platform::PatternColor::fromValue(value);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.image(), pattern.image());
    // Readers of plain colours see the pattern's mean colour.
    EXPECT_EQ(value.value<QColor>().rgba(), pattern.color().rgba());
    // The original print settings are passed again because the read above did not ask for them;
    // without them the bytes could differ for a reason unrelated to the pattern.
    EXPECT_EQ(indexBytes(writeDocument(read.get(), Container::Flat, f.printInfo).get()), bytes);

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        FAIL() << "xmllint is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pattern.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QProcess lint;
    // The schema comes from the source tree and network access is off, so the result does not
    // depend on the address named in the file.
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--dtdvalid"),
                         sourcePath(QStringLiteral("resources/xmloutline-v3.dtd")), path});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(CVXMLPatternColorTest, APatternThatDoesNotDecodeReadsAsItsPlainColour)
{
    Fixture f = makeRichFixture();
    CVItem *first = f.outline->rootItem()->children()[0].get();
    first->style()->setValueForAttribute(QVariant::fromValue(platform::PatternColor(tile())),
                                         VSBackgroundColorStyleAttribute);
    QByteArray bytes = indexBytes(writeDocument(f.outline.get(), Container::Flat, f.printInfo).get());
    // The searched text is 9 characters long, so this is the first character of the Base64 data.
    // When nothing is found, -1 + 9 gives 8 and the check below stops the test.
    const qsizetype at = bytes.indexOf("pattern=\"") + 9;
    ASSERT_GT(at, 9);
    // Eight Base64 characters stand for six bytes, here all zero. The length stays the same and
    // the text is still valid Base64, so only the image decoding can fail.
    bytes.replace(at, 8, "AAAAAAAA"); // no PNG signature any more
    Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(bytes).get());
    ASSERT_TRUE(read);
    const QVariant value = background(read.get());
    EXPECT_TRUE(platform::PatternColor::fromValue(value).isNull());
    // The value must be an ordinary colour, not an empty pattern that merely converts to one.
    EXPECT_EQ(value.typeId(), QMetaType::QColor);
    EXPECT_EQ(value.value<QColor>().rgb(), platform::PatternColor(tile()).color().rgb());
}
