/*
 * Checks how formatting moves between the styles of rows, their level styles and their texts. A
 * value shared by all children of a row goes up into that row's style for their depth and leaves
 * the children, which still show it through the cascade. The tests therefore look at local values
 * and effective values separately. With automatic level styles on, this happens as styles or rows
 * change; with them off, values stay where they are set until a cleanup is asked for. Whole-text
 * formatting takes a similar way into the row's style, but only when queued notifications are
 * flushed.
 */
#include "Extensions/VSStyleExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVStyleNotificationsDisabled.h"
#include "Model/CVTextStorage.h"
#include "TestDocument.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class StyleTidyingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    CVItem *root() const { return outline->rootItem(); }
    // Asking for the style once gives the row one. That matters for the tests: a child that was
    // never asked for its style stops its siblings' values from moving up.
    Ref<CVItem> addRow(CVItem *parent)
    {
        Ref<CVItem> row = outline->newItem();
        parent->addChildItem(row.get());
        row->style();
        return row;
    }
    // This is the effective value, from wherever in the cascade it comes. localFill() looks at the
    // style alone and gives an invalid variant when nothing is set there, so the two together tell
    // where a colour is kept.
    static QColor fill(VSStyle *style) { return style->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(); }
    static QVariant localFill(VSStyle *style) { return style->localValueForAttribute(VSFontFillColorStyleAttribute); }
    static void setFill(VSStyle *style, const QColor &color) { style->setValueForAttribute(color, VSFontFillColorStyleAttribute); }

    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

