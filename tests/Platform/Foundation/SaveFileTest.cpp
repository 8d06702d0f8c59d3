#include "Platform/Foundation/SaveFile.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FolderContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

class SaveFileRoads : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FileWrapper::setRefuseAnonymousFilesForTesting(GetParam());
    }
    void TearDown() override { FileWrapper::setRefuseAnonymousFilesForTesting(false); }
    QTemporaryDir dir;
};

} // namespace

// A replaced file keeps its permissions, a link at the path stays a link with
// the bytes going where it points, and a file we may not change stays as it is.
TEST_P(SaveFileRoads, ReplacesAsASavedFileWould)
{
    const QString path = dir.filePath(QStringLiteral("words.txt"));
    ASSERT_TRUE(SaveFile::writeFile(path, "one\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(SaveFile::writeFile(path, "two\n"));
    EXPECT_EQ(contentsOf(path), "two\n");
    EXPECT_EQ(modeOf(path) & 07777, 0640u);

    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(SaveFile::writeFile(link, "three\n"));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(contentsOf(path), "three\n");

    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0440), 0);
        QString error;
        EXPECT_FALSE(SaveFile::writeFile(path, "four\n", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(contentsOf(path), "three\n");
    }
    EXPECT_EQ(everythingIn(dir.path()), "link.txt, words.txt");
}

// A write given up leaves the old file and nothing else; a write still under
// way in another writer keeps what it has beside the file while another
// writer replaces it, and then puts its own in place.
TEST_P(SaveFileRoads, LeavesNothingAndTakesNothingFromALiveWriter)
{
    const QString path = dir.filePath(QStringLiteral("index"));
    ASSERT_TRUE(SaveFile::writeFile(path, "old"));
    {
        SaveFile abandoned(path);
        ASSERT_TRUE(abandoned.open());
        ASSERT_TRUE(abandoned.write("half"));
    }
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(everythingIn(dir.path()), "index");

    SaveFile slow(path);
    ASSERT_TRUE(slow.open());
    ASSERT_TRUE(slow.write("slow"));
    ASSERT_TRUE(SaveFile::writeFile(path, "quick"));
    EXPECT_EQ(contentsOf(path), "quick");
    ASSERT_TRUE(slow.commit()) << qPrintable(slow.errorString());
    EXPECT_EQ(contentsOf(path), "slow");
    EXPECT_EQ(everythingIn(dir.path()), "index");
}

INSTANTIATE_TEST_SUITE_P(Roads, SaveFileRoads, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "NamedBeside" : "Unnamed"; });
