/*
 * Checks wrappers for files, folders and links as they are written to disk, read back lazily and
 * packed into bytes, and above all what stands at a path after a save that succeeds, is refused,
 * fails or is killed. file() and samplePackage() build the trees, expectSameTree() compares them,
 * and entries() shows whether scratch was left beside the target. rename, mkdtemp, flock and rmdir
 * are defined here for the whole process, so that a forked child can stop at a chosen instant.
 * Hooks, checks and failure switches are process-wide too, so a test that sets a lasting one puts
 * it back. The ownership tests need root.
 */
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FileWriteFailure.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <grp.h>
#include <fcntl.h>
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/file.h>
#include <sys/syscall.h>

using namespace platform;

namespace {

// Set in a forked saver, to kill it at one instant of its save: as its new
// file is renamed onto this path; once it has locked the scratch folder it
// made, before marking it; or as it removes that folder, emptied.
QByteArray g_stopAtRenameOnto;
bool g_stopOnceLocked = false;
bool g_stopAtRemoval = false;
// Path of the last folder made through mkdtemp() in a process that is to stop; flock() and rmdir()
// recognise the folder by it. It stays empty in the test process itself.
QByteArray g_folderMade;
// Null in the test process, where the four functions below then do just their ordinary work. A
// child points it at a function that reports and never returns.
void (*g_stopHere)() = nullptr;

} // namespace

