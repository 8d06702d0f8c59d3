#include "Model/Attachments/CVTextAttachment.h"

#include "Extensions/FileWrapperExtensions.h"
#include "Extensions/URLExtensions.h"
#include "Model/Attachments/CVAttachmentCellProxyBase.h"
#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QDir>
#include <QFileInfo>

#include <map>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::FileWrapper;
using platform::Ref;

namespace {

struct KindEntry {
    CVTextAttachment::KindFactory factory;
    std::function<bool(const QString &)> supportsFileType;
};

std::map<CVTextAttachment::Kind, KindEntry> &kinds()
{
    static std::map<CVTextAttachment::Kind, KindEntry> table;
    return table;
}

Ref<CVTextAttachment> tryKind(CVTextAttachment::Kind kind, const Ref<FileWrapper> &wrapper, const QUrl &url,
                              CVDocumentInterface *document)
{
    auto it = kinds().find(kind);
    if (it == kinds().end() || !it->second.factory)
        return {};
    return it->second.factory(wrapper, url, document);
}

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
    if (code.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : code) {
        if (c.unicode() > 0xff)
            return std::nullopt;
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
    const auto &table = kind == CVTextAttachment::Kind::Image ? image : movie;
    auto it = table.find(code);
    return it == table.end() ? QString() : it->second;
}

QString hfsFileTypeOfPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString type = platform::hfsTypeOfFile(path);
    return type == QLatin1String("''") ? QString() : type;
}

void restoreTypeCodes(FileWrapper *wrapper, const QString &hfsType, const QString &hfsCreator)
{
    if (!wrapper || wrapper->hfsTypeCode() || wrapper->hfsCreatorCode())
        return;
    const auto type = hfsCodeFromFileType(hfsType);
    const auto creator = hfsCodeFromFileType(hfsCreator);
    if (!type && !creator)
        return;
    QVariantMap attributes = wrapper->fileAttributes();
    if (type)
        attributes.insert(FileWrapper::FileHFSTypeCode, *type);
    if (creator)
        attributes.insert(FileWrapper::FileHFSCreatorCode, *creator);
    wrapper->setFileAttributes(attributes);
}

// What a stored element or record describes: a link (with or without its
// file), else an embedded file of the first kind that takes it.
Ref<CVTextAttachment> attachmentForStoredContent(const Ref<FileWrapper> &wrapper, const QUrl &url, CVDocumentInterface *document)
{
    using Kind = CVTextAttachment::Kind;
    Ref<CVTextAttachment> attachment;
    if (url.isValid() && !url.isEmpty()) {
        if (!wrapper)
            return CVTextAttachment::createWithURLDocument(url, document);
        if (url.scheme().compare(QLatin1String("addressbook"), Qt::CaseInsensitive) == 0)
            attachment = tryKind(Kind::AddressBook, wrapper, url, document);
        return attachment ? attachment : Ref<CVTextAttachment>(CVURLTextAttachment::create(wrapper, url, document).get());
    }
    if (!wrapper)
        return {};
    if (imageKindSupports(ext::fileType(wrapper.get())))
        attachment = tryKind(Kind::Image, wrapper, QUrl(), document);
    if (!attachment)
        attachment = tryKind(Kind::Movie, wrapper, QUrl(), document);
    if (!attachment)
        attachment = CVURLTextAttachment::create(wrapper, QUrl(), document);
    return attachment;
}

} // namespace

// ---- Cluster creation

void CVTextAttachment::registerKind(Kind kind, KindFactory factory, std::function<bool(const QString &)> supportsFileType)
{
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
            result = CVURLTextAttachment::create(fileWrapper, QUrl(), document);
    }
    if (result && accepted && fromTypeCode) {
        // A file known by its type code gets the extension that type implies,
        // so other programs can open it once it is saved.
        const auto code = hfsCodeFromFileType(type);
        const QString extension = code ? extensionForTypeCode(*accepted, *code) : QString();
        if (extension.isEmpty()) {
            platform::log(QStringLiteral("Unable to map file type %1 (hfsType=0x%2) to a path extension for file "
                                         "wrapper desired file name")
                              .arg(type, QString::number(code.value_or(0), 16).rightJustified(8, u'0')));
        } else if (FileWrapper *wrapper = result->fileWrapper().get()) {
            const QString name = wrapper->preferredFilename();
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
        QString type = hfsFileTypeOfPath(path);
        if (type.isEmpty())
            type = QFileInfo(path).suffix();
        if (imageKindSupports(type)) {
            if (Ref<CVTextAttachment> image = tryKind(Kind::Image, {}, url, document))
                return image;
        }
    }
    if (Ref<CVTextAttachment> movie = tryKind(Kind::Movie, {}, url, document))
        return movie;
    if (Ref<CVTextAttachment> card = tryKind(Kind::AddressBook, {}, url, document))
        return card;
    return CVURLTextAttachment::create({}, url, document);
}

