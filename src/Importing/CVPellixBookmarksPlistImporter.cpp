/*
 * Builds outline rows from browser bookmark dictionaries, recursing from a folder into its
 * children. The public entries for property lists start bookmarkRow at depth 0; it reads the
 * fields under one of two key sets and gives a usable address to itemWithURL, which makes a link
 * attachment or falls back to plain text. The outermost rows are returned without a parent, so
 * placing them is up to the caller.
 */
#include "Importing/CVPellixBookmarksPlistImporter.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/UndoManager.h"

using platform::Ref;

namespace {

// Strict parsing alone is not enough: a bare host name parses as a valid relative path, so a
// missing scheme also gives the empty URL that stands for "no link".
QUrl bookmarkURL(const QString &address)
{
    if (address.isEmpty())
        return {};
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

// One of the four own keys settles the form for the whole dictionary: with both "label" and
// "URLString" present, "URLString" is not read. Each child dictionary is judged anew, so the forms
// may mix between levels.
Ref<CVItem> bookmarkRow(const QVariantMap &bookmark, CVOutline *outline, int depth)
{
    // The maker's browser writes "address", "label", "annotation" and
    // "children"; other browsers' lists "URLString", "URIDictionary" /
    // "Title" and "Children".
    const bool ownForm = bookmark.contains(QStringLiteral("address")) || bookmark.contains(QStringLiteral("label")) ||
                         bookmark.contains(QStringLiteral("children")) || bookmark.contains(QStringLiteral("annotation"));
    QString address, title;
    QVariantList children;
    if (ownForm) {
        address = bookmark.value(QStringLiteral("address")).toString();
        title = bookmark.value(QStringLiteral("label")).toString();
        children = bookmark.value(QStringLiteral("children")).toList();
    } else {
        address = bookmark.value(QStringLiteral("URLString")).toString();
        title = bookmark.value(QStringLiteral("URIDictionary")).toMap().value(QStringLiteral("title")).toString();
        if (title.isEmpty())
            title = bookmark.value(QStringLiteral("Title")).toString();
        children = bookmark.value(QStringLiteral("Children")).toList();
    }
    Ref<CVItem> row;
    if (!address.isEmpty()) {
        const QUrl url = bookmarkURL(address);
        if (url.isEmpty())
            return outline->newItem(); // an address that is no URL: the row stays empty
        // Only the other browsers' form falls back to the host. An untitled bookmark of the own
        // form passes an empty name, and itemWithURL then leaves the attachment's name as it was
        // created.
        row = CVPellixBookmarksPlistImporter::itemWithURL(url, title.isEmpty() && !ownForm ? url.host() : title, outline);
    } else {
        row = outline->newItem();
        if (!title.isEmpty())
            row->setStringForColumn(title, outline->outlineColumn());
    }
    const QString annotation = bookmark.value(QStringLiteral("annotation")).toString();
    if (ownForm && !annotation.isEmpty() && outline->noteColumn())
        row->setStringForColumn(annotation, outline->noteColumn());
    // The outermost row has depth 0, so a row at depth 64 is still made, but without its children.
    // This also bounds the recursion.
    if (depth >= CVPellixBookmarksPlistImporter::MaxDepth)
        return row;
    for (const QVariant &child : children) {
        if (child.typeId() != QMetaType::QVariantMap)
            continue;
        Ref<CVItem> childRow = bookmarkRow(child.toMap(), outline, depth + 1);
        row->addChildItem(childRow.get());
    }
    return row;
}

} // namespace

void CVPellixBookmarksPlistImporter::setAttachmentValue(CVItem *row, const Ref<CVTextAttachment> &attachment)
{
    CVOutline *outline = row->outline();
    row->setAttributedStringValueForColumn(CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, {}),
                                           outline->outlineColumn());
}

Ref<CVItem> CVPellixBookmarksPlistImporter::itemWithURL(const QUrl &url, const QString &name, CVOutline *outline)
{
    Ref<CVItem> row = outline->newItem();
    // Both an empty URL and a failed creation end up as null here and share the plain text path
    // below.
    Ref<CVTextAttachment> attachment = url.isEmpty() ? nullptr : CVTextAttachment::createWithURLDocument(url, outline->document());
    if (!attachment) {
        // No attachment character without an attachment behind it: the text stays text.
        const QString text = name.isEmpty() ? url.toString() : name;
        if (!text.isEmpty())
            row->setStringForColumn(text, outline->outlineColumn());
        return row;
    }
    if (!name.isEmpty()) {
        // A new attachment's name is part of the paste, not an edit of its own.
        platform::UndoManager *undo = attachment->undoManager();
        // The manager is fetched once, so the one disabled is the one enabled again; without a
        // manager the name is simply set.
        if (undo)
            undo->disableUndoRegistration();
        attachment->setName(name);
        if (undo)
            undo->enableUndoRegistration();
    }
    setAttachmentValue(row.get(), attachment);
    return row;
}

// The outline must not be null here, unlike in itemsFromPropertyListInOutline, which checks it. An
// empty dictionary makes an empty row.
Ref<CVItem> CVPellixBookmarksPlistImporter::itemFromBookmarkDictionary(const QVariantMap &bookmark, CVOutline *outline)
{
    return bookmarkRow(bookmark, outline, 0);
}

// Keeps the order of the list and skips entries that are not dictionaries: a dictionary, a string
// and a dictionary make two rows.
QList<Ref<CVItem>> CVPellixBookmarksPlistImporter::itemsFromPropertyListInOutline(const QVariant &propertyList,
                                                                                  CVOutline *outline)
{
    QList<Ref<CVItem>> rows;
    if (!outline)
        return rows;
    if (propertyList.typeId() == QMetaType::QVariantMap) {
        rows.append(bookmarkRow(propertyList.toMap(), outline, 0));
    } else if (propertyList.typeId() == QMetaType::QVariantList) {
        for (const QVariant &entry : propertyList.toList())
            if (entry.typeId() == QMetaType::QVariantMap)
                rows.append(bookmarkRow(entry.toMap(), outline, 0));
    }
    return rows;
}
