// Select All in a real document window, with the inspectors and the font
// panel following the selection as in the program: they show and edit what
// every row's style answers, and selecting makes no row's style (a row's
// style is made when something changes it, or when the row is laid out;
// the timers stand still, so rows far below the window never are).
#include "WindowedDocumentFixture.h"

#include "Interface/Inspectors/CVItemStyleInspector.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItemStyleAttributes.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QCheckBox>

#include <functional>

namespace {

using platform::Ref;

class SelectAllTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        platform::TimerSource::setShared(&timers);
        installController(true);
        // Plan, Pack (tent, stove), Travel and rows far below: Travel's style
        // sets a page break and a larger font.
        QStringList rows{QStringLiteral("Plan"), QStringLiteral("Pack"), QStringLiteral("Travel")};
        for (int i = 0; i < LaterRows; ++i)
            rows << QStringLiteral("later %1").arg(i);
        doc = newDocument(rows);
        for (const char *text : {"tent", "stove"}) {
            Ref<CVItem> child = outline()->newItem();
            pack()->addChildItem(child.get());
            child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(text))),
                                     outline()->outlineColumn());
        }
        pack()->setIsExpanded(true);
        travel()->style()->setValueForAttribute(true, CVItemForcePageBreakStyleAttribute);
        travel()->style()->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
        doc->undoManager()->removeAllActions();
        ASSERT_NO_FATAL_FAILURE(showWindow(900, 560, true));
        view->setFocus(Qt::MouseFocusReason);
        platform::Application::shared()->setFocusWidgetOverride(view);
        choose("Window", "showRowInspector:");
        auto *registry = VAInspectorRegistry::sharedInspector();
        pane = dynamic_cast<CVItemStyleInspector *>(
            registry->controllerWithIdentifier(QStringLiteral("CVItemStyleInspector"))->inspector());
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(registry->windowIfLoaded() && registry->windowIfLoaded()->isVisible());
    }
    void TearDown() override
    {
        if (QWidget *inspectors = VAInspectorRegistry::sharedInspector()->windowIfLoaded())
            inspectors->hide();
        WindowedDocumentFixture::TearDown();
        platform::TimerSource::setShared(nullptr);
    }

    CVOutline *outline() const { return doc->outline(); }
    CVItem *row(int index) const { return outline()->rootItem()->children().at(index).get(); }
    CVItem *pack() const { return row(1); }
    CVItem *travel() const { return row(2); }
    std::vector<CVItem *> everyRow() const
    {
        std::vector<CVItem *> all{row(0), pack(), pack()->children().at(0).get(), pack()->children().at(1).get(), travel()};
        for (int i = 0; i < LaterRows; ++i)
            all.push_back(row(3 + i));
        return all;
    }
    std::vector<CVItem *> rowsWithUnmadeStyles() const
    {
        std::vector<CVItem *> rows;
        for (CVItem *item : everyRow())
            if (!item->madeStyleForDepth(0))
                rows.push_back(item);
        return rows;
    }
    // A menu item chosen as a person chooses it.
    void choose(const char *menu, const char *action)
    {
        platform::Menu *submenu = platform::MainMenu::menuWithIdentifier(window->window(), QString::fromLatin1(menu));
        ASSERT_NE(submenu, nullptr);
        submenu->update();
        platform::MenuItem *item = submenu->itemWithAction(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->performClick();
        settle();
    }
    double preItemSpaceOf(CVItem *item) const
    {
        return item->styleForReadingAtDepth(0)->valueForAttribute(CVPreItemSpaceStyleAttribute).toDouble();
    }

    static constexpr int LaterRows = 150;
    platform::ManualTimerSource timers;
    CVItemStyleInspector *pane = nullptr;
};

