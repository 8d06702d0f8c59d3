/*
 * Builds attachments from file wrappers, URLs, paths, stored XML and property lists, and carries
 * their common behaviour: undoable edits, cell upkeep, storage, pasteboard and temporary files.
 * Creation goes through a process-wide table of kinds tried in a fixed order, with the link kind
 * as last resort, so kinds have to be registered before anything is created or read. The setters
 * for name, link and expansion change the state and then call attachmentChanged(), which tells the
 * cell proxy and the change handler. The document is a borrowed pointer that its callbacks clear,
 * so methods ask document() and allow for null.
 */
#include "Model/Attachments/CVTextAttachment.h"

#include "Extensions/FileWrapperExtensions.h"
#include "Extensions/URLExtensions.h"
#include "Model/Attachments/CVAttachmentCellProxyBase.h"
#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Model/CVItem.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Foundation/VFAlias.h"
#include "Varn/Foundation/VFPreference.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <map>

#include <cerrno>
#include <cstring>

#include <stdlib.h>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::FileWrapper;
using platform::Ref;

namespace {

// One registered kind. Its factory may return null to decline a file or link, which sends the
// caller on to the next kind. The type test is consulted here for images only and may be empty.
struct KindEntry {
    CVTextAttachment::KindFactory factory;
    std::function<bool(const QString &)> supportsFileType;
};

// Built on first use, so a registration made from another file's static initialiser still finds a
// table.
std::map<CVTextAttachment::Kind, KindEntry> &kinds()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::map<CVTextAttachment::Kind, KindEntry> &table = *new std::map<CVTextAttachment::Kind, KindEntry>;
    return table;
}

// Null means either that the kind is not registered or that its factory declined; callers treat
// both alike and fall through to the next kind.
Ref<CVTextAttachment> tryKind(CVTextAttachment::Kind kind, const Ref<FileWrapper> &wrapper, const QUrl &url,
                              CVDocumentInterface *document)
{
    auto it = kinds().find(kind);
    if (it == kinds().end() || !it->second.factory)
        return {};
    return it->second.factory(wrapper, url, document);
}

// With no image kind, or one registered without a type test, the answer is false and files go on
// to the movie kind.
bool imageKindSupports(const QString &fileType)
{
    auto it = kinds().find(CVTextAttachment::Kind::Image);
    return it != kinds().end() && it->second.factory && it->second.supportsFileType &&
           it->second.supportsFileType(fileType);
}

// "'JPEG'" (or "JPEG") -> the four-character code; nullopt for anything else.
std::optional<quint32> hfsCodeFromFileType(const QString &type)
{
    QString code = type;
    if (code.size() == 6 && code.startsWith(u'\'') && code.endsWith(u'\''))
        code = code.mid(1, 4);
    // Any four one-byte characters pass, so an extension such as tiff would too;
    // createWithFileWrapperDocument() therefore checks fromTypeCode before it uses the number.
    if (code.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : code) {
        // A character wider than one byte would spill into its neighbour's bits in the shift
        // below.
        if (c.unicode() > 0xff)
            return std::nullopt;
        // The first character ends up in the top byte: J, P, E and G are 0x4A, 0x50, 0x45 and 0x47
        // and give 0x4A504547, the key for jpg in the image table.
        value = (value << 8) | c.unicode();
    }
    return value;
}

// The extension the image or movie kind gives a file known only by its type code.
QString extensionForTypeCode(CVTextAttachment::Kind kind, quint32 code)
{
    static const std::map<quint32, QString> image = {
        {0x4A504547, QStringLiteral("jpg")}, {0x47494666, QStringLiteral("gif")}, {0x504E4766, QStringLiteral("png")},
        {0x54494646, QStringLiteral("tiff")}, {0x424D5066, QStringLiteral("bmp")}, {0x50444620, QStringLiteral("pdf")},
        {0x45535044, QStringLiteral("pdf")}, {0x50494354, QStringLiteral("pict")},
    };
    static const std::map<quint32, QString> movie = {
        {0x4D6F6F56, QStringLiteral("mov")}, {0x4D504547, QStringLiteral("mpg")}, {0x56665720, QStringLiteral("avi")},
        {0x5357464C, QStringLiteral("swf")}, {0x50494354, QStringLiteral("pict")},
    };
    // Every kind but Image lands in the movie table; the one caller passes Image or Movie. A code
    // the table lacks gives a null string, which that caller logs.
    const auto &table = kind == CVTextAttachment::Kind::Image ? image : movie;
    auto it = table.find(code);
    return it == table.end() ? QString() : it->second;
}

QString hfsFileTypeOfPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString type = platform::hfsTypeOfFile(path);
    // Two bare quotes are an empty type code. Turning them into null lets callers test isEmpty()
    // and fall back to the extension or the wrapper.
    return type == QLatin1String("''") ? QString() : type;
}

void restoreTypeCodes(FileWrapper *wrapper, const QString &hfsType, const QString &hfsCreator)
{
    // A wrapper that already carries either code is left alone; stored codes fill in only when
    // both are absent.
    if (!wrapper || wrapper->hfsTypeCode() || wrapper->hfsCreatorCode())
        return;
    const auto type = hfsCodeFromFileType(hfsType);
    const auto creator = hfsCodeFromFileType(hfsCreator);
    if (!type && !creator)
        return;
    // The attributes are copied, extended and set again as a whole, so the ones already there
    // survive.
    QVariantMap attributes = wrapper->fileAttributes();
    if (type)
        attributes.insert(FileWrapper::FileHFSTypeCode, *type);
    if (creator)
        attributes.insert(FileWrapper::FileHFSCreatorCode, *creator);
    wrapper->setFileAttributes(attributes);
}