// Every rename, folder made, lock and folder removed of the process comes
// here first (the library's and Qt's alike).
extern "C" int rename(const char *from, const char *to)
{
    if (g_stopHere && !g_stopAtRenameOnto.isEmpty() && g_stopAtRenameOnto == to)
        g_stopHere();
    // Goes through renameat(), since calling rename() here would call this function again.
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

// Does the whole job of the library function, so that the name of the new folder is known here.
// The caller's pattern must end in six characters to be replaced, and they are overwritten in
// place.
extern "C" char *mkdtemp(char *pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (char *x = pattern + std::strlen(pattern) - 6; *x; ++x)
            *x = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[QRandomGenerator::system()->bounded(52)];
        // Making the folder is also the test whether the name is free. EEXIST leads to another
        // try, up to 100; any other error goes back to the caller with errno as it was set.
        if (::mkdirat(AT_FDCWD, pattern, 0700) == 0) {
            if (g_stopHere)
                g_folderMade = pattern;
            return pattern;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

extern "C" int flock(int fd, int operation)
{
    // Asks the kernel directly, because the name flock now means this function.
    const int result = static_cast<int>(::syscall(SYS_flock, fd, operation));
    // Comes after the lock was granted, so a child stopped here goes on holding it.
    if (result == 0 && g_stopHere && g_stopOnceLocked && !g_folderMade.isEmpty()) {
        char path[4096] = {};
        // A lock call has only a descriptor, so the path is read from its link under /proc.
        // readlink() adds no terminator, hence the length kept in n.
        const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path - 1);
        // The kernel gives the resolved path, so this matches only if the folder was made under a
        // path without links in it.
        if (n > 0 && g_folderMade == QByteArray(path, n))
            g_stopHere();
    }
    return result;
}

extern "C" int rmdir(const char *path)
{
    // Stops before the removal, so the emptied folder is still there when the child is killed.
    if (g_stopHere && g_stopAtRemoval && !g_folderMade.isEmpty() && g_folderMade == path)
        g_stopHere();
    return ::unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
}

namespace {

// Packs four characters with the first in the highest byte: "TEXT" becomes 0x54455854. The array
// bound of 5 admits only literals of four characters and their terminator, and the uchar casts
// keep a high byte from spreading its sign bit.
constexpr quint32 code(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | quint32(uchar(s[3]));
}

Ref<FileWrapper> file(const QByteArray &contents, const QString &name)
{
    auto w = FileWrapper::createRegularFileWithContents(contents);
    w->setPreferredFilename(name);
    return w;
}

// contents.xml, images/{a.png, deeper/b.txt}, link -> contents.xml
Ref<FileWrapper> samplePackage()
{
    // The root gets no preferred name: a save names it after the path it is written to.
    auto root = FileWrapper::createDirectoryWithFileWrappers();
    auto index = file("<outline/>", QStringLiteral("contents.xml"));
    index->setFileAttributes({{FileWrapper::FilePosixPermissions, 0640},
                              {FileWrapper::FileHFSTypeCode, code("TEXT")},
                              {FileWrapper::FileHFSCreatorCode, code("CVL3")}});
    root->addFileWrapper(index.get());
    auto images = FileWrapper::createDirectoryWithFileWrappers();
    images->setPreferredFilename(QStringLiteral("images"));
    // The length is spelled out because the bytes contain a NUL, at which a plain literal would
    // end.
    images->addFileWrapper(file(QByteArray("\x89PNG\0\1\2", 7), QStringLiteral("a.png")).get());
    auto deeper = FileWrapper::createDirectoryWithFileWrappers();
    deeper->setPreferredFilename(QStringLiteral("deeper"));
    deeper->addFileWrapper(file("nested text", QStringLiteral("b.txt")).get());
    images->addFileWrapper(deeper.get());
    root->addFileWrapper(images.get());
    // The destination is relative and kept as text, so it stays right wherever the package is
    // written.
    auto link = FileWrapper::createSymbolicLinkWithDestination(QStringLiteral("contents.xml"));
    link->setPreferredFilename(QStringLiteral("link"));
    root->addFileWrapper(link.get());
    return root;
}

// Compares structure, contents, link destinations and permissions.
void expectSameTree(const FileWrapper &a, const FileWrapper &b, const QString &where = QStringLiteral("/"))
{
    SCOPED_TRACE(where.toStdString());
    // A different kind ends the comparison at this level, since the checks below ask questions
    // that suit one kind only.
    ASSERT_EQ(int(a.kind()), int(b.kind()));
    if (a.isRegularFile())
        EXPECT_EQ(a.regularFileContents(), b.regularFileContents());
    if (a.isSymbolicLink())
        EXPECT_EQ(a.symbolicLinkDestination(), b.symbolicLinkDestination());
    const QVariant pa = a.fileAttributes().value(FileWrapper::FilePosixPermissions);
    const QVariant pb = b.fileAttributes().value(FileWrapper::FilePosixPermissions);
    // Permissions count only where both sides know them: a wrapper made in memory may have none
    // set. Links are left out.
    if (pa.isValid() && pb.isValid() && !a.isSymbolicLink())
        EXPECT_EQ(pa.toInt(), pb.toInt());
    if (a.isDirectory()) {
        EXPECT_EQ(a.fileWrappers().keys(), b.fileWrappers().keys());
        for (const QString &key : a.fileWrappers().keys()) {
            // A name missing on one side was already reported by the comparison of keys; this
            // check keeps the recursion from following a null wrapper.
            if (b.fileWrappers().contains(key))
                expectSameTree(*a.fileWrappers().value(key), *b.fileWrappers().value(key), where + key + QLatin1Char('/'));
        }
    }
}

QStringList entries(const QString &dir)
{
    // Hidden entries are included because the scratch names of a save begin with a dot; without
    // them the checks for leftovers would see nothing.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string listing(const QString &dir)
{
    return entries(dir).join(QLatin1Char(' ')).toStdString();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a marker instead of empty bytes, so it is not mistaken
    // for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(FileWrapper, NestedPackageRoundTripsThroughDisk)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    auto package = samplePackage();
    QString error;
    ASSERT_TRUE(package->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();

    EXPECT_EQ(readAll(path + QStringLiteral("/images/deeper/b.txt")), QByteArray("nested text"));
    EXPECT_EQ(QFileInfo(path + QStringLiteral("/link")).symLinkTarget(), path + QStringLiteral("/contents.xml"));
    // The mask drops Qt's separate bits for the file's owner and keeps user, group and others;
    // what remains is 0640.
    EXPECT_EQ(QFileInfo(path + QStringLiteral("/contents.xml")).permissions() & 0x0fff,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")}); // no scratch left beside it
    // The names were taken over because the third argument asked for it, down to the wrappers
    // inside the package.
    EXPECT_EQ(package->filename(), QStringLiteral("Doc.cv3"));
    EXPECT_EQ(package->fileWrappers().value(QStringLiteral("images"))->filename(), QStringLiteral("images"));

    auto read = FileWrapper::createWithPath(path, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->preferredFilename(), QStringLiteral("Doc.cv3"));
    auto index = read->fileWrappers().value(QStringLiteral("contents.xml"));
    ASSERT_TRUE(index);
    // Has to come before the trees are compared, since comparing reads the contents and so loads
    // them.
    EXPECT_FALSE(index->isContentsLoaded()); // only path and size so far
    // The size is known without loading: "<outline/>" is 10 bytes.
    EXPECT_EQ(index->regularFileSize(), 10);
    expectSameTree(*package, *read);
    EXPECT_TRUE(index->isContentsLoaded());
    EXPECT_EQ(index->fileAttributes().value(FileWrapper::FileType).toString(), FileWrapper::FileTypeRegular);

}

TEST(FileWrapper, NestedPackageRoundTripsThroughSerialisedForm)
{
    auto package = samplePackage();
    const QByteArray data = package->serializedRepresentation();
    QString error;
    auto copy = FileWrapper::createWithSerializedRepresentation(data, &error);
    ASSERT_TRUE(copy) << error.toStdString();
    expectSameTree(*package, *copy);
    auto index = copy->fileWrappers().value(QStringLiteral("contents.xml"));
    // The type and creator codes travel inside the bytes and do not depend on what a file system
    // can store.
    EXPECT_EQ(index->hfsTypeCode(), code("TEXT"));
    EXPECT_EQ(index->hfsCreatorCode(), code("CVL3"));
    EXPECT_EQ(index->preferredFilename(), QStringLiteral("contents.xml"));
    // Same bytes again: the form is stable.
    EXPECT_EQ(copy->serializedRepresentation(), data);

    // A single file, as the row pasteboard carries it when there are no attachments.
    auto single = file("<outline/>", QStringLiteral("contents.xml"));
    auto singleCopy = FileWrapper::createWithSerializedRepresentation(single->serializedRepresentation());
    ASSERT_TRUE(singleCopy);
    EXPECT_TRUE(singleCopy->isRegularFile());
    EXPECT_EQ(singleCopy->regularFileContents(), QByteArray("<outline/>"));
}

namespace {

// Hand-built archives: a directory root holding one child.
QByteArray u16(quint16 v)
{
    // High byte first. The wider numbers below are built from this one and share its order.
    QByteArray out;
    out.append(char(v >> 8));
    out.append(char(v));
    return out;
}
QByteArray u32(quint32 v) { return u16(quint16(v >> 16)) + u16(quint16(v)); }
QByteArray u64(quint64 v) { return u32(quint32(v >> 32)) + u32(quint32(v)); }
// A two-byte length and then the bytes: "f" becomes 00 01 66.
QByteArray str(const QByteArray &s) { return u16(quint16(s.size())) + s; }
// Four letters, the version and a zero field, 8 bytes in all.
QByteArray header() { return QByteArray("CVFW") + u16(1) + u16(0); }
// One byte for the kind (0 is a file), one for the attribute bits, the name, an eight-byte length
// and the contents. The file "f" holding "x" takes 14 bytes.
QByteArray regularNode(const QByteArray &contents) { return QByteArray(1, 0) + QByteArray(1, 0) + str("f") + u64(quint64(contents.size())) + contents; }
// Kind 1, no attributes, an empty name, a count of one child, then the child's key and the child
// itself. The key stands apart from the child's own name, so a test can spoil it alone.
QByteArray dirWithChild(const QByteArray &key, const QByteArray &child = regularNode("x"))
{
    return QByteArray(1, 1) + QByteArray(1, 0) + str("") + u32(1) + str(key) + child;
}

} // namespace

TEST(FileWrapper, HostileSerialisedDataIsRefusedAndWritesNothing)
{
    // The same layout with a harmless name must be accepted; otherwise the refusals below could
    // come from a mistake in the hand-built bytes.
    ASSERT_TRUE(FileWrapper::createWithSerializedRepresentation(header() + dirWithChild("ok.txt")));

    // Wraps a file in MaxDepth + 2 folders, built from the inside out.
    QByteArray deep = regularNode("x");
    for (int i = 0; i < FileWrapper::MaxDepth + 2; ++i)
        deep = dirWithChild("d", deep);
    const QByteArray twice = QByteArray(1, 1) + QByteArray(1, 0) + str("") + u32(2) + str("a") + regularNode("1") + str("a") + regularNode("2");

    // Each entry spoils one thing. The huge length has all 64 bits set, so adding it to a position
    // would wrap around; the absurd count claims over four billion children with bytes for just
    // one.
    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"parent escape", header() + dirWithChild("../x")},
        {"absolute name", header() + dirWithChild("/etc/x")},
        {"slash inside", header() + dirWithChild("a/b")},
        {"dot-dot", header() + dirWithChild("..")},
        {"dot", header() + dirWithChild(".")},
        {"empty name", header() + dirWithChild("")},
        {"NUL in name", header() + dirWithChild(QByteArray("a\0b", 3))},
        {"malformed UTF-8 name", header() + dirWithChild("\xff\xfe")},
        {"name too long", header() + dirWithChild(QByteArray(300, 'n'))},
        {"same name twice", header() + twice},
        {"length past the end", header() + QByteArray(1, 0) + QByteArray(1, 0) + str("f") + u64(1000) + "short"},
        {"huge length", header() + QByteArray(1, 0) + QByteArray(1, 0) + str("f") + u64(~quint64(0)) + "x"},
        {"absurd count", header() + QByteArray(1, 1) + QByteArray(1, 0) + str("") + u32(0xfffffff0) + str("a") + regularNode("x")},
        {"truncated header", header().left(5)},
        {"wrong magic", QByteArray("XXXX") + u16(1) + u16(0) + regularNode("x")},
        {"future version", QByteArray("CVFW") + u16(2) + u16(0) + regularNode("x")},
        {"unknown kind", header() + QByteArray(1, 7) + QByteArray(1, 0) + str("f")},
        {"unknown attribute bits", header() + QByteArray(1, 0) + QByteArray(1, char(0x80)) + str("f") + u64(0)},
        {"trailing bytes", header() + regularNode("x") + "junk"},
        {"truncated child", (header() + dirWithChild("a.txt")).chopped(1)},
        {"empty link", header() + QByteArray(1, 2) + QByteArray(1, 0) + str("l") + str("")},
        {"too deep", header() + deep},
    };
    QTemporaryDir tmp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        Ref<FileWrapper> w = FileWrapper::createWithSerializedRepresentation(c.data, &error);
        // No wrapper at all comes back, not a partly read tree, and the reason is filled in.
        EXPECT_FALSE(w);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(entries(tmp.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/x")));
}

TEST(FileWrapper, UnsafePreferredNamesBecomeSafeKeys)
{
    QTemporaryDir tmp;
    auto root = FileWrapper::createDirectoryWithFileWrappers();
    // Names given in the program are repaired, where the same kind of name in serialised data is
    // refused. A slash becomes an underscore, so "../escape" turns into ".._escape".
    const QString keys[] = {
        root->addFileWrapper(file("1", QStringLiteral("../escape")).get()),
        root->addFileWrapper(file("2", QStringLiteral("/etc/passwd")).get()),
        root->addFileWrapper(file("3", QStringLiteral("..")).get()),
        root->addFileWrapper(file("4", QString(400, QLatin1Char('n')) + QStringLiteral(".txt")).get()),
    };
    for (const QString &key : keys) {
        EXPECT_TRUE(FileWrapper::isSafeFileName(key)) << key.toStdString();
        // Counted in UTF-8 bytes, not characters. The 404-character name is shortened to fit and
        // keeps its extension.
        EXPECT_LE(key.toUtf8().size(), FileWrapper::MaxNameBytes);
    }
    EXPECT_EQ(keys[0], QStringLiteral(".._escape"));
    EXPECT_EQ(keys[1], QStringLiteral("_etc_passwd"));
    EXPECT_TRUE(keys[3].endsWith(QStringLiteral(".txt")));
    const QString path = tmp.filePath(QStringLiteral("pkg"));
    ASSERT_TRUE(root->writeToFileAtomicallyUpdateFilenames(path, true, false));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("pkg")});
    // All four children arrive as entries of the package, the one named ".." included, under a
    // name that is safe.
    EXPECT_EQ(entries(path).size(), 4);
}

TEST(FileWrapper, TakenNamesGetAVariant)
{
    auto root = FileWrapper::createDirectoryWithFileWrappers();
    // The number goes before the extension and starts at 2. The leading dot of ".hidden" does not
    // begin an extension, so its variant is ".hidden 2".
    EXPECT_EQ(root->addFileWrapper(file("a", QStringLiteral("contents.xml")).get()), QStringLiteral("contents.xml"));
    EXPECT_EQ(root->addFileWrapper(file("b", QStringLiteral("contents.xml")).get()), QStringLiteral("contents 2.xml"));
    EXPECT_EQ(root->addFileWrapper(file("c", QStringLiteral("contents.xml")).get()), QStringLiteral("contents 3.xml"));
    EXPECT_EQ(root->addFileWrapper(file("d", QStringLiteral("README")).get()), QStringLiteral("README"));
    EXPECT_EQ(root->addFileWrapper(file("e", QStringLiteral("README")).get()), QStringLiteral("README 2"));
    EXPECT_EQ(root->addFileWrapper(file("f", QStringLiteral(".hidden")).get()), QStringLiteral(".hidden"));
    EXPECT_EQ(root->addFileWrapper(file("g", QStringLiteral(".hidden")).get()), QStringLiteral(".hidden 2"));

    auto second = root->fileWrappers().value(QStringLiteral("contents 2.xml"));
    EXPECT_EQ(root->keyForFileWrapper(second.get()), QStringLiteral("contents 2.xml"));
    root->removeFileWrapper(second.get());
    EXPECT_TRUE(root->keyForFileWrapper(second.get()).isNull());
    // Removing a child frees its key, and the lowest free number is used first: "contents 2.xml"
    // comes back although 3 is still taken.
    EXPECT_EQ(root->addRegularFileWithContentsPreferredFilename("h", QStringLiteral("contents.xml")), QStringLiteral("contents 2.xml"));

    auto unnamed = FileWrapper::createRegularFileWithContents("x");
    // A child without a preferred name has nothing to make a key from, so it is refused.
    EXPECT_THROW(root->addFileWrapper(unnamed.get()), Exception);
    // Only a folder takes children; a regular file throws.
    EXPECT_THROW(unnamed->addFileWrapper(second.get()), Exception);

    // A folder never ends up inside itself.
    auto inner = FileWrapper::createDirectoryWithFileWrappers();
    inner->setPreferredFilename(QStringLiteral("inner"));
    // Both folders are named first, so the exceptions below come from the cycle and not from a
    // missing name.
    root->setPreferredFilename(QStringLiteral("root"));
    root->addFileWrapper(inner.get());
    EXPECT_THROW(inner->addFileWrapper(root.get()), Exception);
    EXPECT_THROW(root->addFileWrapper(root.get()), Exception);

    // Keys given to a new folder are kept when they are safe.
    auto made = FileWrapper::createDirectoryWithFileWrappers(
        {{QStringLiteral("index.xml"), file("1", QStringLiteral("other.xml"))}, {QStringLiteral("../up"), file("2", QString())}});
    // The given key wins over the child's preferred name, and a child with no name at all is
    // accepted because its key names it. An unsafe key is repaired. The keys come back sorted, so
    // the dot goes first.
    EXPECT_EQ(made->fileWrappers().keys(), (QStringList {QStringLiteral(".._up"), QStringLiteral("index.xml")}));
}

TEST(FileWrapper, NamingHooksApplyToEveryWrapper)
{
    // Runs whenever a preferred name is set, so "~Backup.TXT" is stored as "_Backup.TXT".
    FileWrapper::setPreferredFilenameHook([](const QString &name) { return QString(name).replace(QLatin1Char('~'), QLatin1Char('_')); });
    // Runs before the key is chosen, so the key is already the lower-case name. The name it sets
    // passes through the other hook as well.
    FileWrapper::setAddFileWrapperHook([](FileWrapper &child) { child.setPreferredFilename(child.preferredFilename().toLower()); });
    auto root = FileWrapper::createDirectoryWithFileWrappers();
    auto child = file("x", QStringLiteral("~Backup.TXT"));
    EXPECT_EQ(child->preferredFilename(), QStringLiteral("_Backup.TXT"));
    EXPECT_EQ(root->addFileWrapper(child.get()), QStringLiteral("_backup.txt"));
    // The hooks apply to every wrapper in the process and would otherwise change the names in
    // later tests.
    FileWrapper::setPreferredFilenameHook(nullptr);
    FileWrapper::setAddFileWrapperHook(nullptr);
    EXPECT_EQ(file("x", QStringLiteral("~a"))->preferredFilename(), QStringLiteral("~a"));
}

TEST(FileWrapper, FailedPackageSaveLeavesThePreviousPackage)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(samplePackage()->writeToFileAtomicallyUpdateFilenames(path, true, false));

    auto changed = FileWrapper::createDirectoryWithFileWrappers();
    changed->addFileWrapper(file("<outline version=\"2\"/>", QStringLiteral("contents.xml")).get());

    // A failure right before the swap.
    FileWrapper::setFailNextPackageSwapForTesting(true);
    QString error;
    // The switch armed above works for one save only; the failure further down has a cause of its
    // own.
    EXPECT_FALSE(changed->writeToFileAtomicallyUpdateFilenames(path, true, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path + QStringLiteral("/contents.xml")), QByteArray("<outline/>"));
    EXPECT_EQ(readAll(path + QStringLiteral("/images/deeper/b.txt")), QByteArray("nested text"));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});
    // A failed save leaves the wrapper's filename alone, even though updating was asked for.
    EXPECT_TRUE(changed->filename().isEmpty());

    // A real failure while building the new tree: an attachment whose file vanished.
    QFile::copy(path + QStringLiteral("/images/a.png"), tmp.filePath(QStringLiteral("outside.png")));
    // The wrapper knows only the path and size so far. Its file is deleted before the contents are
    // read, so the save fails while copying it.
    auto outside = FileWrapper::createWithPath(tmp.filePath(QStringLiteral("outside.png")));
    ASSERT_TRUE(outside);
    QFile::remove(tmp.filePath(QStringLiteral("outside.png")));
    changed->addFileWrapper(outside.get());
    error.clear();
    EXPECT_FALSE(changed->writeToFileAtomicallyUpdateFilenames(path, true, true, &error));
    // The reason names the file that could not be read, not the package being saved.
    EXPECT_TRUE(error.contains(QStringLiteral("outside.png"))) << error.toStdString();
    EXPECT_EQ(readAll(path + QStringLiteral("/contents.xml")), QByteArray("<outline/>"));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});

    // A folder that cannot be written into (a missing parent).
    EXPECT_FALSE(changed->writeToFileAtomicallyUpdateFilenames(tmp.filePath(QStringLiteral("missing/Doc.cv3")), true, false, &error));
}

