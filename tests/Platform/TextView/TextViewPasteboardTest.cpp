/*
 * Checks what a text view reads from and writes to a pasteboard: RTF, HTML, plain strings and
 * types registered at run time. The tests fill a pasteboard or let a view write one, have a view
 * read it, then compare text, runs and attributes. Each pasteboard has a unique name, so the tests
 * share no contents with one another. Registered types are the exception, as they live in a
 * process-wide table and have to be taken out again.
 */
#include "TextViewFixture.h"

#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/RTFDocument.h"
#include "Platform/TextView/TextPasteboardFormats.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::MutableAttributedString;
using platform::Range;

namespace {

// Types are declared before any data is set for them. No owner is given, so the caller has to put
// the data in itself.
platform::Ref<platform::Pasteboard> pasteboardWith(const QStringList &types)
{
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner(types, nullptr);
    return pasteboard;
}

TEST_F(TextViewFixture, PastedRTFKeepsBoldAndItalic)
{
    MutableAttributedString source(QStringLiteral("plain "));
    source.appendAttributedString(AttributedString(QStringLiteral("bold"), boldAttributes()));
    source.appendAttributedString(
        AttributedString(QStringLiteral(" italic"), {{platform::FontItalicAttributeName, true}}));
    // Both types carry the same text, so only the style checks below can show that the RTF was the
    // one read.
    auto pasteboard = pasteboardWith({platform::RTFPboardType, platform::StringPboardType});
    pasteboard->setDataForType(platform::RTFFromRangeDocumentAttributes(source, Range(0, source.length())),
                               platform::RTFPboardType);
    pasteboard->setStringForType(source.string(), platform::StringPboardType);

    ASSERT_TRUE(view->readSelectionFromPasteboard(*pasteboard));
    ASSERT_EQ(view->string(), source.string());
    // "plain " fills 0 to 5, "bold" 6 to 9 and " italic" starts at 10, so 6 is the "b" and 11 the
    // first "i". Each style is also checked to be absent outside its own run.
    EXPECT_TRUE(isBold(storage()->attributesAtIndex(6)));
    EXPECT_FALSE(isBold(storage()->attributesAtIndex(0)));
    EXPECT_TRUE(storage()->attributesAtIndex(11).value(platform::FontItalicAttributeName).toBool());
    EXPECT_FALSE(storage()->attributesAtIndex(6).value(platform::FontItalicAttributeName).toBool());
    EXPECT_EQ(view->selectedRange(), Range(source.length(), 0));
    undoManager->undo();
    EXPECT_EQ(view->string(), QString()) << "a paste is one undo step";
}

TEST_F(TextViewFixture, PlainTextViewsPasteTheStringWithTypingAttributes)
{
    view->setRichText(false);
    view->setTypingAttributes(boldAttributes());
    auto pasteboard = pasteboardWith({platform::RTFPboardType, platform::StringPboardType});
    // Italic on the pasteboard and bold in the typing attributes make the two sources
    // distinguishable: bold without italic can only come from the string with the typing
    // attributes.
    const AttributedString italic(QStringLiteral("abc"), {{platform::FontItalicAttributeName, true}});
    pasteboard->setDataForType(platform::RTFFromRangeDocumentAttributes(italic, Range(0, 3)), platform::RTFPboardType);
    pasteboard->setStringForType(QStringLiteral("abc"), platform::StringPboardType);
    ASSERT_TRUE(view->readSelectionFromPasteboard(*pasteboard));
    EXPECT_EQ(segmentsOf(*storage()), (std::vector<Segment>{{"abc", true}}));
    EXPECT_FALSE(storage()->attributesAtIndex(0).value(platform::FontItalicAttributeName).toBool());
}

TEST_F(TextViewFixture, PastedHTMLNeverLoadsItsImage)
{
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("picture.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image has to exist and be readable, or its absence from the pasted text would prove
    // nothing.
    ASSERT_TRUE(image.save(imagePath));
    // Names the picture twice, once by its full file URL and once by a relative path, to cover
    // both ways of finding it.
    const QByteArray html = "<html><body><p>x<img src=\"" + QUrl::fromLocalFile(imagePath).toEncoded() +
                            "\" width=40 height=40><img src=\"picture.png\">y</p></body></html>";
    auto pasteboard = pasteboardWith({platform::HTMLPboardType});
    pasteboard->setDataForType(html, platform::HTMLPboardType);
    // With graphics import on, the missing attachment can't be put down to a view that takes no
    // graphics at all.
    view->setImportsGraphics(true);
    ASSERT_TRUE(view->readSelectionFromPasteboard(*pasteboard));
    EXPECT_EQ(view->string(), QStringLiteral("xy"));
    EXPECT_FALSE(storage()->containsAttachments());
}

TEST_F(TextViewFixture, CopyWritesStringAndRTFOfTheSelection)
{
    setSegments({{"ab", false}, {"cd", true}});
    // Takes one letter from each side of the run boundary, "b" plain and "c" bold, so the copy
    // must split the runs correctly.
    view->setSelectedRange(Range(1, 2));
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(view->writeSelectionToPasteboardTypes(*pasteboard, view->writablePasteboardTypes()));
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType), QStringLiteral("bc"));
    const auto rtf = platform::attributedStringWithRTFDocumentAttributes(pasteboard->dataForType(platform::RTFPboardType));
    ASSERT_TRUE(rtf.has_value());
    EXPECT_EQ(rtf->string(), QStringLiteral("bc"));
    EXPECT_TRUE(isBold(rtf->attributesAtIndex(1)));