// The registered kind of links and other files, else the model's plain one.
Ref<CVTextAttachment> urlKind(const Ref<FileWrapper> &wrapper, const QUrl &url, CVDocumentInterface *document)
{
    if (Ref<CVTextAttachment> attachment = tryKind(CVTextAttachment::Kind::URL, wrapper, url, document))
        return attachment;
    return Ref<CVTextAttachment>(CVURLTextAttachment::create(wrapper, url, document).get());
}

// The link of a stored element or record: the URL, moved to where its alias
// finds the file now. The alias itself comes back in alias. Searches for
// moved files share the document's budget; a link left at its old place is
// looked for again when it is opened.
QUrl storedLink(const QString &href, const QString &aliasText, Ref<VFAlias> &alias, CVDocumentInterface *document)
{
    // Text that is no URL counts as no link at all.
    QUrl url = href.isEmpty() ? QUrl() : QUrl(href, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl();
    alias = {};
    // A link without alias text is returned as written. Alias text without a link is ignored,
    // since there is no address for it to correct.
    if (url.isEmpty() || aliasText.isEmpty())
        return url;
    // Text that does not decode leaves the alias null, and the link keeps its stored address.
    if (const std::optional<QByteArray> data = platform::dataFromBase64String(aliasText))
        alias = VFAlias::createWithData(*data);
    if (alias) {
        // With no document to share a budget with, the call gets a full SearchBudget of its own.
        int unshared = VFAlias::SearchBudget;
        const QString path = alias->pathWithinSearchBudget(document ? document->aliasSearchEntriesLeft() : unshared);
        // An empty path keeps the stored address. A link to /a/x.pdf whose alias finds /b/x.pdf
        // comes back pointing at /b/x.pdf.
        if (!path.isEmpty() && path != url.path())
            url = QUrl::fromLocalFile(path);
    }
    return url;
}

// What a stored element or record describes: a link (with or without its
// file), else an embedded file of the first kind that takes it.
Ref<CVTextAttachment> attachmentForStoredContent(const Ref<FileWrapper> &wrapper, const QUrl &url, CVDocumentInterface *document)
{
    using Kind = CVTextAttachment::Kind;
    Ref<CVTextAttachment> attachment;
    // The link decides first. A link with a file is offered only to the address book and link
    // kinds, while a link alone goes through createWithURLDocument(), which does try images and
    // movies.
    if (!url.isEmpty()) {
        if (!wrapper)
            return CVTextAttachment::createWithURLDocument(url, document);
        if (url.scheme().compare(QLatin1String("addressbook"), Qt::CaseInsensitive) == 0)
            attachment = tryKind(Kind::AddressBook, wrapper, url, document);
        return attachment ? attachment : urlKind(wrapper, url, document);
    }
    if (!wrapper)
        return {};
    // The image factory may refuse a file even when its type is supported; the movie kind comes
    // next, and the link kind takes what is left.
    if (imageKindSupports(ext::fileType(wrapper.get())))
        attachment = tryKind(Kind::Image, wrapper, QUrl(), document);
    if (!attachment)
        attachment = tryKind(Kind::Movie, wrapper, QUrl(), document);
    if (!attachment)
        attachment = urlKind(wrapper, QUrl(), document);
    return attachment;
}

bool isFileType(const QString &type, std::initializer_list<const char *> names)
{
    // The whole string must match apart from case, so a quoted type code such as 'TIFF' and the
    // extension tiff need separate entries in the list.
    for (const char *name : names) {
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray tiffData(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    writer.setQuality(100);
    // A failed write gives an empty array, as a null image does, and not the bytes written so far.
    return writer.write(image) ? data : QByteArray();
}

// One path component for a file name that came from a document or a
// pasteboard: its last component, no leading dots, never empty.
QString safeTemporaryName(const QString &name)
{
    QString candidate = name;
    // A NUL would end the path early in the C calls beneath, so it has to be replaced before the
    // name is used.
    candidate.replace(QChar(0), u'_');
    // For example, a/b/..c.txt becomes ..c.txt here and c.txt once the loop below has removed the
    // leading dots.
    candidate = candidate.section(u'/', -1);
    while (candidate.startsWith(u'.'))
        candidate.remove(0, 1);
    // A name that is still unfit is replaced whole. The fixed substitute cannot collide with
    // another file, because writeTemporaryFileOwner() makes a fresh folder for each one.
    if (!FileWrapper::isSafeFileName(candidate))
        candidate = QStringLiteral("Attachment");
    return candidate;
}

} // namespace

// ---- Cluster creation

void CVTextAttachment::registerKind(Kind kind, KindFactory factory, std::function<bool(const QString &)> supportsFileType)
{
    // An empty factory unregisters the kind, and registering a kind again replaces its earlier
    // entry.
    if (!factory)
        kinds().erase(kind);
    else
        kinds()[kind] = KindEntry{std::move(factory), std::move(supportsFileType)};
}

Ref<CVTextAttachment> CVTextAttachment::createWithFileWrapperDocument(const FileWrapperRef &fileWrapper,
                                                                      CVDocumentInterface *document)
{
    if (!fileWrapper)
        return {};
    bool fromTypeCode = false;
    const QString type = ext::fileType(fileWrapper.get(), &fromTypeCode);
    Ref<CVTextAttachment> result;
    // Records which kind took the file, because the extension tables differ by kind. The link kind
    // leaves it unset, so files that end up there are not renamed.
    std::optional<Kind> accepted;
    if (imageKindSupports(type)) {
        result = tryKind(Kind::Image, fileWrapper, QUrl(), document);
        if (result)
            accepted = Kind::Image;
    }
    if (!result) {
        result = tryKind(Kind::Movie, fileWrapper, QUrl(), document);
        if (result)
            accepted = Kind::Movie;
        else
            result = urlKind(fileWrapper, QUrl(), document);
    }
    if (result && accepted && fromTypeCode) {
        // A file known by its type code gets the extension that type implies,
        // so other programs can open it once it is saved.
        const auto code = hfsCodeFromFileType(type);
        // With the type 'JPEG' taken as an image, the code is 0x4A504547 and the extension jpg, so
        // a wrapper named photo becomes photo.jpg.
        const QString extension = code ? extensionForTypeCode(*accepted, *code) : QString();
        if (extension.isEmpty()) {
            platform::log(QStringLiteral("Unable to map file type %1 (hfsType=0x%2) to a path extension for file "
                                         "wrapper desired file name")
                              .arg(type, QString::number(code.value_or(0), 16).rightJustified(8, u'0')));
        } else if (FileWrapper *wrapper = result->fileWrapper().get()) {
            const QString name = wrapper->preferredFilename();
            // The extension is added to the name and does not replace one that is there: photo.jpg
            // stays as it is, while scan.jpeg becomes scan.jpeg.jpg.
            if (QFileInfo(name).suffix() != extension)
                wrapper->setPreferredFilename(name + u'.' + extension);
        }
    }
    return result;
}

Ref<CVTextAttachment> CVTextAttachment::createWithURLDocument(const QUrl &url, CVDocumentInterface *document)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // The type code found on disk wins over the extension; the suffix decides only when there
        // is no code.
        QString type = hfsFileTypeOfPath(path);
        if (type.isEmpty())
            type = QFileInfo(path).suffix();
        if (imageKindSupports(type)) {
            if (Ref<CVTextAttachment> image = tryKind(Kind::Image, {}, url, document))
                return image;
        }
    }
    // From here on a URL is offered whether it is local or not, and each kind declines by
    // returning null. The order decides when more than one kind would take it.
    if (Ref<CVTextAttachment> movie = tryKind(Kind::Movie, {}, url, document))
        return movie;
    if (Ref<CVTextAttachment> card = tryKind(Kind::AddressBook, {}, url, document))
        return card;
    return urlKind({}, url, document);
}

