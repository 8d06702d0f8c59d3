// Styled text of the style kit through the view's registrable pasteboard formats.
#include "TextViewFixture.h"

#include "Extensions/StyledTextPasteboard.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

using platform::Range;

namespace {

// Sets up a view on styled text whose last word is bold, with the styled pasteboard type
// registered for the length of each test. The members are destroyed in reverse order, so the view
// goes first, then the text, its base style and the context the style was made from.
class StyledTextFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration is process-wide, which is why TearDown takes it back after each test,
        // failed or not.
        platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType,
                                                      ext::readStyledTextFromPasteboard,
                                                      ext::writeStyledTextToPasteboard);
        context = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
        base = platform::make<VSStyle>(context.get());
        source = platform::make<VSStyledTextStorage>(QStringLiteral("plain bold"), base.get(), nullptr);
        // Marks the "bold" of "plain bold", which starts at 6 and is 4 long. Selecting from 3 then
        // copies 3 plain characters and 4 bold ones.
        source->setValueForAttributeRange(VSStyle::fontWeightForQtWeight(700), VSFontWeightStyleAttribute,
                                          Range(6, 4));
        from.replaceTextStorage(source.get());
        from.setSelectedRange(Range(3, 7)); // "in bold"
    }
    void TearDown() override { platform::TextPasteboardFormats::unregisterType(VSStyledTextStoragePboardType); }

    platform::Ref<VSStyleContext> context;
    platform::Ref<VSStyle> base;
    platform::Ref<VSStyledTextStorage> source;
    platform::TextView from;
};

TEST_F(StyledTextFormat, CopiedStyledTextPastesWithItsRunStyles)
{
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    // The view offers its built-in types along with the registered one, and writes them all in one
    // go.
    ASSERT_TRUE(from.writeSelectionToPasteboardTypes(*pasteboard, from.writablePasteboardTypes()));
    const QStringList types = pasteboard->types();
    EXPECT_TRUE(types.contains(VSStyledTextStoragePboardType));
    EXPECT_TRUE(types.contains(platform::RTFPboardType)) << "written beside the other types, not instead";
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType), QStringLiteral("in bold"));

    // Only the styled type, so nothing else can be what was read.
    auto styledOnly = platform::Pasteboard::pasteboardWithUniqueName();
    styledOnly->declareTypesOwner({VSStyledTextStoragePboardType}, nullptr);
    // Hands over the bytes exactly as the first view wrote them, so writer and reader are tested
    // against each other.
    styledOnly->setDataForType(pasteboard->dataForType(VSStyledTextStoragePboardType), VSStyledTextStoragePboardType);
    // Starts empty, so its text can only come from the paste. It shares the base style with the
    // source, so the two differ only in what the run itself sets.
    auto target = platform::make<VSStyledTextStorage>(QString(), base.get(), nullptr);
    platform::TextView to;
    to.replaceTextStorage(target.get());
    ASSERT_TRUE(to.readSelectionFromPasteboard(*styledOnly));
    EXPECT_EQ(target->string(), QStringLiteral("in bold"));
    // In "in bold" the word "bold" starts at 3, so 4 lies inside the bold run and 0 outside it.
    EXPECT_EQ(target->styleAtIndex(4)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(),
              VSStyle::fontWeightForQtWeight(700));
    // The style must show in the ordinary text attributes as well, not only in the style object of
    // the run.
    EXPECT_TRUE(isBold(target->attributesAtIndex(4)));
    EXPECT_FALSE(isBold(target->attributesAtIndex(0)));
}

TEST_F(StyledTextFormat, PlainStoragesFallBackToRTF)
{
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(from.writeSelectionToPasteboardTypes(*pasteboard, from.writablePasteboardTypes()));
    // This view keeps its default storage, which is no styled text.
    platform::TextView plainStorageView;
    ASSERT_TRUE(plainStorageView.readSelectionFromPasteboard(*pasteboard));
    // The styled type is on the pasteboard too, but a plain storage still has to end up with the
    // right runs. The string alone would have given a single run without bold.
    EXPECT_EQ(segmentsOf(*plainStorageView.textStorage()), (std::vector<Segment>{{"in ", false}, {"bold", true}}));
}

} // namespace
