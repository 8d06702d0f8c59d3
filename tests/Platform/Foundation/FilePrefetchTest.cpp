// A file named at launch is read while the application starts; the file
// wrapper that reads it later takes those bytes only while the file is still
// the one that was read.
#include "Platform/Foundation/FilePrefetch.h"
#include "Platform/Foundation/FileWrapper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// The period of 251 is prime and fits no block size, so a shifted or swapped block would show.
// Patterns from different seeds differ at every position.
QByteArray pattern(char seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + (i % 251));
    return bytes;
}

// Truncates and rewrites the same file rather than putting a new one in its place, which is how
// the tests change a file without replacing it.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A modification time of its own, so a change within the clock's grain still shows.
void touchLater(const QString &path)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // utimensat() sets both times, so the access time is handed back as it was.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QByteArray readThroughWrapper(const QString &path)
{
    Ref<FileWrapper> wrapper = FileWrapper::createWithPath(path);
    EXPECT_TRUE(wrapper);
    return wrapper ? wrapper->regularFileContents() : QByteArray();
}

class FilePrefetchTest : public ::testing::Test {
protected:
    // Pending reads are shared by the whole process. They are dropped here, while the temporary
    // folder still exists, so none reaches the next test.
    void TearDown() override { FilePrefetch::discardAll(); }
    QString path(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FilePrefetchTest, TheWrapperTakesTheBytesOfAnUnchangedFileOnce)
{
    const QString file = path("large.cv3");
    // 3 MiB, above the 1 MiB from which this test asks for a file to be read ahead.
    const QByteArray bytes = pattern('a', 3 << 20);
    write(file, bytes);
    FilePrefetch::start(file, 1 << 20);
    ASSERT_TRUE(FilePrefetch::isPending(file));
    // Named another way, it is the same file.
    EXPECT_TRUE(FilePrefetch::isPending(QDir(dir.path()).filePath(QStringLiteral("./large.cv3"))));
    EXPECT_EQ(readThroughWrapper(file), bytes);
    // Taking the bytes uses them up; the second read goes to the disk and must give the same.
    EXPECT_FALSE(FilePrefetch::isPending(file));
    EXPECT_EQ(readThroughWrapper(file), bytes);
}

// Whenever the change comes (during the read or after it), the wrapper gets the file as it is now.
TEST_F(FilePrefetchTest, AFileChangedSinceItsReadIsReadAgain)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> change;
        QByteArray now;
    };
    const QByteArray before = pattern('a', 2 << 20);
    // Same length as the first contents, so the size alone cannot reveal the change.
    const QByteArray sameSize = pattern('k', 2 << 20);
    const QByteArray grown = before + pattern('z', 4096);
    const QByteArray shrunk = before.left(1 << 20);
    const QString other = path("other");
    const Case cases[] = {
        {"rewritten in place, same size",
         [&](const QString &p) {
             write(p, sameSize);
             touchLater(p);
         },
         sameSize},
        {"grown", [&](const QString &p) { write(p, grown); }, grown},
        {"truncated", [&](const QString &p) { write(p, shrunk); }, shrunk},
        {"replaced by another file",
         [&](const QString &p) {
             // The rename puts a different file of equal size under the old name, so only its
             // identity or times can give it away.
             write(other, sameSize);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(p).constData()), 0);
         },
         sameSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("changing.cv3");
        write(file, before);
        FilePrefetch::start(file, 1);
        ASSERT_TRUE(FilePrefetch::isPending(file));
        // Gives the background read time to get going or finish; the result must be the same
        // wherever the change falls.
        QThread::msleep(50);
        c.change(file);
        EXPECT_EQ(readThroughWrapper(file), c.now);
        EXPECT_FALSE(FilePrefetch::isPending(file));
    }
}

TEST_F(FilePrefetchTest, SmallFilesFoldersAndDroppedReadsAreLeftToTheWrapper)
{
    const QString small = path("small.cv3");
    write(small, "<outline/>");
    // The file has 10 bytes, far under the 1 MiB asked for, so no read begins.
    FilePrefetch::start(small, 1 << 20);
    EXPECT_FALSE(FilePrefetch::isPending(small));
    // A threshold of 0 rules out size as the reason the folder is turned away.
    FilePrefetch::start(dir.path(), 0);
    EXPECT_FALSE(FilePrefetch::isPending(dir.path()));
    FilePrefetch::start(path("missing.cv3"), 0);
    EXPECT_FALSE(FilePrefetch::isPending(path("missing.cv3")));

    const QString large = path("large.cv3");
    const QByteArray bytes = pattern('c', 2 << 20);
    write(large, bytes);
    FilePrefetch::start(large, 1 << 20);
    ASSERT_TRUE(FilePrefetch::isPending(large));
    // The read may still be running. Dropping it must leave nothing pending, and the wrapper then
    // reads the file itself.
    FilePrefetch::discardAll();
    EXPECT_FALSE(FilePrefetch::isPending(large));
    EXPECT_EQ(readThroughWrapper(small), QByteArray("<outline/>"));
    EXPECT_EQ(readThroughWrapper(large), bytes);
}