Ref<CVTextAttachment> CVTextAttachment::createWithPathDocument(const QString &path, CVDocumentInterface *document)
{
    Ref<FileWrapper> wrapper = FileWrapper::createWithPath(path);
    if (!wrapper)
        return {};
    // The path itself becomes the wrapper's filename; fullPathToWrapper() hands an absolute
    // filename back unchanged.
    wrapper->setFilename(path);
    return createWithFileWrapperDocument(wrapper, document);
}

bool CVTextAttachment::isSupportedImageFileType(const QString &fileType)
{
    return imageKindSupports(fileType);
}

VFPreference *CVTextAttachment::automaticURLifyEnabled()
{
    // Looked up on the first call and shared from then on.
    static VFPreference *preference = VFPreference::preferenceForKey(QStringLiteral("CVTextAttachmentURLifyEnabled"));
    return preference;
}

AttributedString CVTextAttachment::attributedStringWithAttachmentItemColumn(const Ref<platform::TextAttachment> &attachment,
                                                                           CVItem *item, CVColumn *column)
{
    // The attachment's character gets the attributes of the item's style in that column; without
    // an item a null style goes to the attribute builder.
    const Ref<VSStyle> style = item ? item->createStyleForValueInColumn(column) : Ref<VSStyle>();
    return attributedStringWithAttachmentAttributes(
        attachment, CVTextStorage::createTextAttributesFromStyleAttributeMap(style.get(), nullptr));
}

AttributedString CVTextAttachment::attributedStringWithAttachmentAttributes(const Ref<platform::TextAttachment> &attachment,
                                                                            const AttributeDictionary &attributes)
{
    return AttributedString::attributedStringWithAttachment(attachment, attributes);
}

// ---- Life

