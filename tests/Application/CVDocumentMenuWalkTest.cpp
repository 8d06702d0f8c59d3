// Every menu of a real document window, walked the way a user opens them:
// the application's main menu, the row and header context menus and the
// toolbar, with nothing selected, with a row selected and with a cell in edit.
#include "WindowedDocumentFixture.h"

#include "Application/CVController.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Application/CVPanels.h"
#include "Editing/CVTextView.h"
#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/TextView/TextView.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QMainWindow>
#include <QLineEdit>
#include <QMenuBar>
#include <QSet>

namespace {

using platform::Ref;

// Drives a real document window through its menus and toolbar, to check that commands reach
// something that answers them and that a few of them do their work. Tests first call enter() to
// put the window in a known state, because validation and action targets depend on selection and
// focus. The walks then flatten menus into Seen records, which are compared with what is expected.
// Later tests click single items for notes, spelling and hover debugging and look at the effect in
// the document, the shared panel or the painted view.
class MenuWalkTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(true);
        // The diagnostics menu as the preference installs it at launch.
        controller->installDiagnosticsMenu(nullptr);

        doc = newDocument({QStringLiteral("Plan"), QStringLiteral("Relax")});
        CVOutline *o = doc->outline();
        // The note commands need a note column, so setup stops here if the new outline has none.
        ASSERT_NE(o->noteColumn(), nullptr);
        // An assertion that fails inside showWindow returns only from showWindow; this wrapper
        // stops SetUp as well.
        ASSERT_NO_FATAL_FAILURE(showWindow(800, 500, false));
    }

    // The three moments a user opens a menu in.
    enum class Moment { NothingSelected, RowSelected, CellInEdit };
    // Starts by ending any edit and clearing the selection, so the moments can be entered in any
    // order. The states then build on each other: a cell in edit also has its row selected.
    void enter(Moment moment)
    {
        platform::Application *app = platform::Application::shared();
        view->endEditing();
        view->deselectAll();
        // The override names the widget that counts as focused, so action lookup starts from the
        // outline view whichever widget the platform has focused.
        app->setFocusWidgetOverride(view);
        if (moment == Moment::NothingSelected)
            return;
        view->setSelectedItem(firstRow());
        if (moment == Moment::RowSelected)
            return;
        window->editItemColumn(firstRow(), doc->outline()->outlineColumn());
        settle();
        // Opening the editor may need pending events, hence settle() first. A failure here leaves
        // enter() only, and the calling test goes on.
        ASSERT_NE(view->fieldEditor(), nullptr);
        // With a cell in edit, text commands must be looked up from the field editor and no longer
        // from the outline view.
        app->setFocusWidgetOverride(view->fieldEditor());
    }

    // What validation said and what target lookup found are kept apart, so that a test can find an
    // item that is enabled although nothing takes its action.
    struct Seen {
        QString path;
        QString action;
        bool enabled = false;
        bool answered = false;
    };
    // Opens a menu and its submenus as a user would (delegate, then validation).
    void walk(platform::Menu *menu, const QString &path, QList<Seen> &seen)
    {
        // Comes before the items are read, because it brings both the item list and the enabled
        // states up to date.
        menu->update();
        for (platform::MenuItem *item : menu->items()) {
            const QString itemPath = path + QStringLiteral(" > ") + item->title();
            // An item with a submenu is followed but not recorded itself; its title becomes part
            // of the path, as in "Row menu > Parent > Child".
            if (item->hasSubmenu()) {
                walk(item->submenu(), itemPath, seen);
                continue;
            }
            // Without an action there is nothing for a responder to answer, so separators and
            // plain titles drop out here.
            if (item->action().isEmpty())
                continue;
            Seen s;
            s.path = itemPath;
            s.action = item->action();
            s.enabled = item->isEnabled();
            platform::Responder *target =
                platform::Application::shared()->targetForActionToFrom(item->action(), item->target(), item);
            // Finding a target is not enough: it must also respond to the action. No target at all
            // counts as unanswered.
            s.answered = target && target->respondsToAction(item->action());
            seen << s;
        }
    }
    QList<Seen> walkMenuBar()
    {
        QList<Seen> seen;
        auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
        // Menus that are not platform menus give a null cast and are passed over. The ampersand
        // that marks a mnemonic is taken out of the title, so "&File" starts a path as "File".
        for (QAction *top : mainWindow->menuBar()->actions())
            if (auto *menu = qobject_cast<platform::Menu *>(top->menu()))
                walk(menu, menu->title().remove(QLatin1Char('&')), seen);
        return seen;
    }
    QList<Seen> walkContextMenus()
    {
        QList<Seen> seen;
        CVOutlineView::ItemList rows = view->selectedItems();
        // With nothing selected the first row stands in, so the row menu is walked in every
        // moment.
        if (rows.isEmpty())
            rows.append(firstRow());
        // The window hands over a menu that the caller must delete. The walk copies strings into
        // its records, so none of them points into the menu once it is gone.
        std::unique_ptr<QMenu> rowMenu(window->outlineViewMenuForItems(view, rows));
        if (auto *menu = qobject_cast<platform::Menu *>(rowMenu.get()))
            walk(menu, QStringLiteral("Row menu"), seen);
        std::unique_ptr<QMenu> headerMenu(window->outlineViewMenuForColumn(view, doc->outline()->outlineColumn()));
        if (auto *menu = qobject_cast<platform::Menu *>(headerMenu.get()))
            walk(menu, QStringLiteral("Header menu"), seen);
        return seen;
    }

    CVItem *firstRow() const { return doc->outline()->rootItem()->firstChild(); }
};

