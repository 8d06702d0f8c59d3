/*
 * Checks what the application controller does over a session: which documents a launch reopens,
 * what a quit or a closed window leaves in that list, and how menus, templates and desktop actions
 * are served in between. The tests write user defaults and small files, call the controller, and
 * compare the open documents, the defaults and the recorded alerts with what is expected.
 * Defaults, the menu description and the panel and alert drivers belong to the whole process. A
 * test that replaces the menu description or a driver therefore puts it back when it is done.
 */
#include "ApplicationTestSupport.h"

#include "Application/CVAutosaveBackups.h"
#include "Application/CVController.h"
#include "Application/CVDocument.h"
#include "Application/CVLegacyUpgrade.h"
#include "Application/CVMainMenu.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>

using namespace apptest;

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// Gives queued work five chances to run, since closing, quitting and activating windows may finish
// in later events and not within the call itself.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Each test gets its own document controller and application controller. Other process-wide state
// can still carry over: a quit completed in one test, for example, stops saveOpenDocuments from
// refreshing the reopen list in later ones.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        documentController = installController();
        // These keys steer a launch. Removing them before the controller is made gives each test
        // the default values and not what the test before it stored.
        for (const char *key : {"CVDocumentsToOpenOnLaunch", "CVDocumentsToMiniaturizeOnLaunch",
                                "CVHighestBundleVersionRun", "CVReOpenOutlinesOnLaunch", "CVNewOutlineOnLaunch"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        controller = std::make_unique<CVController>();
    }
    void TearDown() override
    {
        // Runs while the controllers and the temporary directory still exist, as the members are
        // destroyed only after TearDown.
        CVController::closeAllDocuments();
        settle();
    }

    // Names without folders, in the order the document controller keeps its documents, which the
    // reopening tests read as the order of opening. An untitled document gives an empty string.
    QStringList openedNames() const
    {
        QStringList names;
        for (const auto &document : documentController->documents())
            names << QFileInfo(document->fileName()).fileName();
        return names;
    }

    // A bare pointer to the shared document controller. A test that installs another one has to
    // update it too, as the last test here does.
    CVDocumentController *documentController = nullptr;
    std::unique_ptr<CVController> controller;
    QTemporaryDir dir;
};

// The saved list runs from front to back and is opened in reverse, so that its first entry ends up
// on top: {A, B} opens B and then A. Only B is in the second list, so only its window is
// minimised.
TEST_F(ControllerTest, ReopeningOpensTheFrontDocumentLastAndMinimisesAsListed)
{
    const QString a = writeFile(dir.filePath("A.cv3"), "a");
    const QString b = writeFile(dir.filePath("B.cv3"), "b");
    defaults().setStringArrayForKey({a, b}, QStringLiteral("CVDocumentsToOpenOnLaunch"));
    defaults().setStringArrayForKey({b}, QStringLiteral("CVDocumentsToMiniaturizeOnLaunch"));
    controller->reopenDocumentsOfLastRun();
    EXPECT_EQ(openedNames(), (QStringList{"B.cv3", "A.cv3"}));
    platform::Document *docA = documentController->documentForFileName(a);
    platform::Document *docB = documentController->documentForFileName(b);
    ASSERT_TRUE(docA && docB);
    EXPECT_TRUE(docB->windowControllers().front()->window()->isMinimized());
    EXPECT_FALSE(docA->windowControllers().front()->window()->isMinimized());
}