CVTextAttachment::CVTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document)
    : platform::TextAttachment(fileWrapper)
{
    QUrl url = externalURL;
    // A local URL with no path is taken as the root folder, so that code asking for toLocalFile()
    // gets a path and not an empty string.
    if (url.isLocalFile() && url.toLocalFile().isEmpty())
        url = QUrl::fromLocalFile(QStringLiteral("/"));
    m_externalURL = url;
    // No document yet, so naming registers nothing.
    if (!m_externalURL.isEmpty())
        m_name = ext::prettyTitle(m_externalURL);
    else if (fileWrapper)
        m_name = QFileInfo(fileWrapper->preferredFilename()).completeBaseName();
    m_document = document;
    // A reference-counted document is also tracked through a weak reference. The flag tells such
    // documents from those for which only the bare pointer exists.
    if (auto *counted = dynamic_cast<platform::RefCounted *>(document)) {
        m_documentLife = platform::WeakRef<platform::RefCounted>(counted);
        m_documentIsCounted = true;
    }
    // The document hears of the attachment while this base constructor is still running. Overrides
    // and members of a derived kind are not in place yet, so addAttachment() must not depend on
    // them.
    if (m_document)
        m_document->addAttachment(this);
    // The alias is taken from the link's present address; stored beside the URL, it lets
    // storedLink() find the file after a move.
    if (m_externalURL.isLocalFile())
        m_externalAlias = VFAlias::createWithPath(m_externalURL.toLocalFile());
    // The proxy cell comes on first need, so attachments made before the
    // cells' layer installed its factory get one too.
}

CVTextAttachment::~CVTextAttachment()
{
    // The proxy's pointer back to this object is not retained, so it has to be cleared before the
    // object goes.
    if (m_cell)
        m_cell->setAttachment(nullptr);
    CVDocumentInterface *owner = document();
    // The setters register undo actions that target this object. They must go with it, or a later
    // undo would reach a dead attachment.
    if (platform::UndoManager *um = owner ? owner->undoManager() : nullptr)
        um->removeAllActionsWithTarget(this);
    if (owner) {
        // Pairs with addAttachment() in the constructor; without it the document would keep a
        // dangling entry.
        owner->removeAttachment(this);
        // The owner of its temporary files is gone (or going) with it.
        if (m_temporaryFileOwner)
            owner->removeTemporaryFileOwner(m_temporaryFileOwner);
    }
}

platform::UndoManager *CVTextAttachment::undoManager() const
{
    // Null without a document, or when the document has no undo manager; the setters then change
    // their state and register nothing.
    CVDocumentInterface *owner = document();
    return owner ? owner->undoManager() : nullptr;
}

platform::TextAttachmentCell *CVTextAttachment::attachmentCell() const
{
    return proxyCell();
}

CVAttachmentCellProxyBase *CVTextAttachment::proxyCell() const
{
    if (!m_cell) {
        // Without a factory m_cell stays null and the next call asks again, so a missing cell is
        // not remembered as final.
        if (CVAttachmentCellProxyBase::Factory factory = CVAttachmentCellProxyBase::factory()) {
            m_cell = factory();
            if (m_cell)
                m_cell->setAttachment(const_cast<CVTextAttachment *>(this));
        }
    }
    return m_cell.get();
}

void CVTextAttachment::attachmentChanged()
{
    // Uses m_cell and not proxyCell(), because an attachment whose cell was not yet asked for
    // should not create one only to hear of a change. The cell is told before the handler.
    if (m_cell)
        m_cell->attachmentChanged();
    if (m_changeHandler)
        m_changeHandler(this);
}

void CVTextAttachment::discardCellsAndInvalidateLayout(bool invalidate)
{
    if (m_cell)
        m_cell->discardCellsAndInvalidateLayout(invalidate);
}

// ---- Setters

void CVTextAttachment::setName(const QString &name)
{
    if (m_name.isNull() && name.isNull())
        return;
    // QString compares a null and an empty string as equal, so nullness is compared as well. Going
    // from null to empty is thus a change that registers undo and notifies.
    if (m_name == name && m_name.isNull() == name.isNull())
        return;
    // The old name is captured before the change. Undoing calls setName() again, and that call
    // registers the redo.
    if (platform::UndoManager *um = undoManager()) {
        um->registerUndo<CVTextAttachment>(this, [old = m_name](CVTextAttachment &self) { self.setName(old); });
    }
    m_name = name;
    attachmentChanged();
}

QString CVTextAttachment::externalURLString() const
{
    // The fully encoded form can be read back by the strict parsing in storedLink() and
    // setExternalURLFromString().
    return m_externalURL.isEmpty() ? QString() : m_externalURL.toString(QUrl::FullyEncoded);
}

void CVTextAttachment::setExternalURL(const QUrl &url)
{
    if (url == m_externalURL)
        return;
    // Only the URL is kept for undo. Undoing runs through this setter again, which makes a new
    // alias for the old address and does not restore the earlier one.
    if (platform::UndoManager *um = undoManager()) {
        um->registerUndo<CVTextAttachment>(this, [old = m_externalURL](CVTextAttachment &self) {
            self.setExternalURL(old);
        });
    }
    m_externalURL = url;
    // The old alias leads to the old file, so it must not survive the change. A link that is not
    // local is left without one.
    m_externalAlias = {};
    if (m_externalURL.isLocalFile())
        m_externalAlias = VFAlias::createWithPath(m_externalURL.toLocalFile());
    attachmentChanged();
}

bool CVTextAttachment::setExternalURLFromString(const QString &string)
{
    if (string.isNull()) {
        platform::log(QStringLiteral("%1:%2 -- Unable to parse URL '%3'")
                          .arg(QStringLiteral(__FILE__), QString::number(__LINE__), string));
        return true;
    }
    // Strict parsing refuses malformed text where tolerant parsing would repair it. On false the
    // present link is untouched.
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    setExternalURL(url);
    return true;
}

