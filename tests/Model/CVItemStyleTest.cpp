/*
 * Checks how rows, columns and the outline share styles and how values travel along the links
 * between them. A row has its own style at depth 0 and level styles for the rows below it. Each
 * takes its unset values from the parent's style one depth further, and a detached row falls back
 * to the base style. Tests set an attribute at one point of this chain and read it at another, or
 * compare the links themselves.
 */
#include "Model/CVCellStyle.h"
#include "Model/CVColumn.h"
#include "Model/CVHeading.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVSharedCellStyle.h"
#include "Model/CVTextStorage.h"
#include "NotificationRecorder.h"
#include "TestDocument.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class ItemStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        document.clearUndo();
    }
    CVItem *root() const { return outline->rootItem(); }
    // Returns a reference of its own, so a test can take the row out of the tree and go on using
    // it.
    Ref<CVItem> addRow(CVItem *parent, const QString &text = QString())
    {
        Ref<CVItem> row = outline->newItem();
        parent->addChildItem(row.get());
        if (!text.isEmpty())
            row->setStringForColumn(text, outline->outlineColumn());
        return row;
    }
    static bool bold(VSStyle *style) { return style->valueForAttribute(VSFontWeightStyleAttribute).toDouble() >= 9; }
    // Turning bold off stores the weight 5 instead of clearing the attribute. The style then has a
    // value of its own, which hides an inherited 9.
    static void setBold(VSStyle *style, bool flag) { style->setValueForAttribute(flag ? 9.0 : 5.0, VSFontWeightStyleAttribute); }

    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

TEST_F(ItemStyleTest, RootLevelStyleReachesTopLevelRowsOnly)
{
    Ref<CVItem> top = addRow(root());
    Ref<CVItem> other = addRow(root());
    Ref<CVItem> child = addRow(top.get());
    // Depth counts from the row asked: 0 is its own style, 1 serves its children, 2 its
    // grandchildren. Bold at the root's depth 1 therefore reaches top and other, but not child,
    // which is two levels down.
    setBold(root()->styleForDepth(1), true);
    EXPECT_TRUE(bold(top->style()));
    EXPECT_TRUE(bold(other->style()));
    EXPECT_FALSE(bold(child->style()));

    setBold(other->style(), false); // a row's own style wins over its parent's level style
    EXPECT_FALSE(bold(other->style()));
    EXPECT_TRUE(bold(top->style()));

    setBold(root()->styleForDepth(2), true); // the root's level style 1: grandchildren of the root
    EXPECT_TRUE(bold(child->style()));
    // The root's level style now says 5 for child. The 9 set next on top is nearer to child in the
    // chain, so it wins.
    setBold(root()->styleForDepth(2), false);
    setBold(top->styleForDepth(1), true); // the row's own level style 0: its children
    EXPECT_TRUE(bold(child->style()));
}

// A row's depth n links to its parent's depth n + 1, since the same rows lie one level deeper seen
// from the parent. When the parent changes, each depth the row has defined needs its link renewed,
// not just the row's own style.
TEST_F(ItemStyleTest, IndentingRelinksEveryStyleOfTheRow)
{
    Ref<CVItem> sibling = addRow(root());
    Ref<CVItem> row = addRow(root());
    // Asking for depth 2 defines depths 0 and 1 as well, which makes three.
    row->styleForDepth(2); // row style and two level styles
    ASSERT_EQ(row->currentlyDefinedStyleDepth(), 3);
    EXPECT_EQ(row->style()->cascadeStyles().constFirst().get(), root()->styleForDepth(1));
    EXPECT_EQ(row->styleForDepth(1)->cascadeStyles().constFirst().get(), root()->styleForDepth(2));
    EXPECT_EQ(row->styleForDepth(2)->cascadeStyles().constFirst().get(), root()->styleForDepth(3));

    root()->removeChildItem(row.get());
    EXPECT_EQ(row->style()->cascadeStyles().constFirst().get(), outline->baseStyle()); // detached
    sibling->addChildItem(row.get());
    for (int depth = 0; depth < 3; ++depth)
        EXPECT_EQ(row->styleForDepth(depth)->cascadeStyles().constFirst().get(), sibling->styleForDepth(depth + 1))
            << "depth " << depth;

    setBold(sibling->styleForDepth(1), true);
    EXPECT_TRUE(bold(row->style()));
    // Bold on the sibling's level style is meant for its children. The sibling's own style links
    // to the root's depth 1, which says 5 from here on, so it does not look bold.
    setBold(root()->styleForDepth(1), false);
    EXPECT_FALSE(bold(sibling->style()));

    // Undoing the move relinks the row to the root again.
    document.clearUndo();
    // Both moves go into one step, so a single undo() takes the row back under the sibling.
    document.step([&] {
        sibling->removeChildItem(row.get());
        root()->addChildItem(row.get());
    });
    EXPECT_EQ(row->style()->cascadeStyles().constFirst().get(), root()->styleForDepth(1));
    document.undoManager()->undo();
    EXPECT_EQ(row->parent(), sibling.get());
    // The right parent is not enough: the style link has to follow it, or the row would keep the
    // look of the root's rows.
    EXPECT_EQ(row->style()->cascadeStyles().constFirst().get(), sibling->styleForDepth(1));
}

