#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {

// A file, a directory of named children, or a symbolic link, held in memory
// and written to disk as a whole. A regular file read from disk keeps only its
// path, size and modification time until its bytes are asked for, so large
// attachments are not loaded on every open and save.
class FileWrapper : public RefCounted {
public:
    enum class Kind { RegularFile, Directory, SymbolicLink };

    // Keys of fileAttributes(), with the old platform's names.
    static const QString FilePosixPermissions; // "NSFilePosixPermissions": int
    static const QString FileHFSTypeCode;      // "NSFileHFSTypeCode": uint, four characters
    static const QString FileHFSCreatorCode;   // "NSFileHFSCreatorCode": uint
    static const QString FileModificationDate; // "NSFileModificationDate": QDateTime
    static const QString FileSize;             // "NSFileSize": qint64
    static const QString FileType;             // "NSFileType": one of the two below
    static const QString FileTypeRegular;      // "NSFileTypeRegular"
    static const QString FileTypeDirectory;    // "NSFileTypeDirectory"
    static const QString FileTypeSymbolicLink; // "NSFileTypeSymbolicLink"
    static const QString FileGroupOwnerAccountName; // "NSFileGroupOwnerAccountName"

    // Bounds on what is read from disk or from serialised data.
    static constexpr int MaxDepth = 64;
    static constexpr int MaxNameBytes = 255;      // one path component, as the file system allows
    static constexpr int MaxPreferredNameBytes = 1024;
    static constexpr int MaxLinkBytes = 4096;
    static constexpr qint64 MaxNodes = 100000;

    static Ref<FileWrapper> createRegularFileWithContents(const QByteArray &contents);
    static Ref<FileWrapper> createDirectoryWithFileWrappers(const QMap<QString, Ref<FileWrapper>> &children = {});
    static Ref<FileWrapper> createSymbolicLinkWithDestination(const QString &destination);
    // Reads what is at the path without following a symbolic link there.
    // Directories are read recursively (bounded); files lazily. Null (and a
    // reason) when the path cannot be read.
    static Ref<FileWrapper> createWithPath(const QString &path, QString *error = nullptr);
    // Null (and a reason) when the data is not a well-formed serialised wrapper.
    static Ref<FileWrapper> createWithSerializedRepresentation(const QByteArray &data, QString *error = nullptr);
    // A regular file whose bytes `produce` hands to the sink it gets as it
    // makes them, written straight into a file of the wrapper's own beside
    // `path`, so they never stand whole in memory. Writing the wrapper to
    // that path moves the file into place instead of copying it; the file
    // goes with the wrapper otherwise. Null when `produce` answers false. A
    // file that cannot be made or written fails the wrapper's write, with
    // the system's reason, as a save file would.
    using ByteSink = std::function<bool(const char *bytes, qsizetype size)>;
    static Ref<FileWrapper> createRegularFileWrittenBeside(const QString &path,
                                                           const std::function<bool(const ByteSink &)> &produce);

    ~FileWrapper() override;

    Kind kind() const { return m_kind; }
    bool isRegularFile() const { return m_kind == Kind::RegularFile; }
    bool isDirectory() const { return m_kind == Kind::Directory; }
    bool isSymbolicLink() const { return m_kind == Kind::SymbolicLink; }

    QString preferredFilename() const { return m_preferredFilename; }
    // Passes through the process's preferred-name hook, if any.
    void setPreferredFilename(const QString &name);
    // Where the wrapper was last read from or written to (may be a full path).
    QString filename() const { return m_filename; }
    void setFilename(const QString &name) { m_filename = name; }

    QVariantMap fileAttributes() const;
    void setFileAttributes(const QVariantMap &attributes);
    std::optional<quint32> hfsTypeCode() const;
    std::optional<quint32> hfsCreatorCode() const;

    QImage icon() const { return m_icon; }
    void setIcon(const QImage &icon) { m_icon = icon; }

    // Regular files. Loads the bytes on first use; an unreadable source gives
    // empty data (see loadError()).
    QByteArray regularFileContents() const;
    bool isContentsLoaded() const { return !m_source; }
    // The bytes, not kept when the wrapper reads its file lazily (it reads
    // them again if asked): a reader that alone holds them may let them go as
    // it reads. A wrapper given its bytes keeps them.
    QByteArray takeRegularFileContents();
    qint64 regularFileSize() const;
    QString loadError() const { return m_loadError; }

    // Symbolic links.
    QString symbolicLinkDestination() const { return m_linkDestination; }

    // Directories: children by key, in key order.
    const QMap<QString, Ref<FileWrapper>> &fileWrappers() const { return m_children; }
    // Adds the child under its preferred file name, or a free variant of it
    // when that name is taken ("name 2.ext", "name 3.ext", ...). Raises
    // NSInvalidArgumentException without a preferred name, on a non-directory,
    // or when the child is this folder or holds it.
    QString addFileWrapper(FileWrapper *child);
    QString addRegularFileWithContentsPreferredFilename(const QByteArray &contents, const QString &name);
    void removeFileWrapper(FileWrapper *child);
    QString keyForFileWrapper(const FileWrapper *child) const;

    // Writes the wrapper at the path, replacing what is there without ever
    // leaving a half-written target: a flat file through a save file, a
    // directory built beside the target and exchanged with it in one step.
    // On failure the previous file is untouched and `error` says why.
    // With updateFilenames the wrapper and its children learn their names.
    bool writeToFileAtomicallyUpdateFilenames(const QString &path, bool atomically, bool updateFilenames,
                                              QString *error = nullptr);

    // Our own self-contained binary form (see the architecture notes).
    QByteArray serializedRepresentation() const;

    // A name that may become one path component on disk: not empty, not "."
    // or "..", no "/" or NUL, at most MaxNameBytes of UTF-8.
    static bool isSafeFileName(const QString &name);

    // Hooks that let the application impose its naming rules on every
    // wrapper of the process: one applied by setPreferredFilename(), one
    // given each child before addFileWrapper() keys it. Null removes them.
    static void setPreferredFilenameHook(std::function<QString(const QString &)> hook);
    static void setAddFileWrapperHook(std::function<void(FileWrapper &child)> hook);

    // For tests: a failure injected into the next package write after the
    // new tree is built and before it is swapped in.
    static void setFailNextPackageSwapForTesting(bool fail);
    // For tests: the next write over a file with several names (which is
    // written in place) fails with this error number after its first piece.
    static void setFailNextWriteInPlaceForTesting(int errorNumber);
    // For tests: the file system refuses files without a name, as some do.
    static void setRefuseAnonymousFilesForTesting(bool refuse);

private:
    struct LazySource;
    friend class FileWrapperIO;

    explicit FileWrapper(Kind kind);
    bool containsWrapper(const FileWrapper *other) const;

    Kind m_kind;
    QString m_preferredFilename;
    QString m_filename;
    QVariantMap m_attributes;
    QImage m_icon;
    mutable QByteArray m_contents;
    mutable LazySource *m_source = nullptr; // owned; null once loaded
    mutable QString m_loadError;
    QString m_linkDestination;
    QMap<QString, Ref<FileWrapper>> m_children;
};

} // namespace platform
