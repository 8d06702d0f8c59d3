/*
 * Checks where Workspace sends a request to open or reveal something, with recording handlers in
 * place of the desktop. The fixture installs lambdas on the shared workspace that log each path or
 * URL they receive, and the tests compare those logs with the expected route. The handlers stay in
 * the shared object, so TearDown has to clear them after each test. The last test uses a D-Bus
 * session bus instead, with a fake file manager registered under the service name that the static
 * call looks for.
 */
#include "Platform/AppKit/Workspace.h"

#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

using namespace platform;

namespace {

class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"Plans.cv3", "photo.png"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ws->setOwnFileOpener([this](const QString &path) {
            if (!path.endsWith(QLatin1String(".cv3")))
                return false;
            opened << path;
            return true;
        });
        ws->setLauncher([this](const QUrl &url) {
            launched << url;
            return true;
        });
    }
    void TearDown() override
    {
        // The lambdas capture the fixture's this pointer, and the revealer refers to locals of a
        // test body, so none may stay on the shared workspace once the test is over.
        ws->setOwnFileOpener({});
        ws->setLauncher({});
        ws->setRevealer({});
    }
    QTemporaryDir dir;
    Workspace *ws = Workspace::sharedWorkspace();
    QStringList opened;
    QList<QUrl> launched;
};

TEST_F(WorkspaceFixture, OwnTypesOpenHereOthersThroughTheDesktop)
{
    EXPECT_TRUE(ws->openFile(dir.filePath(QStringLiteral("Plans.cv3"))));
    EXPECT_TRUE(ws->openFile(dir.filePath(QStringLiteral("photo.png"))));
    // The launcher would accept this path, so the false result has to come from openFile itself,
    // before any handler decides. The exact list compared below also shows that the launcher was
    // not called.
    EXPECT_FALSE(ws->openFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(ws->openFile(QString()));
    EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("Plans.cv3"))});
    EXPECT_EQ(launched, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("photo.png")))});
    launched.clear();
    EXPECT_TRUE(ws->openURL(QUrl(QStringLiteral("https://example.org/help"))));
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("https://example.org/help"))});
}

TEST_F(WorkspaceFixture, RevealAsksTheFileManagerElseOpensTheFolder)
{
    QStringList revealed;
    bool managerAnswers = true;
    ws->setRevealer([&](const QString &path) {
        revealed << path;
        return managerAnswers;
    });
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    EXPECT_TRUE(ws->selectFileInFileViewerRootedAtPath(photo, QString()));
    EXPECT_EQ(revealed, QStringList{photo});
    EXPECT_TRUE(launched.isEmpty());
    managerAnswers = false;
    EXPECT_TRUE(ws->selectFileInFileViewerRootedAtPath(photo, QString()));
    // With the file manager declining, the folder that holds the photo is launched, not the photo
    // itself.
    EXPECT_EQ(launched, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    launched.clear();
    EXPECT_FALSE(ws->selectFileInFileViewerRootedAtPath(dir.filePath(QStringLiteral("gone")), QString()));
    // With no file given, the root path is what gets opened. The log was cleared before the
    // missing file was tried, so its single entry also shows that "gone" launched nothing.
    EXPECT_TRUE(ws->selectFileInFileViewerRootedAtPath(QString(), dir.path()));
    EXPECT_EQ(launched, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

// A file manager on the tests' own session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown << uris;
        (void)startupId;
    }
};

TEST(WorkspaceDBus, ShowItemsReachesTheFileManagerWithAFileUri)
{
    // This comes before sessionBus(), because Qt opens that connection on first use and then keeps
    // it.
    if (!corvel::test::privateSessionBus().isValid())
        FAIL() << "no dbus-daemon";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("with space.txt"));
    EXPECT_FALSE(Workspace::showItemInFileManager(path)) << "no file manager on the bus";
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(Workspace::showItemInFileManager(path));
    // The space has to arrive as %20, hence the fully encoded form.
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

} // namespace

#include "WorkspaceTest.moc"