Ref<CVTextAttachment> CVTextAttachment::createWithPathDocument(const QString &path, CVDocumentInterface *document)
{
    Ref<FileWrapper> wrapper = FileWrapper::createWithPath(path);
    if (!wrapper)
        return {};
    wrapper->setFilename(path);
    return createWithFileWrapperDocument(wrapper, document);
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
    if (url.isLocalFile() && url.toLocalFile().isEmpty())
        url = QUrl::fromLocalFile(QStringLiteral("/"));
    m_externalURL = url;
    // No document yet, so naming registers nothing.
    if (!m_externalURL.isEmpty())
        m_name = ext::prettyTitle(m_externalURL);
    else if (fileWrapper)
        m_name = QFileInfo(fileWrapper->preferredFilename()).completeBaseName();
    m_document = document;
    if (auto *counted = dynamic_cast<platform::RefCounted *>(document)) {
        m_documentLife = platform::WeakRef<platform::RefCounted>(counted);
        m_documentIsCounted = true;
    }
    if (m_document)
        m_document->addAttachment(this);
}

CVTextAttachment::~CVTextAttachment()
{
    if (m_cell)
        m_cell->setAttachment(nullptr);
    CVDocumentInterface *owner = document();
    if (platform::UndoManager *um = owner ? owner->undoManager() : nullptr)
        um->removeAllActionsWithTarget(this);
    if (owner)
        owner->removeAttachment(this);
}

platform::UndoManager *CVTextAttachment::undoManager() const
{
    CVDocumentInterface *owner = document();
    return owner ? owner->undoManager() : nullptr;
}

void CVTextAttachment::attachmentChanged()
{
    if (m_cell)
        m_cell->attachmentChanged();
    if (m_changeHandler)
        m_changeHandler(this);
}

platform::TextAttachmentCell *CVTextAttachment::attachmentCell() const
{
    if (!m_cell) {
        if (CVAttachmentCellProxyBase::Factory factory = CVAttachmentCellProxyBase::factory()) {
            m_cell = factory();
            if (m_cell)
                m_cell->setAttachment(const_cast<CVTextAttachment *>(this));
        }
    }
    return m_cell.get();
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
    if (m_name == name && m_name.isNull() == name.isNull())
        return;
    if (platform::UndoManager *um = undoManager()) {
        um->registerUndo<CVTextAttachment>(this, [old = m_name](CVTextAttachment &self) { self.setName(old); });
    }
    m_name = name;
    attachmentChanged();
}

QString CVTextAttachment::externalURLString() const
{
    return m_externalURL.isEmpty() ? QString() : m_externalURL.toString(QUrl::FullyEncoded);
}

void CVTextAttachment::setExternalURL(const QUrl &url)
{
    if (url == m_externalURL)
        return;
    if (platform::UndoManager *um = undoManager()) {
        um->registerUndo<CVTextAttachment>(this, [old = m_externalURL](CVTextAttachment &self) {
            self.setExternalURL(old);
        });
    }
    m_externalURL = url;
    attachmentChanged();
}

void CVTextAttachment::setExternalURLFromString(const QString &string)
{
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) {
        platform::log(QStringLiteral("Unable to parse URL '%1'").arg(string));
        return;
    }
    setExternalURL(url);
}

void CVTextAttachment::setIsExpanded(bool flag)
{
    if (flag == m_isExpanded)
        return;
    m_isExpanded = flag;
    attachmentChanged();
}

QString CVTextAttachment::fileType() const
{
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
    if (!m_isRepresentedOnFilesystem || !wrapper)
        return QString();
    const QString name = wrapper->filename();
    if (name.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(name))
        return name;
    const QString documentPath = document() ? document()->fileName() : QString();
    if (documentPath.isEmpty())
        return QString();
    return QDir(documentPath).filePath(name);
}

