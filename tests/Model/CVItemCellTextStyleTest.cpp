// A row's cell texts draw with the row's look: whatever changes the row's
// style (a named style it takes, an attribute of its own, its parent's level
// style) reaches the attributes of the text in its cells, and undo takes it back.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "TestDocument.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

#include <functional>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// The two attributes compared, taken from the first character of a cell's text.
struct Look {
    int weight;
    QColor color;
};

Look lookOf(CVItem *row, CVColumn *column)
{
    CVTextStorage *text = row->valueForColumn(column).textStorage();
    // Empty text has no character to read from. Weight 0 and an invalid colour cannot pass for the
    // bold red look the edits are meant to give.
    if (!text || text->length() == 0)
        return {0, QColor()};
    return {text->attributeAtIndex(platform::FontWeightAttributeName, 0, nullptr).toInt(),
            text->attributeAtIndex(platform::ForegroundColorAttributeName, 0, nullptr).value<QColor>()};
}

class CellTextStyleTest : public ::testing::TestWithParam<int> {
protected:
    // Builds the root, parent and row, so that the row is a direct child of a row whose level
    // style can be changed. Undo is cleared so that the test's own steps are the ones it takes
    // back.
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        parent = outline->newItem();
        outline->rootItem()->addChildItem(parent.get());
        row = outline->newItem();
        parent->addChildItem(row.get());
        document.clearUndo();
    }

    // Declared before the outline that is made with its address, so it is destroyed after it.
    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVItem> parent;
    Ref<CVItem> row;
};

// However the topic's text was put in the row, it follows the row.
enum Entry { ByString, ByBareText, ByTextWithForeignStyle };

void enter(CVItem *row, CVOutline *outline, int entry)
{
    // Holds until the function returns, so the entry leaves no undo step and a later undo cannot
    // take the text away.
    platform::UndoManager::DisabledRegistration off(outline->undoManager());
    CVColumn *topic = outline->outlineColumn();
    switch (entry) {
    case ByString:
        row->setStringForColumn(QStringLiteral("topic"), topic);
        break;
    // A text storage made without a style.
    case ByBareText:
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("topic")).get()), topic);
        break;
    case ByTextWithForeignStyle: {
        // This text arrives with a style of its own. It sets just the size, leaving weight and
        // colour to come from the row.
        auto foreign = platform::make<VSStyle>(outline->styleContext());
        foreign->setValueForAttribute(13.0, VSFontSizeStyleAttribute);
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("topic"), foreign.get()).get()),
                               topic);
        break;
    }
    }
}

TEST_P(CellTextStyleTest, RowStyleChangesReachTheCellTextAndUndoTakesThemBack)
{
    enter(row.get(), outline.get(), GetParam());
    CVColumn *topic = outline->outlineColumn();
    // The look before any edit, and what each undo must bring back. The two assertions after it
    // make sure that bold and red will be visible changes.
    const Look plain = lookOf(row.get(), topic);
    ASSERT_LT(plain.weight, 700);
    ASSERT_NE(plain.color, QColor(Qt::red));

    Ref<VSNamedStyle> alert;
    {
        // Creating and filling the named style stays out of undo, so that the undo in the loop
        // meets the row's change and not the style's.
        platform::UndoManager::DisabledRegistration off(document.undoManager());
        alert = outline->styleContext()->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
            QStringLiteral("Alert"), nullptr, QString(), true, -1);
    }
    {
        platform::UndoManager::DisabledRegistration off(document.undoManager());
        // The style's 9 is not the number read back from the text; there the test asks for at
        // least 700.
        alert->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
        alert->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
    }

    struct Case {
        const char *what;
        std::function<void()> edit;
    };
    const std::vector<Case> cases{
        {"the row takes a named style",
         [&] { VSStyle::applyNamedStyleToStyles(alert.get(), {Ref<VSStyle>(row->style())}); }},
        {"the row's own attributes",
         [&] {
             row->style()->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
             row->style()->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
         }},
        {"the parent's level style",
         [&] {
             // Depth 1 counted from parent means its direct children, so this reaches the row
             // without touching the row's own style.
             parent->styleForDepth(1)->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
             parent->styleForDepth(1)->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Some edits set two attributes. The step joins them, so a single undo has to restore both
        // weight and colour.
        document.step(c.edit);
        const Look changed = lookOf(row.get(), topic);
        EXPECT_GE(changed.weight, 700);
        EXPECT_EQ(changed.color, QColor(Qt::red));
        // The cases share one row, so this undo also resets it for the next case; a look left
        // behind would let that case pass without its edit working.
        document.undoManager()->undo();
        const Look back = lookOf(row.get(), topic);
        EXPECT_EQ(back.weight, plain.weight);
        EXPECT_EQ(back.color, plain.color);
    }
}

// Runs the whole test once for each way of entering the text, with a new fixture each time.
INSTANTIATE_TEST_SUITE_P(Entries, CellTextStyleTest, ::testing::Values(ByString, ByBareText, ByTextWithForeignStyle));

} // namespace
