// The pasteboard and drags of the system's text view: links, bookmarks and
// clippings become attachments or styled text; linked files become links.
#include "Editing/CVTextView.h"

#include "Editing/CVPasteboardTypes.h"
#include "Editing/CVTextViewAttachmentLookup.h"
#include "Editing/CVTextViewDelegate.h"
#include "Extensions/URLExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

using platform::Pasteboard;
using platform::Range;
using platform::Ref;


namespace {

// Bookmark folders nest; the walk stops where no real browser list goes.
constexpr int MaxBookmarkDepth = 64;

// A null storage, or one that is not a CVTextStorage, gives a null document, so callers must be
// ready for that.
auto documentOf(const platform::TextStorage *storage)
{
    auto *text = dynamic_cast<const CVTextStorage *>(storage);
    return text ? text->document() : nullptr;
}

QString canonicalPath(const QString &path)
{
    // canonicalFilePath() is empty for a file that does not exist. The absolute path then stands
    // in, so that a missing file can still be compared by name.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

CVTextView::DragRunner &dragRunner()
{
    // One runner is shared by every view. It starts out empty, in which case drags run through Qt
    // as usual.
    static CVTextView::DragRunner runner;
    return runner;
}

const QString FilesPromisePboardType = QStringLiteral("NSFilesPromisePboardType");

QStringList filePaths(const Pasteboard &pasteboard)
{
    // Empty entries are dropped, and a property list that holds no list gives no paths, so callers
    // only need to test for an empty result.
    QStringList paths;
    for (const QVariant &path : pasteboard.propertyListForType(platform::FilenamesPboardType).toList())
        if (!path.toString().isEmpty())
            paths.append(path.toString());
    return paths;
}

} // namespace

// ---- Types

QStringList CVTextView::readablePasteboardTypes() const
{
    QStringList types = VSStyledTextView::readablePasteboardTypes();
    // Files come before links: a file drag also carries the first file's URL.
    if (importsGraphics())
        types << platform::FilenamesPboardType << Safari_BookmarkDictionaryListPboardType << PXDictionaryBookmarkPasteboardType
              << CVURLDPboardType << platform::URLPboardType;
    // Plain text is the last resort.
    if (types.removeAll(platform::StringPboardType) > 0)
        types.append(platform::StringPboardType);
    return types;
}

QStringList CVTextView::acceptableDragTypes() const
{
    QStringList types = VSStyledTextView::acceptableDragTypes();
    // Duplicates go first, so that indexOf() finds the one place left for the type. The URL
    // strings then land just before it: a list of CVURLDPboardType and URLPboardType becomes URL
    // strings, CVURLDPboardType, URLPboardType. dropEvent() tries the types in this order, so a
    // drag of several links is read whole before a flavour for a single link gets its turn.
    types.removeDuplicates();
    const qsizetype at = types.indexOf(CVURLDPboardType);
    if (at >= 0)
        types.insert(at, CVURLStringsPboardType);
    return types;
}

// ---- Reading

bool CVTextView::readSelectionFromPasteboardType(const Pasteboard &pasteboard, const QString &requestedType)
{
    QString type = requestedType;
    const QStringList held = pasteboard.types();
    const Pasteboard *source = &pasteboard;
    const bool urlType = type == platform::URLPboardType || type == CVURLDPboardType ||
                         type == CVURLStringsPboardType;
    // A text clipping is a file too, so its pasteboard can hold a link, a file name and the
    // clipping's text. A request for the link is turned into one for the text, which the clipping
    // branch below reads as RTF.
    if (urlType && held.contains(platform::FilenamesPboardType) && held.contains(CVTextClippingPboardType))
        type = CVTextClippingPboardType;
    // A drag that only offers a link brings files as links, never as copies.
    Ref<Pasteboard> links;
    // The drag handlers set m_dragInfo, so an ordinary paste does not come this way. The mask must
    // equal the link operation exactly: a source that offers copy as well as link still gets its
    // files inserted as attachments. A pasteboard that already has URL strings needs no
    // conversion.
    if (type == platform::FilenamesPboardType && m_dragInfo &&
        m_dragInfo->draggingSourceOperationMask() == platform::DragOperationLink &&
        !held.contains(CVURLStringsPboardType)) {
        // links owns the temporary pasteboard and is declared outside this block, so that source
        // still points to a live object when the URL strings branch reads it.
        links = Pasteboard::pasteboardWithUniqueName();
        ext::writeFilePathsAsURLStringsToPasteboard(filePaths(pasteboard), *links);
        source = links.get();
        type = CVURLStringsPboardType;
    }

    auto *document = documentOf(textStorage());
    bool result = false;
    if (type == Safari_BookmarkDictionaryListPboardType) {
        if (!importsGraphics())
            return false;
        // Just the first dictionary is walked, as the root of the bookmark tree. Its children are
        // reached by recursion.
        const QVariantList list = pasteboard.propertyListForType(type).toList();
        result = !list.isEmpty() && insertAttachmentsFromSafariBookmarkDictionary(list.first().toMap(), 0);
    } else if (type == PXDictionaryBookmarkPasteboardType || type == CVURLDPboardType) {
        result = pasteURLAttachmentFromPasteboard(pasteboard);
    } else if (type == platform::URLPboardType) {
        const Ref<CVTextAttachment> attachment =
            CVTextAttachment::createWithURLDocument(platform::URLFromPasteboard(pasteboard), document);
        result = attachment && insertAttachment(attachment);
    } else if (type == CVURLStringsPboardType) {
        result = true;
        for (const QUrl &url : ext::URLsFromPasteboard(*source)) {
            const Ref<CVTextAttachment> attachment = CVTextAttachment::createWithURLDocument(url, document);
            // The insertion stands before the old result in the condition, so one failing URL does
            // not keep the later ones from being inserted. The result stays true only if each of
            // them went in.
            result = attachment && insertAttachment(attachment) && result;
        }
    } else if (type == platform::FilenamesPboardType && importsGraphics()) {
        // Files dropped into rich text become attachments of their own kind.
        const QStringList paths = filePaths(pasteboard);
        // Without a usable path the read fails, which lets a drop go on to its next type. As with
        // the URLs, a path that fails does not stop those after it.
        result = !paths.isEmpty();
        for (const QString &path : paths) {
            const Ref<CVTextAttachment> attachment = CVTextAttachment::createWithPathDocument(path, document);
            result = attachment && insertAttachment(attachment) && result;
        }
    } else if (type == CVTextClippingPboardType) {
        result = VSStyledTextView::readSelectionFromPasteboardType(pasteboard, platform::RTFPboardType);
    } else {
        result = VSStyledTextView::readSelectionFromPasteboardType(pasteboard, type);
    }
    // Runs only after a successful read into a view that takes graphics, when the new text is
    // already in place.
    if (result && importsGraphics())
        findURLAttachments();
    return result;
}

bool CVTextView::insertAttachmentsFromSafariBookmarkDictionary(const QVariantMap &bookmark, int depth)
{
    // The root has depth 0, so levels 0 to 64 are handled and a dictionary at depth 65 is dropped
    // together with its children.
    if (depth > MaxBookmarkDepth)
        return false;
    bool inserted = false;
    const QString urlString = bookmark.value(QStringLiteral("URLString")).toString();
    const QUrl url(urlString, QUrl::StrictMode);
    // A bare host name can parse as a valid relative URL, so a scheme is required as well. A
    // folder without a URL skips this block and only has its children visited.
    if (!urlString.isEmpty() && url.isValid() && !url.scheme().isEmpty()) {
        // The title comes from the nested dictionary first, then from the entry's own Title, and
        // last from the URL's host.
        QString title = bookmark.value(QStringLiteral("URIDictionary")).toMap().value(QStringLiteral("title")).toString();
        if (title.isEmpty())
            title = bookmark.value(QStringLiteral("Title")).toString();
        if (title.isEmpty())
            title = url.host();
        if (Ref<CVTextAttachment> attachment = CVTextAttachment::createWithURLDocument(url, documentOf(textStorage()))) {
            // Naming the new attachment must not register an undo step of its own.
            platform::UndoManager::DisabledRegistration off(attachment->undoManager());
            attachment->setName(title);
            inserted = insertAttachment(attachment);
        }
    }
    // The recursive call stands on the left of the condition so that it runs even when something
    // was already inserted. One success anywhere in the subtree makes the answer true.
    for (const QVariant &child : bookmark.value(QStringLiteral("Children")).toList())
        inserted = insertAttachmentsFromSafariBookmarkDictionary(child.toMap(), depth + 1) || inserted;
    return inserted;
}

bool CVTextView::pasteURLAttachmentFromPasteboard(const Pasteboard &pasteboard)
{
    const QByteArray iconData = pasteboard.dataForType(PXAddressIconPboardType);
    const QVariant bookmarks = pasteboard.types().contains(PXDictionaryBookmarkPasteboardType)
                                   ? pasteboard.propertyListForType(PXDictionaryBookmarkPasteboardType)
                                   : QVariant();
    // Bookmark entries win over the link flavour, which is read only when there are none.
    if (bookmarks.isValid()) {
        const QVariantList list = bookmarks.toList();
        // One entry without a children key is a plain link and becomes an attachment. An empty
        // list, a folder or two or more entries go to the row path instead.
        if (list.size() == 1 && !list.first().toMap().contains(QStringLiteral("children"))) {
            const QVariantMap entry = list.first().toMap();
            return pasteURLAttachmentTitleIconData(entry.value(QStringLiteral("address")).toString(),
                                                   entry.value(QStringLiteral("label")).toString(), iconData);
        }
        // Folders and several entries are rows, where rows can be pasted.
        return pasteURLItemsFromPasteboard(pasteboard);
    }
    // Other programs' link flavour breaks the line with LF.
    const QString link = CVLinkFlavourTextFromPasteboard(pasteboard);
    // The text holds the URL, then a break, then the title. A CR anywhere makes CR the separator;
    // otherwise LF is used. Without a break the whole text is the URL, and value(1) below yields
    // an empty title instead of reading past the list.
    const QStringList parts = link.split(link.contains(u'\r') ? u'\r' : u'\n');
    if (link.isEmpty() || parts.first().isEmpty())
        return false;
    return pasteURLAttachmentTitleIconData(parts.first(), parts.value(1), iconData);
}

bool CVTextView::pasteURLItemsFromPasteboard(const Pasteboard &)
{
    // Rows are not pasted here. False reports that nothing was inserted, so a drop can try its
    // next type.
    return false;
}

bool CVTextView::pasteURLAttachmentTitleIconData(const QString &urlString, const QString &title,
                                                 const QByteArray &iconData)
{
    // The range is asked for first, so a view that allows no change at this moment creates no
    // attachment and logs nothing.
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return false;
    const QUrl url(urlString, QUrl::StrictMode);
    // The same test as for bookmarks: strict parsing and a scheme, so text that merely resembles a
    // link is refused and logged.
    if (urlString.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        platform::log(QStringLiteral("%1:%2 -- Unable to parse URL '%3'")
                          .arg(QString::fromLatin1(__FILE__), QString::number(__LINE__), urlString));
        return false;
    }
    auto *document = documentOf(textStorage());
    Ref<CVTextAttachment> attachment;
    // With icon data the attachment is built around a file wrapper that holds the icon, named
    // after the title or, failing that, the URL. Without it the attachment is made from the URL
    // alone.
    if (!iconData.isEmpty()) {
        Ref<platform::FileWrapper> icon = platform::FileWrapper::createRegularFileWithContents(iconData);
        icon->setPreferredFilename(!title.isEmpty() ? title : !urlString.isEmpty() ? urlString : QStringLiteral("icon"));
        attachment = CVURLTextAttachment::create(icon, url, document);
    } else {
        attachment = CVTextAttachment::createWithURLDocument(url, document);
    }
    if (!attachment)
        return false;
    // Trimming serves the test only: a title of spaces leaves the attachment the name it was
    // created with, while any other title is set with its spaces kept.
    if (!title.trimmed().isEmpty()) {
        // A new attachment's name is part of its insertion, not a step of its own.
        platform::UndoManager::DisabledRegistration off(attachment->undoManager());
        attachment->setName(title);
    }
    platform::TextStorage *storage = textStorage();
    // The attachment takes on the look of its surroundings: that of the first replaced character
    // or, at a bare insertion point, the typing attributes. The length test also keeps
    // attributesAtIndex() from being asked about the end of the text, where no character exists.
    const platform::AttributeDictionary attributes =
        range.length > 0 ? storage->attributesAtIndex(range.location) : typingAttributes();
    return replaceRangeWithAttributedStringAsUserChange(
        range, CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, attributes));
}

