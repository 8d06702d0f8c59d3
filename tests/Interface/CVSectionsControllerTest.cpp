/*
 * Checks a list of an outline's sections against a live document, and the toolbar item that offers
 * the same sections as a menu. The first fixture wires a CVSectionsController to the fixture's
 * window and outline by hand. Its tests call the controller's data source and delegate methods
 * directly, then read the effect from two places that drive one another: the selection in the list
 * and the hoisted rows of the outline. Delays run on a hand-driven clock, so the tests must
 * advance it for a pending restore to happen. The second fixture leaves the list alone and works
 * through the window's own toolbar.
 */
#include "DrawerFixture.h"

#include "Interface/CVSectionsController.h"
#include "Editing/CVOutlineCellHandles.h"
#include "Varn/AppKit/VAImage.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVTextStorage.h"
#include "Model/CVOutlineStyle.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QMenu>
#include <QToolButton>

using namespace drawertest;

namespace {

// Holds a small outline with one case of each kind: Alpha has its children shown as sections,
// "First" below it has a child that is not a section, one section has no title, and Beta has a
// child but keeps it out of the list. The tests' expected lists and hoists all follow from this
// shape.
class SectionsTest : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Set before the controller gets its window and outline, so that no timer it starts from
        // then on can run on real time.
        platform::TimerSource::setShared(&timers);
        {
            // The rows are built with undo registration off, so the setup leaves no undo steps for
            // a test's own undo to run into.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            a = add(root(), QStringLiteral("Alpha"));
            a1 = add(a, QStringLiteral("First\nof two lines"));
            a2 = add(a, QString());
            a1x = add(a1, QStringLiteral("Deep"));
            b = add(root(), QStringLiteral("Beta"));
            b1 = add(b, QStringLiteral("Beta child"));
            // The flag sits on the parent and speaks for its direct children alone: a1 and a2
            // become sections, while a1x stays out of the list because a1 itself is not flagged.
            a->setChildrenAreSections(true);
        }
        bind();
        sections.setWindowController(controller.get());
        sections.setOutline(outline());
    }
    // Lets go in the reverse order of SetUp, while the fixture's document and window still exist.
    // The shared timer source points at a member of this object, so it has to be cleared before
    // the object goes away.
    void TearDown() override
    {
        sections.setOutline(nullptr);
        sections.setWindowController(nullptr);
        platform::TimerSource::setShared(nullptr);
        WindowFixture::TearDown();
    }
    // Every row the list shows, indented by depth below the root row.
    QStringList shown()
    {
        // Asks the controller as a view would, but reads no expansion state, so rows under a
        // collapsed parent would be listed too. The walk starts at the fake root, whose child is
        // the root row: that one has depth 0, Alpha gets one space and its children two.
        QStringList out;
        std::function<void(CVOutlineView::Item *, int)> walk = [&](CVOutlineView::Item *item, int depth) {
            const int n = sections.outlineViewNumberOfChildrenOfItem(view(), item);
            for (int i = 0; i < n; ++i) {
                auto *row = dynamic_cast<CVItem *>(sections.outlineViewChildOfItemAtIndex(view(), item, i));
                out << QString(depth, QLatin1Char(' ')) + (row == root() ? QStringLiteral("<root>") : row->stringValueForOutlineColumn());
                walk(row, depth + 1);
            }
        };
        walk(sections.fakeRoot(), 0);
        return out;
    }
    CVOutlineView *view() const { return sections.outlineView(); }
    QStringList menuTitles(QMenu *menu)
    {
        QStringList out;
        for (QAction *action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    // Declared before the controller, so it is destroyed after it.
    platform::ManualTimerSource timers;
    CVSectionsController sections;
    CVItem *a = nullptr, *a1 = nullptr, *a2 = nullptr, *a1x = nullptr, *b = nullptr, *b1 = nullptr;
};

TEST_F(SectionsTest, ListsTheRootRowAndSectionsAndFollowsShowSubsections)
{
    // Five rows: "Deep" and "Beta child" are missing because their parents are not flagged, and
    // the line of two spaces is the untitled row at depth 2.
    EXPECT_EQ(shown(), (QStringList{"<root>", " Alpha", "  First\nof two lines", "  ", " Beta"}));
    EXPECT_EQ(view()->dataSource(), &sections);
    EXPECT_TRUE(sections.outlineViewIsItemExpanded(view(), a));
    // Beta does have a child in the outline, but none that is a section, so the list gives it
    // nothing to expand.
    EXPECT_FALSE(sections.outlineViewItemCanHaveExpansion(view(), b, true));
    ASSERT_NE(sections.rootRowHandles(), nullptr);
    EXPECT_EQ(sections.rootRowHandles()->handleImageTypeHighlighted(0, false)->size(), QSizeF(16, 16));

    // "Show Subsections" through the action menu, on the selected section.
    view()->setSelectedItems({b});
    // The first action's title is brought up to date by validation, so the menu is validated again
    // after the toggle before its title is read. The title names what choosing it would do, not
    // the present state.
    sections.validateMenu(sections.sectionActionsMenu());
    EXPECT_EQ(sections.sectionActionsMenu()->actions().first()->text(), QStringLiteral("Show Subsections"));
    sections.toggleChildrenAreSections();
    EXPECT_EQ(shown(), (QStringList{"<root>", " Alpha", "  First\nof two lines", "  ", " Beta", "  Beta child"}));
    sections.validateMenu(sections.sectionActionsMenu());
    EXPECT_EQ(sections.sectionActionsMenu()->actions().first()->text(), QStringLiteral("Hide Subsections"));
    sections.toggleChildrenAreSections();
    // Back to the root row, Alpha, its two children and Beta.
    EXPECT_EQ(shown().size(), 5);
    // The root row never changes its flag.
    view()->setSelectedItems({root()});
    EXPECT_FALSE(sections.validateAction(QStringLiteral("toggleChildrenAreSections:")));
}

TEST_F(SectionsTest, SelectionHoistsAndHoistingSelects)
{
    view()->setSelectedItems({a1});
    EXPECT_EQ(outline()->hoistedItems(), QList<CVItem *>{a1});
    // Several: in list order, the last is the hoisted root.
    view()->setSelectedItems({b, a2});
    // The selection was given as Beta, then a2; the hoist comes out as a2, then Beta, because a2
    // stands above Beta in the list.
    EXPECT_EQ(outline()->hoistedItems(), (QList<CVItem *>{a2, b}));
    // Nothing selected: the root row comes back and unhoists.
    view()->setSelectedItems({});
    EXPECT_FALSE(outline()->isHoisted());
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{root()});

    // Hoisting a row that is no section selects its nearest section.
    outline()->hoistItem(a1x);
    // Deep's parent is a section, so the search upwards stops there. The selection follows the
    // hoist without hoisting in its turn; otherwise the hoist on Deep would be replaced by one on
    // its parent.
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{a1});
    EXPECT_EQ(outline()->hoistedRootItem(), a1x); // not re-hoisted by the list
    outline()->setHoistedItems({b1});
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{b});
}

