#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The desktop's stand-in for a services menu: one hidden desktop entry whose
// actions file the clipboard into each clippings file. Launchers and desktop
// shortcuts run the actions.
namespace CVClippingsDesktopEntry {

// $XDG_DATA_HOME/applications/com.varngroup.Corvel.Clippings.desktop, or
// what a test set (empty restores it).
QString path();
void setPath(const QString &path);
// Whether the path is the desktop's own (the desktop's caches follow it).
bool isDesktopPath();

// Who wrote the entry: program path, version and toolkit version. Another
// build rewrites it once.
QString creationTag();
// The tag in an entry's text; empty when there is none.
QString creationTagOfText(const QByteArray &text);

// One argument of an Exec line, quoted as the Desktop Entry rules ask.
QString execArgument(const QString &argument);
// The template's text with one action per usable clippings name, in order;
// only the default one carries the key equivalent. Names with control
// characters get no action (and are logged).
QByteArray text(const QByteArray &templateText, const QStringList &names, const QString &defaultName,
                const QString &creationTag, const QString &program);

} // namespace CVClippingsDesktopEntry