// Bytes handed out in pieces, as a writer makes them.
std::function<bool(const FileWrapper::ByteSink &)> pieces(const QList<QByteArray> &parts, bool succeed = true)
{
    // The parts are captured by value, since the returned function outlives the arguments. It
    // stops at the first piece the sink refuses. With succeed false it hands out every piece and
    // only then reports failure, as a writer does that fails at the end.
    return [parts, succeed](const FileWrapper::ByteSink &out) {
        for (const QByteArray &part : parts)
            if (!out(part.constData(), part.size()))
                return false;
        return succeed;
    };
}

// Asked once the new file or package is made: a no leaves the old one and
// nothing beside it, on every road a write takes to its place.
TEST(FileWrapper, ANoRightBeforeReplacingLeavesTheOldFile)
{
    struct Road {
        const char *name;
        bool package;
        bool secondName; // a hard link: written in place
        bool beside;     // made beside it as it was produced
    };
    for (const Road &road : {Road {"package", true, false, false}, Road {"file", false, false, false},
                             Road {"file with a second name", false, true, false}, Road {"file made beside", false, false, true}}) {
        SCOPED_TRACE(road.name);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
        const QString index = road.package ? path + QStringLiteral("/contents.xml") : path;
        ASSERT_TRUE((road.package ? samplePackage() : file("<outline/>", QStringLiteral("Doc.cv3")))
                        ->writeToFileAtomicallyUpdateFilenames(path, true, false));
        // A second name for the same file, which sends the save into the existing file instead of
        // replacing it.
        if (road.secondName)
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(tmp.filePath(QStringLiteral("Linked.cv3"))).constData()), 0);
        // Taken after the link is made, so the second name counts as belonging there.
        const QStringList before = entries(tmp.path());
        // Makes a new wrapper for each attempt, so the save that succeeds owes nothing to what the
        // refused one did with its wrapper.
        auto make = [&] {
            if (road.package) {
                auto changed = FileWrapper::createDirectoryWithFileWrappers();
                changed->addFileWrapper(file("<outline version=\"2\"/>", QStringLiteral("contents.xml")).get());
                return changed;
            }
            return road.beside ? FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline version=\"2\"/>"}))
                               : file("<outline version=\"2\"/>", QStringLiteral("Doc.cv3"));
        };

        QStringList asked;
        // Setting a check returns the one that was there, which is put back at the end of the
        // round.
        const CheckBeforeReplacing outer = setCheckBeforeReplacing([&](const QString &target) {
            asked << target;
            return false;
        });
        QString error;
        EXPECT_FALSE(make()->writeToFileAtomicallyUpdateFilenames(path, true, true, &error));
        // A refusal has its own error number, which sets it apart from a disk that failed.
        EXPECT_EQ(lastFileWriteErrorNumber(), ECANCELED);
        // Asked exactly once, and about the final path as an absolute one, never about the
        // scratch.
        EXPECT_EQ(asked, QStringList {QFileInfo(path).absoluteFilePath()});
        EXPECT_EQ(readAll(index), QByteArray("<outline/>"));
        EXPECT_EQ(entries(tmp.path()), before);

        // The same save with a yes goes through, which shows that the answer alone held it back.
        setCheckBeforeReplacing([](const QString &) { return true; });
        EXPECT_TRUE(make()->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
        EXPECT_EQ(readAll(index), QByteArray("<outline version=\"2\"/>"));
        setCheckBeforeReplacing(outer);
    }
}