TEST_F(SectionsTest, TitlesShowOnlyTheDisplayAttributes)
{
    VSStyle *style = a->style();
    style->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
    style->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
    style->setValueForAttribute(QStringLiteral("Courier"), VSFontFamilyNameStyleAttribute);
    style->setValueForAttribute(30.0, VSFontSizeStyleAttribute);
    VSStyle *outlined = b->style();
    // Beta has a half-transparent fill together with a stroke. Its title is expected to take the
    // opaque stroke colour as its fill, while the stroke width is left behind.
    outlined->setValueForAttribute(QColor(0, 0, 255, 128), VSFontFillColorStyleAttribute);
    outlined->setValueForAttribute(QColor(0, 128, 0), VSFontStrokeColorStyleAttribute);
    outlined->setValueForAttribute(3.0, VSFontStrokeWidthStyleAttribute);

    struct Case {
        CVItem *row;
        QColor fill;
        double weight;
    };
    // Alpha's own fill and weight come through unchanged. Beta sets no weight, and its title is
    // expected to have 5.
    for (const Case &c : {Case{a, QColor(Qt::red), 9.0}, Case{b, QColor(0, 128, 0), 5.0}}) {
        SCOPED_TRACE(c.row->stringValueForOutlineColumn().toStdString());
        CVObjectValue value = sections.outlineViewObjectValueForColumnByItemCreate(view(), outline()->outlineColumn(), c.row, false);
        ASSERT_NE(value.textStorage(), nullptr);
        VSStyle *shown = value.textStorage()->baseStyle();
        EXPECT_EQ(shown->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), c.fill);
        EXPECT_DOUBLE_EQ(shown->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), c.weight);
        // These ask about the title's own style, not about the value in effect: the title may
        // still inherit a family or size, but must not carry the row's Courier or 30 points.
        EXPECT_FALSE(shown->definesAttributeLocally(VSFontFamilyNameStyleAttribute));
        EXPECT_FALSE(shown->definesAttributeLocally(VSFontSizeStyleAttribute));
        EXPECT_FALSE(shown->definesAttributeLocally(VSFontStrokeWidthStyleAttribute));
        EXPECT_EQ(value.textStorage()->string(), c.row->stringValueForOutlineColumn());
    }
    // Indentation and spacing are the list's own.
    EXPECT_DOUBLE_EQ(sections.outlineViewGetAttributeItemDepth(view(), CVItemChildIndentationStyleAttribute, a, 0).toDouble(), 10.0);
    // The row now asks for 40 before it, yet the list answers the attribute's default, so spacing
    // in the document does not spread into the list.
    a->style()->setValueForAttribute(40.0, CVPreItemSpaceStyleAttribute);
    EXPECT_EQ(sections.outlineViewGetAttributeItemDepth(view(), CVPreItemSpaceStyleAttribute, a, 0),
              static_cast<const VSStyleAttribute *>(CVPreItemSpaceStyleAttribute)->defaultValue());
    // The flattened style must agree with the single-attribute answer above, or the two ways of
    // asking would give different indentation.
    platform::Ref<VSStyle> flat = sections.outlineViewCopyFlattenedStyleForItemDepth(view(), a, 0);
    EXPECT_DOUBLE_EQ(flat->valueForAttribute(CVItemChildIndentationStyleAttribute).toDouble(), 10.0);
}