// ---- Writing

bool CVTextView::writeSelectionToPasteboardType(Pasteboard &pasteboard, const QString &type)
{
    // Attachment cells find their real cell through this view's layout manager while the text is written.
    CVTextViewAttachmentLookup::Scope lookup(layoutManager());
    // The base call finishes before lookup is destroyed, so the previous default returns only once
    // the text is written.
    return VSStyledTextView::writeSelectionToPasteboardType(pasteboard, type);
}

// ---- Drags

bool CVTextView::dragIncludesOwnDocument(const QMimeData *data) const
{
    auto *document = documentOf(textStorage());
    // A document that has no file name yet cannot be among the dragged files, so the test ends
    // before a pasteboard is made.
    if (!importsGraphics() || !document || !data || document->fileName().isEmpty())
        return false;
    const Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithMimeData(data);
    // Both sides resolved, so a link to the document is the document too.
    const QString own = canonicalPath(document->fileName());
    // One match is enough: if three files are dragged and one is this document, the whole drag is
    // refused.
    for (const QString &path : filePaths(*pasteboard))
        if (canonicalPath(path) == own)
            return true;
    return false;
}

void CVTextView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that holds the view's own document is turned away before the base class sees it. The
    // move and drop handlers repeat the test.
    if (dragIncludesOwnDocument(event->mimeData())) {
        event->ignore();
        return;
    }
    const platform::DraggingInfo info(*event, this);
    // info lives on this stack frame, so the pointer is set only around the base call and must be
    // cleared before returning. Otherwise a later read would look at a dead object.
    m_dragInfo = &info;
    VSStyledTextView::dragEnterEvent(event);
    m_dragInfo = nullptr;
}

void CVTextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (dragIncludesOwnDocument(event->mimeData())) {
        event->ignore();
        return;
    }
    const platform::DraggingInfo info(*event, this);
    m_dragInfo = &info;
    VSStyledTextView::dragMoveEvent(event);
    m_dragInfo = nullptr;
}

void CVTextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragInfo = nullptr;
    VSStyledTextView::dragLeaveEvent(event);
}

void CVTextView::dropEvent(QDropEvent *event)
{
    // A drop concluded here ends any promised-files drag the view started.
    m_dragOverrides.source = nullptr;
    // The image goes with the source, so that dragImageAtOffsetEventPasteboardSourceSlideBack()
    // finds no leftover override.
    m_dragOverrides.image = QImage();
    if (dragIncludesOwnDocument(event->mimeData()) || !isEditable() || !textStorage()) {
        event->ignore();
        return;
    }
    // Text moved within the view is the base's.
    if (event->source() == this) {
        VSStyledTextView::dropEvent(event);
        return;
    }
    const platform::DraggingInfo info(*event, this);
    // Clears m_dragInfo on every way out, exceptions included. It is declared after info and
    // therefore destroyed before it, so the pointer does not outlive the object it names.
    struct DragInfoScope {
        const platform::DraggingInfo *&slot;
        ~DragInfoScope() { slot = nullptr; }
    } scope{m_dragInfo};
    m_dragInfo = &info;
    // Marked text is settled before the drop position is measured, since the index must fit the
    // text as it stands when the insertion happens.
    if (hasMarkedText())
        unmarkText();
    double fraction = 0;
    // The index is held between 0 and the text's length: in a text of 10 characters, 12 becomes
    // 10, which inserts at the end.
    const qsizetype index = std::clamp<qsizetype>(
        layoutManager()->characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(
            containerPointForViewPoint(event->position()), textContainer(), &fraction),
        0, textStorage()->length());
    setSelectedRange(Range(index, 0));
    const Ref<Pasteboard> pasteboard = info.draggingPasteboard();
    const QStringList held = pasteboard->types();
    // um stays null when undo is off. Both grouping calls test it, so that each begin has its end.
    platform::UndoManager *um = allowsUndo() ? undoManager() : nullptr;
    if (um)
        um->beginUndoGrouping(); // the drop is one step
    bool done = false;
    // The first type that is both held and read successfully ends the loop, so a drag carrying the
    // same link in several flavours is not inserted once for each. A failed read moves on to the
    // next type.
    for (const QString &type : acceptableDragTypes()) {
        if (held.contains(type) && readSelectionFromPasteboardType(*pasteboard, type)) {
            done = true;
            break;
        }
    }
    if (um)
        um->endUndoGrouping();
    if (done) {
        event->acceptProposedAction();
        setFocus(Qt::OtherFocusReason);
    } else {
        event->ignore();
    }
}

