/*
 * Works on file wrappers in three ways: naming a wrapper's type, copying HFS codes onto files
 * already on disk, and adding a child to a folder when its name may be taken.
 */
#include "Extensions/FileWrapperExtensions.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"

#include <QFileInfo>

namespace ext {

namespace {

QString pathExtension(const QString &name)
{
    QString last = name;
    while (last.size() > 1 && last.endsWith(QLatin1Char('/')))
        last.chop(1);
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension: "a/b.key/" gives "key",
    // ".profile" gives an empty string.
    return dot > 0 ? last.mid(dot + 1) : QString(QLatin1String(""));
}

} // namespace

QString fileType(const platform::FileWrapper *wrapper, bool *fromTypeCode)
{
    // Cleared before the early return, so the caller's flag is set on every path.
    if (fromTypeCode)
        *fromTypeCode = false;
    if (!wrapper)
        return QString(QLatin1String(""));
    if (auto code = wrapper->hfsTypeCode()) {
        if (fromTypeCode)
            *fromTypeCode = true;
        return platform::fileTypeForHFSTypeCode(*code);
    }
    const QString filename = wrapper->filename();
    const QString name = !filename.isEmpty() && QFileInfo::exists(filename) ? filename : wrapper->preferredFilename();
    return pathExtension(name);
}

bool recursivelyWriteHFSAttributesToFile(const platform::FileWrapper *wrapper, const QString &path)
{
    if (!wrapper)
        return false;
    bool ok = true;
    QVariantMap codes;
    if (auto type = wrapper->hfsTypeCode())
        codes.insert(platform::FileWrapper::FileHFSTypeCode, *type);
    if (auto creator = wrapper->hfsCreatorCode())
        codes.insert(platform::FileWrapper::FileHFSCreatorCode, *creator);
    // Without codes the file is left untouched and this step counts as a success.
    if (!codes.isEmpty())
        ok = platform::FileManager::changeFileAttributesAtPath(codes, path);
    if (wrapper->isDirectory()) {
        const auto &children = wrapper->fileWrappers();
        for (auto it = children.begin(); it != children.end(); ++it) {
            // The child's path uses its key in the folder, which can differ from its preferred
            // name after a clash. A null child makes the result false.
            if (!recursivelyWriteHFSAttributesToFile(it.value().get(), path + QLatin1Char('/') + it.key()))
                ok = false;
        }
    }
    return ok;
}

void addFileWrapperMovingAsidePreviousWrapper(platform::FileWrapper *folder, platform::FileWrapper *wrapper)
{
    // This reference keeps the old child alive once the folder has let go of it. Folder and
    // wrapper must not be null.
    platform::Ref<platform::FileWrapper> previous = folder->fileWrappers().value(wrapper->preferredFilename());
    if (!previous) {
        folder->addFileWrapper(wrapper);
        return;
    }
    // The order decides who keeps the name: removal frees it, the new wrapper takes it, and the
    // old one, added last, meets the clash.
    folder->removeFileWrapper(previous.get());
    folder->addFileWrapper(wrapper);
    folder->addFileWrapper(previous.get());
}

} // namespace ext