TEST_F(ControllerTest, FailuresOnReopeningAreReportedOnceNamingTheFirst)
{
    LogCapture log;
    AlertRecorder alerts;
    // The installed document type fails to load these contents, unlike the plain "a" and "b" of
    // the test above.
    const QString a = writeFile(dir.filePath("A.cv3"), "bad a");
    const QString b = writeFile(dir.filePath("B.cv3"), "bad b");
    defaults().setStringArrayForKey({a, b}, QStringLiteral("CVDocumentsToOpenOnLaunch"));
    // The list is worked through from its end, so B.cv3 fails first and gives the alert its title.
    // A.cv3 is only counted, in the closing sentence about one other document.
    controller->reopenDocumentsOfLastRun();
    // Said in the user's words: which document, what happened, and that it is not tried again.
    ASSERT_EQ(alerts.titles, QStringList{QStringLiteral("The document \"B.cv3\" could not be reopened.")});
    EXPECT_EQ(alerts.windowTitles, QStringList{QStringLiteral("Error while loading")});
    const QString message = alerts.messages.first();
    EXPECT_TRUE(message.contains(QStringLiteral("Corvel no longer reopens it at launch."))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("It was in \"%1\".").arg(QDir::toNativeSeparators(dir.path()))))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("One other document of the last session could not be reopened either.")))
        << message.toStdString();
    // Raw exception text belongs in the log, where both failures leave a line, and none of these
    // fragments may reach the alert.
    for (const char *internal : {"exception", "Exception", "Cannot open file", "(null)"})
        EXPECT_FALSE(message.contains(QLatin1String(internal))) << message.toStdString();
    EXPECT_EQ(log.lines.filter(QStringLiteral("localException")).size(), 2);
    EXPECT_TRUE(documentController->documents().empty());
}

TEST_F(ControllerTest, UntitledDocumentAtLaunchFollowsThePreferencesAndTheReopenList)
{
    // An untitled document is wanted only if new outlines are on and reopening will bring nothing,
    // because it is off or its list is empty. So the same list gives true with reopening off and
    // false with it on. The listed path need not exist: the decision looks at the list and not at
    // the files.
    struct Case {
        bool newOutline, reopen;
        QStringList list;
        bool expected;
    } cases[] = {
        {false, false, {}, false},
        {false, true, {}, false},
        {true, false, {QStringLiteral("/x/A.cv3")}, true},
        {true, true, {QStringLiteral("/x/A.cv3")}, false},
        {true, true, {}, true},
    };
    for (const Case &c : cases) {
        defaults().setBoolForKey(c.newOutline, QStringLiteral("CVNewOutlineOnLaunch"));
        defaults().setBoolForKey(c.reopen, QStringLiteral("CVReOpenOutlinesOnLaunch"));
        defaults().setStringArrayForKey(c.list, QStringLiteral("CVDocumentsToOpenOnLaunch"));
        EXPECT_EQ(controller->applicationShouldOpenUntitledFile(), c.expected)
            << c.newOutline << c.reopen << c.list.size();
    }
}

// Follows two edited documents through a cancelled quit, a closed window and a quit that
// completes. During a quit the list has to hold still, because the review closes documents one by
// one; a cancelled quit has to lift that hold again.
TEST_F(ControllerTest, ACancelledQuitLetsTheListsFollowTheWindowsAgain)
{
    const QString a = writeFile(dir.filePath("A.cv3"), "a");
    const QString b = writeFile(dir.filePath("B.cv3"), "b");
    platform::Document *docA = documentController->openDocumentWithContentsOfFileDisplay(a, true);
    platform::Document *docB = documentController->openDocumentWithContentsOfFileDisplay(b, true);
    ASSERT_TRUE(docA && docB);
    // Both documents are marked as edited, so the quit has something to ask about and its question
    // can give the number 2.
    docA->updateChangeCount(platform::Document::ChangeDone);
    docB->updateChangeCount(platform::Document::ChangeDone);
    CVController::saveOpenDocuments();
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 2);

    AlertRecorder alerts;
    alerts.answer = platform::Alert::OtherReturn; // Cancel
    controller->terminate(nullptr);
    settle();
    EXPECT_EQ(documentController->documents().size(), 2u);
    // The question says how many; "Quit" names the window only.
    ASSERT_FALSE(alerts.titles.isEmpty());
    EXPECT_EQ(alerts.titles.first(),
              QStringLiteral("You have 2 documents with unsaved changes. Do you want to review these changes before quitting?"));
    EXPECT_EQ(alerts.windowTitles.first(), QStringLiteral("Quit"));

    // Not quitting after all: a close now shrinks the lists, as before the quit (after a
    // crash the next start must not reopen what the person closed).
    docB->close();
    CVController::saveOpenDocuments();
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 1);

    // A quit that completes writes what was open when it began, not what the review closed.
    alerts.answer = platform::Alert::AlternateReturn; // Don't Save
    controller->terminate(nullptr);
    settle();
    const QStringList reopened = defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch"));
    // A.cv3 alone: B had been closed before this quit began, and A's closing during the review
    // does not count.
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_TRUE(reopened.first().endsWith(QStringLiteral("A.cv3"))) << reopened.first().toStdString();
}