// Another program's link in place of the document's file: the write takes
// the link's place and never reaches the file it points at, not even when
// that one has a second name; until the new file is there the link stands.
TEST(FileWrapper, ALinkToReplaceIsReplacedNotWrittenThrough)
{
    struct Road {
        const char *name;
        bool package;
        bool secondName; // the file the link points at has another name too
        bool beside;     // made beside it as it was produced
    };
    for (const Road &road : {Road {"package", true, false, false}, Road {"file", false, false, false},
                             Road {"file over a file with a second name", false, true, false},
                             Road {"file made beside", false, false, true}}) {
        SCOPED_TRACE(road.name);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
        const QString theirs = tmp.filePath(QStringLiteral("Other.txt"));
        ASSERT_TRUE(file("another program's notes", QStringLiteral("Other.txt"))->writeToFileAtomicallyUpdateFilenames(theirs, true, false));
        if (road.secondName)
            ASSERT_EQ(::link(QFile::encodeName(theirs).constData(), QFile::encodeName(tmp.filePath(QStringLiteral("Also.txt"))).constData()), 0);
        // The link is relative, so it points at the file beside it.
        ASSERT_EQ(::symlink("Other.txt", QFile::encodeName(path).constData()), 0);
        const QStringList before = entries(tmp.path());
        auto make = [&] {
            if (road.package)
                return samplePackage();
            return road.beside ? FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline/>"}))
                               : file("<outline/>", QStringLiteral("Doc.cv3"));
        };
        // Names the path where a link is itself to be replaced. The value set before is returned
        // and restored after the save.
        const QString outer = setReplaceLinkAt(path);
        // First a refused save: the link must still stand and point at the same file, with no
        // scratch beside it.
        const CheckBeforeReplacing outerCheck = setCheckBeforeReplacing([](const QString &) { return false; });
        EXPECT_FALSE(make()->writeToFileAtomicallyUpdateFilenames(path, true, true));
        setCheckBeforeReplacing(outerCheck);
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), theirs);
        EXPECT_EQ(entries(tmp.path()), before);

        QString error;
        EXPECT_TRUE(make()->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
        setReplaceLinkAt(outer);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        // For a package the test is whether a folder stands there now, for a file whether the new
        // bytes do; either way the outcome is compared with true.
        EXPECT_EQ(road.package ? QFileInfo(path).isDir() : readAll(path) == "<outline/>", true);
        // The file behind the link keeps its bytes, also when a second name would otherwise have
        // the save write into it.
        EXPECT_EQ(readAll(theirs), QByteArray("another program's notes"));
        EXPECT_EQ(entries(tmp.path()), before);
    }
}

TEST(FileWrapper, FileWrittenBesideTakesTheOldOnesPlace)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(file("<old/>", QStringLiteral("Doc.cv3"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    auto fresh = FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline>", "<item/>", "</outline>"}));
    ASSERT_TRUE(fresh);
    // Until it is written, the old file stands and the new bytes wait beside
    // it in a file without a name.
    EXPECT_EQ(readAll(path), QByteArray("<old/>"));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});
    // The size of all three pieces together: 9, 7 and 10 bytes.
    EXPECT_EQ(fresh->regularFileSize(), 26);

    QString error;
    ASSERT_TRUE(fresh->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("<outline><item/></outline>"));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask leaves out the bits for the kind of file. The mode was set by hand above, so it can
    // only have come from the file that was replaced.
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the old file's permissions
    EXPECT_EQ(fresh->filename(), QStringLiteral("Doc.cv3"));
    EXPECT_EQ(fresh->regularFileContents(), QByteArray("<outline><item/></outline>"));
    // Dropping the wrapper frees the scratch it owns, but after the save the file belongs to the
    // path and has to remain.
    fresh = nullptr; // the file it stands for stays
    EXPECT_EQ(readAll(path), QByteArray("<outline><item/></outline>"));

    // Written somewhere else, it is copied there and its own file still goes with it.
    auto other = FileWrapper::createRegularFileWrittenBeside(path, pieces({"<b/>"}));
    // This one was made beside the document but is saved into another folder, so its bytes have to
    // be copied there. The document beside which it was made is not touched.
    ASSERT_TRUE(other);
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("elsewhere")));
    ASSERT_TRUE(other->writeToFileAtomicallyUpdateFilenames(tmp.filePath(QStringLiteral("elsewhere/Copy.cv3")), true, false, &error))
        << error.toStdString();
    EXPECT_EQ(readAll(tmp.filePath(QStringLiteral("elsewhere/Copy.cv3"))), QByteArray("<b/>"));
    other = nullptr;
    // Once the wrapper is gone, only the document and the new folder remain.
    EXPECT_EQ(entries(tmp.path()), (QStringList {QStringLiteral("Doc.cv3"), QStringLiteral("elsewhere")}));
    EXPECT_EQ(readAll(path), QByteArray("<outline><item/></outline>"));
}

