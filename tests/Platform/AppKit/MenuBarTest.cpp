/*
 * Tests menus from key equivalents up to live windows. A shared static description is set by the
 * fixture, each window builds its own menu bar from it, and delegates fill submenus as they open.
 * Shortcut tests type into real active windows and follow the key through validation to the
 * editor's handler or to a beep. The last test fills closed menus on behalf of a screen reader and
 * checks which item objects survive. Tests that set the application's main window clear it again
 * before their windows are destroyed.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/KeyEquivalent.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Responder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

using namespace platform;

namespace {

TEST(KeyEquivalent, OldModifiersAndKeysMapToLinuxShortcuts)
{
    struct Case {
        QString key;
        unsigned mask;
        QString expected;
    };
    // Command becomes Ctrl and the old Control becomes Meta. An upper-case letter implies Shift,
    // so "S" with Command alone gives Ctrl+Shift+S. Function keys count up from 0xF704: adding 4
    // gives F5. An empty key, or one of two characters, gives an empty sequence.
    const std::vector<Case> cases = {
        {"s", CommandKeyMask, "Ctrl+S"},
        {"S", CommandKeyMask, "Ctrl+Shift+S"},
        {"z", CommandKeyMask | ShiftKeyMask, "Ctrl+Shift+Z"},
        {"t", CommandKeyMask | AlternateKeyMask, "Ctrl+Alt+T"},
        {"t", ControlKeyMask, "Meta+T"},
        {QString(QChar(0x08)), CommandKeyMask, "Ctrl+Backspace"},
        {QString(QChar(0x7F)), 0, "Backspace"},
        {QString(QChar(0xF700)), CommandKeyMask | AlternateKeyMask, "Ctrl+Alt+Up"},
        {QString(QChar(0xF728)), 0, "Del"},
        {QString(QChar(0xF704 + 4)), 0, "F5"},
        {"\r", CommandKeyMask, "Ctrl+Return"},
        {"[", CommandKeyMask, "Ctrl+["},
        {"", CommandKeyMask, ""},
        {"ab", CommandKeyMask, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // PortableText keeps the key names independent of platform and language, so the expected
        // strings hold everywhere.
        EXPECT_EQ(keySequenceForKeyEquivalent(c.key, c.mask).toString(QKeySequence::PortableText), c.expected);
    }
}

// A text field that is also a responder: it handles doIt: and decides whether that item is
// enabled, leaving other items to the base class. Being a real line edit, it would also show a
// shortcut that slipped through as typed text.
class Editor : public QLineEdit, public Responder {
public:
    explicit Editor(QWidget *parent) : QLineEdit(parent)
    {
        addActionHandler(QStringLiteral("doIt:"), [this](QObject *) { ++done; });
    }
    bool validateMenuItem(MenuItem &item) override
    {
        if (item.action() == QLatin1String("doIt:"))
            return allowed;
        return Responder::validateMenuItem(item);
    }
    int done = 0;
    bool allowed = true;
};

// Rebuilds its menu on each call and numbers the title from the call count, so the title tells
// which fill made the item. Clearing first keeps repeated fills from piling up items.
class Filler : public MenuDelegate {
public:
    void menuNeedsUpdate(Menu &menu) override
    {
        ++calls;
        menu.removeAllItems();
        menu.addItem(QStringLiteral("Column %1").arg(calls), QStringLiteral("doIt:"));
    }
    int calls = 0;
};

// Sets up one Edit menu with a handled action, a separator, an action without a handler and a
// submenu filled by a delegate.
class MenuBarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto sorting = std::make_shared<MenuDescription>();
        sorting->title = QStringLiteral("Keep Sorted");
        sorting->identifier = QStringLiteral("keepSorted");
        // The description keeps a plain pointer to the fixture's filler, so it must be replaced
        // before the fixture goes away; TearDown does that.
        sorting->delegate = &filler;
        MenuItemDescription sortItem;
        sortItem.title = QStringLiteral("Keep Sorted");
        sortItem.submenu = sorting;
        MenuItemDescription doIt;
        doIt.title = QStringLiteral("Do It");
        doIt.action = QStringLiteral("doIt:");
        // No modifier mask is set, so the description's default applies; the tests below expect
        // Ctrl+K from it.
        doIt.keyEquivalent = QStringLiteral("k");
        doIt.identifier = QStringLiteral("doIt");
        MenuItemDescription nobody;
        nobody.title = QStringLiteral("Nobody");
        nobody.action = QStringLiteral("nobodyHandlesThis:");
        nobody.identifier = QStringLiteral("nobody");
        MenuDescription edit;
        edit.title = QStringLiteral("Edit");
        edit.identifier = QStringLiteral("edit");
        edit.items = {doIt, MenuItemDescription::separatorItem(), nobody, sortItem};
        MainMenu::setDescription({edit});
    }
    // The description is shared by the whole process. Emptying it keeps this menu, and its pointer
    // to the filler, from leaking into the next test.
    void TearDown() override { MainMenu::setDescription({}); }

    // The editor handed out is a child of the window, so the pointer is good only while the
    // returned window lives.
    std::unique_ptr<QMainWindow> makeWindow(Editor **editor)
    {
        auto window = std::make_unique<QMainWindow>();
        *editor = new Editor(window.get());
        window->setCentralWidget(*editor);
        MainMenu::installMenuBar(window.get());
        return window;
    }
    Filler filler;
};

// A mnemonic marks the first of its letters in the title and stays through retitles;
// the title's own ampersands stay text. A second key is a second shortcut.
TEST(MenuItemKeys, MnemonicsSurviveRetitlesAndSecondKeysAddAShortcut)
{
    struct Case {
        const char *title;
        char mnemonic;
        const char *text;
    };
    // The "Save & Close" case shows both uses of the ampersand: the title's own is doubled to stay
    // text, while a single one marks the C. In "Redo" there is no q, so the text stays unmarked.
    for (const Case &c : {Case{"Undo", 'U', "&Undo"}, Case{"Undo Typing", 'U', "&Undo Typing"},
                          Case{"Paste as Plain Text", 'x', "Paste as Plain Te&xt"},
                          Case{"Save & Close", 'C', "Save && &Close"}, Case{"Redo", 'q', "Redo"}}) {
        SCOPED_TRACE(c.title);
        MenuItem item(QStringLiteral("Title"), QStringLiteral("undo:"));
        // Set before the title, so the mark has to be worked out again for the new title.
        item.setMnemonic(QLatin1Char(c.mnemonic));
        item.setTitle(QString::fromLatin1(c.title));
        EXPECT_EQ(item.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(item.title(), QString::fromLatin1(c.title));
    }
    MenuItemDescription description;
    description.title = QStringLiteral("Move Up");
    description.action = QStringLiteral("reorganizeUp:");
    description.keyEquivalent = QString(QChar(0xF700));
    // The two keys differ only in their modifiers, Control against Shift, so the list below shows
    // that each key is paired with its own mask and that the order is kept.
    description.modifierMask = CommandKeyMask | ControlKeyMask;
    description.secondKeyEquivalent = QString(QChar(0xF700));
    description.secondModifierMask = CommandKeyMask | ShiftKeyMask;
    Menu menu(QStringLiteral("Outline"));
    MenuItem *item = MainMenu::buildItem(description, &menu);
    EXPECT_EQ(item->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Meta+Up")),
                                                      QKeySequence(QStringLiteral("Ctrl+Shift+Up"))}));
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Meta+Up"))) << "the menu shows the first";
}

TEST_F(MenuBarFixture, EachWindowBuildsItsOwnBarFromTheSharedDescription)
{
    Editor *e1 = nullptr, *e2 = nullptr;
    auto w1 = makeWindow(&e1);
    auto w2 = makeWindow(&e2);
    MenuItem *item1 = MainMenu::itemWithIdentifier(w1.get(), QStringLiteral("doIt"));
    MenuItem *item2 = MainMenu::itemWithIdentifier(w2.get(), QStringLiteral("doIt"));
    ASSERT_TRUE(item1 && item2);
    // Same identifier, different objects: a lookup goes by window, and changing one window's item
    // leaves the other's alone.
    EXPECT_NE(item1, item2);
    EXPECT_EQ(item1->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(w1->menuBar()->actions().size(), 1);

    // The delegate fills each window's copy as it opens.
    Menu *sorted = MainMenu::menuWithIdentifier(w1.get(), QStringLiteral("keepSorted"));
    ASSERT_NE(sorted, nullptr);
    // Emitting the signal stands in for opening the menu, without a popup on screen. Two openings
    // mean two fills, and the single item titled "Column 2" shows that the second replaced the
    // first. The other window's copy is not opened and adds no call.
    emit sorted->aboutToShow();
    emit sorted->aboutToShow();
    EXPECT_EQ(filler.calls, 2);
    ASSERT_EQ(sorted->numberOfItems(), 1);
    EXPECT_EQ(sorted->itemAtIndex(0)->title(), QStringLiteral("Column 2"));
}

TEST_F(MenuBarFixture, MenuValidatesAsItShowsAndShortcutsValidateBeforeTheyFire)
{
    Editor *editor = nullptr;
    auto window = makeWindow(&editor);
    window->show();
    window->activateWindow();
    // Qt matches shortcuts only for the active window, so the key clicks below would prove nothing
    // before this has succeeded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    editor->setFocus();
    Application::shared()->setMainWindow(window.get());

    Menu *edit = MainMenu::menuWithIdentifier(window.get(), QStringLiteral("edit"));
    MenuItem *doIt = MainMenu::itemWithIdentifier(window.get(), QStringLiteral("doIt"));
    MenuItem *nobody = MainMenu::itemWithIdentifier(window.get(), QStringLiteral("nobody"));
    editor->allowed = false;
    emit edit->aboutToShow();
    // The qualified call asks for Qt's own enabled state, which is what decides whether a
    // QAction's shortcut can fire.
    EXPECT_FALSE(doIt->QAction::isEnabled());
    EXPECT_FALSE(nobody->QAction::isEnabled()) << "an action nobody handles is disabled";
    // Closing enables the item again although the editor still refuses it. A disabled QAction
    // would swallow the shortcut before validation could run, and with it the beep checked below.
    emit edit->aboutToHide();
    EXPECT_TRUE(doIt->QAction::isEnabled()) << "a closed menu lets the shortcut through to validation";

    int beeps = 0;
    // The handler refers to a local counter, so the old one must be put back before this test
    // returns.
    auto old = setBeepHandler([&] { ++beeps; });
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(editor->done, 0) << "a disabled item's shortcut does nothing";
    EXPECT_EQ(beeps, 1);
    // Only the editor's answer changes between the two key presses; no menu is opened in between.
    // The second press succeeding shows that each one is validated afresh.
    editor->allowed = true;
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(editor->done, 1);
    EXPECT_TRUE(editor->text().isEmpty()) << "the shortcut is no typing";
    setBeepHandler(old);
    Application::shared()->setMainWindow(nullptr);
}

} // namespace

namespace {

TEST_F(MenuBarFixture, KeyEquivalentsTypedInAPanelReachTheMainWindowsMenu)
{
    Editor *editor = nullptr;
    auto window = makeWindow(&editor);
    // The panel has no parent, so it is a separate top-level window with no menu bar of its own.
    QWidget panel;
    auto *field = new QLineEdit(&panel);
    field->setText(QStringLiteral("panel text"));
    window->show();
    panel.show();
    // The panel will be the active window, so the main window has to be named here for its menu to
    // be found.
    Application::shared()->setMainWindow(window.get());
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    field->setFocus();

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(editor->done, 1);
    // The line edit handles Ctrl+A itself by selecting its text, and that must win over any
    // passing on to the main window.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("panel text")) << "what the panel's widget takes stays there";
    // No item in the description has this key, so it must run nothing: the count stays at 1 from
    // the first press.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(editor->done, 1);
    Application::shared()->setMainWindow(nullptr);
}

} // namespace

namespace {

// Fills two menus at once, as the sorting menus are filled.
class TwoMenuFiller : public MenuDelegate {
public:
    // Both menus must be set before the first fill, which uses them without a check.
    Menu *first = nullptr;
    Menu *second = nullptr;
    QStringList firstTitles;
    QStringList secondTitles;
    int fills = 0;
    // The argument is ignored: whichever menu asks, both are emptied and filled. The title lists
    // are reached by pointer, so a change made between fills is picked up by the next one.
    void menuNeedsUpdate(Menu &) override
    {
        ++fills;
        for (auto [menu, titles] : {std::pair{first, &firstTitles}, std::pair{second, &secondTitles}}) {
            menu->removeAllItems();
            for (const QString &title : *titles)
                menu->addItem(title, QStringLiteral("doNothing:"));
        }
    }
};

// Guarded pointers turn null when their action is deleted, so the list can tell later both which
// objects a menu held and whether they still exist.
QList<QPointer<QAction>> heldItems(const Menu &menu)
{
    QList<QPointer<QAction>> held;
    for (QAction *action : menu.actions())
        held.append(action);
    return held;
}

QStringList titlesOf(const Menu &menu)
{
    QStringList titles;
    for (MenuItem *item : menu.items())
        titles << item->title();
    return titles;
}

} // namespace

// A screen reader walking closed menus finds what they will show; asked again
// it holds the same items unless the fill changed them.
TEST(MenuForReader, ClosedMenusFillForAReaderAndKeepItemsThatComeOutTheSame)
{
    Menu keep(QStringLiteral("Keep Sorted"));
    Menu once(QStringLiteral("Sort Once"));
    TwoMenuFiller filler;
    filler.first = &keep;
    filler.second = &once;
    filler.firstTitles = {QStringLiteral("Task, A-Z"), QStringLiteral("Task, Z-A")};
    filler.secondTitles = {QStringLiteral("Due, Earliest to Latest")};
    // Both menus share one delegate, so filling either of them changes the other as well.
    keep.setDelegate(&filler);
    once.setDelegate(&filler);

    // One request reaches the delegate through the first menu only, yet both menus come out
    // filled.
    keep.fillForReader();
    EXPECT_EQ(titlesOf(keep), filler.firstTitles);
    EXPECT_EQ(titlesOf(once), filler.secondTitles) << "the menu filled with it";
    const QList<QPointer<QAction>> keepHeld = heldItems(keep);
    const QList<QPointer<QAction>> onceHeld = heldItems(once);

    // Asked again with nothing changed: the very same items, none about to go.
    keep.fillForReader();
    // Deletions put off with deleteLater() wait for the event loop, which does not run here.
    // Delivering them now makes an item that was due to go show up as a null pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The delegate did remove and add everything again, so equal pointers mean that the fill kept
    // the old objects when the outcome was the same.
    EXPECT_EQ(heldItems(keep), keepHeld);
    EXPECT_EQ(heldItems(once), onceHeld);
    for (const QPointer<QAction> &item : keepHeld + onceHeld)
        EXPECT_FALSE(item.isNull());

    // One menu's content changes: it gets the new items, the other keeps its own.
    filler.firstTitles = {QStringLiteral("Task, A-Z"), QStringLiteral("Effort, Lowest to Highest")};
    keep.fillForReader();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titlesOf(keep), filler.firstTitles);
    // All the old items go, even "Task, A-Z", whose title is in both lists: the menu is kept or
    // replaced as a whole, not item by item.
    for (const QPointer<QAction> &item : keepHeld)
        EXPECT_TRUE(item.isNull()) << "the replaced items are gone";
    EXPECT_EQ(heldItems(once), onceHeld);

    // While a menu the delegate fills is open, a closed one is left as it is.
    once.popup(QPoint(0, 0)); // fills both as it opens
    ASSERT_TRUE(once.isVisible());
    // Counted after the popup, whose own fill must not be mistaken for one made for the reader.
    const int fills = filler.fills;
    keep.fillForReader();
    EXPECT_EQ(filler.fills, fills);
    once.hide();
}
