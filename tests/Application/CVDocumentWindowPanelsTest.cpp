// The panels around a real document window, used as a person uses them:
// clicks in the drawer's style palette and sections list, the Format menu
// while the drawer has the focus, and the Preferences window's own keys.
#include "WindowedDocumentFixture.h"

#include "Application/CVController.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Application/CVPanels.h"
#include "Interface/CVSectionsController.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/CVStylePaletteController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Varn/AppKit/VAPreferenceController.h"
#include "Varn/AppKit/VASearchField.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

using platform::Ref;

// A click where the window shows the point: the widget there takes it, as it
// would from the mouse (whatever lies over the widget meant).
void clickInWindow(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers = {})
{
    // The top-level window picks the widget, so an overlay covering the target takes the click and
    // the caller's checks fail. childAt sees visible children only and gives null where there is
    // none. The ASSERT then leaves just this helper, so the calling test runs on with no click
    // made.
    QWidget *top = widget->window();
    const QPoint inTop = widget->mapTo(top, at);
    QWidget *hit = top->childAt(inTop);
    ASSERT_NE(hit, nullptr);
    // QTest::mouseClick wants a position in the receiver's own coordinates, so the window point is
    // mapped back into the widget that was hit, which may differ from the one asked for.
    QTest::mouseClick(hit, Qt::LeftButton, modifiers, hit->mapFrom(top, inTop));
    doctest::WindowedDocumentFixture::settle();
}

// Fixture with three top-level rows, Plan, Pack and Travel at indexes 0 to 2, in a shown window
// whose drawer is already open. Clicks go through clickInWindow, menu commands through formatItem,
// and both depend on the events having been settled after the last change.
class WindowPanelsTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(true);

        doc = newDocument({QStringLiteral("Plan"), QStringLiteral("Pack"), QStringLiteral("Travel")});
        // A fatal failure inside showWindow would only leave showWindow; the wrapper stops SetUp
        // as well, before window is dereferenced on the next line.
        ASSERT_NO_FATAL_FAILURE(showWindow(900, 560, true));
        drawer = window->sectionsDrawerController();
        ASSERT_NE(drawer, nullptr);
        // The drawer has to be open and settled before a test clicks in it, because only visible
        // widgets can be hit.
        drawer->openDrawer();
        settle();
    }

    CVOutline *outline() const { return doc->outline(); }
    CVItem *row(int index) const { return outline()->rootItem()->children().at(index).get(); }
    CVStylePaletteController *palette() const { return drawer->stylePaletteController(); }
    // Adds a named style carrying a single underline. Index -1 puts it at the end, so the order of
    // calls is the order of palette rows: Quote made first is row 0, Aside made next is row 1. The
    // returned raw pointer relies on the style list holding the style.
    VSNamedStyle *makeNamed(const QString &name)
    {
        // Setup must leave no undo step behind, or the tests that count steps and undo the last
        // one would meet this one.
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        auto pattern = platform::make<VSStyle>(outline()->styleContext());
        pattern->setValueForAttribute(QStringLiteral("single"), VSUnderlineStyleStyleAttribute);
        VSNamedStyle *made = outline()->styleContext()->namedStyleList()
                                 ->createNamedStylePatternIdentifierInsertAtIndex(name, pattern.get(), QString(), true, -1)
                                 .get();
        settle();
        return made;
    }
    // Compares by identity and looks only at the styles the row inherits directly: a different
    // named style with the same name or attributes does not count.
    static bool inherits(CVItem *item, VSNamedStyle *named)
    {
        for (const auto &style : item->style()->inheritedStyles())
            if (style.get() == named)
                return true;
        return false;
    }
    // A click as the mouse makes it, on the palette's row for a style.
    void clickPaletteRow(int index, Qt::KeyboardModifiers modifiers = {})
    {
        QTableWidget *list = palette()->listView();
        // visualItemRect answers in the viewport's coordinates, which is why the viewport and not
        // the table is handed to clickInWindow. A hidden cell has an invalid rectangle, whose
        // centre would be no meaningful place to click.
        const QRect cell = list->visualItemRect(list->item(index, 0));
        ASSERT_TRUE(cell.isValid());
        clickInWindow(list->viewport(), cell.center(), modifiers);
    }
    // Gives the focus to a widget of the window, as a click or Tab would.
    void focus(QWidget *widget)
    {
        widget->setFocus(Qt::MouseFocusReason);
        // The platform layer is told of the same widget explicitly. The check below asks the
        // window for its focusWidget(), which Qt keeps even while the window is not the active
        // one.
        platform::Application::shared()->setFocusWidgetOverride(widget);
        settle();
        ASSERT_EQ(window->window()->focusWidget(), widget);
    }
    // Finds an item by its menu's identifier and its action, or gives null if either is missing.
    // The update comes first so that isEnabled() reflects the present focus and selection; fetch
    // the item again after changing either.
    platform::MenuItem *formatItem(const char *menu, const char *action)
    {
        platform::Menu *submenu = platform::MainMenu::menuWithIdentifier(window->window(), QString::fromLatin1(menu));
        if (!submenu)
            return nullptr;
        submenu->update();
        return submenu->itemWithAction(QString::fromLatin1(action));
    }

    CVSectionsDrawerController *drawer = nullptr;
};