// Closing the last window quits; the outline the person closed is not reopened next time
// (after a close taken back it still is), while a quit reopens what was open at it.
TEST_F(ControllerTest, TheLastWindowClosedLeavesItsOutlineOutOfTheReopenList)
{
    // The answer is what the recorder gives to the save question, and the last field says whether
    // both the list entry and the open document should survive. The unedited case asks no
    // question, so its answer is never used.
    struct Case {
        const char *name;
        bool edited;
        int answer;
        bool reopened;
    };
    for (const Case &c : {Case{"cancelled", true, platform::Alert::OtherReturn, true},
                          Case{"not saved", true, platform::Alert::AlternateReturn, false},
                          Case{"unedited", false, platform::Alert::DefaultReturn, false}}) {
        SCOPED_TRACE(c.name);
        const QString a = writeFile(dir.filePath(QStringLiteral("%1.cv3").arg(QLatin1String(c.name))), "a");
        platform::Document *document = documentController->openDocumentWithContentsOfFileDisplay(a, true);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->windowControllers().size(), 1u);
        if (c.edited)
            document->updateChangeCount(platform::Document::ChangeDone);
        // Writes the list directly, because an earlier test's completed quit may have stopped
        // saveOpenDocuments from refreshing it.
        CVController::_setDocumentsToOpenOnLaunch({document});
        ASSERT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 1);

        AlertRecorder alerts;
        alerts.answer = c.answer;
        // A strong reference keeps the window controller alive through its own close, even after
        // the document has let go of it.
        const platform::Ref<platform::WindowController> window = document->windowControllers().front();
        window->performClose(nullptr);
        settle();
        EXPECT_EQ(alerts.titles.size(), c.edited ? 1 : 0);
        const QStringList reopened = defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch"));
        EXPECT_EQ(reopened.size(), c.reopened ? 1 : 0) << reopened.join(u',').toStdString();
        EXPECT_EQ(documentController->documents().size(), c.reopened ? 1u : 0u);
        // The cancelled case leaves an edited document open. Discarding its edits closes it
        // without a question, so the next case starts with no documents.
        CVController::closeAllDocuments(CVController::Closing::DiscardUnreviewedEdits);
        settle();
    }
}

// The running version 3.0.1 is newer than the stored 3.0.0, so the first launch records 3.0.1. At
// the second launch the two are equal, and no further document may appear.
TEST_F(ControllerTest, ReleaseNotesShowOncePerNewVersion)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0.1"));
    defaults().setStringForKey(QStringLiteral("3.0.0"), QStringLiteral("CVHighestBundleVersionRun"));
    // With reopening off, documents from an earlier session cannot blur the count.
    defaults().setBoolForKey(false, QStringLiteral("CVReOpenOutlinesOnLaunch"));
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("CVHighestBundleVersionRun")), QStringLiteral("3.0.1"));
    // The first launch's own count is the baseline, so the test does not depend on how many
    // documents that launch opens.
    const size_t afterFirst = documentController->documents().size();
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(documentController->documents().size(), afterFirst);
}

