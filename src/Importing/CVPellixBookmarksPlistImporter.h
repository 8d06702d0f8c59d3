#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QUrl>
#include <QVariant>

class CVItem;
class CVOutline;

// Browser bookmarks as rows: a bookmark becomes a row holding a link named
// with its label, its annotation as the note; a folder a row with its label
// as plain text and its bookmarks as children. Reads the maker's browser's
// dictionaries ("address", "label", "annotation", "children") and other
// browsers' ("URLString", "URIDictionary" with "title", "Title",
// "Children"; an untitled link takes its host's name). The rows belong to
// no tree yet.
class CVPellixBookmarksPlistImporter {
public:
    // Folders deeper than this are left out: no real browser nests so far.
    static constexpr int MaxDepth = 64;

    // A dictionary or an array of them; anything else makes no rows.
    static QList<platform::Ref<CVItem>> itemsFromPropertyListInOutline(const QVariant &propertyList, CVOutline *outline);
    static QList<platform::Ref<CVItem>> itemsFromPropertyList(const QVariant &propertyList, CVOutline *outline)
    {
        return itemsFromPropertyListInOutline(propertyList, outline);
    }
    // One bookmark or folder; null when it is not a dictionary.
    static platform::Ref<CVItem> itemFromBookmarkDictionary(const QVariantMap &bookmark, CVOutline *outline);

    // A link row named name, or a row holding text when the address is not
    // a URL. Shared by the other link flavours pasted as rows.
    static platform::Ref<CVItem> itemWithURL(const QUrl &url, const QString &name, CVOutline *outline);
    static void setAttachmentValue(CVItem *row, const platform::Ref<class CVTextAttachment> &attachment);
};