// The sizes are set from the lowest rank to the highest, so each must hide the one before: base
// 20, row 14, column 16. As they go down and then up, taking the largest or the smallest could not
// pass.
TEST_F(ItemStyleTest, CellReadsColumnStyleThenRowStyleThenBase)
{
    Ref<CVItem> row = addRow(root(), QStringLiteral("text"));
    CVColumn *topic = outline->outlineColumn();
    Ref<VSStyle> cell = row->createStyleForValueInColumn(topic);
    ASSERT_NE(dynamic_cast<CVCellStyle *>(cell.get()), nullptr);
    const VSStyleAttribute *size = VSFontSizeStyleAttribute;

    outline->baseStyle()->setValueForAttribute(20.0, size);
    EXPECT_EQ(cell->valueForAttribute(size).toDouble(), 20.0);
    row->style()->setValueForAttribute(14.0, size);
    EXPECT_EQ(cell->valueForAttribute(size).toDouble(), 14.0) << "row style ranks above the base style";
    topic->style()->setValueForAttribute(16.0, size);
    EXPECT_EQ(cell->valueForAttribute(size).toDouble(), 16.0) << "column style ranks above the row style";

    // The recursive walk sees the base style once, after the row's styles.
    QList<VSStyle *> walked;
    cell->iterateAssociatedStylesIncludeRootRecursivelyContext(
        [&](VSStyle *style, void *) {
            walked.append(style);
            return 0;
        },
        false, true, nullptr);
    EXPECT_EQ(walked.count(outline->baseStyle()), 1);
    EXPECT_EQ(walked.constLast(), outline->baseStyle());
    // The walk meets the styles in order of rank: the column's before the row's, the base style
    // last.
    EXPECT_LT(walked.indexOf(topic->_style()), walked.indexOf(row->style()));
    // The row's cells count as influenced through their cell styles.
    EXPECT_TRUE(row->isInfluencedByAnyOfStyles({Ref<VSStyle>(topic->_style())}));
    EXPECT_FALSE(row->isInfluencedByAnyOfStyles({Ref<VSStyle>(outline->noteColumn()->_style())}));

    // Note cells use the note column's own style: 11-point grey italic.
    Ref<VSStyle> note = row->createStyleForValueInColumn(outline->noteColumn());
    // No cell style is made for a note; the column's own style comes back. The size therefore
    // reads 11, although the base style says 20 and the row 14 by now.
    EXPECT_EQ(note.get(), outline->noteColumn()->_style());
    EXPECT_EQ(note->valueForAttribute(size).toDouble(), 11.0);
    EXPECT_TRUE(note->valueForAttribute(VSFontItalicStyleAttribute).toBool());
}

