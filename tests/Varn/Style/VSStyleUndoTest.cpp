/*
 * Checks what style edits leave in the fixture's undo manager and whether undo and redo give back
 * the exact local state. A table of edits runs against one style, and describe() turns that style
 * into a list of strings before and after each edit for comparison. The other tests cover edits
 * that must register nothing and one edit across several styles that must undo as a whole.
 */
#include "StyleTestSupport.h"

#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class VSStyleUndoTest : public ::testing::Test, public StyleFixture {};

// The list holds local values and inherited names but no cascades, so a change of cascade alone
// would not show. The cast is unchecked, so a style passed here may inherit only from named
// styles.
QStringList describe(const VSStyle *style)
{
    QStringList out;
    for (const VSStyleAttribute *attribute : style->locallyDefinedAttributes())
        out.append(attribute->key() + QLatin1Char('=') + attribute->displayStringForValue(style->localValueForAttribute(attribute)));
    for (const auto &named : style->inheritedStyles())
        out.append(QStringLiteral("inherits ") + static_cast<VSNamedStyle *>(named.get())->name());
    return out;
}

// Every kind of edit, each one undo step: undo restores the state before,
// redo the state after, exactly.
TEST_F(VSStyleUndoTest, EveryValueChangeUndoesAndRedoesExactly)
{
    auto s = style();
    s->enableUndo();
    s->setValueForAttribute(11, VSFontSizeStyleAttribute);
    s->setValueForAttribute(true, VSFontItalicStyleAttribute);
    undoManager->removeAllActions();
    Ref<VSNamedStyle> named = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("N"), nullptr, QString(), true, -1);
    // The weight is set before the second removeAllActions(), so neither the making of the named
    // style nor its value can be what a later undo takes back.
    named->setValueForAttribute(9, VSFontWeightStyleAttribute);
    undoManager->removeAllActions();
    auto other = style();
    other->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);

    struct Edit {
        const char *name;
        std::function<void()> run;
    };
    // Each edit ends undone, so every entry starts from the same state, size 11 and italic true,
    // whatever its place in the table. "remove" therefore finds an italic value to remove, and
    // "set" goes from 11 to 20 and back.
    const std::vector<Edit> edits = {
        {"set", [&] { s->setValueForAttribute(20, VSFontSizeStyleAttribute); }},
        {"remove", [&] { s->setValueForAttribute(QVariant(), VSFontItalicStyleAttribute); }},
        {"by key", [&] { s->setValueForAttributeKey(QColor(Qt::blue), QStringLiteral("background-color")); }},
        {"remove keys", [&] { s->removeValuesForKeys({QStringLiteral("font-size"), QStringLiteral("font-italic")}); }},
        {"inherit", [&] { s->setInheritedStyles({named}); }},
        {"setStyle", [&] { s->setStyle(other.get()); }},
        {"merge", [&] { s->mergeStyle(other.get()); }},
        {"clear", [&] { s->removeLocalValues(); }},
        {"apply named", [&] { VSStyle::applyNamedStyleToStyles(named.get(), {s}); }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const QStringList before = describe(s.get());
        edit.run();
        const QStringList after = describe(s.get());
        // An edit that leaves the description as it was must not leave an empty undo step either.
        if (before == after) {
            EXPECT_FALSE(undoManager->canUndo());
            continue;
        }
        ASSERT_TRUE(undoManager->canUndo());
        undoManager->undo();
        EXPECT_EQ(describe(s.get()), before);
        undoManager->redo();
        EXPECT_EQ(describe(s.get()), after);
        // This second undo also shows that redo registered its own way back. It returns the style
        // to its starting state for the next edit, and clearing the actions keeps that edit's
        // canUndo() check from seeing this one.
        undoManager->undo();
        EXPECT_EQ(describe(s.get()), before);
        undoManager->removeAllActions();
    }
}

TEST_F(VSStyleUndoTest, UndoSwitchedOffRegistersNothing)
{
    auto s = style();
    EXPECT_FALSE(s->isUndoEnabled()) << "styles start without undo";
    s->setValueForAttribute(20, VSFontSizeStyleAttribute);
    s->removeLocalValues();
    EXPECT_FALSE(undoManager->canUndo());

    s->enableUndo();
    s->disableUndo();
    // The local values were removed above, so this is a real change that would register if undo
    // were still on.
    s->setValueForAttribute(true, VSFontItalicStyleAttribute);
    EXPECT_EQ(undoManager->undoCount(), 0);
    EXPECT_FALSE(undoManager->canUndo());

    // Nor while the undo manager's own registration is disabled.
    s->enableUndo();
    undoManager->disableUndoRegistration();
    // Italic goes from true to false here, so the missing undo step is due to the disabled
    // registration and not to an unchanged value.
    s->setValueForAttribute(false, VSFontItalicStyleAttribute);
    undoManager->enableUndoRegistration();
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(VSStyleUndoTest, UnchangedValueRegistersNothing)
{
    auto s = style();
    s->enableUndo();
    s->setValueForAttribute(20, VSFontSizeStyleAttribute);
    undoManager->removeAllActions();
    // The integer 20 and the double 20.0 count as the same value, so the setter returns false.
    // Removing a value that was not set is likewise no change.
    EXPECT_FALSE(s->setValueForAttribute(20.0, VSFontSizeStyleAttribute));
    EXPECT_FALSE(s->setValueForAttribute(QVariant(), VSFontItalicStyleAttribute));
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(VSStyleUndoTest, SetWideOperationIsOneStep)
{
    auto a = style(), b = style(), c = style();
    for (auto *s : {a.get(), b.get(), c.get()})
        s->enableUndo();
    VSStyle::changeAlignmentValueAttributeMap({a, b, c}, 2, nullptr);
    // The group may still be open at this point, so an open group counts as one step: 1 + 0 when
    // it is closed, 0 + 1 when it is open. Three separate steps, one for each style, would fail
    // here.
    EXPECT_EQ(undoManager->undoCount() + (undoManager->groupingLevel() > 0 ? 1 : 0), 1);
    undoManager->undo();
    // The styles began without local values, so one undo must leave all three empty again.
    for (auto *s : {a.get(), b.get(), c.get()})
        EXPECT_FALSE(s->hasLocallyDefinedAttributeKeys());
}

} // namespace