// A large file made in pieces goes to the disk in whole aligned blocks past
// the kernel's cache (whose copy of it, fresh pages each, cost as much as
// making it), the end through the cache; every byte is the same whatever the
// sizes. On the build tree's disk: a memory file system takes no direct writes.
TEST(FileWrapper, LargeFileWrittenBesideGoesPastTheCacheWithEveryByte)
{
    QTemporaryDir tmp(QDir(qEnvironmentVariable("CORVEL_BINARY_DIR")).filePath(QStringLiteral("written-beside-XXXXXX")));
    // Without the folder the sizes below would prove nothing, so the test ends here.
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    constexpr qsizetype block = 4 * 1024 * 1024;
    // One byte either side of a 4096-byte page and of a 4 MiB block, where a wrong split between
    // whole blocks and the end would show, then nothing at all, a single byte, and three blocks
    // with a remainder.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(4095), qsizetype(4096), qsizetype(4097), block - 1, block,
                                 block + 1, 3 * block + 12345}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 7 % 251);
        // Pieces of an odd size, as the writer hands them out.
        QList<QByteArray> parts;
        // Pieces of 1000003 bytes fall in step with no block: the fifth runs from 4000012 to past
        // 5000000 and so crosses the first block's end at 4194304.
        for (qsizetype at = 0; at < size; at += 1000003)
            parts.append(bytes.mid(at, 1000003));
        auto fresh = FileWrapper::createRegularFileWrittenBeside(path, pieces(parts));
        ASSERT_TRUE(fresh);
        QString error;
        ASSERT_TRUE(fresh->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
        fresh = nullptr;
        // A smaller file has no whole block, so all of it may go through the cache.
        if (size >= block) {
            // Before anything reads it: the whole blocks never passed through the cache.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ASSERT_GE(fd, 0);
            // Rounded down to whole blocks: of 12595257 bytes the first 12582912 count and the
            // last 12345 do not.
            const qsizetype direct = size / block * block;
            // Mapping the file brings none of it into memory by itself, so the question below does
            // not change its own answer.
            void *mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
            ASSERT_NE(mapped, MAP_FAILED);
            const long page = ::sysconf(_SC_PAGESIZE);
            // One byte for each page, with the last partial page counted in: 3076 for the largest
            // size where pages are 4096 bytes.
            std::vector<unsigned char> resident(size_t((size + page - 1) / page));
            ASSERT_EQ(::mincore(mapped, size_t(size), resident.data()), 0);
            qsizetype cached = 0;
            // Looks only at the pages of the whole blocks. The lowest bit of each entry says
            // whether that page is in memory.
            for (qsizetype i = 0; i < direct / page; ++i)
                cached += resident[size_t(i)] & 1;
            EXPECT_EQ(cached, 0);
            ::munmap(mapped, size_t(size));
            ::close(fd);
        }
        // Reads the file through the cache, so it has to follow the count above.
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});
    }
}

