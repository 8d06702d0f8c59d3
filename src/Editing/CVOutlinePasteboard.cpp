/*
 * Rows leave an outline as several pasteboard representations and come back as new rows under a
 * parent. On a copy, row XML and plain text are written at once, while the other types are either
 * promised to an owner or written on the spot. On a paste, one type is chosen and its branch takes
 * one of three routes: row data is read through a temporary outline, text goes to an importer that
 * inserts by itself, and links, bookmarks and files are gathered and inserted together at the end.
 * The promising owner and the rich text maker are process-wide settings that every copy consults.
 */
#include "Editing/CVOutlinePasteboard.h"

#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVPasteboardOwner.h"
#include "Editing/CVTextViewAttachmentLookup.h"
#include "Exporting/CVHTMLExporter.h"
#include "Exporting/CVMultiColumnRTFExporter.h"
#include "Exporting/CVSingleColumnRTFExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Extensions/URLExtensions.h"
#include "Importing/CVPellixBookmarksPlistImporter.h"
#include "Importing/CVTextImporter.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/HTMLImport.h"
#include "Platform/Text/RTFDocument.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

using platform::AttributedString;
using platform::Pasteboard;
using platform::Ref;


namespace {

// Main thread only. By default copied rows promise what the shared owner makes.
bool ownerReplaced = false;
// While ownerReplaced is true a null here is meaningful: it says there is no owner, so nothing is
// promised. That is why a separate flag, and not this pointer, tells whether the shared owner
// applies. The pointer is kept raw, so the owner has to outlive its use here.
platform::PasteboardOwner *replacedOwner = nullptr;
QStringList replacedWritableTypes;

platform::PasteboardOwner *promisingOwner()
{
    return ownerReplaced ? replacedOwner : CVPasteboardOwner::sharedPasteboardOwner();
}

const QStringList &promisedWritableTypes()
{
    return ownerReplaced ? replacedWritableTypes : CVPasteboardOwner::writableTypes();
}

AttributedString makeRichText(const QList<CVItem *> &items, bool multiColumn)
{
    return multiColumn ? CVMultiColumnRTFExporter::attributedStringRepresentationForItems(items, false)
                       : CVSingleColumnRTFExporter::attributedStringRepresentationForItems(items, false);
}

// Hands out a reference to a function-local static, so the default is in place on first use and
// setRichTextMaker can replace it by assigning through the result.
CVOutlinePasteboard::RichTextMaker &richTextMaker()
{
    static CVOutlinePasteboard::RichTextMaker maker = makeRichText;
    return maker;
}

// Two paths to one file compare equal after this, since symbolic links and dot segments are
// resolved. canonicalFilePath is empty for a file that does not exist, and the absolute path
// stands in then.
QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Builds one row from a link flavour whose first line is the address and whose second line, if
// there is one, is the title. The row is not inserted here; the caller holds the reference until
// it is.
Ref<CVItem> linkRow(const QString &flavour, const QByteArray &icon, CVOutline *outline)
{
    // The first CR or LF ends the address; -1 means the whole flavour is the address and there is
    // no title.
    qsizetype split = -1;
    for (qsizetype i = 0; i < flavour.size(); ++i) {
        if (flavour[i] == QLatin1Char('\r') || flavour[i] == QLatin1Char('\n')) {
            split = i;
            break;
        }
    }
    const QString address = (split < 0 ? flavour : flavour.left(split)).trimmed();
    // For "addr\r\nName\nmore" the split is at 4, the rest is "\nName\nmore", the LF belonging to
    // the CR is dropped, and the section call below keeps "Name". Without dropping that LF the
    // title would come out empty.
    QString title = split < 0 ? QString() : flavour.mid(split + 1);
    if (title.startsWith(QLatin1Char('\n')) && split >= 0 && flavour[split] == QLatin1Char('\r'))
        title.remove(0, 1);
    title = title.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Strict parsing turns malformed addresses away. The scheme is checked as well, because a bare
    // word is a valid relative URL and would otherwise pass as a link.
    const QUrl url(address, QUrl::StrictMode);
    Ref<CVTextAttachment> attachment;
    if (!address.isEmpty() && url.isValid() && !url.scheme().isEmpty())
        attachment = CVTextAttachment::createWithURLDocument(url, outline->document());
    Ref<CVItem> row = outline->newItem();
    if (!attachment) {
        // No attachment character without an attachment behind it: the flavour stays text.
        const QString text = flavour.trimmed();
        if (!text.isEmpty())
            row->setStringForColumn(text, outline->outlineColumn());
        return row;
    }
    // The attachment is new, so naming it and giving it an icon must not become undo steps of
    // their own. The disable here is paired with the enable below, and nothing between them
    // returns early.
    platform::UndoManager *undo = attachment->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    if (!title.isEmpty())
        attachment->setName(title);
    if (!icon.isEmpty()) {
        // The icon's bytes become the attachment's file, named after the title when there is one.
        Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents(icon);
        if (!title.isEmpty())
            wrapper->setPreferredFilename(title);
        attachment->setFileWrapper(wrapper);
    }
    if (undo)
        undo->enableUndoRegistration();
    CVPellixBookmarksPlistImporter::setAttachmentValue(row.get(), attachment);
    return row;
}

// Adds to result the rows the importer put under parent from index on.
void collectImported(const CVTextImporter &importer, QList<CVItem *> &result)
{
    result.append(importer.topLevelItems());
}

// The importer is given the parent and index and inserts the rows itself. Callers therefore return
// result directly; passing these rows to the insertion at the end of pasteItemsFromPasteboard
// would insert them twice. A conversion that gave no string leaves result untouched.
void pasteFromAttributedString(const std::optional<AttributedString> &string, CVItem *parent, qsizetype index,
                               QList<CVItem *> &result, bool discardStyles)
{
    if (!string)
        return;
    CVTextImporter importer(parent, index);
    importer.setShouldSetColumnTitles(false);
    importer.appendItemsFromAttributedString(*string, discardStyles);
    collectImported(importer, result);
}

} // namespace

