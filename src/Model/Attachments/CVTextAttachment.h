#pragma once

#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CVAttachmentCellProxyBase;
class CVAttachmentXMLReadContext;
class CVAttachmentXMLWriteContext;
class CVColumn;
class CVDocumentInterface;
class CVDocumentTemporaryFileOwner;
class CVItem;
class VFAlias;
class VFPreference;
class VFXMLCursor;
class VFXMLDocument;

namespace platform {
class FileWrapper;
class TextStorage;
class UndoManager;
} // namespace platform

// The attachment of the system's rich text: either embedded (a file wrapper
// stored in the document package) or linked (an external URL and, for a file,
// an alias record that finds it again after it moved). Every one belongs to
// one document, which it points to without owning it and which keeps it in
// its attachment set for the callbacks below.
//
// The cluster factories pick the concrete kind. The kinds that show images,
// movies and address-book cards, and the full kind of links and other files,
// come with the attachment subsystem and join through registerKind(); the
// model's own plain kind of any other file or URL (CVURLTextAttachment) and
// the variable placeholder live here.
//
// The text system sees one cell per attachment, the proxy cell, which the
// attachment subsystem makes through the factory it installs
// (CVAttachmentCellProxyBase::setFactory); without one (the model's own
// tests, tools) an attachment has no cell.
class CVTextAttachment : public platform::TextAttachment, public platform::PasteboardOwner {
public:
    using FileWrapperRef = platform::Ref<platform::FileWrapper>;

    // ---- Cluster creation (null when no kind accepts the content)
    static platform::Ref<CVTextAttachment> createWithFileWrapperDocument(const FileWrapperRef &fileWrapper,
                                                                         CVDocumentInterface *document);
    static platform::Ref<CVTextAttachment> createWithURLDocument(const QUrl &url, CVDocumentInterface *document);
    // An unreadable path gives null.
    static platform::Ref<CVTextAttachment> createWithPathDocument(const QString &path, CVDocumentInterface *document);

    // URL: the kind of any file or link; when none is registered the model's
    // plain CVURLTextAttachment stands in.
    enum class Kind { Image, Movie, AddressBook, URL };
    // Made with (wrapper or null, URL or empty, document); null refuses.
    using KindFactory = std::function<platform::Ref<CVTextAttachment>(const FileWrapperRef &, const QUrl &, CVDocumentInterface *)>;
    // Installs the factory of a kind; the image kind also says which file
    // types it supports. An empty factory removes the kind.
    static void registerKind(Kind kind, KindFactory factory,
                             std::function<bool(const QString &fileType)> supportsFileType = {});
    // Whether a registered image kind takes files of the type.
    static bool isSupportedImageFileType(const QString &fileType);

    // Typed URLs become URL attachments (defaults key "CVTextAttachmentURLifyEnabled").
    static VFPreference *automaticURLifyEnabled();

    // One attachment character carrying the attachment and the attributes.
    static platform::AttributedString attributedStringWithAttachmentAttributes(
        const platform::Ref<platform::TextAttachment> &attachment, const platform::AttributeDictionary &attributes);
    // The same in the text attributes of the row's cell style in the column.
    static platform::AttributedString attributedStringWithAttachmentItemColumn(
        const platform::Ref<platform::TextAttachment> &attachment, CVItem *item, CVColumn *column);

    // ---- Accessors
    // Null once the document closed or went away (layout managers may keep attachments longer).
    CVDocumentInterface *document() const { return m_documentIsCounted && m_documentLife.expired() ? nullptr : m_document; }
    virtual platform::UndoManager *undoManager() const;
    // The display name; kinds fall back to something taken from their content.
    virtual QString name() const { return m_name; }
    const QString &storedName() const { return m_name; }
    // Undoable (the caller names the action); a null string clears the name.
    void setName(const QString &name);
    const QUrl &externalURL() const { return m_externalURL; }
    QString externalURLString() const;
    // Undoable; a file URL gets a new alias record.
    void setExternalURL(const QUrl &url);
    // False, leaving the attachment alone, when the text is no URL (the
    // caller beeps: the model cannot); a null string is logged.
    bool setExternalURLFromString(const QString &string);
    VFAlias *externalAlias() const { return m_externalAlias.get(); }
    // Neither undoable nor shown.
    void setExternalAlias(const platform::Ref<VFAlias> &alias);
    // Drops the real cells and lays the attachment out again; not undoable.
    void setFileWrapper(const FileWrapperRef &fileWrapper) override;
    bool isExpanded() const { return m_isExpanded; }
    // Not undoable (callers name the action); tells the document's window of an editor-only change.
    void setIsExpanded(bool flag);
    // The HFS type of a linked file, else the type of the embedded file; empty when neither.
    QString fileType() const;
    bool isRepresentedOnFilesystem() const { return m_isRepresentedOnFilesystem; }
    // The embedded file inside the saved package; empty until it is there.
    QString fullPathToWrapper() const;
    // Puts attachment in this one's place at characterIndex of text; undoable (undo swaps back).
    void replaceWithAttachmentTextStorageCharacterIndex(CVTextAttachment *attachment, platform::TextStorage *text,
                                                        qsizetype characterIndex);

