#include "Platform/Foundation/LockedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

QStringList privateFolders(const QString &tmp)
{
    return QDir(tmp).entryList({QStringLiteral("Corvel-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The temporary folder is the test's own while it runs.
struct OwnTemporaryFolder {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("TMPDIR");
    OwnTemporaryFolder() { qputenv("TMPDIR", QFile::encodeName(dir.path())); }
    ~OwnTemporaryFolder()
    {
        LockedFolder::removePrivateTemporaryFolderAtEnding();
        if (previous.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    }
};

} // namespace

// A private copy sits in a folder of its own inside the process's private
// folder, which the ending removes with whatever is still in it. At a start,
// the folder a killed process left goes, while a running process's stays, and
// so does an older version's (no mark, a copy in it).
TEST(LockedFolder, PrivateCopiesGoAtTheEndingAndAfterAKillNeverWhileTheirProcessRuns)
{
    OwnTemporaryFolder tmp;
    ASSERT_TRUE(tmp.dir.isValid());
    const QString tmpPath = tmp.dir.path();

    const QString mine = LockedFolder::makePrivateTemporaryFolder();
    ASSERT_FALSE(mine.isEmpty());
    writeFile(mine + QStringLiteral("/clip.mov"), "movie");
    const QFileInfo own(QFileInfo(mine).path());
    EXPECT_EQ(own.path(), tmpPath);
    EXPECT_TRUE(own.fileName().startsWith(QLatin1String("Corvel-")));
    EXPECT_EQ(QFileInfo(mine).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(own.filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // A second copy shares the process's folder.
    const QString second = LockedFolder::makePrivateTemporaryFolder();
    EXPECT_EQ(QFileInfo(second).path(), own.filePath());
    EXPECT_NE(second, mine);

    QDir(tmpPath).mkdir(QStringLiteral("Corvel-Older1"));
    writeFile(tmpPath + QStringLiteral("/Corvel-Older1/card.vcf"), "BEGIN:VCARD");

    // Two other processes with copies of their own: one goes on running, one is killed.
    auto startChild = [&](pid_t *child) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        *child = ::fork();
        ASSERT_GE(*child, 0);
        if (*child == 0) {
            ::close(ready[0]);
            const QString folder = LockedFolder::makePrivateTemporaryFolder();
            QFile copy(folder + QStringLiteral("/copy"));
            const char made = !folder.isEmpty() && copy.open(QIODevice::WriteOnly) && copy.write("x") == 1;
            copy.close();
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &made, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char made = 0;
        ASSERT_EQ(::read(ready[0], &made, 1), 1);
        ::close(ready[0]);
        ASSERT_TRUE(made);
    };
    pid_t running = -1, killed = -1;
    startChild(&running);
    const QStringList withRunning = privateFolders(tmpPath);
    startChild(&killed);
    const QStringList withBoth = privateFolders(tmpPath);
    ASSERT_EQ(withBoth.size(), 4) << withBoth.join(u' ').toStdString();

    LockedFolder::removeDeadPrivateTemporaryFolders();
    EXPECT_EQ(privateFolders(tmpPath), withBoth) << "while they run, every process keeps its folder";

    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    LockedFolder::removeDeadPrivateTemporaryFolders();
    EXPECT_EQ(privateFolders(tmpPath), withRunning) << "the killed one's folder goes, and only that";
    EXPECT_TRUE(QFileInfo::exists(mine + QStringLiteral("/clip.mov")));
    EXPECT_TRUE(QFileInfo::exists(tmpPath + QStringLiteral("/Corvel-Older1/card.vcf")));

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    // The ending takes this process's folder with what is in it; a later copy makes a new one.
    LockedFolder::removePrivateTemporaryFolderAtEnding();
    EXPECT_FALSE(QFileInfo::exists(own.filePath()));
    const QString later = LockedFolder::makePrivateTemporaryFolder();
    ASSERT_FALSE(later.isEmpty());
    EXPECT_NE(QFileInfo(later).path(), own.filePath());
    LockedFolder::removePrivateTemporaryFolderAtEnding();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(later).path()));
}