// The order decides what a paste reads: with HTML, RTF and plain text on offer, HTML wins, and row
// XML beats them all. CVURLStringsPboardType and VSStyledTextStoragePboardType are not listed, so
// availablePastingType does not answer them; pasteItemsFromPasteboard reads them when the caller
// names them.
const QStringList &CVOutlinePasteboard::itemPastingTypes()
{
    static const QStringList types = {
        CVXMLItemPboardType, CV2ItemPboardType, Safari_BookmarkDictionaryListPboardType, PXDictionaryBookmarkPasteboardType,
        CVURLDPboardType, platform::URLPboardType, platform::FilenamesPboardType, AddressBook_PeopleUIDsPboardType,
        CVExcelTabbedText1PboardType, platform::HTMLPboardType, platform::RTFDPboardType, platform::RTFPboardType,
        platform::StringPboardType, CVTextClippingPboardType,
    };
    return types;
}

const QStringList &CVOutlinePasteboard::writablePasteboardTypes()
{
    static const QStringList types = {CVXMLItemPboardType, CV2ItemPboardType, platform::RTFDPboardType,
                                      platform::RTFPboardType, platform::HTMLPboardType, platform::StringPboardType};
    return types;
}

// Applies to copies made from now on. Passing a null owner is allowed and turns promising off
// altogether, which differs from useSharedPasteboardOwner.
void CVOutlinePasteboard::setPromisingOwner(platform::PasteboardOwner *owner, const QStringList &writableTypes)
{
    ownerReplaced = true;
    replacedOwner = owner;
    replacedWritableTypes = writableTypes;
}

void CVOutlinePasteboard::useSharedPasteboardOwner()
{
    ownerReplaced = false;
    replacedOwner = nullptr;
    replacedWritableTypes.clear();
}

void CVOutlinePasteboard::setRichTextMaker(RichTextMaker maker)
{
    // An empty function would throw when called, so it is taken as a request for the default
    // maker.
    richTextMaker() = maker ? std::move(maker) : RichTextMaker(makeRichText);
}

QString CVOutlinePasteboard::availablePastingType(const Pasteboard &pasteboard)
{
    for (const QString &type : itemPastingTypes())
        if (CVPasteboardOffersType(pasteboard, type))
            return type;
    return QString();
}