    // ---- Cells
    // The proxy cell, made on first need by the installed factory; null without one.
    platform::TextAttachmentCell *attachmentCell() const override;
    CVAttachmentCellProxyBase *proxyCell() const;
    // The registered class name of the real cell that draws the kind; empty
    // for the base cell.
    virtual QString attachmentCellClass() const { return QString(); }
    // Drops every real cell of the attachment, laying its text out again when asked.
    void discardCellsAndInvalidateLayout(bool invalidate);

    // ---- Stored forms
    virtual QString xmlCellType() const { return QString(); }
    virtual void appendXMLForNonDefaultCellInformation(VFXMLDocument *) const {}
    // Fills in the attributes of the attachment element open in document.
    virtual void appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const;
    // False while the attachment is not saved at all (a recording in
    // progress): writers then leave its element out.
    virtual bool isSaved() const { return true; }
    // The attachment an element describes, or null.
    static platform::Ref<CVTextAttachment> readAttachmentFromXMLCursorAttachmentsContext(
        VFXMLCursor *cursor, const CVAttachmentXMLReadContext *attachments, CVDocumentInterface *document);

    // The dictionary form of synchronisation records (file data, codes, link, alias, name).
    virtual platform::PropertyListDictionary createPropertyListRepresentation() const;
    // Null (logged) when the file data does not read.
    static platform::Ref<CVTextAttachment> createAttachmentFromPropertyListRepresentationDocument(
        const platform::PropertyListDictionary &dictionary, CVDocumentInterface *document);

    // Adds the attachment's types to a pasteboard whose types the caller
    // declared: the embedded file's contents (and its picture types) on
    // demand, the link and its path at once.
    virtual void writeNonPromiseDataToPasteboard(platform::Pasteboard &pasteboard);
    void pasteboardProvideDataForType(platform::Pasteboard &sender, const QString &type) override;
    // The pasteboard type of file contents with an extension.
    static QString fileContentsPboardTypeForExtension(const QString &extension);
    // The picture of kinds that have one (offered as TIFF); null otherwise.
    virtual QImage image() const { return QImage(); }

    // The name ("Unnamed Attachment" without one), then " <URL>" for a link.
    virtual QString createPlainTextRepresentation() const;
    QString plainTextRepresentation() const override { return createPlainTextRepresentation(); }
    std::optional<platform::AttributedString> createCustomRTFRepresentationWithAttributes(
        const platform::AttributeDictionary &attributes) const override;

    // A copy of the same kind bound to document (sharing the file wrapper); null when it cannot be copied.
    virtual platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const;

    // ---- Temporary files
    // Writes the embedded file into a new private folder of the temporary
    // directory under a name made safe for one path component, and hands it
    // to the document to delete at its next save or close (telling owner,
    // which the document forgets when this attachment goes away).
    // Empty (and a reason) when there is no regular file or writing fails.
    QString writeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner, QString *error = nullptr) const;

    // ---- Variables: only placeholders answer (mode 0 renames, mode 1 answers the value).
    virtual bool isVariablePlaceholder() const { return false; }
    virtual std::optional<platform::AttributedString> resolveVariableAttributes(
        int mode, const platform::AttributeDictionary *attributes);

    // ---- Document callbacks
    virtual void documentDidLoadFromAutosave(CVDocumentInterface *document, bool fromAutosave);
    // saveType: 0 save, 1 save as, 2 save to.
    virtual void documentDidSaveSaveTypeIsAutosaveMainFileWrapper(CVDocumentInterface *document, int saveType, bool isAutosave,
                                                                  const platform::FileWrapper *mainFileWrapper);
    virtual void documentClosing(CVDocumentInterface *document);
    virtual void documentFailedToLoad(CVDocumentInterface *document);
    virtual void documentEditorStateChangedShowsAttachmentTags(CVDocumentInterface *document);

    // Told whenever what the attachment shows changed, after its cell.
    void setChangeHandler(std::function<void(CVTextAttachment *)> handler) { m_changeHandler = std::move(handler); }

protected:
    // Designated constructor of every kind: joins the document's attachment
    // set and gets the proxy cell.
    CVTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVTextAttachment() override;

    // Tells the cell that what the attachment shows changed.
    void attachmentChanged();
    // The root's element attributes; kinds may call it and add their own.
    void appendStandardXML(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const;

private:
    QString m_name;
    bool m_isExpanded = false;
    QUrl m_externalURL;
    platform::Ref<VFAlias> m_externalAlias;
    CVDocumentInterface *m_document = nullptr; // not retained; cleared when it closes
    platform::WeakRef<platform::RefCounted> m_documentLife; // notices a counted document's end
    bool m_documentIsCounted = false;
    bool m_isRepresentedOnFilesystem = false;
    mutable std::unique_ptr<CVAttachmentCellProxyBase> m_cell;
    std::function<void(CVTextAttachment *)> m_changeHandler;
    mutable CVDocumentTemporaryFileOwner *m_temporaryFileOwner = nullptr; // not retained
};