TEST_F(MenuWalkTest, EveryItemIsAnsweredInSomeMomentAndEveryEnabledItemByItsTarget)
{
    // Items are matched between moments by their path, so two items with the same path share one
    // entry.
    QHash<QString, bool> answeredSomewhere; // path -> answered in some moment
    for (Moment moment : {Moment::NothingSelected, Moment::RowSelected, Moment::CellInEdit}) {
        enter(moment);
        const QList<Seen> seen = walkMenuBar() + walkContextMenus();
        // Without this floor, a walk that reached no menus would pass every check below.
        ASSERT_GT(seen.size(), 50) << "the walk reached the menus";
        for (const Seen &s : seen) {
            SCOPED_TRACE(s.path.toStdString() + " " + s.action.toStdString());
            // Validation enables nothing that no responder takes.
            if (s.enabled)
                EXPECT_TRUE(s.answered);
            // A new entry starts as false and stays true once set: an item answered only with a
            // cell in edit goes false, false, true and counts as answered.
            answeredSomewhere[s.path] |= s.answered;
        }
    }
    QStringList unanswered;
    for (auto it = answeredSomewhere.cbegin(); it != answeredSomewhere.cend(); ++it)
        if (!it.value())
            unanswered << it.key();
    // The hash has no fixed order, so sorting keeps the failure message the same from run to run.
    unanswered.sort();
    EXPECT_EQ(unanswered, QStringList()) << "items nothing in the window, the document or the application answers";
}

TEST_F(MenuWalkTest, TheToolbarsItemsAreAnswered)
{
    auto *toolbar = window->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // Toolbar actions are looked up as with the menus, so a row is selected and the outline view
    // has the focus first.
    enter(Moment::RowSelected);
    for (platform::ToolbarItem *item : toolbar->items()) {
        if (item->action().isEmpty())
            continue;
        SCOPED_TRACE(item->itemIdentifier().toStdString());
        platform::Responder *target = platform::Application::shared()->targetForActionToFrom(item->action(), item->target(), item);
        EXPECT_TRUE(target && target->respondsToAction(item->action()));
    }
}

TEST_F(MenuWalkTest, EveryCommandOfTheWindowHasAnItem)
{
    // Gathers actions without their paths, so a command may sit in any menu, at any depth.
    QSet<QString> actions;
    enter(Moment::RowSelected);
    for (const Seen &s : walkMenuBar() + walkContextMenus())
        actions.insert(s.action);
    // Only the presence of an item is required here; whether it is enabled or answered is left to
    // the walk over all items.
    for (const char *command :
         {"displayNotesInPane:", "displayNotesInline:", "toggleEditingNote:", "editNote:", "collapseNote:",
          "insertShortDate:", "insertLongDate:", "insertTime:", "insertShortDateAndTime:", "insertLongDateAndTime:",
          "changeColumnType:", "changeSummaryType:", "togglePostponeSorting:", "clearSorting:", "toggleSections:",
          "toggleBatchFind:", "logXMLRepresentation:", "forceAutosave:", "logGeometry:", "checkSpelling:",
          "showGuessPanel:", "hoist:", "unhoist:", "unhoistAll:", "placeAttachment:", "toggleRulerView:"})
        EXPECT_TRUE(actions.contains(QString::fromLatin1(command))) << command;
}