// Adds types to the pasteboard without clearing what it already holds. The result tells whether a
// known type was requested, not whether its exporter produced data.
bool CVOutlinePasteboard::writeItemsToPasteboardTypes(CVOutline *outline, const QList<CVItem *> &items,
                                                      Pasteboard *pasteboard, const QStringList &types)
{
    if (!outline || !pasteboard)
        return false;
    // Notifications still waiting in the queue are delivered before the rows are collected and
    // exported.
    outline->flushQueuedNotifications();
    // With a row and its own child both selected, only the parent stays in the list; the child
    // travels inside it and would otherwise be written twice. Sorting makes the output follow the
    // outline and not the order of selection.
    const QList<CVItem *> rows = outline->itemsSortedByPosition(outline->topItemsFromArray(items));
    const bool wantRows = types.contains(CVXMLItemPboardType);
    // Asking for either of the two older types declares both of them below.
    const bool wantLegacy = types.contains(CV2ItemPboardType) || types.contains(CV2OutlinePboardType);
    const bool wantRTFD = types.contains(platform::RTFDPboardType);
    const bool wantRTF = types.contains(platform::RTFPboardType);
    const bool wantHTML = types.contains(platform::HTMLPboardType);
    const bool wantString = types.contains(platform::StringPboardType);
    platform::PasteboardOwner *owner = promisingOwner();
    // Promising needs the row XML in the same request as well as an owner. A request for RTF alone
    // is therefore converted at once, even while an owner is set.
    const bool promise = wantRows && owner;

    if (wantRows) {
        CVXMLExporter exporter(outline, CVXMLExporter::SaveToOperation);
        // The row XML is never promised: its data is produced now, from the rows as they are at
        // this moment. When the exporter gives nothing, the type is not declared at all.
        if (std::optional<QByteArray> data = exporter.pasteboardDataForItems(rows)) {
            pasteboard->addTypesOwner({CVXMLItemPboardType}, nullptr);
            pasteboard->setDataForType(*data, CVXMLItemPboardType);
        }
    }
    if (wantLegacy) {
        if (promise) {
            // Only the types are declared here; the owner supplies their data when someone asks
            // for it.
            pasteboard->addTypesOwner({CV2ItemPboardType, CV2OutlinePboardType}, owner);
        } else {
            pasteboard->addTypesOwner({CV2ItemPboardType, CV2OutlinePboardType}, nullptr);
            CV2OutlineArchive::writeItemsToPasteboard(rows, pasteboard);
        }
    }
    if (wantRTF || wantRTFD) {
        if (promise) {
            QStringList rich;
            // Takes the types that were requested and that the owner can make, in the owner's
            // order. With RTF and RTFD requested and an owner that lists only RTF, only RTF is
            // declared.
            for (const QString &type : promisedWritableTypes())
                if ((type == platform::RTFPboardType && wantRTF) || (type == platform::RTFDPboardType && wantRTFD))
                    rich.append(type);
            pasteboard->addTypesOwner(rich, owner);
        } else {
            // Attachment cells draw through a layout manager; none is on screen here.
            Ref<CVLayoutManager> layoutManager = platform::make<CVLayoutManager>();
            CVTextViewAttachmentLookup::Scope lookup(layoutManager.get()); // reset also when the conversion raises
            // The note column does not count, so an outline with one column plus notes gets the
            // single-column text. One conversion serves both RTF and RTFD below.
            const AttributedString text = richTextMaker()(rows, outline->columnCountExcludingNoteColumn() != 1);
            const platform::Range all(0, text.length());
            if (wantRTF) {
                pasteboard->addTypesOwner({platform::RTFPboardType}, nullptr);
                pasteboard->setDataForType(platform::RTFFromRangeDocumentAttributes(text, all), platform::RTFPboardType);
            }
            if (wantRTFD) {
                pasteboard->addTypesOwner({platform::RTFDPboardType}, nullptr);
                pasteboard->setDataForType(platform::RTFDFromRangeDocumentAttributes(text, all), platform::RTFDPboardType);
            }
        }
    }
    // Mail and web editors paste formatted text from HTML, not from RTF.
    if (wantHTML) {
        // An owner that does not list HTML cannot deliver it later, so HTML is then written
        // immediately although other types are promised.
        if (promise && promisedWritableTypes().contains(platform::HTMLPboardType)) {
            pasteboard->addTypesOwner({platform::HTMLPboardType}, owner);
        } else {
            pasteboard->addTypesOwner({platform::HTMLPboardType}, nullptr);
            pasteboard->setDataForType(CVHTMLExporter::externalStringRepresentationForItems(rows, false).toUtf8(),
                                       platform::HTMLPboardType);
        }
    }
    // Plain text is written straight away with or without an owner.
    if (wantString) {
        pasteboard->addTypesOwner({platform::StringPboardType}, nullptr);
        // Other programs take the rows' text as it is: tabs for levels and columns, no padding.
        pasteboard->setStringForType(CVTabbedTextExporter::plainStringForItems(rows), platform::StringPboardType);
    }
    return wantRows || wantLegacy || wantRTF || wantRTFD || wantHTML || wantString;
}