// A text made on one row's shared cell style (as a file's texts are) and set
// into a row whose styles come from elsewhere takes that row's look.
TEST_F(ItemStyleTest, TextSetIntoARowTakesThatRowsSharedCellStyle)
{
    Ref<CVItem> plainParent = addRow(root(), QStringLiteral("plain"));
    Ref<CVItem> boldParent = addRow(root(), QStringLiteral("bold"));
    setBold(boldParent->styleForDepth(1), true);
    // The two rows differ in look only through their parents: to inherits bold from boldParent's
    // depth 1.
    Ref<CVItem> from = addRow(plainParent.get());
    Ref<CVItem> to = addRow(boldParent.get());
    CVColumn *topic = outline->outlineColumn();
    Ref<VSStyle> fromBase = from->baseStyleForTextInColumn(topic);
    ASSERT_NE(dynamic_cast<CVSharedCellStyle *>(fromBase.get()), nullptr);

    // Set into its own row, it keeps the style it was made on.
    auto kept = platform::make<CVTextStorage>(QStringLiteral("kept"), fromBase.get());
    from->setValueForColumn(CVObjectValue(kept), topic);
    EXPECT_EQ(kept->baseStyle(), fromBase.get());
    EXPECT_FALSE(bold(kept->baseStyle()));

    // The text carries the style it was made on. If the row took it over unchanged, the text would
    // go on showing the look of the row from.
    auto moved = platform::make<CVTextStorage>(QStringLiteral("moved"), fromBase.get());
    to->setValueForColumn(CVObjectValue(moved), topic);
    // Comparing pointers works because each call hands out the same object for a row and column.
    EXPECT_EQ(moved->baseStyle(), to->baseStyleForTextInColumn(topic).get());
    EXPECT_NE(moved->baseStyle(), fromBase.get());
    EXPECT_TRUE(bold(moved->baseStyle()));
}

TEST_F(ItemStyleTest, RowAttributesAreRegisteredWithNamesDefaultsAndRanges)
{
    // A start of -1 stands for an attribute whose range is not checked; integral is then ignored
    // too. For the numeric ones the range is a start and a length, not two ends.
    struct Case {
        const char *key;
        QVariant defaultValue;
        double start, length;
        bool integral;
    };
    const Case cases[] = {
        {"heading-prefix", QString(), -1, 0, false},
        {"heading-suffix", QString(), -1, 0, false},
        {"heading-lowercase", false, -1, 0, false},
        {"heading-type", QStringLiteral("None"), -1, 0, false},
        {"allow-child-sorting", true, -1, 0, false},
        {"item-gutter-color", QColor(Qt::transparent), -1, 0, false},
        {"item-child-indentation", 16.0, 0, 1000, true},
        {"item-to-note-space", 0.0, 0, 1000, true},
        {"item-pre-gap", 1.0, 1, 1000, true},
        {"item-post-gap", 0.0, 0, 1000, true},
        {"item-pre-children-gap", 0.0, 0, 1000, true},
        {"item-page-break", false, -1, 0, false},
        {"item-handle-mode", QStringLiteral("always"), -1, 0, false},
    };
    VSStyleAttributeRegistry *registry = outline->baseStyle()->registry();
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key) + QStringLiteral("(com.varngroup.Corvel)");
        VSStyleAttribute *attribute = registry->attributeWithKey(key);
        ASSERT_NE(attribute, nullptr) << c.key;
        EXPECT_TRUE(attribute->nonText()) << c.key;
        // The attribute compares the values itself, so each kind of value is judged by its own
        // rule.
        EXPECT_TRUE(attribute->valuesEqual(attribute->defaultValue(), c.defaultValue)) << c.key;
        if (c.start >= 0) {
            auto *number = dynamic_cast<VSNumberStyleAttribute *>(attribute);
            ASSERT_NE(number, nullptr) << c.key;
            EXPECT_EQ(number->valueRange(), (VSValueRange{c.start, c.length})) << c.key;
            EXPECT_EQ(number->integral(), c.integral) << c.key;
        }
    }
    auto *mode = dynamic_cast<VSEnumStyleAttribute *>(registry->attributeWithKey(
        QStringLiteral("item-handle-mode(com.varngroup.Corvel)")));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->nameForEnumValue(1), QStringLiteral("never"));
    EXPECT_EQ(mode->nameForEnumValue(2), QStringLiteral("hover"));
    // The global pointer and the registry entry must be one object, so that a lookup by key and
    // direct use reach the same attribute.
    EXPECT_EQ(static_cast<VSStyleAttribute *>(CVItemHandleDrawingModeAttribute), mode);
    // Heading types show as their schemes' names.
    EXPECT_EQ(CVHeadingTypeStyleAttribute->displayStringForValue(QStringLiteral("None")), CVHeading::shared()->localizedName());
    // Out-of-range values are held to the range.
    Ref<CVItem> row = addRow(root());
    // The range of this attribute starts at 1, so 0 goes in and 1 comes back.
    row->style()->setValueForAttribute(0.0, CVPreItemSpaceStyleAttribute);
    EXPECT_EQ(row->style()->valueForAttribute(CVPreItemSpaceStyleAttribute).toDouble(), 1.0);
}

