/*
 * Feeds small HTML documents to the importer and inspects the attributed string that comes back.
 * The first test looks up words of the text to see which attributes their markup produced. The
 * second makes sure that linked style sheets and images are not fetched, and the last that input
 * over the size limit is refused with an error message.
 */
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/HTMLImport.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Looks at the first occurrence only, so the order of the text matters: "red" also ends "Centred",
// but the coloured word comes earlier. A missing needle records a failure and returns an empty
// dictionary, because a lookup at -1 would throw.
AttributeDictionary attributesOf(const AttributedString &string, const QString &needle)
{
    qsizetype index = string.string().indexOf(needle);
    EXPECT_GE(index, 0) << qPrintable(needle) << " not in " << qPrintable(string.string());
    return index < 0 ? AttributeDictionary() : string.attributesAtIndex(index);
}

} // namespace

TEST(HTMLImportTest, KeepsTextStylesParagraphsAndLinks)
{
    const QByteArray html =
        "<html><head><meta charset=\"utf-8\"><title>The title</title></head><body>"
        "<p>Plain <b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> <span style=\"color:#ff0000\">red</span> "
        "x<sup>2</sup> <a href=\"https://example.org/p\">link</a></p>"
        "<p align=\"center\">Centred caf\xc3\xa9</p>"
        "<ul><li>first item</li></ul></body></html>";
    QVariantMap attributes;
    QString error;
    std::optional<AttributedString> string = attributedStringWithHTMLDocumentAttributes(html, &attributes, &error);
    ASSERT_TRUE(string) << qPrintable(error);
    // Paragraphs are joined by a newline, the superscript stays inline as "x2", and the two bytes
    // of the accented letter decode to one character.
    EXPECT_TRUE(string->string().startsWith(QStringLiteral("Plain bold italic under struck red x2 link\nCentred caf\u00e9\n")))
        << qPrintable(string->string());
    EXPECT_TRUE(string->string().contains(QStringLiteral("\tfirst item")));
    EXPECT_EQ(attributesOf(*string, QStringLiteral("bold")).value(FontWeightAttributeName).toInt(), 700);
    // Only the absence of bold is required; a missing weight reads as 0 and passes as well.
    EXPECT_LT(attributesOf(*string, QStringLiteral("Plain")).value(FontWeightAttributeName).toInt(), 600);
    EXPECT_TRUE(attributesOf(*string, QStringLiteral("italic")).value(FontItalicAttributeName).toBool());
    EXPECT_EQ(attributesOf(*string, QStringLiteral("under")).value(UnderlineStyleAttributeName).toInt(),
              int(UnderlineStyleSingle));
    EXPECT_EQ(attributesOf(*string, QStringLiteral("struck")).value(StrikethroughStyleAttributeName).toInt(),
              int(UnderlineStyleSingle));
    EXPECT_EQ(attributesOf(*string, QStringLiteral("red")).value(ForegroundColorAttributeName).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_EQ(attributesOf(*string, QStringLiteral("2")).value(SuperscriptAttributeName).toInt(), 1);
    EXPECT_EQ(attributesOf(*string, QStringLiteral("link")).value(LinkAttributeName).toUrl(),
              QUrl(QStringLiteral("https://example.org/p")));
    EXPECT_EQ(attributesOf(*string, QStringLiteral("Centred")).paragraphStyle().alignment(), CenterTextAlignment);
    EXPECT_EQ(attributesOf(*string, QStringLiteral("Plain")).paragraphStyle().alignment(), NaturalTextAlignment);
    EXPECT_EQ(attributes.value(TitleDocumentAttribute).toString(), QStringLiteral("The title"));
    EXPECT_EQ(attributes.value(DocumentTypeDocumentAttribute).toString(), HTMLTextDocumentType);
}

TEST(HTMLImportTest, LoadsNoResource)
{
    // A style sheet that would make the text bold if it were read, and images
    // on disk and on the network: none of them may be loaded.
    QTemporaryDir dir;
    QFile css(dir.filePath(QStringLiteral("style.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("p { font-weight: bold; }");
    css.close();
    const QUrl cssUrl = QUrl::fromLocalFile(css.fileName());
    const QByteArray html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + cssUrl.toEncoded()
        + "\"></head><body><p>before<img src=\"file:///etc/passwd\">after"
          "<img src=\"http://192.0.2.1/x.png\"></p></body></html>";

    int defaultProviderCalls = 0;
    // The provider is global to the process and this lambda refers to a local counter. It is
    // therefore reset right after the import, before an assertion can leave the function and let a
    // later document call into a dead variable.
    QTextDocument::setDefaultResourceProvider([&](const QUrl &) {
        ++defaultProviderCalls;
        return QVariant();
    });
    QList<QUrl> refused;
    std::optional<AttributedString> string = attributedStringWithHTMLDocumentAttributes(html, nullptr, nullptr, &refused);
    QTextDocument::setDefaultResourceProvider(nullptr);

    ASSERT_TRUE(string);
    // The images leave no trace, not even a placeholder character between the words.
    EXPECT_EQ(string->string(), QStringLiteral("beforeafter"));
    EXPECT_LT(string->attributesAtIndex(0).value(FontWeightAttributeName).toInt(), 600);
    // Without this, the weight check above would also pass if the link had simply been overlooked.
    EXPECT_TRUE(refused.contains(cssUrl)) << "the style sheet was asked for and refused";
    EXPECT_EQ(defaultProviderCalls, 0);
    EXPECT_FALSE(string->string().contains(QLatin1String("root:")));
}

TEST(HTMLImportTest, RefusesOversizedInput)
{
    // One byte over the limit is the smallest input that must fail, and the caller must be told
    // why.
    QString error;
    EXPECT_FALSE(attributedStringWithHTMLDocumentAttributes(QByteArray(MaxHTMLImportBytes + 1, 'a'), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}