// The parts build on each other: undoing the first click leaves the rows without named styles but
// Quote selected in the palette, and the Ctrl+click part needs both.
TEST_F(WindowPanelsTest, AClickOnAStyleAppliesItToTheSelectedRowsAsOneStep)
{
    VSNamedStyle *quote = makeNamed(QStringLiteral("Quote"));
    makeNamed(QStringLiteral("Aside"));
    ASSERT_EQ(palette()->listView()->rowCount(), 2);
    view->setSelectedItems({row(0), row(2)});
    platform::UndoManager *um = doc->undoManager();
    // Taken as a baseline because only the difference matters: two rows change, yet the count may
    // rise by one only, so a single undo has to clear both rows.
    const int steps = um->undoCount();

    clickPaletteRow(0);
    EXPECT_TRUE(inherits(row(0), quote));
    EXPECT_FALSE(inherits(row(1), quote));
    EXPECT_TRUE(inherits(row(2), quote));
    EXPECT_EQ(palette()->selectedStyles(), QList<VSNamedStyle *>{quote}) << "the click also selects it";
    EXPECT_EQ(view->sortedSelectedItems(), (CVOutlineView::ItemList{row(0), row(2)})) << "the rows stay selected";
    EXPECT_EQ(um->undoCount(), steps + 1);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Apply Style"));
    um->undo();
    EXPECT_FALSE(inherits(row(0), quote));
    EXPECT_FALSE(inherits(row(2), quote));

    // Ctrl+click adds the style to the palette's selection and applies nothing.
    view->setSelectedItems({row(1)});
    // Quote is still selected from the first click, so adding Aside makes two. Rows may inherit
    // other styles as well; the cast yields null for those, and only a named style fails the
    // check.
    clickPaletteRow(1, Qt::ControlModifier);
    EXPECT_EQ(palette()->selectedStyles().size(), 2);
    for (int i = 0; i < 3; ++i)
        for (const auto &inherited : row(i)->style()->inheritedStyles())
            EXPECT_EQ(dynamic_cast<VSNamedStyle *>(inherited.get()), nullptr) << i;

    // With no row selected a click only selects the style (to edit it on the ruler).
    view->deselectAll();
    // The plain click replaces the two selected styles with Quote alone, and the unchanged count
    // shows that nothing was applied.
    const int before = um->undoCount();
    clickPaletteRow(0);
    EXPECT_EQ(palette()->selectedStyles(), QList<VSNamedStyle *>{quote});
    EXPECT_EQ(um->undoCount(), before);

    // A read-only outline keeps its styles.
    view->setSelectedItems({row(1)});
    // Row 1 is selected, so this click would apply the style if the outline were editable. Refusal
    // is seen twice: the row does not inherit Quote, and the running beep counter goes up by
    // exactly one.
    outline()->setIsEditable(false);
    settle();
    const int beeps = platform::beepCount();
    clickPaletteRow(0);
    EXPECT_FALSE(inherits(row(1), quote));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    outline()->setIsEditable(true);
}

