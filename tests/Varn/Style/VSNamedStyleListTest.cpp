/*
 * Checks the ordered list of named styles a style context owns: naming, lookup, order, undo, key
 * presses and lifetime. Tests create styles through the list, change them or the list, then step
 * the fixture's undo manager back and forth to see the earlier state return. Named styles are also
 * linked into ordinary styles, so removing one must change what those styles read, and undo must
 * restore the links. The key binding is shared static state, which the test that changes it puts
 * back.
 */
#include "StyleTestSupport.h"

#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class VSNamedStyleListTest : public ::testing::Test, public StyleFixture {
protected:
    VSNamedStyleList *list() { return context->namedStyleList(); }
    // Creates a style with no pattern and no requested identifier and inserts it. Index -1
    // appends: after adding A and then B, A is at index 0.
    Ref<VSNamedStyle> add(const QString &name)
    {
        return list()->createNamedStylePatternIdentifierInsertAtIndex(name, nullptr, QString(), true, -1);
    }
};

TEST_F(VSNamedStyleListTest, NamesStayUnique)
{
    auto a = add(QStringLiteral("Quote"));
    auto b = add(QStringLiteral("Quote"));
    EXPECT_EQ(b->name(), QStringLiteral("Quote 2"));
    // A refused rename returns false. A name used by another style and one made only of spaces are
    // both refused.
    EXPECT_FALSE(b->setName(QStringLiteral("Quote")));
    EXPECT_FALSE(b->setName(QStringLiteral("  ")));
    EXPECT_TRUE(b->setName(QStringLiteral("Aside")));
    EXPECT_EQ(list()->namedStyleWithName(QStringLiteral("Aside")), b.get());
    // Both were created with an empty identifier, so the list must have given each its own, even
    // though they asked for the same name.
    EXPECT_NE(a->identifier(), b->identifier());
    EXPECT_EQ(list()->namedStyleWithIdentifier(a->identifier()), a.get());
}

