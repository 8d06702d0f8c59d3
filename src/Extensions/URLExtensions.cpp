/*
 * Gives URLs a short title and a string form, and carries lists of them through a pasteboard as
 * strings. Writing turns paths into absolute file URLs in encoded form; reading parses the entries
 * strictly and drops what fails.
 */
#include "Extensions/URLExtensions.h"

#include "Platform/Foundation/Pasteboard.h"

#include <QFileInfo>
#include <QVariant>

const QString CVURLStringsPboardType = QStringLiteral("CVURLStringsPboardType");

namespace ext {

namespace {

QString lastPathComponent(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString trimmed = path;
    // Trailing slashes go first so that "/a/b/" yields "b"; a path of slashes alone shrinks to
    // "/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString prettyTitle(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return url.toString(QUrl::RemoveScheme);
    const QString host = url.host();
    QString last = lastPathComponent(url.path());
    if (last.isEmpty() || last == QLatin1String("/")) {
        if (host.isEmpty())
            return QStringLiteral("/");
        last.clear();
    }
    const QString dash = !host.isEmpty() && !last.isEmpty() ? QString(QChar(0x2014)) : QString();
    // Filled in one arg call, so a "%2" in the path is not read as a placeholder.
    return QStringLiteral("%1%2%3").arg(host, dash, last);
}

QString string(const QUrl &url)
{
    // The encoded form suits the strict parsing in URLsFromPasteboard; a space is written as
    // "%20".
    return url.toString(QUrl::FullyEncoded);
}

QList<QUrl> URLsFromPasteboard(const platform::Pasteboard &pasteboard)
{
    QList<QUrl> urls;
    const QVariant list = pasteboard.propertyListForType(CVURLStringsPboardType);
    for (const QVariant &entry : list.toList()) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QUrl url(entry.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            urls.append(url);
    }
    return urls;
}

void writeFilePathsAsURLStringsToPasteboard(const QStringList &paths, platform::Pasteboard &pasteboard)
{
    QVariantList strings;
    // A relative path is resolved against the current directory, since a file URL needs a full
    // path.
    for (const QString &path : paths)
        strings.append(string(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
    if (!pasteboard.types().contains(CVURLStringsPboardType))
        pasteboard.addTypesOwner({CVURLStringsPboardType}, nullptr);
    pasteboard.setPropertyListForType(strings, CVURLStringsPboardType);
}

} // namespace ext