// The sections list, the palette and the search field are all in the drawer:
// from each the Format menu acts on the rows selected in the outline.
TEST_F(WindowPanelsTest, FormatCommandsFromTheDrawerActOnTheDocumentsSelection)
{
    makeNamed(QStringLiteral("Quote"));
    QWidget *sectionsList = drawer->sectionsController()->outlineView();
    const struct {
        const char *name;
        QWidget *widget;
    } places[] = {{"sections list", sectionsList},
                  {"style palette", palette()->listView()},
                  {"search field", drawer->searchField()}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        doc->undoManager()->removeAllActions();
        {
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            // The undo at the end of a round takes back only the alignment, so the underline from
            // the previous place is still there. The invalid QVariant clears it; otherwise the
            // check for "single" could pass on the leftover.
            row(1)->style()->setValueForAttribute(QVariant(), VSUnderlineStyleStyleAttribute);
        }
        view->setSelectedItems({row(1)});
        focus(place.widget);
        for (const auto &[menu, action] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"Font", "addFontTrait:"},
                 {"Font", "underline:"},
                 {"Font", "copyFont:"},
                 {"Text", "alignCenter:"},
                 {"Format", "deleteLocalStyles:"},
                 {"Format", "makeNamedStyleFromSelectedStyle:"}}) {
            // Looked up anew for each pair, so that every item is validated with the drawer widget
            // focused and row 1 selected.
            platform::MenuItem *item = formatItem(menu, action);
            ASSERT_NE(item, nullptr) << action;
            EXPECT_TRUE(item->isEnabled()) << action;
        }
        formatItem("Font", "underline:")->performClick();
        settle();
        EXPECT_EQ(row(1)->style()->valueForAttribute(VSUnderlineStyleStyleAttribute).toString(), QStringLiteral("single"));
        EXPECT_EQ(window->window()->focusWidget(), place.widget) << "the focus stays where it was";
        formatItem("Text", "alignCenter:")->performClick();
        settle();
        EXPECT_EQ(row(1)->style()->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("center"));
        // Only the latest step, the centring, is undone here; the underline stays until the next
        // round resets it.
        doc->undoManager()->undo();
        EXPECT_NE(row(1)->style()->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("center"));
    }

    // With nothing selected in the outline there is nothing to change.
    view->deselectAll();
    focus(palette()->listView());
    EXPECT_FALSE(formatItem("Font", "underline:")->isEnabled());
}