// Unlike setExternalURL(), this registers no undo, notifies no one and does not check that alias
// and URL agree; null clears the alias.
void CVTextAttachment::setExternalAlias(const Ref<VFAlias> &alias)
{
    m_externalAlias = alias;
}

void CVTextAttachment::setFileWrapper(const FileWrapperRef &fileWrapper)
{
    // Cells made for the old file are dropped before the wrapper changes, and the text is laid out
    // again. The change registers no undo.
    discardCellsAndInvalidateLayout(true);
    platform::TextAttachment::setFileWrapper(fileWrapper);
}

void CVTextAttachment::setIsExpanded(bool flag)
{
    if (flag == m_isExpanded)
        return;
    // Expansion is not an undo step; the document is told that its metadata changed instead. The
    // early return above keeps a repeated value from sending that notice.
    m_isExpanded = flag;
    attachmentChanged();
    if (CVDocumentInterface *owner = document())
        owner->metadataChanged();
}

QString CVTextAttachment::fileType() const
{
    // For a local link the type code on disk comes first, then the embedded regular file. A link's
    // extension is not consulted, so a local link with neither a code nor a file gives null.
    if (m_externalURL.isLocalFile()) {
        const QString type = hfsFileTypeOfPath(m_externalURL.toLocalFile());
        if (!type.isEmpty())
            return type;
    }
    Ref<FileWrapper> wrapper = fileWrapper();
    if (wrapper && wrapper->isRegularFile())
        return ext::fileType(wrapper.get());
    return QString();
}

QString CVTextAttachment::fullPathToWrapper() const
{
    Ref<FileWrapper> wrapper = fileWrapper();
    // A path is given only while the wrapper is known to lie on disk, as the load and save
    // callbacks at the end record it.
    if (!m_isRepresentedOnFilesystem || !wrapper)
        return QString();
    const QString name = wrapper->filename();
    if (name.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(name))
        return name;
    const QString documentPath = document() ? document()->fileName() : QString();
    // A relative filename needs a document path to start from, and an unsaved document has none.
    if (documentPath.isEmpty())
        return QString();
    // The filename is resolved inside the document's package: a.png in a document at /d/Plan gives
    // /d/Plan/a.png.
    return QDir(documentPath).filePath(name);
}

void CVTextAttachment::replaceWithAttachmentTextStorageCharacterIndex(CVTextAttachment *attachment,
                                                                      platform::TextStorage *text,
                                                                      qsizetype characterIndex)
{
    // The index has to name an existing character, so an index equal to the length is refused too.
    if (!attachment || !text || characterIndex < 0 || characterIndex >= text->length())
        return;
    // The attributes are read before the edit, so that the replacement takes over those of the
    // character it displaces.
    const AttributedString replacement = attributedStringWithAttachmentAttributes(
        Ref<platform::TextAttachment>(attachment), text->attributesAtIndex(characterIndex));
    // The edit can drop the text's reference to this attachment, which may be the last one, while
    // this method still has work to do.
    Ref<CVTextAttachment> keepAlive(this);
    Ref<platform::TextStorage> retainedText(text);
    text->beginEditing();
    text->replaceCharactersInRangeWithAttributedString(platform::Range(characterIndex, 1), replacement);
    text->endEditing();
    if (platform::UndoManager *um = undoManager()) {
        // The undo action targets the replacement and calls this same method with the roles
        // swapped, which in turn registers the redo. The closure keeps this attachment and the
        // text alive, since the text no longer holds the attachment.
        um->registerUndo<CVTextAttachment>(attachment, [self = keepAlive, retainedText, characterIndex](CVTextAttachment &a) {
            a.replaceWithAttachmentTextStorageCharacterIndex(self.get(), retainedText.get(), characterIndex);
        });
    }
    discardCellsAndInvalidateLayout(true);
    attachmentChanged();
}

// ---- Stored forms

void CVTextAttachment::appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const
{
    appendStandardXML(document, context);
}

