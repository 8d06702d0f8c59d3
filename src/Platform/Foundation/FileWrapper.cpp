/*
 * Holds the in-memory side of file wrappers: building files, folders and links, naming children,
 * and fetching a file's bytes when they are wanted. A regular file is either loaded, with its
 * bytes in m_contents, or lazy, with an m_source that names a path and an entry in lazyWrappers().
 * Lazy bytes come from FilePrefetch if it has them, otherwise from the disk. Folder children are
 * keyed by names that are safe on disk, and the naming hooks and test switches are shared by the
 * whole process.
 */
#include "Platform/Foundation/FileWrapper.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "Platform/Foundation/FileWrapperIO.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/SaveFile.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace platform {

const QString FileWrapper::FilePosixPermissions = QStringLiteral("NSFilePosixPermissions");
const QString FileWrapper::FileHFSTypeCode = QStringLiteral("NSFileHFSTypeCode");
const QString FileWrapper::FileHFSCreatorCode = QStringLiteral("NSFileHFSCreatorCode");
const QString FileWrapper::FileModificationDate = QStringLiteral("NSFileModificationDate");
const QString FileWrapper::FileSize = QStringLiteral("NSFileSize");
const QString FileWrapper::FileType = QStringLiteral("NSFileType");
const QString FileWrapper::FileTypeRegular = QStringLiteral("NSFileTypeRegular");
const QString FileWrapper::FileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
const QString FileWrapper::FileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
const QString FileWrapper::FileGroupOwnerAccountName = QStringLiteral("NSFileGroupOwnerAccountName");

namespace {

std::function<QString(const QString &)> &preferredFilenameHook()
{
    static std::function<QString(const QString &)> hook;
    return hook;
}

std::function<void(FileWrapper &)> &addFileWrapperHook()
{
    static std::function<void(FileWrapper &)> hook;
    return hook;
}

// Cuts a name to at most `maxBytes` of UTF-8 without splitting a character,
// keeping a short extension.
QString fitName(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QString base = name, ext;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension, and an extension longer than 16 units with its dot is cut
    // like the rest. For 300 letters "a" plus ".txt" and 247 bytes allowed, room is 243, giving
    // 243 letters and ".txt".
    if (dot > 0 && name.size() - dot <= 16) {
        base = name.left(dot);
        ext = name.mid(dot);
    }
    const int room = maxBytes - int(ext.toUtf8().size());
    while (!base.isEmpty() && base.toUtf8().size() > room) {
        base.chop(1);
        // The unit just cut was the second half of a surrogate pair, so its first half goes too.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + ext;
}

// The key a child may have on disk, from its preferred name.
QString safeKeyFromName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('_'));
    return fitName(name, FileWrapper::MaxNameBytes - 8); // room for a clash suffix
}

// "a.txt" with 2 gives "a 2.txt"; ".profile" has its only dot in front and gives ".profile 2".
QString variantOfName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        return QStringLiteral("%1 %2%3").arg(name.left(dot), QString::number(n), name.mid(dot));
    return QStringLiteral("%1 %2").arg(name, QString::number(n));
}

} // namespace

bool FileWrapperIO::failNextSwap = false;
int FileWrapperIO::failNextWriteInPlace = 0;

// Holds plain pointers that keep nothing alive, so a wrapper must leave the set when it loads or
// dies.
QSet<const FileWrapper *> &FileWrapperIO::lazyWrappers()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QSet<const FileWrapper *> &set = *new QSet<const FileWrapper *>;
    return set;
}

FileWrapper::LazySource::~LazySource()
{
    releaseSpool();
}

void FileWrapper::LazySource::releaseSpool()
{
    // A spool with neither descriptor nor folder is removed by its path. Without `spooled` the
    // path is a file the wrapper merely reads, which must stay.
    if (spooled && spoolFd < 0 && spoolFolder.isEmpty() && !path.isEmpty())
        QFile::remove(path);
    // The folder goes before its lock, so no other save ever finds it unlocked while it is ours.
    if (!spoolFolder.isEmpty())
        LockedFolder::remove(spoolFolder);
    if (spoolFd >= 0)
        ::close(spoolFd);
    if (spoolLock >= 0)
        ::close(spoolLock);
    spoolFd = spoolLock = -1;
    spoolFolder.clear();
}

