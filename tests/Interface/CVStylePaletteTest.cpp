/*
 * Tests the style palette in the sections drawer together with its neighbours: the ruler, the
 * Styles pull-down and the outline view. Selection runs both ways between palette and outline, and
 * a selected named style makes the palette a target for the ruler, whose changes then go to the
 * selected styles. The fixture builds one row and a second column with undo registration off, so
 * that a test can ask the undo manager what its own step recorded. Tests that need keyboard focus
 * show and activate the window and process events before they look at the ruler.
 */
#include "DrawerFixture.h"

#include "Interface/CVSectionsDrawerController.h"
#include "Interface/CVStylePaletteController.h"
#include "Interface/CVWindowController.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Varn/AppKit/VASearchField.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewRulerTarget.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>
#include <QTableWidget>

#include <algorithm>

using namespace drawertest;

namespace {

class PaletteTest : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            row = add(root(), QStringLiteral("Row"));
            auto column = platform::make<CVColumn>(0, outline(), QString());
            column->setTitle(QStringLiteral("Second"));
            outline()->addColumn(column.get());
            // The local reference ends with this block; the raw pointer stays usable because the
            // outline keeps the column.
            second = column.get();
        }
        bind();
    }
    VSNamedStyleList *list() const { return outline()->styleContext()->namedStyleList(); }
    CVStylePaletteController *palette() const
    {
        return controller->sectionsDrawerController()->stylePaletteController();
    }
    // Adds a named style with an empty pattern to the outline's list, which keeps it alive behind
    // the returned raw pointer. With undo off, creating it leaves no step that a later undo() or
    // canUndo() would meet; tests that look at undo call enableUndo() on the style afterwards.
    VSNamedStyle *makeNamed(const QString &name)
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        auto pattern = platform::make<VSStyle>(outline()->styleContext());
        return list()->createNamedStylePatternIdentifierInsertAtIndex(name, pattern.get(), QString(), true, -1).get();
    }
    QStringList titles(QMenu *menu) const
    {
        QStringList out;
        for (QAction *action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    CVItem *row = nullptr;
    CVColumn *second = nullptr;
};

TEST_F(PaletteTest, PullDownItemsWithAndWithoutNamedStyles)
{
    QMenu menu;
    controller->_measureViewPopulateStylesPullDown(&menu);
    const QStringList effects{"Styles", "Default", "Bold", "Italic", "Underline", "Strikethrough", "Outlined", "Shadowed"};
    const QStringList plain = effects + QStringList{"-", "Make Named Style..."};
    EXPECT_EQ(titles(&menu), plain);
    makeNamed(QStringLiteral("Quote"));
    // The same menu is filled a second time: the earlier items must be replaced, not added to. The
    // named styles get their own group and separator once there is one to list.
    controller->_measureViewPopulateStylesPullDown(&menu);
    const QStringList named = effects + QStringList{"-", "Quote", "-", "Make Named Style..."};
    EXPECT_EQ(titles(&menu), named);
    // The items from "Styles" to "Shadowed" take 0 to 7 and the separator 8, so 9 is "Quote".
    EXPECT_FALSE(menu.actions()[9]->icon().isNull());
}

TEST_F(PaletteTest, EffectsReplaceEachOther)
{
    VSStyle *style = row->style();
    style->setValueForAttribute(true, VSFontItalicStyleAttribute);
    // The bits give the full set of effects, not an addition: 1 sets a weight of 9, and the italic
    // set before is removed because its bit is missing.
    CVWindowController::applyEffectBitsToStyles(1, {style}, outline()->styleContext());
    EXPECT_DOUBLE_EQ(style->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_FALSE(style->definesAttributeLocally(VSFontItalicStyleAttribute));
    // 16 gives a stroke width of 3 and 32 a shadow at (2, 2). Both are set in one call, and the
    // weight from the call before goes.
    CVWindowController::applyEffectBitsToStyles(16 | 32, {style}, outline()->styleContext());
    EXPECT_DOUBLE_EQ(style->valueForAttribute(VSFontStrokeWidthStyleAttribute).toDouble(), 3.0);
    EXPECT_EQ(style->valueForAttribute(VSShadowVectorStyleAttribute).toPointF(), QPointF(2, 2));
    EXPECT_FALSE(style->definesAttributeLocally(VSFontWeightStyleAttribute));
    CVWindowController::applyEffectBitsToStyles(0, {style}, outline()->styleContext());
    // The casts give the list a single element type, as a braced list in a range-for needs.
    for (const VSStyleAttribute *attribute :
         {static_cast<const VSStyleAttribute *>(VSFontWeightStyleAttribute),
          static_cast<const VSStyleAttribute *>(VSFontItalicStyleAttribute),
          static_cast<const VSStyleAttribute *>(VSFontStrokeWidthStyleAttribute),
          static_cast<const VSStyleAttribute *>(VSShadowVectorStyleAttribute)})
        EXPECT_FALSE(style->definesAttributeLocally(attribute));
}

TEST_F(PaletteTest, AlignmentIsOneNamedStepAndTheRulerTakesOnlyASelection)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    VSNamedStyle *two = makeNamed(QStringLiteral("Two"));
    VSNamedStyle *three = makeNamed(QStringLiteral("Three"));
    // With nothing selected the palette declines the ruler and returns an empty optional, so a
    // selection has to be made before the paragraph style is dereferenced.
    EXPECT_FALSE(palette()->measureViewWillMakeTarget());
    EXPECT_FALSE(palette()->measureViewParagraphStyle().has_value());
    // The styles are passed in another order than they were made, and selectedStyles() must keep
    // it: the last one, here two, is what the ruler shows.
    palette()->setSelectedStyles({three, one, two});
    EXPECT_TRUE(palette()->measureViewWillMakeTarget());
    EXPECT_EQ(palette()->selectedStyles(), (QList<VSNamedStyle *>{three, one, two}));

    platform::UndoManager *um = document->undoManager();
    for (VSNamedStyle *style : {one, two, three})
        style->enableUndo();
    // One group spans the three changes, so a single undo() takes the alignment off all of them.
    // It is then no longer defined locally, which differs from being set back to some value.
    um->beginUndoGrouping();
    palette()->alignCenter();
    um->endUndoGrouping();
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Center"));
    for (VSNamedStyle *style : {one, two, three})
        EXPECT_EQ(style->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("center"));
    um->undo();
    for (VSNamedStyle *style : {one, two, three})
        EXPECT_FALSE(style->definesAttributeLocally(VSParagraphAlignmentStyleAttribute));

    // A ruler change goes to every selected style; the ruler shows the last.
    two->setValueForAttribute(24.0, VSParagraphHeadIndentStyleAttribute);
    // The indent of 24 was set on two alone and is shown because two is last in the selection.
    // Writing the style back with 36 then reaches one and three as well.
    platform::ParagraphStyle shown = *palette()->measureViewParagraphStyle();
    EXPECT_DOUBLE_EQ(shown.headIndent(), 24.0);
    shown.setHeadIndent(36);
    palette()->measureViewSetParagraphStyle(shown);
    for (VSNamedStyle *style : {one, two, three})
        EXPECT_DOUBLE_EQ(style->valueForAttribute(VSParagraphHeadIndentStyleAttribute).toDouble(), 36.0);
}

TEST_F(PaletteTest, AReadOnlyOutlineRefusesThePalettesAlignment)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    palette()->setSelectedStyles({one});
    one->enableUndo();
    outline()->setIsEditable(false);
    // Lets work queued by the switch run before the palette is asked.
    QApplication::processEvents();
    palette()->alignRight();
    EXPECT_FALSE(one->definesAttributeLocally(VSParagraphAlignmentStyleAttribute));
    outline()->setIsEditable(true);
    QApplication::processEvents();
    // The same call now succeeds, which ties the refusal above to the read-only state and not to
    // the selection.
    palette()->alignRight();
    EXPECT_EQ(one->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("right"));
}

