/*
 * Works the row style inspector through its own controls against a document of two rows, and
 * judges it by what the rows' styles and the undo manager hold afterwards. The fixture adds the
 * rows and asks for the pane's view; an editing test then sets up the styles, shows them with
 * inspect(), and uses a control inside doc.step(). Starting values are written with undo
 * registration disabled, so an undo step found at the end comes from the control. That order
 * matters: values written after inspect() reach the controls only once the event loop has run.
 */
#include "Interface/Inspectors/CVItemStyleInspector.h"

#include "InspectorTestSupport.h"
#include "Model/CVColumn.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutlineStyle.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/AppKit/VAGroupedInspector.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ItemStyleInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = doc.addRow();
        b = doc.addRow();
        // The result is dropped on purpose: the call is here so that the view has been asked for
        // before a test reaches for the pane's controls.
        pane.inspectorView();
    }
    // Replaces whatever the pane was showing. The raw pointers are wrapped in Refs because the
    // pane takes a list of references, and an empty list is a valid argument that means nothing is
    // inspected.
    void inspect(const QList<VSStyle *> &styles)
    {
        VSStyle::StyleList list;
        for (VSStyle *s : styles)
            list.append(platform::Ref<VSStyle>(s));
        pane.setInspectedStyles(list);
    }
    QString undoName() const { return doc.undoManager()->undoActionName(); }
    int undoSteps() const { return doc.undoManager()->canUndo() ? 1 : 0; }

    // The document is declared before the pane, so the pane is destroyed first and does not
    // outlive the document whose styles it was showing.
    InspectorTestDocument doc;
    CVItemStyleInspector pane;
    // Set by addRow() in SetUp() and not deleted by the fixture.
    CVItem *a = nullptr;
    CVItem *b = nullptr;
};

TEST_F(ItemStyleInspectorTest, AnswersTheRegistryAsTheRowPane)
{
    EXPECT_EQ(pane.inspectorName(), "Row");
    EXPECT_EQ(pane.keyEquivalent(), "2");
    EXPECT_EQ(pane.defaultDisplayOrderInGroup(), 10);
    EXPECT_TRUE(pane.defaultGroupVisibility());
    ASSERT_EQ(pane.sectionCount(), 3);
    EXPECT_EQ(pane.sectionName(0), "Numbering");
    EXPECT_EQ(pane.sectionName(1), "Spacing");
    EXPECT_EQ(pane.sectionName(2), "Advanced");
    EXPECT_EQ(pane.sectionAttributes(1).size(), 5);
    // None first, the rest in sorted order.
    QStringList titles;
    // The titles are gathered by index so that their order is compared as well as their wording.
    for (int i = 0; i < pane.headingTypePopUpButton()->count(); ++i)
        titles << pane.headingTypePopUpButton()->itemText(i);
    EXPECT_EQ(titles, QStringList({"None", "Legal", "Letters", "Numeric", "Roman"}));
}

