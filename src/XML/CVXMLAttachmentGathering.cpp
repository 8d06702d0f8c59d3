/*
 * Walks an outline's rich text and has each text put its attachment files into one folder wrapper.
 * The entry function settles which columns can hold rich text, then a recursive helper applies
 * that column list to a row and its descendants. The only result is the changed folder, so a
 * caller that names the files in XML has to run this first.
 */
#include "XML/CVXMLAttachmentGathering.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/TextAttachment.h"

namespace CVXMLAttachmentGathering {

namespace {

void gatherItem(CVItem *item, const QList<CVColumn *> &columns, platform::FileWrapper *wrapper)
{
    for (CVColumn *column : columns) {
        bool hasValue = false;
        const CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &hasValue);
        if (hasValue && value.isRichText() && value.textStorage())
            value.textStorage()->gatherAttachmentsIntoFileWrapper(wrapper);
    }
    // A row's own texts come before its children's, and the recursion goes as deep as the rows are
    // nested.
    for (const auto &child : item->children())
        gatherItem(child.get(), columns, wrapper);
}

} // namespace

void gatherAttachmentsForItemsIntoFileWrapper(CVOutline *outline, const QList<CVItem *> *items,
                                              platform::FileWrapper *fileWrapper)
{
    if (!outline || !fileWrapper || !fileWrapper->isDirectory())
        return;
    // Every save asks; without a single attachment alive there is nothing to find,
    // and walking every row's texts was a tenth of saving a large outline.
    if (platform::TextAttachment::livingCount() == 0)
        return;
    // Every rich-text column, the note column among them.
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns()) {
        if (column->typeCode() == CVRichTextColumnType || column == outline->noteColumn())
            columns << column;
    }
    // The note column may be missing from columns(); the contains test keeps it from being listed,
    // and its texts gathered, twice.
    if (CVColumn *note = outline->noteColumn(); note && !columns.contains(note))
        columns << note;

    // An empty list is not null: it gathers nothing, and the title, headers and footers are left
    // out as for any given rows.
    if (items) {
        for (CVItem *item : *items)
            gatherItem(item, columns, fileWrapper);
        return;
    }
    gatherItem(outline->rootItem(), columns, fileWrapper);
    if (!outline->hasDefaultOutlineTitle())
        outline->outlineTitle()->gatherAttachmentsIntoFileWrapper(fileWrapper);
    const CVPageAdornment adornment = outline->pageAdornment();
    // Four page kinds, two types and three locations make 24 lookups; a place without text gives
    // null and is passed over.
    for (const QString &page : {CVPageAdornment::MasterPagePageIdentifier, CVPageAdornment::OddPagesPageIdentifier,
                                CVPageAdornment::EvenPagesPageIdentifier, CVPageAdornment::FirstPagePageIdentifier}) {
        for (const QString &type : {CVPageAdornment::HeadersIdentifier, CVPageAdornment::FootersIdentifier}) {
            for (const QString &location : {CVPageAdornment::LeftHeaderFooterName, CVPageAdornment::CenterHeaderFooterName,
                                            CVPageAdornment::RightHeaderFooterName}) {
                if (CVTextStorage *text = adornment.valueOfTypeAtLocationPageIdentifier(type, location, page))
                    text->gatherAttachmentsIntoFileWrapper(fileWrapper);
            }
        }
    }
}

} // namespace CVXMLAttachmentGathering