TEST_F(MenuWalkTest, TheNoteItemsWorkFromTheMenuBar)
{
    enter(Moment::RowSelected);
    auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
    platform::Menu *viewMenu = platform::MainMenu::menuWithIdentifier(mainWindow, QStringLiteral("View"));
    ASSERT_NE(viewMenu, nullptr);
    // The enabled states checked below are current only after this update.
    viewMenu->update();
    platform::MenuItem *pane = viewMenu->itemWithAction(QStringLiteral("displayNotesInPane:"));
    platform::MenuItem *inlineNotes = viewMenu->itemWithAction(QStringLiteral("displayNotesInline:"));
    platform::MenuItem *edit = viewMenu->itemWithAction(QStringLiteral("toggleEditingNote:"));
    // Stops the test if an item is missing, since all three are dereferenced from here on.
    ASSERT_TRUE(pane && inlineNotes && edit);
    EXPECT_TRUE(pane->isEnabled());
    EXPECT_TRUE(inlineNotes->isEnabled());
    EXPECT_TRUE(edit->isEnabled());

    CVEditorState *state = doc->outline()->editorState();
    // Edit Note opens the pane on the selected row's note; typing there writes the note.
    inlineNotes->performClick();
    settle();
    EXPECT_TRUE(state->notesDisplayedInline());
    // Inline display was switched on first so that this click makes a real change and does not
    // merely confirm the starting state.
    pane->performClick();
    settle();
    EXPECT_FALSE(state->notesDisplayedInline());
    EXPECT_TRUE(state->isNoteExpanded());
    edit->performClick();
    settle();
    ASSERT_TRUE(window->noteTextView()->isVisible());
    window->noteTextView()->insertText(QStringLiteral("Book early"));
    CVItem *plan = firstRow();
    // The note is read while the pane is still open for editing, so typing must reach the item
    // without a separate commit.
    EXPECT_EQ(plan->stringValueForColumn(doc->outline()->noteColumn()), QStringLiteral("Book early"));

    // Inline, the same command opens the note under the row for editing.
    inlineNotes->performClick();
    settle();
    // Selection and focus are set again after the pane was used, so the same command now acts on
    // this row in the outline view.
    view->setSelectedItem(plan);
    platform::Application::shared()->setFocusWidgetOverride(view);
    edit->performClick();
    settle();
    EXPECT_TRUE(view->isEditingNote());
    ASSERT_NE(view->fieldEditor(), nullptr);
    // The inline editor must show the text typed in the pane, which proves that both displays edit
    // the same note.
    EXPECT_EQ(view->fieldEditor()->string(), QStringLiteral("Book early"));
}

// Check Spelling from the menu, then the panel's own buttons.
TEST_F(MenuWalkTest, TheSpellingPanelCorrectsInTheCellAndIgnoresForThisDocumentOnly)
{
    platform::SpellChecker *checker = platform::SpellChecker::sharedSpellChecker();
    // A missing dictionary fails the test instead of skipping it, so the gap is noticed.
    if (!checker || !checker->isAvailable())
        FAIL() << "no en_US dictionary (hunspell-en-us)";
    CVOutline *o = doc->outline();
    CVItem *first = firstRow();
    CVItem *second = o->rootItem()->children().at(1).get();
    {
        // Undo registration is off only within this block, so the misspelled texts leave no undo
        // steps and the single undo further down meets the correction.
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        first->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("the quik fox"))), o->outlineColumn());
        second->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("a zorbl and a quik bird"))),
                                  o->outlineColumn());
    }
    enter(Moment::NothingSelected);
    auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
    platform::Menu *spelling = platform::MainMenu::menuWithIdentifier(mainWindow, QStringLiteral("Spelling"));
    ASSERT_NE(spelling, nullptr);
    spelling->update();
    platform::MenuItem *check = spelling->itemWithAction(QStringLiteral("checkSpelling:"));
    ASSERT_NE(check, nullptr);
    platform::SpellingPanel *panel = platform::SpellingPanel::sharedSpellingPanel();
    // Each check may open an editor in another cell, so the focus is moved to the current one
    // before the menu item is clicked. With no editor open, the focus stays where enter() put it.
    auto checkAgain = [&] {
        if (view->fieldEditor())
            platform::Application::shared()->setFocusWidgetOverride(view->fieldEditor());
        check->performClick();
        settle();
    };

    checkAgain();
    // Starting with nothing selected, the search finds the first row's word and opens that cell
    // for editing.
    ASSERT_EQ(panel->misspelledWord(), QStringLiteral("quik"));
    ASSERT_NE(view->fieldEditor(), nullptr);
    platform::Application::shared()->setFocusWidgetOverride(view->fieldEditor());
    panel->findChild<QLineEdit *>()->setText(QStringLiteral("quick"));
    // The correction goes to the focused text, so the override must name the open field editor
    // before this call. The replacement is taken from the panel's line edit filled in just above.
    panel->correct();
    settle();
    EXPECT_EQ(view->fieldEditor()->string(), QStringLiteral("the quick fox"));
    // Ending the edit puts the corrected text into the item, and one undo must then bring back the
    // whole old text.
    view->endEditing();
    EXPECT_EQ(first->stringValueForColumn(o->outlineColumn()), QStringLiteral("the quick fox"));
    doc->undoManager()->undo();
    EXPECT_EQ(first->stringValueForColumn(o->outlineColumn()), QStringLiteral("the quik fox")) << "one undo step";
    doc->undoManager()->redo();
    EXPECT_EQ(first->stringValueForColumn(o->outlineColumn()), QStringLiteral("the quick fox"));

    // Ignore passes over the word here, also after wrapping round.
    checkAgain();
    // The first row is now correct, so the search moves on to the second, where "zorbl" stands
    // before "quik".
    ASSERT_EQ(panel->misspelledWord(), QStringLiteral("zorbl"));
    platform::Application::shared()->setFocusWidgetOverride(view->fieldEditor());
    panel->ignore(); // finds the next one at once
    settle();
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("quik"));
    // The second row's "quik" is now the one misspelling left to report, so repeated checks wrap
    // round and pass "zorbl" again. Had the word not been remembered as ignored, one of them would
    // stop there.
    for (int i = 0; i < 3; ++i) {
        checkAgain();
        EXPECT_NE(panel->misspelledWord(), QStringLiteral("zorbl"));
    }

    // Another document still finds it.
    Ref<CVDocument> other = newDocument({QStringLiteral("zorbl")});
    other->makeWindowControllers();
    auto *otherWindow = dynamic_cast<CVDocumentWindowController *>(other->windowControllers().front().get());
    otherWindow->window()->show();
    settle();
    // Called on the second window directly, because the focus override still belongs to the first
    // window and a menu click would be routed from there.
    otherWindow->checkSpelling(nullptr);
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("zorbl"));
    other->close();
    settle();
}

} // namespace

