// The window's answers on pasteboards, drops and context menus: which types
// rows travel as and in what order a paste prefers them, the folder
// question of a file drop, refusing the document's own file, and the row
// and column menus.
#include "Interface/CVWindowController.h"

#include "Editing/CVOutlinePasteboard.h"
#include "Extensions/URLExtensions.h"
#include "Interface/CVOutlineMenus.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "XML/CVXMLFormat.h"
#include "Compatibility/CV2OutlineArchive.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Resolves symbolic links, so two routes to one file compare equal. canonicalFilePath() is empty
// for a file that does not exist; the absolute path then serves instead.
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Entries that are not strings, or are empty, are skipped. A pasteboard without file names gives
// an empty list.
QStringList pathsOf(const platform::Pasteboard &pasteboard)
{
    QStringList paths;
    for (const QVariant &path : pasteboard.propertyListForType(platform::FilenamesPboardType).toList())
        if (path.typeId() == QMetaType::QString && !path.toString().isEmpty())
            paths.append(path.toString());
    return paths;
}

// CVMozURLMimeType counts as CVURLDPboardType, so the caller goes on under the latter name even
// when only the former was offered.
bool holds(const platform::Pasteboard &pasteboard, const QStringList &types, const QString &type)
{
    return types.contains(type) || (type == CVURLDPboardType && types.contains(CVMozURLMimeType));
}

} // namespace

// The order is the preference: a paste takes the first of these types that the pasteboard holds.
// Text offered as both RTF and a plain string is therefore pasted as RTF. A new type has to be
// placed with that in mind.
QStringList CVWindowController::outlineViewAcceptedPasteboardTypes(CVOutlineView *)
{
    static const QStringList acceptedTypes = {
        CVXMLItemPboardType,
        CV2ItemPboardType,
        VSStyledTextStoragePboardType,
        AddressBook_PeopleUIDsPboardType,
        CVExcelTabbedText1PboardType,
        platform::RTFDPboardType,
        platform::RTFPboardType,
        PXDictionaryBookmarkPasteboardType,
        CVURLDPboardType,
        CVURLStringsPboardType,
        Safari_BookmarkDictionaryListPboardType,
        platform::FilenamesPboardType,
        platform::URLPboardType,
        platform::StringPboardType,
    };
    return acceptedTypes;
}

QStringList CVWindowController::outlineViewWritableItemPasteboardTypes(CVOutlineView *)
{
    return CVOutlinePasteboard::writablePasteboardTypes();
}

bool CVWindowController::outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &items,
                                                               platform::Pasteboard *pasteboard, const QStringList &types)
{
    // Items that are not CVItem rows are left out silently.
    QList<CVItem *> rows;
    for (platform::RefCounted *item : items)
        if (auto *row = dynamic_cast<CVItem *>(item))
            rows.append(row);
    return CVOutlinePasteboard::writeItemsToPasteboardTypes(outline(), rows, pasteboard, types);
}

// True as soon as one path is a folder, or a link to one. Plain files alone raise no question.
bool CVWindowController::_shouldOfferToLinkFiles(const QStringList &paths)
{
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        if (QFileInfo(paths[i]).isDir())
            return true;
    return false;
}