// Only the two templates that share the name Report get their folder added; the unique names stay
// bare. The order ignores case, which is why agenda comes before Default.
TEST_F(ControllerTest, TemplatesWithOneNameAreToldApartByTheirFolders)
{
    const QString personal = documentController->personalTemplatesFolderPathCreateIfNecessary(true);
    // This folder is not part of the fixture's temporary directory, so it is emptied before and
    // after; templates left in it would show up in a later run's menu.
    QDir(personal).removeRecursively();
    writeFile(personal + "/Report.cv3template", "one");
    writeFile(personal + "/Team/Report.cv3template", "two");
    writeFile(personal + "/agenda.cv3template", "three");
    platform::Menu menu;
    controller->updateDocumentTemplateMenu(menu);
    QStringList titles;
    for (platform::MenuItem *item : menu.items())
        titles << item->title();
    // U+2014, the dash between a template's name and its folder, is given by its code point so
    // that the source file's encoding does not matter.
    const QString dash = QString(QChar(0x2014));
    // The built-in Default is listed while the user has none of their own.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("agenda"), QStringLiteral("Default"),
                                   QStringLiteral("Report %1 %2").arg(dash, personal),
                                   QStringLiteral("Report %1 %2").arg(dash, personal + "/Team")}));

    // Choosing one opens an untitled copy of it.
    documentController->setShouldCreateUI(false);
    controller->newFromTemplate(menu.items().at(0));
    ASSERT_EQ(documentController->documents().size(), 1u);
    // With no file name the new document is not tied to the template, so an ordinary save cannot
    // overwrite it.
    EXPECT_TRUE(documentController->documents().front()->fileName().isEmpty());
    QDir(personal).removeRecursively();
}

// Both keys begin with "NSWindow Frame", but only the one where a space and a name follow, with
// four numbers as its value, is to go. Matching the bare prefix would remove both.
TEST_F(ControllerTest, OnlyWindowSizeDefaultsAreForgotten)
{
    defaults().setStringForKey(QStringLiteral("1 2 3 4"), QStringLiteral("NSWindow Frame Plans"));
    defaults().setStringForKey(QStringLiteral("keep"), QStringLiteral("NSWindow FrameX"));
    controller->removeDocumentWindowSizeDefaults(nullptr);
    EXPECT_FALSE(defaults().hasUserValue(QStringLiteral("NSWindow Frame Plans")));
    EXPECT_TRUE(defaults().hasUserValue(QStringLiteral("NSWindow FrameX")));
}

// Whichever of the two menus opens, the filler has to be called once with both, in the fixed order
// of keep-sorted and then sort-once.
TEST_F(ControllerTest, TheSortingMenusAreFilledAsEitherOpens)
{
    // Each open menu is a popup window of its own; the sorting menus are
    // found in the document window whose menu bar holds it.
    const QList<platform::MenuDescription> before = platform::MainMenu::description();
    platform::MainMenu::setDescription(CVMainMenu::description(controller.get()));
    QMainWindow window;
    platform::MainMenu::installMenuBar(&window);
    // The menus are looked up through the window that holds the menu bar, so the pair the filler
    // receives can be compared with exactly these two objects.
    platform::Menu *keepSorted = platform::MainMenu::menuWithIdentifier(&window, QString::fromLatin1(CVMainMenu::KeepSortedMenu));
    platform::Menu *sortOnce = platform::MainMenu::menuWithIdentifier(&window, QString::fromLatin1(CVMainMenu::SortOnceMenu));
    ASSERT_TRUE(keepSorted && sortOnce);
    QList<std::pair<platform::Menu *, platform::Menu *>> filled;
    controller->setSortingMenuFiller([&](platform::Menu &k, platform::Menu &s) {
        filled.append(std::make_pair(&k, &s));
        return true;
    });
    for (platform::Menu *opening : {keepSorted, sortOnce}) {
        SCOPED_TRACE(opening->objectName().toStdString());
        filled.clear();
        controller->menuNeedsUpdate(*opening);
        ASSERT_EQ(filled.size(), 1);
        EXPECT_EQ(filled[0], std::make_pair(keepSorted, sortOnce));
    }
    // The filler refers to a local list and the description was made for this fixture's
    // controller, so both are withdrawn before the test ends.
    controller->setSortingMenuFiller(nullptr);
    platform::MainMenu::setDescription(before);
}