void FileWrapperIO::setLazySource(const FileWrapper &w, const QString &path, qint64 size)
{
    if (!w.m_source)
        w.m_source = new FileWrapper::LazySource;
    // When the spooled file itself is now the source, releasing it here could delete that file. In
    // other cases the release comes before `path` is overwritten, as it may need the old path.
    if (w.m_source->path != path || !w.m_source->spooled)
        w.m_source->releaseSpool();
    // Cleared so that the wrapper's end no longer removes the file.
    w.m_source->spooled = false;
    w.m_source->path = path;
    w.m_source->size = size;
    w.m_contents.clear();
    lazyWrappers().insert(&w);
}

// Brings into memory the bytes of lazy wrappers whose source is `path` or lies below it, so they
// no longer depend on those files. The added slash keeps "/a/doc2" out when the path is "/a/doc".
void FileWrapperIO::loadWrappersUnder(const QString &path, const QSet<const FileWrapper *> &except)
{
    const QString prefix = path + QLatin1Char('/');
    // A copy, because regularFileContents() removes the wrapper from the set during the loop.
    const QList<const FileWrapper *> all = lazyWrappers().values();
    for (const FileWrapper *w : all) {
        if (except.contains(w) || !w->m_source)
            continue;
        if (w->m_source->path == path || w->m_source->path.startsWith(prefix))
            w->regularFileContents();
    }
}

FileWrapper::FileWrapper(Kind kind) : m_kind(kind) {}

FileWrapper::~FileWrapper()
{
    if (m_source) {
        FileWrapperIO::lazyWrappers().remove(this);
        delete m_source;
    }
}

Ref<FileWrapper> FileWrapper::createRegularFileWithContents(const QByteArray &contents)
{
    auto w = FileWrapperIO::make(Kind::RegularFile);
    w->m_contents = contents;
    return w;
}

// Null children are skipped. Keys are visited in order, so with unnamed children "a/b" and "a_b"
// and no hooks, the first goes in as "a_b" and the second becomes "a_b 2".
Ref<FileWrapper> FileWrapper::createDirectoryWithFileWrappers(const QMap<QString, Ref<FileWrapper>> &children)
{
    auto w = FileWrapperIO::make(Kind::Directory);
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (!it.value())
            continue;
        if (it.value()->preferredFilename().isEmpty())
            it.value()->setPreferredFilename(it.key());
        // The given keys are kept when they are safe names; others are made safe.
        if (isSafeFileName(it.key()) && !w->m_children.contains(it.key()))
            w->m_children.insert(it.key(), it.value());
        else
            w->addFileWrapper(it.value().get());
    }
    return w;
}

// Searches by identity down through folders. Children that are not folders are not compared, which
// suffices for addFileWrapper(), as it looks for a folder.
bool FileWrapper::containsWrapper(const FileWrapper *other) const
{
    if (this == other)
        return true;
    for (const auto &child : m_children) {
        if (child->isDirectory() && child->containsWrapper(other))
            return true;
    }
    return false;
}

Ref<FileWrapper> FileWrapper::createSymbolicLinkWithDestination(const QString &destination)
{
    auto w = FileWrapperIO::make(Kind::SymbolicLink);
    w->m_linkDestination = destination;
    return w;
}

void FileWrapper::setPreferredFilename(const QString &name)
{
    m_preferredFilename = preferredFilenameHook() ? preferredFilenameHook()(name) : name;
}

QVariantMap FileWrapper::fileAttributes() const
{
    return m_attributes;
}

void FileWrapper::setFileAttributes(const QVariantMap &attributes)
{
    m_attributes = attributes;
}

std::optional<quint32> FileWrapper::hfsTypeCode() const
{
    auto it = m_attributes.constFind(FileHFSTypeCode);
    // A zero code, or a value that is no number, counts as no code.
    if (it == m_attributes.constEnd() || it->toUInt() == 0)
        return std::nullopt;
    return it->toUInt();
}

std::optional<quint32> FileWrapper::hfsCreatorCode() const
{
    auto it = m_attributes.constFind(FileHFSCreatorCode);
    if (it == m_attributes.constEnd() || it->toUInt() == 0)
        return std::nullopt;
    return it->toUInt();
}

