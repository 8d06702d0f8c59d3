/*
 * Performs heading actions by name on two rows and reads the outcome from the rows' styles: type,
 * letter case, prefix and suffix. The controller under test takes its selection from a list the
 * test fills, and each action runs inside a document step so that its undo name and extent can be
 * checked. Starting values are written with undo registration off, which keeps them out of that
 * history. The remaining tests cover which actions validate for an empty selection, unnumbered
 * rows, a read-only outline and no main window.
 */
#include "Interface/CVHeadingController.h"

#include "InspectorTestSupport.h"
#include "Model/CVItemStyleAttributes.h"
#include "Platform/AppKit/Application.h"

#include <gtest/gtest.h>

namespace {

// Overrides only the source of the selection, so the inherited action and validation code runs
// unchanged on items. The pointers are borrowed, and an empty list means nothing is selected.
class FixedSelection : public CVHeadingController {
public:
    QList<CVItem *> items;

protected:
    QList<CVItem *> selectedItems() const override { return items; }
};

class HeadingControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = doc.addRow();
        b = doc.addRow();
        // Both rows are selected, so an action has to reach each of them and not just the first.
        controller.items = {a, b};
    }
    void run(const char *action)
    {
        // The step wraps the whole action, so the attributes it writes are undone together.
        doc.step([&] { controller.performAction(QString::fromLatin1(action), nullptr); });
    }
    static QVariant value(CVItem *row, const VSStyleAttribute *attribute)
    {
        return row->style()->valueForAttribute(attribute);
    }

    InspectorTestDocument doc;
    FixedSelection controller;
    CVItem *a = nullptr;
    CVItem *b = nullptr;
};

