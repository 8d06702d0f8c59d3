// What a file must keep and what it must carry, read back through the
// native reader and writer.
#include "XMLTestSupport.h"

#include "Model/CVCellStyle.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

using namespace xmltest;

namespace {

CVColumn *columnNamed(CVOutline *outline, const QString &title)
{
    return outline->columnWithTitle(title);
}

} // namespace

TEST(XMLModelFaultsTest, ColumnAlignmentLivesInTheColumnStyleAndSurvivesASave)
{
    struct Case {
        int type;
        std::optional<CVTextAlignment> set; // none: the type's own
        CVTextAlignment expected;
    };
    const Case cases[] = {
        {CVRichTextColumnType, CVTextAlignment::Center, CVTextAlignment::Center},
        {CVNumberColumnType, CVTextAlignment::Left, CVTextAlignment::Left},
        {CVNumberColumnType, std::nullopt, CVTextAlignment::Right},
        {CVRichTextColumnType, std::nullopt, CVTextAlignment::Natural},
        {CVDateColumnType, CVTextAlignment::Justified, CVTextAlignment::Justified},
        {CVNumberColumnType, CVTextAlignment::Natural, CVTextAlignment::Natural},
    };
    auto outline = make<CVOutline>(nullptr);
    QList<CVColumn *> columns;
    for (const Case &c : cases) {
        auto column = make<CVColumn>(c.type, outline.get(), QString());
        outline->addColumn(column.get());
        column->setTitle(QStringLiteral("c%1").arg(columns.size()));
        if (c.set)
            column->setAlignment(*c.set);
        columns.append(column.get());
    }
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;

    Ref<CVOutline> read = readDocument(writeDocument(outline.get(), Container::Flat).get());
    ASSERT_TRUE(read);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i]->alignment(), cases[i].expected);
        // Cells drawn through their style align as their column says.
        const Ref<VSStyle> cellStyle = row->createStyleForValueInColumn(columns[i]);
        EXPECT_EQ(attribute->enumValueForValue(cellStyle->valueForAttribute(attribute)), int(cases[i].expected));
        CVColumn *back = columnNamed(read.get(), QStringLiteral("c%1").arg(i));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->alignment(), cases[i].expected);
    }
}
