/*
 * Finds which installed programs can open a file or URL, by scanning desktop entries and the
 * user's mimeapps.list, and starts the chosen one. A query turns the item into a MIME or scheme
 * handler type, widens it with aliases and ancestor types, and matches those against the entries
 * found under the data folders. Opening goes the other way: an entry file is parsed, its Exec line
 * is expanded into a program and arguments, and the process is started detached. Nothing is cached
 * between calls, so each query walks the folders and reads the files again. The only lasting state
 * is the folder overrides and the program starter, kept in function-local statics.
 */
#include "Attachments/CVLaunchServices.h"

#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/SaveFile.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Desktop entries and mimeapps.list are small; anything larger is not one.
constexpr qint64 MaxEntryBytes = 256 * 1024;
// Bounds the folder walk in desktopEntries(). It is tested before a folder is listed, not per
// file, so the last folder read may carry the count past it.
constexpr int MaxEntries = 20000;

// Returns a reference to a static, so the setter at the end can assign through it. An empty list
// means no override.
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

// Returns an empty list when the file is too large or cannot be opened, while a readable empty
// file gives one empty line. Lines keep trailing blanks and carriage returns, which callers trim.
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
            // Any other header ends the section, so the same key in a later group, such as a
            // desktop action's own Name or Exec, is not picked up.
            inSection = line == u'[' + section + u']';
            continue;
        }
        if (!inSection || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The first match wins. Only the first equals sign splits the line, so "Exec=app --x=1"
        // gives "app --x=1".
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

// Splits a semicolon list such as "a.desktop;b.desktop;" into two items; the closing semicolon
// adds no empty third one.
QStringList listValue(const QString &value)
{
    QStringList items = value.split(u';', Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

// Gives "x-scheme-handler/mailto" for a mailto URL, and the MIME database's name for a local file.
// The result is empty for a URL without a scheme, which the caller treats as opened by nothing.
QString mimeTypeForItem(const QUrl &url)
{
    if (url.isLocalFile())
        return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    if (!url.scheme().isEmpty())
        return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    return QString();
}

// The order matters to the caller: the type itself comes first, then its aliases, then its
// ancestors, so a default set for the exact type is listed ahead of one set for a broader type.
// Scheme handler types are not in the MIME database and stay alone.
QStringList typesWithAncestors(const QString &type)
{
    QStringList types{type};
    if (!type.startsWith(QLatin1String("x-scheme-handler/"))) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
        if (mime.isValid()) {
            // Programs often name a type by an older alias (text/x-vcard for text/vcard).
            types += mime.aliases();
            types += mime.allAncestors();
        }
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
        // Folders wait in a queue and are taken from the front, so files directly in applications/
        // are met before those in subfolders. Symbolic links are not listed, so a linked folder
        // cannot send the walk round in a circle.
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
                // The path is taken relative to applications/, so "applications/kde/view.desktop"
                // has the id "kde-view.desktop", the form mimeapps.list uses.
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

// The escapes of a desktop entry's string values: \s \n \t \r \\.
QString unescapedValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        // An unknown escape keeps its backslash. Exec lines need this, since their quoting has
        // backslash escapes of its own that are resolved later.
        default: out.append(u'\\').append(next); break;
        }
    }
    return out;
}

// A localised key: Name[de_CH], then Name[de], then Name.
QString localizedValue(const QStringList &lines, const QString &key)
{
    const QString locale = QLocale().name(); // "de_CH"
    QStringList candidates{key + u'[' + locale + u']'};
    const qsizetype underscore = locale.indexOf(u'_');
    if (underscore > 0)
        candidates.append(key + u'[' + locale.left(underscore) + u']');
    candidates.append(key);
    for (const QString &candidate : candidates) {
        const QString value = valueInSection(lines, QStringLiteral("Desktop Entry"), candidate);
        // An empty translation counts as missing, so the search goes on to the next, less specific
        // key.
        if (!value.isEmpty())
            return unescapedValue(value);
    }
    return QString();
}

PXProgramStarter &programStarter()
{
    static PXProgramStarter starter;
    return starter;
}

} // namespace