TEST_F(VSNamedStyleListTest, PatternValuesAreCopiedWithoutUndo)
{
    auto pattern = style();
    pattern->setValueForAttribute(9, VSFontWeightStyleAttribute);
    // The false argument creates the style without inserting it, so the list stays empty and index
    // 0 has no effect. The pattern's weight of 9 must still arrive, with nothing left to undo.
    Ref<VSNamedStyle> named = list()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Bold"), pattern.get(), QStringLiteral("id1"), false, 0);
    EXPECT_EQ(named->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_EQ(named->identifier(), QStringLiteral("id1"));
    EXPECT_EQ(list()->count(), 0) << "not inserted";
    EXPECT_FALSE(undoManager->canUndo());
}

TEST_F(VSNamedStyleListTest, InsertRemoveMoveRenameUndo)
{
    auto a = add(QStringLiteral("A"));
    auto b = add(QStringLiteral("B"));
    // Clears the steps recorded by the two insertions, so the undo calls below revert only the
    // changes made here.
    undoManager->removeAllActions();

    list()->moveNamedStyleToIndex(b.get(), 0);
    EXPECT_EQ(list()->namedStyleAtIndex(0), b.get());
    undoManager->undo();
    EXPECT_EQ(list()->namedStyleAtIndex(0), a.get());

    // Removal also clears the style's link to its list. The local reference keeps the style alive
    // for the checks, and undo must return it to its old index 0.
    list()->removeNamedStyle(a.get());
    EXPECT_EQ(list()->count(), 1);
    EXPECT_EQ(a->namedStyleList(), nullptr);
    undoManager->undo();
    EXPECT_EQ(list()->namedStyleAtIndex(0), a.get());
    undoManager->redo();
    EXPECT_EQ(list()->count(), 1);
    // Brings A back after the redo removed it again, so the rename below acts on a listed style.
    undoManager->undo();

    a->setName(QStringLiteral("Renamed"));
    undoManager->undo();
    EXPECT_EQ(a->name(), QStringLiteral("A"));
}

TEST_F(VSNamedStyleListTest, KeyEquivalentsApplyNamedStyles)
{
    auto first = add(QStringLiteral("First"));
    first->setValueForAttribute(9, VSFontWeightStyleAttribute);
    auto second = add(QStringLiteral("Second"));
    // The key equivalent follows the position in the list, counted from 1.
    EXPECT_EQ(first->keyEquivalent(), QStringLiteral("1"));
    EXPECT_EQ(second->keyEquivalent(), QStringLiteral("2"));

    // The binding is static and outlives this test, so it is saved here and restored at the end.
    // The checks in between are EXPECT, which do not stop the test before the restore.
    const int saved = VSNamedStyleList::namedStyleKeyBinding();
    VSNamedStyleList::setNamedStyleKeyBinding(VSNamedStyleList::CommandOptionDigitKeyBinding);
    // Under this binding the digit needs Ctrl and Alt together. Ctrl with 1 alone must not match,
    // and 5 has no style because only two exist.
    QKeyEvent ctrlAlt1(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("1"));
    QKeyEvent ctrl1(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, QStringLiteral("1"));
    QKeyEvent ctrlAlt5(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("5"));
    EXPECT_TRUE(list()->canHandleKeyDown(&ctrlAlt1));
    EXPECT_FALSE(list()->canHandleKeyDown(&ctrl1));
    EXPECT_FALSE(list()->canHandleKeyDown(&ctrlAlt5)) << "no fifth style";

    auto target = style();
    EXPECT_TRUE(list()->applyNamedStyleForEventToStyles(&ctrlAlt1, {target}));
    EXPECT_EQ(target->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);

    VSNamedStyleList::setNamedStyleKeyBinding(VSNamedStyleList::NoKeyBinding);
    EXPECT_FALSE(list()->canHandleKeyDown(&ctrlAlt1));
    VSNamedStyleList::setNamedStyleKeyBinding(saved);
}

TEST_F(VSNamedStyleListTest, NamedStylesDoNotKeepTheirContextAlive)
{
    // Declared outside the inner scope, so the undo manager outlives the context that receives a
    // raw pointer to it.
    auto ownUndo = platform::make<platform::UndoManager>();
    platform::WeakRef<VSStyleContext> weak;
    Ref<VSNamedStyle> survivor;
    {
        // The local ctx holds the context only until the block ends. If the list or the surviving
        // style owned it, the weak reference would not expire.
        auto ctx = platform::make<VSStyleContext>(ownUndo.get(), nullptr, QStringLiteral("namedStyles"), nullptr);
        weak = ctx;
        survivor = ctx->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("S"), nullptr,
                                                                                         QString(), true, -1);
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(survivor->context(), nullptr);
    EXPECT_EQ(survivor->namedStyleList(), nullptr);
    survivor->setValueForAttribute(9, VSFontWeightStyleAttribute); // still usable, no undo
}

} // namespace

namespace {

TEST_F(VSNamedStyleListTest, RemovingANamedStyleDetachesItsInheritorsUndoably)
{
    auto named = add(QStringLiteral("Gone"));
    named->setValueForAttribute(9, VSFontWeightStyleAttribute);
    auto kept = add(QStringLiteral("Kept"));
    auto s = style();
    // Turned on so that the link s loses when the named style is removed is recorded and can come
    // back with undo.
    s->enableUndo();
    s->setInheritedStyles({kept, named});
    undoManager->removeAllActions();

    list()->removeNamedStyle(named.get());
    // ASSERT stops here on a wrong size, because first() on an empty list is not allowed.
    ASSERT_EQ(s->inheritedStyles().size(), 1);
    EXPECT_EQ(s->inheritedStyles().first().get(), kept.get());
    // Kept sets no weight, so reading falls through to the attribute's default of 5.
    EXPECT_EQ(s->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 5.0);
    EXPECT_TRUE(named->stylesInheritingThisStyle().isEmpty());

    undoManager->undo();
    // Undo must restore the list position, the link in s and the back link from the named style,
    // not just one of them.
    EXPECT_EQ(list()->indexOfNamedStyle(named.get()), 0);
    EXPECT_EQ(s->inheritedStyles().size(), 2);
    EXPECT_EQ(s->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_EQ(named->stylesInheritingThisStyle(), QList<VSStyle *>{s.get()});
}

} // namespace
