#include "ApplicationTestSupport.h"

#include "Application/CVController.h"
#include "Application/CVMainMenu.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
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

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        documentController = installController();
        for (const char *key : {"CVDocumentsToOpenOnLaunch", "CVDocumentsToMiniaturizeOnLaunch",
                                "CVHighestBundleVersionRun", "CVReOpenOutlinesOnLaunch", "CVNewOutlineOnLaunch"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        controller = std::make_unique<CVController>();
    }
    void TearDown() override
    {
        CVController::closeAllDocuments();
        settle();
    }

    QStringList openedNames() const
    {
        QStringList names;
        for (const auto &document : documentController->documents())
            names << QFileInfo(document->fileName()).fileName();
        return names;
    }

    CVDocumentController *documentController = nullptr;
    std::unique_ptr<CVController> controller;
    QTemporaryDir dir;
};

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
    const QString a = writeFile(dir.filePath("A.cv3"), "bad a");
    const QString b = writeFile(dir.filePath("B.cv3"), "bad b");
    defaults().setStringArrayForKey({a, b}, QStringLiteral("CVDocumentsToOpenOnLaunch"));
    controller->reopenDocumentsOfLastRun();
    ASSERT_EQ(alerts.titles, QStringList{QStringLiteral("Error while loading")});
    EXPECT_TRUE(alerts.messages.first().endsWith(QStringLiteral("while loading file ") + b)) << alerts.messages.first().toStdString();
    EXPECT_EQ(log.lines.filter(QStringLiteral("localException")).size(), 2);
    EXPECT_TRUE(documentController->documents().empty());
}

TEST_F(ControllerTest, UntitledDocumentAtLaunchFollowsThePreferencesAndTheReopenList)
{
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

TEST_F(ControllerTest, ACancelledQuitKeepsTheListsUntilAQuitCompletes)
{
    const QString a = writeFile(dir.filePath("A.cv3"), "a");
    const QString b = writeFile(dir.filePath("B.cv3"), "b");
    platform::Document *docA = documentController->openDocumentWithContentsOfFileDisplay(a, true);
    platform::Document *docB = documentController->openDocumentWithContentsOfFileDisplay(b, true);
    ASSERT_TRUE(docA && docB);
    docA->updateChangeCount(platform::Document::ChangeDone);
    docB->updateChangeCount(platform::Document::ChangeDone);
    CVController::saveOpenDocuments();
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 2);

    AlertRecorder alerts;
    alerts.answer = platform::Alert::OtherReturn; // Cancel
    controller->terminate(nullptr);
    settle();
    EXPECT_EQ(documentController->documents().size(), 2u);
    EXPECT_FALSE(alerts.titles.isEmpty());

    // Closing one now does not shrink the lists: termination has begun.
    docB->close();
    CVController::saveOpenDocuments();
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 2);

    // A quit that completes writes what was open when it began.
    alerts.answer = platform::Alert::AlternateReturn; // Don't Save
    controller->terminate(nullptr);
    settle();
    EXPECT_EQ(defaults().stringArrayForKey(QStringLiteral("CVDocumentsToOpenOnLaunch")).size(), 1);
}

TEST_F(ControllerTest, ReleaseNotesShowOncePerNewVersion)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0.1"));
    defaults().setStringForKey(QStringLiteral("3.0.0"), QStringLiteral("CVHighestBundleVersionRun"));
    defaults().setBoolForKey(false, QStringLiteral("CVReOpenOutlinesOnLaunch"));
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("CVHighestBundleVersionRun")), QStringLiteral("3.0.1"));
    const size_t afterFirst = documentController->documents().size();
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(documentController->documents().size(), afterFirst);
}

TEST_F(ControllerTest, TemplatesWithOneNameAreToldApartByTheirFolders)
{
    const QString personal = documentController->personalTemplatesFolderPathCreateIfNecessary(true);
    QDir(personal).removeRecursively();
    writeFile(personal + "/Report.cv3template", "one");
    writeFile(personal + "/Team/Report.cv3template", "two");
    writeFile(personal + "/agenda.cv3template", "three");
    platform::Menu menu;
    controller->updateDocumentTemplateMenu(menu);
    QStringList titles;
    for (platform::MenuItem *item : menu.items())
        titles << item->title();
    const QString dash = QString(QChar(0x2014));
    // The built-in Default is listed while the user has none of their own.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("agenda"), QStringLiteral("Default"),
                                   QStringLiteral("Report %1 %2").arg(dash, personal),
                                   QStringLiteral("Report %1 %2").arg(dash, personal + "/Team")}));

    // Choosing one opens an untitled copy of it.
    documentController->setShouldCreateUI(false);
    controller->newFromTemplate(menu.items().at(0));
    ASSERT_EQ(documentController->documents().size(), 1u);
    EXPECT_TRUE(documentController->documents().front()->fileName().isEmpty());
    QDir(personal).removeRecursively();
}

TEST_F(ControllerTest, OnlyWindowSizeDefaultsAreForgotten)
{
    defaults().setStringForKey(QStringLiteral("1 2 3 4"), QStringLiteral("NSWindow Frame Plans"));
    defaults().setStringForKey(QStringLiteral("keep"), QStringLiteral("NSWindow FrameX"));
    controller->removeDocumentWindowSizeDefaults(nullptr);
    EXPECT_FALSE(defaults().hasUserValue(QStringLiteral("NSWindow Frame Plans")));
    EXPECT_TRUE(defaults().hasUserValue(QStringLiteral("NSWindow FrameX")));
}

TEST_F(ControllerTest, TheSortingMenusAreFilledAsEitherOpens)
{
    // Each open menu is a popup window of its own; the sorting menus are
    // found in the document window whose menu bar holds it.
    const QList<platform::MenuDescription> before = platform::MainMenu::description();
    platform::MainMenu::setDescription(CVMainMenu::description(controller.get()));
    QMainWindow window;
    platform::MainMenu::installMenuBar(&window);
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
    controller->setSortingMenuFiller(nullptr);
    platform::MainMenu::setDescription(before);
}

TEST_F(ControllerTest, ALocaleChangeIsRelayed)
{
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, CVLocaleSettingsChangedNotificationName, nullptr, [&](const platform::Notification &) { ++posted; });
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(posted, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