// Only a local ".desktop" file whose Type is Application is accepted; links and directories
// entries give null. Name and Icon are looked up by locale, Exec by its plain key. An entry
// without Exec still succeeds here, with an empty string that PXCommandLineForExecLine() then
// rejects.
std::optional<PXApplicationInfo> PXCopyApplicationInfoForURL(const QUrl &applicationURL)
{
    if (!applicationURL.isLocalFile())
        return std::nullopt;
    const QString path = applicationURL.toLocalFile();
    if (!path.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    const QStringList lines = readLines(path);
    const QString section = QStringLiteral("Desktop Entry");
    if (lines.isEmpty() || valueInSection(lines, section, QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    PXApplicationInfo info;
    info.name = localizedValue(lines, QStringLiteral("Name"));
    info.icon = localizedValue(lines, QStringLiteral("Icon"));
    info.exec = unescapedValue(valueInSection(lines, section, QStringLiteral("Exec")));
    info.path = path;
    return info;
}

std::optional<QStringList> PXCommandLineForExecLine(const QString &exec, const QUrl &itemURL,
                                                    const PXApplicationInfo &info)
{
    if (exec.size() > MaxEntryBytes || itemURL.isEmpty())
        return std::nullopt;
    const QString file = itemURL.isLocalFile() ? itemURL.toLocalFile() : QString();
    const QString url = itemURL.toString(QUrl::FullyEncoded);
    QStringList arguments;
    QString current;
    // inArgument is kept apart from current being empty, because a quoted "" is a real, empty
    // argument that must still be appended.
    bool inArgument = false, tookItem = false, itemInProgram = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        if (c == u'"') {
            // Quoted: backslash escapes " ` $ and itself; %% is a percent sign.
            inArgument = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                const QChar q = exec.at(i);
                if (q == u'"') {
                    closed = true;
                    break;
                }
                if (q == u'\\' && i + 1 < exec.size()) {
                    // The character after a backslash is taken literally whatever it is, so an
                    // escaped quote does not end the string.
                    current.append(exec.at(++i));
                } else if (q == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
                    current.append(u'%');
                    ++i;
                } else {
                    // Other field codes are not expanded inside quotes: "%f" in quotes stays those
                    // two characters and does not count as taking the item.
                    current.append(q);
                }
            }
            if (!closed)
                return std::nullopt;
            // Closing a quote does not end the argument. Text that follows directly joins it, so
            // "a b"c is the single word a bc.
            continue;
        }
        if (c != u'%' || i + 1 == exec.size()) {
            current.append(c);
            inArgument = true;
            continue;
        }
        const QChar code = exec.at(++i);
        // True when the code forms a word by itself. Only %i needs this, since it yields two
        // arguments and cannot be merged into a larger word.
        const bool alone = !inArgument && (i + 1 == exec.size() || exec.at(i + 1) == u' ' || exec.at(i + 1) == u'\t');
        switch (code.unicode()) {
        case '%':
            current.append(u'%');
            inArgument = true;
            break;
        case 'f':
        case 'F':
            if (file.isEmpty() || tookItem)
                return std::nullopt;
            current.append(file);
            inArgument = tookItem = true;
            // No finished argument yet means this word will be the program. "%f -x" is therefore
            // refused at the end, while "view %f" has "view" in the list already and passes.
            itemInProgram = arguments.isEmpty();
            break;
        case 'u':
        case 'U':
            if (tookItem)
                return std::nullopt;
            current.append(url);
            inArgument = tookItem = true;
            itemInProgram = arguments.isEmpty();
            break;
        case 'i':
            if (alone && !info.icon.isEmpty())
                arguments << QStringLiteral("--icon") << info.icon;
            break;
        case 'c':
            current.append(info.name);
            inArgument = true;
            break;
        case 'k':
            current.append(info.path);
            inArgument = true;
            break;
        default: // deprecated and unknown codes stand for nothing
            break;
        }
    }
    if (inArgument)
        arguments.append(current);
    // The item is never the program: that would run the attachment itself.
    if (arguments.isEmpty() || arguments.first().isEmpty() || itemInProgram)
        return std::nullopt;
    // A line without an item code, such as "view -n", still gets the item as its last argument:
    // the path for a local file, the encoded URL otherwise.
    if (!tookItem)
        arguments.append(file.isEmpty() ? url : file);
    return arguments;
}

bool PXOpenItemURLWithApplicationURL(const QUrl &itemURL, const QUrl &applicationURL)
{
    // Asked before anything is read, so a workspace that refuses programs also keeps a replaced
    // starter from being called.
    if (platform::Workspace::sharedWorkspace()->refusesPrograms())
        return false;
    const std::optional<PXApplicationInfo> info = PXCopyApplicationInfoForURL(applicationURL);
    if (!info)
        return false;
    const std::optional<QStringList> command = PXCommandLineForExecLine(info->exec, itemURL, *info);
    if (!command)
        return false;
    // There is always a first element, because an empty command line comes back as null above.
    const QString program = command->first();
    const QStringList arguments = command->mid(1);
    if (programStarter())
        return programStarter()(program, arguments);
    // Program and arguments are passed separately, so spaces or shell characters in a file name
    // have no special meaning. The result tells only whether the process started, not whether it
    // could open the item.
    return QProcess::startDetached(program, arguments);
}

void PXSetProgramStarterForTesting(PXProgramStarter starter)
{
    programStarter() = std::move(starter);
}

// Null means that no desktop entries were found at all; an empty list means that there are entries
// but none fits the item.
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
    // Skips ids with no installed entry, which mimeapps.list may still name, and ids already
    // added. A default that also declares the type thus appears once, at its earlier place.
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
        // One matching type is enough. The order of the result follows the entries here, not how
        // closely the type matches.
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
    // A scheme starts with a letter, followed by letters, digits, plus, dot or hyphen: "web+x"
    // passes, "1x" does not.
    static const QRegularExpression validScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    if (!validScheme.match(scheme).hasMatch() || !applicationURL.isLocalFile())
        return false;
    const QString id = QFileInfo(applicationURL.toLocalFile()).fileName();
    // The id is written into a semicolon list on a single line, so either character in it would
    // split the entry when read back.
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(u';') || id.contains(u'\n'))
        return false;
    const QString key = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QString folder = configFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString path = folder + QStringLiteral("/mimeapps.list");
    QStringList lines = readLines(path);
    // Splitting text that ends in a newline leaves an empty last line. Dropping such lines puts a
    // new entry right after the content and keeps blank lines from piling up with each save.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    // Replace the key in [Default Applications], or add it (and the section).
    qsizetype sectionStart = -1, sectionEnd = lines.size();
    // Finds the header's index and the index of the next header, or the line count when the
    // section is the last one. Only the first section of that name is used.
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
                // The whole old value is replaced, so earlier handlers of this scheme are dropped
                // rather than kept behind the new one. Other lines stay as they were.
                lines[i] = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines.insert(sectionEnd, entry);
    } else {
        // Sets the new section off with a blank line, unless the file is missing or empty and the
        // section starts it.
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
    }
    return platform::SaveFile::writeFile(path, (lines.join(u'\n') + u'\n').toUtf8());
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