void CVTextAttachment::appendStandardXML(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const
{
    if (!document)
        return;
    if (Ref<FileWrapper> wrapper = fileWrapper()) {
        const QString identifier = context ? context->identifierForFileWrapper(wrapper.get()) : QString();
        // The element names its file and does not contain it. Type codes are written only beside
        // an identifier, since they are of use only once the file is found again.
        if (!identifier.isEmpty()) {
            document->setAttributeString(QStringLiteral("refid"), identifier);
            if (const auto type = wrapper->hfsTypeCode())
                document->setAttributeString(QStringLiteral("hfs-type"), platform::fileTypeForHFSTypeCode(*type));
            if (const auto creator = wrapper->hfsCreatorCode())
                document->setAttributeString(QStringLiteral("hfs-creator"), platform::fileTypeForHFSTypeCode(*creator));
        } else if (context && context->writeDirectoryContainingAttachments()) {
            // The reader recognises this word and looks no file up for it, so such an element
            // depends on its href.
            document->setAttributeString(QStringLiteral("refid"), QStringLiteral("NoneBecauseOfPboard"));
        }
    }
    if (!m_externalURL.isEmpty()) {
        document->setAttributeString(QStringLiteral("href"), externalURLString());
        // Written only together with an href, because storedLink() ignores an alias that has no
        // link.
        if (m_externalAlias)
            document->setAttributeString(QStringLiteral("alias"), platform::base64EncodedString(m_externalAlias->data()));
    }
    const QString displayName = name();
    if (!displayName.isEmpty())
        document->setAttributeString(QStringLiteral("name"), displayName);
    // Collapsed is expressed by leaving the attribute out; the reader takes anything but yes as
    // collapsed.
    if (m_isExpanded)
        document->setAttributeString(QStringLiteral("expanded"), QStringLiteral("yes"));
    // These extras serve the export alone: the reader below does not ask for the type attribute.
    if (context && context->writeAllAttachmentInfo()) {
        const QString type = xmlCellType();
        if (!type.isEmpty())
            document->setAttributeString(QStringLiteral("type"), type);
        appendXMLForNonDefaultCellInformation(document);
    }
}

Ref<CVTextAttachment> CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(
    VFXMLCursor *cursor, const CVAttachmentXMLReadContext *attachments, CVDocumentInterface *document)
{
    if (!cursor)
        return {};
    // A variable outranks everything else in the element; its refid, href and name are then not
    // looked at.
    const QString variable = cursor->attributeNamed(QStringLiteral("variable"));
    if (!variable.isEmpty())
        return CVVariableTextAttachment::create(variable, document);

    const QString refid = cursor->attributeNamed(QStringLiteral("refid"));
    const QString href = cursor->attributeNamed(QStringLiteral("href"));
    Ref<FileWrapper> wrapper;
    // The wrapper stays null for the placeholder, without a context, or when the package lacks the
    // file. restoreTypeCodes() accepts null, and a link may still produce an attachment.
    if (!refid.isEmpty() && refid != QLatin1String("NoneBecauseOfPboard") && attachments) {
        wrapper = attachments->fileWrapperForIdentifier(refid);
        restoreTypeCodes(wrapper.get(), cursor->attributeNamed(QStringLiteral("hfs-type")),
                         cursor->attributeNamed(QStringLiteral("hfs-creator")));
    }

    Ref<VFAlias> alias;
    const QUrl url = storedLink(href, cursor->attributeNamed(QStringLiteral("alias")), alias, document);
    Ref<CVTextAttachment> attachment = attachmentForStoredContent(wrapper, url, document);
    if (!attachment)
        return {};
    // Overwrites the alias that the constructor made from the same URL, with null when the element
    // stored none.
    if (!url.isEmpty())
        attachment->setExternalAlias(alias);

    const QUrl &linkedURL = attachment->externalURL();
    bool expanded = false;
    // A link to a local file that is missing is read as collapsed whatever its flag says. Embedded
    // files and links that are not local keep their flag.
    if (!(linkedURL.isLocalFile() && !QFileInfo::exists(linkedURL.toLocalFile()))) {
        QString flag = cursor->attributeNamed(QStringLiteral("expanded"));
        // The other attribute name is consulted only when the first gives null; an expanded
        // attribute with some other value still counts.
        if (flag.isNull())
            flag = cursor->attributeNamed(QStringLiteral("disclosed"));
        expanded = flag == QLatin1String("yes");
    }
    // setIsExpanded() registers no undo, so it can run before registration is switched off.
    attachment->setIsExpanded(expanded);
    platform::UndoManager::DisabledRegistration off(attachment->undoManager()); // reading is no edit
    // The stored name replaces the title that the constructor derived from the link or file, even
    // when the stored name is null.
    attachment->setName(cursor->attributeNamed(QStringLiteral("name")));
    return attachment;
}

// Unlike the XML form, this one carries the file itself as serialized bytes and needs no package
// beside it. Expansion is not recorded.
platform::PropertyListDictionary CVTextAttachment::createPropertyListRepresentation() const
{
    platform::PropertyListDictionary dictionary;
    if (Ref<FileWrapper> wrapper = fileWrapper()) {
        dictionary.insert(QStringLiteral("file-wrapper-data"), wrapper->serializedRepresentation());
        if (const auto type = wrapper->hfsTypeCode())
            dictionary.insert(QStringLiteral("hfs-type"), platform::fileTypeForHFSTypeCode(*type));
        if (const auto creator = wrapper->hfsCreatorCode())
            dictionary.insert(QStringLiteral("hfs-creator"), platform::fileTypeForHFSTypeCode(*creator));
    }
    if (!m_externalURL.isEmpty()) {
        dictionary.insert(QStringLiteral("href"), externalURLString());
        if (m_externalAlias)
            dictionary.insert(QStringLiteral("alias"), platform::base64EncodedString(m_externalAlias->data()));
    }
    const QString displayName = name();
    if (!displayName.isEmpty())
        dictionary.insert(QStringLiteral("name"), displayName);
    return dictionary;
}

Ref<CVTextAttachment> CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(
    const platform::PropertyListDictionary &dictionary, CVDocumentInterface *document)
{
    const QString variable = dictionary.value(QStringLiteral("variable")).toString();
    if (!variable.isEmpty())
        return CVVariableTextAttachment::create(variable, document);

    Ref<FileWrapper> wrapper;
    if (dictionary.contains(QStringLiteral("file-wrapper-data"))) {
        QString error;
        try {
            // Unarchiving can fail in two ways, with an exception or with a null result; both end
            // at the check below.
            wrapper = FileWrapper::createWithSerializedRepresentation(
                dictionary.value(QStringLiteral("file-wrapper-data")).toByteArray(), &error);
        } catch (const platform::Exception &exception) {
            platform::log(QStringLiteral("Exception while unarchiving file wrapper data - %1").arg(exception.reason()));
        }
        // File data that is present but unreadable fails the whole record, even if it also has a
        // link. A record without file data goes on with its link alone.
        if (!wrapper) {
            platform::log(QStringLiteral("Unable to unarchive file wrapper data"));
            return {};
        }
        restoreTypeCodes(wrapper.get(), dictionary.value(QStringLiteral("hfs-type")).toString(),
                         dictionary.value(QStringLiteral("hfs-creator")).toString());
    }
    Ref<VFAlias> alias;
    const QUrl url = storedLink(dictionary.value(QStringLiteral("href")).toString(),
                                dictionary.value(QStringLiteral("alias")).toString(), alias, document);
    Ref<CVTextAttachment> attachment = attachmentForStoredContent(wrapper, url, document);
    if (!attachment)
        return {};
    if (!url.isEmpty())
        attachment->setExternalAlias(alias);
    // Lasts until the function returns and so covers the setName() below, which would otherwise
    // register an undo for merely reading the record.
    platform::UndoManager::DisabledRegistration off(attachment->undoManager());
    attachment->setName(dictionary.contains(QStringLiteral("name")) ? dictionary.value(QStringLiteral("name")).toString()
                                                                    : QString());
    return attachment;
}

// ---- Pasteboard

QString CVTextAttachment::fileContentsPboardTypeForExtension(const QString &extension)
{
    // The extension png gives NSTypedFileContentsPboardType:png. Promising and providing both
    // build the name here, so that the two compare equal.
    return QStringLiteral("NSTypedFileContentsPboardType:") + extension;
}

void CVTextAttachment::writeNonPromiseDataToPasteboard(platform::Pasteboard &pasteboard)
{
    Ref<FileWrapper> wrapper = fileWrapper();
    if (wrapper && wrapper->isRegularFile()) {
        QStringList types;
        const QString extension = QFileInfo(wrapper->preferredFilename()).suffix();
        if (!extension.isEmpty())
            types.append(fileContentsPboardTypeForExtension(extension));
        types.append(platform::FileContentsPboardType);
        const QString type = fileType();
        if (isFileType(type, {"tiff", "tif", "'TIFF'"}))
            types.append(platform::TIFFPboardType);
        else if (isFileType(type, {"pdf", "'PDF '"}))
            types.append(platform::PDFPboardType);
        else if (isFileType(type, {"eps"}))
            types.append(platform::PostScriptPboardType);
        // For the file only types are declared, with this attachment as owner; the bytes are made
        // in pasteboardProvideDataForType() when one of them is asked for.
        pasteboard.addTypesOwner(types, this);
    }
    if (!m_externalURL.isEmpty()) {
        // The link is written at once and without an owner, so nothing has to be provided for it
        // later.
        pasteboard.addTypesOwner({platform::URLPboardType}, nullptr);
        platform::writeURLToPasteboard(m_externalURL, pasteboard);
        if (m_externalURL.isLocalFile() && !m_externalURL.toLocalFile().isEmpty()) {
            pasteboard.addTypesOwner({platform::FilenamesPboardType}, nullptr);
            pasteboard.setPropertyListForType(QStringList{m_externalURL.toLocalFile()}, platform::FilenamesPboardType);
        }
    }
}

void CVTextAttachment::pasteboardProvideDataForType(platform::Pasteboard &sender, const QString &type)
{
    Ref<FileWrapper> wrapper = fileWrapper();
    QByteArray data;
    // The typed name is rebuilt from the present extension. If the file was renamed after the
    // promise, the old typed name no longer matches and ends in the log below.
    if (wrapper && (type == platform::FileContentsPboardType ||
                    type == fileContentsPboardTypeForExtension(QFileInfo(wrapper->preferredFilename()).suffix()))) {
        data = wrapper->serializedRepresentation();
    } else if (type == platform::TIFFPboardType) {
        // A file whose type is the extension tiff or tif gives its own bytes. Everything else, a
        // file typed by the code 'TIFF' included, is encoded anew from image().
        if (wrapper && wrapper->isRegularFile() && isFileType(fileType(), {"tiff", "tif"}))
            data = wrapper->regularFileContents();
        else
            data = tiffData(image());
    } else if (wrapper && (type == platform::PDFPboardType || type == platform::PostScriptPboardType)) {
        // The bytes go out unconverted, which relies on these types having been promised only for
        // files already in that format.
        data = wrapper->regularFileContents();
    } else {
        platform::log(QStringLiteral("not expecting to have to provide pasteboard data of type: %1").arg(type));
        return;
    }
    // Empty data is passed on as well, for instance when image() gives nothing to encode; only an
    // unexpected type sets nothing.
    sender.setDataForType(data, type);
}

// ---- Temporary files

QString CVTextAttachment::writeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner, QString *error) const
{
    Ref<FileWrapper> wrapper = fileWrapper();
    // A symbolic link holds no contents of its own to write out, so it is refused like a missing
    // file.
    if (!wrapper || wrapper->isSymbolicLink()) {
        if (error)
            *error = QStringLiteral("no embedded file");
        return QString();
    }
    // The first name that is not empty wins: the preferred one, the last component of the
    // filename, then storedName(). The result is reduced to one path component, since it is joined
    // to the folder below.
    QString name = wrapper->preferredFilename();
    if (name.isEmpty())
        name = QFileInfo(wrapper->filename()).fileName();
    if (name.isEmpty())
        name = storedName();
    name = safeTemporaryName(name);

    // A folder of our own (mode 0700, a fresh unpredictable name), so the
    // file's name can be the attachment's without racing anyone for it; it
    // lies in the process's private folder, which goes at the process's
    // ending however the process ends, or at the next start.
    const QString folder = platform::LockedFolder::makePrivateTemporaryFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    const QString path = folder + u'/' + name;
    QString writeError;
    // The write need not be atomic, because a failure removes the whole folder. The wrapper must
    // also keep its own filename, from which fullPathToWrapper() works.
    if (!wrapper->writeToFileAtomicallyUpdateFilenames(path, false, false, &writeError)) {
        QDir(folder).removeRecursively();
        if (error)
            *error = writeError;
        return QString();
    }
    // Without a document nothing is listed for deletion, and the file stays until the process's
    // private folder goes.
    if (CVDocumentInterface *document = this->document()) {
        document->addFileToDeleteOnSaveOrClose(path, owner);
        document->addFileToDeleteOnSaveOrClose(folder, nullptr);
        // Remembered so that the destructor can take this owner off the document.
        if (owner)
            m_temporaryFileOwner = owner;
    }
    return path;
}

