// The small files kept besides documents (learned words, property lists):
// a writer killed at its last step leaves nothing that stays, and two
// processes learning words keep both.

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FolderContents.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <csignal>
#include <cstddef>
#include <functional>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The text at `address` in the traced child.
QByteArray stringIn(pid_t child, unsigned long long address)
{
    QByteArray text;
    for (int word = 0; word < 512; ++word) {
        errno = 0;
        const long bytes = ::ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void *>(address + word * sizeof(long)), nullptr);
        if (errno)
            break;
        const char *c = reinterpret_cast<const char *>(&bytes);
        for (size_t i = 0; i < sizeof(long); ++i) {
            if (!c[i])
                return text;
            text.append(c[i]);
        }
    }
    return text;
}

// Runs `write` in a child process that the kernel stops at each system call,
// and kills it (SIGKILL) the moment it asks to rename a file onto `target`:
// the last step of replacing a file whole. True when it was killed there.
bool killedAtRenameOnto(const QString &target, const std::function<void()> &write)
{
    const QByteArray wanted = QFile::encodeName(target);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        write();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return false;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool killed = false;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(static_cast<long>(signal))) != 0)
            break;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            break;
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs {};
        if (::ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0)
            break;
        QByteArray onto;
        if (regs.orig_rax == SYS_rename)
            onto = stringIn(child, regs.rsi);
        else if (regs.orig_rax == SYS_renameat || regs.orig_rax == SYS_renameat2)
            onto = stringIn(child, regs.r10);
        if (!onto.isEmpty() && onto == wanted) {
            ::kill(child, SIGKILL);
            killed = true;
            ::waitpid(child, &status, 0);
            break;
        }
    }
    if (!killed) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return killed;
}

struct KilledWriter {
    const char *name;
    const char *fileName;
    bool withoutUnnamedFiles; // as on a file system that refuses them
    // Writes the file once, with contents that differ for each `round`.
    std::function<void(const QString &path, int round)> write;
};

void writePropertyListOfRound(const QString &path, int round)
{
    PropertyListSerialization::writePropertyListToFile(QVariantMap{{QStringLiteral("round"), round}}, path,
                                                       PropertyListXMLFormat_v1_0);
}

void learnWordOfRound(const QString &path, int round)
{
    SpellChecker checker;
    checker.setPersonalWordListPath(path);
    checker.learnWord(QStringLiteral("Zorblex%1").arg(QChar(u'a' + round)));
}

const KilledWriter killedWriters[] = {
    {"PropertyList", "CVSyncState.plist", false, writePropertyListOfRound},
    {"PropertyListWithoutUnnamedFiles", "CVSyncState.plist", true, writePropertyListOfRound},
    {"LearnedWords", "learned-words.txt", false, learnWordOfRound},
    {"LearnedWordsWithoutUnnamedFiles", "learned-words.txt", true, learnWordOfRound},
};

class KilledSmallFileWrite : public ::testing::TestWithParam<KilledWriter> {};

} // namespace

// Killed as it puts the new file in place, a writer leaves the old file whole;
// whatever it left beside it is gone once the file is written again, so
// nothing piles up beside the user's files however often it happens.
TEST_P(KilledSmallFileWrite, LeavesTheOldFileAndNothingThatStays)
{
    const KilledWriter &writer = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(writer.fileName));
    writer.write(path, 0);
    const QByteArray before = contentsOf(path);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(everythingIn(dir.path()), std::string(writer.fileName));

    ASSERT_TRUE(killedAtRenameOnto(path, [&] {
        FileWrapper::setRefuseAnonymousFilesForTesting(writer.withoutUnnamedFiles);
        writer.write(path, 1);
    }));
    EXPECT_EQ(contentsOf(path), before);

    FileWrapper::setRefuseAnonymousFilesForTesting(writer.withoutUnnamedFiles);
    writer.write(path, 2);
    FileWrapper::setRefuseAnonymousFilesForTesting(false);
    EXPECT_NE(contentsOf(path), before);
    EXPECT_EQ(everythingIn(dir.path()), std::string(writer.fileName));
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledSmallFileWrite, ::testing::ValuesIn(killedWriters),
                         [](const auto &info) { return std::string(info.param.name); });

// Two Corvels have the list loaded; each learns a word, one after the other.
// The second's write keeps the first's word, and each takes the other's.
TEST(LearnedWords, TwoProcessesLearningWordsKeepBoth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("learned-words.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Corvelish\n");
    }
    struct Child {
        pid_t pid = -1;
        int go[2] {-1, -1};
        int told[2] {-1, -1};
    };
    Child children[2];
    const QString words[2] = {QStringLiteral("Quorbly"), QStringLiteral("Flimzet")};
    for (int i = 0; i < 2; ++i) {
        Child &c = children[i];
        ASSERT_EQ(::pipe(c.go), 0);
        ASSERT_EQ(::pipe(c.told), 0);
        c.pid = ::fork();
        ASSERT_GE(c.pid, 0);
        if (c.pid == 0) {
            SpellChecker checker;
            checker.setPersonalWordListPath(path);
            char byte = 'r';
            bool ok = ::write(c.told[1], &byte, 1) == 1;
            // Learn when told, then say what this process now knows.
            ok = ok && ::read(c.go[0], &byte, 1) == 1;
            checker.learnWord(words[i]);
            ok = ok && ::write(c.told[1], &byte, 1) == 1;
            ok = ok && ::read(c.go[0], &byte, 1) == 1;
            // The first learned before the second: it takes the second's word at its next change.
            if (i == 0)
                checker.learnWord(QStringLiteral("Trivvle"));
            const bool knowsBoth = checker.hasLearnedWord(words[0]) && checker.hasLearnedWord(words[1])
                                   && checker.hasLearnedWord(QStringLiteral("Corvelish"));
            ::_exit(ok ? (knowsBoth ? 0 : 3) : 2);
        }
    }
    char byte = 0;
    for (Child &c : children)
        ASSERT_EQ(::read(c.told[0], &byte, 1), 1) << "a child did not load the list";
    for (Child &c : children) {
        ASSERT_EQ(::write(c.go[1], "g", 1), 1);
        ASSERT_EQ(::read(c.told[0], &byte, 1), 1) << "a child did not learn its word";
    }
    {
        SpellChecker checker;
        checker.setPersonalWordListPath(path);
        EXPECT_TRUE(checker.hasLearnedWord(QStringLiteral("Corvelish")));
        EXPECT_TRUE(checker.hasLearnedWord(words[0]));
        EXPECT_TRUE(checker.hasLearnedWord(words[1]));
    }
    int statuses[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(::write(children[i].go[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(children[i].pid, &status, 0), children[i].pid);
        ASSERT_TRUE(WIFEXITED(status));
        statuses[i] = WEXITSTATUS(status);
    }
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
}