TEST(FileWrapper, FileWrittenBesideNeverDamagesTheOldOne)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(file("<old/>", QStringLiteral("Doc.cv3"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
    const QStringList before = entries(tmp.path());

    // The maker gives up: nothing is made and nothing is left.
    EXPECT_FALSE(FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline>"}, false)));
    EXPECT_EQ(entries(tmp.path()), before);

    // Made but never written: its bytes go with it.
    EXPECT_TRUE(FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline/>"})));
    EXPECT_EQ(entries(tmp.path()), before);

    // The disk fails while the bytes go out, or the folder takes no new file:
    // the write fails with the system's reason, as a save file's would.
    for (const int number : {ENOSPC, EDQUOT, EIO, EACCES, EROFS}) {
        SCOPED_TRACE(number);
        setFailNextFileWriteWithErrorForTesting(number);
        auto failing = FileWrapper::createRegularFileWrittenBeside(path, pieces({"<outline>", "</outline>"}));
        // The failure does not show here: making the wrapper succeeds, and the error comes out of
        // the save.
        ASSERT_TRUE(failing);
        EXPECT_EQ(entries(tmp.path()), before);
        QString error;
        EXPECT_FALSE(failing->writeToFileAtomicallyUpdateFilenames(path, true, true, &error));
        EXPECT_EQ(lastFileWriteErrorNumber(), number);
        // The message names the path the user knows, not the scratch.
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(readAll(path), QByteArray("<old/>"));
        EXPECT_EQ(entries(tmp.path()), before);
        EXPECT_TRUE(failing->filename().isEmpty());
    }

    // A folder that is not there.
    auto nowhere = FileWrapper::createRegularFileWrittenBeside(tmp.filePath(QStringLiteral("missing/Doc.cv3")), pieces({"<a/>"}));
    // The same holds for a missing folder: the wrapper is made, and the save fails with ENOENT.
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->writeToFileAtomicallyUpdateFilenames(tmp.filePath(QStringLiteral("missing/Doc.cv3")), true, false));
    EXPECT_EQ(lastFileWriteErrorNumber(), ENOENT);
    EXPECT_EQ(entries(tmp.path()), before);
}

// A save whose process dies half way (killed, or the session gone) leaves
// nothing beside the outline that stays: the next save removes what a dead
// save of ours left, and never what a save still running in another process
// is building, an older version's leftovers (no mark) or another user's.
// The old file stays whole throughout.
TEST(FileWrapper, ASaveKilledHalfWayLeavesNothingBehind)
{
    // The ways a save can be cut short. Those beginning with Beside make a flat file next to the
    // old one, InMemoryAtRename saves one from memory, and the Package ones save a folder.
    enum class Road { Beside, BesideNamed, Package, BesideAtRename, InMemoryAtRename, PackageOnceLocked, PackageAtRemoval };
    const struct {
        const char *name;
        Road road;
        // Whether the stopped save has something a listing shows. A file without a name is in no
        // folder, so that case looks untouched.
        bool visibleWhileLive;
    } cases[] = {
        {"a flat file written beside", Road::Beside, false},
        {"a flat file where the file system takes no unnamed files", Road::BesideNamed, true},
        {"a package", Road::Package, true},
        // Stopped once the new bytes have a name, as they take the old file's place.
        {"a flat file written beside, as it is renamed over the old one", Road::BesideAtRename, true},
        {"a flat file made in memory, as it is renamed over the old one", Road::InMemoryAtRename, true},
        // A folder made and locked but not yet marked, and one emptied on its way out.
        {"a package, before its new folder is marked", Road::PackageOnceLocked, true},
        {"a package, as its emptied folder is removed", Road::PackageAtRemoval, true},
    };
    // Larger than the 64 KiB a child may write to one file, which is what stops the plain package
    // save half way.
    const QByteArray big(256 * 1024, 'x');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
        const bool package = c.road == Road::Package || c.road == Road::PackageOnceLocked || c.road == Road::PackageAtRemoval;
        // A complete save by the test process over the same road as the child's. The switch
        // against unnamed files is set for this save and cleared again at once.
        auto save = [&](const QByteArray &bytes) {
            FileWrapper::setRefuseAnonymousFilesForTesting(c.road == Road::BesideNamed);
            Ref<FileWrapper> w;
            if (package) {
                w = samplePackage();
                w->addFileWrapper(file(bytes, QStringLiteral("big.bin")).get());
            } else {
                w = FileWrapper::createRegularFileWrittenBeside(path, pieces({bytes}));
            }
            QString error;
            const bool saved = w && w->writeToFileAtomicallyUpdateFilenames(path, true, true, &error);
            FileWrapper::setRefuseAnonymousFilesForTesting(false);
            EXPECT_TRUE(saved) << error.toStdString();
        };
        auto saved = [&] {
            return package ? readAll(path + QStringLiteral("/big.bin")) : readAll(path);
        };
        save("old");
        ASSERT_EQ(saved(), QByteArray("old"));

        // Leftovers that are not a dead save of ours: an older version's file
        // and folders (no mark, something in them), and a marked folder of
        // another user's.
        for (const char *name : {".Doc.cv3.corvel-Old001", ".Doc.cv3.corvel-Old002", ".Doc.cv3.corvel-Other1"})
            ASSERT_TRUE(QDir(tmp.path()).mkdir(QString::fromLatin1(name)));
        for (const char *name : {".Doc.cv3.corvel-Old001/new", ".Doc.cv3.corvel-Old002/old"})
            ASSERT_TRUE(QDir(tmp.path()).mkdir(QString::fromLatin1(name)));
        // An empty file this time, where the other old leftovers are folders.
        QFile older(tmp.filePath(QStringLiteral(".Doc.cv3.corvel-Old003")));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.close();
        QFile marked(tmp.filePath(QStringLiteral(".Doc.cv3.corvel-Other1/.corvel-save")));
        ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
        marked.close();
        ASSERT_EQ(::chown(QFile::encodeName(tmp.filePath(QStringLiteral(".Doc.cv3.corvel-Other1"))).constData(), 4242, 4242), 0);
        // The names that have to be left at the end: the document and the leftovers no save of
        // ours may touch.
        const std::string notOurs = listing(tmp.path());

        // Another process saves and stops half way: it writes more than the
        // file size limit lets it (a package), or waits in the middle of
        // making the bytes (a flat file), and tells us so.
        int ready[2];
        // The child sends one byte once it has stopped. If it ends instead, its end of the pipe
        // closes and the parent reads nothing, so the parent need not guess how long to wait.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Static, so the functions below reach it without capturing: only a lambda without
            // captures converts to a plain function pointer or a signal handler.
            static int tell;
            tell = ready[1];
            auto stopHere = [] {
                const char one = 1;
                [[maybe_unused]] const ssize_t told = ::write(tell, &one, 1);
                // pause() returns after a handled signal, so it is called again for as long as the
                // child lives.
                for (;;)
                    ::pause();
            };
            FileWrapper::setRefuseAnonymousFilesForTesting(c.road == Road::BesideNamed);
            if (c.road == Road::PackageOnceLocked || c.road == Road::PackageAtRemoval) {
                // Set in the child only, after the fork, so the parent's own saves run through.
                g_stopHere = stopHere;
                g_stopOnceLocked = c.road == Road::PackageOnceLocked;
                g_stopAtRemoval = c.road == Road::PackageAtRemoval;
                auto w = samplePackage();
                w->addFileWrapper(file(QByteArray(big), QStringLiteral("big.bin")).get());
                w->writeToFileAtomicallyUpdateFilenames(path, true, true);
            } else if (c.road == Road::Package) {
                struct sigaction action {};
                // Crossing the file size limit raises SIGXFSZ, which ends a process by default.
                // The handler holds it in the middle of the write instead, using only calls that
                // are allowed inside a signal handler.
                action.sa_handler = [](int) {
                    const char one = 1;
                    [[maybe_unused]] const ssize_t told = ::write(tell, &one, 1);
                    for (;;)
                        ::pause();
                };
                ::sigaction(SIGXFSZ, &action, nullptr);
                // The limit is for each file, not for the total, so the small files of the package
                // get written and big.bin is the one to hit it.
                const rlimit limit {64 * 1024, 64 * 1024};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                auto w = samplePackage();
                w->addFileWrapper(file(QByteArray(big), QStringLiteral("big.bin")).get());
                w->writeToFileAtomicallyUpdateFilenames(path, true, true);
            } else if (c.road == Road::BesideAtRename || c.road == Road::InMemoryAtRename) {
                g_stopHere = stopHere;
                // The new bytes are complete and have a name at this point, but the old file still
                // stands.
                g_stopAtRenameOnto = QFile::encodeName(path);
                auto w = c.road == Road::BesideAtRename ? FileWrapper::createRegularFileWrittenBeside(path, pieces({big}))
                                                        : FileWrapper::createRegularFileWithContents(big);
                w->writeToFileAtomicallyUpdateFilenames(path, true, true);
            } else {
                // The maker passes on its 256 KiB and never returns, so the child stops while the
                // wrapper is still being made.
                FileWrapper::createRegularFileWrittenBeside(path, [&](const FileWrapper::ByteSink &out) {
                    out(big.constData(), big.size());
                    stopHere();
                    return true;
                });
            }
            ::_exit(3); // never stopped half way: the parent reads no byte
        }
        ::close(ready[1]);
        char got = 0;
        // Waits until the child has stopped. The parent's copy of the writing end was closed
        // above, or a child that died would leave this read waiting for good.
        const ssize_t told = ::read(ready[0], &got, 1);
        ::close(ready[0]);
        // The child is killed and waited for before the test fails, so it does not live on after
        // it.
        if (told != 1) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "the other save ended without stopping half way";
        }

        // While it lives, its scratch stays, even through a save of ours.
        const std::string live = listing(tmp.path());
        // Both listings are names joined by spaces, so one extra name makes the text longer.
        EXPECT_EQ(live.size() > notOurs.size(), c.visibleWhileLive) << live;
        save("mine");
        // Our save left no scratch of its own and removed none of the stopped child's.
        EXPECT_EQ(listing(tmp.path()), live);
        EXPECT_EQ(saved(), QByteArray("mine"));

        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // After this the child is gone and its locks with it, so the next save can tell that its
        // scratch is dead.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(saved(), QByteArray("mine"));

        // The next save removes what the dead one left, and only that.
        save("next");
        EXPECT_EQ(saved(), QByteArray("next"));
        // Back to the names noted before the child began: its scratch is gone, the older leftovers
        // and the other user's folder are not.
        EXPECT_EQ(listing(tmp.path()), notOurs);
    }
}