// A read-only outline keeps its styles whatever restyles them: the ruler's
// markers over its rows or its named styles, the ruler's Styles pull-down,
// Format > Make Named Style... and renaming a style in the palette.
TEST_F(PaletteTest, AReadOnlyOutlineRefusesEveryRestyling)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    QMainWindow *window = controller->window();
    window->resize(800, 500);
    window->show();
    // A widget gets keyboard focus just in the active window, so the window is shown and activated
    // before focusRow is used.
    window->activateWindow();
    controller->sectionsDrawerController()->openDrawer();
    controller->toggleRulerView(nullptr);
    QApplication::processEvents();
    CVMeasureView *ruler = controller->measureView();
    ASSERT_NE(ruler, nullptr);
    CVOutlineView *view = controller->outlineView();
    one->enableUndo();
    outline()->setIsEditable(false);
    QApplication::processEvents();
    platform::UndoManager *um = document->undoManager();
    // Puts the row under the ruler: selected, focused and then picked up by updateTarget(), which
    // chooses the target anew. The cases share one window, so those that need the row ask for it
    // again.
    auto focusRow = [&] {
        view->setSelectedItems({row});
        view->setFocus();
        QApplication::processEvents();
        ruler->updateTarget();
    };
    auto indented = [](platform::ParagraphStyle style) {
        style.setHeadIndent(36);
        style.setFirstLineHeadIndent(36);
        return style;
    };
    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the ruler's markers over a row",
         [&] {
             focusRow();
             ASSERT_NE(ruler->target(), nullptr);
             ruler->target()->measureViewSetParagraphStyleExtraMarkers(
                 ruler, indented(*ruler->target()->measureViewParagraphStyle(ruler)), {});
         }},
        {"the ruler's Styles pull-down",
         [&] {
             focusRow();
             QMenu menu;
             controller->_measureViewPopulateStylesPullDown(&menu);
             // One effect and one named style are tried because they leave different traces: Bold
             // sets a weight, while a named style is inherited.
             for (QAction *action : menu.actions())
                 if (action->text() == QLatin1String("Bold") || action->text() == QLatin1String("One"))
                     controller->_measureViewChangeStyle(action);
         }},
        {"Make Named Style...",
         [&] {
             focusRow();
             platform::MenuItem item(QStringLiteral("Make Named Style..."), QStringLiteral("makeNamedStyleFromSelectedStyle:"));
             // Validation refuses the item, yet the action is called all the same: it has to
             // refuse by itself when it is reached without the menu.
             EXPECT_FALSE(controller->validateMenuItem(item));
             controller->makeNamedStyleFromSelectedStyle();
         }},
        {"renaming in the palette", [&] { palette()->listView()->item(0, 0)->setText(QStringLiteral("Renamed")); }},
        {"the ruler's markers over a named style",
         [&] {
             // Selecting comes first, because without a selection measureViewParagraphStyle() is
             // empty and must not be dereferenced.
             palette()->setSelectedStyles({one});
             palette()->measureViewSetParagraphStyle(indented(*palette()->measureViewParagraphStyle()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so a beep from an earlier one cannot satisfy the check.
        const int beeps = platform::beepCount();
        um->beginUndoGrouping();
        c.act();
        um->endUndoGrouping();
        // A change that the action merely queued would land here, before the checks, and so be
        // seen.
        QApplication::processEvents();
        EXPECT_GT(platform::beepCount(), beeps) << "refused aloud";
        // The group opened around the action must have stayed empty; a recorded change would leave
        // something to undo.
        EXPECT_FALSE(um->canUndo()) << um->undoActionName().toStdString();
        EXPECT_EQ(one->name(), QStringLiteral("One"));
        // The renaming case has put "Renamed" into this item, so the palette must write the old
        // name back besides leaving the style alone.
        EXPECT_EQ(palette()->listView()->item(0, 0)->text(), QStringLiteral("One"));
        EXPECT_EQ(list()->count(), 1);
        // Head indent, weight and inheritance are what the ruler, Bold and an applied named style
        // would leave behind, on the named style or on the row.
        for (VSStyle *style : {static_cast<VSStyle *>(one), row->style()}) {
            EXPECT_FALSE(style->definesAttributeLocally(VSParagraphHeadIndentStyleAttribute));
            EXPECT_FALSE(style->definesAttributeLocally(VSFontWeightStyleAttribute));
            EXPECT_TRUE(style->inheritedStyles().isEmpty());
        }
        // A naming dialog left open would be a visible top-level widget, so the search covers the
        // whole application and not just this window.
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                                 [](QWidget *w) { return w->isVisible() && w->inherits("QInputDialog"); }))
            << "no naming sheet";
    }
    outline()->setIsEditable(true);
    window->hide();
}