TEST_F(SelectAllTest, SelectingEveryRowMakesNoRowStyleAndThePanelsShowWhatTheRowsShare)
{
    const std::vector<CVItem *> unmade = rowsWithUnmadeStyles();
    ASSERT_GE(unmade.size(), 50u);
    choose("Edit", "selectAll:");
    ASSERT_EQ(view->selectedRowCount(), int(everyRow().size()));
    EXPECT_EQ(rowsWithUnmadeStyles(), unmade);

    // Shared: the spacing every row takes from the outline; mixed: Travel's page break.
    EXPECT_TRUE(pane->preItemSpaceTextField()->isEnabled());
    EXPECT_EQ(pane->preItemSpaceTextField()->doubleValue(), preItemSpaceOf(row(0)));
    EXPECT_FALSE(pane->preItemSpaceTextField()->stringValue().isEmpty());
    EXPECT_FALSE(pane->indicatorIsLitForControl(pane->preItemSpaceStepper()));
    EXPECT_EQ(pane->forcePageBreakButton()->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(pane->indicatorIsLitForControl(pane->forcePageBreakButton()));
    // Travel's font differs from the others'.
    platform::FontManager *fonts = platform::FontManager::sharedFontManager();
    EXPECT_TRUE(fonts->isMultiple());

    view->setSelectedItems({row(0), pack()});
    settle();
    EXPECT_FALSE(fonts->isMultiple());
    EXPECT_NE(fonts->selectedFont().pointSizeF(), 20.0);
    EXPECT_EQ(pane->forcePageBreakButton()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(pane->indicatorIsLitForControl(pane->forcePageBreakButton()));
    EXPECT_EQ(rowsWithUnmadeStyles(), unmade);
}

TEST_F(SelectAllTest, EditingTheRowPaneAfterSelectAllChangesEveryRowAsOneStep)
{
    const double before = preItemSpaceOf(row(0));
    choose("Edit", "selectAll:");
    pane->preItemSpaceTextField()->setStringValue(QStringLiteral("9"));
    pane->performAction(QStringLiteral("changePreItemSpace:"), pane->preItemSpaceTextField());
    settle();
    // Every row's style is made to take the value (alike, the rows may then
    // leave it to the style they share).
    for (CVItem *item : everyRow()) {
        EXPECT_NE(item->madeStyleForDepth(0), nullptr) << item->stringValueForOutlineColumn().toStdString();
        EXPECT_EQ(preItemSpaceOf(item), 9.0) << item->stringValueForOutlineColumn().toStdString();
    }
    EXPECT_EQ(pane->preItemSpaceTextField()->doubleValue(), 9.0);
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Space Before Row"));

    choose("Edit", "undo:");
    for (CVItem *item : everyRow())
        EXPECT_EQ(preItemSpaceOf(item), before) << item->stringValueForOutlineColumn().toStdString();
    EXPECT_EQ(pane->preItemSpaceTextField()->doubleValue(), before);
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

// A change made elsewhere (a script, a pasted style, an undo) to a style that
// a selected row's unmade style reads through, or to a row's style made after
// the selection, shows in the pane on the next pass.
TEST_F(SelectAllTest, ChangesMadeElsewhereAfterSelectAllShowInTheRowPane)
{
    const struct Case {
        const char *name;
        std::function<VSStyle *()> changed;
        bool setBySelectedRow; // the indicator lights
    } cases[] = {
        {"a row's style made after the selection", [this] { return row(0)->style(); }, true},
        {"the style a parent gives its children", [this] { return pack()->styleForDepth(1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->deselectAll();
        settle();
        choose("Edit", "selectAll:");
        ASSERT_FALSE(pane->preItemSpaceTextField()->stringValue().isEmpty());
        c.changed()->setValueForAttribute(preItemSpaceOf(row(0)) + 5, CVPreItemSpaceStyleAttribute);
        settle();
        EXPECT_TRUE(pane->preItemSpaceTextField()->stringValue().isEmpty()) << "differing values show none";
        EXPECT_EQ(pane->indicatorIsLitForControl(pane->preItemSpaceStepper()), c.setBySelectedRow);
        doc->undoManager()->undo();
        settle();
        EXPECT_FALSE(pane->preItemSpaceTextField()->stringValue().isEmpty());
    }
}

} // namespace
