/*
 * Drives the font, colour, spelling and exception panels and checks what arrives in the document
 * window behind them. The fixture shows one real window whose text widget has focus and makes it
 * the main window. The tests then work a panel or menu item, and the action travels through the
 * shared Application to that widget, which records it for the test to read. Managers and panels
 * are shared and outlive a test, so the targets, hooks and checkers lent to them are taken back.
 */
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/ExceptionPanel.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/AppKit/FontPanel.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SpellChecker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

// A document window's text: it holds fonts and a colour and answers the
// panels' actions as a text view would.
class TextLike : public QWidget, public Responder {
public:
    TextLike()
    {
        addActionHandler(QStringLiteral("changeFont:"), [this](QObject *sender) {
            fontSender = sender;
            // Each font is converted by itself and in place. The manager holds a change and not a
            // finished font, so 12-point sans and 18-point serif can both turn bold while keeping
            // their own family and size.
            for (QFont &f : fonts)
                f = FontManager::sharedFontManager()->convertFont(f);
        });
        addActionHandler(QStringLiteral("changeColor:"), [this](QObject *sender) {
            if (auto *panel = qobject_cast<ColorPanel *>(sender))
                colors << panel->color();
        });
        for (const char *action : {"checkSpelling:", "ignoreSpelling:", "changeSpelling:"}) {
            // The lambda keeps the pointer after the loop has ended, which works because it points
            // at a string literal.
            addActionHandler(QString::fromLatin1(action), [this, action](QObject *sender) {
                SpellingPanel *panel = SpellingPanel::fromSender(sender);
                // Stores action and panel text as one entry, such as "changeSpelling: hello", so
                // order and word are checked together; "?" marks a sender that leads to no panel.
                spelling << QStringLiteral("%1 %2").arg(QString::fromLatin1(action),
                                                        panel ? panel->stringValue() : QStringLiteral("?"));
            });
        }
        setFocusPolicy(Qt::StrongFocus);
    }
    QList<QFont> fonts;
    QList<QColor> colors;
    QStringList spelling;
    QObject *fontSender = nullptr;
};

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // The window is shown and activated with no controller registered; the controller and the
        // main window are then set by hand, so each test starts from the same pair.
        Application::shared()->setResponderForWindow(&window, nullptr);
        window.show();
        window.activateWindow();
        // Activation takes time in the window system, and the tests rely on focus being here. A
        // failed ASSERT in SetUp makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
        Application::shared()->setResponderForWindow(&window, &controller);
        Application::shared()->setMainWindow(&window);
    }
    // The shared Application outlives the fixture, so it must let go of window before the fixture
    // destroys it.
    void TearDown() override { Application::shared()->setMainWindow(nullptr); }

    // Declared before window, and so destroyed after it: the controller registered for the window
    // outlives the window.
    Responder controller;
    TextLike window;
};

// Finds the list by its content: the first list view under the dialog with the exact text "Bold"
// in column 0. Returns null when no list has such a row, so the caller has to check before using
// the result.
QListView *styleList(QFontDialog *dialog)
{
    // The dialog's lists are family, style and size; the style list offers "Bold".
    for (QListView *list : dialog->findChildren<QListView *>()) {
        const QAbstractItemModel *model = list->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == QLatin1String("Bold"))
                return list;
        }
    }
    return nullptr;
}

TEST_F(PanelFixture, BoldFromTheFontPanelChangesOnlyTheWeightInTheFirstResponder)
{
    const QFont sans(QStringLiteral("DejaVu Sans"), 12);
    const QFont serif(QStringLiteral("DejaVu Serif"), 18);
    window.fonts = {sans, serif};
    FontManager *manager = FontManager::sharedFontManager();
    manager->setSelectedFontIsMultiple(sans, true);
    manager->orderFrontFontPanel();
    FontPanel *panel = manager->fontPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    EXPECT_TRUE(window.fonts == (QList<QFont>{sans, serif})) << "showing the selection sends nothing";

    QListView *styles = styleList(panel);
    ASSERT_NE(styles, nullptr);
    for (int row = 0; row < styles->model()->rowCount(); ++row) {
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        const QModelIndex index = styles->model()->index(row, 0);
        if (index.data().toString() == QLatin1String("Bold"))
            QTest::mouseClick(styles->viewport(), Qt::LeftButton, {}, styles->visualRect(index).center());
    }
    // The panel's choice comes by way of the manager, which is therefore the sender, and the
    // handler asks the same manager to convert its fonts.
    EXPECT_EQ(window.fontSender, manager);
    ASSERT_EQ(window.fonts.size(), 2);
    const QFont &bold = window.fonts[0];
    EXPECT_EQ(bold.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.italic());
    EXPECT_EQ(bold.pointSizeF(), 12);
    // QFontInfo describes the font that was matched, QFont the one requested, so this needs DejaVu
    // Sans with a Bold style to be installed.
    EXPECT_EQ(QFontInfo(bold).styleName(), QStringLiteral("Bold"));
    EXPECT_EQ(window.fonts[1].family(), QStringLiteral("DejaVu Serif")) << "a second font keeps its family";
    EXPECT_EQ(window.fonts[1].pointSizeF(), 18) << "and its size";
    EXPECT_TRUE(window.fonts[1].bold());
    panel->hide();
}