TEST_F(PaletteTest, PaletteSelectionSelectsColumnsOrNothing)
{
    CVOutlineView *view = controller->outlineView();
    // Both styles belong to columns, so both columns are selected, which gives the mixed call
    // below a selection it must leave alone.
    controller->_stylePaletteChangedSelectionWithStyles({outline()->outlineColumn()->style(), second->style()});
    ASSERT_EQ(view->selectedColumnCount(), 2);
    // A column style and a row style together change nothing.
    controller->_stylePaletteChangedSelectionWithStyles({second->style(), row->style()});
    EXPECT_EQ(view->selectedColumnCount(), 2);
    // A row style shows the row styles and selects it.
    controller->_stylePaletteChangedSelectionWithStyles({row->style()});
    EXPECT_EQ(view->selectedColumnCount(), 0);
    EXPECT_TRUE(view->shouldShowRowStyles());
    EXPECT_TRUE(view->hasStyleSelection());
}

TEST_F(PaletteTest, MakeNamedStyleWithNothingSelectedBeeps)
{
    const int beeps = platform::beepCount();
    controller->makeNamedStyleFromSelectedStyle();
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(list()->count(), 0);

    // Made from a style: listed under its name and selected.
    VSNamedStyle *made = palette()->makeNamedStyleWithName(QStringLiteral("Mine"), row->style(), {platform::Ref<VSStyle>(row->style())});
    // Going through the palette, unlike makeNamed(), also selects the new style and gives it a row
    // in the list.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list()->count(), 1);
    EXPECT_EQ(palette()->selectedStyles(), QList<VSNamedStyle *>{made});
    EXPECT_EQ(palette()->listView()->rowCount(), 1);
    EXPECT_EQ(palette()->listView()->item(0, 0)->text(), QStringLiteral("Mine"));
}

} // namespace

