#pragma once

// Internal to FileWrapper: the lazy file source and the disk and archive code.

#include "Platform/Foundation/FileWrapper.h"

#include <QSet>

namespace platform {

struct FileWrapper::LazySource {
    QString path;
    qint64 size = 0;
    // The bytes were written into a file of the wrapper's own beside where
    // they go (createRegularFileWrittenBeside): it is removed when the wrapper
    // lets go of it, unless a write moved it into place.
    bool spooled = false;
    // A spooled file without a name (O_TMPFILE, `path` reaches it through
    // /proc): a killed process leaves nothing on disk. Where the file system
    // refuses those, the file is named inside a folder of ours beside the
    // target (`spoolFolder`) that stays locked (`spoolLock`) while we live, so
    // a later save can tell a dead one from a live one.
    int spoolFd = -1;
    int spoolLock = -1;
    QString spoolFolder;
    QString besideFolder; // the folder of the target it was made for
    void releaseSpool();
    // Why that file could not be written; writing the wrapper fails with it.
    QString spoolError;
    int spoolErrorNumber = 0;
    ~LazySource();
};

class FileWrapperIO {
public:
    static Ref<FileWrapper> make(FileWrapper::Kind kind) { return Ref<FileWrapper>::adopt(new FileWrapper(kind)); }
    static FileWrapper::LazySource *&source(const FileWrapper &w) { return w.m_source; }
    static QByteArray &contents(const FileWrapper &w) { return w.m_contents; }
    static QMap<QString, Ref<FileWrapper>> &children(FileWrapper &w) { return w.m_children; }
    static QString &linkDestination(FileWrapper &w) { return w.m_linkDestination; }
    static QVariantMap &attributes(FileWrapper &w) { return w.m_attributes; }
    static QString &preferredFilename(FileWrapper &w) { return w.m_preferredFilename; }

    // Regular files whose bytes are still on disk. Before a write replaces a
    // path, the ones that live under it and are not part of the tree being
    // written load their bytes, so nothing they stand for is lost.
    static QSet<const FileWrapper *> &lazyWrappers();
    static void setLazySource(const FileWrapper &w, const QString &path, qint64 size);
    static void loadWrappersUnder(const QString &path, const QSet<const FileWrapper *> &except);

    static bool failNextSwap;
    static int failNextWriteInPlace;
};

} // namespace platform