// The first call ends the lazy state even when reading fails: the source is dropped, the reason
// stays in m_loadError, and later calls return empty bytes without trying again.
QByteArray FileWrapper::regularFileContents() const
{
    if (m_kind != Kind::RegularFile)
        return {};
    if (m_source) {
        QFile file(m_source->path);
        if (std::optional<QByteArray> read = FilePrefetch::take(m_source->path)) {
            m_contents = std::move(*read);
            m_loadError.clear();
        } else if (file.open(QIODevice::ReadOnly)) {
            m_contents = file.readAll();
            m_loadError.clear();
        } else {
            m_contents.clear();
            m_loadError = QStringLiteral("cannot read %1: %2").arg(m_source->path, file.errorString());
        }
        FileWrapperIO::lazyWrappers().remove(this);
        delete m_source;
        m_source = nullptr;
    }
    return m_contents;
}

// A lazy wrapper keeps its source here, so isContentsLoaded() stays false and the next call reads
// the file again, which also lets a failed read be retried.
QByteArray FileWrapper::takeRegularFileContents()
{
    if (m_kind != Kind::RegularFile || !m_source)
        return regularFileContents();
    if (std::optional<QByteArray> read = FilePrefetch::take(m_source->path)) {
        m_loadError.clear();
        return std::move(*read);
    }
    QFile file(m_source->path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = QStringLiteral("cannot read %1: %2").arg(m_source->path, file.errorString());
        return {};
    }
    m_loadError.clear();
    return file.readAll();
}

qint64 FileWrapper::regularFileSize() const
{
    return m_source ? m_source->size : m_contents.size();
}

QString FileWrapper::addFileWrapper(FileWrapper *child)
{
    if (m_kind != Kind::Directory)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("addFileWrapper: the receiver is not a directory"));
    if (!child)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("addFileWrapper: no file wrapper"));
    // A cycle would make recursive walks such as containsWrapper() endless.
    if (child->isDirectory() && child->containsWrapper(this))
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("addFileWrapper: a folder cannot hold itself"));
    // The hook runs before the name is checked, so it may supply or change the name the key is
    // made from.
    if (addFileWrapperHook())
        addFileWrapperHook()(*child);
    if (child->preferredFilename().isEmpty())
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("addFileWrapper: the file wrapper has no preferred file name"));
    const QString base = safeKeyFromName(child->preferredFilename());
    QString key = base;
    // Each variant is built from `base`, not the last try: with "a.txt" and "a 2.txt" taken, the
    // result is "a 3.txt".
    for (int n = 2; m_children.contains(key); ++n)
        key = variantOfName(base, n);
    m_children.insert(key, Ref<FileWrapper>(child));
    return key;
}

QString FileWrapper::addRegularFileWithContentsPreferredFilename(const QByteArray &contents, const QString &name)
{
    auto child = createRegularFileWithContents(contents);
    child->setPreferredFilename(name);
    return addFileWrapper(child.get());
}

void FileWrapper::removeFileWrapper(FileWrapper *child)
{
    const QString key = keyForFileWrapper(child);
    if (!key.isNull())
        m_children.remove(key);
}

// Compares pointers, not names or contents. A wrapper held under two keys gives the first in key
// order; one not held gives a null string, which removeFileWrapper() tests for.
QString FileWrapper::keyForFileWrapper(const FileWrapper *child) const
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it.value().get() == child)
            return it.key();
    }
    return {};
}

bool FileWrapper::isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are
    // refused.
    return name.toUtf8().size() <= MaxNameBytes;
}

// Applies to names set from now on; names already stored stay as they are.
void FileWrapper::setPreferredFilenameHook(std::function<QString(const QString &)> hook)
{
    preferredFilenameHook() = std::move(hook);
}

void FileWrapper::setAddFileWrapperHook(std::function<void(FileWrapper &)> hook)
{
    addFileWrapperHook() = std::move(hook);
}

void FileWrapper::setFailNextPackageSwapForTesting(bool fail)
{
    FileWrapperIO::failNextSwap = fail;
}

void FileWrapper::setFailNextWriteInPlaceForTesting(int errorNumber)
{
    FileWrapperIO::failNextWriteInPlace = errorNumber;
}

void FileWrapper::setRefuseAnonymousFilesForTesting(bool refuse)
{
    SaveBeside::refuseAnonymousFiles = refuse;
}

} // namespace platform