namespace {

// Hovers of fixed rects over the outline view, as its rows make them.
class FixedHovers : public platform::RefCounted, public CVHoverTarget, public CVHoverProvider {
public:
    void hoverInvalidated(unsigned) override {}
    // Gives the same rect whatever the point is, so the caller must choose a point inside it: x
    // from 10 to 90, y from 10 to 30.
    Ref<CVHover> createHoverForPoint(const QPointF &) override
    {
        return CVHover::create(this, 1, view, QRectF(10, 10, 80, 20), Qt::ArrowCursor);
    }
    // Not owned, and to be set before the driver asks for a hover, since the hover is created on
    // this view.
    QWidget *view = nullptr;
};

// Paints the widget into an image and counts the pixels that are exactly pure red. Converting to
// RGB32 makes each pixel opaque, so it compares equal to qRgb, whose alpha is 255.
int redPixels(QWidget *widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                ++count;
    return count;
}

// Toggle Hover Debugging from the Diagnostics menu outlines the hover under
// the pointer in the real window, and the second toggle takes it away.
TEST_F(MenuWalkTest, HoverDebuggingFromTheDiagnosticsMenuOutlinesTheHover)
{
    // The flag is shared by the whole process, so the test first makes sure that it is off;
    // otherwise the first toggle would switch it off.
    ASSERT_FALSE(CVHoverDriver::debugHover());
    auto hovers = platform::make<FixedHovers>();
    hovers->view = view;
    // The point (20, 15) lies inside the fixed rect, so a hover is current before debugging is
    // switched on and there is something to outline.
    CVHoverDriver::shared().updateHoverFromPointInViewProvider(view, QPointF(20, 15), hovers.get());
    ASSERT_NE(CVHoverDriver::shared().currentHover(), nullptr);
    settle();
    // Red already painted in the view is counted first, so only the difference is put down to the
    // outline.
    const int before = redPixels(view);

    auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
    platform::Menu *diagnostics = platform::MainMenu::menuWithIdentifier(mainWindow, QStringLiteral("Diagnostics"));
    ASSERT_NE(diagnostics, nullptr);
    diagnostics->update();
    platform::MenuItem *toggle = diagnostics->itemWithAction(QStringLiteral("toggleHoverDebugging:"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isEnabled());

    // Has to be in place before the click, as the toggle writes its log line while it is handled.
    LogCapture log;
    toggle->performClick();
    settle();
    EXPECT_TRUE(CVHoverDriver::debugHover());
    EXPECT_TRUE(log.contains(QStringLiteral("CVDebugHover = 1")));
    // The rect is 80 wide and 20 high, so a single long edge already adds 80 red pixels; the bound
    // leaves room for how the rest of the outline is drawn.
    EXPECT_GE(redPixels(view), before + 80) << "the hover's rect is outlined";

    toggle->performClick();
    settle();
    EXPECT_FALSE(CVHoverDriver::debugHover());
    EXPECT_EQ(redPixels(view), before);
    // The shared driver outlives this test while the hover's provider and view do not, so the
    // hover is dropped before they go.
    CVHoverDriver::shared().invalidateHover();
}

} // namespace
