/*
 * Drives the outline inspector pane against a real outline in a test document and compares
 * controls, model and undo names. The fixture builds the pane's view and then points it at the
 * document's outline; tests click inside doc.step and flush the outline's queued notices before
 * reading what depends on them. The hook that decides which file types may be compressed is
 * static, so it is shared by all panes and cleared after each test. The last test uses a bare pane
 * to check its place in the responder chain.
 */
#include "Interface/Inspectors/CVInspectorView.h"
#include "Interface/Inspectors/CVOutlineInspector.h"

#include "InspectorTestSupport.h"
#include "Model/CVEditorState.h"
#include "Varn/AppKit/VAColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

class OutlineInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane.inspectorView();
        pane.inspectOutline(doc.outline());
    }
    // The hook is static, so a refusing function installed by one test would still answer for the
    // panes of later tests if it were not cleared here.
    void TearDown() override { CVOutlineInspector::setCanStoreCompressedFunction(nullptr); }
    QString undoName() const { return doc.undoManager()->undoActionName(); }

    // Declared before the pane and so destroyed after it: the pane does not outlive the outline it
    // inspects.
    InspectorTestDocument doc;
    CVOutlineInspector pane;
};

TEST_F(OutlineInspectorTest, ColourBoxesSetDefaultsOrNoneWithTheirUndoNames)
{
    CVOutline *outline = doc.outline();
    struct Case {
        QCheckBox *box;
        VAColorWell *well;
        // A function rather than a value: the table is built once, while the colour is read again
        // after each click.
        std::function<QColor()> colour;
        QColor expectedOn;
        const char *on, *off;
    };
    const Case cases[] = {
        {pane.alternateColorCheckbox(), pane.alternateColorWell(), [=] { return outline->alternateColor(); },
         pane.defaultAlternateColor(), "Enable Alternate Row Color", "Disable Alternate Row Color"},
        {pane.horizontalGridColorCheckbox(), pane.horizontalGridColorWell(),
         [=] { return outline->horizontalGridColor(); }, CVOutlineInspector::gridColor(),
         "Enable Horizontal Grid Color", "Disable Horizontal Grid Color"},
        {pane.verticalGridColorCheckbox(), pane.verticalGridColorWell(), [=] { return outline->verticalGridColor(); },
         CVOutlineInspector::gridColor(), "Enable Vertical Grid Color", "Disable Vertical Grid Color"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        // Brings the box to off whatever the document starts with, so the two clicks below are
        // first on, then off.
        if (c.box->isChecked())
            doc.step([&] { c.box->click(); });
        // No colour is stored as an invalid QColor, and the well is disabled along with it.
        EXPECT_FALSE(c.colour().isValid());
        EXPECT_FALSE(c.well->isEnabled());
        c.well->setColor(Qt::red); // a later choice is not what the box restores
        doc.step([&] { c.box->click(); });
        // Changes are announced through queued notices, so these are delivered before the well is
        // read.
        doc.outline()->flushQueuedNotifications();
        EXPECT_EQ(c.colour(), c.expectedOn);
        EXPECT_EQ(undoName(), QString::fromLatin1(c.on));
        EXPECT_TRUE(c.well->isEnabled());
        doc.step([&] { c.box->click(); });
        doc.outline()->flushQueuedNotifications();
        EXPECT_FALSE(c.colour().isValid());
        EXPECT_EQ(undoName(), QString::fromLatin1(c.off));
        EXPECT_FALSE(c.well->isEnabled());
    }
    // A well's colour goes to the outline under the document's name.
    doc.step([&] { pane.alternateColorCheckbox()->click(); });
    pane.alternateColorWell()->setColor(Qt::blue);
    // The action is performed by hand with the well as sender, inside one step, so the colour
    // lands under a single undo name.
    doc.step([&] { pane.performAction("changeColor:", pane.alternateColorWell()); });
    EXPECT_EQ(outline->alternateColor(), QColor(Qt::blue));
    EXPECT_EQ(undoName(), "Set Alternate Row Color");
}

TEST_F(OutlineInspectorTest, DisplaySettingsRegisterNoUndoAndFollowOtherChanges)
{
    CVEditorState *state = doc.outline()->editorState();
    // Emptied first, so that canUndo() below speaks for these four clicks alone.
    doc.undoManager()->removeAllActions();
    doc.step([&] {
        pane.displayStatusCheckbox()->click();
        pane.showAttachmentTagsCheckbox()->click();
        pane.inlineNotesSpanDocumentCheckbox()->click();
        // The button's id is the mode itself: button 2 gives titleDisplayMode() 2.
        pane.titleDisplayMatrix()->button(2)->click();
    });
    EXPECT_FALSE(doc.undoManager()->canUndo());
    EXPECT_EQ(state->titleDisplayMode(), 2);
    EXPECT_TRUE(state->inlineNotesSpanDocument());

    // From elsewhere: the status change shows, the attachment-tags change does not.
    const bool tags = pane.showAttachmentTagsCheckbox()->isChecked();
    // Both settings are flipped from their present value, so the checks do not depend on the
    // defaults.
    state->setIsStatusVisible(!state->isStatusVisible());
    state->setShowsAttachmentTags(!state->showsAttachmentTags());
    EXPECT_EQ(pane.displayStatusCheckbox()->isChecked(), state->isStatusVisible());
    EXPECT_EQ(pane.showAttachmentTagsCheckbox()->isChecked(), tags);
}

TEST_F(OutlineInspectorTest, CompressionIsUndoableAndShownOnlyForTypesThatCanCompress)
{
    doc.step([&] { pane.storeCompressedCheckbox()->click(); });
    EXPECT_TRUE(doc.outline()->storeCompressed());
    EXPECT_EQ(undoName(), "Store Compressed");
    doc.undoManager()->undo();
    EXPECT_FALSE(doc.outline()->storeCompressed());

    // Refuses every type. The outline is then set to compressed, so an unchecked box can only come
    // from the hook, not from the model.
    CVOutlineInspector::setCanStoreCompressedFunction([](const QString &) { return false; });
    doc.outline()->setStoreCompressed(true);
    // Inspecting the same outline again makes the pane show the new answer of the hook.
    pane.inspectOutline(doc.outline());
    EXPECT_FALSE(pane.storeCompressedCheckbox()->isChecked());
}

TEST_F(OutlineInspectorTest, ReadOnlyOrNoOutlineDisablesEverythingAndShowsDefaults)
{
    doc.step([&] { pane.alternateColorCheckbox()->click(); });
    doc.outline()->setIsEditable(false);
    pane.inspectOutline(doc.outline());
    for (QWidget *w : std::initializer_list<QWidget *>{
             pane.alternateColorCheckbox(), pane.alternateColorWell(), pane.verticalGridColorCheckbox(),
             pane.displayStatusCheckbox(), pane.storeCompressedCheckbox(), pane.titleDisplayMatrix()->button(1)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(pane.alternateColorCheckbox()->isChecked());
    EXPECT_EQ(pane.titleDisplayMatrix()->checkedId(), 0);

    // Among other kinds one outline is inspected; two outlines show none.
    InspectorTestDocument other; // outlives the list that holds its outline
    VAInspectedObjects mixed;
    mixed.addObject(doc.outline());
    mixed.addObject(doc.outline()->rootItem());
    pane.inspectObjects(mixed);
    EXPECT_EQ(pane.inspectedOutline(), doc.outline());
    mixed.addObject(other.outline());
    pane.inspectObjects(mixed);
    EXPECT_EQ(pane.inspectedOutline(), nullptr);
}

TEST(InspectorView, PutsItsControllerNextInTheChain)
{
    CVOutlineInspector pane;
    auto *view = static_cast<CVInspectorView *>(pane.inspectorView());
    // The pane is spliced in behind its view: view, then pane, then whatever responder followed
    // the view.
    EXPECT_EQ(view->nextResponder(), &pane);
    EXPECT_EQ(pane.nextResponder(), view->followingResponder());
    EXPECT_TRUE(view->tryToPerformWith("changeStoreCompressed:", nullptr)); // reaches the pane, which ignores it
}

} // namespace