// Unpacks the data into a file wrapper, loads its XML into a temporary outline, and returns the
// rows by reference. No value means that nothing could be read, while an empty list means that the
// data was read and held no rows. Inserting is left to the caller.
std::optional<QList<Ref<CVItem>>> CVOutlinePasteboard::itemsFromPasteboardData(const QByteArray &data, CVOutline *destination,
                                                                               bool discardStyles)
{
    if (!destination)
        return std::nullopt;
    // The importer is given the destination too, so its undo manager is silenced during the read:
    // reading alone must not leave anything to undo.
    platform::UndoManager *undo = destination->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    std::optional<QList<Ref<CVItem>>> rows;
    Ref<CVOutline> temporary;
    // A platform exception is parked here, so that undo registration is restored and the temporary
    // outline flushed before it travels on to the caller.
    std::exception_ptr kept;
    try {
        QString error;
        Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(data, &error);
        // Rows read for pasting merge their named styles into the destination's context.
        temporary = platform::make<CVOutline>(nullptr, destination->styleContext());
        // Changes made to the temporary outline while it loads are held back until the flush near
        // the end.
        temporary->startQueuingNotifications();
        if (wrapper) {
            CVXMLImporter importer(temporary.get(), destination, true, discardStyles);
            if (importer.loadXMLDocumentFromFileWrapper(wrapper.get())) {
                QList<Ref<CVItem>> loaded;
                for (CVItem *row : importer.topLevelItems()) {
                    // Each top row is told that loading is over while the temporary outline and
                    // the importer still exist.
                    row->finishedLoadingFromArchive();
                    // The references keep the rows alive after the importer and the temporary
                    // outline are gone.
                    loaded.append(Ref<CVItem>(row));
                }
                // Assigned only after the whole document has loaded, so a partly read document is
                // never returned.
                rows = loaded;
            }
        }
    } catch (const platform::Exception &exception) {
        platform::log(QStringLiteral("Exception raised while loading items from XML pasteboard data: %1").arg(exception.reason()));
        kept = std::current_exception();
    }
    // Balances the disable above, and has to come before the rethrow or the destination would stop
    // recording undo steps.
    if (undo)
        undo->enableUndoRegistration();
    // Also logged after an exception, since rows is still unset then.
    if (!rows)
        platform::log(QStringLiteral("Error in XML representation on pasteboard."));
    // The temporary outline is null when the exception came before it was created.
    if (temporary)
        temporary->flushQueuedNotifications();
    if (kept)
        std::rethrow_exception(kept);
    return rows;
}

// Reading is finished before the parent is touched, so data that cannot be read, or that raises,
// inserts nothing. The insertion itself runs with undo registration back in its former state.
QList<CVItem *> CVOutlinePasteboard::pasteItemsFromDataAsChildrenOfItemAtIndex(const QByteArray &data, CVItem *parent,
                                                                              qsizetype index, bool discardStyles)
{
    if (!parent || !parent->outline())
        return {};
    const std::optional<QList<Ref<CVItem>>> rows = itemsFromPasteboardData(data, parent->outline(), discardStyles);
    if (!rows || rows->isEmpty())
        return {};
    QList<CVItem *> inserted;
    // The raw pointers stay valid because rows holds the references until the parent has taken the
    // items.
    for (const Ref<CVItem> &row : *rows)
        inserted.append(row.get());
    parent->insertChildItemsAtIndex(inserted, index);
    // Style cleanup waits until all rows stand under their new parent, and descends from each top
    // row.
    for (CVItem *row : inserted)
        row->recursivelyCleanupStylesAfterImport();
    return inserted;
}