TEST_F(ItemStyleTest, OwnersKeysAndNames)
{
    Ref<CVItem> row = addRow(root(), QStringLiteral("Groceries"));
    struct Case {
        VSStyle *style;
        VSStyleOwner *owner;
        const char *key;
    };
    // The root keeps its own style under another key than ordinary rows do. Asking for depth 2 of
    // row defines three styles in all, which is the number allStyles gives further down.
    const Case cases[] = {
        {root()->style(), root(), "columnTitleStyle"},
        {root()->styleForDepth(1), root(), "scriptLevelStyles"},
        {row->style(), row.get(), "scriptStyle"},
        {row->styleForDepth(2), row.get(), "scriptLevelStyles"},
        {outline->outlineColumn()->_style(), outline->outlineColumn(), "scriptStyle"},
        {outline->baseStyle(), outline.get(), "baseStyle"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.style->owner(), c.owner) << c.key;
        EXPECT_EQ(c.style->containerKey(), QString::fromLatin1(c.key));
    }
    EXPECT_EQ(row->ownerNameForStyle(row->style()), QStringLiteral("Groceries"));
    EXPECT_EQ(row->depthForStyle(row->styleForDepth(2)), 2);
    // A style that belongs to another row has no depth in this one.
    EXPECT_EQ(row->depthForStyle(root()->style()), CVItem::NotFound);
    EXPECT_EQ(row->allStyles().size(), 3);

    // A row that goes away leaves no owner pointer behind in styles kept elsewhere.
    Ref<VSStyle> kept(row->style());
    root()->removeChildItem(row.get());
    // The removal could still be undone, so the stack has to be emptied before letting go of row
    // can free it. The style lives on through kept, and its owner must then read as null instead
    // of pointing at a row that is gone.
    document.clearUndo();
    row = nullptr;
    EXPECT_EQ(kept->owner(), nullptr);
}

TEST_F(ItemStyleTest, StyleChangesReachTheRowAndAllowingSortingMarksChildren)
{
    Ref<CVItem> row = addRow(root());
    addRow(row.get());
    // Sends out what adding the rows has queued, before the part that is recorded.
    outline->flushQueuedNotifications();
    row->style()->setValueForAttribute(false, CVAllowChildSortingStyleAttribute);
    // Clears the mark by hand, so that finding it set later proves that allowing sorting again has
    // set it.
    row->setChildrenNeedSortingRecursivelyChangingChild(false, false, nullptr);

    NotificationRecorder recorder(outline.get(), CVOutlineItemDidChangeNotification);
    row->style()->setValueForAttribute(true, CVAllowChildSortingStyleAttribute);
    EXPECT_TRUE(row->childrenNeedSorting());
    ASSERT_FALSE(recorder.userInfos.empty());
    EXPECT_EQ(recorder.userInfos.front().value(QStringLiteral("item")).value<CVItem *>(), row.get());
}

TEST_F(ItemStyleTest, RootLevelStylesAreNamedForThePalette)
{
    // Defines the level styles down to depth 3. The number in a name is the depth, so level 1
    // means the top-level rows; depth 0 has a name of its own.
    root()->styleForDepth(3);
    EXPECT_EQ(root()->style()->selectionRelativeName(), QStringLiteral("Column Titles"));
    EXPECT_EQ(root()->styleForDepth(1)->selectionRelativeName(), QStringLiteral("All level 1 rows"));
    EXPECT_EQ(root()->styleForDepth(3)->selectionRelativeName(), QStringLiteral("All level 3 rows"));
    EXPECT_EQ(outline->baseStyle()->selectionRelativeName(), QStringLiteral("Whole Document"));
}