// The document's name heads the sections list; a click on it shows the
// whole outline again, however the outline was hoisted.
TEST_F(WindowPanelsTest, AClickOnTheDocumentsNameInTheSectionsUnhoists)
{
    CVItem *plan = row(0);
    CVItem *flights = nullptr;
    CVItem *hotel = nullptr;
    {
        // Builds Plan > Flights > Hotel without undo steps. The two references end with this
        // block, so flights and hotel stay usable only because the outline's tree holds the rows.
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        Ref<CVItem> a = outline()->newItem();
        plan->addChildItem(a.get());
        a->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Flights"))), outline()->outlineColumn());
        Ref<CVItem> b = outline()->newItem();
        a->addChildItem(b.get());
        b->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Hotel"))), outline()->outlineColumn());
        flights = a.get();
        hotel = b.get();
    }
    settle();
    CVSectionsController *sections = drawer->sectionsController();
    CVOutlineView *list = sections->outlineView();
    // Clicks the middle of an item's cell in the sections list; an item the list does not show has
    // no row and fails. The row is measured before its frame is read, and the cell point is
    // converted to the widget coordinates clickInWindow expects.
    auto click = [&](CVItem *item) {
        CVOutlineRow *shown = list->rowForItem(item);
        ASSERT_NE(shown, nullptr);
        list->ensureRowMeasured(shown);
        const QRectF cell = shown->dataCellFrameInColumn(list->outlineColumn());
        clickInWindow(list, list->widgetPointForCellPoint(cell.center()).toPoint());
    };
    platform::ToolbarItem *unhoistItem = nullptr;
    for (platform::ToolbarItem *item : window->toolbar()->items())
        if (item->action() == QLatin1String("unhoist:"))
            unhoistItem = item;
    ASSERT_NE(unhoistItem, nullptr);
    // Each road leaves the outline hoisted in its own way. The last hoists Flights and then Hotel
    // inside it, so one click on the name has to undo two levels.
    const struct {
        const char *road;
        std::function<void()> hoist;
    } roads[] = {
        {"a section clicked in the list", [&] { click(plan); }},
        {"Hoist on a top-level row", [&] { view->setSelectedItems({row(1)}); window->hoist(nullptr); }},
        {"Hoist on a row below a section", [&] { view->setSelectedItems({hotel}); window->hoist(nullptr); }},
        {"Hoist twice", [&] { view->setSelectedItems({flights}); window->hoist(nullptr); view->setSelectedItems({hotel}); window->hoist(nullptr); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        road.hoist();
        settle();
        // Without this check a road that failed to hoist would let the unhoisting check below pass
        // for nothing.
        ASSERT_TRUE(outline()->isHoisted());
        // The root item is the row bearing the document's name. Since every round ends unhoisted,
        // the next road starts from the whole outline.
        click(outline()->rootItem());
        EXPECT_FALSE(outline()->isHoisted());
        EXPECT_EQ(list->selectedItems(), CVOutlineView::ItemList{outline()->rootItem()});
        EXPECT_FALSE(unhoistItem->isEnabled()) << "the toolbar follows";
    }
}

// Escape and Ctrl+W with Preferences in front close Preferences, never the
// document behind it, also while one of its fields has the focus.
TEST_F(WindowPanelsTest, EscapeAndCtrlWCloseThePreferencesNotTheDocument)
{
    platform::MenuItem *preferences = nullptr;
    // Searches the menu bar for the first menu holding the action, whichever menu that is.
    // Top-level actions with no menu, or with one of another class, give null from the cast and
    // are passed over.
    for (QAction *top : window->window()->menuBar()->actions())
        if (auto *menu = qobject_cast<platform::Menu *>(top->menu()); menu && !preferences) {
            menu->update();
            preferences = menu->itemWithAction(QStringLiteral("showPreferencesPanel:"));
        }
    ASSERT_NE(preferences, nullptr);
    // Two keys, each with and without a focused field, make four rounds. Every round opens the
    // panel again, because the one before closed it.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        for (bool inField : {false, true}) {
            SCOPED_TRACE(keys.toString().toStdString() + (inField ? " in a field" : ""));
            preferences->performClick();
            settle();
            QWidget *panel = VAPreferenceController::sharedPreferenceController()->window();
            ASSERT_TRUE(panel->isVisible());
            panel->activateWindow();
            // A widget's hasFocus() is true only in the active window, so the field check further
            // down depends on this wait.
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            QWidget *target = panel;
            if (inField) {
                // The pane with text fields: the keys reach the window through one.
                VAPreferenceController::sharedPreferenceController()->setCurrentClientWithIdentifier(
                    QStringLiteral("RTFExport"));
                settle();
                QLineEdit *field = nullptr;
                // Takes the first line edit that is visible and editable, since findChildren also
                // returns fields that are hidden or read-only.
                for (QLineEdit *each : panel->findChildren<QLineEdit *>())
                    if (!field && each->isVisible() && !each->isReadOnly())
                        field = each;
                ASSERT_NE(field, nullptr);
                field->setFocus();
                settle();
                ASSERT_TRUE(field->hasFocus());
                target = field;
            }
            QTest::keySequence(target, keys);
            settle();
            EXPECT_FALSE(panel->isVisible());
            EXPECT_TRUE(window->window()->isVisible());
            // A hidden panel alone would not prove the point: the document's window must still be
            // visible and its controller still be attached.
            EXPECT_EQ(doc->windowControllers().size(), 1u);
            // Brings the document's window back to the front, so the next round again starts from
            // there.
            window->window()->activateWindow();
            settle();
        }
    }
}

} // namespace
