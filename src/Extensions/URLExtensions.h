#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {
class Pasteboard;
}

// The pasteboard type whose property list is an array of URL strings.
extern const QString CVURLStringsPboardType; // "CVURLStringsPboardType"

// The system's additions to URLs.
namespace ext {

// A short title for a URL: the address of a mail URL; else the host and the
// last path component joined by an em dash, either alone when the other is
// missing, "/" when both are.
QString prettyTitle(const QUrl &url);
// The URL's string form.
QString string(const QUrl &url);

// The URLs of the pasteboard's CVURLStringsPboardType list, in order;
// entries that are not strings or not valid URLs are left out.
QList<QUrl> URLsFromPasteboard(const platform::Pasteboard &pasteboard);
// Writes the file URLs of the paths as the CVURLStringsPboardType list
// (declaring the type when the pasteboard lacks it).
void writeFilePathsAsURLStringsToPasteboard(const QStringList &paths, platform::Pasteboard &pasteboard);

} // namespace ext