TEST_F(ControllerTest, ALocaleChangeIsRelayed)
{
    int posted = 0;
    // The handler counts in a local variable, so the observer has to be removed before the test
    // returns.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, CVLocaleSettingsChangedNotificationName, nullptr, [&](const platform::Notification &) { ++posted; });
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers at once and not through the queue, so the count can be read straight
    // away. A count of two would mean that the change was relayed twice.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(posted, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A reopen entry that failed stayed in the list, and the start that followed
// exited without a window: every later start did the same.
TEST_F(ControllerTest, AReopenEntryThatFailsIsReportedOnceAndDropped)
{
    const QString good = writeFile(dir.filePath("Good.cv3"), "good");
    const QString gone = dir.filePath("Gone.cv3");
    // The missing file is put in both lists, because a failed entry has to leave the minimise list
    // as well as the reopen list.
    defaults().setStringArrayForKey({gone, good}, QStringLiteral("CVDocumentsToOpenOnLaunch"));
    defaults().setStringArrayForKey({gone}, QStringLiteral("CVDocumentsToMiniaturizeOnLaunch"));
    {
        AlertRecorder alerts;
        controller->reopenDocumentsOfLastRun();
        EXPECT_EQ(alerts.windowTitles, QStringList{QStringLiteral("Error while loading")});
        ASSERT_EQ(alerts.messages.size(), 1);
        EXPECT_TRUE(alerts.messages.first().startsWith(QStringLiteral("The file does not exist.")))
            << alerts.messages.first().toStdString();
    }
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")), QStringList{good});
    EXPECT_TRUE(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToMiniaturizeOnLaunch")).isEmpty());
    // Closes Good.cv3, so that the second round has to open it again from the shortened list and
    // does not merely find it open.
    CVController::closeAllDocuments();
    AlertRecorder again;
    controller->reopenDocumentsOfLastRun();
    EXPECT_TRUE(again.titles.isEmpty());
    EXPECT_EQ(openedNames(), QStringList{"Good.cv3"});
}

// Whatever the preferences and whatever failed, a launch ends with a window
// (with the shipped release notes alone, an outline of the user's too).
TEST_F(ControllerTest, ALaunchAlwaysEndsWithADocumentWindow)
{
    const QString chosen = writeFile(dir.filePath("Chosen.cv3"), "chosen");
    // The shipped file is looked up as a resource, so that the case uses the very path of the real
    // release notes and not a copy.
    const QString releaseNotes = platform::Bundle::pathForResourceOfType(QStringLiteral("help/Release Notes"), QStringLiteral("cv3"));
    ASSERT_FALSE(releaseNotes.isEmpty());
    // In these cases the open panel comes up only where new outlines are off and nothing was
    // reopened. Cancelling it still leads to an untitled document, so no case ends without a
    // window.
    struct Case {
        const char *name;
        bool newOutline;
        QStringList reopenList;
        bool filesGiven;
        bool releaseNotesShown;
        QStringList panelChoice;
        int panelsExpected;
        QStringList expected; // file names of the documents with windows ("" untitled)
    } cases[] = {
        {"reopen entry missing", true, {dir.filePath("Missing.cv3")}, false, false, {}, 0, {""}},
        {"no new outline, nothing to reopen, panel cancelled", false, {}, false, false, {}, 1, {""}},
        {"no new outline, a file chosen in the panel", false, {}, false, false, {chosen}, 1, {"Chosen.cv3"}},
        {"first start: release notes", true, {}, false, true, {}, 0, {"Release Notes.cv3", ""}},
        {"a file on the command line failed", true, {}, true, false, {}, 0, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setBoolForKey(c.newOutline, QStringLiteral("CVNewOutlineOnLaunch"));
        defaults().setBoolForKey(true, QStringLiteral("CVReOpenOutlinesOnLaunch"));
        defaults().setStringArrayForKey(c.reopenList, QStringLiteral("CVDocumentsToOpenOnLaunch"));
        int panels = 0;
        // Answers the panel in place of a person and counts how often it appears: an empty choice
        // means Cancel, otherwise the listed files are accepted.
        platform::Panel::setDriver([&](platform::Panel &) -> std::optional<platform::Panel::Answer> {
            ++panels;
            if (c.panelChoice.isEmpty())
                return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
            return platform::Panel::Answer{platform::Panel::OKButton, c.panelChoice, {}};
        });
        AlertRecorder alerts;
        controller->reopenDocumentsOfLastRun();
        // Opens the notes by hand, so that the next call meets a window that is not the user's own
        // outline and still has to add an untitled one.
        if (c.releaseNotesShown)
            documentController->openDocumentWithContentsOfFileDisplay(releaseNotes, true);
        controller->openDocumentWindowIfNoneAfterLaunch(c.filesGiven);
        platform::Panel::setDriver(nullptr);
        EXPECT_EQ(panels, c.panelsExpected);
        // Documents without a window are left out, since they would give the person nothing to
        // see.
        QStringList withWindows;
        for (const auto &document : documentController->documents())
            if (!document->windowControllers().empty())
                withWindows << QFileInfo(document->fileName()).fileName();
        EXPECT_EQ(withWindows, c.expected);
        CVController::closeAllDocuments();
    }
}

// A desktop action ran whatever the responder chain had, enabled or not.
TEST_F(ControllerTest, DesktopActionsRunOnlyWhatTheMenusOfferAndEnable)
{
    const QList<platform::MenuDescription> before = platform::MainMenu::description();
    // The installed menus decide what an action may do, so the full description is needed here. An
    // item that is offered but disabled gives NotAvailable, an action found in no menu gives
    // Unknown, and an enabled item is performed.
    platform::MainMenu::setDescription(CVMainMenu::description(controller.get()));
    documentController->setShouldCreateUI(false);
    // Nothing is edited: Save All is offered but disabled.
    EXPECT_EQ(controller->performDesktopAction(QStringLiteral("saveAllDocuments:")),
              CVController::DesktopActionOutcome::NotAvailable);
    // Answered by a responder, but in no menu.
    EXPECT_EQ(controller->performDesktopAction(QStringLiteral("removeDocumentWindowSizeDefaults:")),
              CVController::DesktopActionOutcome::Unknown);
    EXPECT_EQ(controller->performDesktopAction(QStringLiteral("noSuchAction:")), CVController::DesktopActionOutcome::Unknown);
    EXPECT_EQ(controller->performDesktopAction(QString()), CVController::DesktopActionOutcome::Unknown);
    EXPECT_EQ(controller->performDesktopAction(QStringLiteral("newDocument:")), CVController::DesktopActionOutcome::Performed);
    // One document shows that the last call ran, and that none of the refused ones had made a
    // document.
    EXPECT_EQ(documentController->documents().size(), 1u);
    platform::MainMenu::setDescription(before);
}

// File > Open Recent listed nothing but Clear Menu.
TEST_F(ControllerTest, OpenRecentListsTheRecentFilesThatStillExist)
{
    const QString a = writeFile(dir.filePath("A.cv3"), "a");
    const QString b = writeFile(dir.filePath("B.cv3"), "b");
    const QString gone = dir.filePath("Gone.cv3");
    // The recent list is kept in the defaults and could still hold files from earlier tests.
    documentController->clearRecentDocuments(nullptr);
    // Noted from oldest to newest, so the menu has to show B above A. Gone.cv3 was never written
    // and has to be left out although it was noted.
    for (const QString &path : {gone, a, b})
        documentController->noteNewRecentDocumentFileName(path);
    platform::Menu menu;
    // The controller recognises a menu by its object name, so this bare menu takes on the
    // identifier of the real one.
    menu.setObjectName(QString::fromLatin1(CVMainMenu::OpenRecentMenu));
    controller->menuNeedsUpdate(menu);
    QStringList titles;
    for (platform::MenuItem *item : menu.items())
        titles << (item->isSeparator() ? QStringLiteral("-") : item->title());
    EXPECT_EQ(titles, (QStringList{"B.cv3", "A.cv3", "-", "Clear Menu"}));

    documentController->setShouldCreateUI(false);
    // Sends the action as a click on the second item, A.cv3, would: with the item's own action and
    // target, and the item itself as the sender.
    ASSERT_TRUE(platform::Application::shared()->sendActionToFrom(menu.items().at(1)->action(), menu.items().at(1)->target(),
                                                                  menu.items().at(1)));
    EXPECT_EQ(openedNames(), QStringList{"A.cv3"});
    // Opening made A the most recent; the list is kept in the defaults.
    EXPECT_EQ(documentController->recentDocumentFileNames().value(0), a);

    // Without a target the action is looked up among the responders, as for a menu item that names
    // none.
    ASSERT_TRUE(platform::Application::shared()->sendActionToFrom(QStringLiteral("clearRecentDocuments:"), nullptr, nullptr));
    controller->menuNeedsUpdate(menu);
    // The separator has to go as well: with no files above it there is nothing to set apart.
    ASSERT_EQ(menu.items().size(), 1);
    EXPECT_EQ(menu.items().at(0)->title(), QStringLiteral("Clear Menu"));
}

// Looks at the menu's description and not at a built menu bar, so it checks that the commands are
// present, not that they are enabled.
TEST_F(ControllerTest, TheFileMenuOffersTheTemplateCommands)
{
    QStringList actions;
    for (const platform::MenuDescription &menu : CVMainMenu::description(controller.get()))
        if (menu.identifier == QLatin1String("File"))
            for (const platform::MenuItemDescription &item : menu.items)
                actions << item.action;
    EXPECT_TRUE(actions.contains(QStringLiteral("saveDocumentAsTemplate:")));
    EXPECT_TRUE(actions.contains(QStringLiteral("openDefaultTemplate:")));
}

// Activation was never recorded: the reopen list and the front document after
// a restart followed the order documents were opened in.
TEST_F(ControllerTest, TheReopenListFollowsTheOrderWindowsWereLastInFront)
{
    QStringList paths;
    QList<QWidget *> windows;
    for (const char *name : {"A.cv3", "B.cv3", "C.cv3"}) {
        paths << writeFile(dir.filePath(QString::fromLatin1(name)), "x");
        platform::Document *document = documentController->openDocumentWithContentsOfFileDisplay(paths.last(), true);
        ASSERT_TRUE(document);
        windows << document->windowControllers().front()->window();
    }
    // C is brought forward first and then A. The latest comes first, so the order has to be A, C,
    // B, with B last because it was not activated again.
    for (QWidget *window : {windows[2], windows[0]}) {
        window->activateWindow();
        settle();
        // activateWindow is only a request that the window system may leave unanswered, so the
        // main window is also set directly.
        platform::Application::shared()->setMainWindow(window);
    }
    QStringList order;
    for (platform::Document *document : documentController->documentsInZOrder())
        order << QFileInfo(document->fileName()).fileName();
    EXPECT_EQ(order, (QStringList{"A.cv3", "C.cv3", "B.cv3"}));
    // What saveOpenDocuments writes (an earlier test's quit has stopped its refreshes).
    CVController::_setDocumentsToOpenOnLaunch(documentController->documentsInZOrder());
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")),
              (QStringList{paths[0], paths[2], paths[1]}));
}

// Declining a question on the way (Cancel at the upgrade question or after a
// backup that does not load) is no read error: the entry stays in the list
// for the next start and nothing more is said.
TEST_F(ControllerTest, ADeclinedQuestionWhileReopeningKeepsTheEntryAndSaysNothingMore)
{
    // Replaces the fixture's document controller with one that makes real CVDocuments, because the
    // questions tested here arise while such documents load. The fixture's pointer is moved along,
    // so the checks below look at the controller in use.
    auto *outlines = new CVDocumentController;
    outlines->registerDocumentTypes([] { return platform::Ref<platform::Document>(platform::make<CVDocument>()); });
    outlines->setShouldCreateUI(false);
    platform::DocumentController::setShared(outlines);
    documentController = outlines;
    CVDocument::setLegacyUpgradeHook(CVLegacyUpgrade::askAndUpgrade);
    CVDocument::setPromptOnFileFormatUpgrade(true);
    // Keeps the backups inside the temporary directory and away from those of real documents.
    CVAutosaveBackups::setDirectoryForTesting(dir.filePath(QStringLiteral("autosave")));
    // The variable has to be set in the test's environment. Without it the fixture's path would
    // begin at the root directory, and the assertion on opening it would end the test.
    const QString source = qEnvironmentVariable("CORVEL_SOURCE_DIR");

    QFile legacyFixture(source + QStringLiteral("/tests/Compatibility/fixtures/version5.plist"));
    ASSERT_TRUE(legacyFixture.open(QIODevice::ReadOnly));
    const QString legacy = writeFile(dir.filePath("Old.cv2"), legacyFixture.readAll());
    const QString backedUp = dir.filePath("Backed.cv3");
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("/tests/Interface/fixtures/sample.cv3"), backedUp));
    {
        // Qt sets a file's time only through an open file.
        QFile file(backedUp);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Putting the file an hour into the past makes the backup written next clearly newer,
        // however coarse the file system's times are.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // This backup can be written but not loaded as an outline, which is what brings up the second
    // question.
    const auto broken = platform::FileWrapper::createRegularFileWithContents("not an outline");
    ASSERT_TRUE(CVAutosaveBackups::writeBackup(backedUp, broken.get()));
    ASSERT_TRUE(CVAutosaveBackups::hasBackupNewerThanFile(backedUp));

    struct Case {
        QString file;
        QList<int> answers; // in the order the questions come
        QString lastQuestion;
    };
    // The old file gets one question, which is cancelled. For the other, the first answer accepts
    // the backup, and the second declines what is offered once that backup has failed to load.
    const Case cases[] = {
        {legacy, {platform::Alert::OtherReturn}, QStringLiteral("Upgrade \"Old.cv2\" to the Corvel 3 file format?")},
        {backedUp, {platform::Alert::DefaultReturn, platform::Alert::AlternateReturn},
         QStringLiteral("Unable to load the document \"Backed.cv3\" from its backup.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QStringList list{c.file};
        defaults().setStringArrayForKey(list, QStringLiteral("CVDocumentsToOpenOnLaunch"));
        QStringList asked;
        QList<int> answers = c.answers;
        // Each question needs an answer of its own here, so a driver hands them out in order and
        // notes the titles. An unforeseen question gets the default answer, as takeFirst must not
        // be called on an empty list, and then shows up as a wrong last title.
        const platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
            asked << alert.title();
            return answers.isEmpty() ? platform::Alert::DefaultReturn : answers.takeFirst();
        });
        controller->reopenDocumentsOfLastRun();
        // Put back before the checks: the driver refers to locals of this loop, and a failing
        // ASSERT would return with it still installed.
        platform::Alert::setDriver(previous);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.last(), c.lastQuestion) << asked.join(u'|').toStdString();
        EXPECT_TRUE(answers.isEmpty()) << "every question was asked";
        EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")), list);
        EXPECT_TRUE(documentController->documents().empty());
    }
    // The files themselves are as they were.
    EXPECT_TRUE(QFileInfo(legacy).isFile());
    // The cancelled upgrade must not have left a file with the new extension beside the old one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Old.cv3")));
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(backedUp));
    // The hook and the backup directory are static settings that would otherwise reach later
    // tests, the directory pointing into a folder already deleted.
    CVDocument::setLegacyUpgradeHook(nullptr);
    CVAutosaveBackups::setDirectoryForTesting(QString());
}

} // namespace