TEST_F(PanelFixture, FontMenuItemsSendTheirChangeThroughTheManager)
{
    struct Case {
        const char *action;
        int tag;
        QFont before;
        std::function<bool(const QFont &)> check;
    };
    const QFont sans(QStringLiteral("DejaVu Sans"), 12);
    QFont boldItalic = sans;
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    // One action serves several changes and the tag picks among them. From 12 points, size up
    // gives 13 and size down 11. The boldItalic cases show that taking away one trait leaves the
    // other alone.
    const std::vector<Case> cases = {
        {"addFontTrait:", ItalicFontMask, sans, [](const QFont &f) { return f.italic() && !f.bold(); }},
        {"addFontTrait:", BoldFontMask, sans, [](const QFont &f) { return f.bold(); }},
        {"addFontTrait:", UnboldFontMask, boldItalic, [](const QFont &f) { return !f.bold() && f.italic(); }},
        {"removeFontTrait:", ItalicFontMask, boldItalic, [](const QFont &f) { return f.bold() && !f.italic(); }},
        {"modifyFont:", FontManager::SizeUpFontAction, sans, [](const QFont &f) { return f.pointSizeF() == 13; }},
        {"modifyFont:", FontManager::SizeDownFontAction, sans, [](const QFont &f) { return f.pointSizeF() == 11; }},
        {"modifyFont:", FontManager::HeavierFontAction, sans, [](const QFont &f) { return f.weight() == QFont::Medium; }},
    };
    FontManager::sharedFontManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.tag));
        window.fonts = {c.before};
        Menu menu;
        MenuItem *item = menu.addItem(QStringLiteral("Item"), QString::fromLatin1(c.action));
        item->setTag(c.tag);
        menu.update();
        EXPECT_TRUE(item->isEnabled()) << "the font manager answers at the end of the chain";
        item->trigger();
        EXPECT_TRUE(c.check(window.fonts[0]));
        // The manager converts only while it is sending a change. Once trigger has returned,
        // convertFont gives its argument back as it was.
        EXPECT_EQ(FontManager::sharedFontManager()->convertFont(sans), sans) << "outside a change nothing converts";
    }
}

TEST_F(PanelFixture, BoldAndItalicItemsShowTheSelectedFont)
{
    QFont bold(QStringLiteral("DejaVu Sans"), 12);
    bold.setBold(true);
    struct Case {
        QFont font;
        bool multiple;
        ControlState boldState;
        ControlState italicState;
    };
    // The second case differs from the first in the multiple flag alone: a bold font among several
    // gives Mixed instead of On. Italic stays Off there, as the font given is not italic.
    for (const Case &c : {Case{bold, false, ControlState::On, ControlState::Off},
                          Case{bold, true, ControlState::Mixed, ControlState::Off},
                          Case{QFont(QStringLiteral("DejaVu Sans"), 12), false, ControlState::Off, ControlState::Off}}) {
        FontManager::sharedFontManager()->setSelectedFontIsMultiple(c.font, c.multiple);
        Menu menu;
        MenuItem *boldItem = menu.addItem(QStringLiteral("Bold"), QStringLiteral("addFontTrait:"));
        boldItem->setTag(BoldFontMask);
        MenuItem *italicItem = menu.addItem(QStringLiteral("Italic"), QStringLiteral("addFontTrait:"));
        italicItem->setTag(ItalicFontMask);
        menu.update();
        EXPECT_EQ(boldItem->state(), c.boldState);
        EXPECT_EQ(italicItem->state(), c.italicState);
        EXPECT_TRUE(boldItem->isEnabled());
    }
    // The manager is shared, so the selection is emptied for whatever runs next.
    FontManager::sharedFontManager()->setSelectedFontIsMultiple(QFont(), false);
}

TEST_F(PanelFixture, ChosenColourReachesChangeColorOrTheTarget)
{
    ColorPanel *panel = ColorPanel::sharedColorPanel();
    panel->orderFront();
    EXPECT_TRUE(panel->showsAlpha());
    panel->setColor(Qt::red);
    EXPECT_TRUE(window.colors.isEmpty()) << "showing a colour sends nothing";
    panel->setCurrentColor(QColor(0, 0, 255, 128)); // what the panel's own controls do
    EXPECT_TRUE(window.colors.isEmpty()) << "sent on the next pass, once";
    // Delivery waits for the event loop: nothing has arrived before this line, and one action has
    // after it, with alpha 128 intact.
    QCoreApplication::processEvents();
    ASSERT_EQ(window.colors.size(), 1);
    EXPECT_EQ(window.colors[0], QColor(0, 0, 255, 128));

    TextLike well;
    panel->setTarget(&well);
    panel->setCurrentColor(Qt::green);
    QCoreApplication::processEvents();
    EXPECT_EQ(well.colors, QList<QColor>{QColor(Qt::green)});
    EXPECT_EQ(window.colors.size(), 1) << "a target takes the colour alone";
    // The panel is shared and well is a local, so the target must be cleared before the test ends.
    panel->setTarget(nullptr);
    panel->hide();
}