void CVTextAttachment::replaceWithAttachmentTextStorageCharacterIndex(CVTextAttachment *attachment,
                                                                      platform::TextStorage *text,
                                                                      qsizetype characterIndex)
{
    if (!attachment || !text || characterIndex < 0 || characterIndex >= text->length())
        return;
    const AttributedString replacement = attributedStringWithAttachmentAttributes(
        Ref<platform::TextAttachment>(attachment), text->attributesAtIndex(characterIndex));
    Ref<CVTextAttachment> keepAlive(this);
    Ref<platform::TextStorage> retainedText(text);
    text->beginEditing();
    text->replaceCharactersInRangeWithAttributedString(platform::Range(characterIndex, 1), replacement);
    text->endEditing();
    if (platform::UndoManager *um = undoManager()) {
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
        if (!identifier.isEmpty()) {
            document->setAttributeString(QStringLiteral("refid"), identifier);
            if (const auto type = wrapper->hfsTypeCode())
                document->setAttributeString(QStringLiteral("hfs-type"), platform::fileTypeForHFSTypeCode(*type));
            if (const auto creator = wrapper->hfsCreatorCode())
                document->setAttributeString(QStringLiteral("hfs-creator"), platform::fileTypeForHFSTypeCode(*creator));
        } else if (context && context->writeDirectoryContainingAttachments()) {
            document->setAttributeString(QStringLiteral("refid"), QStringLiteral("NoneBecauseOfPboard"));
        }
    }
    if (!m_externalURL.isEmpty())
        document->setAttributeString(QStringLiteral("href"), externalURLString());
    const QString displayName = name();
    if (!displayName.isEmpty())
        document->setAttributeString(QStringLiteral("name"), displayName);
    if (m_isExpanded)
        document->setAttributeString(QStringLiteral("expanded"), QStringLiteral("yes"));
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
    const QString variable = cursor->attributeNamed(QStringLiteral("variable"));
    if (!variable.isEmpty())
        return CVVariableTextAttachment::create(variable, document);

    const QString refid = cursor->attributeNamed(QStringLiteral("refid"));
    const QString href = cursor->attributeNamed(QStringLiteral("href"));
    Ref<FileWrapper> wrapper;
    if (!refid.isEmpty() && refid != QLatin1String("NoneBecauseOfPboard") && attachments) {
        wrapper = attachments->fileWrapperForIdentifier(refid);
        restoreTypeCodes(wrapper.get(), cursor->attributeNamed(QStringLiteral("hfs-type")),
                         cursor->attributeNamed(QStringLiteral("hfs-creator")));
    }

    // Text that is no URL counts as no link at all.
    const QUrl url = href.isEmpty() ? QUrl() : QUrl(href, QUrl::StrictMode);
    Ref<CVTextAttachment> attachment = attachmentForStoredContent(wrapper, url, document);
    if (!attachment)
        return {};

    const QUrl &linkedURL = attachment->externalURL();
    bool expanded = false;
    if (!(linkedURL.isLocalFile() && !QFileInfo::exists(linkedURL.toLocalFile()))) {
        QString flag = cursor->attributeNamed(QStringLiteral("expanded"));
        if (flag.isNull())
            flag = cursor->attributeNamed(QStringLiteral("disclosed"));
        expanded = flag == QLatin1String("yes");
    }
    attachment->setIsExpanded(expanded);
    platform::UndoManager::DisabledRegistration off(attachment->undoManager()); // reading is no edit
    attachment->setName(cursor->attributeNamed(QStringLiteral("name")));
    return attachment;
}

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
    if (!m_externalURL.isEmpty())
        dictionary.insert(QStringLiteral("href"), externalURLString());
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
        wrapper = FileWrapper::createWithSerializedRepresentation(
            dictionary.value(QStringLiteral("file-wrapper-data")).toByteArray(), &error);
        if (!wrapper) {
            platform::log(QStringLiteral("Unable to unarchive file wrapper data"));
            return {};
        }
        restoreTypeCodes(wrapper.get(), dictionary.value(QStringLiteral("hfs-type")).toString(),
                         dictionary.value(QStringLiteral("hfs-creator")).toString());
    }
    const QString href = dictionary.value(QStringLiteral("href")).toString();
    const QUrl url = href.isEmpty() ? QUrl() : QUrl(href, QUrl::StrictMode);
    Ref<CVTextAttachment> attachment = attachmentForStoredContent(wrapper, url, document);
    if (!attachment)
        return {};
    platform::UndoManager::DisabledRegistration off(attachment->undoManager());
    attachment->setName(dictionary.contains(QStringLiteral("name")) ? dictionary.value(QStringLiteral("name")).toString()
                                                                    : QString());
    return attachment;
}

QString CVTextAttachment::createPlainTextRepresentation() const
{
    const QString text = m_name.isEmpty() ? platform::tr("Unnamed Attachment") : m_name;
    const QString url = externalURLString();
    if (url.isEmpty())
        return text;
    return QStringLiteral("%1 <%2>").arg(text, url);
}

std::optional<AttributedString> CVTextAttachment::createCustomRTFRepresentationWithAttributes(
    const AttributeDictionary &attributes) const
{
    if (!m_externalURL.isEmpty()) {
        const QString text = m_name.isEmpty() ? platform::tr("Unnamed Attachment") : m_name;
        return AttributedString(text, attributes.without(platform::AttachmentAttributeName)
                                          .withValue(platform::LinkAttributeName, m_externalURL));
    }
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
    m_isRepresentedOnFilesystem = fileWrapper() && !fromAutosave;
}

void CVTextAttachment::documentDidSaveSaveTypeIsAutosaveMainFileWrapper(CVDocumentInterface *, int saveType, bool isAutosave,
                                                                        const FileWrapper *mainFileWrapper)
{
    if (isAutosave || (saveType != 0 && saveType != 1))
        return;
    Ref<FileWrapper> wrapper = fileWrapper();
    bool inside = false;
    if (wrapper && mainFileWrapper && mainFileWrapper->isDirectory()) {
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
    if (document == m_document)
        m_document = nullptr;
}

void CVTextAttachment::documentFailedToLoad(CVDocumentInterface *document)
{
    if (document == m_document)
        m_document = nullptr;
}

void CVTextAttachment::documentEditorStateChangedShowsAttachmentTags(CVDocumentInterface *)
{
    attachmentChanged();
}
