/*
 * Checks how a text view turns its selection into styles, and how key presses and colour changes
 * alter them. The fixture attaches a storage holding two style runs to the view. Tests set a
 * selection, act on the view, then read the style at single characters of the storage, once inside
 * and once outside the affected range. With an empty selection, the typing style takes the place
 * of the selected runs.
 */
#include "Varn/Style/StyleTestSupport.h"

#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/StyleView/VSStyledTextView.h"

#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Range;
using platform::Ref;

namespace {

class StyledTextViewTest : public ::testing::Test, public StyleFixture {
protected:
    void SetUp() override
    {
        base = platform::make<VSStyle>(context.get());
        text = platform::make<VSStyledTextStorage>(QStringLiteral("plain bold"), base.get(), nullptr);
        // Characters 6 to 9, the word "bold", get weight 9, while 0 to 5 keep the base style. The
        // run boundary at 6 is what the ranges in the tests rely on.
        text->setValueForAttributeRange(9, VSFontWeightStyleAttribute, Range(6, 4));
        view.replaceTextStorage(text.get());
    }
    // A destructor body runs before members are destroyed, so the view drops the storage while
    // both still exist.
    ~StyledTextViewTest() override { view.replaceTextStorage(nullptr); }

    Ref<VSStyle> base;
    Ref<VSStyledTextStorage> text;
    VSStyledTextView view;
};

TEST_F(StyledTextViewTest, EffectiveStylesAreTheRunStylesOfTheSelectionOrTheTypingStyle)
{
    // Covers characters 2 to 7 and so crosses the boundary at 6, giving one style for each run.
    view.setSelectedRange(Range(2, 6));
    const QList<Ref<VSStyle>> styles = view.effectiveSelectedStyles();
    ASSERT_EQ(styles.size(), 2);
    EXPECT_EQ(styles[0], text->styleAtIndex(2));
    EXPECT_EQ(styles[1], text->styleAtIndex(7));
    EXPECT_EQ(view.firstEffectiveSelectedStyle(), styles[0]);

    view.setSelectedRange(Range(8, 0));
    ASSERT_EQ(view.effectiveSelectedStyles().size(), 1);
    EXPECT_EQ(view.firstEffectiveSelectedStyle()->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
}

TEST_F(StyledTextViewTest, ANamedStyleKeyRestylesTheSelectionOnly)
{
    Ref<VSNamedStyle> quote = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Quote"), nullptr, QString(), true, -1);
    quote->setValueForAttribute(3, VSFontWeightStyleAttribute);
    // The binding is static, shared state, so it is put back at the end. The checks in between are
    // EXPECTs, which carry on after a failure; an ASSERT would return early and skip the restore.
    const int saved = VSNamedStyleList::namedStyleKeyBinding();
    VSNamedStyleList::setNamedStyleKeyBinding(VSNamedStyleList::CommandOptionDigitKeyBinding);
    // Holding a reference keeps the old style alive, so the later comparison cannot match a new
    // object at a reused address.
    const Ref<VSStyle> boldBefore = text->styleAtIndex(8);

    view.setSelectedRange(Range(0, 3));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("1"));
    QCoreApplication::sendEvent(&view, &key);
    EXPECT_TRUE(text->styleAtIndex(0)->inheritedStyles().contains(Ref<VSStyle>(quote.get())));
    // Character 4 began in the same run as character 0, so the shortcut has to split that run at
    // the end of the selection.
    EXPECT_FALSE(text->styleAtIndex(4)->inheritedStyles().contains(Ref<VSStyle>(quote.get())));
    EXPECT_EQ(text->styleAtIndex(8), boldBefore); // shared run styles are never changed in place
    EXPECT_EQ(text->string(), QStringLiteral("plain bold"));

    // Not a shortcut under this binding: typed as text.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    view.setSelectedRange(Range(0, 0));
    QCoreApplication::sendEvent(&view, &plain);
    EXPECT_EQ(text->string(), QStringLiteral("1plain bold"));
    VSNamedStyleList::setNamedStyleKeyBinding(saved);
}

TEST_F(StyledTextViewTest, ATextColourGoesToTheSelectedRunsOrTheTypingStyle)
{
    view.setSelectedRange(Range(2, 6));
    view.changeTextColor(Qt::red);
    EXPECT_EQ(text->styleAtIndex(2)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(text->styleAtIndex(7)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(text->styleAtIndex(7)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_NE(text->styleAtIndex(0)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));

    view.setSelectedRange(Range(0, 0));
    view.changeTextColor(Qt::green);
    // The empty selection had no characters to colour, so green waits in the typing style until
    // this insertion. The former first character moves to index 1 and must not pick it up.
    view.insertText(QStringLiteral("x"));
    EXPECT_EQ(text->styleAtIndex(0)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::green));
    EXPECT_NE(text->styleAtIndex(1)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::green));
}

} // namespace