TEST_F(PanelFixture, OpacityResetAsksTheHookAboutPatternColours)
{
    ColorPanel *panel = ColorPanel::sharedColorPanel();
    // resetOpacity goes ahead when the hook answers true; this hook refuses while the panel holds
    // a pattern.
    ColorPanel::setResetOpacityHook([](const ColorPanel &p) { return !p.isPatternColor(); });
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(QColor(10, 20, 30, 100));
    panel->setColor(QColor(10, 20, 30, 100));
    panel->setPatternImage(tile);
    EXPECT_EQ(panel->brush().textureImage(), tile);
    panel->resetOpacity();
    EXPECT_EQ(panel->color().alpha(), 100) << "a pattern colour keeps its opacity";
    EXPECT_TRUE(panel->isPatternColor());
    // Setting a plain colour drops the pattern, so the hook now agrees and the reset takes alpha
    // from 100 to 255.
    panel->setColor(QColor(10, 20, 30, 100));
    EXPECT_FALSE(panel->isPatternColor());
    panel->resetOpacity();
    EXPECT_EQ(panel->color().alpha(), 255);
    // The hook is static and would otherwise stay in force for later tests.
    ColorPanel::setResetOpacityHook({});
}

TEST_F(PanelFixture, SpellingPanelSendsItsActionsToTheDocumentBehindIt)
{
    QTemporaryDir dir;
    // A two-word dictionary is written here so the guesses do not depend on what is installed. The
    // 2 at the head of the .dic data is its word count, and TRY lists letters to use in forming
    // guesses, among them the l that helo lacks.
    for (const auto &[name, data] : {std::pair{"xx_TEST.aff", QByteArray("SET UTF-8\nTRY elohw\n")},
                                     std::pair{"xx_TEST.dic", QByteArray("2\nhello\nworld\n")}}) {
        // f closes at the end of each pass, which flushes the data before the checker reads it.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    SpellChecker checker(QStringList{dir.path()});
    ASSERT_TRUE(checker.setLanguage(QStringLiteral("xx_TEST")));
    // Keeps the learned word in the temporary folder, away from the user's own list.
    checker.setPersonalWordListPath(dir.filePath(QStringLiteral("words")));
    SpellingPanel *panel = SpellingPanel::sharedSpellingPanel();
    panel->setSpellChecker(&checker);
    panel->show();

    panel->updateSpellingPanelWithMisspelledWord(QStringLiteral("helo"));
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("helo"));
    ASSERT_TRUE(panel->guesses().contains(QStringLiteral("hello")));
    auto *list = panel->findChild<QListWidget *>();
    list->setCurrentRow(int(panel->guesses().indexOf(QStringLiteral("hello"))));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("correct")), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("ignore")), Qt::LeftButton);
    EXPECT_FALSE(checker.hasLearnedWord(QStringLiteral("helo")));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("learn")), Qt::LeftButton);
    EXPECT_TRUE(checker.hasLearnedWord(QStringLiteral("helo")));
    // The actions carry the panel's text, by now the chosen guess hello, while the word learned is
    // the misspelled helo. No checkSpelling: stands between the first two entries: correcting a
    // word does not itself ask for the next one.
    EXPECT_EQ(window.spelling, (QStringList{"changeSpelling: hello", "ignoreSpelling: hello", "checkSpelling: hello",
                                            "checkSpelling: hello"}));

    panel->updateSpellingPanelWithMisspelledWord(QString());
    EXPECT_TRUE(panel->guesses().isEmpty()) << "nothing found leaves the panel empty";
    window.spelling.clear();
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("correct")), Qt::LeftButton);
    EXPECT_TRUE(window.spelling.isEmpty()) << "no word, nothing to correct";
    // The shared panel points at checker, a local, so it is detached before checker is destroyed.
    panel->setSpellChecker(nullptr);
    panel->hide();
}

TEST_F(PanelFixture, ExceptionAtTheActionBoundaryShowsThePanelOverTheMainWindow)
{
    class Failing : public Responder {
    public:
        Failing()
        {
            // The handler throws instead of returning, and the exception has to end inside
            // sendActionToFrom; the test does not catch it.
            addActionHandler(QStringLiteral("fail:"), [](QObject *) {
                Exception::raise(Exception::RangeException, QStringLiteral("index 7 beyond bounds"));
            });
        }
    } failing;
    EXPECT_EQ(ExceptionPanel::currentRunExceptionPanel(), nullptr);
    Application::shared()->sendActionToFrom(QStringLiteral("fail:"), &failing, nullptr);
    ExceptionPanel *panel = ExceptionPanel::currentRunExceptionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->exceptionName(), Exception::RangeException);
    EXPECT_EQ(panel->exceptionReason(), QStringLiteral("index 7 beyond bounds"));
    // The parent is the main window set in SetUp, and window modality blocks that window without
    // blocking unrelated ones.
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    auto *button = panel->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Continue"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ExceptionPanel::currentRunExceptionPanel(), nullptr);
}

} // namespace