TEST_F(StyleTidyingTest, ColourCommonToAllChildrenMovesUpInOneUndoStep)
{
    Ref<CVItem> parent = addRow(root());
    addRow(root()); // a sibling without level styles keeps the colour from moving further up
    Ref<CVItem> first = addRow(parent.get());
    Ref<CVItem> second = addRow(parent.get());
    document.clearUndo();
    // Red becomes common only with the second call, and the move upwards then belongs to the same
    // step. That is why one undo clears the level style and both rows and leaves nothing more to
    // undo.
    document.step([&] {
        setFill(first->style(), Qt::red);
        setFill(second->style(), Qt::red);
    });
    // Depth 1 of the parent is the level its direct children are on.
    EXPECT_EQ(localFill(parent->styleForDepth(1)).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(localFill(first->style()).isValid());
    EXPECT_FALSE(localFill(second->style()).isValid());
    EXPECT_EQ(fill(first->style()), QColor(Qt::red));
    EXPECT_EQ(fill(second->style()), QColor(Qt::red));

    um()->undo();
    EXPECT_FALSE(localFill(parent->styleForDepth(1)).isValid());
    EXPECT_FALSE(localFill(first->style()).isValid());
    EXPECT_FALSE(localFill(second->style()).isValid());
    EXPECT_EQ(fill(first->style()), QColor(Qt::black));
    EXPECT_FALSE(um()->canUndo());
}

// Blue is set first, so red is never common to all three children while third is there. No style
// changes when third is removed: the removal itself must start the check that moves red up.
TEST_F(StyleTidyingTest, DifferingChildBlocksTheMoveUntilItIsRemoved)
{
    Ref<CVItem> parent = addRow(root());
    addRow(root());
    Ref<CVItem> first = addRow(parent.get());
    Ref<CVItem> second = addRow(parent.get());
    Ref<CVItem> third = addRow(parent.get());
    setFill(third->style(), Qt::blue);
    setFill(first->style(), Qt::red);
    setFill(second->style(), Qt::red);
    EXPECT_FALSE(localFill(parent->styleForDepth(1)).isValid());
    EXPECT_EQ(localFill(first->style()).value<QColor>(), QColor(Qt::red));

    parent->removeChildItem(third.get());
    EXPECT_EQ(localFill(parent->styleForDepth(1)).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(localFill(first->style()).isValid());
}

// Moving red up would also colour the plain row, which has no style to say otherwise. The last
// line asks for its style and must still find black.
TEST_F(StyleTidyingTest, ChildWithoutStyleKeepsItsSiblingsFormattingToThemselves)
{
    Ref<CVItem> parent = addRow(root());
    Ref<CVItem> styled = addRow(parent.get());
    Ref<CVItem> plain = outline->newItem();
    parent->addChildItem(plain.get()); // never asked for its style
    setFill(styled->style(), Qt::red);
    EXPECT_EQ(localFill(styled->style()).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(fill(plain->style()), QColor(Qt::black));
}

// The same edits that move red up elsewhere leave it on both rows here, even though it is common
// to them.
TEST_F(StyleTidyingTest, NothingMovesWithAutomaticLevelStylesOff)
{
    outline->setAutogenerateLevelStyles(false);
    Ref<CVItem> parent = addRow(root());
    Ref<CVItem> first = addRow(parent.get());
    Ref<CVItem> second = addRow(parent.get());
    setFill(first->style(), Qt::red);
    setFill(second->style(), Qt::red);
    EXPECT_FALSE(localFill(parent->styleForDepth(1)).isValid());
    EXPECT_EQ(localFill(second->style()).value<QColor>(), QColor(Qt::red));
}

// Merging works on bare styles, without rows. What both have, the named style and the size 14,
// goes to the receiver and leaves them; the italic value of only one stays where it is.
TEST_F(StyleTidyingTest, MergeCommonFeaturesMovesSharedNamedStylesAndValues)
{
    VSStyleContext *context = outline->styleContext();
    Ref<VSStyle> named = platform::make<VSStyle>(context);
    setFill(named.get(), Qt::green);
    Ref<VSStyle> receiver = platform::make<VSStyle>(context);
    setFill(receiver.get(), Qt::yellow); // hidden by the named style once it moves up
    Ref<VSStyle> a = platform::make<VSStyle>(context);
    Ref<VSStyle> b = platform::make<VSStyle>(context);
    for (VSStyle *style : {a.get(), b.get()}) {
        style->setInheritedStyles({named});
        style->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    }
    a->setValueForAttribute(true, VSFontItalicStyleAttribute); // only one has it

    EXPECT_TRUE(ext::mergeCommonFeaturesOfStyles(receiver.get(), {a, b}));
    EXPECT_EQ(receiver->inheritedStyles(), VSStyle::StyleList{named});
    // The receiver's yellow must not stay beside the named style that has just arrived with its
    // green, or it would compete with the colour both styles had.
    EXPECT_FALSE(localFill(receiver.get()).isValid());
    EXPECT_TRUE(a->inheritedStyles().isEmpty());
    EXPECT_EQ(receiver->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 14.0);
    EXPECT_FALSE(a->localValueForAttribute(VSFontSizeStyleAttribute).isValid());
    EXPECT_FALSE(b->localValueForAttribute(VSFontSizeStyleAttribute).isValid());
    EXPECT_TRUE(a->localValueForAttribute(VSFontItalicStyleAttribute).toBool());
    EXPECT_FALSE(receiver->localValueForAttribute(VSFontItalicStyleAttribute).isValid());
    // With no styles there is nothing in common, and the result says that nothing was changed.
    EXPECT_FALSE(ext::mergeCommonFeaturesOfStyles(receiver.get(), {}));
}

TEST_F(StyleTidyingTest, RemovingRedundantValuesAndCleaningUpAfterImport)
{
    outline->setAutogenerateLevelStyles(false); // as a reader builds rows
    Ref<CVItem> parent = addRow(root());
    Ref<CVItem> first = addRow(parent.get());
    Ref<CVItem> second = addRow(parent.get());
    Ref<CVItem> grandchild = addRow(first.get());
    // These calls are made for their effect: they give the two rows level styles that the cleanup
    // can move common values into.
    parent->styleForDepth(1);
    first->styleForDepth(1);
    outline->baseStyle()->setValueForAttribute(13.0, VSFontSizeStyleAttribute);
    grandchild->style()->setValueForAttribute(13.0, VSFontSizeStyleAttribute); // what the cascade gives anyway
    setFill(first->style(), Qt::red);
    setFill(second->style(), Qt::red);
    setFill(grandchild->style(), Qt::red);
    document.clearUndo();

    // One call on the parent has to deal with the whole subtree. Red is gathered from two levels
    // into level styles, and the grandchild's size 13 goes because the base style gives the same.
    parent->recursivelyCleanupStylesAfterImport();
    EXPECT_EQ(localFill(parent->styleForDepth(1)).value<QColor>(), QColor(Qt::red));
    for (CVItem *row : {first.get(), second.get(), grandchild.get()}) {
        EXPECT_FALSE(localFill(row->style()).isValid());
        EXPECT_EQ(fill(row->style()), QColor(Qt::red));
    }
    EXPECT_FALSE(grandchild->style()->localValueForAttribute(VSFontSizeStyleAttribute).isValid());
    // No value left that the cascade gives anyway.
    for (CVItem *row : {parent.get(), first.get(), second.get(), grandchild.get()}) {
        for (VSStyle *style : row->allStyles()) {
            // Working on a copy leaves the real style as it is. If the copy loses no key, the
            // cleanup has left nothing redundant in this style.
            Ref<VSStyle> copy = style->copy();
            copy->removeRedundantValues();
            EXPECT_EQ(copy->copyLocallyDefinedAttributeKeys(), style->copyLocallyDefinedAttributeKeys());
        }
    }
}

// A new row copies the values of the neighbour's row style and of its level styles. The preferred
// side decides which neighbour is used, and the other one serves when there is none on that side.
TEST_F(StyleTidyingTest, NewRowsTakeTheirNeighboursStyles)
{
    outline->setAutogenerateLevelStyles(false);
    Ref<CVItem> parent = addRow(root());
    Ref<CVItem> sibling = addRow(parent.get());
    setFill(sibling->style(), Qt::red);
    sibling->styleForDepth(1)->setValueForAttribute(true, VSFontItalicStyleAttribute);
    sibling->styleForDepth(2)->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
    Ref<CVItem> other = addRow(parent.get());
    setFill(other->style(), Qt::blue);

    struct Case {
        bool preferPrevious;
        qsizetype index;
        QColor expected;
    };
    const Case cases[] = {
        {true, 1, Qt::red},   // after the sibling, taking the previous one
        {false, 1, Qt::blue}, // between them, taking the next one
        {true, 0, Qt::red},   // first: the next one
        {false, 3, Qt::blue}, // last: the previous one
    };
    // The row is removed at the end of each pass, so the next one again starts with the two
    // children, sibling in red and other in blue.
    for (const Case &c : cases) {
        Ref<CVItem> row = outline->newItem();
        parent->insertChildItemAtIndex(row.get(), c.index);
        row->setupDefaultStyles(c.preferPrevious);
        EXPECT_EQ(localFill(row->style()).value<QColor>(), c.expected) << c.index;
        if (c.expected == QColor(Qt::red)) {
            // The sibling's own style and its styles for depth 1 and 2 make three. Only the red
            // cases check this, since other never got level styles.
            EXPECT_EQ(row->currentlyDefinedStyleDepth(), 3);
            EXPECT_TRUE(row->styleForDepth(1)->localValueForAttribute(VSFontItalicStyleAttribute).toBool());
            EXPECT_EQ(row->styleForDepth(2)->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 20.0);
        }
        parent->removeChildItem(row.get());
    }

    // An only child of a top-level row takes its parent's missing local values.
    Ref<CVItem> lone = outline->newItem();
    sibling->addChildItem(lone.get());
    lone->style()->setValueForAttribute(true, VSFontItalicStyleAttribute);
    lone->setupDefaultStyles(true); // not empty: unchanged
    EXPECT_FALSE(localFill(lone->style()).isValid());
    // Default styles are filled in only while the row's style has no local values. Clearing
    // italic, then setting and clearing green, leaves it empty again, so this time the row takes
    // the red of sibling, its parent.
    lone->style()->removeLocalValues();
    lone->style()->setValueForAttribute(QColor(Qt::green), VSFontFillColorStyleAttribute);
    lone->style()->removeLocalValues();
    lone->setupDefaultStyles(true);
    EXPECT_EQ(localFill(lone->style()).value<QColor>(), QColor(Qt::red));
}

// The guard switches notifications off for the styles given to it, and its destructor switches
// them on again. Without that, an exception would leave the styles silent for good.
TEST_F(StyleTidyingTest, NotificationGuardEnablesOnEveryExit)
{
    Ref<VSStyle> a = platform::make<VSStyle>(outline->styleContext());
    Ref<VSStyle> b = platform::make<VSStyle>(outline->styleContext());
    try {
        CVStyleNotificationsDisabled silence(a.get());
        silence.add(b.get());
        EXPECT_FALSE(a->changeNotificationsEnabled());
        throw std::runtime_error("leaving the scope");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(a->changeNotificationsEnabled());
    EXPECT_TRUE(b->changeNotificationsEnabled());
    {
        CVStyleNotificationsDisabled silence(a.get());
        silence.enable();
        EXPECT_TRUE(a->changeNotificationsEnabled());
    } // enables nothing twice
    // The guard has already enabled this style by hand before its destructor ran. A single disable
    // must be enough to switch notifications off now, which a surplus enable could prevent.
    a->disableChangeNotifications();
    EXPECT_FALSE(a->changeNotificationsEnabled());
}

TEST_F(StyleTidyingTest, CommonColourClimbsWhileItStaysCommon)
{
    Ref<CVItem> parent = addRow(root()); // the root's only child
    Ref<CVItem> first = addRow(parent.get());
    Ref<CVItem> second = addRow(parent.get());
    setFill(first->style(), Qt::red);
    setFill(second->style(), Qt::red);
    // Red first becomes common to the parent's children. The parent is the root's only child, so
    // its depth 1 value is common as well and climbs once more. The same rows are two levels below
    // the root, hence depth 2 there.
    EXPECT_EQ(localFill(root()->styleForDepth(2)).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(localFill(parent->styleForDepth(1)).isValid());
    EXPECT_EQ(fill(second->style()), QColor(Qt::red));
}

namespace {
// The pointer is only borrowed and is null if the value holds no text, which the test checks
// before using it.
CVTextStorage *textOf(CVItem *row, CVColumn *column)
{
    return row->valueForColumn(column).textStorage();
}
} // namespace

TEST_F(StyleTidyingTest, WholeTextFormattingMovesIntoTheRowStyleAtTheFlush)
{
    CVColumn *topic = outline->outlineColumn();
    Ref<CVItem> row = addRow(root());
    Ref<CVItem> other = addRow(root());
    row->setStringForColumn(QStringLiteral("Buy milk"), topic);
    other->setStringForColumn(QStringLiteral("Buy bread"), topic);
    row->setStringForColumn(QStringLiteral("a note"), outline->noteColumn());
    // Setting the texts above may have queued changes. They are flushed here, so the cases see
    // only the flush of their own change.
    outline->flushQueuedNotifications();
    document.clearUndo();
    const VSStyleAttribute *italic = VSFontItalicStyleAttribute;

    struct Case {
        const char *name;
        CVItem *row;
        CVColumn *column;
        platform::Range range;
        bool moves;
    };
    // "Buy milk" has 8 characters, so its range covers the whole text and the formatting moves. In
    // "Buy bread" the range covers 3 of 9 and stays in the text. "a note" is covered completely
    // with 6, but a note must not format its row.
    const Case cases[] = {
        {"whole text", row.get(), topic, platform::Range(0, 8), true},
        {"part of the text", other.get(), topic, platform::Range(0, 3), false},
        {"whole note", row.get(), outline->noteColumn(), platform::Range(0, 6), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        document.clearUndo();
        CVTextStorage *text = textOf(c.row, c.column);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(text->baseStyle(), nullptr);
        document.step([&] {
            // Queuing starts inside the step, so the row's style is still unchanged right after
            // the text is formatted. By the time the step returns the queue has been flushed and
            // the value has moved.
            outline->startQueuingNotifications();
            text->setValueForAttributeRange(true, italic, c.range);
            EXPECT_FALSE(c.row->style()->localValueForAttribute(italic).isValid()) << "not before the flush";
        });
        EXPECT_EQ(c.row->style()->localValueForAttribute(italic).toBool(), c.moves);
        // The text must look italic in all cases, whether the value is still in the text or now
        // comes from the row's style.
        EXPECT_TRUE(text->styleAtIndex(0)->valueForAttribute(italic).toBool());
        // Formatting the text and moving the value at the flush must form one undo group. Two
        // groups would leave the text italic after the first undo, or something still to undo.
        if (c.moves) {
            um()->undo();
            EXPECT_FALSE(c.row->style()->localValueForAttribute(italic).isValid());
            EXPECT_FALSE(text->styleAtIndex(0)->valueForAttribute(italic).toBool());
            EXPECT_FALSE(um()->canUndo()) << "one step";
        }
    }
}