Qt::DropAction CVTextView::dragSelection()
{
    const Qt::DropAction action = VSStyledTextView::dragSelection();
    // The delegate hears of the end of editing only after the base class's drag has returned, and
    // not when that drag was ignored. The flag is cleared in either case, so it cannot carry over
    // to a later drag.
    if (action != Qt::IgnoreAction && m_shouldEndEditingAfterDrag &&
        delegateResponds(CVTextViewDelegate::RespondsToEndEditingAfterCurrentDragOperation))
        m_cvDelegate->textViewEndEditingAfterCurrentDragOperation(this);
    m_shouldEndEditingAfterDrag = false;
    return action;
}

// ---- Promised files

CVTextViewDragSource::~CVTextViewDragSource() = default;

// Does nothing by default. A source overrides it to work on the pasteboard before the drag's data
// is made.
void CVTextViewDragSource::controlViewWillPerformPromisedFilesDrag(CVTextView *, Pasteboard &) {}

Qt::DropAction CVTextView::runSelectionDrag(QDrag *drag, Qt::DropActions actions, Qt::DropAction defaultAction)
{
    // The runner stands in for Qt's own drag loop. Since the base class is not called then, the
    // drag object is queued for deletion here.
    if (dragRunner()) {
        const Qt::DropAction action = dragRunner()(this, drag);
        drag->deleteLater();
        return action;
    }
    return VSStyledTextView::runSelectionDrag(drag, actions, defaultAction);
}