// Each case: both rows set up differently, one control used, what both rows
// hold afterwards and the undo step's name (empty: no step at all).
TEST_F(ItemStyleInspectorTest, EditsEveryInspectedRowOrNothing)
{
    const VSStyleAttribute *type = CVHeadingTypeStyleAttribute, *lower = CVHeadingLowerCaseStyleAttribute,
                           *prefix = CVHeadingPrefixStyleAttribute;
    // One row of the table. The two starting values usually differ, so that an edit which reaches
    // just one row, or a refusal which changes either, shows up when both rows are read back.
    struct Case {
        const char *name;
        const VSStyleAttribute *attribute;
        QVariant aValue, bValue;
        // Checks the controls before anything is used; nullptr when the case has nothing to say
        // about them.
        std::function<void(CVItemStyleInspector &)> shows;
        std::function<void(CVItemStyleInspector &)> act;
        QVariant expected; // invalid: both keep their own values
        const char *undoName;
    };
    const Case cases[] = {
        {"heading type", type, "Numeric", "Roman",
         [](CVItemStyleInspector &p) {
             // Rows that disagree leave no item selected, and the placeholder tells the user why.
             EXPECT_EQ(p.headingTypePopUpButton()->currentIndex(), -1);
             EXPECT_EQ(p.headingTypePopUpButton()->placeholderText(), "Multiple");
         },
         [](CVItemStyleInspector &p) {
             // Qt keeps the activated() signal for choices made by the user, so setting the index
             // here is followed by sending the action by hand.
             p.headingTypePopUpButton()->setCurrentIndex(p.headingTypePopUpButton()->findData("Legal"));
             p.performAction("changeHeadingType:", p.headingTypePopUpButton());
         },
         "Legal", "Change Heading Type"},
        {"prefix left as <Multiple>", prefix, "(", "[",
         [](CVItemStyleInspector &p) { EXPECT_EQ(p.headingPrefixTextField()->stringValue(), "<Multiple>"); },
         [](CVItemStyleInspector &p) { p.performAction("changeHeadingPrefix:", p.headingPrefixTextField()); },
         QVariant(), ""},
        {"prefix typed as <Multiple>", prefix, "(", "[", nullptr,
         [](CVItemStyleInspector &p) {
             // Typing the marker text itself must count as leaving the field alone. Otherwise "("
             // and "[" would both be replaced by the literal text "<Multiple>".
             p.headingPrefixTextField()->setStringValue("<Multiple>");
             p.performAction("changeHeadingPrefix:", p.headingPrefixTextField());
         },
         QVariant(), ""},
        {"prefix typed", prefix, "(", "[", nullptr,
         [](CVItemStyleInspector &p) {
             // A real text replaces both prefixes: "(" and "[" both become "#", in one step named
             // "Change Heading Prefix".
             p.headingPrefixTextField()->setStringValue("#");
             p.performAction("changeHeadingPrefix:", p.headingPrefixTextField());
         },
         "#", "Change Heading Prefix"},
        {"mixed lower case turned on", lower, true, false,
         [](CVItemStyleInspector &p) {
             EXPECT_EQ(p.headingLowercaseCheckbox()->checkState(), Qt::PartiallyChecked);
         },
         [](CVItemStyleInspector &p) {
             // Qt moves a partially checked box on to checked, so a single click turns a mixed
             // setting on for both rows.
             p.headingLowercaseCheckbox()->click();
             EXPECT_EQ(p.headingLowercaseCheckbox()->checkState(), Qt::Checked);
         },
         true, "Change Heading Case"},
        {"mixed lower case left mixed", lower, true, false, nullptr,
         [](CVItemStyleInspector &p) { p.performAction("changeHeadingCase:", p.headingLowercaseCheckbox()); },
         QVariant(), ""},
        {"forced page break", CVItemForcePageBreakStyleAttribute, false, false, nullptr,
         [](CVItemStyleInspector &p) { p.forcePageBreakButton()->click(); }, true, "Change Handle Drawing Mode"},
        {"handle mode", CVItemHandleDrawingModeAttribute, "always", "hover", nullptr,
         [](CVItemStyleInspector &p) { p.handleDisplayMatrix()->button(1)->click(); }, "never",
         "Change Handle Drawing Mode"},
        {"space before", CVPreItemSpaceStyleAttribute, 2.0, 5.0, nullptr,
         [](CVItemStyleInspector &p) {
             // The text "7" is read as a number and reaches both rows as 7.0, replacing 2 and 5.
             p.preItemSpaceTextField()->setStringValue("7");
             p.performAction("changePreItemSpace:", p.preItemSpaceTextField());
         },
         7.0, "Change Space Before Row"},
        // Text the field cannot read, or a size the style cannot hold, keeps the old values.
        {"space before not a number", CVPreItemSpaceStyleAttribute, 2.0, 2.0, nullptr,
         [](CVItemStyleInspector &p) {
             // Both rows start at 2.0 here, so the field has one common value to fall back to and
             // the test can name the exact text "2" that must return.
             p.preItemSpaceTextField()->setStringValue("abc");
             p.performAction("changePreItemSpace:", p.preItemSpaceTextField());
             EXPECT_EQ(p.preItemSpaceTextField()->stringValue(), "2");
             // The refusal is explained in the tool tip; the test asks only that there is some
             // text, not which.
             EXPECT_FALSE(p.preItemSpaceTextField()->toolTip().isEmpty());
         },
         QVariant(), ""},
        {"space before past the style's range", CVPreItemSpaceStyleAttribute, 2.0, 5.0, nullptr,
         [](CVItemStyleInspector &p) {
             // The rows start at 2 and 5 so that a refusal can be told from clamping: clamping
             // 5000 to the limit would leave both rows with the same size.
             p.preItemSpaceTextField()->setStringValue("5000");
             p.performAction("changePreItemSpace:", p.preItemSpaceTextField());
         },
         QVariant(), ""},
        {"space before under its minimum", CVPreItemSpaceStyleAttribute, 2.0, 5.0, nullptr,
         [](CVItemStyleInspector &p) {
             // Zero is a readable number but lies below the smallest size, so it is refused like
             // one that is too large and the rows keep 2 and 5.
             p.preItemSpaceTextField()->setStringValue("0");
             p.performAction("changePreItemSpace:", p.preItemSpaceTextField());
         },
         QVariant(), ""},
        {"space before at the style's largest", CVPreItemSpaceStyleAttribute, 2.0, 5.0, nullptr,
         [](CVItemStyleInspector &p) {
             // The upper limit itself is allowed: the stepper stops at 1001 and the text "1001" is
             // accepted, while 5000 above is refused.
             EXPECT_EQ(p.preItemSpaceStepper()->maxValue(), 1001.0);
             p.preItemSpaceTextField()->setStringValue("1001");
             p.performAction("changePreItemSpace:", p.preItemSpaceTextField());
         },
         1001.0, "Change Space Before Row"},
        {"prefix entered unchanged", prefix, "(", "(", nullptr,
         [](CVItemStyleInspector &p) { p.performAction("changeHeadingPrefix:", p.headingPrefixTextField()); },
         QVariant(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the step left by the case before, so that the name read at the end can only come
        // from this one.
        doc.undoManager()->removeAllActions();
        {
            // Covers just the two writes below. With registration on, they would leave a step of
            // their own, and the cases that expect an empty undo name would fail.
            platform::UndoManager::DisabledRegistration off(doc.undoManager());
            // The same two rows serve the whole table and keep what earlier cases wrote, so a case
            // sets its attribute on both rows before it relies on it.
            a->style()->setValueForAttribute(c.aValue, c.attribute);
            b->style()->setValueForAttribute(c.bValue, c.attribute);
        }
        // Comes after the values are written, so that the controls are loaded from them.
        inspect({a->style(), b->style()});
        if (c.shows)
            c.shows(pane);
        doc.step([&] { c.act(pane); });
        // An invalid QVariant marks a refused or empty edit, and each row is then compared with
        // its own starting value instead of a shared one.
        if (c.expected.isValid()) {
            // The attribute itself decides whether two values are equal, so the test does not
            // depend on the exact type a QVariant carries.
            EXPECT_TRUE(c.attribute->valuesEqual(a->style()->valueForAttribute(c.attribute), c.expected));
            EXPECT_TRUE(c.attribute->valuesEqual(b->style()->valueForAttribute(c.attribute), c.expected));
        } else {
            EXPECT_TRUE(c.attribute->valuesEqual(a->style()->valueForAttribute(c.attribute), c.aValue));
            EXPECT_TRUE(c.attribute->valuesEqual(b->style()->valueForAttribute(c.attribute), c.bValue));
        }
        // Checked for refused edits too: an empty name shows that no step was left for a change
        // that did not happen.
        EXPECT_EQ(undoName(), QString::fromLatin1(c.undoName));
    }
}

// Tries both ways of changing a row, clearing its own value through an indicator and setting a new
// one through a control, while the outline is locked.
TEST_F(ItemStyleInspectorTest, AReadOnlyOutlineKeepsItsRowStyles)
{
    {
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        // Gives the row a value of its own, so that the indicators have something they could
        // wrongly clear.
        a->style()->setValueForAttribute(QVariant(7.0), CVPostItemSpaceStyleAttribute);
    }
    inspect({a->style()});
    // Locked after the style is inspected, so the controls were loaded while editing was still
    // allowed and the refusal has to come when they are used.
    a->outline()->setIsEditable(false);
    // The buttons that take the inherited value in place of the row's own.
    const QList<QToolButton *> indicators =
        pane.inspectorView()->findChildren<QToolButton *>(QStringLiteral("defaultSettingIndicator"));
    // Without this, a renamed button would leave the list empty and the loop below would pass
    // without clicking anything.
    ASSERT_FALSE(indicators.isEmpty());
    doc.step([&] {
        for (QToolButton *indicator : indicators)
            indicator->click();
    });
    // Reads the local value, because an inherited one would not show that the row kept its own.
    EXPECT_EQ(a->style()->localValueForAttribute(CVPostItemSpaceStyleAttribute).toDouble(), 7.0);
    doc.step([&] {
        pane.headingPrefixTextField()->setStringValue("#");
        pane.performAction("changeHeadingPrefix:", pane.headingPrefixTextField());
        pane.preItemSpaceTextField()->setStringValue("9");
        pane.performAction("changePreItemSpace:", pane.preItemSpaceTextField());
        pane.forcePageBreakButton()->click();
    });
    a->outline()->setIsEditable(true);
    EXPECT_EQ(a->style()->valueForAttribute(CVHeadingPrefixStyleAttribute).toString(), "");
    // The inherited size is not spelled out here; it is enough that the typed 9 did not arrive.
    EXPECT_NE(a->style()->valueForAttribute(CVPreItemSpaceStyleAttribute).toDouble(), 9.0);
    EXPECT_FALSE(a->style()->valueForAttribute(CVItemForcePageBreakStyleAttribute).toBool());
    // Not even an empty step may remain. This also relies on the rows in SetUp() having been added
    // without leaving one.
    EXPECT_FALSE(doc.undoManager()->canUndo());
}

TEST_F(ItemStyleInspectorTest, GutterBoxClearsOrRestoresTheNibColour)
{
    const VSStyleAttribute *gutter = CVItemGutterColorStyleAttribute;
    inspect({a->style()});
    // Taken before the well is changed, so that it can be told apart from the red chosen next.
    const QColor nibColour = pane.defaultGutterColor();
    pane.gutterColorWell()->setColor(Qt::red); // a later choice is not what the box restores

    doc.step([&] { pane.gutterColorCheckbox()->click(); });
    EXPECT_EQ(a->style()->valueForAttribute(gutter).value<QColor>(), nibColour);
    EXPECT_EQ(undoName(), "Enable Gutter Color");
    EXPECT_TRUE(pane.gutterColorWell()->isEnabled());

    doc.step([&] { pane.gutterColorCheckbox()->click(); });
    // The default (clear) is set, not removed.
    EXPECT_TRUE(a->style()->definesAttributeLocally(gutter));
    // Compares the row's local value with the default, which tells "set to clear" apart from "not
    // set", where the row would follow its inherited colour.
    EXPECT_TRUE(gutter->valuesEqual(a->style()->localValueForAttribute(gutter), gutter->defaultValue()));
    EXPECT_EQ(undoName(), "Disable Gutter Color");
    EXPECT_FALSE(pane.gutterColorWell()->isEnabled());

    // Undoes only the second click, so the colour stored by the first one comes back.
    doc.undoManager()->undo();
    EXPECT_EQ(a->style()->valueForAttribute(gutter).value<QColor>(), nibColour);
}

// filterStyle() is expected to turn a cell's style into its row's style, to pass row and base
// styles through unchanged, and to answer nullptr for the column titles' style.
TEST_F(ItemStyleInspectorTest, PicksTheRowStyleOfCellsAndNeverTheColumnTitles)
{
    CVColumn *topic = doc.outline()->outlineColumn();
    platform::Ref<VSStyle> cell = a->createStyleForValueInColumn(topic);
    EXPECT_EQ(pane.filterStyle(cell.get()), a->style());
    EXPECT_EQ(pane.filterStyle(a->style()), a->style());
    EXPECT_EQ(pane.filterStyle(doc.outline()->columnTitleStyle()), nullptr);
    EXPECT_EQ(pane.filterStyle(doc.outline()->baseStyle()), doc.outline()->baseStyle());

    // Through the registry's road: the cell and its row give one style.
    VAInspectedObjects objects;
    objects.addObject(cell.get());
    objects.addObject(a->style());
    objects.addObject(doc.outline()->columnTitleStyle());
    pane.inspectObjects(objects);
    // Three objects go in and one style comes out: the cell maps to its row, the row itself is
    // then a duplicate, and the titles' style is dropped.
    ASSERT_EQ(pane.inspectedStyles().size(), 1);
    EXPECT_EQ(pane.inspectedStyles().first().get(), a->style());
}

TEST_F(ItemStyleInspectorTest, NothingInspectedShowsEmptyDisabledControls)
{
    inspect({});
    // The same index as for rows that disagree, but here there is no row to describe.
    EXPECT_EQ(pane.headingTypePopUpButton()->currentIndex(), -1);
    EXPECT_EQ(pane.headingPrefixTextField()->stringValue(), "");
    EXPECT_FALSE(pane.headingPrefixTextField()->isEnabled());
    EXPECT_FALSE(pane.forcePageBreakButton()->isEnabled());
    pane.performAction("changeHeadingPrefix:", pane.headingPrefixTextField()); // nothing to edit, no crash
}

TEST_F(ItemStyleInspectorTest, IndicatorLightsWhereTheStyleSetsTheValue)
{
    inspect({a->style()});
    // A new row takes this setting by inheritance, so the indicator starts unlit; the click below
    // gives the row its own value.
    EXPECT_FALSE(pane.indicatorIsLitForControl(pane.forcePageBreakButton()));
    doc.step([&] { pane.forcePageBreakButton()->click(); });
    EXPECT_TRUE(pane.indicatorIsLitForControl(pane.forcePageBreakButton()));
}

} // namespace

namespace {

TEST_F(ItemStyleInspectorTest, ChangesMadeElsewhereShowOnTheNextPass)
{
    inspect({a->style()});
    {
        // The change leaves no undo step, so the refresh checked below cannot depend on one being
        // registered.
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        a->style()->setValueForAttribute(QStringLiteral("Roman"), CVHeadingTypeStyleAttribute);
    }
    // The pane catches up when the event loop runs, so the pop-up is read after this call and not
    // straight after the write.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.headingTypePopUpButton()->currentData().toString(), "Roman");
}

} // namespace