TEST_F(SectionsTest, GatesDeletionsNewSectionsAndDrags)
{
    // The beep count is compared with its value at the start, so beeps from earlier tests do not
    // matter.
    const int beeps = platform::beepCount();
    view()->setSelectedItems({root()});
    for (const char *action : {"delete:", "cut:", "copy:", "paste:"})
        EXPECT_FALSE(sections.outlineViewValidateAction(view(), QString::fromLatin1(action))) << action;
    EXPECT_FALSE(sections.outlineViewValidateAction(view(), QStringLiteral("addItem:")));
    sections.deleteSection();
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(root()->children().size(), 2u);

    // A drag holding the root row anywhere is refused.
    EXPECT_TRUE(sections.outlineViewShouldDragItems(view(), {root(), a}).isEmpty());
    EXPECT_TRUE(sections.outlineViewShouldDragItems(view(), {a, root()}).isEmpty());
    EXPECT_EQ(sections.outlineViewShouldDragItems(view(), {a, b}).size(), 2);

    // A new section at the list's top level goes into the hoisted row.
    view()->setSelectedItems({a});
    // Selecting Alpha has hoisted it. The request names the fake root, the level of the root row
    // itself, where no outline row can go, so the new row lands under Alpha instead.
    auto *made = dynamic_cast<CVItem *>(
        sections.outlineViewCreateChildOfItemAtIndexAddingBelow(view(), sections.fakeRoot(), 0, true));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), a);

    // Deleting the hoisted section, its parent's only child, unhoists a level.
    CVItem *only = add(b, QStringLiteral("only"));
    outline()->deleteItems({b1});
    // Beta's children must be sections for the new row to appear in the list, where selecting it
    // hoists it.
    b->setChildrenAreSections(true);
    view()->setSelectedItems({only});
    ASSERT_EQ(outline()->hoistedRootItem(), only);
    sections.deleteSection();
    EXPECT_TRUE(b->children().empty());
    EXPECT_FALSE(outline()->isHoisted());
}

TEST_F(SectionsTest, RejectedMessagesRaise)
{
    try {
        sections.outlineViewSetTitleForColumn(view(), QStringLiteral("x"), outline()->outlineColumn());
        // FAIL returns from the test without throwing, so a call that raises nothing is reported
        // here and does not reach the handler.
        FAIL() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), VBErrors::RejectedMethodErrorName);
    }
    EXPECT_THROW(sections.outlineViewWidthOfColumnAtIndex(view(), 0), platform::Exception);
    EXPECT_THROW(sections.setContinuousSpellCheckingEnabled(true), platform::Exception);
}