TEST_F(HeadingControllerTest, TypeActionsWriteSchemeAndCase)
{
    const struct {
        const char *action;
        const char *type;
        bool lower;
    } cases[] = {{"headingNumeric:", "Numeric", true},         {"headingLegal:", "Legal", true},
                 {"headingLowerLetters:", "Letters", true},     {"headingUpperLetters:", "Letters", false},
                 {"headingLowerRoman:", "Roman", true},         {"headingUpperRoman:", "Roman", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        {
            // Holds until the inner block closes. The action must run after that, or its change
            // would not be registered for undo.
            platform::UndoManager::DisabledRegistration off(doc.undoManager());
            // Starts row a from the opposite case, so the expected one can only come from the
            // action: headingUpperRoman: must turn true into false.
            a->style()->setValueForAttribute(!c.lower, CVHeadingLowerCaseStyleAttribute);
            a->style()->setValueForAttribute(QStringLiteral("("), CVHeadingPrefixStyleAttribute);
        }
        run(c.action);
        for (CVItem *row : {a, b}) {
            EXPECT_EQ(value(row, CVHeadingTypeStyleAttribute).toString(), c.type);
            EXPECT_EQ(value(row, CVHeadingLowerCaseStyleAttribute).toBool(), c.lower);
        }
        EXPECT_EQ(value(a, CVHeadingPrefixStyleAttribute).toString(), "("); // the frame stays
        EXPECT_EQ(doc.undoManager()->undoActionName(), "Change Heading Type");
    }
}

TEST_F(HeadingControllerTest, NoneClearsTheFrameInOneStepNamedForTheFormat)
{
    {
        // Keeps the Roman "(…)" setup off the undo stack, so that one undo returns to it and
        // leaves nothing further to undo.
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        a->style()->setValueForAttribute(QStringLiteral("Roman"), CVHeadingTypeStyleAttribute);
        a->style()->setValueForAttribute(false, CVHeadingLowerCaseStyleAttribute);
        a->style()->setValueForAttribute(QStringLiteral("("), CVHeadingPrefixStyleAttribute);
        a->style()->setValueForAttribute(QStringLiteral(")"), CVHeadingSuffixStyleAttribute);
    }
    run("headingNone:");
    EXPECT_EQ(value(a, CVHeadingTypeStyleAttribute).toString(), "None");
    // None also puts the case back to lower, so the upper case of the old Roman heading does not
    // linger.
    EXPECT_TRUE(value(a, CVHeadingLowerCaseStyleAttribute).toBool());
    EXPECT_EQ(value(a, CVHeadingPrefixStyleAttribute).toString(), "");
    EXPECT_EQ(value(a, CVHeadingSuffixStyleAttribute).toString(), "");
    EXPECT_EQ(doc.undoManager()->undoActionName(), "Change Heading Format");
    // A single undo has to bring back all four attributes, which shows they were written in one
    // step.
    doc.undoManager()->undo();
    EXPECT_EQ(value(a, CVHeadingTypeStyleAttribute).toString(), "Roman");
    EXPECT_FALSE(value(a, CVHeadingLowerCaseStyleAttribute).toBool());
    EXPECT_EQ(value(a, CVHeadingPrefixStyleAttribute).toString(), "(");
    EXPECT_EQ(value(a, CVHeadingSuffixStyleAttribute).toString(), ")");
    EXPECT_FALSE(doc.undoManager()->canUndo());
}

TEST_F(HeadingControllerTest, SurroundsFrameTheNumbers)
{
    const struct {
        const char *action, *prefix, *suffix;
    } cases[] = {{"headingSurroundPeriod:", "", "."},
                 {"headingSurroundRightParen:", "", ")"},
                 {"headingSurroundInParens:", "(", ")"},
                 {"headingSurroundNone:", "", ""}};
    // The cases run in sequence on the same rows, so order matters: headingSurroundNone: comes
    // last and has to clear the "(" and ")" left by the case before it.
    for (const auto &c : cases) {
        // The rows have no heading type here, yet the frame is written: performing a surround
        // action does not depend on the type check that validateAction makes.
        run(c.action);
        EXPECT_EQ(value(b, CVHeadingPrefixStyleAttribute).toString(), c.prefix) << c.action;
        EXPECT_EQ(value(b, CVHeadingSuffixStyleAttribute).toString(), c.suffix) << c.action;
        EXPECT_EQ(doc.undoManager()->undoActionName(), "Change Heading Format");
    }
}

TEST_F(HeadingControllerTest, ValidationFollowsSelectionAndResolvedTypes)
{
    // Every row resolves to None: the surround items are off, the types on.
    EXPECT_TRUE(controller.validateAction("headingNumeric:"));
    for (const QString &surround : CVHeadingController::surroundActions())
        EXPECT_FALSE(controller.validateAction(surround)) << surround.toStdString();
    // Giving the rows a type is what turns the surround actions on.
    run("headingLegal:");
    EXPECT_TRUE(controller.validateAction("headingSurroundPeriod:"));

    controller.items.clear();
    for (const QString &action : CVHeadingController::typeActions() + CVHeadingController::surroundActions())
        EXPECT_FALSE(controller.validateAction(action)) << action.toStdString();
    run("headingNumeric:"); // nothing selected: nothing happens
    EXPECT_EQ(value(a, CVHeadingTypeStyleAttribute).toString(), "Legal");
}

TEST_F(HeadingControllerTest, AReadOnlyOutlineRefusesEveryHeadingItem)
{
    // Run while the outline is still editable, so there is a Legal heading for the refused actions
    // to leave alone.
    run("headingLegal:");
    a->outline()->setIsEditable(false);
    for (const QString &action : CVHeadingController::typeActions() + CVHeadingController::surroundActions())
        EXPECT_FALSE(controller.validateAction(action)) << action.toStdString();
    // Sent without asking validateAction first: performing must refuse a read-only outline by
    // itself, so the type stays Legal and the prefix empty.
    run("headingNumeric:");
    run("headingSurroundInParens:");
    EXPECT_EQ(value(a, CVHeadingTypeStyleAttribute).toString(), "Legal");
    EXPECT_EQ(value(a, CVHeadingPrefixStyleAttribute).toString(), "");
    a->outline()->setIsEditable(true);
}

TEST(HeadingControllerChain, WithoutMainWindowNothingIsSelected)
{
    platform::Application::shared()->setMainWindow(nullptr);
    // The plain controller, not FixedSelection, so its own selection lookup runs and must cope
    // with a null main window.
    CVHeadingController controller;
    EXPECT_TRUE(controller.selectedStyles().isEmpty());
    EXPECT_FALSE(controller.validateAction("headingNone:"));
}

} // namespace
