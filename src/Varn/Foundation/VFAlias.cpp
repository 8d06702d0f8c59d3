/*
 * Records a file's path, device and inode, converts the record to bytes and back, and finds the
 * file again. A lookup answers the recorded path if anything exists there, without comparing
 * inodes. Otherwise it climbs to the nearest folder that remains and searches below it for the
 * inode. Depth and an entry budget bound that search, and the budget is passed by reference so
 * that what one search reads is gone for the next.
 */
#include "Varn/Foundation/VFAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <deque>

#include <dirent.h>
#include <sys/stat.h>

using platform::Ref;

namespace {

constexpr char Magic[4] = {'V', 'F', 'A', 'L'};
constexpr quint8 Version = 1;
constexpr int MaxPathBytes = 4096;
// A moved file is looked for near where it was, at most this deep.
constexpr int MaxSearchDepth = 3;

void appendU64(QByteArray &out, quint64 value)
{
    // Most significant byte first, whatever the machine's byte order, to match readU64.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

bool readU64(const QByteArray &in, qsizetype &at, quint64 &value)
{
    if (in.size() - at < 8)
        return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(in.at(at++));
    return true;
}

bool statPath(const QString &path, struct stat &info, bool follow = true)
{
    const QByteArray encoded = QFile::encodeName(path);
    return (follow ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info)) == 0;
}

// Breadth first below root, on one device, not through symbolic links,
// reading at most entriesLeft entries (taken from it).
QString findInode(const QString &root, quint64 device, quint64 inode, int &entriesLeft)
{
    std::deque<std::pair<QString, int>> queue{{root, 0}};
    while (!queue.empty() && entriesLeft > 0) {
        auto [dir, depth] = queue.front();
        queue.pop_front();
        DIR *stream = ::opendir(QFile::encodeName(dir).constData());
        if (!stream)
            continue;
        while (dirent *entry = ::readdir(stream)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Tested inside the loop too, so one huge folder cannot overrun the budget.
            if (entriesLeft <= 0)
                break;
            --entriesLeft;
            const QString child = dir + u'/' + QFile::decodeName(name);
            struct stat info {};
            // lstat looks at a link itself, so links cannot lead the search in circles. Inode
            // numbers are unique only within a device, hence the device test, which also keeps the
            // search out of other mounts.
            if (!statPath(child, info, false) || quint64(info.st_dev) != device)
                continue;
            if (quint64(info.st_ino) == inode) {
                ::closedir(stream);
                return child;
            }
            // The root has depth 0, so folders of depth 0, 1 and 2 are read: root/a/b/file can be
            // found, root/a/b/c/file cannot.
            if (S_ISDIR(info.st_mode) && depth + 1 < MaxSearchDepth)
                queue.emplace_back(child, depth + 1);
        }
        ::closedir(stream);
    }
    return QString();
}

} // namespace

VFAlias::~VFAlias() = default;

Ref<VFAlias> VFAlias::createWithPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || QFile::encodeName(path).size() > MaxPathBytes)
        return {};
    auto alias = Ref<VFAlias>::adopt(new VFAlias);
    alias->m_path = QDir::cleanPath(path);
    struct stat info {};
    // If stat fails, device and inode stay 0 and the lookup will not search.
    if (statPath(alias->m_path, info)) {
        alias->m_device = quint64(info.st_dev);
        alias->m_inode = quint64(info.st_ino);
    }
    return alias;
}

Ref<VFAlias> VFAlias::createWithData(const QByteArray &data)
{
    // The fixed part takes 23 bytes. Checking for it here is why the reads below need no checks of
    // their own.
    if (data.size() < 4 + 1 + 8 + 8 + 2 || !data.startsWith(QByteArray(Magic, 4)) || quint8(data.at(4)) != Version)
        return {};
    qsizetype at = 5;
    quint64 device = 0, inode = 0;
    readU64(data, at, device);
    readU64(data, at, inode);
    const int length = (quint8(data.at(at)) << 8) | quint8(data.at(at + 1));
    at += 2;
    // The path must fill the rest exactly; both cut-off data and trailing bytes are refused.
    if (length == 0 || length > MaxPathBytes || data.size() - at != length)
        return {};
    const QByteArray encoded = data.mid(at, length);
    // A zero byte would cut the path short when it reaches stat as a C string.
    if (encoded.contains('\0'))
        return {};
    const QString path = QString::fromUtf8(encoded);
    // Malformed UTF-8 decodes to replacement characters, so it does not encode back to the same
    // bytes and is refused.
    if (!QDir::isAbsolutePath(path) || path.toUtf8() != encoded)
        return {};
    auto alias = Ref<VFAlias>::adopt(new VFAlias);
    alias->m_path = QDir::cleanPath(path);
    alias->m_device = device;
    alias->m_inode = inode;
    return alias;
}

QByteArray VFAlias::data() const
{
    QByteArray out(Magic, 4);
    out.append(char(Version));
    appendU64(out, m_device);
    appendU64(out, m_inode);
    const QByteArray encoded = m_path.toUtf8();
    // High byte first, as createWithData reads it: a length of 258 is written as 1, 2.
    out.append(char((encoded.size() >> 8) & 0xff));
    out.append(char(encoded.size() & 0xff));
    out.append(encoded);
    return out;
}

QString VFAlias::path() const
{
    return pathAllowingUserInterfaceMissingVolume(false, nullptr);
}

QString VFAlias::pathAllowingUserInterfaceMissingVolume(bool, bool *missingVolume) const
{
    int entriesLeft = SearchBudget;
    return _path(entriesLeft, missingVolume);
}

QString VFAlias::pathWithinSearchBudget(int &entriesLeft) const
{
    return _path(entriesLeft, nullptr);
}

QString VFAlias::_path(int &entriesLeft, bool *missingVolume) const
{
    if (missingVolume)
        *missingVolume = false;
    if (m_path.isEmpty())
        return QString();
    struct stat info {};
    if (statPath(m_path, info))
        return m_path;
    if (m_inode == 0)
        return QString();
    // Renamed in place or moved a little way: look below the nearest folder
    // that still exists, on the file's own device only.
    QString root = QFileInfo(m_path).path();
    // For /a/b/c/f with b gone, this tries /a/b/c, then /a/b, and stops at /a. The last stat
    // leaves that folder's details in info for the device test below.
    while (!root.isEmpty() && !(statPath(root, info) && S_ISDIR(info.st_mode))) {
        const QString up = QFileInfo(root).path();
        if (up == root)
            return QString();
        root = up;
    }
    if (quint64(info.st_dev) != m_device) {
        // The folder that remains lies on another device: the file's own
        // volume is not mounted.
        if (missingVolume)
            *missingVolume = true;
        return QString();
    }
    return entriesLeft > 0 ? findInode(root, m_device, m_inode, entriesLeft) : QString();
}