// A row's heading settings read from a style: each value set on the style
// itself, taken from the style it cascades from, or not set anywhere (the
// attribute's default), and every one as reading it by its key gives.
TEST(HeadingStyleValuesTest, ReadFromTheStyleItsCascadeOrTheDefaults)
{
    // This test makes no outline, so it registers the attributes itself before looking them up by
    // key.
    CVItemStyleAttributes::registerStyleAttributes();
    const QString typeKey = QStringLiteral("heading-type(com.varngroup.Corvel)");
    const QString prefixKey = QStringLiteral("heading-prefix(com.varngroup.Corvel)");
    const QString suffixKey = QStringLiteral("heading-suffix(com.varngroup.Corvel)");
    const QString lowerKey = QStringLiteral("heading-lowercase(com.varngroup.Corvel)");
    struct Case {
        // A null pointer leaves the attribute unset, while "" stores an empty text; both must read
        // as empty. lower has three states: -1 unset, 0 an explicit false, 1 true.
        const char *type, *prefix, *suffix; // null: not set
        int lower;                          // -1: not set
        bool onCascade;                     // set on the style cascaded from
        CVHeadingStyleValues expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, -1, false, {QStringLiteral("None"), QString(), QString(), false}},
        {"Letters", "(", ")", 1, false, {QStringLiteral("Letters"), QStringLiteral("("), QStringLiteral(")"), true}},
        {"Roman", nullptr, ".", 0, true, {QStringLiteral("Roman"), QString(), QStringLiteral("."), false}},
        {nullptr, "#", nullptr, 1, true, {QStringLiteral("None"), QStringLiteral("#"), QString(), true}},
        {"Numeric", "", "", -1, false, {QStringLiteral("Numeric"), QString(), QString(), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type ? c.type : "unset");
        auto parent = platform::make<VSStyle>(nullptr);
        auto style = platform::make<VSStyle>(nullptr);
        style->setCascadeStyle(parent.get());
        // Values go to one of the two linked styles, but reading starts at style each time. With
        // Roman on parent, style has nothing of its own and must still give Roman, an empty
        // prefix, "." and false.
        VSStyle *target = c.onCascade ? parent.get() : style.get();
        if (c.type)
            target->setValueForAttribute(QString::fromLatin1(c.type), CVHeadingTypeStyleAttribute);
        if (c.prefix)
            target->setValueForAttribute(QString::fromLatin1(c.prefix), CVHeadingPrefixStyleAttribute);
        if (c.suffix)
            target->setValueForAttribute(QString::fromLatin1(c.suffix), CVHeadingSuffixStyleAttribute);
        if (c.lower >= 0)
            target->setValueForAttribute(c.lower == 1, CVHeadingLowerCaseStyleAttribute);
        for (int pass = 0; pass < 2; ++pass) { // the second read finds the attributes kept
            const CVHeadingStyleValues values = CVHeading::valuesOfStyle(style.get());
            EXPECT_EQ(values.type, c.expected.type);
            EXPECT_EQ(values.prefix, c.expected.prefix);
            EXPECT_EQ(values.suffix, c.expected.suffix);
            EXPECT_EQ(values.lowerCase, c.expected.lowerCase);
            const QVariant type = style->valueForAttributeKey(typeKey);
            // An invalid variant turns into an empty text, which is not the default type None, so
            // the default is put in here. For the texts and the flag, empty and false already are
            // the defaults.
            EXPECT_EQ(values.type, type.isValid() ? type.toString() : CVHeadingStyleValues().type);
            EXPECT_EQ(values.prefix, style->valueForAttributeKey(prefixKey).toString());
            EXPECT_EQ(values.suffix, style->valueForAttributeKey(suffixKey).toString());
            EXPECT_EQ(values.lowerCase, style->valueForAttributeKey(lowerKey).toBool());
        }
    }
    // A null style is allowed and gives the default type.
    EXPECT_EQ(CVHeading::valuesOfStyle(nullptr).type, QStringLiteral("None"));
}