// ---- Text representations

QString CVTextAttachment::createPlainTextRepresentation() const
{
    const QString text = m_name.isEmpty() ? platform::tr("Unnamed Attachment") : m_name;
    const QString url = externalURLString();
    if (url.isEmpty())
        return text;
    // Both markers are filled in one pass. With chained calls a %1 in the name, or a percent code
    // such as %20 in the URL, could be taken for a marker.
    return QStringLiteral("%1 <%2>").arg(text, url);
}

std::optional<AttributedString> CVTextAttachment::createCustomRTFRepresentationWithAttributes(
    const AttributeDictionary &attributes) const
{
    // A link turns into ordinary text that carries a link attribute. The attachment attribute is
    // removed, or the text would still be marked as an attachment.
    if (!m_externalURL.isEmpty()) {
        const QString text = m_name.isEmpty() ? platform::tr("Unnamed Attachment") : m_name;
        return AttributedString(text, attributes.without(platform::AttachmentAttributeName)
                                          .withValue(platform::LinkAttributeName, m_externalURL));
    }
    // The file goes out in a plain platform attachment without the name or cell kept here. With
    // neither link nor file there is no custom form, hence nullopt.
    if (Ref<FileWrapper> wrapper = fileWrapper())
        return attributedStringWithAttachmentAttributes(platform::make<platform::TextAttachment>(wrapper), {});
    return std::nullopt;
}