// First settles the type from the drag mask and from what has data, then runs the one matching
// branch. Row data, text and rich text return from inside their branch because their rows are
// already inserted; the other branches fill made and share the insertion at the end. An unknown
// type falls through and makes nothing.
QList<CVItem *> CVOutlinePasteboard::pasteItemsFromPasteboard(Pasteboard *pasteboard,
                                                              std::optional<platform::DragOperationMask> dragOperation,
                                                              const QString &requestedType, CVItem *parent, qsizetype index,
                                                              bool discardStyles)
{
    if (!pasteboard || !parent || !parent->outline())
        return {};
    CVOutline *outline = parent->outline();
    CVDocumentInterface *document = outline->document();
    QString type = requestedType;
    if (dragOperation) {
        // Other operations are masked off before the comparison, so a drag is a linking one only
        // when link stands alone among copy, link and generic. Copy together with link is not
        // equal to link and is treated as a drag of files.
        const auto mask = *dragOperation & (platform::DragOperationCopy | platform::DragOperationLink | platform::DragOperationGeneric);
        if (mask == platform::DragOperationLink) {
            // A linking drag of files pastes their addresses.
            if (type == platform::FilenamesPboardType) {
                if (CVPasteboardOffersType(*pasteboard, CVURLDPboardType))
                    type = CVURLDPboardType;
                else if (CVPasteboardOffersType(*pasteboard, platform::URLPboardType))
                    type = platform::URLPboardType;
            }
        } else if ((type == CVURLDPboardType || type == platform::URLPboardType) &&
                   CVPasteboardOffersType(*pasteboard, platform::FilenamesPboardType)) {
            // A drag that is not purely a link takes the files themselves, even if the caller
            // picked a link type.
            type = platform::FilenamesPboardType;
        }
    }
    outline->startQueuingNotifications();
    // Holds the references to new rows that belong to no parent yet; without it they would be
    // released before the insertion at the end.
    std::vector<Ref<CVItem>> made;
    // RTFD can be declared without carrying data. RTF is tried next, then plain text, and the
    // branches below see only the type that was settled on.
    if (type == platform::RTFDPboardType && pasteboard->dataForType(platform::RTFDPboardType).isEmpty()) {
        if (!pasteboard->dataForType(platform::RTFPboardType).isEmpty())
            type = platform::RTFPboardType;
        else if (!pasteboard->stringForType(platform::StringPboardType).isEmpty())
            type = platform::StringPboardType;
        else
            return {};
    }

    if (type == Safari_BookmarkDictionaryListPboardType) {
        // These bookmarks are turned into rows only when the outline column holds rich text. With
        // another column type nothing is made. Entries that are not dictionaries are skipped.
        if (outline->outlineColumn() && outline->outlineColumn()->typeCode() == CVRichTextColumnType) {
            for (const QVariant &entry : pasteboard->propertyListForType(type).toList())
                if (entry.typeId() == QMetaType::QVariantMap)
                    made.push_back(CVPellixBookmarksPlistImporter::itemFromBookmarkDictionary(entry.toMap(), outline));
        }
    } else if (type == PXDictionaryBookmarkPasteboardType) {
        for (const Ref<CVItem> &row :
             CVPellixBookmarksPlistImporter::itemsFromPropertyListInOutline(pasteboard->propertyListForType(type), outline))
            made.push_back(row);
    } else if (type == CVURLDPboardType) {
        const QString flavour = CVLinkFlavourTextFromPasteboard(*pasteboard);
        if (!flavour.trimmed().isEmpty())
            made.push_back(linkRow(flavour, pasteboard->dataForType(PXAddressIconPboardType), outline));
    } else if (type == AddressBook_PeopleUIDsPboardType) {
        // No address book here: its identifiers name nothing.
    } else if (type == platform::URLPboardType) {
        const QUrl url = platform::URLFromPasteboard(*pasteboard);
        // The second element of the property list serves as the title. A shorter list yields an
        // empty title, because value(1) answers a default when the index is out of range.
        const QVariantList pair = pasteboard->propertyListForType(platform::URLPboardType).toList();
        if (!url.isEmpty())
            made.push_back(CVPellixBookmarksPlistImporter::itemWithURL(url, pair.value(1).toString(), outline));
    } else if (type == CVURLStringsPboardType) {
        for (const QUrl &url : ext::URLsFromPasteboard(*pasteboard))
            made.push_back(CVPellixBookmarksPlistImporter::itemWithURL(url, QString(), outline));
    } else if (type == CVXMLItemPboardType || type == CV2ItemPboardType) {
        QByteArray data;
        if (type == CVXMLItemPboardType) {
            data = pasteboard->dataForType(type);
        } else {
            // The older format is loaded into an outline of its own and exported again as row XML,
            // so both row formats take the same way in from here on.
            Ref<CVOutline> legacy = platform::make<CVOutline>(nullptr);
            bool loaded = false;
            try {
                loaded = CV2OutlineArchive::loadFromPasteboard(legacy.get(), pasteboard);
            } catch (const platform::Exception &exception) {
                // A failure in the older reader is logged and leaves the data empty, whereas an
                // exception from reading the row XML reaches the caller.
                platform::log(exception.reason());
            }
            if (loaded) {
                QList<CVItem *> rows;
                // The raw pointers are good for as long as legacy lives, which covers the export
                // below.
                for (const Ref<CVItem> &row : legacy->rootItem()->children())
                    rows.append(row.get());
                CVXMLExporter exporter(legacy.get(), CVXMLExporter::SaveToOperation);
                if (std::optional<QByteArray> converted = exporter.pasteboardDataForItems(rows))
                    data = *converted;
            }
        }
        if (data.isEmpty())
            return {};
        return pasteItemsFromDataAsChildrenOfItemAtIndex(data, parent, index, discardStyles);
    } else if (type == platform::StringPboardType || type == CVExcelTabbedText1PboardType) {
        CVTextImporter importer(parent, index);
        importer.setShouldSetColumnTitles(false);
        // The text is read from the plain string type in both cases; the spreadsheet type only
        // leads to this branch. The importer inserts the rows under the parent by itself.
        importer.appendItemsFromString(pasteboard->stringForType(platform::StringPboardType));
        return importer.topLevelItems();
    } else if (type == CVTextClippingPboardType) {
        // A clipping becomes a single row with its whole text in the outline column. It is not
        // split into rows as plain text is.
        const QString clipping = pasteboard->stringForType(type);
        if (!clipping.isEmpty()) {
            Ref<CVItem> row = outline->newItem();
            row->setStringForColumn(clipping, outline->outlineColumn());
            made.push_back(row);
        }
    } else if (type == platform::HTMLPboardType || type == platform::RTFDPboardType || type == platform::RTFPboardType) {
        // The three formats differ only in their reader; each gives an attributed string or none,
        // and none leaves the result empty.
        const QByteArray data = pasteboard->dataForType(type);
        std::optional<AttributedString> string;
        QString error;
        if (type == platform::HTMLPboardType)
            string = platform::attributedStringWithHTMLDocumentAttributes(data, nullptr, &error);
        else if (type == platform::RTFDPboardType)
            string = platform::attributedStringWithRTFDDocumentAttributes(data, nullptr, &error);
        else
            string = platform::attributedStringWithRTFDocumentAttributes(data, nullptr, &error);
        if (!string && !error.isEmpty())
            platform::log(error);
        QList<CVItem *> result;
        pasteFromAttributedString(string, parent, index, result, discardStyles);
        return result;
    } else if (type == VSStyledTextStoragePboardType) {
        QList<CVItem *> result;
        pasteFromAttributedString(VSStyledTextStorage::attributedStringFromPasteboard(pasteboard, outline->styleContext(), nullptr),
                                  parent, index, result, discardStyles);
        return result;
    } else if (type == platform::FilenamesPboardType) {
        QStringList paths;
        for (const QVariant &path : pasteboard->propertyListForType(type).toList())
            if (path.typeId() == QMetaType::QString && !path.toString().isEmpty())
                paths.append(path.toString());
        // A plain case-sensitive comparison makes the order of new rows independent of the order
        // in the drag: "B" comes before "a", and "file10" before "file2".
        std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
        // Stays empty when there is no document or it has no file yet, which switches off the
        // check in the loop.
        const QString ownFile = document && !document->fileName().isEmpty() ? canonicalPath(document->fileName()) : QString();
        for (const QString &path : paths) {
            // Keeps a document from being attached to itself, also when it is dropped through a
            // symbolic link.
            if (!ownFile.isEmpty() && canonicalPath(path) == ownFile)
                continue;
            // Clipping files are left out whatever the case of their suffix.
            if (QFileInfo(path).suffix().compare(QLatin1String("textClipping"), Qt::CaseInsensitive) == 0)
                continue;
            Ref<CVTextAttachment> attachment = CVTextAttachment::createWithPathDocument(path, document);
            if (!attachment)
                continue; // unreadable
            Ref<CVItem> row = outline->newItem();
            CVPellixBookmarksPlistImporter::setAttachmentValue(row.get(), attachment);
            made.push_back(row);
        }
    }

    // One insertion call puts the gathered rows side by side at index, in the order they were
    // made. The caller gets plain pointers, so after this it is the parent that keeps the rows
    // alive.
    QList<CVItem *> result;
    for (const Ref<CVItem> &row : made)
        result.append(row.get());
    if (!result.isEmpty())
        parent->insertChildItemsAtIndex(result, index);
    return result;
}