TEST_F(SectionsTest, SectionPopUpListsSectionsWithTheirStates)
{
    QMenu menu;
    sections._populateSectionsPopUpMenu(&menu);
    EXPECT_EQ(menuTitles(&menu), (QStringList{"Whole Document", "-", "Alpha", "Beta"}));
    ASSERT_NE(menu.actions()[2]->menu(), nullptr);
    EXPECT_EQ(menuTitles(menu.actions()[2]->menu()), (QStringList{"First of two lines", "Untitled Section"}));
    EXPECT_TRUE(menu.actions()[0]->isChecked());

    // Two levels down: ancestor mixed, itself on, the whole document off.
    a1->setChildrenAreSections(true);
    // Flagging a1 first makes Deep a section in its own right, so it can be the item that is on.
    // The states are 1 for on, -1 for mixed and 0 for off; the root row is off even though it is
    // an ancestor of the hoisted row.
    outline()->hoistItem(a1x);
    EXPECT_EQ(sections.sectionMenuItemState(a), -1);
    EXPECT_EQ(sections.sectionMenuItemState(a1), -1);
    EXPECT_EQ(sections.sectionMenuItemState(a1x), 1);
    EXPECT_EQ(sections.sectionMenuItemState(root()), 0);
    EXPECT_EQ(sections.sectionMenuItemState(b), 0);
    // The same menu is filled again, so filling has to replace the old entries; the exact titles
    // expected at the end of the test would show any left over.
    sections._populateSectionsPopUpMenu(&menu);
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(menu.actions()[2]->icon().isNull()); // the dash of a mixed state

    // Choosing an item selects it in the list, which hoists.
    menu.actions()[3]->trigger();
    // Entry 3 is Beta: the whole document is 0, the separator 1 and Alpha 2.
    EXPECT_EQ(outline()->hoistedItems(), QList<CVItem *>{b});
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{b});
    menu.actions()[0]->trigger();
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{root()});
    EXPECT_FALSE(outline()->isHoisted());

    // An empty outline: the whole document and a separator.
    outline()->deleteItems({a, b});
    sections._populateSectionsPopUpMenu(&menu);
    EXPECT_EQ(menuTitles(&menu), (QStringList{"Whole Document", "-"}));
}

TEST_F(SectionsTest, DragHoistingRestoresOrKeeps)
{
    platform::UndoManager *um = document->undoManager();
    CVOutlineView *main = controller->outlineView();
    main->setSelectedItems({b});
    // What canUndo answers before any hovering, kept to be compared with the answer after it.
    const int undoLevels = um->canUndo();

    // Rest on a section, leave, no drop: restored at 0.1 s.
    sections._hoistHoverItem(a1);
    EXPECT_EQ(outline()->hoistedRootItem(), a1);
    sections.outlineViewDraggingExited(view(), nullptr);
    // The two steps straddle the delay: at 0.09 s the hoist still stands, at 0.11 s it has been
    // taken back, along with the main view's selection.
    timers.advance(0.09);
    EXPECT_EQ(outline()->hoistedRootItem(), a1);
    timers.advance(0.02);
    EXPECT_FALSE(outline()->isHoisted());
    EXPECT_EQ(main->selectedItems(), CVOutlineView::ItemList{b});
    EXPECT_FALSE(sections.hasTemporaryHoist());

    // Re-entering within 0.1 s cancels; a drop keeps the hoist as one undo step.
    sections._hoistHoverItem(a);
    // Two sections are hovered over in turn. The drop keeps both, in that order, with the last one
    // as the hoisted root.
    sections._hoistHoverItem(a1);
    sections.outlineViewDraggingExited(view(), nullptr);
    sections.outlineViewDraggingEntered(main, nullptr);
    // Far past the 0.1 s delay, so a restore that was still pending would have run by now.
    timers.advance(0.5);
    EXPECT_EQ(outline()->hoistedRootItem(), a1);
    EXPECT_EQ(um->canUndo(), undoLevels); // nothing recorded while hovering
    // The drop registers its undo inside this group, so the single undo below takes back both
    // hoisted levels together.
    um->beginUndoGrouping();
    sections.outlineViewDraggingPerformed(main, nullptr);
    um->endUndoGrouping();
    EXPECT_EQ(outline()->hoistedItems(), (QList<CVItem *>{a, a1}));
    EXPECT_FALSE(sections.hasTemporaryHoist());
    ASSERT_TRUE(um->canUndo());
    um->undo();
    EXPECT_FALSE(outline()->isHoisted());

    // A save ends a temporary hoist, restoring.
    sections._hoistHoverItem(b);
    // The clock is not advanced here: the restore has to happen within the call, not after the
    // delay.
    sections.documentWillSave();
    EXPECT_FALSE(outline()->isHoisted());
}

} // namespace

