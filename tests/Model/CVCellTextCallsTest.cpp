// Cell values as styled text, both ways, and the outline's shared blank text.
#include "Model/CVCellStyle.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/AttributedString.h"
#include "TestDocument.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::Ref;

namespace {

class CellTextTest : public ::testing::Test {
protected:
    // Builds an outline with one column of each tested type and a single empty row. Clearing undo
    // last means that a test's undo calls reach only its own steps.
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        checkbox = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
        date = platform::make<CVColumn>(CVDateColumnType, outline.get(), QString());
        outline->addColumnsFromArray({number.get(), checkbox.get(), date.get()});
        row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }

    // Declared first and so destroyed last: the outline is built on this document's address and
    // must not outlive it.
    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> number, checkbox, date;
    Ref<CVItem> row;
};

} // namespace

TEST_F(CellTextTest, AttributedStringValueIsTheRichTextItselfOrTheFormattedStringInTheRowStyle)
{
    row->setStringForColumn(QStringLiteral("Topic"), outline->outlineColumn());
    row->setStringForColumn(QStringLiteral("1234.5"), number.get());
    row->setStateInColumn(CVItemStateChecked, checkbox.get());

    const Ref<VSStyledTextStorage> topic = row->attributedStringValueForOutlineColumn();
    EXPECT_EQ(topic.get(), row->valueForOutlineColumn().textStorage()) << "the cell's own text, not a copy";

    struct Case {
        CVColumn *column;
        QString text; // null: no value
    };
    // The number goes through its column's formatter, so 1234.5 becomes "1,234.50". The checkbox
    // gives its state as a number, 2 for checked. The date cell was never set and yields no text
    // object at all, which is why its entry must be a null string and not merely an empty one.
    const Case cases[] = {
        {number.get(), QStringLiteral("1,234.50")},
        {checkbox.get(), QStringLiteral("2")},
        {date.get(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column->typeCode());
        const Ref<VSStyledTextStorage> text = row->attributedStringValueForColumn(c.column);
        if (c.text.isNull()) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), c.text);
        EXPECT_EQ(text->baseStyle(), row->style());
        // A cell's own text is a CVTextStorage, so a failing cast shows that this one was made for
        // the call and can be changed without touching the row.
        EXPECT_EQ(dynamic_cast<CVTextStorage *>(text.get()), nullptr) << "a fresh text, never a cell's";
    }
}

TEST_F(CellTextTest, SettingAttributedStringsConvertsByColumnTypeAndUndoes)
{
    struct Case {
        CVColumn *column;
        QString given;
        CVObjectValue expected;
    };
    // The first number is 12345 times ten to the power -1, that is 1234.5, so the grouping comma
    // is dropped on reading. Empty text clears a number to no value but sets a checkbox to
    // unchecked, which is a value.
    const Case cases[] = {
        {number.get(), QStringLiteral("1,234.50"),
         CVObjectValue(platform::DecimalNumber::decimalNumberWithMantissaExponentIsNegative(12345, -1, false))},
        {number.get(), QString(), CVObjectValue()},
        {checkbox.get(), QStringLiteral("yes"), CVObjectValue::checkbox(CVItemStateChecked)},
        {checkbox.get(), QString(), CVObjectValue::checkbox(CVItemStateUnchecked)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        document.step([&] { row->setAttributedStringValueForColumn(AttributedString(c.given), c.column); });
        EXPECT_EQ(row->valueForColumn(c.column), c.expected);
        // The column's own conversion must agree with what the row stored, even when it gets no
        // base style.
        EXPECT_EQ(c.column->columnValueFromAttributedStringBaseStyle(AttributedString(c.given), nullptr), c.expected);
    }

    // Rich text keeps the given text as a new storage in the cell's style.
    document.step([&] { row->setAttributedStringValueForColumn(AttributedString(QStringLiteral("Plan")), outline->outlineColumn()); });
    CVTextStorage *text = row->valueForOutlineColumn().textStorage();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string(), QStringLiteral("Plan"));
    // The new text's style draws on both the row and the column, so the cast and both influence
    // checks must hold for it to follow changes to either.
    auto *cellStyle = dynamic_cast<CVCellStyle *>(text->baseStyle());
    ASSERT_NE(cellStyle, nullptr);
    EXPECT_TRUE(cellStyle->isInfluencedByStyle(row->style()));
    EXPECT_TRUE(cellStyle->isInfluencedByStyle(outline->outlineColumn()->style()));

    // The latest step set "Plan", so the first undo empties the topic. The second takes back the
    // step that cleared the checkbox and brings back the checked state that "yes" had given it.
    um()->undo();
    EXPECT_EQ(row->stringValueForOutlineColumn(), QString());
    um()->undo();
    EXPECT_EQ(row->valueForColumn(checkbox.get()), CVObjectValue::checkbox(CVItemStateChecked));
}

TEST_F(CellTextTest, BlankTextIsOneEmptyTextInTheBaseStyle)
{
    CVTextStorage *blank = outline->blankTextStorage();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->length(), 0);
    EXPECT_EQ(blank->baseStyle(), outline->baseStyle());
    // A second call gives the same object, so callers share one text and must not write into it.
    // Asking for it leaves nothing to undo.
    EXPECT_EQ(outline->blankTextStorage(), blank);
    EXPECT_FALSE(um()->canUndo());
}

TEST_F(CellTextTest, TitleValueTakesAttributedStringsAndTexts)
{
    const Ref<CVTextStorage> given = platform::make<CVTextStorage>(QStringLiteral("From a text"));
    struct Case {
        QVariant value;
        QString title;
    };
    // Styled text may arrive as an attributed string or as a Ref to either storage class, and each
    // Ref type is a distinct QVariant type. An invalid QVariant gives an empty title, not a
    // missing one.
    const Case cases[] = {
        {QVariant::fromValue(AttributedString(QStringLiteral("Attributed"))), QStringLiteral("Attributed")},
        {QVariant::fromValue(given), QStringLiteral("From a text")},
        {QVariant::fromValue(Ref<VSStyledTextStorage>(given.get())), QStringLiteral("From a text")},
        {QStringLiteral("Plain"), QStringLiteral("Plain")},
        {QVariant(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        document.step([&] { outline->setOutlineTitleValue(c.value); });
        EXPECT_EQ(outline->outlineTitle()->string(), c.title);
        EXPECT_NE(outline->outlineTitle(), given.get()) << "the outline keeps its own title";
        EXPECT_EQ(outline->outlineTitle()->baseStyle(), outline->baseStyle());
    }
    // The last case set an empty title, so one undo brings back the one before it, "Plain".
    um()->undo();
    EXPECT_EQ(outline->outlineTitle()->string(), QStringLiteral("Plain"));
}