// A file with a second name (a hard link) is written into, so both names
// show the save, with the file's own mode; a disk that fails half way
// through leaves both with every old byte. Whether the bytes were made in
// memory or written beside the file first.
TEST(FileWrapper, AFileWithASecondNameKeepsItAndIsNeverHalfWritten)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.opml"));
    const QString other = tmp.filePath(QStringLiteral("Linked.opml"));
    const QByteArray old(100 * 1024, 'o');
    ASSERT_TRUE(file(old, QStringLiteral("Doc.opml"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const QStringList before = entries(tmp.path());
    struct stat was;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);

    // Three times the old size, so a write that fails part way may already have grown the file;
    // taking it back means restoring the old bytes and the old length.
    const QByteArray longer(300 * 1024, 'n');
    const std::function<Ref<FileWrapper>(const QByteArray &)> makers[] = {
        [](const QByteArray &bytes) { return file(bytes, QStringLiteral("Doc.opml")); },
        [&](const QByteArray &bytes) { return FileWrapper::createRegularFileWrittenBeside(path, pieces({bytes})); },
    };
    // What both names must show. It moves on to the new contents after each save that succeeds.
    QByteArray expected = old;
    int round = 0;
    for (const auto &make : makers) {
        SCOPED_TRACE(round++);
        // Half way through: the old bytes come back.
        FileWrapper::setFailNextWriteInPlaceForTesting(ENOSPC);
        Ref<FileWrapper> failing = make(longer);
        QString error;
        EXPECT_FALSE(failing->writeToFileAtomicallyUpdateFilenames(path, true, true, &error));
        // Cleared by hand, so the switch cannot reach the saves that follow.
        FileWrapper::setFailNextWriteInPlaceForTesting(0);
        failing = nullptr;
        // Read after the wrapper is dropped: letting go of its scratch must not overwrite the
        // error number.
        EXPECT_EQ(lastFileWriteErrorNumber(), ENOSPC);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(readAll(path), expected);
        EXPECT_EQ(readAll(other), expected);
        EXPECT_EQ(entries(tmp.path()), before);

        // Before any byte goes out.
        setFailNextFileWriteWithErrorForTesting(EIO);
        failing = make(longer);
        // Either step may be the one to fail, so a wrapper that was never made counts as well.
        EXPECT_FALSE(failing && failing->writeToFileAtomicallyUpdateFilenames(path, true, true));
        failing = nullptr;
        EXPECT_EQ(readAll(path), expected);
        EXPECT_EQ(readAll(other), expected);
        EXPECT_EQ(entries(tmp.path()), before);

        // round was already raised above, so it is 1 on the first pass. That pass grows the file
        // from 100 to 300 KiB; the second shrinks it to 5 bytes, where anything left past the new
        // end would show.
        expected = round == 1 ? longer : QByteArray("short");
        Ref<FileWrapper> fresh = make(expected);
        ASSERT_TRUE(fresh->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
        fresh = nullptr;
        EXPECT_EQ(readAll(path), expected);
        EXPECT_EQ(readAll(other), expected);
        EXPECT_EQ(entries(tmp.path()), before);
        struct stat now;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        // The same inode with two names: the save wrote into the file and did not put another in
        // its place.
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_nlink, 2u);
        EXPECT_EQ(now.st_mode & 07777, 0600u);
    }
}

// What the user or other programs attached to a file (tags, a comment, where
// it came from) and its owner stay with it through a save, whichever way the
// new bytes take its place; the HFS codes are the written wrapper's own.
// (Tests run as root, who may give a file to anyone.)
TEST(FileWrapper, ASaveKeepsTheOwnerAndExtendedAttributesOfWhatItReplaces)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.opml"));
    auto xattr = [&](const char *name) {
        char buffer[64];
        const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
        return n < 0 ? QByteArray("<none>") : QByteArray(buffer, int(n));
    };
    const struct {
        const char *how;
        std::function<Ref<FileWrapper>()> make;
    } cases[] = {
        {"a flat file", [] { return file("<opml/>", QStringLiteral("Doc.opml")); }},
        {"a file written beside it", [&] { return FileWrapper::createRegularFileWrittenBeside(path, pieces({"<opml>", "</opml>"})); }},
        {"a package", [] { return samplePackage(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The last round may have left a file or a folder; each of these two calls deals with one
        // kind and leaves the other alone.
        QFile::remove(path);
        QDir(path).removeRecursively();
        const bool package = QByteArray(c.how) == "a package";
        if (package)
            ASSERT_TRUE(samplePackage()->writeToFileAtomicallyUpdateFilenames(path, true, false));
        else
            ASSERT_TRUE(file("<old/>", QStringLiteral("Doc.opml"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
        const QByteArray native = QFile::encodeName(path);
        // The attributes and the owner are set on the old entry only. The new wrapper knows
        // nothing of them, so finding them after the save means they were carried over.
        ASSERT_EQ(::setxattr(native.constData(), "user.xdg.tags", "red,work", 8, 0), 0) << std::strerror(errno);
        ASSERT_EQ(::setxattr(native.constData(), "user.xdg.origin.url", "https://example.com/a.opml", 26, 0), 0);
        ASSERT_EQ(::setxattr(native.constData(), "user.corvel.hfs-creator", "MOR2", 4, 0), 0);
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0) << std::strerror(errno);
        Ref<FileWrapper> fresh = c.make();
        ASSERT_TRUE(fresh);
        QString error;
        ASSERT_TRUE(fresh->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
        EXPECT_EQ(xattr("user.xdg.tags"), QByteArray("red,work"));
        EXPECT_EQ(xattr("user.xdg.origin.url"), QByteArray("https://example.com/a.opml"));
        // The new wrapper has no creator code, so the old one goes instead of being carried along
        // with the user's attributes.
        EXPECT_EQ(xattr("user.corvel.hfs-creator"), QByteArray("<none>"));
        struct stat now;
        ASSERT_EQ(::stat(native.constData(), &now), 0);
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_gid, 65534u);
        EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("Doc.opml")});
    }
}

// A user's file whose group the user is not in (an administrator gave it to
// a team) keeps that group through the user's save: a new file of the user's
// could not take it, so the save goes into the file. Whether the bytes were
// made in memory or written beside the file first.
TEST(FileWrapper, AFileInAGroupItsOwnerIsNotInKeepsThatGroup)
{
    QTemporaryDir tmp;
    // The child saves as another user and has to create files in this folder, which was made for
    // root alone.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    const QString path = tmp.filePath(QStringLiteral("Doc.opml"));
    const QByteArray native = QFile::encodeName(path);
    const std::function<Ref<FileWrapper>(const QByteArray &)> makers[] = {
        [](const QByteArray &bytes) { return file(bytes, QStringLiteral("Doc.opml")); },
        [&](const QByteArray &bytes) { return FileWrapper::createRegularFileWrittenBeside(path, pieces({bytes})); },
    };
    int round = 0;
    for (const auto &make : makers) {
        SCOPED_TRACE(round++);
        ASSERT_TRUE(file("<old/>", QStringLiteral("Doc.opml"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
        // The group is one the child below will not belong to, so a new file of the child's could
        // not be given it.
        ASSERT_EQ(::chown(native.constData(), 65534, 100), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(native.constData(), 0640), 0);
        struct stat was;
        ASSERT_EQ(::stat(native.constData(), &was), 0);
        // The save as that user, in no group but its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The order matters: the groups go first and the user last, since after setuid() the
            // process may no longer change the others. Exit code 2 means this step failed, 1 that
            // the save did.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(make("<new/>")->writeToFileAtomicallyUpdateFilenames(path, true, true) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(readAll(path), QByteArray("<new/>"));
        struct stat now;
        ASSERT_EQ(::stat(native.constData(), &now), 0);
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_gid, 100u);
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        // The same inode shows that the bytes went into the existing file.
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("Doc.opml")});
        // The next maker then begins with a new file instead of one already owned by the other
        // user.
        QFile::remove(path);
    }
}

// A package that was someone else's stays theirs through a save, every file
// and folder in it: each keeps its own owner, group and extended attributes,
// and one the save adds takes the package's.
TEST(FileWrapper, ASaveKeepsTheOwnersOfEveryFileInThePackageItReplaces)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(samplePackage()->writeToFileAtomicallyUpdateFilenames(path, true, false));
    // The empty entry is the package folder itself. The link is missing because chown() would
    // follow it to its target; it gets lchown() below.
    const QStringList old = {QString(), QStringLiteral("/contents.xml"), QStringLiteral("/images"),
                             QStringLiteral("/images/a.png"), QStringLiteral("/images/deeper"),
                             QStringLiteral("/images/deeper/b.txt")};
    for (const QString &entry : old)
        ASSERT_EQ(::chown(QFile::encodeName(path + entry).constData(), 65534, 65534), 0) << std::strerror(errno);
    ASSERT_EQ(::lchown(QFile::encodeName(path + QStringLiteral("/link")).constData(), 65534, 65534), 0);
    // One file of another owner in it, tagged.
    const QByteArray own = QFile::encodeName(path + QStringLiteral("/images/a.png"));
    // Set after the loop, which gave this file the same owner as the rest.
    ASSERT_EQ(::chown(own.constData(), 65533, 65533), 0);
    ASSERT_EQ(::setxattr(own.constData(), "user.xdg.tags", "logo", 4, 0), 0) << std::strerror(errno);

    Ref<FileWrapper> fresh = samplePackage();
    // Has no counterpart in the old package, so its owner has to come from the package folder.
    fresh->addFileWrapper(file("added", QStringLiteral("added.txt")).get());
    QString error;
    ASSERT_TRUE(fresh->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();

    // All the owners are gathered into one text, so a failure shows every entry at once.
    QStringList owners;
    for (const QString &entry : old + QStringList{QStringLiteral("/added.txt"), QStringLiteral("/link")}) {
        struct stat now;
        // lstat() looks at the link itself instead of the file it leads to.
        ASSERT_EQ(::lstat(QFile::encodeName(path + entry).constData(), &now), 0) << entry.toStdString();
        owners << QStringLiteral("%1 %2:%3").arg(entry).arg(now.st_uid).arg(now.st_gid);
    }
    EXPECT_EQ(owners.join(QLatin1Char('\n')).toStdString(),
              QStringLiteral(" 65534:65534\n/contents.xml 65534:65534\n/images 65534:65534\n/images/a.png 65533:65533\n"
                             "/images/deeper 65534:65534\n/images/deeper/b.txt 65534:65534\n/added.txt 65534:65534\n"
                             "/link 65534:65534")
                  .toStdString());
    char tags[16];
    const ssize_t n = ::getxattr(own.constData(), "user.xdg.tags", tags, sizeof tags);
    EXPECT_EQ(n < 0 ? QByteArray("<none>") : QByteArray(tags, int(n)), QByteArray("logo"));
    EXPECT_EQ(readAll(path + QStringLiteral("/added.txt")), QByteArray("added"));
}

TEST(FileWrapper, SaveReplacesAcrossKinds)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    // Saved twice, before and after the package. By the second time the file it wrote is gone, so
    // its bytes have to come from memory.
    auto flat = file("<outline/>", QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(flat->writeToFileAtomicallyUpdateFilenames(path, true, true));
    EXPECT_TRUE(QFileInfo(path).isFile());

    QString error;
    // A plain rename() refuses to put a folder over a file or a file over a folder, so both
    // directions are tried, each leaving a single entry.
    ASSERT_TRUE(samplePackage()->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});

    ASSERT_TRUE(flat->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(readAll(path), QByteArray("<outline/>"));
    EXPECT_EQ(entries(tmp.path()), QStringList {QStringLiteral("Doc.cv3")});
}

TEST(FileWrapper, SavingInPlaceKeepsWhatLazyWrappersStandFor)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    ASSERT_TRUE(samplePackage()->writeToFileAtomicallyUpdateFilenames(path, true, false));
    auto opened = FileWrapper::createWithPath(path);
    ASSERT_TRUE(opened);

    // The image is dropped from the document (an undo step still holds it);
    // the text file is kept under a new name next to a new index.
    auto images = opened->fileWrappers().value(QStringLiteral("images"));
    auto image = images->fileWrappers().value(QStringLiteral("a.png"));
    auto text = images->fileWrappers().value(QStringLiteral("deeper"))->fileWrappers().value(QStringLiteral("b.txt"));
    // Both must still be unread here, or the checks after the save would not show who loaded them.
    ASSERT_FALSE(image->isContentsLoaded());
    ASSERT_FALSE(text->isContentsLoaded());

    auto next = FileWrapper::createDirectoryWithFileWrappers();
    next->addFileWrapper(file("<outline v=\"2\"/>", QStringLiteral("contents.xml")).get());
    text->setPreferredFilename(QStringLiteral("moved.txt"));
    // The same wrapper now sits in two trees, and its bytes are still only in the package about to
    // be replaced.
    next->addFileWrapper(text.get());
    QString error;
    ASSERT_TRUE(next->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();

    EXPECT_FALSE(QFile::exists(path + QStringLiteral("/images")));
    EXPECT_EQ(readAll(path + QStringLiteral("/moved.txt")), QByteArray("nested text"));
    EXPECT_TRUE(image->isContentsLoaded()); // loaded before its file went away
    EXPECT_EQ(image->regularFileContents(), QByteArray("\x89PNG\0\1\2", 7));
    // The save read these bytes from the old package and wrote them to the new one; the wrapper
    // then refers to the new file, so nothing had to stay in memory.
    EXPECT_FALSE(text->isContentsLoaded()); // now stands for the written copy
    EXPECT_EQ(text->regularFileContents(), QByteArray("nested text"));

    // Saving the same tree again reads from the package it replaces.
    auto again = FileWrapper::createWithPath(path);
    // Every file of the new package comes from the one being replaced, so the old one must last
    // until the new one is complete.
    ASSERT_TRUE(again->writeToFileAtomicallyUpdateFilenames(path, true, true, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path + QStringLiteral("/moved.txt")), QByteArray("nested text"));
}

// Taking the bytes of a wrapper that reads its file lazily leaves it lazy: it
// holds none of them, and asked again (or before a save replaces the file) it
// reads the file. A wrapper given its bytes keeps them.
TEST(FileWrapper, TakenBytesStayWithTheFileAWrapperReadsLazily)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("big.cv3"));
    const QByteArray first(300000, 'a');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(first);
    }
    auto lazy = FileWrapper::createWithPath(path);
    ASSERT_TRUE(lazy);
    const QByteArray taken = lazy->takeRegularFileContents();
    EXPECT_EQ(taken, first);
    // Detached means nobody shares the buffer: a caller may change the bytes without a copy of all
    // 300000 being made first.
    EXPECT_TRUE(taken.isDetached()) << "the wrapper shares the bytes it handed out";
    EXPECT_FALSE(lazy->isContentsLoaded());
    // Handing out the bytes does not lose the size.
    EXPECT_EQ(lazy->regularFileSize(), first.size());

    // What it stands for stays the file: replaced by a save, it reads the old bytes first.
    auto saved = file("new", QStringLiteral("big.cv3"));
    QString error;
    ASSERT_TRUE(saved->writeToFileAtomicallyUpdateFilenames(path, true, false, &error)) << error.toStdString();
    // Loaded from the old file before the save replaced it, although the wrapper had been emptied
    // by the take.
    EXPECT_EQ(lazy->regularFileContents(), first);

    auto given = file("given bytes", QStringLiteral("given"));
    const QByteArray kept = given->takeRegularFileContents();
    EXPECT_EQ(kept, QByteArray("given bytes"));
    // These bytes have no file to be read from again, so taking them leaves them in the wrapper.
    EXPECT_EQ(given->regularFileContents(), QByteArray("given bytes"));
    // A folder has no contents of its own and gives empty bytes instead of throwing.
    EXPECT_TRUE(FileWrapper::createDirectoryWithFileWrappers()->takeRegularFileContents().isEmpty());
}