Ref<CVTextAttachment> CVTextAttachment::copyWithDocument(CVDocumentInterface *) const
{
    return {};
}

std::optional<AttributedString> CVTextAttachment::resolveVariableAttributes(int, const AttributeDictionary *)
{
    return std::nullopt;
}

// ---- Document callbacks

void CVTextAttachment::documentDidLoadFromAutosave(CVDocumentInterface *, bool fromAutosave)
{
    // After loading from an autosave the wrapper counts as not on disk, so fullPathToWrapper()
    // gives no path until a save sets the flag.
    m_isRepresentedOnFilesystem = fileWrapper() && !fromAutosave;
}

void CVTextAttachment::documentDidSaveSaveTypeIsAutosaveMainFileWrapper(CVDocumentInterface *, int saveType, bool isAutosave,
                                                                        const FileWrapper *mainFileWrapper)
{
    // Autosaves, and save types other than 0 and 1, leave the flag as it was.
    if (isAutosave || (saveType != 0 && saveType != 1))
        return;
    Ref<FileWrapper> wrapper = fileWrapper();
    bool inside = false;
    if (wrapper && mainFileWrapper && mainFileWrapper->isDirectory()) {
        // Only direct children are compared, so a wrapper deeper in the package counts as outside.
        // A document saved as a single file has no children to search and clears the flag.
        for (const Ref<FileWrapper> &child : mainFileWrapper->fileWrappers()) {
            if (child == wrapper) {
                inside = true;
                break;
            }
        }
    }
    m_isRepresentedOnFilesystem = inside;
}

void CVTextAttachment::documentClosing(CVDocumentInterface *document)
{
    // The comparison keeps a notice about some other document from cutting the tie to this one.
    if (document == m_document)
        m_document = nullptr;
}

void CVTextAttachment::documentFailedToLoad(CVDocumentInterface *document)
{
    // An attachment can outlive a document that failed to load, so the borrowed pointer is dropped
    // here as on closing.
    if (document == m_document)
        m_document = nullptr;
}

void CVTextAttachment::documentEditorStateChangedShowsAttachmentTags(CVDocumentInterface *)
{
    // No attachment data has changed, but showing or hiding tags can alter how the attachment
    // looks, so the cell and the change handler are told.
    attachmentChanged();
}
