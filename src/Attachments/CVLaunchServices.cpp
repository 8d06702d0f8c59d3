#include "Attachments/CVLaunchServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Desktop entries and mimeapps.list are small; anything larger is not one.
constexpr qint64 MaxEntryBytes = 256 * 1024;
constexpr int MaxEntries = 20000;

QStringList &dataFoldersOverride()
{
    static QStringList folders;
    return folders;
}

QString &configFolderOverride()
{
    static QString folder;
    return folder;
}

QStringList dataFolders()
{
    if (!dataFoldersOverride().isEmpty())
        return dataFoldersOverride();
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

QString configFolder()
{
    if (!configFolderOverride().isEmpty())
        return configFolderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (file.size() > MaxEntryBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(MaxEntryBytes)).split(u'\n');
}

// The values of one key in one section of a desktop-style file.
QString valueInSection(const QStringList &lines, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == u'[' + section + u']';
            continue;
        }
        if (!inSection || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

QStringList listValue(const QString &value)
{
    QStringList items = value.split(u';', Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

QString mimeTypeForItem(const QUrl &url)
{
    if (url.isLocalFile())
        return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    if (!url.scheme().isEmpty())
        return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    return QString();
}

QStringList typesWithAncestors(const QString &type)
{
    QStringList types{type};
    if (!type.startsWith(QLatin1String("x-scheme-handler/"))) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
        if (mime.isValid())
            types += mime.allAncestors();
    }
    return types;
}

// Desktop entry ids (file names below applications/, subfolders joined by
// "-") and their paths; the first folder that has an id wins, as XDG says.
QList<QPair<QString, QString>> desktopEntries()
{
    QList<QPair<QString, QString>> entries;
    QSet<QString> seen;
    for (const QString &folder : dataFolders()) {
        const QString applications = folder + QStringLiteral("/applications");
        QDir root(applications);
        if (!root.exists())
            continue;
        QStringList stack{applications};
        while (!stack.isEmpty() && entries.size() < MaxEntries) {
            const QDir dir(stack.takeFirst());
            const QFileInfoList files =
                dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QFileInfo &info : files) {
                if (info.isDir()) {
                    stack.append(info.filePath());
                    continue;
                }
                if (info.suffix() != QLatin1String("desktop"))
                    continue;
                const QString id = root.relativeFilePath(info.filePath()).replace(u'/', u'-');
                if (!seen.contains(id)) {
                    seen.insert(id);
                    entries.append({id, info.filePath()});
                }
            }
        }
    }
    return entries;
}

} // namespace

std::optional<QList<QUrl>> PXCopyApplicationURLsForItemURL(const QUrl &itemURL)
{
    const QString type = mimeTypeForItem(itemURL);
    const QList<QPair<QString, QString>> entries = desktopEntries();
    if (entries.isEmpty())
        return std::nullopt;
    QList<QUrl> applications;
    if (type.isEmpty())
        return applications;
    const QStringList types = typesWithAncestors(type);

    QHash<QString, QString> pathOfId;
    for (const auto &[id, path] : entries)
        pathOfId.insert(id, path);
    QSet<QString> added;
    const auto add = [&](const QString &id) {
        if (!pathOfId.contains(id) || added.contains(id))
            return;
        added.insert(id);
        applications.append(QUrl::fromLocalFile(pathOfId.value(id)));
    };

    // The user's choice comes first.
    const QStringList mimeapps = readLines(configFolder() + QStringLiteral("/mimeapps.list"));
    for (const QString &candidate : types) {
        for (const QString &id : listValue(valueInSection(mimeapps, QStringLiteral("Default Applications"), candidate)))
            add(id);
    }
    const QStringList removed =
        listValue(valueInSection(mimeapps, QStringLiteral("Removed Associations"), type));
    for (const auto &[id, path] : entries) {
        if (removed.contains(id))
            continue;
        const QStringList lines = readLines(path);
        if (valueInSection(lines, QStringLiteral("Desktop Entry"), QStringLiteral("Hidden")) == QLatin1String("true"))
            continue;
        const QStringList handled =
            listValue(valueInSection(lines, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")));
        for (const QString &candidate : types) {
            if (handled.contains(candidate)) {
                add(id);
                break;
            }
        }
    }
    return applications;
}

bool PXSetDefaultSchemeHandlerURL(const QString &scheme, const QUrl &applicationURL)
{
    static const QRegularExpression validScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    if (!validScheme.match(scheme).hasMatch() || !applicationURL.isLocalFile())
        return false;
    const QString id = QFileInfo(applicationURL.toLocalFile()).fileName();
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(u';') || id.contains(u'\n'))
        return false;
    const QString key = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QString folder = configFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString path = folder + QStringLiteral("/mimeapps.list");
    QStringList lines = readLines(path);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    // Replace the key in [Default Applications], or add it (and the section).
    qsizetype sectionStart = -1, sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (line == QLatin1String("[Default Applications]"))
                sectionStart = i;
        }
    }
    const QString entry = key + u'=' + id + u';';
    bool replaced = false;
    if (sectionStart >= 0) {
        for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
            const QString line = lines.at(i).trimmed();
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0 && line.left(equals).trimmed() == key) {
                lines[i] = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines.insert(sectionEnd, entry);
    } else {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    return file.commit();
}

bool PXSaveAndRefreshLaunchServices()
{
    return true;
}

void PXSetLaunchServicesFoldersForTesting(const QStringList &dataFolders, const QString &configFolder)
{
    dataFoldersOverride() = dataFolders;
    configFolderOverride() = configFolder;
}