// Picks the best type, settles whether dropped files are copied or linked, and inserts the rows.
// An empty list means that nothing was pasted: no outline, no usable type, a cancelled question or
// a failed paste.
CVOutlineViewDatasourceProtocol::ItemList
CVWindowController::outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
    CVOutlineView *view, platform::Pasteboard *pasteboard, platform::DraggingInfo *info, Item *parent, int child,
    bool discardStyles)
{
    CVOutline *o = outline();
    if (!o || !pasteboard)
        return {};
    const QStringList offered = pasteboard->types();
    QString type;
    // Walks the accepted types rather than the offered ones, so our preference decides and not the
    // order of the source.
    for (const QString &accepted : outlineViewAcceptedPasteboardTypes(view))
        if (holds(*pasteboard, offered, accepted)) {
            type = accepted;
            break;
        }
    if (type.isEmpty())
        return {};

    // Held by Ref because a linked drop swaps in a pasteboard of its own further down, which has
    // to live until the paste is done.
    platform::Ref<platform::Pasteboard> source(pasteboard);
    // Stays empty for a plain paste; only a drag brings an operation.
    std::optional<platform::DragOperationMask> operation;
    if (info) {
        operation = info->draggingSourceOperationMask();
        if (type == platform::FilenamesPboardType) {
            const QStringList paths = pathsOf(*pasteboard);
            // Both low bits of the mask must be set for the question: 7 & 3 is 3 and asks, 1 & 3
            // is 1 and does not. At least one folder must be among the paths as well.
            if ((*operation & 3u) == 3u && _shouldOfferToLinkFiles(paths)) {
                const platform::Alert alert(
                    QCoreApplication::translate("Corvel", "Warning"),
                    QCoreApplication::translate("Corvel", "Do you really want to copy the contents of the dragged items into the text?"),
                    QCoreApplication::translate("Corvel", "Copy"), QCoreApplication::translate("Corvel", "Alias"),
                    QCoreApplication::translate("Corvel", "Cancel"));
                const int answer = alert.runModal(window());
                // Cancel leaves before anything is inserted. Alias narrows the operation to a
                // link, and Copy keeps the mask as the source gave it.
                if (answer == platform::Alert::OtherReturn)
                    return {};
                if (answer == platform::Alert::AlternateReturn)
                    operation = platform::DragOperationLink;
            }
            // An exact comparison, not a bit test: a mask that allows linking among other
            // operations does not link. A source that offers nothing but linking gets here without
            // the question.
            if (*operation == platform::DragOperationLink) {
                // Every dropped item becomes a linked address instead of an embedded file.
                platform::Ref<platform::Pasteboard> links = platform::Pasteboard::pasteboardWithUniqueName();
                links->declareTypesOwner({CVURLStringsPboardType}, nullptr);
                ext::writeFilePathsAsURLStringsToPasteboard(paths, *links);
                // Source and type must change together, since the new pasteboard declares only the
                // URL strings.
                source = links;
                type = CVURLStringsPboardType;
            }
        }
    }
    // A text clipping that also comes as a file is pasted as a clipping. A linked drop has changed
    // its type by now and is not affected.
    if (type == platform::FilenamesPboardType && offered.contains(CVTextClippingPboardType))
        type = CVTextClippingPboardType;

    CVItem *parentRow = dynamic_cast<CVItem *>(parent);
    // Without a usable parent the rows go under the hoisted root, where the user can see them, and
    // not under the document's root.
    if (!parentRow)
        parentRow = o->hoistedRootItem();
    QList<CVItem *> rows;
    try {
        // A platform exception is logged and treated as an empty paste, so no undo action gets
        // named.
        rows = CVOutlinePasteboard::pasteItemsFromPasteboard(source.get(), operation, type, parentRow, child, discardStyles);
    } catch (const platform::Exception &exception) {
        platform::log(exception.reason());
        return {};
    }
    if (rows.isEmpty())
        return {}; // nothing changed, nothing named
    setUndoActionName(QStringLiteral("Paste Items"));
    ItemList items;
    for (CVItem *row : rows)
        items.append(row);
    return items;
}

// Returns the operations allowed for the drop, where 0 refuses it. The proposed row and index play
// no part: the answer is the same all over the outline.
unsigned CVWindowController::outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *,
                                                                                   platform::DraggingInfo *info, Item *, int)
{
    if (!info)
        return 0;
    const platform::DragOperationMask mask = info->draggingSourceOperationMask();
    platform::Ref<platform::Pasteboard> pasteboard = info->draggingPasteboard();
    if (!pasteboard || !pasteboard->types().contains(platform::FilenamesPboardType))
        return mask;
    CVDocumentInterface *document = cvDocument();
    // A document without a file name has no file to protect, so its path stays empty and the drop
    // is accepted.
    const QString own = document && !document->fileName().isEmpty() ? resolvedPath(document->fileName()) : QString();
    if (own.isEmpty())
        return mask;
    // Both sides resolved, so a link to the document cannot drop it into itself.
    for (const QString &path : pathsOf(*pasteboard))
        if (resolvedPath(path) == own)
            return 0;
    return mask;
}

// Only this window's own outline view gets a menu. It is built from the view's selected row count,
// not from the items passed in.
QMenu *CVWindowController::outlineViewMenuForItems(CVOutlineView *view, const ItemList &)
{
    if (!view || view != outlineView())
        return nullptr;
    return CVOutlineMenus::menuForRows(outline(), view->selectedRowCount(), this);
}

// A column that is not a CVColumn reaches menuForColumn() as null.
QMenu *CVWindowController::outlineViewMenuForColumn(CVOutlineView *, Item *column)
{
    return CVOutlineMenus::menuForColumn(dynamic_cast<CVColumn *>(column));
}