TEST(FileWrapper, ReadingPathsOfEveryKind)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("t.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("t.txt"), tmp.filePath(QStringLiteral("l"))));
    auto link = FileWrapper::createWithPath(tmp.filePath(QStringLiteral("l")));
    ASSERT_TRUE(link);
    // The path is not followed: a link gives a link wrapper, with the destination text as it is
    // stored and not resolved.
    EXPECT_TRUE(link->isSymbolicLink());
    EXPECT_EQ(link->symbolicLinkDestination(), QStringLiteral("t.txt"));

    auto plain = FileWrapper::createWithPath(target);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isRegularFile());
    EXPECT_EQ(plain->preferredFilename(), QStringLiteral("t.txt"));
    EXPECT_EQ(plain->regularFileContents(), QByteArray("text"));

    QString error;
    // A missing path gives no wrapper and a reason. An empty path is refused in the same way, here
    // without anywhere to put the reason.
    EXPECT_FALSE(FileWrapper::createWithPath(tmp.filePath(QStringLiteral("missing")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(FileWrapper::createWithPath(QString()));
}

TEST(FileWrapper, FileManagerKeepsHFSCodes)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("f"));
    ASSERT_TRUE(file("x", QStringLiteral("f"))->writeToFileAtomicallyUpdateFilenames(path, true, false));
    // A file without a code reads as two quotes with nothing between them, a missing file as an
    // empty string.
    EXPECT_EQ(hfsTypeOfFile(path), QStringLiteral("''"));
    EXPECT_EQ(hfsTypeOfFile(tmp.filePath(QStringLiteral("missing"))), QString());
    QString error;
    ASSERT_TRUE(FileManager::changeFileAttributesAtPath({{FileWrapper::FileHFSTypeCode, code("TEXT")},
                                                         {FileWrapper::FilePosixPermissions, 0600}},
                                                        path, &error))
        << error.toStdString();
    // Checked before the possible skip below, since permissions need no extended attributes.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0fff, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Reading the code back is how the test finds out whether the file system can keep it at all.
    if (!FileManager::hfsTypeCodeOfFile(path))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    EXPECT_EQ(hfsTypeOfFile(path), QStringLiteral("'TEXT'"));
    auto read = FileWrapper::createWithPath(path);
    EXPECT_EQ(read->hfsTypeCode(), code("TEXT"));
    // Only the type was set, so the creator has no value rather than a code of zero.
    EXPECT_FALSE(read->hfsCreatorCode());
    EXPECT_EQ(fileTypeForHFSTypeCode(0), QStringLiteral("''"));
}