void CVTextView::setDragRunner(DragRunner runner)
{
    // An empty runner puts Qt's own drags back, for all views at once.
    dragRunner() = std::move(runner);
}

Qt::DropAction CVTextView::dragImageAtOffsetPromisedFilesOfTypesFromRectSourceSlideBackEvent(
    const QImage &image, QPointF viewLocation, QSizeF offset, const QStringList &fileTypes, const QRectF &,
    CVTextViewDragSource *source, bool slideBack)
{
    // The overrides hold for this one drag and are reset when the function returns, also by an
    // exception.
    struct Restore {
        DragOverrides &overrides;
        ~Restore() { overrides = DragOverrides(); }
    } restore{m_dragOverrides};
    m_dragOverrides = DragOverrides{source, image, viewLocation, offset};
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    // The type is declared before its value is stored. The value is the list of promised file
    // types, not paths.
    pasteboard->declareTypesOwner({FilesPromisePboardType}, nullptr);
    pasteboard->setPropertyListForType(QVariant(fileTypes), FilesPromisePboardType);
    return dragImageAtOffsetEventPasteboardSourceSlideBack(image, viewLocation, offset, *pasteboard, slideBack);
}

Qt::DropAction CVTextView::dragImageAtOffsetEventPasteboardSourceSlideBack(QImage image, QPointF viewLocation,
                                                                          QSizeF offset, Pasteboard &pasteboard, bool)
{
    // The source must be told before createMimeData() runs, so that what it puts on the pasteboard
    // can still travel with the drag.
    if (m_dragOverrides.source)
        m_dragOverrides.source->controlViewWillPerformPromisedFilesDrag(this, pasteboard);
    // Image, location and offset are replaced together, because the hot spot below is worked out
    // from all three.
    if (!m_dragOverrides.image.isNull()) {
        image = m_dragOverrides.image;
        viewLocation = m_dragOverrides.viewLocation;
        offset = m_dragOverrides.offset;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(pasteboard.createMimeData());
    if (!image.isNull()) {
        // The image keeps its place under the pointer: its origin is viewLocation moved by offset.
        drag->setPixmap(QPixmap::fromImage(image));
        const QPointF origin = viewLocation + QPointF(offset.width(), offset.height());
        // The hot spot is the pointer's position within the image. With viewLocation (100, 50) and
        // offset (5, -10) the origin is (105, 40), so a pointer at (120, 60) gives (15, 20).
        drag->setHotSpot((QPointF(mapFromGlobal(QCursor::pos())) - origin).toPoint());
    }
    if (dragRunner()) {
        const Qt::DropAction action = dragRunner()(this, drag);
        drag->deleteLater();
        return action;
    }
    // Copy and link are offered but not move, with copy as the default.
    return drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}
