#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QUrl>
#include <QVariant>

class CVItem;
class CVOutline;

// Browser bookmarks as rows: a bookmark becomes a row holding a link named
// with its title (the address's host when untitled), a folder a row with
// its title as plain text and its bookmarks as children. Reads the
// dictionaries of the maker's browsers: "URLString", "URIDictionary" with
// "title", "Title", "Children". The rows belong to no tree yet.
class CVPellixBookmarksPlistImporter {
public:
    // Folders deeper than this are left out: no real browser nests so far.
    static constexpr int MaxDepth = 64;

    // A dictionary or an array of them; anything else makes no rows.
    static QList<platform::Ref<CVItem>> itemsFromPropertyListInOutline(const QVariant &propertyList, CVOutline *outline);
    // One bookmark or folder; null when it is not a dictionary.
    static platform::Ref<CVItem> itemFromBookmarkDictionary(const QVariantMap &bookmark, CVOutline *outline);

    // A link row named name, or a row holding text when the address is not
    // a URL. Shared by the other link flavours pasted as rows.
    static platform::Ref<CVItem> itemWithURL(const QUrl &url, const QString &name, CVOutline *outline);
    static void setAttachmentValue(CVItem *row, const platform::Ref<class CVTextAttachment> &attachment);
};
