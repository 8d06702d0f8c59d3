/*
 * Opens files and URLs and reveals files, through the application's own opener, an installed
 * replacement or the desktop. Opening and the folder fallback end in launch, which checks whether
 * programs are refused; revealing checks that itself before it calls the file manager.
 */
#include "Platform/AppKit/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace platform {

Workspace *Workspace::sharedWorkspace()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Workspace &workspace = *new Workspace;
    return &workspace;
}

Workspace::Workspace() = default;

bool Workspace::launch(const QUrl &url)
{
    if (refusesPrograms())
        return false;
    return m_launcher ? m_launcher(url) : QDesktopServices::openUrl(url);
}

bool Workspace::openFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    const QString absolute = info.absoluteFilePath();
    // The own opener comes before launch, so a document it takes opens even while programs are
    // refused.
    if (m_ownOpener && m_ownOpener(absolute))
        return true;
    return launch(QUrl::fromLocalFile(absolute));
}

bool Workspace::openURL(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return openFile(url.toLocalFile());
    return launch(url);
}

bool Workspace::selectFileInFileViewerRootedAtPath(const QString &path, const QString &rootPath)
{
    if (path.isEmpty()) {
        const QFileInfo root(rootPath);
        return root.isDir() && launch(QUrl::fromLocalFile(root.absoluteFilePath()));
    }
    const QFileInfo info(path);
    // Refusal is tested here because the reveal call below does not pass through launch.
    if (!info.exists() || refusesPrograms())
        return false;
    const QString absolute = info.absoluteFilePath();
    const bool shown = m_revealer ? m_revealer(absolute) : showItemInFileManager(absolute);
    // When the item could not be shown, its folder opens instead: for /a/b.txt that is /a.
    return shown || launch(QUrl::fromLocalFile(info.absolutePath()));
}

bool Workspace::showItemInFileManager(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, so the path travels as an encoded file URL in a one-element
    // list.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // A file manager that does not answer soon is taken as none.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    // A timeout or an error reply has another message type and counts as not shown.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace platform