namespace {

TEST_F(SectionsTest, TitlesKeepTheirAttachments)
{
    platform::Ref<CVTextAttachment> link =
        CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.org/")), nullptr);
    ASSERT_TRUE(link);
    CVTextStorage *topic = a->valueForColumnCreateHasValue(outline()->outlineColumn(), true, nullptr).textStorage();
    ASSERT_NE(topic, nullptr);
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        topic->appendAttributedString(CVTextAttachment::attributedStringWithAttachmentAttributes(link, {}));
    }
    // The attachment was appended, so it is the last character of the text.
    const qsizetype at = topic->length() - 1;
    CVObjectValue value = sections.outlineViewObjectValueForColumnByItemCreate(view(), outline()->outlineColumn(), a, false);
    ASSERT_NE(value.textStorage(), nullptr);
    EXPECT_EQ(value.textStorage()->string(), topic->string());
    // Compared by address: the title's copied text holds the very same attachment object, while
    // the text storage around it is a different one.
    EXPECT_EQ(value.textStorage()->attributedString().attachmentAtIndex(at).get(),
              static_cast<platform::TextAttachment *>(link.get()));
    // The copy is not the row's text: the row keeps its own.
    EXPECT_NE(value.textStorage(), topic);
}

} // namespace

namespace {

// The window's own "SelectSection" toolbar item, in either display mode.
class SectionToolbarTest : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            alpha = add(root(), QStringLiteral("Alpha"));
            add(root(), QStringLiteral("Beta"));
        }
        bind();
    }
    QStringList shownTitles(QMenu *menu)
    {
        // The menu is brought up to date when it is about to open, so the signal is sent by hand
        // to get the titles without putting the menu on screen.
        emit menu->aboutToShow();
        QStringList out;
        for (QAction *action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    CVItem *alpha = nullptr;
};

TEST_F(SectionToolbarTest, APullDownOrALabelsOnlyMenuThatFollowsTheTitles)
{
    platform::Toolbar *toolbar = controller->toolbar();
    ASSERT_NE(toolbar, nullptr);
    toolbar->insertItemWithItemIdentifierAtIndex(QStringLiteral("SelectSection"), 0);
    platform::ToolbarItem *item = toolbar->itemWithIdentifier(QStringLiteral("SelectSection"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->label(), QStringLiteral("Sections"));
    auto *button = qobject_cast<QToolButton *>(item->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString(QChar(0x00A7)));
    EXPECT_EQ(button->width(), 2 * button->height());
    ASSERT_NE(button->menu(), nullptr);
    const QStringList expected{QStringLiteral("Whole Document"), QStringLiteral("-"), QStringLiteral("Alpha"),
                               QStringLiteral("Beta")};
    EXPECT_EQ(shownTitles(button->menu()), expected);

    // Labels only: the item becomes a "Sections" menu, rebuilt at the same place.
    toolbar->setDisplayMode(platform::Toolbar::DisplayModeLabelOnly);
    // Looked up again after each change of display mode, because the rebuild may leave the earlier
    // pointer naming an item no longer in the toolbar.
    item = toolbar->itemWithIdentifier(QStringLiteral("SelectSection"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(toolbar->items().indexOf(item), 0);
    EXPECT_EQ(item->view(), nullptr);
    ASSERT_NE(item->menuFormRepresentation(), nullptr);
    EXPECT_EQ(item->menuFormRepresentation()->text(), QStringLiteral("Sections"));
    QMenu *menu = item->menuFormRepresentation()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shownTitles(menu), expected);
    // A later title edit shows the next time it opens.
    alpha->setStringForColumn(QStringLiteral("Renamed"), outline()->outlineColumn());
    EXPECT_EQ(shownTitles(menu).at(2), QStringLiteral("Renamed"));
    // Validation must leave the item enabled in its menu form as well, where it has no view.
    toolbar->validateVisibleItems();
    EXPECT_TRUE(item->isEnabled());

    // Back to the pull-down.
    toolbar->setDisplayMode(platform::Toolbar::DisplayModeIconAndLabel);
    item = toolbar->itemWithIdentifier(QStringLiteral("SelectSection"));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(qobject_cast<QToolButton *>(item->view()), nullptr);
}

} // namespace