namespace {

TEST_F(PaletteTest, PaletteIsARulerTargetSpanningTheOutlineView)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    // The palette is used through the interface the ruler works with. No ruler is passed, so the
    // answers have to come from the palette and its window alone.
    CVMeasureViewTarget *target = palette();
    EXPECT_FALSE(target->measureViewWillMakeTarget(nullptr));
    palette()->setSelectedStyles({one});
    EXPECT_TRUE(target->measureViewWillMakeTarget(nullptr));
    EXPECT_EQ(target->measureViewTargetCoordinateSystemView(nullptr), controller->outlineView());
    // The span is the outline view's for the same styles: with a row
    // selected, that row's topic cell.
    CVOutlineView *view = controller->outlineView();
    view->setSelectedItems({row});
    const _CVMeasureRange span = target->measureViewRange(nullptr);
    EXPECT_EQ(span, CVOutlineViewRulerTarget(view).measureViewRangeForSelectedStyles(nullptr, {one}));
    EXPECT_GT(span.width, 0);
    EXPECT_LT(span.width, view->bounds().width());
}

TEST_F(PaletteTest, TheOutlineSelectionReachesThePaletteAndTheDrawerHoldsItsViews)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    palette()->setSelectedStyles({one});
    // A column selected in the outline is shown in the palette: no named
    // style is, so the palette's selection goes.
    CVOutlineView *view = controller->outlineView();
    view->selectColumnExtendSelection(view->tableColumnWithIdentifier(second), false);
    EXPECT_TRUE(palette()->selectedStyles().isEmpty());
    // Views in the drawer are the drawer's (the inspectors ask).
    CVSectionsDrawerController *drawer = controller->sectionsDrawerController();
    EXPECT_TRUE(controller->drawerContainsView(palette()->listView()));
    EXPECT_TRUE(controller->drawerContainsView(drawer->searchField()));
    EXPECT_FALSE(controller->drawerContainsView(view));
}

// The palette's list is no ruler target itself; its controller is, so with
// the list focused the ruler shows and edits the selected named style.
TEST_F(PaletteTest, WithThePaletteFocusedTheRulerEditsTheSelectedStyle)
{
    VSNamedStyle *one = makeNamed(QStringLiteral("One"));
    QMainWindow *window = controller->window();
    window->resize(800, 500);
    window->show();
    window->activateWindow();
    controller->sectionsDrawerController()->openDrawer();
    controller->toggleRulerView(nullptr);
    QApplication::processEvents();
    CVMeasureView *ruler = controller->measureView();
    ASSERT_NE(ruler, nullptr);
    palette()->setSelectedStyles({one});
    palette()->listView()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(palette()->listView()->hasFocus());
    ruler->updateTarget();
    // The cast gives both sides the same pointer type; it yields the address of the interface part
    // within the controller.
    EXPECT_EQ(ruler->target(), static_cast<CVMeasureViewTarget *>(palette()));
    EXPECT_TRUE(ruler->alignmentButton(1)->isEnabled());
    ruler->alignmentButton(1)->click(); // centre
    // Read from a paragraph style built from the named style, so the check covers the alignment
    // that results and not just the stored attribute.
    EXPECT_EQ(one->createParagraphStyleWithAttributeMap(nullptr).alignment(), platform::CenterTextAlignment);

    // Nothing selected: the palette declines and the ruler greys out.
    palette()->setSelectedStyles({});
    // The focus has not moved, so updateTarget() is called by hand to make the ruler ask the
    // palette again.
    ruler->updateTarget();
    EXPECT_EQ(ruler->target(), nullptr);
    EXPECT_FALSE(ruler->alignmentButton(1)->isEnabled());
    window->hide();
}

} // namespace