    // Pasting it into another view gives the same runs back.
    platform::TextView other;
    ASSERT_TRUE(other.readSelectionFromPasteboard(*pasteboard));
    EXPECT_EQ(segmentsOf(*other.textStorage()), (std::vector<Segment>{{"b", false}, {"c", true}}));
}

// The registered type is declared after the string type and still has to win when reading. Its
// reader makes everything bold and its writer makes everything upper case, so the output of either
// can't be mistaken for that of the built-in types.
TEST_F(TextViewFixture, RegisteredFormatsAreReadFirstAndWrittenBeside)
{
    const QString type = QStringLiteral("com.example.marked-text");
    platform::TextPasteboardFormats::registerType(
        type,
        [](const platform::Pasteboard &pasteboard, const QString &t, platform::TextStorage *) {
            return std::optional<AttributedString>(AttributedString(pasteboard.stringForType(t), boldAttributes()));
        },
        [](platform::Pasteboard &pasteboard, const QString &t, platform::TextStorage *source, Range range) {
            return pasteboard.setStringForType(source->string().mid(range.location, range.length).toUpper(), t);
        });
    auto pasteboard = pasteboardWith({platform::StringPboardType, type});
    pasteboard->setStringForType(QStringLiteral("plain"), platform::StringPboardType);
    pasteboard->setStringForType(QStringLiteral("styled"), type);
    // A failed EXPECT lets the test go on, so the type is still unregistered at the end; an ASSERT
    // would return before that.
    EXPECT_TRUE(view->readSelectionFromPasteboard(*pasteboard));
    EXPECT_EQ(segmentsOf(*storage()), (std::vector<Segment>{{"styled", true}}));

    view->setSelectedRange(Range(0, 3));
    auto written = platform::Pasteboard::pasteboardWithUniqueName();
    view->writeSelectionToPasteboardTypes(*written, view->writablePasteboardTypes());
    // "sty" is the selected part of "styled", and the capitals show that the registered writer
    // made it.
    EXPECT_EQ(written->stringForType(type), QStringLiteral("STY"));
    // The table is shared by the whole process, so a type left in it would show up in the tests
    // that run later.
    platform::TextPasteboardFormats::unregisterType(type);
    EXPECT_FALSE(view->readablePasteboardTypes().contains(type));
}

TEST_F(TextViewFixture, RefusedChangesLeaveTheTextAlone)
{
    struct Refusing : platform::TextViewDelegate {
        bool textViewShouldChangeTextInRangeReplacementString(platform::TextView *, Range, const QString &) override
        {
            return false;
        }
    } refusing;
    view->setDelegate(&refusing);
    auto pasteboard = pasteboardWith({platform::StringPboardType});
    pasteboard->setStringForType(QStringLiteral("abc"), platform::StringPboardType);
    EXPECT_FALSE(view->readSelectionFromPasteboard(*pasteboard));
    view->insertText(QStringLiteral("x"));
    EXPECT_EQ(view->string(), QString());
    EXPECT_FALSE(undoManager->canUndo());
    // The delegate is a local of this test and the view belongs to the fixture, which outlives it,
    // so the pointer is cleared before the delegate goes.
    view->setDelegate(nullptr);
}

} // namespace
