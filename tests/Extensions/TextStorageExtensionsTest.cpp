/*
 * Checks two lookups on a text storage: the one background colour that covers the whole text, and
 * the attachment at an index. Both report "none" by an empty value, an invalid colour or a null
 * reference, instead of failing.
 */
#include "Extensions/TextStorageExtensions.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

AttributeDictionary background(Qt::GlobalColor c)
{
    return AttributeDictionary{{BackgroundColorAttributeName, QColor(c)}};
}

} // namespace

TEST(TextStorageExtensionsTest, FullRangeBackgroundColor)
{
    struct Case {
        const char *name;
        std::vector<std::pair<QString, AttributeDictionary>> pieces;
        // An invalid QColor stands for no common colour, be it from empty text, mixed colours or a
        // part without one.
        QColor expected;
    };
    const AttributeDictionary bold{{FontWeightAttributeName, 700}};
    // Runs that differ only in weight still count as one colour, so the lookup can't stop at the
    // first run's end.
    const std::vector<Case> cases = {
        {"empty text", {}, QColor()},
        {"one colour", {{QStringLiteral("all"), background(Qt::yellow)}}, QColor(Qt::yellow)},
        {"one colour over runs that differ otherwise",
         {{QStringLiteral("ab"), background(Qt::yellow)}, {QStringLiteral("cd"), background(Qt::yellow).mergedWith(bold)}},
         QColor(Qt::yellow)},
        {"two colours", {{QStringLiteral("ab"), background(Qt::yellow)}, {QStringLiteral("cd"), background(Qt::cyan)}},
         QColor()},
        {"first half only", {{QStringLiteral("ab"), background(Qt::yellow)}, {QStringLiteral("cd"), {}}}, QColor()},
        {"no colour", {{QStringLiteral("abcd"), bold}}, QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = make<TextStorage>();
        for (const auto &[text, attributes] : c.pieces)
            storage->appendAttributedString(AttributedString(text, attributes));
        EXPECT_EQ(ext::fullRangeBackgroundColor(*storage), c.expected);
    }
}

TEST(TextStorageExtensionsTest, AttachmentAtCharacterIndex)
{
    Ref<TextAttachment> attachment = make<TextAttachment>();
    auto storage = make<TextStorage>(QStringLiteral("ab"));
    storage->insertAttributedStringAtIndex(AttributedString::attributedStringWithAttachment(attachment), 1);
    EXPECT_EQ(ext::attachmentAtCharacterIndex(*storage, 1), attachment);
    EXPECT_FALSE(ext::attachmentAtCharacterIndex(*storage, 0));
    // The text is now a, attachment, b. Index 3 is just past its end and -1 before its start; both
    // must give null.
    EXPECT_FALSE(ext::attachmentAtCharacterIndex(*storage, 3));
    EXPECT_FALSE(ext::attachmentAtCharacterIndex(*storage, -1));
}
