/*
 * Builds the text of a desktop entry from a template, adding one action per usable clippings name
 * that runs the given program with --clip and that name. The template supplies the main group; its
 * own action list, tag and action groups give way to generated ones. The creation tag written into
 * the result can be read back from an entry's text and compared with the current one. Nothing here
 * reads or writes the entry on disk.
 */
#include "Application/CVClippingsDesktopEntry.h"

#include "Platform/Foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

const QString TagKey = QStringLiteral("X-Corvel-Creation-Tag");

QString &pathOverride()
{
    static QString path;
    return path;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CVController", text);
}

// A line break in a name would end its Name= or Exec= line early and start another.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A string value: a backslash is written doubled.
QString escapedValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return escaped;
}

} // namespace

namespace CVClippingsDesktopEntry {

QString path()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications/com.varngroup.Corvel.Clippings.desktop");
}

void setPath(const QString &path)
{
    pathOverride() = path;
}

bool isDesktopPath()
{
    return pathOverride().isEmpty();
}

QString creationTag()
{
    return QStringLiteral("%1 %2 %3")
        .arg(QCoreApplication::applicationFilePath(), QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()));
}

QString creationTagOfText(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        const QString entry = QString::fromUtf8(line);
        if (entry.startsWith(TagKey + u'='))
            return entry.mid(TagKey.size() + 1);
        // Only the main group carries the tag.
        if (entry.startsWith(QStringLiteral("[Desktop Action")))
            break;
    }
    return QString();
}

QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    // An empty argument has to be written as "", or the program would not receive it at all.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Every character escaped above is also a reserved one, so an argument that needs no quotes
    // had nothing escaped and goes out as it came.
    QString result = needsQuotes ? u'"' + quoted + u'"' : argument;
    // Field codes start with '%'; the string rule doubles backslashes last.
    result.replace(u'%', QStringLiteral("%%"));
    // So a$b is first quoted as "a\$b" and then stored as "a\\$b", while 50% needs no quotes and
    // becomes 50%%.
    return escapedValue(result);
}

QByteArray text(const QByteArray &templateText, const QStringList &names, const QString &defaultName,
                const QString &creationTag, const QString &program)
{
    QStringList usable;
    for (const QString &name : names) {
        if (hasControlCharacter(name) || name.isEmpty()) {
            platform::log(QStringLiteral("No clippings action for the file name \"%1\"").arg(name.toHtmlEscaped()));
            continue;
        }
        usable.append(name);
    }

    QStringList main;
    for (const QByteArray &line : templateText.split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry.startsWith(QStringLiteral("Actions=")) || entry.startsWith(TagKey + u'='))
            continue;
        if (entry.startsWith(QStringLiteral("[Desktop Action")))
            break;
        if (!entry.isEmpty())
            main.append(entry);
    }
    QStringList identifiers;
    // Numbered by place among the usable names: "A", "" and "B" give clip-1 for A and clip-2 for
    // B. An identifier can therefore pass to another file when the list changes.
    for (qsizetype i = 0; i < usable.size(); ++i)
        identifiers.append(QStringLiteral("clip-%1").arg(i + 1));
    if (!identifiers.isEmpty())
        main.append(QStringLiteral("Actions=%1;").arg(identifiers.join(u';')));
    // Has to go in before the action groups are added, because creationTagOfText stops looking at
    // the first of them.
    main.append(TagKey + u'=' + escapedValue(creationTag));

    QStringList lines = main;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        const QString &name = usable.at(i);
        lines.append(QString());
        lines.append(QStringLiteral("[Desktop Action %1]").arg(identifiers.at(i)));
        const QString title = usable.size() == 1 ? tr("%1: Add to clippings").arg(QStringLiteral("Corvel"))
                                                 : tr("Add to %1").arg(name);
        lines.append(QStringLiteral("Name=") + escapedValue(title));
        lines.append(QStringLiteral("Exec=%1 --clip %2").arg(execArgument(program), execArgument(name)));
        if (name == defaultName)
            lines.append(QStringLiteral("X-Corvel-KeyEquivalent=") + escapedValue(tr(">")));
    }
    return lines.join(u'\n').toUtf8() + '\n';
}

} // namespace CVClippingsDesktopEntry
