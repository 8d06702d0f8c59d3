/*
 * Checks the file wrapper helpers that find a file's type, write HFS type and creator codes to
 * disk, and add a child whose name is already taken. The wrappers are built in memory. The first
 * two tests also write to a temporary folder, because there the outcome depends on what exists on
 * disk.
 */
#include "Extensions/FileWrapperExtensions.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using platform::FileManager;
using platform::FileWrapper;
using platform::Ref;

namespace {

// Packs four characters into a number, first character highest: "TEXT" becomes 0x54455854. The
// array size of 5 counts the terminator, so a literal of another length does not compile. The
// uchar casts keep characters above 127 from being sign-extended into the other bytes.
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

} // namespace

TEST(FileWrapperExtensions, FileTypeFromTypeCodeOrExtension)
{
    // Set to true first, so that the false expected below must have been written by fileType().
    bool fromCode = true;
    auto plain = file("x", QStringLiteral("photo.JPG"));
    EXPECT_EQ(ext::fileType(plain.get(), &fromCode), QStringLiteral("JPG"));
    EXPECT_FALSE(fromCode);

    auto bare = file("x", QStringLiteral("README"));
    fromCode = true;
    EXPECT_EQ(ext::fileType(bare.get(), &fromCode), QStringLiteral(""));
    // A missing extension gives an empty string that is not null, which the comparison with ""
    // alone would not show.
    EXPECT_FALSE(ext::fileType(bare.get()).isNull());
    EXPECT_FALSE(fromCode);
    // The leading dot of a hidden file does not begin an extension.
    EXPECT_EQ(ext::fileType(file("x", QStringLiteral(".profile")).get()), QStringLiteral(""));

    // A file name that exists on disk wins over the preferred name.
    QTemporaryDir tmp;
    const QString onDisk = tmp.filePath(QStringLiteral("scan.tiff"));
    // The last argument leaves the wrapper's file names alone, so the test sets the name itself on
    // the next line.
    ASSERT_TRUE(plain->writeToFileAtomicallyUpdateFilenames(onDisk, true, false));
    plain->setFilename(onDisk);
    EXPECT_EQ(ext::fileType(plain.get()), QStringLiteral("tiff"));
    // Nothing exists at this path, so "pdf" is passed over and the preferred name decides again.
    plain->setFilename(tmp.filePath(QStringLiteral("gone.pdf")));
    EXPECT_EQ(ext::fileType(plain.get()), QStringLiteral("JPG"));

    // A type code beats both names. It is returned in single quotes, which keeps it distinct from
    // an extension.
    plain->setFileAttributes({{FileWrapper::FileHFSTypeCode, code("PICT")}});
    EXPECT_EQ(ext::fileType(plain.get(), &fromCode), QStringLiteral("'PICT'"));
    EXPECT_TRUE(fromCode);
}

TEST(FileWrapperExtensions, RecursivelyWritesHFSCodesAndVisitsEveryChild)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Doc.cv3"));
    auto package = FileWrapper::createDirectoryWithFileWrappers();
    auto text = file("more text", QStringLiteral("a.txt"));
    // The three children cover both codes, no codes, and a creator code alone.
    text->setFileAttributes({{FileWrapper::FileHFSTypeCode, code("TEXT")}, {FileWrapper::FileHFSCreatorCode, code("MOR2")}});
    auto plain = file("no codes", QStringLiteral("b.bin"));
    auto later = file("z", QStringLiteral("z.txt"));
    later->setFileAttributes({{FileWrapper::FileHFSCreatorCode, code("CVL3")}});
    package->addFileWrapper(text.get());
    package->addFileWrapper(plain.get());
    package->addFileWrapper(later.get());
    ASSERT_TRUE(package->writeToFileAtomicallyUpdateFilenames(path, true, false));

    ASSERT_TRUE(ext::recursivelyWriteHFSAttributesToFile(package.get(), path));
    // a.txt was given a type code and the call reported success, so finding none means that the
    // file system does not store them and the checks below cannot apply.
    if (!FileManager::hfsTypeCodeOfFile(path + QStringLiteral("/a.txt")))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    EXPECT_EQ(FileManager::hfsTypeCodeOfFile(path + QStringLiteral("/a.txt")), code("TEXT"));
    EXPECT_EQ(FileManager::hfsCreatorCodeOfFile(path + QStringLiteral("/a.txt")), code("MOR2"));
    // Codes that a wrapper does not have must not appear on disk, neither for b.bin, nor for the
    // package folder, nor as a type code for z.txt.
    EXPECT_FALSE(FileManager::hfsTypeCodeOfFile(path + QStringLiteral("/b.bin")));
    EXPECT_FALSE(FileManager::hfsTypeCodeOfFile(path));
    EXPECT_FALSE(FileManager::hfsTypeCodeOfFile(path + QStringLiteral("/z.txt")));
    EXPECT_EQ(FileManager::hfsCreatorCodeOfFile(path + QStringLiteral("/z.txt")), code("CVL3"));

    // A child that cannot take its codes fails the whole, but later children
    // still get theirs.
    QFile::remove(path + QStringLiteral("/a.txt"));
    // Recreating z.txt drops the code from the first pass; otherwise the final check could succeed
    // on the leftover. The temporary QFile closes at the end of its statement, leaving an empty
    // file.
    QFile::remove(path + QStringLiteral("/z.txt"));
    QFile(path + QStringLiteral("/z.txt")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(ext::recursivelyWriteHFSAttributesToFile(package.get(), path));
    EXPECT_EQ(FileManager::hfsCreatorCodeOfFile(path + QStringLiteral("/z.txt")), code("CVL3"));
}

TEST(FileWrapperExtensions, AddingMovesAsideAPreviousChildOfTheSameName)
{
    auto package = FileWrapper::createDirectoryWithFileWrappers();
    auto oldIndex = file("<old/>", QStringLiteral("contents.xml"));
    package->addFileWrapper(oldIndex.get());
    auto image = file("png", QStringLiteral("a.png"));
    package->addFileWrapper(image.get());

    auto newIndex = file("<new/>", QStringLiteral("contents.xml"));
    ext::addFileWrapperMovingAsidePreviousWrapper(package.get(), newIndex.get());
    EXPECT_EQ(package->fileWrappers().value(QStringLiteral("contents.xml")), newIndex);
    // The old child is looked up by its wrapper, since its new key is not fixed. An empty key
    // would mean that it had been dropped from the package.
    const QString aside = package->keyForFileWrapper(oldIndex.get());
    EXPECT_FALSE(aside.isEmpty());
    EXPECT_NE(aside, QStringLiteral("contents.xml"));
    // The old index, the image and the new index: moving aside must not lose a child.
    EXPECT_EQ(package->fileWrappers().size(), 3);

    // Without a clash the child gets its preferred name, and existing children keep their keys.
    auto other = file("txt", QStringLiteral("b.txt"));
    ext::addFileWrapperMovingAsidePreviousWrapper(package.get(), other.get());
    EXPECT_EQ(package->keyForFileWrapper(other.get()), QStringLiteral("b.txt"));
    EXPECT_EQ(package->keyForFileWrapper(image.get()), QStringLiteral("a.png"));
}
